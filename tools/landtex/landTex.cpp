// Draws the two tiling 256 x 256 textures of the land renderer, each with its
// full mip chain:
//   detail.dds: grey value noise around mid-grey that breaks up the ground
//     colour of every cell (rgb the same, alpha opaque).
//   foam.dds: ripples of the water surface: r and g the slope of a rippled
//     height field along x and z around 0.5, b mid-grey, alpha a foam pattern
//     of bright veins between soft cells.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/fixtures/ddsWriter.h"

namespace {

constexpr int SIZE = 256;

// A fixed value in [0, 1) per lattice point and seed.
float hash(int x, int y, uint32_t seed) {
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return (float)((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

// Smoothly interpolated lattice noise with `cells` lattice steps across the
// texture, wrapping at its edges; in [0, 1).
float value_noise(float u, float v, int cells, uint32_t seed) {
  const float x = u * (float)cells, y = v * (float)cells;
  const int ix = (int)std::floor(x), iy = (int)std::floor(y);
  const float fx = x - (float)ix, fy = y - (float)iy;
  const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
  auto at = [&](int i, int j) { return hash(((i % cells) + cells) % cells, ((j % cells) + cells) % cells, seed); };
  const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
  const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

// Octaves of value noise from `cells` lattice steps up, in [0, 1).
float fractal(float u, float v, int cells, int octaves, uint32_t seed) {
  float sum = 0.0f, weight = 0.5f, total = 0.0f;
  for (int o = 0; o < octaves; o++) {
    sum += value_noise(u, v, cells << o, seed + (uint32_t)o) * weight;
    total += weight;
    weight *= 0.5f;
  }
  return sum / total;
}

uint8_t to_byte(float v) { return (uint8_t)std::lround((v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v) * 255.0f); }

// B, G, R, A per texel of the largest level.
using Image = std::vector<uint8_t>;

Image detail_texture() {
  Image img(SIZE * SIZE * 4);
  for (int y = 0; y < SIZE; y++)
    for (int x = 0; x < SIZE; x++) {
      const float n = fractal(((float)x + 0.5f) / SIZE, ((float)y + 0.5f) / SIZE, 8, 5, 11);
      uint8_t* p = &img[(y * SIZE + x) * 4];
      p[0] = p[1] = p[2] = to_byte(0.5f + (n - 0.5f) * 1.6f);
      p[3] = 255;
    }
  return img;
}

Image foam_texture() {
  std::vector<float> height(SIZE * SIZE);
  for (int y = 0; y < SIZE; y++)
    for (int x = 0; x < SIZE; x++)
      height[y * SIZE + x] = fractal(((float)x + 0.5f) / SIZE, ((float)y + 0.5f) / SIZE, 4, 4, 23);
  auto h = [&](int x, int y) { return height[((y + SIZE) % SIZE) * SIZE + (x + SIZE) % SIZE]; };
  Image img(SIZE * SIZE * 4);
  for (int y = 0; y < SIZE; y++)
    for (int x = 0; x < SIZE; x++) {
      const float dx = (h(x + 1, y) - h(x - 1, y)) * 16.0f, dz = (h(x, y + 1) - h(x, y - 1)) * 16.0f;
      // Veins where a second noise crosses its middle value.
      const float vein =
          1.0f - std::fabs(fractal(((float)x + 0.5f) / SIZE, ((float)y + 0.5f) / SIZE, 8, 3, 41) - 0.5f) * 8.0f;
      uint8_t* p = &img[(y * SIZE + x) * 4];
      p[0] = 128;
      p[1] = to_byte(0.5f + dz);
      p[2] = to_byte(0.5f + dx);
      p[3] = to_byte(0.35f * h(x, y) + 0.65f * (vein < 0.0f ? 0.0f : vein));
    }
  return img;
}

// The image followed by its mip levels, each the 2 x 2 box average of the one above.
std::vector<uint8_t> with_mips(const Image& top, int* levels) {
  std::vector<uint8_t> data = top;
  Image level = top;
  *levels = 1;
  for (int size = SIZE / 2; size >= 1; size /= 2) {
    Image next(size * size * 4);
    const int above = size * 2;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++)
        for (int c = 0; c < 4; c++) {
          const int sum = level[((2 * y) * above + 2 * x) * 4 + c] + level[((2 * y) * above + 2 * x + 1) * 4 + c] +
                          level[((2 * y + 1) * above + 2 * x) * 4 + c] +
                          level[((2 * y + 1) * above + 2 * x + 1) * 4 + c];
          next[(y * size + x) * 4 + c] = (uint8_t)((sum + 2) / 4);
        }
    data.insert(data.end(), next.begin(), next.end());
    level = next;
    ++*levels;
  }
  return data;
}

bool write(const std::string& path, const Image& img) {
  int levels = 0;
  const std::vector<uint8_t> data = with_mips(img, &levels);
  return write_dds_file(path, DdsFormat::A8R8G8B8, SIZE, SIZE, levels, data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: landtex <program folder>\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  for (const auto& [name, img] :
       {std::make_pair("detail.dds", detail_texture()), std::make_pair("foam.dds", foam_texture())}) {
    if (!write(folder + name, img)) {
      fprintf(stderr, "landtex: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
