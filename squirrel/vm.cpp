// Calls and the interpreter loop. Script-to-script calls push heap frames and
// stay inside one loop; only calls coming from C (API, natives, metamethods)
// nest, and that nesting is bounded.
#include "vm.h"

#include "arith.h"

#include <cmath>

SQVM::SQVM(SQSharedState* ss) { _ss = ss; }

SQVM::~SQVM() { Finalize(); }

void SQVM::Finalize() {
  UnwindTo(0);
  CloseOuters(0);
  for (SQObjectPtr& o : _stack) o.Null();
  _top = 0;
  _stackbase = 0;
  _traps.clear();
  _suspended = false;
  _suspendPending = false;
  _roottable.Null();
  _lasterror.Null();
  _errorhandler.Null();
  _wakeupValue.Null();
  _debughookClosure.Null();
}

void SQVM::Traverse(void (*visit)(const SQObject&, void*), void* ctx) const {
  for (SQInteger i = 0; i < _top; ++i) visit(_stack[(size_t)i], ctx);
  for (const SQCallInfo& ci : _callstack) {
    visit(ci.closure, ctx);
    visit(ci.generator, ctx);
  }
  visit(_roottable, ctx);
  visit(_lasterror, ctx);
  visit(_errorhandler, ctx);
  visit(_wakeupValue, ctx);
  visit(_debughookClosure, ctx);
}

bool SQVM::CanSuspend() const {
  if (_nestedCalls != 1 || _callstack.size() < 2 || !_callstack.back().native) return false;
  for (size_t i = 0; i + 1 < _callstack.size(); ++i)
    if (_callstack[i].native || (_callstack[i].boundary && i != 0)) return false;
  return _callstack[0].boundary;
}

bool SQVM::Resume(SQObjectPtr& result, bool raiseerror) {
  _suspended = false;
  ++_nestedCalls;
  bool ok = Execute(nullptr, 0, 0, result, raiseerror);
  --_nestedCalls;
  return ok;
}

void SQVM::GrowStack(SQInteger needed) {
  size_t n = _stack.size() < 64 ? 64 : _stack.size();
  while ((SQInteger)n < needed) n *= 2;
  _stack.resize(n);
}

// ---- outers ----

SQOuter* SQVM::FindOuter(SQInteger stackIdx) {
  SQOuter** pp = &_openOuters;
  while (*pp && (*pp)->_stackIdx > stackIdx) pp = &(*pp)->_nextOpen;
  if (*pp && (*pp)->_stackIdx == stackIdx) return *pp;
  SQOuter* o = SQOuter::Create(_ss);
  o->_vm = this;
  o->_stackIdx = stackIdx;
  o->_nextOpen = *pp;
  *pp = o;
  return o;
}

void SQVM::CloseOuters(SQInteger fromIdx) {
  while (_openOuters && _openOuters->_stackIdx >= fromIdx) {
    SQOuter* o = _openOuters;
    _openOuters = o->_nextOpen;
    o->_nextOpen = nullptr;
    o->_value = _stack[(size_t)o->_stackIdx];
    o->_stackIdx = -1;
  }
}

void SQVM::RemoveOpenOuter(SQOuter* o) {
  SQOuter** pp = &_openOuters;
  while (*pp && *pp != o) pp = &(*pp)->_nextOpen;
  if (*pp) *pp = o->_nextOpen;
  o->_stackIdx = -1;
}

// ---- frames ----

void SQVM::PopFrameExtras(SQCallInfo& ci) {
  if (_openOuters && !ci.native) CloseOuters(ci.base);
  // A generator whose frame goes any way but `yield` is dead.
  if (ci.generator._type == OT_GENERATOR) static_cast<SQGenerator*>(_refcounted(ci.generator))->Kill();
  for (SQInteger i = 0; i < ci.ntraps; ++i) _traps.pop_back();
}

void SQVM::PopFrame() {
  SQCallInfo& ci = _callstack.back();
  if (_openOuters || ci.generator._type != OT_NULL || ci.ntraps) PopFrameExtras(ci);
  DropReferences(ci.base, _top);
  _top = ci.prevtop;
  _stackbase = ci.prevbase;
  _callstack.pop_back();
}

void SQVM::UnwindTo(size_t depth) {
  while (_callstack.size() > depth) PopFrame();
}

void SQVM::CallErrorHandler() {
  if (_errorHandled || _inErrorHandler || _quiet || _errorhandler._type == OT_NULL) return;
  if (!_ss->_notifyAllExceptions && !_traps.empty() && _traps.back().frame >= _reportFrom) return;
  _errorHandled = true;
  _inErrorHandler = true;
  SQObjectPtr handler = _errorhandler;
  SQObjectPtr err = _lasterror;
  struct Restore {
    SQVM* v;
    SQObjectPtr& err;
    ~Restore() {
      v->_lasterror = err;
      v->_inErrorHandler = false;
    }
  } restore{this, err};
  SQTopGuard guard(this);
  Push(handler);
  Push(_roottable);
  Push(err);
  SQObjectPtr ignored;
  Call(handler, guard.top + 1, 2, ignored, false);
}

namespace {
// Bounds the C recursion of calls that come from C code.
struct NestGuard {
  SQVM* v;
  explicit NestGuard(SQVM* vm) : v(vm) { ++v->_nestedCalls; }
  ~NestGuard() { --v->_nestedCalls; }
};
}  // namespace

bool SQVM::Call(const SQObject& callee, SQInteger argbase, SQInteger nargs, SQObjectPtr& result, bool raiseerror) {
  NestGuard guard(this);
  try {
    if (_nestedCalls > kMaxNestedCalls) Raise("stack overflow");
    switch (callee._type) {
      case OT_CLOSURE:
        if (_closure(callee)->Proto()->_isgenerator) {
          result = MakeGenerator(_closure(callee), argbase, nargs);
          return true;
        }
        return Execute(_closure(callee), argbase, nargs, result, raiseerror);
      case OT_NATIVECLOSURE:
        if (CallNative(_nativeclosure(callee), argbase, nargs, result)) return true;
        break;
      case OT_CLASS: return Construct(_class(callee), argbase, nargs, result, raiseerror);
      case OT_INSTANCE:
      case OT_TABLE:
      case OT_USERDATA: {
        SQObjectPtr fn;
        if (!GetMetaMethod(callee, MT_CALL, fn)) Raise("attempt to call '%s'", sq_type_name(callee._type));
        // _call receives the object as `this` and the original `this` as its first argument.
        SQTopGuard guard(this);
        Push(fn);
        Push(callee);
        for (SQInteger i = 0; i < nargs; ++i) Push(_stack[(size_t)(argbase + i)]);
        return Call(fn, guard.top + 1, nargs + 1, result, raiseerror);
      }
      default: Raise("attempt to call '%s'", sq_type_name(callee._type));
    }
  } catch (SQRaise&) {
  }
  if (raiseerror) CallErrorHandler();
  return false;
}

