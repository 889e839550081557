/*
 * Checks the host's HmapMask, a 256 by 256 grid of floats, from filling and reading through the
 * world and noise builders to the functions that apply a mask to heights or water depths. A mask
 * is built, compared cell by cell with known values or with a generator's own output, and then
 * applied to the shared arrays. Tests that use the world or random numbers call seeded_world()
 * first, and again before a second run that must match the first.
 */
#include "world/hmapMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scripting/ramps.h"
#include "tests/world/genFixture.h"
#include "world/genChecks.h"
#include "world/noiseGen.h"
#include "world/voronoi.h"

using namespace HeightmapData;

namespace {

// Each cell's value names its cell, so a wrong index shows.
HmapMask numbered_mask() {
  // The largest value, 255255, is still exact in a float, so the tests can compare with plain
  // equality.
  return HmapMask([](int x, int y) { return (float)x + 1000.0f * (float)y; });
}

// Fails if the call returns normally. Only WorldGenError is caught, so an exception of another
// type leaves the helper and fails the test too.
void expect_world_error(const std::function<void()>& call, const char* message) {
  try {
    call();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const WorldGenError& e) {
    EXPECT_STREQ(e.message, message);
  }
}

}  // namespace

TEST(HmapMask, StartsZeroedOrFilledAndWrapsEveryRead) {
  HmapMask zero;
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(zero.data[i], 0.0f);
  HmapMask half(0.5f);
  EXPECT_EQ(half.getraw(-1, 300), 0.5f);
  HmapMask n = numbered_mask();
  EXPECT_EQ(n.getraw(256, 0), 0.0f);
  // -1 wraps to column 255 and 300 to row 300 - 256 = 44, which makes 44255.
  EXPECT_EQ(n.getraw(-1, 300), 255.0f + 1000.0f * 44.0f);
}

// A function that keeps state, such as a counter or a random draw, gives a different mask if the
// order changes. Recording y * 256 + x must give 0, 1, 2 and so on, which also proves one call per
// cell.
TEST(HmapMask, FunctionIsCalledRowsOuterColumnsInner) {
  std::vector<int> order;
  HmapMask m([&](int x, int y) {
    order.push_back(y * 256 + x);
    return 0.0f;
  });
  ASSERT_EQ(order.size(), (size_t)HMAP_CELLS);
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(order[i], i);
}

TEST(HmapMask, GetInterpolatesAndEqualsGetrawAtIntegers) {
  seeded_world();
  HmapMask noise = HmapMask::fastNoise(3.0f, 0.6f);
  // Odd coordinates included: the floor is the true floor there.
  for (int y = -3; y < 260; y += 7)
    for (int x = -5; x < 262; x += 3) ASSERT_EQ(noise.get((float)x, (float)y), noise.getraw(x, y)) << x << "," << y;
  HmapMask n = numbered_mask();
  EXPECT_EQ(n.get(255.5f, 0.0f), 127.5f);  // halfway from column 255 back to 0
  // A quarter of the way from column 3 to 4 and half of the way from row 4 to 5 gives 3.25 + 4500.
  EXPECT_EQ(n.get(3.25f, 4.5f), 3.25f + 4500.0f);
}

TEST(HmapMask, CalcMinMaxSpansAllCells) {
  float lo, hi;
  HmapMask(2.5f).calcMinMax(lo, hi);
  EXPECT_EQ(lo, 2.5f);
  EXPECT_EQ(hi, 2.5f);
  numbered_mask().calcMinMax(lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 255.0f + 255000.0f);
}

