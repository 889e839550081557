// The post-effects drawn for real: the program folder's final-pass and
// anti-aliasing shaders on the GL executor, over test images with known edges.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "foundation/config.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_render.h"
#include "renderer/texture.h"
#include "tests/glProgram_fixture.h"
#include "tests/world_render/postfxSwitches.h"
#include "world_render/postfx.h"
#include "world_render/scene.h"

namespace {

// Pixels as B, G, R, A rows, top row first.
using Image = std::vector<BYTE>;

class PostfxPixels : public GlProgramTest {
 protected:
  void SetUp() override {
    GlProgramTest::SetUp();
    quietly(init_postfx);
    ASSERT_NE(mlaa_combine_shader, nullptr);
    set_cull_mode(1);
    set_zenable(false);
    set_zwrite(false);
  }

  void TearDown() override {
    quietly([] { close_postfx(); });
    destroy_texture(scene_image);
    scene_image = nullptr;
    GlProgramTest::TearDown();
  }

  // A managed texture holding the image stands in as the scene image.
  void set_scene(const Image& image) {
    destroy_texture(scene_image);
    scene_image = create_managed_texture(W, H);
    int pitch = 0;
    BYTE* p = (BYTE*)lock_texture(scene_image, &pitch, false);
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < H; y++) memcpy(p + (size_t)y * pitch, image.data() + (size_t)y * W * 4, (size_t)W * 4);
    unlock_texture(scene_image);
  }

  Image frame(bool ppaa, bool postfx) {
    use_ppaa = ppaa;
    use_postfx = postfx;
    render_postfx();
    Image px;
    dx9::read_surface(d3d->backBuffer, px);
    EXPECT_EQ(px.size(), (size_t)W * H * 4);
    return px;
  }

  static Image make(const std::function<uint32_t(int, int)>& argb) {
    Image img((size_t)W * H * 4);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const uint32_t v = argb(x, y);
        memcpy(&img[((size_t)y * W + x) * 4], &v, 4);
      }
    return img;
  }

  static const BYTE* at(const Image& img, int x, int y) { return img.data() + ((size_t)y * W + x) * 4; }

  PostfxSwitches switches;
};

uint32_t noise(int x, int y) {
  uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u;
  h ^= h >> 13;
  return h * 0x5bd1e995u;
}

TEST_F(PostfxPixels, PlainPassCopiesTheSceneImageExactlyAndLaysTheTintOverIt) {
  const Image scene = make(noise);
  set_scene(scene);
  const Image plain = frame(false, false);
  int wrong = 0;  // colour only: the back buffer keeps no alpha
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) wrong += memcmp(at(plain, x, y), at(scene, x, y), 3) != 0;
  EXPECT_EQ(wrong, 0);

  // Half-strength red.
  frame_color = vec4f(1.0f, 0.0f, 0.0f, 0.5f);
  const Image tinted = frame(false, false);
  int off = 0;
  for (int y = 0; y < H; y += 7)
    for (int x = 0; x < W; x += 5) {
      const BYTE *s = at(scene, x, y), *t = at(tinted, x, y);
      off += abs(t[2] - (s[2] + 255) / 2.0) > 1 || abs(t[1] - s[1] / 2.0) > 1 || abs(t[0] - s[0] / 2.0) > 1;
    }
  EXPECT_EQ(off, 0);
}

TEST_F(PostfxPixels, MainPassKeepsTheCentreAndDarkensTheCorners) {
  set_scene(make([](int, int) { return 0xFFC0C0C0u; }));
  const Image main = frame(false, true);
  EXPECT_NEAR(at(main, W / 2, H / 2)[1], 0xC0, 1);
  for (const int* corner : {(const int[]){0, 0}, (const int[]){W - 1, H - 1}}) {
    const int g = at(main, corner[0], corner[1])[1];
    EXPECT_LT(g, 0xC0 * 0.85);
    EXPECT_GT(g, 0xC0 * 0.6);
  }
}

struct Diagonal {
  const char* name;
  bool steep;  // 4 rows per column step rather than 4 columns per row step
};

class MlaaPixels : public PostfxPixels, public testing::WithParamInterface<Diagonal> {};

// Black on one side of a line through the centre that steps one pixel every
// four columns (or, steep, every four rows), white on the other.
uint32_t staircase(int x, int y, bool steep) {
  const int dx = x - 320, dy = y - 240;
  const bool dark = steep ? 4 * dx > dy : 4 * dy > dx;
  return dark ? 0xFF000000u : 0xFFFFFFFFu;
}

TEST_P(MlaaPixels, AntiAliasingSoftensTheStaircaseAndLeavesPixelsAwayFromEdgesAlone) {
  const bool steep = GetParam().steep;
  const Image scene = make([steep](int x, int y) { return staircase(x, y, steep); });
  set_scene(scene);
  const Image aa = frame(true, false);

  // Pixels more than two pixels away from any edge pixel keep their value.
  std::vector<char> nearEdge((size_t)W * H, 0);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const bool edge = (x + 1 < W && at(scene, x, y)[1] != at(scene, x + 1, y)[1]) ||
                        (y + 1 < H && at(scene, x, y)[1] != at(scene, x, y + 1)[1]);
      if (!edge) continue;
      for (int dy = -3; dy <= 3; dy++)
        for (int dx = -3; dx <= 3; dx++)
          if (x + dx >= 0 && x + dx < W && y + dy >= 0 && y + dy < H) nearEdge[(size_t)(y + dy) * W + x + dx] = 1;
    }
  int changedFar = 0, changedNear = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const bool changed = memcmp(at(scene, x, y), at(aa, x, y), 3) != 0;
      (nearEdge[(size_t)y * W + x] ? changedNear : changedFar) += changed;
    }
  EXPECT_EQ(changedFar, 0);

  // Full-contrast steps across the line: neighbours 0 and 255 with nothing in between.
  auto hardSteps = [steep](const Image& img) {
    int n = 0;
    for (int y = 0; y + 1 < H; y++)
      for (int x = 0; x + 1 < W; x++) {
        const BYTE* a = at(img, x, y);
        const BYTE* b = steep ? at(img, x + 1, y) : at(img, x, y + 1);
        n += abs(a[1] - b[1]) == 255;
      }
    return n;
  };
  const int before = hardSteps(scene), after = hardSteps(aa);
  EXPECT_GT(before, 300);
  EXPECT_LT(after, before / 4) << "before " << before;
  EXPECT_GT(changedNear, before / 2);
}

INSTANTIATE_TEST_SUITE_P(Diagonals, MlaaPixels, testing::Values(Diagonal{"Shallow", false}, Diagonal{"Steep", true}),
                         [](const testing::TestParamInfo<Diagonal>& i) { return std::string(i.param.name); });

}  // namespace
