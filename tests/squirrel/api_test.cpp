// The C API as the host uses it: stack effects of each call on success and on
// failure, references and hooks, and the error machinery around sq_call.
#include "sqrun.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One row of the stack table. The name also becomes part of the test's name, so it must be unique
// and made of letters, digits and underscores.
struct StackCase {
  const char* name;
  std::function<void(HSQUIRRELVM)> setup;  // pushes what the call consumes
  std::function<SQRESULT(HSQUIRRELVM)> call;
  SQRESULT result;
  int delta;  // top after the call minus top after setup
};

// Adds a native function to the root table.
void register_native(HSQUIRRELVM v, const char* name, SQFUNCTION fn) {
  sq_pushroottable(v);
  // With the key and then the closure pushed, the root table is at -3. sq_newslot takes both off,
  // and the last pop removes the table, so the stack ends as it began.
  sq_pushstring(v, name, -1);
  sq_newclosure(v, fn, 0);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
}

SQInteger native_one(HSQUIRRELVM v) {
  sq_pushinteger(v, 1);
  // A native function's return value counts its results: 1 returns the value on top of the stack,
  // 0 returns nothing.
  return 1;
}

// Its address serves as a type tag; the value is never read.
int g_some_tag;

// Leaves one value on top, the table { a = 1 }. The rows below count on that when they use -2 or
// -3 after pushing a key and a value.
void push_table_with_a(HSQUIRRELVM v) {
  sq_newtable(v);
  sq_pushstring(v, "a", -1);
  sq_pushinteger(v, 1);
  sq_newslot(v, -3, SQFalse);
}

// Pushes a generator yielding 1, 2, 3 and returning 4.
void push_counting_generator(HSQUIRRELVM v) {
  static const char kSource[] = "local function count() { yield 1; yield 2; yield 3; return 4; } return count();";
  // The length leaves out the literal's terminating zero. Calling count() runs none of its body:
  // it makes a generator that waits for the first resume.
  sq_compilebuffer(v, kSource, (SQInteger)sizeof(kSource) - 1, "gen", SQFalse);
  sq_pushroottable(v);
  sq_call(v, 1, SQTrue, SQFalse);
  // sq_call leaves the compiled function below its result. Removing it makes the generator the one
  // value this helper adds.
  sq_remove(v, -2);
}

