/*
 * Simulates two pools of particles and draws them, with the trails, into off-screen targets that
 * are then composited over the scene. add_particle fills a record, update_particles ages and moves
 * it, and draw_particles interpolates between its last two positions to write one instance. Dead
 * records stay in their array, linked through nextFree, for later adds to reuse. Both pools and
 * the trails share common_vb_writer, so each batch must be flushed before the shader, texture or
 * layout changes.
 */
#include "game/particles.h"

#include "game/trailFx.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_shaders.h"
#include "renderer/dynVBWriter.h"
#include "renderer/textureCache.h"

ParticlePool blend_particles;
ParticlePool glow_particles;

// The fixed update step the particles are advanced by when they are added.
static const float FX_STEP = 0.05f;

// ---- simulation ---------------------------------------------------------------

void integrate_particle(Particle& p, float h) {
  const vec4f xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  p.prevPos = p.pos;
  // The drag term only in x, y, z, so w gains accel.w * h alone.
  const vec4f drag = _mm_and_ps((p.vel * v_splat_w(p.vel)).m, xyz.m);
  // Velocity is updated first and the position then uses the new value. With vel.x = 10, a drag
  // factor of 2, no acceleration and h = 0.05, drag is 20, vel.x becomes 9 and pos.x gains 0.45.
  p.vel = p.vel + (p.accel - drag) * h;
  p.pos = v_select(xyz, p.pos + p.vel * h, p.pos);
}

void add_particle(ParticlePool& pool, vec4f pos, vec4f vel, vec4f accel, float life, float delay, float size,
                  D3dColor colour, float mapU, float mapV, float mapSize, float startRoll, float rollScale,
                  ColorRamp* colorAnim, FloatRamp* sizeAnim, FloatRamp* rollAnim) {
  // Such a particle would be skipped by every update and never die, keeping
  // its record forever.
  if (!(life > 0.0f)) return;
  int i = pool.freeHead;
  if (i < 0) {
    Particle* fresh = pool.particles.append(1, nullptr);
    // A fresh record gets -1 so that the common unlinking below leaves the free list empty, as it
    // was.
    fresh->nextFree = -1;
    i = pool.particles.count - 1;
  }
  Particle& p = pool.particles[i];
  // The link must be read before age is written: the two share storage in the union.
  pool.freeHead = p.nextFree;

  p.pos = pos;
  p.vel = vel;
  p.accel = accel;
  p.prevPos = pos;
  p.life = life;
  p.age = -delay;
  p.size = size;
  p.colour = colour;
  const float half = mapSize / 2.0f;
  // From corner and edge to a normalised centre: mapU = 64 and mapSize = 32 give half = 16 and u =
  // 80 / 512 = 0.15625.
  p.u = (mapU + half) / FX_ATLAS_WIDTH;
  p.v = (mapV + half) / FX_ATLAS_HEIGHT;
  p.halfSize = half;
  p.startRoll = startRoll;
  p.rollScale = rollScale;
  p.colorAnim = colorAnim;
  p.sizeAnim = sizeAnim;
  p.rollAnim = rollAnim;

  // One step ahead, so pos is always the end of the step beginning at age.
  if (p.age >= 0.0f)
    integrate_particle(p, FX_STEP);
  else if (p.age + FX_STEP > 0.0f)
    integrate_particle(p, p.age + FX_STEP);
}

void add_blend_particle(vec4f pos, vec4f vel, vec4f accel, float life, float delay, float size, D3dColor colour,
                        float mapU, float mapV, float mapSize, float startRoll, float rollScale, ColorRamp* colorAnim,
                        FloatRamp* sizeAnim, FloatRamp* rollAnim) {
  add_particle(blend_particles, pos, vel, accel, life, delay, size, colour, mapU, mapV, mapSize, startRoll, rollScale,
               colorAnim, sizeAnim, rollAnim);
}

void add_glow_particle(vec4f pos, vec4f vel, vec4f accel, float life, float delay, float size, D3dColor colour,
                       float mapU, float mapV, float mapSize, float startRoll, float rollScale, ColorRamp* colorAnim,
                       FloatRamp* sizeAnim, FloatRamp* rollAnim) {
  add_particle(glow_particles, pos, vel, accel, life, delay, size, colour, mapU, mapV, mapSize, startRoll, rollScale,
               colorAnim, sizeAnim, rollAnim);
}

