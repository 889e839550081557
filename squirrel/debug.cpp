// Inspection of the call stack: frame descriptions and live locals.
#include "vm.h"

#include <algorithm>

namespace {
// The frame `level` steps below the innermost one, or nullptr.
SQCallInfo* frame_at(HSQUIRRELVM v, SQInteger level) {
  // The frames are stored outermost first, so the index is counted back from the end. With three
  // frames, level 0 gives index 2 and level 3 is refused.
  if (level < 0 || level >= (SQInteger)v->_callstack.size()) return nullptr;
  return &v->_callstack[v->_callstack.size() - 1 - (size_t)level];
}
// One is subtracted because ip has moved past the instruction being run. A frame still at the
// start of its code would give -1, which becomes 0 so that line and local lookups get a valid
// index.
SQInteger current_op(const SQCallInfo& ci) {
  SQFunctionProto* p = _closure(ci.closure)->Proto();
  SQInteger op = (SQInteger)(ci.ip - p->_code.data()) - 1;
  return op < 0 ? 0 : op;
}
}  // namespace

// A native frame has no prototype, so its name comes from the closure and its line is -1. The
// strings are borrowed from objects the VM owns, and a name that is not a string is reported as
// nullptr.
SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si) {
  SQCallInfo* ci = frame_at(v, level);
  if (!ci) return SQ_ERROR;
  if (ci->native) {
    SQNativeClosure* nc = _nativeclosure(ci->closure);
    si->funcname = nc->_name._type == OT_STRING ? _string(nc->_name)->_val : nullptr;
    si->source = "NATIVE";
    si->line = -1;
    return SQ_OK;
  }
  SQFunctionProto* p = _closure(ci->closure)->Proto();
  si->funcname = p->_name._type == OT_STRING ? _string(p->_name)->_val : nullptr;
  si->source = p->_sourcename._type == OT_STRING ? _string(p->_sourcename)->_val : nullptr;
  si->line = p->LineOf(current_op(*ci));
  return SQ_OK;
}

// Unlike sq_stackinfos, this refuses native frames and gives "unknown" for a missing name. The
// line is where the function is defined, not where it is executing.
SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo* fi) {
  SQCallInfo* ci = frame_at(v, level);
  if (!ci || ci->native) return SQ_ERROR;
  SQFunctionProto* p = _closure(ci->closure)->Proto();
  fi->funcid = p;
  fi->name = p->_name._type == OT_STRING ? _string(p->_name)->_val : "unknown";
  fi->source = p->_sourcename._type == OT_STRING ? _string(p->_sourcename)->_val : "unknown";
  fi->line = p->_lineDefined;
  return SQ_OK;
}

// A non-null result also leaves the local's value on top of v's stack for the caller to pop;
// nullptr means nothing was pushed.
const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
  SQCallInfo* ci = frame_at(v, (SQInteger)level);
  if (!ci || ci->native) return nullptr;
  SQFunctionProto* p = _closure(ci->closure)->Proto();
  SQInteger op = current_op(*ci);
  std::vector<const SQLocalVarInfo*> live;
  for (const SQLocalVarInfo& lv : p->_locals)
    if (lv.startOp <= op && op < lv.endOp && _string(lv.name)->_val[0] != '@') live.push_back(&lv);
  // Sorting by register makes idx follow the frame's layout.
  std::stable_sort(live.begin(), live.end(),
                   [](const SQLocalVarInfo* a, const SQLocalVarInfo* b) { return a->reg < b->reg; });
  if (idx >= live.size()) return nullptr;
  const SQLocalVarInfo* lv = live[idx];
  // lv->reg is relative to the frame, so the frame's base turns it into a stack index.
  SQObjectPtr val(v->_stack[(size_t)(ci->base + lv->reg)]);
  v->Push(std::move(val));
  return _string(lv->name)->_val;
}

namespace {
SQObjectPtr str_or_null(HSQUIRRELVM v, const SQChar* s) { return s ? v->_ss->Str(s) : SQObjectPtr(); }

// Forwards an event to the script hook as hook(event_type, source, line, funcname);
// an error in the hook stops the script it watches.
void call_script_hook(HSQUIRRELVM v, SQInteger type, const SQChar* src, SQInteger line, const SQChar* fn) {
  // The root table is the hook's `this`, which is why five values are passed for four event
  // arguments.
  SQObjectPtr args[] = {v->_roottable, SQObjectPtr(type), str_or_null(v, src), SQObjectPtr(line), str_or_null(v, fn)};
  SQObjectPtr hook = v->_debughookClosure, ignored;
  v->CallValues(hook, args, 5, ignored);
}
}  // namespace

// A closure installs the hook and null removes it. Another type changes nothing but is still
// popped.
void sq_setdebughook(HSQUIRRELVM v) {
  SQObjectPtr* p = v->At(-1);
  if (!p) return;
  if (p->_type == OT_CLOSURE || p->_type == OT_NATIVECLOSURE) {
    v->_debughookClosure = *p;
    v->_debughook = call_script_hook;
  } else if (p->_type == OT_NULL) {
    v->_debughookClosure.Null();
    v->_debughook = nullptr;
  }
  v->Pop();
}
void sq_setnativedebughook(HSQUIRRELVM v, SQDEBUGHOOK hook) {
  v->_debughookClosure.Null();
  v->_debughook = hook;
}

void SQVM::CallDebugHook(SQInteger type, SQInteger line) {
  SQDEBUGHOOK hook = _debughook;
  SQFunctionProto* p = _closure(_callstack.back().closure)->Proto();
  const SQChar* src = p->_sourcename._type == OT_STRING ? _string(p->_sourcename)->_val : nullptr;
  const SQChar* name = p->_name._type == OT_STRING ? _string(p->_name)->_val : nullptr;
  // The hook may re-enter the VM; it must not see itself.
  _debughook = nullptr;
  // The destructor puts the hook back on each way out, including an exception from the hook.
  struct Restore {
    SQVM* v;
    SQDEBUGHOOK h;
    ~Restore() { v->_debughook = h; }
  } restore{this, hook};
  hook(this, type, src, line, name);
}
