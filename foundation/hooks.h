#pragma once

// Calls from foundation up into the layers above it. Each table is filled by
// the layer that owns the functions (or by app/) when it starts; a hook left
// unset does nothing.

// The program's own life cycle.
struct AppHooks {
  void (*shut_down_app)();  // fatal(): the orderly shut-down, run once before the exit with code 100
};
extern AppHooks app_hooks;

// The window procedure's calls into the device. Unset: there is no device,
// resize_d3d gives false and leaves isFullscreen as it is.
struct WindowHooks {
  bool (*resize_d3d)(int width, int height, bool fullscreen, bool force);  // WM_SIZE (windowed, not forced) and set_fullscreen (forced); sets isFullscreen
};
extern WindowHooks window_hooks;
