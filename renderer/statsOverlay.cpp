/*
 * Summarises the timing rings and draws them as two bar graphs and a panel of figures. Each ring
 * is a circular buffer read in slot order, with its write position used only to shade the bars by
 * age. Coordinates grow upwards from the bottom edge, so graphs start at y 0 and the panel is laid
 * out downwards from the screen height. The font state is changed for the panel and labels and
 * restored at the end.
 */
#include "renderer/statsOverlay.h"

#include <cstdint>

#include "foundation/mainLoop.h"
#include "foundation/utils.h"
#include "foundation/window.h"
#include "renderer/d3d_misc.h"
#include "renderer/font.h"

const D3dColor STATS_SHADE = 0x40000000;  // translucent black
const D3dColor STATS_LIMIT_BAND = 0x20008000;
const D3dColor STATS_TEXT = 0xffffffff;

struct RingSummary {
  int maximum, minimum, average;
};

// The sum is 64-bit: a ring of multi-second frames would overflow an int.
static RingSummary summarise(const int* ring) {
  RingSummary r = {ring[0], ring[0], 0};
  int64_t sum = 0;
  for (int i = 0; i < TIMING_RING_SIZE; i++) {
    r.maximum = max(r.maximum, ring[i]);
    r.minimum = min(r.minimum, ring[i]);
    sum += ring[i];
  }
  // Adding half the ring size first rounds to the nearest whole number.
  r.average = (int)((sum + TIMING_RING_SIZE / 2) / TIMING_RING_SIZE);
  return r;
}

void draw_stats_graph(const int* ring, int position, int reference, int limit, bool right) {
  // At least 2 wide, because each bar leaves its last pixel column empty as a gap.
  const int barW = max(2, d3d_wd / 400);
  const int graphH = d3d_ht / 4;
  const int graphW = TIMING_RING_SIZE * barW;
  const int x0 = right ? d3d_wd - graphW : 0;
  // At least 2, so the divisions below never meet zero. A reference of 10000 puts a sample of 5000
  // at a quarter of the height.
  const int64_t fullScale = 2 * (int64_t)max(reference, 1);  // the sample drawn at full height

  draw_rect(x0, 0, x0 + graphW, graphH, STATS_SHADE);
  // A limit above full scale would lie outside the graph, so its band is left out.
  if (limit <= fullScale) draw_rect(x0, 0, x0 + graphW, (int)(limit * (int64_t)graphH / fullScale), STATS_LIMIT_BAND);

  int largest = 0;
  for (int i = 0; i < TIMING_RING_SIZE; i++) largest = max(largest, ring[i]);

  // Bars in slot order, fading towards black with age; 64-bit heights
  // clamped to the graph, so a huge sample cannot turn a bar upside down.
  int labelX = -1, labelH = 0;
  for (int i = 0; i < TIMING_RING_SIZE; i++) {
    const int x = x0 + barW / 2 + 1 + i * barW;
    const int64_t tall = ring[i] * (int64_t)graphH / fullScale;
    const int h = tall < 0 ? 0 : tall > graphH ? graphH : (int)tall;
    // Counts up from the oldest: 0 at position, the ring size minus 1 at the slot just before it,
    // so the newest bar is the brightest.
    const int age = (i - position + TIMING_RING_SIZE) % TIMING_RING_SIZE;
    const float fade = (float)age / (float)TIMING_RING_SIZE;
    const bool over = ring[i] >= limit;
    const vec4f color(over ? 0.5f * fade : 0.0f, over ? 0.0f : 0.5f * fade, 0.0f, 1.0f);
    draw_rect(x, 0, x + barW - 1, h, D3dColor::fromVec4f(color));
    // The first slot holding the maximum gets the label, even if later ones equal it. A ring of
    // negative samples matches nothing and has no label.
    if (labelX < 0 && ring[i] == largest) {
      labelX = x;
      labelH = h;
    }
  }
  if (labelX >= 0) {
    TempString<16> text;
    text.printf("%d", largest);
    // Kept at half the graph's height or above, so a low peak doesn't pull the label down among
    // the bars.
    draw_text(text, -1, labelX + (barW - 2) / 2, max(labelH, graphH / 2), right ? 1 : -1, -1, STATS_TEXT);
  }
}

// One figure, right-aligned at the screen's edge with its top at y.
static void draw_figure(const char* format, int value, int y) {
  TempString<32> text;
  text.printf(format, value);
  draw_text(text, -1, d3d_wd, y, 1, 1, STATS_TEXT);
}

void draw_stats() {
  push_font_state();
  const int cellH = font_cell_h;
  // Aims at 40 text lines per screen height in whole steps: height 1440 with cells of 8 gives
  // scale 4.
  const int scale = max(1, d3d_ht / (40 * cellH));
  font_state.scale = scale;
  font_state.lineSpacing = 0;
  font_state.charSpacing = 0;
  const int s = cellH * scale;
  const int half = cellH / 2;  // half a line, for the rows between the whole ones

  const RingSummary frame = summarise(frame_time_ring);
  const RingSummary update = summarise(update_time_ring);
  const RingSummary gpu = summarise(gpu_load_ring);

  const int step = get_update_step_usec();
  // Reference and limit are both one step, so the limit lies at half height.
  draw_stats_graph(frame_time_ring, frame_ring_pos, step, step, true);
  // The scale follows the average between 1000 and one step. With a step of 16666 and an average
  // of 3000 full height is 6000, so the limit band is not drawn.
  draw_stats_graph(update_time_ring, update_ring_pos, min(max(1000, update.average), step), step, false);

  const int wd = d3d_wd, ht = d3d_ht;
  draw_rect(wd - 12 * s, ht - 14 * s, wd, ht, STATS_SHADE);
  const int x0 = wd - 11 * s;
  draw_figure("%d", fps, ht);
  draw_text("FPS", -1, x0, ht, -1, 1, STATS_TEXT);

  draw_text("frame\ntime", -1, x0, ht - 3 * s, -1, 0, STATS_TEXT);
  draw_text("update\ntime", -1, x0, ht - (6 * cellH + half) * scale, -1, 0, STATS_TEXT);
  draw_text("tex\nmem", -1, x0, ht - 9 * s, -1, 0, STATS_TEXT);

  // Maximum, average and minimum go on successive lines, with the average level with the label's
  // centre.
  draw_figure("%02d", frame.maximum, ht - (1 * cellH + half) * scale);
  draw_figure("%02d", frame.average, ht - (2 * cellH + half) * scale);
  draw_figure("%02d", frame.minimum, ht - (3 * cellH + half) * scale);
  draw_figure("%02d", update.maximum, ht - 5 * s);
  draw_figure("%02d", update.average, ht - 6 * s);
  draw_figure("%02d", update.minimum, ht - 7 * s);
  draw_figure("%3d MB", (int)(get_free_texmem() >> 20), ht - (8 * cellH + half) * scale);

  // A maximum of -1 means no sample had a figure.
  if (gpu.maximum >= 0) {
    draw_text("GPU\nload", -1, x0, ht - (11 * cellH + half) * scale, -1, 0, STATS_TEXT);
    draw_figure("%3d%%", gpu.maximum, ht - 10 * s);
    draw_figure("%3d%%", gpu.average, ht - 11 * s);
    draw_figure("%3d%%", gpu.minimum, ht - 12 * s);
  }
  pop_font_state();
}
