#include <gtest/gtest.h>

#include "foundation/rnd.h"
#include "world/heightmapData.h"

using namespace HeightmapData;

namespace {

double surface_at(int x, int z, bool withWater) {
  double v = hmap[hmap_index(x, z)];
  if (withWater) v += water[z & 255][x & 255].depth;
  return v;
}

// The bilinear surface at any point, in double.
double bilinear(double x, double z, bool withWater) {
  double fx0 = std::floor(x), fz0 = std::floor(z);
  int i = (int)fx0, k = (int)fz0;
  double fx = x - fx0, fz = z - fz0;
  double a = surface_at(i, k, withWater) + (surface_at(i + 1, k, withWater) - surface_at(i, k, withWater)) * fx;
  double b =
      surface_at(i, k + 1, withWater) + (surface_at(i + 1, k + 1, withWater) - surface_at(i, k + 1, withWater)) * fx;
  return a + (b - a) * fz;
}

// The highest point over the square sampled every 1/64 of a unit; with
// bounds on that lattice it meets every corner, edge crossing and grid point.
double dense_max(float px, float pz, float half, bool withWater) {
  double x0 = px - half, x1 = px + half, z0 = pz - half, z1 = pz + half;
  if (x1 < x0) std::swap(x0, x1);
  if (z1 < z0) std::swap(z0, z1);
  double top = -1e300;
  for (double z = z0; z <= z1 + 1e-9; z += 1.0 / 64.0)
    for (double x = x0; x <= x1 + 1e-9; x += 1.0 / 64.0) top = std::max(top, bilinear(x, z, withWater));
  return top;
}

void random_land_and_water() {
  reset();
  game_rnd_seed = 31337;
  for (int i = 0; i < HMAP_CELLS; i++) {
    hmap[i] = rnd_between(0.0f, 4.0f);
    water[i >> 8][i & 255].depth = (rnd_u32() & 1) ? rnd_between(0.0f, 3.0f) : 0.0f;
  }
}

}  // namespace

TEST(SquareDepth, EqualsTheHighestPointOfTheBilinearSurface) {
  struct Case {
    float x, z, half;
  };
  const Case cases[] = {
      {100.25f, 50.5f, 10.0f},     // the main-menu camera's size
      {0.3125f, 0.296875f, 2.0f},  // across the low edges of the map
      {255.75f, 128.125f, 3.0f},   // across the high x edge
      {10.5f, 10.5f, 0.125f},      // inside one cell: only the corners count
      {5.0f, 7.0f, 2.0f},          // bounds on odd integers
      {-3.0f, 300.0f, 1.0f},       // coordinates outside the map wrap
      {40.5f, 40.5f, -0.25f},      // a negative half side: corners only
  };
  random_land_and_water();
  for (bool withWater : {false, true})
    for (const Case& c : cases) {
      const float posY = 1.5f;
      vec4f r = calcSquareDepth(vec4f(c.x, posY, c.z, 1.0f), c.half, withWater);
      double expected = dense_max(c.x, c.z, c.half, withWater) - posY;
      EXPECT_NEAR(r.x, expected, 1e-5) << c.x << "," << c.z << " half " << c.half << " water " << withWater;
      EXPECT_TRUE(r.x == r.y && r.x == r.z && r.x == r.w);
    }
}

TEST(SquareDepth, ReadsCellsAcrossTheMapEdge) {
  reset();
  hmap[hmap_index(255, 0)] = 7.0f;  // cell (-1, 0)
  hmap[hmap_index(2, 254)] = 9.0f;  // cell (2, -2), outside the square
  vec4f r = calcSquareDepth(vec4f(0.3f, 2.0f, 0.3f, 0.0f), 1.5f, false);
  EXPECT_EQ(r.x, 5.0f);
}

TEST(SquareDepth, WaterRaisesTheSurfaceOnlyWhenAsked) {
  reset();
  water[20][30].depth = 2.0f;
  EXPECT_EQ(calcSquareDepth(vec4f(30.0f, 0.0f, 20.0f, 0.0f), 1.0f, true).x, 2.0f);
  EXPECT_EQ(calcSquareDepth(vec4f(30.0f, 0.0f, 20.0f, 0.0f), 1.0f, false).x, 0.0f);
}
