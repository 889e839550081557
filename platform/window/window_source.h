#pragma once
#include <deque>
#include <vector>
#include "platform/window/window_msg.h"

// Where windows and their messages come from: SDL (sdl_source.cpp) in the
// program, a scripted fake (fake_source.cpp) in tests. The window layer
// (window_layer.h) owns the message queue, the keyboard state and dispatch;
// a source only makes windows, moves the cursor and turns what it receives
// into window messages.
namespace plat {

struct PlatWindow {
  WindowProc proc = nullptr;
  uint32_t style = 0;
  uint32_t ex_style = 0;
  Rect client{};  // the client area in screen coordinates
  bool alive = false;
  void* native = nullptr;  // the source's own window
};

class WindowSource {
 public:
  virtual ~WindowSource() = default;
  // Once, before the first window; false (with a reason) when no window can be made.
  virtual bool start(char* error, int error_size) = 0;
  virtual bool work_area(Rect& area) = 0;
  virtual Point screen_size() = 0;
  // Thickness of the frame a decorated window gets around its client area.
  virtual Rect frame_borders() = 0;
  // Makes the window for w.style, w.ex_style and w.client (hidden until show).
  virtual bool create(PlatWindow& w, const char* title) = 0;
  virtual void destroy(PlatWindow& w) = 0;
  virtual void show(PlatWindow& w, int show_command) = 0;
  // Applies w.style, w.ex_style and w.client to a live window.
  virtual void place(PlatWindow& w) = 0;
  // Reads back the client area (screen coordinates) into w.client.
  virtual void refresh_client(PlatWindow& w) = 0;
  // Appends the messages that arrived since the last call, in order.
  virtual void pump(std::vector<WindowMsg>& out) = 0;
  virtual void set_focus(PlatWindow& w) = 0;
  virtual void show_cursor(bool visible) = 0;
  virtual void capture_mouse(bool on) = 0;
  virtual Point cursor_pos() = 0;
  virtual void warp_cursor(Point screen) = 0;
  // Confines the cursor to the rectangle (screen coordinates), or frees it.
  virtual void clip_cursor(const Rect* rect) = 0;
  // The window under a screen point, or null when it is not one of ours.
  virtual WindowHandle window_at(Point screen) = 0;
};

// Replaces the message source (tests); null returns to SDL. Windows made
// so far are forgotten.
void set_window_source(WindowSource* source);
WindowSource& window_source();
WindowSource& sdl_window_source();

// Every window ever created, live or not: a handle stays valid memory after
// its window is destroyed, so late messages for it can be recognised.
std::deque<PlatWindow>& all_windows();

}  // namespace plat
