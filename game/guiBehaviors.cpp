/*
 * Maps names to shared handler objects and turns pointer events into pressed, hover and checked
 * changes, then into listener calls. A name must be registered before addBehavior can find it.
 * ButtonBehavior::handle tracks the pointer for the whole family, and the virtual click is where
 * check boxes and radio buttons differ.
 */
#include "game/guiBehaviors.h"
#include <cstring>

static ButtonBehavior button_instance;
static CheckboxBehavior checkbox_instance;
static RadioButtonBehavior radio_button_instance;

ButtonBehavior* button_behavior = &button_instance;
DynArray<GuiBehaviorEntry> gui_behaviors;

static const GuiBehaviorEntry std_behaviors[] = {
    {"solid_box", &gui_hittest_box_handler},
    {"button", &button_instance},
    {"checkbox", &checkbox_instance},
    {"radio_button", &radio_button_instance},
};

// ---- registry ----------------------------------------------------------------

NewGuiEventHandler* get_behavior(const char* name) {
  if (!name) return nullptr;
  for (const GuiBehaviorEntry& e : gui_behaviors)
    if (strcmp(e.name, name) == 0) return e.handler;
  return nullptr;
}

void register_behavior(NewGuiEventHandler* handler, const char* name) {
  if (!handler || !name || get_behavior(name)) return;
  gui_behaviors.push({name, handler});
}

void register_std_behaviors() {
  for (const GuiBehaviorEntry& e : std_behaviors) register_behavior(e.handler, e.name);
}

// Compares name pointers, not text, so a plug-in's string is not read here. An entry pairing such
// a string with a host handler fails the test and is dropped.
static bool is_host_behavior(const GuiBehaviorEntry& entry) {
  for (const GuiBehaviorEntry& e : std_behaviors)
    if (entry.name == e.name && entry.handler == e.handler) return true;
  return false;
}

void drop_plugin_behaviors() {
  int kept = 0;
  // Compacts in place: kept never passes i, so an entry is read before its slot is reused. With
  // host, plug-in, host, entry 2 moves to slot 1 and the size becomes 2.
  for (int i = 0; i < gui_behaviors.count; i++)
    if (is_host_behavior(gui_behaviors[i])) gui_behaviors[kept++] = gui_behaviors[i];
  gui_behaviors.resize(kept);
}

// ---- element operations --------------------------------------------------------

static bool has_handler(const BaseGuiElement* element, const NewGuiEventHandler* handler) {
  for (NewGuiEventHandler* h : element->handlers)
    if (h == handler) return true;
  return false;
}

void GuiElement::addHandler(NewGuiEventHandler* handler) {
  if (!handler || has_handler(this, handler)) return;
  handlers.push(handler);
  handler->attach(this);
  handlerMask |= handler->mask;
}

bool GuiElement::addBehavior(const char* name) {
  NewGuiEventHandler* h = get_behavior(name);
  if (!h) return false;
  addHandler(h);
  return true;
}

// ---- buttons -------------------------------------------------------------------

static const int HELD_BUTTONS = INPUT_LBUTTON | INPUT_RBUTTON;

// Pressed is read before it is cleared, and the release listeners run last so that they find the
// element idle.
static void return_to_idle(GuiElement* element) {
  bool was = get_pressed(element);
  set_pressed(element, false);
  set_hover(element, false);
  if (was) fire_listeners(element->releaseListeners);
}

int ButtonBehavior::handle(NewGuiEvent& event, BaseGuiElement* base, int mode) {
  GuiElement* element = static_cast<GuiElement*>(base);
  // Comes before the enabled test, so a disabled element is idled too, and before the cast, so a
  // reset need not be an input event.
  if (event.type == GUI_EV_RESET) {
    return_to_idle(element);
    return GUI_CONTINUE;  // the reset goes on to the other handlers and elements
  }
  if (!element->isEnabled()) return GUI_CONTINUE;
  const bool was = get_pressed(element);
  NewGuiInputEvent& ev = static_cast<NewGuiInputEvent&>(event);
  switch (event.type) {
    case GUI_EV_ENTER:
      set_pressed(element, (ev.input.flags & HELD_BUTTONS) != 0);
      set_hover(element, true);
      break;
    case GUI_EV_LEAVE:
      set_pressed(element, false);
      set_hover(element, false);
      break;
    case GUI_EV_DOWN: set_pressed(element, true); break;
    case GUI_EV_UP: {
      // With left and right both down, releasing left keeps held true: still pressed, no click.
      // Releasing right then clicks if over.
      bool held = (ev.input.flags & HELD_BUTTONS) != 0;
      bool over = hit_test(element, ev.input.x, ev.input.y) == element;
      set_pressed(element, held);
      set_hover(element, over);
      if (!held && over) click(element, ev);
      break;
    }
    default: break;
  }
  // Only a change from the value on entry is reported, so a second button going down is silent. On
  // a click, the release listeners run after the click and toggle listeners.
  if (get_pressed(element) != was) fire_listeners(was ? element->releaseListeners : element->pressListeners);
  return GUI_HANDLED;
}

// Writing false makes both properties the element's own, so a style no longer supplies them.
void ButtonBehavior::attach(GuiElement* element) {
  set_pressed(element, false);
  set_hover(element, false);
}

void ButtonBehavior::reset(GuiElement* element) { return_to_idle(element); }

void ButtonBehavior::click(GuiElement* element, NewGuiInputEvent& event) {
  fire_listeners(element->clickListeners, element, event.input.key);
  // Read after the click listeners ran, so a change they make to checked is what gets reported.
  fire_listeners(element->toggleListeners, get_checked(element));
}

// ---- check boxes and radio buttons ---------------------------------------------------

void CheckboxBehavior::attach(GuiElement* element) {
  ButtonBehavior::attach(element);
  set_checked(element, get_checked(element));  // a value from a style becomes the element's own
}

void CheckboxBehavior::click(GuiElement* element, NewGuiInputEvent& event) {
  bool checked = !get_checked(element);
  // Stored before anyone is told. From unchecked, the order is change(true), click, toggle(true).
  set_checked(element, checked);
  fire_listeners(element->changeListeners, checked);
  ButtonBehavior::click(element, event);
}

void RadioButtonBehavior::attach(GuiElement* element) {
  ButtonBehavior::attach(element);
  set_checked(element, get_checked(element));
}

void RadioButtonBehavior::click(GuiElement* element, NewGuiInputEvent& event) {
  // The group is the parent's direct children carrying this shared handler. Without a parent,
  // checked stays as it is and only click and toggle fire.
  if (BaseGuiElement* parent = element->parent) {
    // The whole group is set before the first change listener runs, so listeners see the finished
    // state.
    for (BaseGuiElement* child : parent->children)
      if (has_handler(child, this)) set_checked(child, child == element);
    // By index: a listener may change the children.
    for (int i = 0; i < parent->children.count; i++) {
      BaseGuiElement* child = parent->children[i];
      if (has_handler(child, this)) fire_listeners(child->changeListeners, get_checked(child));
    }
  }
  ButtonBehavior::click(element, event);
}
