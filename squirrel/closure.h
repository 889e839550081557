// Script closures, native closures and the outer cells that let closures share
// the locals they capture.
#pragma once

#include "funcproto.h"

#include <vector>

struct SQVM;

// A captured local: reads the frame's register while the frame lives, then owns the value.
struct SQOuter : SQRefCounted {
  SQVM* _vm = nullptr;
  SQInteger _stackIdx = -1;  // -1 once closed
  SQObjectPtr _value;
  SQOuter* _nextOpen = nullptr;
  static SQOuter* Create(SQSharedState* ss) {
    SQOuter* o = new SQOuter;
    o->AddToChain(ss);
    return o;
  }
  SQObjectType GetType() const override { return OT_OUTER; }
  void Traverse(void (*visit)(const SQObject&, void*), void* ctx) const override;
  void Finalize() override { _value.Null(); }
  ~SQOuter() override;
  SQObjectPtr& Ref();  // defined in vm.h
};

struct SQClosure : SQRefCounted {
  SQObjectPtr _function;  // the SQFunctionProto
  std::vector<SQObjectPtr> _outers;
  std::vector<SQObjectPtr> _defaultparams;
  SQObjectPtr _env;          // weak reference to a bound `this`, or null
  SQObjectPtr _root;         // weak reference to the root table the closure sees
  SQClass* _base = nullptr;  // the class whose member this closure is (for `base`)

  static SQClosure* Create(SQSharedState* ss, SQFunctionProto* proto) {
    SQClosure* c = new SQClosure;
    c->AddToChain(ss);
    c->_function = SQObjectPtr(OT_FUNCPROTO, proto);
    return c;
  }
  SQFunctionProto* Proto() const { return _function._unVal.pFunctionProto; }
  SQObjectType GetType() const override { return OT_CLOSURE; }
  void Traverse(void (*visit)(const SQObject&, void*), void* ctx) const override;
  void Finalize() override;
  ~SQClosure() override;
  SQClosure* Clone() const;
  void SetBase(SQClass* b);
  void SetRoot(const SQObject& root) {
    if (root._type == OT_TABLE)
      _root = SQObjectPtr(OT_WEAKREF, _refcounted(root)->GetWeakRef(OT_TABLE));
    else
      _root.Null();
  }
};

// Holds env weakly in `slot` as a bound `this`; strings and values that are not
// reference counted cannot be bound.
inline bool sq_bind_env(SQObjectPtr& slot, const SQObject& env) {
  if (!(env._type & SQOBJECT_REF_COUNTED) || env._type == OT_STRING) return false;
  slot = SQObjectPtr(OT_WEAKREF, _refcounted(env)->GetWeakRef(env._type));
  return true;
}

struct SQNativeClosure : SQRefCounted {
  SQFUNCTION _function = nullptr;
  std::vector<SQObjectPtr> _outervalues;
  SQInteger _nparamscheck = 0;
  std::vector<SQInteger> _typecheck;
  SQObjectPtr _name;
  SQObjectPtr _env;

  static SQNativeClosure* Create(SQSharedState* ss, SQFUNCTION f) {
    SQNativeClosure* c = new SQNativeClosure();
    c->AddToChain(ss);
    c->_function = f;
    return c;
  }
  SQObjectType GetType() const override { return OT_NATIVECLOSURE; }
  void Traverse(void (*visit)(const SQObject&, void*), void* ctx) const override;
  void Finalize() override {
    _outervalues.clear();
    _env.Null();
  }
  SQNativeClosure* Clone() const {
    SQNativeClosure* c = Create(_ss, _function);
    c->_outervalues = _outervalues;
    c->_nparamscheck = _nparamscheck;
    c->_typecheck = _typecheck;
    c->_name = _name;
    c->_env = _env;
    return c;
  }
};
