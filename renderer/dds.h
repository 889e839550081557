#pragma once
#include <cstdint>

// A DDS file checked and described in place: every level lies inside the
// caller's buffer, so the description stays valid as long as the buffer.
struct DdsImage {
  const uint8_t* data;  // the largest level, at offset 128 of the file
  int64_t level0Size;   // bytes the largest level spans in the file
  int64_t level0Pitch;  // bytes between two rows (of blocks, for DXT) of the largest level
  int format;           // a D3DFORMAT: DXT1, DXT3, DXT5, A8R8G8B8, X8R8G8B8 or L8
  int width, height, levels;
};

// One level of a parsed file: `rows` rows of `rowBytes` bytes, `pitch` bytes
// apart in the file (rows of 4 x 4 blocks for DXT).
struct DdsLevel {
  const uint8_t* data;
  int width, height;
  int rows;
  int64_t rowBytes;
  int64_t pitch;
};

// Checks a whole file image: header, pixel format, level count, and that
// every level lies within the size bytes. False for anything else.
bool parse_dds(const void* bytes, int64_t size, DdsImage& out);

// Level i (0 = largest) of a file parse_dds accepted.
DdsLevel dds_level(const DdsImage& image, int i);
