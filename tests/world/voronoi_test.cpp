/*
 * Checks the searches for feature points on a wrapping lattice and the two generators that shape
 * hmap from such points. A lattice cell's coordinates are wrapped with a mask, hashed through
 * noise_perm and used to pick a jitter pair from noise_points, while its id packs the wrapped row
 * above the wrapped column. The searches take the base-two logarithm of the lattice size, while
 * the generators take the size itself. Tables, heights and seed are globals, which seeded_world
 * puts into a known state.
 */
#include "world/voronoi.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/world/genFixture.h"

using namespace HeightmapData;

namespace {

// Every lattice cell's feature point at (a + 0.25, b + 0.5): from (0.75, 0.5)
// the points to the left and right are equally near.
struct FixedJitter : testing::Test {
  void SetUp() override {
    seeded_world();
    // The pairs are stored as x, y. Filling all 256 makes the outcome independent of which pair
    // the permutation picks.
    for (int k = 0; k < 256; k++) {
      noise_points[2 * k] = 0.25f;
      noise_points[2 * k + 1] = 0.5f;
    }
  }
  void TearDown() override { seeded_world(); }
};

// With mask 3, cell (-1, -1) wraps to (3, 3) and gets the id 0x30003.
int id_of(int a, int b, int mask) { return ((b & mask) << 16) | (a & mask); }

// The height table the generators draw, replayed from the same seed.
struct ReplayedHeights {
  float h[256];
  // Must be given the seed as it was just before the generator ran. The global seed is borrowed
  // for the replay and then put back, so building this object does not disturb later draws.
  ReplayedHeights(uint64_t seed, float hmin, float hmax) {
    uint64_t saved = game_rnd_seed;
    game_rnd_seed = seed;
    for (float& v : h) v = hmin + (hmax - hmin) * rnd_frac();
    game_rnd_seed = saved;
  }
  float of(int id) const { return h[noise_perm[(id & 255) + noise_perm[(id >> 16) & 255]]]; }
};

}  // namespace

TEST_F(FixedJitter, AllNineListsRowsOuterColumnsInnerRelativeToThePosition) {
  Point2 p[9];
  int ids[9];
  tiled_voronoi_noise2_all9(0.75f, 0.5f, 2, p, ids);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) {
      // Level 2 means 4 x 4 cells. The position is in cell (0, 0), whose point at 0.25 lies 0.25 -
      // 0.75 = -0.5 away; the columns beside it differ by 1.
      EXPECT_EQ(p[3 * r + c].x, (float)(c - 1) - 0.5f);
      EXPECT_EQ(p[3 * r + c].y, (float)(r - 1));
      EXPECT_EQ(ids[3 * r + c], id_of(c - 1, r - 1, 3));
    }
  tiled_voronoi_noise2_all9(0.75f, 0.5f, 2, nullptr, nullptr);  // null outputs are skipped
}

TEST_F(FixedJitter, NearFourSortsByDistanceAndKeepsCandidateOrderOnTies) {
  float d[4];
  int ids[4];
  Point2 p[4];
  tiled_voronoi_noise2_near4(0.75f, 0.5f, 2, d, ids, p);
  // Distances are squared: 0.5^2 = 0.25, and one row away 0.25 + 1 = 1.25. Four points tie at
  // 1.25, and the two from row -1 win because that row is visited first.
  const float expectedD[4] = {0.25f, 0.25f, 1.25f, 1.25f};
  const int expectedIds[4] = {id_of(0, 0, 3), id_of(1, 0, 3), id_of(0, -1, 3), id_of(1, -1, 3)};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(d[i], expectedD[i]) << i;
    EXPECT_EQ(ids[i], expectedIds[i]) << i;
  }
  EXPECT_EQ(p[0].x, -0.5f);
  EXPECT_EQ(p[1].x, 0.5f);
}

TEST(Voronoi, TileOneRepeatsOnePointInAllNineCells) {
  seeded_world();
  Point2 p[9];
  int ids[9];
  // Level 0 leaves a single cell and a mask of 0, so all nine entries are the same point shifted
  // by whole units.
  tiled_voronoi_noise2_all9(0.3f, 0.6f, 0, p, ids);
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(ids[i], 0);
    EXPECT_FLOAT_EQ(p[i].x - p[4].x, (float)(i % 3 - 1));
    EXPECT_FLOAT_EQ(p[i].y - p[4].y, (float)(i / 3 - 1));
  }
}

TEST(Voronoi, NearFourFindsTheNearestFeaturePointOfTheWholeLattice) {
  seeded_world(99);
  const int level = 3, tiles = 8;
  for (float y = 0.05f; y < 8.0f; y += 0.37f)
    for (float x = 0.1f; x < 8.0f; x += 0.41f) {
      float best = 1e30f;
      // Searches one ring beyond the 8 x 8 cells, since near an edge the closest point may belong
      // to a wrapped neighbour.
      for (int b = -1; b <= tiles; b++)
        for (int a = -1; a <= tiles; a++) {
          int k = noise_perm[(a & 7) + noise_perm[b & 7]];
          float dx = (float)a + noise_points[2 * k] - x, dy = (float)b + noise_points[2 * k + 1] - y;
          best = min(best, dx * dx + dy * dy);
        }
      float d[4];
      tiled_voronoi_noise2_near4(x, y, level, d, nullptr, nullptr);
      // Exact equality holds only while both sides compute the distance with the same float
      // operations.
      ASSERT_EQ(d[0], best) << x << "," << y;
      ASSERT_TRUE(d[0] <= d[1] && d[1] <= d[2] && d[2] <= d[3]);
    }
}

