// The world renderer's per-frame CPU work: the land, water and horizon
// geometry build against a plain copy of the same bytes in the same run, and
// the whole scene pass on the null executor (no GPU) and on the GL executor
// at 640 x 360 and 1280 x 720, at both qualities.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/copyBaseline.h"
#include "foundation/config.h"
#include "foundation/platform.h"
#include "foundation/rnd.h"
#include "foundation/window.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/debugDraw.h"
#include "renderer/dynVBWriter.h"
#include "renderer/renderer_hooks.h"
#include "renderer/textureCache.h"
#include "tests/world_render/scene_targets.h"
#include "world/heightmapData.h"
#include "world_render/hmRender.h"
#include "world_render/landGeometry.h"
#include "world_render/postfx.h"
#include "world_render/scene.h"
#include "world_render/sceneHooks.h"
#include "world_render/sky.h"

using namespace HeightmapRenderer;

namespace {

// Rough hills with water standing in the lower half of them, so both dry and
// wet water rules run.
void hilly_wet_world() {
  HeightmapData::reset();
  game_rnd_seed = 777;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      const int i = hmap_index(x, z);
      const float h = 4.0f * f_sin(x * 0.1f) * f_cos(z * 0.07f) + rnd_frac();
      HeightmapData::hmap[i] = HeightmapData::target_hmap[i] = h;
      HeightmapData::surface[i].flags = GT_SOIL;
      const float depth = h < 0.0f ? -h : 0.0f;
      HeightmapData::water[z][x] = HeightmapData::Water{depth, 0.1f, -0.1f, 0.2f};
      HeightmapData::tmpw[z][x] = HeightmapData::water[z][x];
    }
}

Matrix44 camera_at_centre(float) {
  Matrix44 m = matrix_rot_x(0.3f);
  m.row[3] = _mm_setr_ps(128.4f, 12.0f, 120.6f, 1.0f);
  return m;
}

// Output buffers of one frame's build, with their total size.
struct GeometryBuffers {
  std::vector<FineInstance> fine = std::vector<FineInstance>(MAX_FINE);
  std::vector<LandVertex> land = std::vector<LandVertex>(65536);
  std::vector<uint16_t> landIndices = std::vector<uint16_t>(365574);
  std::vector<LandVertex> horizon = std::vector<LandVertex>(HORIZON_SIDE * HORIZON_SIDE);
  std::vector<WaterVertexHigh> water = std::vector<WaterVertexHigh>(65536);
  std::vector<uint16_t> waterIndices = std::vector<uint16_t>(390150);
  std::vector<float> curw = std::vector<float>(HMAP_CELLS);
  std::vector<float> foam = std::vector<float>(HMAP_CELLS);
  std::vector<uint8_t> wetCells = std::vector<uint8_t>(HMAP_CELLS);
};

size_t geometry_bytes(int fine, int landQuads, int waterQuads) {
  return fine * sizeof(FineInstance) + 65536 * sizeof(LandVertex) + landQuads * 12 +
         HORIZON_SIDE * HORIZON_SIDE * sizeof(LandVertex) + 65536 * sizeof(WaterVertexHigh) + waterQuads * 12 +
         HMAP_CELLS * sizeof(float);
}

}  // namespace

// The high-quality build: fine patches, coarse land, this instant's water
// depth, horizon, water vertices with flow and water indices.
static void BM_GeometryBuild(benchmark::State& state) {
  hilly_wet_world();
  GeometryBuffers b;
  static vec4f flow[2][HMAP_CELLS];
  init_flow(flow[0]);
  init_flow(flow[1]);
  const float* curh = HeightmapData::hmap;
  const HeightmapData::Water* water = &HeightmapData::water[0][0];
  const HeightmapData::Water* tmpw = &HeightmapData::tmpw[0][0];
  const LandWindow w = land_window(128.4f, 120.6f);
  int fine = 0, landQuads = 0, waterQuads = 0;
  for (auto _ : state) {
    fine = build_fine_instances(w, curh, HeightmapData::surface, b.fine.data(), nullptr);
    build_land_vertices(w, curh, b.land.data());
    landQuads = build_land_indices(w, HeightmapData::surface, b.landIndices.data(), nullptr);
    build_water_state(water, tmpw, 0.5f, WET_HIGH, b.curw.data(), b.foam.data(), b.wetCells.data());
    build_horizon_vertices(w, 128.4f, 120.6f, curh, b.curw.data(), b.horizon.data());
    build_water_vertices_high(w, curh, b.curw.data(), b.foam.data(), flow[0], flow[1], 0.5f, b.water.data());
    waterQuads = build_water_indices(w, b.wetCells.data(), b.waterIndices.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)geometry_bytes(fine, landQuads, waterQuads));
  state.counters["water_quads"] = waterQuads;
}
BENCHMARK(BM_GeometryBuild)->Unit(benchmark::kMicrosecond);

