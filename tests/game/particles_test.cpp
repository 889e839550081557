/*
 * Checks particles from their birth to the draw calls they end in. Adding puts a particle into a
 * pool and moves it through what is left of the current 0.05 second step; update_particles then
 * steps the pool, draw_particles interpolates between the last two positions and writes a record
 * per visible particle, and render_common_fx turns particles and trails into draws and a final
 * composite. The pools are global, so the simulation fixture resets them around each test. The
 * drawing tests read what the writer or the null device recorded.
 */
#include "game/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "renderer/d3d_render.h"
#include "renderer/texture.h"
#include "renderer/textureCache.h"
#include "tests/game/fx_fixture.h"
#include "tests/renderer/shader_fixture.h"

namespace {

const vec4f ZERO = vec4f(0.0f, 0.0f, 0.0f, 0.0f);

// A particle with only the fields the simulation reads.
void add_simple(ParticlePool& pool, vec4f vel, float life, float delay) {
  add_particle(pool, vec4f(0.0f, 0.0f, 0.0f, 1.0f), vel, ZERO, life, delay, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f, 64.0f, 0.0f,
               0.0f, nullptr, nullptr, nullptr);
}

class ParticleSim : public ::testing::Test {
 protected:
  void SetUp() override { reset_common_fx(); }
  void TearDown() override { reset_common_fx(); }
  ParticlePool& pool = blend_particles;
};

// The rule is velocity first, then position from the new velocity. The fourth velocity component
// is a drag factor, applied to the old velocity, and itself changes by the fourth acceleration.
// Equality is exact, so a rewrite that is equal only in algebra can fail through different
// rounding.
TEST(ParticleIntegration, MatchesTheScalarRuleBitForBit) {
  struct Case {
    float p[4], v[4], a[4], h;
  } const cases[] = {
      {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 0}, 0.05f},
      {{10.5f, 3.25f, -7, 1}, {3.1f, -2.7f, 0.3f, 0.8f}, {0.1f, -9.81f, 0.2f, 0.5f}, 0.05f},
      {{255.9f, 0.1f, 1e-3f, 2}, {-40, 17.3f, 5.5f, 2.5f}, {1.7f, 0.01f, -3, -1.25f}, 0.03f},
      {{-1, -2, -3, 0}, {0.333f, 0.777f, -0.111f, 0.05f}, {7, 7, 7, 7}, 0.0123f},
  };
  for (const Case& c : cases) {
    Particle p{};
    p.pos = vec4f(c.p[0], c.p[1], c.p[2], c.p[3]);
    p.vel = vec4f(c.v[0], c.v[1], c.v[2], c.v[3]);
    p.accel = vec4f(c.a[0], c.a[1], c.a[2], c.a[3]);
    integrate_particle(p, c.h);
    float vel[4], pos[4];
    for (int k = 0; k < 3; k++) {
      vel[k] = c.v[k] + (c.a[k] - c.v[k] * c.v[3]) * c.h;
      pos[k] = c.p[k] + vel[k] * c.h;
    }
    vel[3] = c.v[3] + c.a[3] * c.h;
    pos[3] = c.p[3];
    const float* gotV = &p.vel.x;
    const float* gotP = &p.pos.x;
    const float* gotPrev = &p.prevPos.x;
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(gotV[k], vel[k]) << k;
      EXPECT_EQ(gotP[k], pos[k]) << k;
      EXPECT_EQ(gotPrev[k], c.p[k]) << k;
    }
  }
}

