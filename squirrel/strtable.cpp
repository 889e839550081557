#include "strtable.h"

#include "state.h"

#include <new>

SQHash sq_hash_string(const SQChar* s, SQInteger len) {
  // FNV-1a: content-only, so table layout never depends on addresses.
  SQHash h = 2166136261u;
  for (SQInteger i = 0; i < len; ++i) {
    h ^= (unsigned char)s[i];
    h *= 16777619u;
  }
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

SQString* SQStringTable::Add(const SQChar* s, SQInteger len) {
  SQHash h = sq_hash_string(s, len);
  SQUnsignedInteger b = h & (_numBuckets - 1);
  for (SQString* p = _buckets[b]; p; p = p->_nextInBucket)
    if (p->_hash == h && p->_len == len && memcmp(p->_val, s, (size_t)len) == 0) return p;
  void* mem = ::operator new(sizeof(SQString) + (size_t)len);
  SQString* str = new (mem) SQString();
  str->_ss = _ss;
  str->_len = len;
  str->_hash = h;
  if (len) memcpy(str->_val, s, (size_t)len);
  str->_val[len] = 0;
  str->_nextInBucket = _buckets[b];
  _buckets[b] = str;
  if (++_count > _numBuckets) Resize(_numBuckets * 2);
  return str;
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
