/*
 * Tests the life of the Direct3D device, from start-up through resizing, loss and recovery to
 * frames and vertex declarations. The D3D9 layer underneath logs its calls and can be told to fail
 * a chosen one or to answer with queued results. The fixture has already started a 64 by 32
 * windowed device, so tests of start-up close it first. The tests check three things: the printed
 * log, the order of D3D9 calls and the renderer's globals. Fatal paths run in a child process.
 */
#include "renderer/d3d_misc.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/texture.h"
#include "tests/renderer/null_renderer.h"

using ::testing::ExitedWithCode;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

// The counter outlives a test, so each test that installs count_resize sets it to zero first.
int resized_calls = 0;
void count_resize() { resized_calls++; }

// Start-up closes any earlier device before it makes a new one, which is why the close line comes
// first in the log.
TEST_F(NullRenderer, StartUpLogsCloseBeforeInit) {
  size_t close = startLog.find("close d3d\n");
  size_t ok = startLog.find("init d3d ok (64x32)\n");
  ASSERT_NE(close, std::string::npos);
  ASSERT_NE(ok, std::string::npos);
  EXPECT_LT(close, ok);
  EXPECT_EQ(d3d_wd, 64);
  EXPECT_EQ(d3d_ht, 32);
  EXPECT_EQ(back_buffer_format, D3DFMT_X8R8G8B8);
  ASSERT_NE(scene_depth, nullptr);
  EXPECT_NE(frame_queries[0], nullptr);
  EXPECT_NE(flush_query, nullptr);
}

TEST_F(NullRenderer, UnchangedResizeDoesNothing) {
  logCalls();
  CaptureStdout();
  // A size of 0 by 0 keeps the current size. With the mode unchanged too and no force flag, not a
  // single D3D9 call is made.
  EXPECT_TRUE(resize_d3d(0, 0, false, false));
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_TRUE(dx9::call_log().empty());
}

TEST_F(NullRenderer, ForcedResizeReleasesResetsAndRecreates) {
  renderer_hooks.on_d3d_resized = count_resize;
  resized_calls = 0;
  // Both resources exist before the reset, so the checks at the end can show that they were
  // recreated behind the same pointers.
  VertexBuffer* dyn = create_vb(256, 0);
  Texture* rt = create_rt_texture(0, 0, 1);
  logCalls();
  CaptureStdout();
  ASSERT_TRUE(resize_d3d(0, 0, false, true));
  std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("=== resizing d3d to 64x32 windowed\n"), std::string::npos);
  EXPECT_NE(out.find("resized d3d to 64x32 windowed\n"), std::string::npos);
  EXPECT_EQ(resized_calls, 1);
  const auto& log = dx9::call_log();
  // A call that was not logged gives the size of the log as its position. The check that reset is
  // below that size therefore proves the Reset took place before other positions are compared with
  // it.
  auto at = [&](const std::string& c) { return std::find(log.begin(), log.end(), c) - log.begin(); };
  long reset = at("Reset(64,32,windowed)");
  ASSERT_LT(reset, (long)log.size());
  // The device holds references to bound resources, so they have to be unbound before Reset or
  // their release would not free them.
  EXPECT_LT(at("SetIndices(null)"), reset);
  EXPECT_LT(at("SetTexture(0,null)"), reset);
  EXPECT_GT(at("CreateDepthStencilSurface(64,32,75)"), reset);
  EXPECT_GT(at("SetSamplerState(15,3,3)"), reset);  // defaults again: ADDRESSW clamp on sampler 15
  EXPECT_NE(dyn->vb, nullptr);
  EXPECT_NE(rt->tex, nullptr);
  destroy_vb(dyn);
  destroy_texture(rt);
}

TEST_F(NullRenderer, FullscreenTakesTheDisplaySize) {
  dx9::faults().display = {800, 600, 60, D3DFMT_X8R8G8B8};
  // The requested 100 by 100 is ignored in fullscreen; the display's 800 by 600 wins.
  ASSERT_TRUE(resize_d3d(100, 100, true, false));
  EXPECT_TRUE(isFullscreen);
  EXPECT_EQ(d3d_wd, 800);
  EXPECT_EQ(d3d_ht, 600);
  EXPECT_EQ(d3d->backBuffer->width, 800u);
}