TEST(HmapMask, WorldBuildersTakeASnapshot) {
  seeded_world();
  for (int i = 0; i < HMAP_CELLS; i++) {
    hmap[i] = (float)i;
    // Depths repeat every 13 cells while heights do not, so a water mask filled from the wrong
    // array cannot pass.
    water[i >> 8][i & 255].depth = (float)(i % 13);
  }
  HmapMask h = HmapMask::fromHeight(), w = HmapMask::fromWater();
  // Both masks exist by now; a mask that merely referred to the world would show these new values
  // in cell 5.
  hmap[5] = -1.0f;
  water[0][5].depth = -1.0f;
  for (int i = 0; i < HMAP_CELLS; i++) {
    ASSERT_EQ(h.data[i], (float)i);
    ASSERT_EQ(w.data[i], (float)(i % 13));
  }
}

TEST(HmapMask, SlopeIsOneOnFlatGroundAndFallsWithTheGradient) {
  seeded_world();
  // A level other than zero shows that differences between cells count and the height itself does
  // not.
  for (float& v : hmap) v = 7.0f;
  HmapMask flat = HmapMask::fromSlope();
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(flat.data[i], 1.0f);
  // A ramp along x only. Columns two apart differ by 1 and the Sobel weights 1, 2, 1 sum to 4,
  // which gives the size of the gradient used below.
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) hmap[hmap_index(x, z)] = 0.5f * (float)x;
  HmapMask tilted = HmapMask::fromSlope();
  // Sobel x of a 0.5 ramp is -4, so the normal is (-4, 8, 0) / sqrt(80).
  EXPECT_FLOAT_EQ(tilted.getraw(100, 50), 8.0f / sqrtf(80.0f));
  EXPECT_LT(tilted.getraw(0, 50), tilted.getraw(100, 50));  // the seam where 127.5 meets 0 is a cliff
}

// Runs each builder and its world generator from the same seed. The generators work on heights
// that seeded_world() left at zero, so what they add is the whole field and must equal the mask
// bit for bit.
TEST(HmapMask, NoiseAndVoronoiBuildersStoreWhatTheGeneratorsWouldAdd) {
  struct Case {
    const char* name;
    std::function<HmapMask()> build;
    std::function<void()> add;
  };
  const Case cases[] = {
      {"fastNoise", [] { return HmapMask::fastNoise(2.0f, 0.5f); }, [] { makeFastNoise(hmap, 2.0f, 0.5f); }},
      {"hills", [] { return HmapMask::fromVoronoiHills(8, 1.0f, 4.0f, 0.9f); },
       [] { addVoronoiHills(8, 1.0f, 4.0f, 0.9f); }},
      {"faults", [] { return HmapMask::fromVoronoiFaults(4, 0.0f, 6.0f, 0.4f, 2, 2, 1.5f); },
       [] { genVoronoiFaults(4, 0.0f, 6.0f, 0.4f, 2, 2, 1.5f); }},
  };
  for (const Case& c : cases) {
    seeded_world();
    HmapMask m = c.build();
    // Kept to prove that building a mask uses up as many random numbers as generating into the
    // world; otherwise later generation steps would differ between the two ways.
    uint64_t seedAfterMask = game_rnd_seed;
    seeded_world();
    c.add();
    EXPECT_EQ(game_rnd_seed, seedAfterMask) << c.name;
    EXPECT_EQ(memcmp(m.data, hmap, sizeof(hmap)), 0) << c.name;
  }
}

TEST(HmapMask, SimplexNoiseScalesByAmpAndReadsTheRampPerOctave) {
  seeded_world();
  HmapMask one = HmapMask::fromSimplexNoise(1.0f, 4, 3, nullptr, 0.5f);
  HmapMask two = HmapMask::fromSimplexNoise(2.0f, 4, 3, nullptr, 0.5f);
  // Doubling a float is exact, so the scaled mask can be compared without a tolerance.
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(two.data[i], 2.0f * one.data[i]);
  FloatRamp constant(0.25f);
  HmapMask ramped = HmapMask::fromSimplexNoise(1.0f, 4, 3, &constant, 0.5f);
  // With a constant ramp the noise value no longer matters and each octave gives 0.25 times its
  // weight. The weights 1, 0.5 and 0.25 sum to 0.4375 in the mask.
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(ramped.data[i], 0.25f + 0.25f * 0.5f + 0.25f * 0.25f);
}

