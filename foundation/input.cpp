/*
 * Turns window input into two views of the same data: a linked queue that getEvent drains in
 * order, and polled state such as key bits, mouse position and wheel sum. push_input_event feeds
 * both, and clear_input drops unread events and the per-step state but keeps the mouse position.
 * init_input has to come first, because the coordinate conversions use the window it stores. The
 * shared state has no locking, so calls from different threads must not overlap.
 */
#include "foundation/input.h"
#include <xmmintrin.h>
#include <cstring>
#include "foundation/heap.h"
#include "foundation/window.h"
#include "platform/window/to_ascii.h"

using namespace plat;

struct InputNode {
  InputEvent event;
  InputNode* next;
};

static InputNode* queue_head = nullptr;
static InputNode* queue_tail = nullptr;
// Both bits can be set together, so a tap that starts and ends between two clears still shows as
// down and up.
static unsigned char key_bits[256];  // bit 0 went down, bit 1 went up
static float mouse_x = 0.0f;
static float mouse_y = 0.0f;
static int wheel_sum = 0;
static int last_key = 0;
static int last_char = 0;
static bool mouse_over = false;
static bool captured = false;
static plat::WindowHandle input_window = nullptr;

static bool in_key_table(int vk) { return unsigned(vk) < 256u; }

// Truncation towards zero for any float, NaN included: the value is first held
// within +-2^30, so adding a window offset to the result cannot overflow.
static int truncate_to_int(float v) {
  // NaN fails the first comparison and becomes the limit, so it comes out as 2^30.
  const float limit = 1073741824.0f;
  v = v < limit ? v : limit;
  v = v > -limit ? v : -limit;
  return _mm_cvttss_si32(_mm_set_ss(v));
}

// Holds v within 0..size-1: with size 1280, 1500 gives 1279. With size 0 the upper limit is -1 and
// the result is still 0.
static float clamp_to(float v, int size) {
  float hi = float(size - 1);
  v = v < hi ? v : hi;
  return v < 0.0f ? 0.0f : v;
}

void init_input(plat::WindowHandle window) {
  input_window = window;
  Point p = {0, 0};
  get_cursor_pos(p);
  screen_to_client(window, p);
  mouse_x = float(p.x);
  mouse_y = float(p.y);
  memset(key_bits, 0, sizeof(key_bits));
}

static int character_of(int key, int scan_code, const uint8_t* state) {
  uint16_t ch = 0;
  // Only a result of exactly one character counts; none or several give 0.
  return in_key_table(key) && to_ascii(key, scan_code, state, &ch) == 1 ? ch : 0;
}

// The high bit means the key is held, the low bit that a lock is switched on, so Caps Lock counts
// by its toggle and Shift by being pressed.
static int state_flags(const uint8_t* s) {
  return ((s[VK_SHIFT] & 0x80) ? INPUT_SHIFT : 0) | ((s[VK_CONTROL] & 0x80) ? INPUT_CTRL : 0) |
         ((s[VK_MENU] & 0x80) ? INPUT_ALT : 0) | ((s[VK_CAPITAL] & 0x01) ? INPUT_CAPS_LOCK : 0) |
         ((s[VK_SCROLL] & 0x01) ? INPUT_SCROLL_LOCK : 0) | ((s[VK_NUMLOCK] & 0x01) ? INPUT_NUM_LOCK : 0) |
         ((s[VK_LBUTTON] & 0x80) ? INPUT_LBUTTON : 0) | ((s[VK_RBUTTON] & 0x80) ? INPUT_RBUTTON : 0) |
         ((s[VK_MBUTTON] & 0x80) ? INPUT_MBUTTON : 0);
}

