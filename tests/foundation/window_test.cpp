/*
 * Sends messages through the GameWindow fixture and checks what the game makes of them: input
 * events, activation, cursor hiding, device resizes and the window's own style and rectangle. The
 * first tests run tables of messages through the queue, and later ones call set_fullscreen
 * directly and compare the window before and after. The placement saved for the return from
 * fullscreen outlives a single test, so the tests that depend on it either run in a new process or
 * set it up themselves.
 */
#include "foundation/window.h"
#include "window_fixture.h"

namespace {

using namespace plat;

struct KeyRow {
  uint32_t message;
  bool repeat;
  int type;      // 0: no event
  int flags;     // of the event, besides the modifier bits
  bool key_bit;  // keyDown after the message
};

// Each row starts with no key held. The repeat rows expect key_bit to be false because a repeat
// reports an event but does not itself mark the key as held.
const KeyRow key_rows[] = {
    {WM_KEYDOWN, false, INPUT_KEY_DOWN, 0, true},
    {WM_KEYDOWN, true, INPUT_KEY_DOWN, INPUT_REPEAT, false},
    {WM_KEYUP, false, INPUT_KEY_UP, 0, false},
    {WM_SYSKEYDOWN, false, INPUT_KEY_DOWN, 0, true},
    {WM_SYSKEYDOWN, true, INPUT_KEY_DOWN, INPUT_REPEAT, false},
    {WM_SYSKEYUP, false, INPUT_KEY_UP, 0, false},
};

TEST_F(GameWindow, KeyMessagesBecomeKeyEventsWithTheRepeatFlag) {
  for (const KeyRow& r : key_rows) {
    SCOPED_TRACE(testing::Message() << "message " << r.message << " repeat " << r.repeat);
    key(r.message, 'W', r.repeat);
    auto ev = events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, r.type);
    EXPECT_EQ(ev[0].key, 'W');
    // The table leaves modifier bits out, so they are masked off before the comparison.
    EXPECT_EQ(ev[0].flags & ~(INPUT_ALT | INPUT_SHIFT), r.flags);
    EXPECT_EQ(keyDown('W'), r.key_bit);
    // Without this the held key would carry over and spoil key_bit in the next row.
    clear_input();
  }
}

TEST_F(GameWindow, AltF4DestroysTheWindowAndQuits) {
  // Set first, so that the false below proves that losing the window clears it.
  isAppActive = true;
  key(WM_SYSKEYDOWN, VK_F4);
  EXPECT_FALSE(is_window(main_window));
  EXPECT_FALSE(isAppActive);
  EXPECT_TRUE(quit_requested);
  // The key press is used up by closing and does not reach the game as input.
  EXPECT_TRUE(events().empty());
}

TEST_F(GameWindow, CloseRequestDestroysTheWindowAndQuits) {
  send(WM_CLOSE, 0, 0);
  EXPECT_FALSE(is_window(main_window));
  EXPECT_TRUE(quit_requested);
}

TEST_F(GameWindow, AltEnterSwitchesModeWithoutAnEventAndIgnoresRepeats) {
  key(WM_SYSKEYDOWN, VK_RETURN);
  EXPECT_TRUE(isFullscreen);
  ASSERT_EQ(resize_calls.size(), 1u);
  EXPECT_TRUE(resize_calls[0].fullscreen);
  EXPECT_TRUE(resize_calls[0].force);
  // Holding the keys down sends repeats; if they counted, the mode would flip back and forth.
  key(WM_SYSKEYDOWN, VK_RETURN, true);
  EXPECT_TRUE(isFullscreen);
  EXPECT_EQ(resize_calls.size(), 1u);
  EXPECT_TRUE(events().empty());
}

struct ButtonRow {
  uint32_t message;
  int type, key, flags;
  bool focus;
};

