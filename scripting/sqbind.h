#pragma once
// The binding layer between the host and Squirrel: held script values, typed
// calls into scripts, host functions and classes bound for scripts, and the
// readers and pushers that convert values on the VM stack.
#include <squirrel.h>

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "foundation/debug.h"
#include "foundation/heap.h"
#include "foundation/utils.h"

struct SqVec4f;

namespace sqbind {

// ---- errors ------------------------------------------------------------------

// The host exception of the binding layer. desc is not copied: it is a literal
// of this layer or the text of a string that the VM keeps as its last error.
struct SquirrelError {
  const char* desc;

  explicit SquirrelError(const char* text) : desc(text) {}
  // The VM's last error, or "unknown error" when that is not a string. The
  // VM keeps the string alive as its last error, so nothing stays pushed.
  explicit SquirrelError(HSQUIRRELVM vm);
};

// Brings the stack back to the height it had when this was made, also when an
// exception leaves the scope, so failures never make the stack creep.
struct StackRestore {
  HSQUIRRELVM vm;
  SQInteger top;
  explicit StackRestore(HSQUIRRELVM v) : vm(v), top(sq_gettop(v)) {}
  ~StackRestore() { sq_settop(vm, top); }
  StackRestore(const StackRestore&) = delete;
  StackRestore& operator=(const StackRestore&) = delete;
};

// ---- held script values --------------------------------------------------------

// True once the process has begun to exit. Static handles and the VMs they
// point into are then destroyed in whatever order the exit takes, so from
// that moment nothing is released or closed: the system takes the memory back,
// and the VMs stay reachable for the leak checker.
bool process_exiting();

// One script value kept alive from host code: with vm set, the handle owns
// exactly one reference on obj in that VM.
class SqObject {
 public:
  HSQOBJECT obj;
  HSQUIRRELVM vm;

  constexpr SqObject() : obj{OT_NULL, {nullptr}}, vm(nullptr) {}
  // The value at a stack index, with a new reference (null when there is none).
  SqObject(HSQUIRRELVM v, SQInteger idx) : SqObject() {
    HSQOBJECT o;
    sq_resetobject(&o);
    sq_getstackobj(v, idx, &o);
    assign(v, o);
  }
  SqObject(const SqObject& o) : obj(o.obj), vm(o.vm) {
    if (vm) sq_addref(vm, &obj);
  }
  SqObject(SqObject&& o) noexcept : obj(o.obj), vm(o.vm) {
    sq_resetobject(&o.obj);
    o.vm = nullptr;
  }
  // The new reference is taken before the old one goes, so assigning a handle
  // to itself (or to a value only it keeps alive) never frees the value.
  SqObject& operator=(const SqObject& o) {
    take(o.vm, o.obj);
    return *this;
  }
  SqObject& operator=(SqObject&& o) noexcept {
    if (this != &o) {
      reset();
      obj = o.obj;
      vm = o.vm;
      sq_resetobject(&o.obj);
      o.vm = nullptr;
    }
    return *this;
  }
  ~SqObject() { reset(); }

  // Holds the raw value with a new reference in v, which becomes the owner.
  void assign(HSQUIRRELVM v, HSQOBJECT raw) { take(v, raw); }
  // Holds a weak reference to src (the value itself when it is not counted).
  void assignWeak(HSQUIRRELVM v, const SqObject& src);
  // Gives the reference back and becomes null.
  void reset() {
    if (vm && !process_exiting()) sq_release(vm, &obj);
    sq_resetobject(&obj);
    vm = nullptr;
  }

  bool isNull() const { return sq_isnull(obj); }
  bool isInteger() const { return sq_isinteger(obj); }
  bool isNumeric() const { return (obj._type & SQOBJECT_NUMERIC) != 0; }
  bool isArray() const { return sq_isarray(obj); }
  SQInteger toInt() const { return sq_objtointeger(&obj); }
  SQFloat toFloat() const { return sq_objtofloat(&obj); }
  void push(HSQUIRRELVM v) const { sq_pushobject(v, obj); }
  // Pushes the value, a weak reference replaced by what it refers to.
  void pushDeref(HSQUIRRELVM v) const {
    sq_pushobject(v, obj);
    if (sq_isweakref(obj)) {
      sq_getweakrefval(v, -1);
      sq_remove(v, -2);
    }
  }
  // The element count of an array.
  SQInteger getSize(HSQUIRRELVM v) const {
    pushDeref(v);
    SQInteger n = sq_getsize(v, -1);
    sq_poptop(v);
    return n;
  }

