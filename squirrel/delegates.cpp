// Default delegates: the methods every value of a type answers to
// (`[1,2].len()`, `"ab".toupper()`, `f.call(x)`, ...).
#include "baselib.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace {

// Index 1 is the value the method was called on, and its explicit arguments start at 2. The result
// refers to the live stack slot, so methods that run script callbacks first copy what they need
// into an SQObjectPtr.
SQObjectPtr& arg(HSQUIRRELVM v, SQInteger i) { return v->_stack[(size_t)(v->_stackbase + i - 1)]; }
// The count includes `this`: x.f(a) gives 2, so `nargs(v) > 1` asks whether a first explicit
// argument was passed.
SQInteger nargs(HSQUIRRELVM v) { return v->_top - v->_stackbase; }
// Returning 1 tells the VM that the value on top of the stack is the result. Returning 0 means no
// result, and SQ_ERROR reports a failure.
SQInteger ret(HSQUIRRELVM v, SQObjectPtr&& o) {
  v->Push(std::move(o));
  return 1;
}
SQInteger ret(HSQUIRRELVM v, const SQObject& o) {
  v->Push(o);
  return 1;
}

// ---- shared by several types ----

SQInteger d_weakref(HSQUIRRELVM v) {
  sq_weakref(v, 1);
  return 1;
}
SQInteger d_tostring(HSQUIRRELVM v) {
  SQObjectPtr s;
  v->ToString(arg(v, 1), s);
  return ret(v, std::move(s));
}
SQInteger d_len(HSQUIRRELVM v) {
  sq_pushinteger(v, sq_getsize(v, 1));
  return 1;
}
// Shares its lookup with d_rawin; the difference is that a missing key raises an index error here
// and gives false there.
SQInteger d_rawget(HSQUIRRELVM v) {
  SQObjectPtr r;
  if (!v->Get(arg(v, 1), arg(v, 2), r, true)) v->RaiseIndexError(arg(v, 2));
  return ret(v, std::move(r));
}
SQInteger d_rawset(HSQUIRRELVM v) {
  // The key must be pushed before the value because sq_rawset takes both from the top of the
  // stack. They are copies of the arguments, so index 1 still names the container, which is then
  // pushed as the result.
  sq_push(v, 2);
  sq_push(v, 3);
  if (SQ_FAILED(sq_rawset(v, 1))) return SQ_ERROR;
  sq_push(v, 1);
  return 1;
}
SQInteger d_rawin(HSQUIRRELVM v) {
  SQObjectPtr r;
  return ret(v, SQObjectPtr(v->Get(arg(v, 1), arg(v, 2), r, true)));
}

// ---- numbers ----

SQInteger n_tofloat(HSQUIRRELVM v) {
  const SQObject& o = arg(v, 1);
  // A bool is read through its integer payload instead of going through sq_tofloat, so true
  // becomes 1.0.
  return ret(v, SQObjectPtr(o._type == OT_BOOL ? (SQFloat)_integer(o) : sq_tofloat(o)));
}
SQInteger n_tointeger(HSQUIRRELVM v) {
  const SQObject& o = arg(v, 1);
  return ret(v, SQObjectPtr(o._type == OT_BOOL ? _integer(o) : sq_tointeger(o)));
}
SQInteger n_tochar(HSQUIRRELVM v) {
  const SQObject& o = arg(v, 1);
  // The cast keeps just the low byte, so 321 (256 + 65) gives "A". The explicit length of 1 below
  // means that 0 still produces a one-character string.
  char c = (char)(o._type == OT_BOOL ? _integer(o) : sq_tointeger(o));
  return ret(v, v->_ss->Str(&c, 1));
}

// Each row holds a name, a function, a parameter count and a type mask, and a null name ends the
// table. The count includes `this`: 2 means exactly one explicit argument, while -2 means at least
// one. The functions read arguments by type without rechecking them, so a mask must stay in step
// with its function. A null mask skips the type check.
const SQRegFunction kNumber[] = {{"tofloat", n_tofloat, 1, "n|b"},     {"tostring", d_tostring, 1, nullptr},
                                 {"tointeger", n_tointeger, 1, "n|b"}, {"tochar", n_tochar, 1, "n|b"},
                                 {"weakref", d_weakref, 1, nullptr},   {nullptr, nullptr, 0, nullptr}};

// ---- strings ----

SQString* str(HSQUIRRELVM v) { return _string(arg(v, 1)); }

