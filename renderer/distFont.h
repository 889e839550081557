#pragma once
#include "foundation/dynArray.h"
#include "foundation/utils.h"
#include "renderer/renderBatch.h"

struct Shader;
struct Texture;
struct VsdElement;

// Scalable text from a distance-field atlas (an L8 DDS whose texels hold the
// distance to the nearest glyph edge, spread over `spread` atlas pixels) and
// its text description. Coordinates are back-buffer pixels, origin top-left,
// y down (set by start_dist_font_render).

struct DistFontChar {
  float x, y;                        // top-left corner in the atlas, 0..1
  float width, height;               // atlas pixels
  float xoffset, yoffset, xadvance;  // pixels at the font's size; yoffset upwards
};

struct DistFontCharRange {
  int firstId, endId;  // codes firstId .. endId - 1
  int firstIndex;      // index in chars of firstId
};

struct DistFontKerning {
  int second;
  float amount;
};

struct DistFontKerningRange {
  int first, startIndex, count;
};

// 28 bytes: position, colour, colour2, atlas coordinates, packed parameters.
struct DistFontVertex {
  float x, y;
  D3dColor color, color2;
  float u, v;
  D3dColor params;
};
static_assert(sizeof(DistFontVertex) == 28);

class DistFont {
 public:
  int size = 0;
  int spread = 0;
  int lineHeight = 0;
  float invScaleW = 0.0f;
  float invScaleH = 0.0f;
  Texture* texture = nullptr;
  BaseRenderBatchState* state = nullptr;  // owned; null until loaded after init_dist_fonts
  DynArray<DistFontChar> chars;
  DynArray<DistFontCharRange> charRanges;
  DynArray<DistFontKerning> kernings;
  DynArray<DistFontKerningRange> kerningRanges;

  DistFont() = default;
  DistFont(const DistFont&) = delete;
  DistFont& operator=(const DistFont&) = delete;
  ~DistFont();
  void clear();
  // False when the file cannot be opened (unchanged), does not parse (what
  // was read is kept) or its atlas cannot be loaded (no texture, no state).
  bool load(const char* path);
  // Box (minX, minY, maxX, maxY) in pixels at `size`, shrunk by the spread
  // when any glyph has ink; len < 0 means up to the NUL.
  vec4f calcTextBox(const char* text, int len, int* glyphCount) const;
  // One item with every glyph quad (a text too long for the common vertex
  // writer takes several items of the same group). align bits 0-1: 1 left, 2 right, else
  // centred; bits 2-3: 4 top, 8 bottom, else centred. A null state means the
  // font's own; with neither, or nothing to draw, nothing is added.
  void renderText(RenderBatch& batch, vec4f pos, int align, D3dColor colour, float size, const char* text, int len,
                  float edge1, float offsetX, float offsetY, float edge2, D3dColor colour2,
                  BaseRenderBatchState* state);

  const DistFontChar* findChar(int c) const;  // c a byte value; null when the font has none
  float kerning(int prev, int c) const;       // 0 without an entry
};

// Four values in 0..1 packed as bytes: alpha E(edge1), red and green the
// offsets (ou, ov) in texture coordinates around 0.5, blue E(edge2), where
// E(p) = 0.5 (1 - 0.5 (p + 1) / (scale spread)).
D3dColor pack_dist_params(float edge1, float ou, float ov, float edge2, float scale, int spread);

extern Shader* dist_font_shader;  // "distfont.sh", by init_dist_fonts
extern IDirect3DVertexDeclaration9* dist_font_decl;
extern const VsdElement dist_font_vsd[];

// ---- exported to the plug-in ----
extern DistFont default_font;
void init_dist_fonts();  // before the loads that are to get a batch state
// The whole top-down 2-D state for batches of distance-field items, and back.
void start_dist_font_render();
void end_dist_font_render();