// The baseline: a copy of as many bytes as the build writes.
static void BM_GeometryBytesCopy(benchmark::State& state) {
  hilly_wet_world();
  GeometryBuffers b;
  const LandWindow w = land_window(128.4f, 120.6f);
  const int landQuads = build_land_indices(w, HeightmapData::surface, b.landIndices.data(), nullptr);
  build_water_state(&HeightmapData::water[0][0], &HeightmapData::tmpw[0][0], 0.5f, WET_HIGH, b.curw.data(),
                    b.foam.data(), b.wetCells.data());
  const int waterQuads = build_water_indices(w, b.wetCells.data(), b.waterIndices.data());
  const size_t bytes = geometry_bytes(MAX_FINE, landQuads, waterQuads);
  copy_baseline(state, bytes);
}
BENCHMARK(BM_GeometryBytesCopy)->Unit(benchmark::kMicrosecond);

namespace {

// A device of the given executor and size with everything the scene passes
// need, made by hand as game start-up would.
struct SceneRig {
  bool ok = false;
  SceneRig(dx9::Backend backend, int quality, int width, int height) {
    if (!get_exe_path(app_path, sizeof(app_path))) return;
    dx9::select_backend(backend);
    gfx_quality = quality;
    isFullscreen = false;
    dx9::faults().clientWidth = width;
    dx9::faults().clientHeight = height;
    if (!init_d3d(nullptr, width, height)) return;
    resize_d3d(width, height, false, true);
    common_vb_writer.create(65536);
    init_sky();
    init_debug_vis();
    HeightmapRenderer::init();
    make_scene_targets(quality);
    hilly_wet_world();
    scene_hooks.calc_camera_itm = camera_at_centre;
    renderer_hooks.draw_game_frame = render_scene;
    ok = true;
  }
  ~SceneRig() {
    if (!ok) return;
    HeightmapRenderer::close();
    close_sky();
    close_debug_vis();
    free_scene_targets();
    free_all_textures();
    scene_hooks = SceneHooks{};
    renderer_hooks = RendererHooks{};
    set_vb(0, nullptr, 0, 0);
    common_vb_writer.destroy();
    close_d3d();
    dx9::select_backend(dx9::Backend::Null);
  }
};

// Frames within one step: the derived textures are refreshed only once per
// step, so the steady frame is measured without the refresh.
void run_frames(benchmark::State& state, SceneRig& rig, bool gpu) {
  if (!rig.ok) {
    state.SkipWithError("no device");
    return;
  }
  render_frame(0.0f);
  for (auto _ : state) {
    render_frame(0.01f);
    if (gpu) {
      present_frame();
      flush_gpu();
    }
  }
}

}  // namespace

static void BM_RenderSceneNull(benchmark::State& state) {
  SceneRig rig(dx9::Backend::Null, (int)state.range(0), 1280, 720);
  run_frames(state, rig, false);
}
BENCHMARK(BM_RenderSceneNull)->Arg(0)->Arg(1)->ArgName("high")->Unit(benchmark::kMillisecond);

static void BM_RenderSceneGl(benchmark::State& state) {
  SceneRig rig(dx9::Backend::Gl, (int)state.range(0), (int)state.range(1), (int)state.range(1) * 9 / 16);
  run_frames(state, rig, true);
}
BENCHMARK(BM_RenderSceneGl)
    ->Args({0, 640})
    ->Args({1, 640})
    ->Args({0, 1280})
    ->Args({1, 1280})
    ->ArgNames({"high", "width"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
