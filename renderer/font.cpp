/*
 * Draws text, rectangles and outlines with a bitmap font of 16 x 16 cells, in pixels with y
 * upwards. init_font loads the picture, measures each cell's ink and creates the texture, shader
 * and batch state. The draw functions write quads straight into common_vb_writer and need an open
 * run from start_draw_text; the batch functions put the same quads into a RenderBatch, whose
 * FontBatchState opens and ends such a run itself. Both ways share calc_text_size and
 * lay_out_text, and both read the global font_state at the time of the call.
 */
#include "renderer/font.h"
#include <cstring>
#include "foundation/debug.h"
#include "foundation/window.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_shaders.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/dynVBWriter.h"
#include "renderer/texture.h"
#include "renderer/tga.h"

Texture* font_texture = nullptr;
Shader* font_shader = nullptr;
IDirect3DVertexDeclaration9* font_decl = nullptr;
const VsdElement font_vsd[] = {
    {0, 0, 6, 0, 0},  // SHORT2 POSITION: pixels
    {4, 0, 5, 2, 0},  // D3DCOLOR COLOR
    {8, 0, 6, 3, 0},  // SHORT2 TEXCOORD: texels
    {0, 0xFF, 0, 0, 0},
};
int font_cell_w = 8, font_cell_h = 8;
float font_texel_w = 0.0f, font_texel_h = 0.0f;
FontGlyph font_glyphs[256];
FontState font_state = {0, 0, 1};
DynArray<FontState> font_state_stack;
FontBatchState font_batch_state;

// ---- set-up ----

void measure_font_glyphs(const uint32_t* pixels, int width, int height) {
  const int cw = width / 16, ch = height / 16;
  // Ink is any pixel whose top byte, the alpha, is not zero.
  auto columnHasInk = [&](int x, int y0) {
    for (int y = y0; y < y0 + ch; y++)
      if (pixels[(size_t)y * width + x] >> 24) return true;
    return false;
  };
  for (int i = 0; i < 256; i++) {
    FontGlyph& g = font_glyphs[i];
    const int cx0 = (i % 16) * cw;
    // Row 0 of the grid is the top of the picture, whose rows are stored bottom first.
    g.y0 = (15 - i / 16) * ch;
    g.y1 = g.y0 + ch;
    int left = cx0;
    while (left < cx0 + cw && !columnHasInk(left, g.y0)) left++;
    // A cell without ink, such as the space, still needs a width to advance by: half a cell plus
    // one, 5 texels for an 8-texel cell.
    if (left == cx0 + cw) {
      g.left = cx0;
      g.right = cx0 + cw / 2 + 1;
      continue;
    }
    int last = cx0 + cw - 1;
    while (last > left && !columnHasInk(last, g.y0)) last--;
    g.left = left;
    // right is exclusive: ink in columns 9 to 13 gives left 9 and right 14.
    g.right = last + 1;
  }
}

static int font_scale_for_screen() {
  // Picks the largest whole scale that leaves at least 30 rows of text: with 8-pixel cells a
  // height of 1080 gives 4 and 720 gives 3. Below 240 the division gives 0, which is raised to 1.
  int s = d3d_ht / (font_cell_h * 30);
  return s < 1 ? 1 : s;
}

void update_font_scale() {
  font_state.scale = font_scale_for_screen();
  debug("font scale: %d", font_state.scale);
}

