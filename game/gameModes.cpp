#include "game/gameModes.h"

#include "foundation/input.h"
#include "foundation/window.h"
#include "game/camera.h"
#include "game/gameKeys.h"
#include "game/gameobjDll.h"
#include "game/particles.h"
#include "platform/window/vk.h"
#include "world/heightmapData.h"
#include "world/noise.h"
#include "world/worldScript.h"
#include "world_render/hmRender.h"
#include "world_render/postfx.h"
#include "world_render/scene.h"
#include "world_render/sky.h"

static MainMenuMode main_menu_mode_object;
static PlayGameMode play_mode_object;
static DevGameMode dev_mode_object;
static GameMenuMode game_menu_mode_object;

GameMode* main_menu_mode = &main_menu_mode_object;
GameMode* play_mode = &play_mode_object;
GameMode* dev_mode = &dev_mode_object;
GameMode* game_menu_mode = &game_menu_mode_object;
GameMode* cur_game_mode = nullptr;

float menu_yaw = 0.0f, menu_prev_yaw = 0.0f, menu_pitch = 0.0f, menu_prev_pitch = 0.0f;
float menu_yaw_rate = 0.0f, menu_pitch_rate = 0.0f;
float menu_fly_time = 0.0f;

void set_game_mode(GameMode* mode) {
  if (mode == cur_game_mode) return;
  GameMode* old = cur_game_mode;
  if (old) old->deactivate(mode);
  cur_game_mode = mode;
  if (mode) mode->activate(old);
}

void go_to_main_menu() {
  generate_world("main_menu");
  set_game_mode(main_menu_mode);
}

void update_game_mode(float dt) {
  if (cur_game_mode) cur_game_mode->update(dt);
}

void update_world_state(float dt) {
  HeightmapRenderer::update(dt);
  HeightmapData::updateHmap(dt);
  HeightmapData::simWater(dt);
  update_common_fx(dt);
  if (gameobj_hooks.update_gameobj) gameobj_hooks.update_gameobj(dt);
}

// A key or the plug-in may switch the mode in the middle of an update; the
// rest of that update then belongs to a mode that is no longer current (a
// closed menu's plug-in code, a switch that would undo the new one) and is
// left out.
static bool still_current(const GameMode* mode) { return cur_game_mode == mode; }

// Entering a menu gives the cursor back: play and developer mode hid it for
// mouse look.
static void show_cursor_for_menu() {
  shouldHideMouse = false;
  mouse_look_active = false;
}

static void render_world(float t) {
  render_scene(t);
  render_postfx();
}

// ---- main menu ---------------------------------------------------------------

static const vec4f UP_5(0.0f, 5.0f, 0.0f, 0.0f);
static const vec4f UP_HALF(0.0f, 0.5f, 0.0f, 0.0f);

void MainMenuMode::activate(GameMode*) {
  // 5 above the highest surface, water included, around the origin.
  camera_pos = vec4f(0.0f, 0.0f, 0.0f, 1.0f);
  camera_pos.y += HeightmapData::calcSquareDepth(vec4f(0.0f, -5.0f, 0.0f, 1.0f), 5.0f, true).y;
  prev_camera_pos = camera_pos;
  menu_yaw = menu_prev_yaw = camera_yaw = 0.0f;
  menu_pitch = menu_prev_pitch = camera_pitch = 0.0f;
  camera_roll = 0.0f;
  menu_pitch_rate = menu_yaw_rate = 0.0f;
  menu_fly_time = 0.0f;
  show_cursor_for_menu();
  if (gameobj_hooks.open_main_menu) gameobj_hooks.open_main_menu();
}

void MainMenuMode::deactivate(GameMode*) {
  if (gameobj_hooks.close_game_menu) gameobj_hooks.close_game_menu();
}

static float clamp_rate(float rate, float limit) { return min(max(rate, -limit), limit); }

