#pragma once
// Object shadow balls: game objects are approximated by spheres, each of which
// darkens the screen where its shadow falls. A frame's balls are binned into
// 16 x 9 screen tiles; each tile then draws one quad per group of up to eight
// balls, multiplied into a white shadow image that the deferred light pass reads.
#include "foundation/dynArray.h"
#include "foundation/utils.h"
#include "platform/dx9/d3d9.h"
#include "renderer/d3d_shaders.h"
#include "renderer/d3d_vbuf.h"

const int SHADOW_TILES_X = 16;
const int SHADOW_TILES_Y = 9;  // row 0 at the bottom of the screen
const int SHADOW_GROUP_BALLS = 8;
const int SHADOW_VARIANTS = 4;  // 8, 4, 2 and 1 balls per instance

struct ShadowTile {
  int firstGroup;  // -1 when none
  int lastGroup;   // -1 when none
  int fullGroups;  // groups before the last one, all full
  int lastCount;   // balls in the last group, 1..8; 0 without one
};

// A ball is (centre x, y, z, radius).
struct ShadowGroup {
  vec4f balls[SHADOW_GROUP_BALLS];
};
static_assert(sizeof(ShadowGroup) == 128);

extern ShadowTile shadow_tiles[SHADOW_TILES_Y][SHADOW_TILES_X];
extern DynArray<ShadowGroup> shadow_groups;  // each belongs to one tile
extern DynArray<int> shadow_links;           // per group: the tile's next group, -1 for none
extern DynArray<vec4f> shadow_balls;         // every ball queued this frame, for the debug view

// GPU resources, high quality only.
extern VertexBuffer* shadow_quad_vb;
extern IndexBuffer* shadow_quad_ib;
extern IDirect3DVertexDeclaration9* shadow_decl[SHADOW_VARIANTS];  // [0] 8 balls ... [3] 1 ball
extern Shader* shadow_shader[SHADOW_VARIANTS];

// Game start-up, after the effects; nothing at low quality. A buffer that
// cannot be made is fatal.
void init_shadows();
// The deferred pass brackets the plug-in's shadow hook with these two, with
// the shadow image bound as render target 0.
void start_render_shadows();
// Queues one ball between start and end; centre.w is 1.
void render_shadow_ball(vec4f centre, float radius);
// Clears the bound target to white and multiplies every queued ball into it.
void end_render_shadows();
// Marks every queued ball in the debug view, culled ones too.
void render_shadows_debug();
