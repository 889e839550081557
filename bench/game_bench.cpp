// The game host's spatial services, each beside a baseline in the same run.
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "foundation/rnd.h"
#include "game/mapGridWalk.h"
#include "game/proximity.h"

namespace {

const int OBJECTS = 2000;

// Objects of 2 units drifting half a unit per step, filed in the bins.
struct Crowd {
  // emplace_back on a deque leaves existing elements where they are, so the addresses given to
  // update_proximity stay valid as the crowd grows; a vector could move them.
  std::deque<GameObj> objects;
  std::vector<vec4f> pos;  // (x, z, dx, dz)

  Crowd() {
    game_rnd_seed = 1;
    for (int i = 0; i < OBJECTS; i++) {
      objects.emplace_back();
      pos.push_back(
          vec4f(rnd_between(0.0f, 256.0f), rnd_between(0.0f, 256.0f), rnd_sfrac() * 0.5f, rnd_sfrac() * 0.5f));
      update_proximity(&objects.back(), boxOf(i));
    }
  }
  ~Crowd() {
    // The bins live outside the crowd, so its objects must leave them before the deque frees their
    // memory.
    for (GameObj& o : objects) remove_proximity_object(&o);
  }
  // The box is (min x, min z, max x, max z), since pos.y holds the map's z: an object at (10, 20)
  // gives (9, 19, 11, 21).
  vec4f boxOf(int i) const { return vec4f(pos[i].x - 1.0f, pos[i].y - 1.0f, pos[i].x + 1.0f, pos[i].y + 1.0f); }
  void step() {
    for (vec4f& p : pos) {
      p.x += p.z;
      p.y += p.w;
    }
  }
};

}  // namespace

static void BM_UpdateProximityMoving(benchmark::State& state) {
  Crowd crowd;
  for (auto _ : state) {
    crowd.step();
    for (int i = 0; i < OBJECTS; i++) update_proximity(&crowd.objects[i], crowd.boxOf(i));
  }
  state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_UpdateProximityMoving);

// Only the bin computation of the same moves.
static void BM_BinIndexBaseline(benchmark::State& state) {
  Crowd crowd;
  for (auto _ : state) {
    // The drift is timed here as in the benchmark above, so it weighs equally on both figures.
    crowd.step();
    for (int i = 0; i < OBJECTS; i++) benchmark::DoNotOptimize(proximity_bin_index(crowd.boxOf(i)));
  }
  state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_BinIndexBaseline);

static void BM_ProximityQuery(benchmark::State& state) {
  Crowd crowd;
  const float r = (float)state.range(0);
  ProximityQuery q;
  float x = 0.0f;
  for (auto _ : state) {
    // The box sweeps the map with z at half of x: x goes 3.7, 7.4 and so on to 251.6, then back to
    // 0. With r = 8 the first box is (-4.3, -6.15, 11.7, 9.85), reaching below 0.
    x = x < 250.0f ? x + 3.7f : 0.0f;
    q.proximityQuery(vec4f(x - r, x * 0.5f - r, x + r, x * 0.5f + r), false);
    benchmark::DoNotOptimize(q.bins.data);
  }
}
BENCHMARK(BM_ProximityQuery)->Arg(8)->Arg(16)->Arg(32);

// Listing the non-empty bins of the whole map, what a query saves.
static void BM_AllBinsScanBaseline(benchmark::State& state) {
  // Nothing below reads the crowd itself; it must exist so that the bins hold its objects.
  Crowd crowd;
  DynArray<int> bins;
  for (auto _ : state) {
    bins.clear();
    for (int b = 0; b < PROXIMITY_BIN_COUNT; b++)
      if (proximity[b].count > 0) bins.push(b);
    benchmark::DoNotOptimize(bins.data);
  }
}
BENCHMARK(BM_AllBinsScanBaseline);

namespace {

struct SumWalker : IWalkMapGrid {
  float sum = 0.0f;
  void on_map_grid_walk(float x, float z, float size) override { sum += x + z + size; }
};

}  // namespace

static void BM_WalkMapGridLevel0(benchmark::State& state) {
  SumWalker w;
  for (auto _ : state) {
    walk_map_grid(0, w);
    benchmark::DoNotOptimize(w.sum);
  }
  state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_WalkMapGridLevel0);

// The same 65,536 calls made by a plain loop through the interface.
static void BM_VirtualCallLoopBaseline(benchmark::State& state) {
  SumWalker w;
  IWalkMapGrid* v = &w;
  // Hides where v points from the optimiser, which could otherwise resolve the calls to SumWalker
  // and inline them.
  benchmark::DoNotOptimize(v);
  for (auto _ : state) {
    for (int z = 0; z < 256; z++)
      for (int x = 0; x < 256; x++) v->on_map_grid_walk((float)x, (float)z, 1.0f);
    benchmark::DoNotOptimize(w.sum);
  }
  state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_VirtualCallLoopBaseline);

namespace {

struct NullSink : IMapPointSink {
  float sum = 0.0f;
  void addPoint(float x, float z) override { sum += x + z; }
};

}  // namespace

static void BM_GenMapCellPointsLevel0(benchmark::State& state) {
  NullSink sink;
  GenMapCellPoints gen(&sink, 1);
  game_rnd_seed = 5;
  for (auto _ : state) {
    // gen is the walker here and passes its points to the sink, so the time covers both the walk
    // and the points; the items counted are cells, not points.
    walk_map_grid(0, gen);
    benchmark::DoNotOptimize(sink.sum);
  }
  state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_GenMapCellPointsLevel0);
