/*
 * Checks the behaviour registry, then the button's states, then the checkbox and radio button.
 * Handlers are attached to elements made by the GuiTree fixture, and each test compares element
 * state with the ordered lines that listeners leave in gui_log. A behaviour is found by name when
 * it is attached, so the registration has to come before addBehavior. The button's state is a pair
 * of bool properties, pressed and hover, and a table drives one event at a time from one pair to
 * the next.
 */
#include "game/guiBehaviors.h"
#include "gui_fixture.h"

namespace {

using GuiRegistry = GuiTree;

// The standard set is registered last, so its own "button" meets a name already taken and is
// dropped. The count of 4 is button, solid_box, checkbox and radio_button: neither `later` nor the
// standard button adds an entry. A lookup is case-sensitive and answers null for a null name.
TEST_F(GuiRegistry, FirstRegistrationOfANameWinsAndLookupIsExact) {
  RecHandler mine("mine", GUI_EV_KEY), later("later", GUI_EV_KEY);
  register_behavior(&mine, "button");
  register_behavior(&later, "button");
  register_std_behaviors();
  EXPECT_EQ(get_behavior("button"), &mine);
  EXPECT_EQ(get_behavior("Button"), nullptr);
  EXPECT_EQ(get_behavior("solid_box"), &gui_hittest_box_handler);
  EXPECT_NE(get_behavior("checkbox"), nullptr);
  EXPECT_NE(get_behavior("radio_button"), nullptr);
  EXPECT_EQ(get_behavior(nullptr), nullptr);
  EXPECT_EQ(gui_behaviors.count, 4);
}

TEST_F(GuiRegistry, UnbindingDropsEveryEntryThePlugInMade) {
  RecHandler mine("mine", GUI_EV_KEY);
  static const char plugin_name[] = "solid_box";  // the host's handler under a name of the plug-in's
  register_behavior(&gui_hittest_box_handler, plugin_name);
  register_behavior(&mine, "slider");
  // "solid_box" is already taken, so the standard handler is not added under that name and the
  // registry holds five entries: solid_box, slider, button, checkbox and radio_button.
  register_std_behaviors();
  drop_plugin_behaviors();
  ASSERT_EQ(gui_behaviors.count, 3);
  // The two dropped entries were the first ones, and the list closes the gap, so index 0 now holds
  // a standard entry.
  EXPECT_STREQ(gui_behaviors[0].name, "button");
  EXPECT_EQ(get_behavior("button"), button_behavior);
  EXPECT_EQ(get_behavior("slider"), nullptr);
  EXPECT_EQ(get_behavior("solid_box"), nullptr);
  register_std_behaviors();  // the next build's start registers the missing one again
  EXPECT_EQ(get_behavior("solid_box"), &gui_hittest_box_handler);
}

// Null and a handler that is already present add nothing. addBehavior tells whether the name was
// found, not whether something was added: "keys" returns true though its handler is already there.
// The six calls therefore leave two handlers, and the element's mask is the OR of theirs.
TEST_F(GuiRegistry, AHandlerIsAddedAttachedAndMaskedOnce) {
  TestElement* e = make("e");
  RecHandler keys("keys", GUI_EV_KEY), moves("moves", GUI_EV_MOVE);
  register_behavior(&keys, "keys");
  e->addHandler(nullptr);
  e->addHandler(&keys);
  e->addHandler(&keys);
  EXPECT_TRUE(e->addBehavior("keys"));
  EXPECT_FALSE(e->addBehavior("nothing"));
  e->addHandler(&moves);
  EXPECT_EQ(e->handlers.count, 2);
  EXPECT_EQ(keys.attaches, 1);
  EXPECT_EQ(e->handlerMask, GUI_EV_KEY | GUI_EV_MOVE);
}

// A button (10..50) with a solid child (20..30), both solid, all lists logged.
class Button : public GuiTree {
 protected:
  TestElement *btn, *kid;

  void SetUp() override {
    GuiTree::SetUp();
    register_std_behaviors();
    btn = make("btn", nullptr, vec4f(10.0f, 10.0f, 50.0f, 50.0f));
    kid = make("kid", btn, vec4f(20.0f, 20.0f, 30.0f, 30.0f));
    btn->addBehavior("solid_box");
    kid->addBehavior("solid_box");
    listen(btn);
  }

