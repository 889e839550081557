// Any bytes: parse_dds either refuses them or describes levels that lie
// wholly inside them; every byte of every accepted level is copied.
#include <cstdint>
#include <cstring>
#include <vector>

#include "renderer/dds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so ASan sees the end of the file.
  std::vector<uint8_t> file(data, data + size);
  DdsImage img;
  if (!parse_dds(file.data(), (int64_t)file.size(), img)) return 0;
  std::vector<uint8_t> level;
  for (int i = 0; i < img.levels; i++) {
    DdsLevel l = dds_level(img, i);
    level.resize((size_t)(l.rows * l.rowBytes));
    for (int r = 0; r < l.rows; r++) memcpy(level.data() + r * l.rowBytes, l.data + r * l.pitch, (size_t)l.rowBytes);
  }
  return 0;
}