// The rows record what the host has to clean up after each call. Failure is the reason for the
// table: some calls consume their operands even when they fail, such as sq_newslot and sq_get,
// while others leave them in place, such as sq_arrayappend and sq_setdelegate. A caller that
// assumes the wrong one leaks a slot or pops a value that isn't its own.
const StackCase kStackCases[] = {
    {"pushnull", [](HSQUIRRELVM) {},
     [](HSQUIRRELVM v) {
       sq_pushnull(v);
       return SQ_OK;
     },
     SQ_OK, 1},
    {"pushstring_len_minus1", [](HSQUIRRELVM) {},
     [](HSQUIRRELVM v) {
       sq_pushstring(v, "abc", -1);
       return SQ_OK;
     },
     SQ_OK, 1},
    {"newarray", [](HSQUIRRELVM) {},
     [](HSQUIRRELVM v) {
       sq_newarray(v, 3);
       return SQ_OK;
     },
     SQ_OK, 1},
    {"newuserdata", [](HSQUIRRELVM) {}, [](HSQUIRRELVM v) { return sq_newuserdata(v, 16) ? SQ_OK : SQ_ERROR; }, SQ_OK,
     1},
    {"newclosure_pops_freevars",
     [](HSQUIRRELVM v) {
       // Both free variables are consumed and one closure is pushed, so the top moves by 1 - 2 =
       // -1.
       sq_pushinteger(v, 1);
       sq_pushinteger(v, 2);
     },
     [](HSQUIRRELVM v) {
       sq_newclosure(v, native_one, 2);
       return SQ_OK;
     },
     SQ_OK, -1},
    {"newslot_pops_key_and_value",
     [](HSQUIRRELVM v) {
       sq_newtable(v);
       sq_pushstring(v, "k", -1);
       sq_pushinteger(v, 1);
     },
     [](HSQUIRRELVM v) { return sq_newslot(v, -3, SQFalse); }, SQ_OK, -2},
    {"newslot_on_array_fails",
     [](HSQUIRRELVM v) {
       // An array takes no new slots, but the key and the value are gone all the same, as on
       // success.
       sq_newarray(v, 0);
       sq_pushstring(v, "k", -1);
       sq_pushinteger(v, 1);
     },
     [](HSQUIRRELVM v) { return sq_newslot(v, -3, SQFalse); }, SQ_ERROR, -2},
    {"createslot_pops_key_and_value",
     [](HSQUIRRELVM v) {
       sq_newtable(v);
       sq_pushstring(v, "k", -1);
       sq_pushinteger(v, 1);
     },
     [](HSQUIRRELVM v) { return sq_createslot(v, -3); }, SQ_OK, -2},
    {"createslot_on_array_fails",
     [](HSQUIRRELVM v) {
       sq_newarray(v, 0);
       sq_pushstring(v, "k", -1);
       sq_pushinteger(v, 1);
     },
     [](HSQUIRRELVM v) { return sq_createslot(v, -3); }, SQ_ERROR, -2},
    {"resume_keeps_generator_pushes_yield", push_counting_generator,
     [](HSQUIRRELVM v) { return sq_resume(v, SQTrue, SQFalse); }, SQ_OK, 1},
    {"resume_without_retval", push_counting_generator, [](HSQUIRRELVM v) { return sq_resume(v, SQFalse, SQFalse); },
     SQ_OK, 0},
    {"resume_not_a_generator", [](HSQUIRRELVM v) { sq_pushinteger(v, 1); },
     [](HSQUIRRELVM v) { return sq_resume(v, SQTrue, SQFalse); }, SQ_ERROR, 0},
    {"get_hit_replaces_key",
     [](HSQUIRRELVM v) {
       // The key is popped and the value takes its place, for a difference of 0. On a miss nothing
       // replaces the key, which gives the -1 of the next row.
       push_table_with_a(v);
       sq_pushstring(v, "a", -1);
     },
     [](HSQUIRRELVM v) { return sq_get(v, -2); }, SQ_OK, 0},
    {"get_miss_pops_key",
     [](HSQUIRRELVM v) {
       push_table_with_a(v);
       sq_pushstring(v, "zz", -1);
     },
     [](HSQUIRRELVM v) { return sq_get(v, -2); }, SQ_ERROR, -1},
    {"get_array_index",
     [](HSQUIRRELVM v) {
       sq_newarray(v, 2);
       sq_pushinteger(v, 1);
     },
     [](HSQUIRRELVM v) { return sq_get(v, -2); }, SQ_OK, 0},
    {"get_on_integer_fails",
     [](HSQUIRRELVM v) {
       // Indexing a value that has no such member fails like a miss in a table: the key is popped
       // and the integer below stays.
       sq_pushinteger(v, 3);
       sq_pushstring(v, "x", -1);
     },
     [](HSQUIRRELVM v) { return sq_get(v, -2); }, SQ_ERROR, -1},
    {"set_existing",
     [](HSQUIRRELVM v) {
       push_table_with_a(v);
       sq_pushstring(v, "a", -1);
       sq_pushinteger(v, 2);
     },
     [](HSQUIRRELVM v) { return sq_set(v, -3); }, SQ_OK, -2},
    {"set_missing_fails",
     [](HSQUIRRELVM v) {
       // sq_set changes existing slots and doesn't create one, so the absent key "b" is an error.
       // Key and value are popped in both cases; sq_newslot is the call that adds.
       push_table_with_a(v);
       sq_pushstring(v, "b", -1);
       sq_pushinteger(v, 2);
     },
     [](HSQUIRRELVM v) { return sq_set(v, -3); }, SQ_ERROR, -2},
    {"rawget_miss",
     [](HSQUIRRELVM v) {
       push_table_with_a(v);
       sq_pushstring(v, "b", -1);
     },
     [](HSQUIRRELVM v) { return sq_rawget(v, -2); }, SQ_ERROR, -1},
    {"arrayappend",
     [](HSQUIRRELVM v) {
       sq_newarray(v, 0);
       sq_pushinteger(v, 1);
     },
     [](HSQUIRRELVM v) { return sq_arrayappend(v, -2); }, SQ_OK, -1},
    {"arrayappend_not_array",
     [](HSQUIRRELVM v) {
       // On the wrong container the value stays on the stack, so the caller must pop it, unlike
       // after a successful append.
       sq_newtable(v);
       sq_pushinteger(v, 1);
     },
     [](HSQUIRRELVM v) { return sq_arrayappend(v, -2); }, SQ_ERROR, 0},
    {"deleteslot_pushval",
     [](HSQUIRRELVM v) {
       // With the last argument true the deleted value replaces the key, so the difference is 0
       // and the caller has one more value to pop.
       push_table_with_a(v);
       sq_pushstring(v, "a", -1);
     },
     [](HSQUIRRELVM v) { return sq_deleteslot(v, -2, SQTrue); }, SQ_OK, 0},
    {"newclass_with_base_pops_base", [](HSQUIRRELVM v) { sq_newclass(v, SQFalse); },
     [](HSQUIRRELVM v) { return sq_newclass(v, SQTrue); }, SQ_OK, 0},
    {"newclass_bad_base", [](HSQUIRRELVM v) { sq_pushinteger(v, 1); },
     [](HSQUIRRELVM v) { return sq_newclass(v, SQTrue); }, SQ_ERROR, 0},
    {"createinstance", [](HSQUIRRELVM v) { sq_newclass(v, SQFalse); },
     [](HSQUIRRELVM v) { return sq_createinstance(v, -1); }, SQ_OK, 1},
    {"createinstance_not_class", [](HSQUIRRELVM v) { sq_newtable(v); },
     [](HSQUIRRELVM v) { return sq_createinstance(v, -1); }, SQ_ERROR, 0},
    {"weakref_of_table", [](HSQUIRRELVM v) { sq_newtable(v); },
     [](HSQUIRRELVM v) {
       sq_weakref(v, -1);
       return SQ_OK;
     },
     SQ_OK, 1},
    {"getweakrefval",
     [](HSQUIRRELVM v) {
       // The weak reference stays where it is and its target goes on top. That push is a strong
       // reference while it lasts.
       sq_newtable(v);
       sq_weakref(v, -1);
     },
     [](HSQUIRRELVM v) { return sq_getweakrefval(v, -1); }, SQ_OK, 1},
    {"getweakrefval_not_weakref", [](HSQUIRRELVM v) { sq_pushinteger(v, 1); },
     [](HSQUIRRELVM v) { return sq_getweakrefval(v, -1); }, SQ_ERROR, 0},
    {"getlasterror", [](HSQUIRRELVM) {}, [](HSQUIRRELVM v) { return sq_getlasterror(v); }, SQ_OK, 1},
    {"compilebuffer_ok", [](HSQUIRRELVM) {},
     [](HSQUIRRELVM v) { return sq_compilebuffer(v, "return 1", 8, "t", SQFalse); }, SQ_OK, 1},
    {"compilebuffer_error", [](HSQUIRRELVM) {},
     [](HSQUIRRELVM v) { return sq_compilebuffer(v, "return )", 8, "t", SQFalse); }, SQ_ERROR, 0},
    {"call_keeps_callee_pushes_result",
     [](HSQUIRRELVM v) {
       // The root table is the call's `this` and counts as its one parameter. The parameter is
       // popped, the callee stays, and the result is pushed: -1 + 1 = 0. Without a result, in the
       // next row, the difference is -1.
       sq_newclosure(v, native_one, 0);
       sq_pushroottable(v);
     },
     [](HSQUIRRELVM v) { return sq_call(v, 1, SQTrue, SQFalse); }, SQ_OK, 0},
    {"call_without_retval",
     [](HSQUIRRELVM v) {
       sq_newclosure(v, native_one, 0);
       sq_pushroottable(v);
     },
     [](HSQUIRRELVM v) { return sq_call(v, 1, SQFalse, SQFalse); }, SQ_OK, -1},
    {"call_failure_pops_params",
     [](HSQUIRRELVM v) {
       // An integer can't be called. The parameter is popped, but the integer remains in the
       // callee's place, so clean-up is the same as after a call that ran and failed.
       sq_pushinteger(v, 5);
       sq_pushroottable(v);
     },
     [](HSQUIRRELVM v) { return sq_call(v, 1, SQTrue, SQFalse); }, SQ_ERROR, -1},
    {"remove_shifts_down",
     [](HSQUIRRELVM v) {
       sq_pushinteger(v, 1);
       sq_pushinteger(v, 2);
     },
     [](HSQUIRRELVM v) {
       sq_remove(v, -2);
       return SQ_OK;
     },
     SQ_OK, -1},
    {"next_pushes_key_and_value",
     [](HSQUIRRELVM v) {
       // Null starts the iteration. The iterator stays on the stack, updated for the next step,
       // with the key and the value above it, so a loop pops two values per step.
       push_table_with_a(v);
       sq_pushnull(v);
     },
     [](HSQUIRRELVM v) { return sq_next(v, -2); }, SQ_OK, 2},
    {"clone_table", [](HSQUIRRELVM v) { push_table_with_a(v); }, [](HSQUIRRELVM v) { return sq_clone(v, -1); }, SQ_OK,
     1},
    {"setdelegate_pops",
     [](HSQUIRRELVM v) {
       sq_newtable(v);
       sq_newtable(v);
     },
     [](HSQUIRRELVM v) { return sq_setdelegate(v, -2); }, SQ_OK, -1},
    {"setdelegate_bad_type_keeps",
     [](HSQUIRRELVM v) {
       // A delegate of the wrong type isn't consumed, so the failing caller has to pop it.
       sq_newtable(v);
       sq_pushinteger(v, 1);
     },
     [](HSQUIRRELVM v) { return sq_setdelegate(v, -2); }, SQ_ERROR, 0},
    {"getdelegate", [](HSQUIRRELVM v) { sq_newtable(v); }, [](HSQUIRRELVM v) { return sq_getdelegate(v, -1); }, SQ_OK,
     1},
    {"pushes", [](HSQUIRRELVM) {},
     [](HSQUIRRELVM v) {
       sq_pushbool(v, SQTrue);
       sq_pushinteger(v, 1);
       sq_pushfloat(v, 1.0f);
       sq_pushuserpointer(v, nullptr);
       sq_pushroottable(v);
       sq_pushregistrytable(v);
       sq_pushconsttable(v);
       return SQ_OK;
     },
     SQ_OK, 7},
    {"pushobject", [](HSQUIRRELVM v) { sq_newtable(v); },
     [](HSQUIRRELVM v) {
       HSQOBJECT o;
       sq_getstackobj(v, -1, &o);
       sq_pushobject(v, o);
       return SQ_OK;
     },
     SQ_OK, 1},
    {"push_copies", [](HSQUIRRELVM v) { sq_pushinteger(v, 1); },
     [](HSQUIRRELVM v) {
       sq_push(v, -1);
       return SQ_OK;
     },
     SQ_OK, 1},
    {"pop_and_poptop",
     [](HSQUIRRELVM v) {
       sq_pushinteger(v, 1);
       sq_pushinteger(v, 2);
       sq_pushinteger(v, 3);
     },
     [](HSQUIRRELVM v) {
       sq_pop(v, 2);
       sq_poptop(v);
       return SQ_OK;
     },
     SQ_OK, -3},
    {"settop_grows_with_nulls", [](HSQUIRRELVM) {},
     [](HSQUIRRELVM v) {
       // Raising the top fills the new slots with null, so what was there before can't be read
       // again.
       sq_settop(v, 3);
       return sq_gettype(v, -1) == OT_NULL ? SQ_OK : SQ_ERROR;
     },
     SQ_OK, 3},
    {"seterrorhandler_pops", [](HSQUIRRELVM v) { sq_newclosure(v, native_one, 0); },
     [](HSQUIRRELVM v) {
       sq_seterrorhandler(v);
       return SQ_OK;
     },
     SQ_OK, -1},
    {"newthread_pushes_thread", [](HSQUIRRELVM) {},
     [](HSQUIRRELVM v) { return sq_newthread(v, 64) && sq_gettype(v, -1) == OT_THREAD ? SQ_OK : SQ_ERROR; }, SQ_OK, 1},
    {"suspendvm_outside_a_native_call_fails", [](HSQUIRRELVM) {}, [](HSQUIRRELVM v) { return sq_suspendvm(v); },
     SQ_ERROR, 0},
    {"getthread_of_new_thread", [](HSQUIRRELVM v) { sq_newthread(v, 64); },
     [](HSQUIRRELVM v) {
       HSQUIRRELVM t = nullptr;
       return SQ_SUCCEEDED(sq_getthread(v, -1, &t)) && sq_getvmstate(t) == SQ_VMSTATE_IDLE ? SQ_OK : SQ_ERROR;
     },
     SQ_OK, 0},
    {"wakeupvm_not_suspended_keeps_value", [](HSQUIRRELVM v) { sq_pushinteger(v, 1); },
     [](HSQUIRRELVM v) { return sq_wakeupvm(v, SQTrue, SQTrue, SQFalse, SQFalse); }, SQ_ERROR, 0},
    {"settypetag_and_instanceup_keep",
     [](HSQUIRRELVM v) {
       // The class ends at -2 and its instance at -1, which is why the two calls below use
       // different indexes. Neither pushes nor pops.
       sq_newclass(v, SQFalse);
       sq_createinstance(v, -1);
     },
     [](HSQUIRRELVM v) {
       if (SQ_FAILED(sq_settypetag(v, -2, &g_some_tag))) return SQ_ERROR;
       return sq_setinstanceup(v, -1, nullptr);
     },
     SQ_OK, 0},
    {"getclass",
     [](HSQUIRRELVM v) {
       sq_newclass(v, SQFalse);
       sq_createinstance(v, -1);
     },
     [](HSQUIRRELVM v) { return sq_getclass(v, -1); }, SQ_OK, 1},
    {"getclass_not_instance", [](HSQUIRRELVM v) { sq_newtable(v); }, [](HSQUIRRELVM v) { return sq_getclass(v, -1); },
     SQ_ERROR, 0},
    {"getbase_of_root_class", [](HSQUIRRELVM v) { sq_newclass(v, SQFalse); },
     [](HSQUIRRELVM v) { return sq_getbase(v, -1); }, SQ_OK, 1},
    {"typeof_and_tostring", [](HSQUIRRELVM v) { sq_pushinteger(v, 5); },
     [](HSQUIRRELVM v) {
       // sq_typeof pushes a string and so moves the integer from -1 to -2; the next index accounts
       // for that.
       sq_typeof(v, -1);
       return sq_tostring(v, -2);
     },
     SQ_OK, 2},
    {"rawset_table_pops",
     [](HSQUIRRELVM v) {
       sq_newtable(v);
       sq_pushstring(v, "k", -1);
       sq_pushinteger(v, 1);
     },
     [](HSQUIRRELVM v) { return sq_rawset(v, -3); }, SQ_OK, -2},
    {"rawdeleteslot_pushval",
     [](HSQUIRRELVM v) {
       push_table_with_a(v);
       sq_pushstring(v, "a", -1);
     },
     [](HSQUIRRELVM v) { return sq_rawdeleteslot(v, -2, SQTrue); }, SQ_OK, 0},
    {"deleteslot_missing",
     [](HSQUIRRELVM v) {
       // The key is popped even when there is no such slot to delete.
       push_table_with_a(v);
       sq_pushstring(v, "zz", -1);
     },
     [](HSQUIRRELVM v) { return sq_deleteslot(v, -2, SQFalse); }, SQ_ERROR, -1},
    {"arraypop_pushval", [](HSQUIRRELVM v) { sq_newarray(v, 2); },
     [](HSQUIRRELVM v) { return sq_arraypop(v, -1, SQTrue); }, SQ_OK, 1},
    {"arraypop_empty", [](HSQUIRRELVM v) { sq_newarray(v, 0); },
     [](HSQUIRRELVM v) { return sq_arraypop(v, -1, SQTrue); }, SQ_ERROR, 0},
    {"arrayinsert_pops_value",
     [](HSQUIRRELVM v) {
       sq_newarray(v, 1);
       sq_pushinteger(v, 9);
     },
     [](HSQUIRRELVM v) { return sq_arrayinsert(v, -2, 0); }, SQ_OK, -1},
    {"arrayremove_out_of_range", [](HSQUIRRELVM v) { sq_newarray(v, 1); },
     [](HSQUIRRELVM v) { return sq_arrayremove(v, -1, 5); }, SQ_ERROR, 0},
    {"arrayresize", [](HSQUIRRELVM v) { sq_newarray(v, 1); },
     [](HSQUIRRELVM v) { return sq_getsize(v, -1) == 1 ? sq_arrayresize(v, -1, 4) : SQ_ERROR; }, SQ_OK, 0},
    {"bindenv_replaces_env_with_closure",
     [](HSQUIRRELVM v) {
       // The environment is popped and a new bound closure is pushed in its place. The original
       // closure stays below it, unbound.
       sq_newclosure(v, native_one, 0);
       sq_newtable(v);
     },
     [](HSQUIRRELVM v) { return sq_bindenv(v, -2); }, SQ_OK, 0},
    {"getcallee_outside_a_call", [](HSQUIRRELVM) {}, [](HSQUIRRELVM v) { return sq_getcallee(v); }, SQ_ERROR, 0},
    {"throwobject_pops", [](HSQUIRRELVM v) { sq_pushinteger(v, 3); }, [](HSQUIRRELVM v) { return sq_throwobject(v); },
     SQ_ERROR, -1},
    {"next_at_end_fails",
     [](HSQUIRRELVM v) {
       // At the end of the table nothing is pushed and the iterator stays, so a loop has one value
       // to pop once sq_next fails.
       sq_newtable(v);
       sq_pushnull(v);
     },
     [](HSQUIRRELVM v) { return sq_next(v, -2); }, SQ_ERROR, 0},
    {"newmember_pops_three",
     [](HSQUIRRELVM v) {
       // The three values are the member's name, its value and its attributes, in that order,
       // which puts the class at -4.
       sq_newclass(v, SQFalse);
       sq_pushstring(v, "m", -1);
       sq_pushinteger(v, 1);
       sq_pushnull(v);
     },
     [](HSQUIRRELVM v) { return sq_newmember(v, -4, SQFalse); }, SQ_OK, -3},
    {"getattributes_replaces_key",
     [](HSQUIRRELVM v) {
       // A null key asks for the attributes of the class itself, not of one of its members.
       sq_newclass(v, SQFalse);
       sq_pushnull(v);
     },
     [](HSQUIRRELVM v) { return sq_getattributes(v, -2); }, SQ_OK, 0},
    {"getclosurename", [](HSQUIRRELVM v) { sq_newclosure(v, native_one, 0); },
     [](HSQUIRRELVM v) { return sq_getclosurename(v, -1); }, SQ_OK, 1},
    {"clear_table", [](HSQUIRRELVM v) { push_table_with_a(v); },
     [](HSQUIRRELVM v) { return sq_clear(v, -1) == SQ_OK && sq_getsize(v, -1) == 0 ? SQ_OK : SQ_ERROR; }, SQ_OK, 0},
};

