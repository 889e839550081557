// The font.tga that the build renders into the program folder: properties the
// text layout relies on, not pixels (FreeType versions may move those).
#include <gtest/gtest.h>

#include "foundation/platform.h"
#include "renderer/font.h"
#include "renderer/tga.h"

namespace {

TEST(GeneratedFont, HasInkWhereTextNeedsItAndAMeasuredSpace) {
  char folder[260];
  ASSERT_TRUE(get_exe_path(folder, sizeof(folder)));
  int w = 0, h = 0;
  DynArray<uint32_t> pixels;
  ASSERT_TRUE(load_tga((std::string(folder) + "font.tga").c_str(), w, h, pixels));
  ASSERT_EQ(w, 256);
  ASSERT_EQ(h, 256);
  measure_font_glyphs(pixels.data, w, h);
  auto width = [](int code) { return font_glyphs[code].right - font_glyphs[code].left; };
  for (int code = 33; code < 127; code++) EXPECT_GT(width(code), 0) << code;
  for (int code = 161; code < 256; code++) {
    if (code != 173) {  // a soft hyphen may have no ink
      EXPECT_GT(width(code), 0) << code;
    }
  }
  // Control codes stay empty: half a cell and one.
  for (int code : {0, 1, 9, 31, 127, 160}) EXPECT_EQ(width(code), 16 / 2 + 1) << code;
  // A space advances by the face's own space width, about a third of its size.
  int spaceAdvance = width(' ') + 1;
  EXPECT_GE(spaceAdvance, 3);
  EXPECT_LE(spaceAdvance, 5);
  EXPECT_GT(width('W'), width('i'));
  // Only white ink, fully opaque, except the space's two faint marks.
  int marks = 0;
  for (int i = 0; i < w * h; i++) {
    uint32_t p = pixels[i];
    if (p == 0x01FFFFFFu) {
      marks++;
    } else {
      EXPECT_TRUE(p == 0 || p == 0xFFFFFFFFu) << i;
    }
  }
  EXPECT_EQ(marks, 2);
}

}  // namespace
