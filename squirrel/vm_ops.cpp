// The value operations behind the instructions: indexing with delegation and
// metamethods, arithmetic, comparison, conversion to string, cloning, iteration.
#include "vm.h"

#include "arith.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

// Each operation handles the operand types it knows directly and turns to a metamethod only when
// that built-in path has no answer. GetMetaMethod finds the function, and CallMetaMethod, or a
// direct Call for _get and _set, runs it as a script call on the VM's stack. A missing key or slot
// comes back as false, so that callers can try elsewhere or word their own error. Real errors set
// _lasterror and leave by throwing SQRaise, so code after a Raise is not reached.
void SQVM::Raise(const SQChar* fmt, ...) {
  // A longer message is cut to 1023 characters plus the terminator.
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  _lasterror = _ss->Str(buf);
  // A new error has not been reported yet, whatever became of the one before it.
  _errorHandled = false;
  throw SQRaise();
}

void SQVM::RaiseObject(const SQObject& err) {
  _lasterror = err;
  _errorHandled = false;
  throw SQRaise();
}

void SQVM::RaiseIndexError(const SQObject& key) {
  // The cases need no break, because Raise does not return. Keys that are not strings or numbers
  // are named by their type.
  switch (key._type) {
    case OT_STRING: Raise("the index '%s' does not exist", _string(key)->_val);
    case OT_INTEGER: Raise("the index '%d' does not exist", _integer(key));
    case OT_FLOAT: Raise("the index '%g' does not exist", (double)_float(key));
    default: Raise("the index '%s' does not exist", sq_type_name(key._type));
  }
}

// Instances use the table of metamethods in their class. For tables and userdata the search starts
// at the delegate, so a function stored under a metamethod name in the table itself has no effect
// on that table.
bool SQVM::GetMetaMethod(const SQObject& self, SQMetaMethod mm, SQObjectPtr& fn) {
  switch (self._type) {
    case OT_INSTANCE: {
      SQClass* c = _instance(self)->_class;
      if (!c || c->_metamethods[mm]._type == OT_NULL) return false;
      fn = c->_metamethods[mm];
      return true;
    }
    case OT_TABLE:
    case OT_USERDATA: {
      SQTable* d = self._type == OT_TABLE ? _table(self)->_delegate : _userdata(self)->_delegate;
      for (; d; d = d->_delegate)
        if (d->Get(_ss->_metaNames[mm], fn)) return true;
      return false;
    }
    default: return false;
  }
}

// Returns false only when there is no such metamethod; an error inside it throws SQRaise through
// CallValues. `self` becomes `this`, followed by at most four arguments, which is all the local
// array has room for.
bool SQVM::CallMetaMethod(const SQObject& self, SQMetaMethod mm, const SQObject* args, SQInteger nargs,
                          SQObjectPtr& result) {
  SQObjectPtr fn;
  if (!GetMetaMethod(self, mm, fn)) return false;
  SQObject all[5];
  all[0] = self;
  for (SQInteger i = 0; i < nargs && i < 4; ++i) all[i + 1] = args[i];
  CallValues(fn, all, nargs + 1, result);
  return true;
}

// Integers, floats and bools share one delegate. Null and userdata have none, so a lookup on them
// ends here with false.
bool SQVM::GetDefaultDelegate(const SQObject& self, const SQObject& key, SQObjectPtr& dest) {
  const SQObjectPtr* d = nullptr;
  switch (self._type) {
    case OT_TABLE: d = &_ss->_tableDelegate; break;
    case OT_ARRAY: d = &_ss->_arrayDelegate; break;
    case OT_STRING: d = &_ss->_stringDelegate; break;
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL: d = &_ss->_numberDelegate; break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: d = &_ss->_closureDelegate; break;
    case OT_CLASS: d = &_ss->_classDelegate; break;
    case OT_INSTANCE: d = &_ss->_instanceDelegate; break;
    case OT_WEAKREF: d = &_ss->_weakrefDelegate; break;
    case OT_GENERATOR: d = &_ss->_generatorDelegate; break;
    case OT_THREAD: d = &_ss->_threadDelegate; break;
    default: return false;
  }
  if (d->_type != OT_TABLE) return false;
  return _table(*d)->Get(key, dest);
}

