/*
 * Checks lookup tables of floats and colours in which positions 0 to 1 spread over entries 0 to
 * 256. The tests fill or construct a ramp, then look at its entries, its interpolated samples, its
 * packed colours or the text it prints. The ready-made effect ramps are read as global objects and
 * not built here. Values are compared exactly apart from the std fade alphas and the checks of
 * order, so even a change in the order of the arithmetic can fail a test.
 */
#include "scripting/ramps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Every channel but w follows the index in its own way, so swapped or wrongly blended channels
// show up in a sample.
ColorRamp counting_color_ramp() {
  ColorRamp r;
  for (int i = 0; i < RAMP_ENTRIES; i++) r.entries[i] = vec4f((float)i, -(float)i, 2.0f * (float)i, 0.5f);
  return r;
}

// Matches do not overlap, since the search resumes after the piece just found. The piece must not
// be empty, or the search would stay in place for ever.
int count_of(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) n++;
  return n;
}

}  // namespace

TEST(Ramps, SamplingReadsEndEntriesOutsideTheRange) {
  FloatRamp f;
  for (int i = 0; i < RAMP_ENTRIES; i++) f.entries[i] = (float)(i * i);
  struct Case {
    float t, expected;
  };
  // A position is scaled by 256 and blended between neighbours: 3.25 / 256 lies a quarter of the
  // way from entry 3 (9) to entry 4 (16), giving 10.75. NaN reads entry 0, like a position below
  // the range.
  const Case cases[] = {
      {-1.0f, 0.0f},         {0.0f, 0.0f},
      {NAN, 0.0f},           {-INFINITY, 0.0f},
      {1.0f, 65536.0f},      {5.0f, 65536.0f},
      {INFINITY, 65536.0f},  {0.5f, 16384.0f},
      {1.0f / 512.0f, 0.5f}, {3.25f / 256.0f, 9.0f + 7.0f * 0.25f},
  };
  for (const Case& c : cases) EXPECT_EQ(f.get(c.t), c.expected) << c.t;

  ColorRamp r = counting_color_ramp();
  vec4f half = r.get(1.0f / 512.0f);
  EXPECT_TRUE(half.x == 0.5f && half.y == -0.5f && half.z == 1.0f && half.w == 0.5f);
  EXPECT_EQ(r.get(NAN).x, 0.0f);
  EXPECT_EQ(r.get(2.0f).x, 256.0f);
  EXPECT_EQ(r.get(0.5f).z, 256.0f);
}

TEST(Ramps, FloatBuilders) {
  FloatRamp flat(2.5f), line(1.0f, 3.0f);
  for (int i = 0; i < RAMP_ENTRIES; i++) {
    EXPECT_EQ(flat.entries[i], 2.5f);
    // Dividing by 256 and not by the 257 entries lets entry 256 land exactly on the end value.
    // Entry 128 is 0.5 * 2 + 1 = 2.
    EXPECT_EQ(line.entries[i], ((float)i / 256.0f) * 2.0f + 1.0f);
  }
  EXPECT_EQ(line.entries[256], 3.0f);
}

TEST(Ramps, FadeRisesHoldsAndFalls) {
  // The rise and the fall each take half the range, so they meet at entry 128 and only that entry
  // holds the middle value.
  FloatRamp f(0.0f, 1.0f, 0.0f, 0.5f, 0.5f);
  EXPECT_EQ(f.entries[0], 0.0f);
  EXPECT_EQ(f.entries[128], 1.0f);
  EXPECT_EQ(f.entries[256], 0.0f);
  for (int i = 1; i <= 128; i++) EXPECT_GE(f.entries[i], f.entries[i - 1]) << i;
  for (int i = 129; i < RAMP_ENTRIES; i++) EXPECT_LE(f.entries[i], f.entries[i - 1]) << i;
  // The smooth step at a quarter: s = 0.5, s^2 (3 - 2s) = 0.5.
  EXPECT_EQ(f.entries[64], 0.5f);
}

TEST(Ramps, FadeEdgeCases) {
  // No fades: c1 everywhere, no division by zero.
  FloatRamp none(5.0f, 7.0f, 9.0f, 0.0f, 0.0f);
  for (float v : none.entries) EXPECT_EQ(v, 7.0f);
  // Overlapping fades: the rise wins wherever it applies.
  FloatRamp overlap(0.0f, 1.0f, 0.0f, 0.9f, 0.9f);
  // Positions below 0.9 are entries 0 to 230. The fall alone would already apply from 0.1 on, and
  // following it would break the steady climb checked next.
  for (int i = 0; (float)i / 256.0f < 0.9f; i++) EXPECT_LE(overlap.entries[i], 1.0f) << i;
  for (int i = 1; (float)i / 256.0f < 0.9f; i++) EXPECT_GE(overlap.entries[i], overlap.entries[i - 1]) << i;
}