bool SQVM::CallReporting(const SQObject& callee, SQInteger argbase, SQInteger nargs, SQObjectPtr& result,
                         bool raiseerror) {
  struct Restore {
    SQVM* v;
    SQInteger from;
    bool quiet;
    ~Restore() {
      v->_reportFrom = from;
      v->_quiet = quiet;
    }
  } restore{this, _reportFrom, _quiet};
  _reportFrom = (SQInteger)_callstack.size();
  _quiet = !raiseerror;
  return Call(callee, argbase, nargs, result, raiseerror);
}

void SQVM::CallValues(const SQObject& callee, const SQObject* args, SQInteger nargs, SQObjectPtr& result) {
  SQObjectPtr fn(callee);
  bool ok;
  {
    SQTopGuard guard(this);
    Push(fn);
    for (SQInteger i = 0; i < nargs; ++i) Push(args[i]);
    ok = Call(fn, guard.top + 1, nargs, result, true);
  }
  if (!ok) throw SQRaise();
}

bool SQVM::Construct(SQClass* cls, SQInteger argbase, SQInteger nargs, SQObjectPtr& result, bool raiseerror) {
  SQObjectPtr inst(OT_INSTANCE, SQInstance::Create(_ss, cls));
  _stack[(size_t)argbase] = inst;
  if (cls->_constructor._type != OT_NULL) {
    SQObjectPtr ctor = cls->_constructor;
    SQObjectPtr ignored;
    if (!Call(ctor, argbase, nargs, ignored, raiseerror)) return false;
  } else if (nargs > 1) {
    Raise("wrong number of parameters");
  }
  result = inst;
  return true;
}

static bool type_matches(SQObjectType t, SQInteger mask) { return mask == -1 || ((SQInteger)t & mask) != 0; }

bool SQVM::CallNative(SQNativeClosure* nc, SQInteger argbase, SQInteger nargs, SQObjectPtr& result) {
  SQInteger check = nc->_nparamscheck;
  if ((check > 0 && nargs != check) || (check < 0 && nargs < -check)) Raise("wrong number of parameters");
  for (size_t i = 0; i < nc->_typecheck.size() && (SQInteger)i < nargs; ++i) {
    const SQObjectPtr& arg = _stack[(size_t)(argbase + (SQInteger)i)];
    if (!type_matches(arg._type, nc->_typecheck[i]))
      Raise("parameter %d has an invalid type '%s'", (int)i, sq_type_name(arg._type));
  }
  if ((SQInteger)_callstack.size() >= kMaxCallDepth) Raise("stack overflow");
  SQObjectPtr keep(OT_NATIVECLOSURE, nc);
  SQInteger nouter = (SQInteger)nc->_outervalues.size();
  SQInteger oldtop = _top, oldbase = _stackbase;
  SQInteger need = argbase + nargs + nouter + 20;
  if ((SQInteger)_stack.size() < need) GrowStack(need);
  // Registers above the arguments may hold a caller's dead temporaries.
  DropReferences(argbase + nargs, oldtop);
  _top = argbase + nargs;
  for (SQInteger i = 0; i < nouter; ++i) _stack[(size_t)_top++] = nc->_outervalues[(size_t)i];
  // A bound environment that is gone leaves `this` null.
  if (nc->_env._type == OT_WEAKREF) _stack[(size_t)argbase] = _weakref(nc->_env)->_obj;
  _callstack.emplace_back();
  SQCallInfo& ci = _callstack.back();
  ci.native = true;
  ci.closure = keep;
  ci.base = argbase;
  ci.prevtop = oldtop;
  ci.prevbase = oldbase;
  _stackbase = argbase;
  SQInteger ret;
  try {
    ret = nc->_function(this);
  } catch (...) {
    PopFrame();
    throw;
  }
  if (ret == SQ_SUSPEND_FLAG) {
    // The value handed to the waker is the native's last argument, if it has one.
    if (_top > _stackbase + 1)
      result = _stack[(size_t)(_top - 1)];
    else
      result.Null();
    PopFrame();
    _suspendPending = true;
    return true;
  }
  if (ret == kTailCallFlag) {
    // The native's frame goes first, so the callee returns straight to the native's caller.
    std::vector<SQObjectPtr> call(_stack.begin() + (_top - _tailcallArgs - 1), _stack.begin() + _top);
    PopFrame();
    SQTopGuard guard(this);
    for (const SQObjectPtr& o : call) Push(o);
    return Call(call[0], guard.top + 1, (SQInteger)call.size() - 1, result, true);
  }
  if (ret < 0) {
    PopFrame();
    return false;
  }
  if (ret > 0 && _top > _stackbase)
    result = _stack[(size_t)(_top - 1)];
  else
    result.Null();
  PopFrame();
  return true;
}

// ---- the interpreter ----

// Ordered comparison with the integer case inline; copies the operands before
// anything that could call a metamethod and move the stack.
static inline bool compare_values(SQVM* v, SQCmpOp op, const SQObject& x, const SQObject& y) {
  if (x._type == OT_INTEGER && y._type == OT_INTEGER) {
    SQInteger a = _integer(x), b = _integer(y);
    return op == CMP_LT ? a < b : op == CMP_LE ? a <= b : op == CMP_GT ? a > b : a >= b;
  }
  SQObject a = sq_copy(x), b = sq_copy(y);
  return v->Compare(op, a, b);
}

