/*
 * Runs to_ascii over a table of key and modifier combinations and checks both the returned count
 * and the character written. Each row builds its own 256-byte key state, so no row depends on the
 * live keyboard or on an earlier row.
 */
#include "platform/window/to_ascii.h"
#include <gtest/gtest.h>
#include <cstring>
#include "platform/window/vk.h"

namespace {

struct Case {
  int vk;
  bool shift, ctrl, alt, caps, num_lock;
  int expected;  // 0: no character
};

// Ctrl keeps the low five bits of the character: 'Z' is 0x5A, which gives 26, and '[' on VK_OEM_4
// is 0x5B, which gives 27. Ctrl with a digit gives nothing.
const Case cases[] = {
    {'A', false, false, false, false, false, 'a'},
    {'A', true, false, false, false, false, 'A'},
    {'A', false, false, false, true, false, 'A'},
    {'A', true, false, false, true, false, 'a'},   // Shift undoes Caps Lock
    {'Z', false, true, false, false, false, 26},   // Ctrl+letter is a control code
    {'A', false, true, true, false, false, 0},     // AltGr gives nothing on a US layout
    {'A', false, false, true, false, false, 'a'},  // Alt alone leaves the character
    {'1', false, false, false, false, false, '1'},
    {'1', true, false, false, false, false, '!'},
    {'1', false, false, false, true, false, '1'},  // Caps Lock does not shift digits
    {'0', true, false, false, false, false, ')'},
    {VK_OEM_1, true, false, false, false, false, ':'},
    {VK_OEM_7, false, false, false, false, false, '\''},
    {VK_OEM_4, false, true, false, false, false, 27},
    {VK_SPACE, false, false, false, false, false, ' '},
    {VK_RETURN, false, false, false, false, false, '\r'},
    {VK_BACK, false, false, false, false, false, '\b'},
    {VK_ESCAPE, false, false, false, false, false, 27},
    {VK_NUMPAD0 + 7, false, false, false, false, true, '7'},
    {VK_MULTIPLY, false, false, false, false, false, '*'},
    {VK_F1, false, false, false, false, false, 0},
    {VK_SHIFT, true, false, false, false, false, 0},
    {VK_LEFT, false, false, false, false, false, 0},
    {'1', false, true, false, false, false, 0},
};

TEST(ToAscii, UsLayoutTable) {
  for (const Case& c : cases) {
    uint8_t state[256];
    memset(state, 0, sizeof(state));
    // Held keys are marked in the high bit, 0x80, while Caps Lock and Num Lock count as on through
    // the low bit, 0x01.
    if (c.shift) state[VK_SHIFT] = 0x80;
    if (c.ctrl) state[VK_CONTROL] = 0x80;
    if (c.alt) state[VK_MENU] = 0x80;
    if (c.caps) state[VK_CAPITAL] = 0x01;
    if (c.num_lock) state[VK_NUMLOCK] = 0x01;
    // A marker that no row expects. If it is still there after a result of 0, to_ascii left the
    // output alone.
    uint16_t ch = 0xFFFF;
    int n = plat::to_ascii(c.vk, 0, state, &ch);
    SCOPED_TRACE(testing::Message() << "vk 0x" << std::hex << c.vk);
    if (c.expected) {
      EXPECT_EQ(n, 1);
      EXPECT_EQ(ch, c.expected);
    } else {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(ch, 0xFFFF);
    }
  }
}

}  // namespace
