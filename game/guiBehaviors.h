#pragma once
#include "foundation/dynArray.h"
#include "game/guiEvents.h"

// Behaviours: shared handlers that give an element a standard reaction. Their
// state is the element's pressed, hover and checked properties; what they
// report goes to the element's listener lists.

// The mask shared by the push-button family.
constexpr int GUI_BUTTON_EVENTS = GUI_EV_ENTER | GUI_EV_LEAVE | GUI_EV_UP | GUI_EV_DOWN | GUI_EV_RESET;

// (pressed, hover): idle, hovered, pressed-over. A click is the release of the
// last held left or right button over the element itself (not a child), so the
// element must also carry the hit-test behaviour.
class ButtonBehavior : public NewGuiEventHandler {
 public:
  constexpr ButtonBehavior() : NewGuiEventHandler(GUI_BUTTON_EVENTS) {}
  int handle(NewGuiEvent& event, BaseGuiElement* element, int mode) override;
  void attach(GuiElement* element) override;
  void reset(GuiElement* element) override;
  // The click listeners, then the toggle listeners with the checked value.
  virtual void click(GuiElement* element, NewGuiInputEvent& event);
};

// A click flips checked and tells the change listeners first.
class CheckboxBehavior : public ButtonBehavior {
 public:
  void attach(GuiElement* element) override;
  void click(GuiElement* element, NewGuiInputEvent& event) override;
};

// A click checks the element and unchecks the siblings carrying the same
// behaviour; every member of the group is told.
class RadioButtonBehavior : public ButtonBehavior {
 public:
  void attach(GuiElement* element) override;
  void click(GuiElement* element, NewGuiInputEvent& event) override;
};

extern ButtonBehavior* button_behavior;  // exported

// The registry. The name pointer is kept, not the text: what the plug-in
// registers must stay valid while registered.
struct GuiBehaviorEntry {
  const char* name;
  NewGuiEventHandler* handler;
};
extern DynArray<GuiBehaviorEntry> gui_behaviors;

// Exported. The first registration of a name wins; later ones are ignored.
void register_behavior(NewGuiEventHandler* handler, const char* name);
// Exported. Exact, case-sensitive match; null when none.
NewGuiEventHandler* get_behavior(const char* name);
// Exported: "solid_box", "button", "checkbox", "radio_button".
void register_std_behaviors();
// Called when the plug-in is unbound: keeps only the host's own entries, so
// no name or handler of an unloaded library is looked at again.
void drop_plugin_behaviors();
