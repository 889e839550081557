/*
 * Keeps the windows, the message queue and the registered class in file-level state and leaves the
 * platform work to the current WindowSource. A message goes from the source's pump through the
 * queue to peek_message, and dispatch_message then updates the keyboard state and calls the
 * window's procedure. send_message calls the procedure at once, past both the queue and the
 * keyboard state. register_class has to succeed before create_window can make a window.
 */
#include "platform/window/window_layer.h"
#include <cstring>
#include <deque>
#include <string>
#include "platform/window/keyboard_state.h"
#include "platform/window/window_source.h"

namespace plat {

static WindowSource* current_source = nullptr;
static std::string class_name_registered;
static WindowProc class_proc = nullptr;
// A deque, because adding or removing at the end does not move the other elements, so the handles,
// which point into it, stay valid. A vector could relocate them.
static std::deque<PlatWindow> windows;
static std::deque<WindowMsg> queue;
// Kept between calls so its capacity is reused; peek_message clears it before each pump.
static std::vector<WindowMsg> pumped;
static bool quit_posted = false;
static int quit_code = 0;
static char error_text[256];

// register_class must be called again afterwards: it starts the new source, and create_window
// refuses while class_proc is null.
void set_window_source(WindowSource* source) {
  // Windows of the previous source are forgotten with it.
  for (PlatWindow& w : windows) w.alive = false;
  current_source = source;
  class_proc = nullptr;
  class_name_registered.clear();
  queue.clear();
  quit_posted = false;
  reset_keyboard_state();
}

WindowSource& window_source() { return current_source ? *current_source : sdl_window_source(); }

std::deque<PlatWindow>& all_windows() { return windows; }

bool register_class(const char* class_name, WindowProc proc) {
  // Started first, so a failure leaves an earlier class registration as it was.
  if (!window_source().start(error_text, sizeof(error_text))) return false;
  class_name_registered = class_name;
  class_proc = proc;
  return true;
}

const char* window_error() { return error_text; }

bool get_work_area(Rect& area) { return window_source().work_area(area); }

Point get_screen_size() { return window_source().screen_size(); }

void adjust_window_rect(Rect& rect, uint32_t style, uint32_t ex_style) {
  // A popup has no frame, so its client and window rectangles are the same.
  if (style & WS_POPUP) return;
  Rect b = window_source().frame_borders();
  rect.left -= b.left;
  rect.top -= b.top;
  rect.right += b.right;
  rect.bottom += b.bottom;
}

// The inverse of adjust_window_rect. With borders of 8, 30, 8 and 8, a 100 by 100 window at (0, 0)
// has the client area {8, 30, 92, 92}.
static Rect client_from_window_rect(uint32_t style, int x, int y, int width, int height) {
  Rect r = {x, y, x + width, y + height};
  if (!(style & WS_POPUP)) {
    Rect b = window_source().frame_borders();
    r = {x + b.left, y + b.top, x + width - b.right, y + height - b.bottom};
  }
  // A window smaller than its frame gets an empty client area, not a negative one: width 10 with
  // side borders of 8 puts right at x + 2, which is raised to x + 8.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool is_window(WindowHandle window) { return window && window->alive; }

WindowHandle create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int x, int y,
                           int width, int height) {
  if (!class_proc || class_name_registered != class_name) return nullptr;
  // A default-sized window takes the work area, the size it has once maximised.
  Rect area;
  // With both sizes given, area stays unset, and neither line below reads it.
  if ((width == CW_USEDEFAULT || height == CW_USEDEFAULT) && !get_work_area(area)) {
    Point s = get_screen_size();
    area = {0, 0, s.x, s.y};
  }
  if (width == CW_USEDEFAULT) width = area.right - area.left;
  if (height == CW_USEDEFAULT) height = area.bottom - area.top;

  // Added before the source sees it, so create works on the object at its final address; a failed
  // create takes it off again.
  PlatWindow& w = windows.emplace_back();
  w.proc = class_proc;
  w.style = style;
  w.ex_style = ex_style;
  w.client = client_from_window_rect(style, x, y, width, height);
  if (!window_source().create(w, title)) {
    windows.pop_back();
    return nullptr;
  }
  // Must precede WM_CREATE, since send_message ignores a window that is not alive.
  w.alive = true;
  send_message(&w, WM_CREATE, 0, 0);
  return &w;
}

void show_window(WindowHandle window, int show_command) {
  if (!is_window(window)) return;
  window->style |= WS_VISIBLE;
  window_source().show(*window, show_command);
}

void destroy_window(WindowHandle window) {
  if (!is_window(window)) return;
  // Sent while the window is still alive, so the procedure can still query it and send it
  // messages.
  send_message(window, WM_DESTROY, 0, 0);
  window_source().destroy(*window);
  window->alive = false;
}

bool get_client_rect(WindowHandle window, Rect& rect) {
  if (!is_window(window)) return false;
  window_source().refresh_client(*window);
  rect = {0, 0, window->client.right - window->client.left, window->client.bottom - window->client.top};
  return true;
}

bool get_window_rect(WindowHandle window, Rect& rect) {
  if (!is_window(window)) return false;
  // The stored client area may be out of date, so it is read back from the source before the frame
  // is added.
  window_source().refresh_client(*window);
  rect = window->client;
  adjust_window_rect(rect, window->style, window->ex_style);
  return true;
}

uint32_t get_window_style(WindowHandle window) { return is_window(window) ? window->style : 0; }

uint32_t get_window_ex_style(WindowHandle window) { return is_window(window) ? window->ex_style : 0; }

void set_window_style(WindowHandle window, uint32_t style, uint32_t ex_style) {
  if (!is_window(window)) return;
  window->style = style;
  window->ex_style = ex_style;
}

void set_window_pos(WindowHandle window, int x, int y, int width, int height) {
  if (!is_window(window)) return;
  window->client = client_from_window_rect(window->style, x, y, width, height);
  window_source().place(*window);
}

// Pumps the source only when the queue is empty, so messages already queued come out ahead of new
// ones. The loop goes round again after a dropped message, so msg may have been overwritten even
// when this returns false.
bool peek_message(WindowMsg& msg) {
  for (;;) {
    if (queue.empty()) {
      pumped.clear();
      window_source().pump(pumped);
      queue.insert(queue.end(), pumped.begin(), pumped.end());
    }
    if (queue.empty()) {
      if (!quit_posted) return false;
      // Cleared here, so one post_quit_message yields a single WM_QUIT.
      quit_posted = false;
      msg = {nullptr, WM_QUIT, uint64_t(quit_code), 0};
      return true;
    }
    msg = queue.front();
    queue.pop_front();
    // Messages of a window destroyed since they were queued are dropped.
    if (!msg.window || msg.window->alive) return true;
  }
}

int64_t dispatch_message(const WindowMsg& msg) {
  if (!is_window(msg.window)) return 0;
  // Done at dispatch, not when the message is queued, so the procedure sees the keys as they were
  // at this message and not after later ones still waiting.
  update_keyboard_state(msg);
  return msg.window->proc(msg.window, msg.message, msg.wParam, msg.lParam);
}

int64_t send_message(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (!is_window(window)) return 0;
  return window->proc(window, message, wParam, lParam);
}

int64_t def_window_proc(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case WM_SYSKEYDOWN:
      // Sent through the window's procedure instead of destroying directly, so the host can handle
      // WM_CLOSE itself and keep the window.
      if (int(wParam) == VK_F4) send_message(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE: destroy_window(window); return 0;
    case WM_ERASEBKGND: return 1;
    default: return 0;
  }
}

void post_message(const WindowMsg& msg) { queue.push_back(msg); }

void post_quit_message(int exit_code) {
  // A second call before WM_QUIT is taken only replaces the exit code.
  quit_posted = true;
  quit_code = exit_code;
}

void set_focus(WindowHandle window) {
  if (is_window(window)) window_source().set_focus(*window);
}

void set_cursor_visible(bool visible) { window_source().show_cursor(visible); }

void clip_cursor(const Rect* rect) { window_source().clip_cursor(rect); }

void set_capture(WindowHandle window) {
  if (is_window(window)) window_source().capture_mouse(true);
}

void release_capture() { window_source().capture_mouse(false); }

bool get_cursor_pos(Point& screen) {
  screen = window_source().cursor_pos();
  return true;
}

bool set_cursor_pos(int x, int y) {
  window_source().warp_cursor({x, y});
  return true;
}

bool screen_to_client(WindowHandle window, Point& p) {
  if (!is_window(window)) return false;
  // The subtraction needs the window's present position, so it is read back first.
  window_source().refresh_client(*window);
  p.x -= window->client.left;
  p.y -= window->client.top;
  return true;
}

bool client_to_screen(WindowHandle window, Point& p) {
  if (!is_window(window)) return false;
  window_source().refresh_client(*window);
  p.x += window->client.left;
  p.y += window->client.top;
  return true;
}

WindowHandle window_from_point(Point screen) { return window_source().window_at(screen); }

void get_keyboard_state(uint8_t state[256]) { memcpy(state, keyboard_state(), 256); }

int16_t get_key_state(int vk) {
  if (vk < 0 || vk > 255) return 0;
  uint8_t s = keyboard_state()[vk];
  // A key that is down and toggled (0x81) gives 0x8001, negative as int16_t, so a caller can test
  // for down with a sign check.
  return int16_t(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

}  // namespace plat
