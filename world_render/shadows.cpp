#include "world_render/shadows.h"

#include "foundation/config.h"
#include "foundation/debug.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/debugDraw.h"
#include "renderer/dynVBWriter.h"
#include "renderer/world_regs.h"
#include "world_render/sky.h"
#include "world_render/scene.h"

ShadowTile shadow_tiles[SHADOW_TILES_Y][SHADOW_TILES_X];
DynArray<ShadowGroup> shadow_groups;
DynArray<int> shadow_links;
DynArray<vec4f> shadow_balls;

VertexBuffer* shadow_quad_vb = nullptr;
IndexBuffer* shadow_quad_ib = nullptr;
IDirect3DVertexDeclaration9* shadow_decl[SHADOW_VARIANTS] = {};
Shader* shadow_shader[SHADOW_VARIANTS] = {};

namespace {

const int VARIANT_BALLS[SHADOW_VARIANTS] = {8, 4, 2, 1};
// A partial last group of k balls is drawn as the binary digits of k, the
// larger parts first: 4 balls from position 0, 2 from k & 4, 1 from k & 6.
const int PART_START_MASK[SHADOW_VARIANTS] = {0, 0, 4, 6};
const char* const VARIANT_DEFINES[SHADOW_VARIANTS] = {"NUMVEC\0 8\0", "NUMVEC\0 4\0", "NUMVEC\0 2\0", "NUMVEC\0 1\0"};

// Balls are taken only between start_render_shadows and end_render_shadows,
// so a ball queued at any other time can neither pile up nor be drawn into a
// later frame's shadow image.
bool shadow_frame_open = false;

const float SHADOW_CULL_DISTANCE_SQ = 12544.0f;  // 112 units, horizontally

int record_bytes(int balls) { return 4 + 16 * balls; }

// A tile coordinate, clamped in float before it becomes an int so that huge
// or NaN positions (NaN goes to -1) cannot overflow the conversion.
int tile_coord(float v, float last) {
  const float c = v > -1.0f ? (v < last ? v : last) : -1.0f;
  return _mm_cvttss_si32(_mm_set_ss(c));
}

void add_to_tile(ShadowTile& tile, vec4f ball) {
  if (tile.lastGroup >= 0 && tile.lastCount < SHADOW_GROUP_BALLS) {
    shadow_groups[tile.lastGroup].balls[tile.lastCount++] = ball;
    return;
  }
  const int g = shadow_groups.count;
  if (tile.lastGroup >= 0) {
    shadow_links[tile.lastGroup] = g;
    tile.fullGroups++;
  } else {
    tile.firstGroup = g;
  }
  tile.lastGroup = g;
  tile.lastCount = 1;
  shadow_links.push(-1);
  ShadowGroup* group = shadow_groups.insert(shadow_groups.count, 1, nullptr);
  group->balls[0] = ball;
}

// One instance record {int16 tx, int16 ty, balls}; the writer is flushed
// first when the record would not fit.
void write_record(int tx, int ty, const vec4f* balls, int n) {
  DynVBWriter& w = common_vb_writer;
  const int bytes = record_bytes(n);
  if (w.size < (int)(w.cur - w.startPtr) + bytes) w.flush(false);
  const int16_t tile[2] = {(int16_t)tx, (int16_t)ty};
  memcpy(w.cur, tile, 4);
  memcpy(w.cur + 4, balls, (size_t)16 * n);
  w.cur += bytes;
  w.count++;
}

// Each tile's instances of `variant`: every full group for 8 balls, else the
// part of the last group that the variant's bit of lastCount covers.
void draw_variant(int variant) {
  const int n = VARIANT_BALLS[variant];
  set_vertex_decl(shadow_decl[variant]);
  set_shader(shadow_shader[variant]);
  set_vb(1, common_vb_writer.vb, 0, record_bytes(n));
  common_vb_writer.begin(dynvb_draw_instanced, (4 << 16) | 2);
  for (int ty = 0; ty < SHADOW_TILES_Y; ty++)
    for (int tx = 0; tx < SHADOW_TILES_X; tx++) {
      const ShadowTile& tile = shadow_tiles[ty][tx];
      if (tile.lastGroup < 0) continue;
      if (n == SHADOW_GROUP_BALLS) {
        int g = tile.firstGroup;
        for (int i = 0; i < tile.fullGroups; i++, g = shadow_links[g]) write_record(tx, ty, shadow_groups[g].balls, n);
        if (tile.lastCount == SHADOW_GROUP_BALLS) write_record(tx, ty, shadow_groups[tile.lastGroup].balls, n);
      } else if (tile.lastCount & n) {
        const int first = tile.lastCount & PART_START_MASK[variant];
        write_record(tx, ty, shadow_groups[tile.lastGroup].balls + first, n);
      }
    }
  common_vb_writer.flush(true);
}

void release_resources() {
  destroy_vb(shadow_quad_vb);
  shadow_quad_vb = nullptr;
  destroy_ib(shadow_quad_ib);
  shadow_quad_ib = nullptr;
  for (int v = 0; v < SHADOW_VARIANTS; v++) {
    destroy_shader(shadow_shader[v]);
    shadow_shader[v] = nullptr;
    shadow_decl[v] = nullptr;
  }
}

}  // namespace

