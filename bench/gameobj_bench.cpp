// The plug-in bridge's recurring costs, each beside a baseline in the same
// run: the once-a-second look at the watched sources, and the re-pointing of
// listed objects when a rebuilt plug-in is bound.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/platform.h"
#include "game/gameobjDll.h"

namespace {

const int WATCHED = 50;

// A program folder whose main source imports 49 more.
struct WatchedFolder {
  std::string root;
  std::vector<std::string> paths;

  WatchedFolder() {
    char name[] = "/tmp/quill_gameobj_bench_XXXXXX";
    root = std::string(mkdtemp(name)) + "/";
    std::filesystem::create_directories(root + "bin");
    std::filesystem::create_directories(root + "compiler");
    snprintf(app_path, sizeof(app_path), "%sbin/", root.c_str());
    std::ofstream main(root + "compiler/main.ls");
    for (int i = 1; i < WATCHED; i++) {
      main << "import part" << i << "\n";
      std::ofstream(root + "compiler/part" + std::to_string(i) + ".ls") << "// part\n";
    }
    main.close();
    gameobj_source_dir = "../compiler/";
    gameobj_main_source = "../compiler/main.ls";
    scan_gameobj_sources(gameobj_main_source);
    for (const WatchedSource& s : gameobj_sources) paths.push_back(s.path);
  }
  ~WatchedFolder() {
    gameobj_sources.free();
    std::filesystem::remove_all(root);
  }
};

}  // namespace

static void BM_WatchedSourcesChanged(benchmark::State& state) {
  WatchedFolder folder;
  if (gameobj_sources.count != WATCHED) state.SkipWithError("the sources were not all watched");
  for (auto _ : state) benchmark::DoNotOptimize(gameobj_sources_changed());
  state.SetItemsProcessed(state.iterations() * WATCHED);
}
BENCHMARK(BM_WatchedSourcesChanged);

// The same files' times through plain stat calls.
static void BM_StatBaseline(benchmark::State& state) {
  WatchedFolder folder;
  for (auto _ : state) {
    for (const std::string& path : folder.paths) {
      struct stat st;
      benchmark::DoNotOptimize(stat(path.c_str(), &st));
    }
  }
  state.SetItemsProcessed(state.iterations() * WATCHED);
}
BENCHMARK(BM_StatBaseline);

namespace {

// Two builds of a plug-in loaded side by side, and objects of the first's classes.
struct TwoBuilds {
  void* v1 = load_dll(QUILL_FIXTURE_PLUGINS "fixture_v1.dll");
  void* v2 = load_dll(QUILL_FIXTURE_PLUGINS "fixture_v2.dll");

  explicit TwoBuilds(int objects) {
    if (!v1 || !v2) return;
    bind_gameobj_dll(v1);
    auto make = (GameObj * (*)(int)) get_dll_func(v1, "fixture_new_object");
    for (int i = 0; i < objects; i++) {
      GameObj* object = make(2 + i % (GAMEOBJ_CLASS_COUNT - 2));
      GameObj_list.push(object);
      if (i % 2) Spell_list.push(reinterpret_cast<Spell*>(object));  // listed twice: moved once
    }
  }
  ~TwoBuilds() {
    if (v1) bind_gameobj_dll(v1);  // the objects' classes are v1's again before they go
    for (GameObj* object : GameObj_list) delete object;
    GameObj_list.free();
    Spell_list.free();
    if (v1) free_dll(v1);
    if (v2) free_dll(v2);
  }
};

}  // namespace

// A swap back and forth: two binds, each moving every listed object.
static void BM_BindRepointing(benchmark::State& state) {
  TwoBuilds builds(int(state.range(0)));
  if (!builds.v1 || !builds.v2) state.SkipWithError("the fixture plug-ins did not load");
  for (auto _ : state) {
    bind_gameobj_dll(builds.v2);
    bind_gameobj_dll(builds.v1);
  }
  state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}
BENCHMARK(BM_BindRepointing)->Arg(0)->Arg(10000);

// Walking the same lists as a bind does, marking and unmarking each object,
// without finding its class table.
static void BM_ListWalkBaseline(benchmark::State& state) {
  TwoBuilds builds(int(state.range(0)));
  for (auto _ : state) {
    for (int bind = 0; bind < 2; bind++) {
      for (GameObj* object : GameObj_list) benchmark::DoNotOptimize(object->flags ^= OBJ_BIND_MARK);
      for (GameObj* object : GameObj_list) benchmark::DoNotOptimize(object->flags ^= OBJ_BIND_MARK);
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}
BENCHMARK(BM_ListWalkBaseline)->Arg(10000);
