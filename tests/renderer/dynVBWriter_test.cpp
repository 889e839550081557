/*
 * Checks the dynamic vertex buffer writer on a null device by comparing the device calls it logs
 * with expected strings. A run goes from begin, which locks the buffer, through writes at w.cur
 * with w.count kept in step, to flush(true), which draws what is left and unlocks. Further tests
 * cover the instanced draw function, a device reset, misuse of the call order and a failed
 * creation. The fixture keeps one 65536-byte writer bound to stream 0 with a stride of 16.
 */
#include "renderer/dynVBWriter.h"
#include "renderer/d3d_misc.h"
#include "tests/renderer/null_renderer.h"

using ::testing::ExitedWithCode;

namespace {

class Writer : public NullRenderer {
 protected:
  DynVBWriter w{};
  IDirect3DVertexDeclaration9* decl = nullptr;

  void SetUp() override {
    NullRenderer::SetUp();
    w.create(65536);
    static const VsdElement layout[] = {{0, 0, 4, 0, 0}, {0, 0xFF, 0, 0, 0}};
    set_vertex_decl(get_vertex_decl(layout));
    set_vb(0, w.vb, 0, 16);
  }

  void TearDown() override {
    // Stream 0 is unbound first, so the device no longer refers to the buffer when w.destroy()
    // releases it.
    set_vb(0, nullptr, 0, 0);
    w.destroy();
    NullRenderer::TearDown();
  }

  // Appends whole 16-byte records holding one point each.
  void append(int records) {
    for (int i = 0; i < records; i++) {
      // Room is checked before a record is written, so an exactly full buffer waits for the next
      // record. Record 4097 finds 65536 bytes used and needs 65552, which triggers the flush.
      if (w.size < (int)(w.cur - w.startPtr) + 16) w.flush(false);
      memset(w.cur, i & 255, 16);
      w.cur += 16;
      w.count++;
    }
  }
};

TEST_F(Writer, FlushBoundariesFollowTheBufferSize) {
  struct Case {
    int records;
    std::vector<std::string> draws;
  };
  // 65536 / 16 gives 4096 points per draw, so 8193 records make two full draws and one of a single
  // point.
  const Case cases[] = {
      {4096, {"DrawPrimitive(1,0,4096)"}},
      {4097, {"DrawPrimitive(1,0,4096)", "DrawPrimitive(1,0,1)"}},
      {8193, {"DrawPrimitive(1,0,4096)", "DrawPrimitive(1,0,4096)", "DrawPrimitive(1,0,1)"}},
      {0, {}},
  };
  for (const Case& c : cases) {
    logCalls();
    w.begin(dynvb_draw_prims, D3DPT_POINTLIST);
    append(c.records);
    w.flush(true);
    EXPECT_EQ(calls("DrawPrimitive"), c.draws) << c.records;
    EXPECT_EQ(w.startPtr, nullptr);
    EXPECT_EQ(w.renderFunc, nullptr);
  }
}

TEST_F(Writer, IntermediateFlushWithNothingCountedKeepsTheLock) {
  w.begin(dynvb_draw_prims, D3DPT_POINTLIST);
  unsigned char* start = w.startPtr;
  logCalls();
  // With a count of zero there is nothing to draw, and the lock stays usable at the same address.
  // Only the final flush unlocks.
  w.flush(false);
  EXPECT_TRUE(dx9::call_log().empty());
  EXPECT_EQ(w.startPtr, start);
  w.flush(true);
  EXPECT_EQ(dx9::call_log(), (std::vector<std::string>{"Unlock()"}));
  logCalls();
  w.flush(true);  // idle: nothing
  EXPECT_TRUE(dx9::call_log().empty());
}

TEST_F(Writer, InstancedRenderFunctionUnpacksItsArgument) {
  static const VsdElement layout[] = {{0, 0, 2, 0, 0}, {0, 1, 4, 3, 0}, {0, 0xFF, 0, 0, 0}};
  set_vertex_decl(get_vertex_decl(layout));
  VertexBuffer* quad = create_vb(4 * 8, 1);
  IndexBuffer* ib = create_ib(6, 1);
  set_vb(0, quad, 0, 8);
  set_vb(1, w.vb, 0, 16);
  set_ib(ib);
  logCalls();
  // The second argument packs two numbers: 0x40002 is 4 vertices in the high half and 2 triangles
  // in the low 16 bits. The first is the instance count, 10, which appears as 0xA in the frequency
  // of stream 0.
  dynvb_draw_instanced(10, 0x40002);
  EXPECT_TRUE(logged("DrawIndexedPrimitive(4,0,0,4,0,2)"));
  EXPECT_EQ(calls("SetStreamSourceFreq"),
            (std::vector<std::string>{"SetStreamSourceFreq(0,0x4000000A)", "SetStreamSourceFreq(1,0x80000001)"}));
  EXPECT_EQ(d3d->st.streams[0].freq, D3DSTREAMSOURCE_INDEXEDDATA | 10);  // left on
  // The draw function leaves instancing on, so it is switched off here before the streams are
  // released.
  set_instancing(0);
  set_ib(nullptr);
  set_vb(1, nullptr, 0, 0);
  destroy_vb(quad);
  destroy_ib(ib);
}

TEST_F(Writer, TheBufferRecordSurvivesAReset) {
  VertexBuffer* vb = w.vb;
  ASSERT_TRUE(resize_d3d(0, 0, false, true));
  EXPECT_EQ(w.vb, vb);
  set_vb(0, w.vb, 0, 16);
  w.begin(dynvb_draw_prims, D3DPT_POINTLIST);
  EXPECT_NE(w.startPtr, nullptr);
  w.flush(true);
}

TEST_F(Writer, MisuseIsFatalWithFixedLines) {
  // The writer is left open on purpose. Each EXPECT_EXIT body runs in a child process, so the
  // parent's lock survives until the flush below.
  w.begin(dynvb_draw_prims, D3DPT_POINTLIST);
  EXPECT_EXIT(w.begin(dynvb_draw_prims, 4), ExitedWithCode(100), "dynVBWriter\\(47\\): failed ASSERT\\(!startPtr\\)");
  EXPECT_EXIT(w.create(16), ExitedWithCode(100), "dynVBWriter\\(40\\): failed ASSERT\\(!startPtr\\)");
  EXPECT_EXIT(w.destroy(), ExitedWithCode(100), "dynVBWriter\\(40\\): failed ASSERT\\(!startPtr\\)");
  w.flush(true);
  DynVBWriter empty{};
  EXPECT_EXIT(empty.begin(dynvb_draw_prims, 4), ExitedWithCode(100), "dynVBWriter\\(48\\): failed ASSERT\\(vb\\)");
}

TEST_F(Writer, AFailedCreationIsFatal) {
  DynVBWriter other{};
  dx9::fail_nth(dx9::Op::CreateVertexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EXIT(other.create(65536), ExitedWithCode(100), "can't create dynamic VB of size 65536");
}

}  // namespace
