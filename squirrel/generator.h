// Generators: a suspended script frame. The frame's registers live here
// between resumes, so a generator costs nothing on the C stack.
#pragma once

#include "closure.h"

#include <vector>

struct SQGenerator : SQRefCounted {
  enum State { SUSPENDED, RUNNING, DEAD };
  struct SavedTrap {
    SQInteger ipOffset;
    SQInteger target;
  };
  SQObjectPtr _closure;
  std::vector<SQObjectPtr> _registers;
  std::vector<SavedTrap> _traps;
  SQInteger _ipOffset = 0;
  State _state = SUSPENDED;
  bool _weakThis = false;  // _registers[0] holds a weak reference to `this`

  static SQGenerator* Create(SQSharedState* ss, SQClosure* c) {
    SQGenerator* g = new SQGenerator;
    g->AddToChain(ss);
    g->_closure = SQObjectPtr(OT_CLOSURE, c);
    return g;
  }
  SQObjectType GetType() const override { return OT_GENERATOR; }
  void Finalize() override {
    _registers.clear();
    _closure.Null();
    _state = DEAD;
  }
  void Traverse(void (*visit)(const SQObject&, void*), void* ctx) const override {
    visit(_closure, ctx);
    for (const SQObjectPtr& o : _registers) visit(o, ctx);
  }
  // While suspended, `this` is held weakly so a generator does not keep its object alive.
  void HoldThisWeakly() {
    if (_registers.empty()) return;
    SQObjectPtr& self = _registers[0];
    if (!(self._type & SQOBJECT_REF_COUNTED) || self._type == OT_STRING || self._type == OT_WEAKREF) return;
    self = SQObjectPtr(OT_WEAKREF, _refcounted(self)->GetWeakRef(self._type));
    _weakThis = true;
  }
  // Running again, `this` is strong once more (null if it died meanwhile).
  void HoldThisStrongly() {
    if (!_weakThis) return;
    _weakThis = false;
    SQObjectPtr self(_weakref(_registers[0])->_obj);
    _registers[0] = std::move(self);
  }
  void Kill() {
    _state = DEAD;
    _registers.clear();
    _traps.clear();
  }
};
