// The sky drawn for real: the program folder's sky.sh and sky.nut on the GL
// executor, with the culling the frame runs with and no depth test.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/errorMessage.h"
#include "foundation/platform.h"
#include "foundation/window.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_shaders.h"
#include "renderer/texture.h"
#include "renderer/textureCache.h"
#include "scripting/sqVMReload.h"
#include "tests/glProgram_fixture.h"
#include "world_render/sky.h"

namespace {

const D3dColor MAGENTA = 0xFFFF00FFu;

struct Rgb {
  int r, g, b;
};

class SkyPixels : public GlProgramTest {
 protected:
  void SetUp() override {
    set_error_message(nullptr);
    sky_script_vm.files.clear();
    GlProgramTest::SetUp();
    quietly(init_sky);
    target = create_rt_texture(W, H, 1);
    // The camera at the origin looking along +z.
    camera = matrix_identity();
    const Matrix44 glob = matrix_perspective(1.2915436f, (float)W / (float)H, 0.1f, 512.0f);
    set_vs_const(0, glob.m[0], 4);
    const vec4f cameraPos = vec4f(0.0f, 0.0f, 0.0f, 1.0f);
    set_vs_const(4, &cameraPos.x, 1);
  }

  void TearDown() override {
    quietly([] {
      close_sky();
      free_all_textures();
    });
    GlProgramTest::TearDown();
    sky_script_vm.files.clear();
  }

  // Draws the sky over magenta and reads the target back.
  void draw() {
    set_render_target(target, 0, true);
    clear_view(MAGENTA);
    set_zenable(false);
    set_zwrite(false);
    draw_sky(camera);
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(target->tex->GetSurfaceLevel(0, &s), D3D_OK);
    dx9::read_surface(s, pixels);
    s->Release();
  }

  Rgb at(int x, int y) const {
    const uint8_t* p = pixels.data() + ((size_t)y * W + x) * 4;  // B, G, R, A
    return Rgb{p[2], p[1], p[0]};
  }

  Texture* target = nullptr;
  Matrix44 camera;
  std::vector<BYTE> pixels;
};

TEST_F(SkyPixels, QuadCoversTheWholeScreen) {
  set_sky_sun_dir(false, vec4f(0.0f, 1.0f, 1.0f, 0.0f));
  draw();
  int uncovered = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const Rgb c = at(x, y);
      uncovered += c.r == 255 && c.g == 0 && c.b == 255;
    }
  EXPECT_EQ(uncovered, 0);
}

TEST_F(SkyPixels, DaySkyIsBlueOverheadAndPaleAtTheHorizonWithTheSunBrightest) {
  // The sun 30 degrees above the view's centre, in the middle of the day's range.
  set_sky_sun_dir(false, vec4f(0.0f, 0.57735027f, 1.0f, 0.0f));
  ASSERT_FALSE(has_error_message()) << error_message_text.data;
  draw();
  const Rgb top = at(W / 8, 0), horizon = at(W / 8, H / 2);
  EXPECT_GT(top.b, top.r + 60);
  EXPECT_GT(horizon.r + horizon.g + horizon.b, top.r + top.g + top.b);
  // tan 30 / tan 37: the sun sits that fraction of half the height above the centre.
  const int sunY = H / 2 - (int)(0.5773503f / 0.7535541f * (H / 2));
  const Rgb sun = at(W / 2, sunY);
  EXPECT_GT(sun.r, 240);
  EXPECT_GT(sun.g, 240);
  EXPECT_GT(sun.r + sun.g + sun.b, horizon.r + horizon.g + horizon.b);
}

TEST_F(SkyPixels, NightSkyIsDark) {
  set_sky_sun_dir(false, vec4f(0.0f, -1.0f, 0.2f, 0.0f));
  draw();
  const Rgb top = at(W / 2, H / 8);
  EXPECT_LT(top.r + top.g + top.b, 90);
}

}  // namespace
