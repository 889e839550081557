// The C API: stack-based access to the VM. Every index is checked; a bad index
// reads as null in getters and fails in setters.
#include "compiler.h"
#include "vm.h"

#include <cstdarg>
#include <cstdlib>
#include <new>

// Called by sq_open once the new VM has its stack and root table.
void sq_register_baselib(HSQUIRRELVM v);

namespace {
// One null per thread stands in for every missing slot. It is cleared on each request, so nothing
// left in it by an earlier use can show up as a value.
SQObjectPtr& null_slot() {
  static thread_local SQObjectPtr n;
  n.Null();
  return n;
}
// The value at idx, or a null when idx is outside the stack.
const SQObject& stk(HSQUIRRELVM v, SQInteger idx) {
  // The result refers to the live stack slot, not to a copy. Callers that push, pop or run script
  // code afterwards must first copy the value, since the stack is a vector whose storage can move
  // when it grows.
  SQObjectPtr* p = v->At(idx);
  return p ? *p : null_slot();
}
// Records the message as the last error and returns SQ_ERROR for the caller to pass on. It neither
// throws nor touches the stack, so removing arguments is left to each function.
SQRESULT fail(HSQUIRRELVM v, const char* msg) {
  v->_lasterror = v->_ss->Str(msg);
  return SQ_ERROR;
}
// Runs an operation that may raise a script error, turning it into SQ_ERROR.
template <class F>
SQRESULT guarded(HSQUIRRELVM v, F&& f) {
  // Only SQRaise is turned into a result code; exceptions thrown by host code pass through. Values
  // pushed or left by the operation are not unwound here.
  try {
    return f();
  } catch (SQRaise&) {
    return SQ_ERROR;
  }
}
}  // namespace

// ---- VM ----

HSQUIRRELVM sq_open(SQInteger initialstacksize) {
  // Allocation failure of either object is reported as a null return, which is why both use the
  // nothrow form of new.
  SQSharedState* ss = new (std::nothrow) SQSharedState();
  if (!ss) return nullptr;
  ss->Init();
  SQVM* v = new (std::nothrow) SQVM(ss);
  if (!v) {
    // No VM exists yet to take the shared state along in sq_close, so it has to be freed here.
    delete ss;
    return nullptr;
  }
  // A size of zero or less selects 1024 slots.
  v->GrowStack(initialstacksize > 0 ? initialstacksize : 1024);
  v->_roottable = SQObjectPtr(OT_TABLE, SQTable::Create(ss));
  sq_register_baselib(v);
  return v;
}

// Creates a VM with its own stack that shares the friend's shared state and starts with its root
// table, debug hook and foreign pointer. These are copied once, so later changes to the friend's
// fields do not reach the thread.
HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) {
  SQSharedState* ss = friendvm->_ss;
  SQVM* t = new SQVM(ss);
  t->AddToChain(ss);
  SQObjectPtr to(OT_THREAD, t);
  t->GrowStack(initialstacksize > 0 ? initialstacksize : 1024);
  t->_roottable = friendvm->_roottable;
  t->_debughook = friendvm->_debughook;
  t->_debughookClosure = friendvm->_debughookClosure;
  t->_foreignptr = friendvm->_foreignptr;
  // The friend's stack now holds the reference to the thread. The returned pointer adds none, so
  // the host must keep the thread object referenced for as long as it uses the pointer.
  friendvm->Push(std::move(to));
  return t;
}

// Tears down the VM together with its shared state, so threads made from it must not be used
// afterwards. The order matters: hooks first, then frames and stack, then the remaining objects,
// and the two structures last.
void sq_close(HSQUIRRELVM v) {
  if (!v) return;
  SQSharedState* ss = v->_ss;
  // Both release hooks run while all script objects still exist; the size argument is 0 because a
  // foreign pointer has no known size.
  if (v->_releasehook) v->_releasehook(v->_foreignptr, 0);
  if (ss->_releaseHook) ss->_releaseHook(ss->_foreignPtr, 0);
  v->UnwindTo(0);
  // Outers still open refer to stack slots, so they are closed before those slots are cleared;
  // otherwise captured variables would lose their values while closures can still be reached.
  v->CloseOuters(0);
  for (SQObjectPtr& o : v->_stack) o.Null();
  v->_top = 0;
  v->_traps.clear();
  v->_roottable.Null();
  v->_lasterror.Null();
  v->_errorhandler.Null();
  v->_debughookClosure.Null();
  // By now the VM has dropped its own references, and the shared state must still be alive because
  // the objects being freed belong to it.
  ss->FreeAll();
  std::vector<SQObjectPtr>().swap(v->_stack);
  delete v;
  delete ss;
}

// Takes the handler from the top of the stack. Null removes the current handler; any other value
// that is not a closure leaves it in place. The value is popped in either case.
void sq_seterrorhandler(HSQUIRRELVM v) {
  SQObjectPtr* p = v->At(-1);
  if (!p) return;
  if (p->_type == OT_CLOSURE || p->_type == OT_NATIVECLOSURE || p->_type == OT_NULL) v->_errorhandler = *p;
  v->Pop();
}
void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_foreignptr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->_foreignptr; }
// The shared pointer is seen by every thread of the same shared state, whereas sq_setforeignptr
// sets a value for one VM only.
void sq_setsharedforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_ss->_foreignPtr = p; }
SQUserPointer sq_getsharedforeignptr(HSQUIRRELVM v) { return v->_ss->_foreignPtr; }
void sq_setvmreleasehook(HSQUIRRELVM v, SQRELEASEHOOK hook) { v->_releasehook = hook; }
SQRELEASEHOOK sq_getvmreleasehook(HSQUIRRELVM v) { return v->_releasehook; }
void sq_setsharedreleasehook(HSQUIRRELVM v, SQRELEASEHOOK hook) { v->_ss->_releaseHook = hook; }
SQRELEASEHOOK sq_getsharedreleasehook(HSQUIRRELVM v) { return v->_ss->_releaseHook; }
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc) {
  v->_ss->_printFunc = printfunc;
  v->_ss->_errorFunc = errfunc;
}
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->_ss->_printFunc; }
SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) { return v->_ss->_errorFunc; }
SQInteger sq_getvmstate(HSQUIRRELVM v) {
  // Tested first because a suspended VM can still hold call frames and would otherwise be reported
  // as running.
  if (v->_suspended) return SQ_VMSTATE_SUSPENDED;
  return v->_callstack.empty() ? SQ_VMSTATE_IDLE : SQ_VMSTATE_RUNNING;
}
SQRESULT sq_suspendvm(HSQUIRRELVM v) {
  if (!v->CanSuspend()) return fail(v, "cannot suspend through native calls or metamethods");
  // Nothing is suspended yet: the flag takes effect when the native function returns it to the VM
  // as its own result.
  return SQ_SUSPEND_FLAG;
}
SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror) {
  if (!v->_suspended) return fail(v, "cannot resume a vm that is not suspended");
  // Cleared first, so that a wakeup without resumedret hands null to the suspended call and not
  // the value of an earlier wakeup.
  v->_wakeupValue.Null();
  if (resumedret) {
    if (SQObjectPtr* p = v->At(-1)) v->_wakeupValue = *p;
    v->Pop();
  }
  // Tells Resume whether the wakeup value is to be raised as an error at the point of suspension
  // or delivered as a result there.
  v->_wakeupThrow = throwerror != 0;
  SQObjectPtr res;
  if (!v->Resume(res, raiseerror != 0)) return SQ_ERROR;
  if (retval) v->Push(std::move(res));
  return SQ_OK;
}
SQInteger sq_getversion() { return SQUIRREL_VERSION_NUMBER; }

