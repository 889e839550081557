#pragma once
#include "foundation/dynArray.h"
#include "foundation/utils.h"
#include "renderer/renderBatch.h"

struct Shader;
struct Texture;
struct VsdElement;

// The host's bitmap font: a 16 x 16 grid of glyph cells in "font.tga", glyph
// widths measured from its alpha. Pixel coordinates have their origin at the
// bottom-left corner of the back buffer and y up. Alignments: -1 puts the
// text's left (bottom) edge at the point, 0 centres it, 1 puts its right (top)
// edge there.

// Texel extents of one glyph in the font texture.
struct FontGlyph {
  int left;   // first column with ink
  int y0;     // first row of its cell
  int right;  // one past the last column with ink
  int y1;     // y0 + cellH
};

struct FontState {
  int lineSpacing;  // extra pixels between lines
  int charSpacing;  // extra pixels after every character
  int scale;        // whole-number pixel scale of the glyphs
};

// A vertex of text and solid rectangles; s = t = -1 is a solid fill.
struct FontVertex {
  int16_t x, y;
  D3dColor color;
  int16_t s, t;
};
static_assert(sizeof(FontVertex) == 12);

const int FONT_QUAD_BYTES = 6 * (int)sizeof(FontVertex);

extern Texture* font_texture;
extern Shader* font_shader;
extern IDirect3DVertexDeclaration9* font_decl;
extern const VsdElement font_vsd[];
extern int font_cell_w, font_cell_h;  // texels; the height is 8 until init_font
extern float font_texel_w, font_texel_h;
extern FontGlyph font_glyphs[256];
extern FontState font_state;
extern DynArray<FontState> font_state_stack;
extern FontBatchState font_batch_state;

void init_font();  // after common_vb_writer exists; failures are fatal
void close_font();
void update_font_scale();  // after every device resize
void push_font_state();
void pop_font_state();
// Glyph extents of a picture of 16 x 16 cells, rows in file order (bottom row first).
void measure_font_glyphs(const uint32_t* pixels, int width, int height);

// ---- exported to the plug-in ----
StdRenderBatchState* get_font_batch_state();
// Size in pixels at the current state; a null text is empty, len < 0 means up to the NUL.
void calc_text_size(const char* text, int len, int& width, int& height);
// An immediate run: draw_text, draw_rect and draw_box are valid only in between.
void start_draw_text();
void end_draw_text();
void draw_text(const char* text, int len, int x, int y, int alignX, int alignY, D3dColor color);
void draw_rect(int x0, int y0, int x1, int y1, D3dColor color);
void draw_box(int x0, int y0, int x1, int y1, D3dColor color);  // one-pixel frame
// As draw_rect and draw_text, added to a batch drawn with the font's state.
void batch_rect(RenderBatch& batch, int x0, int y0, int x1, int y1, D3dColor color);
void batch_text(RenderBatch& batch, const char* text, int len, int x, int y, int alignX, int alignY, D3dColor color);
