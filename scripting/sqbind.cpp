/*
 * Provides the untemplated core under the typed binding templates: opening and closing VMs,
 * running script files, registering classes, holding references and reporting errors. open_vm
 * installs the print function and both error handlers, so a compile or runtime error inside
 * run_file is logged through them while the caller just gets false. A host class has to pass
 * through create_class first, which files the script class in the VM's registry under its type
 * tag; push_instance looks it up there to wrap host objects. The exit flag set by note_exit is
 * shared with SqObject::reset, and once it is set neither that nor close_vm touches a VM.
 */
#include "scripting/sqbind.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "scripting/vec4fClass.h"

namespace sqbind {

const char TYPE_ERROR[] = "sq_get*() failed (type error)";
const char INSTANCE_ERROR[] = "getInst: invalid argument type";

// ---- call-stack dump -------------------------------------------------------
// Kept first in the file: the line of the assertion below is part of its message.

static void print_local(SQPRINTFUNCTION pf, HSQUIRRELVM vm, const char* name) {
  // The value to print is on the stack top and stays there; dump_callstack pops it after this
  // returns.
  switch (sq_gettype(vm, -1)) {
    case OT_NULL: pf(vm, "[%s] NULL\n", name); break;
    case OT_INTEGER: {
      SQInteger i = 0;
      sq_getinteger(vm, -1, &i);
      pf(vm, "[%s] %d\n", name, i);
      break;
    }
    case OT_FLOAT: {
      SQFloat f = 0.0f;
      sq_getfloat(vm, -1, &f);
      pf(vm, "[%s] %.14g\n", name, (double)f);
      break;
    }
    case OT_BOOL: {
      SQBool b = SQFalse;
      sq_getbool(vm, -1, &b);
      pf(vm, "[%s] %s\n", name, b ? "true" : "false");
      break;
    }
    case OT_STRING: {
      const SQChar* s = "";
      sq_getstring(vm, -1, &s);
      pf(vm, "[%s] \"%s\"\n", name, s);
      break;
    }
    case OT_USERPOINTER: pf(vm, "[%s] USERPOINTER\n", name); break;
    case OT_TABLE: pf(vm, "[%s] TABLE\n", name); break;
    case OT_ARRAY: pf(vm, "[%s] ARRAY\n", name); break;
    case OT_CLOSURE: pf(vm, "[%s] CLOSURE\n", name); break;
    case OT_NATIVECLOSURE: pf(vm, "[%s] NATIVECLOSURE\n", name); break;
    case OT_GENERATOR: pf(vm, "[%s] GENERATOR\n", name); break;
    case OT_USERDATA: pf(vm, "[%s] USERDATA\n", name); break;
    case OT_THREAD: pf(vm, "[%s] THREAD\n", name); break;
    case OT_CLASS: pf(vm, "[%s] CLASS\n", name); break;
    case OT_INSTANCE: pf(vm, "[%s] INSTANCE\n", name); break;
    case OT_WEAKREF: pf(vm, "[%s] WEAKREF\n", name); break;
    default: ASSERT_AT(128, 0);
  }
}

void dump_callstack(HSQUIRRELVM vm, const char* error) {
  SQPRINTFUNCTION pf = sq_getprintfunc(vm);
  if (!pf) return;
  pf(vm, "\nCALLSTACK\n");
  SQStackInfos si;
  // Level 0 is the running native error handler itself when error_handler calls this, so the
  // listing starts at level 1, the function that raised the error.
  for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(vm, level, &si)); level++) {
    const char* fn = si.funcname ? si.funcname : "unknown";
    const char* src = si.source ? si.source : "unknown";
    if (level == 1)
      pf(vm, "bin/%s(%d): ERROR: %s (in %s())\n", src, si.line, error, fn);
    else
      pf(vm, "bin/%s(%d): function %s() (CALLSTACK)\n", src, si.line, fn);
  }
  pf(vm, "\nLOCALS\n");
  // A level beyond the end of the call stack has no locals: sq_getlocal gives null at index 0 and
  // the inner loop ends at once, so a shallow stack needs no extra test.
  for (SQUnsignedInteger level = 0; level < 20; level++) {
    const SQChar* name;
    for (SQUnsignedInteger idx = 0; (name = sq_getlocal(vm, level, idx)) != nullptr; idx++) {
      print_local(pf, vm, name);
      // sq_getlocal pushes the local's value whenever it returns a name, so each round takes one
      // value off again.
      sq_poptop(vm);
    }
  }
}

// ---- errors ----------------------------------------------------------------

SquirrelError::SquirrelError(HSQUIRRELVM vm) : desc("unknown error") {
  sq_getlasterror(vm);
  const SQChar* text;
  if (SQ_SUCCEEDED(sq_getstring(vm, -1, &text))) desc = text;
  sq_poptop(vm);
}

