/*
 * Checks how an event or a point finds its element: the box test, the hit test down the tree, the
 * routes of send_event and the mask filter in front of an element's handlers. A handler's answer
 * steers the route: 0 goes on, 1 ends it, and 2 makes a broadcast pass over the children of the
 * element that gave it. Recording handlers write each visit to gui_log, so the tests compare the
 * order of visits as well as the result.
 */
#include "game/guiEvents.h"
#include <cmath>
#include "gui_fixture.h"

namespace {

// Every ordered comparison with NaN is false. A box test phrased as "inside if x > left and x <=
// right" rejects it, while one phrased as "outside if x <= left or x > right" would let it
// through.
const float NaN = std::nanf("");

struct ContainsCase {
  const char* name;
  float x, y;
  bool hit;
};
void PrintTo(const ContainsCase& c, std::ostream* os) { *os << c.name; }

// The box is 10..50 across and 20..60 down, and a point is inside when left < x <= right, and
// likewise for y. So x = 10 misses and x = 50 hits, and two boxes that share an edge never both
// claim a point on it.
const ContainsCase contains_cases[] = {
    {"Inside", 20.0f, 30.0f, true},     {"LeftEdge", 10.0f, 30.0f, false},  {"TopEdge", 20.0f, 20.0f, false},
    {"RightEdge", 50.0f, 30.0f, true},  {"BottomEdge", 20.0f, 60.0f, true}, {"BottomRightCorner", 50.0f, 60.0f, true},
    {"PastRight", 50.5f, 30.0f, false}, {"NaNX", NaN, 30.0f, false},        {"NaNY", 20.0f, NaN, false},
};

class HitTestContains : public testing::TestWithParam<ContainsCase> {};

TEST_P(HitTestContains, LeftAndTopEdgesAreOutsideRightAndBottomInside) {
  const ContainsCase& c = GetParam();
  // The element stands alone, so no parent or child takes part in the answer.
  TestElement e("e", vec4f(10.0f, 20.0f, 50.0f, 60.0f));
  EXPECT_EQ(gui_hittest_box_handler.contains(&e, c.x, c.y), c.hit);
}

INSTANTIATE_TEST_SUITE_P(Cases, HitTestContains, testing::ValuesIn(contains_cases),
                         [](const testing::TestParamInfo<ContainsCase>& i) { return std::string(i.param.name); });

class HitTest : public GuiTree {
 protected:
  // Adds the shared handler directly, so these tests need no registered behaviours.
  void solid(TestElement* e) { e->addHandler(&gui_hittest_box_handler); }
};

// root (solid, 0..100)
//   a (solid, 10..50) with a1 (no handler, 20..30) and a2 (solid, 30..40)
//   b (solid, 40..60) overlapping a
//   h (solid, hidden, 70..90) with h1 (solid, 75..85)
TEST_F(HitTest, DeepestFirstInOrderVisibleElementWins) {
  TestElement* root = make("root", nullptr, vec4f(0.0f, 0.0f, 100.0f, 100.0f));
  TestElement* a = make("a", root, vec4f(10.0f, 10.0f, 50.0f, 50.0f));
  make("a1", a, vec4f(20.0f, 20.0f, 30.0f, 30.0f));
  TestElement* a2 = make("a2", a, vec4f(30.0f, 30.0f, 40.0f, 40.0f));
  TestElement* b = make("b", root, vec4f(40.0f, 40.0f, 60.0f, 60.0f));
  TestElement* h = make("h", root, vec4f(70.0f, 70.0f, 90.0f, 90.0f));
  TestElement* h1 = make("h1", h, vec4f(75.0f, 75.0f, 85.0f, 85.0f));
  for (TestElement* e : {root, a, a2, b, h, h1}) solid(e);
  h->hidden = true;

  // Results are compared by name. A miss reads "null", as for (150, 5), which lies to the right of
  // the root.
  struct Case {
    float x, y;
    const char* expected;
  };
  const Case cases[] = {
      {25.0f, 25.0f, "a1"},                          // below a solid ancestor, an element without the handler is hit
      {35.0f, 35.0f, "a2"}, {45.0f, 45.0f, "a"},     // a and b overlap: the earlier child wins
      {55.0f, 55.0f, "b"},  {80.0f, 80.0f, "root"},  // the hidden h hides h1, which carries the handler itself
      {5.0f, 5.0f, "root"}, {150.0f, 5.0f, "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(name_of(hit_test(root, c.x, c.y)), c.expected) << c.x << "," << c.y;
}

TEST_F(HitTest, WithoutAHandlerAtTheTopTheBroadcastStillReachesDescendants) {
  TestElement* root = make("root", nullptr, vec4f(0.0f, 0.0f, 100.0f, 100.0f));
  TestElement* h = make("h", root, vec4f(10.0f, 10.0f, 50.0f, 50.0f));
  TestElement* h1 = make("h1", h, vec4f(20.0f, 20.0f, 30.0f, 30.0f));
  TestElement* plain = make("plain", root, vec4f(60.0f, 60.0f, 90.0f, 90.0f));
  solid(h);
  solid(h1);
  h->hidden = true;
  // Reached by the broadcast alone, the hidden h answers 0, so its children are visited.
  EXPECT_EQ(name_of(hit_test(root, 25.0f, 25.0f)), "h1");
  // The point is in h but outside h1. A hidden h cannot be the result, and the root has no
  // handler, so nothing is hit.
  EXPECT_EQ(hit_test(root, 40.0f, 40.0f), nullptr);
  // Elements without the handler are never the result themselves.
  EXPECT_EQ(hit_test(root, 70.0f, 70.0f), nullptr);
  // Starting the hit test at the plain element itself makes no difference.
  EXPECT_EQ(hit_test(plain, 70.0f, 70.0f), nullptr);
  EXPECT_EQ(hit_test(nullptr, 70.0f, 70.0f), nullptr);
}

// The root is reached by the broadcast alone too: hidden, it is never hit,
// but its visible solid children still are.
TEST_F(HitTest, AHiddenRootIsNotHitButItsSolidChildrenAre) {
  TestElement* root = make("root", nullptr, vec4f(0.0f, 0.0f, 100.0f, 100.0f));
  TestElement* a = make("a", root, vec4f(10.0f, 10.0f, 50.0f, 50.0f));
  solid(root);
  solid(a);
  root->hidden = true;
  EXPECT_EQ(name_of(hit_test(root, 20.0f, 20.0f)), "a");
  // Only the hidden root covers this point.
  EXPECT_EQ(hit_test(root, 80.0f, 80.0f), nullptr);
}

// The tree root { a { a1 }, b } with one recording handler on each element.
class SendEvent : public GuiTree {
 protected:
  // `other` is a root of its own, used as a stop that is not an ancestor.
  TestElement *root, *a, *a1, *b, *other;
  // Elements keep plain pointers to these handlers. Holding them by unique_ptr keeps their
  // addresses fixed while the vector grows.
  std::vector<std::unique_ptr<RecHandler>> handlers;

  void SetUp() override {
    GuiTree::SetUp();
    root = make("root");
    a = make("a", root);
    a1 = make("a1", a);
    b = make("b", root);
    other = make("other");
    // Each element gets a handler of its own, so that answer() can change what a single element
    // replies.
    for (TestElement* e : {root, a, a1, b, other}) {
      handlers.push_back(std::make_unique<RecHandler>("h", GUI_EV_KEY));
      e->addHandler(handlers.back().get());
    }
  }
  // Finds e's handler by the pointer in its first slot and sets its reply. e must not be null and
  // must already carry a handler.
  void answer(TestElement* e, int r) {
    for (auto& h : handlers)
      if (e->handlers[0] == h.get()) h->result = r;
  }
};

// Mode 0 goes from the root or the stop down to the element, 1 from the element up, 2 to the
// element alone, and 3 over the element and its descendants. `visited` lists the elements in the
// order they are asked.
struct RouteCase {
  const char* name;
  int mode;
  const char* element;
  const char* stop;
  const char* answering;  // the element whose handler answers `answer`
  int answer;
  int returned;
  Log visited;
};
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

// The stop is itself visited, in both directions. One that is not on the element's chain has no
// effect, so capture starts at the root. An answer of 2 ends a bubble and is returned, but in a
// broadcast it only skips the subtree: after "a" answers 2, a1 is left out, b is still asked and
// the result is 0.
const RouteCase route_cases[] = {
    {"CaptureFromTheRoot", 0, "a1", nullptr, nullptr, 0, 0, {"root", "a", "a1"}},
    {"CaptureStopAtElement", 0, "a1", "a1", nullptr, 0, 0, {"a1"}},
    {"CaptureFromStop", 0, "a1", "a", nullptr, 0, 0, {"a", "a1"}},
    {"CaptureStopNotAnAncestor", 0, "a1", "other", nullptr, 0, 0, {"root", "a", "a1"}},
    {"CaptureEndsAtAnAnswer", 0, "a1", nullptr, "a", 1, 1, {"root", "a"}},
    {"BubbleToTheRoot", 1, "a1", nullptr, nullptr, 0, 0, {"a1", "a", "root"}},
    {"BubbleToStop", 1, "a1", "a", nullptr, 0, 0, {"a1", "a"}},
    {"BubbleEndsAtAnAnswer", 1, "a1", nullptr, "a", 2, 2, {"a1", "a"}},
    {"TargetOnly", 2, "a", nullptr, nullptr, 0, 0, {"a"}},
    {"BroadcastPreOrder", 3, "root", nullptr, nullptr, 0, 0, {"root", "a", "a1", "b"}},
    {"BroadcastSkipsASubtree", 3, "root", nullptr, "a", 2, 0, {"root", "a", "b"}},
    {"BroadcastEndsAtHandled", 3, "root", nullptr, "a", 1, 1, {"root", "a"}},
    {"UnknownMode", 4, "a", nullptr, nullptr, 0, 0, {}},
    {"NullElement", 2, nullptr, nullptr, nullptr, 0, 0, {}},
};

class SendEventRoute : public SendEvent, public testing::WithParamInterface<RouteCase> {};

TEST_P(SendEventRoute, VisitsTheChainOfItsMode) {
  const RouteCase& c = GetParam();
  // A null name gives null, which stands for no stop, or for no element in the last case.
  auto find = [&](const char* n) -> TestElement* {
    for (auto& e : elements)
      if (n && e->name == n) return e.get();
    return nullptr;
  };
  if (c.answering) answer(find(c.answering), c.answer);
  NewGuiEvent event(GUI_EV_KEY);
  EXPECT_EQ(send_event(event, find(c.element), c.mode, find(c.stop)), c.returned);
  Log expected;
  // A recorder's line reads handler@element:type/mode, for example "h@a1:key/0", so the comparison
  // also proves that the handler was given the right mode.
  for (const std::string& v : c.visited) expected.push_back("h@" + v + ":key/" + std::to_string(c.mode));
  EXPECT_EQ(gui_log, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SendEventRoute, testing::ValuesIn(route_cases),
                         [](const testing::TestParamInfo<RouteCase>& i) { return std::string(i.param.name); });

TEST_F(GuiTree, DispatchAsksOnlyHandlersWhoseMaskHoldsTheType) {
  TestElement* e = make("e");
  RecHandler keys("keys", GUI_EV_KEY, GUI_HANDLED), moves("moves", GUI_EV_MOVE, GUI_HANDLED),
      both("both", GUI_EV_KEY | GUI_EV_MOVE, GUI_CONTINUE);
  e->addHandler(&both);
  e->addHandler(&moves);
  e->addHandler(&keys);
  NewGuiEvent key(GUI_EV_KEY);
  // `both` is asked first and lets the event go on, `moves` is passed over because its mask lacks
  // the key bit, and `keys` handles it.
  EXPECT_EQ(dispatch_to_handlers(e, key, 2), GUI_HANDLED);
  EXPECT_EQ(gui_log, (Log{"both@e:key/2", "keys@e:key/2"}));

  // An element whose mask lacks the bit asks nobody, even a handler that would take it.
  gui_log.clear();
  TestElement* f = make("f");
  // Pushing onto the list directly, not through addHandler, leaves the element's handlerMask
  // without the key bit.
  f->handlers.push(&keys);
  NewGuiEvent key2(GUI_EV_KEY);
  EXPECT_EQ(dispatch_to_handlers(f, key2, 2), GUI_CONTINUE);
  EXPECT_TRUE(gui_log.empty());
}

}  // namespace
