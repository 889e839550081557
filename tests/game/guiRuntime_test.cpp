/*
 * Drives a screen with window messages and checks which element each input reaches. Messages wait
 * in a queue until processInput drains it, updates hover and capture from the pointer and the
 * buttons, and passes each event to processInputEvent with its target. A change of hover is sent
 * as leave and enter ahead of the event that caused it. A press captures the element under the
 * pointer, which then gets the rest of the drag. The last tests cover restyling and the fatal stop
 * on an unknown input kind.
 */
#include "game/guiRuntime.h"
#include "gui_fixture.h"
#include "tests/foundation/window_fixture.h"

namespace {

using namespace plat;

class TestScreen : public BaseGuiScreen {
 public:
  std::vector<std::string> targets;
  bool recordTargets = false;
  void unload() override {}
  // Notes the target first, then lets the base class send the event as usual.
  void processInputEvent(NewGuiInputEvent& event, GuiElement* target) override {
    if (recordTargets) targets.push_back(name_of(target));
    BaseGuiScreen::processInputEvent(event, target);
  }
};

// The back buffer's root with two solid buttons a (100..200) and b (300..400),
// each also carrying a recorder of every input event it is sent.
class Screen : public GameWindow, public GuiElements {
 protected:
  TestScreen screen;
  TestElement *root, *a, *b;
  // Both buttons share this recorder, and its log lines tell them apart by element name.
  RecHandler rec{"rec",
                 GUI_EV_KEY | GUI_EV_ENTER | GUI_EV_LEAVE | GUI_EV_UP | GUI_EV_DOWN | GUI_EV_MOVE | GUI_EV_WHEEL};