class ApiStack : public testing::TestWithParam<StackCase> {};

// A fresh VM for each row keeps the effects of one failing call away from the next. The top is
// noted after setup, so the difference covers the tested call alone.
TEST_P(ApiStack, TopMovesAsDocumented) {
  const StackCase& c = GetParam();
  HSQUIRRELVM v = sq_open(1024);
  c.setup(v);
  SQInteger before = sq_gettop(v);
  SQRESULT r = c.call(v);
  EXPECT_EQ(r, c.result);
  EXPECT_EQ(sq_gettop(v) - before, c.delta);
  sq_close(v);
}

INSTANTIATE_TEST_SUITE_P(Calls, ApiStack, testing::ValuesIn(kStackCases),
                         [](const testing::TestParamInfo<StackCase>& i) { return std::string(i.param.name); });

// An index above the top reads as null and doesn't fail by itself; the getter then fails on the
// type and leaves the output variable as it was, here 7. Floats read as integers truncate toward
// zero, so -2.9 gives -2.
TEST(Api, GettersReadOutOfRangeIndexesAsNull) {
  HSQUIRRELVM v = sq_open(1024);
  EXPECT_EQ(sq_gettype(v, 5), OT_NULL);
  SQInteger i = 7;
  EXPECT_TRUE(SQ_FAILED(sq_getinteger(v, 5, &i)));
  EXPECT_EQ(i, 7);
  sq_pushfloat(v, 2.9f);
  EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -1, &i)));
  EXPECT_EQ(i, 2);
  sq_pushfloat(v, -2.9f);
  sq_getinteger(v, -1, &i);
  EXPECT_EQ(i, -2);
  sq_pushinteger(v, 3);
  SQFloat f = 0;
  EXPECT_TRUE(SQ_SUCCEEDED(sq_getfloat(v, -1, &f)));
  EXPECT_EQ(f, 3.0f);
  sq_close(v);
}

