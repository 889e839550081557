/*
 * Checks how scripts see the four-component vector class, and how host code turns script values
 * into vectors and colours. Most tests are tables of script expressions with the expected text.
 * Vector results go through vecOf, which stores the expression in a root slot and reads that slot
 * back in a second step, so a script that fails and a result that isn't a vector give different
 * text. The colour test calls the C++ conversions directly and compares vectors or packed
 * integers.
 */
#include "scripting/vec4fClass.h"

#include <cmath>
#include <string>

#include "tests/scripting/scriptTest.h"

using sqbind::SqObject;

namespace {

class Vec4fTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    register_vec4f_api(vm);
  }

  // The vector an expression gives, or how it failed.
  std::string vecOf(const std::string& expr) {
    std::string failure = run("::v_result <- (" + expr + ");");
    if (!failure.empty()) return failure;
    vec4f v;
    try {
      v = evalVec("v_result");
    } catch (const sqbind::SquirrelError& e) {
      return std::string("not a vec4f: ") + e.desc;
    }
    char text[128];
    // Nine significant digits tell any two floats apart, so the text comparison is exact. It is
    // also why 0.6f shows up as 0.600000024 in the expected values.
    snprintf(text, sizeof text, "(%.9g, %.9g, %.9g, %.9g)", v.x, v.y, v.z, v.w);
    return text;
  }
};

}  // namespace

TEST_F(Vec4fTest, ConstructorAndMake4fTakeOneOrFourNumbers) {
  struct Case {
    const char* args;
    const char* expected;
  };
  // One number fills all four components and four numbers set them in turn. With any other count
  // the first number alone is used, so "1, 2, 3" gives ones. No argument at all fails like an
  // argument of the wrong type.
  const Case cases[] = {
      {"2", "(2, 2, 2, 2)"},
      {"1, 2", "(1, 1, 1, 1)"},
      {"1, 2, 3", "(1, 1, 1, 1)"},
      {"1, 2, 3, 4", "(1, 2, 3, 4)"},
      {"1, 2, 3, 4, 5", "(1, 1, 1, 1)"},
      {"0.5, 2, 3, 4", "(0.5, 2, 3, 4)"},
      {"", HOST_TYPE_ERROR},
      {"\"a\"", HOST_TYPE_ERROR},
      {"1, 2, \"z\", 4", HOST_TYPE_ERROR},
      {"1, \"y\", \"z\"", "(1, 1, 1, 1)"},  // only four arguments are all read
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vecOf(std::string("vec4f(") + c.args + ")"), c.expected) << c.args;
    EXPECT_EQ(vecOf(std::string("make4f(") + c.args + ")"), c.expected) << c.args;
  }
}

TEST_F(Vec4fTest, IndexingReadsAndWritesComponents) {
  ASSERT_EQ(run("::v <- vec4f(1, 2, 3, 4);"), "");
  struct Case {
    const char* expr;
    const char* expected;
  };
  // The rows share one vector and run in order, so later reads see earlier writes. An index of 1.9
  // truncates to 1. Assignment gives back the assigned value with its own type, hence "int 3",
  // while the stored component reads back as a float.
  const Case cases[] = {
      {"v[0]", "float 1"},
      {"v[3]", "float 4"},
      {"v[1.9]", "float 2"},
      {"v[4]", "host: vec4f index out of range"},
      {"v[-1]", "host: vec4f index out of range"},
      {"v.x", HOST_TYPE_ERROR},
      {"(v[2] = 7.5)", "float 7.5"},
      {"v[2]", "float 7.5"},
      {"(v[0] = 3)", "int 3"},
      {"v[0]", "float 3"},
      {"(v[5] = 1)", "host: vec4f index out of range"},
      {"(v[1] = \"a\")", HOST_TYPE_ERROR},
  };
  for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.expected) << c.expr;
  EXPECT_EQ(vecOf("v"), "(3, 2, 7.5, 4)");
  ASSERT_EQ(run("v[1] += 10;"), "");
  EXPECT_EQ(show("v[1]"), "float 12");
}

