#pragma once
#include "foundation/dynArray.h"
#include "foundation/utils.h"
#include "scripting/ramps.h"

struct Texture;

// Camera-facing sprites in two pools, "blend" and "glow", which differ only in
// shader and atlas, and the effects pass that draws them with the trails.

struct Particle {
  vec4f pos;      // at the end of the last update step
  vec4f vel;      // per second in x, y, z; w: the drag factor
  vec4f accel;    // per second squared in x, y, z; w: added to the drag factor per second
  vec4f prevPos;  // at the start of the last update step
  float life;     // seconds; > 0 alive, -1 dead
  union {
    float age;     // seconds since birth, negative while delayed
    int nextFree;  // while dead: the next dead record, -1 at the end
  };
  float size;
  D3dColor colour;
  float u, v;      // centre of the sprite in the atlas
  float halfSize;  // half the sprite's extent in the atlas, in texels
  float startRoll;
  float rollScale;
  // Not owned: they must outlive the particle.
  ColorRamp* colorAnim;
  FloatRamp* sizeAnim;
  FloatRamp* rollAnim;
};

struct ParticlePool {
  DynArray<Particle> particles;
  int freeHead = -1;  // the last record that died, -1 when none
};

extern ParticlePool blend_particles;
extern ParticlePool glow_particles;

// The per-instance record of the particle draw (40 bytes, stream 1).
struct ParticleInstance {
  float x, y, z;
  float size, roll;
  unsigned colour;
  float u, v, extentU, extentV;  // centre, then halfSize / 512 and -halfSize / 256
};
static_assert(sizeof(ParticleInstance) == 40);

// The atlases' size in texels.
constexpr float FX_ATLAS_WIDTH = 512.0f;
constexpr float FX_ATLAS_HEIGHT = 256.0f;
constexpr int PARTICLE_RESERVE = 10000;

// ---- exported to the plug-in ------------------------------------------------
// mapU, mapV: the sprite's top-left corner in the atlas and mapSize its edge,
// in texels. A particle whose life is not positive is not added.
void add_blend_particle(vec4f pos, vec4f vel, vec4f accel, float life, float delay, float size, D3dColor colour,
                        float mapU, float mapV, float mapSize, float startRoll, float rollScale, ColorRamp* colorAnim,
                        FloatRamp* sizeAnim, FloatRamp* rollAnim);
void add_glow_particle(vec4f pos, vec4f vel, vec4f accel, float life, float delay, float size, D3dColor colour,
                       float mapU, float mapV, float mapSize, float startRoll, float rollScale, ColorRamp* colorAnim,
                       FloatRamp* sizeAnim, FloatRamp* rollAnim);

// ---- the pools --------------------------------------------------------------
void add_particle(ParticlePool& pool, vec4f pos, vec4f vel, vec4f accel, float life, float delay, float size,
                  D3dColor colour, float mapU, float mapV, float mapSize, float startRoll, float rollScale,
                  ColorRamp* colorAnim, FloatRamp* sizeAnim, FloatRamp* rollAnim);
// Moves a particle over h seconds.
void integrate_particle(Particle& p, float h);
void update_particles(ParticlePool& pool, float dt);
// Writes the pool's visible particles into common_vb_writer, already begun
// for instances; t: seconds since the last update step, alpha = t / 0.05.
void draw_particles(const ParticlePool& pool, const Matrix44& viewItm, float t, float alpha);

// ---- the effect system's entry points ---------------------------------------

// What the effects pass reads of the frame being drawn. The screen targets are
// read at the time of use: the anti-aliasing exchanges them every frame.
struct EffectsFrame {
  Matrix44 viewItm;     // the camera: rows right, up, forward, position
  Texture* sceneImage;  // the scene target the effects are composited onto
  Texture* rtA;         // the two 8-bit effect targets
  Texture* rtB;
  Texture* rtFp16;    // the FP16 effect target, null where it cannot blend
  int width, height;  // the back buffer in pixels
  bool wireframe;     // the scene is drawn in wireframe
};

void init_common_fx();            // once at start-up: reset, then the pass's resources
void reset_common_fx();           // empties both pools and rebuilds the trail pool
void update_common_fx(float dt);  // blend particles, glow particles, then the trails
void render_common_fx(const EffectsFrame& frame, float t, float alpha);
