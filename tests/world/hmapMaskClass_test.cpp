/*
 * Checks the script side of HmapMask and the script functions that apply masks and repaint the
 * land. Each test sets up the host's world arrays, runs script text, then compares the script's
 * values or the arrays with what the host expects. Masks stored in script globals last from one
 * run() to the next within a test, which lets the host change the world in between. Errors come
 * back as text whose prefix tells a script error from a failed host conversion.
 */
#include "world/hmapMaskClass.h"

#include "tests/world/genFixture.h"
#include "tests/world/worldVmTest.h"

using namespace HeightmapData;

namespace {

class HmapMaskClassTest : public WorldVmTest {
 protected:
  // The base fixture is set up before start(), so a test body can call run() and evalFloat() at
  // once.
  void SetUp() override {
    WorldVmTest::SetUp();
    start("");
  }
};

TEST_F(HmapMaskClassTest, ReadsWrapAndInterpolate) {
  // With x + y * 1000 the value spells out the cell: (-1, -1) wraps to column 255, row 255 and
  // reads 255255. get(255.5, 0) lies halfway between column 255 and the wrapped column 0, hence
  // 127.5. These values are exact as floats, so plain equality works.
  const struct {
    const char* expr;
    float value;
  } cases[] = {
      {"HmapMask(0.5).getraw(-1, 300)", 0.5f},
      {"HmapMask(function(x, y) { return x + y * 1000; }).getraw(256, 0)", 0.0f},
      {"HmapMask(function(x, y) { return x + y * 1000; }).getraw(3, 2)", 2003.0f},
      {"HmapMask(function(x, y) { return x + y * 1000; }).getraw(-1, -1)", 255255.0f},
      {"HmapMask(function(x, y) { return x; }).get(255.5, 0)", 127.5f},
      {"HmapMask(function(x, y) { return y; }).get(7, 10.25)", 10.25f},
      {"HmapMask(2.5).calcMinMax()[0]", 2.5f},
      {"HmapMask(2.5).calcMinMax()[1]", 2.5f},
      {"HmapMask(function(x, y) { return x - y; }).calcMinMax()[0]", -255.0f},
      {"HmapMask(function(x, y) { return x - y; }).calcMinMax()[1]", 255.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(evalFloat(c.expr), c.value) << c.expr;
}

TEST_F(HmapMaskClassTest, BuildersReadTheWorldAtTheirCall) {
  hmap[hmap_index(5, 6)] = 3.0f;
  // Water is indexed row first, so [6][5] is the same cell as hmap_index(5, 6) above.
  water[6][5].depth = 1.5f;
  EXPECT_EQ(run("::h <- HmapMask.fromHeight(); ::w <- HmapMask.fromWater(); ::s <- HmapMask.fromSlope();"), "");
  // Flattens the world after the masks were built. The height mask must still read 3, which shows
  // that it holds its own values.
  hmap[hmap_index(5, 6)] = 0.0f;
  EXPECT_EQ(evalFloat("::h.getraw(5, 6)"), 3.0f);
  EXPECT_EQ(evalFloat("::w.getraw(5, 6)"), 1.5f);
  EXPECT_EQ(evalFloat("::s.getraw(100, 100)"), 1.0f);
  // Cell (6, 6) is next to the raised cell (5, 6), so its ground tilts and the value drops below
  // 1. Cell (100, 100) has only flat neighbours.
  EXPECT_LT(evalFloat("::s.getraw(6, 6)"), 1.0f);
}

TEST_F(HmapMaskClassTest, NoiseBuildersMatchTheirHostFields) {
  seeded_world(42);
  HmapMask expected = HmapMask::fromVoronoiHills(8, 1.0f, 4.0f, 0.8f);
  // Seeding again makes the script's builder draw the same random numbers as the host's call
  // above; without it the two fields would differ.
  seeded_world(42);
  EXPECT_EQ(run("::m <- HmapMask.fromVoronoiHills(8, 1, 4, 0.8);"), "");
  // The low eight bits of the index are the column and the rest the row: 40000 is column 64, row
  // 156.
  for (int i : {0, 777, 40000})
    EXPECT_EQ(evalFloat("::m.getraw(" + std::to_string(i & 255) + ", " + std::to_string(i >> 8) + ")"),
              expected.data[i]);
}

TEST_F(HmapMaskClassTest, BadTilesAreScriptErrors) {
  const struct {
    const char* call;
    const char* error;
  } cases[] = {
      {"HmapMask.fromSimplexNoise(1, 3, 2, null, 0.5)", "tile must be power of 2 in fromSimplexNoise()"},
      {"HmapMask.fromVoronoiHills(0, 1, 2, 1)", "tile must be power of 2 in fromVoronoiHills()"},
      {"HmapMask.fromVoronoiFaults(12, 1, 2, 0.5, 2, 2, 1)", "tile must be power of 2 in fromVoronoiFaults()"},
  };
  // The script itself catches these errors, so a bad tile can be handled in script code and need
  // not end the run.
  for (const auto& c : cases) EXPECT_EQ(caught(c.call), std::string("script: caught ") + c.error);
}

TEST_F(HmapMaskClassTest, ApplyMasksAddOrMap) {
  const struct {
    const char* call;
    float height, depth;
  } cases[] = {
      {"apply_height_mask(HmapMask(2), null)", 3.0f, 0.5f},
      {"apply_height_mask(null, function(h) { return h * 4; })", 4.0f, 0.5f},
      {"apply_height_mask(HmapMask(2), function(h, m) { return h - m; })", -1.0f, 0.5f},
      {"apply_water_mask(HmapMask(2), null)", 1.0f, 2.5f},
      {"apply_water_mask(HmapMask(3), function(d, m) { return d * m; })", 1.0f, 1.5f},
  };
  for (const auto& c : cases) {
    // The calls change the world in place, so each case has to start from a fresh one.
    HeightmapData::reset();
    for (int i = 0; i < HMAP_CELLS; i++) hmap[i] = 1.0f;
    for (auto& row : water)
      for (Water& w : row) w.depth = 0.5f;
    EXPECT_EQ(run(c.call), "") << c.call;
    EXPECT_EQ(hmap[1234], c.height) << c.call;
    // Row 4, column 210 is index 4 * 256 + 210 = 1234, the same cell as the height above.
    EXPECT_EQ(water[4][210].depth, c.depth) << c.call;
    EXPECT_EQ(target_hmap[1234], 0.0f) << c.call;
  }
}

TEST_F(HmapMaskClassTest, ApplyMaskErrors) {
  EXPECT_EQ(run("apply_height_mask(null, null)"), "script: no mask and no func in apply_height_mask()");
  EXPECT_EQ(run("apply_water_mask(null, null)"), "script: no mask and no func in apply_water_mask()");
  EXPECT_EQ(run("apply_height_mask(vec4f(1), null)"), "host: getInst: invalid argument type");
  // The cells before a failing call keep their new values.
  EXPECT_EQ(run("::n <- 0; apply_height_mask(null, function(h) { ::n++; return ::n < 10 ? 5.0 : \"x\"; })"),
            "host: sq_get*() failed (type error)");
  // Calls one to nine return 5.0 and fill cells 0 to 8. The tenth returns a string, so cell 9 is
  // never written.
  EXPECT_EQ(hmap[8], 5.0f);
  EXPECT_EQ(hmap[9], 0.0f);
}

TEST_F(HmapMaskClassTest, RepaintLandTakesShortAndLongResults) {
  // The ground type sits in bits 0 to 3 and the surface type in bits 4 to 7. The fields from bit 8
  // up belong to the cell's tile and must survive a repaint.
  surface[3].flags = (5u << 11) | (1u << 8) | (ST_GRASS << 4) | GT_ROCK;
  EXPECT_EQ(run("repaint_land(function(x, z, c, t) { return [0xFF00FF00, GT_SOIL]; })"), "");
  EXPECT_EQ(surface[3].color, 0xFF00FF00u);
  EXPECT_EQ(surface[3].topColor, 0u);
  // The two-value result clears the surface type along with the top colour; the old grass bits are
  // gone.
  EXPECT_EQ(surface[3].flags, (5u << 11) | (1u << 8) | (unsigned)GT_SOIL);

  surface[7].color = 0x40102030u;
  EXPECT_EQ(run("repaint_land(function(x, z, c, t) {\n"
                "  if (x == 7 && z == 0) return [c * 2, GT_SAND + 16, vec4f(x / 255.0, 0, 2, 1), ST_SNOW];\n"
                "  return [0, GT_ROCK, 0x12345678, ST_ROAD]; })"),
            "");
  // The script sees the cell's old colour as c: 0x40102030 doubled is 0x80204060.
  EXPECT_EQ(surface[7].color, 0x80204060u);
  // The vec4f is packed with w in the top byte, then x, y and z. 7 / 255 becomes 07, and the 2 is
  // clamped to 1 and becomes FF.
  EXPECT_EQ(surface[7].topColor, 0xFF0700FFu);
  // GT_SAND + 16 is cut to its low four bits; the extra 16 would otherwise spill into the surface
  // type field.
  EXPECT_EQ(surface[7].flags, (unsigned)GT_SAND | (ST_SNOW << 4));
  EXPECT_EQ(surface[3].topColor, 0x12345678u);
  EXPECT_EQ(surface[3].flags, (5u << 11) | (1u << 8) | (ST_ROAD << 4) | GT_ROCK);
}

TEST_F(HmapMaskClassTest, RepaintLandRefusesOtherResults) {
  // Not an array, then arrays of one, three and five values: just the lengths two and four are
  // accepted.
  const char* results[] = {"5", "[0xFF00FF00]", "[0xFF00FF00, GT_SOIL, 0]", "[0, 1, 0, 0, 0]"};
  for (const char* r : results)
    EXPECT_EQ(run(std::string("repaint_land(function(x, z, c, t) { return ") + r + "; })"),
              "script: repaint_land(): the function must return [colour, ground type] or [colour, ground type, "
              "top colour, surface type]")
        << r;
  EXPECT_EQ(run("repaint_land(null)"), "script: null function in repaint_land()");
  // The length is right here, so the shape check passes and the failure comes from converting the
  // string to a colour.
  EXPECT_EQ(run("repaint_land(function(x, z, c, t) { return [\"red\", GT_SOIL]; })"),
            "host: getInst: invalid argument type");
}

}  // namespace