  // Sends one event to btn alone, so the returned value comes from btn's own handlers. The default
  // point (40, 40) is inside btn but clear of the child at 20..30, so a release there counts as
  // over the button.
  int send(int type, int flags = 0, float x = 40.0f, float y = 40.0f, int key = 1) {
    NewGuiInputEvent ev;
    ev.type = type;
    ev.input.flags = flags;
    ev.input.key = key;
    ev.input.x = x;
    ev.input.y = y;
    return send_event(ev, btn, GUI_MODE_TARGET, nullptr);
  }
  // An empty slot reads as not hovered.
  bool hover() {
    return get_slot_prop(btn, GUI_PROP_HOVER) &&
           static_cast<GuiProperty<bool>*>(get_slot_prop(btn, GUI_PROP_HOVER))->value;
  }
};

// One transition: the state before, the event, and the state, return value and log expected after
// it. `returned` is 1 when the button handles the event, and 0 for a reset or while it is
// disabled.
struct ButtonCase {
  const char* name;
  bool pressed, hover;  // before
  bool enabled;
  int type, flags;
  float x, y;
  int key;
  bool pressedAfter, hoverAfter;
  int returned;
  Log fired;
};
// GoogleTest finds this overload by argument type and prints the case's name in a failure instead
// of its raw bytes.
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

const int L = INPUT_LBUTTON, R = INPUT_RBUTTON;
const Log none = {};
// A full click fires click, toggle and release in this order. The toggle value is the checked
// state, which a plain button leaves at 0.
const Log click_release = {"btn:click key=1", "btn:toggle=0", "btn:release"};

// `flags` holds the buttons still down, so an UP with the right button held changes nothing. At
// (25, 25) the hit test finds the child rather than btn, so that release gives no click and also
// ends the hover. Disabled, the button ignores everything in the table except a reset, which still
// releases it.
const ButtonCase button_cases[] = {
    {"EnterFree", 0, 0, 1, GUI_EV_ENTER, 0, 40, 40, 1, 0, 1, 1, none},
    {"EnterHeld", 0, 0, 1, GUI_EV_ENTER, L, 40, 40, 1, 1, 1, 1, {"btn:press"}},
    {"EnterRightHeld", 0, 0, 1, GUI_EV_ENTER, R, 40, 40, 1, 1, 1, 1, {"btn:press"}},
    {"DownWhenHovered", 0, 1, 1, GUI_EV_DOWN, L, 40, 40, 1, 1, 1, 1, {"btn:press"}},
    {"LeaveWhenPressed", 1, 1, 1, GUI_EV_LEAVE, L, 60, 60, 1, 0, 0, 1, {"btn:release"}},
    {"UpOverClicks", 1, 1, 1, GUI_EV_UP, 0, 40, 40, 1, 0, 1, 1, click_release},
    {"UpOutsideOnlyReleases", 1, 1, 1, GUI_EV_UP, 0, 60, 60, 1, 0, 0, 1, {"btn:release"}},
    {"UpOverAChildOnlyReleases", 1, 1, 1, GUI_EV_UP, 0, 25, 25, 1, 0, 0, 1, {"btn:release"}},
    {"UpWithRightStillHeld", 1, 1, 1, GUI_EV_UP, R, 40, 40, 1, 1, 1, 1, none},
    {"MiddleUpClicksWithItsKey",
     1,
     1,
     1,
     GUI_EV_UP,
     0,
     40,
     40,
     4,
     0,
     1,
     1,
     {"btn:click key=4", "btn:toggle=0", "btn:release"}},
    {"ResetWhenPressed", 1, 1, 1, GUI_EV_RESET, 0, 40, 40, 1, 0, 0, 0, {"btn:release"}},
    {"ResetWhenHovered", 0, 1, 1, GUI_EV_RESET, 0, 40, 40, 1, 0, 0, 0, none},
    {"DisabledIgnoresEnter", 0, 0, 0, GUI_EV_ENTER, L, 40, 40, 1, 0, 0, 0, none},
    {"DisabledIgnoresLeave", 1, 1, 0, GUI_EV_LEAVE, 0, 60, 60, 1, 1, 1, 0, none},
    {"DisabledIgnoresDown", 0, 1, 0, GUI_EV_DOWN, L, 40, 40, 1, 0, 1, 0, none},
    {"DisabledIgnoresUp", 1, 1, 0, GUI_EV_UP, 0, 40, 40, 1, 1, 1, 0, none},
    {"DisabledIsStillReset", 1, 1, 0, GUI_EV_RESET, 0, 40, 40, 1, 0, 0, 0, {"btn:release"}},
};

class ButtonStates : public Button, public testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonStates, MoveBetweenIdleHoveredAndPressed) {
  const ButtonCase& c = GetParam();
  btn->addBehavior("button");
  // The state is written directly instead of being reached through earlier events, so the log
  // holds only what the one event below fires.
  set_pressed(btn, c.pressed);
  set_hover(btn, c.hover);
  btn->enabled = c.enabled;
  EXPECT_EQ(send(c.type, c.flags, c.x, c.y, c.key), c.returned);
  EXPECT_EQ(get_pressed(btn), c.pressedAfter);
  EXPECT_EQ(hover(), c.hoverAfter);
  EXPECT_EQ(gui_log, c.fired);
}

