/*
 * Builds single SDL events, runs each through translate_sdl_event with a fixed window context, and
 * checks the Win32-style messages that come out. The translation appends to a vector, since one
 * event can give no message, one or two. Keys and mouse buttons are driven by tables; the wheel,
 * motion and window events have their own tests. No SDL window or video driver is started, so what
 * the translator needs to know about the window comes from the context.
 */
#include "platform/window/sdl_translate.h"
#include <gtest/gtest.h>
#include "platform/window/vk.h"

namespace {

using namespace plat;

// Not the address of a real object. The tests only compare it with the handle in the messages, so
// translation must pass it on without reading through it.
PlatWindow* const window = reinterpret_cast<PlatWindow*>(0x1000);

// The client area is 640 by 360 and the screen cursor is at (900, 500). The two are deliberately
// far apart, so a wheel message that used client coordinates would show up.
SdlTranslateContext context(bool minimised = false, bool maximised = false) {
  return {window, {640, 360}, {900, 500}, minimised, maximised};
}

SDL_Event key_event(Uint32 type, SDL_Scancode sc, Uint16 mod, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

// The vector starts empty for each event, so its size is the number of messages that one event
// produced.
std::vector<WindowMsg> translate(const SDL_Event& e, const SdlTranslateContext& c = context()) {
  std::vector<WindowMsg> out;
  translate_sdl_event(e, c, out);
  return out;
}

struct KeyCase {
  Uint32 type;
  SDL_Scancode sc;
  Uint16 mod;
  Uint8 repeat;
  uint32_t message;
  int vk;
  bool was_down;
};

// Alt turns a key into a system key message, but not while Ctrl is held as well. F10 is a system
// key even without Alt, and so is the release of Alt itself, although the modifier state is
// already 0 by then. Keypad 8 follows Num Lock: VK_NUMPAD0 + 8 when it is on, VK_UP when it is
// off.
const KeyCase key_cases[] = {
    {SDL_KEYDOWN, SDL_SCANCODE_W, 0, 0, WM_KEYDOWN, 'W', false},
    {SDL_KEYDOWN, SDL_SCANCODE_W, 0, 1, WM_KEYDOWN, 'W', true},
    {SDL_KEYUP, SDL_SCANCODE_W, 0, 0, WM_KEYUP, 'W', true},
    {SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_LALT, 0, WM_SYSKEYDOWN, VK_F4, false},
    {SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_RALT, 1, WM_SYSKEYDOWN, VK_RETURN, true},
    {SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT, 0, WM_SYSKEYDOWN, VK_MENU, false},
    {SDL_KEYUP, SDL_SCANCODE_LALT, 0, 0, WM_SYSKEYUP, VK_MENU, true},
    {SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LALT | KMOD_LCTRL, 0, WM_KEYDOWN, 'A', false},
    {SDL_KEYDOWN, SDL_SCANCODE_F10, 0, 0, WM_SYSKEYDOWN, VK_F10, false},
    {SDL_KEYDOWN, SDL_SCANCODE_0, 0, 0, WM_KEYDOWN, '0', false},
    {SDL_KEYDOWN, SDL_SCANCODE_KP_8, KMOD_NUM, 0, WM_KEYDOWN, VK_NUMPAD0 + 8, false},
    {SDL_KEYDOWN, SDL_SCANCODE_KP_8, 0, 0, WM_KEYDOWN, VK_UP, false},
    {SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, 0, WM_KEYDOWN, VK_SHIFT, false},
    {SDL_KEYDOWN, SDL_SCANCODE_GRAVE, 0, 0, WM_KEYDOWN, VK_OEM_3, false},
    {SDL_KEYDOWN, SDL_SCANCODE_PRINTSCREEN, 0, 0, WM_KEYDOWN, VK_SNAPSHOT, false},
};

TEST(SdlTranslate, KeysBecomeKeyMessagesWithVirtualKeysAndRepeatBit) {
  for (const KeyCase& k : key_cases) {
    SCOPED_TRACE(testing::Message() << "scancode " << int(k.sc));
    auto out = translate(key_event(k.type, k.sc, k.mod, k.repeat));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].window, window);
    EXPECT_EQ(out[0].message, k.message);
    EXPECT_EQ(int(out[0].wParam), k.vk);
    EXPECT_EQ((out[0].lParam & KEY_WAS_DOWN) != 0, k.was_down);
    // Bits 16 to 23 of lParam carry the low byte of the SDL scancode, not a PC hardware scan code.
    // SDL_SCANCODE_W, for example, arrives as 26.
    EXPECT_EQ((out[0].lParam >> 16) & 0xFF, int(k.sc) & 0xFF);
  }
}

// Win32 key messages use one virtual key for both Ctrl keys, so the extended bit is what tells
// right from left.
TEST(SdlTranslate, RightHandModifiersCarryTheExtendedBit) {
  EXPECT_TRUE(translate(key_event(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, KMOD_RCTRL))[0].lParam & KEY_EXTENDED);
  EXPECT_FALSE(translate(key_event(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL))[0].lParam & KEY_EXTENDED);
}

