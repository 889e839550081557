/*
 * Checks the layer that binds host C++ functions, classes and readers to Squirrel, in both
 * directions. The fixture registers the vector and ramp classes, a small class whose releases are
 * counted, and host functions that differ in their parameter kinds; the tests then run script text
 * or use typed handles and readers on the same VM. Script expressions come back as text: a type
 * and value, a "host: " prefix for a C++ exception, or "script: " for a script error. Many tests
 * note the stack top first and compare it at the end, since a binding that leaks one slot fails
 * only much later.
 */
#include "scripting/sqbind.h"

#include <functional>
#include <string>

#include "scripting/rampClasses.h"
#include "scripting/vec4fClass.h"
#include "tests/scripting/scriptTest.h"

using sqbind::SqFunc;
using sqbind::SqObject;
using sqbind::SquirrelError;

// ---- a host class that counts its releases -------------------------------------

struct Probe {
  int value;
  int get() const { return value; }
  // Returns the updated value, so a script sees the effect of the call directly: `Probe(5).add(3)`
  // gives 8.
  int add(int n) { return value += n; }
};

// Lives at file level because a release hook gets just a pointer and a size, with no place for a
// test's own counter. SetUp sets it back to zero, so counts don't carry over between tests.
static int probe_releases = 0;
// Counts first, then hands the block to the library's hook for Probe. The size from the VM is
// ignored and 0 is passed on.
static SQInteger release_probe(SQUserPointer p, SQInteger) {
  probe_releases++;
  return sqbind::release_hook<Probe>(p, 0);
}

// The initializer matters: without one, an explicit specialisation of a static data member is a
// declaration, and the link would fail for lack of a definition.
template <>
int sqbind::ClassTag<Probe>::uniqueTag = 0;
// Ties the C++ type to its script name and release hook. Instances built by the constructor and
// those returned by the static `make` both end in release_probe, which the release test relies on
// when it counts them together.
template <>
struct sqbind::ScriptClassOf<Probe> {
  using Tag = Probe;
  static constexpr const char* name = "Probe";
  static constexpr SQRELEASEHOOK hook = &release_probe;
};

// Ownership moves in two steps. The smart pointer keeps the object while init_instance runs,
// because that call can throw; release() comes after it, when the script instance has taken the
// pointer. Releasing earlier would leave the object without an owner on failure.
static void construct_probe(HSQUIRRELVM vm, int value) {
  sqbind::HeapPtr<Probe> p = sqbind::make_heap<Probe>(Probe{value});
  sqbind::init_instance(p.get(), vm);
  p.release();
}
// Gives up ownership with release(): the binding wraps the raw pointer in a new script instance,
// and that instance's hook runs when it is dropped.
static Probe* make_probe(int value) { return sqbind::make_heap<Probe>(Probe{value}).release(); }
static Probe* no_probe() { return nullptr; }

// ---- host functions with one parameter of each kind ------------------------------

static float take_float(float v) { return v; }
static int take_int(int v) { return v; }
static const char* take_string(const char* s) { return s; }
static int take_bool(bool b) { return b ? 1 : 0; }
static vec4f take_vec(vec4f v) { return v; }
static int take_ramp(ColorRamp* r) { return r ? 1 : 0; }
// The -1 keeps a null argument apart from a real object whose value is 0.
static int take_probe(Probe* p) { return p ? p->value : -1; }
// Returns the raw type tag, so a test can see what kind of value reached the handle without
// converting it.
static int take_object(SqObject o) { return (int)sq_type(o.obj); }
// Ignores its arguments because only their conversion is of interest: with two parameters of
// different kinds, the error text tells which conversion was reported.
static int int_then_vec(int, vec4f) { return 0; }
static float sum3(float a, float b, float c) { return a + b + c; }
// The VM parameters take no script argument, wherever they stand in the list. `vm_around(5, 2)`
// therefore fills a with 5 and b with 2 and returns 3.
static float vm_around(HSQUIRRELVM, float a, float b, HSQUIRRELVM) { return a - b; }
static void host_failure() { throw SquirrelError("host failure"); }

