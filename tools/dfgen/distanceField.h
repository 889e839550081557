#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A high-resolution coverage mask, `scale` mask pixels to one atlas texel.
struct Mask {
  int width = 0, height = 0;
  std::vector<uint8_t> inside;  // 1 inside the shape, rows top-down

  Mask(int w, int h) : width(w), height(h), inside((size_t)w * h, 0) {}
};

// Atlas texels of a mask whose size is a multiple of `scale`: each texel holds
// round(255 * clamp(0.5 + 0.5 * sd / spread, 0, 1)), sd the signed distance in
// texels from the texel's centre to the shape's edge, positive inside, taken
// from the exact Euclidean distance transform of the mask.
std::vector<uint8_t> distance_texels(const Mask& mask, int scale, int spread);
