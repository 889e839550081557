#include "tools/dfgen/distanceField.h"
#include <cmath>
#include <limits>

namespace {

const double FAR = 1e20;
const double INF = std::numeric_limits<double>::infinity();

// Squared distances along one line (Felzenszwalb and Huttenlocher's lower
// envelope of parabolas): f holds 0 at the feature pixels and FAR elsewhere.
void transform_line(std::vector<double>& f, int n, std::vector<double>& d, std::vector<int>& v,
                    std::vector<double>& z) {
  auto meet = [&](int q, int p) { return ((f[q] + (double)q * q) - (f[p] + (double)p * p)) / (double)(2 * q - 2 * p); };
  int k = 0;
  v[0] = 0;
  z[0] = -INF;
  z[1] = INF;
  for (int q = 1; q < n; q++) {
    double s = meet(q, v[k]);
    while (s <= z[k]) {
      k--;
      s = meet(q, v[k]);
    }
    k++;
    v[k] = q;
    z[k] = s;
    z[k + 1] = INF;
  }
  k = 0;
  for (int q = 0; q < n; q++) {
    while (z[k + 1] < (double)q) k++;
    const double dq = (double)(q - v[k]);
    d[q] = dq * dq + f[v[k]];
  }
  for (int q = 0; q < n; q++) f[q] = d[q];
}

// Squared distance from every pixel to the nearest pixel whose inside value is `feature`.
std::vector<double> squared_distances(const Mask& m, uint8_t feature) {
  const int w = m.width, h = m.height, n = w > h ? w : h;
  std::vector<double> grid((size_t)w * h), line(n), d(n), z(n + 1);
  std::vector<int> v(n);
  for (size_t i = 0; i < grid.size(); i++) grid[i] = m.inside[i] == feature ? 0.0 : FAR;
  for (int x = 0; x < w; x++) {
    for (int y = 0; y < h; y++) line[y] = grid[(size_t)y * w + x];
    transform_line(line, h, d, v, z);
    for (int y = 0; y < h; y++) grid[(size_t)y * w + x] = line[y];
  }
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) line[x] = grid[(size_t)y * w + x];
    transform_line(line, w, d, v, z);
    for (int x = 0; x < w; x++) grid[(size_t)y * w + x] = line[x];
  }
  return grid;
}

}  // namespace

std::vector<uint8_t> distance_texels(const Mask& mask, int scale, int spread) {
  const std::vector<double> toInside = squared_distances(mask, 1), toOutside = squared_distances(mask, 0);
  const int tw = mask.width / scale, th = mask.height / scale;
  std::vector<uint8_t> out((size_t)tw * th);
  for (int ty = 0; ty < th; ty++)
    for (int tx = 0; tx < tw; tx++) {
      const size_t i = (size_t)(ty * scale + scale / 2) * mask.width + (size_t)(tx * scale + scale / 2);
      // Half a mask pixel puts the edge between the last pixel in and the first out.
      const float sd = mask.inside[i] ? (float)std::sqrt(toOutside[i]) - 0.5f : 0.5f - (float)std::sqrt(toInside[i]);
      float v = 0.5f + 0.5f * sd / (float)(scale * spread);
      v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
      out[(size_t)ty * tw + tx] = (uint8_t)std::floor(v * 255.0f + 0.5f);
    }
  return out;
}
