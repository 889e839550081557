// The distance-field font: DejaVu Sans at 32 pixels with a spread of 4, the
// printable Latin-1 codes, glyph masks rendered eight times larger and
// thresholded, then turned into distances.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdarg>
#include <cstdio>

#include "tools/dfgen/atlas.h"
#include "tools/dfgen/dfgen.h"
#include "tools/dfgen/distanceField.h"

namespace {

const int SIZE = 32;
const int SPREAD = 4;
const int R = 8;  // mask pixels per atlas texel
const int ATLAS = 512;

// Codes 32 and 160 are spaces without ink, kept because text layout still needs their advance.
bool drawn(int code) { return (code >= 32 && code < 127) || code >= 160; }

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...) {
  // Longer output is cut off at 255 characters, so only single lines go through here; the
  // collected lists are appended with +.
  char buf[256];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  return buf;
}

}  // namespace

bool make_font_atlas(const std::string& ttf, const std::string& folder) {
  FT_Library lib;
  FT_Face face;
  // Glyphs are rendered at 256 pixels, so each metric read from the face is divided by R to get
  // back to texels.
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, ttf.c_str(), 0, &face) || FT_Set_Pixel_Sizes(face, 0, SIZE * R)) {
    fprintf(stderr, "dfgen: can't open %s\n", ttf.c_str());
    return false;
  }
  Atlas atlas(ATLAS, ATLAS);
  std::string chars;
  int count = 0;
  for (int code = 0; code < 256; code++) {
    if (!drawn(code)) continue;
    if (FT_Load_Char(face, (FT_ULong)code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
      fprintf(stderr, "dfgen: no glyph for code %d\n", code);
      return false;
    }
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    // FreeType gives advances in 1/64 pixel: 5120 is 80 mask pixels, or 10 texels.
    const float advance = (float)g->advance.x / 64.0f / (float)R;
    count++;
    // A blank glyph takes no atlas space but is already in count, which must match the number of
    // char lines.
    if (bm.width == 0 || bm.rows == 0) {
      chars += fmt("char id=%d x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=%g\n", code, advance);
      continue;
    }
    // The ink in whole texels, padded by the spread on every side.
    const int w = ((int)bm.width + R - 1) / R + 2 * SPREAD, h = ((int)bm.rows + R - 1) / R + 2 * SPREAD;
    // Whole texels keep the mask a multiple of R, as distance_texels requires. Ink 100 pixels wide
    // gives 13 + 8 = 21 texels, a mask 168 wide with the ink starting at column 32.
    Mask mask(w * R, h * R);
    for (unsigned r = 0; r < bm.rows; r++)
      for (unsigned c = 0; c < bm.width; c++)
        mask.inside[(size_t)(SPREAD * R + r) * mask.width + SPREAD * R + c] = bm.buffer[(long)r * bm.pitch + c] >= 128;
    int x = 0, y = 0;
    if (!atlas.place(w, h, distance_texels(mask, R, SPREAD), x, y)) {
      fprintf(stderr, "dfgen: the font atlas is full at code %d\n", code);
      return false;
    }
    // The padding moves the rectangle's left edge out by the spread, and its top edge up by as
    // much. yoffset is measured upwards from the baseline: a bitmap_top of 184 gives 23 + 4 = 27.
    const float xoffset = (float)g->bitmap_left / (float)R - (float)SPREAD;
    const float yoffset = (float)g->bitmap_top / (float)R + (float)SPREAD;
    chars += fmt("char id=%d x=%d y=%d width=%d height=%d xoffset=%g yoffset=%g xadvance=%g\n", code, x, y, w, h,
                 xoffset, yoffset, advance);
  }

  // Pairs of printable ASCII codes, grouped by the first.
  std::string kernings;
  int pairs = 0;
  if (FT_HAS_KERNING(face)) {
    for (int a = 32; a < 127; a++)
      for (int b = 32; b < 127; b++) {
        FT_Vector k;
        // Unfitted kerning is scaled but not rounded to whole pixels, so small amounts survive the
        // division by R. A pair whose lookup fails is left out.
        if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_UNFITTED, &k))
          continue;
        if (k.x == 0) continue;
        kernings += fmt("kerning first=%d second=%d amount=%g\n", a, b, (float)k.x / 64.0f / (float)R);
        pairs++;
      }
  }
  // Adding R / 2 rounds to the nearest texel: 300 mask pixels give 304 / 8 = 38.
  const int lineHeight = (int)((face->size->metrics.height / 64 + R / 2) / R);
  std::string text = fmt("info face=\"ui-sans\" size=%d spread=%d\n", SIZE, SPREAD);
  text += fmt("common lineHeight=%d base=0 scaleW=%d scaleH=%d\n", lineHeight, ATLAS, ATLAS);
  text += "page id=0 file=\"ui/font_sdf\"\n";
  text += fmt("chars count=%d\n", count) + chars;
  text += fmt("kernings count=%d\n", pairs) + kernings;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (!atlas.save_dds(folder + "/ui/font_sdf.dds") || !save_text(folder + "/ui/font_sdf.txt", text)) {
    fprintf(stderr, "dfgen: can't write the font atlas into %s/ui\n", folder.c_str());
    return false;
  }
  return true;
}