TEST(Voronoi, SearchesSurviveNaNAndHugePositions) {
  float d[4];
  int ids[4];
  for (float v : {NAN, 3.0e9f, -3.0e9f, INFINITY}) {
    SCOPED_TRACE(v);
    tiled_voronoi_noise2_near4(v, 1.0f, 4, d, ids, nullptr);
    for (int k = 0; k < 4; k++) {
      // Cells of the 16 x 16 lattice, whatever the position; no distance is NaN.
      EXPECT_LE((unsigned)ids[k] & 0xFFFFu, 15u) << k;
      EXPECT_LE((unsigned)ids[k] >> 16, 15u) << k;
      EXPECT_GE(d[k], 0.0f) << k;
    }
  }
}

TEST(VoronoiHills, EveryCallDrawsTheHeightTableOnly) {
  struct Case {
    void (*call)();
  };
  const Case cases[] = {
      {[] { addVoronoiHills(8, 0.0f, 5.0f, 0.8f); }},
      {[] { genVoronoiFaults(8, 0.0f, 5.0f, 0.5f, 2, 3, 1.5f); }},
  };
  for (const Case& c : cases) {
    seeded_world();
    uint64_t seed = game_rnd_seed;
    c.call();
    // Anything drawn after these calls depends on this count, so an extra draw would change the
    // rest of a world made from the same seed.
    EXPECT_EQ(draws_between(seed, game_rnd_seed, 1000), 256);
  }
}

TEST(VoronoiHills, ZeroRadiusAddsNothingAndNegativeRadiusActsAsPositive) {
  seeded_world();
  addVoronoiHills(4, 1.0f, 5.0f, 0.0f);
  for (float h : hmap) ASSERT_EQ(h, 0.0f);
  seeded_world();
  addVoronoiHills(4, 1.0f, 5.0f, 0.7f);
  WorldCopy positive;
  seeded_world();
  addVoronoiHills(4, 1.0f, 5.0f, -0.7f);
  EXPECT_EQ(memcmp(positive.hmap, hmap, sizeof(hmap)), 0);
  float highest = 0.0f;
  for (float h : hmap) highest = max(highest, h);
  EXPECT_GT(highest, 1.0f);
  EXPECT_LE(highest, 5.0f);
}

TEST(VoronoiFaults, WithoutWarpEachPlateauIsItsNearestFeaturePointsHeight) {
  seeded_world();
  // Taken after seeding and before the generator, which draws its height table first.
  const uint64_t seed = game_rnd_seed;
  const int tile = 4;
  // A huge width makes every band narrower than a cell: each cell takes A.
  genVoronoiFaults(tile, 0.0f, 10.0f, 0.0f, 2, 3, 1.0e6f);
  ReplayedHeights H(seed, 0.0f, 10.0f);
  for (int z = 0; z < 256; z += 3)
    for (int x = 0; x < 256; x += 5) {
      int ids[4];
      // The search level 2 matches tile = 4. Map positions are scaled to lattice units, so x = 64
      // becomes 1.0.
      tiled_voronoi_noise2_near4((float)x * tile / 256.0f, (float)z * tile / 256.0f, 2, nullptr, ids, nullptr);
      ASSERT_EQ(hmap[hmap_index(x, z)], H.of(ids[0])) << x << "," << z;
    }
}

TEST(VoronoiFaults, EqualPlateauHeightsKeepTheBandFinite) {
  seeded_world();
  genVoronoiFaults(8, 3.0f, 3.0f, 0.5f, 2, 2, 1.5f);
  // Equal heights leave a difference of 0 between plateaus. A NaN in the band would fail here,
  // since it equals nothing.
  for (float h : hmap) ASSERT_EQ(h, 3.0f);
}

TEST(VoronoiDeathTest, NonPowerOfTwoTilesAssert) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // 0 passes the bit test and is caught only by tile > 0, while 3 and 12 are positive and fail the
  // bit test: 12 & 11 = 8.
  for (int tile : {0, 3, 12, -4, INT_MIN}) {
    EXPECT_EXIT(addVoronoiHills(tile, 0.0f, 1.0f, 1.0f), testing::ExitedWithCode(100),
                "hmGen\\([0-9]+\\): failed ASSERT\\(\\(tile&\\(tile-1\\)\\)==0 && tile>0\\)");
    EXPECT_EXIT(genVoronoiFaults(tile, 0.0f, 1.0f, 0.5f, 2, 1, 1.0f), testing::ExitedWithCode(100),
                "failed ASSERT\\(\\(tile&\\(tile-1\\)\\)==0 && tile>0\\)");
  }
}
