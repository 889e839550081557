/*
 * Checks the world's shared height, target, surface and water arrays: record layout, index
 * wrapping, reset, range search, recentring and water raising. The arrays are globals that outlive
 * a test, so a test that reads their contents calls reset() first. The reset test writes junk
 * beforehand, since arrays that were already empty would prove nothing.
 */
#include "world/heightmapData.h"

#include <gtest/gtest.h>

#include "foundation/rnd.h"

using namespace HeightmapData;

namespace {

void fill_world_with_junk() {
  // The fixed seed gives the same junk on each run, so a failure can be repeated.
  game_rnd_seed = 777;
  for (int i = 0; i < HMAP_CELLS; i++) {
    hmap[i] = rnd_between(-50.0f, 50.0f);
    target_hmap[i] = rnd_between(-50.0f, 50.0f);
    surface[i] = Surface{rnd_u32(), rnd_u32(), rnd_u32()};
    // The high bits of i are the row z and the low eight bits the column x: i = 515 is
    // water[2][3].
    water[i >> 8][i & 255] = Water{rnd_frac(), rnd_sfrac(), rnd_sfrac(), rnd_frac()};
    // Known constants instead of random values, so the reset test can check that this array came
    // through unchanged.
    tmpw[i >> 8][i & 255] = Water{1.0f, 2.0f, 3.0f, 0.5f};
  }
}

}  // namespace

TEST(HeightmapData, RecordLayoutIsFixed) {
  EXPECT_EQ(offsetof(Water, depth), 0u);
  EXPECT_EQ(offsetof(Water, flowX), 4u);
  EXPECT_EQ(offsetof(Water, flowZ), 8u);
  EXPECT_EQ(offsetof(Water, foam), 12u);
  EXPECT_EQ(offsetof(Surface, color), 0u);
  EXPECT_EQ(offsetof(Surface, topColor), 4u);
  EXPECT_EQ(offsetof(Surface, flags), 8u);
  for (const void* p :
       {(const void*)hmap, (const void*)target_hmap, (const void*)water, (const void*)tmpw, (const void*)surface})
    EXPECT_EQ((uintptr_t)p % 16, 0u);
}

TEST(HeightmapData, IndexWrapsEveryCoordinate) {
  struct Case {
    int x, z, index;
  };
  // The last case wraps both ways: -257 becomes column 255 and 513 becomes row 1, which gives 1 *
  // 256 + 255 = 511.
  const Case cases[] = {
      {0, 0, 0}, {-1, 0, 255}, {256, 0, 0}, {0, -1, 255 * 256}, {3, 2, 2 * 256 + 3}, {-257, 513, 256 + 255},
  };
  for (const Case& c : cases) EXPECT_EQ(hmap_index(c.x, c.z), c.index) << c.x << "," << c.z;
}

TEST(HeightmapData, ResetEmptiesEverythingButTheWaterSnapshot) {
  fill_world_with_junk();
  reset();
  for (int i = 0; i < HMAP_CELLS; i++) {
    ASSERT_EQ(hmap[i], 0.0f);
    ASSERT_EQ(target_hmap[i], 0.0f);
    ASSERT_EQ(surface[i].color, 0xFF808080u);
    ASSERT_EQ(surface[i].topColor, 0u);
    ASSERT_EQ(surface[i].flags, 1u);
    const Water& w = water[i >> 8][i & 255];
    ASSERT_TRUE(w.depth == 0.0f && w.flowX == 0.0f && w.flowZ == 0.0f && w.foam == 0.0f);
    const Water& t = tmpw[i >> 8][i & 255];
    ASSERT_TRUE(t.depth == 1.0f && t.flowX == 2.0f && t.flowZ == 3.0f && t.foam == 0.5f);
  }
}

TEST(HeightmapData, HeightRangeFindsLowestAndHighest) {
  reset();
  hmap[hmap_index(17, 200)] = -3.5f;
  hmap[hmap_index(255, 255)] = 9.25f;
  float lo = 1.0f, hi = -1.0f;
  calcHtRange(lo, hi);
  EXPECT_EQ(lo, -3.5f);
  EXPECT_EQ(hi, 9.25f);

  // The first cell seeds both ends.
  hmap[0] = 20.0f;
  calcHtRange(lo, hi);
  EXPECT_EQ(lo, -3.5f);
  EXPECT_EQ(hi, 20.0f);
}

TEST(HeightmapData, RecenterCentresTheRangeOnZero) {
  struct Case {
    float lo, hi, half;
  };
  // For -2 and 6 the middle is 2, so the cells move to -4 and 4 and the returned half range is 4.
  const Case cases[] = {{0.0f, 0.0f, 0.0f}, {-2.0f, 6.0f, 4.0f}, {10.0f, 11.0f, 0.5f}};
  for (const Case& c : cases) {
    reset();
    for (int i = 0; i < HMAP_CELLS; i++) hmap[i] = (i & 1) ? c.hi : c.lo;
    target_hmap[5] = 42.0f;
    EXPECT_EQ(recenterHt(), c.half);
    float lo, hi;
    calcHtRange(lo, hi);
    EXPECT_EQ(lo, -c.half);
    EXPECT_EQ(hi, c.half);
    EXPECT_EQ(target_hmap[5], 42.0f);  // the target is not moved
  }
}

TEST(HeightmapData, AddWaterChangesOnlyDepthsAndDoesNotClamp) {
  reset();
  water[3][4].flowX = 0.25f;
  addWater(1.0f);
  // 0 + 1 - 1.5 leaves -0.5 in each cell; a clamp at zero would leave 0.
  addWater(-1.5f);
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(water[i >> 8][i & 255].depth, -0.5f);
  EXPECT_EQ(water[3][4].flowX, 0.25f);
}
