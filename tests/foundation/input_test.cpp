/*
 * Feeds window messages to the input code and checks what its queries report. Tests send messages
 * with key() and send(), then look at two views of the result: the state gathered for the current
 * step, such as keyDown() and getKey(), and the event queue, which events() empties. clear_input()
 * ends a step, so a test calls it to tell fresh state from old. The object fake stands for the
 * window system and holds the cursor, the capture and a log of calls.
 */
#include "foundation/input.h"
#include <sys/resource.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include "window_fixture.h"

namespace {

using namespace plat;

using Input = GameWindow;

// Down and up bits are both kept until clear_input(), so a tap shorter than a step is still seen
// by a game that looks once per step.
TEST_F(Input, PressAndReleaseWithinOneStep) {
  key(WM_KEYDOWN, 'A');
  key(WM_KEYUP, 'A');
  EXPECT_TRUE(keyDown('A'));
  EXPECT_TRUE(keyUp('A'));
  EXPECT_EQ(getKey(), 'A');
  EXPECT_EQ(getChar(), 'a');
  auto ev = events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, INPUT_KEY_DOWN);
  EXPECT_EQ(ev[1].type, INPUT_KEY_UP);
  EXPECT_EQ(ev[0].ch, 'a');
  EXPECT_EQ(ev[1].ch, 'a');
  clear_input();
  EXPECT_FALSE(keyDown('A'));
  EXPECT_FALSE(keyUp('A'));
  EXPECT_EQ(getKey(), 0);
  EXPECT_EQ(getChar(), 0);
}

TEST_F(Input, HoldingAKeyShowsItsBitInTheFirstStepOnly) {
  key(WM_KEYDOWN, 'D');
  EXPECT_TRUE(keyDown('D'));
  clear_input();
  for (int step = 0; step < 2; step++) {
    // The last argument marks a keyboard repeat. It queues another event but leaves the down bit
    // clear, while getKeyState() goes on reporting the held key.
    key(WM_KEYDOWN, 'D', true);
    EXPECT_FALSE(keyDown('D'));
    EXPECT_TRUE(getKeyState('D'));
    auto ev = events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].flags & INPUT_REPEAT, INPUT_REPEAT);
    clear_input();
  }
}

TEST_F(Input, FlagsComeFromTheKeyboardStateAtTheMessage) {
  key(WM_KEYDOWN, VK_SHIFT);
  // Pressing and releasing Caps Lock leaves its toggle on, while Shift has had no release and is
  // still held.
  key(WM_KEYDOWN, VK_CAPITAL);
  key(WM_KEYUP, VK_CAPITAL);
  clear_input();
  key(WM_KEYDOWN, 'B');
  auto ev = events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].flags, INPUT_SHIFT | INPUT_CAPS_LOCK);
  EXPECT_EQ(ev[0].ch, 'b');  // Shift undoes Caps Lock
  send(WM_RBUTTONDOWN, 0, make_lparam(1, 1));
  ev = events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].flags, INPUT_SHIFT | INPUT_CAPS_LOCK | INPUT_RBUTTON);
}

TEST_F(Input, KeyEventsTakeTheStoredMousePosition) {
  send(WM_MOUSEMOVE, 0, make_lparam(321, 123));
  key(WM_KEYDOWN, VK_SPACE);
  auto ev = events();
  // The move queues an event of its own, so the key event is the second.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].x, 321.0f);
  EXPECT_EQ(ev[1].y, 123.0f);
  EXPECT_EQ(ev[1].ch, ' ');
}

TEST_F(Input, MoveOutsideTheBackBufferIsClampedInTheEventAndTheStoredPosition) {
  send(WM_LBUTTONDOWN, 0, make_lparam(10, 10));
  EXPECT_TRUE(fake.captured);
  // With a back buffer 1280 wide, x = 5000 is held at the last column, 1279, and y = -40 at 0.
  send(WM_MOUSEMOVE, 0, make_lparam(5000, -40));
  float x, y;
  getMousePos(&x, &y);
  EXPECT_EQ(x, 1279.0f);
  EXPECT_EQ(y, 0.0f);
  auto ev = events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].x, 1279.0f);
  EXPECT_EQ(ev[1].y, 0.0f);
}

