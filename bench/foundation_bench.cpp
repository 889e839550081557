// The base library's containers against the standard ones, in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/accumAlloc.h"
#include "foundation/dynArray.h"

// Refilling a cleared array, as the per-frame lists do: no allocation after warm-up.
static void BM_DynArrayPush(benchmark::State& state) {
  const int n = (int)state.range(0);
  DynArray<int> a;
  for (auto _ : state) {
    a.clear();
    for (int i = 0; i < n; i++) a.push(i);
    benchmark::DoNotOptimize(a.data);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DynArrayPush)->Arg(64)->Arg(4096);

static void BM_VectorPushBaseline(benchmark::State& state) {
  const int n = (int)state.range(0);
  std::vector<int> v;
  for (auto _ : state) {
    v.clear();
    for (int i = 0; i < n; i++) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VectorPushBaseline)->Arg(64)->Arg(4096);

// Growing from empty every time: the growth rule's reallocations.
static void BM_DynArrayGrowFromEmpty(benchmark::State& state) {
  const int n = (int)state.range(0);
  for (auto _ : state) {
    DynArray<int> a;
    for (int i = 0; i < n; i++) a.push(i);
    benchmark::DoNotOptimize(a.data);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DynArrayGrowFromEmpty)->Arg(4096);

static void BM_VectorGrowFromEmptyBaseline(benchmark::State& state) {
  const int n = (int)state.range(0);
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < n; i++) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VectorGrowFromEmptyBaseline)->Arg(4096);

// A frame of the render batch: many small aligned pieces, then reset.
static void BM_AccumAllocFrame(benchmark::State& state) {
  AccumAlloc alloc(64 * 1024, 0);
  for (auto _ : state) {
    alloc.reset();
    for (int i = 0; i < 1000; i++) benchmark::DoNotOptimize(alloc.alloc(48, 4));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AccumAllocFrame);

static void BM_MallocFrameBaseline(benchmark::State& state) {
  void* pieces[1000];
  for (auto _ : state) {
    for (void*& p : pieces) p = malloc(48);
    benchmark::DoNotOptimize(pieces);
    for (void* p : pieces) free(p);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MallocFrameBaseline);

BENCHMARK_MAIN();