// Keeps pos one step ahead of age. This needs dt to equal FX_STEP, since add_particle has already
// moved a newborn by that step. With a delay of 0.12 and dt = 0.05 the age runs to -0.07, where
// nothing moves, then -0.02, where only 0.03 seconds are integrated, then 0.03, where a full step
// is.
void update_particles(ParticlePool& pool, float dt) {
  for (int i = 0; i < pool.particles.count; i++) {
    Particle& p = pool.particles[i];
    if (p.life <= 0.0f) continue;
    p.age = p.age + dt;
    if (p.age >= p.life) {
      // The record is not removed, because the free list holds indices that a shift would spoil.
      // nextFree overwrites age, so from here on life alone marks the record as dead.
      p.life = -1.0f;
      p.nextFree = pool.freeHead;
      pool.freeHead = i;
    } else if (p.age < 0.0f) {
      // Born within the coming step: only the part after birth.
      if (p.age + dt > 0.0f) integrate_particle(p, p.age + dt);
    } else {
      integrate_particle(p, dt);
    }
  }
}

// ---- drawing ------------------------------------------------------------------

void draw_particles(const ParticlePool& pool, const Matrix44& viewItm, float t, float alpha) {
  DynVBWriter& w = common_vb_writer;
  const vec4f camera = viewItm.row[3];
  for (int i = 0; i < pool.particles.count; i++) {
    const Particle& p = pool.particles[i];
    if (p.life <= 0.0f) continue;
    // Age at the moment of drawing as a fraction of life. With life 0.52, age 0.50 and t = 0.03 it
    // is about 1.02, so the particle vanishes before the update that retires it. Before birth it
    // is negative.
    const float lambda = (p.age + t) / p.life;
    if (!(lambda >= 0.0f && lambda <= 1.0f)) continue;

    float g = alpha;
    // t / alpha recovers the step length. With age -0.02, t = 0.035 and alpha = 0.7 the step is
    // 0.05, the particle has lived 0.015 of the 0.03 seconds it moves in this step, and g is 0.5.
    if (p.age < 0.0f) {
      // The fraction of its partial first step. A frame longer than a step
      // can make the denominator zero or negative while the particle has not
      // moved yet; the clamp keeps that finite.
      g = (p.age + t) / (t / alpha + p.age);
      g = min(1.0f, max(0.0f, g));
    }
    const vec4f pos = nearest_map_image(v_lerp(p.prevPos, p.pos, g), camera);

    // Ramps scale the base colour and size, while the roll ramp adds to startRoll. Without a roll
    // ramp, rollScale has no effect.
    D3dColor colour = p.colour;
    if (p.colorAnim) colour = D3dColor::fromVec4f(p.colour.toVec4f() * p.colorAnim->get(lambda));
    const float size = p.sizeAnim ? p.size * p.sizeAnim->get(lambda) : p.size;
    const float roll = p.rollAnim ? p.startRoll + p.rollScale * p.rollAnim->get(lambda) : p.startRoll;

    if (w.size - (int)(w.cur - w.startPtr) < (int)sizeof(ParticleInstance)) w.flush(false);
    if (!w.cur) assert_failed("trailFx", 403, "ptr");
    const ParticleInstance rec = {pos.x,
                                  pos.y,
                                  pos.z,
                                  size,
                                  roll,
                                  colour.u,
                                  p.u,
                                  p.v,
                                  p.halfSize / FX_ATLAS_WIDTH,
                                  -p.halfSize / FX_ATLAS_HEIGHT};
    memcpy(w.cur, &rec, sizeof rec);
    w.cur += sizeof rec;
    w.count++;
  }
}

// ---- the effect system ----------------------------------------------------------

// One shader file in its two forms: blending into two 8-bit targets, or into
// the single FP16 target.
struct FxShader {
  Shader* twoTargets;
  Shader* singleTarget;
  Shader* pick(bool single) const { return single ? singleTarget : twoTargets; }
};

static FxShader effect_shader, blend_part_shader, glow_part_shader, post_blend_shader;
static Texture* blendfx_tex;
static Texture* glowfx_tex;
static IDirect3DVertexDeclaration9* trail_decl;
static IDirect3DVertexDeclaration9* particle_decl;
static VertexBuffer* corner_vb;
static IndexBuffer* corner_ib;

// Stream 0 holds the corners, stream 1 the particles. The stream 1 offsets must follow
// ParticleInstance; the last element starts at 24 and its 16 bytes end at 40.
static const VsdElement particle_layout[] = {
    {0, 0, 6, 0, 10},  // SHORT2 POSITION10: the corner
    {0, 1, 3, 0, 0},   // FLOAT3 POSITION0: world position
    {12, 1, 2, 0, 1},  // FLOAT2 POSITION1: size, roll
    {20, 1, 5, 2, 0},  // D3DCOLOR COLOR0
    {24, 1, 4, 3, 0},  // FLOAT4 TEXCOORD0: atlas centre and extents
    {0, 0xFF, 0, 0, 0},
};

static FxShader make_fx_shader(const char* file) {
  return FxShader{create_shader(file, nullptr), create_shader(file, "SINGLE_RT\0 1\0")};
}

void reset_common_fx() {
  for (ParticlePool* pool : {&blend_particles, &glow_particles}) {
    pool->particles.clear();
    pool->particles.reserve(PARTICLE_RESERVE);
    // Has to go with the clear: an index left here would make the next add use a record that no
    // longer exists.
    pool->freeHead = -1;
  }
  reset_trails();
}

