#pragma once

// Calls from foundation up into the layers above it. Each table is filled by
// the layer that owns the functions (or by app/) when it starts; a hook left
// unset does nothing.

// The program's own life cycle.
struct AppHooks {
  void (*shut_down_app)();  // fatal(): the orderly shut-down, run once before the exit with code 100
};
extern AppHooks app_hooks;

// The main loop's calls into the window, input, renderer and game layers.
// Unset value-returning hooks give: render_frame false (nothing drawn),
// check_device true (usable), get_gpu_load false (no figure).
struct LoopHooks {
  void (*process_window_messages)();   // before each step and each decision; may set quit_requested
  void (*clear_input)();               // after every update step and at loop exit
  void (*update_game_mode)(float dt);  // once per update step: the current game mode's update
  bool (*render_frame)(float t);       // t = seconds since the last consumed step; true when a frame awaits present
  void (*present_frame)();             // the frame drawn on the previous pass
  bool (*check_device)();              // passes with no frame waiting: may the device be drawn to now?
  void (*reload_changed_shaders)(bool force);  // once a second, on a pass that presented
  void (*hot_reload_tick)();                   // once a second, right after the shader reload
  bool (*get_gpu_load)(int* percent);          // after each present, for the stats overlay's ring
};
extern LoopHooks loop_hooks;

// The window procedure's calls into the device. Unset: there is no device,
// resize_d3d gives false and leaves isFullscreen as it is.
struct WindowHooks {
  bool (*resize_d3d)(int width, int height, bool fullscreen,
                     bool force);  // WM_SIZE (windowed, not forced) and set_fullscreen (forced); sets isFullscreen
};
extern WindowHooks window_hooks;
