/*
 * Turns one SDL event into zero, one or two Windows-style messages appended to out. Keys pass
 * through vk_from_scancode and is_extended to get their virtual key and flags, while mouse and
 * window events are packed directly. Nothing is remembered between events: what an event does not
 * carry, such as the client size or the minimised state, comes from the context the caller fills
 * in.
 */
#include "platform/window/sdl_translate.h"
#include "platform/window/vk.h"

namespace plat {

static int keypad_vk(SDL_Scancode sc, bool num_lock) {
  static const int navigation[10] = {VK_INSERT, VK_END,   VK_DOWN, VK_NEXT, VK_LEFT,
                                     VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
  // SDL numbers the keypad 1 to 9 and then 0, so 0 needs its own case. Keypad 7 gives digit 7:
  // VK_NUMPAD0 + 7 with Num Lock on, VK_HOME with it off.
  int digit = sc == SDL_SCANCODE_KP_0 ? 0 : int(sc) - int(SDL_SCANCODE_KP_1) + 1;
  return num_lock ? VK_NUMPAD0 + digit : navigation[digit];
}

int vk_from_scancode(SDL_Scancode sc, bool num_lock) {
  // Letter keys use their ASCII capitals as virtual keys, so the scancode three after A gives 'D'.
  // Scancodes name positions, so the user's keyboard layout has no influence here.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  // The range stops at 9 because SDL places 0 after it; 0 is handled in the switch.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) return keypad_vk(sc, num_lock);
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_PERIOD: return num_lock ? VK_DECIMAL : VK_DELETE;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    // Both sides share the generic key here, and the extended flag from is_extended carries the
    // side on to the keyboard state.
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
  }
}

// The flag separates keys that share a virtual key, such as Insert from keypad 0 without Num Lock.
// Right Shift is listed because the keyboard state tells left from right by this flag; without it
// both Shifts would count as the left one.
static bool is_extended(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN: return true;
    default: return false;
  }
}

static void key_message(const SDL_KeyboardEvent& k, const SdlTranslateContext& c, std::vector<WindowMsg>& out) {
  SDL_Scancode sc = k.keysym.scancode;
  int vk = vk_from_scancode(sc, (k.keysym.mod & KMOD_NUM) != 0);
  // Keys without a virtual key send nothing.
  if (!vk) return;
  bool down = k.type == SDL_KEYDOWN;
  // SDL's modifier state already includes an Alt key's own press, and
  // Windows reports the Alt key's release as a system key too.
  bool alt = (k.keysym.mod & KMOD_ALT) || vk == VK_MENU;
  // Alt+Enter becomes WM_SYSKEYDOWN, but Ctrl+Alt+Enter stays WM_KEYDOWN. F10 is a system key
  // whatever modifiers are held.
  bool sys = (alt && !(k.keysym.mod & KMOD_CTRL)) || vk == VK_F10;
  uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // A release always reports the key as down before, a press only when it is a repeat; the
  // keyboard state relies on this to flip toggles once per press.
  out.push_back(
      {c.window, message, uint64_t(vk), key_lparam(int(sc), is_extended(sc), down ? k.repeat != 0 : true, !down)});
}

static uint32_t button_message(uint8_t button, bool down, bool double_click) {
  // Rows follow SDL's button numbers, left 1, middle 2, right 3; columns are press, release and
  // double click. A right double click is therefore row 2, column 2.
  static const uint32_t messages[3][3] = {
      {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
      {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK},
      {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
  };
  // Further buttons, such as the side ones, have no row; the caller takes 0 as nothing to send.
  if (button < SDL_BUTTON_LEFT || button > SDL_BUTTON_RIGHT) return 0;
  return messages[button - SDL_BUTTON_LEFT][down ? (double_click ? 2 : 0) : 1];
}

static void window_event(const SDL_WindowEvent& w, const SdlTranslateContext& c, std::vector<WindowMsg>& out) {
  switch (w.event) {
    // SDL sends this for every size change, whether made by the user or by a call such as
    // SDL_SetWindowSize, with the new width and height in data1 and data2.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      out.push_back({c.window, WM_SIZE, c.maximised ? SIZE_MAXIMIZED : SIZE_RESTORED, make_lparam(w.data1, w.data2)});
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      out.push_back({c.window, WM_SIZE, SIZE_MINIMIZED, 0});
      // The low word is the activation state and the high word the minimised flag, set outright
      // here since this event is the minimising itself.
      out.push_back({c.window, WM_ACTIVATE, WA_INACTIVE | (uint64_t(1) << 16), 0});
      break;
    case SDL_WINDOWEVENT_RESTORED:
      // A restore event carries no size, so the client size comes from the context.
      out.push_back({c.window, WM_SIZE, c.maximised ? SIZE_MAXIMIZED : SIZE_RESTORED,
                     make_lparam(c.client_size.x, c.client_size.y)});
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      out.push_back({c.window, WM_ACTIVATE, WA_ACTIVE | (uint64_t(c.minimised) << 16), 0});
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      out.push_back({c.window, WM_ACTIVATE, WA_INACTIVE | (uint64_t(c.minimised) << 16), 0});
      break;
    case SDL_WINDOWEVENT_EXPOSED: out.push_back({c.window, WM_PAINT, 0, 0}); break;
    case SDL_WINDOWEVENT_CLOSE: out.push_back({c.window, WM_CLOSE, 0, 0}); break;
    default: break;
  }
}

void translate_sdl_event(const SDL_Event& e, const SdlTranslateContext& c, std::vector<WindowMsg>& out) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: key_message(e.key, c, out); break;
    case SDL_MOUSEMOTION: {
      // While the mouse is captured the position can be negative or beyond the client; the move is
      // still sent, but without the cursor query.
      int x = e.motion.x, y = e.motion.y;
      // Windows asks where the cursor may be shown before each move inside the client area.
      if (x >= 0 && y >= 0 && x < c.client_size.x && y < c.client_size.y)
        out.push_back({c.window, WM_SETCURSOR, 0, make_lparam(HTCLIENT, int(WM_MOUSEMOVE))});
      out.push_back({c.window, WM_MOUSEMOVE, 0, make_lparam(x, y)});
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // In a quick run, clicks 1, 2, 3 and 4 arrive as press, double click, press, double click;
      // their releases are all plain ones.
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // Every second click of a run within the double-click time is a double click.
      uint32_t message =
          button_message(e.button.button, down, down && e.button.clicks >= 2 && e.button.clicks % 2 == 0);
      if (message) out.push_back({c.window, message, 0, make_lparam(e.button.x, e.button.y)});
      break;
    }
    case SDL_MOUSEWHEEL: {
      // A flipped wheel reports its sign reversed, and negating undoes that. One notch back is -1
      // * 120 = -120, stored in the high word as 65416, which reads as -120 again when taken as
      // signed 16 bits. A purely sideways scroll has y 0 and sends nothing.
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (notches)
        out.push_back({c.window, WM_MOUSEWHEEL, uint64_t(uint16_t(notches * WHEEL_DELTA)) << 16,
                       make_lparam(c.cursor_screen.x, c.cursor_screen.y)});
      break;
    }
    case SDL_WINDOWEVENT: window_event(e.window, c, out); break;
    case SDL_QUIT:
      // SIGINT, SIGTERM and the session closing all ask the window to close.
      out.push_back({c.window, WM_CLOSE, 0, 0});
      break;
    default: break;
  }
}

}  // namespace plat