// Accepts integers and floats only; for other keys idx stays unset and must not be read.
static bool numeric_index(const SQObject& key, SQInteger& idx) {
  if (key._type == OT_INTEGER) {
    idx = _integer(key);
    return true;
  }
  if (key._type == OT_FLOAT) {
    idx = sq_float_to_int(_float(key));
    return true;
  }
  return false;
}

// The order is own slots, the delegate chain, the default delegate, then _get. A slot therefore
// hides a built-in method of the same name, and _get is asked only for keys that all the others
// lack.
bool SQVM::Get(const SQObject& self, const SQObject& key, SQObjectPtr& dest, bool raw) {
  SQInteger idx;
  switch (self._type) {
    case OT_TABLE: {
      SQTable* t = _table(self);
      if (t->Get(key, dest)) return true;
      if (!raw)
        for (SQTable* d = t->_delegate; d; d = d->_delegate)
          if (d->Get(key, dest)) return true;
      break;
    }
    case OT_ARRAY:
      // A numeric index is settled by the array alone, so one out of range is not passed on to
      // _get. Other keys go on to the default delegate, which is how array methods are found.
      if (numeric_index(key, idx)) return _array(self)->Get(idx, dest);
      break;
    case OT_STRING:
      if (numeric_index(key, idx)) {
        SQString* s = _string(self);
        if (idx < 0 || idx >= s->_len) return false;
        // Bytes are read as signed: the byte 0xE9 gives -23, not 233.
        dest = SQObjectPtr((SQInteger)(signed char)s->_val[idx]);
        return true;
      }
      break;
    case OT_INSTANCE:
      if (_instance(self)->Get(key, dest)) return true;
      break;
    case OT_CLASS:
      if (_class(self)->Get(key, dest)) return true;
      break;
    case OT_USERDATA:
      if (!raw)
        for (SQTable* d = _userdata(self)->_delegate; d; d = d->_delegate)
          if (d->Get(key, dest)) return true;
      break;
    default: break;
  }
  if (raw) return false;
  // Default delegates are searched for string keys only.
  if (key._type == OT_STRING && GetDefaultDelegate(self, key, dest)) return true;
  SQObjectPtr fn;
  if (GetMetaMethod(self, MT_GET, fn)) {
    // Copied before the first push, since self and key may refer to stack slots and a push can
    // move the stack.
    SQObject args[2] = {self, key};
    SQObjectPtr res;
    bool ok;
    {
      SQTopGuard guard(this);
      Push(fn);
      Push(args[0]);
      Push(args[1]);
      // With the top at 10, the function lands in slot 10, `this` in 11 and the key in 12, so
      // argbase is 11. The guard then drops all three, even if the call throws.
      ok = Call(fn, guard.top + 1, 2, res, true);
    }
    if (ok) {
      dest = std::move(res);
      return true;
    }
    // `throw null` from _get reports a missing key without an error.
    if (_lasterror._type == OT_NULL) return false;
    // Thrown directly rather than through RaiseObject, which would clear _errorHandled and make an
    // error already reported look new.
    throw SQRaise();
  }
  return false;
}