void init_font() {
  int w = 0, h = 0;
  DynArray<uint32_t> pixels;
  if (!load_tga("font.tga", w, h, pixels)) fatal("can't load font.tga");
  if (w % 16 != 0 || h % 16 != 0) fatal("expected 16x16 font grid in font.tga, got %dx%d image", w, h);
  font_cell_w = w / 16;
  font_cell_h = h / 16;
  font_texel_w = 1.0f / (float)w;
  font_texel_h = 1.0f / (float)h;
  // Needs font_cell_h from above, since the scale divides by it.
  update_font_scale();
  measure_font_glyphs(pixels.data, w, h);

  font_texture = create_managed_texture(w, h);
  if (!font_texture) fatal("can't create font texture");
  int pitch = 0;
  unsigned char* ptr = (unsigned char*)lock_texture(font_texture, &pitch, true);
  ASSERT_AT(418, ptr);
  // Texture row r is file row r, so texture rows grow upwards in the picture
  // as screen y does.
  for (int r = 0; r < h; r++) memcpy(ptr + (size_t)r * pitch, pixels.data + (size_t)r * w, (size_t)w * 4);
  unlock_texture(font_texture);

  font_decl = get_vertex_decl(font_vsd);
  font_shader = create_shader("font.sh", nullptr);
  font_batch_state = FontBatchState(font_shader, font_decl, (int)sizeof(FontVertex), font_texture);
}

void close_font() {
  // The batch state goes first, as it refers to the shader and texture destroyed below;
  // font_loaded is false from here on.
  font_batch_state.reset();
  destroy_shader(font_shader);
  font_shader = nullptr;
  destroy_texture(font_texture);
  font_texture = nullptr;
  font_decl = nullptr;
}

void push_font_state() { font_state_stack.push(font_state); }

// Needs a matching push_font_state, since it takes the last entry of the stack.
void pop_font_state() {
  font_state = font_state_stack.back();
  font_state_stack.remove(font_state_stack.count - 1, 1);
}

StdRenderBatchState* get_font_batch_state() { return &font_batch_state; }

// ---- render states ----

// Everything after the stream binding that text needs: point-sampled texels,
// y-up pixel coordinates, alpha blending and a test that drops empty texels.
static void set_font_render_states() {
  set_texture_filter(0, false);
  float wd = (float)d3d_wd, ht = (float)d3d_ht;
  // Scale and offset from pixels to clip space: on a screen 1280 wide, x = 640 gives 640 * 2 /
  // 1280 - 1 = 0, less a small shift of 0.5 / 1280. c17 does the same for whole texels, bringing
  // them to 0..1.
  const float c16[4] = {2.0f / wd, 2.0f / ht, -1.0f - 0.5f / wd, 0.5f / ht - 1.0f};
  const float c17[4] = {font_texel_w, font_texel_h, 0.0f, 0.0f};
  set_vs_const(16, c16, 1);
  set_vs_const(17, c17, 1);
  set_cull_mode(0);
  set_zenable(false);
  set_zwrite(false);
  set_blend_alpha();
  set_atest(1);
}

void start_draw_text() {
  set_vertex_decl(font_decl);
  set_vb(0, common_vb_writer.vb, 0, (int)sizeof(FontVertex));
  set_shader(font_shader);
  set_texture(0, font_texture);
  set_font_render_states();
  common_vb_writer.begin(dynvb_draw_prims, D3DPT_TRIANGLELIST);
}

void end_draw_text() {
  // Comes before the state changes, because quads still in the buffer must be drawn with the text
  // states.
  common_vb_writer.flush(true);
  set_cull_mode(1);
  set_zenable(true);
  set_zwrite(true);
  set_blend_none();
  set_atest(0);
  set_texture_filter(0, true);
}

// Does through the batch what start_draw_text does directly. begin asserts that no run is open, so
// a batch with font items cannot be rendered inside a start_draw_text run.
void FontBatchState::apply(BaseRenderBatchState* prev) {
  BaseRenderBatchState::apply(prev);
  set_vb(0, common_vb_writer.vb, 0, stride);
  set_font_render_states();
  common_vb_writer.begin(dynvb_draw_prims, D3DPT_TRIANGLELIST);
}

void FontBatchState::end() { end_draw_text(); }

// ---- layout ----

static int text_length(const char* text, int len) {
  if (!text) return 0;
  return len < 0 ? (int)strlen(text) : len;
}

