/*
 * Tests the noise tables and the functions that read them in three ways: general properties such
 * as zeros on the lattice and exact periods, values worked out by hand, and hashes over many
 * results. The tables noise_perm and noise_points and the generator state game_rnd_seed are
 * globals shared by the tests. A test that needs known contents therefore calls reseed_from first,
 * which sets the seed and rebuilds both tables from it. The NoiseByHand tests write single
 * permutation entries instead and put the permutation back afterwards.
 */
#include "world/noise.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/rnd.h"
#include "scripting/ramps.h"
#include "tests/world/worldHash.h"

namespace {

// Each call takes the hash so far as its start value, so the order of the three parts counts. With
// the seed included, a reseed that draws more or fewer numbers changes the hash even if both
// tables come out the same.
uint64_t tables_hash() {
  uint64_t h = fnv1a(noise_perm, sizeof(noise_perm));
  h = fnv1a(noise_points, sizeof(noise_points), h);
  return fnv1a_of(game_rnd_seed, h);
}

// Finding no repeat among 256 byte values proves that each value occurs once. The second half must
// copy the first because a two-step lookup adds two bytes before indexing, and 255 + 255 = 510 is
// still below 512 without another mask.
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

// Compares generator states instead of counting calls: 1536 plain draws from the same seed must
// end on the seed that the reseed left behind.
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
  // A different seed in between overwrites the tables, so the comparison cannot pass on leftovers,
  // and it also shows that a reseed does not depend on what the tables held before.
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
  // The usual 64-bit FNV-1a start value, needed here because the loop passes h into its first call
  // too.
  uint64_t h = 14695981039346656037ull;
  for (int i = -512; i < 512; i++) {
    // Runs from -189.44 to 189.07, so negative coordinates and many different fractions enter the
    // hash.
    float x = (float)i * 0.37f;
    float values[6] = {noise1(x),
                       tiled_noise2(x, x * 0.61f + 3.0f, 8),
                       tiled_noise2(x * 1.3f, -x, 256),
                       fractal_noise1(5, nullptr, x, 0.5f),
                       fractal_noise1(3, &ramp, x, 0.7f),
                       tiled_fractal_noise2(4, 6, x, x * 0.5f, &ramp, 0.6f)};
    // Hashes the raw bytes of the floats, so a change in the last bit of one value is enough to
    // fail.
    h = fnv1a(values, sizeof(values), h);
  }
  EXPECT_EQ(h, 0x3a74e0c30b5c86e1ull) << std::hex << h;
}

// Values worked out by hand from the noise formulas on table entries chosen
// for the purpose, so a wrong gradient, sign bit or weight cannot hide behind
// a golden hash that was taken from the code itself.
class NoiseByHand : public testing::Test {
 protected:
  // Only the permutation is saved, since these tests leave noise_points alone. TearDown also runs
  // after a failed assertion, so edited entries do not reach later tests.
  unsigned char saved[512];
  void SetUp() override { memcpy(saved, noise_perm, sizeof(saved)); }
  void TearDown() override { memcpy(noise_perm, saved, sizeof(saved)); }
};

TEST_F(NoiseByHand, Noise1TakesItsGradientsAndSignsFromThePermutation) {
  // 3.25 lies between lattice points 3 and 4, at offsets 0.25 and -0.75. A weight is (1 -
  // offset^2)^4, which gives the bases 1 - 0.0625 = 0.9375 and 1 - 0.5625 = 0.4375.
  noise_perm[3] = 0x0D;  // bit 3 set: gradient -(5 + 1)
  noise_perm[4] = 0x02;  // gradient +3
  // 0.4 (-6 * 0.25 * 0.9375^4 + 3 * -0.75 * 0.4375^4)
  EXPECT_NEAR(noise1(3.25f), -0.496458435, 1e-6);
  noise_perm[259] = 0x0D;  // the same lattice points one period on
  noise_perm[260] = 0x02;
  EXPECT_NEAR(noise1(259.25f), -0.496458435, 1e-6);
}

