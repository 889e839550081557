// The effect pools' update and vertex generation, each beside a copy of the
// bytes it reads or writes, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/copyBaseline.h"
#include "foundation/rnd.h"
#include "game/particles.h"
#include "game/trailFx.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/dynVBWriter.h"

namespace {

// Fills the shared trail and particle pools, then times their update and their vertex generation,
// setting each figure beside a plain copy of the matching number of bytes. The pools are globals,
// so each benchmark that uses them starts with a fill function, which resets them and sets the
// seed again. The draw benchmarks first call ensure_writer, because they write through
// common_vb_writer, which is created after the device. Filling and setup stay outside the timed
// loops.
const vec4f ZERO = vec4f(0.0f, 0.0f, 0.0f, 0.0f);
const int PARTICLES = 10000;  // per pool, what a reset reserves

// The writer needs a device to lock; the null executor's costs nothing.
void ensure_writer() {
  // The benchmark library may call one benchmark function several times, and two benchmarks come
  // here, so the flag keeps the device and the writer from being made twice.
  static bool made = false;
  if (made) return;
  // The backend is chosen before init_d3d, so that the device is made on it.
  dx9::select_backend(dx9::Backend::Null);
  dx9::reset_faults();
  init_d3d(nullptr, 64, 32);
  common_vb_writer.create(65536);
  made = true;
}

// The callback given to the writer does nothing, so the draw figures hold the cost of making
// vertices and not of drawing them.
void no_draw(int, int) {}

vec4f random_point() {
  return vec4f(rnd_between(0.0f, 256.0f), rnd_between(0.0f, 20.0f), rnd_between(0.0f, 256.0f), 1.0f);
}

// Every trail alive with 16 points.
void fill_trails() {
  game_rnd_seed = 3;
  reset_common_fx();
  const vec4f vel = vec4f(0.5f, 1.0f, -0.25f, 0.0f), side = vec4f(0.0f, 0.3f, 0.0f, 0.0f);
  for (int i = 0; i < MAX_TRAILS; i++) {
    const vec4f p = random_point();
    const int t = add_trail_fx(p, vel, side, 0.5f, 0xFFFFFFFFu);
    // k starts at 1 because add_trail_fx has already taken p as the first point. With 16 points
    // the last has k = 15 and lies 3.0 from p on each axis.
    for (int k = 1; k < TRAIL_POINTS; k++) add_trail_point(t, p + v_splat(0.2f * (float)k), vel, side);
  }
}

// Both pools full of long-lived particles with all three ramps.
void fill_particles() {
  game_rnd_seed = 4;
  reset_common_fx();
  for (int i = 0; i < PARTICLES; i++) {
    const vec4f p = random_point(), v = vec4f(rnd_sfrac(), rnd_frac(), rnd_sfrac(), 0.5f);
    // The 1e6f keeps the pools full through the timed loop: at 0.05 a step it would take 20
    // million updates to use up.
    add_blend_particle(p, v, vec4f(0.0f, -9.8f, 0.0f, 0.0f), 1e6f, 0.0f, 1.0f, 0xFFFFFFFFu, 0, 0, 64, 0, 1,
                       &blend_std_fade_anim, &size_05_2_anim, &std_roll_anim);
    add_glow_particle(p, v, ZERO, 1e6f, 0.0f, 1.0f, 0xFFFFFFFFu, 64, 64, 64, 0, 1, &glow_std_fade_anim, &size_05_4_anim,
                      &std_roll_anim);
  }
}

const size_t TRAIL_POINT_STATE = sizeof(TrailPoint) * TRAIL_POINTS * MAX_TRAILS;
const size_t TRAIL_VERTEX_BYTES = (size_t)TRAIL_POINT_BYTES * TRAIL_POINTS * MAX_TRAILS;
// The factor 2 counts both pools, blend and glow: 20,000 particles, the number the two particle
// benchmarks also report as items.
const size_t PARTICLE_STATE = sizeof(Particle) * PARTICLES * 2;
const size_t PARTICLE_RECORDS = sizeof(ParticleInstance) * PARTICLES * 2;

}  // namespace

static void BM_UpdateFullTrails(benchmark::State& state) {
  fill_trails();
  for (auto _ : state) update_trails(0.05f);
  state.SetBytesProcessed(state.iterations() * (int64_t)TRAIL_POINT_STATE);
}
BENCHMARK(BM_UpdateFullTrails);

static void BM_TrailStateCopyBaseline(benchmark::State& state) { copy_baseline(state, TRAIL_POINT_STATE); }
BENCHMARK(BM_TrailStateCopyBaseline);

static void BM_DrawFullTrails(benchmark::State& state) {
  ensure_writer();
  fill_trails();
  const Matrix44 view = matrix_identity();
  for (auto _ : state) {
    // begin and flush are inside the loop, so their cost is part of the figure.
    common_vb_writer.begin(no_draw, 0);
    draw_trails(view, 0.5f);
    common_vb_writer.flush(true);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)TRAIL_VERTEX_BYTES);
}
BENCHMARK(BM_DrawFullTrails);

static void BM_TrailVertexCopyBaseline(benchmark::State& state) { copy_baseline(state, TRAIL_VERTEX_BYTES); }
BENCHMARK(BM_TrailVertexCopyBaseline);

static void BM_UpdateParticles(benchmark::State& state) {
  fill_particles();
  for (auto _ : state) update_common_fx(0.05f);
  state.SetItemsProcessed(state.iterations() * PARTICLES * 2);
}
BENCHMARK(BM_UpdateParticles);

static void BM_ParticleStateCopyBaseline(benchmark::State& state) { copy_baseline(state, PARTICLE_STATE); }
BENCHMARK(BM_ParticleStateCopyBaseline);

static void BM_DrawParticlesWithRamps(benchmark::State& state) {
  ensure_writer();
  fill_particles();
  const Matrix44 view = matrix_identity();
  for (auto _ : state) {
    // Each pool gets its own begin and flush, so one iteration makes two passes through the
    // writer.
    for (const ParticlePool* pool : {&blend_particles, &glow_particles}) {
      common_vb_writer.begin(no_draw, 0);
      draw_particles(*pool, view, 0.025f, 0.5f);
      common_vb_writer.flush(true);
    }
  }
  state.SetItemsProcessed(state.iterations() * PARTICLES * 2);
}
BENCHMARK(BM_DrawParticlesWithRamps);

static void BM_ParticleRecordCopyBaseline(benchmark::State& state) { copy_baseline(state, PARTICLE_RECORDS); }
BENCHMARK(BM_ParticleRecordCopyBaseline);
