// The standard math library, in single precision like the VM's floats.
#include <sqstdmath.h>

#include "baselib.h"

#include <cmath>

namespace {

// Stack index 1 holds `this`, so a script's first argument is at index 2.
SQFloat farg(HSQUIRRELVM v, SQInteger i) {
  SQFloat f = 0;
  sq_getfloat(v, i, &f);
  return f;
}
// The returned 1 tells the VM that the value on top of the stack is the result.
SQInteger retf(HSQUIRRELVM v, SQFloat f) {
  sq_pushfloat(v, f);
  return 1;
}

// The expression given as expr must use the name x, which the macro declares.
#define SQ_MATH_1(name, expr)            \
  SQInteger math_##name(HSQUIRRELVM v) { \
    SQFloat x = farg(v, 2);              \
    return retf(v, expr);                \
  }
SQ_MATH_1(sqrt, sqrtf(x))
SQ_MATH_1(fabs, fabsf(x))
SQ_MATH_1(sin, sinf(x))
SQ_MATH_1(cos, cosf(x))
SQ_MATH_1(asin, asinf(x))
SQ_MATH_1(acos, acosf(x))
SQ_MATH_1(log, logf(x))
SQ_MATH_1(log10, log10f(x))
SQ_MATH_1(tan, tanf(x))
SQ_MATH_1(atan, atanf(x))
SQ_MATH_1(floor, floorf(x))
SQ_MATH_1(ceil, ceilf(x))
SQ_MATH_1(exp, expf(x))
#undef SQ_MATH_1

SQInteger math_atan2(HSQUIRRELVM v) { return retf(v, atan2f(farg(v, 2), farg(v, 3))); }
SQInteger math_pow(HSQUIRRELVM v) { return retf(v, powf(farg(v, 2), farg(v, 3))); }

SQInteger math_abs(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  // Negating as unsigned avoids signed overflow: -5 gives 5, while the smallest integer wraps back
  // to itself.
  sq_pushinteger(v, i < 0 ? (SQInteger)(0u - (SQUnsignedInteger)i) : i);
  return 1;
}

// A fixed generator so that scripts reproduce the same sequence on every platform.
constexpr SQInteger kRandMax = 0x7fffffff;

SQInteger math_srand(HSQUIRRELVM v) {
  SQInteger seed = 0;
  sq_getinteger(v, 2, &seed);
  v->_ss->_randState = (uint32_t)seed;
  return 0;
}
// Advances the state twice and joins the upper 16 bits of both steps, because the low bits of such
// a generator repeat quickly. Halves 0xABCD and 0x1234 make 0xABCD1234, which the mask turns into
// 0x2BCD1234, so the result is never negative.
SQInteger math_rand(HSQUIRRELVM v) {
  uint32_t& state = v->_ss->_randState;
  state = state * 1103515245u + 12345u;
  uint32_t hi = state >> 16;
  state = state * 1103515245u + 12345u;
  uint32_t r = ((hi << 16) | (state >> 16)) & (uint32_t)kRandMax;
  sq_pushinteger(v, (SQInteger)r);
  return 1;
}

// The number is the argument count including `this`, and the mask gives the accepted types, with
// '.' for anything and 'n' for a number. The null row ends the table.
const SQRegFunction kMath[] = {
    {"sqrt", math_sqrt, 2, ".n"},   {"fabs", math_fabs, 2, ".n"},    {"sin", math_sin, 2, ".n"},
    {"cos", math_cos, 2, ".n"},     {"asin", math_asin, 2, ".n"},    {"acos", math_acos, 2, ".n"},
    {"log", math_log, 2, ".n"},     {"log10", math_log10, 2, ".n"},  {"tan", math_tan, 2, ".n"},
    {"atan", math_atan, 2, ".n"},   {"atan2", math_atan2, 3, ".nn"}, {"pow", math_pow, 3, ".nn"},
    {"floor", math_floor, 2, ".n"}, {"ceil", math_ceil, 2, ".n"},    {"exp", math_exp, 2, ".n"},
    {"srand", math_srand, 2, ".n"}, {"rand", math_rand, 1, nullptr}, {"abs", math_abs, 2, ".n"},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

// Expects the target table on top of the stack. After a key and a value are pushed it sits at -3,
// and sq_newslot pops both, so the same index works again.
SQRESULT sqstd_register_mathlib(HSQUIRRELVM v) {
  sq_register_natives(v, kMath);
  sq_pushstring(v, "RAND_MAX", -1);
  sq_pushinteger(v, kRandMax);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "PI", -1);
  sq_pushfloat(v, 3.14159265358979323846f);
  sq_newslot(v, -3, SQFalse);
  return SQ_OK;
}