class BindTest : public ScriptTest {
 protected:
  // The base SetUp has to run first, as the registrations below use its VM. The ramp and vector
  // classes must be present before any test evaluates expressions that name them.
  void SetUp() override {
    ScriptTest::SetUp();
    register_vec4f_api(vm);
    register_color_ramp_api(vm);
    register_float_ramp_api(vm);
    sqbind::ClassBinder<Probe>(vm, "Probe")
        .ctor(&construct_probe)
        .method(&Probe::get, "get")
        .method(&Probe::add, "add")
        .staticFunc(&make_probe, "make")
        .staticFunc(&no_probe, "none");
    sqbind::bind_function(vm, &take_float, "take_float");
    sqbind::bind_function(vm, &take_int, "take_int");
    sqbind::bind_function(vm, &take_string, "take_string");
    sqbind::bind_function(vm, &take_bool, "take_bool");
    sqbind::bind_function(vm, &take_vec, "take_vec");
    sqbind::bind_function(vm, &take_ramp, "take_ramp");
    sqbind::bind_function(vm, &take_probe, "take_probe");
    sqbind::bind_function(vm, &take_object, "take_object");
    sqbind::bind_function(vm, &int_then_vec, "int_then_vec");
    sqbind::bind_function(vm, &sum3, "sum3");
    sqbind::bind_function(vm, &vm_around, "vm_around");
    sqbind::bind_function(vm, &host_failure, "host_failure");
    probe_releases = 0;
  }

  SqObject root() {
    // The returned handle is built before this guard is destroyed, so it reads the root table at
    // -1 while it is still on the stack; the guard then puts the top back.
    sqbind::StackRestore keep(vm);
    sq_pushroottable(vm);
    return SqObject(vm, -1);
  }

  // Whether a weak reference still reaches its value.
  bool alive(const SqObject& weak) {
    // A collected target is pushed as null, which is what the type check looks for. The guard
    // removes the pushed value on return, so the check itself doesn't keep the target alive.
    sqbind::StackRestore keep(vm);
    weak.pushDeref(vm);
    return sq_gettype(vm, -1) != OT_NULL;
  }

  // The result holds the weak reference and no strong one, so a test can watch the moment the last
  // real owner lets go.
  SqObject weakTo(const SqObject& o) {
    SqObject w;
    w.assignWeak(vm, o);
    return w;
  }
};

// ---- held values ------------------------------------------------------------------

TEST_F(BindTest, OwnedHandlesKeepTheirValueAliveAndGiveTheReferenceBack) {
  // Declared outside the inner block so that it can be asked after the handles in there are gone.
  // At that point a reference that was taken but not given back would still keep the table alive.
  SqObject weak;
  {
    SqObject table = eval("{ a = 1 }");
    weak = weakTo(table);
    SqObject copy(table);
    table.reset();
    EXPECT_TRUE(alive(weak));  // the copy took a reference of its own
    SqObject unowned;
    unowned.obj = copy.obj;  // no owner: copying it takes no reference
    SqObject unownedCopy(unowned);
    EXPECT_EQ(unownedCopy.vm, nullptr);
  }
  EXPECT_FALSE(alive(weak));
}

// The handle is the array's sole owner here. An assignment that released the old value before
// taking the new one would destroy the array while copying it, so both the handle assignment and
// the raw-object assign() must cope with getting their own value.
TEST_F(BindTest, SelfAssignmentKeepsTheValue) {
  SqObject a = eval("[1, 2, 3]");
  SqObject weak = weakTo(a);
  SqObject& alias = a;
  a = alias;
  EXPECT_TRUE(alive(weak));
  a.assign(vm, a.obj);
  EXPECT_TRUE(alive(weak));
  EXPECT_EQ(a.getSize(vm), 3);
  a.reset();
  EXPECT_FALSE(alive(weak));
}

TEST_F(BindTest, InlineMembersDescribeTheValue) {
  SqObject i = eval("7"), f = eval("2.5"), arr = eval("[1, 2]"), n = eval("null");
  EXPECT_TRUE(i.isInteger() && i.isNumeric() && !i.isArray());
  EXPECT_TRUE(!f.isInteger() && f.isNumeric());
  EXPECT_EQ(f.toInt(), 2);
  EXPECT_EQ(i.toFloat(), 7.0f);
  EXPECT_TRUE(arr.isArray() && !arr.isNumeric());
  EXPECT_TRUE(n.isNull());
  SqObject weakArr = weakTo(arr);
  EXPECT_TRUE(sq_isweakref(weakArr.obj));
  EXPECT_EQ(weakArr.getSize(vm), 2);  // through the weak reference
  SqObject weakInt = weakTo(i);       // a value that is not counted is held as itself
  EXPECT_TRUE(weakInt.isInteger());
  EXPECT_EQ(weakInt.toInt(), 7);
}

