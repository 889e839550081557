#pragma once
// The one camera of every game mode: its pose advanced in fixed steps and
// drawn interpolated between the last two, the play mode's steering of the
// local player, the developer's free flight, and mouse look once per frame.
#include "foundation/utils.h"

// Camera state; angles in radians, positions on the 256 x 256 torus.
extern vec4f camera_pos, prev_camera_pos;  // now and at the previous step
extern float camera_yaw;                   // about world y, kept in (-2 pi, 2 pi) by mouse look
extern float camera_pitch;                 // [-pi/2, pi/2]
extern float camera_roll, prev_camera_roll;
extern float camera_fov_scale, prev_camera_fov_scale;    // zoom: 1 normal, up to 8 in developer mode
extern float camera_move_speed, prev_camera_move_speed;  // horizontal length of the last step's move
extern int dash_dir;                                     // -1, 0, +1: a double-tap dash backward or forward
extern float forward_tap_timer, back_tap_timer;          // seconds in which a second press dashes
extern bool mouse_look_active;                           // mouse look took the cursor in the previous frame
extern vec4f cur_frame_color, prev_frame_color;          // the scene's full-screen tint; its alpha fades

// Tuning.
const float PLAY_MOVE_SPEED = 8.0f;  // units per second; x 2 dashing or with Shift
const float DASH_TAP_TIME = 0.2f;
const float ROLL_DECAY_RATE = 4.0f;           // per second
const float PLAY_MOUSE_SENSITIVITY = 0.002f;  // radians per pixel
const float TURN_ROLL = 0.2f;
const float DEV_FLY_SPEED = 5.55f;  // x 6 with Shift
const float DEV_FAST_FACTOR = 6.0f;
const float DEV_MOUSE_SENSITIVITY = 0.002f;
const float ZOOM_RATE = 20.0f;  // per second
const float MIN_ZOOM = 1.0f;
const float MAX_ZOOM = 8.0f;

// Exported: the camera jumps there without interpolating across the jump.
void set_camera_pos(vec4f position);
// Exported; also what entering play does: zoom 1, movement state cleared, the
// local player put at the camera, mouse look off.
void reset_fly_control();
// First thing of every mode's update: the current state becomes the previous
// one, and the tint fades.
void save_camera_state(float dt);
// The camera's world matrix (rows right, up, forward, position) at render
// time t after the last step: t = 0 the previous position and roll with the
// current angles, t = one step the current pose.
Matrix44 calc_camera_itm(float t);

// Update steps of play and developer mode.
void play_move_keys(float dt);
void dev_fly_keys(float dt);
// Once per frame before the scene is drawn.
void play_mouse_look(float t);
void dev_mouse_look(float t);
