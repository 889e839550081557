// Any bytes as a script that compiles: it runs with the base, math and string
// libraries under a budget of line events, then the collector runs and the VM
// closes. A script error is a normal outcome; a crash, a sanitizer report, a
// leak or a timeout is not.
//
// The budget needs the native debug hook. Whether the VM calls it is probed
// once; while it does not, a script that could loop (a loop keyword anywhere,
// also in a string given to compilestring) is only compiled, not run, since
// nothing could stop it. Runaway recursion needs no budget: the VM's depth
// limit ends it.
#include <cctype>
#include <cstdint>
#include <cstring>

#include "tests/fuzz/squirrel_fuzz_vm.h"

namespace {

constexpr long kLineBudget = 100000;
long g_lines = 0;

// Thrown from the hook; a C++ exception crosses the VM and reaches sq_call's caller.
struct BudgetExceeded {};

void count_lines(HSQUIRRELVM, SQInteger type, const SQChar*, SQInteger, const SQChar*) {
  if (type == 'l' && ++g_lines > kLineBudget) throw BudgetExceeded{};
}

bool hook_is_live() {
  static const bool live = [] {
    const char probe[] = "local n = 0;\nn++;\nn++;\n";
    HSQUIRRELVM v = squirrel_fuzz_open(false);
    sq_enabledebuginfo(v, SQTrue);
    sq_setnativedebughook(v, count_lines);
    g_lines = 0;
    if (SQ_SUCCEEDED(sq_compilebuffer(v, probe, (SQInteger)strlen(probe), "probe.nut", SQFalse))) {
      sq_pushroottable(v);
      sq_call(v, 1, SQFalse, SQFalse);
    }
    sq_close(v);
    return g_lines > 0;
  }();
  return live;
}

// True when any identifier-shaped word in the text is a loop keyword.
bool mentions_loop(const char* s, size_t n) {
  static const char* const kLoops[] = {"while", "for", "foreach", "do"};
  for (size_t i = 0; i < n;) {
    if (!isalpha((unsigned char)s[i]) && s[i] != '_') {
      i++;
      continue;
    }
    size_t start = i;
    while (i < n && (isalnum((unsigned char)s[i]) || s[i] == '_')) i++;
    for (const char* k : kLoops)
      if (i - start == strlen(k) && memcmp(s + start, k, i - start) == 0) return true;
  }
  return false;
}

// compilestring(source [, name]) that refuses sources which could loop.
SQInteger compilestring_without_loops(HSQUIRRELVM v) {
  const SQChar* src = nullptr;
  SQInteger len = 0;
  const SQChar* name = "compilestring";
  if (SQ_FAILED(sq_getstringandsize(v, 2, &src, &len))) return sq_throwerror(v, "source must be a string");
  if (sq_gettop(v) >= 3) sq_getstring(v, 3, &name);
  if (mentions_loop(src, (size_t)len)) return sq_throwerror(v, "loops are not run without an instruction budget");
  if (SQ_FAILED(sq_compilebuffer(v, src, len, name, SQFalse))) return SQ_ERROR;
  return 1;
}

void replace_compilestring(HSQUIRRELVM v) {
  sq_pushroottable(v);
  sq_pushstring(v, "compilestring", -1);
  sq_newclosure(v, compilestring_without_loops, 0);
  sq_setparamscheck(v, -2, ".ss");
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool budgeted = hook_is_live();
  HSQUIRRELVM v = squirrel_fuzz_open(true);
  if (budgeted) {
    sq_enabledebuginfo(v, SQTrue);
    sq_setnativedebughook(v, count_lines);
  } else {
    replace_compilestring(v);
  }
  const SQChar* src = (const SQChar*)data;
  if (SQ_SUCCEEDED(sq_compilebuffer(v, src, (SQInteger)size, "fuzz.nut", SQTrue))) {
    if (budgeted || !mentions_loop(src, size)) {
      g_lines = 0;
      sq_pushroottable(v);
      try {
        sq_call(v, 1, SQFalse, SQTrue);
      } catch (const BudgetExceeded&) {
      }
    }
    sq_collectgarbage(v);
  }
  sq_close(v);
  return 0;
}