TEST(Api, OutOfRangeFloatsSaturateWhenReadAsIntegers) {
  HSQUIRRELVM v = sq_open(1024);
  // Values beyond the range stop at its nearest end and NaN gives 0. The smallest integer is
  // written as a subtraction because 2147483648 on its own doesn't fit the type. Both ways to read
  // a number, from the stack and from a stored object, must agree.
  const struct {
    SQFloat f;
    SQInteger expected;
  } rows[] = {{1e20f, 2147483647}, {-1e20f, -2147483647 - 1}, {0.0f / 0.0f, 0}, {-0.5f, 0}};
  for (const auto& row : rows) {
    sq_pushfloat(v, row.f);
    // No row expects 99, so a getter that reported success without writing would be noticed.
    SQInteger i = 99;
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -1, &i)));
    EXPECT_EQ(i, row.expected);
    HSQOBJECT o;
    sq_getstackobj(v, -1, &o);
    EXPECT_EQ(sq_objtointeger(&o), row.expected);
    sq_pop(v, 1);
  }
  sq_close(v);
}

// Asking whether a value is a weak reference is a probe, and its failure sets no error text. The
// message from before must survive it.
TEST(Api, WeakrefProbeOnOtherValuesKeepsTheLastError) {
  HSQUIRRELVM v = sq_open(1024);
  sq_throwerror(v, "first");
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_getweakrefval(v, -1)));
  sq_getlasterror(v);
  const SQChar* s = nullptr;
  sq_getstring(v, -1, &s);
  EXPECT_STREQ(s, "first");
  sq_close(v);
}

// Both sides ask for the second number after srand(7). Between the first and the second, another
// VM seeds itself and draws three numbers. A generator shared by the process would then continue
// that VM's sequence.
TEST(Api, RandSequencesAreIndependentPerVm) {
  SqRunResult alone = sqrun("srand(7); rand(); print(rand())");
  HSQUIRRELVM a = sqrun_open();
  HSQUIRRELVM b = sqrun_open();
  sqrun_in(a, "srand(7); rand()");
  sqrun_in(b, "srand(99); rand(); rand(); rand()");
  SqRunResult interleaved = sqrun_in(a, "print(rand())");
  EXPECT_EQ(interleaved.output, alone.output);
  sq_close(a);
  sq_close(b);
}

TEST(Api, TruthOfValues) {
  HSQUIRRELVM v = sq_open(1024);
  struct Truth {
    std::function<void(HSQUIRRELVM)> push;
    SQBool expected;
  };
  const Truth cases[] = {{[](HSQUIRRELVM v) { sq_pushnull(v); }, SQFalse},
                         {[](HSQUIRRELVM v) { sq_pushbool(v, SQFalse); }, SQFalse},
                         {[](HSQUIRRELVM v) { sq_pushinteger(v, 0); }, SQFalse},
                         {[](HSQUIRRELVM v) { sq_pushfloat(v, 0.0f); }, SQFalse},
                         {[](HSQUIRRELVM v) { sq_pushstring(v, "", 0); }, SQTrue},
                         {[](HSQUIRRELVM v) { sq_newtable(v); }, SQTrue}};
  for (const Truth& t : cases) {
    t.push(v);
    // Starts as neither SQTrue nor SQFalse, so a call that writes nothing can't pass by chance.
    SQBool b = 2;
    sq_tobool(v, -1, &b);
    EXPECT_EQ(b, t.expected);
    sq_pop(v, 1);
  }
  sq_close(v);
}