static int glyph_advance(const FontGlyph& g) {
  // One extra texel separates the glyphs: ink 5 texels wide at scale 2 without charSpacing
  // advances 12 pixels. Measuring and layout both use this, so they agree.
  return (g.right - g.left + 1) * font_state.scale + font_state.charSpacing;
}

void calc_text_size(const char* text, int len, int& width, int& height) {
  len = text_length(text, len);
  width = height = 0;
  if (len == 0) return;
  const int lineHeight = font_state.scale * font_cell_h;
  int lineWidth = 0, maxWidth = 0;
  for (int i = 0; i < len; i++) {
    unsigned char c = (unsigned char)text[i];
    if (c == '\n') {
      maxWidth = max(maxWidth, lineWidth);
      height += lineHeight + font_state.lineSpacing;
      lineWidth = 0;
    } else {
      lineWidth += glyph_advance(font_glyphs[c]);
    }
  }
  maxWidth = max(maxWidth, lineWidth);
  // An empty last line adds nothing: with 8-pixel lines and no spacing, a text ending in a newline
  // after one line is 8 high, not 16.
  if (lineWidth > 0) height += lineHeight;  // the last line adds no spacing
  width = maxWidth;
}

// One textured quad in the corner order of two triangles (0, 1, 2), (0, 2, 3).
static void write_quad(FontVertex* v, int x0, int y0, int x1, int y1, int s0, int t0, int s1, int t1, D3dColor c) {
  // Vertices hold 16-bit integers, so pixel and texel coordinates must stay within -32768..32767.
  auto vert = [&](int x, int y, int s, int t) { return FontVertex{(int16_t)x, (int16_t)y, c, (int16_t)s, (int16_t)t}; };
  v[0] = vert(x0, y0, s0, t0);
  v[1] = vert(x1, y0, s1, t0);
  v[2] = vert(x1, y1, s1, t1);
  v[3] = v[0];
  v[4] = v[2];
  v[5] = vert(x0, y1, s0, t1);
}

// The glyph quads of a text whose first line starts at (startX, penY), each
// shadow (black, half the alpha, one pixel right and down) before its glyph.
template <class Emit>
static void lay_out_text(const char* text, int len, int startX, int penY, D3dColor color, Emit emit) {
  const FontState& fs = font_state;
  // Shifting by 25 instead of 24 halves the alpha: 0xFF becomes 0x7F and 0xCC becomes 0x66, while
  // the colour bits stay 0.
  const D3dColor shadow(((color.u >> 25) & 0x7F) << 24);
  int penX = startX;
  for (int i = 0; i < len; i++) {
    unsigned char c = (unsigned char)text[i];
    if (c == '\n') {
      penY -= fs.scale * font_cell_h + fs.lineSpacing;
      penX = startX;
      continue;
    }
    const FontGlyph& g = font_glyphs[c];
    // NUL and space get no quads but still move the pen below.
    if (c != 0 && c != ' ') {
      int gw = (g.right - g.left) * fs.scale, gh = (g.y1 - g.y0) * fs.scale;
      // The shadow's offset is one screen pixel at any font scale.
      emit(penX + 1, penY - 1, penX + 1 + gw, penY - 1 + gh, g, shadow);
      emit(penX, penY, penX + gw, penY + gh, g, color);
    }
    penX += glyph_advance(g);
  }
}

// The first line's pen position for a text of size w x h aligned at (x, y).
static void text_origin(int x, int y, int alignX, int alignY, int w, int h, int& left, int& bottom) {
  // Alignment -1, 0 or 1 puts x at the left edge, middle or right edge: for x = 640 and w = 100,
  // left is 640, 590 or 540. The same holds vertically, with -1 for the bottom.
  left = x - (alignX + 1) * w / 2;
  bottom = y - (alignY + 1) * h / 2;
}

// ---- immediate drawing ----