TEST_F(NullRenderer, LatencyLimitSkipsFramesTheGpuHasNotFinished) {
  struct Case {
    bool limit;
    HRESULT query;
    bool drawn;
  };
  // S_FALSE means that the GPU has not reached the query yet. With the limit on, only S_OK lets
  // the frame be drawn, so a lost device skips it as well; with the limit off, the query result
  // has no influence.
  const Case cases[] = {{true, S_OK, true},
                        {true, S_FALSE, false},
                        {true, D3DERR_DEVICELOST, false},
                        {false, S_FALSE, true},
                        {false, D3DERR_DEVICELOST, true}};
  for (const Case& c : cases) {
    d3d_limit_buffered_frames = c.limit;
    dx9::faults().queryData = {c.query};
    EXPECT_EQ(render_frame(0.0f), c.drawn) << c.limit << " " << std::hex << c.query;
    // An answer that was not consumed would otherwise be given to the next case.
    dx9::faults().queryData.clear();
  }
}

TEST_F(NullRenderer, FramesAlternateQuerySlotsAndDrawTheGame) {
  // Static, because a lambda without captures can still reach it.
  static float seen = -1.0f;
  renderer_hooks.draw_game_frame = [](float t) { seen = t; };
  int slot = frame_query_slot;
  logCalls();
  ASSERT_TRUE(render_frame(0.025f));
  EXPECT_EQ(seen, 0.025f);
  // The slot is 0 or 1 and flips after each drawn frame, so two frames bring it back to where it
  // began.
  EXPECT_EQ(frame_query_slot, 1 - slot);
  ASSERT_TRUE(render_frame(0.0f));
  EXPECT_EQ(frame_query_slot, slot);
  // The query is polled before the scene is opened, so that a skipped frame leaves no scene to
  // close. The default render states follow.
  std::vector<std::string> begin(dx9::call_log().begin(), dx9::call_log().begin() + 5);
  EXPECT_EQ(begin, (std::vector<std::string>{"GetData(0,1)", "BeginScene()", "SetRenderState(22,3)",
                                             "SetRenderState(137,0)", "SetTextureStageState(0,1,4)"}));
}

TEST_F(NullRenderer, LostThenNotResetIsRetriedUntilResetWorks) {
  // The answers are used up one per check. The first check sees a lost device and can only wait;
  // the second sees one ready for Reset, but that Reset fails with the device lost again.
  dx9::faults().cooperativeLevel = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
  EXPECT_FALSE(check_device());
  dx9::fail_nth(dx9::Op::Reset, 1, D3DERR_DEVICELOST);
  CaptureStdout();
  EXPECT_FALSE(check_device());
  EXPECT_NE(GetCapturedStdout().find("Reset failed (code 0x88760868)"), std::string::npos);
  EXPECT_TRUE(check_device());  // the device now reports not reset, and Reset succeeds
  EXPECT_TRUE(check_device());
  EXPECT_NE(scene_depth, nullptr);
}

TEST_F(NullRenderer, FailedResetKeepsTheRequestedMode) {
  dx9::fail_nth(dx9::Op::Reset, 1, D3DERR_INVALIDCALL);
  CaptureStdout();
  EXPECT_FALSE(resize_d3d(0, 0, true, true));
  GetCapturedStdout();
  // The mode is stored even though Reset failed. The later check_device then retries fullscreen at
  // the display's 1920 by 1080, rather than going back to the window.
  EXPECT_TRUE(isFullscreen);
  logCalls();
  EXPECT_TRUE(check_device());
  EXPECT_TRUE(logged("Reset(1920,1080,fullscreen)"));
}

TEST_F(NullRenderer, ALeakedDefaultPoolTextureMakesResetFail) {
  IDirect3DTexture9* leaked = nullptr;
  // Created directly on the device, so the renderer does not know the texture and cannot release
  // it. D3D9 refuses Reset with an invalid call while a default pool resource is alive.
  d3d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &leaked, nullptr);
  CaptureStdout();
  EXPECT_FALSE(resize_d3d(0, 0, false, true));
  EXPECT_NE(GetCapturedStdout().find("Reset failed (code 0x8876086C)"), std::string::npos);
  leaked->Release();
  // Once the texture is gone, check_device repeats the reset by itself; no second resize_d3d is
  // needed.
  EXPECT_TRUE(check_device());
}

