// The land generators against one plain pass over the map that draws a
// random number and adds it to every cell, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "foundation/debug.h"
#include "foundation/rnd.h"
#include "foundation/timer.h"
#include "scripting/ramps.h"
#include "world/erosion.h"
#include "world/faults.h"
#include "world/heightmapData.h"
#include "world/noise.h"
#include "world/noiseGen.h"
#include "world/voronoi.h"

using namespace HeightmapData;

namespace {

void seeded_world() {
  reset();
  game_rnd_seed = 12345;
  reseed_noise();
}

// Hills, detail and rock colours: the land the erosion runs on.
void eroding_terrain() {
  static ColorRamp rock(D3dColor(0xFF5A5550u), D3dColor(0xFF9A948Cu), D3dColor(0xFFE0D0C0u), 0.3f, 0.3f);
  seeded_world();
  addSimplexNoise(0.0f, 20.0f, 2, 6, 0.5f);
  addFastNoise(0.0f, 3.0f, &rock, GT_ROCK, 255, 0.5f);
}

// Runs f with the log going to a scratch file and returns what it logged, so
// the erosion's summary line can be read back.
template <class F>
std::string captured_log(F f) {
  const int fd = fileno(log_file());
  fflush(log_file());
  FILE* scratch = tmpfile();
  int saved = dup(fd);
  dup2(fileno(scratch), fd);
  f();
  fflush(log_file());
  dup2(saved, fd);
  close(saved);
  std::string text;
  rewind(scratch);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), scratch)) > 0) text.append(buf, n);
  fclose(scratch);
  return text;
}

}  // namespace

static void BM_GenBaselineMapPass(benchmark::State& state) {
  seeded_world();
  for (auto _ : state) {
    for (float& h : hmap) h += rnd_frac();
    benchmark::DoNotOptimize(hmap);
  }
}
BENCHMARK(BM_GenBaselineMapPass)->Unit(benchmark::kMicrosecond);

static void BM_MakeFastNoise(benchmark::State& state) {
  seeded_world();
  static std::vector<float> out(HMAP_CELLS);
  for (auto _ : state) {
    makeFastNoise(out.data(), 1.0f, 0.5f);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MakeFastNoise)->Unit(benchmark::kMicrosecond);

static void BM_AddSimplexNoise(benchmark::State& state) {
  seeded_world();
  for (auto _ : state) {
    addSimplexNoise(0.0f, 20.0f, 4, 6, 0.5f);
    benchmark::DoNotOptimize(hmap);
  }
}
BENCHMARK(BM_AddSimplexNoise)->Unit(benchmark::kMillisecond);

static void BM_AddVoronoiHills(benchmark::State& state) {
  seeded_world();
  for (auto _ : state) {
    addVoronoiHills(16, 0.0f, 5.0f, 0.8f);
    benchmark::DoNotOptimize(hmap);
  }
}
BENCHMARK(BM_AddVoronoiHills)->Unit(benchmark::kMillisecond);

static void BM_GenVoronoiFaults(benchmark::State& state) {
  seeded_world();
  for (auto _ : state) {
    genVoronoiFaults(8, 0.0f, 10.0f, 0.5f, 2, 3, 1.5f);
    benchmark::DoNotOptimize(hmap);
  }
}
BENCHMARK(BM_GenVoronoiFaults)->Unit(benchmark::kMillisecond);

static void BM_GenFault(benchmark::State& state) {
  seeded_world();
  static ColorRamp cliff(D3dColor(0xFF6E4A32u), D3dColor(0xFFA8785Au), D3dColor(0xFF6E4A32u), 0.3f, 0.3f);
  for (auto _ : state) {
    genFault(Point2(128.0f, 128.0f), Point2(1.0f, 0.4f), 8.0f, 0.75f, 24.0f, &cliff, GT_ROCK, 255, hmap);
    benchmark::DoNotOptimize(hmap);
  }
}
BENCHMARK(BM_GenFault)->Unit(benchmark::kMillisecond);

// The developer key's run (92,160 droplets, Kq 0.1, Kd 0.9, no reactions) on
// fresh terrain each time; ns_per_step is the figure that holds whatever the
// path lengths.
static void BM_DropletErosion(benchmark::State& state) {
  init_timer();
  double steps = 0.0, ns = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    eroding_terrain();
    ErosionParams p;
    p.Kq = 0.1f;
    p.Kd = 0.9f;
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    std::string log = captured_log([&] { genDropletErosion(92160, p); });
    ns +=
        (double)std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    double average = 0.0;
    size_t at = log.find("\n  ");
    if (at != std::string::npos && sscanf(log.c_str() + at + 3, "%lf", &average) == 1) steps += average * 92160.0;
    state.ResumeTiming();
  }
  state.counters["ns_per_step"] = steps > 0.0 ? ns / steps : 0.0;
}
BENCHMARK(BM_DropletErosion)->Unit(benchmark::kMillisecond)->Iterations(5);