// The generator turns each case's name into part of the test name, so names must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ButtonStates, testing::ValuesIn(button_cases),
                         [](const testing::TestParamInfo<ButtonCase>& i) { return std::string(i.param.name); });

TEST_F(Button, ResetOperationReturnsToIdle) {
  btn->addBehavior("button");
  // Entering with the left button held presses at once, which gives the reset something to
  // release.
  send(GUI_EV_ENTER, L);
  gui_log.clear();
  button_behavior->reset(btn);
  EXPECT_FALSE(get_pressed(btn));
  EXPECT_FALSE(hover());
  EXPECT_EQ(gui_log, (Log{"btn:release"}));
}

TEST_F(Button, CheckboxClickFlipsCheckedAndTellsChangeFirst) {
  btn->addBehavior("checkbox");
  send(GUI_EV_ENTER);
  send(GUI_EV_DOWN, L);
  gui_log.clear();
  // The flip and its change come before click and toggle, so toggle already carries the new value
  // 1.
  send(GUI_EV_UP, 0);
  EXPECT_TRUE(get_checked(btn));
  EXPECT_EQ(gui_log, (Log{"btn:change=1", "btn:click key=1", "btn:toggle=1", "btn:release"}));
  // No new ENTER is needed: the release over the button left it hovered.
  send(GUI_EV_DOWN, L);
  send(GUI_EV_UP, 0);
  EXPECT_FALSE(get_checked(btn));
}

// A style's property is only borrowed. Attaching copies its value into a property of the element's
// own, so a later click cannot write into the style.
TEST_F(Button, CheckboxAttachMakesAStyleCheckedValueItsOwn) {
  GuiProperty<bool> styled(GUI_PROP_CHECKED, true);
  set_borrowed_prop(btn, &styled);
  btn->addBehavior("checkbox");
  EXPECT_TRUE(is_slot_owned(btn, GUI_PROP_CHECKED));
  EXPECT_TRUE(get_checked(btn));
  EXPECT_TRUE(styled.value);
}

TEST_F(GuiTree, RadioGroupChecksOnlyTheClickedAndTellsEveryMember) {
  register_std_behaviors();
  TestElement* group = make("group");
  TestElement* r[3];
  for (int i = 0; i < 3; i++) {
    float left = 100.0f * float(i);
    r[i] = make("r" + std::to_string(i), group, vec4f(left, 0.0f, left + 50.0f, 50.0f));
    r[i]->addBehavior("solid_box");
    r[i]->addBehavior("radio_button");
    listen(r[i]);
  }
  TestElement* plain = make("plain", group, vec4f(400.0f, 0.0f, 450.0f, 50.0f));
  plain->addBehavior("checkbox");  // another behaviour: not in the group
  set_checked(plain, true);
  // r[0] starts checked, so the click on r[1] has a member to uncheck.
  set_checked(r[0], true);

  NewGuiInputEvent ev;
  ev.input.key = 1;
  // The point (125, 25) lies in r[1], which spans 100..150, so the release counts as a click.
  ev.input.x = 125.0f;
  ev.input.y = 25.0f;
  ev.type = GUI_EV_DOWN;
  send_event(ev, r[1], GUI_MODE_TARGET, nullptr);
  gui_log.clear();
  ev.type = GUI_EV_UP;
  send_event(ev, r[1], GUI_MODE_TARGET, nullptr);
  EXPECT_FALSE(get_checked(r[0]));
  EXPECT_TRUE(get_checked(r[1]));
  EXPECT_FALSE(get_checked(r[2]));
  EXPECT_TRUE(get_checked(plain));
  // Each member is told its state in child order, even r2, which was already unchecked. The
  // clicked one's click, toggle and release follow when the group has settled.
  EXPECT_EQ(gui_log, (Log{"r0:change=0", "r1:change=1", "r2:change=0", "r1:click key=1", "r1:toggle=1", "r1:release"}));
}

// The group is the parent's children, so without a parent there is nothing to check: no change is
// fired and toggle reports 0.
TEST_F(GuiTree, RadioWithoutAParentOnlyClicksAndToggles) {
  register_std_behaviors();
  TestElement* r = make("r", nullptr, vec4f(0.0f, 0.0f, 50.0f, 50.0f));
  r->addBehavior("solid_box");
  r->addBehavior("radio_button");
  listen(r);
  NewGuiInputEvent ev;
  ev.input.key = 2;
  ev.input.x = ev.input.y = 25.0f;
  // Calling click directly skips the press and release, so neither appears in the log.
  static_cast<RadioButtonBehavior*>(get_behavior("radio_button"))->click(r, ev);
  EXPECT_EQ(gui_log, (Log{"r:click key=2", "r:toggle=0"}));
}

}  // namespace
