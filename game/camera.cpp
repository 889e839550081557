/*
 * Moves the camera in fixed steps and turns it with the mouse once per frame. Each step starts
 * with save_camera_state, which keeps the old pose; play_move_keys or dev_fly_keys then makes the
 * new one, and calc_camera_itm blends the two for drawing. In play the keys only propose a move:
 * the local player applies it and the camera takes the player's eye position. The mouse changes
 * yaw and pitch directly, without interpolation, so looking around responds at the frame rate.
 */
#include "game/camera.h"

#include "foundation/input.h"
#include "foundation/window.h"
#include "platform/window/vk.h"
#include "game/gameobjDll.h"

vec4f camera_pos(0.0f, 0.0f, 0.0f, 1.0f), prev_camera_pos(0.0f, 0.0f, 0.0f, 1.0f);
float camera_yaw = 0.0f;
float camera_pitch = 0.0f;
float camera_roll = 0.0f, prev_camera_roll = 0.0f;
float camera_fov_scale = 1.0f, prev_camera_fov_scale = 1.0f;
float camera_move_speed = 0.0f, prev_camera_move_speed = 0.0f;
int dash_dir = 0;
float forward_tap_timer = 0.0f, back_tap_timer = 0.0f;
bool mouse_look_active = false;
vec4f cur_frame_color(0.0f, 0.0f, 0.0f, 0.0f), prev_frame_color(0.0f, 0.0f, 0.0f, 0.0f);

static const float TWO_PI = 6.28318531f;
static const float HALF_PI = 1.57079633f;

// The break makes several keys for one direction count once: A and Left together give -1, not -2.
// Opposite directions cancel to 0.
static float key_axis(std::initializer_list<int> negative, std::initializer_list<int> positive) {
  float v = 0.0f;
  for (int vk : negative)
    if (getKeyState(vk)) {
      v -= 1.0f;
      break;
    }
  for (int vk : positive)
    if (getKeyState(vk)) {
      v += 1.0f;
      break;
    }
  return v;
}

static bool any_key_down(std::initializer_list<int> keys) {
  for (int vk : keys)
    if (keyDown(vk)) return true;
  return false;
}

// Both positions are set, so the next interpolation has no distance to cover.
void set_camera_pos(vec4f position) { camera_pos = prev_camera_pos = position; }

void reset_fly_control() {
  camera_fov_scale = 1.0f;
  forward_tap_timer = back_tap_timer = 0.0f;
  dash_dir = 0;
  camera_move_speed = prev_camera_move_speed = 0.0f;
  if (local_player) local_player->setCameraPos(camera_pos);
  mouse_look_active = false;
}

void save_camera_state(float dt) {
  prev_camera_pos = camera_pos;
  prev_camera_roll = camera_roll;
  prev_camera_move_speed = camera_move_speed;
  prev_camera_fov_scale = camera_fov_scale;
  prev_frame_color = cur_frame_color;
  // Only alpha fades, by a proportional and a constant part: with dt = 0.05 an alpha of 1 becomes
  // 0.975 - 0.025 = 0.95. The constant part lets it reach 0, where the maximum stops it.
  vec4f keep(1.0f, 1.0f, 1.0f, 1.0f - dt / 2.0f);
  vec4f fade(0.0f, 0.0f, 0.0f, dt / 2.0f);
  cur_frame_color = _mm_max_ps(cur_frame_color * keep - fade, _mm_setzero_ps());
}

Matrix44 calc_camera_itm(float t) {
  // A step lasts 1/20 second, so t = 0.025 gives a = 0.5, halfway between the two poses.
  float a = t * 20.0f;
  float roll = prev_camera_roll * (1.0f - a) + camera_roll * a;
  Matrix44 m = matrix_rot_z(roll) * matrix_rot_x(camera_pitch) * matrix_rot_y(camera_yaw);
  vec4f d = camera_pos - prev_camera_pos;
  // The shorter way round the map: a step from x = 255.5 to 0.5 is a move of +1, not -255, which
  // would sweep the view across the whole map.
  d.x = wrap_map_delta(d.x);
  d.z = wrap_map_delta(d.z);
  m.row[3] = prev_camera_pos + d * a;
  // A position row, whatever w the player's eye position came with, so the
  // matrix stays invertible.
  m.m[3][3] = 1.0f;
  return m;
}

