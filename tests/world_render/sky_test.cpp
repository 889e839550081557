// The sky and sun: the script's answers in the sky tables, the sun's angle,
// script errors on screen once per script version, reloads, and the drawn
// quad on the null executor.
#include "world_render/sky.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "foundation/errorMessage.h"
#include "foundation/hooks.h"
#include "foundation/window.h"
#include "renderer/d3d_misc.h"
#include "scripting/sqVMReload.h"
#include "tests/platform_d3dcompiler/compile_helpers.h"
#include "tests/renderer/shader_fixture.h"
#include "world/world_hooks.h"

namespace {

// Finds the data folder from the path this source was compiled under, cutting it at the last
// "/tests/": a/tests/world_render/sky_test.cpp leads to a/data/. A file that cannot be opened
// gives an empty string and no error.
std::string data_file(const std::string& name) {
  std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind("/tests/")) + "/data/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What the tables must hold when the script gives no usable answer, in the order of the script's
// own entries. A change to the built-in sky has to be repeated here.
const float BUILTIN[SKY_COLORS][3] = {
    {1, 1, 1}, {0, 0, 0}, {0.45f, 0.15f, 0.06f}, {0, 0, 0}, {1, 0, 0}, {0.346021f, 0, 0}, {1, 0, 0}, {3, 6, 15},
    {2, 0, 0}, {2, 0, 0},
};

// Entry i is [angle, i, 0.5].
const char ANGLE_SCRIPT[] = R"(
function get_sky_colors(angle) {
  local out = [];
  for (local i = 0; i < 10; i++) out.append([angle, i, 0.5]);
  return out;
}
)";

// Every entry is [v, v, v].
std::string constant_script(float v) {
  // std::to_string writes six decimals, so the script gets 0.250000, a float literal. The tests
  // use 0.25 and 0.75, which survive the round trip exactly.
  return "function get_sky_colors(angle) { local out = []; for (local i = 0; i < 10; i++) out.append([" +
         std::to_string(v) + ", " + std::to_string(v) + ", " + std::to_string(v) + "]); return out; }\n";
}

// Loads without error and throws only when called, so start-up succeeds and falls back to the
// built-in sky. A throw at the top level of the script would end the program instead.
const char THROWING_SCRIPT[] = "function get_sky_colors(angle) { throw \"no sky today\"; }\n";

void expect_builtin(const vec4f* e) {
  for (int i = 0; i < SKY_COLORS; i++) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(e[i].x, BUILTIN[i][0]);
    EXPECT_FLOAT_EQ(e[i].y, BUILTIN[i][1]);
    EXPECT_FLOAT_EQ(e[i].z, BUILTIN[i][2]);
    EXPECT_EQ(e[i].w, 0.0f);
  }
}

void expect_vec(vec4f v, float x, float y, float z, float w) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
  EXPECT_FLOAT_EQ(v.w, w);
}

bool shows_sky_error() {
  // rfind with position 0 can match only at the start, which makes this a prefix test. A message
  // set by another subsystem gives false.
  return has_error_message() && std::string(error_message_text.data).rfind("Error in sky script:\n", 0) == 0;
}

// A program folder with the sky shader sources, a device on the null
// executor and the compiler; sky.nut is written by each test.
class Sky : public ShaderTest {
 protected:
  int64_t fileTime = 100 * SECOND;

  void SetUp() override {
    ShaderTest::SetUp();
    write("sky.sh", data_file("sky.sh"));
    write("world_regs.sh", data_file("world_regs.sh"));
    // The VM object is global, so its list of files would carry over from one test to the next.
    sky_script_vm.files.clear();
    // Emptied so that a hook found later can only have been set by init_sky.
    world_hooks = WorldHooks{};
    // 64 by 32 gives the aspect of 2 that the test of the drawn quad counts on.
    d3d_wd = 64;
    d3d_ht = 32;
  }