SQInteger s_tointeger(HSQUIRRELVM v) {
  SQInteger base = 10;
  if (nargs(v) > 1) sq_getinteger(v, 2, &base);
  char* end;
  const char* s = str(v)->_val;
  long long r = strtoll(s, &end, (int)base);
  // strtoll leaves end at s when it finds no number, and the script then gets null. Trailing text
  // is ignored, so "12ab" gives 12.
  if (end == s) return ret(v, SQObjectPtr());
  return ret(v, SQObjectPtr((SQInteger)(uint32_t)r));
}
SQInteger s_tofloat(HSQUIRRELVM v) {
  char* end;
  const char* s = str(v)->_val;
  float f = strtof(s, &end);
  // As in s_tointeger, text that does not start with a number gives null, while "1.5x" gives 1.5.
  if (end == s) return ret(v, SQObjectPtr());
  return ret(v, SQObjectPtr(f));
}
// Resolves slice bounds where negative values count from the end.
bool slice_bounds(HSQUIRRELVM v, SQInteger len, SQInteger& start, SQInteger& end) {
  // The defaults cover the whole sequence, and a negative bound then has len added once. For
  // length 5, slice(-3, -1) becomes 2 and 4. A start of -6 is still negative after the adjustment
  // and is refused. On success 0 <= start <= end <= len holds, so callers can use e - s as a
  // length; equal bounds give an empty slice.
  start = 0;
  end = len;
  sq_getinteger(v, 2, &start);
  if (nargs(v) > 2) sq_getinteger(v, 3, &end);
  if (start < 0) start += len;
  if (end < 0) end += len;
  return !(start < 0 || end < start || end > len);
}
SQInteger s_slice(HSQUIRRELVM v) {
  SQInteger s, e;
  if (!slice_bounds(v, str(v)->_len, s, e)) return sq_throwerror(v, "slice out of range");
  return ret(v, v->_ss->Str(str(v)->_val + s, e - s));
}
SQInteger s_find(HSQUIRRELVM v) {
  SQInteger start = 0;
  if (nargs(v) > 2) sq_getinteger(v, 3, &start);
  SQString* s = str(v);
  SQString* sub = _string(arg(v, 2));
  // A start outside the string gives null, not an error. A start equal to the length is allowed,
  // and there only an empty substring can match.
  if (start < 0 || start > s->_len) return ret(v, SQObjectPtr());
  // The bound on i keeps memcmp inside the string. For "abcabc".find("c", 3), positions 3 and 4
  // fail and 5 is returned. An empty substring matches at start.
  for (SQInteger i = start; i + sub->_len <= s->_len; ++i)
    if (memcmp(s->_val + i, sub->_val, (size_t)sub->_len) == 0) return ret(v, SQObjectPtr(i));
  return ret(v, SQObjectPtr());
}
SQInteger s_case(HSQUIRRELVM v, bool upper) {
  SQString* s = str(v);
  std::string r(s->_val, (size_t)s->_len);
  // The cast to unsigned char is needed because toupper and tolower are undefined for negative
  // char values other than EOF. The work is done on a copy, so the original string keeps its text.
  for (char& c : r) c = (char)(upper ? toupper((unsigned char)c) : tolower((unsigned char)c));
  return ret(v, v->_ss->Str(r.data(), (SQInteger)r.size()));
}
SQInteger s_tolower(HSQUIRRELVM v) { return s_case(v, false); }
SQInteger s_toupper(HSQUIRRELVM v) { return s_case(v, true); }

const SQRegFunction kString[] = {{"len", d_len, 1, "s"},
                                 {"tointeger", s_tointeger, -1, "sn"},
                                 {"tofloat", s_tofloat, 1, "s"},
                                 {"tostring", d_tostring, 1, nullptr},
                                 {"slice", s_slice, -2, "snn"},
                                 {"find", s_find, -2, "ssn"},
                                 {"tolower", s_tolower, 1, "s"},
                                 {"toupper", s_toupper, 1, "s"},
                                 {"weakref", d_weakref, 1, nullptr},
                                 {nullptr, nullptr, 0, nullptr}};

// ---- tables ----

SQTable* tbl(HSQUIRRELVM v) { return _table(arg(v, 1)); }

// Passing SQTrue makes sq_rawdeleteslot push the removed value, which becomes the result.
SQInteger t_rawdelete(HSQUIRRELVM v) {
  sq_push(v, 2);
  if (SQ_FAILED(sq_rawdeleteslot(v, 1, SQTrue))) return SQ_ERROR;
  return 1;
}
SQInteger t_clear(HSQUIRRELVM v) {
  tbl(v)->Clear();
  return ret(v, arg(v, 1));
}
// The new delegate is pushed for sq_setdelegate to consume, and the table itself is returned so
// that calls can be chained.
SQInteger t_setdelegate(HSQUIRRELVM v) {
  sq_push(v, 2);
  if (SQ_FAILED(sq_setdelegate(v, 1))) return SQ_ERROR;
  return ret(v, arg(v, 1));
}
SQInteger t_getdelegate(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getdelegate(v, 1)) ? 1 : SQ_ERROR; }
SQInteger t_filter(HSQUIRRELVM v) {
  // These copies hold the table and the callback while script code runs.
  SQObjectPtr self = arg(v, 1), fn = arg(v, 2);
  SQTable* src = _table(self);
  SQObjectPtr out(OT_TABLE, SQTable::Create(v->_ss));
  // The loop works by index and reads the size again on each pass because the callback may change
  // the table, which would invalidate an iterator.
  for (size_t i = 0; i < src->_nodes.size(); ++i) {
    if (src->_nodes[i].key._type == OT_NULL) continue;
    // Key and value are copied before the call for the same reason: the node may be gone or moved
    // when the callback returns.
    SQObjectPtr k = src->_nodes[i].key, val = src->_nodes[i].val, r;
    // The callback receives (key, value) with the table as `this`. It sees the sq_slot_value form,
    // while the output table gets the stored value unchanged.
    sq_call_values(v, fn, {self, k, sq_slot_value(val)}, r);
    if (!sq_isfalse(r)) _table(out)->NewSlot(k, val);
  }
  return ret(v, std::move(out));
}
// Both variants walk the nodes in the same order and skip those with a null key, so for an
// unchanged table keys()[i] belongs to values()[i].
SQInteger t_keys_or_values(HSQUIRRELVM v, bool keys) {
  SQTable* t = tbl(v);
  SQArray* a = SQArray::Create(v->_ss, 0);
  SQObjectPtr ao(OT_ARRAY, a);
  for (const SQTable::Node& n : t->_nodes)
    if (n.key._type != OT_NULL) a->Append(keys ? n.key : n.val);
  return ret(v, std::move(ao));
}
SQInteger t_keys(HSQUIRRELVM v) { return t_keys_or_values(v, true); }
SQInteger t_values(HSQUIRRELVM v) { return t_keys_or_values(v, false); }

