// World generation through the world script, and the passes that call a
// script function per cell, each against the same work done in C++ (or, for
// whole worlds, the host's own fixed part of a generation) in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "foundation/errorMessage.h"
#include "foundation/platform.h"
#include "foundation/rnd.h"
#include "foundation/timer.h"
#include "world/heightmapData.h"
#include "world/hmapMask.h"
#include "world/rampBlend.h"
#include "world/repaint.h"
#include "world/worldScript.h"

using namespace HeightmapData;

namespace {

const char BENCH_FUNCTIONS[] =
    "function bench_mask() { return HmapMask(function(x, y) { return x + y; }); }\n"
    "function bench_repaint() { repaint_land(function(x, z, c, t) { return [c, GT_SOIL]; }); }\n";

// The world VM with our gen/main.nut from the repository's data folder, and
// the benchmarks' own script functions; opened once for the whole program.
HSQUIRRELVM world_vm() {
  static bool opened = false;
  if (!opened) {
    opened = true;
    std::string here = __FILE__;
    snprintf(app_path, sizeof(app_path), "%s/data/", here.substr(0, here.rfind("/bench/")).c_str());
    init_timer();
    init_world_gen_script();
    HSQUIRRELVM vm = get_world_script_vm();
    sqbind::StackRestore keep(vm);
    if (sqbind::compile_buffer(vm, BENCH_FUNCTIONS, (int)strlen(BENCH_FUNCTIONS), "bench")) {
      sq_pushroottable(vm);
      sq_call(vm, 1, SQFalse, SQTrue);
    }
  }
  return get_world_script_vm();
}

void generate_from_seed(benchmark::State& state, const char* name) {
  world_vm();
  for (auto _ : state) {
    game_rnd_seed = 12345;
    generate_world(name);
  }
  if (has_error_message()) state.SkipWithError(error_message_text.data);
}

}  // namespace

static void BM_GenerateWorldMainMenu(benchmark::State& state) { generate_from_seed(state, "main_menu"); }
BENCHMARK(BM_GenerateWorldMainMenu)->Unit(benchmark::kMillisecond);

static void BM_GenerateWorldGame(benchmark::State& state) { generate_from_seed(state, "game"); }
BENCHMARK(BM_GenerateWorldGame)->Unit(benchmark::kMillisecond);

// What generate_world does around the script: empty the world, then copy
// the heights and the water into their snapshots.
static void BM_GenerateWorldHostPart(benchmark::State& state) {
  for (auto _ : state) {
    reset();
    memcpy(target_hmap, hmap, sizeof(hmap));
    memcpy(tmpw, water, sizeof(water));
    benchmark::DoNotOptimize(tmpw);
  }
}
BENCHMARK(BM_GenerateWorldHostPart)->Unit(benchmark::kMillisecond);

static void BM_RepaintLand(benchmark::State& state) {
  sqbind::SqFunc<void> repaint(world_vm(), "bench_repaint");
  for (auto _ : state) repaint();
}
BENCHMARK(BM_RepaintLand)->Unit(benchmark::kMillisecond);

static void BM_RepaintLandCpp(benchmark::State& state) {
  for (auto _ : state) {
    repaint_land([](int, int, vec4f c, vec4f) { return RepaintResult{pack_color(c), GT_SOIL}; });
    benchmark::DoNotOptimize(surface);
  }
}
BENCHMARK(BM_RepaintLandCpp)->Unit(benchmark::kMillisecond);

static void BM_MaskFromFunction(benchmark::State& state) {
  sqbind::SqFunc<sqbind::SqObject> build(world_vm(), "bench_mask");
  for (auto _ : state) benchmark::DoNotOptimize(build());
}
BENCHMARK(BM_MaskFromFunction)->Unit(benchmark::kMillisecond);

static void BM_MaskFromFunctionCpp(benchmark::State& state) {
  for (auto _ : state) {
    HmapMask m([](int x, int y) { return (float)(x + y); });
    benchmark::DoNotOptimize(m.data);
  }
}
BENCHMARK(BM_MaskFromFunctionCpp)->Unit(benchmark::kMillisecond);
