// The base library: the global functions every VM starts with.
#include "baselib.h"

#include "compiler.h"

// Turns rows of name, function and parameter check into native closures stored in the table on top
// of the VM stack, and supplies the natives that make up the global set. Each native finds `this`
// at stack index 1 and its arguments from index 2. It returns 1 when its result is on top of the
// stack, 0 when it has none, or an error code. sq_register_baselib ties this together by
// registering the delegates first and then filling the root table.
void sq_register_natives(HSQUIRRELVM v, const SQRegFunction* fns) {
  for (const SQRegFunction* f = fns; f->name; ++f) {
    sq_pushstring(v, f->name, -1);
    sq_newclosure(v, f->f, 0);
    if (f->nparamscheck != 0 || f->typemask) sq_setparamscheck(v, f->nparamscheck, f->typemask);
    sq_setnativeclosurename(v, -1, f->name);
    // Name and closure lie above the table, which puts it at -3. The call pops both, so the table
    // is on top again for the next row.
    sq_newslot(v, -3, SQFalse);
  }
}

SQObjectPtr sq_make_delegate(HSQUIRRELVM v, const SQRegFunction* fns) {
  sq_newtable(v);
  sq_register_natives(v, fns);
  // The counted reference must be taken before the pop, since the stack slot may be the only other
  // thing keeping the table alive.
  SQObjectPtr t = v->_stack[(size_t)(v->_top - 1)];
  v->Pop();
  return t;
}

void sq_call_values(HSQUIRRELVM v, const SQObject& fn, std::initializer_list<SQObject> args, SQObjectPtr& result) {
  v->CallValues(fn, args.begin(), (SQInteger)args.size(), result);
}

