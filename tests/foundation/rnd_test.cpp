#include "foundation/rnd.h"

#include <gtest/gtest.h>

static const uint64_t mul = 6364136223846793005ull;
static const uint64_t inc = 1442695040888963407ull;

// The state from which the next rnd_u32() returns u.
static uint64_t state_before(uint32_t u) {
  uint64_t inverse = mul;  // Newton's iteration for the inverse of an odd number mod 2^64
  for (int i = 0; i < 5; i++) inverse *= 2 - mul * inverse;
  return (((uint64_t)u << 32) - inc) * inverse;
}

TEST(Rnd, StartsAt12345AndStepsTheCongruence) {
  EXPECT_EQ(game_rnd_seed, 12345u);  // before any test draws
  game_rnd_seed = 12345;
  EXPECT_EQ(rnd_u32(), 470636529u);  // high 32 bits of 12345 * mul + inc
  EXPECT_EQ(game_rnd_seed, 0x1c0d57f10c894254ull);
  EXPECT_EQ(rnd_u32(), 1139821166u);
}

TEST(Rnd, FracScalesByTwoToTheMinus32) {
  struct Case {
    uint32_t u;
    float frac;
  };
  const Case cases[] = {{0u, 0.0f},
                        {0x80000000u, 0.5f},
                        {0xFFFFFF7Fu, 0.99999994f},  // the largest value below 1
                        {0xFFFFFF80u, 1.0f},         // the top 128 round up to 1
                        {0xFFFFFFFFu, 1.0f}};
  for (const Case& c : cases) {
    game_rnd_seed = state_before(c.u);
    EXPECT_EQ(rnd_frac(), c.frac) << std::hex << c.u;
  }
}

TEST(Rnd, SignedFracAndBetweenAreFormedFromFrac) {
  game_rnd_seed = state_before(0x40000000u);
  EXPECT_EQ(rnd_sfrac(), -0.5f);
  game_rnd_seed = state_before(0xFFFFFFFFu);
  EXPECT_EQ(rnd_sfrac(), 1.0f);
  game_rnd_seed = state_before(0x80000000u);
  EXPECT_EQ(rnd_between(2.0f, 4.0f), 3.0f);
  game_rnd_seed = state_before(0);
  EXPECT_EQ(rnd_between(-1.0f, 5.0f), -1.0f);
}

TEST(Rnd, SameSeedSameSequence) {
  uint32_t first[16];
  game_rnd_seed = 987654321;
  for (uint32_t& v : first) v = rnd_u32();
  game_rnd_seed = 987654321;
  for (uint32_t v : first) EXPECT_EQ(rnd_u32(), v);
}