  void TearDown() override {
    testing::internal::CaptureStdout();
    // Runs even when a test has closed the sky itself or never opened it, so close_sky must accept
    // both. It comes before the declarations and the device are released.
    close_sky();
    testing::internal::GetCapturedStdout();
    sky_script_vm.files.clear();
    release_vertex_decls();
    ShaderTest::TearDown();
  }

  // Each version of sky.nut gets a later time, as an edit would.
  void write_script(const std::string& text) {
    fileTime += SECOND;
    write("sky.nut", text, fileTime);
  }

  // Runs f with stdout captured and returns what it printed.
  template <class F>
  std::string quiet(F&& f) {
    // googletest allows one stdout capture at a time, so f must not call quiet or start, which
    // captures as well.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }

  // Writes the script first, because init_sky ends the program when there is none. Returns what
  // start-up printed.
  std::string start(const std::string& script) {
    write_script(script);
    return quiet([] { init_sky(); });
  }
};

// ---- the script's answer in the sky tables ----

struct AnswerCase {
  const char* name;
  const char* script;
  bool builtin;  // all ten entries take the built-in values
  // Whether the script error must be on screen after start-up.
  bool message;
};

// A script without the function is a valid choice and stays silent. One bad entry discards the
// whole answer, not just that entry. In the last case integers count as floats, and entries beyond
// ten and components beyond three are ignored.
const AnswerCase answer_cases[] = {
    {"no function", "x <- 1;", true, false},
    {"nine entries",
     "function get_sky_colors(a) { local o = []; for (local i = 0; i < 9; i++) o.append([1,1,1]); return o; }", true,
     true},
    {"a number entry",
     "function get_sky_colors(a) { local o = [5]; for (local i = 1; i < 10; i++) o.append([1,1,1]); return o; }", true,
     true},
    {"an entry of two",
     "function get_sky_colors(a) { local o = [[1,1]]; for (local i = 1; i < 10; i++) o.append([1,1,1]); return o; }",
     true, true},
    {"a string component",
     "function get_sky_colors(a) { local o = [[1,\"x\",1]]; for (local i = 1; i < 10; i++) o.append([1,1,1]); return "
     "o; }",
     true, true},
    {"no result", "function get_sky_colors(a) { }", true, true},
    {"a throw", THROWING_SCRIPT, true, true},
    {"integers and extra entries",
     "function get_sky_colors(a) { local o = []; for (local i = 0; i < 12; i++) o.append([i, 2, 3, 4]); return o; }",
     false, false},
};

TEST_F(Sky, ScriptAnswerFillsTheTablesOrFallsBackToTheBuiltInSky) {
  for (const AnswerCase& c : answer_cases) {
    SCOPED_TRACE(c.name);
    // The message is global and would otherwise leak from one case into the next.
    set_error_message(nullptr);
    sky_script_vm.files.clear();
    start(c.script);
    EXPECT_EQ(shows_sky_error(), c.message) << error_message_text.data;
    // After start-up all three tables agree, since there is no earlier sky to blend from.
    // sky_params has further, derived entries after these ten; the next test covers them.
    for (const vec4f* table : {sky_colors, prev_sky_state, sky_params}) {
      if (c.builtin) {
        expect_builtin(table);
      } else {
        for (int i = 0; i < SKY_COLORS; i++) expect_vec(table[i], (float)i, 2, 3, 0);
      }
    }
    quiet([] { close_sky(); });
  }
}

// Entries 10 and 11 are computed per component as entry 0 plus entry 1 times exp(-entry 2 / 0.2)
// and exp(-entry 2). For the first component that is 0.5 + 2 * exp(-2.25) = 0.711 and 0.5 + 2 *
// exp(-0.45) = 1.775.
TEST_F(Sky, DerivedEntriesAttenuateWithEntryTwo) {
  start(R"(function get_sky_colors(a) {
    local o = [[0.5, 0.25, 1, 9], [2, 4, 8], [0.45, 0.15, 1]];
    for (local i = 3; i < 10; i++) o.append([0, 0, 0]);
    return o; })");
  const float c0[3] = {0.5f, 0.25f, 1}, c1[3] = {2, 4, 8}, c2[3] = {0.45f, 0.15f, 1};
  for (int k = 0; k < 3; k++) {
    EXPECT_FLOAT_EQ(sky_params[10].m[k], c0[k] + c1[k] * expf(-c2[k] / 0.2f));
    EXPECT_FLOAT_EQ(sky_params[11].m[k], c0[k] + c1[k] * expf(-c2[k]));
  }
  // The script's first entry has a fourth component of 9, which must not reach w.
  EXPECT_EQ(sky_params[10].w, 0.0f);
}