namespace {

void print_with(HSQUIRRELVM v, SQPRINTFUNCTION f) {
  if (!f) return;
  // _stackbase holds `this`, so the first argument is one slot above it, the same slot the API
  // calls index 2.
  SQObject o = v->_stack[(size_t)v->_stackbase + 1];
  SQObjectPtr s;
  v->ToString(o, s);
  // Going through "%s" keeps percent signs in the script's text from being read as format
  // directives.
  f(v, "%s", _string(s)->_val);
}

SQInteger base_print(HSQUIRRELVM v) {
  print_with(v, v->_ss->_printFunc);
  return 0;
}

SQInteger base_error(HSQUIRRELVM v) {
  print_with(v, v->_ss->_errorFunc);
  return 0;
}

SQInteger base_array(HSQUIRRELVM v) {
  SQInteger n;
  // The ".n" mask in kBaseFuncs has already ensured a number here, so the result needs no check.
  sq_getinteger(v, 2, &n);
  if (n < 0) return sq_throwerror(v, "negative size");
  if (n > kSQMaxArrayRequest) return sq_throwerror(v, "array size too big");
  SQArray* a = SQArray::Create(v->_ss, n);
  SQObjectPtr ao(OT_ARRAY, a);
  if (sq_gettop(v) > 2) {
    const SQObjectPtr& fill = v->_stack[(size_t)v->_stackbase + 2];
    // Every element gets the same value, so array(3, t) with a table t yields three references to
    // one table. Nothing is pushed during the loop, which keeps the reference into the stack
    // valid.
    for (SQObjectPtr& e : a->_values) e = fill;
  }
  v->Push(std::move(ao));
  return 1;
}

SQInteger base_type(HSQUIRRELVM v) {
  sq_pushstring(v, sq_type_name(sq_gettype(v, 2)), -1);
  return 1;
}

SQInteger base_assert(HSQUIRRELVM v) {
  SQBool b;
  sq_tobool(v, 2, &b);
  if (b) return 0;
  if (sq_gettop(v) > 2) {
    const SQChar* msg;
    // A message that is not a string is passed over and the default text below is used.
    if (SQ_SUCCEEDED(sq_getstring(v, 3, &msg))) return sq_throwerror(v, msg);
  }
  return sq_throwerror(v, "assertion failed");
}

SQInteger base_getroottable(HSQUIRRELVM v) {
  sq_pushroottable(v);
  return 1;
}
SQInteger base_setroottable(HSQUIRRELVM v) {
  // Holds a reference to the outgoing table, which the setter replaces and which is then handed
  // back as the result.
  SQObjectPtr old = v->_roottable;
  sq_push(v, 2);
  if (SQ_FAILED(sq_setroottable(v))) return SQ_ERROR;
  v->Push(std::move(old));
  return 1;
}
SQInteger base_getconsttable(HSQUIRRELVM v) {
  sq_pushconsttable(v);
  return 1;
}
SQInteger base_setconsttable(HSQUIRRELVM v) {
  SQObjectPtr old = v->_ss->_consts;
  sq_push(v, 2);
  if (SQ_FAILED(sq_setconsttable(v))) return SQ_ERROR;
  v->Push(std::move(old));
  return 1;
}
SQInteger base_seterrorhandler(HSQUIRRELVM v) {
  // The setter takes its value from the top of the stack and pops it, so the argument is copied
  // there first.
  sq_push(v, 2);
  sq_seterrorhandler(v);
  return 0;
}
SQInteger base_setdebughook(HSQUIRRELVM v) {
  sq_push(v, 2);
  sq_setdebughook(v);
  return 0;
}
SQInteger base_callee(HSQUIRRELVM v) {
  // The caller of this native is the frame below it.
  if (v->_callstack.size() < 2) return sq_throwerror(v, "no closure in the calls stack");
  // With three frames on the call stack this native is at index 2 and its caller at index 1.
  v->Push(v->_callstack[v->_callstack.size() - 2].closure);
  return 1;
}
SQInteger base_enabledebuginfo(HSQUIRRELVM v) {
  SQBool b;
  sq_tobool(v, 2, &b);
  sq_enabledebuginfo(v, b);
  return 0;
}
SQInteger base_compilestring(HSQUIRRELVM v) {
  const SQChar* src;
  SQInteger len;
  if (SQ_FAILED(sq_getstringandsize(v, 2, &src, &len))) return sq_throwerror(v, "string expected");
  const SQChar* name = "unnamedbuffer";
  if (sq_gettop(v) > 2) sq_getstring(v, 3, &name);
  // Success leaves the compiled closure on top of the stack, and that is the result: the source is
  // compiled here but not run.
  if (SQ_FAILED(sq_compilebuffer(v, src, len, name, SQFalse))) return SQ_ERROR;
  return 1;
}
SQInteger base_collectgarbage(HSQUIRRELVM v) {
  sq_pushinteger(v, sq_collectgarbage(v));
  return 1;
}
SQInteger base_resurrectunreachable(HSQUIRRELVM v) {
  sq_pushnull(v);
  return 1;
}
}  // namespace

// Pushes exactly one value on v, either a table describing the frame at `level` of `of` or null if
// there is no such frame. The two VMs may be the same.
SQInteger sq_push_stackinfos(HSQUIRRELVM v, HSQUIRRELVM of, SQInteger level) {
  SQStackInfos si;
  if (SQ_FAILED(sq_stackinfos(of, level, &si))) {
    sq_pushnull(v);
    return 1;
  }
  sq_newtable(v);
  sq_pushstring(v, "func", -1);
  sq_pushstring(v, si.funcname ? si.funcname : "unknown", -1);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "src", -1);
  sq_pushstring(v, si.source ? si.source : "unknown", -1);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "line", -1);
  sq_pushinteger(v, si.line);
  sq_newslot(v, -3, SQFalse);
  // This key waits on the stack under the locals table while the loop fills it. The newslot after
  // the loop then stores the pair in the outer table.
  sq_pushstring(v, "locals", -1);
  sq_newtable(v);
  for (SQUnsignedInteger i = 0;; ++i) {
    const SQChar* name = sq_getlocal(of, (SQUnsignedInteger)level, i);
    // A null name marks the end of the locals, and in that case no value has been pushed.
    if (!name) break;
    // sq_getlocal leaves the value on the stack of `of`. For another VM it is copied over and
    // popped there, so that stack ends as it began.
    if (of != v) {
      sq_move(v, of, -1);
      sq_pop(of, 1);
    }
    sq_pushstring(v, name, -1);
    // newslot needs the key below the value, but the value came first. From table, value, name
    // this makes table, value, name, value, and removing -3 leaves table, name, value.
    sq_push(v, -2);
    sq_remove(v, -3);
    sq_newslot(v, -3, SQFalse);
  }
  sq_newslot(v, -3, SQFalse);
  return 1;
}

