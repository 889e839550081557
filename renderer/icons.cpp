/*
 * Loads a text description of icons and their atlas texture, then turns single icons into rotated,
 * coloured quads in a render batch. init_dist_icons has to run before load, which creates the
 * batch state only when the shader exists. Callers look up an id by name once loading is done and
 * pass it to renderIcon, which scales, turns and places the four corners and writes them as two
 * triangles.
 */
#include "renderer/icons.h"
#include <cstring>
#include "renderer/d3d_misc.h"
#include "renderer/d3d_shaders.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/distDesc.h"
#include "renderer/distFont.h"
#include "renderer/textureCache.h"

DistIcons ui_icons;
int dot_icon = -1, dot_arrow_icon = -1, portal_icon = -1;
Shader* dist_icon_shader = nullptr;
IDirect3DVertexDeclaration9* dist_icon_decl = nullptr;
// Offsets and order must match DistIconVertex; the entry with stream 0xFF ends the list.
const VsdElement dist_icon_vsd[] = {
    {0, 0, 2, 0, 0},   // FLOAT2 POSITION
    {8, 0, 5, 2, 0},   // D3DCOLOR COLOR0: colour
    {12, 0, 5, 2, 1},  // D3DCOLOR COLOR1: packed parameters
    {16, 0, 2, 3, 0},  // FLOAT2 TEXCOORD0
    {24, 0, 5, 3, 1},  // D3DCOLOR TEXCOORD1..4: colour2..colour5
    {28, 0, 5, 3, 2}, {32, 0, 5, 3, 3}, {36, 0, 5, 3, 4}, {0, 0xFF, 0, 0, 0},
};

void init_dist_icons() {
  dist_icon_decl = get_vertex_decl(dist_icon_vsd);
  dist_icon_shader = create_shader("disticon.sh", nullptr);
}

DistIcons::~DistIcons() { clear(); }

void DistIcons::clear() {
  delete state;
  state = nullptr;
  free_texture(texture);
  texture = nullptr;
  for (DistIcon& i : icons) delete[] i.name;
  icons.free();
}

bool DistIcons::load(const char* path) {
  DistDescReader in(path);
  if (!in.opened()) return false;
  // Only after the file has opened, so a missing file leaves the present icons intact; a later
  // failure does not.
  clear();

  char name[DIST_DESC_NAME];
  int width = 0, height = 0, n = 0;
  if (!in.line("info file=\"%[^\"]\" scaleW=%d scaleH=%d spread=%d", 4, name, &width, &height, &spread)) return false;
  if (width <= 0 || height <= 0 || spread <= 0) return in.fail("atlas size and spread must be positive");
  invScaleW = 1.0f / (float)width;
  invScaleH = 1.0f / (float)height;
  TempString<260> atlas = dist_atlas_path(name);
  if (!atlas.buf[0]) return in.fail("atlas path too long: ", name);

  if (!in.count("icons count=%d", n)) return false;
  icons.resize(n);
  for (int i = 0; i < n; i++) {
    DistIcon& icon = icons[i];
    if (!in.line("icon \"%[^\"]\" %f %f %f %f %f %f", 7, name, &icon.x, &icon.y, &icon.width, &icon.height,
                 &icon.xoffset, &icon.yoffset))
      return false;
    icon.name = new char[strlen(name) + 1];
    strcpy(icon.name, name);
    // Only the corner becomes an atlas fraction: x = 128 in a 512-wide atlas gives 0.25. Width and
    // height stay in pixels because renderIcon also needs them for the size on screen.
    icon.x *= invScaleW;
    icon.y *= invScaleH;
  }
  in.close();

  texture = get_texture(atlas, false);
  if (!texture) return in.fail("can't load the atlas ", atlas);
  // 40 is the vertex stride, sizeof(DistIconVertex).
  if (dist_icon_shader) state = new DistFontBatchState(dist_icon_shader, dist_icon_decl, 40, texture);
  return true;
}

int DistIcons::getIconId(const char* name) const {
  for (int i = 0; i < icons.count; i++)
    if (icons[i].name && strcmp(icons[i].name, name) == 0) return i;
  return -1;
}

void DistIcons::renderIcon(RenderBatch& batch, vec4f pos, float size, int id, float edge1, float offsetX, float offsetY,
                           float edge2, D3dColor colour, D3dColor colour2, D3dColor colour3, D3dColor colour4,
                           D3dColor colour5, BaseRenderBatchState* st) {
  if (!st) st = state;
  if (id < 0 || id >= icons.count || !st) return;
  const DistIcon& icon = icons[id];
  const D3dColor params = pack_dist_params(edge1, offsetX * invScaleW, offsetY * invScaleH, edge2, size, spread);
  // Corner offsets from the anchor, y down. With size 2, xoffset 3, width 10, yoffset 8 and height
  // 12, dx runs from 6 to 26 and dy from -16 to 8.
  const float dx0 = size * icon.xoffset, dx1 = size * (icon.xoffset + icon.width);
  const float dy0 = -size * icon.yoffset, dy1 = size * (icon.height - icon.yoffset);
  const float c = pos.z, s = pos.w;
  const float u0 = icon.x, v0 = icon.y, u1 = icon.x + icon.width * invScaleW, v1 = icon.y + icon.height * invScaleH;
  // a, b, c, d: the corners clockwise from the top-left, with their atlas coordinates.
  const float corners[4][4] = {{dx0, dy0, u0, v0}, {dx1, dy0, u1, v0}, {dx1, dy1, u1, v1}, {dx0, dy1, u0, v1}};
  DistIconVertex q[4];
  for (int i = 0; i < 4; i++) {
    const float dx = corners[i][0], dy = corners[i][1];
    // c = 1, s = 0 keeps the icon upright; c = 0, s = 1 sends (dx, dy) to (-dy, dx), a quarter
    // turn. The pair is not normalised, so a length other than 1 also scales the icon.
    q[i] = DistIconVertex{pos.x + dx * c - dy * s,
                          pos.y + dx * s + dy * c,
                          colour,
                          params,
                          corners[i][2],
                          corners[i][3],
                          colour2,
                          colour3,
                          colour4,
                          colour5};
  }
  // The bounds come from the turned corners, as a rotated icon can reach beyond its upright box.
  vec4f rect(q[0].x, q[0].y, q[0].x, q[0].y);
  for (const DistIconVertex& v : q)
    rect = vec4f(min(rect.x, v.x), min(rect.y, v.y), max(rect.z, v.x), max(rect.w, v.y));
  const float sp = (float)spread;
  rect = vec4f(rect.x - sp, rect.y - sp, rect.z + sp, rect.w + sp);
  // 240 bytes are six vertices of 40 bytes, for 2 triangles sharing the diagonal from corner 0 to
  // corner 2.
  DistIconVertex* out = (DistIconVertex*)batch.add(st, rect, 240, 2);
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int i : order) *out++ = q[i];
}
