/*
 * Checks the on-screen error message and the visual log by reading back the quads they write into
 * a text run. Each visible glyph gives two quads, its shadow and then the glyph, which fixes the
 * indices used below. Message and log are global state, so the fixture clears both before and
 * after a test. Coordinates have y pointing up.
 */
#include "renderer/errorMessageDraw.h"

#include "foundation/errorMessage.h"
#include "tests/renderer/font_fixture.h"

namespace {

class ErrorMessageDraw : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    open_font();
    resize(640, 480);
    set_error_message(nullptr);
    clear_visual_log();
  }

  void TearDown() override {
    set_error_message(nullptr);
    clear_visual_log();
    FontTest::TearDown();
  }

  // The quads one drawing function writes inside a text run.
  std::vector<Quad> quads_of(void (*draw)()) {
    record();
    start_draw_text();
    draw();
    end_draw_text();
    return drawn_quads();
  }
};

TEST_F(ErrorMessageDraw, NoMessageDrawsNothing) { EXPECT_TRUE(quads_of(draw_error_message).empty()); }

TEST_F(ErrorMessageDraw, TheMessageIsCentredOnABandAcrossTheTop) {
  ::testing::internal::CaptureStdout();
  set_error_message("AB\nA");
  ::testing::internal::GetCapturedStdout();
  font_state.scale = 1;
  std::vector<Quad> q = quads_of(draw_error_message);
  // One band quad comes first, then two quads for each of the three letters. The newline gives
  // none.
  ASSERT_EQ(q.size(), 1u + 6u);
  EXPECT_EQ(q[0], solid(0, 480 - 12 * 16, 640, 480, 0xcc660000));
  // At scale 2 the text is 24 x 64, centred on x 320 with its top at 464.
  EXPECT_EQ(q[2].x0, 308);
  EXPECT_EQ(q[2].y1, 464);
  EXPECT_EQ(q[2].color, 0xffffee00u);
  // 'A' advances 4 pixels, doubled by the scale of 2. The shorter second line starts at the left
  // edge of the block and is not centred by itself.
  EXPECT_EQ(q[4].x0, 308 + 8);  // 'B'
  EXPECT_EQ(q[6].x0, 308);      // the second line
  EXPECT_EQ(q[6].y0, 464 - 64);
  EXPECT_EQ(font_state.scale, 1);
  EXPECT_EQ(font_state_stack.count, 0);
}

TEST_F(ErrorMessageDraw, TheVisualLogStacksUpwardsNewestLowest) {
  visual_log("A");
  visual_log("B");
  visual_log("AB");
  std::vector<Quad> q = quads_of(draw_visual_log);
  ASSERT_EQ(q.size(), 2u * 4u);
  // Lines are 16 x 2 = 32 pixels apart, with the last entry at y 32 and the first at 96.
  const std::pair<int, int> glyphAt[] = {{32, 96}, {32, 64}, {32, 32}, {32 + 8, 32}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(q[2 * i + 1].x0, glyphAt[i].first) << i;
    EXPECT_EQ(q[2 * i + 1].y0, glyphAt[i].second) << i;
    EXPECT_EQ(q[2 * i + 1].color, 0xffffffffu);
  }
  EXPECT_EQ(font_state.scale, 1);
  clear_visual_log();
  EXPECT_TRUE(quads_of(draw_visual_log).empty());
}

}  // namespace
