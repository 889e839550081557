#include <cfloat>

#include "world/heightmapData.h"

// The exact maximum of the bilinear surface over a square: the maximum of a
// bilinear patch lies on a corner, on a grid line crossing an edge, or on a
// grid sample inside, so those are all that is visited.

namespace HeightmapData {

namespace {

struct SurfaceSampler {
  bool withWater;

  float at(int x, int z) const {
    int i = hmap_index(x, z);
    float v = hmap[i];
    if (withWater) v = v + water[z & HMAP_MASK][x & HMAP_MASK].depth;
    return v;
  }
};

// A bound split into its true floor and the fraction above it.
struct GridBound {
  int i;
  float f;

  explicit GridBound(float v) : i(floor_to_int(v)), f(v - (float)i) {}
};

inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

vec4f calcSquareDepth(vec4f pos, float halfSize, bool withWater) {
  const SurfaceSampler s{withWater};
  const GridBound x0(pos.x - halfSize), x1(pos.x + halfSize);
  const GridBound z0(pos.z - halfSize), z1(pos.z + halfSize);

  float top = -FLT_MAX;
  auto take = [&top](float v) { top = max(top, v); };

  // The four corners, bilinear from the cells around each.
  auto corner = [&s](const GridBound& bx, const GridBound& bz) {
    float fx = bx.f, fz = bz.f;
    return s.at(bx.i, bz.i) * ((1.0f - fx) * (1.0f - fz)) + s.at(bx.i + 1, bz.i) * (fx * (1.0f - fz)) +
           s.at(bx.i, bz.i + 1) * ((1.0f - fx) * fz) + s.at(bx.i + 1, bz.i + 1) * (fx * fz);
  };
  take(corner(x0, z0));
  take(corner(x1, z0));
  take(corner(x0, z1));
  take(corner(x1, z1));

  // Grid columns crossing the edges z = z0 and z = z1.
  for (int i = x0.i + 1; i <= x1.i; i++) {
    take(lerp(s.at(i, z0.i), s.at(i, z0.i + 1), z0.f));
    take(lerp(s.at(i, z1.i), s.at(i, z1.i + 1), z1.f));
  }
  // Grid rows crossing the edges x = x0 and x = x1.
  for (int k = z0.i + 1; k <= z1.i; k++) {
    take(lerp(s.at(x0.i, k), s.at(x0.i + 1, k), x0.f));
    take(lerp(s.at(x1.i, k), s.at(x1.i + 1, k), x1.f));
  }
  // Grid samples strictly inside.
  for (int k = z0.i + 1; k <= z1.i; k++)
    for (int i = x0.i + 1; i <= x1.i; i++) take(s.at(i, k));

  return v_splat(top - pos.y);
}

}  // namespace HeightmapData
