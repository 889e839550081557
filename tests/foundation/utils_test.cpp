/*
 * Checks the foundation helpers group by group: the fixed-size string, scalar rounding and
 * min/max, the four-float vector, colour and point types, and the matrix functions. Vector results
 * go through expect_vec, whose default tolerance of zero demands equal components. Matrix results
 * are mostly seen through transform, which multiplies a row vector by the matrix. Each test builds
 * its own values, so the order of the tests does not matter.
 */
#include "foundation/utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using testing::ExitedWithCode;

// ---- TempString ------------------------------------------------------------

TEST(TempString, TakesTheLongestTextThatFits) {
  // 31 characters and the terminator fill the 32 bytes exactly, so this is the greatest length
  // that still passes l<BS.
  std::string text(31, 'a');
  TempString<32> s(text.c_str());
  EXPECT_EQ(std::string(s.c_str()), text);
}

TEST(TempString, TooLongTextIsFatal) {
  // One character more makes l equal to BS. EXPECT_EXIT runs the statement in a child process, so
  // the exit with code 100 does not end the test run. The message is matched as a regular
  // expression on stderr, and the number 50 is part of what must match.
  std::string text(32, 'a');
  EXPECT_EXIT(TempString<32> s(text.c_str()), ExitedWithCode(100), "utils\\(50\\): failed ASSERT\\(l<BS\\)");
}

TEST(TempString, PartOfATextIsTerminated) {
  // The buffer starts full of x, so a missing terminator after "abc" would show up as trailing
  // x's.
  TempString<16> s("xxxxxxxxxxxxxxx");
  s.assign("abcdef", 3);
  EXPECT_STREQ(s.c_str(), "abc");
  s.assign("ab", 10);  // a length past the text stops at its end
  EXPECT_STREQ(s.c_str(), "ab");
}

TEST(TempString, NullGivesTheEmptyString) {
  // Starting from "abc" shows that assigning null drops the old text instead of leaving it in
  // place.
  TempString<8> s("abc");
  s = nullptr;
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_STREQ(TempString<8>().c_str(), "");
}

TEST(TempString, PrintfCutsLongOutput) {
  TempString<8> s;
  EXPECT_STREQ(s.printf("%s-%d", "abc", 12), "abc-12");
  // Eight bytes hold seven characters and the terminator, so ten digits are cut after the 6.
  EXPECT_STREQ(s.printf("%s", "0123456789"), "0123456");
}

// ---- scalar helpers --------------------------------------------------------

TEST(ScalarHelpers, FloorAndCeilAreExact) {
  // The edge values matter most here: 0.99999994f is the largest float below 1, and from 8388608
  // (2^23) upwards a float has no fraction bits, so a method that adds or subtracts a half would
  // be off by one at 8388609.
  const float values[] = {0.0f,        0.5f,       -0.5f,       1.0f,        2.5f,        -1.0f,     3.0f,    5.0f,
                          7.0f,        -3.0f,      1e-7f,       -1e-7f,      0.99999994f, 255.5f,    -255.5f, 4095.75f,
                          1e6f + 1.0f, 8388609.0f, -8388609.0f, 16777215.0f, 2.4999998f,  3.4999998f};
  for (float v : values) {
    EXPECT_EQ(floor_to_int(v), (int)std::floor(v)) << v;
    EXPECT_EQ(ceil_to_int(v), (int)std::ceil(v)) << v;
  }
  // Quarter steps are exact in a float, so every value from -75 to 75 has an exact expected
  // result.
  for (int i = -300; i <= 300; i++) {
    float v = i * 0.25f;
    EXPECT_EQ(floor_to_int(v), (int)std::floor(v)) << v;
    EXPECT_EQ(ceil_to_int(v), (int)std::ceil(v)) << v;
  }
}

TEST(ScalarHelpers, RoundIsToNearestEven) {
  struct Case {
    float v;
    int want;
  };
  // A half goes to its even neighbour, so 1.5 and 2.5 both give 2. 0.49999997f is the largest
  // float below a half; adding 0.5 and truncating would give 1, because the float sum rounds up to
  // 1.
  const Case cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-0.5f, 0}, {-1.5f, -2}, {0.49999997f, 0}, {3.7f, 4}};
  for (const Case& c : cases) EXPECT_EQ(round_to_int(c.v), c.want) << c.v;
}

TEST(ScalarHelpers, NanAndHugeValuesGiveIntMin) {
  // None of these fits an int: 3e9 is above 2147483647 and -3e9 is below INT_MIN. INT_MIN is also
  // what the x86 float-to-int conversions return for such input.
  for (float v : {NAN, 3e9f, -3e9f}) {
    EXPECT_EQ(round_to_int(v), INT_MIN) << v;
    EXPECT_EQ(floor_to_int(v), INT_MIN) << v;
    EXPECT_EQ(ceil_to_int(v), INT_MIN) << v;
  }
}