// Our own sky.nut over the whole range the sun can take: finite, non-negative
// entries, extinction above 0, and no jumps as the sun moves in small steps.
TEST_F(Sky, ShippedScriptGivesAContinuousSkyAtEveryAngle) {
  start(data_file("sky.nut"));
  // The built-in sky is constant and would pass every check below, so the test first makes sure
  // that the script loaded and its function is the one being asked.
  ASSERT_FALSE(shows_sky_error()) << error_message_text.data;
  ASSERT_FALSE(sky_colors_func.isNull());
  vec4f last[SKY_COLORS];
  // 1,801 angles from 0 to 180 degrees in steps of 0.1. The sun vector has the cosine of the angle
  // in y, which makes it the angle from straight up.
  for (int step = 0; step <= 1800; step++) {
    const double a = step * 0.1 / 57.29577951308232;
    vec4f out[SKY_COLORS];
    fetch_sky_colors(out, vec4f((float)sin(a), (float)cos(a), 0.0f, 0.0f));
    for (int i = 0; i < SKY_COLORS; i++) {
      SCOPED_TRACE(testing::Message() << "angle " << step * 0.1 << " entry " << i);
      for (int k = 0; k < 3; k++) {
        ASSERT_TRUE(std::isfinite(out[i].m[k]));
        ASSERT_GE(out[i].m[k], 0.0f);
        // Entry 2 is the exponent in the derived entries: above 0, exp(-x) stays below 1 and
        // really attenuates.
        if (i == 2) {
          ASSERT_GT(out[i].m[k], 0.0f);
        }
        // At step 0 `last` is still uninitialised, so there is nothing to compare with yet.
        if (step > 0) {
          ASSERT_NEAR(out[i].m[k], last[i].m[k], 0.05f);
        }
      }
    }
    memcpy(last, out, sizeof(out));
  }
  EXPECT_FALSE(has_error_message());
}

// ---- the sun ----

struct AngleCase {
  vec4f dir;
  float angle;
};

TEST_F(Sky, ScriptIsAskedWithTheZenithAngleOfTheSun) {
  // This script returns the angle it was given as the first component of each entry, so the checks
  // can read the question from the answer.
  start(ANGLE_SCRIPT);
  // Start-up asks for normalize(0, 1, 3).
  EXPECT_NEAR(sky_colors[0].x, (float)(acos(1.0 / sqrt(10.0)) * 57.29577951308232), 1e-4);
  // A zero vector has y = 0 and counts as a sun on the horizon, 90 degrees. The last two cases are
  // a rounding step longer than 1, where a bare acos of y would give NaN.
  const AngleCase cases[] = {
      {vec4f(0, 1, 0, 0), 0},
      {vec4f(0, 0, 1, 0), 90},
      {vec4f(0, -1, 0, 0), 180},
      {vec4f(0, 0, 0, 0), 90},
      {vec4f(0.70710678f, 0.70710678f, 0, 0), 45},
      {vec4f(0, 1.0000001f, 0, 0), 0},
      {vec4f(0, -1.0000001f, 0, 0), 180},
  };
  for (const AngleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dir.x << " " << c.dir.y << " " << c.dir.z);
    vec4f out[SKY_COLORS];
    fetch_sky_colors(out, c.dir);
    EXPECT_NEAR(out[0].x, c.angle, 1e-3);
    // The script puts the entry's index in the second component; the built-in entry 3 has 0 there,
    // so this shows that the script answered.
    EXPECT_EQ(out[3].y, 3.0f);
  }
}