const SQRegFunction kTable[] = {{"len", d_len, 1, "t"},
                                {"rawget", d_rawget, 2, "t"},
                                {"rawset", d_rawset, 3, "t"},
                                {"rawdelete", t_rawdelete, 2, "t"},
                                {"rawin", d_rawin, 2, "t"},
                                {"weakref", d_weakref, 1, nullptr},
                                {"tostring", d_tostring, 1, nullptr},
                                {"clear", t_clear, 1, "t"},
                                {"setdelegate", t_setdelegate, 2, "tt|o"},
                                {"getdelegate", t_getdelegate, 1, "t"},
                                {"filter", t_filter, 2, "tc"},
                                {"keys", t_keys, 1, "t"},
                                {"values", t_values, 1, "t"},
                                {nullptr, nullptr, 0, nullptr}};

// ---- arrays ----

SQArray* arr(HSQUIRRELVM v) { return _array(arg(v, 1)); }

SQInteger a_append(HSQUIRRELVM v) {
  arr(v)->Append(arg(v, 2));
  return ret(v, arg(v, 1));
}
SQInteger a_extend(HSQUIRRELVM v) {
  SQObjectPtr other = arg(v, 2);
  // The elements are copied first because the argument may be the array itself. Appending while
  // iterating over the same vector would invalidate the iterators; with the copy, [1,2] extended
  // by itself ends as [1,2,1,2].
  std::vector<SQObjectPtr> copy = _array(other)->_values;
  for (SQObjectPtr& o : copy) arr(v)->Append(o);
  return ret(v, arg(v, 1));
}
SQInteger a_pop(HSQUIRRELVM v) {
  SQArray* a = arr(v);
  if (a->_values.empty()) return sq_throwerror(v, "pop on a empty array");
  // The value is taken out before pop_back destroys its slot.
  SQObjectPtr last(sq_slot_value(a->_values.back()));
  a->_values.pop_back();
  return ret(v, std::move(last));
}
SQInteger a_top(HSQUIRRELVM v) {
  SQArray* a = arr(v);
  if (a->_values.empty()) return sq_throwerror(v, "top() on a empty array");
  return ret(v, SQObjectPtr(sq_slot_value(a->_values.back())));
}
SQInteger a_insert(HSQUIRRELVM v) {
  SQInteger idx;
  sq_getinteger(v, 2, &idx);
  SQArray* a = arr(v);
  // An index equal to the size is accepted and appends. Inserting 2 at index 1 of [1,3] gives
  // [1,2,3].
  if (idx < 0 || idx > a->Size()) return sq_throwerror(v, "index out of range");
  a->_values.insert(a->_values.begin() + idx, arg(v, 3));
  return ret(v, arg(v, 1));
}
SQInteger a_remove(HSQUIRRELVM v) {
  SQInteger idx;
  sq_getinteger(v, 2, &idx);
  SQArray* a = arr(v);
  // Here an index equal to the size is refused, unlike in a_insert, since there is no element to
  // remove.
  if (idx < 0 || idx >= a->Size()) return sq_throwerror(v, "index out of range");
  SQObjectPtr old(sq_slot_value(a->_values[(size_t)idx]));
  a->_values.erase(a->_values.begin() + idx);
  return ret(v, std::move(old));
}
SQInteger a_resize(HSQUIRRELVM v) {
  SQInteger n;
  sq_getinteger(v, 2, &n);
  if (n < 0) return sq_throwerror(v, "negative size");
  // The limit is checked before resize so that a huge request becomes a script error instead of an
  // allocation attempt.
  if (n > kSQMaxArrayRequest) return sq_throwerror(v, "array size too big");
  SQArray* a = arr(v);
  SQObjectPtr fill;
  if (nargs(v) > 2) fill = arg(v, 3);
  SQInteger old = a->Size();
  a->_values.resize((size_t)n);
  // Only new slots get the fill value, which is null when no third argument was given. Growing
  // from 2 to 4 writes indexes 2 and 3; when shrinking, the loop does not run.
  for (SQInteger i = old; i < n; ++i) a->_values[(size_t)i] = fill;
  return ret(v, arg(v, 1));
}