TEST_F(Input, ButtonUpReleasesTheCaptureAndWarpsToTheStoredPosition) {
  send(WM_MOUSEMOVE, 0, make_lparam(200, 300));
  send(WM_LBUTTONDOWN, 0, make_lparam(200, 300));
  // Forgets the calls made by the press, so that the log compared below holds just those of the
  // release.
  fake.log.clear();
  send(WM_LBUTTONUP, 0, make_lparam(900, 900));
  EXPECT_FALSE(fake.captured);
  // The client area starts at (100, 100) on the screen, so the stored (200, 300) becomes (300,
  // 400). The 900, 900 in the release message is not used.
  EXPECT_EQ(fake.log, (std::vector<std::string>{"release capture", "warp 300 400"}));
  auto ev = events();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[2].type, INPUT_MOUSE_UP);
  EXPECT_EQ(ev[2].x, 200.0f);
  EXPECT_EQ(ev[2].y, 300.0f);
  EXPECT_TRUE(keyUp(VK_LBUTTON));
}

TEST_F(Input, DoubleClickSetsTheDownBitAgain) {
  send(WM_LBUTTONDOWN, 0, make_lparam(5, 5));
  send(WM_LBUTTONUP, 0, make_lparam(5, 5));
  // Without this the down bit of the first click would still be set and the checks below would
  // prove nothing.
  clear_input();
  send(WM_LBUTTONDBLCLK, 0, make_lparam(5, 5));
  EXPECT_TRUE(keyDown(VK_LBUTTON));
  EXPECT_EQ(getKey(), VK_LBUTTON);
}

TEST_F(Input, WheelNotchesAddUpWithinAStep) {
  // The signed wheel distance sits in the upper 16 bits, 120 to a notch: 240 is two forwards, -120
  // one back, which leaves 1.
  send(WM_MOUSEWHEEL, uint64_t(uint16_t(240)) << 16, make_lparam(100, 100));
  send(WM_MOUSEWHEEL, uint64_t(uint16_t(-120)) << 16, make_lparam(100, 100));
  EXPECT_EQ(getMouseWheel(), 1);
  clear_input();
  EXPECT_EQ(getMouseWheel(), 0);
}

TEST_F(Input, ClearInputKeepsTheMousePosition) {
  send(WM_MOUSEMOVE, 0, make_lparam(40, 50));
  clear_input();
  float x, y;
  getMousePos(&x, &y);
  EXPECT_EQ(x, 40.0f);
  EXPECT_EQ(y, 50.0f);
}

// Before the warp's own move event arrives the position is already the new
// one, so a caller that recentres the cursor every frame sees each offset once.
TEST_F(Input, SetMousePosMovesTheCursorAndTheStoredPositionAtOnce) {
  send(WM_MOUSEMOVE, 0, make_lparam(40, 50));
  setMousePos(640.9f, 360.2f);
  // The fraction is cut before the client offset is added: 640.9 becomes 640, then 740.
  EXPECT_EQ(fake.cursor.x, 740);
  EXPECT_EQ(fake.cursor.y, 460);
  float x, y;
  getMousePos(&x, &y);
  EXPECT_EQ(x, 640.0f);
  EXPECT_EQ(y, 360.0f);
  setMousePos(5000.0f, -3.0f);  // held inside the back buffer, as move events are
  getMousePos(&x, &y);
  EXPECT_EQ(x, 1279.0f);
  EXPECT_EQ(y, 0.0f);
}

TEST_F(Input, SetMousePosWithAnyFloatStaysDefined) {
  setMousePos(-7.9f, 3.5f);  // towards zero
  // -7.9 is cut to -7, and 100 - 7 = 93; rounding down would give 92.
  EXPECT_EQ(fake.cursor.x, 93);
  EXPECT_EQ(fake.cursor.y, 103);
  setMousePos(1e30f, -1e30f);
  // Converting a float beyond the int range is undefined, so the value is held at 2^30 either way,
  // which leaves room to add the window offset without overflow.
  EXPECT_EQ(fake.cursor.x, 100 + (1 << 30));
  EXPECT_EQ(fake.cursor.y, 100 - (1 << 30));
  setMousePos(std::numeric_limits<float>::quiet_NaN(), 0.0f);
  // Just y is compared: where a NaN x ends up is left open.
  EXPECT_EQ(fake.cursor.y, 100);
}