// ---- compiler ----

SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename, SQBool raiseerror) {
  SQCompileError err;
  // A negative size means that s ends with a zero character and is measured here; a null s then
  // counts as empty source.
  if (size < 0) size = s ? (SQInteger)strlen(s) : 0;
  SQFunctionProto* p = sq_compile_source(v, s ? s : "", size, sourcename, err);
  if (!p) {
    // The compiler error handler runs only when raiseerror is set, but the message becomes the
    // last error either way. A null source name is passed to it as an empty string.
    if (raiseerror && v->_ss->_compilerErrorHandler)
      v->_ss->_compilerErrorHandler(v, err.message.c_str(), sourcename ? sourcename : "", err.line, err.column);
    v->_lasterror = v->_ss->Str(err.message.c_str());
    return SQ_ERROR;
  }
  SQObjectPtr po;
  po._type = OT_FUNCPROTO;
  po._unVal.pFunctionProto = p;  // takes over the count handed out by the compiler
  SQClosure* c = SQClosure::Create(v->_ss, p);
  // The closure gets the root table that is current at compile time; sq_setclosureroot can give it
  // another one later.
  c->SetRoot(v->_roottable);
  v->Push(SQObjectPtr(OT_CLOSURE, c));
  return SQ_OK;
}

// Gathers the whole source through the read callback before compiling it. Any result of 0 or below
// ends the input, so a zero byte in the text also cuts it off there.
SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar* sourcename, SQBool raiseerror) {
  std::string src;
  for (;;) {
    SQInteger c = read(p);
    if (c <= 0) break;
    src += (char)c;
  }
  return sq_compilebuffer(v, src.data(), (SQInteger)src.size(), sourcename, raiseerror);
}

// Line and local information is always kept: the host's error dumps need it.
void sq_enabledebuginfo(HSQUIRRELVM, SQBool) {}
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { v->_ss->_notifyAllExceptions = enable != 0; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->_ss->_compilerErrorHandler = f; }

// ---- stack ----

void sq_push(HSQUIRRELVM v, SQInteger idx) {
  // Copied before the push, because a growing stack could move the slot that stk refers to.
  SQObjectPtr o(stk(v, idx));
  v->Push(std::move(o));
}
void sq_pop(HSQUIRRELVM v, SQInteger n) {
  // Limits the count to the current frame, so a native function cannot pop its caller's values:
  // with two values present, a request for five removes two.
  SQInteger avail = v->_top - v->_stackbase;
  v->Pop(n < avail ? n : avail);
}
void sq_poptop(HSQUIRRELVM v) { sq_pop(v, 1); }
void sq_remove(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr* p = v->At(idx);
  if (!p) return;
  // The shift works on absolute positions. Removing b from [a, b, c, d] moves c and d down one
  // slot each, and the emptied last slot is then popped.
  SQInteger abs = v->AbsIndex(idx);
  for (SQInteger i = abs; i < v->_top - 1; ++i) v->_stack[(size_t)i] = std::move(v->_stack[(size_t)i + 1]);
  v->Pop();
}
SQInteger sq_gettop(HSQUIRRELVM v) { return v->_top - v->_stackbase; }
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
  // A negative top empties the frame. Lowering the top pops values, and raising it fills the new
  // slots with null.
  if (newtop < 0) newtop = 0;
  SQInteger top = sq_gettop(v);
  if (newtop < top)
    v->Pop(top - newtop);
  else
    for (SQInteger i = top; i < newtop; ++i) v->Push(SQObjectPtr());
}
// The size asked for is room above the current top, not a total: with 10 slots in use, a request
// for 20 makes sure that the stack has at least 30.
SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize) {
  if (v->_top + nsize > (SQInteger)v->_stack.size()) v->GrowStack(v->_top + nsize);
  return SQ_OK;
}
// Compares the value at -2 with the one at -1 and leaves both on the stack. An error raised by the
// comparison yields 0, which a caller cannot tell from equality.
SQInteger sq_cmp(HSQUIRRELVM v) {
  SQObject a = stk(v, -2), b = stk(v, -1);
  try {
    return v->Compare3(a, b);
  } catch (SQRaise&) {
    return 0;
  }
}
void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) { dest->Push(SQObjectPtr(stk(src, idx))); }

// ---- object creation ----

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
  // The returned address is the block inside the userdata, which lives only as long as that
  // object. Popping it without another reference ends the life of the block too.
  SQUserData* u = SQUserData::Create(v->_ss, size);
  v->Push(SQObjectPtr(OT_USERDATA, u));
  return u->_data;
}
void sq_newtable(HSQUIRRELVM v) { v->Push(SQObjectPtr(OT_TABLE, SQTable::Create(v->_ss))); }
void sq_newtableex(HSQUIRRELVM v, SQInteger cap) { v->Push(SQObjectPtr(OT_TABLE, SQTable::Create(v->_ss, cap))); }
void sq_newarray(HSQUIRRELVM v, SQInteger size) { v->Push(SQObjectPtr(OT_ARRAY, SQArray::Create(v->_ss, size))); }

// Moves the top nfreevars values into the new closure, in stack order: after pushing A and then B
// with a count of 2, free variable 0 is A and 1 is B. A count larger than the frame is cut down to
// what is there.
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
  SQNativeClosure* nc = SQNativeClosure::Create(v->_ss, func);
  SQObjectPtr co(OT_NATIVECLOSURE, nc);
  SQInteger avail = sq_gettop(v);
  SQInteger n = (SQInteger)nfreevars < avail ? (SQInteger)nfreevars : avail;
  for (SQInteger i = 0; i < n; ++i) nc->_outervalues.push_back(v->_stack[(size_t)(v->_top - n + i)]);
  v->Pop(n);
  v->Push(std::move(co));
}

// Translates one typemask letter into type bits. The result -1 has every bit set and so accepts
// any type, while 0 marks an unknown letter.
static SQInteger typemask_of(char c) {
  switch (c) {
    case 'o': return _RT_NULL;
    case 'i': return _RT_INTEGER;
    case 'f': return _RT_FLOAT;
    case 'n': return _RT_INTEGER | _RT_FLOAT;
    case 's': return _RT_STRING;
    case 't': return _RT_TABLE;
    case 'a': return _RT_ARRAY;
    case 'u': return _RT_USERDATA;
    case 'c': return _RT_CLOSURE | _RT_NATIVECLOSURE;
    case 'b': return _RT_BOOL;
    case 'g': return _RT_GENERATOR;
    case 'p': return _RT_USERPOINTER;
    case 'v': return _RT_THREAD;
    case 'x': return _RT_INSTANCE;
    case 'y': return _RT_CLASS;
    case 'r': return _RT_WEAKREF;
    case '.': return -1;
  }
  return 0;
}

