/*
 * Runs the renderer's free functions on a device that keeps its state, its surfaces and a text log
 * of its calls in memory, and compares one of these with the expected values. A test that binds
 * its own render target returns to the back buffer before it destroys the texture. Where the log
 * is compared, logCalls() comes right before the calls under test, so that setup isn't counted.
 * The screen capture tests also choose the display mode and the window position, since these
 * decide which part of the window can be read.
 */
#include "renderer/d3d_render.h"
#include <cmath>
#include <cstring>
#include "tests/renderer/null_renderer.h"

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

// Copies one 32-bit texel out of the memory behind surface 0, without a lock. Rows lie pitch bytes
// apart, so with a pitch of 32 the texel (2, 2) starts at byte 2 * 32 + 2 * 4 = 72. The
// coordinates aren't checked, and the format must have 4 bytes per texel.
uint32_t pixel(Texture* t, UINT x, UINT y) {
  uint32_t v;
  IDirect3DSurface9* s = t->tex->surfaces[0];
  memcpy(&v, s->shadow.data() + (size_t)y * s->pitch + x * 4, 4);
  return v;
}

TEST_F(NullRenderer, TargetsBindTheSceneDepthOnlyAtIndex0) {
  Texture* a = create_rt_texture(16, 16, 1);
  Texture* b = create_rt_texture(16, 16, 1);
  set_render_target(a, 0, true);
  EXPECT_EQ(d3d->st.ds, scene_depth);
  // The same false that takes the depth surface away at index 0 must leave it bound at index 1.
  set_render_target(b, 1, false);
  EXPECT_EQ(d3d->st.ds, scene_depth);
  set_render_target(nullptr, 1, false);
  EXPECT_EQ(d3d->st.rt[1], nullptr);
  EXPECT_EQ(d3d->st.ds, scene_depth);
  set_render_target(a, 0, false);
  EXPECT_EQ(d3d->st.ds, nullptr);
  set_back_buffer();
  EXPECT_EQ(d3d->st.rt[0], d3d->backBuffer);
  destroy_texture(a);
  destroy_texture(b);
}

TEST_F(NullRenderer, ATargetWithoutTextureAtIndex0BindsTheBackBuffer) {
  Texture* a = create_rt_texture(16, 16, 1);
  // Binding the intact texture without depth first means the later call has to change both the
  // target and the depth surface to pass.
  set_render_target(a, 0, false);
  a->tex->Release();
  a->tex = nullptr;  // as after a failed recreation
  set_render_target(a, 0, true);
  EXPECT_EQ(d3d->st.rt[0], d3d->backBuffer);
  EXPECT_EQ(d3d->st.ds, scene_depth);
  D3DVIEWPORT9 vp;
  d3d->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 64u);
  destroy_texture(a);
}

TEST_F(NullRenderer, CopiesAreWholeSurfacesAndSkipMissingTextures) {
  Texture* from = create_rt_texture(4, 4, 1);
  Texture* to = create_rt_texture(4, 4, 1);
  set_render_target(from, 0, false);
  clear_view_color(0xFF102030);
  copy_texture(from, to);
  EXPECT_EQ(pixel(to, 3, 3), 0xFF102030u);
  to->tex->Release();
  to->tex = nullptr;
  CaptureStdout();
  // The destination is missing in the first call and the source in the second. Both are skipped,
  // but the message is expected once, not once per call.
  copy_texture(from, to);
  copy_texture(to, from);
  EXPECT_EQ(GetCapturedStdout(), "copy_texture skipped: a texture has no device texture (failed to recreate)\n");
  set_back_buffer();
  destroy_texture(from);
  destroy_texture(to);
}

TEST_F(NullRenderer, ClearWithoutADepthSurfaceStillClearsColour) {
  Texture* t = create_rt_texture(8, 8, 1);
  set_render_target(t, 0, false);
  logCalls();
  clear_view(0xFF00FF00);
  clear_view_z();
  EXPECT_EQ(pixel(t, 2, 2), 0xFF00FF00u);
  // Without a depth surface the mask shrinks to the colour bit, because Direct3D 9 rejects a Clear
  // that asks for depth or stencil when no such surface is attached. clear_view_z() then has
  // nothing to clear and makes no call.
  EXPECT_EQ(calls("Clear"), (std::vector<std::string>{"Clear(0,0x1,0xFF00FF00)"}));
  set_render_target(t, 0, true);
  logCalls();
  clear_view(0xFF0000FF);
  clear_view_z();
  EXPECT_EQ(calls("Clear"), (std::vector<std::string>{"Clear(0,0x7,0xFF0000FF)", "Clear(0,0x6,0x00000000)"}));
  set_back_buffer();
  destroy_texture(t);
}