// A double-click message stands in for the second press, so it becomes a mouse-down event with the
// repeat flag. Only the plain presses are expected to take the focus.
const ButtonRow button_rows[] = {
    {WM_LBUTTONDOWN, INPUT_MOUSE_DOWN, VK_LBUTTON, 0, true},
    {WM_RBUTTONDOWN, INPUT_MOUSE_DOWN, VK_RBUTTON, 0, true},
    {WM_MBUTTONDOWN, INPUT_MOUSE_DOWN, VK_MBUTTON, 0, true},
    {WM_LBUTTONUP, INPUT_MOUSE_UP, VK_LBUTTON, 0, false},
    {WM_RBUTTONUP, INPUT_MOUSE_UP, VK_RBUTTON, 0, false},
    {WM_MBUTTONUP, INPUT_MOUSE_UP, VK_MBUTTON, 0, false},
    {WM_LBUTTONDBLCLK, INPUT_MOUSE_DOWN, VK_LBUTTON, INPUT_REPEAT, false},
    {WM_RBUTTONDBLCLK, INPUT_MOUSE_DOWN, VK_RBUTTON, INPUT_REPEAT, false},
    {WM_MBUTTONDBLCLK, INPUT_MOUSE_DOWN, VK_MBUTTON, INPUT_REPEAT, false},
};

TEST_F(GameWindow, ButtonMessagesAndDoubleClicks) {
  for (const ButtonRow& r : button_rows) {
    SCOPED_TRACE(testing::Message() << "message " << r.message);
    // The focus check below looks at the first log entry, so each row needs an empty log.
    fake.log.clear();
    send(r.message, 0, make_lparam(30, 40));
    auto ev = events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, r.type);
    EXPECT_EQ(ev[0].key, r.key);
    EXPECT_EQ(ev[0].flags & INPUT_REPEAT, r.flags);
    if (r.type == INPUT_MOUSE_DOWN) {
      EXPECT_EQ(ev[0].x, 30.0f);
      EXPECT_EQ(ev[0].y, 40.0f);
      EXPECT_TRUE(keyDown(r.key));
    }
    EXPECT_EQ(!fake.log.empty() && fake.log[0] == "focus", r.focus);
    clear_input();
  }
}

TEST_F(GameWindow, WheelDeltasBecomeWholeNotchesTowardsZero) {
  // One notch is 120 and the division truncates: -359 gives -2, not -3. A delta of 60 still yields
  // an event, with zero notches. The delta travels in the high word of wParam, and the cast to
  // uint16_t keeps a negative one within those 16 bits.
  const struct { int delta, notches; } rows[] = {{-120, -1}, {240, 2}, {60, 0}, {-60, 0}, {-359, -2}};
  for (const auto& r : rows) {
    // Screen (150, 130) is client (50, 30).
    send(WM_MOUSEWHEEL, uint64_t(uint16_t(r.delta)) << 16, make_lparam(150, 130));
    auto ev = events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, INPUT_WHEEL);
    EXPECT_EQ(ev[0].key, 0);
    EXPECT_EQ(ev[0].wheel, r.notches) << r.delta;
    EXPECT_EQ(ev[0].x, 50.0f);
    EXPECT_EQ(ev[0].y, 30.0f);
    clear_input();
  }
}

TEST_F(GameWindow, MouseMoveCarriesTheSignedPosition) {
  // The coordinates are signed 16-bit halves. Read as unsigned, -5 would be 65531 and be clamped
  // to the far edge instead of 0.
  send(WM_MOUSEMOVE, 0, make_lparam(-5, 300));
  auto ev = events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].type, INPUT_MOUSE_MOVE);
  EXPECT_EQ(ev[0].x, 0.0f);  // clamped into the back buffer
  EXPECT_EQ(ev[0].y, 300.0f);
}

TEST_F(GameWindow, SizeResizesTheDeviceOnlyWhenWindowedAndNotMinimised) {
  send(WM_SIZE, SIZE_RESTORED, make_lparam(800, 600));
  send(WM_SIZE, SIZE_MAXIMIZED, make_lparam(1600, 900));
  send(WM_SIZE, SIZE_MINIMIZED, 0);
  isFullscreen = true;
  send(WM_SIZE, SIZE_RESTORED, make_lparam(640, 480));
  // Only the first two messages reach the device: the third is a minimise, and the last arrives in
  // fullscreen mode.
  ASSERT_EQ(resize_calls.size(), 2u);
  EXPECT_EQ(resize_calls[0].width, 800);
  EXPECT_EQ(resize_calls[0].height, 600);
  EXPECT_FALSE(resize_calls[0].fullscreen);
  EXPECT_FALSE(resize_calls[0].force);
  EXPECT_EQ(resize_calls[1].width, 1600);
}

