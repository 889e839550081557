#include "world/craters.h"

#include <gtest/gtest.h>

#include "tests/world/genFixture.h"

using namespace HeightmapData;

TEST(GenCrater, OnFlatLandOnlyLowersAndLeavesTwiceTheRadiusAlone) {
  seeded_world();
  uint64_t seed = game_rnd_seed;
  genCrater(Point2(100.0f, 60.0f), 10.0f, 0.5f, hmap);
  EXPECT_EQ(game_rnd_seed, seed);               // no draws
  EXPECT_EQ(hmap[hmap_index(100, 60)], -5.0f);  // the bowl's depth k * r at the centre
  int lowered = 0;
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      float h = hmap[hmap_index(x, z)];
      ASSERT_LE(h, 0.0f);
      float dx = (float)(x - 100), dz = (float)(z - 60);
      if (dx * dx + dz * dz >= 400.0f) {
        ASSERT_EQ(h, 0.0f) << x << "," << z;
      }
      lowered += h < 0.0f;
    }
  EXPECT_GT(lowered, 300);  // the disc alone holds about 314 cells
}

TEST(GenCrater, NonPositiveRadiusChangesNothing) {
  for (float r : {0.0f, -4.0f, NAN}) {
    seeded_world();
    genCrater(Point2(50.0f, 50.0f), r, 1.0f, hmap);
    for (float h : hmap) ASSERT_EQ(h, 0.0f) << "r=" << r;
  }
}

TEST(GenCrater, DigsAcrossTheMapEdge) {
  seeded_world();
  genCrater(Point2(1.0f, 1.0f), 5.0f, 1.0f, hmap);
  EXPECT_LT(hmap[hmap_index(254, 254)], 0.0f);
  EXPECT_LT(hmap[hmap_index(1, 253)], 0.0f);
  EXPECT_EQ(hmap[hmap_index(1, 240)], 0.0f);
}

TEST(GenCrater, DiscWithoutACellCentreUsesTheNearestCellAsItsLevel) {
  seeded_world();
  for (float& h : hmap) h = 100.0f;
  hmap[hmap_index(10, 20)] = 10.0f;
  // Every cell centre lies 0.707 from (10.5, 20.5), outside the radius 0.6;
  // the nearest cell (ties go to even) sets the level, so the neighbours
  // are pulled down toward 10 rather than staying near 100.
  genCrater(Point2(10.5f, 20.5f), 0.6f, 1.0f, hmap);
  EXPECT_LT(hmap[hmap_index(11, 21)], 50.0f);
  EXPECT_LT(hmap[hmap_index(10, 20)], 10.0f);
}

TEST(GenCrater, RadiiPastHalfTheMapActAsHalfTheMap) {
  seeded_world();
  genCrater(Point2(30.0f, 40.0f), 128.0f, 0.1f, hmap);
  WorldCopy half;
  seeded_world();
  genCrater(Point2(30.0f, 40.0f), 1.0e7f, 0.1f, hmap);
  EXPECT_EQ(memcmp(half.hmap, hmap, sizeof(hmap)), 0);
}