// Sets the argument count and types that are checked for the native closure on top of the stack,
// which stays there. Each mask entry describes one parameter, the first being this: "tn|s" gives a
// table, then an integer, float or string.
SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask) {
  const SQObject& o = stk(v, -1);
  if (o._type != OT_NATIVECLOSURE) return fail(v, "native closure expected");
  SQNativeClosure* nc = _nativeclosure(o);
  nc->_nparamscheck = nparamscheck;
  nc->_typecheck.clear();
  if (typemask) {
    SQInteger mask = 0;
    for (const SQChar* p = typemask; *p; ++p) {
      if (*p == ' ') continue;
      if (*p == '|') continue;
      SQInteger m = typemask_of(*p);
      if (m == 0) return fail(v, "invalid typemask");
      // Once an entry has become -1 it stays so, whatever other letters are joined to it by a bar.
      mask = m == -1 ? -1 : (mask == -1 ? -1 : mask | m);
      // A bar right after the letter means that the entry continues, so the bits are kept and the
      // next letter adds to them.
      if (p[1] != '|') {
        nc->_typecheck.push_back(mask);
        mask = 0;
      }
    }
    // The number of entries becomes the parameter count: "tn|s" requires 2, this included.
    if (nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->_nparamscheck = (SQInteger)nc->_typecheck.size();
  }
  return SQ_OK;
}

// Binds the environment on top of the stack to a copy of the closure at idx. The original closure
// keeps its own environment, and the copy takes the place of the popped environment on the stack.
SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& fn = stk(v, idx);
  const SQObject& env = stk(v, -1);
  if (fn._type != OT_CLOSURE && fn._type != OT_NATIVECLOSURE) return fail(v, "the target is not a closure");
  SQObjectPtr w;
  if (!sq_bind_env(w, env)) return fail(v, "invalid environment");
  // Holds the clone while the environment is popped, since fn and env are only references to stack
  // slots.
  SQObjectPtr res;
  if (fn._type == OT_CLOSURE) {
    SQClosure* c = _closure(fn)->Clone();
    c->_env = w;
    res = SQObjectPtr(OT_CLOSURE, c);
  } else {
    SQNativeClosure* c = _nativeclosure(fn)->Clone();
    c->_env = w;
    res = SQObjectPtr(OT_NATIVECLOSURE, c);
  }
  v->Pop();
  v->Push(std::move(res));
  return SQ_OK;
}

// Works on script closures only, as the type test refuses native ones. The root table is popped on
// success and stays on the stack on failure.
SQRESULT sq_setclosureroot(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& fn = stk(v, idx);
  const SQObject& root = stk(v, -1);
  if (fn._type != OT_CLOSURE || root._type != OT_TABLE) return fail(v, "invalid type");
  _closure(fn)->SetRoot(root);
  v->Pop();
  return SQ_OK;
}
SQRESULT sq_getclosureroot(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& fn = stk(v, idx);
  if (fn._type != OT_CLOSURE) return fail(v, "invalid type");
  SQObjectPtr r(v->RootOf(_closure(fn)));
  v->Push(std::move(r));
  return SQ_OK;
}

void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len) {
  // A null pointer becomes a script null and not an empty string.
  if (!s) {
    v->Push(SQObjectPtr());
    return;
  }
  v->Push(v->_ss->Str(s, len));
}
void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { v->Push(SQObjectPtr(f)); }
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->Push(SQObjectPtr(n)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->Push(SQObjectPtr(b != 0)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->Push(SQObjectPtr::UserPointer(p)); }
void sq_pushnull(HSQUIRRELVM v) { v->Push(SQObjectPtr()); }

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return stk(v, idx)._type; }

SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx) {
  // A plain copy, because a metamethod run by TypeOf can move the stack. It holds no reference of
  // its own; the stack slot keeps the value alive.
  SQObject o = stk(v, idx);
  return guarded(v, [&] {
    SQObjectPtr r;
    v->TypeOf(o, r);
    v->Push(std::move(r));
    return SQ_OK;
  });
}

// What is measured depends on the type: characters, used table slots, array elements or bytes of
// userdata. For classes and instances it is the class's user data size and not the number of
// members. Other types set the last error and give -1.
SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& o = stk(v, idx);
  switch (o._type) {
    case OT_STRING: return _string(o)->_len;
    case OT_TABLE: return _table(o)->CountUsed();
    case OT_ARRAY: return _array(o)->Size();
    case OT_USERDATA: return (SQInteger)_userdata(o)->_size;
    case OT_INSTANCE: return _instance(o)->_class ? _instance(o)->_class->_udsize : 0;
    case OT_CLASS: return _class(o)->_udsize;
    default: fail(v, "wrong type"); return -1;
  }
}

SQHash sq_gethash(HSQUIRRELVM v, SQInteger idx) { return sq_hash_key(stk(v, idx)); }

SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& o = stk(v, idx);
  if (o._type != OT_CLASS) return fail(v, "invalid type");
  SQClass* b = _class(o)->_base;
  // A class without a base counts as success and pushes null.
  v->Push(b ? SQObjectPtr(OT_CLASS, b) : SQObjectPtr());
  return SQ_OK;
}

// Expects the instance at -2 and the class at -1, and leaves both there. Wrong types simply give
// false, with no error recorded.
SQBool sq_instanceof(HSQUIRRELVM v) {
  const SQObject& inst = stk(v, -2);
  const SQObject& cls = stk(v, -1);
  if (inst._type != OT_INSTANCE || cls._type != OT_CLASS) return SQFalse;
  return _instance(inst)->InstanceOf(_class(cls)) ? SQTrue : SQFalse;
}

SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx) {
  SQObject o = stk(v, idx);
  return guarded(v, [&] {
    SQObjectPtr r;
    v->ToString(o, r);
    v->Push(std::move(r));
    return SQ_OK;
  });
}

// Applies the script rules of truth to a value of any type, whereas sq_getbool accepts booleans
// only.
void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b) { *b = sq_isfalse(stk(v, idx)) ? SQFalse : SQTrue; }

SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c) {
  const SQObject& o = stk(v, idx);
  // This getter and those below it, down to sq_getuserdata, fail without setting the last error,
  // so a host can probe types freely. The output is left untouched on failure. The text belongs to
  // the string object and is valid only while that object is referenced.
  if (o._type != OT_STRING) return SQ_ERROR;
  *c = _string(o)->_val;
  return SQ_OK;
}
SQRESULT sq_getstringandsize(HSQUIRRELVM v, SQInteger idx, const SQChar** c, SQInteger* size) {
  const SQObject& o = stk(v, idx);
  if (o._type != OT_STRING) return SQ_ERROR;
  *c = _string(o)->_val;
  *size = _string(o)->_len;
  return SQ_OK;
}
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i) {
  const SQObject& o = stk(v, idx);
  // Floats are accepted as well and are converted; booleans and strings are refused.
  if (o._type == OT_INTEGER || o._type == OT_FLOAT) {
    *i = sq_tointeger(o);
    return SQ_OK;
  }
  return SQ_ERROR;
}
SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f) {
  const SQObject& o = stk(v, idx);
  if (!(o._type & SQOBJECT_NUMERIC)) return SQ_ERROR;
  *f = sq_tofloat(o);
  return SQ_OK;
}
SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
  const SQObject& o = stk(v, idx);
  // A boolean keeps its value in the integer member of the object's union, hence the integer read
  // after this test.
  if (o._type != OT_BOOL) return SQ_ERROR;
  *b = _integer(o) ? SQTrue : SQFalse;
  return SQ_OK;
}
SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM* thread) {
  const SQObject& o = stk(v, idx);
  // The thread pointer is handed out without a new reference; the host must keep the thread object
  // alive itself.
  if (o._type != OT_THREAD) return SQ_ERROR;
  *thread = _thread(o);
  return SQ_OK;
}
SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p) {
  const SQObject& o = stk(v, idx);
  if (o._type != OT_USERPOINTER) return SQ_ERROR;
  *p = _userpointer(o);
  return SQ_OK;
}
SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer* typetag) {
  const SQObject& o = stk(v, idx);
  if (o._type != OT_USERDATA) return SQ_ERROR;
  *p = _userdata(o)->_data;
  if (typetag) *typetag = _userdata(o)->_typetag;
  return SQ_OK;
}
// Tags belong to userdata and classes. An instance has none of its own and takes the one of its
// class, so tagging an instance is an error.
SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
  const SQObject& o = stk(v, idx);
  if (o._type == OT_USERDATA) {
    _userdata(o)->_typetag = typetag;
    return SQ_OK;
  }
  if (o._type == OT_CLASS) {
    _class(o)->_typetag = typetag;
    return SQ_OK;
  }
  return fail(v, "invalid object type");
}
// For an instance this reports the tag of its direct class only; sq_getinstanceup is the one that
// searches base classes. There is no VM argument here, so sq_gettypetag adds the error message.
SQRESULT sq_getobjtypetag(const HSQOBJECT* o, SQUserPointer* typetag) {
  switch (o->_type) {
    case OT_INSTANCE: *typetag = _instance(*o)->_class ? _instance(*o)->_class->_typetag : nullptr; return SQ_OK;
    case OT_USERDATA: *typetag = _userdata(*o)->_typetag; return SQ_OK;
    case OT_CLASS: *typetag = _class(*o)->_typetag; return SQ_OK;
    default: return SQ_ERROR;
  }
}
SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag) {
  SQObject o = stk(v, idx);
  if (SQ_FAILED(sq_getobjtypetag(&o, typetag))) return fail(v, "invalid object type");
  return SQ_OK;
}
// A hook set on an instance is stored in that instance and leaves its class as it was. Other
// types, and a bad index, are ignored silently.
void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
  const SQObject& o = stk(v, idx);
  if (o._type == OT_USERDATA)
    _userdata(o)->_hook = hook;
  else if (o._type == OT_INSTANCE)
    _instance(o)->_hook = hook;
  else if (o._type == OT_CLASS)
    _class(o)->_hook = hook;
}
SQRELEASEHOOK sq_getreleasehook(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& o = stk(v, idx);
  if (o._type == OT_USERDATA) return _userdata(o)->_hook;
  if (o._type == OT_INSTANCE) return _instance(o)->_hook;
  if (o._type == OT_CLASS) return _class(o)->_hook;
  return nullptr;
}
SQChar* sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) {
  // The buffer belongs to the shared state, so all its threads use the same one. A later call may
  // move it or let its contents be overwritten; it grows but never shrinks here.
  std::vector<SQChar>& s = v->_ss->_scratch;
  if ((SQInteger)s.size() < minsize) s.resize((size_t)(minsize > 0 ? minsize : 1));
  // Keeps at least one character, so that the returned pointer refers to real storage even for a
  // size of 0.
  if (s.empty()) s.resize(1);
  return s.data();
}

// Either output may be null if it is not wanted. For a native closure the parameter figure is the
// check value set by sq_setparamscheck, not a count taken from a declaration.
SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQInteger* nparams, SQInteger* nfreevars) {
  const SQObject& o = stk(v, idx);
  if (o._type == OT_CLOSURE) {
    SQFunctionProto* p = _closure(o)->Proto();
    if (nparams) *nparams = p->_nparams;
    if (nfreevars) *nfreevars = (SQInteger)p->_outers.size();
    return SQ_OK;
  }
  if (o._type == OT_NATIVECLOSURE) {
    if (nparams) *nparams = _nativeclosure(o)->_nparamscheck;
    if (nfreevars) *nfreevars = (SQInteger)_nativeclosure(o)->_outervalues.size();
    return SQ_OK;
  }
  return fail(v, "the object is not a closure");
}
SQRESULT sq_getclosurename(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& o = stk(v, idx);
  if (o._type == OT_CLOSURE) {
    v->Push(SQObjectPtr(_closure(o)->Proto()->_name));
    return SQ_OK;
  }
  if (o._type == OT_NATIVECLOSURE) {
    v->Push(SQObjectPtr(_nativeclosure(o)->_name));
    return SQ_OK;
  }
  return fail(v, "the object is not a closure");
}
SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name) {
  const SQObject& o = stk(v, idx);
  if (o._type != OT_NATIVECLOSURE) return fail(v, "the object is not a nativeclosure");
  _nativeclosure(o)->_name = v->_ss->Str(name);
  return SQ_OK;
}

SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
  const SQObject& o = stk(v, idx);
  if (o._type != OT_INSTANCE) return fail(v, "the object is not a class instance");
  _instance(o)->_userpointer = p;
  return SQ_OK;
}
// Fetches the host pointer of an instance, optionally checking its type. Failure returns SQ_ERROR
// in every case; throwerror only decides whether a message is recorded. The output is written on
// success only.
SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag, SQBool throwerror) {
  const SQObject& o = stk(v, idx);
  if (o._type != OT_INSTANCE) {
    if (throwerror) fail(v, "the object is not a class instance");
    return SQ_ERROR;
  }
  SQInstance* inst = _instance(o);
  if (typetag) {
    bool found = false;
    // Climbs from the instance's class through its bases, so an instance of a derived class passes
    // the check for its base's tag.
    for (SQClass* c = inst->_class; c; c = c->_base)
      if (c->_typetag == typetag) {
        found = true;
        break;
      }
    if (!found) {
      if (throwerror) fail(v, "invalid type tag");
      return SQ_ERROR;
    }
  }
  *p = inst->_userpointer;
  return SQ_OK;
}
SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
  const SQObject& o = stk(v, idx);
  if (o._type != OT_CLASS) return fail(v, "the object is not a class");
  // Squirrel locks a class once it has been instantiated, and a new size would no longer match the
  // instances that already exist.
  if (_class(o)->_locked) return fail(v, "the class is locked");
  _class(o)->_udsize = udsize;
  return SQ_OK;
}
SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) {
  SQClass* base = nullptr;
  SQObjectPtr keep;
  if (hasbase) {
    const SQObject& b = stk(v, -1);
    if (b._type != OT_CLASS) return fail(v, "invalid base type");
    // Holds the base class while NewClass runs, which may execute script code.
    keep = b;
    base = _class(b);
  }
  SQObjectPtr nul;
  return guarded(v, [&] {
    SQObjectPtr c = v->NewClass(base, nul);
    // The base is popped only after the class has been created, so a raised error leaves it on the
    // stack.
    if (hasbase) v->Pop();
    v->Push(std::move(c));
    return SQ_OK;
  });
}
// Makes the instance without calling a constructor; a host that needs one has to call it itself.
// The class stays on the stack.
SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& o = stk(v, idx);
  if (o._type != OT_CLASS) return fail(v, "the object is not a class");
  v->Push(SQObjectPtr(OT_INSTANCE, SQInstance::Create(v->_ss, _class(o))));
  return SQ_OK;
}
// Takes the key at -2 and the new attributes at -1, and replaces them with the previous
// attributes. A null key addresses the class itself, any other key one of its members.
SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& o = stk(v, idx);
  if (o._type != OT_CLASS) return fail(v, "the object is not a class");
  SQObjectPtr key(stk(v, -2)), val(stk(v, -1));
  SQObjectPtr old;
  if (key._type == OT_NULL) {
    old = _class(o)->_attributes;
    _class(o)->_attributes = val;
  } else {
    // Also fetches the old value for the caller. An unknown member leaves the key and value on the
    // stack.
    if (!_class(o)->GetAttributes(key, old)) return fail(v, "wrong index");
    _class(o)->SetAttributes(key, val);
  }
  v->Pop(2);
  v->Push(std::move(old));
  return SQ_OK;
}
SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& o = stk(v, idx);
  if (o._type != OT_CLASS) return fail(v, "the object is not a class");
  SQObjectPtr key(stk(v, -1));
  SQObjectPtr res;
  if (key._type == OT_NULL) {
    res = _class(o)->_attributes;
  } else if (!_class(o)->GetAttributes(key, res)) {
    // The key is popped here too, so a wrong index leaves the stack one value shorter.
    v->Pop();
    return fail(v, "wrong index");
  }
  v->Pop();
  v->Push(std::move(res));
  return SQ_OK;
}
SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& o = stk(v, idx);
  if (o._type != OT_INSTANCE) return fail(v, "the object is not a class instance");
  v->Push(SQObjectPtr(OT_CLASS, _instance(o)->_class));
  return SQ_OK;
}
void sq_weakref(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& o = stk(v, idx);
  // Values without a reference count, such as integers and null, cannot have weak references and
  // are pushed as they are. So is a weak reference itself, which avoids a reference to a
  // reference.
  if ((o._type & SQOBJECT_REF_COUNTED) && o._type != OT_WEAKREF) {
    v->Push(SQObjectPtr(OT_WEAKREF, _refcounted(o)->GetWeakRef(o._type)));
  } else {
    v->Push(SQObjectPtr(o));
  }
}
// Integers and floats share one delegate, as do script and native closures. Types such as bool,
// null and userdata end in the error.
SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t) {
  SQSharedState* ss = v->_ss;
  switch (t) {
    case OT_TABLE: v->Push(ss->_tableDelegate); return SQ_OK;
    case OT_ARRAY: v->Push(ss->_arrayDelegate); return SQ_OK;
    case OT_STRING: v->Push(ss->_stringDelegate); return SQ_OK;
    case OT_INTEGER:
    case OT_FLOAT: v->Push(ss->_numberDelegate); return SQ_OK;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: v->Push(ss->_closureDelegate); return SQ_OK;
    case OT_CLASS: v->Push(ss->_classDelegate); return SQ_OK;
    case OT_INSTANCE: v->Push(ss->_instanceDelegate); return SQ_OK;
    case OT_WEAKREF: v->Push(ss->_weakrefDelegate); return SQ_OK;
    case OT_GENERATOR: v->Push(ss->_generatorDelegate); return SQ_OK;
    case OT_THREAD: v->Push(ss->_threadDelegate); return SQ_OK;
    default: return fail(v, "the type doesn't have a default delegate");
  }
}
// Resolves a member name on top of the stack to a position, so that later accesses can skip the
// lookup. The key is popped whether or not the member is found, but not when the object is no
// class.
SQRESULT sq_getmemberhandle(HSQUIRRELVM v, SQInteger idx, HSQMEMBERHANDLE* handle) {
  const SQObject& o = stk(v, idx);
  if (o._type != OT_CLASS) return fail(v, "the object is not a class");
  SQObjectPtr key(stk(v, -1));
  SQTable::Node* n = _class(o)->_members->Find(key);
  if (!n) {
    v->Pop();
    return fail(v, "wrong index");
  }
  SQInteger m = _integer(n->val);
  // Whatever is not a field is stored with the class's methods, so the static flag is set for
  // ordinary methods as well as for static members.
  handle->_static = sq_member_isfield(m) ? SQFalse : SQTrue;
  handle->_index = sq_member_index(m);
  v->Pop();
  return SQ_OK;
}
// Finds the storage behind a handle. Static members live in the class and are the same for all its
// instances; fields come from the instance's own values, or from the default values when the
// object is a class. Only the range is checked, so the handle must have been taken from a matching
// class.
static SQObjectPtr* handle_slot(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE* h) {
  const SQObject& o = stk(v, idx);
  if (o._type == OT_INSTANCE) {
    SQInstance* i = _instance(o);
    if (h->_static) {
      if (h->_index < 0 || h->_index >= (SQInteger)i->_class->_methods.size()) return nullptr;
      return &i->_class->_methods[(size_t)h->_index].val;
    }
    if (h->_index < 0 || h->_index >= i->_nvalues) return nullptr;
    return &i->_values[(size_t)h->_index];
  }
  if (o._type == OT_CLASS) {
    SQClass* c = _class(o);
    std::vector<SQClassMember>& vec = h->_static ? c->_methods : c->_defaultvalues;
    if (h->_index < 0 || h->_index >= (SQInteger)vec.size()) return nullptr;
    return &vec[(size_t)h->_index].val;
  }
  return nullptr;
}
SQRESULT sq_getbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE* handle) {
  SQObjectPtr* p = handle_slot(v, idx, handle);
  if (!p) return fail(v, "wrong handle");
  v->Push(SQObjectPtr(*p));
  return SQ_OK;
}
// Writing a static member through an instance changes it for the whole class. Writing a field
// through a class changes the default and leaves the values in existing instances alone.
SQRESULT sq_setbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE* handle) {
  SQObjectPtr* p = handle_slot(v, idx, handle);
  if (!p) return fail(v, "wrong handle");
  *p = stk(v, -1);
  v->Pop();
  return SQ_OK;
}