TEST_F(Sky, SunDirectionIsNormalisedOverXyzAndZeroForLengthZero) {
  start(ANGLE_SCRIPT);
  expect_vec(sun_dir, 0, 1 / sqrtf(10), 3 / sqrtf(10), 0);
  EXPECT_FLOAT_EQ(sun_disc_cos, 0.9396926f);

  // The length is taken over xyz alone, but all four components are divided by it: length 2 turns
  // y from 2 to 1 and w from 4 to 2. With xyz all zero, w becomes 0 as well.
  quiet([] { set_sky_sun_dir(false, vec4f(0, 2, 0, 4)); });
  expect_vec(sun_dir, 0, 1, 0, 2);
  quiet([] { set_sky_sun_dir(false, vec4f(0, 0, 0, 5)); });
  expect_vec(sun_dir, 0, 0, 0, 0);
  // The zero vector is passed on to the script too, which sees it as 90 degrees.
  EXPECT_FLOAT_EQ(sky_colors[0].x, 90);
}

TEST_F(Sky, SunChangeShowsAtOnceOrBlendsOverTheStep) {
  start(ANGLE_SCRIPT);
  // Begins a step: the current sky and sun become the previous ones, from which interp_sky blends
  // to the current ones by its fraction.
  save_sky_state(0.05f);

  // Not smooth: the next frame shows the new sky, whatever its fraction.
  set_sky_sun_dir(false, vec4f(0, 0, 3, 0));
  interp_sky(0.3f);
  expect_vec(interp_sun_dir, 0, 0, 1, 0);
  // A change that is not smooth overwrites the previous state too, so both ends of the blend are
  // equal and the fraction of 0.3 has no effect.
  expect_vec(prev_sun_dir, 0, 0, 1, 0);
  EXPECT_FLOAT_EQ(sky_params[0].x, 90);
  EXPECT_FLOAT_EQ(prev_sky_state[0].x, 90);

  // Smooth: the step's frames blend from the old sky to the new one.
  save_sky_state(0.05f);
  set_sky_sun_dir(true, vec4f(0, 1, 0, 0));
  // A smooth change moves only the target; the shown entries in sky_params stay at 90 until
  // interp_sky runs.
  EXPECT_FLOAT_EQ(sky_colors[0].x, 0);
  EXPECT_FLOAT_EQ(sky_params[0].x, 90);
  interp_sky(0.5f);
  // Half way from 90 to 0. The sun is blended as a vector and normalised again: (0, 0.5, 0.5)
  // becomes (0, 0.707, 0.707).
  EXPECT_FLOAT_EQ(sky_params[0].x, 45);
  EXPECT_FLOAT_EQ(sky_params[1].y, 1);
  expect_vec(interp_sun_dir, 0, sqrtf(0.5f), sqrtf(0.5f), 0);
  // The new step takes the reached sky as its start, so even fraction 0 now shows the new sky.
  save_sky_state(0.05f);
  interp_sky(0.0f);
  EXPECT_FLOAT_EQ(sky_params[0].x, 0);
  expect_vec(interp_sun_dir, 0, 1, 0, 0);
}

TEST_F(Sky, OppositeSunsBlendThroughTheZeroVector) {
  start(ANGLE_SCRIPT);
  set_sky_sun_dir(false, vec4f(0, 1, 0, 0));
  save_sky_state(0.05f);
  set_sky_sun_dir(true, vec4f(0, -1, 0, 0));
  // Half way between (0, 1, 0) and (0, -1, 0) the vector has no length, and normalising it by
  // plain division would give NaN. Zero is expected instead.
  interp_sky(0.5f);
  expect_vec(interp_sun_dir, 0, 0, 0, 0);
}

