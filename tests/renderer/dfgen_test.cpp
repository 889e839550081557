// The distance-field atlases the build draws into the program folder:
// properties the layout and the shaders rely on, not pixels (FreeType
// versions may move those).
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/platform.h"
#include "renderer/distFont.h"
#include "renderer/icons.h"
#include "tests/renderer/null_renderer.h"

namespace {

class GeneratedAtlases : public NullRenderer {
 protected:
  char savedAppPath[sizeof(app_path)];

  void SetUp() override {
    NullRenderer::SetUp();
    memcpy(savedAppPath, app_path, sizeof(app_path));
    ASSERT_TRUE(get_exe_path(app_path, sizeof(app_path)));
  }

  void TearDown() override {
    memcpy(app_path, savedAppPath, sizeof(app_path));
    NullRenderer::TearDown();
  }

  template <class T>
  bool load(T& obj, const char* path) {
    ::testing::internal::CaptureStdout();
    bool ok = obj.load(path);
    ::testing::internal::GetCapturedStdout();
    return ok;
  }
};

TEST_F(GeneratedAtlases, TheFontCoversLatin1WithPaddedGlyphsAndKerning) {
  DistFont f;
  ASSERT_TRUE(load(f, "ui/font_sdf.txt"));
  EXPECT_EQ(f.size, 32);
  EXPECT_EQ(f.spread, 4);
  EXPECT_GT(f.lineHeight, 32);
  EXPECT_LT(f.lineHeight, 48);
  ASSERT_NE(f.texture, nullptr);
  // Two runs of consecutive codes: 32-126 and 160-255.
  ASSERT_EQ(f.charRanges.count, 2);
  EXPECT_EQ(f.charRanges[0].firstId, 32);
  EXPECT_EQ(f.charRanges[0].endId, 127);
  EXPECT_EQ(f.charRanges[1].firstId, 160);
  EXPECT_EQ(f.charRanges[1].endId, 256);
  for (const DistFontChar& c : f.chars) {
    EXPECT_GE(c.x, 0.0f);
    EXPECT_LE(c.x + c.width * f.invScaleW, 1.0f);
    EXPECT_LE(c.y + c.height * f.invScaleH, 1.0f);
    if (c.width != 0.0f) {
      EXPECT_GT(c.width, 2.0f * f.spread);  // ink plus the spread on both sides
    }
  }
  // Upper case stands about 23 pixels above the baseline, 'g' hangs below it.
  vec4f h = f.calcTextBox("H", -1, nullptr);
  EXPECT_NEAR(h.y, -23.0f, 2.0f);
  EXPECT_NEAR(h.w, 0.0f, 1.0f);
  EXPECT_GT(f.calcTextBox("g", -1, nullptr).w, 4.0f);
  EXPECT_GT(f.calcTextBox("W", -1, nullptr).z, f.calcTextBox("i", -1, nullptr).z);
  EXPECT_GT(f.kernings.count, 0);
  EXPECT_LT(f.kerning('A', 'V'), 0.0f);
}

TEST_F(GeneratedAtlases, TheIconsHaveTheirNamesAndCentredAnchors) {
  DistIcons icons;
  ASSERT_TRUE(load(icons, "ui/icons_sdf.txt"));
  EXPECT_EQ(icons.spread, 4);
  for (const char* name : {"dot", "dot_arrow", "portal", "arrow", "cross", "square"}) {
    int id = icons.getIconId(name);
    ASSERT_GE(id, 0) << name;
    const DistIcon& i = icons.icons[id];
    EXPECT_EQ(i.xoffset, -i.width / 2) << name;
    EXPECT_EQ(i.yoffset, i.height / 2) << name;
  }
}

}  // namespace
