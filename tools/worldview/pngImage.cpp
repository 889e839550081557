/*
 * Stores float colours as 8-bit RGB and passes the tightly packed rows to the PNG writer.
 */
#include "tools/worldview/pngImage.h"

#include "renderer/screenshot.h"

static unsigned char to_byte(float v) {
  // A NaN fails this comparison and becomes 1, so it is stored as 255.
  v = v < 1.0f ? v : 1.0f;
  v = v > 0.0f ? v : 0.0f;
  return (unsigned char)(v * 255.0f + 0.5f);
}

void RgbImage::set(int x, int y, float r, float g, float b) {
  unsigned char* p = &pixels[((size_t)y * width + x) * 3];
  p[0] = to_byte(r);
  p[1] = to_byte(g);
  p[2] = to_byte(b);
}

bool RgbImage::writePng(const char* path) const {
  return write_png_file(path, width, height, 3, pixels.data(), width * 3);
}
