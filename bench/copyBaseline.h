#pragma once
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

// A copy of `bytes` bytes, the floor for work that touches as much memory.
inline void copy_baseline(benchmark::State& state, size_t bytes) {
  std::vector<unsigned char> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)bytes);
}