TEST(ScalarHelpers, MinMaxAreTheComparisonsAsWritten) {
  // a < b is false whenever a NaN takes part.
  EXPECT_EQ(min(NAN, 1.0f), 1.0f);
  // When the comparison is false, min returns its second argument and max its first. Swapping the
  // arguments therefore decides whether a NaN gets through.
  EXPECT_TRUE(std::isnan(min(1.0f, NAN)));
  EXPECT_EQ(max(1.0f, NAN), 1.0f);
  EXPECT_TRUE(std::isnan(max(NAN, 1.0f)));
  EXPECT_EQ(min(2.0f, 1.0f), 1.0f);
  EXPECT_EQ(max(2.0f, 1.0f), 2.0f);
  EXPECT_EQ(min(-3, 4), -3);
}

// ---- vec4f -----------------------------------------------------------------

static void expect_vec(vec4f v, float x, float y, float z, float w, float tolerance = 0.0f) {
  // With a tolerance of zero EXPECT_NEAR still accepts 0 for -0, and a NaN fails at any tolerance.
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
  EXPECT_NEAR(v.w, w, tolerance);
}

TEST(Vec4f, ArithmeticIsComponentwise) {
  // The divisors are powers of two, so even the quotients are exact and need no tolerance.
  vec4f a(1.0f, 2.0f, 3.0f, 4.0f), b(8.0f, 4.0f, 2.0f, 1.0f);
  expect_vec(a + b, 9, 6, 5, 5);
  expect_vec(a - b, -7, -2, 1, 3);
  expect_vec(a * b, 8, 8, 6, 4);
  expect_vec(a / b, 0.125f, 0.5f, 1.5f, 4);
  expect_vec(a * 2.0f, 2, 4, 6, 8);
  expect_vec(a + 1.0f, 2, 3, 4, 5);
  expect_vec(-a, -1, -2, -3, -4);
  a += b;
  expect_vec(a, 9, 6, 5, 5);
}

TEST(Vec4f, SplatsAndUp) {
  vec4f a(1.0f, 2.0f, 3.0f, 4.0f);
  expect_vec(v_splat(5.0f), 5, 5, 5, 5);
  expect_vec(v_splat_x(a), 1, 1, 1, 1);
  expect_vec(v_splat_y(a), 2, 2, 2, 2);
  expect_vec(v_splat_z(a), 3, 3, 3, 3);
  expect_vec(v_splat_w(a), 4, 4, 4, 4);
  expect_vec(v_up(7.0f), 0, 7, 0, 0);
  expect_vec(v_zero(), 0, 0, 0, 0);
}

TEST(Vec4f, CompareSelectAndSignBits) {
  vec4f a(1.0f, 5.0f, 3.0f, -1.0f), b(1.0f, 2.0f, 4.0f, -2.0f);
  // Only y (5 > 2) and w (-1 > -2) compare greater, so these two come from the first choice. The
  // equal x falls to the second.
  vec4f picked = v_select(v_cmp_gt(a, b), vec4f(10, 20, 30, 40), vec4f(-10, -20, -30, -40));
  expect_vec(picked, -10, 20, -30, 40);
  // Bit i of the mask belongs to component i: x alone is equal, giving 1, and w alone is negative,
  // giving 8.
  EXPECT_EQ(v_signmask(v_cmp_eq(a, b)), 0x1);
  EXPECT_EQ(v_signmask(a), 0x8);
}

TEST(Vec4f, LerpsAndSum) {
  vec4f a(0.0f, 10.0f, -4.0f, 1.0f), b(4.0f, 20.0f, 4.0f, 1.0f);
  expect_vec(v_lerp(a, b, 0.25f), 1, 12.5f, -2, 1);
  // The weight comes to 0.15625, so x is 4 * 0.15625 and y is 10 + 10 * 0.15625.
  expect_vec(v_smooth_lerp(a, b, 0.25f), 0.625f, 11.5625f, -2.75f, 1);  // (3 - 0.5) * 0.0625
  expect_vec(v_sum(vec4f(1, 2, 3, 4)), 10, 10, 10, 10);
}

TEST(Vec4f, SqrtAndApproximateRsqrt) {
  vec4f v(4.0f, 9.0f, 2.0f, 100.0f);
  expect_vec(v_sqrt(v), 2, 3, std::sqrt(2.0f), 10);
  vec4f r = v_rsqrt(v);
  const float want[] = {0.5f, 1.0f / 3.0f, 1.0f / std::sqrt(2.0f), 0.1f};
  // The bound is relative: 0.1 may be off by 0.00015. The indexing relies on x, y, z and w lying
  // next to each other in memory.
  for (int i = 0; i < 4; i++) EXPECT_NEAR((&r.x)[i], want[i], want[i] * 1.5e-3f);
}

TEST(Vec4f, IntConversionsRoundOrTruncate) {
  vec4f v(2.5f, -2.5f, 1.7f, -1.7f);
  // _mm_store_si128 needs a 16-byte aligned address and may fault without it.
  alignas(16) int out[4];
  _mm_store_si128((__m128i*)out, v_round_to_int(v));
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], -2);
  EXPECT_EQ(out[2], 2);
  EXPECT_EQ(out[3], -2);
  _mm_store_si128((__m128i*)out, v_trunc_to_int(v));
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], -2);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(out[3], -1);
  expect_vec(v_from_int(_mm_setr_epi32(1, -2, 3, 400)), 1, -2, 3, 400);
}

