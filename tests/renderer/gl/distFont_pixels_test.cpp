// Distance-field icons and text and rounded boxes drawn for real: the
// generated atlases and our shaders from the program folder, on the GL
// executor with an offscreen back buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/platform.h"
#include "foundation/window.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/distFont.h"
#include "renderer/dynVBWriter.h"
#include "renderer/icons.h"
#include "renderer/roundBox.h"
#include "tests/glProgram_fixture.h"

namespace {

class DistFontPixels : public GlProgramTest {
 protected:
  RenderBatch batch;

  void SetUp() override {
    GlProgramTest::SetUp();
    quietly([] {
      init_dist_fonts();
      init_dist_icons();
      init_rounded_box_render();
    });
    set_back_buffer();
    clear_view_color(0xff000000);
  }

  void TearDown() override {
    batch.clear();
    default_font.clear();
    ui_icons.clear();
    round_box_state = StdRenderBatchState();
    GlProgramTest::TearDown();
  }

  void draw() {
    start_dist_font_render();
    batch.render();
    end_dist_font_render();
    dx9::read_surface(d3d->backBuffer, pixels);
    ASSERT_EQ(pixels.size(), (size_t)W * H * 4);
  }

  // The back buffer's pixel at (x, y), y from the top, as 0xRRGGBB.
  uint32_t pixel(int x, int y) const {
    uint32_t v;
    memcpy(&v, pixels.data() + ((size_t)y * W + x) * 4, 4);
    return v & 0xFFFFFF;
  }

  std::vector<BYTE> pixels;
};

TEST_F(DistFontPixels, ARoundedBoxFillsItsRectangleButNotItsCorners) {
  render_rounded_box(batch, vec4f(100, 100, 200, 160), vec4f(16, 16, 16, 16), 0xffff0000, 1.0f, 0, 0, 0, 0, -1.0f);
  draw();
  EXPECT_EQ(pixel(150, 130), 0xFF0000u);
  EXPECT_EQ(pixel(101, 130), 0xFF0000u);  // straight edges reach the rectangle
  EXPECT_EQ(pixel(150, 158), 0xFF0000u);
  EXPECT_EQ(pixel(101, 101), 0u);  // cut off by the 16-pixel corner
  EXPECT_EQ(pixel(198, 158), 0u);
  EXPECT_EQ(pixel(150, 97), 0u);
  EXPECT_EQ(pixel(203, 130), 0u);
}

TEST_F(DistFontPixels, AShadowLiesUnderTheBoxAtItsOffset) {
  render_rounded_box(batch, vec4f(100, 100, 200, 160), vec4f(0, 0, 0, 0), 0xffffffff, 1.0f, 20, 20, 0, 0xff0000ff,
                     0.0f);
  draw();
  EXPECT_EQ(pixel(150, 130), 0xFFFFFFu);
  EXPECT_EQ(pixel(210, 170), 0x0000FFu);  // shadow only
  EXPECT_EQ(pixel(110, 170), 0u);         // left of the shadow, below the box
}

TEST_F(DistFontPixels, AnIconFillsItsShapeAtTheAnchor) {
  ASSERT_TRUE(ui_icons.load("ui/icons_sdf.txt"));
  const int square = ui_icons.getIconId("square");
  ASSERT_GE(square, 0);
  // The square's shape is 18 atlas pixels across: 36 at size 2.
  ui_icons.renderIcon(batch, vec4f(320, 240, 1, 0), 2.0f, square, -1.0f, 0, 0, -1.0f, 0xffffffff, 0, 0, 0, 0, nullptr);
  draw();
  for (int d : {0, 15, -15}) {
    EXPECT_EQ(pixel(320 + d, 240), 0xFFFFFFu) << d;
    EXPECT_EQ(pixel(320, 240 + d), 0xFFFFFFu) << d;
  }
  for (int d : {21, -22}) {
    EXPECT_EQ(pixel(320 + d, 240), 0u) << d;
    EXPECT_EQ(pixel(320, 240 + d), 0u) << d;
  }
}

TEST_F(DistFontPixels, TextInksInsideItsBoxAndNothingOutside) {
  ASSERT_TRUE(default_font.load("ui/font_sdf.txt"));
  int n = 0;
  const vec4f box = default_font.calcTextBox("l", -1, &n);
  ASSERT_EQ(n, 1);
  // Twice the size, the box's top-left corner at (200, 100).
  default_font.renderText(batch, vec4f(200, 100, 400, 300), 1 | 4, 0xffffffff, 64.0f, "l", -1, -1.0f, 0, 0, -1.0f, 0,
                          nullptr);
  draw();
  const int x0 = 200, y0 = 100, x1 = 200 + (int)(2 * (box.z - box.x)), y1 = 100 + (int)(2 * (box.w - box.y));
  EXPECT_EQ(pixel((x0 + x1) / 2, (y0 + y1) / 2), 0xFFFFFFu);
  int outside = 0;
  for (int y = y0 - 12; y < y1 + 12; y++)
    for (int x = x0 - 12; x < x1 + 12; x++)
      if (x < x0 - 2 || x > x1 + 2 || y < y0 - 2 || y > y1 + 2) outside += pixel(x, y) != 0;
  EXPECT_EQ(outside, 0);
}

}  // namespace
