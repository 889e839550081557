/*
 * Loads distance-field fonts, measures text and turns it into textured quads in a RenderBatch.
 * load fills sorted-by-appearance glyph and kerning arrays with range tables over them, which
 * findChar and kerning search. renderText first calls calcTextBox, whose box places the pen and
 * whose glyph count sizes the batch items, then walks the text again to write the vertices. Both
 * walks must treat newlines, unknown characters, kerning and inkless glyphs alike, or the count
 * and the quads would disagree. init_dist_fonts has to run before load for a font to get its own
 * batch state.
 */
#include "renderer/distFont.h"
#include <cstring>
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_shaders.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/distDesc.h"
#include "renderer/textureCache.h"

DistFont default_font;
Shader* dist_font_shader = nullptr;
IDirect3DVertexDeclaration9* dist_font_decl = nullptr;
const VsdElement dist_font_vsd[] = {
    {0, 0, 2, 0, 0},   // FLOAT2 POSITION
    {8, 0, 5, 2, 0},   // D3DCOLOR COLOR0
    {12, 0, 5, 2, 1},  // D3DCOLOR COLOR1
    {16, 0, 2, 3, 0},  // FLOAT2 TEXCOORD0
    {24, 0, 5, 3, 1},  // D3DCOLOR TEXCOORD1: packed parameters
    {0, 0xFF, 0, 0, 0},
};

// Character codes are kept small so that endId never overflows.
static const int MAX_CHAR_ID = 0xFFFF;
// Glyph quads that fit the common vertex writer's 65,536 bytes.
static const int GLYPHS_PER_ITEM = 65536 / 168;

void init_dist_fonts() {
  dist_font_decl = get_vertex_decl(dist_font_vsd);
  dist_font_shader = create_shader("distfont.sh", nullptr);
}

void start_dist_font_render() { set_top_down_2d_states(); }

void end_dist_font_render() {
  set_cull_mode(1);
  set_zenable(true);
  set_zwrite(true);
  set_blend_none();
}

// Example for e: scale 1 and spread 4 give ks = 4, so p = -1 packs to 0.5 and p = 0 to 0.5 * (1 -
// 0.125) = 0.4375. The offsets fill 0..1 for ou and ov between -1/64 and 1/64. Scale and spread
// must not be zero, since ks divides.
D3dColor pack_dist_params(float edge1, float ou, float ov, float edge2, float scale, int spread) {
  const float ks = scale * (float)spread;
  auto e = [ks](float p) { return 0.5f * (1.0f - 0.5f * (p + 1.0f) / ks); };
  return D3dColor::fromVec4f(vec4f(0.5f * (1.0f - 64.0f * ou), 0.5f * (1.0f - 64.0f * ov), e(edge2), e(edge1)));
}

// ---- DistFont ----

DistFont::~DistFont() { clear(); }

void DistFont::clear() {
  delete state;
  state = nullptr;
  free_texture(texture);
  texture = nullptr;
  chars.free();
  charRanges.free();
  kernings.free();
  kerningRanges.free();
}

bool DistFont::load(const char* path) {
  DistDescReader in(path);
  if (!in.opened()) return false;
  // Only now is the old font dropped, so a path that cannot be opened leaves it usable.
  clear();

  char name[DIST_DESC_NAME];
  int width = 0, height = 0, n = 0;
  if (!in.line("info face=\"%[^\"]\" size=%d spread=%d", 3, name, &size, &spread)) return false;
  if (size <= 0 || spread <= 0) return in.fail("size and spread must be positive");
  if (!in.line("common lineHeight=%d base=0 scaleW=%d scaleH=%d", 3, &lineHeight, &width, &height)) return false;
  if (width <= 0 || height <= 0) return in.fail("atlas size must be positive");
  invScaleW = 1.0f / (float)width;
  invScaleH = 1.0f / (float)height;
  if (!in.line("page id=0 file=\"%[^\"]\"", 1, name)) return false;
  TempString<260> atlas = dist_atlas_path(name);
  if (!atlas.buf[0]) return in.fail("atlas path too long: ", name);

  if (!in.count("chars count=%d", n)) return false;
  chars.resize(n);
  for (int i = 0; i < n; i++) {
    DistFontChar& c = chars[i];
    int id = 0;
    if (!in.line("char id=%d x=%f y=%f width=%f height=%f xoffset=%f yoffset=%f xadvance=%f", 8, &id, &c.x, &c.y,
                 &c.width, &c.height, &c.xoffset, &c.yoffset, &c.xadvance))
      return false;
    if (id < 0 || id > MAX_CHAR_ID) return in.fail("character id out of range");
    // Only the corner becomes a texture coordinate; width and height stay in atlas pixels because
    // layout needs them too.
    c.x *= invScaleW;
    c.y *= invScaleH;
    // Consecutive codes extend the last range: ids 65, 66, 67, 70 give {65, 68, 0} and {70, 71,
    // 3}. Ids in any other order still work but cost more ranges to search.
    if (charRanges.count && charRanges.back().endId == id)
      charRanges.back().endId++;
    else
      charRanges.push(DistFontCharRange{id, id + 1, i});
  }

  if (!in.count("kernings count=%d", n)) return false;
  kernings.resize(n);
  for (int i = 0; i < n; i++) {
    int first = 0;
    DistFontKerning& k = kernings[i];
    if (!in.line("kerning first=%d second=%d amount=%f", 3, &first, &k.second, &k.amount)) return false;
    if (kerningRanges.count && kerningRanges.back().first == first)
      kerningRanges.back().count++;
    else
      kerningRanges.push(DistFontKerningRange{first, i, 1});
  }
  in.close();

  texture = get_texture(atlas, false);
  if (!texture) return in.fail("can't load the atlas ", atlas);
  if (dist_font_shader) state = new DistFontBatchState(dist_font_shader, dist_font_decl, 28, texture);
  return true;
}