TEST_F(Sky, StartUpFillsTheWorldSunHookAndShutDownClearsIt) {
  start(ANGLE_SCRIPT);
  ASSERT_NE(world_hooks.set_sky_sun_dir, nullptr);
  // Goes through the hook as the world code would, and must have the same effect as a direct call.
  world_hooks.set_sky_sun_dir(false, vec4f(0, 0, 1, 0));
  EXPECT_FLOAT_EQ(sky_params[0].x, 90);
  quiet([] { close_sky(); });
  // A hook left in place would let the world call into a sky whose VM is gone.
  EXPECT_EQ(world_hooks.set_sky_sun_dir, nullptr);
  EXPECT_EQ(sky_script_vm.vm, nullptr);
  EXPECT_TRUE(sky_colors_func.isNull());
}

// ---- errors and reloads ----

TEST_F(Sky, ErrorShowsOnScreenOncePerScriptVersionAndNeverInABox) {
  std::string log = start(THROWING_SCRIPT);
  EXPECT_TRUE(shows_sky_error());
  // The message is taken off so that a second showing would be noticed.
  set_error_message(nullptr);
  // The developer mode asks every step while the sun follows the mouse.
  log += quiet([] {
    // The direction differs on each call, and each one asks the script that throws; the error must
    // stay silent all the same.
    for (int i = 0; i < 20; i++) set_sky_sun_dir(true, vec4f(0, 1, (float)i, 0));
  });
  EXPECT_FALSE(has_error_message());
  expect_builtin(sky_colors);

  // An edit that is still broken is a new version: shown once more.
  write_script(std::string(THROWING_SCRIPT) + "// still broken\n");
  log += quiet([] { reload_sky_script(); });
  EXPECT_TRUE(shows_sky_error());
  set_error_message(nullptr);
  log += quiet([] { set_sky_sun_dir(false, vec4f(0, 1, 0, 0)); });
  EXPECT_FALSE(has_error_message());
  // The log has been gathered over the whole test, so this covers start-up, the repeated calls and
  // the reload together.
  EXPECT_EQ(log.find("ERROR: Error in sky script"), std::string::npos) << log;  // no message box
}

TEST_F(Sky, FixedScriptSwitchesAtOnceAndTakesItsMessageAway) {
  start(THROWING_SCRIPT);
  ASSERT_TRUE(shows_sky_error());
  save_sky_state(0.05f);
  write_script(constant_script(0.25f));
  quiet([] { reload_sky_script(); });
  EXPECT_FALSE(has_error_message());
  // All three tables change together, so the repaired sky appears without a blend and the next
  // interp_sky has nothing old to blend from.
  for (int i = 0; i < SKY_COLORS; i++) {
    expect_vec(sky_colors[i], 0.25f, 0.25f, 0.25f, 0);
    expect_vec(prev_sky_state[i], 0.25f, 0.25f, 0.25f, 0);
    expect_vec(sky_params[i], 0.25f, 0.25f, 0.25f, 0);
  }
}

TEST_F(Sky, FixedScriptLeavesAnotherSubsystemsMessage) {
  start(THROWING_SCRIPT);
  // Takes the place of the sky's own message. A good reload may remove only a message that begins
  // as a sky error.
  set_error_message("Shader error");
  write_script(constant_script(0.25f));
  quiet([] { reload_sky_script(); });
  EXPECT_STREQ(error_message_text.data, "Shader error");
}

