// Arithmetic in the interpreter loop: every operator gives the same value or
// error whether its right operand is a number written in the source or a
// variable, across integer, float and mixed operands.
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

}  // namespace
