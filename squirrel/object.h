// The tagged value and the reference-counted heap object every Squirrel value
// builds on. Objects are freed the moment their last reference goes.
#pragma once

#include <squirrel.h>

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <utility>

struct SQSharedState;

// Every heap object. Non-string objects are also linked into their state's
// object chain so that closing a VM can free cycles that are still alive.
// Every member has an initializer, so objects made at script rate are made with
// `new T`: `new T()` would zero-fill the whole object before initializing it.
struct SQRefCounted {
  SQUnsignedInteger _uiRef = 0;
  SQWeakRef* _weakref = nullptr;
  SQSharedState* _ss = nullptr;
  SQRefCounted* _chainNext = nullptr;
  SQRefCounted* _chainPrev = nullptr;

  SQRefCounted() = default;
  SQRefCounted(const SQRefCounted&) = delete;
  SQRefCounted& operator=(const SQRefCounted&) = delete;
  virtual ~SQRefCounted();
  SQInteger _gcRefs = 0;  // scratch count for the cycle collector

  // Drops every reference this object holds to others (used to break cycles).
  virtual void Finalize() {}
  // Reports every counted reference this object holds to another heap object.
  virtual void Traverse(void (*visit)(const SQObject&, void*), void* ctx) const {}
  virtual SQObjectType GetType() const = 0;
  SQWeakRef* GetWeakRef(SQObjectType type);
  void AddToChain(SQSharedState* ss);
};

void sq_destroy_refcounted(SQRefCounted* r);

// Always inlined: the interpreter loop is too large for the compiler to inline
// these on its own, and a call per register store costs a fifth of its time.
[[gnu::always_inline]] inline void sq_obj_addref(const SQObject& o) {
  if (o._type & SQOBJECT_REF_COUNTED) ++o._unVal.pRefCounted->_uiRef;
}
[[gnu::always_inline]] inline void sq_obj_release(const SQObject& o) {
  if ((o._type & SQOBJECT_REF_COUNTED) && --o._unVal.pRefCounted->_uiRef == 0)
    sq_destroy_refcounted(o._unVal.pRefCounted);
}

// A copy made field by field. A struct copy is one 16-byte load, which cannot
// take its bytes from the narrower stores that just wrote the slot and waits
// for them to reach the cache instead.
[[gnu::always_inline]] inline SQObject sq_copy(const SQObject& o) {
  SQObject r;
  r._type = o._type;
  r._unVal = o._unVal;
  return r;
}

// The value word of a scalar, built whole so that it is stored as one 8-byte
// write: a later 8-byte load of the word could not take its bytes from two
// narrower stores.
[[gnu::always_inline]] inline SQObjectValue sq_int_word(SQInteger i) {
  SQObjectValue v;
  v.raw = 0;
  v.nInteger = i;
  return v;
}
[[gnu::always_inline]] inline SQObjectValue sq_float_word(SQFloat f) {
  SQObjectValue v;
  v.raw = 0;
  v.fFloat = f;
  return v;
}

// An owning reference to a value.
struct SQObjectPtr : SQObject {
  SQObjectPtr() {
    _type = OT_NULL;
    _unVal.raw = 0;
  }
  SQObjectPtr(const SQObjectPtr& o) {
    _type = o._type;
    _unVal = o._unVal;
    sq_obj_addref(*this);
  }
  SQObjectPtr(SQObjectPtr&& o) noexcept {
    _type = o._type;
    _unVal = o._unVal;
    o._type = OT_NULL;
    o._unVal.raw = 0;
  }
  explicit SQObjectPtr(const SQObject& o) {
    _type = o._type;
    _unVal = o._unVal;
    sq_obj_addref(*this);
  }
  SQObjectPtr(SQInteger i) {
    _type = OT_INTEGER;
    _unVal = sq_int_word(i);
  }
  SQObjectPtr(SQFloat f) {
    _type = OT_FLOAT;
    _unVal = sq_float_word(f);
  }
  SQObjectPtr(bool b) {
    _type = OT_BOOL;
    _unVal = sq_int_word(b ? 1 : 0);
  }
  SQObjectPtr(SQObjectType t, SQRefCounted* r) {
    _type = t;
    _unVal.raw = 0;
    _unVal.pRefCounted = r;
    sq_obj_addref(*this);
  }
  static SQObjectPtr UserPointer(SQUserPointer p) {
    SQObjectPtr o;
    o._type = OT_USERPOINTER;
    o._unVal.pUserPointer = p;
    return o;
  }
  ~SQObjectPtr() { sq_obj_release(*this); }
  SQObjectPtr& operator=(const SQObjectPtr& o) { return Assign(o); }
  [[gnu::always_inline]] SQObjectPtr& operator=(SQObjectPtr&& o) noexcept {
    if (this != &o) {
      SQObject old = sq_copy(*this);
      _type = o._type;
      _unVal = o._unVal;
      o._type = OT_NULL;
      o._unVal.raw = 0;
      sq_obj_release(old);
    }
    return *this;
  }
  SQObjectPtr& operator=(const SQObject& o) { return Assign(o); }
  // Takes the new reference before dropping the old one, so self-assignment is safe.
  [[gnu::always_inline]] SQObjectPtr& Assign(const SQObject& o) {
    SQObject old = sq_copy(*this);
    _type = o._type;
    _unVal = o._unVal;
    sq_obj_addref(*this);
    sq_obj_release(old);
    return *this;
  }
  // In-place scalar stores for the interpreter's fast paths.
  [[gnu::always_inline]] void SetInteger(SQInteger i) {
    SQObject old = sq_copy(*this);
    _type = OT_INTEGER;
    _unVal = sq_int_word(i);
    sq_obj_release(old);
  }
  [[gnu::always_inline]] void SetFloat(SQFloat f) {
    SQObject old = sq_copy(*this);
    _type = OT_FLOAT;
#ifdef __SSE2__
    // Straight from the float register: moving the bits through an integer
    // register first lengthens every chain of float arithmetic.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&_unVal), _mm_castps_si128(_mm_set_ss(f)));
#else
    _unVal = sq_float_word(f);
#endif
    sq_obj_release(old);
  }
  [[gnu::always_inline]] void SetBool(bool b) {
    SQObject old = sq_copy(*this);
    _type = OT_BOOL;
    _unVal = sq_int_word(b ? 1 : 0);
    sq_obj_release(old);
  }
  [[gnu::always_inline]] void Null() {
    SQObject old = sq_copy(*this);
    _type = OT_NULL;
    _unVal.raw = 0;
    sq_obj_release(old);
  }
};

