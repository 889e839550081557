/*
 * Checks how genFault() moves heights and which cells it paints. Each test starts from
 * seeded_world(), which leaves the heights at zero and the colours grey, so whatever differs
 * afterwards came from the fault. Ramps of known colours then show which cells counted as cliff
 * and which ramp entry they read.
 */
#include "world/faults.h"

#include <gtest/gtest.h>

#include "scripting/ramps.h"
#include "tests/world/genFixture.h"

using namespace HeightmapData;

namespace {

// The first entry can differ from the rest, so a test can tell a lookup at the ramp's start from
// one further along.
ColorRamp solid_ramp(vec4f first, vec4f rest) {
  ColorRamp r;
  for (vec4f& e : r.entries) e = rest;
  r.entries[0] = first;
  return r;
}

}  // namespace

TEST(GenFault, DrawsExactlyOneNumber) {
  seeded_world();
  uint64_t seed = game_rnd_seed;
  genFault(Point2(30.0f, 200.0f), Point2(1.0f, 2.0f), 8.0f, 0.75f, 24.0f, nullptr, GT_NONE, 255, hmap);
  EXPECT_EQ(draws_between(seed, game_rnd_seed, 10), 1);
}

TEST(GenFault, ZeroDirectionMovesTheWholeMapByOneValueWithinTheCaps) {
  seeded_world();
  const float height = 8.0f, shift = 0.5f;
  genFault(Point2(10.0f, 10.0f), Point2(0.0f, 0.0f), height, shift, 24.0f, nullptr, GT_NONE, 255, hmap);
  // Here o is (0.5 - 0.75) * 8 = -2, so the shared height must lie between -4 and 4.
  const float o = (shift - 0.75f) * height;
  EXPECT_GE(hmap[0], o - 0.25f * height);
  EXPECT_LE(hmap[0], o + 0.75f * height);
  for (float h : hmap) ASSERT_EQ(h, hmap[0]);
}

TEST(GenFault, OnlyCliffCellsTakeTheRampColourAndGroundType) {
  seeded_world();
  // Every entry is the same red, so a cliff cell gets 0xFFFF0000 wherever it falls on the ramp.
  ColorRamp ramp = solid_ramp(vec4f(1.0f, 0.0f, 0.0f, 1.0f), vec4f(1.0f, 0.0f, 0.0f, 1.0f));
  genFault(Point2(128.0f, 128.0f), Point2(1.0f, 0.3f), 6.0f, 0.75f, 20.0f, &ramp, GT_SAND, 255, hmap);
  // A shift of 0.75 makes the offset used in the test above zero, which leaves caps of 4.5 and
  // -1.5.
  const float top = 0.75f * 6.0f, bottom = -0.25f * 6.0f;
  int cliff = 0, untouched = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    bool recoloured = surface[i].color == 0xFFFF0000u;
    bool retyped = (surface[i].flags & 15u) == (unsigned)GT_SAND;
    ASSERT_EQ(recoloured, retyped) << i;
    if (hmap[i] == 0.0f) {  // outside the ellipse
      ASSERT_FALSE(recoloured) << i;
      untouched++;
    }
    if (recoloured) {
      // A cliff value lies strictly between the caps scaled by the falloff,
      // so it never sits at the extreme levels.
      ASSERT_GT(hmap[i], bottom);
      ASSERT_LT(hmap[i], top);
      cliff++;
    }
  }
  EXPECT_GT(cliff, 50);
  EXPECT_GT(untouched, 10000);
}

TEST(GenFault, ZeroHeightCliffReadsTheRampsFirstEntry) {
  seeded_world();
  // No noise and an axis direction: the column through pos has e = 0 exactly,
  // a cliff of zero width, where the ramp position is 0/0.
  ColorRamp ramp = solid_ramp(vec4f(0.0f, 1.0f, 0.0f, 1.0f), vec4f(1.0f, 0.0f, 0.0f, 1.0f));
  genFault(Point2(100.0f, 100.0f), Point2(1.0f, 0.0f), 0.0f, 0.75f, 0.0f, &ramp, GT_SOIL, 255, hmap);
  // Green can only come from entry 0; red would mean a later entry, and grey that the cell was not
  // treated as cliff.
  EXPECT_EQ(surface[hmap_index(100, 100)].color, 0xFF00FF00u);
  EXPECT_EQ(surface[hmap_index(100, 150)].color, 0xFF00FF00u);
  // One column further on, the cell is off the zero-width cliff and keeps the grey of the reset.
  EXPECT_EQ(surface[hmap_index(101, 100)].color, 0xFF808080u);
  for (float h : hmap) ASSERT_EQ(h, 0.0f);
}

TEST(GenFault, ColoursGoToTheWorldWhateverHeightsArePassed) {
  seeded_world();
  // Static storage starts at zero, like the reset heights, and keeps an array of this size off the
  // stack.
  static float other[HMAP_CELLS];
  ColorRamp ramp = solid_ramp(vec4f(0.0f, 0.0f, 1.0f, 1.0f), vec4f(0.0f, 0.0f, 1.0f, 1.0f));
  genFault(Point2(128.0f, 128.0f), Point2(0.0f, 1.0f), 6.0f, 0.75f, 20.0f, &ramp, GT_NONE, 255, other);
  int recoloured = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    // The heights went to the other array, so the world's own must stay zero while its surface is
    // painted.
    ASSERT_EQ(hmap[i], 0.0f);
    recoloured += surface[i].color == 0xFF0000FFu;
  }
  EXPECT_GT(recoloured, 50);
}