TEST(Ramps, ExportedEffectRamps) {
  struct Case {
    int i;
    float alpha, tolerance;
  };
  // The alphas fit a rise over 0.1 and a fall over 0.9. Entry 128 is past the rise, so s = 0.5 /
  // 0.9 = 0.556 and s^2 (3 - 2s) = 0.583.
  const Case stdFade[] = {
      {0, 0.0f, 0.0f}, {25, 0.9984f, 1e-4f}, {26, 0.99999f, 1e-5f}, {128, 0.583f, 1e-3f}, {256, 0.0f, 0.0f}};
  for (const Case& c : stdFade) EXPECT_NEAR(blend_std_fade_anim.entries[c.i].w, c.alpha, c.tolerance) << c.i;
  // Entries 26 and 230 are the first and last with positions between 0.1 and 0.9.
  for (int i = 26; i <= 230; i++) EXPECT_EQ(blend_end_fade_anim.entries[i].w, 1.0f) << i;
  for (int i = 0; i < RAMP_ENTRIES; i++) {
    EXPECT_EQ(blend_std_fade_anim.entries[i].x, 1.0f);  // white throughout, only alpha fades
    EXPECT_EQ(glow_std_fade_anim.entries[i].x, glow_std_fade_anim.entries[i].w);
    EXPECT_EQ(size_05_2_anim.entries[i], ((float)i / 256.0f) * 1.5f + 0.5f);
    EXPECT_EQ(size_05_4_anim.entries[i], ((float)i / 256.0f) * 3.5f + 0.5f);
    EXPECT_EQ(std_roll_anim.entries[i], 0.0f);
  }
  EXPECT_EQ(size_05_4_anim.entries[256], 4.0f);
  EXPECT_LT(blend_rev_fade_anim.entries[200].w, 1.0f);  // a long rise
  EXPECT_EQ(blend_rev_fade_anim.entries[0].w, 0.0f);
  for (const ColorRamp* r : {&glow_std_fade_anim, &blend_std_fade_anim, &blend_end_fade_anim, &blend_rev_fade_anim})
    EXPECT_EQ((uintptr_t)r % 16, 0u);
}

TEST(Ramps, PackedColoursAreUnpackedPerChannel) {
  ColorRamp r(D3dColor(0xFF0000FFu), D3dColor(0x80FF8000u), D3dColor(0x00000000u), 0.0f, 0.0f);
  vec4f c = r.get(0.3f);
  EXPECT_EQ(c.x, 255.0f / 255.0f);
  EXPECT_EQ(c.y, 128.0f / 255.0f);
  EXPECT_EQ(c.z, 0.0f);
  EXPECT_EQ(c.w, 128.0f / 255.0f);
  EXPECT_EQ((unsigned)r.getColor(0.3f), 0x80FF8000u);
}

TEST(Ramps, GetColorClampsRoundsAndPacks) {
  struct Case {
    vec4f c;
    unsigned packed;
  };
  const Case cases[] = {
      {vec4f(1.0f, 0.0f, 0.0f, 1.0f), 0xFFFF0000u},
      {vec4f(2.0f, -1.0f, 0.5f, 0.25f), 0x40FF0080u},  // 127.5 rounds to even, 63.75 to 64
      {vec4f(NAN, 0.0f, 0.0f, 0.0f), 0x00FF0000u},     // NaN becomes 1
      {vec4f(0.0f, 1.0f / 255.0f, 2.4f / 255.0f, 0.0f), 0x00000102u},
  };
  for (const Case& c : cases) {
    // Three equal colours without fades make a flat ramp, so the position sampled does not matter.
    ColorRamp r(c.c, c.c, c.c, 0.0f, 0.0f);
    EXPECT_EQ((unsigned)r.getColor(0.7f), c.packed) << std::hex << c.packed;
  }
}

TEST(Ramps, DumpPrintsASourceTable) {
  // Entry i is exactly i here, so the table prints as plain whole numbers.
  FloatRamp line(0.0f, 256.0f);
  testing::internal::CaptureStdout();
  line.dump("heights");
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text.rfind("\nstatic FloatRamp heights=\n{\n ", 0), 0u);
  EXPECT_EQ(count_of(text, ","), RAMP_ENTRIES);
  EXPECT_NE(text.find("  0, 1, 2, 3, 4, 5, 6, 7,\n  8,"), std::string::npos);
  // 32 full lines of 8, then entry 256 alone before the end.
  EXPECT_NE(text.find("\n  256,\n};\n"), std::string::npos);
  // 257 entries at 8 to a line take 33 lines: the first one and 32 more.
  EXPECT_EQ(count_of(text, "\n "), 1 + 32);

  ColorRamp r(vec4f(0.0f, 0.0f, 0.0f, 0.0f), vec4f(1.0f, 0.5f, 0.25f, 1.0f), vec4f(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, 0.0f);
  testing::internal::CaptureStdout();
  r.dump("c");
  text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text.rfind("\nstatic ColorRamp c=\n{\n  make4f(1, 0.5, 0.25, 1),", 0), 0u);
  EXPECT_EQ(count_of(text, "make4f("), RAMP_ENTRIES);
  // Colours go 4 to a line, so 257 entries take 65 lines.
  EXPECT_EQ(count_of(text, "\n "), 1 + 64);
  EXPECT_NE(text.find("make4f(1, 0.5, 0.25, 1),\n};\n"), std::string::npos);
}