 private:
  void take(HSQUIRRELVM v, HSQOBJECT raw) {
    if (v) sq_addref(v, &raw);
    HSQOBJECT old = obj;
    HSQUIRRELVM oldVm = vm;
    obj = raw;
    vm = v;
    if (oldVm) sq_release(oldVm, &old);
  }
};

// ---- class tags ------------------------------------------------------------------

// One exported int per host class that scripts see; its address is the class's
// type tag and its key in the VM's registry. Each tag is declared where its
// class is bound and defined once in the host.
template <class T>
struct ClassTag {
  static int uniqueTag;
};

template <class T>
inline SQUserPointer tag_of() {
  return &ClassTag<T>::uniqueTag;
}

// Frees a host object of the shared heap when its script instance goes.
template <class T>
SQInteger release_hook(SQUserPointer p, SQInteger) {
  if (p) {
    static_cast<T*>(p)->~T();
    dlfree(p);
  }
  return 0;
}

// What scripts know of the host class T: the tag class (Tag), the script class
// name (name) and the release hook of instances that own a T (hook). Every
// bound class specialises it in the header that declares its binding, so a
// host function taking or returning a T* does not compile without it:
//   template <> int sqbind::ClassTag<HmapMask>::uniqueTag;   (defined once in a .cpp)
//   template <> struct sqbind::ScriptClassOf<HmapMask> {
//     using Tag = HmapMask; static constexpr const char* name = "HmapMask";
//     static constexpr SQRELEASEHOOK hook = &release_mask; };
template <class T>
struct ScriptClassOf;

template <class T>
inline SQUserPointer class_tag() {
  return tag_of<typename ScriptClassOf<std::remove_const_t<T>>::Tag>();
}

// A host object in a block of the shared heap, freed unless released.
struct HeapDelete {
  template <class T>
  void operator()(T* p) const {
    release_hook<T>(p, 0);
  }
};
template <class T>
using HeapPtr = std::unique_ptr<T, HeapDelete>;

template <class T, class... A>
HeapPtr<T> make_heap(A&&... args) {
  void* p = dlmalloc(sizeof(T));
  ASSERT(p);
  return HeapPtr<T>(new (p) T(std::forward<A>(args)...));
}

// The script class "vec4f" (scripting/vec4fClass.h): its instances own a
// 16-byte copy of a host vec4f.
template <>
int ClassTag<SqVec4f>::uniqueTag;

// ---- exported class functions (also used by the plug-in) ---------------------------

// A new script class in the root table and the registry; fatal on failure.
SqObject create_class(HSQUIRRELVM vm, const char* name, const char* baseName, SQUserPointer typeTag);
// From inside a "constructor": makes the instance at stack index 1 own obj.
bool init_instance(void* obj, HSQUIRRELVM vm, SQRELEASEHOOK hook);
// Pushes a new instance of the class registered under typeTag wrapping obj
// (a null obj pushes null); throws SquirrelError on failure, stack unchanged.
bool push_instance(HSQUIRRELVM vm, void* obj, SQUserPointer typeTag, const char* className, SQRELEASEHOOK hook);

template <class T>
bool init_instance(T* p, HSQUIRRELVM vm) {
  ASSERT_AT(546, p);
  return init_instance((void*)p, vm, ScriptClassOf<T>::hook);
}

// ---- readers -----------------------------------------------------------------------

extern const char TYPE_ERROR[];      // "sq_get*() failed (type error)"
extern const char INSTANCE_ERROR[];  // "getInst: invalid argument type"

// The user pointer of an instance whose class (or a base) carries tag; never null.
void* get_instance_up(HSQUIRRELVM vm, SQInteger idx, SQUserPointer tag);

template <class T>
T* getInst(HSQUIRRELVM vm, SQInteger idx) {
  return static_cast<T*>(get_instance_up(vm, idx, class_tag<T>()));
}

// A copy of a vec4f instance's value.
vec4f read_vec4f(HSQUIRRELVM vm, SQInteger idx);
// A new vec4f instance holding a copy of v (null when no copy can be made).
void push_vec4f(HSQUIRRELVM vm, vec4f v);

// How a host parameter type is read from the stack. slot tells whether it
// takes a stack index (the VM handle does not).
template <class T>
struct Arg;

template <>
struct Arg<float> {
  static constexpr bool slot = true;
  static float get(HSQUIRRELVM vm, SQInteger idx) {
    SQFloat f;
    if (SQ_FAILED(sq_getfloat(vm, idx, &f))) throw SquirrelError(TYPE_ERROR);
    return f;
  }
};

template <>
struct Arg<int> {
  static constexpr bool slot = true;
  static int get(HSQUIRRELVM vm, SQInteger idx) {
    SQObjectType t = sq_gettype(vm, idx);
    if (t == OT_FLOAT) {
      // Truncated toward zero; NaN and out-of-range values give INT_MIN.
      SQFloat f = 0.0f;
      sq_getfloat(vm, idx, &f);
      return _mm_cvttss_si32(_mm_set_ss(f));
    }
    SQInteger i;
    if (t != OT_INTEGER || SQ_FAILED(sq_getinteger(vm, idx, &i))) throw SquirrelError(TYPE_ERROR);
    return i;
  }
};

template <>
struct Arg<const char*> {
  static constexpr bool slot = true;
  static const char* get(HSQUIRRELVM vm, SQInteger idx) {
    const SQChar* s;
    if (SQ_FAILED(sq_getstring(vm, idx, &s))) throw SquirrelError(TYPE_ERROR);
    return s;
  }
};

template <>
struct Arg<bool> {
  static constexpr bool slot = true;
  static bool get(HSQUIRRELVM vm, SQInteger idx) {
    SQBool b = SQFalse;
    sq_tobool(vm, idx, &b);
    return b != SQFalse;
  }
};

template <>
struct Arg<SqObject> {
  static constexpr bool slot = true;
  static SqObject get(HSQUIRRELVM vm, SQInteger idx) { return SqObject(vm, idx); }
};

template <>
struct Arg<vec4f> {
  static constexpr bool slot = true;
  static vec4f get(HSQUIRRELVM vm, SQInteger idx) { return read_vec4f(vm, idx); }
};

template <>
struct Arg<HSQUIRRELVM> {
  static constexpr bool slot = false;
  static HSQUIRRELVM get(HSQUIRRELVM vm, SQInteger) { return vm; }
};

// A pointer to a bound class: null, or the object of an instance of that class.
template <class T>
struct Arg<T*> {
  static constexpr bool slot = true;
  static T* get(HSQUIRRELVM vm, SQInteger idx) {
    if (sq_gettype(vm, idx) == OT_NULL) return nullptr;
    return getInst<T>(vm, idx);
  }
};

template <class T>
T getArg(HSQUIRRELVM vm, SQInteger idx) {
  return Arg<T>::get(vm, idx);
}

// The value at idx, then two values popped (the value and the one below it).
template <class T>
T getResult(HSQUIRRELVM vm, SQInteger idx) {
  T v = Arg<T>::get(vm, idx);
  sq_pop(vm, 2);
  return v;
}

// Named slot of a table (or of what a weak reference points to).
template <class T>
T getSlot(HSQUIRRELVM vm, const SqObject& table, const char* name) {
  StackRestore keep(vm);
  table.pushDeref(vm);
  sq_pushstring(vm, name, -1);
  if (SQ_FAILED(sq_get(vm, -2))) {
    debug("getSlot '%s' failed", name);
    throw SquirrelError(vm);
  }
  return Arg<T>::get(vm, -1);
}

bool hasSlot(HSQUIRRELVM vm, const SqObject& table, const char* name);

// Element of an array; a missing element throws the VM's own error.
template <class T>
T getElem(HSQUIRRELVM vm, const SqObject& array, int index) {
  StackRestore keep(vm);
  array.push(vm);
  sq_pushinteger(vm, index);
  if (SQ_FAILED(sq_get(vm, -2))) throw SquirrelError(vm);
  return Arg<T>::get(vm, -1);
}

// A user pointer kept in the VM's registry table under name.
void* get_registry_pointer(HSQUIRRELVM vm, const char* name);

template <class T>
T getReg(HSQUIRRELVM vm, const char* name) {
  static_assert(std::is_pointer_v<T>, "registry entries are user pointers");
  return static_cast<T>(get_registry_pointer(vm, name));
}

// ---- pushers -----------------------------------------------------------------------

inline void pushValue(HSQUIRRELVM vm, int v) { sq_pushinteger(vm, v); }
inline void pushValue(HSQUIRRELVM vm, float v) { sq_pushfloat(vm, v); }
inline void pushValue(HSQUIRRELVM vm, const char* v) { sq_pushstring(vm, v, -1); }
inline void pushValue(HSQUIRRELVM vm, const SqObject& v) { v.push(vm); }
inline void pushValue(HSQUIRRELVM vm, vec4f v) { push_vec4f(vm, v); }

// A new instance that owns p (null pushes null); p is freed when that fails.
template <class T>
void pushValue(HSQUIRRELVM vm, T* p) {
  using Info = ScriptClassOf<T>;
  try {
    push_instance(vm, p, class_tag<T>(), Info::name, Info::hook);
  } catch (...) {
    Info::hook(p, 0);
    throw;
  }
}

// ---- calling host code from scripts --------------------------------------------------

// Stack index of every parameter: script argument k sits at k + 1 (1 is
// this); the VM handle takes none.
template <class... A>
constexpr std::array<SQInteger, sizeof...(A)> arg_slots() {
  std::array<SQInteger, sizeof...(A)> slots{};
  SQInteger next = 2;
  size_t i = 0;
  ((slots[i++] = Arg<std::decay_t<A>>::slot ? next++ : 0), ...);
  return slots;
}

template <class... A>
constexpr SQInteger highest_slot() {
  SQInteger high = 1;
  for (SQInteger s : arg_slots<A...>()) high = s > high ? s : high;
  return high;
}

template <class... A, size_t... I>
std::tuple<std::decay_t<A>...> read_args(HSQUIRRELVM vm, std::index_sequence<I...>) {
  [[maybe_unused]] constexpr auto slots = arg_slots<A...>();
  constexpr size_t n = sizeof...(A);
  using Tuple = std::tuple<std::decay_t<A>...>;
  // Arguments the script left out read as null, so they fail like a null would.
  for (SQInteger top = sq_gettop(vm); top < highest_slot<A...>(); top++) sq_pushnull(vm);
  Tuple args;
  // Last to first: with several wrong arguments the error is the last one's.
  ((std::get<n - 1 - I>(args) = Arg<std::tuple_element_t<n - 1 - I, Tuple>>::get(vm, slots[n - 1 - I])), ...);
  return args;
}

template <class... A>
std::tuple<std::decay_t<A>...> read_args(HSQUIRRELVM vm) {
  return read_args<A...>(vm, std::index_sequence_for<A...>());
}

// Calls with the arguments read from the stack and pushes the result; returns
// the closure's result count.
template <class R, class... A, class F>
SQInteger call_and_push(HSQUIRRELVM vm, F&& call) {
  auto args = read_args<A...>(vm);
  if constexpr (std::is_void_v<R>) {
    std::apply(call, std::move(args));
    return 0;
  } else {
    pushValue(vm, std::apply(call, std::move(args)));
    return 1;
  }
}

template <class R, class... A>
SQInteger call_function(R (*f)(A...), HSQUIRRELVM vm) {
  return call_and_push<R, A...>(vm, f);
}

template <class M>
struct MemberFn;
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...)> {
  using Class = C;
  template <class M>
  static SQInteger call(C* obj, M m, HSQUIRRELVM vm) {
    return call_and_push<R, A...>(vm, [&](auto&&... a) -> R { return (obj->*m)(std::forward<decltype(a)>(a)...); });
  }
};
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...) const> {
  using Class = const C;
  template <class M>
  static SQInteger call(const C* obj, M m, HSQUIRRELVM vm) {
    return call_and_push<R, A...>(vm, [&](auto&&... a) -> R { return (obj->*m)(std::forward<decltype(a)>(a)...); });
  }
};