TEST_F(Vec4fTest, ArithmeticTakesWhatToVec4fAccepts) {
  ASSERT_EQ(run("::v <- vec4f(1, 2, 4, 8);"), "");
  struct Case {
    const char* op;
    const char* right;
    const char* expected;
  };
  // The right side may be a number for all components, a vector, or an array whose first four
  // elements count: v * [1, 2, 3, 4] is (1, 4, 12, 32). An array that is too short fails at its
  // first missing index, here 2.
  const Case cases[] = {
      {"+", "1", "(2, 3, 5, 9)"},
      {"-", "0.5", "(0.5, 1.5, 3.5, 7.5)"},
      {"*", "[1, 2, 3, 4]", "(1, 4, 12, 32)"},
      {"/", "vec4f(1, 2, 4, 8)", "(1, 1, 1, 1)"},
      {"*", "[2, 2, 2, 2, \"extra\"]", "(2, 4, 8, 16)"},
      {"+", "[1, 2]", "host: the index '2' does not exist"},
      {"+", "[1, 2, \"3\", 4]", HOST_TYPE_ERROR},
      {"-", "\"a\"", HOST_INSTANCE_ERROR},  // (+ with a string concatenates, as the language says)
      {"-", "null", HOST_INSTANCE_ERROR},
      {"*", "{}", HOST_INSTANCE_ERROR},
      {"/", "0", "(inf, inf, inf, inf)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vecOf(std::string("v ") + c.op + " " + c.right), c.expected) << c.op << " " << c.right;
  EXPECT_EQ(vecOf("-v"), "(-1, -2, -4, -8)");
  EXPECT_EQ(vecOf("v"), "(1, 2, 4, 8)");                             // operations make new instances
  // rfind with position 0 matches at the start of the text alone, so this asks for the "script: "
  // prefix.
  EXPECT_NE(show("1 + v").rfind("script: ", 0), std::string::npos);  // no reverse operations
}

TEST_F(Vec4fTest, InstancesAreReferencesResultsAreCopies) {
  // `b` names the same instance as `a`, so writing b[0] changes both. `a + 0` makes a new one, so
  // the write to c[1] doesn't reach `a`.
  ASSERT_EQ(run("::a <- vec4f(1); ::b <- a; b[0] = 5; ::c <- a + 0; c[1] = 9;"), "");
  EXPECT_EQ(vecOf("a"), "(5, 1, 1, 1)");
  EXPECT_EQ(vecOf("c"), "(5, 9, 1, 1)");
}

TEST_F(Vec4fTest, MembersOnSomethingElseAreScriptErrors) {
  EXPECT_EQ(show("vec4f._get.call({}, 0)"), "script: invalid 'this' in C++ method call");
  EXPECT_EQ(show("vec4f._unm.call(5)"), "script: invalid 'this' in C++ method call");
}

TEST_F(Vec4fTest, RootFunctions) {
  struct Case {
    const char* expr;
    const char* expected;
  };
  // These take vector instances alone, with no widening of numbers or arrays as the operators do.
  // Scalar results fill all four components. norm3 divides w too, by the length of x, y and z: (3,
  // 0, 4, 10) has length 5, so w becomes 2. A zero length gives zeros.
  const Case cases[] = {
      {"cross(vec4f(1, 0, 0, 3), vec4f(0, 1, 0, 5))", "(0, 0, 1, 0)"},
      {"cross(vec4f(1, 2, 3, 0), vec4f(4, 5, 6, 0))", "(-3, 6, -3, 0)"},
      {"dot3(vec4f(1, 2, 3, 100), vec4f(1, 1, 1, 100))", "(6, 6, 6, 6)"},
      {"len3Sq(vec4f(1, 2, 2, 9))", "(9, 9, 9, 9)"},
      {"len3(vec4f(1, 2, 2, 9))", "(3, 3, 3, 3)"},
      {"norm3(vec4f(3, 0, 4, 10))", "(0.600000024, 0, 0.800000012, 2)"},
      {"norm3(vec4f(0, 0, 0, 5))", "(0, 0, 0, 0)"},
      {"cross(1, vec4f(1))", HOST_INSTANCE_ERROR},
      {"dot3([1, 2, 3, 4], vec4f(1))", HOST_INSTANCE_ERROR},
      {"norm3(2)", HOST_INSTANCE_ERROR},
      {"len3()", HOST_INSTANCE_ERROR},
  };
  for (const Case& c : cases) EXPECT_EQ(vecOf(c.expr), c.expected) << c.expr;
  EXPECT_EQ(show("getx(vec4f(1, 2, 3, 4))"), "float 1");
  EXPECT_EQ(show("gety(vec4f(1, 2, 3, 4))"), "float 2");
  EXPECT_EQ(show("getz(vec4f(1, 2, 3, 4))"), "float 3");
  EXPECT_EQ(show("getx([1, 2, 3, 4])"), HOST_INSTANCE_ERROR);
  EXPECT_EQ(show("getw"), "script: the index 'getw' does not exist");
}

TEST_F(Vec4fTest, Norm3aUsesTheEstimate) {
  vec4f n = evalVec("norm3a(vec4f(3, 0, 4, 10))");
  const float exact[4] = {0.6f, 0.0f, 0.8f, 2.0f};
  const float got[4] = {n.x, n.y, n.z, n.w};
  // The tolerance is relative: about 0.0003 for 0.8, but zero for y, which must come out as
  // exactly 0.
  for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], exact[i], fabsf(exact[i]) * 1.5f / 4096.0f) << i;
  vec4f zero = evalVec("norm3a(vec4f(0, 0, 0, 1))");
  // Unlike norm3, the estimate has no special case for a zero length, so w doesn't stay finite.
  EXPECT_FALSE(std::isfinite(zero.w));
}