TEST_F(NullRenderer, ClearsStayInsideTheViewport) {
  Texture* t = create_rt_texture(8, 8, 1);
  set_render_target(t, 0, false);
  clear_view_color(0xFF000000);
  // Covers texels 2 to 5 on both axes (2 + 4 - 1 = 5), so (1, 1) and (6, 6) lie just outside its
  // corners.
  set_viewport(2, 2, 4, 4);
  clear_view_color(0xFFFFFFFF);
  EXPECT_EQ(pixel(t, 1, 1), 0xFF000000u);
  EXPECT_EQ(pixel(t, 2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(t, 6, 6), 0xFF000000u);
  set_back_buffer();
  destroy_texture(t);
}

struct StateCase {
  const char* name;
  void (*apply)();
  std::vector<std::string> calls;
};

TEST_F(NullRenderer, EachSetterSetsExactlyItsStates) {
  const StateCase cases[] = {
      {"blend none", set_blend_none, {"SetRenderState(27,0)"}},
      {"additive", set_blend_additive, {"SetRenderState(27,1)", "SetRenderState(19,2)", "SetRenderState(20,2)"}},
      {"smooth add", set_blend_smooth_add, {"SetRenderState(27,1)", "SetRenderState(19,2)", "SetRenderState(20,4)"}},
      {"alpha", set_blend_alpha, {"SetRenderState(27,1)", "SetRenderState(19,5)", "SetRenderState(20,6)"}},
      {"prealpha", set_blend_prealpha, {"SetRenderState(27,1)", "SetRenderState(19,2)", "SetRenderState(20,6)"}},
      {"multiply", set_blend_multiply, {"SetRenderState(27,1)", "SetRenderState(19,9)", "SetRenderState(20,1)"}},
      {"atest 0", [] { set_atest(0); }, {"SetRenderState(15,0)"}},
      {"atest -5", [] { set_atest(-5); }, {"SetRenderState(15,0)"}},
      {"atest 1", [] { set_atest(1); }, {"SetRenderState(15,1)", "SetRenderState(25,7)", "SetRenderState(24,1)"}},
      {"cull 2", [] { set_cull_mode(2); }, {"SetRenderState(22,3)"}},
      {"cull 0", [] { set_cull_mode(0); }, {"SetRenderState(22,1)"}},
      {"zenable", [] { set_zenable(true); }, {"SetRenderState(7,1)"}},
      {"zwrite off", [] { set_zwrite(false); }, {"SetRenderState(14,0)"}},
      {"write mask", [] { set_color_write_mask(12); }, {"SetRenderState(168,12)"}},
      {"wireframe", [] { set_wireframe(true); }, {"SetRenderState(8,2)"}},
      {"solid", [] { set_wireframe(false); }, {"SetRenderState(8,3)"}},
      {"stencil off", [] { set_stencil_test(0, 5, 3); }, {"SetRenderState(52,0)"}},
      {"stencil",
       [] { set_stencil_test(0x80, 0x80, 6); },
       {"SetRenderState(52,1)", "SetRenderState(58,128)", "SetRenderState(57,128)", "SetRenderState(56,6)"}},
      {"replace bits",
       [] { set_stencil_replace_bits(3); },
       {"SetRenderState(59,3)", "SetRenderState(53,1)", "SetRenderState(54,1)", "SetRenderState(55,3)"}},
      {"no replace",
       [] { set_stencil_replace_bits(0); },
       {"SetRenderState(59,0)", "SetRenderState(53,1)", "SetRenderState(54,1)", "SetRenderState(55,1)"}},
  };
  for (const StateCase& c : cases) {
    logCalls();
    c.apply();
    EXPECT_EQ(dx9::call_log(), c.calls) << c.name;
  }
}

TEST_F(NullRenderer, PerspectiveMatrixAndGlobalTransform) {
  // A 90 degree field of view gives 1 / tan(45 degrees) = 1 in _11 and _22, which need a tolerance
  // because the angle is rounded. With near 1 and far 3, _33 is 3 / (3 - 1) = 1.5 and _43 is -1 *
  // 3 / (3 - 1) = -1.5.
  set_proj_tm(3.14159265f / 2.0f, 1.0f, 1.0f, 3.0f);
  D3DMATRIX p;
  d3d->GetTransform(D3DTS_PROJECTION, &p);
  EXPECT_NEAR(p._11, 1.0f, 1e-6f);
  EXPECT_NEAR(p._22, 1.0f, 1e-6f);
  EXPECT_EQ(p._33, 1.5f);
  EXPECT_EQ(p._34, 1.0f);
  EXPECT_EQ(p._43, -1.5f);
  EXPECT_EQ(p._44, 0.0f);
  Matrix44 view = matrix_identity();
  view.m[3][0] = 2.0f;  // a translation
  set_view_tm(view);
  Matrix44 glob;
  get_glob_tm(glob);
  // The view is applied before the projection: the translation row (2, 0, 0, 1) times the
  // projection gives 2 * 1 in x.
  EXPECT_NEAR(glob.m[3][0], 2.0f, 1e-6f);
  EXPECT_EQ(glob.m[2][2], 1.5f);
}

TEST_F(NullRenderer, PostfxDrawsAStripAndUnbindsStream0) {
  logCalls();
  draw_postfx();
  EXPECT_EQ(dx9::call_log(), (std::vector<std::string>{"SetFVF(0x2)", "DrawPrimitiveUP(5,2,12)"}));
  // DrawPrimitiveUP leaves stream 0 unset in Direct3D 9, so a later draw from a vertex buffer has
  // to bind its stream again.
  EXPECT_EQ(d3d->st.streams[0].vb, nullptr);
}

TEST_F(NullRenderer, ScreenCaptureIsTheVisiblePartOfTheWindow) {
  dx9::faults().display = {48, 20, 60, D3DFMT_X8R8G8B8};
  clear_view_color(0xFFAABBCC);
  present_frame();
  int w = 0, h = 0, pitch = 0;
  const uint8_t* bits = (const uint8_t*)capture_screen(&w, &h, &pitch);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(w, 48);  // the 64 x 32 window is cut at the display's edges
  EXPECT_EQ(h, 20);
  EXPECT_EQ(pitch, 48 * 4);
  const uint8_t bgra[4] = {0xCC, 0xBB, 0xAA, 0xFF};
  // The last visible pixel, at byte 19 * 192 + 47 * 4 = 3836, is right only if rows are packed to
  // the cut width.
  EXPECT_EQ(memcmp(bits + 19 * pitch + 47 * 4, bgra, 4), 0);
  release_screen_capture();
  dx9::faults().displayModeFails = true;
  EXPECT_EQ(capture_screen(&w, &h, &pitch), nullptr);
}

}  // namespace

