#pragma once
#include <cstddef>
#include <new>

#include "foundation/dynArray.h"

// The root of every game object. The classes derived from it live in the
// plug-in; this header is shared with it, so the layouts and the order of the
// virtual operations below must not change.

struct BaseObject;

// One weak reference, a node of its target's ring. The plug-in makes, links
// and reads the nodes; the host only clears them when the target goes.
struct WeakRef {
  BaseObject* target = nullptr;  // null once the target is gone
  WeakRef* prev = nullptr;
  WeakRef* next = nullptr;
};

// The head of a circular ring of weak references, linked through next.
struct WeakRefTarget {
  WeakRef* head = nullptr;

  WeakRefTarget() = default;
  WeakRefTarget(const WeakRefTarget&) = delete;
  WeakRefTarget& operator=(const WeakRefTarget&) = delete;
  ~WeakRefTarget() { clear(); }

  // Detaches every node (target, prev and next null) and empties the ring.
  void clear();
};

// Values of BaseObject::flags.
enum : int {
  OBJ_ALIVE = 0,
  OBJ_DESTROYED = 1,
  OBJ_BIND_MARK = 2,  // set only while a plug-in bind re-points the listed objects
};

class BaseObject {
 public:
  WeakRefTarget weakRefs;
  int flags = OBJ_ALIVE;

  BaseObject() = default;
  // Every weak reference reads null once the object is deleted.
  virtual ~BaseObject();
  // Marks the object destroyed and lists it in deleted_gameobjs, once; the
  // object stays valid until the plug-in deletes it.
  virtual void destroy();
  virtual void onDestroy();
  virtual const char* getClassName();

  // Game objects live on the shared heap, so either side may delete them.
  static void* operator new(size_t bytes);
  static void* operator new(size_t, void* place) { return place; }
  static void operator delete(void* p);
};

// The plug-in's root class of listed game objects; the host reads and writes
// only its proximity bin (-1 while in none).
class GameObj : public BaseObject {
 public:
  int proximityBin = -1;
};

// Objects destroyed and not yet deleted. The host only appends; the plug-in
// empties it.
extern DynArray<BaseObject*> deleted_gameobjs;
