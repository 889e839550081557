// Any bytes as a script: the compiler either pushes one closure or reports an
// error through the handler and leaves the stack as it was.
#include <cstdint>

#include "tests/fuzz/squirrel_fuzz_vm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HSQUIRRELVM v = squirrel_fuzz_open(false);
  SQInteger top = sq_gettop(v);
  SQRESULT r = sq_compilebuffer(v, (const SQChar*)data, (SQInteger)size, "fuzz.nut", SQTrue);
  if (sq_gettop(v) != top + (SQ_SUCCEEDED(r) ? 1 : 0)) __builtin_trap();
  sq_close(v);
  return 0;
}