// ---- object manipulation ----

void sq_pushroottable(HSQUIRRELVM v) { v->Push(v->_roottable); }
void sq_pushregistrytable(HSQUIRRELVM v) { v->Push(v->_ss->_registry); }
void sq_pushconsttable(HSQUIRRELVM v) { v->Push(v->_ss->_consts); }
// Changes the root table of this VM only; threads created earlier keep theirs. Null is accepted
// and leaves the VM without a root table.
SQRESULT sq_setroottable(HSQUIRRELVM v) {
  const SQObject& o = stk(v, -1);
  if (o._type != OT_TABLE && o._type != OT_NULL) return fail(v, "invalid type");
  v->_roottable = o;
  v->Pop();
  return SQ_OK;
}
SQRESULT sq_setconsttable(HSQUIRRELVM v) {
  const SQObject& o = stk(v, -1);
  if (o._type != OT_TABLE) return fail(v, "invalid type, expected table");
  // Constants belong to the shared state, so the new table applies to every thread.
  v->_ss->_consts = o;
  v->Pop();
  return SQ_OK;
}

SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  // The container, the key and the value have to be present.
  if (sq_gettop(v) < 3) return fail(v, "not enough parameters in the stack");
  // All three are resolved before anything is popped, so a negative index counts the key and value
  // too: a table right below them is at -3. The copies keep them alive during the metamethod
  // calls.
  SQObjectPtr self(stk(v, idx));
  SQObjectPtr key(stk(v, -2)), val(stk(v, -1));
  if (self._type != OT_TABLE && self._type != OT_CLASS) {
    v->Pop(2);
    return fail(v, "invalid type");
  }
  SQRESULT r = guarded(v, [&] {
    v->NewSlot(self, key, val, bstatic != 0, false);
    return SQ_OK;
  });
  // Key and value go on success as well as on failure, so callers can rely on the same stack
  // height.
  v->Pop(2);
  return r;
}
SQRESULT sq_createslot(HSQUIRRELVM v, SQInteger idx) { return sq_newslot(v, idx, SQFalse); }
// Shared body of the two member functions. It expects the key at -3, the value at -2 and the
// attributes at -1, so a class right below them is at -4. All three are popped unless the target
// is not a class.
static SQRESULT new_member(HSQUIRRELVM v, SQInteger idx, SQBool bstatic, bool raw) {
  SQObjectPtr self(stk(v, idx));
  SQObjectPtr key(stk(v, -3)), val(stk(v, -2)), attrs(stk(v, -1));
  if (self._type != OT_CLASS) return fail(v, "new member only works with classes");
  SQRESULT r = guarded(v, [&] {
    v->NewMember(_class(self), key, val, attrs, bstatic != 0, raw);
    return SQ_OK;
  });
  v->Pop(3);
  return r;
}
SQRESULT sq_rawnewmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) { return new_member(v, idx, bstatic, true); }
SQRESULT sq_newmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) { return new_member(v, idx, bstatic, false); }
SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  SQObjectPtr self(stk(v, idx));
  SQObjectPtr key(stk(v, -1));
  // The key is removed before the deletion, so it is gone even when the call fails.
  v->Pop();
  SQObjectPtr old;
  SQRESULT r = guarded(v, [&] {
    // A missing key is an error here, while sq_rawdeleteslot treats it as success and yields null.
    if (!v->DeleteSlot(self, key, old, false)) v->RaiseIndexError(key);
    return SQ_OK;
  });
  if (SQ_SUCCEEDED(r) && pushval) v->Push(std::move(old));
  return r;
}
SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  SQObjectPtr self(stk(v, idx));
  SQObjectPtr key(stk(v, -1));
  v->Pop();
  if (self._type != OT_TABLE) return fail(v, "rawdeleteslot works only on tables");
  SQObjectPtr old;
  SQTable::Node* n = _table(self)->Find(key);
  if (n) {
    // Saved first, because removing the key gives up the node's value.
    old = n->val;
    _table(self)->Remove(key);
  }
  if (pushval) v->Push(std::move(old));
  return SQ_OK;
}
SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self(stk(v, idx));
  SQObjectPtr key(stk(v, -2)), val(stk(v, -1));
  // Key and value are popped before the operation, which works on the copies; they are gone even
  // if it fails.
  v->Pop(2);
  return guarded(v, [&] {
    // Set returns false when the slot does not exist: this function assigns to existing slots, and
    // sq_newslot is the one that adds them.
    if (!v->Set(self, key, val, false)) v->RaiseIndexError(key);
    return SQ_OK;
  });
}
// Assigns without metamethods. Tables gain the slot if it is missing, classes gain a non-static
// member without attributes, and other types must already have the key.
SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self(stk(v, idx));
  SQObjectPtr key(stk(v, -2)), val(stk(v, -1));
  v->Pop(2);
  return guarded(v, [&] {
    switch (self._type) {
      case OT_TABLE:
        if (key._type == OT_NULL) v->Raise("null key");
        _table(self)->NewSlot(key, val);
        return SQ_OK;
      case OT_CLASS: {
        SQObjectPtr nul;
        v->NewMember(_class(self), key, val, nul, false, true);
        return SQ_OK;
      }
      default:
        if (!v->Set(self, key, val, true)) v->RaiseIndexError(key);
        return SQ_OK;
    }
  });
}
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self(stk(v, idx));
  SQObjectPtr key(stk(v, -1));
  // The result takes the place of the key, so the stack height is unchanged on success and one
  // lower on failure.
  v->Pop();
  return guarded(v, [&] {
    SQObjectPtr r;
    v->GetOrRaise(self, key, r);
    v->Push(std::move(r));
    return SQ_OK;
  });
}
SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self(stk(v, idx));
  SQObjectPtr key(stk(v, -1));
  v->Pop();
  return guarded(v, [&] {
    SQObjectPtr r;
    // The last argument asks for raw access, which bypasses metamethods; a missing key is still an
    // error.
    if (!v->Get(self, key, r, true)) v->RaiseIndexError(key);
    v->Push(std::move(r));
    return SQ_OK;
  });
}