namespace {

SQInteger base_getstackinfos(HSQUIRRELVM v) {
  SQInteger level;
  sq_getinteger(v, 2, &level);
  return sq_push_stackinfos(v, v, level);
}

SQInteger base_newthread(HSQUIRRELVM v) {
  SQObjectPtr fn(v->_stack[(size_t)(v->_stackbase + 1)]);
  HSQUIRRELVM t = sq_newthread(v, 1024);
  // The function goes on the new thread's own stack, ready for its first call, while the thread
  // object that sq_newthread left on v is the result.
  t->Push(fn);
  return 1;
}

// The value to hand back to the waker, if any, is the last argument.
SQInteger base_suspend(HSQUIRRELVM v) { return sq_suspendvm(v); }

// The third field counts `this`: 2 means exactly one argument, -2 at least one, and -1 any number.
// In the mask, "." accepts any type for `this`. The row with a null name ends the loop in
// sq_register_natives.
const SQRegFunction kBaseFuncs[] = {{"print", base_print, 2, nullptr},
                                    {"error", base_error, 2, nullptr},
                                    {"array", base_array, -2, ".n"},
                                    {"type", base_type, 2, nullptr},
                                    {"assert", base_assert, -2, nullptr},
                                    {"getroottable", base_getroottable, 1, nullptr},
                                    {"setroottable", base_setroottable, 2, nullptr},
                                    {"getconsttable", base_getconsttable, 1, nullptr},
                                    {"setconsttable", base_setconsttable, 2, nullptr},
                                    {"seterrorhandler", base_seterrorhandler, 2, nullptr},
                                    {"setdebughook", base_setdebughook, 2, ".c|o"},
                                    {"callee", base_callee, 1, nullptr},
                                    {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
                                    {"compilestring", base_compilestring, -2, ".ss"},
                                    {"collectgarbage", base_collectgarbage, 1, nullptr},
                                    {"resurrectunreachable", base_resurrectunreachable, 1, nullptr},
                                    {"getstackinfos", base_getstackinfos, 2, ".n"},
                                    {"newthread", base_newthread, 2, ".c"},
                                    {"suspend", base_suspend, -1, nullptr},
                                    {nullptr, nullptr, 0, nullptr}};

}  // namespace

void sq_register_baselib(HSQUIRRELVM v) {
  sq_register_delegates(v);
  // The root table stays on the stack throughout, so each key and value pair pushed below finds it
  // at -3. The final pop restores the stack height.
  sq_pushroottable(v);
  sq_register_natives(v, kBaseFuncs);
  sq_pushstring(v, "_version_", -1);
  sq_pushstring(v, SQUIRREL_VERSION, -1);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "_versionnumber_", -1);
  sq_pushinteger(v, SQUIRREL_VERSION_NUMBER);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "_charsize_", -1);
  sq_pushinteger(v, (SQInteger)sizeof(SQChar));
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "_intsize_", -1);
  sq_pushinteger(v, (SQInteger)sizeof(SQInteger));
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "_floatsize_", -1);
  sq_pushinteger(v, (SQInteger)sizeof(SQFloat));
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
}