// ---- typed calls into scripts ----------------------------------------------------------

// Owners keep their handles in globals that need no start-up code.
constinit SqFunc<void> global_handle;

TEST_F(BindTest, MissingFunctionIsNullWithoutError) {
  EXPECT_TRUE(global_handle.isNull());
  SQInteger top = sq_gettop(vm);
  SqFunc<void> f(vm, "no_such_function");
  EXPECT_TRUE(f.isNull());
  EXPECT_EQ(sq_gettop(vm), top);
  SqFunc<void> unset;
  EXPECT_TRUE(unset.isNull());
}

// Three handles point to the same script function and differ in their C++ result type, so the
// conversion applied to an identical script value depends on the handle alone.
TEST_F(BindTest, ResultsAreConverted) {
  ASSERT_EQ(run("function give(v) { return v; }"), "");
  SqFunc<SqObject> give(vm, "give");
  SqFunc<float> giveFloat(vm, "give");
  SqFunc<bool> giveBool(vm, "give");

  ASSERT_EQ(run("function int3() { return 3; } function str() { return \"a\"; } function nothing() {}"), "");
  EXPECT_EQ(SqFunc<float>(vm, "int3")(), 3.0f);
  EXPECT_EQ(giveFloat(2.5f), 2.5f);
  // One function returns a string and the other returns nothing, which reads as null. Neither
  // converts to float, and both give the same type error instead of a zero.
  for (const char* bad : {"str", "nothing"}) {
    try {
      SqFunc<float>(vm, bad)();
      ADD_FAILURE() << bad;
    } catch (const SquirrelError& e) {
      EXPECT_STREQ(e.desc, "sq_get*() failed (type error)");
    }
  }

  struct Case {
    const char* value;
    bool truth;
  };
  // The bool conversion follows script truth: null, false and the two zeros are false. An empty
  // string is true, unlike in some other scripting languages, and so are tables and vectors.
  const Case truths[] = {{"null", false}, {"false", false},   {"0", false},    {"0.0", false}, {"\"\"", true},
                         {"{}", true},    {"vec4f(0)", true}, {"\"0\"", true}, {"1", true}};
  for (const Case& c : truths) {
    SqObject v = eval(c.value);
    EXPECT_EQ(giveBool(v), c.truth) << c.value;
  }

  SqObject weak;
  {
    SqObject table = give(eval("{ x = 5 }"));
    weak = weakTo(table);
    EXPECT_TRUE(alive(weak));  // the script kept nothing, the result handle holds it
  }
  EXPECT_FALSE(alive(weak));
}

// The script function returns an array that a void handle has no use for, so the call must drop
// the result as well as the callee and the arguments.
TEST_F(BindTest, VoidCallLeavesTheStackAsItWas) {
  ASSERT_EQ(run("function answer(a, b) { return [a, b]; }"), "");
  SqFunc<void> f(vm, "answer");
  SQInteger top = sq_gettop(vm);
  f(1, "two");
  f(vec4f(1.0f, 2.0f, 3.0f, 4.0f), 0.5f);
  EXPECT_EQ(sq_gettop(vm), top);
}

TEST_F(BindTest, ArgumentsArePushedByType) {
  ASSERT_EQ(run("function describe(i, f, s, v, o) { return typeof i + typeof f + s + v[3] + o.k; }"), "");
  SqFunc<SqObject> f(vm, "describe");
  // Traces as "integer" + "float" + "-" + 4 + "!": the C++ int and float keep their script types,
  // the vector arrives as an instance whose index 3 is 4, and the handle arrives as the table it
  // holds.
  SqObject r = f(1, 2.0f, "-", vec4f(1.0f, 2.0f, 3.0f, 4.0f), eval("{ k = \"!\" }"));
  ASSERT_TRUE(sq_isstring(r.obj));
  EXPECT_STREQ(sq_objtostring(&r.obj), "integerfloat-4!");
}

