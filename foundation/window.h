#pragma once
#include <cstdint>
#include "platform/window/window_layer.h"

// The game's one window: its class, its procedure (input, device resizes,
// activation, the cursor) and the switch between windowed and fullscreen.

extern plat::WindowHandle main_window;
extern bool isAppActive;      // active and not minimised; game keys are handled only then
extern bool shouldHideMouse;  // the game wants the cursor hidden over the client area
extern bool isFullscreen;     // the display mode in force; the device sets it on every mode change

// The back-buffer size in pixels, written by the device.
extern int d3d_wd;
extern int d3d_ht;

// Registers "QuillmereWindow"; when no window can be made at all the program ends through fatal.
void register_window_class();
int64_t window_proc(plat::WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);
// Handles every waiting message (WM_QUIT sets quit_requested), then updates the mouse-over flag.
void process_window_messages();
void set_fullscreen(bool fullscreen);
void clip_cursor_to_window(plat::WindowHandle window);
plat::WindowHandle get_main_window();
