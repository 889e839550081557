/*
 * Turns a box description into two triangles queued in a batch under one shared state. The six
 * vertices differ only in position; the other fields repeat the whole box so that the shader can
 * shape it at each pixel. The state has to be initialised before the batch is rendered, since it
 * starts without shader and stride.
 */
#include "renderer/roundBox.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_shaders.h"
#include "renderer/d3d_vbuf.h"

StdRenderBatchState round_box_state;
const VsdElement round_box_vsd[] = {
    {0, 0, 6, 0, 0},   // SHORT2 POSITION
    {4, 0, 7, 3, 0},   // SHORT4 TEXCOORD0: centre and size
    {12, 0, 5, 3, 1},  // D3DCOLOR TEXCOORD1: radii
    {16, 0, 5, 2, 0},  // D3DCOLOR COLOR0
    {20, 0, 5, 2, 1},  // D3DCOLOR COLOR1
    {24, 0, 5, 3, 2},  // D3DCOLOR TEXCOORD2: shadow and edge
    {28, 0, 1, 3, 3},  // FLOAT1 TEXCOORD3: shadow spread
    {0, 0xFF, 0, 0, 0},
};

void init_rounded_box_render() {
  round_box_state.shader = create_shader("roundedBox.sh", nullptr);
  round_box_state.decl = get_vertex_decl(round_box_vsd);
  round_box_state.stride = (int)sizeof(RoundBoxVertex);
}

// Clamped to 0..255 and rounded half up, so that v + 127.5 for an integer v
// decodes exactly as byte - 128 (a NaN becomes 255).
static unsigned to_byte(float v) { return (unsigned)floor_to_int(max(0.0f, min(v, 255.0f)) + 0.5f); }

// D3DCOLOR order: the shader sees r, g, b, a as x, y, z, w, so the arguments arrive in the order
// given.
static unsigned pack_bytes(float r, float g, float b, float a) {
  return (to_byte(a) << 24) | (to_byte(r) << 16) | (to_byte(g) << 8) | to_byte(b);
}

void render_rounded_box(RenderBatch& batch, vec4f rect, vec4f radii, D3dColor colour, float edge, float shadowX,
                        float shadowY, float shadowBlur, D3dColor colour2, float shadowSpread) {
  // Written as a negation so that a NaN edge also becomes 0.5.
  if (!(edge > 0.5f)) edge = 0.5f;
  vec4f d(rect.x - edge, rect.y - edge, rect.z + edge, rect.w + edge);
  if (shadowSpread >= 0.0f) {
    // The quad must also cover the shadow: a box from 100 to 200 with offset 4, blur 6 and spread
    // 0 has its shadow from 98 to 210.
    const float g = shadowBlur + shadowSpread;
    const vec4f s(rect.x + shadowX - g, rect.y + shadowY - g, rect.z + shadowX + g, rect.w + shadowY + g);
    d = vec4f(min(d.x, s.x), min(d.y, s.y), max(d.z, s.z), max(d.w, s.w));
  }
  // Six vertices of 32 bytes, two triangles.
  RoundBoxVertex* out = (RoundBoxVertex*)batch.add(&round_box_state, d, 192, 2);

  const int x0 = round_to_int(d.x), y0 = round_to_int(d.y), x1 = round_to_int(d.z), y1 = round_to_int(d.w);
  const int rx0 = round_to_int(rect.x), ry0 = round_to_int(rect.y);
  const int rx1 = round_to_int(rect.z), ry1 = round_to_int(rect.w);
  RoundBoxVertex v;
  v.cx = (int16_t)((rx0 + rx1) / 2);
  v.cy = (int16_t)((ry0 + ry1) / 2);
  v.w = (int16_t)(rx1 - rx0);
  v.h = (int16_t)(ry1 - ry0);
  v.radii = pack_bytes(radii.x, radii.y, radii.z, radii.w);
  v.color = colour;
  v.color2 = colour2;
  // An offset of 4 gives 131.5, stored as 132 and read back as 4; offsets and blur saturate at
  // -128 and 127. The edge is stored whole, so 0.5 becomes 1.
  v.shadow = pack_bytes(shadowX + 127.5f, shadowY + 127.5f, shadowBlur + 127.5f, edge);
  v.shadowSpread = shadowSpread;
  const int corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
  for (const int* c : corners) {
    v.x = (int16_t)c[0];
    v.y = (int16_t)c[1];
    *out++ = v;
  }
}
