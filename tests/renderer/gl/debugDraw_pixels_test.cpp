// Debug shapes drawn for real: debug_vis.sh from the program folder on the GL
// executor, through the camera constants a scene pass leaves in c0-c3.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/platform.h"
#include "foundation/window.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_shaders.h"
#include "renderer/debugDraw.h"
#include "renderer/dynVBWriter.h"
#include "tests/glProgram_fixture.h"

namespace {

class DebugVisPixels : public GlProgramTest {
 protected:
  void SetUp() override {
    GlProgramTest::SetUp();
    quietly(init_debug_vis);
  }

  void TearDown() override {
    quietly(close_debug_vis);
    GlProgramTest::TearDown();
  }

  // The back buffer's pixel at (x, y), y counted from the top, as 0xRRGGBB.
  static uint32_t pixel(const std::vector<BYTE>& px, int x, int y) {
    uint32_t v;
    memcpy(&v, px.data() + ((size_t)y * W + x) * 4, 4);
    return v & 0xFFFFFF;
  }

  static std::vector<BYTE> back_buffer() {
    std::vector<BYTE> px;
    dx9::read_surface(d3d->backBuffer, px);
    return px;
  }

  // A camera whose view-projection halves x and y and keeps z: world
  // (-2..2, -2..2) fills the screen.
  static void set_camera() {
    const float rows[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    set_vs_const(0, rows, 4);
  }
};

TEST_F(DebugVisPixels, SolidBoxCoversItsPartOfTheScreenInItsColour) {
  set_back_buffer();
  clear_view_color(0xff000000);
  set_camera();
  start_draw_debug_vis();
  // Clip x and y from -0.5 to 0.5: the middle half of the screen each way.
  draw_debug_vis_solid_box(vec4f(-1.0f, -1.0f, 0.2f, 1.0f), vec4f(1.0f, 1.0f, 0.6f, 1.0f), 0xffff8000u, 0.0f);
  end_draw_debug_vis();
  std::vector<BYTE> px = back_buffer();
  ASSERT_EQ(px.size(), (size_t)W * H * 4);
  EXPECT_EQ(pixel(px, W / 2, H / 2), 0xFF8000u);
  EXPECT_EQ(pixel(px, W / 4 + 2, H / 4 + 2), 0xFF8000u);
  EXPECT_EQ(pixel(px, 3 * W / 4 - 3, 3 * H / 4 - 3), 0xFF8000u);
  EXPECT_EQ(pixel(px, W / 4 - 3, H / 2), 0u);
  EXPECT_EQ(pixel(px, W / 2, 3 * H / 4 + 3), 0u);
  EXPECT_EQ(pixel(px, 5, 5), 0u);
}

TEST_F(DebugVisPixels, LineAcrossTheScreenIsDrawnInItsColourAfterATriangle) {
  set_back_buffer();
  clear_view_color(0xff000000);
  set_camera();
  start_draw_debug_vis();
  draw_debug_vis_tri(vec4f(-2.0f, 2.0f, 0.5f, 1.0f), vec4f(-1.0f, 2.0f, 0.5f, 1.0f), vec4f(-2.0f, 1.0f, 0.5f, 1.0f),
                     0xff0000ffu, 0xff0000ffu, 0xff0000ffu);
  // World y 0 is the screen's middle row; the line spans the middle half of it.
  draw_debug_vis_line(vec4f(-1.0f, 0.0f, 0.5f, 1.0f), vec4f(1.0f, 0.0f, 0.5f, 1.0f), 0xff00ff00u, 0xff00ff00u);
  end_draw_debug_vis();
  std::vector<BYTE> px = back_buffer();
  EXPECT_EQ(pixel(px, 2, 2), 0x0000FFu);  // the triangle in the top-left corner
  int lit = 0;
  for (int x = W / 4 + 2; x < 3 * W / 4 - 2; x++) {
    bool row = false;
    for (int y = H / 2 - 2; y <= H / 2 + 1; y++) row |= pixel(px, x, y) == 0x00FF00u;
    lit += row;
  }
  EXPECT_EQ(lit, W / 2 - 4);
  EXPECT_EQ(pixel(px, W / 8, H / 2), 0u);
}

}  // namespace