// The meaning of key depends on type: a key or button code, or the wheel amount for INPUT_WHEEL.
// The switch settles what is special to the type, then the event is queued, and the polled state
// is updated last.
void push_input_event(int type, int key, int scan_code, int flags, int x, int y) {
  InputEvent e;
  uint8_t state[256];
  get_keyboard_state(state);
  e.type = type;
  e.key = key;
  e.ch = 0;
  e.wheel = 0;
  float px = float(x), py = float(y);

  switch (type) {
    case INPUT_KEY_DOWN:
      // Auto-repeat sets no bit, so keyDown reports only the first press, while the repeated event
      // is still queued with its character.
      if (!(flags & INPUT_REPEAT) && in_key_table(key)) key_bits[key] |= 1;
      e.ch = character_of(key, scan_code, state);
      break;
    case INPUT_KEY_UP:
      if (in_key_table(key)) key_bits[key] |= 2;
      e.ch = character_of(key, scan_code, state);
      break;
    case INPUT_WHEEL: {
      e.key = 0;
      e.wheel = key;
      // Wheel positions arrive in screen coordinates, unlike those of the other mouse events.
      Point p = {x, y};
      screen_to_client(input_window, p);
      px = float(p.x);
      py = float(p.y);
      break;
    }
    case INPUT_MOUSE_DOWN:
      if (in_key_table(key)) key_bits[key] |= 1;
      // Capture keeps mouse messages coming to this window while a drag leaves it.
      set_capture(input_window);
      captured = true;
      break;
    case INPUT_MOUSE_UP: {
      if (in_key_table(key)) key_bits[key] |= 2;
      release_capture();
      // The cursor goes back to the stored position and the event reports that place, not x and y.
      // After a drag to 1500 in a 1280 wide window, both are at 1279.
      Point p = {truncate_to_int(mouse_x), truncate_to_int(mouse_y)};
      client_to_screen(input_window, p);
      set_cursor_pos(p.x, p.y);
      px = mouse_x;
      py = mouse_y;
      captured = false;
      break;
    }
    default: break;
  }
  e.flags = flags | state_flags(state);
  if (type == INPUT_KEY_DOWN || type == INPUT_KEY_UP) {
    // Key events ignore x and y and carry the stored mouse position.
    e.x = mouse_x;
    e.y = mouse_y;
  } else {
    e.x = clamp_to(px, d3d_wd);
    e.y = clamp_to(py, d3d_ht);
  }

  // Out of memory the event is lost; the key and mouse state still follow it.
  if (InputNode* node = static_cast<InputNode*>(dlmalloc(sizeof(InputNode)))) {
    node->event = e;
    node->next = nullptr;
    if (queue_tail)
      queue_tail->next = node;
    else
      queue_head = node;
    queue_tail = node;
  }

  // A mouse button also becomes the last key, with character 0.
  if (type == INPUT_KEY_DOWN || type == INPUT_MOUSE_DOWN) {
    last_key = e.key;
    last_char = e.ch;
  } else if (type == INPUT_MOUSE_MOVE) {
    mouse_x = e.x;
    mouse_y = e.y;
  } else if (type == INPUT_WHEEL) {
    wheel_sum += e.wheel;
  }
}

void clear_input() {
  memset(key_bits, 0, sizeof(key_bits));
  while (queue_head) {
    InputNode* next = queue_head->next;
    dlfree(queue_head);
    queue_head = next;
  }
  // Without this the next push would write through a freed node.
  queue_tail = nullptr;
  last_key = 0;
  last_char = 0;
  wheel_sum = 0;
}

void update_mouse_over() {
  // During a drag or in fullscreen the mouse counts as over the window wherever the cursor is.
  if (captured || isFullscreen) {
    mouse_over = true;
    return;
  }
  Point cursor = {0, 0}, origin = {0, 0};
  Rect client;
  if (!get_cursor_pos(cursor) || !get_client_rect(input_window, client) || !client_to_screen(input_window, origin)) {
    mouse_over = false;
    return;
  }
  // The right and bottom edges are outside: an origin of 100 and a width of 1280 cover 100 to
  // 1379.
  bool inside = cursor.x >= origin.x && cursor.y >= origin.y && cursor.x < origin.x + client.right &&
                cursor.y < origin.y + client.bottom;
  // The second test rules out a spot covered by another window.
  mouse_over = inside && window_from_point(cursor) == input_window;
}

// Hands over the oldest event and frees its node; on an empty queue it returns false and leaves
// out untouched.
bool getEvent(InputEvent* out) {
  if (!queue_head) return false;
  InputNode* node = queue_head;
  *out = node->event;
  queue_head = node->next;
  if (!queue_head) queue_tail = nullptr;
  dlfree(node);
  return true;
}

void getMousePos(float* x, float* y) {
  *x = mouse_x;
  *y = mouse_y;
}

