#pragma once
#include <cstdint>

// Window messages in the shape the window procedure expects: a message number
// and two parameters packed as on Windows (key scan code and repeat bit in
// lParam, signed 16-bit coordinates, wheel deltas of 120 per notch), so the
// procedure's table reads the same whichever source produced the message.
namespace plat {

struct PlatWindow;
using WindowHandle = PlatWindow*;

using WindowProc = int64_t (*)(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);

struct Rect {
  int left, top, right, bottom;
};

struct Point {
  int x, y;
};

struct WindowMsg {
  WindowHandle window;
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
};

constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;

// WM_SIZE wParam
constexpr uint64_t SIZE_RESTORED = 0;
constexpr uint64_t SIZE_MINIMIZED = 1;
constexpr uint64_t SIZE_MAXIMIZED = 2;
// WM_ACTIVATE low word of wParam; the high word is non-zero when minimised
constexpr uint64_t WA_INACTIVE = 0;
constexpr uint64_t WA_ACTIVE = 1;
// WM_SETCURSOR hit test, low word of lParam
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;

constexpr int WHEEL_DELTA = 120;

// Key-message lParam bits.
constexpr int64_t KEY_EXTENDED = int64_t(1) << 24;  // right-hand Ctrl, Alt and Shift, keypad Enter
constexpr int64_t KEY_WAS_DOWN = int64_t(1) << 30;  // auto-repeat
constexpr int64_t KEY_RELEASED = int64_t(1) << 31;

// Window styles and show commands (the Windows numbers).
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000u;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000u;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;
constexpr uint32_t WS_EX_APPWINDOW = 0x00040000u;
constexpr int CW_USEDEFAULT = int(0x80000000u);
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;

inline int64_t make_lparam(int lo, int hi) { return int64_t(uint32_t((lo & 0xFFFF) | ((hi & 0xFFFF) << 16))); }
inline int lo_word(uint64_t v) { return int(v & 0xFFFF); }
inline int hi_word(uint64_t v) { return int((v >> 16) & 0xFFFF); }
inline int signed_lo_word(int64_t v) { return int(int16_t(uint16_t(v & 0xFFFF))); }
inline int signed_hi_word(int64_t v) { return int(int16_t(uint16_t((v >> 16) & 0xFFFF))); }

// lParam of a key message: repeat count 1, scan code in bits 16-23.
inline int64_t key_lparam(int scan, bool extended, bool was_down, bool released) {
  return 1 | (int64_t(scan & 0xFF) << 16) | (extended ? KEY_EXTENDED : 0) | (was_down ? KEY_WAS_DOWN : 0) |
         (released ? KEY_RELEASED : 0);
}

}  // namespace plat