TEST_F(Sky, FailedReloadKeepsTheLastGoodFunctionAndSky) {
  start(constant_script(0.25f));
  // The first script never runs. The second redefines get_sky_colors before it throws, so the VM
  // already knows the 0.75 version; seeing 0.25 afterwards shows that the function kept from the
  // last good load is the one called.
  const struct {
    const char* name;
    std::string script;
  } failures[] = {
      {"compile error", "function get_sky_colors(a) { return [[1,1,1]"},
      {"run error after redefining", constant_script(0.75f) + "throw \"half done\";\n"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    set_error_message(nullptr);
    write_script(f.script);
    quiet([] { reload_sky_script(); });
    EXPECT_TRUE(shows_sky_error());
    EXPECT_FLOAT_EQ(sky_params[0].x, 0.25f);
    EXPECT_FLOAT_EQ(sky_colors[9].z, 0.25f);
    // Asks again with a new sun: the tables alone could have kept 0.25 even if the function had
    // been lost.
    quiet([] { set_sky_sun_dir(false, vec4f(1, 1, 0, 0)); });
    EXPECT_FLOAT_EQ(sky_params[0].x, 0.25f);
  }
}

TEST_F(Sky, FailedReloadStillRefreshesTheSkyFromTheLastGoodFunction) {
  start(ANGLE_SCRIPT);
  set_sky_sun_dir(false, vec4f(0, 0, 1, 0));
  save_sky_state(0.05f);
  set_sky_sun_dir(true, vec4f(0, 1, 0, 0));
  interp_sky(0.25f);  // a quarter of the way from 90 degrees to 0
  // The shown sun is (0, 0.25, 0.75) before normalising, an angle of about 71.6 degrees. The
  // blended entry is 67.5 and the target is 0, so only a fresh question about the shown sun gives
  // the expected value.
  const float sunAngle = (float)(atan2(0.75, 0.25) * 57.29577951308232);
  write_script("function get_sky_colors(a) { return [[1,1,1]");
  quiet([] { reload_sky_script(); });
  EXPECT_TRUE(shows_sky_error());
  // The refresh switches at once to what the last good function gives for the shown sun.
  for (const vec4f* table : {sky_colors, prev_sky_state, sky_params}) {
    EXPECT_NEAR(table[0].x, sunAngle, 1e-3);
    EXPECT_FLOAT_EQ(table[3].y, 3.0f);
  }
}

TEST_F(Sky, UnchangedScriptIsNotReloaded) {
  start(ANGLE_SCRIPT);
  save_sky_state(0.05f);
  set_sky_sun_dir(true, vec4f(0, 0, 1, 0));
  interp_sky(0.5f);
  const float blended = sky_params[0].x;
  quiet([] { reload_sky_script(); });
  // Compared exactly: with the file untouched, the call must not disturb a blend that is half way.
  EXPECT_EQ(sky_params[0].x, blended);
}

TEST_F(Sky, ScriptThatDoesNotLoadAtStartUpIsFatal) {
  const struct {
    const char* name;
    const char* script;  // null: no file
  } cases[] = {{"missing", nullptr}, {"compile error", "function ("}, {"run error", "throw \"stop\";"}};
  // The case without a file has to come first, because the others leave their sky.nut in the
  // folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.script) write_script(c.script);
    // The program ends with the sky's VM still open.
    EXPECT_EXIT(init_sky(), testing::ExitedWithCode(100), "error in sky script");
  }
}

