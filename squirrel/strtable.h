// Interned strings: one object per distinct content, so equality is identity
// and the hash is computed once.
#pragma once

#include "object.h"

struct SQString : SQRefCounted {
  SQString* _nextInBucket = nullptr;
  SQInteger _len = 0;
  SQHash _hash = 0;
  SQChar _val[1];
  SQObjectType GetType() const override { return OT_STRING; }
  static void operator delete(void* p) { ::operator delete(p); }
};

// Strings up to this length are hashed whole; longer ones by a bounded sample.
constexpr SQInteger kSQFullHashLength = 32;
SQHash sq_hash_string(const SQChar* s, SQInteger len);

// Scripts cannot build strings longer than this (lengths stay far from the integer range).
constexpr int64_t kSQMaxStringLength = 1 << 30;

// The per-state intern table. Strings remove themselves when their last reference goes.
struct SQStringTable {
  SQString** _buckets = nullptr;
  SQUnsignedInteger _numBuckets = 0;
  SQUnsignedInteger _count = 0;
  SQSharedState* _ss = nullptr;

  explicit SQStringTable(SQSharedState* ss);
  ~SQStringTable();
  SQString* Add(const SQChar* s, SQInteger len);
  // A string of `len` characters, not yet interned, for the caller to fill in;
  // Intern then returns it, or frees it and returns the equal string already held.
  SQString* Reserve(SQInteger len);
  SQString* Intern(SQString* fresh);
  void Remove(SQString* s);

 private:
  SQString* Find(const SQChar* s, SQInteger len, SQHash h) const;
  void Insert(SQString* str);
  void Resize(SQUnsignedInteger n);
};

// Creates or finds the interned string; len < 0 means NUL-terminated.
SQString* sq_newstring(SQSharedState* ss, const SQChar* s, SQInteger len = -1);
SQObjectPtr sq_strobj(SQSharedState* ss, const SQChar* s, SQInteger len = -1);