void play_move_keys(float dt) {
  forward_tap_timer = max(0.0f, forward_tap_timer - dt);
  back_tap_timer = max(0.0f, back_tap_timer - dt);
  // With dt = 0.05 the roll keeps 0.8 of its value each step. The lower bound stops a step longer
  // than a quarter second from reversing it.
  camera_roll *= max(0.0f, 1.0f - ROLL_DECAY_RATE * dt);
  if (!isAppActive) {
    mouse_look_active = false;
    shouldHideMouse = false;
    return;
  }
  Matrix44 m = calc_camera_itm(0.0f);

  // A dash lasts, keys held or not, until the next fresh forward or back press.
  if (any_key_down({'S', VK_DOWN})) {
    // The timer still runs only if the last press was under 0.2 seconds ago, so it must be tested
    // before it is restarted.
    dash_dir = back_tap_timer > 0.0f ? -1 : 0;
    back_tap_timer = DASH_TAP_TIME;
  }
  if (any_key_down({'W', VK_UP, 'Z'})) {
    dash_dir = forward_tap_timer > 0.0f ? 1 : 0;
    forward_tap_timer = DASH_TAP_TIME;
  }

  float x = key_axis({'A', VK_LEFT, 'Q'}, {'D', VK_RIGHT});
  float z = key_axis({'S', VK_DOWN}, {'W', VK_UP, 'Z'}) + float(dash_dir);
  float y = key_axis({'X', 'C', VK_NEXT}, {VK_SPACE, VK_PRIOR});
  // A distance for this step, not a rate: 8 * 0.05 = 0.4 units, or 0.8 with a dash or Shift.
  float speed = PLAY_MOVE_SPEED * dt;
  if (dash_dir != 0 || getKeyState(VK_SHIFT)) speed *= 2.0f;

  vec4f v = x * vec4f(m.row[0]) + z * vec4f(m.row[2]) + y * vec4f(0.0f, 1.0f, 0.0f, 0.0f);
  float len = f_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Scaling to unit length first keeps diagonal moves no faster than straight ones; a zero vector
  // is kept out of the division.
  vec4f move = len > 0.0f ? v / v_splat(len) * speed : v_zero();
  if (local_player) {
    local_player->applyControls(dt, speed, &move, &m, dash_dir);
    vec4f eye;
    camera_pos = *local_player->getCameraPos(&eye);
  }
  camera_move_speed = f_sqrt(move.x * move.x + move.z * move.z);
}

// Mouse look common to play and developer mode, once the mouse is known to be
// the game's: the offset from the back buffer's centre turns the camera, then
// the cursor goes back to the centre. The first frame only centres it.
static void mouse_look(float sensitivity, bool roll, float speed) {
  int cx = d3d_wd / 2, cy = d3d_ht / 2;
  if (mouse_look_active) {
    float mx, my;
    getMousePos(&mx, &my);
    float turn = sensitivity * (mx - float(cx));
    camera_yaw -= turn;
    // Yaw is periodic, so taking off a full turn leaves the view unchanged while keeping the
    // number small enough to stay precise.
    if (camera_yaw >= TWO_PI)
      camera_yaw -= TWO_PI;
    else if (camera_yaw <= -TWO_PI)
      camera_yaw += TWO_PI;
    camera_pitch -= sensitivity * (my - float(cy));
    camera_pitch = min(max(camera_pitch, -HALF_PI), HALF_PI);
    if (roll) camera_roll += turn * speed * TURN_ROLL;  // turning while moving banks the camera
  }
  setMousePos(float(cx), float(cy));
  mouse_look_active = true;
  shouldHideMouse = true;
}

static bool mouse_is_ours() {
  if (isMouseOver() && isAppActive) return true;
  shouldHideMouse = false;
  // When the mouse comes back, the first frame only centres it, so the distance it travelled
  // elsewhere does not swing the view.
  mouse_look_active = false;
  return false;
}

void play_mouse_look(float t) {
  float s = prev_camera_move_speed + (camera_move_speed - prev_camera_move_speed) * t * 20.0f;
  if (!mouse_is_ours()) return;
  if (gameobj_hooks.update_spells_ui_mouse && gameobj_hooks.update_spells_ui_mouse(t)) {
    mouse_look_active = false;  // the spell interface has the mouse
    return;
  }
  mouse_look(PLAY_MOUSE_SENSITIVITY, true, s);
}

void dev_mouse_look(float t) {
  float zoom = prev_camera_fov_scale + (camera_fov_scale - prev_camera_fov_scale) * t * 20.0f;
  if (!mouse_is_ours()) return;
  // Zoomed in, a pixel covers a smaller angle, so the turn shrinks to match: at zoom 8 it is
  // 0.00025 radians per pixel.
  mouse_look(DEV_MOUSE_SENSITIVITY / zoom, false, 0.0f);
}

void dev_fly_keys(float dt) {
  Matrix44 m = calc_camera_itm(0.0f);
  if (isAppActive) {
    float x = key_axis({'A', VK_LEFT}, {'D', VK_RIGHT});
    float z = key_axis({'S', VK_DOWN}, {'W', VK_UP});
    float u = key_axis({'C', VK_NEXT}, {'E', VK_PRIOR});
    float h = key_axis({'Z', VK_END}, {'Q', VK_HOME});
    float speed = DEV_FLY_SPEED * dt;
    if (getKeyState(VK_SHIFT)) speed *= DEV_FAST_FACTOR;
    if (x != 0.0f) camera_pos += speed * x * vec4f(m.row[0]);
    if (u != 0.0f) camera_pos += speed * u * vec4f(m.row[1]);
    if (z != 0.0f) camera_pos += speed * z * vec4f(m.row[2]);
    if (h != 0.0f) camera_pos += speed * h * vec4f(0.0f, 1.0f, 0.0f, 0.0f);
    // Kept on the map, so a long flight neither loses precision nor hands
    // the player an off-map position when play resumes.
    camera_pos = v_wrap_to_map(camera_pos);
  }
  // The zoom runs back to 1 as soon as the button is released or the window becomes inactive.
  if (isAppActive && getKeyState(VK_MBUTTON))
    camera_fov_scale = min(camera_fov_scale + ZOOM_RATE * dt, MAX_ZOOM);
  else
    camera_fov_scale = max(camera_fov_scale - ZOOM_RATE * dt, MIN_ZOOM);
}
