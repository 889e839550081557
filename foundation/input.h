#pragma once
#include "platform/window/window_msg.h"

// Input of one update step: the window procedure turns messages into events
// queued in arrival order and, at the same time, per-step key bits, the mouse
// position and the wheel sum. The main loop clears them after every step.

enum {
  INPUT_KEY_DOWN = 1,
  INPUT_KEY_UP = 2,
  INPUT_MOUSE_DOWN = 3,
  INPUT_MOUSE_UP = 4,
  INPUT_MOUSE_MOVE = 5,
  INPUT_WHEEL = 6,
};

// InputEvent::flags, sampled from the keyboard state when the event is made.
enum {
  INPUT_SHIFT = 0x1,
  INPUT_CTRL = 0x2,
  INPUT_ALT = 0x4,
  INPUT_CAPS_LOCK = 0x8,
  INPUT_SCROLL_LOCK = 0x10,
  INPUT_NUM_LOCK = 0x20,
  INPUT_REPEAT = 0x40,  // auto-repeat on a key down, double click on a button down
  INPUT_LBUTTON = 0x80,
  INPUT_RBUTTON = 0x100,
  INPUT_MBUTTON = 0x200,
};

// Copied by the plug-in: the layout is fixed.
struct InputEvent {
  int type;
  int key;  // virtual key; 1, 2, 4 for the left, right, middle button; 0 for moves and the wheel
  int flags;
  int ch;     // the character of a key event, else 0
  int wheel;  // notches of a wheel event, positive away from the user
  float x;    // client pixels
  float y;
};
static_assert(sizeof(InputEvent) == 28, "InputEvent is shared with the plug-in");

void init_input(plat::WindowHandle window);
// x, y are client coordinates (screen coordinates for the wheel); ignored for key events.
void push_input_event(int type, int key, int scan_code, int flags, int x, int y);
// Clears the key bits, the queue, the last key and character and the wheel sum; the mouse position stays.
void clear_input();
void update_mouse_over();

// Exported queries.
bool getEvent(InputEvent* out);
void getMousePos(float* x, float* y);
void setMousePos(float x, float y);
int getMouseWheel();
bool isMouseOver();
bool getKeyState(int vk);  // down right now
bool keyDown(int vk);      // went down during this step (not by auto-repeat)
bool keyUp(int vk);        // went up during this step
int getKey();
int getChar();
const char* getKeyName(int code);