// The handle owns the function but keeps its environment weakly. When the table goes, isNull()
// turns true, yet the function object is still there and a call still runs it. Callers that care
// about the environment must ask isNull() first.
TEST_F(BindTest, CollectedEnvironmentMakesTheHandleNullAndCallsRunWithNullThis) {
  SqFunc<SqObject> f;
  {
    SqObject table = eval("{ who = function() { return this == null ? \"nobody\" : \"table\"; } }");
    f.set(vm, table, "who");
    EXPECT_FALSE(f.isNull());
    SqObject r = f();
    EXPECT_STREQ(sq_objtostring(&r.obj), "table");
  }
  EXPECT_TRUE(f.isNull());
  SqObject r = f();
  EXPECT_STREQ(sq_objtostring(&r.obj), "nobody");
}

TEST_F(BindTest, SettingAHandleToItsOwnFunctionKeepsIt) {
  ASSERT_EQ(run("function one() { return 1; }"), "");
  SqFunc<float> f(vm, "one");
  // With the root slot deleted, set() below is given a reference to the handle's own member. If it
  // dropped the old function before taking a reference to the new one, it would store a dead
  // object. The copy made and reset in between checks that a temporary owner gives back exactly
  // what it took.
  ASSERT_EQ(run("delete ::one;"), "");
  SqObject own = f.func;
  own.reset();
  f.set(vm, f.func);  // the handle holds the only reference
  EXPECT_EQ(f(), 1.0f);
}

