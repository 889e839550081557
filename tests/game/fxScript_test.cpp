/*
 * Tests the script host for effects by running small scripts, and the shipped one, in a real VM.
 * init_fx_script runs test/fx.nut, call_fx_script then calls a function of it by name,
 * update_fx_script calls its update_fx, and reload_fx_script runs the file again once it has
 * changed. Results are read back from the error message, captured standard output, strings in the
 * root table and the two particle pools. The VM, the message and the effects are globals, so the
 * fixture clears them around each test. Particles point at ramps that belong to the VM, so closing
 * it has to drop them too.
 */
#include "game/fxScript.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/errorMessage.h"
#include "foundation/platform.h"
#include "game/particles.h"
#include "game/trailFx.h"
#include "scripting/sqVMReload.h"
#include "tests/scriptFolder_fixture.h"

namespace {

const char HEADING[] = "Error in fx script:\n";
const vec4f ZERO = vec4f(0.0f, 0.0f, 0.0f, 0.0f);

// The effect VM for one test, in a program folder of the test's own (with test/).
class FxScriptTest : public ScriptFolderTest {
 protected:
  std::string output;  // standard output of the last start, call, update or reload

  void SetUp() override {
    makeFolder("test");
    set_error_message(nullptr);
    reset_common_fx();
  }

  void TearDown() override {
    close_fx_script();
    // fx_script_vm outlives the test, so files still listed in it would carry over into the next
    // test, which works in a folder of its own.
    fx_script_vm.files.clear();
    set_error_message(nullptr);
    reset_common_fx();
    ScriptFolderTest::TearDown();
  }

  template <class F>
  void quietly(F&& f) {
    // The VM reports compile errors and call stacks on standard output, so the text is captured
    // here for the tests to search. Each run replaces the text of the one before.
    testing::internal::CaptureStdout();
    f();
    output = testing::internal::GetCapturedStdout();
  }

  void start(const std::string& script) {
    write("test/fx.nut", script, 1000);
    quietly([] { init_fx_script(); });
    ASSERT_NE(vm(), nullptr);
    EXPECT_EQ(sq_gettop(vm()), 0) << "start-up leaves nothing on the stack, failed or not";
  }

  // call_fx_script, checking that it leaves the VM's stack as it found it.
  void call(const char* name, vec4f a = ZERO, vec4f b = ZERO, vec4f c = ZERO, float f = 0.0f) {
    // The VM may be null here, as a test also makes calls before start-up. update and reload below
    // read the stack without this check and need an open VM; tests without one call the host
    // functions directly.
    const SQInteger top = vm() ? sq_gettop(vm()) : 0;
    quietly([&] { call_fx_script(name, a, b, c, f); });
    if (vm()) {
      EXPECT_EQ(sq_gettop(vm()), top) << name;
    }
  }

  void update(float dt) {
    const SQInteger top = sq_gettop(vm());
    quietly([dt] { update_fx_script(dt); });
    EXPECT_EQ(sq_gettop(vm()), top);
  }

  void reload() {
    const SQInteger top = sq_gettop(vm());
    quietly([] { reload_fx_script(); });
    EXPECT_EQ(sq_gettop(vm()), top);
  }

  static HSQUIRRELVM vm() { return fx_script_vm.vm; }
  // The text is read only when count is not zero, so a cleared message comes back as an empty
  // string.
  static std::string message() { return error_message_text.count ? error_message_text.data : ""; }

  static std::string lastError() {
    sqbind::StackRestore keep(vm());
    sq_getlasterror(vm());
    const SQChar* s;
    // The returned string is built before keep's destructor restores the stack, so the characters
    // are copied while the VM still holds the error value. s is set only when sq_getstring
    // succeeds.
    return SQ_SUCCEEDED(sq_getstring(vm(), -1, &s)) ? s : "(not a string)";
  }

