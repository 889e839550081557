// The virtual machine: the value stack shared by the API and the frames, the
// call stack, exception traps and the operations every instruction builds on.
#pragma once

#include "array.h"
#include "class.h"
#include "closure.h"
#include "generator.h"
#include "state.h"
#include "table.h"

#include <vector>

// Thrown inside the VM when a script error is raised; the error value is in _lasterror.
struct SQRaise {};

struct SQCallInfo {
  // User-provided, so that a new record is not zero-filled before its members are set.
  SQCallInfo() {}
  const SQInstruction* ip = nullptr;
  SQObjectPtr closure;
  SQInteger base = 0;      // absolute stack index of `this`
  SQInteger target = -1;   // caller register receiving the result
  SQInteger prevtop = 0;   // stack top to restore on return
  SQInteger prevbase = 0;  // API stack base to restore on return
  SQInteger ntraps = 0;
  bool native = false;
  bool boundary = false;                  // returning from this frame leaves the running Execute
  bool constructing = false;              // a constructor: the call gives the instance just below `this`
  SQObjectPtr generator;                  // the generator this frame runs, if any
  SQInteger hookLine = -1;                // the last line reported to the debug hook; -1: the call is not reported yet
  const SQInstruction* hookIp = nullptr;  // the last instruction the hook saw; a jump back starts a line again
  const SQInstruction* doneIp = nullptr;  // where a foreach continues once the generator returns
};

struct SQExceptionTrap {
  SQInteger frame;  // call stack index of the frame that set it
  const SQInstruction* ip;
  SQInteger target;
};

enum SQCmpOp { CMP_LT, CMP_LE, CMP_GT, CMP_GE };

struct SQVM;
// Restores the stack top on every way out of a scope, host exceptions included.
struct SQTopGuard {
  SQVM* v;
  SQInteger top;
  explicit SQTopGuard(SQVM* vm);
  ~SQTopGuard();
};

// A VM is also the thread object: a thread is a VM with its own stack sharing
// the state (and by default the root table) of the VM that made it.
struct SQVM : SQRefCounted {
  std::vector<SQObjectPtr> _stack;
  SQInteger _top = 0;  // no slot at or above the top holds a reference
  SQInteger _stackbase = 0;
  std::vector<SQCallInfo> _callstack;
  std::vector<SQExceptionTrap> _traps;
  SQObjectPtr _roottable;
  SQObjectPtr _lasterror;
  SQObjectPtr _errorhandler;
  SQOuter* _openOuters = nullptr;
  SQInteger _nestedCalls = 0;
  bool _errorHandled = false;
  bool _inErrorHandler = false;
  // Frames from this call stack index up belong to the innermost call made by
  // the host or by call/acall/pcall/pacall. Its raiseerror decides for every
  // error inside it: false (_quiet) never reaches the handler, true does unless
  // a trap among those frames catches it.
  SQInteger _reportFrom = 0;
  bool _quiet = false;
  SQUserPointer _foreignptr = nullptr;
  SQRELEASEHOOK _releasehook = nullptr;
  SQDEBUGHOOK _debughook = nullptr;
  SQObjectPtr _debughookClosure;  // a script hook; _debughook then forwards to it
  // Suspension: a native asks for it, the interpreter leaves its frames in place.
  bool _suspendPending = false;
  bool _suspended = false;
  bool _wakeupThrow = false;      // the resumed thread raises _lasterror at once
  SQInteger _suspendTarget = -1;  // the register receiving the wakeup value
  SQObjectPtr _wakeupValue;

  // sq_tailcall's return value: the native's callee and its arguments are on the stack top.
  static constexpr SQInteger kTailCallFlag = -777;
  SQInteger _tailcallArgs = 0;

  static constexpr SQInteger kMaxCallDepth = 10000;
  static constexpr SQInteger kMaxNestedCalls = 100;
  static constexpr SQInteger kMaxStack = 1 << 22;

