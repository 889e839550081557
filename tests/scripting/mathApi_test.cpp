/*
 * Calls the script math functions through the VM and compares them with host code or with fixed
 * numbers. Random functions are checked against the shared global game_rnd_seed: a test sets the
 * seed, runs the script, looks at the new state, then sets the same seed again for the host's
 * draw. The fixture saves and restores that seed so that other tests are not disturbed. The rest
 * covers wrapping, colour conversion, blending and directions, including the errors for wrong
 * arguments.
 */
#include "scripting/mathApi.h"

#include <cmath>
#include <string>

#include "foundation/rnd.h"
#include "foundation/timer.h"
#include "tests/scripting/scriptTest.h"

namespace {

const uint64_t LCG_MUL = 6364136223846793005ull;
const uint64_t LCG_ADD = 1442695040888963407ull;

// Computes the generator's next state independently of the code under test; unsigned arithmetic
// gives the modulo 2^64.
uint64_t lcg_step(uint64_t s) { return s * LCG_MUL + LCG_ADD; }

// The state whose next draw is u.
uint64_t state_before_draw(uint32_t u) {
  // An odd number is its own inverse modulo 8, so the start value has 3 correct bits. Each round
  // doubles them: 6, 12, 24, 48, 96. Five rounds would cover 64 bits, and the loop does six.
  uint64_t inverse = LCG_MUL;  // Newton's iteration for the inverse modulo 2^64
  for (int i = 0; i < 6; i++) inverse *= 2 - LCG_MUL * inverse;
  // A draw is the upper half of the new state, so u is shifted up by 32 and the step is undone:
  // subtract the addend, then multiply by the inverse.
  return (((uint64_t)u << 32) - LCG_ADD) * inverse;  // the next state's low bits are free: 0
}

// Nine significant digits tell any two floats apart, so comparing the texts compares the values
// exactly.
std::string float_text(float v) {
  char t[64];
  snprintf(t, sizeof t, "float %.9g", (double)v);
  return t;
}

class MathApiTest : public ScriptTest {
 protected:
  // Initialised when the fixture is constructed, before SetUp or a test can change the seed.
  uint64_t savedSeed = game_rnd_seed;

  void SetUp() override {
    ScriptTest::SetUp();
    register_math_api(vm);
  }
  void TearDown() override {
    game_rnd_seed = savedSeed;
    ScriptTest::TearDown();
  }
};

}  // namespace

TEST_F(MathApiTest, RandomFunctionsDrawOnceFromTheGameGenerator) {
  struct Case {
    const char* call;
    std::string (*expected)();  // the same draw made by the host
  };
  const Case cases[] = {
      {"hmrnd()", [] { return "int " + std::to_string(rnd_u32() & 255u); }},
      {"hmfrnd()", [] { return float_text(rnd_frac() * 256.0f); }},
      {"hmsrnd()", [] { return float_text(rnd_sfrac() * 128.0f); }},
      {"irnd()", [] { return "int " + std::to_string(rnd_u32() & 0x7FFFFFFFu); }},
      {"frnd()", [] { return float_text(rnd_frac()); }},
      {"srnd()", [] { return float_text(rnd_sfrac()); }},
      {"rndf(10, 20)", [] { return float_text(rnd_between(10.0f, 20.0f)); }},
      {"rndf(-1, 1.5)", [] { return float_text(rnd_between(-1.0f, 1.5f)); }},
  };
  for (const Case& c : cases) {
    for (uint64_t seed : {1234ull, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull}) {
      game_rnd_seed = seed;
      std::string scripted = show(c.call);
      EXPECT_EQ(game_rnd_seed, lcg_step(seed)) << c.call;  // exactly one draw
      // The script has moved the seed on; the host must start from the same state to make the same
      // draw.
      game_rnd_seed = seed;
      EXPECT_EQ(scripted, c.expected()) << c.call;
    }
  }
}

TEST_F(MathApiTest, SeedFunctions) {
  // -1 is sign-extended to 64 one bits, and 5.9 below is cut to 5, not rounded.
  ASSERT_EQ(run("set_rnd_seed(-1);"), "");
  EXPECT_EQ(game_rnd_seed, 0xFFFFFFFFFFFFFFFFull);
  ASSERT_EQ(run("set_rnd_seed(77);"), "");
  EXPECT_EQ(game_rnd_seed, 77u);
  ASSERT_EQ(run("set_rnd_seed(5.9);"), "");
  EXPECT_EQ(game_rnd_seed, 5u);

  // Setting the seed inside the script makes the whole sequence repeatable, so both runs must give
  // the same text.
  const char* sequence =
      "set_rnd_seed(99); ::seq <- [hmrnd(), hmfrnd(), hmsrnd(), irnd(), frnd(), srnd(), rndf(1, 2)];"
      "::seq_text <- \"\"; foreach (v in seq) seq_text += v + \",\";";
  ASSERT_EQ(run(sequence), "");
  std::string first = show("seq_text");
  ASSERT_EQ(run(sequence), "");
  EXPECT_EQ(show("seq_text"), first);

  // The new seed comes from the clock, so it has to lie between a reading before the call and one
  // after it.
  int64_t before = get_ref_time();
  ASSERT_EQ(run("randomize_rnd_seed();"), "");
  int64_t after = get_ref_time();
  EXPECT_GE((int64_t)game_rnd_seed, before);
  EXPECT_LE((int64_t)game_rnd_seed, after);
}