  // A root-table value of the script, as a string ("" when it is not one).
  static std::string rootString(const char* slot) {
    sqbind::StackRestore keep(vm());
    sq_pushroottable(vm());
    sq_pushstring(vm(), slot, -1);
    const SQChar* s = "";
    // sq_get looks in the root table, at -2, for the key on top and replaces the key with the
    // value. A missing slot and a value that is not a string both give an empty result, so the
    // scripts store their marks as strings.
    if (SQ_FAILED(sq_get(vm(), -2)) || SQ_FAILED(sq_getstring(vm(), -1, &s))) return "";
    return s;
  }

  static int particleCount() { return blend_particles.particles.count + glow_particles.particles.count; }
};

// ---- start-up ---------------------------------------------------------------------

TEST_F(FxScriptTest, StartUpRunsTheScriptWithTheRampClassesMathAndParticleFunctions) {
  // probe throws at the first name missing from the root table, which would show up as an error
  // message. The mark turns from yes to probed only on its last line, so that value proves the
  // whole list was found.
  start(
      "::started <- \"yes\";\n"
      "function probe(a, b, c, f) {\n"
      "  foreach (n in [\"ColorRamp\", \"FloatRamp\", \"vec4f\", \"add_blend_particle\", \"add_glow_particle\",\n"
      "                \"hsv2rgba\", \"frnd\", \"make_dir_xz\", \"include\", \"sin\", \"format\"])\n"
      "    if (!(n in getroottable())) throw \"missing \" + n;\n"
      "  ::started = \"probed\";\n"
      "}\n");
  EXPECT_EQ(message(), "");
  EXPECT_EQ(rootString("started"), "yes");
  call("probe");
  EXPECT_EQ(message(), "");
  EXPECT_EQ(rootString("started"), "probed");
}

TEST_F(FxScriptTest, CallPassesThreeNewVectorsAndTheNumberWithTheRootAsThis) {
  start(
      "function emit(pos, vel, color, size) {\n"
      "  if (this != getroottable()) throw \"this is not the root\";\n"
      "  color[3] = 1.0;  // a copy: the host's vector stays as it was\n"
      "  add_glow_particle(pos, vel, { accel = vec4f(0, 0, 0, 0), life = 1.0, delay = 0.0, size = size,\n"
      "    mapU = 64, mapV = 128, mapSize = 32, startRoll = 0.5, rollScale = 2.0,\n"
      "    colorAnim = null, sizeAnim = null, rollAnim = null, color = color });\n"
      "}\n");
  // Alpha is 0 here and the script sets it to 1 in its own copy. The particle therefore gets alpha
  // FF, while the host's color.w is still 0 at the end.
  const vec4f color(0.0f, 1.0f, 0.0f, 0.0f);
  call("emit", vec4f(1.0f, 2.0f, 3.0f, 1.0f), ZERO, color, 4.5f);
  EXPECT_EQ(message(), "");
  ASSERT_EQ(glow_particles.particles.count, 1);
  EXPECT_EQ(blend_particles.particles.count, 0);
  const Particle& p = glow_particles.particles[0];
  EXPECT_EQ(p.pos.x, 1.0f);
  EXPECT_EQ(p.pos.y, 2.0f);
  EXPECT_EQ(p.pos.z, 3.0f);
  EXPECT_EQ(p.size, 4.5f);
  EXPECT_EQ(p.colour.u, 0xFF00FF00u);
  EXPECT_EQ(p.halfSize, 16.0f);
  // u and v name the middle of the tile: 64 + 32 / 2 = 80 across and 128 + 16 = 144 down, each
  // divided by the atlas size.
  EXPECT_EQ(p.u, 80.0f / FX_ATLAS_WIDTH);
  EXPECT_EQ(p.v, 144.0f / FX_ATLAS_HEIGHT);
  EXPECT_EQ(p.startRoll, 0.5f);
  EXPECT_EQ(p.rollScale, 2.0f);
  EXPECT_EQ(color.w, 0.0f);
}

TEST_F(FxScriptTest, SyntaxErrorAtStartUpIsShownWithTheCompilerText) {
  start("function update_fx(dt) { local = ; }");
  // rfind with position 0 can match only at the very start, so this tests for a prefix. The
  // wording after the heading is the compiler's, so it is compared with the captured output and
  // not with a fixed text.
  ASSERT_EQ(message().rfind(HEADING, 0), 0u) << message();
  const std::string text = message().substr(strlen(HEADING));
  EXPECT_FALSE(text.empty());
  EXPECT_NE(output.find(text), std::string::npos) << "the message should carry the compiler's own text";
  update(0.05f);  // update_fx was never bound
}

TEST_F(FxScriptTest, RuntimeErrorAtStartUpIsShownAfterTheCallStackDump) {
  start("function update_fx(dt) { ::ticked <- \"yes\"; }\nthrow \"broken at load\";");
  EXPECT_EQ(message(), std::string(HEADING) + "broken at load");
  EXPECT_NE(output.find("CALLSTACK"), std::string::npos);
  update(0.05f);
  // The script had already defined update_fx in the root table when it threw. The mark stays unset
  // because the host calls a binding of its own, made after a run that ends well.
  EXPECT_EQ(rootString("ticked"), "") << "update_fx is bound only after a good run";
}

TEST_F(FxScriptTest, MissingScriptLeavesTheVmSilentlyEmptyUntilTheFileAppears) {
  quietly([] { init_fx_script(); });
  EXPECT_EQ(message(), "");
  EXPECT_EQ(output, "");
  // With no script loaded an update is silent, as update_fx is optional, while a call by name
  // reports the missing function.
  update(0.05f);
  call("spark");
  EXPECT_EQ(message(), std::string(HEADING) + "No 'spark' function in script");

  write("test/fx.nut", "function spark(a, b, c, f) { ::sparked <- \"yes\"; }", 1000);
  // The file that was absent at start-up counts as changed now that it exists, so this runs it and
  // clears the message left by the failed call.
  reload();
  EXPECT_EQ(message(), "");
  call("spark");
  EXPECT_EQ(message(), "");
  EXPECT_EQ(rootString("sparked"), "yes");
}

TEST_F(FxScriptTest, CallWithoutAVmDoesNothing) {
  ASSERT_EQ(vm(), nullptr);
  call("spark");
  EXPECT_EQ(message(), "");
  update_fx_script(0.05f);
  // No VM was started, so the host functions are called directly: the fixture's update and reload
  // would read the stack of a null VM.
  reload_fx_script();
  EXPECT_EQ(message(), "");
}

// ---- calls and their errors ----------------------------------------------------------

TEST_F(FxScriptTest, MissingFunctionIsShownByName) {
  start("::not_a_function <- 5;");
  call("explode");
  EXPECT_EQ(message(), std::string(HEADING) + "No 'explode' function in script");

  // A name longer than the message's buffer is cut, not overrun.
  const std::string longName(2000, 'x');
  call(longName.c_str());
  ASSERT_EQ(message().rfind(std::string(HEADING) + "No 'xxxx", 0), 0u);
  // At most 511 characters may follow the heading, the length that fits in 512 bytes with the
  // closing zero.
  EXPECT_LE(message().size(), strlen(HEADING) + 511);
}

TEST_F(FxScriptTest, ScriptErrorInACallIsDumpedShownAndLeavesTheVmUsable) {
  start(
      "function inner(n) { throw \"boom \" + n; }\n"
      "function explode(a, b, c, f) { inner(f); }\n"
      "function fine(a, b, c, f) { ::fine_ran <- \"yes\"; }\n");
  call("explode", ZERO, ZERO, ZERO, 3.0f);
  // The message has only the fixed text of the failed call. What the script threw and the
  // functions it passed through are found in the output; the float 3.0 is printed there as 3.
  EXPECT_EQ(message(), std::string(HEADING) + "SqFunc<> call failed");
  EXPECT_NE(output.find("CALLSTACK"), std::string::npos);
  EXPECT_NE(output.find("boom 3"), std::string::npos);
  EXPECT_NE(output.find("inner"), std::string::npos);

  // Calling a slot that is not a function fails the same way.
  start("::not_a_function <- 5; function fine(a, b, c, f) { ::fine_ran <- \"yes\"; }");
  call("not_a_function");
  EXPECT_EQ(message(), std::string(HEADING) + "SqFunc<> call failed");
  call("fine");
  EXPECT_EQ(rootString("fine_ran"), "yes");
}

// ---- particle parameters ----------------------------------------------------------

struct ParamCase {
  const char* edit;     // script statements changing the table p before the add
  const char* error;    // the error after the heading; "" when the particle is added,
                        // "*" for the VM's own error of a missing slot
  const char* missing;  // the key whose "getSlot '%s' failed" is logged, or null
  unsigned colour;      // the added particle's colour
};
// googletest finds this overload through the namespace of ParamCase and prints the edited
// statement for a failing case instead of the raw bytes of the struct.
void PrintTo(const ParamCase& c, std::ostream* os) { *os << '"' << c.edit << '"'; }

class ParticleParams : public FxScriptTest, public testing::WithParamInterface<ParamCase> {};

// The two ramps sit in root slots, so they stay alive for as long as the VM keeps those slots.
// defaults builds a new table on each call, so one case's edit cannot reach the next add. Params
// has the same keys as class members, for the case that passes an instance instead of a table.
const char* const PARAM_SCRIPT =
    "::cramp <- ColorRamp.constRamp(0xFFFFFFFF);\n"
    "::framp <- FloatRamp.constRamp(1.0);\n"
    "class Params { accel = vec4f(0, 0, 0, 0); life = 1.0; delay = 0.0; size = 2.0; mapU = 0; mapV = 0;\n"
    "  mapSize = 64; startRoll = 0.0; rollScale = 0.0; colorAnim = null; sizeAnim = null; rollAnim = null;\n"
    "  color = 0xFF00FF00; }\n"
    "function defaults() {\n"
    "  return { accel = vec4f(0, 0, 0, 0), life = 1.0, delay = 0.0, size = 2.0, mapU = 0, mapV = 0,\n"
    "    mapSize = 64, startRoll = 0.0, rollScale = 0.0, colorAnim = null, sizeAnim = null, rollAnim = null,\n"
    "    color = 0xFF00FF00 };\n"
    "}\n";

TEST_P(ParticleParams, AreReadByNameAndCheckedBeforeAnyParticleIsAdded) {
  const ParamCase& c = GetParam();
  // The edit is placed between making the table and adding the particle, so it can change p as
  // well as pos and vel. The glow number then picks the pool.
  start(std::string(PARAM_SCRIPT) + "function emit(pos, vel, unused, glow) {\n  local p = defaults();\n  " + c.edit +
        "\n  if (glow) add_glow_particle(pos, vel, p); else add_blend_particle(pos, vel, p);\n}\n");
  ASSERT_EQ(message(), "");
  // Both passes use the same VM. The message and particles of the first are cleared so that the
  // second, for the glow pool, is judged on its own, also after an error.
  for (float glow : {0.0f, 1.0f}) {
    set_error_message(nullptr);
    reset_common_fx();
    call("emit", vec4f(1.0f, 2.0f, 3.0f, 1.0f), ZERO, ZERO, glow);
    if (c.missing) {
      EXPECT_NE(output.find(std::string("getSlot '") + c.missing + "' failed"), std::string::npos) << output;
    }
    if (!c.error[0]) {
      EXPECT_EQ(message(), "");
      ParticlePool& pool = glow != 0.0f ? glow_particles : blend_particles;
      ASSERT_EQ(pool.particles.count, 1) << c.edit;
      EXPECT_EQ(particleCount(), 1);
      EXPECT_EQ(pool.particles[0].colour.u, c.colour) << c.edit;
      continue;
    }
    // For a missing slot the wording belongs to the VM, so the expected text is taken from its
    // last error instead of being written out in the table.
    const std::string error = strcmp(c.error, "*") == 0 ? lastError() : std::string(c.error);
    EXPECT_EQ(message(), HEADING + error) << c.edit;
    // One bad key must leave both pools empty, so the parameters have to be read and checked
    // before a particle is placed.
    EXPECT_EQ(particleCount(), 0) << c.edit;
  }
}

// Keys are read in a fixed order with accel first: a table without color but with a bad accel
// reports accel, and a null p fails at accel. An integer will do for a float, as in life = 2, but
// accel has to be a vec4f instance. color also takes a packed number or an array, and [0, 1, 0, 1]
// gives the same 0xFF00FF00 as the packed default. A ramp of the wrong kind is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleParams,
    testing::Values(
        ParamCase{"", "", nullptr, 0xFF00FF00u}, ParamCase{"delete p.accel;", "*", "accel", 0},
        ParamCase{"delete p.life;", "*", "life", 0}, ParamCase{"delete p.delay;", "*", "delay", 0},
        ParamCase{"delete p.size;", "*", "size", 0}, ParamCase{"delete p.mapU;", "*", "mapU", 0},
        ParamCase{"delete p.mapV;", "*", "mapV", 0}, ParamCase{"delete p.mapSize;", "*", "mapSize", 0},
        ParamCase{"delete p.startRoll;", "*", "startRoll", 0}, ParamCase{"delete p.rollScale;", "*", "rollScale", 0},
        ParamCase{"delete p.colorAnim;", "*", "colorAnim", 0}, ParamCase{"delete p.sizeAnim;", "*", "sizeAnim", 0},
        ParamCase{"delete p.rollAnim;", "*", "rollAnim", 0}, ParamCase{"delete p.color;", "*", "color", 0},
        // The first bad key in reading order is the one reported.
        ParamCase{"delete p.color; p.accel = 1;", "getInst: invalid argument type", nullptr, 0},
        ParamCase{"p.accel = 1;", "getInst: invalid argument type", nullptr, 0},
        ParamCase{"p.accel = [0, 0, 0, 0];", "getInst: invalid argument type", nullptr, 0},
        ParamCase{"p.life = \"long\";", "sq_get*() failed (type error)", nullptr, 0},
        ParamCase{"p.mapSize = null;", "sq_get*() failed (type error)", nullptr, 0},
        ParamCase{"p.life = 2;", "", nullptr, 0xFF00FF00u},
        ParamCase{"p.colorAnim = ::cramp; p.sizeAnim = ::framp; p.rollAnim = ::framp;", "", nullptr, 0xFF00FF00u},
        ParamCase{"p.colorAnim = ::framp;", "getInst: invalid argument type", nullptr, 0},
        ParamCase{"p.sizeAnim = ::cramp;", "getInst: invalid argument type", nullptr, 0},
        ParamCase{"p.rollAnim = 1.0;", "getInst: invalid argument type", nullptr, 0},
        ParamCase{"p.color = [0, 1, 0, 1];", "", nullptr, 0xFF00FF00u},
        ParamCase{"p.color = vec4f(0, 1, 0, 1);", "", nullptr, 0xFF00FF00u},
        ParamCase{"p.color = 2.0;", "", nullptr, 0xFFFFFFFFu},
        ParamCase{"p.color = 0x80FF0000;", "", nullptr, 0x80FF0000u},
        ParamCase{"p.color = \"green\";", "getInst: invalid argument type", nullptr, 0},
        // Any object whose slots can be read by name will do.
        ParamCase{"p = Params();", "", nullptr, 0xFF00FF00u}, ParamCase{"p = null;", "*", "accel", 0},
        // pos and vel must be vec4f instances.
        ParamCase{"pos = [1, 2, 3, 1];", "getInst: invalid argument type", nullptr, 0},
        ParamCase{"vel = 0;", "getInst: invalid argument type", nullptr, 0}));

