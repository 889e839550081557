/*
 * Checks how the land moves from hmap toward target_hmap. updateHmap() steps the heights in place
 * in groups of four and skips a group that has settled, while morphHmap() writes a preview to
 * another array and leaves the heights alone. Both are compared with a plain rule for one cell,
 * mostly bit for bit, over random land that mixes several sizes of difference. Tests fill both
 * arrays first, as each step depends on the pair.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/rnd.h"
#include "tests/world/worldHash.h"
#include "world/heightmapData.h"

using namespace HeightmapData;

namespace {

// The morph rule one cell at a time, written from its definition.
float morph_cell(float h, float target, float s) {
  float d = target - h;
  float ad = std::fabs(d);
  // The rate is capped at 1, which is reached at s = 5. From 0 toward 10 with s = 0.05 the rate is
  // 0.01, so the step is 0.1 + 0.05 = 0.15.
  float rate = min(0.2f * s, 1.0f);
  float step = min(ad, ad * rate + s);
  // Returns the target itself, since h plus the difference can round to a neighbouring float and
  // the cell would then not land exactly.
  if (step >= ad) return target;
  return d < 0.0f ? h - step : h + step;
}

void update_reference(float* h, const float* target, float s) {
  for (int g = 0; g < HMAP_CELLS; g += 4) {
    bool settled = true;
    for (int i = g; i < g + 4; i++) settled = settled && std::fabs(target[i] - h[i]) < 0.001f;
    if (!settled)
      for (int i = g; i < g + 4; i++) h[i] = morph_cell(h[i], target[i], s);
  }
}

// Heights with every kind of difference: large, tiny, zero, across zero and
// of very different magnitudes.
void fill_random_land(uint64_t seed) {
  game_rnd_seed = seed;
  for (int i = 0; i < HMAP_CELLS; i++) {
    float h = rnd_between(-30.0f, 30.0f);
    float t;
    switch (rnd_u32() % 6) {
      case 0: t = h; break;
      // Keeps these differences around the 0.001 threshold, so both sides of the settled test are
      // exercised.
      case 1: t = h + rnd_sfrac() * 0.0012f; break;
      case 2: t = -h * rnd_frac(); break;
      case 3: t = h * 1e-6f; break;
      case 4: t = rnd_between(-1e-30f, 1e-30f); break;
      default: t = rnd_between(-30.0f, 30.0f); break;
    }
    hmap[i] = h;
    target_hmap[i] = t;
  }
}

// Compares bytes, so 0 and -0 count as different although == would treat them as equal.
bool same_bits(const float* a, const float* b) { return memcmp(a, b, HMAP_CELLS * sizeof(float)) == 0; }

}  // namespace

TEST(LandMorph, StepTable) {
  struct Case {
    float h, target, s, expected;
  };
  const Case cases[] = {
      {0.0f, 10.0f, 0.05f, 0.15f},       // 1 % of the difference plus 0.05
      {0.0f, -10.0f, 0.05f, -0.15f},     // the same downward
      {0.0f, 0.04f, 0.05f, 0.04f},       // reaches the target in one step
      {3.0f, -100.0f, 5.0f, -100.0f},    // s >= 5 lands at once
      {3.0f, -100.0f, 0.0f, 3.0f},       // s = 0 keeps the height
      {1.0f, 0x1p-30f, 5.0f, 0x1p-30f},  // lands on the target's bits, not on h + |d|
  };
  for (const Case& c : cases) {
    reset();
    // Fills the whole first group, as the settled test looks at four cells together.
    for (int i = 0; i < 4; i++) {
      hmap[i] = c.h;
      target_hmap[i] = c.target;
    }
    updateHmap(c.s);
    EXPECT_FLOAT_EQ(hmap[0], c.expected) << c.h << " -> " << c.target << " s=" << c.s;
    // The comparison above allows a small rounding error; a cell that lands must hit its target
    // exactly.
    if (c.expected == c.target) {
      EXPECT_EQ(hmap[0], c.target);
    }
  }
}

TEST(LandMorph, SettledGroupKeepsItsSmallDifferencesForEver) {
  reset();
  // All four are below 0.001, so the group is skipped on each step and the differences never
  // close, however often it is updated.
  const float diffs[4] = {0.0009f, -0.0005f, 0.0f, 0.00099f};
  for (int i = 0; i < 4; i++) target_hmap[i] = diffs[i];
  for (int step = 0; step < 100; step++) updateHmap(0.05f);
  for (int i = 0; i < 4; i++) EXPECT_EQ(hmap[i], 0.0f);
}

TEST(LandMorph, OneMovingCellMovesItsWholeGroup) {
  reset();
  // Only 0.002 exceeds the threshold, but it wakes the group. The step is at least 0.05, more than
  // any of these differences, so all four cells land at once.
  const float diffs[4] = {0.0009f, 0.002f, -0.0005f, 0.0f};
  for (int i = 0; i < 4; i++) target_hmap[i] = diffs[i];
  updateHmap(0.05f);
  for (int i = 0; i < 4; i++) EXPECT_EQ(hmap[i], diffs[i]) << i;  // each tiny difference is closed exactly
}

TEST(LandMorph, UpdateMatchesTheRuleBitForBit) {
  static float expected[HMAP_CELLS];
  // Covers small steps, a rate just below the cap (0.2 * 4.9 = 0.98), the cap itself and a value
  // beyond it.
  for (float s : {0.05f, 0.01f, 0.3f, 4.9f, 5.0f, 7.0f}) {
    fill_random_land(4242);
    // Copied before updateHmap() runs, so the reference starts from the same heights.
    memcpy(expected, hmap, sizeof(expected));
    update_reference(expected, target_hmap, s);
    updateHmap(s);
    EXPECT_TRUE(same_bits(hmap, expected)) << "s=" << s;
  }
}

TEST(LandMorph, MorphPreviewMatchesTheRuleAndLeavesHeightsAlone) {
  alignas(16) static float out[HMAP_CELLS];
  alignas(16) static float before[HMAP_CELLS];
  for (float t : {0.0f, 0.013f, 0.05f, 1.0f, 5.0f}) {
    fill_random_land(99);
    memcpy(before, hmap, sizeof(before));
    morphHmap(t, out);
    EXPECT_TRUE(same_bits(hmap, before));
    bool all_match = true;
    for (int i = 0; i < HMAP_CELLS; i++) {
      // The preview has no settled groups: the rule holds for each cell, even for differences
      // under 0.001.
      float e = morph_cell(hmap[i], target_hmap[i], t);
      all_match = all_match && memcmp(&e, &out[i], 4) == 0;
    }
    EXPECT_TRUE(all_match) << "t=" << t;
    // At t = 0 the step is zero, so the preview is the current land; at t = 5 it is the target.
    if (t == 0.0f) {
      EXPECT_TRUE(same_bits(out, hmap));
    }
    if (t == 5.0f) {
      EXPECT_TRUE(same_bits(out, target_hmap));
    }
  }
}

// Pins twenty morph steps of a random world. Regenerate only on purpose.
TEST(LandMorph, GoldenTwentySteps) {
  fill_random_land(12345);
  for (int step = 0; step < 20; step++) updateHmap(0.05f);
  // Each hash is the start value of the next, so the result depends on the order: heights,
  // targets, then the random seed. A change in the random generator alters it as well.
  uint64_t h = fnv1a(hmap, sizeof(hmap));
  h = fnv1a(target_hmap, sizeof(target_hmap), h);
  h = fnv1a_of(game_rnd_seed, h);
  EXPECT_EQ(h, 0x7a372c27c0962a7dull) << std::hex << h;
}
