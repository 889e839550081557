#pragma once
#include "foundation/utils.h"
#include "platform/dx9/d3d9.h"

struct Shader;

// Coloured world-space lines and triangles for inspecting the game, streamed
// through common_vb_writer in runs opened by the scene passes. Positions use
// x, y and z of their vec4f.

extern Shader* debug_vis_shader;  // null outside init_debug_vis .. close_debug_vis
extern IDirect3DVertexDeclaration9* debug_vis_decl;
// The primitive type of the run: D3DPT_TRIANGLELIST (4) or D3DPT_LINELIST (2).
extern int debug_vis_mode;

struct DebugVisVertex {
  float x, y, z;
  D3dColor color;
};
static_assert(sizeof(DebugVisVertex) == 16);

void init_debug_vis();
void close_debug_vis();

// A run binds the debug shader and leaves depth states as the scene pass set
// them; the camera constants are the scene pass's too. Culling is off within.
void start_draw_debug_vis();
void end_draw_debug_vis();

// Only between start_draw_debug_vis and end_draw_debug_vis. Changing between
// lines and triangles draws what the run holds, so callers group them.
void draw_debug_vis_tri(vec4f a, vec4f b, vec4f c, D3dColor colorA, D3dColor colorB, D3dColor colorC);
void draw_debug_vis_line(vec4f a, vec4f b, D3dColor colorA, D3dColor colorB);
// The box spanned by a and b grown by `grow` on every side, as 12 triangles.
void draw_debug_vis_solid_box(vec4f a, vec4f b, D3dColor color, float grow);
void draw_debug_vis_cube(vec4f center, float halfSize, D3dColor color);
// The 12 edges of the box spanned by a and b.
void draw_debug_vis_wire_box(vec4f a, vec4f b, D3dColor color);
// Three lines through pos along x, y and z, each 2 * size long.
void draw_debug_vis_cross_point(vec4f pos, float size, D3dColor color);