TEST_F(GameWindow, ActivationFollowsActiveAndNotMinimised) {
  send(WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_TRUE(isAppActive);
  // A non-zero high word means minimised and outweighs the active code in the low word.
  send(WM_ACTIVATE, WA_ACTIVE | (uint64_t(1) << 16), 0);  // minimised
  EXPECT_FALSE(isAppActive);
  send(WM_ACTIVATE, 2, 0);  // activated by a click
  EXPECT_TRUE(isAppActive);
  send(WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(isAppActive);
  EXPECT_TRUE(fake.log.empty());  // windowed: the cursor is never confined

  isFullscreen = true;
  send(WM_ACTIVATE, WA_ACTIVE, 0);
  send(WM_ACTIVATE, WA_ACTIVE, 0);  // no change, nothing done
  send(WM_ACTIVATE, WA_INACTIVE, 0);
  // The cursor is confined to the window's outer rectangle, 92 + 1296 = 1388 by 69 + 759 = 828.
  // The second activation adds no entry because the state did not change.
  EXPECT_EQ(fake.log, (std::vector<std::string>{"clip 92 69 1388 828", "clip none"}));
}

TEST_F(GameWindow, MinimisingClearsActivationAndLeavesTheDeviceAlone) {
  send(WM_ACTIVATE, WA_ACTIVE, 0);
  // What the window layer delivers for a minimise.
  fake.push(main_window, WM_SIZE, SIZE_MINIMIZED, 0);
  fake.push(main_window, WM_ACTIVATE, WA_INACTIVE | (uint64_t(1) << 16), 0);
  process_window_messages();
  EXPECT_FALSE(isAppActive);
  EXPECT_TRUE(resize_calls.empty());
}

TEST_F(GameWindow, SetCursorHidesTheCursorOnlyWhenActiveOverTheClientAndWanted) {
  // Hiding needs both active and hide, and then either a hit on the client area or fullscreen
  // mode. The third row shows fullscreen hiding the cursor although the hit code is HTNOWHERE.
  const struct {
    bool active, hide, fullscreen;
    int hit;
    bool visible;
  } rows[] = {
      {true, true, false, HTCLIENT, false}, {true, true, false, HTNOWHERE, true}, {true, true, true, HTNOWHERE, false},
      {false, true, false, HTCLIENT, true}, {true, false, false, HTCLIENT, true},
  };
  for (const auto& r : rows) {
    isAppActive = r.active;
    shouldHideMouse = r.hide;
    isFullscreen = r.fullscreen;
    // send_message hands back the handler's result, which the fixture's send does not. The hit
    // code sits in the low word of lParam.
    EXPECT_EQ(send_message(main_window, WM_SETCURSOR, 0, make_lparam(r.hit, int(WM_MOUSEMOVE))), 0);
    EXPECT_EQ(fake.cursor_visible, r.visible);
  }
}

TEST_F(GameWindow, CreatePaintAndEraseResults) {
  EXPECT_EQ(window_proc(main_window, WM_CREATE, 0, 0), 0);
  EXPECT_EQ(window_proc(main_window, WM_PAINT, 0, 0), 0);
  // Returning 1 tells the system that the background is dealt with, so it does not erase it
  // itself.
  EXPECT_EQ(window_proc(main_window, WM_ERASEBKGND, 0, 0), 1);
  EXPECT_TRUE(is_window(main_window));
}

TEST_F(GameWindow, AltEnterTwiceRestoresTheWindowRectangleAndClientSize) {
  Rect outer0, client0, outer1, client1;
  get_window_rect(main_window, outer0);
  get_client_rect(main_window, client0);
  // Going fullscreen saves the window's placement, which the switch back restores.
  set_fullscreen(true);
  EXPECT_EQ(get_window_style(main_window) & WS_POPUP, WS_POPUP);
  EXPECT_TRUE(get_window_ex_style(main_window) & WS_EX_TOPMOST);
  EXPECT_TRUE(fake.clip.has_value());
  set_fullscreen(false);
  get_window_rect(main_window, outer1);
  get_client_rect(main_window, client1);
  EXPECT_EQ(outer1.left, outer0.left);
  EXPECT_EQ(outer1.top, outer0.top);
  EXPECT_EQ(outer1.right, outer0.right);
  EXPECT_EQ(outer1.bottom, outer0.bottom);
  EXPECT_EQ(client1.right, client0.right);
  EXPECT_EQ(client1.bottom, client0.bottom);
  EXPECT_FALSE(get_window_ex_style(main_window) & WS_EX_TOPMOST);
  EXPECT_FALSE(fake.clip.has_value());
  ASSERT_EQ(resize_calls.size(), 2u);
  EXPECT_EQ(resize_calls[0].width, 0);  // keep the back-buffer size
  // The way back asks for the client size of the saved window, which is 1296 - 16 by 759 - 39
  // without the frame.
  EXPECT_EQ(resize_calls[1].width, 1280);
  EXPECT_EQ(resize_calls[1].height, 720);
}

TEST_F(GameWindow, FailedResizeStillAppliesTheStyleOfTheModeInForce) {
  resize_succeeds = false;
  set_fullscreen(true);
  // The refused resize leaves isFullscreen false, and the style has to follow that flag rather
  // than the requested mode. Otherwise a borderless window would surround a windowed device.
  EXPECT_FALSE(isFullscreen);
  EXPECT_EQ(get_window_style(main_window) & WS_POPUP, 0u);
  EXPECT_FALSE(fake.clip.has_value());
}

// A fresh process: the saved windowed placement must never have been written.
TEST_F(GameWindow, AltEnterFromAFullscreenStartOpensAWindowAtTheOriginOfHalfTheDisplay) {
  // The threadsafe style starts the test program anew for the child, so no placement saved by an
  // earlier test is present. Half of 1920 x 1080 then gives the expected 960 x 540.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        isFullscreen = true;
        d3d_wd = 1920;
        d3d_ht = 1080;
        set_window_style(main_window, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST);
        set_fullscreen(false);
        Rect outer;
        get_window_rect(main_window, outer);
        bool ok = !isFullscreen && outer.left == 0 && outer.top == 0 && outer.right == 960 && outer.bottom == 540 &&
                  resize_calls.size() == 1 && resize_calls[0].width == 960 &&
                  get_window_style(main_window) == (WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPSIBLINGS);
        exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Leaves a recognisable pattern where the next call's locals will lie.
__attribute__((noinline)) void scribble_stack() {
  volatile unsigned char junk[4096];
  for (unsigned char& c : const_cast<unsigned char(&)[4096]>(junk)) c = 0x7F;
}

TEST_F(GameWindow, AltEnterWithoutAWindowSavesNoPlacement) {
  set_fullscreen(true);  // a windowed placement saved from a real window first
  set_fullscreen(false);
  resize_calls.clear();
  const plat::WindowHandle window = main_window;
  // Without a handle there is no rectangle to read, so the next switch to fullscreen must also
  // forget the placement saved above.
  main_window = nullptr;
  d3d_wd = 1920;
  d3d_ht = 1080;
  scribble_stack();
  set_fullscreen(true);
  // The handle comes back before the return to windowed mode, so that there is a window to style
  // and place.
  main_window = window;
  set_fullscreen(false);
  // One call comes from each switch. A stale placement would make the second one 1280 x 720
  // instead of 960 x 540.
  ASSERT_EQ(resize_calls.size(), 2u);
  // Nothing was seen windowed, so the window comes back at half the display.
  EXPECT_EQ(resize_calls[1].width, 960);
  EXPECT_EQ(resize_calls[1].height, 540);
  Rect outer;
  get_window_rect(main_window, outer);
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
  EXPECT_EQ(get_window_style(main_window), WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPSIBLINGS);
}

// This is a plain TEST because the fixture's SetUp would already have registered the class with a
// working source. The fake is built inside the statement, so only the child process installs it.
TEST(GameWindowDeathTest, NoWindowSystemEndsTheProgramWithCode100) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::FakeWindowSource fake;
        fake.can_start = false;
        plat::set_window_source(&fake);
        register_window_class();
      },
      testing::ExitedWithCode(100), "can't register the window class");
}

}  // namespace
