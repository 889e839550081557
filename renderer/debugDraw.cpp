#include "renderer/debugDraw.h"

#include "foundation/debug.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_shaders.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/dynVBWriter.h"

Shader* debug_vis_shader = nullptr;
IDirect3DVertexDeclaration9* debug_vis_decl = nullptr;
int debug_vis_mode = D3DPT_TRIANGLELIST;

namespace {

const VsdElement debug_vis_vsd[] = {
    {0, 0, 3, 0, 0},   // FLOAT3 POSITION: world space
    {12, 0, 5, 2, 0},  // D3DCOLOR COLOR
    {0, 0xFF, 0, 0, 0},
};

void put_vertex(vec4f p, D3dColor color) {
  DebugVisVertex* v = (DebugVisVertex*)common_vb_writer.cur;
  v->x = p.x;
  v->y = p.y;
  v->z = p.z;
  v->color = color;
  common_vb_writer.cur += sizeof(DebugVisVertex);
}

// Makes room for one primitive of `bytes` in a run of `mode`, drawing what the
// run holds when the kind changes or the buffer is full.
void reserve_primitive(int mode, int bytes) {
  // Outside a run the writer holds no buffer to write into.
  ASSERT(common_vb_writer.startPtr);
  DynVBWriter& w = common_vb_writer;
  if (debug_vis_mode != mode) {
    w.flush(true);
    debug_vis_mode = mode;
    w.begin(dynvb_draw_prims, mode);
  }
  if (w.size < (int)(w.cur - w.startPtr) + bytes) w.flush(false);
}

// Corner xyz of the box lo..hi: each digit 0 takes lo, 1 takes hi.
vec4f corner(vec4f lo, vec4f hi, int xyz) {
  return vec4f(xyz & 0x100 ? hi.x : lo.x, xyz & 0x010 ? hi.y : lo.y, xyz & 0x001 ? hi.z : lo.z, 1.0f);
}

}  // namespace

void init_debug_vis() {
  debug_vis_decl = get_vertex_decl(debug_vis_vsd);
  debug_vis_shader = create_shader("debug_vis.sh", nullptr);
}

void close_debug_vis() {
  destroy_shader(debug_vis_shader);
  debug_vis_shader = nullptr;
}

void start_draw_debug_vis() {
  set_vertex_decl(debug_vis_decl);
  set_vb(0, common_vb_writer.vb, 0, sizeof(DebugVisVertex));
  set_shader(debug_vis_shader);
  set_cull_mode(0);
  debug_vis_mode = D3DPT_TRIANGLELIST;
  common_vb_writer.begin(dynvb_draw_prims, D3DPT_TRIANGLELIST);
}

void end_draw_debug_vis() {
  common_vb_writer.flush(true);
  set_cull_mode(1);
}

void draw_debug_vis_tri(vec4f a, vec4f b, vec4f c, D3dColor colorA, D3dColor colorB, D3dColor colorC) {
  reserve_primitive(D3DPT_TRIANGLELIST, 3 * sizeof(DebugVisVertex));
  put_vertex(a, colorA);
  put_vertex(b, colorB);
  put_vertex(c, colorC);
  common_vb_writer.count++;
}

void draw_debug_vis_line(vec4f a, vec4f b, D3dColor colorA, D3dColor colorB) {
  reserve_primitive(D3DPT_LINELIST, 2 * sizeof(DebugVisVertex));
  put_vertex(a, colorA);
  put_vertex(b, colorB);
  common_vb_writer.count++;
}

void draw_debug_vis_solid_box(vec4f a, vec4f b, D3dColor color, float grow) {
  const vec4f lo = _mm_min_ps(a.m, b.m) - v_splat(grow);
  const vec4f hi = _mm_max_ps(a.m, b.m) + v_splat(grow);
  // Two triangles per face: z = lo, x = lo, y = lo, z = hi, x = hi, y = hi.
  static const int tris[12][3] = {
      {0x000, 0x100, 0x010}, {0x110, 0x010, 0x100}, {0x000, 0x010, 0x001}, {0x011, 0x001, 0x010},
      {0x000, 0x100, 0x001}, {0x101, 0x001, 0x100}, {0x001, 0x101, 0x011}, {0x111, 0x011, 0x101},
      {0x100, 0x110, 0x101}, {0x111, 0x101, 0x110}, {0x010, 0x110, 0x011}, {0x111, 0x011, 0x110},
  };
  for (const auto& t : tris)
    draw_debug_vis_tri(corner(lo, hi, t[0]), corner(lo, hi, t[1]), corner(lo, hi, t[2]), color, color, color);
}

void draw_debug_vis_cube(vec4f center, float halfSize, D3dColor color) {
  draw_debug_vis_solid_box(center, center, color, halfSize);
}

void draw_debug_vis_wire_box(vec4f a, vec4f b, D3dColor color) {
  const vec4f lo = _mm_min_ps(a.m, b.m);
  const vec4f hi = _mm_max_ps(a.m, b.m);
  // The ring at z = lo, the ring at z = hi, then the four edges along z.
  static const int edges[12][2] = {
      {0x000, 0x100}, {0x100, 0x110}, {0x110, 0x010}, {0x010, 0x000}, {0x001, 0x101}, {0x101, 0x111},
      {0x111, 0x011}, {0x011, 0x001}, {0x000, 0x001}, {0x010, 0x011}, {0x100, 0x101}, {0x110, 0x111},
  };
  for (const auto& e : edges) draw_debug_vis_line(corner(lo, hi, e[0]), corner(lo, hi, e[1]), color, color);
}

void draw_debug_vis_cross_point(vec4f pos, float size, D3dColor color) {
  const vec4f axes[3] = {vec4f(size, 0.0f, 0.0f, 0.0f), vec4f(0.0f, size, 0.0f, 0.0f), vec4f(0.0f, 0.0f, size, 0.0f)};
  for (const vec4f& d : axes) draw_debug_vis_line(pos - d, pos + d, color, color);
}
