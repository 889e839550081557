/*
 * Checks the object header the game shares with the plug-in: its field offsets, the destroy call
 * that marks an object and queues it in deleted_gameobjs, and the detaching of weak references
 * when the object is deleted or its list is cleared. Rings of WeakRef nodes are built by hand with
 * link_ring, and expect_detached looks at them afterwards. The queue is global, so the fixture
 * empties it after each test.
 */
#include "game/baseObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A plug-in class as the plug-in would write one.
class Counted : public GameObj {
 public:
  int* destroyCalls;
  explicit Counted(int* calls) : destroyCalls(calls) {}
  void onDestroy() override { ++*destroyCalls; }
  const char* getClassName() override { return "Counted"; }
};

// Links the nodes into obj's ring in order, as the plug-in does.
void link_ring(BaseObject& obj, std::vector<WeakRef>& nodes) {
  // The nodes point at one another inside the vector, so it must not grow once linked. With n = 3,
  // node 0 gets next 1 and prev (0 + 3 - 1) % 3 = 2; a single node links to itself, and an empty
  // vector gives a null head.
  const int n = (int)nodes.size();
  for (int i = 0; i < n; i++) {
    nodes[i].target = &obj;
    nodes[i].next = &nodes[(i + 1) % n];
    nodes[i].prev = &nodes[(i + n - 1) % n];
  }
  obj.weakRefs.head = n ? &nodes[0] : nullptr;
}

void expect_detached(const std::vector<WeakRef>& nodes) {
  for (size_t i = 0; i < nodes.size(); i++) {
    EXPECT_EQ(nodes[i].target, nullptr) << i;
    EXPECT_EQ(nodes[i].prev, nullptr) << i;
    EXPECT_EQ(nodes[i].next, nullptr) << i;
  }
}

struct BaseObjectTest : testing::Test {
  void TearDown() override { deleted_gameobjs.clear(); }
};

}  // namespace

TEST_F(BaseObjectTest, HeaderLayoutIsSharedWithThePlugin) {
  GameObj obj;
  const char* base = (const char*)&obj;
  // On a 64-bit build the vtable pointer fills bytes 0 to 7, the ring's head 8 to 15 and flags 16
  // to 19.
  EXPECT_EQ((const char*)&obj.weakRefs - base, 8);
  EXPECT_EQ((const char*)&obj.flags - base, 16);
  EXPECT_EQ((const char*)&obj.proximityBin - base, 20);
  EXPECT_EQ(obj.flags, OBJ_ALIVE);
  EXPECT_EQ(obj.proximityBin, -1);
  EXPECT_EQ(obj.weakRefs.head, nullptr);
  EXPECT_STREQ(obj.getClassName(), "BaseObject");
}

TEST_F(BaseObjectTest, DestroyListsAnAliveObjectOnceAndCallsTheOverride) {
  struct Case {
    int flagsBefore;
    int destroyCalls;  // how often destroy is called
    int flagsAfter, listed, onDestroyCalls;
  };
  const Case cases[] = {
      {OBJ_ALIVE, 1, OBJ_DESTROYED, 1, 1},
      {OBJ_ALIVE, 2, OBJ_DESTROYED, 1, 1},
      {OBJ_DESTROYED, 1, OBJ_DESTROYED, 0, 0},
      {OBJ_BIND_MARK, 1, OBJ_BIND_MARK, 0, 0},
  };
  for (const Case& c : cases) {
    int calls = 0;
    Counted obj(&calls);
    obj.flags = c.flagsBefore;
    BaseObject* base = &obj;
    for (int i = 0; i < c.destroyCalls; i++) base->destroy();
    EXPECT_EQ(obj.flags, c.flagsAfter) << c.flagsBefore << " x" << c.destroyCalls;
    EXPECT_EQ(calls, c.onDestroyCalls) << c.flagsBefore << " x" << c.destroyCalls;
    ASSERT_EQ(deleted_gameobjs.count, c.listed);
    if (c.listed) {
      EXPECT_EQ(deleted_gameobjs[0], base);
    }
    // obj dies at the end of this pass, so its pointer must leave the queue now; this also lets
    // the next case count from 0.
    deleted_gameobjs.clear();
  }
}

TEST_F(BaseObjectTest, DestroyKeepsWeakReferencesUntilTheObjectIsDeleted) {
  int calls = 0;
  BaseObject* obj = new Counted(&calls);
  std::vector<WeakRef> nodes(2);
  link_ring(*obj, nodes);
  obj->destroy();
  EXPECT_EQ(nodes[0].target, obj);
  EXPECT_EQ(nodes[1].target, obj);
  EXPECT_EQ(obj->weakRefs.head, &nodes[0]);
  delete obj;  // the deleting destructor returns it to the shared heap
  expect_detached(nodes);
}

TEST_F(BaseObjectTest, DeletingDetachesEveryNodeOfTheRing) {
  for (int n : {0, 1, 2, 3, 7}) {
    std::vector<WeakRef> nodes(n);
    BaseObject* obj = new GameObj;
    link_ring(*obj, nodes);
    delete obj;
    expect_detached(nodes);
  }
}

TEST_F(BaseObjectTest, ClearEmptiesTheHeadAndStopsAtABrokenRing) {
  std::vector<WeakRef> nodes(3);
  GameObj obj;
  link_ring(obj, nodes);
  nodes[1].next = nullptr;  // a ring the plug-in left open after the second node
  obj.weakRefs.clear();
  EXPECT_EQ(obj.weakRefs.head, nullptr);
  EXPECT_EQ(nodes[0].target, nullptr);
  EXPECT_EQ(nodes[1].target, nullptr);
  EXPECT_EQ(nodes[2].target, &obj);  // past the break: not reached
}

TEST_F(BaseObjectTest, NodesRelinkedToAnotherTargetSurviveTheFirstTargetsDeletion) {
  std::vector<WeakRef> nodes(2);
  GameObj* first = new GameObj;
  GameObj second;
  link_ring(*first, nodes);
  // This leaves first with a null head. Without it, deleting first would start from a node that by
  // then belongs to second's ring.
  first->weakRefs.clear();   // the first target goes away ...
  link_ring(second, nodes);  // ... and the plug-in re-points its references
  delete first;
  EXPECT_EQ(nodes[0].target, &second);
  EXPECT_EQ(nodes[1].next, &nodes[0]);
  second.weakRefs.clear();
  expect_detached(nodes);
}