TEST_F(ParticleSim, AddAdvancesThePartOfTheFirstStepAfterBirth) {
  struct Case {
    float delay, advanced;  // seconds of motion right after add
  } const cases[] = {
      {0.0f, 0.05f}, {-0.5f, 0.05f}, {0.02f, -0.02f + 0.05f}, {0.05f, 0.0f}, {0.2f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    reset_common_fx();
    add_simple(pool, vec4f(1.0f, 0.0f, 0.0f, 0.0f), 1.0f, c.delay);
    const Particle& p = pool.particles[0];
    EXPECT_EQ(p.pos.x, c.advanced);
    EXPECT_EQ(p.prevPos.x, 0.0f);
    EXPECT_EQ(p.age, -c.delay);
  }
}

TEST_F(ParticleSim, DelayedParticleFirstMovesInTheUpdateWhereItsAgePassesMinusOneStep) {
  add_simple(pool, vec4f(1.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0.2f);
  float age = -0.2f;
  int firstMove = 0;
  for (int update = 1; update <= 6 && !firstMove; update++) {
    update_particles(pool, 0.05f);
    age = age + 0.05f;
    if (pool.particles[0].pos.x != 0.0f) {
      firstMove = update;
      // The age runs through about -0.15, -0.10 and -0.05 to 0 in the fourth update. Rounding may
      // leave it on either side of zero, and a slightly negative age shortens the first move by
      // that amount.
      EXPECT_EQ(pool.particles[0].pos.x, age < 0.0f ? age + 0.05f : 0.05f);
    }
  }
  EXPECT_EQ(firstMove, 4);
}

TEST_F(ParticleSim, LifeOfOneDiesInTheTwentiethUpdateAndItsRecordIsReusedNext) {
  add_simple(pool, ZERO, 1.0f, 0.0f);
  add_simple(pool, ZERO, 5.0f, 0.0f);
  for (int update = 1; update <= 19; update++) update_particles(pool, 0.05f);
  EXPECT_GT(pool.particles[0].life, 0.0f);
  update_particles(pool, 0.05f);
  // A dead record keeps its index: life -1 marks it, and freeHead points at it. The next add takes
  // index 0, so the count stays 2 and the free list is empty (-1) again.
  EXPECT_EQ(pool.particles[0].life, -1.0f);
  EXPECT_EQ(pool.freeHead, 0);
  add_simple(pool, ZERO, 2.0f, 0.0f);
  EXPECT_EQ(pool.particles.count, 2);
  EXPECT_EQ(pool.particles[0].life, 2.0f);
  EXPECT_EQ(pool.freeHead, -1);
}

TEST_F(ParticleSim, ParticleWithoutPositiveLifeIsDroppedAtOnce) {
  // NaN is in the list because it fails every ordered comparison: a test for life <= 0 would let
  // it through, while one for not life > 0 rejects it.
  for (float life : {0.0f, -0.0f, -1.0f, NAN, -INFINITY}) {
    SCOPED_TRACE(life);
    add_simple(pool, ZERO, life, 0.0f);
    EXPECT_EQ(pool.particles.count, 0);
    EXPECT_EQ(pool.freeHead, -1);
  }
}

TEST_F(ParticleSim, ResetReservesTheStorageSoNormalScenesNeverReallocate) {
  const Particle* storage = pool.particles.data;
  for (int i = 0; i < PARTICLE_RESERVE; i++) add_simple(pool, ZERO, 1.0f, 0.0f);
  EXPECT_EQ(pool.particles.data, storage);
}

// ---- drawing ------------------------------------------------------------------

class ParticleDraw : public FxDevice {
 protected:
  // A function static, because capture is passed as a plain function and has no fixture to write
  // to. It outlives a test, so SetUp clears it.
  static std::vector<ParticleInstance>& drawn() {
    static std::vector<ParticleInstance> d;
    return d;
  }
  static void capture(int count, int) {
    std::vector<ParticleInstance> r = read_writer<ParticleInstance>(count);
    drawn().insert(drawn().end(), r.begin(), r.end());
  }
  void SetUp() override {
    FxDevice::SetUp();
    drawn().clear();
    view = matrix_identity();
  }
  void draw(float t) {
    // draw_particles writes into the shared writer, so it has to run between begin, which names
    // the receiver, and the flush that hands over what is left. The last argument is t as a
    // fraction of a step: 0.025 gives 0.5.
    common_vb_writer.begin(capture, 0);
    draw_particles(blend_particles, view, t, t / 0.05f);
    common_vb_writer.flush(true);
  }
  static void add(vec4f pos, float life, float delay, D3dColor c, ColorRamp* ca = nullptr, FloatRamp* sa = nullptr,
                  FloatRamp* ra = nullptr) {
    // Velocity 1 along x makes the x distance equal to the seconds moved.
    add_blend_particle(pos, vec4f(1.0f, 0.0f, 0.0f, 0.0f), ZERO, life, delay, 2.0f, c, 0.0f, 0.0f, 64.0f, 0.5f, 3.0f,
                       ca, sa, ra);
  }
  Matrix44 view;
};

TEST_F(ParticleDraw, RecordHoldsTheInterpolatedPositionAndTheAtlasRectangle) {
  add(vec4f(0.0f, 4.0f, 8.0f, 1.0f), 1.0f, 0.0f, 0xFF336699u);
  draw(0.025f);
  ASSERT_EQ(drawn().size(), 1u);
  const ParticleInstance& r = drawn()[0];
  EXPECT_EQ(r.x, 0.025f);
  EXPECT_EQ(r.y, 4.0f);
  EXPECT_EQ(r.z, 8.0f);
  EXPECT_EQ(r.size, 2.0f);
  EXPECT_EQ(r.roll, 0.5f);
  EXPECT_EQ(r.colour, 0xFF336699u);
  // The numbers fit a 64 texel cell at the corner of a 512 by 256 atlas: centre 32/512 and 32/256,
  // then half extents of the same size, with v negated.
  EXPECT_EQ(r.u, 0.0625f);
  EXPECT_EQ(r.v, 0.125f);
  EXPECT_EQ(r.extentU, 0.0625f);
  EXPECT_EQ(r.extentV, -0.125f);
}

TEST_F(ParticleDraw, ParticleIsDrawnAtItsImageNearestTheCamera) {
  view.m[3][0] = 250.0f;
  view.m[3][2] = 10.0f;
  add(vec4f(5.0f, 1.0f, 200.0f, 1.0f), 1.0f, 0.0f, 0u);
  draw(0.0f);
  ASSERT_EQ(drawn().size(), 1u);
  // Positions repeat every 256 units in x and z. From the camera at x 250, 5 + 256 is 11 away
  // instead of 245; from z 10, 200 - 256 is 66 away instead of 190. Height does not repeat.
  EXPECT_EQ(drawn()[0].x, 261.0f);
  EXPECT_EQ(drawn()[0].z, -56.0f);
  EXPECT_EQ(drawn()[0].y, 1.0f);
}

TEST_F(ParticleDraw, OnlyParticlesWithinTheirLifeAtTheFrameAreDrawn) {
  struct Case {
    float life, delay, updates, t;
    bool drawn;
  } const cases[] = {
      {1.0f, 0.0f, 0, 0.0f, true},    {1.0f, 0.03f, 0, 0.02f, false},  // born later in this step
      {1.0f, 0.03f, 0, 0.04f, true},  {1.0f, 0.2f, 2, 0.04f, false},
      {0.12f, 0.0f, 2, 0.03f, false},  // past its life within the frame
      {0.12f, 0.0f, 2, 0.01f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.life << " " << c.delay << " " << c.t);
    reset_common_fx();
    drawn().clear();
    add(vec4f(0.0f, 0.0f, 0.0f, 1.0f), c.life, c.delay, 0u);
    // Two updates bring the age to 0.10, so with life 0.12 the frame at 0.01 is still inside the
    // life (0.11) and the one at 0.03 is past it (0.13).
    for (int i = 0; i < c.updates; i++) update_particles(blend_particles, 0.05f);
    draw(c.t);
    EXPECT_EQ(drawn().size(), c.drawn ? 1u : 0u);
  }
}

TEST_F(ParticleDraw, DelayedParticleInterpolatesOverThePartOfItsStepAfterBirth) {
  add(vec4f(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0.02f, 0u);  // moves 0.03 over the step
  draw(0.035f);
  ASSERT_EQ(drawn().size(), 1u);
  const float moved = -0.02f + 0.05f;
  // At the frame 0.015 seconds have passed since birth, out of the 0.03 the particle moves in this
  // step, so g is about 0.5. Dividing t by its fraction recovers the step length.
  const float g = (-0.02f + 0.035f) / (0.035f / (0.035f / 0.05f) + -0.02f);
  EXPECT_EQ(drawn()[0].x, 0.0f + (moved - 0.0f) * g);
}

TEST_F(ParticleDraw, FrameLongerThanAStepKeepsADelayedParticleFinite) {
  // Age -0.05: born at the end of the coming step, so t / alpha + age is 0.
  add(vec4f(3.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0.05f, 0u);
  // The frame lies at twice the step, so t / alpha is 0.05. An unguarded division by the zero sum
  // would put NaN or infinity into the position.
  draw(0.1f);
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_EQ(drawn()[0].x, 3.0f);
}

TEST_F(ParticleDraw, RampsScaleColourSizeAndRoll) {
  ColorRamp white(vec4f(1, 1, 1, 1), vec4f(1, 1, 1, 1), vec4f(1, 1, 1, 1), 0.0f, 0.0f);
  const vec4f b = vec4f(5, 0.5f, 1, 0.25f);
  ColorRamp bright(b, b, b, 0.0f, 0.0f);
  FloatRamp half(0.5f);
  FloatRamp linear(0.0f, 1.0f);
  struct Case {
    ColorRamp* colour;
    FloatRamp* size;
    FloatRamp* roll;
    unsigned expectColour;
    float expectSize, expectRoll;
  } const cases[] = {
      {nullptr, nullptr, nullptr, 0x80406090u, 2.0f, 0.5f},
      {&white, nullptr, nullptr, 0x80406090u, 2.0f, 0.5f},
      // Red 0x40 * 5 is limited to 0xFF; 0x60 * 0.5 = 0x30; alpha 0x80 * 0.25 = 0x20.
      {&bright, nullptr, nullptr, 0x20FF3090u, 2.0f, 0.5f},
      {nullptr, &half, &linear, 0x80406090u, 1.0f, 0.5f + 3.0f * 0.5f},
  };
  for (const Case& c : cases) {
    reset_common_fx();
    drawn().clear();
    add(vec4f(0.0f, 0.0f, 0.0f, 1.0f), 0.1f, 0.0f, 0x80406090u, c.colour, c.size, c.roll);
    draw(0.05f);  // half way through its life
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].colour, c.expectColour);
    EXPECT_EQ(drawn()[0].size, c.expectSize);
    EXPECT_EQ(drawn()[0].roll, c.expectRoll);
  }
}

}  // namespace

// ---- the effects pass -----------------------------------------------------------

class EffectsPass : public FxDevice {
 protected:
  void SetUp() override {
    FxDevice::SetUp();
    ::testing::internal::CaptureStdout();
    init_common_fx();
    ::testing::internal::GetCapturedStdout();
    frame.viewItm = matrix_identity();
    frame.sceneImage = create_rt_texture(64, 32, 1);
    frame.rtA = create_rt_texture(64, 32, 1);
    frame.rtB = create_rt_texture(64, 32, 1);
    frame.rtFp16 = nullptr;
    frame.width = 64;
    frame.height = 32;
    frame.wireframe = false;
  }
  std::vector<dx9::DrawRecord> render() {
    dx9::null_draws().clear();
    dx9::set_draw_recording(true);
    render_common_fx(frame, 0.025f, 0.5f);
    dx9::set_draw_recording(false);
    return dx9::null_draws();
  }
  static IDirect3DPixelShader9* ps(const char* file, bool single) {
    // Creating the same shader again yields the shared one, which allows comparing ps by pointer.
    // The returned pointer outlives destroy_shader only through the pass's reference, so
    // init_common_fx must have run.
    Shader* s = create_shader(file, single ? "SINGLE_RT\0 1\0" : nullptr);
    destroy_shader(s);  // the pass keeps its own reference
    return s->ps;
  }
  EffectsFrame frame;
};

TEST_F(EffectsPass, TwoThousandParticlesTakeTwoInstancedDrawsThenTrailsAndTheComposite) {
  for (int i = 0; i < 2000; i++)
    add_blend_particle(vec4f((float)i * 0.1f, 0, 0, 1), ZERO, ZERO, 1.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 0, 0, 16, 0, 0,
                       nullptr, nullptr, nullptr);
  add_trail_fx(vec4f(1, 2, 3, 1), ZERO, vec4f(0, 1, 0, 0), 1.0f, 0xFFFFFFFFu);
  const std::vector<dx9::DrawRecord> draws = render();
  ASSERT_EQ(draws.size(), 4u);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(draws[i].kind, dx9::DrawRecord::Indexed);
    EXPECT_EQ(draws[i].numVertices, 4u);
    EXPECT_EQ(draws[i].primCount, 2u);
    EXPECT_EQ(draws[i].ps, ps("blendPart.sh", false));
    EXPECT_EQ(draws[i].streams[1].stride, 40u);
    EXPECT_EQ(draws[i].rs[D3DRS_SRCBLEND], (DWORD)D3DBLEND_ONE);
    EXPECT_EQ(draws[i].rs[D3DRS_DESTBLEND], (DWORD)D3DBLEND_ONE);
    EXPECT_EQ(draws[i].rs[D3DRS_CULLMODE], (DWORD)D3DCULL_NONE);
    EXPECT_EQ(draws[i].rs[D3DRS_ZWRITEENABLE], (DWORD)FALSE);
    EXPECT_EQ(draws[i].vsConst[16][0], 1.0f);  // camera right
    EXPECT_EQ(draws[i].vsConst[17][1], 1.0f);  // camera up
    EXPECT_EQ(draws[i].vsConst[18][2], 1.0f);  // camera forward
  }
  // A record is 40 bytes, so 1638 of them take 65520 and one more would pass 65536. The remaining
  // 2000 - 1638 = 362 go into the second draw.
  EXPECT_EQ(draws[0].instances, 1638u);
  EXPECT_EQ(draws[1].instances, 362u);

  const dx9::DrawRecord& trail = draws[2];
  EXPECT_EQ(trail.kind, dx9::DrawRecord::Prim);
  EXPECT_EQ(trail.type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(trail.primCount, 2u);
  EXPECT_EQ(trail.ps, ps("effect.sh", false));
  EXPECT_EQ(trail.streams[0].stride, 24u);
  // Stream frequency persists between draws, so it has to be set back after the instanced ones.
  EXPECT_EQ(trail.streams[0].freq, 1u);  // instancing off
  EXPECT_EQ(trail.rs[D3DRS_DESTBLEND], (DWORD)D3DBLEND_ONE);

  const dx9::DrawRecord& composite = draws[3];
  EXPECT_EQ(composite.ps, ps("postBlend.sh", false));
  EXPECT_EQ(composite.textures[0], frame.rtA->tex);
  EXPECT_EQ(composite.textures[1], frame.rtB->tex);
  EXPECT_EQ(composite.rs[D3DRS_ZENABLE], (DWORD)FALSE);
  EXPECT_EQ(composite.rs[D3DRS_SRCBLEND], (DWORD)D3DBLEND_ONE);
  EXPECT_EQ(composite.rs[D3DRS_DESTBLEND], (DWORD)D3DBLEND_INVSRCALPHA);
  // Maps clip space to texture coordinates, with y flipped and half a texel added: x = -1 gives
  // 0.5/64, the centre of the first of 64 texels.
  const float mapping[4] = {0.5f, -0.5f, 0.5f + 0.5f / 64.0f, 0.5f + 0.5f / 32.0f};
  for (int k = 0; k < 4; k++) EXPECT_EQ(composite.vsConst[16][k], mapping[k]) << k;
}

TEST_F(EffectsPass, TrailsSampleTheGlowAtlasEvenWithoutGlowParticles) {
  add_trail_fx(vec4f(1, 2, 3, 1), ZERO, vec4f(0, 1, 0, 0), 1.0f, 0xFFFFFFFFu);
  Texture* glow = get_texture("glowfx.dds", true);
  const std::vector<dx9::DrawRecord> draws = render();
  ASSERT_EQ(draws.size(), 2u);
  // Without this check a texture that never loaded would match an empty sampler and the next
  // comparison would pass.
  EXPECT_NE(glow->tex, nullptr);
  EXPECT_EQ(draws[0].textures[0], glow->tex);
  free_texture(glow);
}

TEST_F(EffectsPass, FP16TargetTakesTheSingleTargetShaders) {
  frame.rtFp16 = create_rt_texture(64, 32, 5);
  add_glow_particle(vec4f(0, 0, 0, 1), ZERO, ZERO, 1.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 0, 0, 16, 0, 0, nullptr, nullptr,
                    nullptr);
  const std::vector<dx9::DrawRecord> draws = render();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].ps, ps("glowPart.sh", true));
  EXPECT_EQ(draws[1].ps, ps("postBlend.sh", true));
  EXPECT_EQ(draws[1].textures[0], frame.rtFp16->tex);
}