// Merge sort over raw values: bounded even with an inconsistent comparator.
void merge_sort(HSQUIRRELVM v, std::vector<SQObject>& a, const SQObjectPtr& cmp) {
  // With no comparator the VM's own ordering decides. Otherwise cmp(x, y) is called with the root
  // table as `this`, a negative number means x comes first, and a result that is not a number is
  // an error.
  auto less = [&](const SQObject& x, const SQObject& y) {
    if (cmp._type == OT_NULL) return v->Compare3(x, y) < 0;
    SQObjectPtr r;
    sq_call_values(v, cmp, {v->_roottable, x, y}, r);
    if (r._type != OT_INTEGER && r._type != OT_FLOAT) v->Raise("compare func failed");
    return sq_tointeger(r) < 0;
  };
  std::vector<SQObject> tmp(a.size());
  size_t n = a.size();
  // Sorted runs of 1, 2, 4 and so on are merged in pairs, so the number of passes depends on the
  // size and not on what the comparator answers. Five elements take three passes, with widths 1, 2
  // and 4.
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      // Both ends are clamped to n for an incomplete last pair. With n = 5, width 1 and lo = 4,
      // mid and hi are both 5, so the lone element is copied across unchanged.
      size_t mid = lo + width < n ? lo + width : n;
      size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      // The right element is taken only if it is strictly less than the left one, so equal
      // elements keep their order. The two loops after the merge copy what remains of the run that
      // was not used up.
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) tmp[k++] = less(a[j], a[i]) ? a[j++] : a[i++];
      while (i < mid) tmp[k++] = a[i++];
      while (j < hi) tmp[k++] = a[j++];
    }
    // The pass wrote its output to tmp, so the swap makes it the input of the next pass and, after
    // the last one, the result in a.
    a.swap(tmp);
  }
}
SQInteger a_sort(HSQUIRRELVM v) {
  SQObjectPtr self = arg(v, 1);
  SQObjectPtr cmp;
  if (nargs(v) > 1) cmp = arg(v, 2);
  // The held copy keeps every element alive while the comparator runs.
  std::vector<SQObjectPtr> hold = _array(self)->_values;
  // Plain SQObject copies let the merge move values without touching reference counts. They own
  // nothing, so hold must outlive them.
  std::vector<SQObject> raw(hold.begin(), hold.end());
  merge_sort(v, raw, cmp);
  std::vector<SQObjectPtr> sorted;
  sorted.reserve(raw.size());
  for (const SQObject& o : raw) sorted.emplace_back(o);
  // The result goes in only after the sort has finished, so an exception from the comparator
  // leaves the sorted order unapplied. Changes the comparator itself made to the array are
  // replaced by the sorted snapshot.
  _array(self)->_values.swap(sorted);
  return ret(v, self);
}
SQInteger a_reverse(HSQUIRRELVM v) {
  sq_arrayreverse(v, 1);
  return ret(v, arg(v, 1));
}
SQInteger a_slice(HSQUIRRELVM v) {
  SQInteger s, e;
  SQArray* a = arr(v);
  if (!slice_bounds(v, a->Size(), s, e)) return sq_throwerror(v, "slice out of range");
  SQArray* r = SQArray::Create(v->_ss, 0);
  SQObjectPtr ro(OT_ARRAY, r);
  // The copied range is half-open and shallow: for bounds 1 and 3 the new array gets elements 1
  // and 2, sharing the objects they refer to.
  r->_values.assign(a->_values.begin() + s, a->_values.begin() + e);
  return ret(v, std::move(ro));
}
SQInteger a_clear(HSQUIRRELVM v) {
  arr(v)->_values.clear();
  return ret(v, arg(v, 1));
}
// Calls fn(value[, index[, array]]) with as many arguments as it takes.
void call_item(HSQUIRRELVM v, const SQObjectPtr& fn, const SQObjectPtr& self, SQInteger i, SQObjectPtr& r) {
  SQObjectPtr val;
  _array(self)->Get(i, val);
  SQInteger np = 2;
  // np counts `this`, so a script function declared with one parameter has np = 2 and gets just
  // the value. Three adds the index, and four or more adds the array. Functions with variable
  // arguments get the full set, while native closures keep the default of 2.
  if (fn._type == OT_CLOSURE) np = _closure(fn)->Proto()->_varparams ? 4 : _closure(fn)->Proto()->_nparams;
  if (np >= 4)
    sq_call_values(v, fn, {v->_roottable, val, SQObjectPtr(i), self}, r);
  else if (np == 3)
    sq_call_values(v, fn, {v->_roottable, val, SQObjectPtr(i)}, r);
  else
    sq_call_values(v, fn, {v->_roottable, val}, r);
}
SQInteger a_map(HSQUIRRELVM v) {
  SQObjectPtr self = arg(v, 1), fn = arg(v, 2);
  SQArray* out = SQArray::Create(v->_ss, 0);
  SQObjectPtr oo(OT_ARRAY, out);
  // The size is read again on each pass because the callback may grow or shrink the array. Results
  // go to a separate array, so self is not changed by the mapping.
  for (SQInteger i = 0; i < _array(self)->Size(); ++i) {
    SQObjectPtr r;
    call_item(v, fn, self, i, r);
    out->Append(r);
  }
  return ret(v, std::move(oo));
}
SQInteger a_apply(HSQUIRRELVM v) {
  SQObjectPtr self = arg(v, 1), fn = arg(v, 2);
  for (SQInteger i = 0; i < _array(self)->Size(); ++i) {
    SQObjectPtr r;
    call_item(v, fn, self, i, r);
    // Each result is stored before the next call, so a callback that takes the array as its third
    // argument sees the elements already replaced.
    _array(self)->Set(i, r);
  }
  return ret(v, self);
}
SQInteger a_reduce(HSQUIRRELVM v) {
  SQObjectPtr self = arg(v, 1), fn = arg(v, 2);
  SQArray* a = _array(self);
  SQInteger i = 0;
  SQObjectPtr acc;
  // Without a start value the first element becomes the accumulator and the loop begins at 1.
  // Summing [1,2,3] goes 1, 3, 6; with a start value of 10 it goes 10, 11, 13, 16. An empty array
  // gives null, or the start value if there is one.
  if (nargs(v) > 2) {
    acc = arg(v, 3);
  } else {
    if (a->Size() == 0) return ret(v, SQObjectPtr());
    acc = sq_slot_value(a->_values[0]);
    i = 1;
  }
  for (; i < a->Size(); ++i) {
    // The element is copied out because the callback may resize the array and invalidate a
    // reference into it.
    SQObjectPtr cur(sq_slot_value(a->_values[(size_t)i])), r;
    sq_call_values(v, fn, {v->_roottable, acc, cur}, r);
    acc = r;
  }
  return ret(v, std::move(acc));
}
SQInteger a_filter(HSQUIRRELVM v) {
  SQObjectPtr self = arg(v, 1), fn = arg(v, 2);
  SQArray* out = SQArray::Create(v->_ss, 0);
  SQObjectPtr oo(OT_ARRAY, out);
  for (SQInteger i = 0; i < _array(self)->Size(); ++i) {
    SQObjectPtr val = _array(self)->_values[(size_t)i], r;
    // The argument order differs from map and apply: the callback gets (index, value), with the
    // array as `this` instead of the root table. The stored value, not its sq_slot_value form,
    // goes to the output.
    sq_call_values(v, fn, {self, SQObjectPtr(i), sq_slot_value(val)}, r);
    if (!sq_isfalse(r)) out->Append(val);
  }
  return ret(v, std::move(oo));
}
// Gives the index of the first equal element, or null if there is none.
SQInteger a_find(HSQUIRRELVM v) {
  SQArray* a = arr(v);
  for (SQInteger i = 0; i < a->Size(); ++i)
    if (v->IsEqual(sq_slot_value(a->_values[(size_t)i]), arg(v, 2))) return ret(v, SQObjectPtr(i));
  return ret(v, SQObjectPtr());
}

