// Number arithmetic on plain values, shared by the interpreter's fast paths and
// the full operations behind them.
#pragma once

#include "object.h"
#include "opcodes.h"

#include <cmath>

// Integer +, -, *, / and %, wrapping on overflow; false for a zero divisor.
// Always inlined so that a constant op leaves only its own case.
[[gnu::always_inline]] inline bool sq_int_arith(int op, SQInteger ix, SQInteger iy, SQInteger& r) {
  SQUnsignedInteger ux = (SQUnsignedInteger)ix, uy = (SQUnsignedInteger)iy;
  switch (op) {
    case OP_ADD: r = (SQInteger)(ux + uy); return true;
    case OP_SUB: r = (SQInteger)(ux - uy); return true;
    case OP_MUL: r = (SQInteger)(ux * uy); return true;
    case OP_DIV:
      if (iy == 0) return false;
      r = iy == -1 ? (SQInteger)(0u - ux) : ix / iy;
      return true;
    default:
      if (iy == 0) return false;
      r = iy == -1 ? 0 : ix % iy;
      return true;
  }
}

[[gnu::always_inline]] inline SQFloat sq_float_arith(int op, SQFloat x, SQFloat y) {
  switch (op) {
    case OP_ADD: return x + y;
    case OP_SUB: return x - y;
    case OP_MUL: return x * y;
    case OP_DIV: return x / y;
    default: return fmodf(x, y);
  }
}

// Integer &, |, ^ and the shifts, which use the low five bits of the count.
[[gnu::always_inline]] inline SQInteger sq_int_bitwise(int op, SQInteger x, SQInteger y) {
  SQInteger s = y & 31;
  switch (op) {
    case OP_BAND: return x & y;
    case OP_BOR: return x | y;
    case OP_BXOR: return x ^ y;
    case OP_SHL: return (SQInteger)((SQUnsignedInteger)x << s);
    case OP_SHR: return x >> s;
    default: return (SQInteger)((SQUnsignedInteger)x >> s);
  }
}