// The stored position moves with the cursor at once: the warp's own move
// event may arrive frames later, and until then callers must not see the
// position from before the warp again.
void setMousePos(float x, float y) {
  // The fraction is cut first, so the stored position is a whole pixel, as the cursor's is.
  Point p = {truncate_to_int(x), truncate_to_int(y)};
  mouse_x = clamp_to(float(p.x), d3d_wd);
  mouse_y = clamp_to(float(p.y), d3d_ht);
  client_to_screen(input_window, p);
  set_cursor_pos(p.x, p.y);
}

int getMouseWheel() { return wheel_sum; }

bool isMouseOver() { return mouse_over; }

// A negative value has the held bit set. This asks the platform, so unlike keyDown it stays true
// while the key is held and is unaffected by clear_input.
bool getKeyState(int vk) { return get_key_state(vk) < 0; }

bool keyDown(int vk) { return in_key_table(vk) && (key_bits[vk] & 1); }

bool keyUp(int vk) { return in_key_table(vk) && (key_bits[vk] & 2); }

int getKey() { return last_key; }

int getChar() { return last_char; }

// The names of the keys a player can bind; "?" for the rest.
struct KeyNameTable {
  const char* names[256];
  // names points into this member, so a copied table would still refer to the original's strings.
  char single[36][2];  // "0".."9", "A".."Z"

  KeyNameTable() {
    for (const char*& n : names) n = "?";
    static const struct {
      int code;
      const char* name;
    } named[] = {
        {0x01, "Left Mouse Button"},
        {0x02, "Right Mouse Button"},
        {0x04, "Middle Mouse Button"},
        {0x08, "Backspace"},
        {0x09, "Tab"},
        {0x0D, "Enter"},
        {0x10, "Shift"},
        {0x11, "Ctrl"},
        {0x12, "Alt"},
        {0x13, "Pause"},
        {0x14, "Caps Lock"},
        {0x1B, "Escape"},
        {0x20, "Space"},
        {0x21, "Page Up"},
        {0x22, "Page Down"},
        {0x23, "End"},
        {0x24, "Home"},
        {0x25, "Left Arrow"},
        {0x26, "Up Arrow"},
        {0x27, "Right Arrow"},
        {0x28, "Down Arrow"},
        {0x2D, "Insert"},
        {0x2E, "Delete"},
        {0x5B, "Left Win"},
        {0x5C, "Right Win"},
        {0x5D, "Application"},
        {0x60, "NumPad 0"},
        {0x61, "NumPad 1"},
        {0x62, "NumPad 2"},
        {0x63, "NumPad 3"},
        {0x64, "NumPad 4"},
        {0x65, "NumPad 5"},
        {0x66, "NumPad 6"},
        {0x67, "NumPad 7"},
        {0x68, "NumPad 8"},
        {0x69, "NumPad 9"},
        {0x6A, "Multiply"},
        {0x6B, "Add"},
        {0x6D, "Subtract"},
        {0x6E, "Decimal"},
        {0x6F, "Divide"},
        {0x70, "F1"},
        {0x71, "F2"},
        {0x72, "F3"},
        {0x73, "F4"},
        {0x74, "F5"},
        {0x75, "F6"},
        {0x76, "F7"},
        {0x77, "F8"},
        {0x78, "F9"},
        {0x79, "F10"},
        {0x7A, "F11"},
        {0x7B, "F12"},
        {0x90, "Num Lock"},
        {0x91, "Scroll Lock"},
        {0xBA, "Semicolon"},
        {0xBB, "Equals"},
        {0xBC, "Comma"},
        {0xBD, "Minus"},
        {0xBE, "Period"},
        {0xBF, "Slash"},
        {0xC0, "Grave"},
        {0xDB, "Left bracket"},
        {0xDC, "Backslash"},
        {0xDD, "Right bracket"},
        {0xDE, "Apostrophe"},
    };
    for (const auto& n : named) names[n.code] = n.name;
    for (int i = 0; i < 36; i++) {
      // Index 9 gives '9', 10 gives 'A' and 35 gives 'Z'; the characters double as key codes.
      int code = i < 10 ? '0' + i : 'A' + i - 10;
      single[i][0] = char(code);
      single[i][1] = 0;
      names[code] = single[i];
    }
  }
};

const char* getKeyName(int code) {
  // Built on the first call and kept for the run, so returned names stay valid.
  static const KeyNameTable table;
  // A negative code turns into a large unsigned number and also gives "?".
  return unsigned(code) < 256u ? table.names[code] : "?";
}
