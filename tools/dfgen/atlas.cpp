/*
 * Packs texel blocks into shelves and hands the finished atlas, or a text, to save_bytes as bytes.
 */
#include "tools/dfgen/atlas.h"
#include <cstdio>
#include <cstring>
#include "tools/fixtures/byteWriter.h"
#include "tools/fixtures/ddsWriter.h"

bool Atlas::place(int w, int h, const std::vector<uint8_t>& block, int& x, int& y) {
  if (shelfX + w + 1 > width) {
    shelfX = 1;
    shelfY += shelfHeight + 1;
    shelfHeight = 0;
  }
  // An empty texel stays at both borders, so w can be at most width - 2. On false nothing is
  // copied, though the shelf may already have moved down.
  if (w + 2 > width || shelfY + h + 1 > height) return false;
  x = shelfX;
  y = shelfY;
  for (int r = 0; r < h; r++) memcpy(&texels[(size_t)(y + r) * width + x], &block[(size_t)r * w], (size_t)w);
  shelfX += w + 1;
  shelfHeight = h > shelfHeight ? h : shelfHeight;
  return true;
}

bool Atlas::save_dds(const std::string& path) const {
  return save_bytes(path, dds_file_bytes(DdsFormat::L8, width, height, 1, texels));
}

bool save_text(const std::string& path, const std::string& text) {
  return save_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}
