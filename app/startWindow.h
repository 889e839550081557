#pragma once
#include "platform/window/window_msg.h"

// Where and how the main window is created at start-up: the client area
// centred in the work area, grown by the window frame; fullscreen starts as
// a topmost 0 x 0 popup (the device takes the display size); a size of 0
// means a maximised window.
struct StartWindow {
  uint32_t ex_style;
  uint32_t style;
  int x, y;
  int width, height;  // the window rectangle's; CW_USEDEFAULT where the size is 0
  int show_command;
};

// frame: what the window rectangle adds on each side of the client area
// (negative left and top), as the window layer adjusts an empty rectangle.
StartWindow start_window(const plat::Rect& work_area, const plat::Rect& frame, bool fullscreen, int width, int height);
