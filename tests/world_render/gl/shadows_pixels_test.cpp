// Object shadows drawn for real: the program folder's dr_shadow.sh on the GL
// executor over flat land seen from above, with the frame's culling on.
#include <gtest/gtest.h>

#include <math.h>

#include <cstring>
#include <vector>

#include "foundation/config.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_shaders.h"
#include "renderer/texture.h"
#include "renderer/world_regs.h"
#include "tests/glProgram_fixture.h"
#include "tests/world_render/shadowCamera.h"
#include "world_render/shadows.h"

namespace {

const float HEIGHT = 10.0f;  // of the camera over the land at y = 0

// Stands in for the deferred pass: a hand-made depth buffer of flat land, a camera looking down
// and a sun overhead. Each test sets the pass state, draws shadows into target and judges pixels
// by the land point under them.
class ShadowPixels : public GlProgramTest {
 protected:
  void SetUp() override {
    GlProgramTest::SetUp();
    savedQuality = gfx_quality;
    // Set before init_shadows, which has to see this quality for the shader checked below to
    // exist.
    gfx_quality = 1;
    quietly(init_shadows);
    ASSERT_NE(shadow_shader[0], nullptr);
    // Looking straight down; screen up is +z.
    projection = set_shadow_camera(vec4f(1, 0, 0, 0), vec4f(0, 0, 1, 0), vec4f(0, -1, 0, 0), vec4f(0, HEIGHT, 0, 1),
                                   (float)W / H);
    // With the sun straight up, a ball's shadow falls directly beneath it, so distance from the
    // ball's x and z is enough to judge a pixel.
    interp_sun_dir = vec4f(0, 1, 0, 0);
    make_flat_land();
    target = create_rt_texture(W, H, 1);
  }

  void TearDown() override {
    // init_shadows must see quality 0 here, so the saved value is put back only after it has run.
    gfx_quality = 0;
    quietly(init_shadows);
    gfx_quality = savedQuality;
    interp_sun_dir = vec4f(0, 0, 0, 0);
    destroy_texture(gbuf0);
    destroy_texture(target);
    GlProgramTest::TearDown();
  }

  // G-buffer 0 of land at y = 0 everywhere: the depth fraction HEIGHT / 512
  // in 24 bits, r the most significant byte.
  void make_flat_land() {
    // Splits the fraction into base-255 digits, each carrying the remainder of the one before. 10
    // / 512 * 255 = 4.98 gives r = 4, then 0.98 * 255 = 250.02 gives g = 250, and 0.0195 * 255 =
    // 4.98 rounds to b = 5. Only the last digit is rounded, as rounding an earlier one up would
    // leave a negative remainder.
    double x = HEIGHT / 512.0 * 255.0;
    const int r = (int)x;
    x = (x - r) * 255.0;
    const int g = (int)x;
    const int b = (int)lround((x - g) * 255.0);
    gbuf0 = create_managed_texture(W, H);
    int pitch = 0;
    BYTE* p = (BYTE*)lock_texture(gbuf0, &pitch, false);
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < H; y++)
      for (int i = 0; i < W; i++) {
        // Rows are stepped by pitch, which may be larger than W * 4.
        BYTE* t = p + (size_t)y * pitch + i * 4;
        t[0] = (BYTE)b;
        t[1] = (BYTE)g;
        t[2] = (BYTE)r;
        t[3] = 0;
      }
    unlock_texture(gbuf0);
  }

  // What the deferred pass has set when it draws the shadows.
  void set_deferred_pass_state() {
    set_render_target(target, 0, false);
    set_cull_mode(1);
    set_zenable(false);
    set_texture(STAGE_GBUF0, gbuf0);
    set_texture_address(STAGE_GBUF0, 1, -1, -1);
    // Unfiltered, because blending packed digits byte by byte does not give a blended depth.
    set_texture_filter(STAGE_GBUF0, false);
    // Maps clip space to texture coordinates: scale by half, flip y, and add the half texel that
    // Direct3D 9 needs for pixel centres to meet texel centres.
    const vec4f screenMap(0.5f, -0.5f, 0.5f + 0.5f / W, 0.5f + 0.5f / H);
    set_vs_const(VS_REG_PASS_MAP, &screenMap.x, 1);
    // The camera's axes scaled to reach the view's edges at depth 512. Multiplying by the stored
    // fraction 10 / 512 then gives the half-width 10 / m[0][0], the same figure ground_at uses.
    const vec4f frustum[3] = {vec4f(cur_view_itm.row[0]) * (512.0f / projection.m[0][0]),
                              vec4f(cur_view_itm.row[1]) * (512.0f / projection.m[1][1]),
                              vec4f(cur_view_itm.row[2]) * 512.0f};
    set_vs_const(VS_REG_FRUSTUM_RIGHT, &frustum[0].x, 3);
    const vec4f sun(0, 1, 0, 0.9396926f);
    set_ps_const(PS_REG_SUN, &sun.x, 1);
  }

  std::vector<BYTE> read_target() {
    std::vector<BYTE> px;
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(target->tex->GetSurfaceLevel(0, &s), D3D_OK);
    dx9::read_surface(s, px);
    s->Release();
    return px;
  }

  // The land point under pixel (x, y).
  void ground_at(int x, int y, float* gx, float* gz) const {
    // Takes the pixel's centre, and flips y because row 0 is the top of the screen.
    const float sx = (x + 0.5f) / W * 2 - 1, sy = 1 - (y + 0.5f) / H * 2;
    *gx = sx * HEIGHT / projection.m[0][0];
    *gz = sy * HEIGHT / projection.m[1][1];
  }

  int savedQuality = 0;
  Matrix44 projection;
  Texture* gbuf0 = nullptr;
  Texture* target = nullptr;
};

TEST_F(ShadowPixels, ABallOverFlatLandDarkensTheLandUnderItAndNothingFarFromIt) {
  set_deferred_pass_state();
  const float r = 0.5f;
  start_render_shadows();
  render_shadow_ball(vec4f(0.0f, 2.0f, 0.0f, 1.0f), r);
  end_render_shadows();
  const std::vector<BYTE> px = read_target();
  ASSERT_EQ(px.size(), (size_t)W * H * 4);

  int underLit = 0, farShaded = 0, under = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      float gx, gz;
      ground_at(x, y, &gx, &gz);
      const float d = sqrtf(gx * gx + gz * gz);
      const BYTE g = px[((size_t)y * W + x) * 4 + 1];
      // Only the core within 0.25 and the land beyond 1.0 are judged. The ring between them is
      // left out, since the shadow's edge falls there.
      if (d < 0.5f * r) {
        under++;
        underLit += g > 0.3f * 255;
      } else if (d > 2.0f * r) {
        farShaded += g != 255;
      }
    }
  // Makes sure the core covers enough pixels; with none, the next check would pass without testing
  // anything.
  EXPECT_GT(under, 100);
  EXPECT_EQ(underLit, 0);
  EXPECT_EQ(farShaded, 0);
}

TEST_F(ShadowPixels, WithoutBallsTheLandStaysLit) {
  set_deferred_pass_state();
  // Starts from black, so white pixels can only come from what the start and end calls draw
  // without any ball.
  clear_view_color(0xFF000000u);
  start_render_shadows();
  end_render_shadows();
  const std::vector<BYTE> px = read_target();
  int notWhite = 0;
  for (size_t i = 0; i < px.size(); i += 4) notWhite += px[i] != 255 || px[i + 1] != 255 || px[i + 2] != 255;
  EXPECT_EQ(notWhite, 0);
}

}  // namespace