TEST_F(Vec4fTest, ColourConversions) {
  struct Case {
    const char* value;
    vec4f color;
  };
  // The number's script type decides: an integer is a packed colour with alpha in the top byte,
  // then red, green and blue, so 1 is a blue of 1/255. A float fills all four components.
  const Case cases[] = {
      {"0xFF0000FF", vec4f(0.0f, 0.0f, 1.0f, 1.0f)},
      {"1", vec4f(0.0f, 0.0f, 1.0f / 255.0f, 0.0f)},
      {"1.0", vec4f(1.0f, 1.0f, 1.0f, 1.0f)},
      {"0x80FF8000", vec4f(1.0f, 128.0f / 255.0f, 0.0f, 128.0f / 255.0f)},
      {"[0.25, 0.5, 0.75, 1]", vec4f(0.25f, 0.5f, 0.75f, 1.0f)},
      {"vec4f(0.1, 0.2, 0.3, 0.4)", vec4f(0.1f, 0.2f, 0.3f, 0.4f)},
  };
  for (const Case& c : cases) EXPECT_PRED2(same, to_color(vm, eval(c.value)), c.color) << c.value;
  EXPECT_PRED2(same, to_vec4f(vm, eval("1")), vec4f(1.0f, 1.0f, 1.0f, 1.0f));  // not a packed colour here

  // Components are clamped before packing: 2 becomes 1 and -1 becomes 0. Integers, below, pass
  // through with their bits unchanged.
  EXPECT_EQ((unsigned)to_d3dcolor(vm, eval("vec4f(2, -1, 0.5, 1)")), 0xFFFF0080u);  // 127.5 rounds to even
  EXPECT_EQ((unsigned)to_d3dcolor(vm, eval("0x12345678")), 0x12345678u);
  EXPECT_EQ((unsigned)to_d3dcolor(vm, eval("-1")), 0xFFFFFFFFu);
  EXPECT_EQ((unsigned)to_d3dcolor(vm, eval("0.0")), 0u);

  for (const char* bad : {"null", "\"red\"", "{}", "[1, 2, 3]"})
    EXPECT_THROW(to_color(vm, eval(bad)), sqbind::SquirrelError) << bad;
}