void MainMenuMode::update(float dt) {
  save_camera_state(dt);
  menu_prev_yaw = menu_yaw;
  camera_yaw = menu_yaw;
  menu_prev_pitch = menu_pitch;
  camera_pitch = menu_pitch;
  menu_fly_time += dt;
  handle_common_keys();
  if (!still_current(this)) return;

  // Forward at 10 units per second, turning by a slow noise.
  Matrix44 m = calc_camera_itm(dt);
  vec4f forward = m.row[2];
  camera_pos += forward * (dt * 10.0f);
  float target_yaw_rate = fractal_noise1(6, nullptr, menu_fly_time * 0.1f, 0.5f) * 0.04f;

  // Climb before land rising ahead, dive where it falls far below.
  vec4f ahead = forward * 10.0f;
  float d = HeightmapData::calcSquareDepth(camera_pos + ahead - UP_5, 10.0f, true).x;
  float target_pitch_rate = 0.0f;
  if (d > 0.0f || d < -10.0f) {
    d = max(d, -10.0f);
    target_pitch_rate = f_atan2(d + ahead.y, 10.0f) - camera_pitch;
  }

  float limit = 0.5f * dt;
  menu_yaw_rate += (clamp_rate(target_yaw_rate, limit) - menu_yaw_rate) * 0.2f;
  menu_pitch_rate += (clamp_rate(target_pitch_rate, limit) - menu_pitch_rate) * 0.2f;
  menu_pitch += menu_pitch_rate;
  menu_yaw += menu_yaw_rate;
  camera_roll = menu_yaw_rate * -10.0f;  // banking into the turn

  // At least 0.5 above the surface underneath.
  vec4f r = HeightmapData::calcSquareDepth(camera_pos - UP_HALF, 0.5f, true);
  if (v_signmask(v_cmp_gt(r, v_zero()))) camera_pos.y += r.y;
  camera_pos = v_wrap_to_map(camera_pos);
  cur_view_itm = calc_camera_itm(dt);

  if (gameobj_hooks.update_game_menu) gameobj_hooks.update_game_menu(dt);
  if (!still_current(this)) return;
  HeightmapRenderer::markDirty();
  save_sky_state(dt);
  update_world_state(dt);
  if (should_close_game_menu && still_current(this)) {
    generate_world("game");
    set_game_mode(play_mode);
  }
}

void MainMenuMode::render(float t) {
  float a = t * 20.0f;
  camera_yaw = menu_prev_yaw + (menu_yaw - menu_prev_yaw) * a;
  camera_pitch = menu_prev_pitch + (menu_pitch - menu_prev_pitch) * a;
  render_world(t);
}

void MainMenuMode::renderGui(float t) {
  if (gameobj_hooks.draw_game_menu) gameobj_hooks.draw_game_menu(t);
}

// ---- play --------------------------------------------------------------------

void PlayGameMode::activate(GameMode*) { reset_fly_control(); }

void PlayGameMode::update(float dt) {
  save_camera_state(dt);
  play_move_keys(dt);
  cur_view_itm = calc_camera_itm(dt);
  handle_common_keys();
  if (!still_current(this)) return;
  save_sky_state(dt);
  update_world_state(dt);
  if (!still_current(this)) return;
  if (gameobj_hooks.update_spells_ui) gameobj_hooks.update_spells_ui(dt);
}

void PlayGameMode::render(float t) {
  play_mouse_look(t);
  render_world(t);
}

void PlayGameMode::renderGui(float t) {
  if (gameobj_hooks.draw_spells_ui) gameobj_hooks.draw_spells_ui(t);
}

// ---- developer ---------------------------------------------------------------

void DevGameMode::activate(GameMode*) {
  camera_roll = 0.0f;
  mouse_look_active = false;
}

void DevGameMode::update(float dt) {
  save_camera_state(dt);
  dev_fly_keys(dt);
  cur_view_itm = calc_camera_itm(dt);
  handle_common_keys();
  if (!still_current(this)) return;
  save_sky_state(dt);
  // The right mouse button puts the sun where the camera looks.
  if (getKeyState(VK_RBUTTON)) set_sky_sun_dir(true, calc_camera_itm(0.0f).row[2]);
  update_world_state(dt);
}

void DevGameMode::render(float t) {
  dev_mouse_look(t);
  render_world(t);
}

// ---- in-game menu ------------------------------------------------------------

void GameMenuMode::activate(GameMode* previous) {
  returnMode = previous;
  show_cursor_for_menu();
  if (gameobj_hooks.open_game_menu) gameobj_hooks.open_game_menu();
}

void GameMenuMode::deactivate(GameMode*) {
  if (gameobj_hooks.close_game_menu) gameobj_hooks.close_game_menu();
}

// The world stands still behind the menu: no land, water, effects or objects.
void GameMenuMode::update(float dt) {
  save_camera_state(dt);
  handle_common_keys();
  if (!still_current(this)) return;
  cur_view_itm = calc_camera_itm(dt);
  if (gameobj_hooks.update_game_menu) gameobj_hooks.update_game_menu(dt);
  if (!still_current(this)) return;
  HeightmapRenderer::markDirty();
  // A menu that was the first mode has nowhere to return to but play.
  if (should_close_game_menu) set_game_mode(returnMode ? returnMode : play_mode);
}

// Always the pose at the end of the last step: nothing moves between steps.
void GameMenuMode::render(float) { render_world(0.05f); }

void GameMenuMode::renderGui(float t) {
  if (gameobj_hooks.draw_game_menu) gameobj_hooks.draw_game_menu(t);
}
