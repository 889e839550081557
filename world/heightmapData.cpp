/*
 * Holds the storage of the world grid and the operations that sweep all of it: emptying it,
 * measuring and centring the height range, and raising the water.
 */
#include "world/heightmapData.h"

namespace HeightmapData {

alignas(16) float hmap[HMAP_CELLS];
alignas(16) float target_hmap[HMAP_CELLS];
alignas(16) Water water[HMAP_SIZE][HMAP_SIZE];
alignas(16) Water tmpw[HMAP_SIZE][HMAP_SIZE];
alignas(16) Surface surface[HMAP_CELLS];

void reset() {
  for (int i = 0; i < HMAP_CELLS; i++) {
    hmap[i] = 0.0f;
    target_hmap[i] = 0.0f;
    surface[i] = Surface{0xFF808080u, 0u, (unsigned)GT_ROCK};
  }
  for (auto& row : water)
    for (Water& w : row) w = Water{0.0f, 0.0f, 0.0f, 0.0f};
}

// A plain scan in index order: among equal values the first one found stays.
void calcHtRange(float& min, float& max) {
  min = max = hmap[0];
  for (int i = 1; i < HMAP_CELLS; i++) {
    float v = hmap[i];
    // With min <= max throughout, a value below min cannot also exceed max, so one branch is
    // enough.
    if (v < min)
      min = v;
    else if (v > max)
      max = v;
  }
}

// Heights from 10 to 30 shift by -20 to span -10 to 10, and 10 is returned.
float recenterHt() {
  float lo, hi;
  calcHtRange(lo, hi);
  float offset = -((lo + hi) / 2.0f);
  for (float& h : hmap) h += offset;
  return (hi - lo) / 2.0f;
}

void addWater(float amount) {
  for (auto& row : water)
    for (Water& w : row) w.depth += amount;
}

}  // namespace HeightmapData
