#pragma once
#include "foundation/input.h"
#include "game/guiElement.h"

// Events, their routing through an element tree, and the hit test.

// Event types; a handler's mask is an OR of them.
enum : int {
  GUI_EV_HITTEST = 2,
  GUI_EV_KEY = 4,     // key down or key up
  GUI_EV_ENTER = 16,  // the pointer entered the element
  GUI_EV_LEAVE = 32,  // the pointer left the element
  GUI_EV_UP = 64,     // mouse button released
  GUI_EV_DOWN = 128,  // mouse button pressed
  GUI_EV_MOVE = 256,
  GUI_EV_WHEEL = 512,
  GUI_EV_RESET = 1024,  // back to the idle state; sent only by the plug-in
};

// Handler results.
enum : int {
  GUI_CONTINUE = 0,      // not handled, go on
  GUI_HANDLED = 1,       // stop
  GUI_SKIP_SUBTREE = 2,  // in a broadcast: do not visit this element's children
};

// Traversal modes of send_event, passed on to every handler.
enum : int {
  GUI_MODE_CAPTURE = 0,    // from stop (or the root) down to the element
  GUI_MODE_BUBBLE = 1,     // from the element up to stop (or the root)
  GUI_MODE_TARGET = 2,     // the element alone
  GUI_MODE_BROADCAST = 3,  // the element's subtree, pre-order
};

class NewGuiEvent {
 public:
  int type;  // exactly one GUI_EV_ bit

  explicit NewGuiEvent(int eventType) : type(eventType) {}
  virtual ~NewGuiEvent() = default;
};

class NewGuiHittestEvent : public NewGuiEvent {
 public:
  float x, y;
  BaseGuiElement* result = nullptr;  // null until an element is hit

  NewGuiHittestEvent(float px, float py) : NewGuiEvent(GUI_EV_HITTEST), x(px), y(py) {}
};

class NewGuiInputEvent : public NewGuiEvent {
 public:
  InputEvent input = {};

  NewGuiInputEvent() : NewGuiEvent(GUI_EV_KEY) {}
};

// The element's handlers whose mask holds the event's type, in order, until one answers non-zero.
int dispatch_to_handlers(BaseGuiElement* element, NewGuiEvent& event, int mode);
// Exported. Routes the event in one of the four modes; the first non-zero
// answer ends the walk and is returned.
int send_event(NewGuiEvent& event, BaseGuiElement* element, int mode, BaseGuiElement* stop);
// Exported. The deepest, first-in-order element under (x, y) in a subtree
// whose top carries the hit-test handler, or null.
BaseGuiElement* hit_test(BaseGuiElement* root, float x, float y);

// Makes an element's rectangle solid to the hit test: its visible subtree is
// searched first, then the element itself.
class NewGuiHittestHandler : public NewGuiEventHandler {
 public:
  constexpr NewGuiHittestHandler() : NewGuiEventHandler(GUI_EV_HITTEST) {}
  int handle(NewGuiEvent& event, BaseGuiElement* element, int mode) override;
  void attach(GuiElement* element) override {}
  void reset(GuiElement* element) override {}
  // left < x <= right and top < y <= bottom; false with a NaN.
  virtual bool contains(BaseGuiElement* element, float x, float y);
};

extern NewGuiHittestHandler gui_hittest_box_handler;  // exported; the behaviour "solid_box"