// Writes only to slots that exist and returns false when there is none; NewSlot is what adds them.
// Types that can hold no assignment raise instead of returning false.
bool SQVM::Set(const SQObject& self, const SQObject& key, const SQObject& val, bool raw, bool useMeta) {
  SQInteger idx;
  switch (self._type) {
    case OT_TABLE: {
      // `=` writes the slot where the delegate chain has it; _set only sees keys in neither.
      SQTable* t = _table(self);
      if (t->Set(key, val)) return true;
      // A raw write stops at the table itself, before its delegates are tried.
      if (raw) return false;
      for (SQTable* d = t->_delegate; d; d = d->_delegate)
        if (d->Set(key, val)) return true;
      break;
    }
    case OT_ARRAY:
      if (!numeric_index(key, idx)) Raise("indexing array with %s", sq_type_name(key._type));
      // The array's answer is final, so an index it rejects does not reach _set.
      return _array(self)->Set(idx, val);
    case OT_INSTANCE:
      if (_instance(self)->Set(key, val)) return true;
      break;
    case OT_CLASS: {
      SQObjectPtr cur;
      // Tested before the lookup below, which would otherwise let an existing static member be
      // overwritten.
      if (_class(self)->IsStatic(key)) Raise("static members are read-only");
      if (_class(self)->Get(key, cur)) {
        // Replaces the value of an existing member; a key the class lacks gives false, and _set is
        // not consulted for classes.
        _class(self)->NewSlot(_ss, key, val, false);
        return true;
      }
      return false;
    }
    // Userdata has no slots here, so an assignment can succeed only through _set.
    case OT_USERDATA: break;
    default: Raise("trying to set '%s'", sq_type_name(self._type));
  }
  if (raw || !useMeta) return false;
  SQObjectPtr fn;
  if (GetMetaMethod(self, MT_SET, fn)) {
    SQObjectPtr res;
    bool ok;
    {
      SQTopGuard guard(this);
      Push(fn);
      Push(self);
      Push(key);
      Push(val);
      ok = Call(fn, guard.top + 1, 3, res, true);
    }
    if (ok) return true;
    // As in Get, `throw null` from _set means that the key is unknown, and the caller sees an
    // ordinary false.
    if (_lasterror._type == OT_NULL) return false;
    throw SQRaise();
  }
  return false;
}

// Adds a member to a class, or hands the whole job to _newmember when the class has one. Nothing
// is stored after that call, so the handler must add the member itself, and with raw set, or it
// would be called again.
void SQVM::NewMember(SQClass* c, const SQObject& key, const SQObject& val, const SQObject& attrs, bool bstatic,
                     bool raw) {
  if (!raw && c->_metamethods[MT_NEWMEMBER]._type != OT_NULL) {
    SQObject args[5];
    // The class is `this` for the handler, followed by key, value, attributes and the static flag
    // as a bool.
    args[0]._type = OT_CLASS;
    args[0]._unVal.pClass = c;
    args[1] = key;
    args[2] = val;
    args[3] = attrs;
    args[4]._type = OT_BOOL;
    args[4]._unVal = sq_int_word(bstatic ? 1 : 0);
    SQObjectPtr res;
    // A reference of its own keeps the function alive if the handler replaces the class's entry
    // while it runs.
    SQObjectPtr fn = c->_metamethods[MT_NEWMEMBER];
    CallValues(fn, args, 5, res);
    return;
  }
  // Instances hold one value per field, so only methods may still come once one exists.
  SQObjectPtr existing;
  bool method = val._type == OT_CLOSURE || val._type == OT_NATIVECLOSURE;
  // A locked class still takes a new value for a key it already has, as that changes no instance's
  // layout.
  if (c->_locked && !method && !c->Get(key, existing))
    Raise("trying to modify a class that has already been instantiated");
  c->NewSlot(_ss, key, val, bstatic);
  if (attrs._type != OT_NULL) c->SetAttributes(key, attrs);
}