// "append" and "push" share one function. The counts make the comparator of "sort", the fill of
// "resize" and the start value of "reduce" optional.
const SQRegFunction kArray[] = {{"len", d_len, 1, "a"},
                                {"append", a_append, 2, "a"},
                                {"push", a_append, 2, "a"},
                                {"extend", a_extend, 2, "aa"},
                                {"pop", a_pop, 1, "a"},
                                {"top", a_top, 1, "a"},
                                {"insert", a_insert, 3, "an"},
                                {"remove", a_remove, 2, "an"},
                                {"resize", a_resize, -2, "an"},
                                {"sort", a_sort, -1, "ac"},
                                {"reverse", a_reverse, 1, "a"},
                                {"slice", a_slice, -1, "ann"},
                                {"weakref", d_weakref, 1, nullptr},
                                {"tostring", d_tostring, 1, nullptr},
                                {"clear", a_clear, 1, "a"},
                                {"map", a_map, 2, "ac"},
                                {"apply", a_apply, 2, "ac"},
                                {"reduce", a_reduce, -2, "ac"},
                                {"filter", a_filter, 2, "ac"},
                                {"find", a_find, 2, "a."},
                                {nullptr, nullptr, 0, nullptr}};

// ---- functions ----

SQInteger f_call(HSQUIRRELVM v) {
  // Arguments already sit as this, args...: call the function at index 1 with them.
  SQObjectPtr fn = arg(v, 1);
  SQObjectPtr r;
  // The call window starts one slot above the function and leaves it out of the count. For
  // f.call(ctx, 1), nargs is 3, so two values are passed: ctx as `this` and 1 as the argument.
  if (!v->CallReporting(fn, v->_stackbase + 1, nargs(v) - 1, r, true)) return SQ_ERROR;
  return ret(v, std::move(r));
}
SQInteger f_pcall(HSQUIRRELVM v) {
  SQObjectPtr fn = arg(v, 1);
  SQObjectPtr r;
  // Differs from f_call just in the last flag. A failed call still returns SQ_ERROR, so the error
  // reaches the calling script in both cases.
  if (!v->CallReporting(fn, v->_stackbase + 1, nargs(v) - 1, r, false)) return SQ_ERROR;
  return ret(v, std::move(r));
}
SQInteger acall_impl(HSQUIRRELVM v, bool raise) {
  SQObjectPtr fn = arg(v, 1), args = arg(v, 2);
  SQArray* a = _array(args);
  // The first element serves as `this`, so an empty array cannot describe a call.
  if (a->Size() < 1) return sq_throwerror(v, "the array must contain at least the 'this' parameter");
  SQObjectPtr r;
  bool ok;
  {
    // guard.top is the stack top before the pushes, which is where the first argument lands, so it
    // serves as the base of the call. The block ends the guard's life before ret pushes the
    // result.
    SQTopGuard guard(v);
    for (SQObjectPtr& o : a->_values) v->Push(o);
    ok = v->CallReporting(fn, guard.top, a->Size(), r, raise);
  }
  if (!ok) return SQ_ERROR;
  return ret(v, std::move(r));
}
SQInteger f_acall(HSQUIRRELVM v) { return acall_impl(v, true); }
SQInteger f_pacall(HSQUIRRELVM v) { return acall_impl(v, false); }
SQInteger f_bindenv(HSQUIRRELVM v) {
  sq_push(v, 2);
  // sq_bindenv takes the environment from the top and pushes a new closure bound to it, which is
  // the result; the original function is not rebound.
  if (SQ_FAILED(sq_bindenv(v, 1))) return SQ_ERROR;
  return 1;
}
SQInteger f_setroot(HSQUIRRELVM v) {
  sq_push(v, 2);
  // Success returns 0, so the script gets no value back.
  return SQ_SUCCEEDED(sq_setclosureroot(v, 1)) ? 0 : SQ_ERROR;
}
SQInteger f_getroot(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getclosureroot(v, 1)) ? 1 : SQ_ERROR; }
SQInteger f_getinfos(HSQUIRRELVM v) {
  SQObjectPtr fn = arg(v, 1);
  SQTable* t = SQTable::Create(v->_ss);
  SQObjectPtr to(OT_TABLE, t);
  SQSharedState* ss = v->_ss;
  if (fn._type == OT_CLOSURE) {
    SQClosure* c = _closure(fn);
    SQFunctionProto* p = c->Proto();
    t->NewSlot(ss->Str("native"), SQObjectPtr(false));
    t->NewSlot(ss->Str("name"), p->_name);
    t->NewSlot(ss->Str("src"), p->_sourcename);
    SQArray* params = SQArray::Create(ss, 0);
    SQObjectPtr po(OT_ARRAY, params);
    // Slots start as null and are filled by register number, so the names come out in parameter
    // order however _locals is arranged. Parameters are the locals that are live from instruction
    // 0 in a register below _nparams; slot 0 is `this`.
    params->_values.resize((size_t)p->_nparams);
    for (const SQLocalVarInfo& lv : p->_locals)
      if (lv.startOp == 0 && lv.reg < p->_nparams) params->_values[(size_t)lv.reg] = lv.name;
    t->NewSlot(ss->Str("parameters"), po);
    SQArray* defs = SQArray::Create(ss, 0);
    SQObjectPtr d(OT_ARRAY, defs);
    // Copies the default values from the closure, so changing the returned array does not alter
    // the function's defaults.
    defs->_values = c->_defaultparams;
    t->NewSlot(ss->Str("defparams"), d);
    t->NewSlot(ss->Str("varargs"), SQObjectPtr((SQInteger)(p->_varparams ? 1 : 0)));
  } else {
    // This cast relies on the "c" mask in kClosure, which admits script and native closures alone.
    SQNativeClosure* c = _nativeclosure(fn);
    t->NewSlot(ss->Str("native"), SQObjectPtr(true));
    t->NewSlot(ss->Str("name"), c->_name);
    t->NewSlot(ss->Str("paramscheck"), SQObjectPtr(c->_nparamscheck));
    SQArray* tc = SQArray::Create(ss, 0);
    SQObjectPtr tco(OT_ARRAY, tc);
    // One integer mask per checked parameter is passed on in its raw form.
    for (SQInteger m : c->_typecheck) tc->Append(SQObjectPtr(m));
    t->NewSlot(ss->Str("typecheck"), tco);
  }
  return ret(v, std::move(to));
}

