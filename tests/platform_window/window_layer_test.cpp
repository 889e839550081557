/*
 * Drives the window layer through a fake source, from window creation and message dispatch to
 * coordinates and styles. Messages pushed into the fake come out of peek_message, and
 * dispatch_message hands them to a procedure that logs each number before the default handling.
 * The fixture installs the source first, then registers the class and creates the window, because
 * each step needs the one before.
 */
#include "platform/window/window_layer.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/window/fake_source.h"

namespace {

using namespace plat;

// Kept at file scope because the window procedure is a plain function. It outlives each test, so
// SetUp clears it.
std::vector<std::string> proc_log;

int64_t logging_proc(WindowHandle w, uint32_t message, uint64_t wParam, int64_t lParam) {
  proc_log.push_back(std::to_string(message));
  return def_window_proc(w, message, wParam, lParam);
}

class WindowLayer : public testing::Test {
 protected:
  FakeWindowSource fake;
  WindowHandle window = nullptr;

  void SetUp() override {
    proc_log.clear();
    set_window_source(&fake);
    ASSERT_TRUE(register_class("Test", logging_proc));
    window = create_window(WS_EX_APPWINDOW, "Test", "t", WS_OVERLAPPEDWINDOW, 100, 50, 816, 639);
    ASSERT_NE(window, nullptr);
  }
  // Detaches the source while the fixture still owns it, so that the layer is not left pointing at
  // a destroyed object.
  void TearDown() override { set_window_source(nullptr); }

  void pump_all() {
    WindowMsg m;
    while (peek_message(m) && m.message != WM_QUIT) dispatch_message(m);
  }
};

// The frame takes 8 pixels left, right and below and 31 above. An outer size of 816 by 639
// therefore leaves 816 - 16 = 800 by 639 - 39 = 600 for the client.
TEST_F(WindowLayer, CreateSendsCreateAndPlacesTheClientInsideTheFrame) {
  EXPECT_EQ(proc_log, std::vector<std::string>{std::to_string(WM_CREATE)});
  Rect client, outer;
  ASSERT_TRUE(get_client_rect(window, client));
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 600);
  ASSERT_TRUE(get_window_rect(window, outer));
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.top, 50);
  EXPECT_EQ(outer.right, 916);
  EXPECT_EQ(outer.bottom, 689);
}

TEST_F(WindowLayer, UnknownClassMakesNoWindow) {
  EXPECT_EQ(create_window(0, "Other", "t", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10), nullptr);
}

TEST_F(WindowLayer, AltF4ClosesAndDestroysTheWindowAndQuitComesAfterTheQueue) {
  proc_log.clear();
  fake.push(window, WM_SYSKEYDOWN, VK_F4, key_lparam(0, false, false, false));
  fake.push(window, WM_KEYDOWN, 'A', key_lparam(0, false, false, false));  // dropped: window gone
  WindowMsg m;
  ASSERT_TRUE(peek_message(m));
  // One dispatch runs the whole chain: the default handling of Alt+F4 sends WM_CLOSE, whose
  // default handling destroys the window and sends WM_DESTROY.
  dispatch_message(m);
  EXPECT_FALSE(is_window(window));
  EXPECT_EQ(proc_log, (std::vector<std::string>{std::to_string(WM_SYSKEYDOWN), std::to_string(WM_CLOSE),
                                                std::to_string(WM_DESTROY)}));
  post_quit_message(3);
  ASSERT_TRUE(peek_message(m));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(peek_message(m));
}

TEST_F(WindowLayer, KeyboardStateChangesWhenTheMessageIsDispatched) {
  fake.push(window, WM_KEYDOWN, 'Q', key_lparam(0, false, false, false));
  WindowMsg m;
  ASSERT_TRUE(peek_message(m));
  // Taking the message off the queue does not change the key state yet, so code between peek and
  // dispatch still sees the old state.
  EXPECT_EQ(get_key_state('Q'), 0);
  dispatch_message(m);
  EXPECT_NE(get_key_state('Q') & 0x8000, 0);
}

TEST_F(WindowLayer, ScreenAndClientCoordinates) {
  Point p = {10, 20};
  ASSERT_TRUE(client_to_screen(window, p));
  // The window's left edge 100, the 8 pixel border and client x 10 add up to 118; vertically, 50 +
  // 31 + 20 = 101.
  EXPECT_EQ(p.x, 118);
  EXPECT_EQ(p.y, 101);
  ASSERT_TRUE(screen_to_client(window, p));
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  EXPECT_EQ(window_from_point({118, 101}), window);
  EXPECT_EQ(window_from_point({5, 5}), nullptr);
}

TEST_F(WindowLayer, DefaultSizeTakesTheWorkArea) {
  WindowHandle w = create_window(0, "Test", "t", WS_OVERLAPPEDWINDOW, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT);
  Rect outer;
  ASSERT_TRUE(get_window_rect(w, outer));
  // The default size is the outer size, frame included, so here the client is smaller than the
  // work area.
  EXPECT_EQ(outer.right - outer.left, 1920);
  EXPECT_EQ(outer.bottom - outer.top, 1040);
}

TEST_F(WindowLayer, PopupWindowsHaveNoFrame) {
  set_window_style(window, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST);
  set_window_pos(window, 0, 0, 1280, 720);
  Rect outer, client;
  get_window_rect(window, outer);
  get_client_rect(window, client);
  EXPECT_EQ(outer.right, 1280);
  // Without a frame the client is as wide as the window, where an overlapped window would lose 16
  // pixels.
  EXPECT_EQ(client.right, 1280);
  EXPECT_EQ(fake.log.back(), "place popup topmost 0 0 1280 720");
}

}  // namespace