TEST_F(BindTest, ScriptErrorPrintsOneDumpThenTheCallFails) {
  ASSERT_EQ(run("function broken(x) { throw \"bad \" + x; } function fine() { return 2; }"), "");
  SqFunc<float> broken(vm, "broken"), fine(vm, "fine");
  testing::internal::CaptureStdout();
  std::string error;
  try {
    broken(1.0f);
  } catch (const SquirrelError& e) {
    error = e.desc;
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(error, "SqFunc<> call failed");
  // Equal results from find and rfind mean at most one dump, but also hold when there is none. The
  // next check closes that gap by asking for the error line itself. The 1.0f argument prints as
  // "1" in a script string.
  EXPECT_EQ(out.find("CALLSTACK"), out.rfind("CALLSTACK"));
  EXPECT_NE(out.find("ERROR: bad 1 (in broken())"), std::string::npos) << out;
  EXPECT_EQ(fine(), 2.0f);
}

// A C++ exception thrown below a script frame goes out through that frame with its own text, where
// a script error becomes "SqFunc<> call failed". No dump is printed for it, and the VM must still
// compile and call functions afterwards.
TEST_F(BindTest, HostErrorInsideACallKeepsItsTextAndPrintsNoDump) {
  ASSERT_EQ(run("function calls_host() { host_failure(); return 1; }"), "");
  SqFunc<float> f(vm, "calls_host");
  testing::internal::CaptureStdout();
  std::string error;
  try {
    f();
  } catch (const SquirrelError& e) {
    error = e.desc;
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(error, "host failure");
  EXPECT_EQ(out.find("CALLSTACK"), std::string::npos) << out;
  EXPECT_EQ(run("function ok() { return 1; }"), "");
  EXPECT_EQ(SqFunc<float>(vm, "ok")(), 1.0f);
}

// The three handles fail at different stages: in the script, while converting a host function's
// argument, and while converting the result. With 10000 rounds of three, a path that left even one
// slot behind would move the top by thousands.
TEST_F(BindTest, ThousandsOfFailingCallsLeaveTheStackTopUnchanged) {
  ASSERT_EQ(run("function raises() { throw \"x\"; } function host() { take_float(\"a\"); }"
                "function returns_string() { return \"s\"; }"),
            "");
  SqFunc<float> raises(vm, "raises"), host(vm, "host"), wrongType(vm, "returns_string");
  sq_setprintfunc(vm, nullptr, nullptr);  // no dumps for this many errors
  SQInteger top = sq_gettop(vm);
  int failures = 0;
  for (int i = 0; i < 10000; i++) {
    for (SqFunc<float>* f : {&raises, &host, &wrongType}) {
      try {
        (*f)();
      } catch (const SquirrelError& e) {
        failures++;
      }
    }
    SquirrelError lastError(vm);  // reads the last error without leaving it pushed
  }
  EXPECT_EQ(failures, 30000);
  EXPECT_EQ(sq_gettop(vm), top);
}

// A strong table in env counts as null, as a collected one does, but the two part ways on the
// call: a dead weak reference runs with a null `this`, while a value that was never a weak
// reference throws before the script runs.
TEST_F(BindTest, EnvironmentThatIsNotAWeakReferenceCannotBeCalled) {
  ASSERT_EQ(run("function one() { return 1; }"), "");
  SqFunc<float> f(vm, "one");
  f.env = eval("{}");
  EXPECT_TRUE(f.isNull());
  SQInteger top = sq_gettop(vm);
  try {
    f();
    ADD_FAILURE();
  } catch (const SquirrelError& e) {
    EXPECT_STREQ(e.desc, "SqFunc: can't deref weakptr to object");
  }
  EXPECT_EQ(sq_gettop(vm), top);
}

// ---- binding host functions ------------------------------------------------------------

TEST_F(BindTest, ArgumentsAreConvertedByParameterType) {
  struct Case {
    const char* call;
    const char* expected;
  };
  // The expected text is the script type and value of what the host function returned. Numbers
  // convert between int and float, with truncation toward zero (2.9 gives 2, -2.9 gives -2), and a
  // float far beyond the int range gives the smallest int. Strings don't convert to numbers or
  // back. Pointer parameters accept null, vector values don't, and surplus arguments are ignored.
  const Case cases[] = {
      {"take_float(3)", "float 3"},
      {"take_float(2.5)", "float 2.5"},
      {"take_float(\"1\")", "host: sq_get*() failed (type error)"},
      {"take_float(null)", "host: sq_get*() failed (type error)"},
      {"take_int(2.9)", "int 2"},
      {"take_int(-2.9)", "int -2"},
      {"take_int(7)", "int 7"},
      {"take_int(1e20)", "int -2147483648"},
      {"take_int(\"x\")", "host: sq_get*() failed (type error)"},
      {"take_string(\"abc\")", "string abc"},
      {"take_string(1)", "host: sq_get*() failed (type error)"},
      {"take_bool(\"\")", "int 1"},
      {"take_bool(null)", "int 0"},
      {"take_bool(0.0)", "int 0"},
      {"take_bool({})", "int 1"},
      {"take_vec(vec4f(1, 2, 3, 4))[2]", "float 3"},
      {"take_vec(1)", "host: getInst: invalid argument type"},
      {"take_vec([1, 2, 3, 4])", "host: getInst: invalid argument type"},
      {"take_ramp(null)", "int 0"},
      {"take_ramp(ColorRamp.constRamp(1.0))", "int 1"},
      {"take_ramp(FloatRamp.constRamp(1.0))", "host: getInst: invalid argument type"},
      {"take_ramp(vec4f(1))", "host: getInst: invalid argument type"},
      {"take_object(\"s\")", "int 134217744"},  // OT_STRING
      {"take_object(null)", "int 16777217"},    // OT_NULL
      {"sum3(1, 2, 3, \"ignored\", null)", "float 6"},
      {"vm_around(5, 2)", "float 3"},
      {"int_then_vec(\"a\", 1)", "host: getInst: invalid argument type"},  // the last wrong argument's error
      {"int_then_vec(\"a\", vec4f(1))", "host: sq_get*() failed (type error)"},
      // Arguments left out read as null.
      {"take_float()", "host: sq_get*() failed (type error)"},
      {"int_then_vec(1)", "host: getInst: invalid argument type"},
      {"sum3(1, 2)", "host: sq_get*() failed (type error)"},
      {"take_object()", "int 16777217"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(c.call), c.expected) << c.call;
}

TEST_F(BindTest, ScriptSubclassesOfBoundClassesAreAccepted) {
  // Lazy never calls its base constructor, so its instances have no C++ object attached. They are
  // still Probe instances to the script, which is why both a method call and use as an argument
  // must check for the object as well as the class.
  ASSERT_EQ(run("class MyVec extends vec4f { constructor(a) { base.constructor(a); } }"
                "class Lazy extends Probe { constructor() {} }"
                "class Derived extends Probe { constructor(v) { base.constructor(v); } function twice() { return get() "
                "* 2; } }"),
            "");
  EXPECT_EQ(show("take_vec(MyVec(2))[0]"), "float 2");
  EXPECT_EQ(show("Derived(21).twice()"), "int 42");
  EXPECT_EQ(show("take_probe(Derived(4))"), "int 4");
  EXPECT_EQ(show("Lazy().get()"), "script: invalid 'this' in C++ method call");
  EXPECT_EQ(show("take_probe(Lazy())"), "host: getInst: invalid argument type");
}

TEST_F(BindTest, MethodOnAnUnrelatedInstanceIsACatchableScriptError) {
  ASSERT_EQ(run("class Other { x = 1 }"), "");
  EXPECT_EQ(show("Probe.get.call(Other())"), "script: invalid 'this' in C++ method call");
  EXPECT_EQ(show("(function() { try { Probe.get.call(vec4f(1)); } catch (e) { return e; } })()"),
            "string invalid 'this' in C++ method call");
  std::string out;
  // When nothing catches it, the same error also prints a call stack; the caught case above hands
  // the message to the script instead.
  EXPECT_EQ(runQuiet("Probe.add.call({}, 1);", &out), "script: invalid 'this' in C++ method call");
  EXPECT_NE(out.find("CALLSTACK"), std::string::npos);
}

TEST_F(BindTest, MethodsStaticsAndNullResults) {
  EXPECT_EQ(show("Probe(5).get()"), "int 5");
  EXPECT_EQ(show("Probe(5).add(3)"), "int 8");
  EXPECT_EQ(show("Probe.make(9).get()"), "int 9");
  EXPECT_EQ(show("Probe.none()"), "null");
  // A null pointer makes the round trip: the static's nullptr becomes script null, which comes
  // back as a null Probe* and gives -1.
  EXPECT_EQ(show("take_probe(Probe.none())"), "int -1");
}

TEST_F(BindTest, ConstructorRunsOnlyOnAFreshInstanceOfItsClass) {
  ASSERT_EQ(run("::p <- Probe(3);"), "");
  // Re-running the constructor would lose the object the instance owns.
  EXPECT_EQ(show("p.constructor(4)"), "script: invalid 'this' in C++ ctor call");
  EXPECT_EQ(show("p.get()"), "int 3");
  // A foreign instance or a table never receives the block.
  EXPECT_EQ(show("Probe.constructor.call(vec4f(1), 4)"), "script: invalid 'this' in C++ ctor call");
  EXPECT_EQ(show("Probe.constructor.call({}, 4)"), "script: invalid 'this' in C++ ctor call");
  EXPECT_EQ(show("vec4f.constructor.call(p, 1)"), "script: invalid 'this' in C++ ctor call");
  EXPECT_EQ(show("p.get()"), "int 3");
  // The root slot still holds p, so its hook has had no reason to run. A count above zero would
  // mean that a rejected constructor call had released something.
  EXPECT_EQ(probe_releases, 0);
}

TEST_F(BindTest, ReleaseHooksRunOnceWhenDroppedAndAtClose) {
  // Two releases by the end of this run: `a` is dropped by the assignment, and `b`, made by the
  // static, goes when the script's locals do.
  ASSERT_EQ(run("local a = Probe(1); local b = Probe.make(2); a = null;"), "");
  EXPECT_EQ(probe_releases, 2);
  ASSERT_EQ(run("::kept <- Probe(3); ::also <- [Probe(4), Probe.make(5)];"
                "local cycle = { p = Probe(6) }; cycle.self <- cycle;"),
            "");
  EXPECT_LE(probe_releases, 3);  // the cycle goes with the collector or at close
  // The root table still holds objects 3, 4 and 5 here, and object 6 may still sit in the cycle.
  // Closing must release what remains, which brings the total to 6, with no object counted twice.
  sqbind::close_vm(vm);
  vm = sqbind::open_vm(1024);  // for TearDown
  EXPECT_EQ(probe_releases, 6);
}

TEST_F(BindTest, ConstantsAreResolvedWhenScriptsAreCompiled) {
  // This function is compiled while ANSWER is unknown, so the name stays an ordinary lookup at run
  // time. Binding the constant later doesn't change that, and the root table has no such slot. The
  // length 14 is that of the source text.
  ASSERT_TRUE(sqbind::compile_buffer(vm, "return ANSWER;", 14, "early"));
  SqObject early(vm, -1);
  sq_poptop(vm);
  sqbind::bind_constant(vm, "ANSWER", 42);
  EXPECT_EQ(show("ANSWER"), "int 42");
  early.push(vm);
  sq_pushroottable(vm);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(SQ_FAILED(sq_call(vm, 1, SQTrue, SQTrue)));  // compiled before the constant existed
  testing::internal::GetCapturedStdout();
  // A failed sq_call pops its parameters but leaves the callee, and that is what this removes.
  sq_poptop(vm);
}

TEST_F(BindTest, PushingAnInstanceOfAnUnregisteredClassFails) {
  // The address is what serves as the class tag, so a fresh static is a tag that no class was
  // registered under.
  static int unregistered;
  SQInteger top = sq_gettop(vm);
  int object = 0;
  testing::internal::CaptureStdout();
  try {
    sqbind::push_instance(vm, &object, &unregistered, "Nowhere", nullptr);
    ADD_FAILURE();
  } catch (const SquirrelError& e) {
    EXPECT_STREQ(e.desc, "can't get script class");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to create Nowhere\n");
  EXPECT_EQ(sq_gettop(vm), top);
  // A null object is pushed as script null before the class is looked up, so even an unregistered
  // tag causes no error.
  sqbind::push_instance(vm, nullptr, &unregistered, "Nowhere", nullptr);
  EXPECT_EQ(sq_gettype(vm, -1), OT_NULL);
  sq_poptop(vm);
}

TEST_F(BindTest, InitInstanceOutsideAnInstanceFails) {
  sq_pushnull(vm);  // a "constructor" stack whose index 1 is no instance
  int object = 0;
  testing::internal::CaptureStdout();
  EXPECT_THROW(sqbind::init_instance(&object, vm, nullptr), SquirrelError);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("failed to init scripted object"), std::string::npos);
  sq_settop(vm, 0);
}

using BindDeathTest = BindTest;

// A factory that forgets to attach its object.
static void forgetful_factory(HSQUIRRELVM) {}
// The cast is needed for the template to deduce Probe from a null pointer.
static void null_factory(HSQUIRRELVM vm) { sqbind::init_instance((Probe*)nullptr, vm); }

TEST_F(BindDeathTest, ConstructorThatAttachesNothingIsFatal) {
  // A death test runs its statement in a child process, so the parent's VM survives and can have
  // the constructor bound again below. The two factories stop at different asserts: the first
  // never attaches an object, the second passes a null one.
  sqbind::bind_ctor<Probe>(vm, sqbind::getSlot<SqObject>(vm, root(), "Probe"), &forgetful_factory);
  EXPECT_EXIT(run("Probe();"), testing::ExitedWithCode(100), "sqbind\\(1271\\): failed ASSERT\\(ptr\\)");
  sqbind::bind_ctor<Probe>(vm, sqbind::getSlot<SqObject>(vm, root(), "Probe"), &null_factory);
  EXPECT_EXIT(run("Probe();"), testing::ExitedWithCode(100), "sqbind\\(546\\): failed ASSERT\\(p\\)");
}

TEST_F(BindDeathTest, ClassWithAnUnboundBaseIsFatal) {
  // A base has to be bound before its subclass. The process exits instead of throwing, so a wrong
  // registration order can't be caught and passed over.
  EXPECT_EXIT(sqbind::ClassBinder<Probe>(vm, "Child", "Missing"), testing::ExitedWithCode(100),
              "no base class 'Missing' binded for 'Child'");
}

// ---- readers -----------------------------------------------------------------------------

TEST_F(BindTest, SlotReaders) {
  SqObject t = eval("{ f = 2.5, i = 3, s = \"x\", v = vec4f(1, 2, 3, 4), r = null, a = [1, \"b\"] }");
  SqObject weak = weakTo(t);
  SQInteger top = sq_gettop(vm);
  EXPECT_EQ(sqbind::getSlot<float>(vm, t, "f"), 2.5f);
  EXPECT_EQ(sqbind::getSlot<float>(vm, weak, "i"), 3.0f);
  EXPECT_EQ(sqbind::getSlot<vec4f>(vm, t, "v").w, 4.0f);
  // A null slot read as a pointer gives nullptr and no error; a slot that is absent throws, as
  // shown further down.
  EXPECT_EQ(sqbind::getSlot<ColorRamp*>(vm, t, "r"), nullptr);
  EXPECT_TRUE(sqbind::hasSlot(vm, t, "s"));
  EXPECT_FALSE(sqbind::hasSlot(vm, weak, "missing"));
  EXPECT_EQ(sq_gettop(vm), top);

  struct Failure {
    std::function<void()> read;
    const char* text;
  };
  // Each reader finds its value and then fails to convert it. The value is already on the stack at
  // that moment, so the loop compares the top after every failure.
  const Failure failures[] = {
      {[&] { sqbind::getSlot<float>(vm, t, "s"); }, "sq_get*() failed (type error)"},
      {[&] { sqbind::getSlot<vec4f>(vm, t, "i"); }, "getInst: invalid argument type"},
      {[&] { sqbind::getSlot<FloatRamp*>(vm, t, "v"); }, "getInst: invalid argument type"},
      {[&] { sqbind::getElem<float>(vm, sqbind::getSlot<SqObject>(vm, t, "a"), 1); }, "sq_get*() failed (type error)"},
  };
  for (const Failure& f : failures) {
    try {
      f.read();
      ADD_FAILURE() << f.text;
    } catch (const SquirrelError& e) {
      EXPECT_STREQ(e.desc, f.text);
    }
    EXPECT_EQ(sq_gettop(vm), top);
  }

  testing::internal::CaptureStdout();
  EXPECT_THROW(sqbind::getSlot<float>(vm, t, "missing"), SquirrelError);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "getSlot 'missing' failed\n");
  SqObject a = sqbind::getSlot<SqObject>(vm, t, "a");
  EXPECT_EQ(sqbind::getElem<int>(vm, a, 0), 1);
  testing::internal::CaptureStdout();
  EXPECT_THROW(sqbind::getElem<float>(vm, a, 5), SquirrelError);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no log line for elements
  EXPECT_EQ(sq_gettop(vm), top);
}

// The registry reader hands back the stored user pointer itself. An entry of another type throws,
// and so does an absent one, which also prints its name.
TEST_F(BindTest, RegistryReaderAndResultReader) {
  int marker = 0;
  sq_pushregistrytable(vm);
  sq_pushstring(vm, "marker", -1);
  sq_pushuserpointer(vm, &marker);
  sq_newslot(vm, -3, SQFalse);
  sq_pushstring(vm, "number", -1);
  sq_pushinteger(vm, 1);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
  SQInteger top = sq_gettop(vm);
  EXPECT_EQ(sqbind::getReg<int*>(vm, "marker"), &marker);
  EXPECT_THROW(sqbind::getReg<int*>(vm, "number"), SquirrelError);
  testing::internal::CaptureStdout();
  EXPECT_THROW(sqbind::getReg<int*>(vm, "absent"), SquirrelError);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "getReg 'absent' failed\n");
  EXPECT_EQ(sq_gettop(vm), top);

  // The integer takes the slot where sq_call leaves the callee, below the result. getResult reads
  // the float at -1 and removes both, so the top returns to where it was.
  sq_pushinteger(vm, 1);
  sq_pushfloat(vm, 1.5f);
  EXPECT_EQ(sqbind::getResult<float>(vm, -1), 1.5f);
  EXPECT_EQ(sq_gettop(vm), top);
}

TEST_F(BindTest, NewArrayHasTheSize) {
  SqObject a = sqbind::new_array(vm, 4);
  EXPECT_TRUE(a.isArray());
  EXPECT_EQ(a.getSize(vm), 4);
}

// Any script value can be thrown, but the error text is taken from strings alone; other values
// give a fixed text. Reading the error must leave nothing pushed.
TEST_F(BindTest, LastErrorThatIsNotAStringIsUnknown) {
  sq_pushinteger(vm, 5);
  sq_throwobject(vm);
  SQInteger top = sq_gettop(vm);
  EXPECT_STREQ(SquirrelError(vm).desc, "unknown error");
  sq_throwerror(vm, "some text");
  EXPECT_STREQ(SquirrelError(vm).desc, "some text");
  EXPECT_EQ(sq_gettop(vm), top);
}
