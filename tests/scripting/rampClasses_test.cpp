/*
 * Builds colour and float ramps from scripts and compares their 257 entries with values computed
 * by the host. A ramp comes from a script function sampled at t = i / 256 or from one of the
 * static builders, and is then read with get or printed with dump. The tests look straight into
 * the C++ block of an instance through ramp(), and also check that a failed constructor leaves
 * nothing behind.
 */
#include "scripting/rampClasses.h"

#include <cmath>
#include <string>

#include "scripting/vec4fClass.h"
#include "tests/scripting/scriptTest.h"

namespace {

class RampClassTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    register_vec4f_api(vm);
    register_color_ramp_api(vm);
    register_float_ramp_api(vm);
  }

  // The ramp block of the instance a global holds.
  template <class Ramp>
  const Ramp* ramp(const char* global) {
    // The pushed value is dropped again when keep goes out of scope. The pointer leads into the
    // script's instance, so the global must go on holding it while the entries are read.
    sqbind::SqObject v = eval(global);
    sqbind::StackRestore keep(vm);
    v.push(vm);
    return sqbind::getInst<Ramp>(vm, -1);
  }
};

}  // namespace

TEST_F(RampClassTest, ConstructorSamplesTheFunction257TimesInOrder) {
  // last starts at -1 so that the first sample, t = 0, already counts as rising.
  ASSERT_EQ(run("::calls <- 0; ::last <- -1.0; ::ordered <- true;"
                "::r <- FloatRamp(function(t) { if (t <= last) ordered = false; last = t; calls++; return t * 2; });"),
            "");
  EXPECT_EQ(show("calls"), "int 257");
  EXPECT_EQ(show("ordered"), "bool true");
  EXPECT_EQ(show("last"), "float 1");
  const FloatRamp* r = ramp<FloatRamp>("r");
  // Entry i is sampled at i / 256 and doubled, giving i / 128, which a float holds exactly.
  for (int i = 0; i < RAMP_ENTRIES; i++) EXPECT_EQ(r->entries[i], (float)i / 128.0f) << i;

  // One function may return different kinds of colour: a packed integer for the first half, an
  // array for the rest.
  ASSERT_EQ(run("::c <- ColorRamp(function(t) { return t < 0.5 ? 0xFF0000FF : [t, 0, 0, 1]; });"), "");
  const ColorRamp* c = ramp<ColorRamp>("c");
  EXPECT_PRED2(same, c->entries[0], vec4f(0.0f, 0.0f, 1.0f, 1.0f));
  EXPECT_PRED2(same, c->entries[200], vec4f(200.0f / 256.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(RampClassTest, FailingConstructorsLeaveNoInstance) {
  struct Case {
    const char* code;
    const char* expected;
    const char* calls;
  };
  // The last column is how often the function ran before the failure. For the late throw, t > 0.5
  // first holds at entry 129, which is call number 130. A function with the wrong number of
  // parameters is not entered at all.
  const Case cases[] = {
      {"FloatRamp()", HOST_TYPE_ERROR, "int 0"},
      {"ColorRamp(null)", HOST_TYPE_ERROR, "int 0"},
      {"FloatRamp(function(t) { calls++; return \"s\"; })", HOST_TYPE_ERROR, "int 1"},
      {"ColorRamp(function(t) { calls++; return \"red\"; })", HOST_INSTANCE_ERROR, "int 1"},
      {"FloatRamp(function(t) { calls++; if (t > 0.5) throw \"late\"; return t; })", "host: SqFunc<> call failed",
       "int 130"},
      {"ColorRamp(function(a, b) { calls++; return a; })", "host: SqFunc<> call failed", "int 0"},
      {"FloatRamp(5)", "host: SqFunc<> call failed", "int 0"},
  };
  for (const Case& c : cases) {
    // made is reset to null for each case, so it shows whether the failed expression was still
    // assigned.
    ASSERT_EQ(run("::calls <- 0; ::made <- null;"), "");
    std::string out;
    EXPECT_EQ(runQuiet(std::string("::made <- ") + c.code + ";", &out), c.expected) << c.code;
    EXPECT_EQ(show("calls"), c.calls) << c.code;
    EXPECT_EQ(show("made"), "null") << c.code;
    // A script error in the function is reported by the handler before the call fails.
    EXPECT_EQ(out.find("CALLSTACK") != std::string::npos, strstr(c.expected, "SqFunc") != nullptr) << c.code;
  }
}

TEST_F(RampClassTest, StaticBuilders) {
  // constRamp(1.0) is white, but constRamp(1) is the packed colour 0x00000001: blue 1 / 255 and
  // alpha 0.
  ASSERT_EQ(run("::blue <- ColorRamp.constRamp(0xFF0000FF);"
                "::white <- ColorRamp.constRamp(1.0);"
                "::faint <- ColorRamp.constRamp(1);"
                "::grey <- ColorRamp.linear(0xFF000000, 1.0);"
                "::fade <- ColorRamp.fadeInOut(0, [1, 1, 1, 1], vec4f(0), 0.1, 0.9);"
                "::flat <- FloatRamp.constRamp(2.5);"
                "::line <- FloatRamp.linear(1, 3);"
                "::hill <- FloatRamp.fadeInOut(0, 1, 0, 0.5, 0.5);"),
            "");
  for (int i = 0; i < RAMP_ENTRIES; i++) {
    EXPECT_PRED2(same, ramp<ColorRamp>("blue")->entries[i], vec4f(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_PRED2(same, ramp<ColorRamp>("white")->entries[i], vec4f(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_PRED2(same, ramp<ColorRamp>("faint")->entries[i], vec4f(0.0f, 0.0f, 1.0f / 255.0f, 0.0f));
    float t = (float)i / 256.0f;
    EXPECT_PRED2(same, ramp<ColorRamp>("grey")->entries[i], vec4f(t, t, t, 1.0f));
    // The same fade built by the script must match the host's own table bit for bit.
    EXPECT_PRED2(same, ramp<ColorRamp>("fade")->entries[i], glow_std_fade_anim.entries[i]);
    EXPECT_EQ(ramp<FloatRamp>("flat")->entries[i], 2.5f);
    EXPECT_EQ(ramp<FloatRamp>("line")->entries[i], FloatRamp(1.0f, 3.0f).entries[i]);
  }
  const FloatRamp* hill = ramp<FloatRamp>("hill");
  // With both times at 0.5 the ramp rises to its peak at entry 128 and falls from there on.
  EXPECT_EQ(hill->entries[0], 0.0f);
  EXPECT_EQ(hill->entries[128], 1.0f);
  EXPECT_EQ(hill->entries[256], 0.0f);

  struct Case {
    const char* code;
    const char* expected;
  };
  // The array [1, 2] fails at index 2, the first component it lacks.
  const Case failures[] = {
      {"FloatRamp.linear(\"a\", 1)", HOST_TYPE_ERROR},
      {"FloatRamp.fadeInOut(0, 1, 0, 0.5)", HOST_TYPE_ERROR},
      {"ColorRamp.linear(null, 1)", HOST_INSTANCE_ERROR},
      {"ColorRamp.constRamp(\"red\")", HOST_INSTANCE_ERROR},
      {"ColorRamp.fadeInOut(0, 1, [1, 2], 0.1, 0.1)", "host: the index '2' does not exist"},
  };
  for (const Case& c : failures) EXPECT_EQ(show(c.code), c.expected) << c.code;
}

TEST_F(RampClassTest, GetSamplesTheTable) {
  ASSERT_EQ(run("::f <- FloatRamp(function(t) { return t * t; });"
                "::c <- ColorRamp(function(t) { return [t, 1 - t, 0, 1]; });"),
            "");
  struct Case {
    const char* t;
    float expected;
  };
  // 1 / 512 lies midway between entries 0 and 1, so the result is the average of 0 and (1 / 256)
  // squared.
  const float halfFirst = (0.0f + (1.0f / 256.0f) * (1.0f / 256.0f)) * 0.5f;
  // Values outside 0 to 1 are clamped to the end entries, and NaN reads the first one.
  const Case cases[] = {{"-1", 0.0f},       {"0", 0.0f},    {"1", 1.0f},
                        {"5", 1.0f},        {"0.5", 0.25f}, {"1.0 / 512", halfFirst},
                        {"0.0 / 0.0", 0.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(evalFloat(std::string("f.get(") + c.t + ")"), c.expected) << c.t;
    vec4f v = evalVec(std::string("c.get(") + c.t + ")");
    // The colour ramp was built with y = 1 - x, and linear interpolation must keep that between
    // entries too.
    EXPECT_EQ(v.y, 1.0f - v.x) << c.t;
  }
  EXPECT_PRED2(same, evalVec("c.get(0.25)"), vec4f(0.25f, 0.75f, 0.0f, 1.0f));
  EXPECT_EQ(show("f.get(\"x\")"), HOST_TYPE_ERROR);
  // A method borrowed from one ramp class must refuse an instance of another class instead of
  // reading its memory as a table.
  EXPECT_EQ(show("FloatRamp.get.call(c, 0.5)"), "script: invalid 'this' in C++ method call");
  EXPECT_EQ(show("ColorRamp.get.call(vec4f(1), 0.5)"), "script: invalid 'this' in C++ method call");
}

TEST_F(RampClassTest, DumpPrintsTheTable) {
  ASSERT_EQ(run("::f <- FloatRamp.constRamp(0.5); ::c <- ColorRamp.constRamp(1.0);"), "");
  std::string out;
  EXPECT_EQ(runQuiet("f.dump(\"half\");", &out), "");
  // Searching backwards from position 0 can match just the start of the text, so this is a prefix
  // check.
  EXPECT_EQ(out.rfind("\nstatic FloatRamp half=\n{\n  0.5, 0.5,", 0), 0u) << out;
  // The last row holds a single value, followed by the closing brace.
  EXPECT_NE(out.find("\n  0.5,\n};\n"), std::string::npos);
  EXPECT_EQ(runQuiet("c.dump(\"white\");", &out), "");
  EXPECT_EQ(out.rfind("\nstatic ColorRamp white=\n{\n  make4f(1, 1, 1, 1),", 0), 0u) << out;
  EXPECT_EQ(show("f.dump(5)"), HOST_TYPE_ERROR);
}
