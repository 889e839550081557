// A fresh VM for one fuzz input. Output and script errors are swallowed so that
// only the sanitizers and crashes speak; the strings the VM hands its handlers
// are still read whole, so a dangling or unterminated one shows up.
#pragma once

#include <cstring>

#include <squirrel.h>
#include <sqstdmath.h>
#include <sqstdstring.h>

inline void squirrel_fuzz_print(HSQUIRRELVM, const SQChar* fmt, ...) {
  volatile size_t n = strlen(fmt);
  (void)n;
}

inline void squirrel_fuzz_compile_error(HSQUIRRELVM, const SQChar* desc, const SQChar* source, SQInteger line,
                                        SQInteger column) {
  volatile size_t n = strlen(desc) + strlen(source) + (size_t)line + (size_t)column;
  (void)n;
}

inline SQInteger squirrel_fuzz_error_handler(HSQUIRRELVM v) {
  const SQChar* s = nullptr;
  if (sq_gettop(v) >= 2 && SQ_SUCCEEDED(sq_getstring(v, 2, &s))) {
    volatile size_t n = strlen(s);
    (void)n;
  }
  return 0;
}

// withLibs also registers the math and string libraries in the root table.
inline HSQUIRRELVM squirrel_fuzz_open(bool withLibs) {
  HSQUIRRELVM v = sq_open(1024);
  if (!v) __builtin_trap();
  sq_setprintfunc(v, squirrel_fuzz_print, squirrel_fuzz_print);
  sq_setcompilererrorhandler(v, squirrel_fuzz_compile_error);
  if (withLibs) {
    sq_newclosure(v, squirrel_fuzz_error_handler, 0);
    sq_seterrorhandler(v);
    sq_pushroottable(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sq_pop(v, 1);
  }
  return v;
}
