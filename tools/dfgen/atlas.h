#pragma once
#include <cstdint>
#include <string>
#include <vector>

// An 8-bit atlas filled shelf by shelf, left to right, with a one-texel gap
// between rectangles so that bilinear sampling never reaches a neighbour.
struct Atlas {
  int width, height;
  std::vector<uint8_t> texels;
  int shelfX = 1, shelfY = 1, shelfHeight = 0;

  Atlas(int w, int h) : width(w), height(h), texels((size_t)w * h, 0) {}
  // Places a w x h block of texels; false when the atlas is full.
  bool place(int w, int h, const std::vector<uint8_t>& block, int& x, int& y);
  bool save_dds(const std::string& path) const;
};

bool save_text(const std::string& path, const std::string& text);
