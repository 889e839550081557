// The post-effects and the object shadows against baselines in the same run:
// the eighteen anti-aliasing passes against eighteen plain full-screen copies
// of the same size on the GL executor, and 2,000 shadow balls culled, binned
// and written through the common writer against a copy of the records' bytes.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/copyBaseline.h"
#include "foundation/config.h"
#include "foundation/platform.h"
#include "foundation/window.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/dynVBWriter.h"
#include "tests/world_render/shadowCamera.h"
#include "world_render/postfx.h"
#include "world_render/scene.h"
#include "world_render/shadows.h"

namespace {

// A device of the given executor and size with the post-effects made as game
// start-up makes them.
struct PostfxRig {
  bool ok = false;
  PostfxRig(dx9::Backend backend, int width, int height) {
    if (!get_exe_path(app_path, sizeof(app_path))) return;
    dx9::select_backend(backend);
    gfx_quality = 1;
    isFullscreen = false;
    dx9::faults().clientWidth = width;
    dx9::faults().clientHeight = height;
    if (!init_d3d(nullptr, width, height)) return;
    resize_d3d(width, height, false, true);
    common_vb_writer.create(65536);
    scene_image = create_screen_rt_texture();
    init_postfx();
    init_shadows();
    set_cull_mode(1);
    set_zenable(false);
    set_zwrite(false);
    ok = true;
  }
  ~PostfxRig() {
    if (!ok) return;
    gfx_quality = 0;
    init_shadows();
    close_postfx();
    destroy_texture(scene_image);
    scene_image = nullptr;
    set_vb(0, nullptr, 0, 0);
    set_vb(1, nullptr, 0, 0);
    common_vb_writer.destroy();
    close_d3d();
    dx9::select_backend(dx9::Backend::Null);
  }
};

const int MLAA_PASSES = 18;

}  // namespace

static void BM_MlaaPasses(benchmark::State& state) {
  const int w = (int)state.range(0);
  PostfxRig rig(dx9::Backend::Gl, w, w * 9 / 16);
  if (!rig.ok) return state.SkipWithError("no device");
  for (auto _ : state) {
    render_mlaa();
    flush_gpu();
  }
  state.counters["passes"] = MLAA_PASSES;
}
BENCHMARK(BM_MlaaPasses)->Arg(640)->Arg(1280)->ArgName("width")->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: as many full-screen copies of the scene image, through the plain shader.
static void BM_PlainCopies(benchmark::State& state) {
  const int w = (int)state.range(0);
  PostfxRig rig(dx9::Backend::Gl, w, w * 9 / 16);
  if (!rig.ok) return state.SkipWithError("no device");
  const vec4f map(0.5f, -0.5f, 0.5f + 0.5f / w, 0.5f + 0.5f / (w * 9 / 16));
  const vec4f noTint(0.0f, 0.0f, 0.0f, 0.0f);
  for (auto _ : state) {
    set_shader(postfx_none_shader);
    set_vs_const(16, &map.x, 1);
    set_ps_const(1, &noTint.x, 1);
    set_texture(0, scene_image);
    for (int i = 0; i < MLAA_PASSES; i++) {
      set_render_target(i % 2 ? screen_rt_a : screen_rt_b, 0, false);
      draw_postfx();
    }
    flush_gpu();
  }
  state.counters["passes"] = MLAA_PASSES;
}
BENCHMARK(BM_PlainCopies)->Arg(640)->Arg(1280)->ArgName("width")->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

const int SHADOW_BALLS = 2000;

// Balls scattered over the view from 5 to 80 units ahead, with radii 0.2 to 1.
std::vector<vec4f> scattered_balls() {
  std::vector<vec4f> balls;
  uint32_t h = 12345;
  auto next = [&h] {
    h = h * 1664525u + 1013904223u;
    return (h >> 8) * (1.0f / 16777216.0f);
  };
  for (int i = 0; i < SHADOW_BALLS; i++) {
    const float z = 5.0f + 75.0f * next();
    balls.push_back(vec4f((next() * 2 - 1) * z, (next() * 2 - 1) * z * 0.5f, z, 0.2f + 0.8f * next()));
  }
  return balls;
}

// Bytes of instance records one frame of these balls writes.
size_t record_bytes_of_frame() {
  size_t bytes = 0;
  for (auto& row : shadow_tiles)
    for (const ShadowTile& t : row) {
      if (t.lastGroup < 0) continue;
      bytes += (size_t)(t.fullGroups + (t.lastCount == 8)) * (4 + 16 * 8);
      for (int n : {4, 2, 1})
        if (t.lastCount < 8 && (t.lastCount & n)) bytes += 4 + 16 * n;
    }
  return bytes;
}

}  // namespace

static void BM_ShadowBalls(benchmark::State& state) {
  PostfxRig rig(dx9::Backend::Null, 64, 36);  // culling and binning see only the aspect
  if (!rig.ok) return state.SkipWithError("no device");
  set_forward_camera(1280.0f / 720.0f);
  const std::vector<vec4f> balls = scattered_balls();
  Texture* target = create_screen_rt_texture();
  set_render_target(target, 0, false);
  for (auto _ : state) {
    start_render_shadows();
    for (const vec4f& b : balls) render_shadow_ball(vec4f(b.x, b.y, b.z, 1.0f), b.w);
    end_render_shadows();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)record_bytes_of_frame());
  state.counters["groups"] = shadow_groups.count;
  destroy_texture(target);
}
BENCHMARK(BM_ShadowBalls)->Unit(benchmark::kMicrosecond);

// The baseline: a copy of the records' bytes.
static void BM_ShadowRecordsCopy(benchmark::State& state) {
  size_t bytes = 0;
  {
    PostfxRig rig(dx9::Backend::Null, 64, 36);  // culling and binning see only the aspect
    if (!rig.ok) return state.SkipWithError("no device");
    set_forward_camera(1280.0f / 720.0f);
    start_render_shadows();
    for (const vec4f& b : scattered_balls()) render_shadow_ball(vec4f(b.x, b.y, b.z, 1.0f), b.w);
    bytes = record_bytes_of_frame();
    end_render_shadows();
  }
  copy_baseline(state, bytes);
}
BENCHMARK(BM_ShadowRecordsCopy)->Unit(benchmark::kMicrosecond);
