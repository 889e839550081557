/*
 * Builds classes and their instances around a member table that maps a name to a packed integer:
 * the low bit picks the field list or the method list, the other bits give the index. Lookups
 * decode that integer, then read the class's lists or the instance's own values. Creating an
 * instance copies the field defaults into a single block, reused from the shared state's pool when
 * one of that size is kept, and marks the class as locked. Destroy runs the destructor and gives
 * the block back.
 */
#include "class.h"

#include "closure.h"
#include "state.h"
#include "table.h"

#include <new>

SQClass* SQClass::Create(SQSharedState* ss, SQClass* base) {
  SQClass* c = new SQClass();
  c->AddToChain(ss);
  c->_members = SQTable::Create(ss, 0);
  ++c->_members->_uiRef;
  if (base) {
    c->_base = base;
    ++base->_uiRef;
    // The packed indexes stay valid in the copy because both member lists are copied whole below:
    // field 2 of the base is field 2 here.
    for (const SQTable::Node& n : base->_members->_nodes)
      if (n.key._type != OT_NULL) c->_members->NewSlot(n.key, n.val);
    c->_defaultvalues = base->_defaultvalues;
    c->_methods = base->_methods;
    for (int i = 0; i < MT_LAST; ++i) c->_metamethods[i] = base->_metamethods[i];
    c->_constructor = base->_constructor;
    c->_typetag = nullptr;
    c->_udsize = base->_udsize;
    c->_hook = base->_hook;
  }
  return c;
}

SQClass::~SQClass() { Finalize(); }

void SQClass::Finalize() {
  if (_members) {
    SQTable* m = _members;
    // Cleared before the release, so a second Finalize, such as the destructor's, does not drop
    // the count twice.
    _members = nullptr;
    if (--m->_uiRef == 0) sq_destroy_refcounted(m);
  }
  std::vector<SQClassMember> a, b;
  a.swap(_defaultvalues);
  b.swap(_methods);
  for (SQObjectPtr& mm : _metamethods) mm.Null();
  _attributes.Null();
  _constructor.Null();
  if (_base) {
    SQClass* bs = _base;
    _base = nullptr;
    if (--bs->_uiRef == 0) sq_destroy_refcounted(bs);
  }
}

static bool is_function(const SQObject& o) { return o._type == OT_CLOSURE || o._type == OT_NATIVECLOSURE; }

bool SQClass::NewSlot(SQSharedState* ss, const SQObject& key, const SQObject& val, bool bstatic) {
  if (!_members) return false;
  SQObjectPtr v(val);
  if (v._type == OT_CLOSURE && !_closure(v)->_base) {
    _closure(v)->SetBase(_base);
  }
  SQObjectPtr existing;
  if (_members->Get(key, existing)) {
    SQInteger m = _integer(existing);
    if (sq_member_isfield(m))
      _defaultvalues[(size_t)sq_member_index(m)].val = v;
    else
      _methods[(size_t)sq_member_index(m)].val = v;
  } else {
    bool field = !bstatic && !is_function(v);
    if (field) {
      SQClassMember cm;
      cm.val = v;
      _defaultvalues.push_back(cm);
      // The third field has index 2 and is stored as 2 * 2 + 1 = 5; the third method would be
      // stored as 4.
      _members->NewSlot(key, SQObjectPtr(sq_make_member(true, (SQInteger)_defaultvalues.size() - 1)));
    } else {
      SQClassMember cm;
      cm.val = v;
      cm.isStatic = bstatic;
      _methods.push_back(cm);
      _members->NewSlot(key, SQObjectPtr(sq_make_member(false, (SQInteger)_methods.size() - 1)));
    }
  }
  if (key._type == OT_STRING) {
    // Names are compared by address, which relies on equal strings sharing one object.
    if (key._unVal.pString == _string(ss->_constructorName)) _constructor = v;
    int mm = ss->MetaMethodIndex(key._unVal.pString);
    if (mm >= 0) _metamethods[mm] = v;
  }
  return true;
}

bool SQClass::Get(const SQObject& key, SQObjectPtr& out) const {
  if (!_members) return false;
  SQTable::Node* n = _members->Find(key);
  if (!n) return false;
  SQInteger m = _integer(n->val);
  out = sq_slot_value(sq_member_isfield(m) ? _defaultvalues[(size_t)sq_member_index(m)].val
                                           : _methods[(size_t)sq_member_index(m)].val);
  return true;
}