TEST(HmapMask, BuildersRefuseTilesThatAreNoPowerOfTwoBeforeDrawing) {
  seeded_world();
  uint64_t seed = game_rnd_seed;
  // 0 has no bit set and would pass a bare tile & (tile - 1) test, so it needs a check of its own;
  // 3 and -8 fail the bit test.
  for (int tile : {0, 3, -8}) {
    expect_world_error([&] { HmapMask::fromSimplexNoise(1.0f, tile, 2, nullptr, 0.5f); },
                       "tile must be power of 2 in fromSimplexNoise()");
    expect_world_error([&] { HmapMask::fromVoronoiHills(tile, 0.0f, 1.0f, 1.0f); },
                       "tile must be power of 2 in fromVoronoiHills()");
    expect_world_error([&] { HmapMask::fromVoronoiFaults(tile, 0.0f, 1.0f, 0.5f, 2, 2, 1.0f); },
                       "tile must be power of 2 in fromVoronoiFaults()");
  }
  // The tile is checked before the first random draw, so a refused call leaves the random sequence
  // where it was.
  EXPECT_EQ(game_rnd_seed, seed);
}

TEST(ApplyMask, NeitherMaskNorFunctionIsAnError) {
  expect_world_error([] { apply_height_mask(nullptr, nullptr); }, "no mask and no func in apply_height_mask()");
  expect_world_error([] { apply_water_mask(nullptr, nullptr); }, "no mask and no func in apply_water_mask()");
}

TEST(ApplyMask, MaskAddsAndFunctionMapsHeights) {
  seeded_world();
  // Cell (3, 2) has index 515, and 515 & 7 is 3. Its height then goes 3, 2006, 4012 and -2009
  // through the three calls below.
  for (int i = 0; i < HMAP_CELLS; i++) hmap[i] = (float)(i & 7);
  HmapMask n = numbered_mask();
  apply_height_mask(&n, nullptr);
  EXPECT_EQ(hmap[hmap_index(3, 2)], 3.0f + 3.0f + 2000.0f);
  // Without a mask the function still gets a second argument, which is 0: 2006 * 2 + 0 = 4012.
  apply_height_mask(nullptr, [](float h, float m) { return h * 2.0f + m; });
  EXPECT_EQ(hmap[hmap_index(3, 2)], 2.0f * 2006.0f);
  apply_height_mask(&n, [](float h, float m) { return m - h; });
  EXPECT_EQ(hmap[hmap_index(3, 2)], 2003.0f - 4012.0f);
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(target_hmap[i], 0.0f);
}

TEST(ApplyMask, WaterMaskChangesOnlyDepths) {
  seeded_world();
  HmapMask n = numbered_mask();
  apply_water_mask(&n, [](float d, float m) { return d + m * 0.5f; });
  // Column 3 of row 2 holds 2003 in the mask, and half of that is added to a depth of 0.
  EXPECT_EQ(water[2][3].depth, 1001.5f);
  EXPECT_EQ(water[2][3].flowX, 0.0f);
  EXPECT_EQ(water[2][3].foam, 0.0f);
  for (float h : hmap) ASSERT_EQ(h, 0.0f);
}

TEST(ApplyMask, AFailingFunctionKeepsTheCellsBeforeIt) {
  seeded_world();
  // A private exception type shows that the function's own exception reaches the caller unchanged.
  struct Stop {};
  EXPECT_THROW(apply_height_mask(nullptr,
                                 [n = 0](float h, float) mutable {
                                   // The 300th call is for cell 299. Results are stored as they
                                   // come and nothing is rolled back, so cell 298 is the last one
                                   // changed.
                                   if (++n == 300) throw Stop();
                                   return 1.0f;
                                 }),
               Stop);
  EXPECT_EQ(hmap[298], 1.0f);
  EXPECT_EQ(hmap[299], 0.0f);
}
