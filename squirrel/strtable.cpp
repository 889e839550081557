#include "strtable.h"

#include "state.h"

#include <new>

namespace {
inline SQHash fnv_step(SQHash h, SQChar c) { return (h ^ (unsigned char)c) * 16777619u; }
}  // namespace

SQHash sq_hash_string(const SQChar* s, SQInteger len) {
  // FNV-1a: content-only, so table layout never depends on addresses.
  SQHash h = 2166136261u;
  if (len <= kSQFullHashLength) {
    for (SQInteger i = 0; i < len; ++i) h = fnv_step(h, s[i]);
    return h;
  }
  // A long string is hashed by its length, both ends and an even sample of the
  // middle: every result of a concatenation is interned, and hashing the whole
  // text each time made building a long string quadratic in hashing alone.
  constexpr SQInteger kEnd = kSQFullHashLength / 2;
  h = fnv_step(h, (SQChar)(len & 0xff));
  h = fnv_step(h, (SQChar)((len >> 8) & 0xff));
  h = fnv_step(h, (SQChar)((len >> 16) & 0xff));
  h = fnv_step(h, (SQChar)((len >> 24) & 0xff));
  for (SQInteger i = 0; i < kEnd; ++i) h = fnv_step(h, s[i]);
  SQInteger middle = len - 2 * kEnd;
  SQInteger step = middle / kSQFullHashLength + 1;
  for (SQInteger i = kEnd; i < len - kEnd; i += step) h = fnv_step(h, s[i]);
  for (SQInteger i = len - kEnd; i < len; ++i) h = fnv_step(h, s[i]);
  return h;
}

SQStringTable::SQStringTable(SQSharedState* ss) : _ss(ss) { Resize(256); }

SQStringTable::~SQStringTable() {
  // Strings still held by the host at close are freed with the table.
  for (SQUnsignedInteger i = 0; i < _numBuckets; ++i) {
    SQString* s = _buckets[i];
    while (s) {
      SQString* n = s->_nextInBucket;
      s->_weakref = nullptr;
      s->~SQString();
      ::operator delete(s);
      s = n;
    }
  }
  delete[] _buckets;
}

void SQStringTable::Resize(SQUnsignedInteger n) {
  SQString** nb = new SQString*[n]();
  for (SQUnsignedInteger i = 0; i < _numBuckets; ++i) {
    SQString* s = _buckets[i];
    while (s) {
      SQString* next = s->_nextInBucket;
      SQUnsignedInteger b = s->_hash & (n - 1);
      s->_nextInBucket = nb[b];
      nb[b] = s;
      s = next;
    }
  }
  delete[] _buckets;
  _buckets = nb;
  _numBuckets = n;
}

SQString* SQStringTable::Find(const SQChar* s, SQInteger len, SQHash h) const {
  for (SQString* p = _buckets[h & (_numBuckets - 1)]; p; p = p->_nextInBucket)
    if (p->_hash == h && p->_len == len && memcmp(p->_val, s, (size_t)len) == 0) return p;
  return nullptr;
}

void SQStringTable::Insert(SQString* str) {
  SQUnsignedInteger b = str->_hash & (_numBuckets - 1);
  str->_nextInBucket = _buckets[b];
  _buckets[b] = str;
  if (++_count > _numBuckets) Resize(_numBuckets * 2);
}

SQString* SQStringTable::Reserve(SQInteger len) {
  void* mem = ::operator new(sizeof(SQString) + (size_t)len);
  SQString* str = new (mem) SQString();
  str->_ss = _ss;
  str->_len = len;
  str->_val[len] = 0;
  return str;
}

SQString* SQStringTable::Add(const SQChar* s, SQInteger len) {
  SQHash h = sq_hash_string(s, len);
  if (SQString* p = Find(s, len, h)) return p;
  SQString* str = Reserve(len);
  if (len) memcpy(str->_val, s, (size_t)len);
  str->_hash = h;
  Insert(str);
  return str;
}

SQString* SQStringTable::Intern(SQString* fresh) {
  SQHash h = sq_hash_string(fresh->_val, fresh->_len);
  if (SQString* p = Find(fresh->_val, fresh->_len, h)) {
    fresh->~SQString();
    ::operator delete(fresh);
    return p;
  }
  fresh->_hash = h;
  Insert(fresh);
  return fresh;
}

void SQStringTable::Remove(SQString* s) {
  SQUnsignedInteger b = s->_hash & (_numBuckets - 1);
  SQString** pp = &_buckets[b];
  while (*pp) {
    if (*pp == s) {
      *pp = s->_nextInBucket;
      --_count;
      return;
    }
    pp = &(*pp)->_nextInBucket;
  }
}

SQString* sq_newstring(SQSharedState* ss, const SQChar* s, SQInteger len) {
  if (len < 0) len = (SQInteger)strlen(s);
  return ss->_strings.Add(s, len);
}

SQObjectPtr sq_strobj(SQSharedState* ss, const SQChar* s, SQInteger len) {
  return SQObjectPtr(OT_STRING, sq_newstring(ss, s, len));
}