// No more address space than is in use now, and the heap's free blocks taken:
// every allocation from here on fails.
void use_up_the_heap() {
  long pages = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  // Codes 2 and 3 tell a failed set-up apart from 1, a failed check in the test below.
  if (!statm || fscanf(statm, "%ld", &pages) != 1) exit(2);
  fclose(statm);
  // The first number in statm is the total virtual size in pages, while RLIMIT_AS counts bytes.
  const rlim_t bytes = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE);
  const struct rlimit limit = {bytes, bytes};
  if (setrlimit(RLIMIT_AS, &limit) != 0) exit(3);
  static void* volatile taken;  // kept, or the compiler may drop allocations nobody uses
  // Each size is taken until malloc fails before going one byte smaller, so the small holes left
  // by larger blocks are used up too.
  for (size_t size = 4096; size > 0; size--)
    while ((taken = malloc(size))) {
    }
}

TEST_F(Input, EventPushedWithTheHeapUsedUpIsLostButItsKeyStateIsKept) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ends the process when memory runs out";
#endif
  // This style runs the test in a freshly started process, and the memory limit stays in that
  // child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 if 'A' counts as pressed although getEvent() has nothing to return.
  EXPECT_EXIT(
      {
        // Once through first, so nothing on the way is allocated for the first time.
        push_input_event(INPUT_KEY_DOWN, 'B', 0x30, 0, -1, -1);
        clear_input();
        use_up_the_heap();
        push_input_event(INPUT_KEY_DOWN, 'A', 0x1E, 0, -1, -1);
        InputEvent e;
        exit(keyDown('A') && getKey() == 'A' && !getEvent(&e) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(Input, GetEventOnAnEmptyQueueLeavesTheOutputAlone) {
  InputEvent e;
  // A known pattern, so that clearing or filling e would show in the comparison.
  memset(&e, 0x5A, sizeof(e));
  InputEvent before = e;
  EXPECT_FALSE(getEvent(&e));
  EXPECT_EQ(memcmp(&e, &before, sizeof(e)), 0);
}

TEST_F(Input, KeyQueriesOutsideTheTableAreFalse) {
  for (int vk : {-1, 256, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(keyDown(vk));
    EXPECT_FALSE(keyUp(vk));
    EXPECT_FALSE(getKeyState(vk));
  }
  push_input_event(INPUT_KEY_DOWN, -5, 0, 0, 0, 0);  // no write outside the key bits
  push_input_event(INPUT_KEY_UP, 300, 0, 0, 0, 0);
  // Both events are queued all the same; codes outside the table lose just their key bits.
  EXPECT_EQ(events().size(), 2u);
}

TEST_F(Input, MouseOverNeedsTheCursorOverOurClientArea) {
  fake.cursor = {500, 500};
  process_window_messages();
  EXPECT_TRUE(isMouseOver());
  fake.other_window_on_top = true;
  process_window_messages();
  EXPECT_FALSE(isMouseOver());
  fake.other_window_on_top = false;
  // x = 50 lies left of the client area, which begins at 100.
  fake.cursor = {50, 500};
  process_window_messages();
  EXPECT_FALSE(isMouseOver());
  send(WM_LBUTTONDOWN, 0, make_lparam(1, 1));  // captured
  EXPECT_TRUE(isMouseOver());
}

TEST(KeyName, TableOfNames) {
  const struct {
    int code;
    const char* name;
  } rows[] = {
      {0x41, "A"},     {0x30, "0"},          {0x5A, "Z"},      {0x01, "Left Mouse Button"},
      {0x0D, "Enter"}, {0x28, "Down Arrow"}, {0x6F, "Divide"}, {0x7B, "F12"},
      {0xC0, "Grave"}, {0xDE, "Apostrophe"}, {0x3A, "?"},      {256, "?"},
      {-1, "?"},       {0x6C, "?"},          {0x7C, "?"},
  };
  for (const auto& r : rows) EXPECT_STREQ(getKeyName(r.code), r.name) << r.code;
  int unnamed = 0;
  for (int code = 0; code < 256; code++) unnamed += strcmp(getKeyName(code), "?") == 0;
  // Catches a name lost or added outside the rows above: 154 unnamed codes of 256 leave 102 with a
  // name.
  EXPECT_EQ(unnamed, 154);
}

}  // namespace