TEST_F(EffectsPass, LeavesBlendingOffCullingAndDepthOnAndWireframeAsItWas) {
  frame.wireframe = true;
  set_wireframe(true);
  const std::vector<dx9::DrawRecord> draws = render();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rs[D3DRS_FILLMODE], (DWORD)D3DFILL_SOLID);
  set_zenable(false);  // any later draw shows the states the pass left
  set_zenable(true);
  dx9::set_draw_recording(true);
  draw_postfx();
  dx9::set_draw_recording(false);
  const dx9::DrawRecord& after = dx9::null_draws().back();
  EXPECT_EQ(after.rs[D3DRS_ALPHABLENDENABLE], (DWORD)FALSE);
  EXPECT_EQ(after.rs[D3DRS_CULLMODE], (DWORD)D3DCULL_CCW);
  EXPECT_EQ(after.rs[D3DRS_ZENABLE], (DWORD)TRUE);
  EXPECT_EQ(after.rs[D3DRS_ZWRITEENABLE], (DWORD)TRUE);
  EXPECT_EQ(after.rs[D3DRS_FILLMODE], (DWORD)D3DFILL_WIREFRAME);
}

TEST_F(FxDevice, CornerBuffersThatCannotBeMadeEndTheProgram) {
  for (dx9::Op op : {dx9::Op::CreateVertexBuffer, dx9::Op::CreateIndexBuffer}) {
    // EXPECT_EXIT runs the call in a child process, so the fault stays armed here and has to be
    // cleared before the next one is set. Both buffers end in the same message.
    dx9::reset_faults();
    dx9::fail_nth(op, 1);
    EXPECT_EXIT(init_common_fx(), testing::ExitedWithCode(100), "can't create particle VB");
  }
}