  explicit SQVM(SQSharedState* ss);
  ~SQVM() override;
  SQObjectType GetType() const override { return OT_THREAD; }
  void Finalize() override;
  void Traverse(void (*visit)(const SQObject&, void*), void* ctx) const override;
  // Whether a native now running may suspend this VM: only script frames below it, no C nesting.
  bool CanSuspend() const;
  // Continues a suspended VM with _wakeupValue as the result of the suspending call.
  bool Resume(SQObjectPtr& result, bool raiseerror);

  // Stack
  void Push(const SQObject& o) {
    if ((size_t)_top >= _stack.size()) {
      SQObjectPtr keep(o);  // o may live in the stack that is about to move
      GrowStack(_top + 1);
      _stack[(size_t)_top++] = std::move(keep);
      return;
    }
    _stack[(size_t)_top++] = o;
  }
  void Push(SQObjectPtr&& o) {
    if ((size_t)_top >= _stack.size()) GrowStack(_top + 1);
    _stack[(size_t)_top++] = std::move(o);
  }
  void Pop(SQInteger n = 1) {
    for (SQInteger i = 0; i < n && _top > 0; ++i) _stack[(size_t)--_top].Null();
  }
  void GrowStack(SQInteger needed);
  // Lets the references in slots [from, to) go. Numbers and other plain values
  // may stay, as code writes every register before it reads it.
  void DropReferences(SQInteger from, SQInteger to) {
    for (SQInteger i = from; i < to; ++i)
      if (_stack[(size_t)i]._type & SQOBJECT_REF_COUNTED) _stack[(size_t)i].Null();
  }
  // The slot of an API index, or nullptr when it lies outside the current frame's stack.
  SQObjectPtr* At(SQInteger idx) {
    SQInteger abs = idx > 0 ? _stackbase + idx - 1 : _top + idx;
    if (idx == 0 || abs < _stackbase || abs >= _top) return nullptr;
    return &_stack[(size_t)abs];
  }
  SQInteger AbsIndex(SQInteger idx) const { return idx > 0 ? _stackbase + idx - 1 : _top + idx; }

  // Errors
  [[noreturn]] void Raise(const SQChar* fmt, ...);
  [[noreturn]] void RaiseObject(const SQObject& err);
  [[noreturn]] void RaiseIndexError(const SQObject& key);
  void CallErrorHandler();
  // Reports a 'c'all, 'r'eturn or new 'l'ine of the innermost script frame to the debug hook.
  void CallDebugHook(SQInteger type, SQInteger line);

  // Calls. The callee's `this` and arguments are at argbase .. argbase+nargs-1.
  bool Call(const SQObject& callee, SQInteger argbase, SQInteger nargs, SQObjectPtr& result, bool raiseerror);
  // A call as the host and call/acall/pcall/pacall make it: with raiseerror a
  // failure reaches the error handler even when a script trap further out will
  // catch it; without, no error inside it does.
  bool CallReporting(const SQObject& callee, SQInteger argbase, SQInteger nargs, SQObjectPtr& result, bool raiseerror);
  // Calls with the given values pushed as `this` and arguments; throws SQRaise on error.
  void CallValues(const SQObject& callee, const SQObject* args, SQInteger nargs, SQObjectPtr& result);
  bool Execute(SQClosure* closure, SQInteger argbase, SQInteger nargs, SQObjectPtr& result, bool raiseerror);
  // continueFrom >= 0: go on with the frames from that call stack index up, as
  // the loop that had them did (the loop without hook checks when a hook is set).
  template <bool kHooked>
  bool Run(SQClosure* closure, SQInteger argbase, SQInteger nargs, SQObjectPtr& result, bool raiseerror,
           SQInteger continueFrom = -1);
  // Checks the argument count and completes the arguments at newbase (defaults,
  // varargs, bound environment); returns the register count now filled.
  SQInteger PrepareArgs(SQClosure* c, SQInteger newbase, SQInteger nargs);
  // Continues a suspended generator in a new frame on top of the stack; its
  // result goes to register `target` of the frame below.
  void PushGeneratorFrame(SQGenerator* g, SQInteger target, const SQInstruction* doneIp);
  // The suspended generator a call of a generator function returns.
  SQObjectPtr MakeGenerator(SQClosure* c, SQInteger argbase, SQInteger nargs);
  bool CallNative(SQNativeClosure* nc, SQInteger argbase, SQInteger nargs, SQObjectPtr& result);
  bool Construct(SQClass* cls, SQInteger argbase, SQInteger nargs, SQObjectPtr& result, bool raiseerror);
  // Pops every frame above `depth`, closing outers and clearing registers.
  void UnwindTo(size_t depth);
  // Inlined into the interpreter: the common frame has no outers, traps or generator.
  [[gnu::always_inline]] inline void PopFrame();
  void PopFrameExtras(SQCallInfo& ci);