// The appended value is popped on success and stays on the stack if the target is not an array.
SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& a = stk(v, idx);
  if (a._type != OT_ARRAY) return fail(v, "the object is not an array");
  _array(a)->Append(stk(v, -1));
  v->Pop();
  return SQ_OK;
}
SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  const SQObject& a = stk(v, idx);
  if (a._type != OT_ARRAY) return fail(v, "the object is not an array");
  SQArray* arr = _array(a);
  if (arr->_values.empty()) return fail(v, "empty array");
  // Taken out before pop_back destroys the element, which may hold the last reference to the
  // value.
  SQObjectPtr last(sq_slot_value(arr->_values.back()));
  arr->_values.pop_back();
  if (pushval) v->Push(std::move(last));
  return SQ_OK;
}
SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) {
  const SQObject& a = stk(v, idx);
  if (a._type != OT_ARRAY) return fail(v, "the object is not an array");
  if (newsize < 0) return fail(v, "negative size");
  // Shrinking drops the elements at the end, and growing adds nulls.
  _array(a)->_values.resize((size_t)newsize);
  return SQ_OK;
}
SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& a = stk(v, idx);
  if (a._type != OT_ARRAY) return fail(v, "the object is not an array");
  std::vector<SQObjectPtr>& vals = _array(a)->_values;
  // The bound j is one past the element to swap, so an empty array needs no special case. With 5
  // elements the pairs 0 and 4, then 1 and 3 are swapped, and the middle one stays.
  for (size_t i = 0, j = vals.size(); i + 1 < j; ++i, --j) std::swap(vals[i], vals[j - 1]);
  return SQ_OK;
}
SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) {
  const SQObject& a = stk(v, idx);
  if (a._type != OT_ARRAY) return fail(v, "the object is not an array");
  std::vector<SQObjectPtr>& vals = _array(a)->_values;
  if (itemidx < 0 || itemidx >= (SQInteger)vals.size()) return fail(v, "index out of range");
  vals.erase(vals.begin() + itemidx);
  return SQ_OK;
}
SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) {
  const SQObject& a = stk(v, idx);
  if (a._type != OT_ARRAY) return fail(v, "the object is not an array");
  std::vector<SQObjectPtr>& vals = _array(a)->_values;
  // A position equal to the size is allowed and appends, unlike in sq_arrayremove, where it is out
  // of range.
  if (destpos < 0 || destpos > (SQInteger)vals.size()) return fail(v, "index out of range");
  SQObjectPtr val(stk(v, -1));
  vals.insert(vals.begin() + destpos, val);
  v->Pop();
  return SQ_OK;
}
// Takes the delegate from the top of the stack, null meaning none. It is popped only on success.
SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& self = stk(v, idx);
  const SQObject& d = stk(v, -1);
  if (d._type != OT_TABLE && d._type != OT_NULL) return fail(v, "invalid type");
  SQTable* dt = d._type == OT_TABLE ? _table(d) : nullptr;
  if (self._type == OT_TABLE) {
    // Follows the new delegate's own chain. If the table itself turned up in it, a lookup that
    // fails would go round for ever. Userdata needs no such walk, since the chain consists of
    // tables.
    for (SQTable* t = dt; t; t = t->_delegate)
      if (t == _table(self)) return fail(v, "delegate cycle");
    _table(self)->SetDelegate(dt);
  } else if (self._type == OT_USERDATA) {
    SQUserData* u = _userdata(self);
    // The new delegate is counted before the old one is released, so setting the same table again
    // cannot bring its count to 0 on the way.
    if (dt) ++dt->_uiRef;
    SQTable* old = u->_delegate;
    u->_delegate = dt;
    // Runs after the field has been replaced, so the userdata does not point at a destroyed table
    // meanwhile.
    if (old && --old->_uiRef == 0) sq_destroy_refcounted(old);
  } else {
    return fail(v, "invalid type");
  }
  v->Pop();
  return SQ_OK;
}
SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& self = stk(v, idx);
  SQTable* d = nullptr;
  if (self._type == OT_TABLE)
    d = _table(self)->_delegate;
  else if (self._type == OT_USERDATA)
    d = _userdata(self)->_delegate;
  else
    return fail(v, "wrong type");
  v->Push(d ? SQObjectPtr(OT_TABLE, d) : SQObjectPtr());
  return SQ_OK;
}
SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) {
  SQObject o = stk(v, idx);
  return guarded(v, [&] {
    SQObjectPtr r;
    v->Clone(o, r);
    v->Push(std::move(r));
    return SQ_OK;
  });
}
SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  const SQObject& o = stk(v, idx);
  SQObjectPtr val(stk(v, -1));
  if (o._type == OT_CLOSURE) {
    SQClosure* c = _closure(o);
    if (nval >= c->_outers.size()) return fail(v, "invalid free var index");
    // Writes through the captured variable itself, so other closures that share it see the new
    // value. A native closure holds its values in its own list instead.
    _outer(c->_outers[nval])->Ref() = val;
  } else if (o._type == OT_NATIVECLOSURE) {
    SQNativeClosure* c = _nativeclosure(o);
    if (nval >= c->_outervalues.size()) return fail(v, "invalid free var index");
    c->_outervalues[nval] = val;
  } else {
    return fail(v, "invalid type");
  }
  v->Pop();
  return SQ_OK;
}
// Pushes the value and returns the variable's name. An index past the end returns null and pushes
// nothing, so a host can count up from 0 until it gets null.
const SQChar* sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  const SQObject& o = stk(v, idx);
  if (o._type == OT_CLOSURE) {
    SQClosure* c = _closure(o);
    if (nval >= c->_outers.size()) return nullptr;
    v->Push(SQObjectPtr(_outer(c->_outers[nval])->Ref()));
    return _string(c->Proto()->_outers[nval].name)->_val;
  }
  if (o._type == OT_NATIVECLOSURE) {
    SQNativeClosure* c = _nativeclosure(o);
    if (nval >= c->_outervalues.size()) return nullptr;
    v->Push(c->_outervalues[nval]);
    // Native closures store values without names, so this fixed text is returned for each of them.
    return "@NATIVE";
  }
  return nullptr;
}
// Advances the iterator on top of the stack, which starts as null, and pushes a key and a value
// above it. The caller pops those two before the next call, so that the iterator is on top again.
SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self(stk(v, idx));
  SQObjectPtr* it = v->At(-1);
  if (!it) return SQ_ERROR;
  SQObjectPtr state(*it), key, val;
  // The end of the iteration and a raised error both give SQ_ERROR, with the iterator unchanged
  // and nothing pushed. ForeachNext can run script code, so the slot is looked up again afterwards
  // and the earlier pointer is not reused.
  SQInteger r = guarded(v, [&] { return v->ForeachNext(self, state, key, val) ? SQ_OK : SQ_ERROR; });
  if (SQ_FAILED(r)) return SQ_ERROR;
  *v->At(-1) = state;
  v->Push(std::move(key));
  v->Push(std::move(val));
  return SQ_OK;
}
SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& o = stk(v, idx);
  // A probe on a value that is not a weak reference leaves the last error alone.
  if (o._type != OT_WEAKREF) return SQ_ERROR;
  // Pushes the target as an ordinary value, which keeps it alive while on the stack; null comes
  // out if the target is gone.
  v->Push(SQObjectPtr(_weakref(o)->_obj));
  return SQ_OK;
}
SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) {
  const SQObject& o = stk(v, idx);
  if (o._type == OT_TABLE)
    _table(o)->Clear();
  else if (o._type == OT_ARRAY)
    _array(o)->_values.clear();
  else
    return fail(v, "clear only works on table and array");
  return SQ_OK;
}