// Arguments are converted before the generator is touched, so a failed call leaves the seed as it
// was.
TEST_F(MathApiTest, FailedArgumentsDrawNothing) {
  game_rnd_seed = 555;
  EXPECT_EQ(show("rndf(\"a\", 1)"), "host: sq_get*() failed (type error)");
  EXPECT_EQ(show("rndf(1)"), "host: sq_get*() failed (type error)");
  EXPECT_EQ(show("set_rnd_seed(\"x\")"), "host: sq_get*() failed (type error)");
  EXPECT_EQ(game_rnd_seed, 555u);
}

TEST_F(MathApiTest, TopDrawsReachTheUpperEnds) {
  struct Case {
    const char* call;
    float value;
  };
  const Case cases[] = {{"frnd()", 1.0f}, {"hmfrnd()", 256.0f}, {"srnd()", 1.0f}, {"hmsrnd()", 128.0f}};
  for (const Case& c : cases) {
    // 0xFFFFFF80 is 2^32 - 128, halfway between two floats, and rounds up to 2^32, so the result
    // reaches the upper end itself. 0xFFFFFF7F rounds down to 2^32 - 256 and stays below it.
    for (uint32_t u : {0xFFFFFFFFu, 0xFFFFFF80u}) {
      game_rnd_seed = state_before_draw(u);
      EXPECT_EQ(evalFloat(c.call), c.value) << c.call << " " << u;
    }
    game_rnd_seed = state_before_draw(0xFFFFFF7Fu);
    EXPECT_LT(evalFloat(c.call), c.value) << c.call;
  }
}

TEST_F(MathApiTest, WrapIntoTheTorus) {
  struct Case {
    const char* x;
    float expected;
  };
  // The period is 256 and the range runs from just above -128 up to and including 128. So 129
  // becomes 129 - 256 = -127, 1000.25 becomes 1000.25 - 1024 = -23.75, and -128 turns into 128.
  const Case cases[] = {{"300", 44.0f},   {"-300", -44.0f}, {"128", 128.0f},     {"-128", 128.0f},    {"256", 0.0f},
                        {"129", -127.0f}, {"0", 0.0f},      {"-127.5", -127.5f}, {"1000.25", -23.75f}};
  for (const Case& c : cases) EXPECT_EQ(evalFloat(std::string("wrap(") + c.x + ")"), c.expected) << c.x;
}

TEST_F(MathApiTest, HsvToRgba) {
  struct Case {
    const char* args;
    vec4f expected;
  };
  // Hue is in degrees and wraps at 360: -60 is the same as 300, which is magenta. Alpha passes
  // through unchanged.
  const Case cases[] = {
      {"0, 0, 0.5, 1", vec4f(0.5f, 0.5f, 0.5f, 1.0f)},       {"120, 1, 1, 1", vec4f(0.0f, 1.0f, 0.0f, 1.0f)},
      {"-60, 1, 1, 0.5", vec4f(1.0f, 0.0f, 1.0f, 0.5f)},     {"360, 1, 1, 1", vec4f(1.0f, 0.0f, 0.0f, 1.0f)},
      {"0, 1, 1, 1", vec4f(1.0f, 0.0f, 0.0f, 1.0f)},         {"240, 1, 1, 1", vec4f(0.0f, 0.0f, 1.0f, 1.0f)},
      {"60, 1, 1, 1", vec4f(1.0f, 1.0f, 0.0f, 1.0f)},        {"180, 0.5, 1, 1", vec4f(0.5f, 1.0f, 1.0f, 1.0f)},
      {"300, 1, 2, 1", vec4f(2.0f, 0.0f, 2.0f, 1.0f)},        // no clamping
      {"-0.000001, 1, 1, 1", vec4f(1.0f, 0.0f, 0.0f, 1.0f)},  // the wrapped hue rounds to 1.0: sector 0
  };
  for (const Case& c : cases)
    EXPECT_PRED2(same, evalVec(std::string("hsv2rgba(") + c.args + ")"), c.expected) << c.args;
  // A NaN hue must still give a result, with alpha kept and red at 1.
  vec4f nan = evalVec("hsv2rgba(0.0 / 0.0, 1, 1, 0.25)");
  EXPECT_EQ(nan.w, 0.25f);
  EXPECT_EQ(nan.x, 1.0f);
}