// Arithmetic on numbers inside the loop, with the result stored in place; a
// false return leaves everything else (and a zero divisor) to Arith, which
// raises the error or calls the metamethod.
template <int kOp>
static inline bool arith_numbers(const SQObject& x, const SQObject& y, SQObjectPtr& dest) {
  if (x._type == OT_INTEGER && y._type == OT_INTEGER) {
    SQInteger r;
    if (!sq_int_arith(kOp, _integer(x), _integer(y), r)) return false;
    dest.SetInteger(r);
    return true;
  }
  if (!(x._type & SQOBJECT_NUMERIC) || !(y._type & SQOBJECT_NUMERIC)) return false;
  dest.SetFloat(sq_float_arith(kOp, sq_tofloat(x), sq_tofloat(y)));
  return true;
}

// The number an instruction carries in c: float bits when d is set, else an integer.
static inline SQObject immediate_number(const SQInstruction& in) {
  SQObject k;
  k._unVal.raw = 0;
  if (in.d) {
    k._type = OT_FLOAT;
    memcpy(&k._unVal.fFloat, &in.c, 4);
  } else {
    k._type = OT_INTEGER;
    k._unVal.nInteger = in.c;
  }
  return k;
}

// x op the instruction's number, as arith_numbers.
template <int kOp>
static inline bool arith_immediate(const SQObject& x, const SQInstruction& in, SQObjectPtr& dest) {
  if (in.d) {
    if (!(x._type & SQOBJECT_NUMERIC)) return false;
    SQFloat k;
    memcpy(&k, &in.c, 4);
    dest.SetFloat(sq_float_arith(kOp, sq_tofloat(x), k));
    return true;
  }
  if (x._type == OT_INTEGER) {
    SQInteger r;
    if (!sq_int_arith(kOp, _integer(x), in.c, r)) return false;
    dest.SetInteger(r);
    return true;
  }
  if (x._type != OT_FLOAT) return false;
  dest.SetFloat(sq_float_arith(kOp, _float(x), (SQFloat)in.c));
  return true;
}

#define STK(x) (_stack[(size_t)(base + (x))])

SQInteger SQVM::PrepareArgs(SQClosure* c, SQInteger newbase, SQInteger n) {
  SQFunctionProto* p = c->Proto();
  SQInteger np = p->_nparams;
  if ((n < np && np - n > p->_ndefaults) || (n > np && !p->_varparams)) Raise("wrong number of parameters");
  SQInteger need = newbase + p->_stacksize + 32;
  if ((SQInteger)_stack.size() < need) GrowStack(need);
  SQInteger ndef = p->_ndefaults;
  for (SQInteger k = n; k < np; ++k) _stack[(size_t)(newbase + k)] = c->_defaultparams[(size_t)(ndef - (np - k))];
  if (p->_varparams) {
    SQArray* va = SQArray::Create(_ss, 0);
    SQObjectPtr vo(OT_ARRAY, va);
    for (SQInteger k = np; k < n; ++k) va->_values.push_back(std::move(_stack[(size_t)(newbase + k)]));
    _stack[(size_t)(newbase + np)] = std::move(vo);
    n = np + 1;
  }
  SQInteger filled = n > np ? n : np;
  for (SQInteger k = newbase + filled; k < newbase + p->_stacksize; ++k) _stack[(size_t)k].Null();
  if (c->_env._type == OT_WEAKREF) _stack[(size_t)newbase] = _weakref(c->_env)->_obj;
  return filled;
}

SQObjectPtr SQVM::MakeGenerator(SQClosure* c, SQInteger argbase, SQInteger nargs) {
  PrepareArgs(c, argbase, nargs);
  SQGenerator* g = SQGenerator::Create(_ss, c);
  SQObjectPtr go(OT_GENERATOR, g);
  SQInteger n = c->Proto()->_stacksize;
  g->_registers.resize((size_t)n);
  for (SQInteger k = 0; k < n; ++k) g->_registers[(size_t)k] = std::move(_stack[(size_t)(argbase + k)]);
  g->HoldThisWeakly();
  return go;
}

void SQVM::PushGeneratorFrame(SQGenerator* g, SQInteger target, const SQInstruction* doneIp) {
  SQClosure* c = _closure(g->_closure);
  SQFunctionProto* p = c->Proto();
  if ((SQInteger)_callstack.size() >= kMaxCallDepth) Raise("stack overflow");
  SQInteger newbase = _top;
  SQInteger need = newbase + p->_stacksize + 32;
  if ((SQInteger)_stack.size() < need) GrowStack(need);
  g->HoldThisStrongly();
  for (SQInteger k = 0; k < p->_stacksize; ++k) _stack[(size_t)(newbase + k)] = std::move(g->_registers[(size_t)k]);
  g->_registers.clear();
  SQCallInfo ci;
  ci.closure = g->_closure;
  ci.base = newbase;
  ci.target = target;
  ci.prevtop = _top;
  ci.prevbase = _stackbase;
  ci.ip = p->_code.data() + g->_ipOffset;
  ci.generator = SQObjectPtr(OT_GENERATOR, g);
  ci.doneIp = doneIp;
  _callstack.push_back(std::move(ci));
  for (const SQGenerator::SavedTrap& t : g->_traps) {
    _traps.push_back({(SQInteger)_callstack.size() - 1, p->_code.data() + t.ipOffset, t.target});
    ++_callstack.back().ntraps;
  }
  g->_traps.clear();
  g->_state = SQGenerator::RUNNING;
  _top = newbase + p->_stacksize;
  _stackbase = newbase;
}

bool SQVM::Execute(SQClosure* entry, SQInteger argbase, SQInteger nargs, SQObjectPtr& result, bool raiseerror) {
  // The loop without hook checks runs unless a debug hook is set when it starts.
  return _debughook ? Run<true>(entry, argbase, nargs, result, raiseerror)
                    : Run<false>(entry, argbase, nargs, result, raiseerror);
}

