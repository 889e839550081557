// Arrays: a growable vector of values.
#pragma once

#include "object.h"

#include <vector>

// Scripts may not ask for more elements than this in one go.
constexpr SQInteger kSQMaxArrayRequest = 1 << 26;

// Holds script values in a vector and tracks the array in the shared state's chain from creation
// on. Get and Set return false for an index outside 0 to Size() - 1, so -1 is refused rather than
// counted from the end.
struct SQArray : SQRefCounted {
  std::vector<SQObjectPtr> _values;

  static SQArray* Create(SQSharedState* ss, SQInteger size) {
    SQArray* a = new SQArray;
    a->AddToChain(ss);
    a->_values.resize((size_t)(size > 0 ? size : 0));
    return a;
  }
  SQObjectType GetType() const override { return OT_ARRAY; }
  void Traverse(void (*visit)(const SQObject&, void*), void* ctx) const override;
  void Finalize() override {
    // Emptying _values before the elements are released means code reached through their
    // destructors finds an empty array, not one half destroyed.
    std::vector<SQObjectPtr> old;
    old.swap(_values);
  }
  SQInteger Size() const { return (SQInteger)_values.size(); }
  bool Get(SQInteger i, SQObjectPtr& out) const {
    if (i < 0 || i >= Size()) return false;
    out = sq_slot_value(_values[(size_t)i]);
    return true;
  }
  bool Set(SQInteger i, const SQObject& v) {
    if (i < 0 || i >= Size()) return false;
    _values[(size_t)i] = v;
    return true;
  }
  void Append(const SQObject& v) { _values.emplace_back(v); }
  SQArray* Clone() const {
    SQArray* a = Create(_ss, 0);
    // Copies one level deep: a table held in both arrays is still the same table.
    a->_values = _values;
    return a;
  }
};
