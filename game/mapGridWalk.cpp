#include "game/mapGridWalk.h"

#include "foundation/debug.h"
#include "foundation/rnd.h"

void walk_map_grid(int level, IWalkMapGrid& visitor) {
  if (level > 8) level = 8;
  if (level >= 0) {
    const int s = 1 << level;
    for (int z = 0; z < 256; z += s)
      for (int x = 0; x < 256; x += s) visitor.on_map_grid_walk((float)x, (float)z, (float)s);
    return;
  }
  // Finer levels grow fourfold per step; past the limit a walk would not end
  // in any useful time and the cell count would overflow.
  if (level < MAP_GRID_MIN_LEVEL) {
    debug("walk_map_grid: level %d is finer than %d, nothing walked", level, MAP_GRID_MIN_LEVEL);
    return;
  }
  const int k = 1 << -level;
  const int n = 256 * k;
  const float e = 1.0f / (float)k;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) visitor.on_map_grid_walk((float)j * e, (float)i * e, e);
}

void GenMapCellPoints::on_map_grid_walk(float x, float z, float size) {
  for (int i = 0; i < count; i++) {
    // Each draw's 32 bits scaled exactly; the point is rounded to float once.
    long double r1 = (long double)rnd_u32() * 0x1p-32L;
    long double r2 = (long double)rnd_u32() * 0x1p-32L;
    sink->addPoint((float)((long double)x + (long double)size * r1), (float)((long double)z + (long double)size * r2));
  }
}