template <class M>
SQInteger call_method(typename MemberFn<M>::Class* obj, M m, HSQUIRRELVM vm) {
  return MemberFn<M>::call(obj, m, vm);
}

// A free or static function: its address is the closure's free variable.
template <class R, class... A>
SQInteger function_closure(HSQUIRRELVM vm) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getuserpointer(vm, -1, &p)) || !p) return sq_throwerror(vm, "no function stored for C++ call");
  sq_poptop(vm);
  return call_function(reinterpret_cast<R (*)(A...)>(p), vm);
}

// A member function of the class tagged Tag: the member pointer is kept in
// the closure's userdata; this must be an instance of that class (or of a
// script class derived from it) that owns its object.
template <class Tag, class M>
SQInteger method_closure(HSQUIRRELVM vm) {
  SQUserPointer self = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, 1, &self, tag_of<Tag>())) || !self)
    return sq_throwerror(vm, "invalid 'this' in C++ method call");
  SQUserPointer data = nullptr, typeTag = nullptr;
  if (SQ_FAILED(sq_getuserdata(vm, -1, &data, &typeTag)) || !data)
    return sq_throwerror(vm, "no method stored for C++ call");
  M m;
  memcpy((void*)&m, data, sizeof(M));
  sq_poptop(vm);
  return call_method(static_cast<typename MemberFn<M>::Class*>(self), m, vm);
}

