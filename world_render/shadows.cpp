#include "world_render/shadows.h"

ShadowTile shadow_tiles[SHADOW_TILES_Y][SHADOW_TILES_X];
DynArray<ShadowGroup> shadow_groups;
DynArray<int> shadow_links;
DynArray<vec4f> shadow_balls;

VertexBuffer* shadow_quad_vb = nullptr;
IndexBuffer* shadow_quad_ib = nullptr;
IDirect3DVertexDeclaration9* shadow_decl[SHADOW_VARIANTS] = {};
Shader* shadow_shader[SHADOW_VARIANTS] = {};

void init_shadows() {}
void start_render_shadows() {}
void render_shadow_ball(vec4f centre, float radius) {}
void end_render_shadows() {}
void render_shadows_debug() {}