void init_common_fx() {
  reset_common_fx();
  blendfx_tex = get_texture("blendfx.dds", true);
  glowfx_tex = get_texture("glowfx.dds", true);
  effect_shader = make_fx_shader("effect.sh");
  blend_part_shader = make_fx_shader("blendPart.sh");
  glow_part_shader = make_fx_shader("glowPart.sh");
  post_blend_shader = make_fx_shader("postBlend.sh");
  trail_decl = get_vertex_decl(trail_vertex_layout);
  particle_decl = get_vertex_decl(particle_layout);

  corner_vb = create_vb(16, 1);
  corner_ib = create_ib(6, 1);
  if (!corner_vb || !corner_ib) fatal("can't create particle VB");
  static const short corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  void* vp = lock_vb(corner_vb, 0, 0);
  ASSERT_AT(543, vp);
  memcpy(vp, corners, sizeof corners);
  unlock_vb(corner_vb);
  static const unsigned short indices[6] = {0, 2, 1, 1, 2, 3};
  void* ip = lock_ib(corner_ib, 0, 0);
  ASSERT_AT(548, ip);
  memcpy(ip, indices, sizeof indices);
  unlock_ib(corner_ib);
}

void update_common_fx(float dt) {
  update_particles(blend_particles, dt);
  update_particles(glow_particles, dt);
  update_trails(dt);
}

static void draw_particle_pool(const ParticlePool& pool, const EffectsFrame& frame, float t, float alpha) {
  common_vb_writer.begin(dynvb_draw_instanced, (4 << 16) + 2);  // four corners, two triangles
  draw_particles(pool, frame.viewItm, t, alpha);
  common_vb_writer.flush(true);
}

void render_common_fx(const EffectsFrame& frame, float t, float alpha) {
  const bool single = frame.rtFp16 != nullptr;
  set_render_target(single ? frame.rtFp16 : frame.rtA, 0, true);
  // Target 1 is the second effect target or nothing, never what the scene
  // pass left there.
  set_render_target(single ? nullptr : frame.rtB, 1, false);
  clear_view_color(D3dColor(0));

  set_vertex_decl(particle_decl);
  set_vb(0, corner_vb, 0, 4);
  set_vb(1, common_vb_writer.vb, 0, (int)sizeof(ParticleInstance));
  set_ib(corner_ib);
  set_vs_const(16, frame.viewItm.m[0], 3);  // camera right, up, forward
  set_blend_additive();
  set_cull_mode(0);
  // Additive blending gives the same sum in any order, so the sprites need no sorting and must not
  // hide one another through depth.
  set_zwrite(false);

  set_shader(blend_part_shader.pick(single));
  set_texture(0, blendfx_tex);
  draw_particle_pool(blend_particles, frame, t, alpha);

  set_shader(glow_part_shader.pick(single));
  set_texture(0, glowfx_tex);
  draw_particle_pool(glow_particles, frame, t, alpha);

  // The trails sample the glow atlas still bound on sampler 0.
  set_instancing(0);
  set_vertex_decl(trail_decl);
  set_vb(0, common_vb_writer.vb, 0, (int)sizeof(TrailVertex));
  set_shader(effect_shader.pick(single));
  common_vb_writer.begin(dynvb_draw_prims, D3DPT_TRIANGLELIST);
  draw_trails(frame.viewItm, alpha);
  common_vb_writer.flush(true);

  set_blend_none();
  set_cull_mode(1);
  set_zwrite(true);

  // Composite over the scene.
  set_render_target(frame.sceneImage, 0, true);
  // rtB is sampled below, and a texture must not be a render target while it is read.
  set_render_target(nullptr, 1, false);
  set_shader(post_blend_shader.pick(single));
  set_texture(0, single ? frame.rtFp16 : frame.rtA);
  if (!single) set_texture(1, frame.rtB);
  set_texture_address(0, 1, -1, -1);
  // Maps clip coordinates from -1..1 to 0..1 with v flipped, plus half a texel to line up Direct3D
  // 9 pixels with texels. A width of 1280 gives an offset of 0.500390625.
  const float mapping[4] = {0.5f, -0.5f, 0.5f + 0.5f / (float)frame.width, 0.5f + 0.5f / (float)frame.height};
  set_vs_const(16, mapping, 1);
  set_zenable(false);
  set_blend_prealpha();
  // In wireframe the full-screen composite would cover only the outlines of its triangles, so the
  // mode is lifted for this one draw.
  if (frame.wireframe) set_wireframe(false);
  draw_postfx();
  if (frame.wireframe) set_wireframe(true);

  set_blend_none();
  set_cull_mode(1);
  set_zenable(true);
  set_zwrite(true);
}
