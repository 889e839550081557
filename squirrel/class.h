// Classes and their instances. A class maps member names to either a field
// (one value per instance) or a method/static (shared by all instances).
#pragma once

#include "object.h"
#include "table.h"

#include <vector>

enum SQMetaMethod {
  MT_ADD,
  MT_SUB,
  MT_MUL,
  MT_DIV,
  MT_UNM,
  MT_MODULO,
  MT_SET,
  MT_GET,
  MT_TYPEOF,
  MT_NEXTI,
  MT_CMP,
  MT_CALL,
  MT_CLONED,
  MT_NEWSLOT,
  MT_DELSLOT,
  MT_TOSTRING,
  MT_NEWMEMBER,
  MT_INHERITED,
  MT_LAST
};

struct SQClassMember {
  SQObjectPtr val;
  SQObjectPtr attrs;
  bool isStatic = false;  // declared `static`: read-only
};

// Member table values encode kind and index.
inline bool sq_member_isfield(SQInteger m) { return (m & 1) != 0; }
inline SQInteger sq_member_index(SQInteger m) { return m >> 1; }
inline SQInteger sq_make_member(bool field, SQInteger idx) { return (idx << 1) | (field ? 1 : 0); }

struct SQClass : SQRefCounted {
  SQClass* _base = nullptr;
  SQTable* _members = nullptr;
  std::vector<SQClassMember> _defaultvalues;
  std::vector<SQClassMember> _methods;
  SQObjectPtr _metamethods[MT_LAST];
  SQObjectPtr _attributes;
  SQUserPointer _typetag = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  SQInteger _udsize = 0;
  bool _locked = false;
  SQObjectPtr _constructor;  // cached "constructor" member

  static SQClass* Create(SQSharedState* ss, SQClass* base);
  ~SQClass() override;
  SQObjectType GetType() const override { return OT_CLASS; }
  void Traverse(void (*visit)(const SQObject&, void*), void* ctx) const override;
  void Finalize() override;
  // Adds or replaces a member; functions become methods unless the member is already a field.
  bool NewSlot(SQSharedState* ss, const SQObject& key, const SQObject& val, bool bstatic);
  bool Get(const SQObject& key, SQObjectPtr& out) const;
  bool IsStatic(const SQObject& key) const;
  bool SetAttributes(const SQObject& key, const SQObject& attrs);
  bool GetAttributes(const SQObject& key, SQObjectPtr& out) const;
  bool IsDerivedFrom(const SQClass* c) const {
    for (const SQClass* k = this; k; k = k->_base)
      if (k == c) return true;
    return false;
  }
};

// Freed instance blocks kept, by the field slots they hold, for the next
// instance of that size: scripts make and drop small instances at a high rate.
class SQInstancePool {
 public:
  static constexpr size_t kMaxSlots = 4;
  static constexpr size_t kMaxKept = 64;
  SQInstancePool() = default;
  SQInstancePool(const SQInstancePool&) = delete;
  SQInstancePool& operator=(const SQInstancePool&) = delete;
  ~SQInstancePool();
  // A kept block of `slots` field slots, or nullptr.
  void* Take(size_t slots) {
    if (slots > kMaxSlots || _kept[slots].empty()) return nullptr;
    void* b = _kept[slots].back();
    _kept[slots].pop_back();
    return b;
  }
  // Keeps the block or frees it.
  void Give(void* block, size_t slots) {
    if (slots <= kMaxSlots && _kept[slots].size() < kMaxKept)
      _kept[slots].push_back(block);
    else
      ::operator delete(block);
  }

 private:
  std::vector<void*> _kept[kMaxSlots + 1];
};

struct SQInstance final : SQRefCounted {
  SQClass* _class = nullptr;
  SQUserPointer _userpointer = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  std::vector<unsigned char> _userdata;  // the class's udsize bytes, if any
  // The fields live in the instance's own block, one allocation per instance.
  SQInteger _nvalues = 0;   // the fields in use; 0 once finalized
  SQInteger _capacity = 0;  // the fields the block holds
  SQObjectPtr _values[1];

  static SQInstance* Create(SQSharedState* ss, SQClass* c);
  static void operator delete(void* p) { ::operator delete(p); }
  // Runs the destructor and hands the block to the state's pool.
  static void Destroy(SQInstance* i);
  // Inline with Finalize: Destroy runs both for every instance a script drops.
  ~SQInstance() override {
    RunHook();
    Finalize();
    // _values[0] is a member; the others were placed in the block by Create.
    for (SQInteger k = 1; k < _capacity; ++k) _values[k].~SQObjectPtr();
  }
  SQObjectType GetType() const override { return OT_INSTANCE; }
  void Traverse(void (*visit)(const SQObject&, void*), void* ctx) const override;
  void Finalize() override {
    // The fields read as gone before any of them is released.
    SQInteger n = _nvalues;
    _nvalues = 0;
    for (SQInteger k = 0; k < n; ++k) _values[k].Null();
    if (_class) {
      SQClass* c = _class;
      _class = nullptr;
      if (--c->_uiRef == 0) sq_destroy_refcounted(c);
    }
  }
  bool Get(const SQObject& key, SQObjectPtr& out) const;
  bool Set(const SQObject& key, const SQObject& val);
  // The slot a member name reads: this instance's field or the class's method;
  // nullptr when the class has no such member.
  const SQObjectPtr* Member(const SQString* key) const {
    SQTable::Node* n = FindMember(key);
    if (!n) return nullptr;
    SQInteger m = _integer(n->val);
    SQInteger idx = sq_member_index(m);
    if (!sq_member_isfield(m)) return &_class->_methods[(size_t)idx].val;
    return idx < _nvalues ? &_values[idx] : nullptr;
  }
  // The field slot a member name writes; nullptr for a method or no member.
  SQObjectPtr* Field(const SQString* key) {
    SQTable::Node* n = FindMember(key);
    if (!n || !sq_member_isfield(_integer(n->val))) return nullptr;
    SQInteger idx = sq_member_index(_integer(n->val));
    return idx < _nvalues ? &_values[idx] : nullptr;
  }
  bool InstanceOf(const SQClass* c) const { return _class && _class->IsDerivedFrom(c); }
  SQInstance* Clone() const;
  // Runs the release hook once, before the instance's memory goes.
  void RunHook() {
    SQRELEASEHOOK h = _hook;
    _hook = nullptr;
    if (h) h(_userpointer, _class ? _class->_udsize : 0);
  }

 private:
  // The class's member table entry for a name; none once the instance is finalized.
  SQTable::Node* FindMember(const SQString* key) const {
    return _class && _class->_members ? _class->_members->FindString(key) : nullptr;
  }
};
