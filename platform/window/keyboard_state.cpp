/*
 * Keeps one byte per virtual key in a single shared table: bit 0x80 means held, bit 0x01 is the
 * toggle. Key and mouse button messages change it through update_keyboard_state, and
 * keyboard_state hands out the live table, not a snapshot.
 */
#include "platform/window/keyboard_state.h"
#include <cstring>
#include "platform/window/vk.h"

namespace plat {

static uint8_t key_state[256];

const uint8_t* keyboard_state() { return key_state; }

void reset_keyboard_state() { memset(key_state, 0, sizeof(key_state)); }

void set_key_toggled(int vk, bool on) {
  if (vk < 0 || vk > 255) return;
  key_state[vk] = uint8_t((key_state[vk] & ~0x01) | (on ? 0x01 : 0));
}

// Shift, Ctrl and Alt are tracked per side so that releasing one of two held
// keys leaves the generic key down.
static int side_of(int vk, bool right) {
  switch (vk) {
    case VK_SHIFT: return right ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return right ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return right ? VK_RMENU : VK_LMENU;
    default: return 0;
  }
}

static void set_down(int vk, bool down) {
  key_state[vk] = uint8_t(down ? key_state[vk] | 0x80 : key_state[vk] & ~0x80);
}

static void key_changed(int vk, int64_t lParam, bool down) {
  // An auto-repeat carries KEY_WAS_DOWN and must not flip the toggle, or holding Caps Lock would
  // switch it back and forth.
  if (down && !(lParam & KEY_WAS_DOWN)) key_state[vk] ^= 0x01;
  int side = side_of(vk, (lParam & KEY_EXTENDED) != 0);
  if (side) {
    set_down(side, down);
    // The side is stored first because the generic key is the OR of both: with both Shifts held,
    // releasing the left leaves VK_RSHIFT at 0x80, so VK_SHIFT stays down.
    set_down(vk, ((key_state[side_of(vk, false)] | key_state[side_of(vk, true)]) & 0x80) != 0);
  } else {
    set_down(vk, down);
  }
}

void update_keyboard_state(const WindowMsg& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: key_changed(int(msg.wParam & 0xFF), msg.lParam, true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: key_changed(int(msg.wParam & 0xFF), msg.lParam, false); break;
    case WM_LBUTTONDOWN:
    // A double-click message stands in for the second press, so it has to set the button down as
    // well.
    case WM_LBUTTONDBLCLK: set_down(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: set_down(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: set_down(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: set_down(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: set_down(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: set_down(VK_MBUTTON, false); break;
    default: break;
  }
}

}  // namespace plat