// ---- held values and script functions ------------------------------------------

void SqObject::assignWeak(HSQUIRRELVM v, const SqObject& src) {
  // A weak reference is taken over as it stands. Wrapped in a second one, a single
  // sq_getweakrefval would yield the inner weak reference instead of the object.
  if (sq_isweakref(src.obj)) {
    assign(v, src.obj);
    return;
  }
  src.push(v);
  sq_weakref(v, -1);
  HSQOBJECT weak;
  sq_resetobject(&weak);
  sq_getstackobj(v, -1, &weak);
  assign(v, weak);
  // Removes both the source and its weak reference; the reference taken by assign keeps the latter
  // alive from here on.
  sq_pop(v, 2);
}

// The new function is held before the old references go, so setting a handle
// to the function it already holds keeps that function alive.
void SqFuncBase::setHeld(HSQUIRRELVM v, const SqObject& envSource, const SqObject& fn) {
  SqObject newFunc;
  newFunc.assign(v, fn.obj);
  SqObject newEnv;
  newEnv.assignWeak(v, envSource);
  // Clears vm too, so vm is stored after this call. Both new values are already held, so envSource
  // and fn may even be this handle's own env and func.
  release();
  vm = v;
  env = std::move(newEnv);
  func = std::move(newFunc);
}

void SqFuncBase::set(HSQUIRRELVM v, const SqObject& fn) {
  sq_pushroottable(v);
  SqObject root(v, -1);
  setHeld(v, root, fn);
  sq_poptop(v);
}

void SqFuncBase::set(HSQUIRRELVM v, const SqObject& table, const char* name) {
  // A successful sq_get leaves the table and the value on the stack, a failed one only the table,
  // so the height is restored instead of popping a fixed count.
  StackRestore keep(v);
  table.pushDeref(v);
  sq_pushstring(v, name, -1);
  SqObject fn;
  if (SQ_SUCCEEDED(sq_get(v, -2))) fn = SqObject(v, -1);
  setHeld(v, table, fn);  // a missing slot is no error: func stays null
}

void SqFuncBase::set(HSQUIRRELVM v, const char* name) {
  sq_pushroottable(v);
  SqObject root(v, -1);
  set(v, root, name);
  sq_poptop(v);
}

void SqFuncBase::release() {
  env.reset();
  func.reset();
  vm = nullptr;
}

bool SqFuncBase::isNull() const {
  // A non-weak environment is tested by type, so the VM's last error stays as it was.
  if (func.isNull() || env.isNull() || !sq_isweakref(env.obj)) return true;
  env.push(vm);
  bool collected = SQ_FAILED(sq_getweakrefval(vm, -1));
  // A collected target is read as null, not reported as a failure, so the type has to be checked
  // as well. On success two values are on the stack, the target and the weak reference; on failure
  // just the latter.
  if (!collected) {
    collected = sq_gettype(vm, -1) == OT_NULL;
    sq_poptop(vm);
  }
  sq_poptop(vm);
  return collected;
}

void SqFuncBase::pushFuncAndThis() const {
  func.push(vm);
  // The function is already pushed when this throws; the StackRestore in SqFunc's call operator
  // takes it off again.
  if (!sq_isweakref(env.obj)) throw SquirrelError("SqFunc: can't deref weakptr to object");
  env.push(vm);
  sq_getweakrefval(vm, -1);
  // Drops the weak reference from between the two, leaving the function with its environment
  // directly above it, the order sq_call expects.
  sq_remove(vm, -2);
}

// ---- classes and instances ---------------------------------------------------------

SqObject create_class(HSQUIRRELVM vm, const char* name, const char* baseName, SQUserPointer typeTag) {
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  if (baseName) {
    sq_pushstring(vm, baseName, -1);
    // The stack holds the root table, the new name and the base name, so the table is at -3. The
    // lookup replaces the base name with the base class, which sq_newclass then consumes.
    if (SQ_FAILED(sq_get(vm, -3))) fatal("no base class '%s' binded for '%s'", baseName, name);
  }
  if (SQ_FAILED(sq_newclass(vm, baseName ? SQTrue : SQFalse))) {
    sq_pop(vm, 2);
    fatal("can't create class '%s'", name);
  }
  // sq_newslot below pops the class from the stack, so a handle keeps it for the registry entry
  // and the return value.
  SqObject cls(vm, -1);
  // Instance checks compare this tag along the chain of base classes, which is why an instance of
  // a derived script class is accepted where its base is asked for.
  if (SQ_FAILED(sq_settypetag(vm, -1, typeTag))) {
    sq_pop(vm, 3);
    fatal("can't set type tag for class '%s'", name);
  }
  if (SQ_FAILED(sq_newslot(vm, -3, SQFalse))) {
    sq_poptop(vm);
    fatal("can't register class '%s' in root table", name);
  }
  sq_poptop(vm);
  sq_pushregistrytable(vm);
  // The tag's address is the key, so push_instance can find the class from the host type alone,
  // whatever scripts later do with the name in the root table.
  sq_pushuserpointer(vm, typeTag);
  cls.push(vm);
  if (SQ_FAILED(sq_newslot(vm, -3, SQFalse))) {
    sq_poptop(vm);
    fatal("can't register class '%s' in registry table", name);
  }
  sq_poptop(vm);
  return cls;
}