TEST_F(Sky, ExitWithTheScriptOpenEndsWithoutACrash) {
  // In this style the child starts the test program anew instead of carrying on from a fork.
  // googletest restores the flag after the test.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // exit runs the destructors of global objects while the script VM is still open, and a crash
  // there would change the exit code. The empty pattern accepts whatever is printed.
  EXPECT_EXIT(
      {
        start(ANGLE_SCRIPT);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// ---- the drawn sky ----

TEST(SkyShader, BothStagesCompileWithoutWarnings) {
  MemoryInclude include;
  include.files["world_regs.sh"] = data_file("world_regs.sh");
  const std::string source = data_file("sky.sh");
  ASSERT_FALSE(source.empty());
  for (bool pixel : {false, true}) {
    SCOPED_TRACE(pixel ? "psh" : "vsh");
    const CompileResult r = compile_stage(source, pixel, &include, {}, RENDERER_FLAGS, "sky.sh");
    EXPECT_EQ(r.hr, S_OK) << r.errors;
    EXPECT_EQ(r.errors, "");
  }
}

TEST_F(Sky, DrawnQuadCarriesTheSunTheEntriesAndTheCornersAheadOfTheCamera) {
  start(ANGLE_SCRIPT);
  set_sky_sun_dir(false, vec4f(0, 0, 1, 0));
  // A camera that is both turned and moved, so swapped axes or a forgotten position would show in
  // the corners.
  Matrix44 cam = matrix_rot_y(0.5f);
  cam.row[3] = _mm_setr_ps(3.0f, 4.0f, 5.0f, 1.0f);
  // The recorded draws are global; without this, earlier ones would be counted below.
  dx9::null_draws().clear();
  dx9::set_draw_recording(true);
  draw_sky(cam);
  dx9::set_draw_recording(false);

  ASSERT_EQ(dx9::null_draws().size(), 1u);
  const dx9::DrawRecord& r = dx9::null_draws()[0];
  EXPECT_EQ(r.kind, dx9::DrawRecord::Indexed);
  EXPECT_EQ(r.type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(r.numVertices, 4u);
  EXPECT_EQ(r.primCount, 2u);
  EXPECT_EQ(r.start, 0u);
  EXPECT_EQ(r.decl, sky_decl);
  EXPECT_EQ(r.vs, sky_shader->vs);
  EXPECT_EQ(r.ps, sky_shader->ps);
  EXPECT_EQ(r.streams[0].vb, sky_vb->vb);
  EXPECT_EQ(r.streams[0].stride, 12u);
  EXPECT_EQ(d3d->st.ib, sky_ib->ib);

  const float* sun = d3d->st.psConst[PS_REG_SUN];
  EXPECT_FLOAT_EQ(sun[0], interp_sun_dir.x);
  EXPECT_FLOAT_EQ(sun[2], interp_sun_dir.z);
  // The fourth component of the sun register carries the cosine for the disc, not the w of the
  // direction.
  EXPECT_FLOAT_EQ(sun[3], sun_disc_cos);
  // SKY_ENTRIES counts the derived entries as well, so the shader must receive them along with the
  // script's ten.
  for (int i = 0; i < SKY_ENTRIES; i++)
    for (int k = 0; k < 4; k++) EXPECT_EQ(d3d->st.psConst[PS_REG_SKY + i][k], sky_params[i].m[k]) << i;

  // Corner i: x negative for even i, y negative for i < 2, ten units ahead.
  ASSERT_EQ(r.vertices.size(), 48u);
  const float* v = (const float*)r.vertices.data();
  const float aspect = 2.0f;
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    // Corner 0 is (-20, -10) and corner 3 is (20, 10) in camera space. The rows of cam then carry
    // them into the world, ten units along its third row from its position.
    const float x = (i & 1 ? 10.0f : -10.0f) * aspect, y = i < 2 ? -10.0f : 10.0f;
    for (int k = 0; k < 3; k++)
      EXPECT_FLOAT_EQ(v[i * 3 + k], x * cam.m[0][k] + y * cam.m[1][k] + 10.0f * cam.m[2][k] + cam.m[3][k]);
  }

  std::vector<uint16_t> indices(6);
  void* p = nullptr;
  ASSERT_EQ(sky_ib->ib->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
  memcpy(indices.data(), p, 12);
  sky_ib->ib->Unlock();
  // Corners 0, 2, 1 and 1, 2, 3 share the diagonal, and both triangles run clockwise as seen from
  // the camera.
  EXPECT_EQ(indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
}

}  // namespace
