// Arithmetic in the interpreter loop: every arithmetic and bitwise operator
// gives the same value or error whether its right operand is a number written
// in the source or a variable, across integer, float and mixed operands; an
// assignment that writes the result straight into a local keeps every path's
// value.
#include "sqrun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ArithCase {
  const char* lhs;
  const char* op;
  const char* rhs;
  const char* result;  // the printed value, or the error text
};

const ArithCase kArith[] = {
    {"7", "+", "3", "10"},
    {"7", "-", "3", "4"},
    {"7", "*", "-3", "-21"},
    {"-7", "/", "2", "-3"},
    {"-7", "%", "3", "-1"},
    {"7", "%", "-3", "1"},
    {"2147483647", "+", "1", "-2147483648"},
    {"2147483647", "*", "3", "2147483645"},
    {"-2147483648", "/", "-1", "-2147483648"},
    {"-2147483648", "%", "-1", "0"},
    {"5", "/", "0", "division by zero"},
    {"5", "%", "0", "modulo by zero"},
    {"7", "*", "0.5", "3.5"},
    {"7", "/", "2.0", "3.5"},
    {"7.5", "+", "2", "9.5"},
    {"7.5", "%", "2", "1.5"},
    {"-7.5", "%", "2.0", "-1.5"},
    {"1.5", "-", "0.25", "1.25"},
    {"1.0", "/", "0", "inf"},
    {"16777216", "+", "1.0", "1.67772e+07"},
    {"\"n\"", "+", "1", "n1"},
    {"\"n\"", "+", "0.5", "n0.5"},
    {"\"n\"", "*", "2", "arith op * on between 'string' and 'integer'"},
    {"null", "%", "2.5", "arith op % on between 'null' and 'float'"},
    {"V()", "*", "3", "mul 3"},
    {"V()", "/", "0.5", "div 0.5"},
    {"V()", "%", "-4", "mod -4"},
    {"5", "&", "3", "1"},
    {"5", "|", "8", "13"},
    {"5", "^", "1", "4"},
    {"-16", ">>", "2", "-4"},
    {"-16", ">>>", "28", "15"},
    {"-1", ">>>", "-1", "1"},
    {"1", "<<", "31", "-2147483648"},
    {"1", "<<", "33", "2"},
    {"1.5", "&", "1", "bitwise op between 'float' and 'integer'"},
    {"\"s\"", "|", "1", "bitwise op between 'string' and 'integer'"},
};

std::string run_arith(const ArithCase& c, bool rhsInLocal) {
  std::string script =
      "class V { function _mul(o) { return \"mul \" + o } function _div(o) { return \"div \" + o } "
      "function _modulo(o) { return \"mod \" + o } }\n"
      "local x = " +
      std::string(c.lhs) + "; local k = " + c.rhs + "; print(x " + c.op + " " + (rhsInLocal ? "k" : c.rhs) + ")";
  SqRunResult r = sqrun(script);
  return r.ok ? r.output : r.error;
}

TEST(VmArith, ConstantAndVariableOperandsAgree) {
  for (const ArithCase& c : kArith) {
    SCOPED_TRACE(std::string(c.lhs) + " " + c.op + " " + c.rhs);
    EXPECT_EQ(run_arith(c, false), c.result);
    EXPECT_EQ(run_arith(c, true), c.result);
  }
}

struct AssignCase {
  const char* script;
  const char* output;
};

// The value of the right-hand side reaches the local on every path that computes it.
const AssignCase kAssign[] = {
    {"local s = 3; s = s * 2 + 1; print(s)", "7"},
    {"local s = 10; s = s % 4; print(s)", "2"},
    {"local s = 5; s = (s & 6) | 8; print(s)", "12"},
    {"local a = 2; local b = 3; local s = 0; foreach (c in [true, false]) { s = c ? a + 1 : b * 2; print(s + \" \") }",
     "3 6 "},
    {"local s = 9; foreach (c in [0, 1]) { s = c && s + 1; print(s + \" \") }", "0 1 "},
    {"local s = 9; foreach (c in [0, 1]) { s = c || s - 1; print(s + \" \") }", "8 1 "},
    {"local s = 1; local t = s; s = s + 1; print(s + \" \" + t)", "2 1"},
    {"local s = 1; try { s = s / 0 } catch (e) { print(e + \" \") } print(s)", "division by zero 1"},
    {"local n = 0; for (local i = 0; i < 5; i++) n += i; print(n)", "10"},
    {"local n = \"\"; for (local f = 0.5; f < 3; f++) n += f + \" \"; print(n)", "0.5 1.5 2.5 "},
    {"local n = 0; for (local i = 10; i > 0; i--) n++; print(n)", "10"},
};

TEST(VmArith, AssignmentKeepsEveryPathsValue) {
  for (const AssignCase& c : kAssign) {
    SqRunResult r = sqrun(c.script);
    EXPECT_TRUE(r.ok) << c.script << "\n" << r.error;
    EXPECT_EQ(r.output, c.output) << c.script;
  }
}

}  // namespace
