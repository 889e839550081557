/*
 * Checks an element's property slots, where an id leads either to a property borrowed from a style
 * or to one the element owns. The bool setters leave a borrowed property as it is and put an owned
 * one in its slot, which later borrowing does not replace. Owned properties also hang on a chain
 * from ownedProps, which survives when the borrowed ones are cleared.
 */
#include "game/guiProperties.h"
#include "gui_fixture.h"

namespace {

struct BoolCase {
  const char* name;
  int id;
  void (*set)(BaseGuiElement*, bool);
};
void PrintTo(const BoolCase& c, std::ostream* os) { *os << c.name; }

const BoolCase bool_cases[] = {
    {"Pressed", GUI_PROP_PRESSED, set_pressed},
    {"Checked", GUI_PROP_CHECKED, set_checked},
    {"Hover", GUI_PROP_HOVER, set_hover},
};

// An empty slot reads as false. The cast is unchecked, so `id` must be that of a bool property.
bool read(BaseGuiElement* e, int id) {
  BaseGuiProperty* p = get_slot_prop(e, id);
  return p && static_cast<GuiProperty<bool>*>(p)->value;
}

class BoolProps : public GuiTree, public testing::WithParamInterface<BoolCase> {};

TEST_P(BoolProps, WritingOverAStylesPropertyMakesAnOwnedOneAndMarksDirty) {
  const BoolCase& c = GetParam();
  TestElement* parent = make("parent");
  TestElement* e = make("e", parent);
  TestElement* child = make("child", e);
  // Start with clear flags, so that a flag set below comes from the setter. It marks the element
  // and its parent, but not the child.
  for (TestElement* x : {parent, e, child}) x->dirty = false;
  GuiProperty<bool> styled(c.id, true);
  set_borrowed_prop(e, &styled);
  EXPECT_TRUE(read(e, c.id));
  EXPECT_FALSE(is_slot_owned(e, c.id));

  c.set(e, false);
  EXPECT_TRUE(styled.value);
  EXPECT_TRUE(is_slot_owned(e, c.id));
  EXPECT_FALSE(read(e, c.id));
  EXPECT_TRUE(e->dirty);
  EXPECT_TRUE(parent->dirty);
  EXPECT_FALSE(child->dirty);

  BaseGuiProperty* own = get_slot_prop(e, c.id);
  c.set(e, true);  // written in place: no second property
  EXPECT_EQ(get_slot_prop(e, c.id), own);
  // The chain holds this one property: it is the head and has no successor.
  EXPECT_EQ(e->ownedProps, own);
  EXPECT_EQ(own->next, nullptr);
  EXPECT_TRUE(read(e, c.id));

  set_borrowed_prop(e, &styled);  // an owned slot is never borrowed over
  EXPECT_EQ(get_slot_prop(e, c.id), own);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoolProps, testing::ValuesIn(bool_cases),
                         [](const testing::TestParamInfo<BoolCase>& i) { return std::string(i.param.name); });

TEST_F(GuiTree, MissingBoolPropertiesReadFalse) {
  TestElement* e = make("e");
  EXPECT_FALSE(get_pressed(e));
  EXPECT_FALSE(get_checked(e));
  EXPECT_EQ(get_slot_prop(e, GUI_PROP_HOVER), nullptr);
}

TEST_F(GuiTree, ClearingBorrowedPropertiesKeepsTheOwnedOnes) {
  TestElement* e = make("e");
  GuiProperty<int> a(0, 1), b(27, 2);
  set_borrowed_prop(e, &a);
  set_borrowed_prop(e, &b);
  add_owned_prop(e, new GuiProperty<int>(5, 3));
  set_checked(e, true);
  clear_borrowed_props(e);
  EXPECT_EQ(get_slot_prop(e, 0), nullptr);
  EXPECT_EQ(get_slot_prop(e, 27), nullptr);
  EXPECT_NE(get_slot_prop(e, 5), nullptr);
  EXPECT_TRUE(get_checked(e));
  // Newest first on the owned chain.
  EXPECT_EQ(e->ownedProps->id, GUI_PROP_CHECKED);
  // set_checked made its property after id 5 was added, so it comes ahead of it.
  EXPECT_EQ(e->ownedProps->next->id, 5);
}

TEST_F(GuiTree, APropertyIdOutsideTheSlotsIsFatal) {
  TestElement* e = make("e");
  GuiProperty<int> past(GUI_PROP_SLOT_COUNT, 1);
  // EXPECT_EXIT runs the statement in a child process, so the element here stays unchanged for the
  // second check.
  EXPECT_EXIT(set_borrowed_prop(e, &past), testing::ExitedWithCode(100), "failed ASSERT\\(id >= 0");
  EXPECT_EXIT(add_owned_prop(e, new GuiProperty<bool>(GUI_PROP_BEHAVIORS, true)), testing::ExitedWithCode(100),
              "guiProperties");
}

}  // namespace
