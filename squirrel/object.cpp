#include "object.h"

#include "class.h"
#include "closure.h"
#include "state.h"
#include "table.h"
#include "vm.h"

#include <new>
#include <vector>

SQRefCounted::~SQRefCounted() {
  if (_weakref) {
    _weakref->_obj._type = OT_NULL;
    _weakref->_obj._unVal.raw = 0;
    _weakref = nullptr;
  }
  if (_ss && (_chainPrev || _chainNext || _ss->_chain == this)) {
    if (_chainPrev)
      _chainPrev->_chainNext = _chainNext;
    else
      _ss->_chain = _chainNext;
    if (_chainNext) _chainNext->_chainPrev = _chainPrev;
  }
}

void SQRefCounted::AddToChain(SQSharedState* ss) {
  _ss = ss;
  _chainPrev = nullptr;
  _chainNext = ss->_chain;
  if (ss->_chain) ss->_chain->_chainPrev = this;
  ss->_chain = this;
}

SQWeakRef* SQRefCounted::GetWeakRef(SQObjectType type) {
  if (!_weakref) {
    SQWeakRef* w = new SQWeakRef();
    w->AddToChain(_ss);
    w->_obj._type = type;
    w->_obj._unVal.raw = 0;
    w->_obj._unVal.pRefCounted = this;
    _weakref = w;
    // The referent owns one count of its weak reference object.
    ++w->_uiRef;
  }
  return _weakref;
}

SQWeakRef::~SQWeakRef() {
  if (_obj._type != OT_NULL && _obj._unVal.pRefCounted) _obj._unVal.pRefCounted->_weakref = nullptr;
}

namespace {
// Objects whose count reached zero while another object was being destroyed.
// Freeing them from a loop instead of recursively keeps the C stack flat when a
// long chain (a linked list of tables, say) goes at once. The queue is never
// destroyed: a thread's exit destroys its thread-local objects before the
// static ones, whose destructors may still release script values.
std::vector<SQRefCounted*>& pending() {
  thread_local std::vector<SQRefCounted*>* queue = new std::vector<SQRefCounted*>();
  return *queue;
}
thread_local bool g_destroying = false;

// The referent lets go of its weak reference object, which then reads null.
void detach_weakref(SQRefCounted* r) {
  SQWeakRef* w = r->_weakref;
  if (!w) return;
  r->_weakref = nullptr;
  w->_obj._type = OT_NULL;
  w->_obj._unVal.raw = 0;
  if (--w->_uiRef == 0) sq_destroy_refcounted(w);
}

void destroy_now(SQRefCounted* r) {
  if (r->GetType() == OT_STRING) {
    SQString* s = static_cast<SQString*>(r);
    s->_ss->_strings.Remove(s);
    s->~SQString();
    ::operator delete(s);
    return;
  }
  ++r->_uiRef;  // guard against re-entry while the destructor releases children
  if (r->GetType() == OT_INSTANCE)
    SQInstance::Destroy(static_cast<SQInstance*>(r));
  else
    delete r;
}
}  // namespace

void sq_destroy_refcounted(SQRefCounted* r) {
  detach_weakref(r);
  std::vector<SQRefCounted*>& queue = pending();
  if (g_destroying) {
    queue.push_back(r);
    return;
  }
  g_destroying = true;
  destroy_now(r);
  while (!queue.empty()) {
    SQRefCounted* next = queue.back();
    queue.pop_back();
    destroy_now(next);
  }
  g_destroying = false;
}

const SQChar* sq_type_name(SQObjectType t) {
  switch (t) {
    case OT_NULL: return "null";
    case OT_INTEGER: return "integer";
    case OT_FLOAT: return "float";
    case OT_BOOL: return "bool";
    case OT_STRING: return "string";
    case OT_TABLE: return "table";
    case OT_ARRAY: return "array";
    case OT_USERDATA: return "userdata";
    case OT_CLOSURE: return "function";
    case OT_NATIVECLOSURE: return "function";
    case OT_GENERATOR: return "generator";
    case OT_USERPOINTER: return "userpointer";
    case OT_THREAD: return "thread";
    case OT_FUNCPROTO: return "function";
    case OT_CLASS: return "class";
    case OT_INSTANCE: return "instance";
    case OT_WEAKREF: return "weakref";
    case OT_OUTER: return "outer";
  }
  return "unknown";
}

SQUserData* SQUserData::Create(SQSharedState* ss, SQUnsignedInteger size) {
  void* mem = ::operator new(sizeof(SQUserData) + size);
  SQUserData* u = new (mem) SQUserData();
  u->AddToChain(ss);
  u->_size = size;
  memset(u->_data, 0, size ? size : 1);
  return u;
}

void SQUserData::Finalize() {
  if (_delegate) {
    SQTable* d = _delegate;
    _delegate = nullptr;
    if (--d->_uiRef == 0) sq_destroy_refcounted(d);
  }
}

SQUserData::~SQUserData() {
  SQRELEASEHOOK h = _hook;
  _hook = nullptr;
  if (h) h(_data, (SQInteger)_size);
  Finalize();
}

SQOuter::~SQOuter() {
  if (_stackIdx >= 0 && _vm) _vm->RemoveOpenOuter(this);
}

void SQClosure::Finalize() {
  _outers.clear();
  _defaultparams.clear();
  _env.Null();
  _root.Null();
  SetBase(nullptr);
}

SQClosure::~SQClosure() { SetBase(nullptr); }

void SQClosure::SetBase(SQClass* b) {
  SQClass* old = _base;
  if (b) ++b->_uiRef;
  _base = b;
  if (old && --old->_uiRef == 0) sq_destroy_refcounted(old);
}

SQClosure* SQClosure::Clone() const {
  SQClosure* c = Create(_ss, Proto());
  c->_outers = _outers;
  c->_defaultparams = _defaultparams;
  c->_env = _env;
  c->_root = _root;
  c->SetBase(_base);
  return c;
}
