// The script contracts the host relies on, driven end to end through the C API
// the way the binding layer does: a native value class with metamethods, an
// include-style native that compiles and runs nested scripts, callbacks from
// natives into scripts, and host-to-script calls with results.
#include "sqrun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Counts float arrays handed to instances and not yet freed. vec_attach raises it and vec_release
// lowers it, so a nonzero count after the VM closes means a leak or a double release.
int g_live_vectors = 0;
// Only the address matters: it is the type tag that marks vec4f instances, and the value is never
// read.
int g_vec_tag;

// The VM calls this when an instance dies, which makes the instance the owner of its array.
SQInteger vec_release(SQUserPointer p, SQInteger) {
  delete[] static_cast<float*>(p);
  --g_live_vectors;
  return 0;
}

// Returns null for a non-instance, for an instance of an unrelated class, and for one without
// storage yet. The tag check also accepts subclasses, so a script class extending vec4f passes.
float* vec_of(HSQUIRRELVM v, SQInteger idx) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, idx, &p, &g_vec_tag)) || !p) return nullptr;
  return static_cast<float*>(p);
}

// Attaches fresh storage to the instance at idx.
float* vec_attach(HSQUIRRELVM v, SQInteger idx) {
  // The trailing parentheses zero the array, so components the constructor is not given read as 0.
  float* f = new float[4]();
  ++g_live_vectors;
  sq_setinstanceup(v, idx, f);
  sq_setreleasehook(v, idx, vec_release);
  return f;
}

// Slot 1 is the new instance and arguments start at slot 2, so slot i fills component i - 2.
// Missing arguments leave zeros, and those past the fourth are ignored.
SQInteger vec_ctor(HSQUIRRELVM v) {
  float* f = vec_attach(v, 1);
  for (SQInteger i = 2; i <= sq_gettop(v) && i <= 5; ++i) sq_getfloat(v, i, &f[i - 2]);
  return 0;
}

// Pushes a new instance of this's class with the given components.
void vec_push(HSQUIRRELVM v, const float* src) {
  // Taking the class from slot 1 lets the result of an operator keep the left operand's class,
  // even a script subclass.
  sq_getclass(v, 1);
  // sq_createinstance does not run the constructor, so storage has to be attached by hand below.
  sq_createinstance(v, -1);
  // Drops the class from under the instance, leaving just the instance as the caller's return
  // value.
  sq_remove(v, -2);
  float* f = vec_attach(v, -1);
  memcpy(f, src, sizeof(float) * 4);
}

SQInteger vec_get(HSQUIRRELVM v) {
  float* f = vec_of(v, 1);
  SQInteger i;
  if (sq_gettype(v, 2) == OT_STRING) {
    // Not a component: a clean "no such member", so a method's global names reach the root table.
    sq_pushnull(v);
    return sq_throwobject(v);
  }
  // The type is tested first because sq_getinteger would also convert a float key, and an index
  // such as 1.5 would pass as 1.
  if (!f || sq_gettype(v, 2) != OT_INTEGER) return sq_throwerror(v, "vec4f: bad index");
  sq_getinteger(v, 2, &i);
  if (i < 0 || i > 3) return sq_throwerror(v, "vec4f: index out of range");
  sq_pushfloat(v, f[i]);
  return 1;
}

// Slot 2 holds the index and slot 3 the value. sq_getfloat converts integers, so c[3] = 7 stores
// 7.0.
SQInteger vec_set(HSQUIRRELVM v) {
  float* f = vec_of(v, 1);
  SQInteger i;
  if (!f || SQ_FAILED(sq_getinteger(v, 2, &i)) || i < 0 || i > 3) return sq_throwerror(v, "vec4f: bad index");
  sq_getfloat(v, 3, &f[i]);
  return 0;
}

