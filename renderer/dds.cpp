#include "renderer/dds.h"

#include <climits>
#include <cstring>

#include "platform/dx9/d3d9_types.h"

namespace {

constexpr uint32_t DDS_MAGIC = D3D_FOURCC('D', 'D', 'S', ' ');
constexpr int DDS_HEADER_BYTES = 128;

constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_PIXELFORMAT = 0x1000,
                   DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40, DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;

uint32_t u32_at(const uint8_t* p, int offset) {
  uint32_t v;
  memcpy(&v, p + offset, 4);
  return v;
}

bool is_dxt(int format) { return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5; }

// Bytes of one row of the level: pixels, or 4 x 4 blocks for DXT.
int64_t row_bytes(int format, int w) {
  if (is_dxt(format)) return ((int64_t)w + 3) / 4 * (format == D3DFMT_DXT1 ? 8 : 16);
  return (int64_t)w * (format == D3DFMT_L8 ? 1 : 4);
}

int row_count(int format, int h) { return is_dxt(format) ? (int)(((int64_t)h + 3) / 4) : h; }

int level_dim(int d, int level) {
  int v = d >> level;
  return v < 1 ? 1 : v;
}

// The product, or UINT64_MAX when it does not fit (rows of a huge image).
uint64_t mul_sat(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

uint64_t level_bytes(int format, int w, int h) {
  return mul_sat((uint64_t)row_bytes(format, w), (uint64_t)row_count(format, h));
}

// Levels of the full chain down to 1 x 1.
int full_chain_levels(int w, int h) {
  int m = w > h ? w : h;
  int n = 1;
  while (m > 1) {
    m >>= 1;
    n++;
  }
  return n;
}

// The D3DFORMAT of the pixel format block, or D3DFMT_UNKNOWN when we do not take it.
int pixel_format(const uint8_t* p) {
  uint32_t flags = u32_at(p, 80), fourCC = u32_at(p, 84), bits = u32_at(p, 88);
  if (flags & DDPF_FOURCC) {
    if (fourCC == D3DFMT_DXT1 || fourCC == D3DFMT_DXT3 || fourCC == D3DFMT_DXT5) return (int)fourCC;
    return D3DFMT_UNKNOWN;
  }
  if (flags & DDPF_RGB) {
    if (u32_at(p, 92) != 0x00FF0000 || u32_at(p, 96) != 0x0000FF00 || u32_at(p, 100) != 0x000000FF || bits != 32)
      return D3DFMT_UNKNOWN;
    if (!(flags & DDPF_ALPHAPIXELS)) return D3DFMT_X8R8G8B8;
    return u32_at(p, 104) == 0xFF000000 ? D3DFMT_A8R8G8B8 : D3DFMT_UNKNOWN;
  }
  if ((flags & DDPF_LUMINANCE) && bits == 8) return D3DFMT_L8;
  return D3DFMT_UNKNOWN;
}

}  // namespace

bool parse_dds(const void* bytes, int64_t size, DdsImage& out) {
  const uint8_t* p = (const uint8_t*)bytes;
  if (!p || size < DDS_HEADER_BYTES) return false;
  uint32_t flags = u32_at(p, 8), height = u32_at(p, 12), width = u32_at(p, 16), pitchOrLinearSize = u32_at(p, 20),
           mipMapCount = u32_at(p, 28), caps = u32_at(p, 108);

  const uint32_t required = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  if (u32_at(p, 0) != DDS_MAGIC || u32_at(p, 4) != 124 || (flags & required) != required) return false;
  if ((flags & DDSD_PITCH) && (flags & DDSD_LINEARSIZE)) return false;
  if (u32_at(p, 76) != 32 || !(caps & DDSCAPS_TEXTURE) || u32_at(p, 112) != 0) return false;

  int format = pixel_format(p);
  if (format == D3DFMT_UNKNOWN) return false;
  if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) return false;
  const int w = (int)width, h = (int)height;

  // A mip-mapped file that states no count holds the one level it has.
  uint32_t levels = (caps & DDSCAPS_MIPMAP) && mipMapCount > 0 ? mipMapCount : 1;
  if (levels > (uint32_t)full_chain_levels(w, h)) return false;

  // The header may state more bytes for the largest level than its pixels
  // need (padded rows), never fewer: we copy what the level needs and skip
  // the rest, so a stated size never decides how much is written.
  const uint64_t needed = level_bytes(format, w, h);
  uint64_t stated = needed;
  int64_t pitch = row_bytes(format, w);
  if (flags & DDSD_LINEARSIZE) {
    stated = pitchOrLinearSize;
  } else if (flags & DDSD_PITCH) {
    stated = (uint64_t)pitchOrLinearSize * height;
    if (!is_dxt(format)) pitch = pitchOrLinearSize;
  }
  if (stated < needed) return false;

  uint64_t available = (uint64_t)(size - DDS_HEADER_BYTES);
  if (stated > available) return false;
  available -= stated;
  for (uint32_t i = 1; i < levels; i++) {
    uint64_t b = level_bytes(format, level_dim(w, i), level_dim(h, i));
    if (b > available) return false;
    available -= b;
  }

  out.data = p + DDS_HEADER_BYTES;
  out.level0Size = (int64_t)stated;
  out.level0Pitch = pitch;
  out.format = format;
  out.width = w;
  out.height = h;
  out.levels = (int)levels;
  return true;
}

DdsLevel dds_level(const DdsImage& image, int i) {
  DdsLevel l;
  const uint8_t* d = image.data;
  if (i > 0) {
    d += image.level0Size;
    for (int k = 1; k < i; k++) d += level_bytes(image.format, level_dim(image.width, k), level_dim(image.height, k));
  }
  l.data = d;
  l.width = level_dim(image.width, i);
  l.height = level_dim(image.height, i);
  l.rows = row_count(image.format, l.height);
  l.rowBytes = row_bytes(image.format, l.width);
  l.pitch = i == 0 ? image.level0Pitch : l.rowBytes;
  return l;
}