  void SetUp() override {
    GameWindow::SetUp();
    gui_log.clear();
    // The registry is global, so it is emptied before and after each test to keep entries from
    // passing between them.
    gui_behaviors.clear();
    register_std_behaviors();
    root = make("root", nullptr, vec4f(0.0f, 0.0f, 1280.0f, 720.0f));
    a = make("a", root, vec4f(100.0f, 100.0f, 200.0f, 200.0f));
    b = make("b", root, vec4f(300.0f, 100.0f, 400.0f, 200.0f));
    // The root is solid but has no recorder, so it takes the pointer between the buttons without
    // adding to the log.
    root->addBehavior("solid_box");
    for (TestElement* e : {a, b}) {
      // The recorder is added ahead of the button behaviour, so its line comes before what the
      // button fires for the same event: "rec@a:down/2", then "a:press".
      e->addHandler(&rec);
      e->addBehavior("solid_box");
      e->addBehavior("button");
      listen(e);
    }
    screen.root = root;
  }
  void TearDown() override {
    gui_behaviors.clear();
    GameWindow::TearDown();
  }
};

struct Msg {
  uint32_t message;
  int x, y;
};

struct RouteCase {
  const char* name;
  std::vector<Msg> messages;
  bool stepEach;  // process the queue after every message, else once after all
  Log log;
  const char* captured;
  const char* hover;
};
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

const Log click_a = {"rec@a:enter/2", "rec@a:move/2",  "rec@a:down/2", "a:press",
                     "rec@a:up/2",    "a:click key=1", "a:toggle=0",   "a:release"};
// Press on a, drag onto b, release there: a is left, then gets the release; b gets nothing.
const Log drag_off_a = {"rec@a:enter/2", "rec@a:move/2", "rec@a:down/2", "a:press",
                        "rec@a:leave/2", "a:release",    "rec@a:move/2", "rec@a:up/2"};

// During a drag from a onto b, a is left but stays captured, so b cannot become hovered. The
// release ends the capture, and hover stays null because no further move follows. Dragging back
// onto a while the button is held enters it and presses it again.
const RouteCase route_cases[] = {
    {"MoveOntoA", {{WM_MOUSEMOVE, 150, 150}}, true, {"rec@a:enter/2", "rec@a:move/2"}, "null", "a"},
    {"MoveFromAToB",
     {{WM_MOUSEMOVE, 150, 150}, {WM_MOUSEMOVE, 350, 150}},
     true,
     {"rec@a:enter/2", "rec@a:move/2", "rec@a:leave/2", "rec@b:enter/2", "rec@b:move/2"},
     "null",
     "b"},
    {"ClickA",
     {{WM_MOUSEMOVE, 150, 150}, {WM_LBUTTONDOWN, 150, 150}, {WM_LBUTTONUP, 150, 150}},
     true,
     click_a,
     "null",
     "a"},
    {"ClickAInOneStep",
     {{WM_MOUSEMOVE, 150, 150}, {WM_LBUTTONDOWN, 150, 150}, {WM_LBUTTONUP, 150, 150}},
     false,
     click_a,
     "null",
     "a"},
    {"DragOffAAndRelease",
     {{WM_MOUSEMOVE, 150, 150}, {WM_LBUTTONDOWN, 150, 150}, {WM_MOUSEMOVE, 350, 150}, {WM_LBUTTONUP, 350, 150}},
     true,
     drag_off_a,
     "null",
     "null"},
    // The queue holds the whole drag when it is processed: the capture still
    // follows the buttons as each event saw them.
    {"DragOffAAndReleaseInOneStep",
     {{WM_MOUSEMOVE, 150, 150}, {WM_LBUTTONDOWN, 150, 150}, {WM_MOUSEMOVE, 350, 150}, {WM_LBUTTONUP, 350, 150}},
     false,
     drag_off_a,
     "null",
     "null"},
    {"DragBackOntoAWhileHeld",
     {{WM_MOUSEMOVE, 150, 150}, {WM_LBUTTONDOWN, 150, 150}, {WM_MOUSEMOVE, 350, 150}, {WM_MOUSEMOVE, 160, 150}},
     true,
     {"rec@a:enter/2", "rec@a:move/2", "rec@a:down/2", "a:press", "rec@a:leave/2", "a:release", "rec@a:move/2",
      "rec@a:enter/2", "a:press", "rec@a:move/2"},
     "a",
     "a"},
    // While a button is held only the captured element can be hovered.
    {"PressBesideTheButtonsThenMoveOntoA",
     {{WM_MOUSEMOVE, 250, 150}, {WM_LBUTTONDOWN, 250, 150}, {WM_MOUSEMOVE, 150, 150}},
     true,
     {},
     "root",
     "null"},
};

class ScreenRoute : public Screen, public testing::WithParamInterface<RouteCase> {};

TEST_P(ScreenRoute, HoverAndCaptureFollowThePointer) {
  const RouteCase& c = GetParam();
  for (const Msg& m : c.messages) {
    send(m.message, 0, make_lparam(m.x, m.y));
    if (c.stepEach) screen.processInput();
  }
  // For the rows processed step by step the queue is already empty here, and this call must add
  // nothing to the log.
  screen.processInput();
  EXPECT_EQ(gui_log, c.log);
  EXPECT_EQ(name_of(screen.captured), c.captured);
  EXPECT_EQ(name_of(screen.hover), c.hover);
  InputEvent e;
  EXPECT_FALSE(getEvent(&e));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenRoute, testing::ValuesIn(route_cases),
                         [](const testing::TestParamInfo<RouteCase>& i) { return std::string(i.param.name); });

TEST_F(Screen, KeysGoToTheElementUnderThePointerThroughTheVirtualOperation) {
  screen.recordTargets = true;
  send(WM_MOUSEMOVE, 0, make_lparam(150, 150));
  key(WM_KEYDOWN, 'A');
  // x = 250 lies between a, which ends at 200, and b, which starts at 300, so the root becomes the
  // target.
  send(WM_MOUSEMOVE, 0, make_lparam(250, 150));
  key(WM_KEYUP, 'A');
  screen.processInput();
  EXPECT_EQ(gui_log, (Log{"rec@a:enter/2", "rec@a:move/2", "rec@a:key/2", "rec@a:leave/2"}));
  // Four messages give four targets: enter and leave are not passed through processInputEvent. The
  // key release goes to the root, which records nothing.
  EXPECT_EQ(screen.targets, (Log{"a", "a", "root", "root"}));
}

TEST_F(Screen, WithoutARootTheQueueIsDrainedAndNothingIsSent) {
  screen.root = nullptr;
  send(WM_MOUSEMOVE, 0, make_lparam(150, 150));
  send(WM_LBUTTONDOWN, 0, make_lparam(150, 150));
  screen.processInput();
  InputEvent e;
  // The events are thrown away rather than kept for a root set later.
  EXPECT_FALSE(getEvent(&e));
  EXPECT_TRUE(gui_log.empty());
  EXPECT_EQ(screen.captured, nullptr);
}

// Matches every element, so a single sheet reaches the whole tree.
class AllSelector : public GuiSelector {
 public:
  bool match(GuiElement*) override { return true; }
  int priority() override { return 0; }
};

TEST_F(Screen, RestyleStylesTheTreeAndLaysTheRootOutOverTheBackBuffer) {
  GuiStyle style;
  style.addSheet(new AllSelector, new GuiProperty<int>(7, 42));
  screen.style = &style;
  d3d_wd = 1000;
  d3d_ht = 500;
  screen.restyle();
  EXPECT_NE(get_slot_prop(b, 7), nullptr);
  ASSERT_EQ(root->layouts.size(), 1u);
  // The layout box is the back buffer's size, and the last value is its height times 0.001, here
  // 0.5. It is written as a product because the floats are compared exactly.
  EXPECT_EQ(root->layouts[0], (std::vector<float>{0.0f, 0.0f, 1000.0f, 500.0f, 500.0f * 0.001f}));
  screen.style = nullptr;
  screen.root = nullptr;
  screen.restyle();  // nothing to do
  EXPECT_EQ(root->layouts.size(), 1u);
}

TEST_F(Screen, AnUnknownInputKindIsFatal) {
  NewGuiInputEvent ev;
  // 7 is none of the input kinds the screen knows.
  ev.input.type = 7;
  // The pattern includes the assert's position in its source, so moving that assert means changing
  // the pattern too.
  EXPECT_EXIT(screen.processInputEvent(ev, a), testing::ExitedWithCode(100),
              "guiRuntime\\(275\\): failed ASSERT\\(!\"unknown input event type\"\\)");
}

}  // namespace