// The second operand may be anything a script writes. For `a + 1` vec_of gives null for slot 2,
// and the script gets a catchable error.
SQInteger vec_add(HSQUIRRELVM v) {
  float* a = vec_of(v, 1);
  float* b = vec_of(v, 2);
  if (!a || !b) return sq_throwerror(v, "getInst: invalid argument type");
  float r[4] = {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
  vec_push(v, r);
  return 1;
}

SQInteger vec_unm(HSQUIRRELVM v) {
  float* a = vec_of(v, 1);
  float r[4] = {-a[0], -a[1], -a[2], -a[3]};
  vec_push(v, r);
  return 1;
}

// Takes the place of the file system for include: file name to script text, filled by the test.
std::map<std::string, std::string> g_files;

// include(name): compiles the named text and runs it with the root table as this.
SQInteger native_include(HSQUIRRELVM v) {
  const SQChar* name;
  if (SQ_FAILED(sq_getstring(v, 2, &name))) return sq_throwerror(v, "include: name expected");
  auto it = g_files.find(name);
  if (it == g_files.end()) return sq_throwerror(v, "include: no such file");
  SQInteger top = sq_gettop(v);
  // Returning SQ_ERROR passes the compile error on to the including script, where try/catch can
  // receive it.
  if (SQ_FAILED(sq_compilebuffer(v, it->second.data(), (SQInteger)it->second.size(), name, SQTrue))) return SQ_ERROR;
  sq_pushroottable(v);
  SQRESULT r = sq_call(v, 1, SQFalse, SQTrue);
  // sq_call pops the arguments but leaves the compiled closure, so the stack is cut back to its
  // height on entry.
  sq_settop(v, top);
  return SQ_SUCCEEDED(r) ? 0 : SQ_ERROR;
}

// apply(fn, n): calls fn(i) for i in 0..n-1 and returns the sum, as the mask helpers do per cell.
SQInteger native_apply(HSQUIRRELVM v) {
  SQInteger n;
  sq_getinteger(v, 3, &n);
  SQFloat sum = 0;
  for (SQInteger i = 0; i < n; ++i) {
    SQInteger top = sq_gettop(v);
    // The closure is copied to the top for each call, followed by its `this` and the index. The
    // parameter count of 2 below includes `this`.
    sq_push(v, 2);
    sq_pushroottable(v);
    sq_pushinteger(v, i);
    if (SQ_FAILED(sq_call(v, 2, SQTrue, SQTrue))) {
      sq_settop(v, top);
      return SQ_ERROR;
    }
    // Starting from 0 makes a callback result that is not a number add nothing to the sum.
    SQFloat f = 0;
    sq_getfloat(v, -1, &f);
    sum += f;
    // Removes the closure and its result on each pass; otherwise a loop of 65536 calls would keep
    // growing the stack.
    sq_settop(v, top);
  }
  sq_pushfloat(v, sum);
  return 1;
}

// Expects the target table or class on top of the stack. After the name and closure are pushed it
// sits at -3, and sq_newslot pops both, leaving the target on top again.
void add_method(HSQUIRRELVM v, const char* name, SQFUNCTION fn) {
  sq_pushstring(v, name, -1);
  sq_newclosure(v, fn, 0);
  sq_newslot(v, -3, SQFalse);
}

class HostContract : public testing::Test {
 protected:
  void SetUp() override {
    g_live_vectors = 0;
    v = sqrun_open();
    sq_pushroottable(v);
    sq_pushstring(v, "vec4f", -1);
    sq_newclass(v, SQFalse);
    // The tag must be on the class for vec_of to recognise its instances.
    sq_settypetag(v, -1, &g_vec_tag);
    add_method(v, "constructor", vec_ctor);
    add_method(v, "_get", vec_get);
    add_method(v, "_set", vec_set);
    add_method(v, "_add", vec_add);
    add_method(v, "_unm", vec_unm);
    // Stores the finished class in the root table, which is then on top again, so the next two
    // add_method calls create globals.
    sq_newslot(v, -3, SQFalse);
    add_method(v, "include", native_include);
    add_method(v, "apply", native_apply);
    sq_pop(v, 1);
  }
  void TearDown() override {
    // Closing comes before the count check because it destroys the instances that the root table
    // or other objects still hold.
    sq_close(v);
    EXPECT_EQ(g_live_vectors, 0);
  }
  HSQUIRRELVM v = nullptr;
};

// a + b gives 11, 22, 33, 44; the compound assignment reads through _get and writes 11.5 through
// _set, and d[2] is -33. The count is already zero before the VM closes, since the script's locals
// die with its run.
TEST_F(HostContract, NativeValueClassWithMetamethods) {
  SqRunResult r = sqrun_in(v,
                           "local a = vec4f(1, 2, 3, 4); local b = vec4f(10, 20, 30, 40);\n"
                           "local c = a + b; c[0] += 0.5; c[3] = 7;\n"
                           "local d = -c;\n"
                           "print(c[0] + \" \" + c[1] + \" \" + c[3] + \" \" + d[2] + \" \" + typeof c)");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.output, "11.5 22 7 -33 instance");
  EXPECT_EQ(g_live_vectors, 0);
}

// V(2) fills all four components with 2, so sum() is 8, and adding ones makes s[0] equal 3.
TEST_F(HostContract, ScriptSubclassOfNativeClassPassesTheTagCheck) {
  SqRunResult r = sqrun_in(v,
                           "class V extends vec4f { constructor(x) { base.constructor(x, x, x, x) } "
                           "function sum() { return this[0] + this[1] + this[2] + this[3] } }\n"
                           "local s = V(2) + vec4f(1, 1, 1, 1); print(V(2).sum() + \" \" + s[0])");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.output, "8 3");
}

// Inside a method, print and SCALE are looked up on `this` first. Both the read and the assignment
// must still reach the globals, giving 2 * 4 = 8.
TEST_F(HostContract, GlobalNamesInMethodsPassTheIndexMetamethodToTheRootTable) {
  SqRunResult r =
      sqrun_in(v,
               "SCALE <- 3;\n"
               "class V extends vec4f { function scaled() { print(\"x\"); SCALE = 4; return this[0] * SCALE } }\n"
               "print(V(2).scaled())");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.output, "x8");
}

