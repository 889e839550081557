/*
 * Runs short Squirrel snippets in a live world VM and compares what they leave behind with known
 * values or with the same work done by host calls. The fixture opens the VM with an empty main
 * script, so the tests supply script text through run(), caught() and evalFloat(). Results are
 * read from the shared height and surface arrays, from world hashes and from hooks that a test
 * swaps in before the call that uses them.
 */
#include "world/worldGenScript.h"

#include <cmath>

#include "tests/world/genFixture.h"
#include "world/craters.h"
#include "world/houses.h"
#include "world/noise.h"
#include "world/noiseGen.h"
#include "world/voronoi.h"
#include "tests/world/worldVmTest.h"

using namespace HeightmapData;

namespace {

// A successful sq_get replaces the key with the value, a failed one leaves just the table, so the
// stack depth differs. StackRestore evens it out in both cases.
bool in_root(HSQUIRRELVM vm, const char* name) {
  sqbind::StackRestore keep(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  return SQ_SUCCEEDED(sq_get(vm, -2));
}

class WorldGenScriptTest : public WorldVmTest {
 protected:
  void SetUp() override {
    WorldVmTest::SetUp();
    start("");
  }
};

// ---- registration --------------------------------------------------------------

TEST_F(WorldGenScriptTest, ConstantsAreResolvedWhenScriptsCompile) {
  const struct {
    const char* name;
    int value;
  } cases[] = {{"HMAP_SIZE", 256}, {"HMAP_SIZE_SHIFT", 8}, {"GT_NONE", -1}, {"GT_HOUSE", 0}, {"GT_ROCK", 1},
               {"GT_SAND", 2},     {"GT_SOIL", 3},         {"ST_OPEN", 0},  {"ST_NONE", 0},  {"ST_GRASS", 1},
               {"ST_ASH", 2},      {"ST_SNOW", 3},         {"ST_ROAD", 4}};
  for (const auto& c : cases) EXPECT_EQ(evalFloat(c.name), (float)c.value) << c.name;
}

TEST_F(WorldGenScriptTest, EveryGeneratorFunctionIsInTheRootTable) {
  const char* names[] = {"place_house",
                         "add_fast_noise",
                         "add_simplex_noise",
                         "gen_fault",
                         "gen_crater",
                         "gen_droplet_erosion",
                         "add_voronoi_hills",
                         "gen_voronoi_faults",
                         "recenter_hmap",
                         "set_sun_dir",
                         "flatten_circle",
                         "get_average_circle_height",
                         "reseed_noise",
                         "noise1",
                         "fractal_noise1",
                         "tiled_noise2",
                         "tiled_fractal_noise2",
                         "get_noise_hash1",
                         "get_noise_hash2",
                         "show_splash",
                         "apply_height_mask",
                         "apply_water_mask",
                         "repaint_land",
                         "recolor_by_height",
                         "recolor_land4",
                         "HmapMask",
                         "ColorRamp",
                         "FloatRamp",
                         "vec4f"};
  for (const char* name : names) EXPECT_TRUE(in_root(vm(), name)) << name;
}

// What the plug-in's bindings find in the VM when they run.
std::vector<std::string> seen_at_bind;
// Collects names in the order of this list, not of registration, so the test shows which names
// exist at that moment and nothing about their sequence.
void look_around(HSQUIRRELVM vm) {
  seen_at_bind.clear();
  for (const char* name : {"ColorRamp", "FloatRamp", "HmapMask", "recolor_land4", "vec4f", "place_house"})
    if (in_root(vm, name)) seen_at_bind.push_back(name);
}

TEST_F(WorldGenScriptTest, PluginBindsAfterTheMasksAndBeforeTheMathLibrary) {
  // SetUp has already started the VM with the recording hook, so it is closed and opened again
  // with look_around in place.
  close_world_script();
  world_hooks.bind_gameobj = &look_around;
  start("");
  // vec4f and place_house are looked for too; their absence shows that they are registered after
  // the plug-in's turn.
  const std::vector<std::string> expected = {"ColorRamp", "FloatRamp", "HmapMask", "recolor_land4"};
  EXPECT_EQ(seen_at_bind, expected);
}

TEST_F(WorldGenScriptTest, GeneratorsMatchTheirHostFunctions) {
  struct Case {
    const char* script;
    void (*host)();
  };
  const Case cases[] = {
      {"place_house(250, 3, -1)", [] { placeHouse(250, 3, -1, hmap, false); }},
      {"add_simplex_noise(1, 9, 4, 3, 0.5)", [] { addSimplexNoise(1, 9, 4, 3, 0.5f); }},
      {"gen_crater(10, 20, 6, 0.5)", [] { genCrater(Point2(10, 20), 6, 0.5f, hmap); }},
      {"add_voronoi_hills(8, 1, 5, 0.7)", [] { addVoronoiHills(8, 1, 5, 0.7f); }},
  };
  // Both passes start from seed 99 and the same simplex ground, so equal hashes mean equal work.
  // The expected hash must be taken before the second seeded_world() replaces the first result.
  for (const Case& c : cases) {
    seeded_world(99);
    addSimplexNoise(0, 4, 2, 2, 0.5f);
    c.host();
    uint64_t expected = world_hash();
    seeded_world(99);
    addSimplexNoise(0, 4, 2, 2, 0.5f);
    EXPECT_EQ(run(c.script), "") << c.script;
    EXPECT_EQ(world_hash(), expected) << c.script;
  }
}

// The generators assert their preconditions, which would end the program; a
// script gets a script error instead.
TEST_F(WorldGenScriptTest, BrokenGeneratorPreconditionsAreScriptErrors) {
  // The tiles 3, 0 and -8 are no powers of two, the range 5 to 1 is reversed, and the range -1 to
  // 1 starts below zero.
  const struct {
    const char* call;
    const char* error;
  } cases[] = {
      {"add_simplex_noise(0, 5, 3, 2, 0.5)", "tile must be power of 2 in add_simplex_noise()"},
      {"add_simplex_noise(5, 1, 4, 2, 0.5)", "add_simplex_noise(): heights must satisfy 0 <= min <= max"},
      {"add_fast_noise(-1, 1, null, GT_NONE, 255, 0.5)", "add_fast_noise(): heights must satisfy 0 <= min <= max"},
      {"add_voronoi_hills(0, 1, 2, 1)", "tile must be power of 2 in add_voronoi_hills()"},
      {"gen_voronoi_faults(-8, 1, 2, 0.5, 2, 2, 1)", "tile must be power of 2 in gen_voronoi_faults()"},
      {"gen_droplet_erosion(-1, null)", "negative droplet count in gen_droplet_erosion()"},
  };
  // caught() wraps the call in a script try block, so this prefix proves that a script can handle
  // the error. A C++ exception leaving the VM would give a "host: " result.
  for (const auto& c : cases) EXPECT_EQ(caught(c.call), std::string("script: caught ") + c.error);
}

// ---- circles -----------------------------------------------------------------------

TEST_F(WorldGenScriptTest, FlattenCircleWithoutEffectChangesNothing) {
  // In order: zero radius, negative radius, zero strength, then a negative and a zero last
  // argument.
  const char* calls[] = {"flatten_circle(10, 10, 0, 5, 1, 2)", "flatten_circle(10, 10, -3, 5, 1, 2)",
                         "flatten_circle(10, 10, 5, 5, 0, 2)", "flatten_circle(10, 10, 5, 5, 1, -2)",
                         "flatten_circle(10, 10, 5, 5, 1, 0)"};
  for (const char* call : calls) {
    seeded_world();
    addSimplexNoise(0, 4, 2, 2, 0.5f);
    uint64_t before = world_hash();
    EXPECT_EQ(run(call), "") << call;
    EXPECT_EQ(world_hash(), before) << call;
  }
}

TEST_F(WorldGenScriptTest, FlattenCirclePullsTowardTheTargetAcrossTheEdge) {
  EXPECT_EQ(run("flatten_circle(0.5, 255.5, 3, 4, 1, 40)"), "");
  // Cells strictly inside the circle on both sides of both edges move, the
  // centre ones all the way.
  EXPECT_FLOAT_EQ(hmap[hmap_index(0, 255)], 4.0f);
  // Distances wrap at 256. Row 0 counts as 256, which puts (1, 0) about 0.71 from the centre, and
  // column 255 counts as -1, which puts (255, 0) at about 1.58.
  EXPECT_FLOAT_EQ(hmap[hmap_index(1, 0)], 4.0f);
  EXPECT_FLOAT_EQ(hmap[hmap_index(255, 0)], 4.0f);
  // About 2.55 from the centre, this cell is inside the radius of 3 but near the rim, so it moves
  // part of the way.
  EXPECT_GT(hmap[hmap_index(0, 253)], 0.0f);
  EXPECT_LT(hmap[hmap_index(0, 253)], 4.0f);
  EXPECT_EQ(hmap[hmap_index(0, 3)], 0.0f) << "distance 3.5 lies outside";
  EXPECT_EQ(hmap[hmap_index(128, 128)], 0.0f);
}

TEST_F(WorldGenScriptTest, FlattenCircleMovesTheCentreByStrength) {
  hmap[hmap_index(20, 30)] = 10.0f;
  EXPECT_EQ(run("flatten_circle(20, 30, 4, 2, 0.25, 1)"), "");
  // At the centre the pull is the plain strength: a quarter of the way from 10 to 2 gives 8.
  EXPECT_EQ(hmap[hmap_index(20, 30)], 10.0f + 0.25f * (2.0f - 10.0f));
}

float land_at_query(float x, float z) { return x + z; }

TEST_F(WorldGenScriptTest, AverageCircleHeightStartsWithTheLandHeight) {
  world_hooks.get_land_height = &land_at_query;
  // The nearest cells are about 0.71 away, beyond the radius of 0.5, so the land height is the
  // sole sample. A negative radius takes in no cell either.
  EXPECT_FLOAT_EQ(evalFloat("get_average_circle_height(10.5, 20.5, 0.5)"), 31.0f);
  EXPECT_FLOAT_EQ(evalFloat("get_average_circle_height(10.5, 20.5, -2)"), 31.0f);
  hmap[hmap_index(10, 20)] = 9.0f;
  // Centred exactly on cell (10, 20), the circle adds that cell's 9 to the hook's 30, for a mean
  // of 19.5.
  EXPECT_FLOAT_EQ(evalFloat("get_average_circle_height(10.0, 20.0, 0.5)"), (30.0f + 9.0f) / 2.0f);
}

TEST_F(WorldGenScriptTest, AverageCircleHeightWithoutAPluginReadsTheBilinearHeight) {
  hmap[hmap_index(255, 0)] = 4.0f;  // one corner of the cell around (255.5, 0.5)
  // Halfway between four corners each weighs a quarter, so a single 4 gives 1. The corners in
  // column 256 wrap to column 0.
  EXPECT_FLOAT_EQ(evalFloat("get_average_circle_height(255.5, 0.5, 0)"), 1.0f);
  EXPECT_FLOAT_EQ(evalFloat("get_average_circle_height(255.0, 0.0, 0)"), 4.0f);
}

// ---- recolouring ---------------------------------------------------------------------

TEST_F(WorldGenScriptTest, RecolorByHeightPaintsTheRangeAsSoil) {
  // These two cells set the range to -2 up to 6, while the others stay at 0. The null source below
  // stands for the height map itself.
  hmap[5] = -2.0f;
  hmap[6] = 6.0f;
  surface[7].topColor = 0x12345678;
  surface[7].flags = (3u << 11) | (2u << 8) | (ST_SNOW << 4) | GT_ROCK;
  EXPECT_EQ(run("recolor_by_height(ColorRamp.linear(0xFFFF0000, 0xFF0000FF), null)"), "");
  EXPECT_EQ(surface[5].color, 0xFFFF0000u);
  EXPECT_EQ(surface[6].color, 0xFF0000FFu);
  // Red is 0.75 * 255 = 191.25, stored as BF, and blue is 0.25 * 255 = 63.75, stored as 40.
  EXPECT_EQ(surface[7].color, 0xFFBF0040u);  // 0 lies at a quarter of the range
  EXPECT_EQ(surface[7].topColor, 0u);
  // The bits from 8 upward survive; in the low byte the ground type becomes soil and the ST_ value
  // drops to 0.
  EXPECT_EQ(surface[7].flags, (3u << 11) | (2u << 8) | (unsigned)GT_SOIL);
}

TEST_F(WorldGenScriptTest, RecolorByHeightOfAFlatSourceReadsTheRampStart) {
  // A constant mask has no height range to scale by, and the ramp's first colour is used for such
  // a source.
  EXPECT_EQ(run("recolor_by_height(ColorRamp.linear(0xFFFF0000, 0xFF0000FF), HmapMask(0.5))"), "");
  for (int i : {0, 1000, HMAP_CELLS - 1}) EXPECT_EQ(surface[i].color, 0xFFFF0000u);
}

TEST_F(WorldGenScriptTest, RecolorByHeightWithoutARampIsAScriptError) {
  EXPECT_EQ(run("recolor_by_height(null, null)"), "script: null ramp in recolor_by_height()");
  EXPECT_EQ(surface[0].color, 0xFF808080u);
}

TEST_F(WorldGenScriptTest, RecolorLand4MixesTheFourColoursByChannelWeights) {
  struct Case {
    unsigned before, after;
  };
  const Case cases[] = {
      {0x00FF0000u, 0xFFFF0000u},  // pure red weight: the first colour
      {0x00808000u, 0xFF808000u},  // equal red and green weights: their mean
      {0x00000000u, 0xFFFFFFFFu},  // no weight at all
      {0xFF000000u, 0xFFFFFFFFu},  // alpha weight: the fourth colour
  };
  for (int i = 0; i < 4; i++) surface[i].color = cases[i].before;
  // The colours are red, green, blue and white, passed as an integer, an array, a vec4f and an
  // integer again, so three argument forms are covered.
  EXPECT_EQ(run("recolor_land4(0xFFFF0000, [0, 1, 0, 1], vec4f(0, 0, 1, 1), 0xFFFFFFFF)"), "");
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(surface[i].color, cases[i].after) << i;
    EXPECT_EQ(surface[i].flags & 0xFFu, (unsigned)GT_SOIL);
  }
}

TEST_F(WorldGenScriptTest, RecolorLand4NullRepeatsThePreviousColour) {
  surface[0].color = 0x00000080u;  // blue weight: the third colour, which is null
  surface[1].color = 0x00FF0000u;  // red weight: the first colour, null with nothing before it
  EXPECT_EQ(run("recolor_land4(null, 0xFF00FF00, null, 0xFFFFFFFF)"), "");
  EXPECT_EQ(surface[0].color, 0xFF00FF00u);
  EXPECT_EQ(surface[1].color, 0x00000000u);
}

TEST_F(WorldGenScriptTest, RecolorLand4RefusesWhatIsNoColour) {
  // The bad argument raises a C++ SquirrelError that leaves sq_call, hence the "host: " prefix
  // from run().
  EXPECT_EQ(run("recolor_land4(\"red\", 0, 0, 0)"), "host: getInst: invalid argument type");
}

// ---- the rest --------------------------------------------------------------------------

bool sun_smooth;
vec4f sun_dir;

TEST_F(WorldGenScriptTest, SetSunDirSetsTheSkySunAtOnce) {
  world_hooks.set_sky_sun_dir = [](bool smooth, vec4f dir) {
    sun_smooth = smooth;
    sun_dir = dir;
  };
  // Preset to the opposite, so that false afterwards proves the hook ran.
  sun_smooth = true;
  EXPECT_EQ(run("set_sun_dir(vec4f(0.5, 0.25, -1, 0))"), "");
  EXPECT_FALSE(sun_smooth);
  EXPECT_EQ(sun_dir.x, 0.5f);
  EXPECT_EQ(sun_dir.z, -1.0f);
}

TEST_F(WorldGenScriptTest, ShowSplashCutsLongTexts) {
  // Start-up has already recorded bind_gameobj, which would upset the count below.
  hook_calls.clear();
  EXPECT_EQ(run("local s = \"\"; for (local i = 0; i < 300; i++) s += \"x\"; show_splash(s, 0.5);"), "");
  ASSERT_EQ(hook_calls.size(), 1u);
  EXPECT_EQ(hook_calls[0].size(), strlen("splash ") + 255);
}

TEST_F(WorldGenScriptTest, NoiseFunctionsTakeTheirScriptArgumentOrder) {
  seeded_world(5);
  // Scripts give the coordinate first and the host takes it later: script (3.3, 3) becomes host
  // (3, 3.3). The tiled version likewise moves 1.25 and 2.5 behind 8 and 3.
  EXPECT_EQ(evalFloat("fractal_noise1(3.3, 3, null, 0.5)"), fractal_noise1(3, nullptr, 3.3f, 0.5f));
  EXPECT_EQ(evalFloat("tiled_fractal_noise2(1.25, 2.5, 8, 3, null, 0.5)"),
            tiled_fractal_noise2(8, 3, 1.25f, 2.5f, nullptr, 0.5f));
  EXPECT_EQ(evalFloat("tiled_noise2(1.25, 2.5, 8)"), tiled_noise2(1.25f, 2.5f, 8));
  EXPECT_EQ(evalFloat("get_noise_hash2(3, 4)"), (float)get_noise_hash2(3, 4));
}

}  // namespace