TEST(Api, CompileBufferHonoursLengthOfUnterminatedText) {
  HSQUIRRELVM v = sqrun_open();
  // The array has no terminating zero, and the text up to length 9 is "return 42". Reading further
  // would take in "!!" and fail to compile.
  const char text[] = {'r', 'e', 't', 'u', 'r', 'n', ' ', '4', '2', '!', '!'};
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, text, 9, "buf", SQTrue)));
  sq_pushroottable(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue)));
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 42);
  sq_close(v);
}

TEST(Api, CompileErrorsReportLineAndColumnAndSetLastError) {
  struct Row {
    const char* script;
    const char* where;
  };
  // Positions are line:column, both counted from 1: in "local a = ;" the semicolon is the 11th
  // character. When the input ends too early, the position is just past the last character, so the
  // eight characters of the last row report column 9.
  const Row rows[] = {{"local a = ;", "1:11: expression expected"},
                      {"\n\nlocal x = 1 y", "3:13: end of statement expected (; or lf)"},
                      {"function f( {", "1:13: expected 'identifier'"},
                      {"if (1) {\n print(1)\n", "3:1: expected '}'"},
                      {"x = \"abc", "1:9: unfinished string"}};
  for (const Row& row : rows) {
    SqRunResult r = sqrun(row.script);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.compileError, row.where) << row.script;
    EXPECT_FALSE(r.error.empty());
  }
}

// Each shape nests through a different part of the grammar: three through brackets, the other two
// through their right operand with no bracket at all. A recursive parser without a depth limit
// would run out of native stack here. The last line checks that 50 levels still compile, so the
// limit lies above ordinary code.
TEST(Api, DeeplyNestedSourceIsACompileError) {
  std::string parens = "local x = " + std::string(5000, '(') + "1" + std::string(5000, ')');
  std::string blocks = std::string(5000, '{') + std::string(5000, '}');
  std::string arrays = "local a = " + std::string(5000, '[') + std::string(5000, ']');
  std::string ternaries = "local x = 1";
  std::string assignments = "local a; a";
  // The ":1" parts are added in a second loop, because the question marks must all come first:
  // 1?1?1:1:1 nests inside the true branch, whereas 1?1:1?1:1 would nest in the other one.
  for (int i = 0; i < 20000; ++i) {
    ternaries += "?1";
    assignments += "=a";
  }
  for (int i = 0; i < 20000; ++i) ternaries += ":1";
  for (const std::string& src : {parens, blocks, arrays, ternaries, assignments}) {
    SqRunResult r = sqrun(src);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.compileError.find("too many nested expressions or statements"), std::string::npos);
  }
  EXPECT_TRUE(sqrun("local x = " + std::string(50, '(') + "1" + std::string(50, ')')).ok);
}

TEST(Api, ReleaseDropsTheLastReferenceAtOnce) {
  HSQUIRRELVM v = sq_open(1024);
  sq_newtable(v);
  HSQOBJECT t;
  sq_getstackobj(v, -1, &t);
  // The host's own reference, which outlives the stack slot. Objects that the host stores outside
  // the stack need one; the weak reference gets its own further down.
  sq_addref(v, &t);
  sq_weakref(v, -1);
  HSQOBJECT w;
  sq_getstackobj(v, -1, &w);
  sq_addref(v, &w);
  sq_pop(v, 2);
  sq_pushobject(v, w);
  sq_getweakrefval(v, -1);
  EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
  // The pushed target is a strong reference too. It has to leave the stack before the release
  // below, or the table would live on.
  sq_pop(v, 2);
  // The last reference goes here. The weak reference reads as null right after, with no garbage
  // collection needed.
  sq_release(v, &t);
  sq_pushobject(v, w);
  sq_getweakrefval(v, -1);
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
  sq_pop(v, 2);
  sq_release(v, &w);
  HSQOBJECT n;
  sq_resetobject(&n);
  EXPECT_EQ(n._type, OT_NULL);
  // Null isn't a counted value; both calls must accept it, so the host can add and release
  // references without looking at the type.
  sq_addref(v, &n);
  sq_release(v, &n);
  sq_close(v);
}

int g_hook_calls = 0;
// Looks at neither the pointer nor the size. Callers reset the counter themselves, since it is
// shared by the tests that use this hook.
SQInteger count_hook(SQUserPointer, SQInteger) {
  ++g_hook_calls;
  return 0;
}

TEST(Api, ReleaseHookRunsOnceWhenTheScriptDropsTheInstance) {
  g_hook_calls = 0;
  HSQUIRRELVM v = sqrun_open();
  sq_pushroottable(v);
  sq_pushstring(v, "Thing", -1);
  sq_newclass(v, SQFalse);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  // Instances made by calling the class get their hook from a native constructor.
  SqRunResult r = sqrun_in(v, "local a = Thing(); ::keep <- Thing(); a = null;");
  EXPECT_TRUE(r.ok) << r.error;
  sq_pushroottable(v);
  sq_pushstring(v, "keep", -1);
  sq_get(v, -2);
  sq_setreleasehook(v, -1, count_hook);
  // Takes the instance off the stack along with the root table. Left there, it would keep the
  // object alive when the script clears the slot.
  sq_pop(v, 2);
  r = sqrun_in(v, "::keep = null;");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(g_hook_calls, 1);
  sq_close(v);
  // Closing the VM must not run the hook again for an instance that is already gone.
  EXPECT_EQ(g_hook_calls, 1);
}

// An instance with a counting hook, kept alive only by a cycle through a table.
void push_hooked_cycle(HSQUIRRELVM v) {
  // Builds the stack as class, instance, table. Pushing a key moves the table to -2 and the
  // instance to -3, hence the two different sq_push indexes. The final pop removes all three, so
  // nothing is left on the stack and the table's reference to itself keeps both it and the
  // instance alive.
  sq_newclass(v, SQFalse);
  sq_createinstance(v, -1);
  sq_setreleasehook(v, -1, count_hook);
  sq_newtable(v);
  sq_pushstring(v, "self", -1);
  sq_push(v, -2);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "inst", -1);
  sq_push(v, -3);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 3);
}

TEST(Api, CloseRunsHooksOfInstancesStillAlive) {
  g_hook_calls = 0;
  HSQUIRRELVM v = sq_open(1024);
  push_hooked_cycle(v);
  // Reference counts alone can't free the cycle, so the hook hasn't run. Closing the VM is what
  // frees it.
  EXPECT_EQ(g_hook_calls, 0);
  sq_close(v);
  EXPECT_EQ(g_hook_calls, 1);
}

TEST(Api, CollectGarbageFreesCyclesAndRunsTheirHooksOnce) {
  // Two cycles take part. The first is held by nothing outside itself and must be collected; the
  // second has a host reference and must survive.
  g_hook_calls = 0;
  HSQUIRRELVM v = sq_open(1024);
  push_hooked_cycle(v);
  // A host-held object in another cycle stays alive.
  sq_newtable(v);
  sq_pushstring(v, "self", -1);
  sq_push(v, -2);
  sq_newslot(v, -3, SQFalse);
  HSQOBJECT held;
  sq_getstackobj(v, -1, &held);
  sq_addref(v, &held);
  sq_weakref(v, -1);
  HSQOBJECT w;
  sq_getstackobj(v, -1, &w);
  sq_addref(v, &w);
  sq_pop(v, 2);
  EXPECT_GT(sq_collectgarbage(v), 0);
  EXPECT_EQ(g_hook_calls, 1);
  sq_pushobject(v, w);
  sq_getweakrefval(v, -1);
  EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
  sq_pop(v, 2);
  // With the host's reference gone, the second cycle is left to itself until the VM closes. It has
  // no hook, so the count stays at 1.
  sq_release(v, &held);
  sq_release(v, &w);
  sq_close(v);
  EXPECT_EQ(g_hook_calls, 1);
}

