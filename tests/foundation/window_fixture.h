/*
 * Gives each test a fresh window whose messages come from a fake source but run through the game's
 * own message processing. SetUp resets the globals that the window code and the tests share, and
 * hooks in fake_resize_d3d. A test then sends messages and inspects the input events, the source's
 * log and resize_calls.
 */
#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "foundation/hooks.h"
#include "foundation/input.h"
#include "foundation/mainLoop.h"
#include "foundation/window.h"
#include "platform/window/fake_source.h"

// The game window on the fake message source, a 1280 x 720 back buffer and a
// device whose resizes are recorded (and always succeed, like a real reset).
struct ResizeCall {
  int width, height;
  bool fullscreen, force;
};

inline std::vector<ResizeCall> resize_calls;
// While false, a resize is still recorded but changes no size or mode.
inline bool resize_succeeds = true;

inline bool fake_resize_d3d(int width, int height, bool fullscreen, bool force) {
  resize_calls.push_back({width, height, fullscreen, force});
  if (!resize_succeeds) return false;
  // Zero keeps the current size in that direction.
  d3d_wd = width ? width : d3d_wd;
  d3d_ht = height ? height : d3d_ht;
  isFullscreen = fullscreen;
  return true;
}

class GameWindow : public testing::Test {
 protected:
  plat::FakeWindowSource fake;

  void SetUp() override {
    // The source must be in place before the class is registered and the window created.
    plat::set_window_source(&fake);
    register_window_class();
    // The client area of (100, 100, 1380, 820) inside the fake's frame.
    main_window = plat::create_window(plat::WS_EX_APPWINDOW, "QuillmereWindow", "test", plat::WS_OVERLAPPEDWINDOW, 92,
                                      69, 1296, 759);
    ASSERT_NE(main_window, nullptr);
    d3d_wd = 1280;
    d3d_ht = 720;
    isAppActive = false;
    isFullscreen = false;
    shouldHideMouse = false;
    quit_requested = false;
    resize_calls.clear();
    resize_succeeds = true;
    window_hooks.resize_d3d = fake_resize_d3d;
    fake.cursor = {100, 100};
    init_input(main_window);
    push_input_event(INPUT_MOUSE_UP, VK_LBUTTON, 0, 0, 0, 0);  // ends a capture an earlier test left
    clear_input();
    // Cleared last, since tests compare the log from its first entry.
    fake.log.clear();
  }

  void TearDown() override {
    clear_input();
    window_hooks.resize_d3d = nullptr;
    // The source is a member of this fixture, so the pointer to it must go before the fixture
    // does.
    plat::set_window_source(nullptr);
  }

  void send(uint32_t message, uint64_t wParam, int64_t lParam) {
    fake.push(main_window, message, wParam, lParam);
    process_window_messages();
  }

  void key(uint32_t message, int vk, bool repeat = false) {
    // A release carries the "was down before" bit too, hence repeat || up below.
    bool up = message == plat::WM_KEYUP || message == plat::WM_SYSKEYUP;
    send(message, uint64_t(vk), plat::key_lparam(0x1E, false, repeat || up, up));
  }

  std::vector<InputEvent> events() {
    std::vector<InputEvent> out;
    InputEvent e;
    while (getEvent(&e)) out.push_back(e);
    return out;
  }
};
