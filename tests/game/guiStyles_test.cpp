/*
 * Checks how a style puts sheet properties into the slots of GUI elements. A sheet pairs a
 * selector with a chain of properties; a restyle asks the selectors about an element, then fills
 * its slots with borrowed pointers to the winning properties and attaches handlers for behaviour
 * lists. The tests build small trees with make, add sheets, restyle and read the slots back. The
 * style deletes its selectors and properties, so what is passed to addSheet comes from new.
 */
#include "game/guiStyles.h"
#include "gui_fixture.h"

namespace {

// Matches elements by name; counts its calls and its destruction.
class NameSelector : public GuiSelector {
 public:
  std::string name;
  int prio;
  int* matches;
  int* destroyed;

  NameSelector(std::string n, int p, int* matchCount = nullptr, int* destroyCount = nullptr)
      : name(std::move(n)), prio(p), matches(matchCount), destroyed(destroyCount) {}
  ~NameSelector() override {
    if (destroyed) ++*destroyed;
  }
  bool match(GuiElement* e) override {
    if (matches) ++*matches;
    return name == "*" || static_cast<TestElement*>(e)->name == name;
  }
  int priority() override { return prio; }
};

class CountedProp : public GuiProperty<int> {
 public:
  int* destroyed;
  CountedProp(int id, int v, int* d) : GuiProperty<int>(id, v), destroyed(d) {}
  ~CountedProp() override { ++*destroyed; }
};

// Links the properties in the given order: tail is the address of the pointer to fill next, first
// head, then the next field of the property just placed. An empty list gives null.
BaseGuiProperty* chain(std::initializer_list<BaseGuiProperty*> props) {
  BaseGuiProperty* head = nullptr;
  BaseGuiProperty** tail = &head;
  for (BaseGuiProperty* p : props) {
    *tail = p;
    tail = &p->next;
  }
  return head;
}

BaseGuiProperty* behaviors(const char* names) { return new GuiProperty<const char*>(GUI_PROP_BEHAVIORS, names); }
BaseGuiProperty* number(int id, int v) { return new GuiProperty<int>(id, v); }
// An empty slot reads as -1, so a sheet value of -1 could not be told from no value. The cast is
// unchecked and the slot must hold an int property.
int value_of(BaseGuiElement* e, int id) {
  BaseGuiProperty* p = get_slot_prop(e, id);
  return p ? static_cast<GuiProperty<int>*>(p)->value : -1;
}

class Styles : public GuiTree {
 protected:
  GuiStyle style;
};

struct PriorityCase {
  const char* name;
  int priorityA, priorityB;  // A is added first; A sets id 3 to 1, B to 2
  int expected;
};
void PrintTo(const PriorityCase& c, std::ostream* os) { *os << c.name; }

const PriorityCase priority_cases[] = {
    {"HigherFirstWins", 5, 1, 1},
    {"EqualLaterWins", 1, 1, 2},
    {"HigherLaterWins", 1, 5, 2},
    {"NegativeLoses", -3, 0, 2},
};

class StylePriority : public Styles, public testing::WithParamInterface<PriorityCase> {};

TEST_P(StylePriority, TheHighestPriorityThenTheLastAddedWins) {
  const PriorityCase& c = GetParam();
  TestElement* e = make("e");
  style.addSheet(new NameSelector("e", c.priorityA), number(3, 1));
  style.addSheet(new NameSelector("*", c.priorityB), number(3, 2));
  style.restyle(e, false);
  EXPECT_EQ(value_of(e, 3), c.expected);
  EXPECT_FALSE(is_slot_owned(e, 3));
}

INSTANTIATE_TEST_SUITE_P(Cases, StylePriority, testing::ValuesIn(priority_cases),
                         [](const testing::TestParamInfo<PriorityCase>& i) { return std::string(i.param.name); });

TEST_F(Styles, WithinOneChainTheLaterPropertyWins) {
  TestElement* e = make("e");
  style.addSheet(new NameSelector("e", 0), chain({number(3, 1), number(4, 7), number(3, 9)}));
  style.restyle(e, true);
  EXPECT_EQ(value_of(e, 3), 9);
  EXPECT_EQ(value_of(e, 4), 7);
}

TEST_F(Styles, OwnedPropertiesSurviveBorrowedOnesAreRefilled) {
  TestElement* e = make("e");
  auto* sel = new NameSelector("e", 0);
  // The sheet also offers hover, but set_hover gives the element a property of its own, and a
  // sheet must not replace that one.
  style.addSheet(sel, chain({number(GUI_PROP_HOVER, 5), number(2, 6)}));
  set_hover(e, true);
  style.restyle(e, true);
  EXPECT_TRUE(is_slot_owned(e, GUI_PROP_HOVER));
  EXPECT_EQ(value_of(e, 2), 6);
  sel->name = "nobody";  // the sheet stops matching: its borrowed slot empties
  style.restyle(e, true);
  EXPECT_EQ(get_slot_prop(e, 2), nullptr);
  // Reading a bool is right only while the element's own property is in the slot, since the
  // sheet's hover value is an int.
  EXPECT_TRUE(static_cast<GuiProperty<bool>*>(get_slot_prop(e, GUI_PROP_HOVER))->value);
}

TEST_F(Styles, ACleanTreeAsksNoSelectorADirtyElementForcesItsSubtree) {
  int matches = 0;
  TestElement* root = make("root");
  TestElement* a = make("a", root);
  TestElement* a1 = make("a1", a);
  TestElement* b = make("b", root);
  style.addSheet(new NameSelector("*", 0, &matches), number(1, 1));
  style.restyle(root, false);
  EXPECT_EQ(matches, 4);
  matches = 0;
  style.restyle(root, false);
  EXPECT_EQ(matches, 0);
  // Only a is marked, so the walk has to pass through the clean root to find it, without asking
  // the selector about root or b.
  a->dirty = true;
  style.restyle(root, false);
  EXPECT_EQ(matches, 2);  // a and a1
  for (TestElement* e : {root, a, a1, b}) EXPECT_FALSE(e->dirty) << e->name;
}

TEST_F(Styles, BehaviourListsAttachEachHandlerOnceAndLeaveTheElementDirty) {
  register_std_behaviors();
  TestElement* parent = make("parent");
  TestElement* e = make("e", parent);
  // Each name ends in a zero and an empty name closes the list, which the literal's own terminator
  // supplies. The unknown name and the second button add no handler, and a null list is accepted,
  // which leaves two handlers.
  style.addSheet(new NameSelector("e", 0),
                 chain({behaviors("solid_box\0button\0unknown\0button\0"), behaviors(nullptr)}));
  style.restyle(parent, false);
  ASSERT_EQ(e->handlers.count, 2);
  EXPECT_EQ(e->handlers[0], &gui_hittest_box_handler);
  EXPECT_EQ(e->handlers[1], button_behavior);
  EXPECT_EQ(e->handlerMask, GUI_EV_HITTEST | GUI_BUTTON_EVENTS);
  // The button's attach wrote owned properties, so both are visited again.
  EXPECT_TRUE(e->dirty);
  EXPECT_TRUE(parent->dirty);
  style.restyle(parent, false);
  EXPECT_FALSE(e->dirty);
  EXPECT_EQ(e->handlers.count, 2);
}

TEST_F(Styles, HandlersStayWhenTheirSheetStopsMatching) {
  register_std_behaviors();
  TestElement* e = make("e");
  auto* sel = new NameSelector("e", 0);
  style.addSheet(sel, behaviors("solid_box\0"));
  style.restyle(e, true);
  sel->name = "nobody";
  style.restyle(e, true);
  EXPECT_EQ(e->handlers.count, 1);
}

// A selector that restyles another tree from inside match: the walk around it
// must keep its own matches.
class ReentrantSelector : public NameSelector {
 public:
  GuiStyle* style;
  GuiElement* other;
  ReentrantSelector(GuiStyle* s, GuiElement* o) : NameSelector("e", 0), style(s), other(o) {}
  bool match(GuiElement* e) override {
    if (other) {
      GuiElement* o = other;
      // Cleared before the nested restyle, because that walk calls this same match for the other
      // element and would otherwise recurse without end.
      other = nullptr;
      style->restyle(o, true);
    }
    return NameSelector::match(e);
  }
};

TEST_F(Styles, ARestyleFromInsideAMatchLeavesTheOuterOneIntact) {
  TestElement* e = make("e");
  TestElement* f = make("f");
  style.addSheet(new NameSelector("e", 1), number(5, 1));
  style.addSheet(new ReentrantSelector(&style, f), number(5, 2));
  style.addSheet(new NameSelector("*", 2), number(6, 3));
  // For e the sheet of priority 1 beats the reentrant one of priority 0, so slot 5 holds 1. For f
  // only the "*" sheet matches, so slot 5 stays empty and slot 6 holds 3.
  style.restyle(e, true);
  EXPECT_EQ(value_of(e, 5), 1);
  EXPECT_EQ(value_of(e, 6), 3);
  EXPECT_EQ(value_of(f, 5), -1);
  EXPECT_EQ(value_of(f, 6), 3);
}

TEST_F(Styles, ClearingDestroysSelectorsAndWholeChains) {
  int selectors = 0, props = 0;
  style.addSheet(new NameSelector("e", 0, nullptr, &selectors),
                 chain({new CountedProp(1, 1, &props), new CountedProp(2, 2, &props)}));
  style.addSheet(new NameSelector("f", 0, nullptr, &selectors), new CountedProp(1, 3, &props));
  style.clear();
  EXPECT_EQ(style.sheets.count, 0);
  EXPECT_EQ(selectors, 2);
  EXPECT_EQ(props, 3);
}

// addSheet accepts the bad id and the check fires in restyle, which is why only that call is
// inside the exit check.
TEST_F(Styles, ASheetPropertyIdOutsideTheSlotsIsFatal) {
  TestElement* e = make("e");
  style.addSheet(new NameSelector("e", 0), number(GUI_PROP_SLOT_COUNT, 1));
  EXPECT_EXIT(style.restyle(e, true), testing::ExitedWithCode(100), "failed ASSERT\\(id >= 0");
}

}  // namespace
