// The bitmap font drawn for real: the generated font.tga and font.sh from the
// program folder, on the GL executor with an offscreen back buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "foundation/platform.h"
#include "foundation/window.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/dynVBWriter.h"
#include "renderer/font.h"
#include "renderer/tga.h"
#include "tests/glProgram_fixture.h"

namespace {

class FontPixels : public GlProgramTest {
 protected:
  void SetUp() override {
    GlProgramTest::SetUp();
    quietly(init_font);
  }

  void TearDown() override {
    quietly(close_font);
    GlProgramTest::TearDown();
  }

  // The back buffer's pixel at (x, y) with y counted from the bottom, as 0xRRGGBB.
  uint32_t pixel(const std::vector<BYTE>& px, int x, int y) const {
    uint32_t v;
    memcpy(&v, px.data() + ((size_t)(H - 1 - y) * W + x) * 4, 4);
    return v & 0xFFFFFF;
  }

  std::vector<BYTE> back_buffer() const {
    std::vector<BYTE> px;
    dx9::read_surface(d3d->backBuffer, px);
    return px;
  }
};

TEST_F(FontPixels, ARectangleCoversExactlyItsPixels) {
  set_back_buffer();
  clear_view_color(0xff000000);
  start_draw_text();
  draw_rect(10, 5, 20, 15, 0xffff0000);
  end_draw_text();
  std::vector<BYTE> px = back_buffer();
  ASSERT_EQ(px.size(), (size_t)W * H * 4);
  for (int y = 3; y < 18; y++)
    for (int x = 8; x < 23; x++) {
      bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
      EXPECT_EQ(pixel(px, x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
    }
}

// Every texel of the glyph lands one to one at the pen, the right way up, with
// its shadow one pixel right and down.
TEST_F(FontPixels, AGlyphIsDrawnTexelForTexelWithItsShadow) {
  int tw = 0, th = 0;
  DynArray<uint32_t> texels;
  ASSERT_TRUE(load_tga("font.tga", tw, th, texels));
  ASSERT_EQ(font_state.scale, 1);
  const FontGlyph& g = font_glyphs[(unsigned char)'R'];
  auto ink = [&](int x, int y) {  // screen pixel relative to the pen
    int s = g.left + x, t = g.y0 + y;
    return x >= 0 && y >= 0 && s < g.right && t < g.y1 && (texels[(size_t)t * tw + s] >> 24) != 0;
  };

  const int penX = 40, penY = 20;
  set_back_buffer();
  clear_view_color(0xff808080);
  start_draw_text();
  draw_text("R", -1, penX, penY, -1, -1, 0xffffffff);
  end_draw_text();
  std::vector<BYTE> px = back_buffer();

  int inked = 0;
  for (int y = -2; y < font_cell_h + 2; y++)
    for (int x = -2; x < g.right - g.left + 2; x++) {
      uint32_t p = pixel(px, penX + x, penY + y);
      if (ink(x, y)) {
        EXPECT_EQ(p, 0xFFFFFFu) << x << "," << y;
        inked++;
      } else if (ink(x - 1, y + 1)) {
        EXPECT_NEAR((int)(p & 0xFF), 0x40, 2) << x << "," << y;  // grey under half-alpha black
      } else {
        EXPECT_EQ(p, 0x808080u) << x << "," << y;
      }
    }
  EXPECT_GT(inked, 10);
}

}  // namespace