// Two variables with distinct addresses, used as tags. Their values play no part.
SQInteger tag_a, tag_b;

// The tag is set on Base, and the instance comes from a subclass defined in script, which has none
// of its own. The lookup therefore has to walk up the bases, and a tag that is found nowhere on
// the way makes it fail.
TEST(Api, InstanceUpMatchesTagOfClassOrAnyBase) {
  HSQUIRRELVM v = sqrun_open();
  sq_pushroottable(v);
  sq_pushstring(v, "Base", -1);
  sq_newclass(v, SQFalse);
  // Set while the class is still at -1; the sq_newslot after it pops the class from the stack.
  sq_settypetag(v, -1, &tag_a);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  SqRunResult r = sqrun_in(v, "class Derived extends Base {} ::d <- Derived(); ::t <- {}");
  ASSERT_TRUE(r.ok) << r.error;
  sq_pushroottable(v);
  sq_pushstring(v, "d", -1);
  sq_get(v, -2);
  int payload = 0;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setinstanceup(v, -1, &payload)));
  SQUserPointer p = nullptr;
  EXPECT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &p, &tag_a)));
  EXPECT_EQ(p, &payload);
  EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &p, &tag_b)));
  // The stack is now root table, instance, key, so the root table is at -3.
  sq_pushstring(v, "t", -1);
  sq_get(v, -3);
  // A null tag skips the tag check but not the check that the value is an instance, so a table
  // still fails.
  EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &p, nullptr)));
  EXPECT_TRUE(SQ_FAILED(sq_setinstanceup(v, -1, &payload)));
  sq_close(v);
}

// Native method of a class registered from C: reads free variables above the arguments.
SQInteger freevar_sum(HSQUIRRELVM v) {
  // For addfv(5) the stack is `this` at 1, the argument 5 at 2 and the free variable 100 at the
  // top. The sum is 105. Because free variables come last, their positions shift with the number
  // of arguments passed, so they are found from the top.
  SQInteger top = sq_gettop(v);
  SQInteger a = 0, fv = 0;
  sq_getinteger(v, 2, &a);
  sq_getinteger(v, top, &fv);
  sq_pushinteger(v, a + fv);
  return 1;
}

TEST(Api, FreeVariablesSitAboveTheArguments) {
  HSQUIRRELVM v = sqrun_open();
  sq_pushroottable(v);
  sq_pushstring(v, "addfv", -1);
  sq_pushinteger(v, 100);
  // The free variables must be pushed before this call, which pops as many as its last argument
  // says.
  sq_newclosure(v, freevar_sum, 1);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  SqRunResult r = sqrun_in(v, "print(addfv(5))");
  EXPECT_EQ(r.output, "105");
  sq_close(v);
}

SQInteger ctor_native(HSQUIRRELVM v) {
  // Static, because the instance keeps the bare pointer after this function returns.
  static int obj;
  // In a constructor, index 1 is the instance being made. Returning 0 is enough, as the script
  // gets that instance from the call anyway.
  sq_setinstanceup(v, 1, &obj);
  return 0;
}

TEST(Api, NativeConstructorAndMethodsOnAClass) {
  HSQUIRRELVM v = sqrun_open();
  sq_pushroottable(v);
  sq_pushstring(v, "N", -1);
  sq_newclass(v, SQFalse);
  sq_pushstring(v, "constructor", -1);
  sq_newclosure(v, ctor_native, 0);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "one", -1);
  sq_newclosure(v, native_one, 0);
  sq_newslot(v, -3, SQFalse);
  // The class is finished and its members are off the stack, so -3 now means the root table, and
  // this call stores the class under "N".
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  SqRunResult r = sqrun_in(
      v,
      "local n = N(1, 2); print(n.one()); class M extends N { function two() { return one() + 1 } } print(M().two())");
  EXPECT_EQ(r.output, "12");
  EXPECT_TRUE(r.ok) << r.error;
  sq_close(v);
}

// ---- errors ----

struct HandlerView {
  std::vector<std::string> frames;
  std::vector<std::string> locals;
  int calls = 0;
};
// A global, because an error handler gets nothing but the VM. Tests that use the handler assign a
// fresh object first, so frames from an earlier error don't mix in.
HandlerView g_view;

SQInteger inspecting_handler(HSQUIRRELVM v) {
  ++g_view.calls;
  SQStackInfos si;
  // Level 0 is this handler itself and level 1 is the function that raised the error. The walk
  // ends when a level no longer exists.
  for (SQInteger level = 0; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level)
    g_view.frames.push_back(std::string(si.funcname ? si.funcname : "unknown") + "@" + std::to_string(si.line));
  for (SQUnsignedInteger i = 0;; ++i) {
    // A found local has its value pushed and its name returned, so each round needs a pop. Null
    // marks the end of the locals and pushes nothing.
    const SQChar* name = sq_getlocal(v, 1, i);
    if (!name) break;
    g_view.locals.push_back(name);
    sq_pop(v, 1);
  }
  return 0;
}

TEST(Api, ErrorHandlerSeesTheFaultingFramesBeforeUnwinding) {
  g_view = HandlerView();
  HSQUIRRELVM v = sqrun_open();
  sq_newclosure(v, inspecting_handler, 0);
  sq_seterrorhandler(v);
  const char* script =
      "function c(p) {\n"
      "  local inner = p * 2\n"
      "  throw \"boom\"\n"
      "}\n"
      "function b() { c(1) }\n"
      "b()\n";
  SQInteger top = sq_gettop(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, script, (SQInteger)strlen(script), "t.nut", SQTrue)));
  sq_pushroottable(v);
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)));
  // The error passes through three script frames, but the handler runs once, at the point of the
  // throw. That is why `inner` still has a frame to be read from.
  EXPECT_EQ(g_view.calls, 1);
  ASSERT_GE(g_view.frames.size(), 4u);
  EXPECT_EQ(g_view.frames[1], "c@3");
  EXPECT_EQ(g_view.frames[2], "b@5");
  EXPECT_EQ(g_view.frames[3], "main@6");
  EXPECT_EQ(g_view.locals, (std::vector<std::string>{"this", "p", "inner"}));
  sq_getlasterror(v);
  const SQChar* s = nullptr;
  sq_getstring(v, -1, &s);
  EXPECT_STREQ(s, "boom");
  sq_pop(v, 1);
  EXPECT_EQ(sq_gettop(v), top + 1);  // the compiled function stays until the caller pops it
  sq_close(v);
}

