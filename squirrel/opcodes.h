// The register-machine instruction set. Operands name registers relative to the
// frame base (register 0 is `this`), literal numbers or jump offsets.
#pragma once

#include <cstdint>

enum SQOpcode : uint8_t {
  OP_LOADK,      // a = literal[b]
  OP_LOADINT,    // a = b
  OP_LOADFLOAT,  // a = float with the bits of b
  OP_LOADBOOL,   // a = b != 0
  OP_LOADNULLS,  // a .. a+b-1 = null
  OP_MOVE,       // a = b
  OP_LOADROOT,   // a = the root table
  OP_GETOUTER,   // a = outer[b]
  OP_SETOUTER,   // outer[b] = a
  OP_NEWTABLE,   // a = {} sized for b slots
  OP_NEWARRAY,   // a = [] with room for b
  OP_APPEND,     // a.append(b)
  OP_GET,        // a = b[c]
  OP_GETK,       // a = b[literal c]
  OP_SET,        // a[b] = c
  OP_SETK,       // a[literal b] = c
  OP_NEWSLOT,    // a[b] <- c; d bit 0 static, bit 1 attributes in c+1 (classes)
  OP_DELETE,     // a = delete b[c]
  OP_GETVAR,     // a = identifier literal b, looked up in this then the root table
  OP_SETVAR,     // identifier literal b = a, in this then the root table
  OP_ADD,
  OP_SUB,
  OP_MUL,
  OP_DIV,
  OP_MOD,  // a = b op c
  OP_BAND,
  OP_BOR,
  OP_BXOR,
  OP_SHL,
  OP_SHR,
  OP_USHR,
  OP_ADDI,  // a = b + c (c an immediate integer); d: written as b - (-c), which a metamethod or error sees
  OP_NEG,
  OP_NOT,
  OP_BNOT,
  OP_TYPEOF,  // a = op b
  OP_EQ,
  OP_NE,
  OP_LT,
  OP_LE,
  OP_GT,
  OP_GE,
  OP_CMP3,  // a = b op c
  OP_JLT,
  OP_JLE,
  OP_JGT,
  OP_JGE,
  OP_JEQ,
  OP_JNE,  // if !(a op b) jump c; d: if (a op b)
  OP_LTI,
  OP_LEI,
  OP_GTI,
  OP_GEI,  // a = b op c (c an immediate integer)
  OP_JLTI,
  OP_JLEI,
  OP_JGTI,
  OP_JGEI,        // if !(a op b) jump c (b an immediate integer); d: if (a op b)
  OP_IN,          // a = b in c
  OP_INSTANCEOF,  // a = b instanceof c
  OP_JMP,         // ip += b
  OP_JZ,          // if !a ip += b
  OP_JNZ,         // if a ip += b
  OP_CALL,        // c = a(a+1 .. a+b); b counts `this`; d: kCallTail, kCallRaw
  OP_GETMETHOD,   // a = b[c], a+1 = b (c a register)
  OP_GETMETHODK,  // a = b[literal c], a+1 = b
  OP_RETURN,      // return a (b == 0: return null)
  OP_CLOSURE,     // a = closure of function b, defaults from c; d: bind the environment in a
  OP_CLASS,       // a = class extending b (-1: none), attributes c (-1: none)
  OP_GETBASE,     // a = base class of the running method's class
  OP_CLONE,       // a = clone b
  OP_THROW,       // throw a
  OP_PUSHTRAP,    // on error: a = error, ip += b from here
  OP_POPTRAP,     // drop b traps
  OP_FOREACH,     // iterate a (state a+1): key c, value c+1; done: ip += b
  OP_CLOSE,       // close outers at registers >= a
  OP_YIELD,       // suspend the running generator with a (b == 0: null)
  OP_RESUME,      // a = resume generator b
  OP_ADDK,
  OP_SUBK,
  OP_MULK,
  OP_DIVK,
  OP_MODK,  // a = b op c (c a number: float bits when d is 1, else an integer)
  OP_BANDK,
  OP_BORK,
  OP_BXORK,
  OP_SHLK,
  OP_SHRK,
  OP_USHRK,  // a = b op c (c an immediate integer)
};

// OP_CALL flags: the call may replace the caller's frame; `rawcall`, which calls
// no metamethod to make a value callable.
constexpr uint8_t kCallTail = 1;
constexpr uint8_t kCallRaw = 2;

struct SQInstruction {
  uint8_t op;
  uint8_t d;
  uint16_t a;
  int32_t b;
  int32_t c;
};