bool init_instance(void* obj, HSQUIRRELVM vm, SQRELEASEHOOK hook) {
  if (SQ_FAILED(sq_setinstanceup(vm, 1, obj))) {
    debug("failed to init scripted object %p", obj);
    throw SquirrelError("can't set scripted instance user pointer");
  }
  // Set after the pointer is stored: if the step above throws, no hook has been installed here and
  // the object still belongs to the caller.
  if (hook) sq_setreleasehook(vm, 1, hook);
  return true;
}

bool push_instance(HSQUIRRELVM vm, void* obj, SQUserPointer typeTag, const char* className, SQRELEASEHOOK hook) {
  if (!obj) {
    sq_pushnull(vm);
    return true;
  }
  SQInteger top = sq_gettop(vm);
  auto fail = [&](const char* why) {
    sq_settop(vm, top);
    debug("failed to create %s", className);
    throw SquirrelError(why);
  };
  // The stack goes from registry and tag to registry and class, then class and instance, and ends
  // with the instance alone, one value above top.
  sq_pushregistrytable(vm);
  sq_pushuserpointer(vm, typeTag);
  if (SQ_FAILED(sq_get(vm, -2))) fail("can't get script class");
  sq_remove(vm, -2);
  if (SQ_FAILED(sq_createinstance(vm, -1))) fail("can't create script instance");
  sq_remove(vm, -2);
  if (SQ_FAILED(sq_setinstanceup(vm, -1, obj))) fail("can't set instance user pointer");
  // Must stay the last step. pushValue frees the object itself when this function throws, so an
  // instance dropped by fail must not have a hook that would free it a second time.
  if (hook) sq_setreleasehook(vm, -1, hook);
  return true;
}

// ---- readers -----------------------------------------------------------------------

void* get_instance_up(HSQUIRRELVM vm, SQInteger idx, SQUserPointer tag) {
  // The pointer is still null on an instance whose constructor has not attached an object, so that
  // case is refused like a wrong class. The pointer comes back without adjustment, so for a
  // derived class the base part must start at the same address as the object.
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, idx, &p, tag)) || !p) throw SquirrelError(INSTANCE_ERROR);
  return p;
}

vec4f read_vec4f(HSQUIRRELVM vm, SQInteger idx) { return *getInst<SqVec4f>(vm, idx); }

void push_vec4f(HSQUIRRELVM vm, vec4f v) {
  void* mem = dlmalloc(sizeof(SqVec4f));
  if (!mem) {
    sq_pushnull(vm);
    return;
  }
  // pushValue takes ownership of the block and frees it itself if it throws, so there is nothing
  // to clean up here.
  pushValue(vm, new (mem) SqVec4f(v));
}

bool hasSlot(HSQUIRRELVM vm, const SqObject& table, const char* name) {
  StackRestore keep(vm);
  table.pushDeref(vm);
  sq_pushstring(vm, name, -1);
  // A slot that exists but holds null counts as present.
  return SQ_SUCCEEDED(sq_get(vm, -2));
}

// include_callback finds its SqReloadableVM through this lookup; init stored the pointer under the
// same name. A missing entry throws the VM's last error, an entry of another type throws
// TYPE_ERROR.
void* get_registry_pointer(HSQUIRRELVM vm, const char* name) {
  StackRestore keep(vm);
  sq_pushregistrytable(vm);
  sq_pushstring(vm, name, -1);
  if (SQ_FAILED(sq_get(vm, -2))) {
    debug("getReg '%s' failed", name);
    throw SquirrelError(vm);
  }
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getuserpointer(vm, -1, &p))) throw SquirrelError(TYPE_ERROR);
  return p;
}

// ---- registrars ----------------------------------------------------------------------

void new_closure_slot(HSQUIRRELVM vm, const char* name, SQFUNCTION fn, SQUserPointer freeVar) {
  sq_pushstring(vm, name, -1);
  sq_pushuserpointer(vm, freeVar);
  // Takes the user pointer off the stack as the closure's free variable. On a call the VM pushes
  // it above the script arguments, where function_closure and ctor_closure read it at -1 and pop
  // it before counting arguments.
  sq_newclosure(vm, fn, 1);
  sq_newslot(vm, -3, SQFalse);
}

