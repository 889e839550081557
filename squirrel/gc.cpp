// The cycle collector. Reference counting frees most objects at once; what it
// cannot free are cycles. Counting, for every object, the references held by
// other heap objects shows which ones are also held from outside (the stacks,
// the VM's tables, the host); everything not reachable from those is garbage.
#include "array.h"
#include "class.h"
#include "closure.h"
#include "state.h"
#include "table.h"
#include "vm.h"

#include <vector>

namespace {

typedef void (*Visit)(const SQObject&, void*);

// Only heap objects on the state's chain take part; strings hold no references.
inline SQRefCounted* chained(const SQObject& o) {
  if (!(o._type & SQOBJECT_REF_COUNTED) || o._type == OT_STRING) return nullptr;
  return o._unVal.pRefCounted;
}

inline SQObject as_object(SQObjectType t, SQRefCounted* r) {
  SQObject o;
  o._type = t;
  o._unVal.raw = 0;
  o._unVal.pRefCounted = r;
  return o;
}

}  // namespace

void SQTable::Traverse(Visit visit, void* ctx) const {
  for (const Node& n : _nodes) {
    visit(n.key, ctx);
    visit(n.val, ctx);
  }
  if (_delegate) visit(as_object(OT_TABLE, _delegate), ctx);
}

void SQArray::Traverse(Visit visit, void* ctx) const {
  for (const SQObjectPtr& o : _values) visit(o, ctx);
}

void SQFunctionProto::Traverse(Visit visit, void* ctx) const {
  for (const SQObjectPtr& o : _literals) visit(o, ctx);
  for (const SQObjectPtr& o : _functions) visit(o, ctx);
}

void SQOuter::Traverse(Visit visit, void* ctx) const { visit(_value, ctx); }

void SQClosure::Traverse(Visit visit, void* ctx) const {
  visit(_function, ctx);
  for (const SQObjectPtr& o : _outers) visit(o, ctx);
  for (const SQObjectPtr& o : _defaultparams) visit(o, ctx);
  visit(_env, ctx);
  visit(_root, ctx);
  if (_base) visit(as_object(OT_CLASS, _base), ctx);
}

void SQNativeClosure::Traverse(Visit visit, void* ctx) const {
  for (const SQObjectPtr& o : _outervalues) visit(o, ctx);
  visit(_env, ctx);
}

void SQClass::Traverse(Visit visit, void* ctx) const {
  if (_base) visit(as_object(OT_CLASS, _base), ctx);
  if (_members) visit(as_object(OT_TABLE, _members), ctx);
  for (const SQClassMember& m : _defaultvalues) {
    visit(m.val, ctx);
    visit(m.attrs, ctx);
  }
  for (const SQClassMember& m : _methods) {
    visit(m.val, ctx);
    visit(m.attrs, ctx);
  }
  for (const SQObjectPtr& m : _metamethods) visit(m, ctx);
  visit(_attributes, ctx);
  visit(_constructor, ctx);
}

void SQInstance::Traverse(Visit visit, void* ctx) const {
  if (_class) visit(as_object(OT_CLASS, _class), ctx);
  for (SQInteger k = 0; k < _nvalues; ++k) visit(_values[k], ctx);
}

void SQUserData::Traverse(Visit visit, void* ctx) const {
  if (_delegate) visit(as_object(OT_TABLE, _delegate), ctx);
}

SQInteger sq_collectgarbage(HSQUIRRELVM v) {
  SQSharedState* ss = v->_ss;
  std::vector<SQRefCounted*> all;
  for (SQRefCounted* r = ss->_chain; r; r = r->_chainNext) {
    r->_gcRefs = (SQInteger)r->_uiRef;
    all.push_back(r);
  }
  // Subtract the references that heap objects hold among themselves.
  for (SQRefCounted* r : all)
    r->Traverse(
        [](const SQObject& o, void*) {
          if (SQRefCounted* c = chained(o)) --c->_gcRefs;
        },
        nullptr);
  // What is still counted is held from outside: mark everything reachable from it.
  // _gcRefs: > 0 held from outside, 0 not reached yet, -1 reached.
  std::vector<SQRefCounted*> work;
  for (SQRefCounted* r : all)
    if (r->_gcRefs > 0) work.push_back(r);
  for (SQRefCounted* r : work) r->_gcRefs = -1;
  while (!work.empty()) {
    SQRefCounted* r = work.back();
    work.pop_back();
    r->Traverse(
        [](const SQObject& o, void* ctx) {
          SQRefCounted* c = chained(o);
          if (c && c->_gcRefs != -1) {
            c->_gcRefs = -1;
            static_cast<std::vector<SQRefCounted*>*>(ctx)->push_back(c);
          }
        },
        &work);
  }
  std::vector<SQRefCounted*> garbage;
  for (SQRefCounted* r : all)
    if (r->_gcRefs != -1) garbage.push_back(r);
  // Hold the garbage while its references are dropped, then let it go.
  for (SQRefCounted* r : garbage) ++r->_uiRef;
  for (SQRefCounted* r : garbage)
    if (r->GetType() == OT_INSTANCE) static_cast<SQInstance*>(r)->RunHook();
  for (SQRefCounted* r : garbage) r->Finalize();
  for (SQRefCounted* r : garbage)
    if (--r->_uiRef == 0) sq_destroy_refcounted(r);
  return (SQInteger)garbage.size();
}