void SQVM::NewSlot(const SQObject& self, const SQObject& key, const SQObject& val, bool bstatic, bool raw) {
  if (key._type == OT_NULL) Raise("null cannot be used as index");
  switch (self._type) {
    case OT_TABLE: {
      SQTable* t = _table(self);
      // _newslot is asked only for keys missing from the table itself; a key found in a delegate
      // still counts as new. The delegate test skips the search where it could find nothing, and
      // without a handler the slot is simply added below.
      if (!raw && t->_delegate && !t->Find(key)) {
        SQObjectPtr res;
        SQObject args[2] = {key, val};
        if (CallMetaMethod(self, MT_NEWSLOT, args, 2, res)) return;
      }
      t->NewSlot(key, val);
      return;
    }
    case OT_CLASS: {
      // A null stands for "no attributes", which NewMember then leaves unset.
      SQObject nul;
      nul._type = OT_NULL;
      nul._unVal.raw = 0;
      NewMember(_class(self), key, val, nul, bstatic, raw);
      return;
    }
    default: Raise("trying to add a slot to a '%s'", sq_type_name(self._type));
  }
}

bool SQVM::DeleteSlot(const SQObject& self, const SQObject& key, SQObjectPtr& out, bool raw) {
  if (self._type == OT_TABLE) {
    // A table with _delslot leaves every delete to it, slots it has included.
    SQObject args[1] = {key};
    if (!raw && CallMetaMethod(self, MT_DELSLOT, args, 1, out)) return true;
    SQTable* t = _table(self);
    if (SQTable::Node* n = t->Find(key)) {
      // The value is taken before Remove, after which the node no longer holds it.
      out = n->val;
      t->Remove(key);
      return true;
    }
    return false;
  }
  if (self._type == OT_INSTANCE || self._type == OT_USERDATA) {
    SQObject args[1] = {key};
    // These types can lose a slot only through _delslot. A raw delete, or one without a handler,
    // ends in the error below.
    if (!raw && CallMetaMethod(self, MT_DELSLOT, args, 1, out)) return true;
  }
  Raise("cannot delete a slot from %s", sq_type_name(self._type));
}

// Identifiers resolve through `this`, its _get included (which reports a name it
// lacks with `throw null`), and then the root table. Assigning one writes `this`
// only where it already has the slot, so _set never sees it.
bool SQVM::GetVar(const SQObject& thisObj, const SQObject& root, const SQObject& key, SQObjectPtr& dest) {
  // This is a full lookup, default delegate included: when `this` is a table, a name that the
  // table delegate defines is found before a root slot of the same name.
  if (thisObj._type != OT_NULL && Get(thisObj, key, dest, false)) return true;
  // When `this` is the root table itself, it has just been searched, so a second pass could only
  // repeat the work and call _get twice.
  if (root._type == OT_TABLE && !sq_rawequal(thisObj, root)) return Get(root, key, dest, false);
  return false;
}

bool SQVM::SetVar(const SQObject& thisObj, const SQObject& root, const SQObject& key, const SQObject& val) {
  // Set raises for types that take no assignment, so other kinds of `this` are passed over and the
  // root still gets its turn.
  if (thisObj._type == OT_TABLE || thisObj._type == OT_INSTANCE || thisObj._type == OT_CLASS) {
    if (Set(thisObj, key, val, false, false)) return true;
  }
  // The root gets the full Set, so a _set in its delegate chain can take a name it lacks. This
  // does not happen when `this` is the root, where an unknown name just gives false.
  if (root._type == OT_TABLE && !sq_rawequal(thisObj, root)) return Set(root, key, val, false);
  return false;
}

static char op_char(int op) {
  switch (op) {
    case OP_ADD: return '+';
    case OP_SUB: return '-';
    case OP_MUL: return '*';
    case OP_DIV: return '/';
    case OP_MOD: return '%';
  }
  return '?';
}

// Any opcode outside the first four maps to MT_MODULO, so callers must pass arithmetic opcodes
// only.
static SQMetaMethod op_meta(int op) {
  switch (op) {
    case OP_ADD: return MT_ADD;
    case OP_SUB: return MT_SUB;
    case OP_MUL: return MT_MUL;
    case OP_DIV: return MT_DIV;
    default: return MT_MODULO;
  }
}

