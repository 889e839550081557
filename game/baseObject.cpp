/*
 * Ends the life of game objects in two stages: destroy marks and lists an object, and its later
 * deletion empties its ring of weak references.
 */
#include "game/baseObject.h"

#include "foundation/heap.h"

DynArray<BaseObject*> deleted_gameobjs;

void WeakRefTarget::clear() {
  WeakRef* node = head;
  while (node) {
    // Read before the node is unlinked, or the walk would lose its way.
    WeakRef* next = node->next;
    node->target = nullptr;
    node->prev = nullptr;
    node->next = nullptr;
    if (next == head) break;
    node = next;
  }
  head = nullptr;
}

// The weak-reference ring is cleared by its own destructor.
BaseObject::~BaseObject() = default;

void BaseObject::destroy() {
  if (flags != OBJ_ALIVE) return;
  // Set before onDestroy runs, so a nested destroy returns at once.
  flags = OBJ_DESTROYED;
  deleted_gameobjs.push(this);
  onDestroy();
}

void BaseObject::onDestroy() {}

const char* BaseObject::getClassName() { return "BaseObject"; }

void* BaseObject::operator new(size_t bytes) {
  void* p = dlmalloc(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

void BaseObject::operator delete(void* p) { dlfree(p); }
