// Whole scene frames drawn for real at 640 x 360, both qualities, through the
// program folder's shaders on the GL executor: nothing left undrawn, the
// lake as water, the sky where no land is, and a golden picture per quality.
// QUILLMERE_UPDATE_GOLDENS=1 rewrites the goldens instead of comparing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "foundation/config.h"
#include "foundation/errorMessage.h"
#include "foundation/window.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/debugDraw.h"
#include "renderer/renderer_hooks.h"
#include "renderer/textureCache.h"
#include "scripting/sqVMReload.h"
#include "tests/glProgram_fixture.h"
#include "tests/world_render/scene_targets.h"
#include "tests/world_render/scene_world.h"
#include "world/world_hooks.h"
#include "world_render/hmRender.h"
#include "world_render/postfx.h"
#include "world_render/scene.h"
#include "world_render/sceneHooks.h"
#include "world_render/sky.h"

namespace {

const int FW = 640, FH = 360;
const D3dColor MAGENTA = 0xFFFF00FFu;

struct Rgb {
  int r, g, b;
};

std::string golden_path(int quality) {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + (quality ? "/golden/scene_high.png" : "/golden/scene_low.png");
}

class ScenePixels : public GlProgramTest {
 protected:
  int savedQuality = 0;

  void SetUp() override {
    set_error_message(nullptr);
    sky_script_vm.files.clear();
    GlProgramTest::SetUp();
    quietly([] { resize_d3d(FW, FH, false, true); });
    savedQuality = gfx_quality;
  }

  void TearDown() override {
    quietly([] {
      HeightmapRenderer::close();
      close_sky();
      close_debug_vis();
      free_scene_targets();
      free_all_textures();
    });
    scene_hooks = SceneHooks{};
    renderer_hooks = RendererHooks{};
    world_hooks = WorldHooks{};
    gfx_quality = savedQuality;
    GlProgramTest::TearDown();
    sky_script_vm.files.clear();
    HeightmapData::reset();
  }

  void start(int quality) {
    gfx_quality = quality;
    quietly([quality] {
      init_sky();
      init_debug_vis();
      HeightmapRenderer::init();
      make_scene_targets(quality);
    });
    make_scene_world();
    set_sky_sun_dir(false, vec4f(0.4f, 0.8f, 0.5f, 0.0f));
    scene_hooks.calc_camera_itm = scene_camera_hook;
    renderer_hooks.draw_game_frame = render_scene;
  }

  // The second frame of a still world over targets cleared to magenta (the
  // first leaves the previous normals and the constants set at the end of a
  // pass as a later frame finds them); scene_image read back as RGB.
  std::vector<Rgb> frame() {
    EXPECT_TRUE(render_frame(0.0f));
    HeightmapRenderer::update(0.05f);
    for (Texture* t : {scene_image, screen_rt_a, screen_rt_b, screen_rt_c, screen_rt_d}) {
      set_render_target(t, 0, false);
      clear_view_color(MAGENTA);
    }
    EXPECT_TRUE(render_frame(0.0f));
    return read(scene_image);
  }

  static std::vector<Rgb> read(Texture* t) {
    std::vector<BYTE> raw;
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(t->tex->GetSurfaceLevel(0, &s), D3D_OK);
    if (s) {
      dx9::read_surface(s, raw);
      s->Release();
    }
    std::vector<Rgb> out;
    for (size_t i = 0; i + 3 < raw.size(); i += 4) out.push_back({raw[i + 2], raw[i + 1], raw[i]});
    return out;
  }

  // The sky alone, drawn over magenta with this frame's camera.
  std::vector<Rgb> sky_alone() {
    Texture* t = create_rt_texture(FW, FH, 1);
    set_render_target(t, 0, false);
    clear_view_color(MAGENTA);
    set_zenable(false);
    set_stencil_test(0, 0, 0);
    d3d->BeginScene();
    draw_sky(cur_view_itm);
    d3d->EndScene();
    std::vector<Rgb> out = read(t);
    destroy_texture(t);
    return out;
  }