TEST(Vec4f, WrapToTheMapTouchesOnlyXAndZ) {
  struct Case {
    float c, wrapped;
  };
  // Coordinates wrap with a period of 256 into a range that includes 0 but not 256: -4095.5 + 16 *
  // 256 = 0.5.
  const Case cases[] = {{-0.5f, 255.5f}, {256.0f, 0.0f}, {-4095.5f, 0.5f}, {300.25f, 44.25f}, {0.0f, 0.0f}};
  for (const Case& c : cases) {
    vec4f v = v_wrap_to_map(vec4f(c.c, -7.0f, c.c, 1000.0f));
    expect_vec(v, c.wrapped, -7.0f, c.wrapped, 1000.0f);
  }
}

// ---- D3dColor, Point2 --------------------------------------------------------

TEST(D3dColor, UnpacksChannelsOver255) {
  expect_vec(D3dColor().toVec4f(), 0, 0, 0, 0);
  // Alpha is the top byte but lands in w, while red, green and blue go to x, y and z.
  expect_vec(D3dColor(0xFF336699u).toVec4f(), 0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f, 1e-7f);
  // The second argument replaces the alpha byte, so 0x12 is dropped and the lower 24 bits stay.
  EXPECT_EQ((unsigned)D3dColor(0x12345678u, 0xAB), 0xAB345678u);
}

TEST(Point2, DefaultsToOriginAndGivesSquaredLength) {
  Point2 p;
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.y, 0.0f);
  EXPECT_EQ(Point2(3.0f, 4.0f).lengthSq(), 25.0f);
}

// ---- Matrix44 ----------------------------------------------------------------

static vec4f transform(vec4f p, const Matrix44& m) {
  // The point is a row vector: each component weights one row of the matrix, so row 3 holds the
  // translation and acts only when w is not 0.
  return v_splat_x(p) * vec4f(m.row[0]) + v_splat_y(p) * vec4f(m.row[1]) + v_splat_z(p) * vec4f(m.row[2]) +
         v_splat_w(p) * vec4f(m.row[3]);
}

TEST(Matrix44, RotationsFollowTheirTables) {
  const float quarter = 1.57079633f;
  const float e = 1e-6f;
  expect_vec(transform(vec4f(0, 1, 0, 0), matrix_rot_x(quarter)), 0, 0, -1, 0, e);
  expect_vec(transform(vec4f(0, 0, 1, 0), matrix_rot_y(quarter)), -1, 0, 0, 0, e);
  expect_vec(transform(vec4f(1, 0, 0, 0), matrix_rot_z(quarter)), 0, -1, 0, 0, e);
}

TEST(Matrix44, ProductAppliesTheLeftMatrixFirst) {
  Matrix44 move = matrix_identity();
  move.m[3][0] = 5.0f;
  Matrix44 m = move * matrix_rot_z(1.57079633f);  // translate, then turn
  // The origin moves to (5, 0, 0) first, and the quarter turn then takes +x to -y. In the opposite
  // order the result would stay at (5, 0, 0).
  expect_vec(transform(vec4f(0, 0, 0, 1), m), 0, -5, 0, 1, 1e-5f);
  expect_vec(m.col(3), 0, 0, 0, 1);
}

TEST(Matrix44, InverseUndoesTheMatrix) {
  Matrix44 m = matrix_rot_x(0.3f) * matrix_rot_y(-1.1f) * matrix_rot_z(2.0f);
  m.m[3][0] = 3.0f;
  m.m[3][1] = -7.0f;
  m.m[3][2] = 11.0f;
  // The scaled element stops the upper 3x3 part from being a pure rotation, so an inverse that
  // merely transposes it would fail.
  m.m[0][0] *= 2.0f;
  Matrix44 inv = matrix_inverse(m);
  Matrix44 p = inv * m;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(p.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << "," << j;
  // Inverting in place must lead back to m. The tolerance is wider because the errors of two
  // inversions add up.
  matrix_invert(inv);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(inv.m[i][j], m.m[i][j], 1e-4f);
}

TEST(Matrix44, PerspectiveMapsNearToZeroAndFarToOne) {
  Matrix44 p = matrix_perspective(1.0f, 16.0f / 9.0f, 0.5f, 512.0f);
  vec4f n = transform(vec4f(0, 0, 0.5f, 1), p);
  vec4f f = transform(vec4f(0, 0, 512.0f, 1), p);
  // Depth is only meaningful after the division by w.
  EXPECT_NEAR(n.z / n.w, 0.0f, 1e-6f);
  EXPECT_NEAR(f.z / f.w, 1.0f, 1e-6f);
  // The first argument is the vertical field of view in radians, so half of 1.0 goes into the
  // tangent. The x scale is then divided by the 16:9 aspect ratio.
  EXPECT_NEAR(p.m[1][1], 1.0f / std::tan(0.5f), 1e-6f);
  EXPECT_NEAR(p.m[0][0], p.m[1][1] * 9.0f / 16.0f, 1e-6f);
}