  // Outers
  SQOuter* FindOuter(SQInteger stackIdx);
  void CloseOuters(SQInteger fromIdx);
  void RemoveOpenOuter(SQOuter* o);

  // Object operations (throw SQRaise on error)
  // raw: no delegation, default delegates or _get.
  bool Get(const SQObject& self, const SQObject& key, SQObjectPtr& dest, bool raw);
  void GetOrRaise(const SQObject& self, const SQObject& key, SQObjectPtr& dest) {
    if (!Get(self, key, dest, false)) RaiseIndexError(key);
  }
  // raw: no delegation or _set; useMeta false: the delegate chain but no _set.
  bool Set(const SQObject& self, const SQObject& key, const SQObject& val, bool raw, bool useMeta = true);
  void NewSlot(const SQObject& self, const SQObject& key, const SQObject& val, bool bstatic, bool raw);
  void NewMember(SQClass* c, const SQObject& key, const SQObject& val, const SQObject& attrs, bool bstatic, bool raw);
  bool DeleteSlot(const SQObject& self, const SQObject& key, SQObjectPtr& out, bool raw);
  // The root table a closure sees: the one it was made under or given by setroot
  // while that lives, else the VM's.
  const SQObject& RootOf(const SQClosure* c) const {
    if (c->_root._type == OT_WEAKREF && _weakref(c->_root)->_obj._type == OT_TABLE) return _weakref(c->_root)->_obj;
    return _roottable;
  }
  bool GetVar(const SQObject& thisObj, const SQObject& root, const SQObject& key, SQObjectPtr& dest);
  bool SetVar(const SQObject& thisObj, const SQObject& root, const SQObject& key, const SQObject& val);
  bool GetDefaultDelegate(const SQObject& self, const SQObject& key, SQObjectPtr& dest);
  bool CallMetaMethod(const SQObject& self, SQMetaMethod mm, const SQObject* args, SQInteger nargs,
                      SQObjectPtr& result);
  bool GetMetaMethod(const SQObject& self, SQMetaMethod mm, SQObjectPtr& fn);

  void Arith(int op, const SQObject& a, const SQObject& b, SQObjectPtr& dest);
  void Bitwise(int op, const SQObject& a, const SQObject& b, SQObjectPtr& dest);
  void Negate(const SQObject& a, SQObjectPtr& dest);
  bool Compare(SQCmpOp op, const SQObject& a, const SQObject& b);
  SQInteger Compare3(const SQObject& a, const SQObject& b);
  bool IsEqual(const SQObject& a, const SQObject& b);
  void ToString(const SQObject& o, SQObjectPtr& dest);
  void TypeOf(const SQObject& o, SQObjectPtr& dest);
  void Clone(const SQObject& o, SQObjectPtr& dest);
  void Concat(const SQObject& a, const SQObject& b, SQObjectPtr& dest);
  // One foreach step; returns false when the iteration is over.
  bool ForeachNext(const SQObject& container, SQObjectPtr& state, SQObjectPtr& key, SQObjectPtr& val);
  SQObjectPtr NewClass(SQClass* base, const SQObject& attrs);
};

// Inline: every read and write of a captured local goes through it.
inline SQObjectPtr& SQOuter::Ref() { return _stackIdx >= 0 ? _vm->_stack[(size_t)_stackIdx] : _value; }

inline SQTopGuard::SQTopGuard(SQVM* vm) : v(vm), top(vm->_top) {}
inline SQTopGuard::~SQTopGuard() {
  if (v->_top > top) v->Pop(v->_top - top);
}
