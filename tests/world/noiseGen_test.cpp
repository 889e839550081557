/*
 * Checks the noise generators: makeFastNoise(), which fills an array by repeated subdivision, and
 * addFastNoise() and addSimplexNoise(), which add noise to the world's heights. Fast noise is
 * compared bit for bit with a slower reference that uses two buffers, so the order of the random
 * draws is part of what is checked. The tests set the seed before each run that must match
 * another. The last test checks that bad arguments end the process with a fixed message.
 */
#include "world/noiseGen.h"

#include <gtest/gtest.h>

#include <vector>

#include "scripting/ramps.h"
#include "tests/world/genFixture.h"

using namespace HeightmapData;

namespace {

// The subdivision written the plain way: every level reads the previous
// level's field and writes a fresh one, so no wrap copies are needed.
std::vector<float> fast_noise_reference(float amp, float p) {
  std::vector<float> cur(HMAP_CELLS, 0.0f), next(HMAP_CELLS, 0.0f);
  // Wraps through hmap_index(), so a neighbour at x + d = 256 reads column 0 and the field tiles
  // without a seam.
  auto at = [](std::vector<float>& f, int x, int z) -> float& { return f[hmap_index(x, z)]; };
  // Four start points, 128 apart, take a fixed value and use no random number.
  at(cur, 0, 0) = at(cur, 128, 0) = at(cur, 0, 128) = at(cur, 128, 128) = -0.5f;
  float a = amp;
  // Each level reads points d apart and writes points d / 2 apart. Seven levels, from 128 down to
  // 2, end with a value in every cell.
  for (int d = 128; d >= 2; d /= 2) {
    int e = d / 2;
    for (int z = 0; z < 256; z += d)
      for (int x = 0; x < 256; x += d) {
        float A = at(cur, x, z), B = at(cur, x + d, z), C = at(cur, x, z + d), D = at(cur, x + d, z + d);
        // The nearest corner weighs 9, the two beside it 3 each and the far one 1, out of 16. The
        // four draws must be made in this order, or the same seed would give another field.
        at(next, x, z) = (9.0f * A + 3.0f * B + 3.0f * C + D) / 16.0f + a * rnd_frac();
        at(next, x + e, z) = (9.0f * B + 3.0f * A + 3.0f * D + C) / 16.0f + a * rnd_frac();
        at(next, x, z + e) = (9.0f * C + 3.0f * A + 3.0f * D + B) / 16.0f + a * rnd_frac();
        at(next, x + e, z + e) = (9.0f * D + 3.0f * B + 3.0f * C + A) / 16.0f + a * rnd_frac();
      }
    // The swap waits until the level is complete, so no point is averaged from values of its own
    // level. Old values left in the other buffer do no harm: the next level writes each point that
    // is read after it.
    cur.swap(next);
    a *= p;
  }
  return cur;
}

}  // namespace

TEST(MakeFastNoise, InPlaceEqualsTheDoubleBufferedSubdivisionBitForBit) {
  struct Case {
    float amp, p;
  };
  for (Case c : {Case{1.0f, 0.5f}, Case{2.3f, 0.71f}, Case{0.25f, 1.3f}}) {
    game_rnd_seed = 4242;
    std::vector<float> expected = fast_noise_reference(c.amp, c.p);
    uint64_t seedAfterReference = game_rnd_seed;
    game_rnd_seed = 4242;
    // Filled with a value the noise cannot produce, so a cell that the generator skipped or read
    // too early shows up.
    std::vector<float> out(HMAP_CELLS, 1234.0f);
    makeFastNoise(out.data(), c.amp, c.p);
    EXPECT_EQ(game_rnd_seed, seedAfterReference);
    EXPECT_EQ(memcmp(out.data(), expected.data(), HMAP_CELLS * sizeof(float)), 0) << "amp " << c.amp;
  }
}

TEST(MakeFastNoise, DrawsOneNumberPerPointWritten) {
  game_rnd_seed = 12345;
  std::vector<float> out(HMAP_CELLS);
  makeFastNoise(out.data(), 1.0f, 0.5f);
  // Each level writes four times as many points as the one before: 16 + 64 + 256 + 1024 + 4096 +
  // 16384 + 65536 = 87376.
  EXPECT_EQ(draws_between(12345, game_rnd_seed, 100000), 87376);
}

TEST(MakeFastNoise, AmplitudeZeroIsFlatAndOthersStayInTheirRange) {
  std::vector<float> out(HMAP_CELLS);
  game_rnd_seed = 1;
  makeFastNoise(out.data(), 0.0f, 0.5f);
  for (float v : out) ASSERT_EQ(v, -0.5f);
  makeFastNoise(out.data(), 2.0f, 0.5f);
  // Seven levels add at most 2, 1, 0.5 and so on, 3.96875 together, on top of the start value
  // -0.5.
  float top = -0.5f + 2.0f * (1.0f + 0.5f + 0.25f + 0.125f + 0.0625f + 0.03125f + 0.015625f);
  for (float v : out) ASSERT_TRUE(v >= -0.5f && v <= top) << v;
}

