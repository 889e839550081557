/*
 * Feeds hand-built key and mouse messages to update_keyboard_state, then reads the result through
 * get_key_state and the raw keyboard_state array. That state outlives a test, so the fixture
 * resets it before each one.
 */
#include "platform/window/keyboard_state.h"
#include <gtest/gtest.h>
#include "platform/window/vk.h"
#include "platform/window/window_layer.h"

namespace {

using namespace plat;

// An up message always carries the was-down bit, because a key has to be down before it can rise.
// A down message carries it only when it stands for an auto-repeat.
WindowMsg key(uint32_t message, int vk, bool extended = false, bool repeat = false) {
  bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
  return {nullptr, message, uint64_t(vk), key_lparam(0, extended, repeat || up, up)};
}

class KeyboardState : public testing::Test {
 protected:
  void SetUp() override { reset_keyboard_state(); }
};

TEST_F(KeyboardState, KeyDownAndUpSetAndClearTheHighBit) {
  update_keyboard_state(key(WM_KEYDOWN, 'W'));
  EXPECT_EQ(get_key_state('W') & 0x8000, 0x8000);
  update_keyboard_state(key(WM_KEYUP, 'W'));
  EXPECT_EQ(get_key_state('W') & 0x8000, 0);
}

TEST_F(KeyboardState, ReleasingOneOfTwoShiftKeysKeepsShiftDown) {
  update_keyboard_state(key(WM_KEYDOWN, VK_SHIFT, false));
  // The extended flag is what picks the right Shift here. Its release clears VK_RSHIFT, while the
  // generic VK_SHIFT entry stays held until the left key rises too.
  update_keyboard_state(key(WM_KEYDOWN, VK_SHIFT, true));
  update_keyboard_state(key(WM_KEYUP, VK_SHIFT, true));
  EXPECT_TRUE(keyboard_state()[VK_SHIFT] & 0x80);
  EXPECT_TRUE(keyboard_state()[VK_LSHIFT] & 0x80);
  EXPECT_FALSE(keyboard_state()[VK_RSHIFT] & 0x80);
  update_keyboard_state(key(WM_KEYUP, VK_SHIFT, false));
  EXPECT_FALSE(keyboard_state()[VK_SHIFT] & 0x80);
}

TEST_F(KeyboardState, CapsLockTogglesOnFirstPressOnlyNotOnRepeat) {
  update_keyboard_state(key(WM_KEYDOWN, VK_CAPITAL));
  update_keyboard_state(key(WM_KEYDOWN, VK_CAPITAL, false, true));
  update_keyboard_state(key(WM_KEYUP, VK_CAPITAL));
  // Exactly 1 means toggled on and not held.
  EXPECT_EQ(get_key_state(VK_CAPITAL), 1);
  update_keyboard_state(key(WM_KEYDOWN, VK_CAPITAL));
  update_keyboard_state(key(WM_KEYUP, VK_CAPITAL));
  EXPECT_EQ(get_key_state(VK_CAPITAL), 0);
}

TEST_F(KeyboardState, ButtonsAndDoubleClicksHoldTheButtonDown) {
  update_keyboard_state({nullptr, WM_RBUTTONDBLCLK, 0, 0});
  EXPECT_TRUE(keyboard_state()[VK_RBUTTON] & 0x80);
  update_keyboard_state({nullptr, WM_RBUTTONUP, 0, 0});
  EXPECT_FALSE(keyboard_state()[VK_RBUTTON] & 0x80);
}

TEST_F(KeyboardState, CodesOutsideTheArrayReadAsUp) {
  EXPECT_EQ(get_key_state(-1), 0);
  EXPECT_EQ(get_key_state(256), 0);
}

}  // namespace