const SQRegFunction kClosure[] = {
    {"call", f_call, -1, "c"},           {"pcall", f_pcall, -1, "c"},        {"acall", f_acall, 2, "ca"},
    {"pacall", f_pacall, 2, "ca"},       {"weakref", d_weakref, 1, nullptr}, {"tostring", d_tostring, 1, nullptr},
    {"bindenv", f_bindenv, 2, "cx|y|t"}, {"getinfos", f_getinfos, 1, "c"},   {"setroot", f_setroot, 2, "ct"},
    {"getroot", f_getroot, 1, "c"},      {nullptr, nullptr, 0, nullptr}};

// ---- classes and instances ----

SQInteger c_instance(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_createinstance(v, 1)) ? 1 : SQ_ERROR; }
SQInteger c_getattributes(HSQUIRRELVM v) {
  sq_push(v, 2);
  return SQ_SUCCEEDED(sq_getattributes(v, 1)) ? 1 : SQ_ERROR;
}
SQInteger c_setattributes(HSQUIRRELVM v) {
  // The order matters: sq_setattributes expects the value on top and the member key below it.
  sq_push(v, 2);
  sq_push(v, 3);
  return SQ_SUCCEEDED(sq_setattributes(v, 1)) ? 1 : SQ_ERROR;
}
SQInteger c_getbase(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getbase(v, 1)) ? 1 : SQ_ERROR; }
SQInteger newmember_impl(HSQUIRRELVM v, bool raw) {
  SQObjectPtr attrs;
  bool bstatic = false;
  // The optional arguments shift by one because nargs counts the class: newmember(key, value,
  // attrs) has nargs = 4, and a fifth argument marks the member static. Left out, they mean null
  // attributes and a non-static member.
  if (nargs(v) > 3) attrs = arg(v, 4);
  if (nargs(v) > 4) bstatic = !sq_isfalse(arg(v, 5));
  v->NewMember(_class(arg(v, 1)), arg(v, 2), arg(v, 3), attrs, bstatic, raw);
  return 0;
}
SQInteger c_newmember(HSQUIRRELVM v) { return newmember_impl(v, false); }
SQInteger c_rawnewmember(HSQUIRRELVM v) { return newmember_impl(v, true); }

