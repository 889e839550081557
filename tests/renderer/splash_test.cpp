/*
 * Draws single splash frames on the null device and checks the quads, the logged device calls and
 * the remembered splash_text and splash_progress. Most tests go through splash_rects, which
 * records one frame and returns its solid quads, while drawn_quads still holds the glyphs of that
 * frame. The font is opened by each test that needs it, since drawing without one is a case of its
 * own.
 */
#include "renderer/splash.h"

#include <cmath>

#include "renderer/d3d_misc.h"
#include "tests/renderer/font_fixture.h"

namespace {

class Splash : public FontTest {
 protected:
  // The solid quads of one splash frame.
  std::vector<Quad> splash_rects(const char* text, float progress) {
    // Recording and logging must be on before the frame is drawn. A quad with s0 of -1 is solid,
    // the others are glyphs.
    record();
    logCalls();
    show_splash(text, progress);
    std::vector<Quad> rects;
    for (const Quad& q : drawn_quads())
      if (q.s0 == -1) rects.push_back(q);
    return rects;
  }
};

// The bar is centred, (1280 - 320) / 2 = 480, and at 0.5 the fill covers 160 of its 320 pixels,
// ending at 640.
TEST_F(Splash, TheBarShowsTheProgressBelowTheText) {
  open_font();
  resize(1280, 720);
  // Bar 320 wide from x 480; 3 cells high below y 180, filled over its lower half.
  EXPECT_EQ(splash_rects("Calculating erosion", 0.5f),
            (std::vector<Quad>{solid(480, 132, 800, 156, 0xff000000), solid(480, 132, 640, 156, 0xff32960a)}));
  EXPECT_TRUE(logged("Clear(0,0x1,0xFF000A28)"));
  EXPECT_EQ(calls("Present").size(), 1u);
  EXPECT_STREQ(splash_text.c_str(), "Calculating erosion");
  EXPECT_EQ(splash_progress, 0.5f);
}

// 3e9 and above don't fit in an int, so the progress has to be limited before it becomes a pixel
// position. NaN draws no bar at all.
TEST_F(Splash, ProgressBeyondOneFillsTheBarAndNoMore) {
  open_font();
  resize(1280, 720);
  for (float progress : {1.0f, 1.5f, 3e9f, 1e30f, INFINITY}) {
    SCOPED_TRACE(progress);
    EXPECT_EQ(splash_rects("Calculating erosion", progress),
              (std::vector<Quad>{solid(480, 132, 800, 156, 0xff000000), solid(480, 132, 800, 156, 0xff32960a)}));
  }
  EXPECT_TRUE(splash_rects("Calculating erosion", NAN).empty());
}

// A negative progress means no bar. The two characters make four quads, two apiece.
TEST_F(Splash, PlainMessagesShowTheTextOnly) {
  open_font();
  resize(1280, 720);
  EXPECT_TRUE(splash_rects("AB", -1.0f).empty());
  std::vector<Quad> q = drawn_quads();
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[1].x0, 640 - 6);  // centred on (640, 180)
  EXPECT_EQ(q[1].y0, 180 - 8);
}

// 300 letters are cut to 255, which gives 510 quads. A null text replaces the earlier one instead
// of leaving it in place.
TEST_F(Splash, LongTextsAreCutAndNullIsEmpty) {
  open_font();
  const std::string longText(300, 'A');
  splash_rects(longText.c_str(), -1.0f);
  EXPECT_EQ(std::string(splash_text.c_str()), std::string(255, 'A'));
  EXPECT_EQ(drawn_quads().size(), 2u * 255u);
  splash_rects(nullptr, -1.0f);
  EXPECT_STREQ(splash_text.c_str(), "");
  EXPECT_TRUE(drawn_quads().empty());
}

TEST_F(Splash, NothingIsDrawnWithoutADevice) {
  open_font();
  IDirect3DDevice9* device = d3d;
  d3d = nullptr;
  record();
  show_splash("Loading...", -1.0f);
  // Put back before anything else runs, as later code and the teardown expect the global device.
  d3d = device;
  EXPECT_TRUE(dx9::null_draws().empty());
  EXPECT_STREQ(splash_text.c_str(), "Loading...");
}

// A progress is passed, yet without a font the bar is left out along with the text. The frame is
// still cleared and presented.
TEST_F(Splash, BeforeTheFontOnlyTheBackgroundIsDrawn) {
  record();
  logCalls();
  show_splash("Loading...", 0.5f);
  EXPECT_TRUE(dx9::null_draws().empty());
  EXPECT_TRUE(logged("Clear(0,0x1,0xFF000A28)"));
  EXPECT_EQ(calls("Present").size(), 1u);
}

}  // namespace
