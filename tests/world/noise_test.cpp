#include "world/noise.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/rnd.h"
#include "scripting/ramps.h"
#include "tests/world/worldHash.h"

namespace {

uint64_t tables_hash() {
  uint64_t h = fnv1a(noise_perm, sizeof(noise_perm));
  h = fnv1a(noise_points, sizeof(noise_points), h);
  return fnv1a_of(game_rnd_seed, h);
}

void expect_permutation_repeated(const char* when) {
  bool seen[256] = {};
  for (int i = 0; i < 256; i++) {
    EXPECT_FALSE(seen[noise_perm[i]]) << when << ": " << (int)noise_perm[i] << " twice";
    seen[noise_perm[i]] = true;
    EXPECT_EQ(noise_perm[256 + i], noise_perm[i]) << when;
  }
}

void reseed_from(uint64_t seed) {
  game_rnd_seed = seed;
  reseed_noise();
}

}  // namespace

TEST(Noise, ReseedGivesARepeatedPermutationAndPointsInTheUnitSquare) {
  reseed_from(12345);
  expect_permutation_repeated("reseeded");
  for (float p : noise_points) EXPECT_TRUE(p >= 0.0f && p <= 1.0f);
}

TEST(Noise, ReseedDrawsFifteenHundredThirtySixNumbers) {
  reseed_from(12345);
  uint64_t after = game_rnd_seed;
  game_rnd_seed = 12345;
  for (int i = 0; i < 1536; i++) rnd_u32();
  EXPECT_EQ(after, game_rnd_seed);
}

TEST(Noise, SameSeedGivesTheSameTables) {
  reseed_from(987654321);
  unsigned char perm[512];
  float points[512];
  memcpy(perm, noise_perm, sizeof(perm));
  memcpy(points, noise_points, sizeof(points));
  reseed_from(5);
  reseed_from(987654321);
  EXPECT_EQ(memcmp(perm, noise_perm, sizeof(perm)), 0);
  EXPECT_EQ(memcmp(points, noise_points, sizeof(points)), 0);
}

// Pins the tables drawn from seed 12345 and the seed left behind.
TEST(Noise, GoldenReseedFromSeed12345) {
  reseed_from(12345);
  uint64_t h = tables_hash();
  EXPECT_EQ(h, 0x7130c3add98a7377ull) << std::hex << h;
}

// Pins the values of the noise functions on the tables of seed 12345.
TEST(Noise, GoldenNoiseValues) {
  reseed_from(12345);
  FloatRamp ramp(-1.0f, 3.0f);
  uint64_t h = 14695981039346656037ull;
  for (int i = -512; i < 512; i++) {
    float x = (float)i * 0.37f;
    float values[6] = {noise1(x),
                       tiled_noise2(x, x * 0.61f + 3.0f, 8),
                       tiled_noise2(x * 1.3f, -x, 256),
                       fractal_noise1(5, nullptr, x, 0.5f),
                       fractal_noise1(3, &ramp, x, 0.7f),
                       tiled_fractal_noise2(4, 6, x, x * 0.5f, &ramp, 0.6f)};
    h = fnv1a(values, sizeof(values), h);
  }
  EXPECT_EQ(h, 0x3a74e0c30b5c86e1ull) << std::hex << h;
}

TEST(Noise, Noise1IsZeroAtIntegersAndRepeatsEvery256) {
  reseed_from(12345);
  for (int i = -600; i <= 600; i++) EXPECT_EQ(noise1((float)i), 0.0f) << i;
  float largest = 0.0f;
  for (int k = -256 * 64; k < 256 * 64; k++) {
    float x = (float)k / 64.0f;
    ASSERT_EQ(noise1(x + 256.0f), noise1(x)) << x;
    largest = max(largest, std::fabs(noise1(x)));
  }
  EXPECT_GT(largest, 0.1f);
  EXPECT_LT(largest, 1.5f);
}

