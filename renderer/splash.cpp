#include "renderer/splash.h"
#include "foundation/window.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/font.h"

TempString<256> splash_text("Please wait...");
float splash_progress = -1.0f;

void show_splash(const char* text, float progress) {
  // Scripts can pass any text; a long one is cut rather than ending the program.
  splash_text.assign(text, 255);
  splash_progress = progress;
  render_splash_frame();
}

void draw_splash() {
  set_back_buffer();
  clear_view_color(0xff000a28);
  if (!font_texture) return;  // before init_font (or after close_font) the background alone
  start_draw_text();
  draw_text(splash_text, -1, d3d_wd / 2, d3d_ht / 4, 0, 0, 0xffffffff);
  if (splash_progress >= 0.0f) {
    int barW = d3d_wd / 4;
    int barH = 3 * font_state.scale * font_cell_h;
    int bx = (d3d_wd - barW) / 2;
    int by = d3d_ht / 4 - barH;
    draw_rect(bx, by, bx + barW, by + barH / 2, 0xff000000);
    // A script may pass any number: beyond 1 the bar is full, never wrapped round.
    const float filled = min(splash_progress, 1.0f);
    draw_rect(bx, by, bx + round_to_int((float)barW * filled), by + barH / 2, 0xff32960a);
  }
  end_draw_text();
}
