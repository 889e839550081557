/*
 * Checks vertex and index buffers from creation to drawing: the fixed tables of records, the pool
 * and usage behind each kind, what survives a device reset, and the stream setup for instancing. A
 * full table or a failed creation returns null with a logged message, while a failed draw or
 * stream call ends the process and is therefore tested with EXPECT_EXIT.
 */
#include "renderer/d3d_vbuf.h"
#include <cstring>
#include "tests/renderer/null_renderer.h"

using ::testing::ExitedWithCode;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

TEST_F(NullRenderer, BufferTablesHold1000AndReuseTheLowestFree) {
  std::vector<VertexBuffer*> vbs;
  for (int i = 0; i < MAX_BUFFERS; i++) vbs.push_back(create_vb(16, 1));
  CaptureStdout();
  EXPECT_EQ(create_vb(16, 1), nullptr);
  EXPECT_EQ(GetCapturedStdout(), "reached MAX_BUFFERS for VB\n");
  destroy_vb(vbs[10]);
  destroy_vb(vbs[3]);
  EXPECT_EQ(create_vb(16, 0), vbs[3]);
  // vbs[3] points to the record that was just reused, but vbs[10] is still free, so destroy_vb()
  // must accept a record that holds no buffer.
  for (VertexBuffer* vb : vbs) destroy_vb(vb);
  std::vector<IndexBuffer*> ibs;
  for (int i = 0; i < MAX_BUFFERS; i++) ibs.push_back(create_ib(3, 1));
  CaptureStdout();
  EXPECT_EQ(create_ib(3, 1), nullptr);
  EXPECT_EQ(GetCapturedStdout(), "reached MAX_BUFFERS for IB\n");
  for (IndexBuffer* ib : ibs) destroy_ib(ib);
}

TEST_F(NullRenderer, AFailedBufferUsesNoRecord) {
  VertexBuffer* a = create_vb(16, 1);
  destroy_vb(a);
  dx9::fail_nth(dx9::Op::CreateVertexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY);
  CaptureStdout();
  EXPECT_EQ(create_vb(16, 1), nullptr);
  EXPECT_EQ(GetCapturedStdout(), "error creating VB (code 0x8876017C)\n");
  // Getting the same record back shows that the failed creation left its slot free.
  EXPECT_EQ(create_vb(16, 1), a);
  destroy_vb(a);
}

TEST_F(NullRenderer, IndexBuffersAreSixteenBitAndKindsPickPoolAndUsage) {
  IndexBuffer* ib = create_ib(3000, 1);
  EXPECT_EQ(ib->size, 6000);
  EXPECT_EQ(ib->ib->size, 6000u);
  EXPECT_EQ(ib->ib->format, D3DFMT_INDEX16);
  EXPECT_EQ(ib->ib->pool, D3DPOOL_MANAGED);
  EXPECT_EQ(ib->ib->usage, (DWORD)D3DUSAGE_WRITEONLY);
  VertexBuffer* dyn = create_vb(64, 0);
  EXPECT_EQ(dyn->vb->pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(dyn->vb->usage, (DWORD)(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
  logCalls();
  lock_vb(dyn, 0, 0);
  unlock_vb(dyn);
  lock_ib(ib, 0, 0);
  unlock_ib(ib);
  EXPECT_EQ(calls("Lock"), (std::vector<std::string>{"Lock(0,0,0x2800)", "Lock(0,0,0x800)"}));
  destroy_ib(ib);
  destroy_vb(dyn);
}

TEST_F(NullRenderer, ResetKeepsRecordsAndStaticContents) {
  VertexBuffer* dyn = create_vb(64, 0);
  VertexBuffer* stat = create_vb(64, 1);
  for (VertexBuffer* vb : {dyn, stat}) {
    memset(lock_vb(vb, 0, 0), 0x42, 64);
    unlock_vb(vb);
  }
  ASSERT_TRUE(resize_d3d(0, 0, false, true));
  EXPECT_EQ(dyn->size, 64);
  ASSERT_NE(dyn->vb, nullptr);
  // A buffer in the default pool is lost on reset and created anew, so its contents have to be
  // written again. The managed one gets its bytes back from Direct3D.
  EXPECT_EQ(dyn->vb->shadow[0], dx9::POISON);
  EXPECT_EQ(stat->vb->shadow[0], 0x42);
  destroy_vb(dyn);
  destroy_vb(stat);
}

TEST_F(NullRenderer, InstancingSetsAndRestoresStreamFrequencies) {
  struct Case {
    int n;
    std::vector<std::string> calls;
  };
  // For 10 instances stream 0 gets 0x40000000 | 10 = 0x4000000A, and stream 1 moves on once per
  // instance. Zero or a negative count puts both streams back to 1.
  const Case cases[] = {
      {10, {"SetStreamSourceFreq(0,0x4000000A)", "SetStreamSourceFreq(1,0x80000001)"}},
      {0, {"SetStreamSourceFreq(0,0x1)", "SetStreamSourceFreq(1,0x1)"}},
      {-1, {"SetStreamSourceFreq(0,0x1)", "SetStreamSourceFreq(1,0x1)"}},
  };
  for (const Case& c : cases) {
    logCalls();
    set_instancing(c.n);
    EXPECT_EQ(dx9::call_log(), c.calls) << c.n;
  }
  // The second call is the one for stream 1, so a failure after stream 0 has been set is fatal
  // too.
  dx9::fail_nth(dx9::Op::SetStreamSourceFreq, 2, D3DERR_INVALIDCALL);
  EXPECT_EXIT(set_instancing(4), ExitedWithCode(100), "failed SetStreamSourceFreq");
}

TEST_F(NullRenderer, FailedDrawsAreFatalWithTheirCode) {
  EXPECT_EXIT(draw_prim(D3DPT_TRIANGLELIST, 0, 1), ExitedWithCode(100), "draw_prim failed \\(code 0x8876086C\\)");
  EXPECT_EXIT(draw_indexed(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), ExitedWithCode(100),
              "draw_indexed failed \\(code 0x8876086C\\)");
}

}  // namespace
