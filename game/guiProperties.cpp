/*
 * Stores properties in an element's slots and marks in the pointer itself whether the element owns
 * them. Borrowing and clearing leave owned slots alone, so a value set on the element outlasts a
 * restyle. The bool setters create the owned property on first use and write it in place
 * afterwards.
 */
#include "game/guiProperties.h"
#include "foundation/debug.h"
#include "game/guiElement.h"

// Free for use as a flag because a property holds pointers and is aligned to more than one byte.
// Mask it off before following a slot.
static const uintptr_t OWNED_BIT = 1;

// Ids are checked on the way in: a stray id would write over the fields
// around the slots.
static void check_slot_id(int id) { ASSERT(id >= 0 && id < GUI_PROP_SLOT_COUNT); }

static uintptr_t slot_bits(const BaseGuiElement* element, int id) {
  check_slot_id(id);
  return reinterpret_cast<uintptr_t>(element->props[id]);
}

BaseGuiProperty* get_slot_prop(const BaseGuiElement* element, int id) {
  return reinterpret_cast<BaseGuiProperty*>(slot_bits(element, id) & ~OWNED_BIT);
}

bool is_slot_owned(const BaseGuiElement* element, int id) { return (slot_bits(element, id) & OWNED_BIT) != 0; }

static bool get_bool_prop(const BaseGuiElement* element, int id) {
  BaseGuiProperty* p = get_slot_prop(element, id);
  return p && static_cast<GuiProperty<bool>*>(p)->value;
}

static void set_bool_prop(BaseGuiElement* element, int id, bool value) {
  if (is_slot_owned(element, id))
    static_cast<GuiProperty<bool>*>(get_slot_prop(element, id))->value = value;
  else
    add_owned_prop(element, new GuiProperty<bool>(id, value));
  // Done even when the value is unchanged.
  mark_dirty(element);
}

bool get_pressed(const BaseGuiElement* element) { return get_bool_prop(element, GUI_PROP_PRESSED); }
bool get_checked(const BaseGuiElement* element) { return get_bool_prop(element, GUI_PROP_CHECKED); }
void set_pressed(BaseGuiElement* element, bool value) { set_bool_prop(element, GUI_PROP_PRESSED, value); }
void set_checked(BaseGuiElement* element, bool value) { set_bool_prop(element, GUI_PROP_CHECKED, value); }
void set_hover(BaseGuiElement* element, bool value) { set_bool_prop(element, GUI_PROP_HOVER, value); }

void clear_borrowed_props(BaseGuiElement* element) {
  for (int id = 0; id < GUI_PROP_SLOT_COUNT; id++)
    if (!is_slot_owned(element, id)) element->props[id] = nullptr;
}

void set_borrowed_prop(BaseGuiElement* element, BaseGuiProperty* property) {
  // The id is range-checked inside is_slot_owned. A later sheet's property replaces an earlier
  // borrowed one.
  if (!is_slot_owned(element, property->id)) element->props[property->id] = property;
}

void add_owned_prop(BaseGuiElement* element, BaseGuiProperty* property) {
  check_slot_id(property->id);
  // The element's destructor deletes this chain, so the property must come from new and be in no
  // other chain. One it displaces from the slot stays chained until then.
  property->next = element->ownedProps;
  element->ownedProps = property;
  element->props[property->id] = reinterpret_cast<BaseGuiProperty*>(reinterpret_cast<uintptr_t>(property) | OWNED_BIT);
}

void mark_dirty(BaseGuiElement* element) {
  element->dirty = true;
  // Goes up one level only: for root > panel > button, a change to the button leaves root's flag
  // alone.
  if (element->parent) element->parent->dirty = true;
}
