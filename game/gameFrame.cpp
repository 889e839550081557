/*
 * Draws a frame in layers: the current mode's scene, its interface, then the host's texts, which
 * end up on top. draw_game_frame sets the order and keeps all text drawing between start_draw_text
 * and end_draw_text. The texts depend on show_fps, the current mode and the right mouse button.
 */
#include "game/gameFrame.h"

#include "foundation/input.h"
#include "foundation/window.h"
#include "game/gameKeys.h"
#include "game/gameModes.h"
#include "platform/window/vk.h"
#include "renderer/d3d_render.h"
#include "renderer/errorMessageDraw.h"
#include "renderer/font.h"
#include "renderer/statsOverlay.h"
#include "world_render/sky.h"

const char dev_help_text[] =
    "F1: show/hide this\nF9: game/dev mode\nWASD/arrows: move\nShift: move faster\nF5: toggle post-effect\n"
    "F6: toggle anti-aliasing\nRight mouse: set sun position\nG: generate new world\nH: add water everywhere\n"
    "R: erode land\nCtrl-M: toggle monsters\nPrintScreen: screenshot\nAlt-Enter: toggle fullscreen\nAlt-F4: quit\n";

const char play_help_text[] =
    "F1: show/hide this\nF9: game/dev mode\nWASD/arrows: move\ndouble-tap forward or backward: dash\n"
    "Space/PgUp: move up\nX/C/PgDn: move down\nhold Ctrl: select spells\nLMB/RMB: fire assigned spell\n"
    "Ctrl-G: generate new world\nCtrl-M: toggle monsters\nCtrl-N: mana cheat\nCtrl-...: other dev-mode keys\n"
    "PrintScreen: screenshot\nAlt-Enter: toggle fullscreen\nAlt-F4: quit\n";

const D3dColor WHITE = 0xffffffffu;
const D3dColor FAINT_WHITE = 0x66ffffffu;

// Whole degrees from the zenith; the argument of acos is held in range
// because the interpolated direction is normalised only to float precision.
static int sun_zenith_degrees() {
  // A y of 1 is a sun straight overhead and gives 0 degrees; 0 is the horizon and gives 90. Beyond
  // 1, even by a rounding error, acos would return NaN.
  float y = min(max(interp_sun_dir.y, -1.0f), 1.0f);
  return round_to_int(float(acos(double(y)) * 57.29577951308232));
}

static void draw_host_texts() {
  // The height of one scaled character cell, so the margins from the bottom edge grow with the
  // font.
  int s = font_state.scale * font_cell_h;
  if (show_fps) {
    draw_text(cur_game_mode == dev_mode ? dev_help_text : play_help_text, -1, s, d3d_ht - s, -1, 1, WHITE);
    draw_stats();
  } else {
    draw_text("F1: help/stats", -1, 2, d3d_ht - 3 * s, -1, 1, FAINT_WHITE);
  }
  // The angle is shown only while the button that moves the sun is held.
  if (cur_game_mode == dev_mode && getKeyState(VK_RBUTTON)) {
    TempString<32> angle;
    angle.printf("%3d", sun_zenith_degrees());
    draw_text(angle, -1, 0, d3d_ht, -1, 1, WHITE);
  }
}

void draw_game_frame(float t) {
  if (cur_game_mode) cur_game_mode->render(t);
  // The interface and the texts need the back buffer as their target, so this comes after the
  // scene and before both.
  set_back_buffer();
  // A render may have switched the mode (the plug-in can); each step asks again.
  if (cur_game_mode) cur_game_mode->renderGui(t);
  start_draw_text();
  draw_error_message();
  draw_host_texts();
  end_draw_text();
}