// A count of -3 makes key and value mandatory for "newmember" and "rawnewmember" and leaves room
// for the optional arguments read in newmember_impl.
const SQRegFunction kClass[] = {{"instance", c_instance, 1, "y"},
                                {"getattributes", c_getattributes, 2, "y."},
                                {"setattributes", c_setattributes, 3, "y.."},
                                {"rawin", d_rawin, 2, "y"},
                                {"weakref", d_weakref, 1, nullptr},
                                {"tostring", d_tostring, 1, nullptr},
                                {"rawget", d_rawget, 2, "y"},
                                {"rawset", d_rawset, 3, "y"},
                                {"newmember", c_newmember, -3, "y"},
                                {"rawnewmember", c_rawnewmember, -3, "y"},
                                {"getbase", c_getbase, 1, "y"},
                                {nullptr, nullptr, 0, nullptr}};

SQInteger i_getclass(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getclass(v, 1)) ? 1 : SQ_ERROR; }

const SQRegFunction kInstance[] = {{"getclass", i_getclass, 1, "x"},   {"rawin", d_rawin, 2, "x"},
                                   {"weakref", d_weakref, 1, nullptr}, {"tostring", d_tostring, 1, nullptr},
                                   {"rawget", d_rawget, 2, "x"},       {"rawset", d_rawset, 3, "x"},
                                   {nullptr, nullptr, 0, nullptr}};

SQInteger w_ref(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getweakrefval(v, 1)) ? 1 : SQ_ERROR; }

const SQRegFunction kWeakref[] = {{"ref", w_ref, 1, "r"},
                                  {"weakref", d_weakref, 1, nullptr},
                                  {"tostring", d_tostring, 1, nullptr},
                                  {nullptr, nullptr, 0, nullptr}};

SQInteger g_getstatus(HSQUIRRELVM v) {
  static const char* const kStatus[] = {"suspended", "running", "dead"};
  // The cast has no check of its own and depends on the "g" mask. The generator's state indexes
  // kStatus directly, so the strings must stay in the order of the state values.
  SQGenerator* g = static_cast<SQGenerator*>(_refcounted(arg(v, 1)));
  sq_pushstring(v, kStatus[g->_state], -1);
  return 1;
}

const SQRegFunction kGenerator[] = {{"getstatus", g_getstatus, 1, "g"},
                                    {"weakref", d_weakref, 1, nullptr},
                                    {"tostring", d_tostring, 1, nullptr},
                                    {nullptr, nullptr, 0, nullptr}};

// Runs a thread for the caller v and gives v its result, or raises its error in v
// after the thread's own error handler, if it set one, has seen it.
// Threads run from threads nest on the C stack, so that depth is bounded.
template <class F>
SQInteger t_run(HSQUIRRELVM v, SQVM* t, bool propagate, F&& run) {
  SQSharedState* ss = v->_ss;
  // The counter sits in the shared state, so it covers nesting across threads, which a count kept
  // in one VM would miss.
  if (ss->_threadNesting >= SQVM::kMaxNestedCalls) return sq_throwerror(v, "stack overflow");
  // The destructor lowers the counter on each return below and also if run throws. The increment
  // follows directly, so the two stay paired.
  struct Nest {
    SQSharedState* ss;
    ~Nest() { --ss->_threadNesting; }
  } nest{ss};
  ++ss->_threadNesting;
  SQObjectPtr res;
  bool ok = run(res);
  // A suspended thread needs its stack to resume. One that finished or failed is cut down to slot
  // 0, which lets t_call start the same function again.
  if (!t->_suspended) t->Pop(t->_top - 1);  // keep only the thread function
  if (!ok) {
    // With propagate off, a failed run ends quietly and the caller gets no value.
    if (!propagate) return 0;
    // The thread keeps its error in its own VM, so it must be copied to v before SQ_ERROR makes v
    // report it.
    v->_lasterror = t->_lasterror;
    return SQ_ERROR;
  }
  v->Push(std::move(res));
  return 1;
}

