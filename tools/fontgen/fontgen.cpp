// fontgen: renders the host's bitmap font, a 16 x 16 grid of 16 x 16 glyph
// cells, into a 32-bit TGA. Codes are bytes read as Latin-1; control codes
// and 127-160 stay empty. Glyphs are white ink, alpha 255, on alpha 0, so the
// widths the host measures from alpha are exact ink widths.
//
//   fontgen <font.ttf> <out.tga>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <vector>

#include "tools/fixtures/byteWriter.h"
#include "tools/fixtures/tgaWriter.h"

namespace {

const int CELL = 16;
const int SIZE = 16 * CELL;
const int PIXEL_SIZE = 12;
const int BASELINE = 12;  // cell rows above the baseline, from the cell's top
const uint32_t INK = 0xFFFFFFFFu;
// The host never draws a space, it only advances by its measured width: two
// barely visible marks give it the font's own advance.
const uint32_t MARK = 0x01FFFFFFu;

bool drawn(int code) { return (code > 32 && code < 127) || code > 160; }

// Top-down picture; the cell of code c is column c % 16, row c / 16.
void draw_glyph(std::vector<uint32_t>& picture, const FT_GlyphSlot slot, int code) {
  const FT_Bitmap& bm = slot->bitmap;
  const int cx0 = (code % 16) * CELL, cy0 = (code / 16) * CELL;
  const int top = cy0 + BASELINE - slot->bitmap_top;
  for (unsigned r = 0; r < bm.rows; r++) {
    const unsigned char* row = bm.buffer + (long)r * bm.pitch;
    for (unsigned c = 0; c < bm.width; c++) {
      if (!(row[c >> 3] & (0x80 >> (c & 7)))) continue;
      int x = cx0 + 1 + (int)c, y = top + (int)r;
      if (x < cx0 + CELL && y >= cy0 && y < cy0 + CELL) picture[(size_t)y * SIZE + x] = INK;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: fontgen <font.ttf> <out.tga>\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face) || FT_Set_Pixel_Sizes(face, 0, PIXEL_SIZE)) {
    fprintf(stderr, "fontgen: can't open %s\n", argv[1]);
    return 1;
  }
  std::vector<uint32_t> picture((size_t)SIZE * SIZE, 0);
  for (int code = 0; code < 256; code++) {
    if (!drawn(code)) continue;
    if (FT_Load_Char(face, (FT_ULong)code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) {
      fprintf(stderr, "fontgen: no glyph for code %d\n", code);
      return 1;
    }
    draw_glyph(picture, face->glyph, code);
  }
  if (FT_Load_Char(face, ' ', FT_LOAD_DEFAULT)) return 1;
  int advance = (int)((face->glyph->advance.x + 32) >> 6);
  int spaceRow = 2 * CELL + BASELINE - 1;
  picture[(size_t)spaceRow * SIZE] = MARK;
  picture[(size_t)spaceRow * SIZE + (advance > 2 ? advance - 2 : 0)] = MARK;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  std::vector<uint32_t> fileRows;  // bottom row first
  fileRows.reserve(picture.size());
  for (int y = SIZE - 1; y >= 0; y--)
    fileRows.insert(fileRows.end(), &picture[(size_t)y * SIZE], &picture[(size_t)y * SIZE] + SIZE);
  if (!save_bytes(argv[2], tga_file_bytes(SIZE, SIZE, fileRows))) {
    fprintf(stderr, "fontgen: can't write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
