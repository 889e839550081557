// Constructors run as frames of the interpreter and instance members are read
// and written in the loop: every way a script makes and uses instances still
// gives what the generic paths give.
#include "sqrun.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: a script, what it must print and how it must end. The name becomes part of
// a test name, so it must be unique and hold only characters that gtest accepts there.
struct Case {
  const char* name;
  const char* script;
  // Compared for failing scripts too; those rows expect "" because their scripts print nothing
  // before the error.
  const char* output;
  // The whole message must match, so rewording an error in the interpreter fails the row that
  // expects it.
  const char* error;  // nullptr when the script must succeed
};

// Some results come from counting. N(0) recurses to depth 300, so 301 constructors are active at
// once and the walk takes 300 steps. The generator yields P(0), P(1) and P(2), which sum to 3.
// Each round of the defaults row spoils and drops its instances, then reads 1, 2 and 5 from new
// ones, so three rounds give 125125125. Ten rounds of two instances pointing at each other leave
// 20 that reference counts alone cannot free; the test is >= because the collector may count other
// objects as well.
const Case kCases[] = {
    {"ConstructorReturnValueIsIgnored", "class C { v = 1; constructor() { v = 2; return 5 } } print(C().v)", "2",
     nullptr},
    {"ConstructorTailCallStillGivesTheInstance",
     "function helper(o) { o.v = 7; return 9 } class C { v = 0; constructor() { return helper(this) } } "
     "local c = C(); print(typeof c + \" \" + c.v)",
     "instance 7", nullptr},
    {"ConstructorErrorReachesTheCallersTry",
     "class C { constructor(x) { if (x) throw \"bad \" + x } } local r = \"\"; "
     "try { C(1) } catch (e) { r = e } print(r + \" \" + (C(0) instanceof C))",
     "bad 1 true", nullptr},
    {"ConstructorErrorWithoutTryEndsTheScript", "class C { constructor() { local a = []; a[3] } } C()", "",
     "the index '3' does not exist"},
    {"WrongArgumentCountIsAnError", "class C { constructor(a, b) {} } C(1)", "", "wrong number of parameters"},
    {"ConstructorsNestAndRecurse",
     "class N { next = null; depth = 0; constructor(d) { depth = d; if (d < 300) next = N(d + 1) } } "
     "local n = N(0); local k = 0; while (n.next) { n = n.next; k++ } print(k + \" \" + n.depth)",
     "300 300", nullptr},
    {"BaseConstructorRunsThroughBase",
     "class A { a = 0; constructor(x) { a = x } } class B extends A { b = 0; constructor(x) { base.constructor(x * "
     "2); b = x } } local o = B(3); print(o.a + \" \" + o.b)",
     "6 3", nullptr},
    {"ConstructorInAForeachOverAGenerator",
     "class P { v = 0; constructor(x) { v = x } } function gen() { for (local i = 0; i < 3; i++) yield P(i) } "
     "local s = 0; foreach (p in gen()) s += p.v; print(s)",
     "3", nullptr},
    {"ClassWithoutConstructorTakesNoArguments", "class C { v = 4 } print(C().v)", "4", nullptr},
    {"ClassWithoutConstructorRefusesArguments", "class C {} C(1)", "", "wrong number of parameters"},
    {"ManyFieldsKeepTheirOwnValues",
     "class W { a = 1; b = 2.5; c = \"c\"; d = null; e = [5]; f = {g = 6} } local w = W(); local v = W(); w.a = 10; "
     "v.c = \"z\"; print(w.a + \" \" + w.b + \" \" + w.c + \" \" + w.d + \" \" + w.e[0] + \" \" + w.f.g + \" \" + v.a "
     "+ "
     "\" \" + v.c)",
     "10 2.5 c null 5 6 1 z", nullptr},
    {"CloneCopiesEveryField",
     "class W { a = 1; b = 2; c = 3 } local w = W(); w.b = 20; local x = clone w; x.c = 30; print(x.a + \" \" + x.b "
     "+ \" \" + x.c + \" \" + w.c)",
     "1 20 30 3", nullptr},
    {"FieldsAndMethodsByBareNameAndThroughAnother",
     "class P { x = 0; y = 0; constructor(a, b) { x = a; y = b } function add(o) { return P(x + o.x, y + o.y) } "
     "function dot(o) { return x * o.x + y * o.y } } local p = P(1, 2).add(P(3, 4)); print(p.x + \" \" + p.y + \" \" + "
     "p.dot(P(1, 1)))",
     "4 6 10", nullptr},
    {"BareNameFallsBackToTheRootTable", "g <- 5; class C { v = 1; function f() { return v + g } } print(C().f())", "6",
     nullptr},
    {"DefaultDelegateNameWinsOverAGlobalInAMethod",
     "getclass <- 5; class C { function f() { return typeof getclass } } print(C().f())", "function", nullptr},
    {"GetMetamethodAnswersBeforeTheRootTable",
     "g <- \"root\"; class C { function _get(k) { if (k == \"g\") return \"meta\"; throw null } "
     "function f() { return g + \" \" + h } } h <- \"h\"; print(C().f())",
     "meta h", nullptr},
    {"AssigningAMethodThroughThisIsAnError", "class C { function m() {} function f() { m = 1 } } C().f()", "",
     "the index 'm' does not exist"},
    {"AssigningAnUnknownMemberIsAnError", "class C { function f() { this.nope = 1 } } C().f()", "",
     "the index 'nope' does not exist"},
    {"WeakFieldReadsItsObject",
     "class C { w = null; function get() { return w } } local t = {}; local c = C(); c.w = t.weakref(); "
     "print((c.get() == t) + \" \" + (c.w == t))",
     "true true", nullptr},
    {"InstancesMadeAfterOthersDiedStartFromTheirClassDefaults",
     "class Z {} class A { a = 1 } class B { a = 1; b = 2 } class E { a = 1; b = 2; c = 3; d = 4; e = 5 } "
     "local s = \"\"; for (local i = 0; i < 3; i++) { local z = Z(); local a = A(); a.a = 9; local b = B(); b.b = 9; "
     "local e = E(); e.e = 9; a = null; b = null; e = null; z = null; s += A().a + \"\" + B().b + E().e } print(s)",
     "125125125", nullptr},
    {"WeakrefToADeadInstanceStaysNullWhenAnotherIsMade",
     "class P { v = 0 } local p = P(); local w = p.weakref(); p = null; local q = P(); q.v = 3; "
     "print((w.ref() == null) + \" \" + q.v)",
     "true 3", nullptr},
    {"InstanceCyclesAreCollected",
     "class N { other = null } for (local i = 0; i < 10; i++) { local a = N(); local b = N(); a.other = b; b.other = "
     "a } print(collectgarbage() >= 20)",
     "true", nullptr},
};

// Holds no state; it only ties the Case parameter to the tests, as TEST_P needs a fixture class.
class VmInstances : public testing::TestWithParam<Case> {};

// Output is checked before the branch on the error, so a script that prints something and then
// fails as expected still fails its row.
TEST_P(VmInstances, ScriptGivesExpectedOutputOrError) {
  const Case& c = GetParam();
  SqRunResult r = sqrun(c.script);
  EXPECT_EQ(r.output, c.output);
  if (c.error) {
    // Checked apart from the message, so that a run which reports success cannot pass on its error
    // text alone.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  } else {
    // The streamed error shows why a script that should have succeeded did not.
    EXPECT_TRUE(r.ok) << r.error;
  }
}

// Names each test after its row. With gtest's default numbering, inserting a row would shift the
// names of the rows after it and break filters that select them. The rows are copied, but their
// pointers refer to string literals, which live as long as the program.
INSTANTIATE_TEST_SUITE_P(Classes, VmInstances, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