// Room for one quad in the running writer, flushing first when it is full.
static FontVertex* immediate_quad() {
  DynVBWriter& w = common_vb_writer;
  ASSERT(w.startPtr);  // outside start_draw_text / end_draw_text
  if (w.size < (int)(w.cur - w.startPtr) + FONT_QUAD_BYTES) w.flush(false);
  FontVertex* v = (FontVertex*)w.cur;
  w.cur += FONT_QUAD_BYTES;
  // The writer counts triangles, as dynvb_draw_prims passes the count on as primitives.
  w.count += 2;
  return v;
}

void draw_text(const char* text, int len, int x, int y, int alignX, int alignY, D3dColor color) {
  len = text_length(text, len);
  int w, h, left, bottom;
  calc_text_size(text, len, w, h);
  text_origin(x, y, alignX, alignY, w, h, left, bottom);
  // The first line is the highest: two 8-pixel lines without spacing from bottom = 100 have h =
  // 16, so the pen starts at 108 and the second line is at 100.
  int penY = bottom + h - font_state.scale * font_cell_h + font_state.lineSpacing;
  lay_out_text(text, len, left, penY, color, [](int x0, int y0, int x1, int y1, const FontGlyph& g, D3dColor c) {
    write_quad(immediate_quad(), x0, y0, x1, y1, g.left, g.y0, g.right, g.y1, c);
  });
}

void draw_rect(int x0, int y0, int x1, int y1, D3dColor color) {
  // Each corner has the texel coordinate -1, which no glyph quad has, since measured cells start
  // at 0.
  write_quad(immediate_quad(), x0, y0, x1, y1, -1, -1, -1, -1, color);
}

void draw_box(int x0, int y0, int x1, int y1, D3dColor color) {
  // The right and top lines lie on x1 and y1 themselves, so an outline from 0 to 10 is 11 pixels
  // across, where draw_rect fills 10.
  draw_rect(x0, y0, x0 + 1, y1, color);
  draw_rect(x1, y0, x1 + 1, y1, color);
  draw_rect(x0, y0, x1 + 1, y0 + 1, color);
  draw_rect(x0 + 1, y1, x1, y1 + 1, color);
}

// ---- batched drawing ----

// Before init_font or after close_font a batch gets no items: their state
// would have nothing to draw them with.
static bool font_loaded() { return font_batch_state.shader != nullptr; }

void batch_rect(RenderBatch& batch, int x0, int y0, int x1, int y1, D3dColor color) {
  if (!font_loaded()) return;
  vec4f rect((float)x0, (float)y0, (float)x1, (float)y1);
  FontVertex* v = (FontVertex*)batch.add(&font_batch_state, rect, FONT_QUAD_BYTES, 2);
  write_quad(v, x0, y0, x1, y1, -1, -1, -1, -1, color);
}

void batch_text(RenderBatch& batch, const char* text, int len, int x, int y, int alignX, int alignY, D3dColor color) {
  if (!font_loaded()) return;
  len = text_length(text, len);
  int w, h, left, bottom;
  calc_text_size(text, len, w, h);
  text_origin(x, y, alignX, alignY, w, h, left, bottom);
  const vec4f rect((float)left, (float)bottom, (float)(left + w), (float)(bottom + h));
  int penY = bottom + h - font_state.scale * font_cell_h + font_state.lineSpacing;
  lay_out_text(text, len, left, penY, color, [&](int x0, int y0, int x1, int y1, const FontGlyph& g, D3dColor c) {
    // Each shadow and glyph is an item of its own, carrying the rectangle of the whole text. Its
    // vertices are written at once, so later changes to font_state do not move text already
    // batched.
    FontVertex* v = (FontVertex*)batch.add(&font_batch_state, rect, FONT_QUAD_BYTES, 2);
    write_quad(v, x0, y0, x1, y1, g.left, g.y0, g.right, g.y1, c);
  });
}