TEST_F(NullRenderer, MissingDepthSurfaceAfterResetIsRetried) {
  renderer_hooks.on_d3d_resized = count_resize;
  resized_calls = 0;
  dx9::fail_nth(dx9::Op::CreateDepthStencilSurface, 1, D3DERR_OUTOFVIDEOMEMORY);
  CaptureStdout();
  EXPECT_FALSE(resize_d3d(0, 0, false, true));
  std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("FAILED to create scene z-buffer surface (code 0x8876017C)"), std::string::npos);
  EXPECT_NE(out.find("failed to recreate scene RT"), std::string::npos);
  // Reset itself worked, so the device reports that all is well. The cooperative level alone is
  // therefore not enough to decide whether drawing can go on.
  EXPECT_EQ(d3d->TestCooperativeLevel(), D3D_OK);
  EXPECT_TRUE(check_device());  // not drawn to until the targets exist
  EXPECT_NE(scene_depth, nullptr);
  EXPECT_NE(frame_queries[0], nullptr);
  // The hook runs once over the failed attempt and the retry together, so its work is not done
  // twice.
  EXPECT_EQ(resized_calls, 1);
}

TEST_F(NullRenderer, SoftwareVertexProcessingIsTheFallback) {
  close_d3d();
  // Only the first CreateDevice fails; the second, with software vertex processing, succeeds.
  dx9::fail_nth(dx9::Op::CreateDevice, 1, D3DERR_NOTAVAILABLE);
  CaptureStdout();
  EXPECT_TRUE(init_d3d(nullptr, 64, 32));
  EXPECT_NE(GetCapturedStdout().find("failed HARDWARE_VERTEXPROCESSING, trying software one\n"), std::string::npos);
  EXPECT_NE(d3d, nullptr);
}

struct StartFailure {
  const char* name;
  dx9::Op op;
};

TEST_F(NullRenderer, NoDeviceAtStartUpIsFatal) {
  const StartFailure cases[] = {{"no device", dx9::Op::CreateDevice},
                                {"no depth surface", dx9::Op::CreateDepthStencilSurface}};
  for (const StartFailure& c : cases) {
    // Each case runs in a child process, so the closed device and the injected fault do not reach
    // the next case. For the device case the failure has to hold for the software fallback too, or
    // start-up would succeed.
    EXPECT_EXIT(
        {
          close_d3d();
          dx9::fail_nth(c.op, 1, D3DERR_NOTAVAILABLE, -1);
          init_d3d(nullptr, 64, 32);
        },
        ExitedWithCode(100), "could not create the Direct3D device")
        << c.name;
  }
}

TEST_F(NullRenderer, PresentAndSplashPresentTheBackBuffer) {
  logCalls();
  present_frame();
  render_splash_frame();
  EXPECT_EQ(calls("Present"), (std::vector<std::string>{"Present()", "Present()"}));
  EXPECT_TRUE(logged("BeginScene()"));
}

TEST_F(NullRenderer, NoDeviceMeansNothingToDraw) {
  close_d3d();
  EXPECT_FALSE(render_frame(0.0f));
  EXPECT_FALSE(check_device());
  EXPECT_FALSE(resize_d3d(10, 10, false, true));
  render_splash_frame();
  present_frame();
  // Unlike the calls above, which return quietly without a device, this one asserts that there is
  // one.
  EXPECT_DEATH(get_free_texmem(), "d3d_misc\\([0-9]+\\): failed ASSERT\\(d3d\\)");
}

TEST_F(NullRenderer, FlushSpinsWhilePendingAndEndsOnALostDevice) {
  // Each poll takes one answer. The flush spins through three pending results and stops at the
  // lost device, so 5 - 4 = 1 answer remains. Waiting on would never end, because a lost device
  // does not finish its queries.
  dx9::faults().queryData = {S_FALSE, S_FALSE, S_FALSE, D3DERR_DEVICELOST, S_FALSE};
  flush_gpu();
  EXPECT_EQ(dx9::faults().queryData.size(), 1u);
  EXPECT_EQ(get_free_texmem(), 512u << 20);
}

// ---- vertex declarations ----

TEST_F(NullRenderer, SameLayoutGivesTheSameDeclaration) {
  // Each element gives its offset, then 0 or the end mark 0xFF, then a type code, a usage code and
  // a usage index. Layout c differs from a in the last index alone, which is enough for a separate
  // declaration.
  const VsdElement a[] = {{0, 0, 3, 0, 0}, {12, 0, 5, 2, 0}, {0, 0xFF, 0, 0, 0}};
  const VsdElement b[] = {{0, 0, 3, 0, 0}, {12, 0, 5, 2, 0}, {0, 0xFF, 7, 7, 7}};  // end bytes ignored
  const VsdElement c[] = {{0, 0, 3, 0, 0}, {12, 0, 5, 2, 1}, {0, 0xFF, 0, 0, 0}};
  // Usage codes 4 and 9 have to share one declaration, so comparing the raw bytes of two layouts
  // is not enough to tell them apart.
  const VsdElement tangentA[] = {{0, 0, 3, 4, 0}, {0, 0xFF, 0, 0, 0}};
  const VsdElement tangentB[] = {{0, 0, 3, 9, 0}, {0, 0xFF, 0, 0, 0}};
  EXPECT_EQ(get_vertex_decl(a), get_vertex_decl(b));
  EXPECT_NE(get_vertex_decl(a), get_vertex_decl(c));
  EXPECT_EQ(get_vertex_decl(tangentA), get_vertex_decl(tangentB));
}

