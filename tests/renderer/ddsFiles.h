// DDS test files whose level bytes follow a pattern, so a misplaced row shows.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/fixtures/ddsWriter.h"

inline std::vector<uint8_t> pattern_bytes(uint64_t n) {
  std::vector<uint8_t> v(n);
  for (uint64_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 7 + 1);
  return v;
}

inline std::vector<uint8_t> pattern_dds(DdsFormat f, int w, int h, int levels) {
  return dds_file_bytes(f, w, h, levels, pattern_bytes(dds_data_bytes(f, w, h, levels)));
}
