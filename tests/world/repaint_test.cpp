/*
 * Runs repaint_land over a seeded world with small callbacks and checks what each one replaces in
 * the surface cells. A callback receives a cell's coordinates and its two old colours, and its
 * result supplies both new colours and the low eight bits of flags.
 */
#include "world/repaint.h"

#include <gtest/gtest.h>

#include "tests/world/genFixture.h"
#include "world/genChecks.h"

using namespace HeightmapData;

TEST(RepaintLand, EmptyFunctionIsAnError) {
  try {
    repaint_land(nullptr);
    FAIL() << "no error";
  } catch (const WorldGenError& e) {
    EXPECT_STREQ(e.message, "null function in repaint_land()");
  }
}

TEST(RepaintLand, ShortResultMakesBareGroundAndKeepsTheHouseBits) {
  seeded_world();
  for (Surface& s : surface)
    s = Surface{0xFF808080u, 0xFF00FF00u, (5u << 11) | (3u << 8) | ((unsigned)ST_GRASS << 4) | (unsigned)GT_ROCK};
  repaint_land([](int, int, vec4f, vec4f) { return RepaintResult{0xFF00FF00u, GT_SOIL}; });
  // The members left out of the result are zero, which clears the top colour and its kind, while
  // the bits from 8 up survive.
  for (const Surface& s : surface) {
    ASSERT_EQ(s.color, 0xFF00FF00u);
    ASSERT_EQ(s.topColor, 0u);
    ASSERT_EQ(s.flags, (5u << 11) | (3u << 8) | (unsigned)GT_SOIL);
  }
}

TEST(RepaintLand, FullResultSetsTopLayerAndKindsMaskedToFourBits) {
  seeded_world();
  repaint_land([](int, int, vec4f, vec4f) { return RepaintResult{0x11223344u, 0x12, 0x55667788u, 0x33}; });
  EXPECT_EQ(surface[77].color, 0x11223344u);
  EXPECT_EQ(surface[77].topColor, 0x55667788u);
  // 0x12 is cut to 2 and 0x33 to 3, which moves up four bits: 0x30 | 0x02.
  EXPECT_EQ(surface[77].flags, 0x32u);
}

TEST(RepaintLand, CallbackSeesEachCellsColoursUnpackedInRowOrder) {
  seeded_world();
  // The bytes are alpha, red, green, blue from the top, so the first colour is blue and arrives in
  // z.
  surface[hmap_index(4, 9)] = Surface{0xFF0000FFu, 0x80FF0000u, 1u};
  int calls = 0;
  repaint_land([&](int x, int z, vec4f col, vec4f top) {
    EXPECT_EQ(z * 256 + x, calls++);
    if (x == 4 && z == 9) {
      EXPECT_EQ(col.z, 1.0f);
      EXPECT_EQ(col.x, 0.0f);
      EXPECT_EQ(top.x, 1.0f);
      EXPECT_EQ(top.w, 128.0f / 255.0f);
    }
    return RepaintResult{(unsigned)x, GT_ROCK};
  });
  EXPECT_EQ(calls, HMAP_CELLS);
  EXPECT_EQ(surface[hmap_index(4, 9)].color, 4u);
}