bool SQClass::IsStatic(const SQObject& key) const {
  if (!_members) return false;
  SQTable::Node* n = _members->Find(key);
  if (!n) return false;
  SQInteger m = _integer(n->val);
  return !sq_member_isfield(m) && _methods[(size_t)sq_member_index(m)].isStatic;
}

bool SQClass::SetAttributes(const SQObject& key, const SQObject& attrs) {
  if (!_members) return false;
  SQTable::Node* n = _members->Find(key);
  if (!n) return false;
  SQInteger m = _integer(n->val);
  (sq_member_isfield(m) ? _defaultvalues : _methods)[(size_t)sq_member_index(m)].attrs = attrs;
  return true;
}

bool SQClass::GetAttributes(const SQObject& key, SQObjectPtr& out) const {
  if (!_members) return false;
  SQTable::Node* n = _members->Find(key);
  if (!n) return false;
  SQInteger m = _integer(n->val);
  out = (sq_member_isfield(m) ? _defaultvalues : _methods)[(size_t)sq_member_index(m)].attrs;
  return true;
}

SQInstancePool::~SQInstancePool() {
  for (std::vector<void*>& v : _kept)
    for (void* b : v) ::operator delete(b);
}

SQInstance* SQInstance::Create(SQSharedState* ss, SQClass* c) {
  size_t n = c->_defaultvalues.size();
  // The struct already contains one slot, so a class without fields counts as one and a class with
  // 3 needs room for 2 more.
  void* mem = ss->_instancePool.Take(n > 1 ? n : 1);
  if (!mem) mem = ::operator new(sizeof(SQInstance) + (n > 1 ? n - 1 : 0) * sizeof(SQObjectPtr));
  SQInstance* i = new (mem) SQInstance;
  // The fields start as the class's defaults, copied straight into the block.
  for (size_t k = 1; k < n; ++k) new (&i->_values[k]) SQObjectPtr(c->_defaultvalues[k].val);
  // Slot 0 was built by the constructor and is assigned; the others were raw memory and had to be
  // constructed in place.
  if (n > 0) i->_values[0] = c->_defaultvalues[0].val;
  // Finalize zeroes _nvalues, so the destructor and the pool need this separate record of the
  // block's size.
  i->_capacity = (SQInteger)(n > 1 ? n : 1);
  i->AddToChain(ss);
  i->_class = c;
  ++c->_uiRef;
  c->_locked = true;
  i->_nvalues = (SQInteger)n;
  i->_hook = c->_hook;
  if (c->_udsize > 0) {
    i->_userdata.assign((size_t)c->_udsize, 0);
    i->_userpointer = i->_userdata.data();
  }
  return i;
}

void SQInstance::Destroy(SQInstance* i) {
  SQSharedState* ss = i->_ss;
  // Read before the destructor ends the object's life; the pool files the block under this size.
  size_t capacity = (size_t)i->_capacity;
  i->~SQInstance();
  if (ss)
    ss->_instancePool.Give(i, capacity);
  else
    ::operator delete(i);
}

bool SQInstance::Get(const SQObject& key, SQObjectPtr& out) const {
  if (!_class || !_class->_members) return false;
  SQTable::Node* n = _class->_members->Find(key);
  if (!n) return false;
  SQInteger m = _integer(n->val);
  size_t idx = (size_t)sq_member_index(m);
  if (sq_member_isfield(m)) {
    // While Finalize releases the fields, _nvalues is already 0, so a lookup made then finds none.
    if (idx >= (size_t)_nvalues) return false;
    out = sq_slot_value(_values[idx]);
  } else {
    out = sq_slot_value(_class->_methods[idx].val);
  }
  return true;
}

bool SQInstance::Set(const SQObject& key, const SQObject& val) {
  if (!_class || !_class->_members) return false;
  SQTable::Node* n = _class->_members->Find(key);
  if (!n) return false;
  SQInteger m = _integer(n->val);
  size_t idx = (size_t)sq_member_index(m);
  // Methods and statics belong to the class, so writing one through an instance fails.
  if (!sq_member_isfield(m) || idx >= (size_t)_nvalues) return false;
  _values[idx] = val;
  return true;
}

SQInstance* SQInstance::Clone() const {
  SQInstance* i = Create(_ss, _class);
  for (SQInteger k = 0; k < _nvalues && k < i->_nvalues; ++k) i->_values[k] = _values[k];
  return i;
}
