/*
 * Checks the warnings for HLSL that the compiler's dialect does not accept, such as old output
 * semantics, unsupported pixel inputs and globals without a register. Each table row becomes one
 * test, which compiles the source twice: with the renderer's flags, where the warning must fail
 * the compile, and with no flags, where it must still be reported. A last test shows that correct
 * source gives no message.
 */
#include "compile_helpers.h"
#include <gtest/gtest.h>

namespace {

struct Rule {
  const char* name;
  bool pixel;
  const char* source;
  const char* message;  // part of the warning text
  int line;             // where the warning points, 0 when it has no line
};

const Rule rules[] = {
    {"position output", false, "float4 vsh(float4 p : POSITION) : POSITION { return p; }\n",
     "vertex position output uses POSITION; write SV_Position", 0},
    {"colour output", true, "float4 psh(float2 uv : TEXCOORD0) : COLOR0 { return uv.xyxy; }\n",
     "pixel output uses COLOR0; write SV_Target0", 0},
    {"VPOS", true, "float4 psh(float2 vp : VPOS) : SV_Target { return vp.xyxy; }\n",
     "pixel input VPOS is not supported", 1},
    {"VFACE", true, "float4 psh(float f : VFACE) : SV_Target { return f; }\n", "pixel input VFACE is not supported", 1},
    {"SV_Position read as a parameter", true,
     "float4 psh(float2 uv : TEXCOORD0,\n float4 p : SV_Position) : SV_Target { return p * uv.x; }\n",
     "pixel input SV_Position is not supported", 2},
    {"SV_Position read from a shared struct", true,
     "struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };\n"
     "float4 psh(VsOut i) : SV_Target {\n return i.pos.xyxy + i.uv.xyxy; }\n",
     "pixel input SV_Position is not supported", 3},
    {"constant without register", true,
     "float4 ok : register(c0);\nfloat4 tint;\nfloat4 psh() : SV_Target { return tint + ok; }\n",
     "constant 'tint' has no register(cN)", 2},
    {"sampler without register", true,
     "sampler2D tex;\nfloat4 psh(float2 uv : TEXCOORD0) : SV_Target { return tex2D(tex, uv); }\n",
     "sampler 'tex' has no register(sN)", 2},
};

class DialectRule : public testing::TestWithParam<Rule> {};

TEST_P(DialectRule, IsAWarningThatFailsTheRenderersCompile) {
  const Rule& rule = GetParam();
  CompileResult strict = compile_stage(rule.source, rule.pixel);
  EXPECT_EQ(strict.hr, E_FAIL);
  EXPECT_TRUE(strict.code.empty());
  std::string expected = rule.line ? "test.sh(" + std::to_string(rule.line) + "): warning: " : "test.sh: warning: ";
  EXPECT_NE(strict.errors.find(expected + rule.message), std::string::npos) << strict.errors;

  // Without warnings-as-errors it is still reported.
  CompileResult lenient = compile_stage(rule.source, rule.pixel, nullptr, {}, 0);
  EXPECT_NE(lenient.errors.find(rule.message), std::string::npos) << lenient.errors;
}

INSTANTIATE_TEST_SUITE_P(All, DialectRule, testing::ValuesIn(rules), [](const testing::TestParamInfo<Rule>& info) {
  std::string n;
  // Test names may hold only letters, digits and underscores, so "colour output" becomes
  // "colour_output".
  for (const char* p = info.param.name; *p; p++) n += isalnum((unsigned char)*p) ? *p : '_';
  return n;
});

TEST(DialectRules, ACleanSourceHasNoMessages) {
  // The pixel stage takes the whole VsOut but never reads pos, which is allowed; only reading it
  // brings the warning.
  const char* source = R"(
float4 tint : register(c0);
sampler2D tex : register(s0);
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
#ifdef VSH
VsOut vsh(float4 p : POSITION, float2 uv : TEXCOORD0) { VsOut o; o.pos = p; o.uv = uv; return o; }
#endif
#ifdef PSH
float4 psh(VsOut i) : SV_Target0 { return tex2D(tex, i.uv) * tint; }
#endif
)";
  for (bool pixel : {false, true}) {
    CompileResult r = compile_stage(source, pixel);
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.errors, "");
  }
}

}  // namespace