TEST(Noise, TiledNoise2RepeatsWithItsPeriod) {
  reseed_from(12345);
  for (int period = 1; period <= 256; period *= 2)
    for (int k = 0; k < 400; k++) {
      // Multiples of 1/64, so adding the period is exact.
      float x = (float)(k * 11) / 64.0f - 20.0f, y = (float)(k * 19) / 64.0f - 31.0f;
      float p = (float)period;
      ASSERT_EQ(tiled_noise2(x + p, y, period), tiled_noise2(x, y, period)) << period << " at " << x << "," << y;
      ASSERT_EQ(tiled_noise2(x, y + p, period), tiled_noise2(x, y, period)) << period;
    }
  // Past 256 the mask stays 255: 512 behaves as 256.
  for (int k = 0; k < 200; k++) {
    float x = (float)k * 1.37f, y = (float)k * 0.77f;
    ASSERT_EQ(tiled_noise2(x, y, 512), tiled_noise2(x, y, 256));
  }
}

TEST(Noise, TiledNoise2IsZeroOnTheLattice) {
  reseed_from(3);
  for (int y = -5; y <= 5; y++)
    for (int x = -5; x <= 5; x++) EXPECT_EQ(tiled_noise2((float)x, (float)y, 16), 0.0f);
}

TEST(Noise, OneOctaveFractalIsThePlainNoise) {
  reseed_from(12345);
  for (int k = 0; k < 300; k++) {
    float x = (float)k * 0.731f - 100.0f;
    ASSERT_EQ(fractal_noise1(1, nullptr, x, 0.5f), noise1(x));
    ASSERT_EQ(fractal_noise1(0, nullptr, x, 0.5f), noise1(x));
    ASSERT_EQ(tiled_fractal_noise2(16, 1, x, -x, nullptr, 0.5f), tiled_noise2(x, -x, 16));
  }
}

TEST(Noise, FractalOctavesFollowTheDoublingScheme) {
  reseed_from(12345);
  const float x = 13.37f, y = -4.2f, p = 0.5f;
  float x1 = 2.0f * x + 0.5f, x2 = 2.0f * x1 + 0.5f;
  float y1 = 2.0f * y + 0.5f, y2 = 2.0f * y1 + 0.5f;
  EXPECT_EQ(fractal_noise1(3, nullptr, x, p), noise1(x) + noise1(x1) * p + noise1(x2) * (p * p));
  EXPECT_EQ(tiled_fractal_noise2(4, 3, x, y, nullptr, p),
            tiled_noise2(x, y, 4) + tiled_noise2(x1, y1, 8) * p + tiled_noise2(x2, y2, 16) * (p * p));
  // Many octaves keep doubling the period without overflow.
  EXPECT_TRUE(std::isfinite(tiled_fractal_noise2(1 << 30, 40, x, y, nullptr, p)));
}

TEST(Noise, RampReplacesEachOctaveBeforeWeighting) {
  FloatRamp ramp(-2.0f, 5.0f, -1.0f, 0.3f, 0.3f);
  reseed_from(12345);
  const float x = 7.77f, y = 1.25f, p = 0.6f;
  float x1 = 2.0f * x + 0.5f, y1 = 2.0f * y + 0.5f;
  auto r = [&ramp](float n) { return ramp.get((n + 1.0f) * 0.5f); };
  EXPECT_EQ(fractal_noise1(2, &ramp, x, p), r(noise1(x)) + r(noise1(x1)) * p);
  EXPECT_EQ(tiled_fractal_noise2(32, 2, x, y, &ramp, p), r(tiled_noise2(x, y, 32)) + r(tiled_noise2(x1, y1, 64)) * p);
}

TEST(Noise, HashesStayInsideTheTable) {
  reseed_from(12345);
  const int values[] = {INT_MIN, -1, 0, 1, 255, 256, 511, INT_MAX};
  for (int i : values) {
    EXPECT_EQ(get_noise_hash1(i), noise_perm[i & 255]);
    for (int j : values) {
      int h = get_noise_hash2(i, j);
      EXPECT_EQ(h, noise_perm[(i & 255) + noise_perm[j & 255]]);
      EXPECT_TRUE(h >= 0 && h < 256);
    }
  }
}

TEST(Noise, NonFiniteCoordinatesStayInsideTheTables) {
  reseed_from(12345);
  const float odd[] = {NAN, INFINITY, -INFINITY, 3e38f, -3e38f};
  for (float v : odd) {
    (void)noise1(v);
    (void)tiled_noise2(v, 1.5f, 16);
    (void)tiled_noise2(2.5f, v, 256);
  }
  SUCCEED();
}
