#include "renderer/tga.h"

#include <climits>

#include "foundation/platform.h"
#include "renderer/streamRead.h"

namespace {

constexpr int TGA_HEADER_BYTES = 18;
constexpr int TGA_TRUE_COLOR = 2;

}  // namespace

void read_tga(InputStream& stream, int& width, int& height, DynArray<uint32_t>& pixels) {
  uint8_t h[TGA_HEADER_BYTES];
  stream.read(h, TGA_HEADER_BYTES);
  // The pixels are taken right after the header, so an image ID or a colour
  // map in between would be read as pixels.
  if (h[2] != TGA_TRUE_COLOR || h[16] != 32 || h[0] != 0 || h[1] != 0)
    throw InputStream::Exception("unsupported TGA format", stream.tell());
  int w = h[12] | h[13] << 8, ht = h[14] | h[15] << 8;
  if (w == 0 || ht == 0) throw InputStream::Exception("zero-sized TGA image", stream.tell());
  const int64_t bytes = (int64_t)w * ht * 4;
  if (bytes > INT_MAX) throw InputStream::Exception("TGA image too large", stream.tell());
  width = w;
  height = ht;
  pixels.clear();
  read_growing(stream, pixels, bytes);
}

bool load_tga(const char* name, int& width, int& height, DynArray<uint32_t>& pixels) {
  FileInputStream file(make_full_path(name), "rb");
  if (!file.isOpen()) return false;
  try {
    read_tga(file, width, height, pixels);
  } catch (const InputStream::Exception&) {
    return false;
  }
  return true;
}

void write_tga(OutputStream& stream, const void* pixels, int width, int height, int pitch) {
  // The header holds 16-bit sizes, and a zero size could not be read back.
  if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF)
    throw OutputStream::Exception("TGA image size out of range", -1);
  uint8_t h[TGA_HEADER_BYTES] = {};
  h[2] = TGA_TRUE_COLOR;
  h[12] = (uint8_t)width;
  h[13] = (uint8_t)(width >> 8);
  h[14] = (uint8_t)height;
  h[15] = (uint8_t)(height >> 8);
  h[16] = 32;
  h[17] = 0x08;  // 8 alpha bits, origin bottom left
  stream.write(h, TGA_HEADER_BYTES);
  const uint8_t* rows = (const uint8_t*)pixels;
  for (int y = height - 1; y >= 0; y--) stream.write(rows + (ptrdiff_t)y * pitch, width * 4);
}

bool save_tga(const char* name, const void* pixels, int width, int height, int pitch) {
  FileOutputStream file(make_full_path(name), "wb");
  if (!file.isOpen()) return false;
  try {
    write_tga(file, pixels, width, height, pitch);
  } catch (const OutputStream::Exception&) {
    file.close();
    return false;
  }
  return file.close();
}