#define _integer(o) ((o)._unVal.nInteger)
#define _float(o) ((o)._unVal.fFloat)
#define _string(o) ((o)._unVal.pString)
#define _table(o) ((o)._unVal.pTable)
#define _array(o) ((o)._unVal.pArray)
#define _closure(o) ((o)._unVal.pClosure)
#define _nativeclosure(o) ((o)._unVal.pNativeClosure)
#define _userdata(o) ((o)._unVal.pUserData)
#define _userpointer(o) ((o)._unVal.pUserPointer)
#define _funcproto(o) ((o)._unVal.pFunctionProto)
#define _class(o) ((o)._unVal.pClass)
#define _instance(o) ((o)._unVal.pInstance)
#define _weakref(o) ((o)._unVal.pWeakRef)
#define _outer(o) ((o)._unVal.pOuter)
#define _thread(o) ((o)._unVal.pThread)
#define _refcounted(o) ((o)._unVal.pRefCounted)
#define _rawval(o) ((o)._unVal.raw)

inline bool sq_isfalse(const SQObject& o) {
  switch (o._type) {
    case OT_NULL: return true;
    case OT_INTEGER:
    case OT_BOOL: return o._unVal.nInteger == 0;
    case OT_FLOAT: return o._unVal.fFloat == 0.0f;
    default: return false;
  }
}

inline SQFloat sq_tofloat(const SQObject& o) {
  return o._type == OT_INTEGER ? (SQFloat)o._unVal.nInteger : o._unVal.fFloat;
}

// Float to integer truncating toward zero; NaN gives 0 and out-of-range values saturate.
inline SQInteger sq_float_to_int(SQFloat f) {
  if (!(f == f)) return 0;
  if (f >= 2147483648.0f) return 2147483647;
  if (f <= -2147483648.0f) return (SQInteger)(-2147483647 - 1);
  return (SQInteger)f;
}

inline SQInteger sq_tointeger(const SQObject& o) {
  return o._type == OT_FLOAT ? sq_float_to_int(o._unVal.fFloat) : o._unVal.nInteger;
}

// Identity of two values as keys and for ==: same type and same payload.
inline bool sq_rawequal(const SQObject& a, const SQObject& b) {
  if (a._type != b._type) return false;
  if (a._type == OT_FLOAT) return a._unVal.fFloat == b._unVal.fFloat;
  if (a._type == OT_NULL) return true;
  if (a._type == OT_INTEGER || a._type == OT_BOOL) return a._unVal.nInteger == b._unVal.nInteger;
  return a._unVal.pRefCounted == b._unVal.pRefCounted;
}

const SQChar* sq_type_name(SQObjectType t);

// A weak reference: the referent is held without a count and cleared when it dies.
struct SQWeakRef : SQRefCounted {
  SQObject _obj;
  SQObjectType GetType() const override { return OT_WEAKREF; }
  ~SQWeakRef() override;
};

// Containers hand out a weak reference kept in a slot as the object it points
// to, null once that is gone, so scripts need not know the slot is weak.
inline const SQObject& sq_slot_value(const SQObject& o) { return o._type == OT_WEAKREF ? _weakref(o)->_obj : o; }

// A plain block of host bytes with a type tag, a release hook and a delegate.
struct SQUserData : SQRefCounted {
  SQUnsignedInteger _size = 0;
  SQUserPointer _typetag = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  SQTable* _delegate = nullptr;
  alignas(16) unsigned char _data[1];
  static SQUserData* Create(SQSharedState* ss, SQUnsignedInteger size);
  SQObjectType GetType() const override { return OT_USERDATA; }
  void Finalize() override;
  void Traverse(void (*visit)(const SQObject&, void*), void* ctx) const override;
  ~SQUserData() override;
  static void operator delete(void* p) { ::operator delete(p); }
};
