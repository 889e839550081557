#include "renderer/statsOverlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/mainLoop.h"
#include "foundation/timer.h"
#include "foundation/window.h"
#include "renderer/dynVBWriter.h"
#include "renderer/font.h"
#include "tests/renderer/null_renderer.h"

namespace {

// What the overlay wrote, read back from the writer's buffer at each flush.
std::vector<FontVertex> written;

void capture_vertices(int count, int) {
  void* p = nullptr;
  const UINT bytes = (UINT)count * 3 * sizeof(FontVertex);
  ASSERT_EQ(common_vb_writer.vb->vb->Lock(0, bytes, &p, D3DLOCK_READONLY), D3D_OK);
  const FontVertex* v = (const FontVertex*)p;
  written.insert(written.end(), v, v + count * 3);
  common_vb_writer.vb->vb->Unlock();
}

struct Rect {
  int x0, y0, x1, y1;
  unsigned color;
  bool operator==(const Rect&) const = default;
};

// A line of text: its characters (a gap of whole advances reads as spaces),
// where its first glyph starts and the bottom of its glyphs.
struct TextLine {
  std::string text;
  int x, y;
  bool operator==(const TextLine&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.x0 << "," << r.y0 << ")-(" << r.x1 << "," << r.y1 << ") " << std::hex << r.color << std::dec;
}
std::ostream& operator<<(std::ostream& os, const TextLine& r) {
  return os << "'" << r.text << "' at " << r.x << "," << r.y;
}

// A made-up font: cells 9 texels high, every glyph 5 texels wide and found
// by its code at s = 8 x code, so text can be read back from the quads.
const int CELL_H = 9, GLYPH_W = 5, SCALE = 2;  // the overlay's scale at a height of 720
const int ADVANCE = (GLYPH_W + 1) * SCALE, LINE = CELL_H * SCALE;
const unsigned SHADOW = 0x7F000000;  // of white text

class StatsOverlay : public NullRenderer {
 protected:
  int savedCellH = 0;
  FontGlyph savedGlyphs[256];
  FontState savedState;

  void SetUp() override {
    NullRenderer::SetUp();
    common_vb_writer.create(65536);
    savedCellH = font_cell_h;
    memcpy(savedGlyphs, font_glyphs, sizeof(font_glyphs));
    savedState = font_state;
    font_cell_h = CELL_H;
    for (int c = 0; c < 256; c++) font_glyphs[c] = {c * 8, 0, c * 8 + GLYPH_W, CELL_H};
    font_state = {3, 4, 7};  // the overlay sets its own and restores this one
    init_timer();
    set_update_rate(20, 5);
    d3d_wd = 1000;
    d3d_ht = 720;
    fps = 57;
    setRing(frame_time_ring, 10000);
    setRing(update_time_ring, 500);
    setRing(gpu_load_ring, -1);
    frame_ring_pos = update_ring_pos = 0;
  }

  void TearDown() override {
    font_cell_h = savedCellH;
    memcpy(font_glyphs, savedGlyphs, sizeof(font_glyphs));
    font_state = savedState;
    d3d_wd = 64;
    d3d_ht = 32;
    common_vb_writer.destroy();
    NullRenderer::TearDown();
  }

  static void setRing(int* ring, int value) {
    for (int i = 0; i < TIMING_RING_SIZE; i++) ring[i] = value;
  }

  static void draw() {
    written.clear();
    common_vb_writer.begin(capture_vertices, 0);
    draw_stats();
    common_vb_writer.flush(true);
  }

  // Solid quads in drawing order.
  static std::vector<Rect> rects() {
    std::vector<Rect> out;
    for (size_t q = 0; q + 6 <= written.size(); q += 6) {
      const FontVertex* v = &written[q];
      if (v[0].s == -1) out.push_back({v[0].x, v[0].y, v[2].x, v[2].y, v[0].color.u});
    }
    return out;
  }

