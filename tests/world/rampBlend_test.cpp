#include "world/rampBlend.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scripting/ramps.h"

namespace {

// Entry 0 holds first, entry 256 last, everything between mid.
ColorRamp three_part_ramp(vec4f first, vec4f mid, vec4f last) {
  ColorRamp r;
  for (vec4f& e : r.entries) e = mid;
  r.entries[0] = first;
  r.entries[RAMP_ENTRIES - 1] = last;
  return r;
}

}  // namespace

TEST(RampBlend, WeightDecidesHowMuchOfTheRampColourLands) {
  struct Case {
    float w;
    int alpha;
    unsigned old, expected;
  };
  const Case cases[] = {
      {0.0f, 255, 0x80102030u, 0x80102030u},  // unchanged
      {1.0f, 64, 0x80102030u, 0x40FF0000u},   // replaced, alpha included
      {0.5f, 255, 0xFF000000u, 0xFF800000u},  // halfway (127.5 rounds to even 128)
      {3.0f, 255, 0x00808080u, 0xFFFF0000u},  // overshoot clamped per channel
      {-1.0f, 0, 0xFF808080u, 0xFF01FFFFu},   // a negative weight pushes away, clamped
      {1.0f, 300, 0x00000000u, 0xFFFF0000u},  // alpha outside a byte is clamped
  };
  for (const Case& c : cases) {
    vec4f red(1.0f, 0.0f, 0.0f, c.w);
    ColorRamp ramp = three_part_ramp(red, red, red);
    EXPECT_EQ(ramp_color_blend(ramp, 0.5f, c.alpha, c.old), c.expected) << "w=" << c.w;
  }
}

TEST(RampBlend, PositionsOutsideTheRampReadTheEndEntries) {
  ColorRamp ramp =
      three_part_ramp(vec4f(1.0f, 0.0f, 0.0f, 1.0f), vec4f(0.0f, 1.0f, 0.0f, 1.0f), vec4f(0.0f, 0.0f, 1.0f, 1.0f));
  struct Case {
    float t;
    unsigned expected;
  };
  const Case cases[] = {{-3.0f, 0xFFFF0000u}, {0.0f, 0xFFFF0000u}, {NAN, 0xFFFF0000u},  {-INFINITY, 0xFFFF0000u},
                        {0.5f, 0xFF00FF00u},  {1.0f, 0xFF0000FFu}, {7.0f, 0xFF0000FFu}, {INFINITY, 0xFF0000FFu}};
  for (const Case& c : cases) EXPECT_EQ(ramp_color_blend(ramp, c.t, 255, 0xFF000000u), c.expected) << "t=" << c.t;
}