TEST(AddFastNoise, WithoutRampOrGroundTypeOnlyHeightsChange) {
  seeded_world();
  uint64_t seed = game_rnd_seed;
  std::vector<float> v(HMAP_CELLS);
  // Records the raw field alone. The seed is put back before addFastNoise(), which then draws the
  // same numbers and can be checked cell by cell.
  makeFastNoise(v.data(), 1.0f, 0.6f);
  seeded_world();
  for (int i = 0; i < HMAP_CELLS; i++) hmap[i] = 1.0f;
  WorldCopy before;
  game_rnd_seed = seed;
  addFastNoise(2.0f, 5.0f, nullptr, GT_NONE, 255, 0.6f);
  for (int i = 0; i < HMAP_CELLS; i++) {
    // The noise is scaled by max - min and shifted by min: a raw -0.5 adds -0.5 * 3 + 2 = 0.5. The
    // minimum is thus no lower bound here.
    ASSERT_EQ(hmap[i], 1.0f + (v[i] * 3.0f + 2.0f)) << i;
    ASSERT_TRUE(before.sameSurface(i));
  }
}

TEST(AddFastNoise, GroundTypeSetsTheLowBitsOfEveryCellAndTheRampRecolours) {
  seeded_world();
  // Bits above the ground type hold a pattern, so a generator that overwrites the whole word is
  // noticed.
  for (int i = 0; i < HMAP_CELLS; i++) surface[i].flags = 0xABCD0u | (unsigned)GT_ROCK;
  ColorRamp ramp;
  // With one colour in all entries the result does not depend on which entry a height picks.
  for (vec4f& e : ramp.entries) e = vec4f(0.0f, 0.0f, 1.0f, 1.0f);
  addFastNoise(0.0f, 1.0f, &ramp, 0x13, 0x40, 0.5f);
  for (int i = 0; i < HMAP_CELLS; i++) {
    // Of 0x13 only the low four bits, 3, are stored; the pattern above them stays.
    ASSERT_EQ(surface[i].flags, 0xABCD0u | 3u);
    // The alpha argument 0x40 becomes the top byte and replaces the ramp's own alpha of 1.
    ASSERT_EQ(surface[i].color, 0x400000FFu);
  }
}

// Unlike fast noise, this generator treats its minimum as a real lower bound, from the smallest
// tile tested to one as wide as the map.
TEST(AddSimplexNoise, NeverAddsLessThanTheMinimum) {
  struct Case {
    int tile, octaves;
  };
  for (Case c : {Case{2, 6}, Case{8, 1}, Case{256, 3}}) {
    seeded_world();
    addSimplexNoise(1.5f, 4.0f, c.tile, c.octaves, 0.5f);
    for (float h : hmap) ASSERT_GE(h, 1.5f) << "tile " << c.tile;
  }
}

TEST(AddSimplexNoise, OctavesPastTheCapAddNothing) {
  seeded_world();
  addSimplexNoise(0.0f, 10.0f, 4, 26, 0.9f);
  // Copied before the world is seeded again, which would wipe the first result.
  WorldCopy capped;
  seeded_world();
  // Equal bits show that octaves after the 26th are not added; without a cap this call would also
  // run for a very long time.
  addSimplexNoise(0.0f, 10.0f, 4, 1000000000, 0.9f);
  EXPECT_EQ(memcmp(capped.hmap, hmap, sizeof(hmap)), 0);
}

TEST(NoiseGeneratorsDeathTest, BrokenPreconditionsAssertUnderTheGeneratorsSourceName) {
  // The lambdas capture nothing, so they convert to plain function pointers.
  struct Case {
    void (*call)();
    const char* message;
  };
  const Case cases[] = {
      {[] { addFastNoise(3.0f, 2.0f, nullptr, GT_NONE, 255, 0.5f); },
       "hmGen\\([0-9]+\\): failed ASSERT\\(min_ht<=max_ht\\)"},
      {[] { addFastNoise(-1.0f, 2.0f, nullptr, GT_NONE, 255, 0.5f); }, "failed ASSERT\\(min_ht>=0\\)"},
      {[] { addSimplexNoise(3.0f, 2.0f, 4, 1, 0.5f); }, "failed ASSERT\\(min_ht<=max_ht\\)"},
      {[] { addSimplexNoise(-1.0f, 2.0f, 4, 1, 0.5f); }, "failed ASSERT\\(min_ht>=0\\)"},
      {[] { addSimplexNoise(0.0f, 2.0f, 6, 1, 0.5f); }, "failed ASSERT\\(\\(tile&\\(tile-1\\)\\)==0 && tile>0\\)"},
      {[] { addSimplexNoise(0.0f, 2.0f, 0, 1, 0.5f); }, "failed ASSERT\\(\\(tile&\\(tile-1\\)\\)==0 && tile>0\\)"},
      {[] { addSimplexNoise(0.0f, 2.0f, INT_MIN, 1, 0.5f); }, "failed ASSERT\\(\\(tile&\\(tile-1\\)\\)==0"},
  };
  // In this style each death test runs the test program again in a child process, so the exit with
  // code 100 does not end the whole run.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  for (const Case& c : cases) EXPECT_EXIT(c.call(), testing::ExitedWithCode(100), c.message);
}
