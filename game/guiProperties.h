#pragma once
#include <cstdint>

// Typed values kept in an element's slots. A slot either borrows a property
// from a style sheet or holds one the element owns (bit 0 of the stored
// pointer set); owned properties always win over sheets.

class BaseGuiElement;

enum : int {
  // A GuiProperty<const char*> whose value lists behaviour names, each
  // NUL-terminated, ended by an empty name; it never goes into a slot.
  GUI_PROP_BEHAVIORS = -1,
  GUI_PROP_PRESSED = 22,
  GUI_PROP_CHECKED = 23,
  GUI_PROP_HOVER = 24,
  GUI_PROP_SLOT_COUNT = 28,
};

// Shared with the plug-in: the layout and the one virtual operation must not change.
class BaseGuiProperty {
 public:
  BaseGuiProperty* next = nullptr;
  int id;

  explicit BaseGuiProperty(int propId) : id(propId) {}
  BaseGuiProperty(const BaseGuiProperty&) = delete;
  BaseGuiProperty& operator=(const BaseGuiProperty&) = delete;
  // Deleting the head of a chain deletes the whole chain.
  virtual ~BaseGuiProperty() { delete next; }
};

template <class T>
class GuiProperty : public BaseGuiProperty {
 public:
  T value;

  GuiProperty(int propId, T v) : BaseGuiProperty(propId), value(v) {}
};

// The property in slot id with the owned bit masked off, or null.
BaseGuiProperty* get_slot_prop(const BaseGuiElement* element, int id);
bool is_slot_owned(const BaseGuiElement* element, int id);

// A missing property reads as false.
bool get_pressed(const BaseGuiElement* element);
bool get_checked(const BaseGuiElement* element);
// Writes the element's own property, making one when the slot is empty or
// borrowed (a style's property is never written), then marks it dirty.
void set_pressed(BaseGuiElement* element, bool value);
void set_checked(BaseGuiElement* element, bool value);
void set_hover(BaseGuiElement* element, bool value);

void clear_borrowed_props(BaseGuiElement* element);
void set_borrowed_prop(BaseGuiElement* element, BaseGuiProperty* property);
void add_owned_prop(BaseGuiElement* element, BaseGuiProperty* property);
// The element and its direct parent must be restyled.
void mark_dirty(BaseGuiElement* element);
