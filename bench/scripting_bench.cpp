// Calls across the binding layer against empty native calls measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>

#include "scripting/mathApi.h"
#include "scripting/rampClasses.h"
#include "scripting/sqbind.h"

namespace {

const char SCRIPT[] =
    "function mul_add(a, b) { return a * b + 1.0; }\n"
    "function call_bound(n) { for (local i = 0; i < n; i++) sum3(i, 2.0, 3.0); }\n"
    "function call_empty(n) { for (local i = 0; i < n; i++) empty_native(i, 2.0, 3.0); }\n"
    "function make_ramp() { return ColorRamp(function(t) { return [t, t, t, 1]; }); }\n"
    "function vec_loop(n) {\n"
    "  local a = vec4f(1, 2, 3, 4), b = vec4f(0.5);\n"
    "  for (local i = 0; i < n; i++) a = a * b + b;\n"
    "  return a;\n"
    "}\n";

float sum3(float a, float b, float c) { return a + b + c; }

SQInteger empty_native(HSQUIRRELVM) { return 0; }

// A VM with the math library, the ramp classes and the functions above.
struct BenchVm {
  HSQUIRRELVM vm;
  BenchVm() {
    vm = sqbind::open_vm(1024);
    register_math_api(vm);
    register_color_ramp_api(vm);
    sqbind::bind_function(vm, &sum3, "sum3");
    sq_pushroottable(vm);
    sq_pushstring(vm, "empty_native", -1);
    sq_newclosure(vm, &empty_native, 0);
    sq_newslot(vm, -3, SQFalse);
    sq_poptop(vm);
    sqbind::compile_buffer(vm, SCRIPT, (int)strlen(SCRIPT), "bench");
    sq_pushroottable(vm);
    sq_call(vm, 1, SQFalse, SQTrue);
    sq_poptop(vm);
  }
  ~BenchVm() { sqbind::close_vm(vm); }
};

const int LOOP = 1000;

}  // namespace

// Baseline: an empty C++ function called through a pointer the compiler cannot see through.
__attribute__((noinline)) static float empty_call(float a, float b) {
  benchmark::ClobberMemory();
  return a;
}
static void BM_EmptyNativeCallBaseline(benchmark::State& state) {
  float (*volatile f)(float, float) = &empty_call;
  float x = 1.0f;
  for (auto _ : state) benchmark::DoNotOptimize(x = f(x, 2.0f));
}
BENCHMARK(BM_EmptyNativeCallBaseline);

// Host -> script: two floats in, a float back (target: at most 1 us).
static void BM_HostToScriptCall(benchmark::State& state) {
  BenchVm b;
  sqbind::SqFunc<float> f(b.vm, "mul_add");
  float x = 1.0f;
  for (auto _ : state) benchmark::DoNotOptimize(x = f(x, 0.5f));
  f.release();
}
BENCHMARK(BM_HostToScriptCall);

// Baseline: a script loop calling an empty native closure with three arguments.
static void BM_ScriptToEmptyNativeBaseline(benchmark::State& state) {
  BenchVm b;
  sqbind::SqFunc<void> f(b.vm, "call_empty");
  for (auto _ : state) f(LOOP);
  state.SetItemsProcessed(state.iterations() * LOOP);
  f.release();
}
BENCHMARK(BM_ScriptToEmptyNativeBaseline);

// Script -> host: the same loop calling a bound function of three floats.
static void BM_ScriptToBoundFunction(benchmark::State& state) {
  BenchVm b;
  sqbind::SqFunc<void> f(b.vm, "call_bound");
  for (auto _ : state) f(LOOP);
  state.SetItemsProcessed(state.iterations() * LOOP);
  f.release();
}
BENCHMARK(BM_ScriptToBoundFunction);

// A ColorRamp sampled from a script function: 257 calls and colour conversions.
static void BM_ColorRampFromScriptFunction(benchmark::State& state) {
  BenchVm b;
  sqbind::SqFunc<sqbind::SqObject> f(b.vm, "make_ramp");
  for (auto _ : state) benchmark::DoNotOptimize(f());
  state.SetItemsProcessed(state.iterations() * 257);
  f.release();
}
BENCHMARK(BM_ColorRampFromScriptFunction);

// vec4f arithmetic in a script loop: a * b + b, two metamethod calls and two new instances per turn.
static void BM_Vec4fScriptArithmetic(benchmark::State& state) {
  BenchVm b;
  sqbind::SqFunc<sqbind::SqObject> f(b.vm, "vec_loop");
  for (auto _ : state) benchmark::DoNotOptimize(f(LOOP));
  state.SetItemsProcessed(state.iterations() * LOOP);
  f.release();
}
BENCHMARK(BM_Vec4fScriptArithmetic);

BENCHMARK_MAIN();