void init_shadows() {
  release_resources();
  if (gfx_quality != 1) return;

  shadow_quad_vb = create_vb(4 * 4, 1);
  shadow_quad_ib = create_ib(6, 1);
  if (!shadow_quad_vb || !shadow_quad_ib) fatal("Can't create shadows VB");
  int16_t* vp = (int16_t*)lock_vb(shadow_quad_vb, 0, 0);
  ASSERT(vp);
  const int16_t corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  memcpy(vp, corners, sizeof(corners));
  unlock_vb(shadow_quad_vb);
  uint16_t* ip = (uint16_t*)lock_ib(shadow_quad_ib, 0, 0);
  ASSERT(ip);
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  memcpy(ip, indices, sizeof(indices));
  unlock_ib(shadow_quad_ib);

  for (int v = 0; v < SHADOW_VARIANTS; v++) {
    // Corner, tile, then one FLOAT4 TEXCOORDk per ball of the record.
    VsdElement layout[2 + SHADOW_GROUP_BALLS + 1] = {{0, 0, 6, 0, 0}, {0, 1, 6, 0, 1}};
    const int n = VARIANT_BALLS[v];
    for (int k = 0; k < n; k++) layout[2 + k] = VsdElement{(uint16_t)(4 + 16 * k), 1, 4, 3, (uint8_t)k};
    layout[2 + n] = VsdElement{0, 0xFF, 0, 0, 0};
    shadow_decl[v] = get_vertex_decl(layout);
  }
  for (int v = 0; v < SHADOW_VARIANTS; v++) shadow_shader[v] = create_shader("dr_shadow.sh", VARIANT_DEFINES[v]);
}

void start_render_shadows() {
  shadow_balls.clear();
  for (auto& row : shadow_tiles)
    for (ShadowTile& tile : row) tile = ShadowTile{-1, -1, 0, 0};
  shadow_groups.clear();
  shadow_links.clear();
  shadow_frame_open = shadow_shader[0] != nullptr;
}

void render_shadow_ball(vec4f centre, float r) {
  if (!shadow_frame_open) return;
  const vec4f ball(centre.x, centre.y, centre.z, r);
  shadow_balls.push(ball);

  // The shadow is taken to lie within 5 r of the point 3 r from the ball
  // against the sun. The sun's w is not part of the direction: p is a point.
  const vec4f sun(interp_sun_dir.x, interp_sun_dir.y, interp_sun_dir.z, 0.0f);
  vec4f p = ball - sun * (3.0f * r);
  p.w = 1.0f;
  const float extent = 5.0f * r;

  const vec4f c = v_splat_x(p) * vec4f(cur_glob_tm.row[0]) + v_splat_y(p) * vec4f(cur_glob_tm.row[1]) +
                  v_splat_z(p) * vec4f(cur_glob_tm.row[2]) + vec4f(cur_glob_tm.row[3]);
  const vec4f d = cur_glob_rk * extent;
  const vec4f hi = c + d, lo = c - d;
  if (hi.x < -hi.w || hi.y < -hi.w || hi.z < 0.0f || lo.x > hi.w || lo.y > hi.w || lo.z > hi.w) return;

  const vec4f cam = cur_view_itm.row[3];
  const float dx = p.x - cam.x, dz = p.z - cam.z;
  if (dx * dx + dz * dz >= SHADOW_CULL_DISTANCE_SQ) return;

  const float cw = c.w > 0.1f ? c.w : 0.1f;
  const float lw = lo.w > 0.1f ? lo.w : 0.1f;
  const float qx = c.x / cw, qy = c.y / cw, sx = d.x / lw, sy = d.y / lw;
  const int tx0 = max(tile_coord((qx - sx + 1.0f) * 8.0f, 15.0f), 0);
  const int ty0 = max(tile_coord((qy - sy + 1.0f) * 4.5f, 8.0f), 0);
  const int tx1 = min(tile_coord((qx + sx + 1.0f) * 8.0f, 15.0f), 15);
  const int ty1 = min(tile_coord((qy + sy + 1.0f) * 4.5f, 8.0f), 8);
  for (int ty = ty0; ty <= ty1; ty++)
    for (int tx = tx0; tx <= tx1; tx++) add_to_tile(shadow_tiles[ty][tx], ball);
}

void end_render_shadows() {
  const bool open = shadow_frame_open;
  shadow_frame_open = false;
  clear_view_color(0xFFFFFFFFu);
  if (!open) return;

  const vec4f cam = cur_view_itm.row[3];
  set_ps_const(PS_REG_CAMERA_POS, &cam.x, 1);
  set_blend_multiply();
  const vec4f tiles(0.125f, 0.2222222f, -1.0f, -1.0f);
  set_vs_const(VS_REG_SHADOW_TILES, &tiles.x, 1);
  set_vb(0, shadow_quad_vb, 0, 4);
  set_ib(shadow_quad_ib);
  // The tile quads wind counter-clockwise on screen; without this the
  // frame's culling would drop every one of them.
  set_cull_mode(0);
  for (int v = 0; v < SHADOW_VARIANTS; v++) draw_variant(v);
  set_cull_mode(1);
  set_instancing(0);
  set_blend_none();
}

void render_shadows_debug() {
  const vec4f sun(interp_sun_dir.x, interp_sun_dir.y, interp_sun_dir.z, 0.0f);
  for (int i = 0; i < shadow_balls.count; i++) {
    const vec4f b = shadow_balls[i];
    const float r = b.w;
    const vec4f centre(b.x, b.y, b.z, 1.0f);
    draw_debug_vis_cross_point(centre, r, 0xFF000000u);
    draw_debug_vis_cross_point(centre - sun * (3.0f * r), 5.0f * r, 0xFF00FF00u);
  }
}