TEST_F(MathApiTest, LchToRgba) {
  struct Case {
    const char* args;
    vec4f expected;
  };
  // Lightness runs to 100 and hue is in degrees. White is not exactly 1 in each channel, and
  // colours out of gamut are not clamped, so blue may reach 1.042.
  const Case cases[] = {
      {"100, 0, 33, 1", vec4f(1.0000009537f, 1.0000334978f, 0.9999272227f, 1.0f)},
      {"0, 0, 10, 0.5", vec4f(0.0f, 0.0f, 0.0f, 0.5f)},
      {"50, 30, 120, 1", vec4f(0.4277315736f, 0.4902674556f, 0.2894558609f, 1.0f)},
      {"70, 60, 300, 1", vec4f(0.6755474806f, 0.6145347357f, 1.0423712730f, 1.0f)},  // out of gamut
  };
  for (const Case& c : cases) {
    vec4f v = evalVec(std::string("lch2rgba(") + c.args + ")");
    EXPECT_NEAR(v.x, c.expected.x, 1e-6f) << c.args;
    EXPECT_NEAR(v.y, c.expected.y, 1e-6f) << c.args;
    EXPECT_NEAR(v.z, c.expected.z, 1e-6f) << c.args;
    EXPECT_EQ(v.w, c.expected.w) << c.args;
  }
}

TEST_F(MathApiTest, ColourBlends) {
  struct Case {
    const char* expr;
    vec4f expected;
  };
  // An integer is a packed ARGB colour, while a float fills all four components. The mixes are
  // plain weighted sums without normalising: three opaque colours of weight 1 add up to an alpha
  // of 3, and 1.0 * 0.5 + 0.5 * 2 gives 1.5.
  const Case cases[] = {
      {"lerpcolor(0xFF000000, 1.0, 0.5)", vec4f(0.5f, 0.5f, 0.5f, 1.0f)},
      {"lerpcolor([0, 0, 0, 0], vec4f(2, 4, 6, 8), 0.25)", vec4f(0.5f, 1.0f, 1.5f, 2.0f)},
      {"mix3colors(0xFF000000, 1, 0xFFFF0000, 1, 0xFF0000FF, 1)", vec4f(1.0f, 0.0f, 1.0f, 3.0f)},
      {"mix3colors(1.0, 0.5, 0.5, 2, [1, 2, 3, 4], 0)", vec4f(1.5f, 1.5f, 1.5f, 1.5f)},
      {"mix4colors(1.0, 1, 1.0, 2, 1.0, 3, 1.0, 4)", vec4f(10.0f, 10.0f, 10.0f, 10.0f)},
  };
  for (const Case& c : cases) EXPECT_PRED2(same, evalVec(c.expr), c.expected) << c.expr;
  EXPECT_EQ(show("lerpcolor(null, 1, 0.5)"), "host: getInst: invalid argument type");
  EXPECT_EQ(show("mix3colors(1, 1, 1, 1, 1)"), "host: sq_get*() failed (type error)");
}

TEST_F(MathApiTest, Directions) {
  // Angles are fractions of a full turn, so 0.25 points along z. The cosine there is not exactly
  // 0, hence the tolerance.
  vec4f xz = evalVec("make_dir_xz(0.25)");
  EXPECT_NEAR(xz.x, 0.0f, 1e-7f);
  EXPECT_EQ(xz.y, 0.0f);
  EXPECT_NEAR(xz.z, 1.0f, 1e-7f);
  EXPECT_EQ(xz.w, 0.0f);
  EXPECT_PRED2(same, evalVec("make_dir_xz(0)"), vec4f(1.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_PRED2(same, evalVec("make_dir_2d(vec4f(1, 2, 3, 4), vec4f(5, 6, 7, 8), 0)"), vec4f(1.0f, 2.0f, 3.0f, 4.0f));
  // The result is the first vector times the cosine plus the second times the sine.
  vec4f quarter = evalVec("make_dir_2d(vec4f(1, 0, 0, 1), vec4f(0, 0, 1, 1), 0.25)");
  EXPECT_NEAR(quarter.x, 0.0f, 1e-7f);
  EXPECT_NEAR(quarter.z, 1.0f, 1e-7f);
  EXPECT_NEAR(quarter.w, 1.0f, 1e-7f);  // all four components turn
  // Unlike the colour blends, this function takes neither numbers nor arrays, just vec4f
  // instances.
  EXPECT_EQ(show("make_dir_2d(1, vec4f(1), 0)"), "host: getInst: invalid argument type");
  EXPECT_EQ(show("make_dir_2d([1, 0, 0, 0], vec4f(1), 0)"), "host: getInst: invalid argument type");
}

TEST_F(MathApiTest, VectorClassComesWithIt) { EXPECT_EQ(show("make4f(1)[0]"), "float 1"); }
