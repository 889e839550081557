// The world's per-step work against a plain copy of the bytes the water step
// touches, measured in the same run so the ratio holds on a noisy machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/copyBaseline.h"
#include "foundation/rnd.h"
#include "world/heightmapData.h"

using namespace HeightmapData;

namespace {

// Hilly land whose targets lie 100 to 200 above it: every group keeps
// moving for hundreds of steps.
void moving_land() {
  game_rnd_seed = 12345;
  for (int i = 0; i < HMAP_CELLS; i++) {
    hmap[i] = rnd_between(0.0f, 20.0f);
    target_hmap[i] = hmap[i] + rnd_between(100.0f, 200.0f);
  }
}

void settled_land() {
  moving_land();
  memcpy(target_hmap, hmap, sizeof(hmap));
}

// Water over half the cells of a rough bowl, already moving.
void wet_world() {
  reset();
  game_rnd_seed = 12345;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      float dx = (float)(x - 128), dz = (float)(z - 128);
      hmap[hmap_index(x, z)] = (dx * dx + dz * dz) * 0.0005f + rnd_frac();
      if (rnd_u32() & 1) water[z][x].depth = rnd_between(0.1f, 2.0f);
    }
  for (int step = 0; step < 20; step++) simWater(0.05f);
}

}  // namespace

// The targets are raised again every 200 steps, before any group settles;
// that costs under 1 % of the steps it serves, so it stays in the timing.
static void BM_UpdateHmap(benchmark::State& state) {
  moving_land();
  int steps = 0;
  for (auto _ : state) {
    if (++steps == 200) {
      for (int i = 0; i < HMAP_CELLS; i++) target_hmap[i] = hmap[i] + 150.0f;
      steps = 0;
    }
    updateHmap(0.05f);
    benchmark::DoNotOptimize(hmap);
  }
}
BENCHMARK(BM_UpdateHmap);

static void BM_UpdateHmapSettled(benchmark::State& state) {
  settled_land();
  for (auto _ : state) {
    updateHmap(0.05f);
    benchmark::DoNotOptimize(hmap);
  }
}
BENCHMARK(BM_UpdateHmapSettled);

static void BM_MorphHmap(benchmark::State& state) {
  moving_land();
  static std::vector<float> storage(HMAP_CELLS + 4);
  float* out = (float*)(((uintptr_t)storage.data() + 15) & ~(uintptr_t)15);
  for (auto _ : state) {
    morphHmap(0.025f, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MorphHmap);

static void BM_SimWater(benchmark::State& state) {
  wet_world();
  for (auto _ : state) {
    simWater(0.05f);
    benchmark::DoNotOptimize(water);
  }
}
BENCHMARK(BM_SimWater)->Unit(benchmark::kMicrosecond);

static void BM_CalcSquareDepth(benchmark::State& state) {
  wet_world();
  float x = 0.0f;
  for (auto _ : state) {
    x += 0.37f;
    benchmark::DoNotOptimize(calcSquareDepth(vec4f(x, 0.0f, 100.5f, 1.0f), 10.0f, true));
  }
}
BENCHMARK(BM_CalcSquareDepth);

// The baseline: one copy of the 2.5 MB a water step works over (the water
// state, its snapshot, the heights and a layer of depths).
static void BM_WorldBytesCopy(benchmark::State& state) {
  const size_t bytes = sizeof(water) + sizeof(tmpw) + sizeof(hmap) + HMAP_CELLS * sizeof(float);
  copy_baseline(state, bytes);
}
BENCHMARK(BM_WorldBytesCopy)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