void bind_constant(HSQUIRRELVM vm, const char* name, int value) {
  sq_pushconsttable(vm);
  sq_pushstring(vm, name, -1);
  sq_pushinteger(vm, value);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
}

SqObject new_array(HSQUIRRELVM vm, int size) {
  sq_newarray(vm, size);
  SqObject a(vm, -1);
  sq_poptop(vm);
  return a;
}

// ---- VMs and handlers ----------------------------------------------------------------

void print_func(HSQUIRRELVM, const SQChar* format, ...) {
  va_list args;
  va_start(args, format);
  vdebug(format, args);
  va_end(args);
  // Flushed after every message, so script output is in the log even if the process dies right
  // after it.
  fflush(log_file());
}

void compiler_error_handler(HSQUIRRELVM vm, const SQChar* desc, const SQChar* source, SQInteger line,
                            SQInteger column) {
  if (SQPRINTFUNCTION pf = sq_getprintfunc(vm)) pf(vm, "bin/%s(%d,%d): error: %s\n", source, line, column, desc);
}

SQInteger error_handler(HSQUIRRELVM vm) {
  if (!sq_getprintfunc(vm)) return 0;
  // The error is the handler's first argument, at index 2 (1 is this).
  if (sq_gettop(vm) >= 2) {
    const SQChar* text = "unknown";
    // A script can throw a value of any type; one that is not a string is reported as "unknown".
    if (sq_gettype(vm, 2) != OT_STRING || SQ_FAILED(sq_getstring(vm, 2, &text))) text = "unknown";
    dump_callstack(vm, text);
  }
  return 0;
}

void set_error_handlers(HSQUIRRELVM vm) {
  sq_setcompilererrorhandler(vm, &compiler_error_handler);
  sq_newclosure(vm, &error_handler, 0);
  // Pops the closure it installs, so the stack height is unchanged.
  sq_seterrorhandler(vm);
}

static bool exit_started = false;

bool process_exiting() { return exit_started; }

// Registered when the first VM opens, so it runs before the destructors of
// every static object made before then: the VM owners and handles among them.
static void note_exit() { exit_started = true; }

HSQUIRRELVM open_vm(SQInteger initialStackSize) {
  // A function-local static, so the exit handler is registered once however many VMs are opened.
  static const bool exit_noted = atexit(note_exit) == 0;
  (void)exit_noted;
  HSQUIRRELVM vm = sq_open(initialStackSize);
  if (!vm) return nullptr;
  sq_setprintfunc(vm, &print_func, &print_func);
  set_error_handlers(vm);
  return vm;
}

// Handles into this VM must be reset before it closes, since SqObject::reset still calls
// sq_release on the VM it remembers.
void close_vm(HSQUIRRELVM vm) {
  if (!vm || process_exiting()) return;
  // Frees objects held only by reference cycles while the VM is still whole, so their release
  // hooks run before it is torn down.
  sq_collectgarbage(vm);
  sq_close(vm);
}

// ---- compiling and running ------------------------------------------------------------

bool compile_buffer(HSQUIRRELVM vm, const char* text, int length, const char* sourceName) {
  // The final SQTrue makes a syntax error go to the compiler error handler, which prints its
  // position; the caller sees just false.
  return SQ_SUCCEEDED(sq_compilebuffer(vm, text, length, sourceName, SQTrue));
}

bool compile_file(HSQUIRRELVM vm, const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  struct stat st;
  long size = -1;
  // fopen can succeed on a directory, so only regular files get a size; in every other case it
  // stays at -1 and is rejected below.
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  // compile_buffer takes the length as an int: a file of 2147483646 bytes passes, one byte more is
  // refused.
  if (size < 0 || size > INT_MAX - 1 || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return false;
  }
  // One byte more, so an empty file is an empty script rather than a failed allocation.
  char* buffer = (char*)malloc((size_t)size + 1);
  if (!buffer) {
    fclose(f);
    return false;
  }
  size_t got = fread(buffer, 1, (size_t)size, f);
  fclose(f);
  // A short read counts as failure, so a truncated script is never compiled. The path serves as
  // the source name in error messages and call stacks.
  bool ok = got == (size_t)size && compile_buffer(vm, buffer, (int)size, path);
  free(buffer);
  return ok;
}

bool run_file(HSQUIRRELVM vm, const char* path) {
  StackRestore keep(vm);
  if (!compile_file(vm, path)) return false;
  sq_pushroottable(vm);
  // The one argument is the root table, passed as this. The result is not kept, and a runtime
  // error reaches error_handler; the compiled function, which sq_call leaves on the stack, goes
  // with StackRestore.
  return SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
}

}  // namespace sqbind
