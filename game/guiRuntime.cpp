#include "game/guiRuntime.h"
#include "foundation/debug.h"
#include "foundation/window.h"

void BaseGuiScreen::restyle() {
  if (style && root) style->restyle(root, false);
  if (root) root->layout(0.0f, 0.0f, float(d3d_wd), float(d3d_ht), float(d3d_ht) * 0.001f);
}

static int gui_type_of_input(int kind) {
  switch (kind) {
    case INPUT_KEY_DOWN:
    case INPUT_KEY_UP: return GUI_EV_KEY;
    case INPUT_MOUSE_DOWN: return GUI_EV_DOWN;
    case INPUT_MOUSE_UP: return GUI_EV_UP;
    case INPUT_MOUSE_MOVE: return GUI_EV_MOVE;
    case INPUT_WHEEL: return GUI_EV_WHEEL;
    default: ASSERT_AT(275, !"unknown input event type");
  }
}

void BaseGuiScreen::processInputEvent(NewGuiInputEvent& event, GuiElement* target) {
  if (event.input.type == INPUT_MOUSE_DOWN) captured = target;
  event.type = gui_type_of_input(event.input.type);
  if (target) dispatch_to_handlers(target, event, GUI_MODE_TARGET);
}

static void send_to(NewGuiInputEvent& event, int type, GuiElement* element) {
  event.type = type;
  send_event(event, element, GUI_MODE_TARGET, nullptr);
}

void BaseGuiScreen::processInput() {
  NewGuiInputEvent event;
  while (getEvent(&event.input)) {
    GuiElement* to;
    if (GuiElement* c = captured) {
      // The buttons as they were when this event was made, not as they are
      // now: with several events queued in one step the live state has
      // already moved on, and a press, drag and release within one step
      // would end the capture too early and send the release elsewhere.
      if (!(event.input.flags & (INPUT_LBUTTON | INPUT_RBUTTON))) {
        captured = nullptr;
      } else {
        GuiElement* h = static_cast<GuiElement*>(hit_test(root, event.input.x, event.input.y));
        if (h != hover) {
          if (hover) send_to(event, GUI_EV_LEAVE, hover);
          hover = nullptr;
          if (h == c) {
            hover = h;
            send_to(event, GUI_EV_ENTER, h);
          }
        }
      }
      to = c;
    } else {
      if (!root) continue;
      GuiElement* h = static_cast<GuiElement*>(hit_test(root, event.input.x, event.input.y));
      if (h != hover) {
        if (hover) send_to(event, GUI_EV_LEAVE, hover);
        hover = h;
        if (h) send_to(event, GUI_EV_ENTER, h);
      }
      to = h;
    }
    processInputEvent(event, to);
  }
}