// A "constructor": the factory (VM first, then the script arguments) makes the
// object and attaches it with init_instance. It only runs on a fresh
// instance of its own class: anything else (a foreign instance, an instance
// that already owns an object, a table) would be handed a block it cannot
// free, or lose the one it has.
template <class Tag, class... A>
SQInteger ctor_closure(HSQUIRRELVM vm) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getuserpointer(vm, -1, &p)) || !p) return sq_throwerror(vm, "no function stored for C++ ctor call");
  sq_poptop(vm);
  SQUserPointer up = nullptr;
  if (sq_gettype(vm, 1) != OT_INSTANCE || SQ_FAILED(sq_getinstanceup(vm, 1, &up, tag_of<Tag>())) || up)
    return sq_throwerror(vm, "invalid 'this' in C++ ctor call");
  call_function(reinterpret_cast<void (*)(A...)>(p), vm);
  SQUserPointer ptr = nullptr;
  sq_getinstanceup(vm, 1, &ptr, tag_of<Tag>());
  ASSERT_AT(1271, ptr);
  return 0;
}

template <class R, class... A>
SQFUNCTION closure_of(R (*)(A...)) {
  return &function_closure<R, A...>;
}
template <class Tag, class... A>
SQFUNCTION ctor_closure_of(void (*)(HSQUIRRELVM, A...)) {
  return &ctor_closure<Tag, HSQUIRRELVM, A...>;
}

