#include "world/craters.h"

#include "world/heightmapData.h"

namespace HeightmapData {

// Twice this covers the map once; more would lower the same cells again and
// let a script ask for an endless loop.
static constexpr float MAX_CRATER_RADIUS = 128.0f;

// The mean height of the cells strictly inside the disc, or the nearest
// cell's height when the disc holds no cell centre.
static float mean_level(Point2 c, float r, const float* heights) {
  double sum = 0.0;
  int count = 0;
  for (int z = ceil_to_int(c.y - r); z <= floor_to_int(c.y + r); z++)
    for (int x = ceil_to_int(c.x - r); x <= floor_to_int(c.x + r); x++) {
      float dx = (float)x - c.x, dz = (float)z - c.y;
      if (dx * dx + dz * dz < r * r) {
        sum += heights[hmap_index(x, z)];
        count++;
      }
    }
  if (count == 0) return heights[hmap_index(round_to_int(c.x), round_to_int(c.y))];
  return (float)(sum / count);
}

void genCrater(Point2 centre, float radius, float depth, float* heights) {
  if (!(radius > 0.0f)) return;
  const float r = min(radius, MAX_CRATER_RADIUS);
  const float k = depth;
  const float h = mean_level(centre, r, heights);
  const float rim = h - 1.5f * k;
  const float R = 2.0f * r;
  const float r2 = r * r, R2 = R * R;
  const float innerBand = (r - 1.5f) * (r - 1.5f), outerBand = (r + 1.5f) * (r + 1.5f);
  for (int z = ceil_to_int(centre.y - R); z <= floor_to_int(centre.y + R); z++)
    for (int x = ceil_to_int(centre.x - R); x <= floor_to_int(centre.x + R); x++) {
      float dx = (float)x - centre.x, dz = (float)z - centre.y;
      float q2 = dx * dx + dz * dz;
      if (q2 >= R2) continue;
      float delta = f_sqrt(q2) - r;
      float tr = delta * 2.0f / 3.0f;
      float t = 1.0f - tr * tr;
      float& cell = heights[hmap_index(x, z)];
      if (q2 < r2) {
        float v = h - k * f_sqrt(r2 - q2);
        if (q2 > innerBand) v += t * (rim - v);
        if (v < cell) cell = v;
      } else {
        float w = h - k * delta;
        if (q2 < outerBand) w += t * (rim - w);
        float f = 1.0f - delta / r;
        if (w < cell) cell = cell + (w - cell) * (f * f);
      }
    }
}

}  // namespace HeightmapData