TEST_F(FxScriptTest, ParticleKeepsTheScriptsRampsAndANullRampLeavesTheBaseColour) {
  start(std::string(PARAM_SCRIPT) +
        "function emit(pos, vel, unused, f) {\n"
        "  local p = defaults(); p.colorAnim = ::cramp; p.rollAnim = ::framp;\n"
        "  add_blend_particle(pos, vel, p);\n"
        "  add_blend_particle(pos, vel, defaults());\n"
        "}\n"
        "function ramps(a, b, c, f) { ::expected <- [::cramp, ::framp]; }\n");
  ASSERT_EQ(message(), "") << output;
  call("emit");
  ASSERT_EQ(blend_particles.particles.count, 2) << message();
  const Particle& ramped = blend_particles.particles[0];
  const Particle& plain = blend_particles.particles[1];
  ASSERT_NE(ramped.colorAnim, nullptr);
  EXPECT_EQ(ramped.sizeAnim, nullptr);
  ASSERT_NE(ramped.rollAnim, nullptr);
  // The ramp is constant, so entry 100 stands for the others; 0xFFFFFFFF gives 1.0 in x.
  EXPECT_EQ(ramped.colorAnim->entries[100].x, 1.0f);
  EXPECT_EQ(ramped.rollAnim->entries[100], 1.0f);
  EXPECT_EQ(plain.colorAnim, nullptr);
  EXPECT_EQ(plain.colour.u, 0xFF00FF00u);
}