// ---- registrars ----------------------------------------------------------------------

// Slot name = a native closure of fn with one free variable, in the table on
// the stack top (which stays there).
void new_closure_slot(HSQUIRRELVM vm, const char* name, SQFUNCTION fn, SQUserPointer freeVar);

template <class R, class... A>
void bind_function_to_top(HSQUIRRELVM vm, R (*f)(A...), const char* name) {
  new_closure_slot(vm, name, closure_of(f), reinterpret_cast<SQUserPointer>(f));
}

template <class R, class... A>
void bind_function(HSQUIRRELVM vm, R (*f)(A...), const char* name) {
  sq_pushroottable(vm);
  bind_function_to_top(vm, f, name);
  sq_poptop(vm);
}

template <class R, class... A>
void bind_static_to_top(HSQUIRRELVM vm, R (*f)(A...), const char* name) {
  bind_function_to_top(vm, f, name);
}

template <class R, class... A>
void bind_static(HSQUIRRELVM vm, const SqObject& cls, R (*f)(A...), const char* name) {
  cls.pushDeref(vm);
  bind_static_to_top(vm, f, name);
  sq_poptop(vm);
}

template <class Tag, class... A>
void bind_ctor(HSQUIRRELVM vm, const SqObject& cls, void (*factory)(HSQUIRRELVM, A...)) {
  cls.pushDeref(vm);
  new_closure_slot(vm, "constructor", ctor_closure_of<Tag>(factory), reinterpret_cast<SQUserPointer>(factory));
  sq_poptop(vm);
}

template <class Tag, class M>
void bind_method_to_top(HSQUIRRELVM vm, M m, const char* name) {
  sq_pushstring(vm, name, -1);
  void* ud = sq_newuserdata(vm, sizeof(M));
  ASSERT_AT(1320, ud);
  memcpy(ud, (const void*)&m, sizeof(M));
  sq_newclosure(vm, &method_closure<Tag, M>, 1);
  sq_newslot(vm, -3, SQFalse);
}

template <class Tag, class M>
void bind_method(HSQUIRRELVM vm, const SqObject& cls, M m, const char* name) {
  cls.pushDeref(vm);
  bind_method_to_top<Tag>(vm, m, name);
  sq_poptop(vm);
}

// Chained registration of the host class tagged T while it is being bound.
template <class T>
class ClassBinder {
 public:
  HSQUIRRELVM vm;
  const char* name;
  const char* baseName;
  SqObject cls;

