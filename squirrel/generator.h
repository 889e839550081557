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

  static SQGenerator* Create(SQSharedState* ss, SQClosure* c) {
    SQGenerator* g = new SQGenerator();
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
  void Kill() {
    _state = DEAD;
    _registers.clear();
    _traps.clear();
  }
};