const DistFontChar* DistFont::findChar(int c) const {
  for (const DistFontCharRange& r : charRanges)
    if (r.firstId <= c && c < r.endId) return &chars[r.firstIndex + c - r.firstId];
  return nullptr;
}

float DistFont::kerning(int prev, int c) const {
  for (const DistFontKerningRange& r : kerningRanges) {
    // Entries for one first character may be split over several ranges when the file does not
    // group them, so the search goes on after a range without a match.
    if (r.first != prev) continue;
    for (int i = r.startIndex; i < r.startIndex + r.count; i++)
      if (kernings[i].second == c) return kernings[i].amount;
  }
  return 0.0f;
}

vec4f DistFont::calcTextBox(const char* text, int len, int* glyphCount) const {
  if (!text) len = 0;
  if (len < 0) len = (int)strlen(text);
  float penX = 0.0f, penY = 0.0f;
  int prev = -1, n = 0;
  // The box starts at the origin, so before the spread is taken off it includes the first pen
  // position even when all ink lies to one side.
  vec4f box = v_zero();
  for (int i = 0; i < len; i++) {
    const int c = (unsigned char)text[i];
    if (c == '\n') {
      penX = 0.0f;
      prev = -1;
      penY += (float)lineHeight;
      continue;
    }
    if (const DistFontChar* g = findChar(c)) {
      const float kern = kerning(prev, c);
      if (g->width != 0.0f) {
        const float x0 = penX + kern + g->xoffset, y0 = penY - g->yoffset;
        box = vec4f(min(box.x, x0), min(box.y, y0), max(box.z, x0 + g->width), max(box.w, y0 + g->height));
        n++;
      }
      penX += kern + g->xadvance;
    }
    prev = c;
  }
  if (n > 0) {
    const float s = (float)spread;
    box = vec4f(box.x + s, box.y + s, box.z - s, box.w - s);
  }
  if (glyphCount) *glyphCount = n;
  return box;
}

void DistFont::renderText(RenderBatch& batch, vec4f pos, int align, D3dColor colour, float size_, const char* text,
                          int len, float edge1, float offsetX, float offsetY, float edge2, D3dColor colour2,
                          BaseRenderBatchState* st) {
  if (!st) st = state;
  // An unloaded font would divide by its zero size; nothing can be drawn without a state.
  if (!st || size <= 0 || !(size_ > 0.0f)) return;
  if (!text) len = 0;
  if (len < 0) len = (int)strlen(text);
  const float k = size_ / (float)size;
  // Offsets are hundredths of the font size: offsetX = 5 at size 40 is 2 atlas pixels, or 2/512 in
  // texture coordinates on an atlas 512 wide.
  const D3dColor params = pack_dist_params(edge1, 0.01f * offsetX * (float)size * invScaleW,
                                           0.01f * offsetY * (float)size * invScaleH, edge2, k, spread);
  int n = 0;
  const vec4f box = calcTextBox(text, len, &n);
  if (n == 0) return;  // an empty item would only split the batch's groups
  // pos is used as a rectangle (minX, minY, maxX, maxY) to align in; for a single point, repeat it
  // as (x, y, x, y). With k = 2, box x from 2 to 12 and pos x from 100 to 200, o.x is 96 and o.z
  // is 176. Left starts the pen at 96, so the text begins at 96 + 2 * 2 = 100; right starts it at
  // 176 and ends at 200; centred gives 136 and covers 140 to 160.
  const vec4f o = pos - k * box;
  const int h = align & 3, v = align & 12;
  float penX = h == 1 ? o.x : h == 2 ? o.z : (o.x + o.z) / 2.0f;
  float penY = v == 4 ? o.y : v == 8 ? o.w : (o.y + o.w) / 2.0f;
  const float lineStartX = penX, s = (float)spread;
  // Adds back the spread that calcTextBox took off, because the quads include that margin.
  const vec4f rect(penX + k * (box.x - s), penY + k * (box.y - s), penX + k * (box.z + s), penY + k * (box.w + s));
  // Long texts go as several items of one group, each small enough for the
  // common vertex writer (an item larger than it would be fatal to render).
  int left = n, room = 0;
  DistFontVertex* out = nullptr;

  int prev = -1;
  for (int i = 0; i < len; i++) {
    const int c = (unsigned char)text[i];
    if (c == '\n') {
      penX = lineStartX;
      prev = -1;
      penY += k * (float)lineHeight;
      continue;
    }
    if (const DistFontChar* g = findChar(c)) {
      const float kern = kerning(prev, c);
      if (g->width != 0.0f) {
        // A glyph takes 6 vertices of 28 bytes, 168 in all, so an item holds at most 390. A text
        // of 400 glyphs becomes items of 390 and 10, both with the rectangle of the whole text.
        if (room == 0) {
          room = min(left, GLYPHS_PER_ITEM);
          left -= room;
          out = (DistFontVertex*)batch.add(st, rect, 168 * room, 2 * room);
        }
        room--;
        const float x0 = penX + k * (kern + g->xoffset), y0 = penY - k * g->yoffset;
        const float x1 = x0 + k * g->width, y1 = y0 + k * g->height;
        const float u0 = g->x, v0 = g->y, u1 = g->x + g->width * invScaleW, v1 = g->y + g->height * invScaleH;
        const float corners[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1},
                                     {x0, y0, u0, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
        for (const float* q : corners) *out++ = DistFontVertex{q[0], q[1], colour, colour2, q[2], q[3], params};
      }
      penX += k * (kern + g->xadvance);
    }
    prev = c;
  }
}