SQInteger t_call(HSQUIRRELVM v) {
  SQVM* t = _thread(arg(v, 1));
  // A running or suspended thread cannot be started again, and slot 0 must hold the function to
  // run.
  if (sq_getvmstate(t) != SQ_VMSTATE_IDLE || t->_top < 1) return sq_throwerror(v, "wrong status");
  SQInteger nargs = sq_gettop(v) - 1;
  // Leftovers above the function are dropped, then the root table is pushed as `this` and the
  // arguments follow. For t.call(5, 6) the thread's stack becomes function, root table, 5, 6, and
  // the call starts at index 1 with three values.
  t->Pop(t->_top - 1);
  t->Push(t->_roottable);
  for (SQInteger i = 0; i < nargs; ++i) t->Push(arg(v, i + 2));
  SQObjectPtr fn = t->_stack[0];
  return t_run(v, t, true, [&](SQObjectPtr& res) { return t->Call(fn, 1, nargs + 1, res, true); });
}

SQInteger t_resume(HSQUIRRELVM v, bool raise) {
  SQVM* t = _thread(arg(v, 1));
  // Only a suspended thread has a point to continue from; an idle one must be started through
  // t_call.
  if (!t->_suspended) return sq_throwerror(v, "wrong status");
  SQInteger top = sq_gettop(v);
  bool propagate = true;
  if (raise) {
    // The thrown value and the flag are left in the thread for Resume to act on, so they must be
    // set before t_run. An optional third argument that is false keeps an uncaught error from
    // reaching the caller.
    t->_lasterror = arg(v, 2);
    t->_wakeupThrow = true;
    t->_wakeupValue.Null();
    if (top > 2) propagate = !sq_isfalse(arg(v, 3));
  } else {
    // The value passed to wakeup becomes the result of the suspend expression inside the thread,
    // or null when no argument is given.
    t->_wakeupValue = top > 1 ? SQObjectPtr(arg(v, 2)) : SQObjectPtr();
  }
  return t_run(v, t, propagate, [&](SQObjectPtr& res) { return t->Resume(res, true); });
}
SQInteger t_wakeup(HSQUIRRELVM v) { return t_resume(v, false); }
SQInteger t_wakeupthrow(HSQUIRRELVM v) { return t_resume(v, true); }

SQInteger t_getstatus(HSQUIRRELVM v) {
  static const char* const kStatus[] = {"idle", "running", "suspended"};
  // sq_getvmstate indexes kStatus directly, so the strings must follow the order of the SQ_VMSTATE
  // values.
  sq_pushstring(v, kStatus[sq_getvmstate(_thread(arg(v, 1)))], -1);
  return 1;
}

SQInteger t_getstackinfos(HSQUIRRELVM v) {
  SQInteger level;
  sq_getinteger(v, 2, &level);
  // The helper's return value is passed on as this method's own result count or error.
  return sq_push_stackinfos(v, _thread(arg(v, 1)), level);
}

// The minimum counts let "call" and "wakeup" run without arguments, while "wakeupthrow" must be
// given the value to throw.
const SQRegFunction kThread[] = {{"call", t_call, -1, "v"},
                                 {"wakeup", t_wakeup, -1, "v"},
                                 {"wakeupthrow", t_wakeupthrow, -2, "v"},
                                 {"getstatus", t_getstatus, 1, "v"},
                                 {"getstackinfos", t_getstackinfos, 2, "vn"},
                                 {"weakref", d_weakref, 1, nullptr},
                                 {"tostring", d_tostring, 1, nullptr},
                                 {nullptr, nullptr, 0, nullptr}};

}  // namespace

// The delegates are stored in the shared state, so VMs that share it use the same method tables.
// Registering a new method takes a row in the matching array, before its null terminator.
void sq_register_delegates(HSQUIRRELVM v) {
  SQSharedState* ss = v->_ss;
  ss->_numberDelegate = sq_make_delegate(v, kNumber);
  ss->_stringDelegate = sq_make_delegate(v, kString);
  ss->_tableDelegate = sq_make_delegate(v, kTable);
  ss->_arrayDelegate = sq_make_delegate(v, kArray);
  ss->_closureDelegate = sq_make_delegate(v, kClosure);
  ss->_classDelegate = sq_make_delegate(v, kClass);
  ss->_instanceDelegate = sq_make_delegate(v, kInstance);
  ss->_weakrefDelegate = sq_make_delegate(v, kWeakref);
  ss->_generatorDelegate = sq_make_delegate(v, kGenerator);
  ss->_threadDelegate = sq_make_delegate(v, kThread);
}