#include "platform/window/fake_source.h"

namespace {

// A borderless window on the fake source whose client area starts at (x, y).
class CaptureWindow : public NullRenderer {
 protected:
  // The window source is set to this member's address, so TearDown() has to switch sources before
  // the fixture is destroyed.
  plat::FakeWindowSource fake;

  void place(int x, int y) {
    plat::set_window_source(&fake);
    plat::register_class("CaptureTest", plat::def_window_proc);
    main_window = plat::create_window(0, "CaptureTest", "capture", plat::WS_POPUP, x, y, 64, 32);
    ASSERT_NE(main_window, nullptr);
    dx9::faults().overrideWindowPos = true;  // where the device shows the window's image
    dx9::faults().windowX = x;
    dx9::faults().windowY = y;
  }

  // The window is destroyed while the source that made it is still current; only then does the SDL
  // source come back. main_window is null here if the test has already destroyed its window.
  void TearDown() override {
    if (main_window) plat::destroy_window(main_window);
    main_window = nullptr;
    plat::set_window_source(&plat::sdl_window_source());
    NullRenderer::TearDown();
  }
};

TEST_F(CaptureWindow, OnlyTheVisiblePartIsCaptured) {
  struct Case {
    int x, y;
    int w, h;  // 0: nothing captured
  };
  // Each size is the overlap of the 64 x 32 window with the 64 x 32 display: at (-16, 4) it is 64
  // - 16 = 48 by 32 - 4 = 28. At (-64, 0) and (0, 32) the window only touches an edge, so nothing
  // is left.
  const Case cases[] = {{-16, 4, 48, 28}, {10, -30, 54, 2}, {40, 20, 24, 12}, {-64, 0, 0, 0}, {0, 32, 0, 0}};
  dx9::faults().display = {64, 32, 60, D3DFMT_X8R8G8B8};
  for (const Case& c : cases) {
    place(c.x, c.y);
    clear_view_color(0xFF000000);
    set_viewport(0, 0, 1, 1);
    clear_view_color(0xFFFFFFFF);  // marks the window's top-left pixel
    set_back_buffer();
    present_frame();
    int w = 0, h = 0, pitch = 0;
    const uint8_t* bits = (const uint8_t*)capture_screen(&w, &h, &pitch);
    if (c.w == 0) {
      EXPECT_EQ(bits, nullptr) << c.x << "," << c.y;
    } else {
      ASSERT_NE(bits, nullptr) << c.x << "," << c.y;
      EXPECT_EQ(w, c.w) << c.x << "," << c.y;
      EXPECT_EQ(h, c.h) << c.x << "," << c.y;
      // The white pixel is the window's own corner, so it starts the capture only if neither the
      // left nor the top was cut off. Of the cases with a capture, that is (40, 20) alone.
      bool cornerVisible = c.x >= 0 && c.y >= 0;
      EXPECT_EQ(bits[0], cornerVisible ? 0xFF : 0x00) << c.x << "," << c.y;
    }
    release_screen_capture();
    plat::destroy_window(main_window);
    main_window = nullptr;
  }
}

}  // namespace
