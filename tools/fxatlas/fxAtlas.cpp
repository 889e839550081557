// Draws the two 512 x 256 effect atlases as white sprites whose alpha is
// their shape; the effects tint them with each particle's colour.
//   glowfx.dds: rows 0-63 the trail strip (bright along its middle, v 0.125),
//     the trail head at (0, 64), then glows of rising sharpness in 64 x 64 cells.
//   blendfx.dds: soft puffs of rising density in 64 x 64 cells, every other
//     one broken up by a fixed noise so smoke does not look stamped.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/fixtures/ddsWriter.h"

namespace {

constexpr int WIDTH = 512, HEIGHT = 256, CELL = 64;

struct Image {
  std::vector<uint8_t> bgra = std::vector<uint8_t>(WIDTH * HEIGHT * 4, 0);
  void set(int x, int y, float alpha) {
    const float a = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
    uint8_t* p = &bgra[(y * WIDTH + x) * 4];
    p[0] = p[1] = p[2] = 255;
    p[3] = (uint8_t)std::lround(a * 255.0f);
  }
};

// A fixed value in [0, 1) per texel.
float hash(int x, int y) {
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return (float)((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

// Distance from the cell's centre, 1 at the middle of an edge.
float radius(int x, int y) {
  const float dx = ((float)(x % CELL) + 0.5f) / (CELL / 2) - 1.0f;
  const float dy = ((float)(y % CELL) + 0.5f) / (CELL / 2) - 1.0f;
  return std::sqrt(dx * dx + dy * dy);
}

float falloff(float r, float sharpness) {
  const float f = 1.0f - (r < 1.0f ? r : 1.0f);
  return std::pow(f, sharpness);
}

Image glow_atlas() {
  Image img;
  for (int y = 0; y < HEIGHT; y++)
    for (int x = 0; x < WIDTH; x++) {
      if (y < CELL) {
        const float across = std::fabs(((float)y + 0.5f) / (CELL / 2) - 1.0f);
        img.set(x, y, falloff(across, 1.5f));
        continue;
      }
      const int cell = (y / CELL - 1) * (WIDTH / CELL) + x / CELL;  // 0: the trail head
      img.set(x, y, falloff(radius(x, y), 1.0f + 0.25f * (float)cell));
    }
  return img;
}

Image blend_atlas() {
  Image img;
  for (int y = 0; y < HEIGHT; y++)
    for (int x = 0; x < WIDTH; x++) {
      const int cell = (y / CELL) * (WIDTH / CELL) + x / CELL;
      float a = falloff(radius(x, y), 2.5f - 0.06f * (float)cell);
      if (cell & 1) a *= 0.6f + 0.4f * hash(x / 4, y / 4);
      img.set(x, y, a);
    }
  return img;
}

bool write(const std::string& path, const Image& img) {
  return write_dds_file(path, DdsFormat::A8R8G8B8, WIDTH, HEIGHT, 1, img.bgra);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fxatlas <program folder>\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  for (const auto& [name, img] :
       {std::make_pair("glowfx.dds", glow_atlas()), std::make_pair("blendfx.dds", blend_atlas())}) {
    if (!write(folder + name, img)) {
      fprintf(stderr, "fxatlas: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