// getclass must still resolve on an instance whose class defines _get.
TEST_F(HostContract, NativeErrorsAreCatchableAndDefaultDelegatesComeFirst) {
  SqRunResult r = sqrun_in(v,
                           "local a = vec4f(); try { a + 1 } catch (e) { print(e + \"|\") }\n"
                           "try { a[9] } catch (e) { print(e + \"|\") }\n"
                           "print(a.getclass() == vec4f)");
  EXPECT_EQ(r.output, "getInst: invalid argument type|vec4f: index out of range|true");
}

// lib.nut includes deep.nut, so a native runs inside a script run by a native. The error from
// bad.nut is caught, so the run succeeds, yet the compiler-error handler has still recorded it.
TEST_F(HostContract, IncludeCompilesAndRunsNestedScripts) {
  g_files["lib.nut"] = "function helper(x) { return x * 3 } LIBVAL <- 5; include(\"deep.nut\")";
  g_files["deep.nut"] = "function deep() { return \"deep\" }";
  g_files["bad.nut"] = "function (";
  SqRunResult r = sqrun_in(v,
                           "include(\"lib.nut\");\n"
                           "function generate_world(name) { return name + helper(LIBVAL) + deep() }\n"
                           "try { include(\"bad.nut\") } catch (e) { print(\"caught: \" + e + \"|\") }");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.output, "caught: expected 'identifier'|");
  EXPECT_NE(r.compileError.find("expected 'identifier'"), std::string::npos);
  // The host fetches the function from the root table and calls it with a string.
  sq_pushroottable(v);
  // sq_get replaces the name with the function, leaving root table and function on the stack. The
  // result of the call makes the three slots popped at the end; helper(5) supplies the 15.
  sq_pushstring(v, "generate_world", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  sq_pushroottable(v);
  sq_pushstring(v, "game", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQTrue)));
  const SQChar* s = nullptr;
  sq_getstring(v, -1, &s);
  EXPECT_STREQ(s, "game15deep");
  sq_pop(v, 3);
  EXPECT_EQ(sq_gettop(v), 0);
}

// Half of the 65536 indices are odd and each adds 2.0, hence 65536. The second script's closure
// wants two arguments but gets one, and that error must pass out through the native.
TEST_F(HostContract, CallbacksPerCellFromNativesIntoClosures) {
  SqRunResult r = sqrun_in(v,
                           "local scale = 2.0;\n"
                           "print(apply(function(i) { return (i % 2) * scale }, 65536))");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.output, "65536");
  r = sqrun_in(v, "apply(function(a, b) { return a }, 3)");
  EXPECT_EQ(r.error, "wrong number of parameters");
}

// Row 9, column 1 holds 45 / 90.0 = 0.5. The five slots popped are root table, function, outer
// array, row and number.
TEST_F(HostContract, SkyColoursAsArraysOfArrays) {
  SqRunResult r = sqrun_in(v,
                           "function get_sky_colors(angle) { local out = []; for (local i = 0; i < 10; i++) "
                           "out.append([i * 0.1, angle / 90.0, 1]); return out }");
  ASSERT_TRUE(r.ok);
  sq_pushroottable(v);
  sq_pushstring(v, "get_sky_colors", -1);
  sq_get(v, -2);
  sq_pushroottable(v);
  sq_pushfloat(v, 45.0f);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQTrue)));
  EXPECT_EQ(sq_getsize(v, -1), 10);
  sq_pushinteger(v, 9);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  sq_pushinteger(v, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  SQFloat f = 0;
  sq_getfloat(v, -1, &f);
  EXPECT_FLOAT_EQ(f, 0.5f);
  sq_pop(v, 5);
}

// A slot holding null is found, while an absent name makes sq_get fail. The failed lookup still
// consumes its key, so just params and the root table remain to pop.
TEST_F(HostContract, TablesWithNullValuesReadByName) {
  SqRunResult r = sqrun_in(v, "::params <- { size = 3, ramp = null, list = [[1], [2], 0.5] }");
  ASSERT_TRUE(r.ok);
  sq_pushroottable(v);
  sq_pushstring(v, "params", -1);
  sq_get(v, -2);
  sq_pushstring(v, "ramp", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
  sq_pop(v, 1);
  sq_pushstring(v, "missing", -1);
  EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
  sq_pop(v, 2);
  EXPECT_EQ(sq_gettop(v), 0);
}

// Both runs share one root table, so the counter survives the new definition: two old ticks make
// 2, and the replacement adds 10.
TEST_F(HostContract, ReloadReplacesFunctionsInTheSameRoot) {
  ASSERT_TRUE(sqrun_in(v, "counter <- 0; function tick() { return ++counter }").ok);
  ASSERT_TRUE(sqrun_in(v, "tick(); tick()").ok);
  ASSERT_TRUE(sqrun_in(v, "function tick() { counter += 10; return counter }").ok);
  SqRunResult r = sqrun_in(v, "print(tick())");
  EXPECT_EQ(r.output, "12");
}

}  // namespace