  ClassBinder(HSQUIRRELVM v, const char* className, const char* base = nullptr)
      : vm(v), name(className), baseName(base), cls(create_class(v, className, base, tag_of<T>())) {}

  template <class M>
  ClassBinder& method(M m, const char* methodName) {
    bind_method<T>(vm, cls, m, methodName);
    return *this;
  }
  template <class... A>
  ClassBinder& ctor(void (*factory)(HSQUIRRELVM, A...)) {
    bind_ctor<T>(vm, cls, factory);
    return *this;
  }
  template <class R, class... A>
  ClassBinder& staticFunc(R (*f)(A...), const char* funcName) {
    bind_static(vm, cls, f, funcName);
    return *this;
  }
};

// const table [name] = value; resolved when later scripts are compiled.
void bind_constant(HSQUIRRELVM vm, const char* name, int value);
SqObject new_array(HSQUIRRELVM vm, int size);

// ---- calling scripts from the host ----------------------------------------------------

// The untyped half of SqFunc: a script function held strongly, called with its
// environment (held weakly) as this.
class SqFuncBase {
 public:
  HSQUIRRELVM vm;
  SqObject env;
  SqObject func;

  constexpr SqFuncBase() : vm(nullptr) {}
  ~SqFuncBase() { release(); }

  // The function fn, with the root table as its environment.
  void set(HSQUIRRELVM v, const SqObject& fn);
  // The slot name of table (null when there is no such slot).
  void set(HSQUIRRELVM v, const SqObject& table, const char* name);
  // The slot name of the root table.
  void set(HSQUIRRELVM v, const char* name);
  void release();
  // True when there is no function or its environment has been collected.
  bool isNull() const;
  // Pushes the function and this (null when the environment was collected).
  void pushFuncAndThis() const;

 protected:
  void setHeld(HSQUIRRELVM v, const SqObject& envSource, const SqObject& fn);
};

template <class R>
struct CallResult;
template <>
struct CallResult<void> {
  static void take(HSQUIRRELVM) {}
};
template <>
struct CallResult<float> {
  static float take(HSQUIRRELVM vm) { return Arg<float>::get(vm, -1); }
};
template <>
struct CallResult<bool> {
  static bool take(HSQUIRRELVM vm) { return Arg<bool>::get(vm, -1); }
};
template <>
struct CallResult<SqObject> {
  static SqObject take(HSQUIRRELVM vm) { return SqObject(vm, -1); }
};

// A script function called with typed arguments, its result converted to R.
template <class R>
class SqFunc : public SqFuncBase {
 public:
  constexpr SqFunc() = default;
  SqFunc(HSQUIRRELVM v, const SqObject& fn) { set(v, fn); }
  SqFunc(HSQUIRRELVM v, const char* name) { set(v, name); }

  // The stack is back at its height before the call when this returns or throws.
  template <class... A>
  R operator()(const A&... args) const {
    StackRestore keep(vm);
    pushFuncAndThis();
    (pushValue(vm, args), ...);
    if (SQ_FAILED(sq_call(vm, (SQInteger)sizeof...(A) + 1, SQTrue, SQTrue)))
      throw SquirrelError("SqFunc<> call failed");
    return CallResult<R>::take(vm);
  }
};

// ---- VMs, handlers and script files ------------------------------------------------------

// A VM with the host's print function and error handlers; null when refused.
HSQUIRRELVM open_vm(SQInteger initialStackSize);
void set_error_handlers(HSQUIRRELVM vm);
void close_vm(HSQUIRRELVM vm);

void print_func(HSQUIRRELVM vm, const SQChar* format, ...) __attribute__((format(printf, 2, 3)));
void compiler_error_handler(HSQUIRRELVM vm, const SQChar* desc, const SQChar* source, SQInteger line, SQInteger column);
SQInteger error_handler(HSQUIRRELVM vm);
// The call stack and the locals of the innermost 20 levels, through the VM's print function.
void dump_callstack(HSQUIRRELVM vm, const char* error);

// On success the compiled function is on the stack.
bool compile_buffer(HSQUIRRELVM vm, const char* text, int length, const char* sourceName);
bool compile_file(HSQUIRRELVM vm, const char* path);
// Compiles the file and runs it with the root table as this; the stack is
// left as it was.
bool run_file(HSQUIRRELVM vm, const char* path);

}  // namespace sqbind
