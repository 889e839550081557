#pragma once
#include <cstddef>
#include <vector>

// An 8-bit RGB image, rows top to bottom.
struct RgbImage {
  int width, height;
  std::vector<unsigned char> pixels;  // width * height * 3

  RgbImage(int w, int h) : width(w), height(h), pixels((size_t)w * h * 3) {}
  void set(int x, int y, float r, float g, float b);  // channels in [0, 1], clamped
  // False when the file cannot be written completely (none is left then).
  bool writePng(const char* path) const;
};