// Two integers give an integer, and one float operand is enough to make the result a float: 1 +
// 2.5 is 3.5. Only then come string concatenation and metamethods.
void SQVM::Arith(int op, const SQObject& a, const SQObject& b, SQObjectPtr& dest) {
  if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
    SQInteger r;
    if (!sq_int_arith(op, _integer(a), _integer(b), r)) Raise(op == OP_DIV ? "division by zero" : "modulo by zero");
    dest = SQObjectPtr(r);
    return;
  }
  if ((a._type & SQOBJECT_NUMERIC) && (b._type & SQOBJECT_NUMERIC)) {
    dest = SQObjectPtr(sq_float_arith(op, sq_tofloat(a), sq_tofloat(b)));
    return;
  }
  // Comes before the metamethods, so an instance added to a string is converted with its _tostring
  // and its _add is not called.
  if (op == OP_ADD && (a._type == OT_STRING || b._type == OT_STRING)) {
    Concat(a, b, dest);
    return;
  }
  SQObjectPtr res;
  SQObject args[1] = {b};
  // Only the left operand is asked. With a number on the left and an instance on the right, the
  // operation raises even if the instance has the metamethod.
  if (CallMetaMethod(a, op_meta(op), args, 1, res)) {
    dest = std::move(res);
    return;
  }
  Raise("arith op %c on between '%s' and '%s'", op_char(op), sq_type_name(a._type), sq_type_name(b._type));
}

// Takes integers only: floats are not converted and no metamethod is consulted.
void SQVM::Bitwise(int op, const SQObject& a, const SQObject& b, SQObjectPtr& dest) {
  if (a._type != OT_INTEGER || b._type != OT_INTEGER)
    Raise("bitwise op between '%s' and '%s'", sq_type_name(a._type), sq_type_name(b._type));
  dest = SQObjectPtr(sq_int_bitwise(op, _integer(a), _integer(b)));
}

void SQVM::Negate(const SQObject& a, SQObjectPtr& dest) {
  if (a._type == OT_INTEGER) {
    // Subtracting as unsigned avoids signed overflow, which is undefined. The lowest integer wraps
    // and negates to itself.
    dest = SQObjectPtr((SQInteger)(0u - (SQUnsignedInteger)_integer(a)));
    return;
  }
  if (a._type == OT_FLOAT) {
    dest = SQObjectPtr(-_float(a));
    return;
  }
  SQObjectPtr res;
  if (CallMetaMethod(a, MT_UNM, nullptr, 0, res)) {
    dest = std::move(res);
    return;
  }
  Raise("attempt to negate a %s", sq_type_name(a._type));
}