SQInteger describe_own_frame(HSQUIRRELVM v) {
  // Level 0 describes this native function and level 1 the script that called it. The null checks
  // in the first text cover fields that a native frame might leave empty.
  SQStackInfos si;
  sq_stackinfos(v, 0, &si);
  std::string text = std::string(si.funcname ? si.funcname : "null") + "/" + (si.source ? si.source : "null") + "/" +
                     std::to_string(si.line);
  sq_stackinfos(v, 1, &si);
  text += std::string(" ") + si.funcname + "/" + si.source + "/" + std::to_string(si.line);
  sq_pushstring(v, text.c_str(), -1);
  return 1;
}

TEST(Api, NativeFramesReportNativeSourceAndNoLine) {
  HSQUIRRELVM v = sqrun_open();
  sq_pushroottable(v);
  sq_pushstring(v, "where", -1);
  sq_newclosure(v, describe_own_frame, 0);
  // Names the closure itself. Stack information reports this name, while the slot's key only says
  // where the root table keeps the closure.
  sq_setnativeclosurename(v, -1, "where");
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  SqRunResult r = sqrun_in(v, "function caller() {\n  return where()\n}\nprint(caller())");
  EXPECT_EQ(r.output, "where/NATIVE/-1 caller/test.nut/2");
  sq_close(v);
}

// An error that the script catches is ordinary control flow, so the handler stays silent even
// though it is installed and the error text is complete.
TEST(Api, CaughtErrorsDoNotReachTheHandler) {
  g_view = HandlerView();
  HSQUIRRELVM v = sqrun_open();
  sq_newclosure(v, inspecting_handler, 0);
  sq_seterrorhandler(v);
  SqRunResult r = sqrun_in(v, "try { local a = {}; a.b } catch (e) { print(e) }");
  EXPECT_EQ(r.output, "the index 'b' does not exist");
  EXPECT_EQ(g_view.calls, 0);
  sq_close(v);
}

SQInteger throws_host_exception(HSQUIRRELVM) { throw std::runtime_error("host failure"); }

SQInteger calls_back_into_script(HSQUIRRELVM v) {
  // sq_get replaces the key with the function, so root table and function are below the call's
  // parameter. sq_call pops the parameter whether or not it succeeds, and the sq_pop after it
  // removes the other two in both cases.
  sq_pushroottable(v);
  sq_pushstring(v, "inner", -1);
  sq_get(v, -2);
  sq_pushroottable(v);
  SQRESULT r = sq_call(v, 1, SQFalse, SQTrue);
  sq_pop(v, 2);
  // Passing SQ_ERROR on makes the inner script's error continue in the outer script.
  return SQ_SUCCEEDED(r) ? 0 : SQ_ERROR;
}

// The exception starts below two nested calls: script, native, script, native. The inner script's
// catch block must not see it, since a C++ exception isn't a script error, and the error handler
// isn't told. The stack is left as after a failed sq_call, with the compiled function still on it.
TEST(Api, HostExceptionsCrossTheVmUntouched) {
  g_view = HandlerView();
  HSQUIRRELVM v = sqrun_open();
  sq_newclosure(v, inspecting_handler, 0);
  sq_seterrorhandler(v);
  register_native(v, "hostfail", throws_host_exception);
  register_native(v, "nest", calls_back_into_script);
  SqRunResult setup = sqrun_in(v, "function inner() { try { hostfail() } catch (e) { ::print(\"caught\") } }");
  ASSERT_TRUE(setup.ok);
  const char* script = "function outer() { nest() } outer()";
  SQInteger top = sq_gettop(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, script, (SQInteger)strlen(script), "t.nut", SQTrue)));
  sq_pushroottable(v);
  bool thrown = false;
  try {
    sq_call(v, 1, SQFalse, SQTrue);
  } catch (const std::runtime_error& e) {
    thrown = true;
    EXPECT_STREQ(e.what(), "host failure");
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(g_view.calls, 0);
  EXPECT_EQ(sq_gettop(v), top + 1);
  sq_settop(v, top);
  // The VM is still usable afterwards.
  SqRunResult r = sqrun_in(v, "print(1 + 1)");
  EXPECT_EQ(r.output, "2");
  sq_close(v);
}

TEST(Api, HostExceptionFromAnIndexMetamethodLeavesTheStackAsAFailedGet) {
  HSQUIRRELVM v = sqrun_open();
  sq_newclass(v, SQFalse);
  sq_pushstring(v, "_get", -1);
  sq_newclosure(v, throws_host_exception, 0);
  sq_newslot(v, -3, SQFalse);
  sq_createinstance(v, -1);
  // Taken before the key is pushed. The key must be gone even when sq_get leaves by an exception,
  // or a caller that catches it would be one slot off.
  SQInteger top = sq_gettop(v);
  sq_pushstring(v, "anything", -1);
  EXPECT_THROW(sq_get(v, -2), std::runtime_error);
  EXPECT_EQ(sq_gettop(v), top);
  sq_close(v);
}

TEST(Api, NativesNestingIntoScriptsEndInStackOverflow) {
  HSQUIRRELVM v = sqrun_open();
  register_native(v, "nest", calls_back_into_script);
  // Each level enters the VM again from native code, so the recursion uses native stack as well as
  // script stack. It must end as an error that scripts can catch, before the process itself runs
  // out.
  SqRunResult r = sqrun_in(v, "function inner() { nest() } try { inner() } catch (e) { print(e) }");
  EXPECT_EQ(r.output, "stack overflow");
  sq_close(v);
}

TEST(Api, ThrowErrorFromNativeIsCatchableByScript) {
  HSQUIRRELVM v = sqrun_open();
  // sq_throwerror stores the message and returns the failure code, so returning its result
  // directly is how a native function raises a script error.
  register_native(v, "fail", [](HSQUIRRELVM vm) -> SQInteger { return sq_throwerror(vm, "native says no"); });
  SqRunResult r = sqrun_in(v, "try { fail() } catch (e) { print(e) } fail()");
  EXPECT_EQ(r.output, "native says no");
  EXPECT_EQ(r.error, "native says no");
  sq_close(v);
}

TEST(Api, ConstTableIsReadAtCompileTime) {
  HSQUIRRELVM v = sqrun_open();
  // The constant has to be in this table before the script is compiled, because that is when the
  // name is looked up.
  sq_pushconsttable(v);
  sq_pushstring(v, "HMAP_SIZE", -1);
  sq_pushinteger(v, 256);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  SqRunResult r = sqrun_in(v, "print(HMAP_SIZE * 2)");
  EXPECT_EQ(r.output, "512");
  sq_close(v);
}

std::string g_hook_trace;
void tracing_hook(HSQUIRRELVM, SQInteger type, const SQChar* src, SQInteger line, const SQChar* name) {
  g_hook_trace += std::string(1, (char)type) + std::to_string(line) + (name ? name : "?") + " ";
}

TEST(Api, NativeDebugHookSeesCallsLinesAndReturns) {
  g_hook_trace.clear();
  HSQUIRRELVM v = sqrun_open();
  SqRunResult setup = sqrun_in(v, "function f(x) {\n  local y = x + 1\n  return y\n}");
  ASSERT_TRUE(setup.ok);
  // Installed after `f` is defined, so that the definition leaves no events in the trace.
  sq_setnativedebughook(v, tracing_hook);
  SqRunResult r = sqrun_in(v, "f(1)");
  sq_setnativedebughook(v, nullptr);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(g_hook_trace, "c0main l1main c1f l2f l3f r3f r1main ");
  sq_close(v);
}