template <bool kHooked>
bool SQVM::Run(SQClosure* entry, SQInteger argbase, SQInteger nargs, SQObjectPtr& result, bool raiseerror,
               SQInteger continueFrom) {
  // A resumed VM (no entry closure) runs its frames from the bottom one up.
  const size_t entryDepth = continueFrom >= 0 ? (size_t)continueFrom : entry ? _callstack.size() : 0;
  SQInteger base = 0;
  const SQInstruction* ip = nullptr;
  SQFunctionProto* proto = nullptr;
  SQClosure* closure = nullptr;
  const SQObjectPtr* K = nullptr;

  // Pushes a script frame for `c` whose `this` is at newbase.
  auto checkArgs = [&](SQFunctionProto* p, SQInteger n) {
    SQInteger np = p->_nparams;
    if ((n < np && np - n > p->_ndefaults) || (n > np && !p->_varparams)) Raise("wrong number of parameters");
  };
  // Inlined: setting up the frame is most of what a call costs.
  // clang-format off
  auto enter = [&](SQClosure* c, SQInteger newbase, SQInteger n, SQInteger target, bool boundary)
                   __attribute__((always_inline)) {
    // clang-format on
    SQFunctionProto* p = c->Proto();
    if ((SQInteger)_callstack.size() >= kMaxCallDepth || newbase + p->_stacksize + 64 > kMaxStack)
      Raise("stack overflow");
    if (n == p->_nparams && !p->_varparams && c->_env._type == OT_NULL &&
        (SQInteger)_stack.size() >= newbase + p->_stacksize + 32) {
      // The common case: every parameter given, nothing to complete. Slots at and
      // above the top hold no references; below it they may hold the caller's
      // dead temporaries.
      DropReferences(newbase + n, _top);
    } else {
      PrepareArgs(c, newbase, n);
    }
    _callstack.emplace_back();
    SQCallInfo& ci = _callstack.back();
    ci.closure._type = OT_CLOSURE;
    ci.closure._unVal.pClosure = c;
    ++c->_uiRef;
    ci.base = newbase;
    ci.target = target;
    ci.prevtop = _top;
    ci.prevbase = _stackbase;
    ci.boundary = boundary;
    ci.ip = p->_code.data();
    SQInteger newtop = newbase + p->_stacksize;
    // Slots between the old and new top may hold stale values of a caller.
    DropReferences(newtop, _top);
    _top = newtop;
    _stackbase = newbase;
    base = newbase;
    ip = p->_code.data();
    proto = p;
    closure = c;
    K = p->_literals.data();
  };
  // Arithmetic that raises or calls a metamethod; the operands are copied first,
  // as a metamethod call can move the stack.
  // Takes the absolute index of the result: a capture of `base` would keep it out of a register.
  auto arithSlow = [this](int op, SQInteger target, const SQObject& x, const SQObject& y) {
    SQObject a = sq_copy(x), b = sq_copy(y);
    SQObjectPtr r;
    Arith(op, a, b, r);
    _stack[(size_t)target] = std::move(r);
  };
  // Inlined, as every lambda that writes the loop's registers is: one call out of
  // line would take their addresses and keep them in memory.
  // clang-format off
  auto reload = [&]() __attribute__((always_inline)) {
    // clang-format on
    SQCallInfo& ci = _callstack.back();
    base = ci.base;
    ip = ci.ip;
    closure = _closure(ci.closure);
    proto = closure->Proto();
    K = proto->_literals.data();
  };
  if (continueFrom >= 0) reload();

  for (;;) {
    try {
      if (!ip && entry) {
        enter(entry, argbase, nargs, -1, true);
      } else if (!ip) {
        reload();
        STK(_suspendTarget) = std::move(_wakeupValue);
        if (_wakeupThrow) {
          _wakeupThrow = false;
          throw SQRaise();
        }
      }
      for (;;) {
        if (kHooked && _debughook) {
          SQCallInfo& hci = _callstack.back();
          SQInteger line = proto->LineOf((SQInteger)(ip - proto->_code.data()));
          if (hci.hookLine == -1) {
            hci.ip = ip;
            hci.hookLine = -2;
            CallDebugHook('c', proto->_lineDefined);
          }
          SQCallInfo& lci = _callstack.back();
          bool jumpedBack = lci.hookIp && ip <= lci.hookIp;
          lci.hookIp = ip;
          if (_debughook && (lci.hookLine != line || jumpedBack)) {
            lci.ip = ip;
            lci.hookLine = line;
            CallDebugHook('l', line);
          }
          if (_debughook && ip->op == OP_RETURN) {
            _callstack.back().ip = ip + 1;
            CallDebugHook('r', line);
          }
        }
        const SQInstruction* in = ip++;
        SQObjectPtr* R = _stack.data() + base;
        switch (in->op) {
          case OP_LOADK: R[in->a] = K[in->b]; break;
          case OP_LOADINT: R[in->a].SetInteger((SQInteger)in->b); break;
          case OP_LOADFLOAT: {
            SQFloat f;
            memcpy(&f, &in->b, 4);
            R[in->a].SetFloat(f);
            break;
          }
          case OP_LOADBOOL: R[in->a].SetBool(in->b != 0); break;
          case OP_LOADNULLS:
            for (int k = 0; k < in->b; ++k) R[in->a + k].Null();
            break;
          case OP_MOVE: R[in->a] = R[in->b]; break;
          case OP_LOADROOT: R[in->a] = RootOf(closure); break;
          case OP_GETOUTER: {
            SQObjectPtr v = _outer(closure->_outers[(size_t)in->b])->Ref();
            R[in->a] = std::move(v);
            break;
          }
          case OP_SETOUTER: _outer(closure->_outers[(size_t)in->b])->Ref() = R[in->a]; break;
          case OP_NEWTABLE: R[in->a] = SQObjectPtr(OT_TABLE, SQTable::Create(_ss, in->b)); break;
          case OP_NEWARRAY: {
            SQArray* a = SQArray::Create(_ss, 0);
            a->_values.reserve((size_t)in->b);
            R[in->a] = SQObjectPtr(OT_ARRAY, a);
            break;
          }
          case OP_APPEND: _array(R[in->a])->Append(R[in->b]); break;
          case OP_GETK:
          case OP_GET: {
            const SQObject& self = R[in->b];
            const SQObject& key = in->op == OP_GETK ? K[in->c] : R[in->c];
            if (self._type == OT_TABLE) {
              if (SQTable::Node* n = _table(self)->Find(key)) {
                R[in->a] = sq_slot_value(n->val);
                break;
              }
            } else if (self._type == OT_INSTANCE && key._type == OT_STRING) {
              if (const SQObjectPtr* m = _instance(self)->Member(_string(key))) {
                R[in->a] = sq_slot_value(*m);
                break;
              }
            } else if (self._type == OT_ARRAY && key._type == OT_INTEGER) {
              SQArray* a = _array(self);
              SQInteger idx = _integer(key);
              if (idx >= 0 && idx < a->Size()) {
                R[in->a] = sq_slot_value(a->_values[(size_t)idx]);
                break;
              }
            }
            SQObject s = sq_copy(self), k = sq_copy(key);
            SQObjectPtr v;
            GetOrRaise(s, k, v);
            STK(in->a) = std::move(v);
            break;
          }
          case OP_SETK:
          case OP_SET: {
            const SQObject& self = R[in->a];
            const SQObject& key = in->op == OP_SETK ? K[in->b] : R[in->b];
            if (self._type == OT_ARRAY && key._type == OT_INTEGER) {
              SQArray* a = _array(self);
              SQInteger idx = _integer(key);
              if (idx >= 0 && idx < a->Size()) {
                a->_values[(size_t)idx] = R[in->c];
                break;
              }
            } else if (self._type == OT_TABLE) {
              if (SQTable::Node* n = _table(self)->Find(key)) {
                n->val = R[in->c];
                break;
              }
            } else if (self._type == OT_INSTANCE && key._type == OT_STRING) {
              if (SQObjectPtr* f = _instance(self)->Field(_string(key))) {
                *f = R[in->c];
                break;
              }
            }
            SQObject s = sq_copy(self), k = sq_copy(key), val = sq_copy(R[in->c]);
            if (!Set(s, k, val, false)) RaiseIndexError(k);
            break;
          }
          case OP_NEWSLOT: {
            SQObject self = sq_copy(R[in->a]), key = sq_copy(R[in->b]), val = sq_copy(R[in->c]);
            if (self._type == OT_CLASS) {
              SQObject attrs;
              attrs._type = OT_NULL;
              attrs._unVal.raw = 0;
              if (in->d & 2) attrs = R[in->c + 1];
              NewMember(_class(self), key, val, attrs, (in->d & 1) != 0, false);
            } else {
              NewSlot(self, key, val, (in->d & 1) != 0, false);
            }
            break;
          }
          case OP_DELETE: {
            SQObject self = sq_copy(R[in->b]), key = sq_copy(R[in->c]);
            SQObjectPtr old;
            if (!DeleteSlot(self, key, old, false)) RaiseIndexError(key);
            STK(in->a) = std::move(old);
            break;
          }
          case OP_GETVAR: {
            const SQObject& key = K[in->b];
            const SQObject& self = R[0];
            if (self._type == OT_TABLE) {
              if (SQTable::Node* n = _table(self)->Find(key)) {
                R[in->a] = sq_slot_value(n->val);
                break;
              }
            } else if (self._type == OT_INSTANCE) {
              SQInstance* inst = _instance(self);
              if (const SQObjectPtr* m = inst->Member(_string(key))) {
                R[in->a] = sq_slot_value(*m);
                break;
              }
              // A global named in a method: when neither the instance's default
              // delegate nor a _get can answer, the root table's own slot does.
              const SQObject& root = RootOf(closure);
              if (root._type == OT_TABLE && inst->_class && inst->_class->_metamethods[MT_GET]._type == OT_NULL &&
                  !(_ss->_instanceDelegate._type == OT_TABLE &&
                    _table(_ss->_instanceDelegate)->FindString(_string(key)))) {
                if (SQTable::Node* n = _table(root)->FindString(_string(key))) {
                  R[in->a] = sq_slot_value(n->val);
                  break;
                }
              }
            }
            SQObject s = sq_copy(self), k = sq_copy(key);
            SQObjectPtr v;
            if (!GetVar(s, RootOf(closure), k, v)) RaiseIndexError(k);
            STK(in->a) = std::move(v);
            break;
          }
          case OP_SETVAR: {
            if (R[0]._type == OT_INSTANCE) {
              if (SQObjectPtr* f = _instance(R[0])->Field(_string(K[in->b]))) {
                *f = R[in->a];
                break;
              }
            }
            SQObject self = sq_copy(R[0]), key = sq_copy(K[in->b]), val = sq_copy(R[in->a]);
            if (!SetVar(self, RootOf(closure), key, val)) RaiseIndexError(key);
            break;
          }
          case OP_ADD:
            if (!arith_numbers<OP_ADD>(R[in->b], R[in->c], R[in->a]))
              arithSlow(in->op, base + in->a, R[in->b], R[in->c]);
            break;
          case OP_SUB:
            if (!arith_numbers<OP_SUB>(R[in->b], R[in->c], R[in->a]))
              arithSlow(in->op, base + in->a, R[in->b], R[in->c]);
            break;
          case OP_MUL:
            if (!arith_numbers<OP_MUL>(R[in->b], R[in->c], R[in->a]))
              arithSlow(in->op, base + in->a, R[in->b], R[in->c]);
            break;
          case OP_DIV:
            if (!arith_numbers<OP_DIV>(R[in->b], R[in->c], R[in->a]))
              arithSlow(in->op, base + in->a, R[in->b], R[in->c]);
            break;
          case OP_MOD:
            if (!arith_numbers<OP_MOD>(R[in->b], R[in->c], R[in->a]))
              arithSlow(in->op, base + in->a, R[in->b], R[in->c]);
            break;
          case OP_ADDK:
            if (!arith_immediate<OP_ADD>(R[in->b], *in, R[in->a]))
              arithSlow(OP_ADD, base + in->a, R[in->b], immediate_number(*in));
            break;
          case OP_SUBK:
            if (!arith_immediate<OP_SUB>(R[in->b], *in, R[in->a]))
              arithSlow(OP_SUB, base + in->a, R[in->b], immediate_number(*in));
            break;
          case OP_MULK:
            if (!arith_immediate<OP_MUL>(R[in->b], *in, R[in->a]))
              arithSlow(OP_MUL, base + in->a, R[in->b], immediate_number(*in));
            break;
          case OP_DIVK:
            if (!arith_immediate<OP_DIV>(R[in->b], *in, R[in->a]))
              arithSlow(OP_DIV, base + in->a, R[in->b], immediate_number(*in));
            break;
          case OP_MODK:
            if (!arith_immediate<OP_MOD>(R[in->b], *in, R[in->a]))
              arithSlow(OP_MOD, base + in->a, R[in->b], immediate_number(*in));
            break;
          case OP_ADDI: {
            const SQObject& x = R[in->b];
            if (x._type == OT_INTEGER) {
              R[in->a].SetInteger((SQInteger)((SQUnsignedInteger)_integer(x) + (SQUnsignedInteger)in->c));
              break;
            }
            if (x._type == OT_FLOAT) {
              R[in->a].SetFloat(_float(x) + (SQFloat)in->c);
              break;
            }
            SQObject a = sq_copy(x);
            SQObjectPtr b((SQInteger)(in->d ? -in->c : in->c));
            SQObjectPtr r;
            Arith(in->d ? OP_SUB : OP_ADD, a, b, r);
            STK(in->a) = std::move(r);
            break;
          }
          case OP_BAND:
          case OP_BOR:
          case OP_BXOR:
          case OP_SHL:
          case OP_SHR:
          case OP_USHR: {
            const SQObject& x = R[in->b];
            const SQObject& y = R[in->c];
            if (x._type == OT_INTEGER && y._type == OT_INTEGER) {
              R[in->a].SetInteger(sq_int_bitwise(in->op, _integer(x), _integer(y)));
              break;
            }
            SQObjectPtr r;
            Bitwise(in->op, R[in->b], R[in->c], r);
            R[in->a] = std::move(r);
            break;
          }
          case OP_BANDK:
          case OP_BORK:
          case OP_BXORK:
          case OP_SHLK:
          case OP_SHRK:
          case OP_USHRK: {
            int op = in->op - OP_BANDK + OP_BAND;
            const SQObject& x = R[in->b];
            if (x._type == OT_INTEGER) {
              R[in->a].SetInteger(sq_int_bitwise(op, _integer(x), in->c));
              break;
            }
            SQObjectPtr r;
            Bitwise(op, R[in->b], SQObjectPtr((SQInteger)in->c), r);
            R[in->a] = std::move(r);
            break;
          }
          case OP_NEG: {
            SQObject a = sq_copy(R[in->b]);
            SQObjectPtr r;
            Negate(a, r);
            STK(in->a) = std::move(r);
            break;
          }
          case OP_NOT: R[in->a].SetBool(sq_isfalse(R[in->b])); break;
          case OP_BNOT: {
            if (R[in->b]._type != OT_INTEGER)
              Raise("attempt to perform a bitwise op on a %s", sq_type_name(R[in->b]._type));
            R[in->a] = SQObjectPtr((SQInteger)~_integer(R[in->b]));
            break;
          }
          case OP_TYPEOF: {
            SQObject a = sq_copy(R[in->b]);
            SQObjectPtr r;
            TypeOf(a, r);
            STK(in->a) = std::move(r);
            break;
          }
          case OP_EQ:
          case OP_NE: {
            bool eq = IsEqual(R[in->b], R[in->c]);
            R[in->a].SetBool(in->op == OP_EQ ? eq : !eq);
            break;
          }
          case OP_LT:
          case OP_LE:
          case OP_GT:
          case OP_GE: {
            bool r = compare_values(this, (SQCmpOp)(in->op - OP_LT), R[in->b], R[in->c]);
            STK(in->a).SetBool(r);
            break;
          }
          case OP_LTI:
          case OP_LEI:
          case OP_GTI:
          case OP_GEI: {
            SQObjectPtr imm((SQInteger)in->c);
            bool r = compare_values(this, (SQCmpOp)(in->op - OP_LTI), R[in->b], imm);
            STK(in->a).SetBool(r);
            break;
          }
          case OP_JLTI:
          case OP_JLEI:
          case OP_JGTI:
          case OP_JGEI: {
            const SQObject& x = R[in->a];
            SQCmpOp op = (SQCmpOp)(in->op - OP_JLTI);
            bool r;
            if (x._type == OT_INTEGER) {
              SQInteger a = _integer(x), b = in->b;
              r = op == CMP_LT ? a < b : op == CMP_LE ? a <= b : op == CMP_GT ? a > b : a >= b;
            } else {
              SQObjectPtr imm((SQInteger)in->b);
              r = compare_values(this, op, x, imm);
            }
            if (r == (in->d != 0)) ip += in->c;
            break;
          }
          case OP_CMP3: {
            SQObject a = sq_copy(R[in->b]), b = sq_copy(R[in->c]);
            SQInteger r = Compare3(a, b);
            STK(in->a) = SQObjectPtr(r);
            break;
          }
          case OP_JLT:
          case OP_JLE:
          case OP_JGT:
          case OP_JGE: {
            if (compare_values(this, (SQCmpOp)(in->op - OP_JLT), R[in->a], R[in->b]) == (in->d != 0)) ip += in->c;
            break;
          }
          case OP_JEQ:
          case OP_JNE: {
            bool eq = IsEqual(R[in->a], R[in->b]);
            if ((eq == (in->op == OP_JEQ)) == (in->d != 0)) ip += in->c;
            break;
          }
          case OP_IN: {
            SQObject key = sq_copy(R[in->b]), obj = sq_copy(R[in->c]);
            SQObjectPtr tmp;
            bool found = Get(obj, key, tmp, true);
            if (!found && obj._type == OT_TABLE)
              for (SQTable* d = _table(obj)->_delegate; d && !found; d = d->_delegate) found = d->Find(key) != nullptr;
            STK(in->a) = SQObjectPtr(found);
            break;
          }
          case OP_INSTANCEOF: {
            const SQObject& obj = R[in->b];
            const SQObject& cls = R[in->c];
            if (cls._type != OT_CLASS)
              Raise("cannot apply instanceof between a %s and a %s", sq_type_name(obj._type), sq_type_name(cls._type));
            bool r = obj._type == OT_INSTANCE && _instance(obj)->InstanceOf(_class(cls));
            R[in->a] = SQObjectPtr(r);
            break;
          }
          case OP_JMP: ip += in->b; break;
          case OP_JZ:
            if (sq_isfalse(R[in->a])) ip += in->b;
            break;
          case OP_JNZ:
            if (!sq_isfalse(R[in->a])) ip += in->b;
            break;
          case OP_GETMETHOD:
          case OP_GETMETHODK: {
            SQObject self = sq_copy(R[in->b]);
            SQObject key = sq_copy(in->op == OP_GETMETHODK ? (const SQObject&)K[in->c] : (const SQObject&)R[in->c]);
            SQObjectPtr keep(self);
            SQObjectPtr fn;
            bool fast = false;
            if (self._type == OT_INSTANCE && key._type == OT_STRING) {
              if (const SQObjectPtr* m = _instance(self)->Member(_string(key))) {
                fn = sq_slot_value(*m);
                fast = true;
              }
            } else if (self._type == OT_TABLE) {
              if (SQTable::Node* n = _table(self)->Find(key)) {
                fn = sq_slot_value(n->val);
                fast = true;
              }
            } else if (self._type == OT_ARRAY && key._type == OT_INTEGER) {
              fast = _array(self)->Get(_integer(key), fn);
            }
            if (!fast) GetOrRaise(self, key, fn);
            STK(in->a + 1) = std::move(keep);
            STK(in->a) = std::move(fn);
            break;
          }
          case OP_CALL: {
            SQObject fn = sq_copy(R[in->a]);
            SQInteger newbase = base + in->a + 1;
            _callstack.back().ip = ip;
            if (fn._type == OT_CLOSURE && _closure(fn)->Proto()->_isgenerator) {
              SQObjectPtr g = MakeGenerator(_closure(fn), newbase, in->b);
              STK(in->c) = std::move(g);
              break;
            }
            if (fn._type == OT_CLOSURE && (in->d & kCallTail) && _callstack.back().ntraps == 0 &&
                _callstack.back().generator._type == OT_NULL && !_callstack.back().constructing) {
              // A tail call reuses the caller's frame: its locals die before the callee runs.
              checkArgs(_closure(fn)->Proto(), in->b);
              SQObjectPtr keep(fn);
              SQCallInfo& ci = _callstack.back();
              SQInteger target = ci.target, prevtop = ci.prevtop, prevbase = ci.prevbase;
              bool boundary = ci.boundary;
              CloseOuters(base);
              for (SQInteger k = 0; k < in->b; ++k)
                _stack[(size_t)(base + k)] = std::move(_stack[(size_t)(newbase + k)]);
              DropReferences(base + in->b, _top);
              _callstack.pop_back();
              enter(_closure(keep), base, in->b, target, boundary);
              _callstack.back().prevtop = prevtop;
              _callstack.back().prevbase = prevbase;
              break;
            }
            if (fn._type == OT_CLOSURE) {
              enter(_closure(fn), newbase, in->b, in->c, false);
              break;
            }
            if (fn._type == OT_CLASS && _class(fn)->_constructor._type == OT_CLOSURE &&
                !_closure(_class(fn)->_constructor)->Proto()->_isgenerator) {
              // A script constructor runs as a frame of this loop. The new instance
              // waits in the class's register, which the instance keeps alive, and
              // is what the call gives back.
              SQObjectPtr ctor = _class(fn)->_constructor;
              SQObjectPtr inst(OT_INSTANCE, SQInstance::Create(_ss, _class(fn)));
              STK(in->a + 1) = inst;
              STK(in->a) = std::move(inst);
              enter(_closure(ctor), newbase, in->b, in->c, false);
              _callstack.back().constructing = true;
              break;
            }
            SQObjectPtr res;
            SQObjectPtr keep(fn);
            bool ok;
            if (fn._type == OT_NATIVECLOSURE) {
              ok = CallNative(_nativeclosure(fn), newbase, in->b, res);
            } else if (fn._type == OT_CLASS) {
              ok = Construct(_class(fn), newbase, in->b, res, raiseerror);
            } else {
              if (in->d & kCallRaw) Raise("attempt to call '%s'", sq_type_name(fn._type));
              ok = Call(fn, newbase, in->b, res, raiseerror);
            }
            if (!ok) throw SQRaise();
            if (_suspendPending) {
              _suspendPending = false;
              _suspended = true;
              _suspendTarget = in->c;
              result = std::move(res);
              return true;
            }
            STK(in->c) = std::move(res);
            if (!kHooked && _debughook) {
              // The native set a debug hook: the running frames go on where it sees
              // them, their calls already made and the lines of their calls begun.
              _callstack.back().ip = ip;
              for (size_t k = entryDepth; k < _callstack.size(); ++k) {
                SQCallInfo& f = _callstack[k];
                if (f.native) continue;
                SQFunctionProto* fp = _closure(f.closure)->Proto();
                f.hookLine = fp->LineOf((SQInteger)(f.ip - 1 - fp->_code.data()));
              }
              return Run<true>(nullptr, 0, 0, result, raiseerror, (SQInteger)entryDepth);
            }
            break;
          }
          case OP_RETURN: {
            SQObjectPtr ret;
            if (_callstack.back().constructing)
              ret = _stack[(size_t)(base - 1)];
            else if (in->b)
              ret = std::move(R[in->a]);
            SQInteger target = _callstack.back().target;
            bool boundary = _callstack.back().boundary;
            const SQInstruction* done = _callstack.back().doneIp;
            PopFrame();
            if (boundary) {
              result = std::move(ret);
              return true;
            }
            reload();
            if (done)
              ip = done;
            else
              STK(target) = std::move(ret);
            break;
          }
          case OP_YIELD: {
            SQCallInfo& ci = _callstack.back();
            if (ci.generator._type != OT_GENERATOR) Raise("cannot yield outside a generator");
            SQObjectPtr ret;
            if (in->b) ret = R[in->a];
            SQGenerator* g = static_cast<SQGenerator*>(_refcounted(ci.generator));
            CloseOuters(ci.base);
            g->_traps.clear();
            for (SQInteger k = (SQInteger)_traps.size() - ci.ntraps; k < (SQInteger)_traps.size(); ++k)
              g->_traps.push_back({(SQInteger)(_traps[(size_t)k].ip - proto->_code.data()), _traps[(size_t)k].target});
            for (SQInteger k = 0; k < ci.ntraps; ++k) _traps.pop_back();
            ci.ntraps = 0;
            g->_registers.resize((size_t)proto->_stacksize);
            for (SQInteger k = 0; k < proto->_stacksize; ++k)
              g->_registers[(size_t)k] = std::move(_stack[(size_t)(ci.base + k)]);
            g->_ipOffset = (SQInteger)(ip - proto->_code.data());
            g->_state = SQGenerator::SUSPENDED;
            g->HoldThisWeakly();
            // The frame goes without killing the generator it belongs to.
            SQObjectPtr keep = std::move(ci.generator);
            SQInteger target = ci.target;
            PopFrame();
            reload();
            STK(target) = std::move(ret);
            break;
          }
          case OP_RESUME: {
            const SQObject& go = R[in->b];
            if (go._type != OT_GENERATOR)
              Raise("trying to resume a '%s', only generators can be resumed", sq_type_name(go._type));
            SQGenerator* g = static_cast<SQGenerator*>(_refcounted(go));
            if (g->_state == SQGenerator::DEAD) Raise("resuming dead generator");
            if (g->_state == SQGenerator::RUNNING) Raise("resuming active generator");
            _callstack.back().ip = ip;
            PushGeneratorFrame(g, in->a, nullptr);
            reload();
            break;
          }
          case OP_CLOSURE: {
            SQFunctionProto* fp = _funcproto(proto->_functions[(size_t)in->b]);
            SQClosure* c = SQClosure::Create(_ss, fp);
            SQObjectPtr co(OT_CLOSURE, c);
            c->SetRoot(_roottable);
            c->_outers.reserve(fp->_outers.size());
            for (const SQOuterVarInfo& ov : fp->_outers) {
              if (ov.fromParentLocal)
                c->_outers.emplace_back(OT_OUTER, FindOuter(base + ov.index));
              else
                c->_outers.push_back(closure->_outers[(size_t)ov.index]);
            }
            if (in->c >= 0)
              for (SQInteger k = 0; k < fp->_ndefaults; ++k) c->_defaultparams.push_back(STK(in->c + k));
            if (in->d && !sq_bind_env(c->_env, STK(in->a))) Raise("invalid environment");
            STK(in->a) = std::move(co);
            break;
          }
          case OP_CLASS: {
            SQClass* b = nullptr;
            if (in->b >= 0) {
              if (R[in->b]._type != OT_CLASS) Raise("trying to inherit from a %s", sq_type_name(R[in->b]._type));
              b = _class(R[in->b]);
            }
            SQObjectPtr attrs;
            if (in->c >= 0) attrs = R[in->c];
            SQObjectPtr keepBase;
            if (b) keepBase = R[in->b];
            SQObjectPtr c = NewClass(b, attrs);
            STK(in->a) = std::move(c);
            break;
          }
          case OP_GETBASE:
            if (closure->_base)
              R[in->a] = SQObjectPtr(OT_CLASS, closure->_base);
            else
              R[in->a].Null();
            break;
          case OP_CLONE: {
            SQObject a = sq_copy(R[in->b]);
            SQObjectPtr r;
            Clone(a, r);
            STK(in->a) = std::move(r);
            break;
          }
          case OP_THROW: RaiseObject(SQObjectPtr(R[in->a]));
          case OP_PUSHTRAP: {
            SQExceptionTrap t;
            t.frame = (SQInteger)_callstack.size() - 1;
            t.ip = ip + in->b;
            t.target = in->a;
            _traps.push_back(t);
            ++_callstack.back().ntraps;
            break;
          }
          case OP_POPTRAP:
            for (int k = 0; k < in->b; ++k) {
              _traps.pop_back();
              --_callstack.back().ntraps;
            }
            break;
          case OP_FOREACH: {
            const SQObject& cont = R[in->a];
            if (cont._type == OT_GENERATOR) {
              SQGenerator* g = static_cast<SQGenerator*>(_refcounted(cont));
              if (g->_state == SQGenerator::DEAD) {
                ip += in->b;
                break;
              }
              if (g->_state == SQGenerator::RUNNING) Raise("resuming active generator");
              SQInteger idx = R[in->a + 1]._type == OT_INTEGER ? _integer(R[in->a + 1]) : 0;
              R[in->c].SetInteger(idx);
              R[in->a + 1].SetInteger((SQInteger)((SQUnsignedInteger)idx + 1u));
              _callstack.back().ip = ip;
              PushGeneratorFrame(g, in->c + 1, ip + in->b);
              reload();
              break;
            }
            if (cont._type == OT_ARRAY) {
              SQArray* arr = _array(cont);
              SQInteger pos = R[in->a + 1]._type == OT_INTEGER ? _integer(R[in->a + 1]) : 0;
              if (pos >= arr->Size()) {
                ip += in->b;
                break;
              }
              R[in->c] = SQObjectPtr(pos);
              R[in->c + 1] = sq_slot_value(arr->_values[(size_t)pos]);
              R[in->a + 1] = SQObjectPtr(pos + 1);
              break;
            }
            SQObject c = sq_copy(cont);
            SQObjectPtr st = R[in->a + 1], k, v;
            if (!ForeachNext(c, st, k, v)) {
              ip += in->b;
              break;
            }
            STK(in->a + 1) = std::move(st);
            STK(in->c) = std::move(k);
            STK(in->c + 1) = std::move(v);
            break;
          }
          case OP_CLOSE: CloseOuters(base + in->a); break;
          default: Raise("invalid instruction");
        }
      }
    } catch (SQRaise&) {
      if (_callstack.size() > entryDepth && !_callstack.back().native) _callstack.back().ip = ip;
      if (!_traps.empty() && _traps.back().frame >= (SQInteger)entryDepth) {
        if (raiseerror && _ss->_notifyAllExceptions) CallErrorHandler();
        SQExceptionTrap t = _traps.back();
        while ((SQInteger)_callstack.size() - 1 > t.frame) PopFrame();
        _traps.pop_back();
        --_callstack.back().ntraps;
        reload();
        SQCallInfo& ci = _callstack.back();
        _top = ci.base + proto->_stacksize;
        _stackbase = ci.base;
        ip = t.ip;
        STK(t.target) = _lasterror;
        continue;
      }
      if (raiseerror) CallErrorHandler();
      UnwindTo(entryDepth);
      return false;
    } catch (...) {
      UnwindTo(entryDepth);
      throw;
    }
  }
}