TEST_F(NullRenderer, LayoutCodesMapToD3D9Values) {
  const VsdElement layout[] = {{0, 0, 1, 0, 0},  {4, 0, 2, 1, 0},  {12, 0, 3, 2, 1},  {24, 0, 4, 3, 2},
                               {40, 0, 5, 3, 3}, {44, 0, 6, 3, 4}, {48, 0, 7, 8, 15}, {0, 0xFF, 0, 0, 0}};
  const D3DVERTEXELEMENT9 expect[] = {{0, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_POSITION, 0},
                                      {0, 4, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_NORMAL, 0},
                                      {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_COLOR, 1},
                                      {0, 24, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 2},
                                      {0, 40, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_TEXCOORD, 3},
                                      {0, 44, D3DDECLTYPE_SHORT2, 0, D3DDECLUSAGE_TEXCOORD, 4},
                                      {0, 48, D3DDECLTYPE_SHORT4, 0, D3DDECLUSAGE_TANGENT, 15},
                                      D3DDECL_END()};
  D3DVERTEXELEMENT9 got[8];
  UINT n = 0;
  get_vertex_decl(layout)->GetDeclaration(got, &n);
  // The count includes the end marker: seven elements and one end. The D3D9 element is 8 bytes
  // without padding, so memcmp compares nothing but real fields.
  ASSERT_EQ(n, 8u);
  EXPECT_EQ(memcmp(got, expect, sizeof(expect)), 0);
}

std::vector<VsdElement> long_layout(int elements, bool end) {
  std::vector<VsdElement> v;
  for (int i = 0; i < elements; i++) v.push_back({(uint16_t)(4 * i), 0, 1, 3, (uint8_t)(i % 16)});
  // The index repeats after 16 elements, so the usage changes there to keep each pair unique:
  // element 15 is usage 3 index 15, element 16 is usage 4 index 0.
  for (int i = 0; i < elements; i++) v[i].usage = (uint8_t)(i < 16 ? 3 : 4);  // distinct semantics
  if (end) v.push_back({0, 0xFF, 0, 0, 0});
  return v;
}

TEST_F(NullRenderer, ThirtyOneElementsFitAndThirtyTwoDoNot) {
  // The end marker does not count towards the 31, but it still has to follow them, since the
  // layout is passed as a bare pointer without a length.
  EXPECT_NE(get_vertex_decl(long_layout(31, true).data()), nullptr);
  std::vector<VsdElement> tooLong = long_layout(32, false);
  tooLong.push_back({0, 0xFF, 0, 0, 0});
  EXPECT_EXIT(get_vertex_decl(tooLong.data()), ExitedWithCode(100),
              "d3d_misc\\([0-9]+\\): failed ASSERT\\(i<MAX_VDECL_LEN\\)");
}

void make_65_layouts() {
  for (int i = 0; i < 65; i++) {
    // The offset alone makes each layout different, from 0 up to 4 * 64 = 256, so none of them can
    // reuse an earlier declaration.
    VsdElement layout[] = {{(uint16_t)(4 * i), 0, 1, 0, 0}, {0, 0xFF, 0, 0, 0}};
    get_vertex_decl(layout);
  }
}

TEST_F(NullRenderer, The65thDistinctLayoutIsFatal) {
  // Filling the table in a child process leaves the parent's declarations as they were.
  EXPECT_EXIT(make_65_layouts(), ExitedWithCode(100), "reached maximum vertex declaration count");
}

TEST_F(NullRenderer, RefusedDeclarationIsFatalWithItsCode) {
  const VsdElement layout[] = {{8, 0, 0, 1, 2}, {0, 0xFF, 0, 0, 0}};  // type 0 is unused
  EXPECT_EXIT(get_vertex_decl(layout), ExitedWithCode(100),
              "failed to create vertex declaration \\(code 0x8876086C\\)");
}

}  // namespace