// Installs the root table's `hook` as the debug hook; sq_setdebughook pops it.
void set_root_hook(HSQUIRRELVM v) {
  sq_pushroottable(v);
  sq_pushstring(v, "hook", -1);
  // A gtest ASSERT leaves just the function it stands in, and that function must return void. On
  // failure the caller goes on, without a hook.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  sq_setdebughook(v);
  sq_pop(v, 1);
}

// The hook is compiled in a run of its own, then installed from the stack.
TEST(Api, ScriptDebugHookGetsTheSameEventsAsANativeOne) {
  HSQUIRRELVM v = sqrun_open();
  SqRunResult setup = sqrun_in(v,
                               "::trace <- \"\"\n"
                               "::hook <- function(type, src, line, name) { ::trace += type.tochar() + line + "
                               "(name ? name : \"?\") + (src == \"test.nut\" ? \" \" : \"! \") }\n"
                               "function f(x) {\n  local y = x + 1\n  return y\n}");
  ASSERT_TRUE(setup.ok) << setup.error;
  SQInteger top = sq_gettop(v);
  set_root_hook(v);
  EXPECT_EQ(sq_gettop(v), top);
  SqRunResult r = sqrun_in(v, "f(1)");
  // Pushing null and installing it removes the hook. This comes before the script that prints the
  // trace, which would otherwise add events of its own.
  sq_pushnull(v);
  sq_setdebughook(v);
  EXPECT_TRUE(r.ok) << r.error;
  SqRunResult out = sqrun_in(v, "print(::trace)");
  EXPECT_EQ(out.output, "c0main l1main c3f l4f l5f r5f r1main ");
  sq_close(v);
}

TEST(Api, ScriptDebugHookErrorStopsTheWatchedScript) {
  HSQUIRRELVM v = sqrun_open();
  ASSERT_TRUE(sqrun_in(v, "::hook <- function(type, src, line, name) { if (type == 'l') throw \"halt\" }").ok);
  set_root_hook(v);
  SqRunResult r = sqrun_in(v, "print(\"ran\")");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "halt");
  // The line event comes before the line's code, so the error stops the script before print has
  // run.
  EXPECT_EQ(r.output, "");
  sq_close(v);
}

// A type of its own, unrelated to std::exception, so the test can tell the hook's exception from
// any other error.
struct Budget {};
long g_lines_left = 0;
void budget_hook(HSQUIRRELVM, SQInteger type, const SQChar*, SQInteger, const SQChar*) {
  // Counts line events alone. With a budget of 1000, the first thousand pass and the next one
  // throws.
  if (type == 'l' && --g_lines_left < 0) throw Budget{};
}

TEST(Api, AThrowingDebugHookEndsEndlessScripts) {
  HSQUIRRELVM v = sqrun_open();
  sq_setnativedebughook(v, budget_hook);
  // Neither script would stop by itself: one is a loop with an empty body, the other a function
  // that returns a call to itself, which needs no growing stack and so never overflows. Both must
  // keep producing line events for the budget to work.
  for (const char* script : {"while (true) {\n}\n", "function f() {\n  return f()\n}\nf()"}) {
    g_lines_left = 1000;
    SQInteger top = sq_gettop(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, script, (SQInteger)strlen(script), "t.nut", SQTrue)));
    sq_pushroottable(v);
    EXPECT_THROW(sq_call(v, 1, SQFalse, SQTrue), Budget);
    // Drops the compiled function that the interrupted call leaves behind, so the next round
    // starts from the same top.
    sq_settop(v, top);
  }
  sq_setnativedebughook(v, nullptr);
  EXPECT_EQ(sqrun_in(v, "print(2)").output, "2");
  sq_close(v);
}

TEST(Api, GetlocalAndStackinfosOutsideAnyCall) {
  HSQUIRRELVM v = sq_open(1024);
  SQStackInfos si;
  // Without a running call there is no level 0. Both queries fail softly, and sq_getlocal pushes
  // nothing.
  EXPECT_TRUE(SQ_FAILED(sq_stackinfos(v, 0, &si)));
  EXPECT_EQ(sq_getlocal(v, 0, 0), nullptr);
  EXPECT_EQ(sq_gettop(v), 0);
  sq_close(v);
}

TEST(Api, PrintGoesThroughFormatNotScriptText) {
  // The text holds format codes on purpose. Used as a format itself, it would read arguments that
  // nobody passed.
  SqRunResult r = sqrun("print(\"%s %d %n\")");
  EXPECT_EQ(r.output, "%s %d %n");
}

TEST(Api, ResumeRunsAGeneratorToItsEndThenFails) {
  HSQUIRRELVM v = sqrun_open();
  push_counting_generator(v);
  // Four successful resumes for three yields: the generator's return value arrives as the last
  // result. After that it is finished, and a further resume fails with the generator still on the
  // stack.
  for (SQInteger expected = 1; expected <= 4; ++expected) {
    ASSERT_TRUE(SQ_SUCCEEDED(sq_resume(v, SQTrue, SQFalse))) << expected;
    SQInteger got = 0;
    sq_getinteger(v, -1, &got);
    EXPECT_EQ(got, expected);
    sq_poptop(v);
  }
  EXPECT_TRUE(SQ_FAILED(sq_resume(v, SQTrue, SQFalse)));
  EXPECT_EQ(sq_gettop(v), 1);
  sq_close(v);
}

// Tail-calls ::target with its own first argument.
SQInteger tail_to_target(HSQUIRRELVM v) {
  // For tail(4) the argument is at index 2. The pushes leave the target function followed by its
  // two parameters, the root table as `this` and a copy of that argument.
  sq_pushroottable(v);
  sq_pushstring(v, "target", -1);
  sq_get(v, -2);
  sq_pushroottable(v);
  sq_push(v, 2);
  // The result must be returned as it is: it tells the VM to run the target in place of this
  // function, so nothing may be done after it.
  return sq_tailcall(v, 2);
}

TEST(Api, TailcallReplacesTheNativeFrame) {
  HSQUIRRELVM v = sqrun_open();
  register_native(v, "tail", tail_to_target);
  // 41 is 4 * 10 plus 1, and the 1 is added only if the caller of `target` is `outer`. A native
  // frame left in between would give 40. The second half checks that an error in the replaced call
  // still reaches the script's catch.
  SqRunResult r = sqrun_in(v,
                           "function target(x) { return x * 10 + (getstackinfos(2).func == \"outer\" ? 1 : 0); }\n"
                           "function outer() { return tail(4); }\n"
                           "::got <- outer();\n"
                           "function fails(x) { throw \"bad \" + x; }\n"
                           "::target = fails;\n"
                           "try { tail(7); } catch (e) { ::caught <- e; }");
  ASSERT_TRUE(r.ok) << r.error;
  // Throws the two values as text when they are wrong, so the failure message shows them.
  SqRunResult check = sqrun_in(v, "if (::got != 41 || ::caught != \"bad 7\") throw ::got + \" \" + ::caught;");
  EXPECT_TRUE(check.ok) << check.error;
  // Outside a native closure there is no frame to replace.
  sq_newclosure(v, native_one, 0);
  sq_pushroottable(v);
  EXPECT_TRUE(SQ_FAILED(sq_tailcall(v, 1)));
  sq_pop(v, 2);
  sq_close(v);
}

}  // namespace
