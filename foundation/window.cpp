/*
 * Turns the window's messages into input events, device resizes and changes to the shared
 * activation and cursor flags. process_window_messages takes each waiting message and dispatches
 * it, which brings it to window_proc, the procedure registered for the window class.
 * set_fullscreen saves the windowed placement, asks the device through window_hooks to change
 * mode, then shapes the window to match. isFullscreen, d3d_wd and d3d_ht are only read here, so
 * they must be up to date when the resize hook returns.
 */
#include "foundation/window.h"
#include "foundation/debug.h"
#include "foundation/hooks.h"
#include "foundation/input.h"
#include "foundation/mainLoop.h"

using namespace plat;

plat::WindowHandle main_window = nullptr;
bool isAppActive = false;
bool shouldHideMouse = false;
bool isFullscreen = false;
int d3d_wd = 0;
int d3d_ht = 0;
WindowHooks window_hooks;

// The windowed placement saved at the last switch to fullscreen.
static int saved_client_wd = 0;
static int saved_client_ht = 0;
static Rect saved_window_rect = {0, 0, 0, 0};
static const uint32_t WINDOWED_STYLE = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPSIBLINGS;
static uint32_t saved_style = WINDOWED_STYLE;

// Gives false and resizes nothing while no hook is installed, so a WM_SIZE that arrives before
// then has no effect.
static bool resize_device(int width, int height, bool fullscreen, bool force) {
  return window_hooks.resize_d3d && window_hooks.resize_d3d(width, height, fullscreen, force);
}

void register_window_class() {
  if (!register_class("QuillmereWindow", window_proc)) fatal("can't register the window class: %s", window_error());
}

plat::WindowHandle get_main_window() { return main_window; }

void clip_cursor_to_window(plat::WindowHandle window) {
  Rect r;
  if (get_window_rect(window, r)) clip_cursor(&r);
}

// Bits 16 to 23 of lParam hold the scan code. Windows sets the was-down bit on key-up messages
// too, so the repeat flag is limited to key-down. The two -1 fill the places where mouse events
// pass their position.
static void push_key_event(int type, uint64_t wParam, int64_t lParam) {
  int flags = type == INPUT_KEY_DOWN && (lParam & KEY_WAS_DOWN) ? INPUT_REPEAT : 0;
  push_input_event(type, int(wParam), int((lParam >> 16) & 0xFF), flags, -1, -1);
}

static int button_of(uint32_t message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: return VK_RBUTTON;
    default: return VK_MBUTTON;
  }
}

static void push_mouse_event(int type, int button, int flags, int64_t lParam) {
  // The position words are read as signed: 0xFFFF is -1, a point just left of or above the origin,
  // not 65535.
  push_input_event(type, button, 0, flags, signed_lo_word(lParam), signed_hi_word(lParam));
}