TEST(SdlTranslate, UnknownKeysAreDropped) {
  EXPECT_TRUE(translate(key_event(SDL_KEYDOWN, SDL_SCANCODE_AUDIOPLAY, 0)).empty());
}

SDL_Event button_event(Uint32 type, Uint8 button, Uint8 clicks, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.type = type;
  e.button.button = button;
  e.button.clicks = clicks;
  e.button.x = x;
  e.button.y = y;
  return e;
}

struct ButtonCase {
  Uint32 type;
  Uint8 button, clicks;
  uint32_t message;
};

// For presses the click count matters only by being odd or even: 1 and 3 give a plain down, 2 and
// 4 a double click. A release gives the same up message whatever its count.
const ButtonCase button_cases[] = {
    {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, WM_LBUTTONDOWN},
    {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, WM_LBUTTONDBLCLK},
    {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, WM_LBUTTONDOWN},  // a third click starts a new pair
    {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 4, WM_LBUTTONDBLCLK},
    {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2, WM_LBUTTONUP},
    {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, WM_RBUTTONDOWN},
    {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, WM_RBUTTONDBLCLK},
    {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, WM_RBUTTONUP},
    {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, WM_MBUTTONDOWN},
    {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 2, WM_MBUTTONDBLCLK},
    {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1, WM_MBUTTONUP},
};

TEST(SdlTranslate, ButtonsAndDoubleClicks) {
  for (const ButtonCase& b : button_cases) {
    // The negative x checks the sign. -3 is packed into the low word as 0xFFFD and has to be read
    // back as signed, or it would become 65533.
    auto out = translate(button_event(b.type, b.button, b.clicks, -3, 70));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, b.message) << "button " << int(b.button) << " clicks " << int(b.clicks);
    EXPECT_EQ(signed_lo_word(out[0].lParam), -3);
    EXPECT_EQ(signed_hi_word(out[0].lParam), 70);
  }
  // The extra side buttons have no message here and are dropped.
  EXPECT_TRUE(translate(button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 0, 0)).empty());
}

TEST(SdlTranslate, WheelNotchesBecomeUnitsOf120AtTheScreenCursor) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  // Two notches towards the user give -2 * 120 = -240 in the high word of wParam. A flipped wheel
  // reports the opposite sign, so the same y then gives +240. Zero vertical movement sends
  // nothing, even though the event arrived.
  e.wheel.y = -2;
  auto out = translate(e);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].message, WM_MOUSEWHEEL);
  EXPECT_EQ(int16_t(hi_word(out[0].wParam)), -240);
  EXPECT_EQ(signed_lo_word(out[0].lParam), 900);
  EXPECT_EQ(signed_hi_word(out[0].lParam), 500);
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  EXPECT_EQ(int16_t(hi_word(translate(e)[0].wParam)), 240);
  e.wheel.y = 0;
  EXPECT_TRUE(translate(e).empty());
}

TEST(SdlTranslate, MotionInsideTheClientAreaAsksForTheCursorFirst) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 10;
  e.motion.y = 20;
  auto out = translate(e);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].message, WM_SETCURSOR);
  EXPECT_EQ(lo_word(uint64_t(out[0].lParam)), HTCLIENT);
  EXPECT_EQ(out[1].message, WM_MOUSEMOVE);
  // 700 lies beyond the client width of 640, so there is a move but no request for a cursor shape.
  e.motion.x = 700;  // outside (captured)
  out = translate(e);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].message, WM_MOUSEMOVE);
}

SDL_Event window_event(Uint8 kind, int a = 0, int b = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = kind;
  e.window.data1 = a;
  e.window.data2 = b;
  return e;
}

TEST(SdlTranslate, WindowEventsBecomeSizeActivationAndClose) {
  auto out = translate(window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].message, WM_SIZE);
  EXPECT_EQ(out[0].wParam, SIZE_RESTORED);
  EXPECT_EQ(lo_word(uint64_t(out[0].lParam)), 800);
  EXPECT_EQ(hi_word(uint64_t(out[0].lParam)), 600);

  // Minimising also deactivates the window, in that order. The nonzero high word of the
  // WM_ACTIVATE wParam tells the receiver that the window is minimised.
  out = translate(window_event(SDL_WINDOWEVENT_MINIMIZED), context(true));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].wParam, SIZE_MINIMIZED);
  EXPECT_EQ(out[1].message, WM_ACTIVATE);
  EXPECT_EQ(lo_word(out[1].wParam), int(WA_INACTIVE));
  EXPECT_NE(hi_word(out[1].wParam), 0);

  out = translate(window_event(SDL_WINDOWEVENT_FOCUS_GAINED));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].wParam, WA_ACTIVE);

  out = translate(window_event(SDL_WINDOWEVENT_CLOSE));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].message, WM_CLOSE);

  // A quit request for the whole application arrives as WM_CLOSE, so the window procedure still
  // handles the closing.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  out = translate(quit);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].message, WM_CLOSE);
}

}  // namespace
