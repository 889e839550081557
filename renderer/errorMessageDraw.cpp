/*
 * Draws the error message and the visual log with the bitmap font, saving the font state and
 * restoring it around the change of scale.
 */
#include "renderer/errorMessageDraw.h"
#include "foundation/errorMessage.h"
#include "foundation/window.h"
#include "renderer/font.h"

void draw_error_message() {
  if (!has_error_message()) return;
  push_font_state();
  font_state.scale = 2;
  const int cellH = font_cell_h;
  // A text longer than the band simply continues below it.
  draw_rect(0, d3d_ht - 12 * cellH, d3d_wd, d3d_ht, 0xcc660000);
  draw_text(error_message_text.data, -1, d3d_wd / 2, d3d_ht - cellH, 0, 1, 0xffffee00);
  pop_font_state();
}

void draw_visual_log() {
  push_font_state();
  font_state.scale = 2;
  const int cellH = font_cell_h, n = visual_log_lines.count;
  // y grows upwards: three lines with 8-pixel cells sit at 48, 32 and 16.
  for (int i = 0; i < n; i++) draw_text(visual_log_lines[i], -1, 2 * cellH, (n - i) * 2 * cellH, -1, -1, 0xffffffff);
  pop_font_state();
}