int64_t window_proc(plat::WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case WM_CREATE: return 0;
    case WM_DESTROY:
      isAppActive = false;
      post_quit_message(0);
      return 0;
    case WM_SIZE:
      // A minimised window reports a size of zero, which is no use as a back buffer. In fullscreen
      // the size is set by set_fullscreen instead.
      if (wParam != SIZE_MINIMIZED && !isFullscreen)
        resize_device(lo_word(uint64_t(lParam)), hi_word(uint64_t(lParam)), false, false);
      return 0;
    case WM_ACTIVATE: {
      // The high word is nonzero for a minimised window, which counts as inactive even when it is
      // being activated.
      bool active = lo_word(wParam) != int(WA_INACTIVE) && hi_word(wParam) == 0;
      if (active != isAppActive) {
        isAppActive = active;
        // The cursor is confined only while a fullscreen game is active, so switching to another
        // program frees it.
        if (isFullscreen) {
          if (active)
            clip_cursor_to_window(window);
          else
            clip_cursor(nullptr);
        }
      }
      return 0;
    }
    case WM_PAINT:  // drawing happens in the main loop
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR:
      set_cursor_visible(!(isAppActive && (lo_word(uint64_t(lParam)) == HTCLIENT || isFullscreen) && shouldHideMouse));
      return 0;
    case WM_KEYDOWN: push_key_event(INPUT_KEY_DOWN, wParam, lParam); return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP: push_key_event(INPUT_KEY_UP, wParam, lParam); return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 is left to the default procedure, which turns it into a request to close the
      // window.
      if (int(wParam) == VK_F4) return def_window_proc(window, message, wParam, lParam);
      if (int(wParam) == VK_RETURN) {
        // Held keys repeat; one Alt+Enter is one switch, not a reset at the repeat rate.
        if (!(lParam & KEY_WAS_DOWN)) set_fullscreen(!isFullscreen);
        return 0;
      }
      push_key_event(INPUT_KEY_DOWN, wParam, lParam);
      return 0;
    case WM_MOUSEMOVE: push_mouse_event(INPUT_MOUSE_MOVE, 0, 0, lParam); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      set_focus(window);
      push_mouse_event(INPUT_MOUSE_DOWN, button_of(message), 0, lParam);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: push_mouse_event(INPUT_MOUSE_UP, button_of(message), 0, lParam); return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    // Windows sends the second press of a double click as this message in place of a button-down,
    // so it is passed on as a press too, marked as a repeat.
    case WM_MBUTTONDBLCLK: push_mouse_event(INPUT_MOUSE_DOWN, button_of(message), INPUT_REPEAT, lParam); return 0;
    // The turn is a signed count of 120 per notch: -240 gives -2, and a partial turn of 60 divides
    // to 0.
    case WM_MOUSEWHEEL: push_mouse_event(INPUT_WHEEL, int(int16_t(hi_word(wParam))) / WHEEL_DELTA, 0, lParam); return 0;
    default: return def_window_proc(window, message, wParam, lParam);
  }
}

void process_window_messages() {
  WindowMsg msg;
  while (peek_message(msg)) {
    if (msg.message == WM_QUIT)
      quit_requested = true;
    else
      dispatch_message(msg);
  }
  update_mouse_over();
}

void set_fullscreen(bool fullscreen) {
  int width = 0, height = 0;
  if (!isFullscreen) {
    // Without a window nothing is saved, and the way back takes the defaults.
    Rect client = {0, 0, 0, 0};
    get_client_rect(main_window, client);
    saved_client_wd = client.right;
    saved_client_ht = client.bottom;
    if (get_window_rect(main_window, saved_window_rect)) {
      saved_style = get_window_style(main_window);
    } else {
      saved_window_rect = {0, 0, 0, 0};
      saved_style = WINDOWED_STYLE;
    }
  } else {
    width = saved_client_wd;
    height = saved_client_ht;
    // Started fullscreen: no windowed size was ever seen.
    if (!width || !height) {
      width = d3d_wd / 2;
      height = d3d_ht / 2;
    }
  }
  // From here on isFullscreen holds the mode the device really entered, which may differ from the
  // one asked for, so the window is styled by it and not by the argument.
  resize_device(width, height, fullscreen, true);

  uint32_t ex_style = get_window_ex_style(main_window);
  if (isFullscreen) {
    set_window_style(main_window, WS_POPUP | WS_VISIBLE, ex_style | WS_EX_TOPMOST);
    set_window_pos(main_window, 0, 0, d3d_wd, d3d_ht);
    clip_cursor_to_window(main_window);
  } else {
    set_window_style(main_window, saved_style, ex_style & ~WS_EX_TOPMOST);
    const Rect& r = saved_window_rect;
    // Equal edges mean that no placement was saved, and the window then takes the back buffer's
    // size at the screen's origin.
    if (r.left != r.right)
      set_window_pos(main_window, r.left, r.top, r.right - r.left, r.bottom - r.top);
    else
      set_window_pos(main_window, 0, 0, d3d_wd, d3d_ht);
    clip_cursor(nullptr);
  }
}
