#include "table.h"

#include "state.h"
#include "strtable.h"

static inline SQHash mix_hash(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return (SQHash)x;
}

SQHash sq_hash_key(const SQObject& key) {
  switch (key._type) {
    case OT_STRING: return key._unVal.pString->_hash;
    case OT_INTEGER:
    case OT_BOOL: return mix_hash((uint64_t)(uint32_t)key._unVal.nInteger);
    case OT_FLOAT: {
      uint32_t bits;
      memcpy(&bits, &key._unVal.fFloat, 4);
      return mix_hash(bits ^ 0x9e3779b9u);
    }
    default: return mix_hash((uint64_t)key._unVal.raw);
  }
}

SQTable* SQTable::Create(SQSharedState* ss, SQInteger capacity) {
  SQTable* t = new SQTable;
  t->AddToChain(ss);
  // A hint only: beyond a few million slots the table grows as it fills.
  if (capacity > (1 << 22)) capacity = 1 << 22;
  SQUnsignedInteger n = 8;
  while ((SQInteger)(n * 3 / 4) < capacity) n *= 2;
  t->Rehash(n);
  return t;
}

SQTable::~SQTable() {
  SetDelegate(nullptr);
  delete[] _index;
}

void SQTable::Finalize() {
  SetDelegate(nullptr);
  Clear();
}

void SQTable::SetDelegate(SQTable* d) {
  SQTable* old = _delegate;
  if (d) ++d->_uiRef;
  _delegate = d;
  if (old && --old->_uiRef == 0) sq_destroy_refcounted(old);
}

SQTable::Node* SQTable::FindAny(const SQObject& key) const {
  SQUnsignedInteger mask = _indexSize - 1;
  SQUnsignedInteger i = sq_hash_key(key) & mask;
  for (;;) {
    int32_t ni = _index[i];
    if (ni < 0) return nullptr;
    const Node& n = _nodes[(size_t)ni];
    if (sq_rawequal(n.key, key)) return const_cast<Node*>(&n);
    i = (i + 1) & mask;
  }
}

void SQTable::Rehash(SQUnsignedInteger newSize) {
  // Compact away removed slots, keeping order.
  size_t w = 0;
  for (size_t r = 0; r < _nodes.size(); ++r) {
    if (_nodes[r].key._type == OT_NULL) continue;
    if (w != r) _nodes[w] = std::move(_nodes[r]);
    ++w;
  }
  _nodes.resize(w);
  delete[] _index;
  _index = new int32_t[newSize];
  for (SQUnsignedInteger i = 0; i < newSize; ++i) _index[i] = -1;
  _indexSize = newSize;
  SQUnsignedInteger mask = newSize - 1;
  for (size_t k = 0; k < _nodes.size(); ++k) {
    SQUnsignedInteger i = sq_hash_key(_nodes[k].key) & mask;
    while (_index[i] >= 0) i = (i + 1) & mask;
    _index[i] = (int32_t)k;
  }
}

void SQTable::NewSlot(const SQObject& key, const SQObject& val) {
  if (Node* n = Find(key)) {
    n->val = val;
    return;
  }
  if ((_nodes.size() + 1) * 4 > _indexSize * 3) {
    SQUnsignedInteger n = _indexSize;
    while ((SQUnsignedInteger)(_count + 1) * 2 > n) n *= 2;
    Rehash(n);
  }
  SQUnsignedInteger mask = _indexSize - 1;
  SQUnsignedInteger i = sq_hash_key(key) & mask;
  while (_index[i] >= 0) i = (i + 1) & mask;
  _index[i] = (int32_t)_nodes.size();
  Node nd;
  nd.key = key;
  nd.val = val;
  _nodes.push_back(std::move(nd));
  ++_count;
}

bool SQTable::Remove(const SQObject& key) {
  Node* n = Find(key);
  if (!n) return false;
  // The slot stays in the index as a tombstone (a null key matches nothing).
  SQObjectPtr k = std::move(n->key);
  SQObjectPtr v = std::move(n->val);
  n->key.Null();
  --_count;
  return true;
}

void SQTable::Clear() {
  std::vector<Node> old;
  old.swap(_nodes);
  _count = 0;
  for (SQUnsignedInteger i = 0; i < _indexSize; ++i) _index[i] = -1;
}

SQInteger SQTable::Next(SQInteger pos) const {
  for (size_t i = (size_t)pos; i < _nodes.size(); ++i)
    if (_nodes[i].key._type != OT_NULL) return (SQInteger)i;
  return -1;
}

SQTable* SQTable::Clone() const {
  SQTable* t = Create(_ss, _count);
  for (const Node& n : _nodes)
    if (n.key._type != OT_NULL) t->NewSlot(n.key, n.val);
  t->SetDelegate(_delegate);
  return t;
}
