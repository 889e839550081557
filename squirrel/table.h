// Tables: an insertion-ordered array of slots with an open-addressing index,
// so iteration order depends only on the order keys were added.
#pragma once

#include "object.h"
#include "strtable.h"

#include <vector>

struct SQTable : SQRefCounted {
  struct Node {
    SQObjectPtr key;
    SQObjectPtr val;
  };
  std::vector<Node> _nodes;   // insertion order; a removed slot keeps a null key
  int32_t* _index = nullptr;  // node numbers, -1 = empty
  SQUnsignedInteger _indexSize = 0;
  SQInteger _count = 0;
  SQTable* _delegate = nullptr;

  static SQTable* Create(SQSharedState* ss, SQInteger capacity = 0);
  ~SQTable() override;
  SQObjectType GetType() const override { return OT_TABLE; }
  void Finalize() override;
  void Traverse(void (*visit)(const SQObject&, void*), void* ctx) const override;

  Node* Find(const SQObject& key) const {
    return key._type == OT_STRING ? FindString(key._unVal.pString) : FindAny(key);
  }
  // Interned strings are equal exactly when they are the same object.
  Node* FindString(const SQString* s) const {
    SQUnsignedInteger mask = _indexSize - 1;
    for (SQUnsignedInteger i = s->_hash & mask;; i = (i + 1) & mask) {
      int32_t ni = _index[i];
      if (ni < 0) return nullptr;
      const Node& n = _nodes[(size_t)ni];
      if (n.key._type == OT_STRING && n.key._unVal.pString == s) return const_cast<Node*>(&n);
    }
  }
  Node* FindAny(const SQObject& key) const;
  bool Get(const SQObject& key, SQObjectPtr& out) const {
    Node* n = Find(key);
    if (!n) return false;
    out = sq_slot_value(n->val);
    return true;
  }
  // Inserts or overwrites.
  void NewSlot(const SQObject& key, const SQObject& val);
  // Overwrites an existing slot only.
  bool Set(const SQObject& key, const SQObject& val) {
    Node* n = Find(key);
    if (!n) return false;
    n->val = val;
    return true;
  }
  bool Remove(const SQObject& key);
  void Clear();
  SQInteger CountUsed() const { return _count; }
  // The first live slot at or after pos; returns its position or -1.
  SQInteger Next(SQInteger pos) const;
  SQTable* Clone() const;
  void SetDelegate(SQTable* d);

 private:
  void Rehash(SQUnsignedInteger newSize);
};

SQHash sq_hash_key(const SQObject& key);
