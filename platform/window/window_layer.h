#pragma once
#include <cstdint>
#include "platform/window/window_msg.h"
#include "platform/window/vk.h"

// The window system the host sees: one window class, windows, a message queue
// with dispatch, default handling (Alt+F4 and the close request destroy the
// window), the cursor and the keyboard state. The functions follow the
// behaviour of their Windows counterparts where the host relies on it.
namespace plat {

// Starts the window system and registers the class; false when no window
// can be made (window_error says why).
bool register_class(const char* class_name, WindowProc proc);
const char* window_error();

bool get_work_area(Rect& area);
Point get_screen_size();
// Grows a client rectangle to the window rectangle of a window with this style.
void adjust_window_rect(Rect& rect, uint32_t style, uint32_t ex_style);

// x, y, width, height give the window rectangle; width and height may be CW_USEDEFAULT.
// Sends WM_CREATE before it returns; null on failure.
WindowHandle create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int x, int y,
                           int width, int height);
void show_window(WindowHandle window, int show_command);  // the style gains WS_VISIBLE
// Sends WM_DESTROY, then the window is gone; its queued messages are dropped.
void destroy_window(WindowHandle window);
bool is_window(WindowHandle window);

bool get_client_rect(WindowHandle window, Rect& rect);  // (0, 0, width, height)
bool get_window_rect(WindowHandle window, Rect& rect);  // screen coordinates, frame included
uint32_t get_window_style(WindowHandle window);
uint32_t get_window_ex_style(WindowHandle window);
void set_window_style(WindowHandle window, uint32_t style, uint32_t ex_style);
// Moves the window to a window rectangle under its current style (the frame changes with it).
void set_window_pos(WindowHandle window, int x, int y, int width, int height);

// Takes the oldest message; WM_QUIT only once the queue is empty after post_quit_message.
bool peek_message(WindowMsg& msg);
// Updates the keyboard state for the message, then calls the window procedure.
int64_t dispatch_message(const WindowMsg& msg);
int64_t send_message(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);
int64_t def_window_proc(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);
void post_message(const WindowMsg& msg);
void post_quit_message(int exit_code);

void set_focus(WindowHandle window);
void set_cursor_visible(bool visible);
void clip_cursor(const Rect* rect);
void set_capture(WindowHandle window);
void release_capture();
bool get_cursor_pos(Point& screen);
bool set_cursor_pos(int x, int y);
bool screen_to_client(WindowHandle window, Point& p);
bool client_to_screen(WindowHandle window, Point& p);
WindowHandle window_from_point(Point screen);

// 256 bytes by virtual key: 0x80 down, 0x01 toggled (Caps, Num and Scroll Lock).
void get_keyboard_state(uint8_t state[256]);
// High bit set while the key is down, low bit when toggled; 0 for codes outside 0..255.
int16_t get_key_state(int vk);

}  // namespace plat