// ---- update_fx ------------------------------------------------------------------------

TEST_F(FxScriptTest, UpdateCallsTheScriptsUpdateFxWithTheStep) {
  start("function update_fx(dt) { ::got <- \"dt \" + dt; }");
  // 0.25 is exact in binary, so the script's text for it is just as short and can be compared as a
  // string.
  update(0.25f);
  EXPECT_EQ(rootString("got"), "dt 0.25");
  EXPECT_EQ(message(), "");
}

TEST_F(FxScriptTest, ScriptWithoutUpdateFxRunsAndUpdateDoesNothing) {
  start("function spark(a, b, c, f) {}");
  update(0.05f);
  EXPECT_EQ(message(), "");
  EXPECT_EQ(output, "");
}

TEST_F(FxScriptTest, UpdateErrorIsShownEveryStepAndTheGameGoesOn) {
  start("function update_fx(dt) { throw \"bad step\"; }");
  for (int i = 0; i < 3; i++) {
    // The message is cleared before each step, so finding it again shows that update_fx is still
    // called after it has failed.
    set_error_message(nullptr);
    update(0.05f);
    EXPECT_EQ(message(), std::string(HEADING) + "SqFunc<> call failed");
    EXPECT_NE(output.find("bad step"), std::string::npos);
  }
}

