/*
 * Checks placeHouse(), which stamps a castle or one of three small houses into a height array and
 * marks the covered cells in the world's surface array. Heights belong to cell corners, so a
 * footprint of 18 by 18 cells touches 19 by 19 corners. Tests prepare flat or uneven land, place
 * one house around a centre and compare corners and cells with the template's digits and letters.
 * The height array is passed in, but the surface is the shared global.
 */
#include "world/houses.h"

#include <gtest/gtest.h>

#include "tests/world/genFixture.h"

using namespace HeightmapData;

namespace {

// seeded_world() has to come first, as it resets the heights that the loop then fills.
void flat_world(float h) {
  seeded_world();
  for (float& v : hmap) v = h;
}

// The ground type is the low four bits of the flags; the bits above are masked off so that tile
// and orientation do not matter.
bool is_house_cell(int i) { return (surface[i].flags & 15u) == (unsigned)GT_HOUSE; }

}  // namespace

TEST(PlaceHouse, CastleOnFlatLandRaisesTowersAndWallsAboveTheBase) {
  flat_world(2.0f);
  uint64_t seed = game_rnd_seed;
  placeHouse(100, 100, -1, hmap, false);
  // Placing a house draws no random numbers, so it does not shift what later generation steps
  // produce.
  EXPECT_EQ(game_rnd_seed, seed);
  const int x0 = 100 - 9, z0 = 100 - 9;
  struct Case {
    int j, i;  // corner column and row within the footprint
    float h;
  };
  // A digit raises its corner by 0.75 per unit above the base of 2: digit 8 gives 2 + 6 = 8 and
  // digit 6 gives 2 + 4.5 = 6.5.
  const Case cases[] = {
      {1, 17, 8.0f},   // a tower (digit 8), text row 1
      {2, 16, 8.75f},  // a tower's centre (digit 9)
      {4, 16, 6.5f},   // wall (digit 6)
      {6, 16, 5.0f},   // wall (digit 4)
      {9, 9, 8.75f},   // the keep's centre
      {9, 6, 2.0f},    // courtyard (digit 0)
  };
  for (const Case& c : cases) EXPECT_EQ(hmap[hmap_index(x0 + c.j, z0 + c.i)], c.h) << c.j << "," << c.i;
  // The outermost corners on all four sides stay at the base height, so the castle meets the land
  // around it without a step.
  for (int k = 0; k <= 18; k++) {
    EXPECT_EQ(hmap[hmap_index(x0 + k, z0)], 2.0f);
    EXPECT_EQ(hmap[hmap_index(x0 + k, z0 + 18)], 2.0f);
    EXPECT_EQ(hmap[hmap_index(x0, z0 + k)], 2.0f);
    EXPECT_EQ(hmap[hmap_index(x0 + 18, z0 + k)], 2.0f);
  }
}

TEST(PlaceHouse, CellsTakeTileAndOrientationAndKeepTheirColour) {
  flat_world(0.0f);
  for (int i = 0; i < HMAP_CELLS; i++) surface[i] = Surface{0xFF112233u, 0xFF445566u, 0x31u};  // rock with grass
  WorldCopy before;
  placeHouse(100, 100, -1, hmap, false);
  // Text rows run against z: row 0 is the cell row z0 + 17 and row 1 is z0 + 16.
  const int x0 = 91, z0 = 91;
  // Text row 1, column 3 of the castle: tile 'r' (17), orientation '7'.
  const Surface& s = surface[hmap_index(x0 + 3, z0 + 16)];
  // The flags are replaced as a whole, not merged: the old rock and grass bits in the low byte are
  // gone.
  EXPECT_EQ(s.flags, (17u << 11) | (7u << 8));
  EXPECT_EQ(s.color, 0xFF112233u);
  EXPECT_EQ(s.topColor, 0u);
  // Text row 0, column 4 is '.': nothing placed.
  EXPECT_TRUE(before.sameSurface(hmap_index(x0 + 4, z0 + 17)));
}