  // The screen pixel of a world point under this frame's camera.
  static void project(float x, float y, float z, int* px, int* py) {
    const vec4f p = vec4f(x, y, z, 1.0f);
    vec4f c = v_zero();
    for (int i = 0; i < 4; i++) c += vec4f(cur_glob_tm.row[i]) * (&p.x)[i];
    *px = (int)((c.x / c.w * 0.5f + 0.5f) * FW);
    *py = (int)((0.5f - c.y / c.w * 0.5f) * FH);
  }
};

int magenta_pixels(const std::vector<Rgb>& img) {
  int n = 0;
  for (const Rgb& p : img) n += p.r == 255 && p.g == 0 && p.b == 255;
  return n;
}

class ScenePixelsByQuality : public ScenePixels, public testing::WithParamInterface<int> {};

TEST_P(ScenePixelsByQuality, LeavesNothingUndrawnAndShowsTheLakeAsWater) {
  start(GetParam());
  const std::vector<Rgb> img = frame();
  ASSERT_EQ(img.size(), (size_t)FW * FH);
  EXPECT_EQ(magenta_pixels(img), 0);

  // The middle of the lake is blue-green, the hill beside it is not.
  int x, y;
  project(SCENE_LAKE_X, SCENE_WATER_LEVEL, SCENE_LAKE_Z, &x, &y);
  ASSERT_TRUE(x >= 0 && x < FW && y >= 0 && y < FH);
  const Rgb lake = img[y * FW + x];
  EXPECT_GT(lake.b, lake.r + 10) << lake.r << " " << lake.g << " " << lake.b;
  project(SCENE_LAKE_X + 24.0f, scene_hill_height(152, 132), SCENE_LAKE_Z, &x, &y);
  ASSERT_TRUE(x >= 0 && x < FW && y >= 0 && y < FH);
  const Rgb hill = img[y * FW + x];
  EXPECT_LT(hill.b, hill.g) << hill.r << " " << hill.g << " " << hill.b;
}

TEST_P(ScenePixelsByQuality, SkyFillsThePixelsAboveTheLand) {
  start(GetParam());
  const std::vector<Rgb> img = frame();
  const std::vector<Rgb> sky = sky_alone();
  // The land stays below the camera, so it ends under the horizon line.
  int x, horizonY;
  project(128.3f, 14.0f, 100.7f + 1e5f, &x, &horizonY);
  ASSERT_GT(horizonY, 40);
  int differ = 0;
  for (int y = 0; y < horizonY - 10; y++)
    for (int x = 0; x < FW; x++) {
      const Rgb a = img[y * FW + x], b = sky[y * FW + x];
      differ += abs(a.r - b.r) > 1 || abs(a.g - b.g) > 1 || abs(a.b - b.b) > 1;
    }
  EXPECT_EQ(differ, 0);
}

TEST_P(ScenePixelsByQuality, MatchesTheGoldenPicture) {
  const int quality = GetParam();
  start(quality);
  const std::vector<Rgb> img = frame();
  std::vector<unsigned char> rgb;
  for (const Rgb& p : img) rgb.insert(rgb.end(), {(unsigned char)p.r, (unsigned char)p.g, (unsigned char)p.b});
  const std::string path = golden_path(quality);
  const char* update = getenv("QUILLMERE_UPDATE_GOLDENS");
  if (update && *update == '1') {
    ASSERT_NE(stbi_write_png(path.c_str(), FW, FH, 3, rgb.data(), FW * 3), 0) << path;
    GTEST_SKIP() << "wrote " << path;
  }
  int w = 0, h = 0, n = 0;
  unsigned char* golden = stbi_load(path.c_str(), &w, &h, &n, 3);
  ASSERT_NE(golden, nullptr) << path;
  ASSERT_EQ(w, FW);
  ASSERT_EQ(h, FH);
  int close = 0;
  for (int i = 0; i < FW * FH; i++) {
    bool same = true;
    for (int c = 0; c < 3; c++) same &= abs(golden[i * 3 + c] - rgb[i * 3 + c]) <= 2;
    close += same;
  }
  stbi_image_free(golden);
  EXPECT_GE(close, FW * FH * 995 / 1000) << "pixels within 2 of the golden: " << close << " of " << FW * FH;
}

INSTANTIATE_TEST_SUITE_P(Quality, ScenePixelsByQuality, testing::Values(0, 1));

}  // namespace