TEST_F(NoiseByHand, TiledNoise2SumsTheFourCornerGradients) {
  // Period 4, the cell of columns 1-2 and rows 2-3: row 2 hashes through
  // entry 10 + column, row 3 through entry 20 + column.
  noise_perm[2] = 10;
  noise_perm[3] = 20;
  // Corner (1, 2) is read at 1 + noise_perm[2] = 11. Its offset from the point is (0.25, 0.5), so
  // the weight base is 1 - 0.0625 - 0.25 = 0.6875 and the gradient (1, 0) contributes 0.25.
  noise_perm[11] = 4;  // (1, 2): gradient (1, 0)
  noise_perm[12] = 2;  // (2, 2): (-1, -1)
  noise_perm[21] = 6;  // (1, 3): (-1, 1)
  noise_perm[22] = 7;  // (2, 3): (1, 1)
  // 2.75 (0.6875^4 * 0.25 + 0.1875^4 * 0.25 + 0.6875^4 * -0.75 + 0.1875^4 * -1.25)
  EXPECT_NEAR(tiled_noise2(1.25f, 2.5f, 4), -0.310579300, 1e-6);
  // Columns and rows are masked with the period before hashing.
  EXPECT_NEAR(tiled_noise2(1.25f + 4.0f, 2.5f - 8.0f, 4), -0.310579300, 1e-5);

  // Each gradient of the table on all four corners, at a point where the
  // x and y weights differ.
  const double gradients[8][2] = {{0, 1}, {0, -1}, {-1, -1}, {1, -1}, {1, 0}, {-1, 0}, {-1, 1}, {1, 1}};
  // With y = 2.4 the four weight bases are 0.7775, 0.2775, 0.5775 and 0.0775. All differ, so two
  // swapped corners cannot give the same sum.
  const double x = 1.25, y = 2.4;
  for (int g = 0; g < 8; g++) {
    SCOPED_TRACE(g);
    noise_perm[11] = noise_perm[12] = noise_perm[21] = noise_perm[22] = (unsigned char)g;
    double sum = 0.0;
    for (int corner = 0; corner < 4; corner++) {
      // Bit 0 of corner picks column 1 or 2 and bit 1 picks row 2 or 3; corner 3 gives dx = -0.75
      // and dy = -0.6.
      const double dx = x - (1 + (corner & 1)), dy = y - (2 + (corner >> 1));
      const double t = 1.0 - dx * dx - dy * dy;
      if (t > 0.0) sum += t * t * t * t * (gradients[g][0] * dx + gradients[g][1] * dy);
    }
    EXPECT_NEAR(tiled_noise2((float)x, (float)y, 4), 2.75 * sum, 1e-6);
  }
}

TEST(Noise, Noise1IsZeroAtIntegersAndRepeatsEvery256) {
  reseed_from(12345);
  // Exact zero is expected: the lattice point itself has offset 0, and the next one is a full unit
  // away, where the weight is 0.
  for (int i = -600; i <= 600; i++) EXPECT_EQ(noise1((float)i), 0.0f) << i;
  float largest = 0.0f;
  for (int k = -256 * 64; k < 256 * 64; k++) {
    // Multiples of 1/64 stay exact in a float after adding 256, so the two results can be compared
    // for equality.
    float x = (float)k / 64.0f;
    ASSERT_EQ(noise1(x + 256.0f), noise1(x)) << x;
    largest = max(largest, std::fabs(noise1(x)));
  }
  // Without a lower bound, a function that returned 0 everywhere would pass the checks above.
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
    // An octave count of 0 still yields the first octave, the same as a count of 1.
    ASSERT_EQ(fractal_noise1(0, nullptr, x, 0.5f), noise1(x));
    ASSERT_EQ(tiled_fractal_noise2(16, 1, x, -x, nullptr, 0.5f), tiled_noise2(x, -x, 16));
  }
}

TEST(Noise, FractalOctavesFollowTheDoublingScheme) {
  reseed_from(12345);
  const float x = 13.37f, y = -4.2f, p = 0.5f;
  // Each octave doubles the coordinate and adds 0.5: 13.37 becomes 27.24, then 54.98. The half
  // keeps the octaves from all being zero at the same integer positions.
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
  // Maps noise from -1..1 to the ramp's 0..1, so a noise value of 0 reads the middle of the ramp.
  auto r = [&ramp](float n) { return ramp.get((n + 1.0f) * 0.5f); };
  EXPECT_EQ(fractal_noise1(2, &ramp, x, p), r(noise1(x)) + r(noise1(x1)) * p);
  EXPECT_EQ(tiled_fractal_noise2(32, 2, x, y, &ramp, p), r(tiled_noise2(x, y, 32)) + r(tiled_noise2(x1, y1, 64)) * p);
}

TEST(Noise, HashesStayInsideTheTable) {
  reseed_from(12345);
  // Masking with 255 turns INT_MIN into 0 and both -1 and INT_MAX into 255, so negative and
  // extreme inputs still index the table.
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
  // 3e9 is beyond the range of int, and from 8388608 = 2^23 upward a float has no fraction bits
  // left.
  const float odd[] = {NAN, INFINITY, -INFINITY, 3e38f, -3e38f, 3e9f, -3e9f, 8388608.0f};
  for (float v : odd) {
    SCOPED_TRACE(v);
    // Floats this large are integers, where the noise is 0.
    if (std::isfinite(v)) {
      EXPECT_EQ(noise1(v), 0.0f);
    } else {
      EXPECT_TRUE(std::isnan(noise1(v)));
    }
    // The bound is false for NaN, so the tiled noise must return a real number even where noise1
    // returns NaN.
    for (float n : {tiled_noise2(v, 1.5f, 16), tiled_noise2(2.5f, v, 256)}) EXPECT_TRUE(std::fabs(n) <= 1.0f) << n;
  }
}
