// Any bytes as a script that compiles: it runs with the base, math and string
// libraries under an instruction budget, then the collector runs and the VM
// closes. A script error is a normal outcome; a crash, a sanitizer report, a
// leak or a timeout is not.
//
// The budget counts native debug hook events and throws once they run out.
// Whether the hook fires on every loop iteration is probed once; while it
// does not, every loop is also made to call a native in its condition (or at
// the top of a foreach body) that raises a script error once the iterations
// run out, and a script whose loops cannot be instrumented safely is only
// compiled. The bytes allocated have a budget of their own, checked at the
// same points: a string extended in a loop costs the square of its iterations
// and would churn gigabytes inside the event budget.
#include <sanitizer/allocator_interface.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/fuzz/squirrel_fuzz_vm.h"

namespace {

constexpr long kEventBudget = 200000;
constexpr long kLoopBudget = 10000;
constexpr size_t kAllocBudget = size_t(512) << 20;
long g_events = 0;
long g_iterations = 0;
size_t g_allocated = 0;

void count_malloc(const volatile void*, size_t n) { g_allocated += n; }
void ignore_free(const volatile void*) {}
[[maybe_unused]] const int g_mallocHooks = __sanitizer_install_malloc_and_free_hooks(count_malloc, ignore_free);

// Thrown from the hook; a C++ exception crosses the VM and reaches sq_call's caller.
struct BudgetExceeded {};

void count_events(HSQUIRRELVM, SQInteger, const SQChar*, SQInteger, const SQChar*) {
  if (++g_events > kEventBudget || g_allocated > kAllocBudget) throw BudgetExceeded{};
}

// setdebughook would take the budget's hook away; scripts get one that keeps it.
SQInteger keep_budget_hook(HSQUIRRELVM) { return 0; }

bool hook_budgets_loops() {
  static const bool live = [] {
    const char probe[] = "local i = 0; while (i < 100) i++;";
    HSQUIRRELVM v = squirrel_fuzz_open(false);
    sq_enabledebuginfo(v, SQTrue);
    sq_setnativedebughook(v, count_events);
    g_events = 0;
    if (SQ_SUCCEEDED(sq_compilebuffer(v, probe, (SQInteger)strlen(probe), "probe.nut", SQFalse))) {
      sq_pushroottable(v);
      sq_call(v, 1, SQFalse, SQFalse);
    }
    sq_close(v);
    fprintf(stderr, g_events >= 100 ? "squirrel_run_fuzz: debug hook budget\n"
                                    : "squirrel_run_fuzz: the debug hook misses loop iterations; loops instrumented\n");
    return g_events >= 100;
  }();
  return live;
}

const char kBudgetName[] = "__fuzz_loop_budget__";
const std::string kBudgetCall = std::string("::") + kBudgetName + "()";

SQInteger loop_budget(HSQUIRRELVM v) {
  if (++g_iterations > kLoopBudget || g_allocated > kAllocBudget) return sq_throwerror(v, "loop budget exhausted");
  sq_pushbool(v, SQTrue);
  return 1;
}

size_t skip_space(const char* s, size_t n, size_t i) {
  while (i < n && isspace((unsigned char)s[i])) i++;
  return i;
}

// Scans a loop header from just after its '(' to the first `stop` at bracket
// depth 0. Gives up (returns n) on anything that could hide a bracket or the
// stop character: strings, characters, comments, verbatim strings.
size_t header_end(const char* s, size_t n, size_t i, char stop) {
  int depth = 0;
  for (; i < n; i++) {
    char c = s[i];
    if (c == '"' || c == '\'' || c == '/' || c == '#' || c == '@') return n;
    if (depth == 0 && c == stop) return i;
    if (c == '(' || c == '[' || c == '{') depth++;
    if (c == ')' || c == ']' || c == '}') {
      if (--depth < 0) return n;
    }
  }
  return n;
}

// Copies the script with a budget call in every loop. Every word that reads as
// a loop keyword is treated as one (in a string too, where the change only
// alters the text); false when one cannot be instrumented.
bool budget_loops(const char* s, size_t n, std::string& out) {
  out.clear();
  for (size_t i = 0; i < n;) {
    if (!isalpha((unsigned char)s[i]) && s[i] != '_') {
      out += s[i++];
      continue;
    }
    size_t start = i;
    while (i < n && (isalnum((unsigned char)s[i]) || s[i] == '_')) i++;
    std::string word(s + start, i - start);
    out += word;
    if (word == kBudgetName) return false;
    if (word != "while" && word != "for" && word != "foreach") continue;
    size_t open = skip_space(s, n, i);
    if (open >= n || s[open] != '(') return false;
    out.append(s + i, open + 1 - i);
    i = open + 1;
    if (word == "while") {
      out += kBudgetCall + " && ";
    } else if (word == "for") {
      size_t semi = header_end(s, n, i, ';');
      if (semi >= n) return false;
      out.append(s + i, semi + 1 - i);
      i = semi + 1;
      size_t cond = skip_space(s, n, i);
      out += cond < n && s[cond] == ';' ? kBudgetCall : kBudgetCall + " && ";
    } else {
      size_t close = header_end(s, n, i, ')');
      size_t body = close < n ? skip_space(s, n, close + 1) : n;
      if (body >= n || s[body] != '{') return false;
      out.append(s + i, body + 1 - i);
      i = body + 1;
      out += kBudgetCall + ";";
    }
  }
  return true;
}

// compilestring(source [, name]) with the same loop budget as the script.
SQInteger compilestring_budgeted(HSQUIRRELVM v) {
  const SQChar* src = nullptr;
  SQInteger len = 0;
  const SQChar* name = "compilestring";
  sq_getstringandsize(v, 2, &src, &len);
  if (sq_gettop(v) >= 3) sq_getstring(v, 3, &name);
  std::string budgeted;
  if (!budget_loops(src, (size_t)len, budgeted)) return sq_throwerror(v, "loops that cannot be budgeted");
  if (SQ_FAILED(sq_compilebuffer(v, budgeted.data(), (SQInteger)budgeted.size(), name, SQFalse))) return SQ_ERROR;
  return 1;
}

void set_native(HSQUIRRELVM v, const char* name, SQFUNCTION f, SQInteger nparams, const char* mask) {
  sq_pushroottable(v);
  sq_pushstring(v, name, -1);
  sq_newclosure(v, f, 0);
  sq_setparamscheck(v, nparams, mask);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool hooked = hook_budgets_loops();
  std::string budgeted;
  const bool instrumented = !hooked && budget_loops((const SQChar*)data, size, budgeted);
  HSQUIRRELVM v = squirrel_fuzz_open(true);
  sq_enabledebuginfo(v, SQTrue);
  sq_setnativedebughook(v, count_events);
  set_native(v, "setdebughook", keep_budget_hook, 2, ".c|o");
  if (!hooked) {
    set_native(v, kBudgetName, loop_budget, 1, nullptr);
    set_native(v, "compilestring", compilestring_budgeted, -2, ".ss");
  }
  const SQChar* src = instrumented ? budgeted.data() : (const SQChar*)data;
  const size_t len = instrumented ? budgeted.size() : size;
  if (SQ_SUCCEEDED(sq_compilebuffer(v, src, (SQInteger)len, "fuzz.nut", SQTrue))) {
    if (hooked || instrumented) {
      g_events = 0;
      g_iterations = 0;
      g_allocated = 0;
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