// ---- reload ---------------------------------------------------------------------------

TEST_F(FxScriptTest, UnchangedFilesAreNotReloaded) {
  // Each run of the script adds an x to runs in the root table: one run gives x, a second in the
  // same VM gives xx.
  start("::runs <- (\"runs\" in getroottable()) ? ::runs + \"x\" : \"x\";");
  // The particle and the message set next are there to be lost: a reload that did run the script
  // would clear both.
  add_glow_particle(ZERO, ZERO, ZERO, 1.0f, 0.0f, 1.0f, 0u, 0.0f, 0.0f, 64.0f, 0.0f, 0.0f, nullptr, nullptr, nullptr);
  set_error_message("kept");
  reload();
  EXPECT_EQ(rootString("runs"), "x");
  EXPECT_EQ(message(), "kept");
  EXPECT_EQ(particleCount(), 1);
}

TEST_F(FxScriptTest, EditedScriptIsReRunAfterClearingTheMessageAndEveryEffect) {
  start(
      "::runs <- (\"runs\" in getroottable()) ? ::runs + \"x\" : \"x\";\n"
      "function update_fx(dt) { ::which <- \"old\"; }\n");
  add_glow_particle(ZERO, ZERO, ZERO, 1.0f, 0.0f, 1.0f, 0u, 0.0f, 0.0f, 64.0f, 0.0f, 0.0f, nullptr, nullptr, nullptr);
  const int trail = add_trail_fx(ZERO, ZERO, ZERO, 1.0f, 0xFFFFFFFFu);
  // The result is used as an index into trails below, so a negative one has to end the test here.
  ASSERT_GE(trail, 0);
  set_error_message("an older error");

  write("test/fx.nut",
        "::runs <- (\"runs\" in getroottable()) ? ::runs + \"x\" : \"x\";\n"
        "function update_fx(dt) { ::which <- \"new\"; }\n",
        2000);
  reload();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(rootString("runs"), "xx") << "the same root table, run again";
  EXPECT_EQ(particleCount(), 0);
  EXPECT_FALSE(trails[trail].isAlive());
  // The run alone does not show which function the host holds; this step does, as the mark is
  // written by the update_fx that gets called.
  update(0.05f);
  EXPECT_EQ(rootString("which"), "new");
}