// ---- calls ----

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
  // The count includes this, so it is at least 1, and one more slot is needed for the function
  // below the arguments.
  if (params < 1 || sq_gettop(v) < params + 1) return fail(v, "not enough parameters in the stack");
  // With a function, this and one argument in absolute slots 0 to 2, params is 2, argbase is 1 and
  // the function is found in slot 0.
  SQInteger argbase = v->_top - params;
  // Copied because the stack may move during the call.
  SQObjectPtr fn(v->_stack[(size_t)(argbase - 1)]);
  SQObjectPtr res;
  bool ok;
  try {
    ok = v->CallReporting(fn, argbase, params, res, raiseerror != 0);
  } catch (...) {
    // A host exception: leave the stack as a failed call would.
    v->Pop(v->_top - argbase > 0 ? v->_top - argbase : 0);
    throw;
  }
  if (ok && v->_suspended) {
    // The call's values stay for the wakeup; the suspending value is its result.
    if (retval) v->Push(std::move(res));
    return SQ_OK;
  }
  // Clears the arguments and whatever lies above them, but not the function, which the caller has
  // to pop. The result is pushed afterwards and so lands directly above the function.
  v->Pop(v->_top - argbase);
  if (!ok) return SQ_ERROR;
  if (retval) v->Push(std::move(res));
  return SQ_OK;
}
SQRESULT sq_tailcall(HSQUIRRELVM v, SQInteger nparams) {
  // A native frame must be on top, because the call is carried out by the VM only after that
  // function has returned the flag given below.
  if (v->_callstack.empty() || !v->_callstack.back().native)
    return fail(v, "tail calls only work from a native closure");
  if (nparams < 1 || sq_gettop(v) < nparams + 1) return fail(v, "not enough parameters in the stack");
  v->_tailcallArgs = nparams;
  return SQVM::kTailCallFlag;
}
// Resumes the generator on top of the stack, which stays there. The work is done by a small script
// function called through sq_call, so errors are handled as in any other call.
SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) {
  if (sq_gettop(v) < 1 || stk(v, -1)._type != OT_GENERATOR) return fail(v, "only generators can be resumed");
  SQObjectPtr& resumer = v->_ss->_resumer;
  // Compiled on first use and kept in the shared state, so later calls from any of its threads
  // reuse it.
  if (resumer._type == OT_NULL) {
    static const char kSource[] = "return resume vargv[0];";
    if (SQ_FAILED(sq_compilebuffer(v, kSource, (SQInteger)sizeof(kSource) - 1, "resume", SQFalse))) return SQ_ERROR;
    resumer = stk(v, -1);
    v->Pop();
  }
  SQObjectPtr gen(stk(v, -1));
  v->Push(resumer);
  sq_pushroottable(v);
  v->Push(gen);
  SQRESULT r = sq_call(v, 2, retval, raiseerror);
  if (SQ_FAILED(r)) {
    // Since sq_call leaves the called function in place, it is removed here to leave the generator
    // on top again.
    v->Pop();
    return r;
  }
  if (retval)
    sq_remove(v, -2);
  else
    v->Pop();
  return SQ_OK;
}
SQRESULT sq_getcallee(HSQUIRRELVM v) {
  if (v->_callstack.empty()) return fail(v, "no closure in the calls stack");
  // The innermost frame is the function now running, so a native function gets its own closure.
  v->Push(v->_callstack.back().closure);
  return SQ_OK;
}
// Only records the error. A native function raises it by returning the SQ_ERROR given here; a null
// text records null as the error value.
SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err) {
  v->_lasterror = err ? v->_ss->Str(err) : SQObjectPtr();
  // Marks the error as new, so that it is not taken for one already handled.
  v->_errorHandled = false;
  return SQ_ERROR;
}
SQRESULT sq_throwobject(HSQUIRRELVM v) {
  // Copied into the VM before the pop, which could otherwise drop the last reference to the
  // object.
  v->_lasterror = stk(v, -1);
  v->_errorHandled = false;
  v->Pop();
  return SQ_ERROR;
}
void sq_reseterror(HSQUIRRELVM v) { v->_lasterror.Null(); }
SQRESULT sq_getlasterror(HSQUIRRELVM v) {
  v->Push(v->_lasterror);
  return SQ_OK;
}

// ---- raw objects ----

SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT* po) {
  SQObjectPtr* p = v->At(idx);
  // On a bad index the output becomes a valid null object, so it can be used even if the result is
  // ignored. On success it is copied without a reference; a host that keeps it beyond the stack
  // slot's life must call sq_addref.
  if (!p) {
    po->_type = OT_NULL;
    po->_unVal.raw = 0;
    return SQ_ERROR;
  }
  *po = *p;
  return SQ_OK;
}
void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) { v->Push(SQObjectPtr(obj)); }
void sq_addref(HSQUIRRELVM, HSQOBJECT* po) { sq_obj_addref(*po); }
// Returns true when this call gave up the last reference, and also for values that have no count.
// The object variable is not cleared, so it must not be used after the last release.
SQBool sq_release(HSQUIRRELVM, HSQOBJECT* po) {
  if (!(po->_type & SQOBJECT_REF_COUNTED)) return SQTrue;
  // Read before the release, since the object's memory may be gone afterwards.
  bool last = po->_unVal.pRefCounted->_uiRef <= 1;
  sq_obj_release(*po);
  return last ? SQTrue : SQFalse;
}
SQUnsignedInteger sq_getrefcount(HSQUIRRELVM, HSQOBJECT* po) {
  return (po->_type & SQOBJECT_REF_COUNTED) ? po->_unVal.pRefCounted->_uiRef : 0;
}
// Overwrites the variable without releasing anything, which suits a fresh object; a counted one
// must go through sq_release first.
void sq_resetobject(HSQOBJECT* po) {
  po->_type = OT_NULL;
  po->_unVal.raw = 0;
}
const SQChar* sq_objtostring(const HSQOBJECT* o) { return o->_type == OT_STRING ? _string(*o)->_val : nullptr; }
SQBool sq_objtobool(const HSQOBJECT* o) { return sq_isfalse(*o) ? SQFalse : SQTrue; }
// Converts numbers only: strings are not parsed and, like every other type, give 0.
SQInteger sq_objtointeger(const HSQOBJECT* o) {
  if (o->_type == OT_INTEGER || o->_type == OT_FLOAT) return sq_tointeger(*o);
  return 0;
}
SQFloat sq_objtofloat(const HSQOBJECT* o) { return (o->_type & SQOBJECT_NUMERIC) ? sq_tofloat(*o) : 0.0f; }
SQUserPointer sq_objtouserpointer(const HSQOBJECT* o) {
  return o->_type == OT_USERPOINTER ? _userpointer(*o) : nullptr;
}

// ---- garbage collection ----

SQRESULT sq_resurrectunreachable(HSQUIRRELVM v) {
  v->Push(SQObjectPtr());
  return SQ_OK;
}

// ---- memory ----

void* sq_malloc(SQUnsignedInteger size) { return malloc(size); }
// The old size is not needed because the C runtime knows it. A null block acts as a new
// allocation, and when null is returned for lack of memory the old block is still valid.
void* sq_realloc(void* p, SQUnsignedInteger, SQUnsignedInteger newsize) { return realloc(p, newsize); }
void sq_free(void* p, SQUnsignedInteger) { free(p); }