  // Glyph quads (shadows left out) joined into lines.
  static std::vector<TextLine> lines() {
    std::vector<TextLine> out;
    int nextX = 0;
    for (size_t q = 0; q + 6 <= written.size(); q += 6) {
      const FontVertex* v = &written[q];
      if (v[0].s == -1 || v[0].color.u == SHADOW) continue;
      EXPECT_EQ(v[0].color.u, 0xffffffffu);
      EXPECT_EQ(v[2].x - v[0].x, GLYPH_W * SCALE);
      EXPECT_EQ(v[2].y - v[0].y, LINE);
      char c = (char)(v[0].s / 8);
      bool sameLine = !out.empty() && out.back().y == v[0].y && v[0].x >= nextX && (v[0].x - nextX) % ADVANCE == 0;
      if (sameLine)
        out.back().text += std::string((v[0].x - nextX) / ADVANCE, ' ') + c;
      else
        out.push_back({std::string(1, c), v[0].x, v[0].y});
      nextX = v[0].x + ADVANCE;
    }
    return out;
  }
};

// Where the lines of a text drawn with the made-up font land.
TextLine right_top(const std::string& text, int y)  // right-aligned at the screen edge, top at y
{
  size_t lead = text.find_first_not_of(' ');
  return {text.substr(lead), 1000 - ADVANCE * (int)(text.size() - lead), y - LINE};
}
TextLine left_top(const std::string& text, int x, int y) { return {text, x, y - LINE}; }
TextLine right_bottom(const std::string& text, int x, int y) { return {text, x - ADVANCE * (int)text.size(), y}; }
TextLine left_bottom(const std::string& text, int x, int y) { return {text, x, y}; }
// Two lines centred on y, left-aligned at x.
std::vector<TextLine> left_centred(const std::string& first, const std::string& second, int x, int y) {
  return {{first, x, y}, {second, x, y - LINE}};
}

TEST_F(StatsOverlay, PanelShowsEachRingsMaximumAverageAndMinimum) {
  ASSERT_EQ(get_update_step_usec(), 50000);
  // Frames 16000..17990 us, the last 150 one more: the average 16996.25 rounds to 16996.
  for (int i = 0; i < TIMING_RING_SIZE; i++) frame_time_ring[i] = 16000 + i * 10 + (i >= 50 ? 1 : 0);
  setRing(update_time_ring, 3000);
  update_time_ring[0] = 7;  // average (597007 + 100) / 200 = 2985
  char texmem[16];
  snprintf(texmem, sizeof(texmem), "%3d MB", (int)(get_free_texmem() >> 20));

  struct Case {
    const char* name;
    bool gpuFigures;
  };
  const Case cases[] = {{"no GPU figure", false}, {"GPU figures", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setRing(gpu_load_ring, -1);
    if (c.gpuFigures)
      for (int i = 1; i < TIMING_RING_SIZE; i++) gpu_load_ring[i] = 40 + i % 3;  // average 8258 / 200 = 41
    draw();

    // s = 18; x0 = 1000 - 11 s = 802; rows from the top edge at 720.
    std::vector<TextLine> expected = {
        right_bottom("17991", 1000, 90),  // frame graph: over the first largest bar, at least half-way up
        left_bottom("3000", 4, 90),       // update graph: 3000 x 180 / (2 x 2985) = 90
        right_top("57", 720),
        left_top("FPS", 802, 720),
    };
    auto add = [&](std::vector<TextLine> more) { expected.insert(expected.end(), more.begin(), more.end()); };
    add(left_centred("frame", "time", 802, 720 - 54));
    add(left_centred("update", "time", 802, 720 - (54 + 4) * 2));
    add(left_centred("tex", "mem", 802, 720 - 162));
    add({right_top("17991", 720 - (9 + 4) * 2), right_top("16996", 720 - (18 + 4) * 2),
         right_top("16000", 720 - (27 + 4) * 2)});
    add({right_top("3000", 720 - 90), right_top("2985", 720 - 108), right_top("07", 720 - 126)});
    add({right_top(texmem, 720 - (72 + 4) * 2)});
    if (c.gpuFigures) {
      add(left_centred("GPU", "load", 802, 720 - (99 + 4) * 2));
      add({right_top(" 42%", 720 - 180), right_top(" 41%", 720 - 198), right_top(" -1%", 720 - 216)});
    }
    EXPECT_EQ(lines(), expected);

    std::vector<Rect> r = rects();
    ASSERT_GE(r.size(), 1u);
    EXPECT_EQ(r.back(), (Rect{1000 - 216, 720 - 252, 1000, 720, 0x40000000}));
  }
  EXPECT_EQ(font_state.scale, 7);
  EXPECT_EQ(font_state.lineSpacing, 3);
  EXPECT_EQ(font_state.charSpacing, 4);
}

TEST_F(StatsOverlay, BarsAreRedFromOneStepUpAndFadeWithAge) {
  // Frame graph at 1000 x 720: bars 2 wide, 180 high for 100 ms, on the right.
  frame_ring_pos = 50;               // the oldest slot
  frame_time_ring[49] = 25000;       // newest, green
  frame_time_ring[149] = 50000;      // one step: red
  frame_time_ring[10] = 2000000000;  // would overflow 32 bits: clamped to full height
  draw();
  std::vector<Rect> r = rects();
  ASSERT_GE(r.size(), 202u);
  EXPECT_EQ(r[0], (Rect{600, 0, 1000, 180, 0x40000000}));
  EXPECT_EQ(r[1], (Rect{600, 0, 1000, 90, 0x20008000}));  // the one-step band
  auto bar = [&](int slot) { return r[2 + slot]; };
  struct Case {
    int slot;
    int height;
    unsigned color;
  };
  const Case cases[] = {
      {50, 18, 0xFF000000},   // age 0: black
      {51, 18, 0xFF000100},   // age 1: 0.5 x 1/200 of green
      {49, 45, 0xFF007F00},   // age 199
      {149, 90, 0xFF3F0000},  // age 99, red at the limit
      {10, 180, 0xFF660000},  // age 160
      {0, 18, 0xFF006000},    // age 150
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    int x = 600 + 1 + 1 + c.slot * 2;
    EXPECT_EQ(bar(c.slot), (Rect{x, 0, x + 1, c.height, c.color}));
  }
  EXPECT_EQ(lines()[0], right_bottom("2000000000", 622, 180));
}

TEST_F(StatsOverlay, AShortUpdateAverageScalesTheUpdateGraphToTwoMilliseconds) {
  update_ring_pos = 0;
  setRing(update_time_ring, 500);
  update_time_ring[3] = 1500;
  draw();
  std::vector<Rect> r = rects();
  ASSERT_GE(r.size(), 404u);
  // The update graph follows the frame graph's 202 rects; its one-step band
  // lies far above 2 ms and is left out.
  EXPECT_EQ(r[202], (Rect{0, 0, 400, 180, 0x40000000}));
  EXPECT_EQ(r[203].y1, 45);   // 500 x 180 / 2000
  EXPECT_EQ(r[206].y1, 135);  // 1500
  EXPECT_EQ(r[203].x0, 2);
  EXPECT_EQ(lines()[1], left_bottom("1500", 8, 135));
}

TEST_F(StatsOverlay, BarsAreAtLeastTwoPixelsWide) {
  struct Case {
    int width, height;
    int barW, graphH;
  };
  const Case cases[] = {{640, 360, 2, 90}, {1000, 720, 2, 180}, {1600, 900, 4, 225}, {2000, 1000, 5, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    d3d_wd = c.width;
    d3d_ht = c.height;
    draw();
    std::vector<Rect> r = rects();
    ASSERT_GE(r.size(), 202u);
    int x0 = c.width - 200 * c.barW;  // off the left edge on a narrow screen
    EXPECT_EQ(r[0], (Rect{x0, 0, c.width, c.graphH, 0x40000000}));
    int x = x0 + c.barW / 2 + 1;
    EXPECT_EQ(r[2], (Rect{x, 0, x + c.barW - 1, 10000 * c.graphH / 100000, 0xFF000000}));
    EXPECT_EQ(r[201].x0, x + 199 * c.barW);
  }
}

}  // namespace