// The order is in the sign of the result, not its size, because an integer from _cmp is passed on
// unchanged. Floats that are neither less nor greater, NaN included, give 0.
SQInteger SQVM::Compare3(const SQObject& a, const SQObject& b) {
  if (a._type == OT_INTEGER && b._type == OT_INTEGER)
    return _integer(a) < _integer(b) ? -1 : (_integer(a) > _integer(b) ? 1 : 0);
  if ((a._type & SQOBJECT_NUMERIC) && (b._type & SQOBJECT_NUMERIC)) {
    SQFloat x = sq_tofloat(a), y = sq_tofloat(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (a._type == OT_STRING && b._type == OT_STRING) {
    SQString* x = _string(a);
    SQString* y = _string(b);
    // The common length is compared first and a tie goes to the shorter string: for "ab" and "abc"
    // n is 2, the bytes match and the result is -1.
    SQInteger n = x->_len < y->_len ? x->_len : y->_len;
    int c = memcmp(x->_val, y->_val, (size_t)n);
    if (c == 0) return x->_len < y->_len ? -1 : (x->_len > y->_len ? 1 : 0);
    return c < 0 ? -1 : 1;
  }
  SQObjectPtr res;
  SQObject args[1] = {b};
  // Only the left operand's _cmp is used. It runs before the same-type case, and two tables
  // without one end in the error at the bottom.
  if ((a._type == OT_INSTANCE || a._type == OT_TABLE || a._type == OT_USERDATA) &&
      CallMetaMethod(a, MT_CMP, args, 1, res)) {
    if (res._type == OT_INTEGER) return _integer(res);
    // The sign is taken from the float itself, as converting 0.5 to an integer would turn
    // "greater" into "equal".
    if (res._type == OT_FLOAT) return _float(res) < 0 ? -1 : (_float(res) > 0 ? 1 : 0);
    Raise("_cmp must return an integer");
  }
  // Null equals null, and false sorts before true.
  if (a._type == b._type && (a._type == OT_NULL || a._type == OT_BOOL)) {
    SQInteger x = _integer(a), y = _integer(b);
    if (a._type == OT_NULL || x == y) return 0;
    return x < y ? -1 : 1;
  }
  Raise("comparison between '%s' and '%s'", sq_type_name(a._type), sq_type_name(b._type));
}

bool SQVM::Compare(SQCmpOp op, const SQObject& a, const SQObject& b) {
  // Floats and mixed pairs stay out of Compare3, whose 0 for NaN would make <= and >= true. Two
  // integers do go there, since large ones could round to the same float.
  if ((a._type & SQOBJECT_NUMERIC) && (b._type & SQOBJECT_NUMERIC) &&
      !(a._type == OT_INTEGER && b._type == OT_INTEGER)) {
    // NaN makes every ordered comparison false.
    SQFloat x = sq_tofloat(a), y = sq_tofloat(b);
    switch (op) {
      case CMP_LT: return x < y;
      case CMP_LE: return x <= y;
      case CMP_GT: return x > y;
      case CMP_GE: return x >= y;
    }
  }
  SQInteger c = Compare3(a, b);
  switch (op) {
    case CMP_LT: return c < 0;
    case CMP_LE: return c <= 0;
    case CMP_GT: return c > 0;
    case CMP_GE: return c >= 0;
  }
  return false;
}

bool SQVM::IsEqual(const SQObject& a, const SQObject& b) {
  if (a._type == b._type) return sq_rawequal(a, b);
  // Numbers of different types compare by value, so 1 equals 1.0. Other mixed types are unequal,
  // and _cmp plays no part.
  if ((a._type & SQOBJECT_NUMERIC) && (b._type & SQOBJECT_NUMERIC)) return sq_tofloat(a) == sq_tofloat(b);
  return false;
}

namespace {
// Decimal text of an integer, as "%d" writes it; returns the length.
int format_integer(SQInteger v, char* out) {
  char digits[16];
  int n = 0;
  // The magnitude is held unsigned, because the lowest integer has no positive counterpart.
  uint32_t u = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
  // Digits come out lowest first and are reversed below: -42 collects '2', '4' and is written as
  // "-42". Testing at the end gives zero its one digit.
  do {
    digits[n++] = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  int len = 0;
  if (v < 0) out[len++] = '-';
  while (n) out[len++] = digits[--n];
  out[len] = 0;
  return len;
}
}  // namespace

void SQVM::ToString(const SQObject& o, SQObjectPtr& dest) {
  char buf[64];
  switch (o._type) {
    case OT_STRING: dest = o; return;
    case OT_INTEGER: format_integer(_integer(o), buf); break;
    // "%g" keeps six significant digits and drops trailing zeros, so 3.0 becomes "3" and reads
    // like an integer.
    case OT_FLOAT: snprintf(buf, sizeof buf, "%g", (double)_float(o)); break;
    case OT_BOOL: snprintf(buf, sizeof buf, "%s", _integer(o) ? "true" : "false"); break;
    case OT_NULL: snprintf(buf, sizeof buf, "null"); break;
    case OT_INSTANCE:
    case OT_TABLE:
    case OT_USERDATA: {
      SQObjectPtr res;
      // Without a _tostring these types fall through to the text with type name and address.
      if (CallMetaMethod(o, MT_TOSTRING, nullptr, 0, res)) {
        if (res._type != OT_STRING) Raise("_tostring must return a string");
        dest = std::move(res);
        return;
      }
    }
      [[fallthrough]];
    default: snprintf(buf, sizeof buf, "(%s : %p)", sq_type_name(o._type), (void*)_rawval(o)); break;
  }
  dest = _ss->Str(buf);
}

namespace {
// The text of one operand of a concatenation; numbers are formatted in place
// instead of becoming strings of their own.
struct ConcatPart {
  char num[32];
  // May point into this part's own num, so a part must stay where it is once filled.
  const char* text;
  SQInteger len;
  // Keeps a string made by ToString alive until its bytes have been copied.
  SQObjectPtr holder;
};
}  // namespace

void SQVM::Concat(const SQObject& a, const SQObject& b, SQObjectPtr& dest) {
  ConcatPart parts[2];
  const SQObject* ops[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    ConcatPart& p = parts[i];
    const SQObject& o = *ops[i];
    if (o._type == OT_STRING) {
      p.text = _string(o)->_val;
      p.len = _string(o)->_len;
    } else if (o._type == OT_INTEGER) {
      p.len = format_integer(_integer(o), p.num);
      p.text = p.num;
    } else {
      ToString(o, p.holder);
      p.text = _string(p.holder)->_val;
      p.len = _string(p.holder)->_len;
    }
  }
  // Added in 64 bits, so that the sum cannot overflow before it is compared with the limit.
  if ((int64_t)parts[0].len + parts[1].len > kSQMaxStringLength) Raise("string too long");
  // The text is written once, straight into the new string's own block.
  SQString* s = _ss->_strings.Reserve(parts[0].len + parts[1].len);
  memcpy(s->_val, parts[0].text, (size_t)parts[0].len);
  memcpy(s->_val + parts[0].len, parts[1].text, (size_t)parts[1].len);
  // Interning follows the copying because it needs the finished text, and dest takes the string it
  // returns, not s. Writing dest last also lets it be one of the operands.
  dest = SQObjectPtr(OT_STRING, _ss->_strings.Intern(s));
}

// What _typeof returns is used as it is, even when it is not a string.
void SQVM::TypeOf(const SQObject& o, SQObjectPtr& dest) {
  if (o._type == OT_INSTANCE || o._type == OT_TABLE || o._type == OT_USERDATA) {
    SQObjectPtr res;
    if (CallMetaMethod(o, MT_TYPEOF, nullptr, 0, res)) {
      dest = std::move(res);
      return;
    }
  }
  dest = _ss->Str(sq_type_name(o._type));
}

// Only copies of tables and instances go on to _cloned. Arrays and closures return at once, and
// the default case hands back the same value, which for a generator or thread means the same
// object.
void SQVM::Clone(const SQObject& o, SQObjectPtr& dest) {
  SQObjectPtr res;
  switch (o._type) {
    case OT_TABLE: res = SQObjectPtr(OT_TABLE, _table(o)->Clone()); break;
    case OT_ARRAY: dest = SQObjectPtr(OT_ARRAY, _array(o)->Clone()); return;
    case OT_INSTANCE: res = SQObjectPtr(OT_INSTANCE, _instance(o)->Clone()); break;
    case OT_CLOSURE: dest = SQObjectPtr(OT_CLOSURE, _closure(o)->Clone()); return;
    case OT_NATIVECLOSURE: dest = SQObjectPtr(OT_NATIVECLOSURE, _nativeclosure(o)->Clone()); return;
    case OT_USERDATA:
    case OT_CLASS: Raise("cannot clone %s", sq_type_name(o._type));
    default: dest = o; return;
  }
  SQObjectPtr ignored;
  SQObject args[1] = {o};
  // The copy is `this` and the original is the argument. The handler's return value is dropped,
  // and an error in it leaves dest untouched.
  CallMetaMethod(res, MT_CLONED, args, 1, ignored);
  dest = std::move(res);
}

bool SQVM::ForeachNext(const SQObject& container, SQObjectPtr& state, SQObjectPtr& key, SQObjectPtr& val) {
  // Any state that is not an integer, such as null, starts the iteration at position 0.
  SQInteger pos = state._type == OT_INTEGER ? _integer(state) : 0;
  switch (container._type) {
    case OT_TABLE: {
      SQTable* t = _table(container);
      SQInteger n = t->Next(pos);
      if (n < 0) return false;
      key = t->_nodes[(size_t)n].key;
      val = sq_slot_value(t->_nodes[(size_t)n].val);
      // The state is the position to search from next, not a count: with entries in nodes 0 and 3
      // it becomes 1, then 4.
      state = SQObjectPtr(n + 1);
      return true;
    }
    case OT_ARRAY: {
      SQArray* a = _array(container);
      // The size is read afresh at each step, so elements appended during the loop are visited
      // too.
      if (pos >= a->Size()) return false;
      key = SQObjectPtr(pos);
      val = sq_slot_value(a->_values[(size_t)pos]);
      state = SQObjectPtr(pos + 1);
      return true;
    }
    case OT_STRING: {
      SQString* s = _string(container);
      if (pos >= s->_len) return false;
      key = SQObjectPtr(pos);
      val = SQObjectPtr((SQInteger)(signed char)s->_val[pos]);
      state = SQObjectPtr(pos + 1);
      return true;
    }
    case OT_INSTANCE:
    case OT_USERDATA: {
      SQObjectPtr fn;
      if (GetMetaMethod(container, MT_NEXTI, fn)) {
        // _nexti receives the previous index, or the initial state on the first step, and returns
        // the next one; null ends the loop.
        SQObject args[2] = {container, state};
        SQObjectPtr next;
        CallValues(fn, args, 2, next);
        if (next._type == OT_NULL) return false;
        SQObjectPtr v;
        // The value comes from a full lookup, so _get may supply it, and an index that leads
        // nowhere raises.
        GetOrRaise(container, next, v);
        key = next;
        val = v;
        state = next;
        return true;
      }
      // Userdata has no members to fall back on, while an instance without _nexti is walked
      // through its class.
      if (container._type == OT_USERDATA) break;
    }
      [[fallthrough]];
    case OT_CLASS: {
      SQClass* c = container._type == OT_CLASS ? _class(container) : _instance(container)->_class;
      if (!c || !c->_members) return false;
      SQInteger n = c->_members->Next(pos);
      if (n < 0) return false;
      key = c->_members->_nodes[(size_t)n].key;
      SQObjectPtr v;
      // Names come from the class but values from the container, so an instance shows its own
      // fields. The raw read keeps _get out of it.
      Get(container, key, v, true);
      val = v;
      state = SQObjectPtr(n + 1);
      return true;
    }
    default: break;
  }
  Raise("cannot iterate %s", sq_type_name(container._type));
}

SQObjectPtr SQVM::NewClass(SQClass* base, const SQObject& attrs) {
  SQClass* c = SQClass::Create(_ss, base);
  // Holds the new class from the start, so it stays alive while _inherited runs.
  SQObjectPtr co(OT_CLASS, c);
  if (attrs._type != OT_NULL) c->_attributes = attrs;
  // The base's _inherited runs with the new class as `this` and the attributes as its argument,
  // after those have been stored. If it fails, SQRaise leaves this function and no class is
  // returned.
  if (base && base->_metamethods[MT_INHERITED]._type != OT_NULL) {
    SQObject args[2] = {co, attrs};
    SQObjectPtr ignored;
    SQObjectPtr fn = base->_metamethods[MT_INHERITED];
    CallValues(fn, args, 2, ignored);
  }
  return co;
}