struct ReloadFailureCase {
  const char* edited;
  const char* error;  // after the heading; null: the compiler's text (checked against the output)
};
void PrintTo(const ReloadFailureCase& c, std::ostream* os) { *os << '"' << c.edited << '"'; }

class ReloadFailure : public FxScriptTest, public testing::WithParamInterface<ReloadFailureCase> {};

// The edited scripts that fail while running have by then replaced update_fx in the root table.
// The step must still write old, so the host keeps its earlier binding until a run ends well.
TEST_P(ReloadFailure, IsShownAndKeepsTheOldUpdateFx) {
  start("function update_fx(dt) { ::which <- \"old\"; }");
  write("test/fx.nut", GetParam().edited, 2000);
  reload();
  ASSERT_EQ(message().rfind(HEADING, 0), 0u) << message();
  const std::string text = message().substr(strlen(HEADING));
  if (GetParam().error) {
    EXPECT_EQ(text, GetParam().error);
  } else {
    EXPECT_NE(output.find(text), std::string::npos) << "the message should carry the compiler's own text";
  }
  update(0.05f);
  EXPECT_EQ(rootString("which"), "old");

  // Once is enough: the failed version is not re-run until it changes again.
  set_error_message(nullptr);
  // The file has not changed since the failed attempt, so this reload does nothing and the cleared
  // message stays empty.
  reload();
  EXPECT_EQ(message(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReloadFailure,
    testing::Values(ReloadFailureCase{"function update_fx(dt) { local = ; }", nullptr},
                    ReloadFailureCase{"function update_fx(dt) { ::which <- \"new\"; }\nthrow \"half done\";",
                                      "half done"},
                    ReloadFailureCase{"function update_fx(dt) { ::which <- \"new\"; }\nadd_glow_particle(1, 2, {});",
                                      "getInst: invalid argument type"}));

TEST_F(FxScriptTest, DeletedScriptIsReportedWithoutAnOlderError) {
  start("function update_fx(dt) { ::which <- \"old\"; }");
  call("no_such_function");  // leaves an error of its own in the VM
  std::filesystem::remove(folder + "test/fx.nut");
  reload();
  // A file that cannot be read raises no script error of its own. The fixed text shows that the
  // error left by the earlier call was dropped and is not shown as the reason.
  EXPECT_EQ(message(), std::string(HEADING) + "unknown error");
  update(0.05f);
  EXPECT_EQ(rootString("which"), "old");
}

// ---- close ----------------------------------------------------------------------------

TEST_F(FxScriptTest, CloseOrRestartDropsTheEffectsAndTheNewVmRunsTheScriptAgain) {
  start(std::string(PARAM_SCRIPT) +
        "::runs <- (\"runs\" in getroottable()) ? ::runs + \"x\" : \"x\";\n"
        "function emit(pos, vel, unused, f) { local p = defaults(); p.colorAnim = ::cramp; "
        "add_glow_particle(pos, vel, p); }\n");
  call("emit");
  ASSERT_EQ(glow_particles.particles.count, 1);
  close_fx_script();
  EXPECT_EQ(vm(), nullptr);
  EXPECT_EQ(particleCount(), 0) << "no particle may point at the closed VM's ramps";

  quietly([] { init_fx_script(); });
  EXPECT_EQ(message(), "");
  // A new VM starts with an empty root table, so the count is back at one x, where a reload would
  // have made it xx.
  EXPECT_EQ(rootString("runs"), "x");
  call("emit");
  EXPECT_EQ(message(), "");
  EXPECT_EQ(glow_particles.particles.count, 1);

  // Starting again while open replaces the VM the same way.
  quietly([] { init_fx_script(); });
  EXPECT_EQ(particleCount(), 0);
  EXPECT_EQ(rootString("runs"), "x");
  // This script defines no update_fx, so a step in the new VM has nothing to call and must not
  // reach into the old one.
  update(0.05f);
}

// ---- the shipped script ------------------------------------------------------------------

TEST_F(FxScriptTest, ShippedEffectsRunAndEmitParticles) {
  useFolder(repository_data_folder());
  quietly([] { init_fx_script(); });
  ASSERT_EQ(message(), "") << output;
  update(0.05f);
  struct Case {
    const char* name;
    vec4f a, b, c;
    float f;
    // The counts follow from the arguments: spark_burst adds as many glow particles as f says,
    // here 12, and magic_swirl 8, while smoke_puff adds 4 blend particles for f = 2.
    int blend, glow;  // particles added
  } const cases[] = {
      {"spark_burst", vec4f(10.0f, 5.0f, 10.0f, 1.0f), vec4f(0.0f, 2.0f, 0.0f, 0.0f), vec4f(1.0f, 0.5f, 0.2f, 1.0f),
       12.0f, 0, 12},
      {"smoke_puff", vec4f(20.0f, 3.0f, 20.0f, 1.0f), vec4f(0.5f, 0.0f, 0.0f, 0.0f), ZERO, 2.0f, 4, 0},
      {"magic_swirl", vec4f(30.0f, 3.0f, 30.0f, 1.0f), vec4f(1.5f, 0.0f, 0.0f, 0.0f), ZERO, 8.0f, 0, 8},
  };
  for (const Case& c : cases) {
    // Empties both pools, so the counts below belong to this effect alone.
    reset_common_fx();
    call(c.name, c.a, c.b, c.c, c.f);
    EXPECT_EQ(message(), "") << c.name << ": " << output;
    EXPECT_EQ(blend_particles.particles.count, c.blend) << c.name;
    EXPECT_EQ(glow_particles.particles.count, c.glow) << c.name;
  }
  // 40 steps of 0.05 s are 2 s of particle updates, run on the ramps the shipped script made.
  for (int i = 0; i < 40; i++) update_common_fx(0.05f);
  update(0.05f);
  EXPECT_EQ(message(), "");
}

// ---- process exit ---------------------------------------------------------------------

// Particles hold ramps of the open VM; ending the program there (a fatal error,
// or a program that never shuts the game down) must not crash on them.
TEST_F(FxScriptTest, ExitWithTheVmOpenEndsWithoutACrash) {
  // In this style the child process starts the test program afresh and runs this test up to the
  // statement under EXPECT_EXIT, instead of going on from a forked copy of the parent.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Called inside the statements below, so the VM and its particles are opened in the child
  // process, which ends with them still in place.
  const auto open_fx = [this] {
    start(std::string(PARAM_SCRIPT) +
          "function emit(pos, vel, unused, f) {\n"
          "  local p = defaults(); p.colorAnim = ::cramp; p.rollAnim = ::framp;\n"
          "  add_blend_particle(pos, vel, p);\n"
          "}\n");
    call("emit");
  };
  // exit runs the destructors of global objects, so the pools and the VM are taken down while
  // particles still hold ramp pointers. A crash there would end the child by a signal and not with
  // code 0.
  EXPECT_EXIT(
      {
        open_fx();
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  // fatal has to end the process with code 100, and its text is looked for in the child's standard
  // error.
  EXPECT_EXIT(
      {
        open_fx();
        fatal("stopped with the effects open");
      },
      testing::ExitedWithCode(100), "stopped with the effects open");
}

}  // namespace