TEST(PlaceHouse, VariantsPickTheSmallHousesModuloThree) {
  struct Case {
    int variant, width, depth;
  };
  // Negative variants other than the castle's -1 go by the size of their remainder: -2 and INT_MIN
  // both leave 2 and give the 10 by 4 house. A modulo that rounds down would give 1 for both.
  const Case cases[] = {{0, 4, 4}, {3, 4, 4}, {6, 4, 4}, {1, 4, 10}, {2, 10, 4}, {-2, 10, 4}, {INT_MIN, 10, 4}};
  for (const Case& c : cases) {
    flat_world(0.0f);
    placeHouse(128, 128, c.variant, hmap, false);
    // The bounds start inverted, so the first house cell found sets all four. Count and bounds
    // together prove a filled rectangle without gaps.
    int x0 = 999, x1 = -1, z0 = 999, z1 = -1, count = 0;
    for (int z = 0; z < 256; z++)
      for (int x = 0; x < 256; x++)
        if (is_house_cell(hmap_index(x, z))) {
          x0 = min(x0, x), x1 = max(x1, x), z0 = min(z0, z), z1 = max(z1, z);
          count++;
        }
    EXPECT_EQ(count, c.width * c.depth) << c.variant;
    EXPECT_EQ(x1 - x0 + 1, c.width) << c.variant;
    EXPECT_EQ(z1 - z0 + 1, c.depth) << c.variant;
    // A width of 4 around 128 covers cells 126 to 129, so the extra cell of an even width lies on
    // the low side.
    EXPECT_EQ(x0, 128 - c.width / 2) << c.variant;
    EXPECT_EQ(z0, 128 - c.depth / 2) << c.variant;
  }
}

TEST(PlaceHouse, CastleAtTheOriginWrapsAcrossBothEdges) {
  seeded_world();
  // Uneven land, so equal heights on the castle's outer ring can only come from the levelling to
  // one base.
  for (int i = 0; i < HMAP_CELLS; i++) hmap[i] = (float)(i % 7);
  WorldCopy before;
  placeHouse(0, 0, -1, hmap, false);
  // Corners 247..255 and 0..9 in both directions; the ring of digit 0 sits at the base.
  EXPECT_EQ(hmap[hmap_index(247, 247)], hmap[hmap_index(9, 9)]);
  EXPECT_EQ(hmap[hmap_index(247, 3)], hmap[hmap_index(9, 250)]);
  // Corners 10 and 246 are the first ones outside the footprint on either side and must keep their
  // old heights.
  EXPECT_EQ(hmap[hmap_index(10, 10)], before.hmap[hmap_index(10, 10)]);
  EXPECT_EQ(hmap[hmap_index(246, 0)], before.hmap[hmap_index(246, 0)]);
  EXPECT_TRUE(is_house_cell(hmap_index(247, 247)));
  EXPECT_TRUE(is_house_cell(hmap_index(8, 8)));
  // Corner 9 belongs to the footprint but cell 9 does not, because the last cell, 8, ends at
  // corner 9.
  EXPECT_FALSE(is_house_cell(hmap_index(9, 8)));
  EXPECT_FALSE(is_house_cell(hmap_index(246, 247)));
}

TEST(PlaceHouse, SubtractKeepsTheMeanCornerHeight) {
  for (int variant : {-1, 0, 1, 2}) {
    flat_world(3.0f);
    placeHouse(60, 70, variant, hmap, true);
    double sum = 0.0;
    for (int z = 0; z < 256; z++)
      for (int x = 0; x < 256; x++) {
        float h = hmap[hmap_index(x, z)];
        // Corners still at 3 add nothing to the sum, so the whole map can be scanned without
        // knowing the footprint.
        if (h != 3.0f) sum += h - 3.0f;
      }
    // The footprint's corners moved by the template minus its mean: they sum to 0.
    EXPECT_NEAR(sum, 0.0, 1e-3) << variant;
  }
}

TEST(PlaceHouse, OnlyTheGivenHeightsChangeButTheWorldsSurfaceIsMarked) {
  flat_world(1.0f);
  // Static, so it starts zeroed and its 256 KB stay off the stack.
  static float other[HMAP_CELLS];
  placeHouse(50, 50, 0, other, false);
  for (float h : hmap) ASSERT_EQ(h, 1.0f);
  // Digit 8 on the base of the given array, which is 0. Had the base come from hmap, the result
  // would be 7 instead of 6.
  EXPECT_EQ(other[hmap_index(49, 49)], 0.75f * 8.0f);
  EXPECT_TRUE(is_house_cell(hmap_index(50, 50)));
}
