/*
 * Compiles small HLSL sources held in memory and inspects the GLSL text and the reflection data in
 * the resulting blob. compile_stage adds the stage macro, runs D3DCompile and parses the blob, so
 * a test usually checks hr first and then searches blob.glsl. The main subject is numbering:
 * varyings, vertex inputs, constants, samplers and pixel outputs must land where semantics or
 * registers say, whatever the declaration order. The rest covers includes, macros, error text and
 * the disassembly listing.
 */
#include "compile_helpers.h"
#include "platform/d3dcompiler/glslConventions.h"
#include <gtest/gtest.h>
#include <regex>

namespace {

// The GLSL location a declaration "layout(location = N) <dir> <type> <name>;"
// gives the variable whose name ends in `suffix`; -1 when there is none.
int location_of(const std::string& glsl, const std::string& dir, const std::string& suffix) {
  // The name group takes any prefix in front of the suffix. The semicolon must follow the name
  // directly, so array declarations such as "b[2];" do not match and the tests search for those as
  // plain text.
  std::regex decl("layout\\(location = (\\d+)\\) " + dir + " \\w+ (\\w*)" + suffix + ";");
  // Returns on the first match, so a suffix has to be specific enough to pick out one variable.
  for (std::sregex_iterator it(glsl.begin(), glsl.end(), decl), end; it != end; ++it) return std::stoi((*it)[1]);
  return -1;
}

// The vertex struct lists TEXCOORD1 before TEXCOORD0, and the pixel function takes its parameters
// in yet another order. Numbering by declaration order would therefore connect the wrong values.
const char* const LINKED_PAIR = R"(
float4x4 wvp : register(c4);
float4 tint : register(c1);
struct VsOut {
    float4 pos : SV_Position;
    float2 second : TEXCOORD1;
    float2 first : TEXCOORD0;
    float4 col : COLOR0;
};
#ifdef VSH
VsOut vsh(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VsOut o;
    o.pos = mul(float4(pos, 1), wvp);
    o.second = uv * 2;
    o.first = uv;
    o.col = tint;
    return o;
}
#endif
#ifdef PSH
float4 psh(float4 col : COLOR0, float2 first : TEXCOORD0, float2 second : TEXCOORD1) : SV_Target0
{
    return col * float4(first, second);
}
#endif
)";

TEST(D3DCompile, VaryingsLinkBySemanticWhateverTheDeclarationOrder) {
  CompileResult vs = compile_stage(LINKED_PAIR, false), ps = compile_stage(LINKED_PAIR, true);
  ASSERT_EQ(vs.hr, S_OK) << vs.errors;
  ASSERT_EQ(ps.hr, S_OK) << ps.errors;
  for (const char* semantic : {"TEXCOORD0", "TEXCOORD1", "COLOR0"}) {
    // Character 8 of "TEXCOORD0" is its index digit, which tells first from second.
    const std::string field = semantic[0] == 'C' ? "col" : semantic[8] == '0' ? "first" : "second";
    // Each stage is compiled without seeing the other, so both have to take the location from the
    // semantic alone.
    const int location = d3dc::varying_location(semantic);
    EXPECT_EQ(location_of(vs.blob.glsl, "out", field), location) << semantic << "\n" << vs.blob.glsl;
    EXPECT_EQ(location_of(ps.blob.glsl, "in", field), location) << semantic << "\n" << ps.blob.glsl;
  }
  // SV_Position goes to the GLSL built-in and takes no varying location.
  EXPECT_NE(vs.blob.glsl.find("gl_Position"), std::string::npos);
}

TEST(D3DCompile, VertexInputsTakeLocationsInUsageAndIndexOrder) {
  const char* source = R"(
float4 vsh(float4 c : COLOR0, float2 t1 : TEXCOORD1, float3 p : POSITION, float2 t0 : TEXCOORD0) : SV_Position
{
    return float4(p, 1) + c + float4(t0, t1);
}
)";
  CompileResult vs = compile_stage(source, false);
  ASSERT_EQ(vs.hr, S_OK) << vs.errors;
  struct Expected {
    uint8_t usage, index;
    uint16_t location;
    const char* name;
  };
  // The usage numbers are those of the D3D9 vertex declaration: 0 for POSITION, 5 for TEXCOORD, 10
  // for COLOR. Sorting by usage and then index turns the declared order c, t1, p, t0 into p, t0,
  // t1, c.
  const Expected expected[] = {{0, 0, 0, "p"}, {5, 0, 1, "t0"}, {5, 1, 2, "t1"}, {10, 0, 3, "c"}};
  ASSERT_EQ(vs.blob.inputs.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(vs.blob.inputs[i].usage, expected[i].usage);
    EXPECT_EQ(vs.blob.inputs[i].usageIndex, expected[i].index);
    EXPECT_EQ(vs.blob.inputs[i].location, expected[i].location);
    // The word boundary forces the prefix group to be empty, so the whole name must match; a bare
    // "p" would accept any name that ends in p.
    EXPECT_EQ(location_of(vs.blob.glsl, "in", std::string("\\b") + expected[i].name), expected[i].location)
        << vs.blob.glsl;
  }
}

TEST(D3DCompile, ArrayElementsTakeConsecutiveSemanticIndices) {
  const char* source = R"(
struct VsIn { float2 corner : POSITION0; float4 balls[2] : TEXCOORD0; };
struct VsOut { float4 pos : SV_Position; float4 b[2] : TEXCOORD2; };
#ifdef VSH
VsOut vsh(VsIn i, float4 extra[2] : TEXCOORD4)
{
    VsOut o; o.pos = float4(i.corner, 0, 1) + extra[1]; o.b[0] = i.balls[1]; o.b[1] = i.balls[0] + extra[0]; return o;
}
#endif
#ifdef PSH
float4 psh(float4 b[2] : TEXCOORD2) : SV_Target0 { return b[0] - b[1]; }
#endif
)";
  CompileResult vs = compile_stage(source, false), ps = compile_stage(source, true);
  ASSERT_EQ(vs.hr, S_OK) << vs.errors;
  ASSERT_EQ(ps.hr, S_OK) << ps.errors;
  // POSITION0, then TEXCOORD0, 1 (struct members) and 4, 5 (one array variable).
  ASSERT_EQ(vs.blob.inputs.size(), 5u);
  // Locations stay dense although the semantic indices jump from 1 to 4: TEXCOORD4 gets location 3
  // and TEXCOORD5 gets 4.
  const int indices[] = {0, 0, 1, 4, 5};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(vs.blob.inputs[i].usageIndex, indices[i]);
    EXPECT_EQ(vs.blob.inputs[i].location, i);
  }
  // The array parameter stays one GLSL array that starts at location 3 and so also covers 4.
  EXPECT_NE(vs.blob.glsl.find("layout(location = 3) in vec4 extra[2];"), std::string::npos) << vs.blob.glsl;
  // An array inside the output struct is split into one variable per element, at 2 and 3. The
  // pixel stage's b[2] starts at 2 and covers the same two locations, so the stages still link.
  for (int k = 0; k < 2; k++)
    EXPECT_EQ(location_of(vs.blob.glsl, "out", "b_" + std::to_string(k) + "_"), 2 + k) << vs.blob.glsl;
  EXPECT_NE(ps.blob.glsl.find("layout(location = 2) in vec4 b[2];"), std::string::npos) << ps.blob.glsl;
}

TEST(D3DCompile, ConstantsLandAtTheirRegistersWhateverTheDeclarationOrder) {
  // The registers are deliberately out of order, so packing by declaration would put late first
  // instead of at c9.
  const char* source = R"(
float4 late : register(c9);
float4x4 m : register(c4);
float4 early : register(c2);
float4 vsh(float4 p : POSITION) : SV_Position { return mul(p, m) + late + early; }
)";
  CompileResult vs = compile_stage(source, false);
  ASSERT_EQ(vs.hr, S_OK) << vs.errors;
  const std::string& g = vs.blob.glsl;
  // In std140 a vec4 array has a stride of 16 bytes, so element N of the block lines up with
  // register cN.
  EXPECT_NE(g.find("layout(std140, binding = 0) uniform dx9_vs_file { vec4 dx9_vs_c[256]; };"), std::string::npos) << g;
  EXPECT_NE(g.find("dx9_vs_c[9]"), std::string::npos) << g;
  EXPECT_NE(g.find("dx9_vs_c[2]"), std::string::npos) << g;
  // D3D9's column-major packing: register c4+j is column j of the matrix.
  EXPECT_NE(g.find("mat4(dx9_vs_c[4], dx9_vs_c[5], dx9_vs_c[6], dx9_vs_c[7])"), std::string::npos) << g;
}

TEST(D3DCompile, ConstantsReadByBothStagesComeFromEachStagesOwnFile) {
  CompileResult vs = compile_stage(LINKED_PAIR, false);
  // Uses c1 as the vertex stage does. The two stages have separate register files in D3D9, so the
  // same number must lead to a different uniform block, binding 0 for vertex and 1 for pixel.
  const char* psSource = R"(
float4 tint : register(c1);
float4 psh(float4 col : COLOR0) : SV_Target { return col * tint; }
)";
  CompileResult ps = compile_stage(psSource, true);
  ASSERT_EQ(vs.hr, S_OK) << vs.errors;
  ASSERT_EQ(ps.hr, S_OK) << ps.errors;
  EXPECT_NE(vs.blob.glsl.find("dx9_vs_c[1]"), std::string::npos);
  EXPECT_NE(ps.blob.glsl.find("layout(std140, binding = 1) uniform dx9_ps_file { vec4 dx9_ps_c[256]; };"),
            std::string::npos)
      << ps.blob.glsl;
  EXPECT_NE(ps.blob.glsl.find("dx9_ps_c[1]"), std::string::npos);
  EXPECT_EQ(ps.blob.glsl.find("dx9_vs_c"), std::string::npos);
}

TEST(D3DCompile, SamplerStagesBecomeBindings) {
  const char* source = R"(
sampler2D heights : register(s1);
sampler2D detail : register(s5);
sampler2D base : register(s0);
#ifdef VSH
float4 vsh(float2 uv : TEXCOORD0) : SV_Position { return tex2Dlod(heights, float4(uv, 0, 0)); }
#endif
#ifdef PSH
float4 psh(float2 uv : TEXCOORD0) : SV_Target { return tex2D(detail, uv) * tex2D(base, uv); }
#endif
)";
  CompileResult vs = compile_stage(source, false), ps = compile_stage(source, true);
  ASSERT_EQ(vs.hr, S_OK) << vs.errors;
  ASSERT_EQ(ps.hr, S_OK) << ps.errors;
  // All three samplers are declared for both stages, but only those a stage reads are listed.
  ASSERT_EQ(vs.blob.samplers.size(), 1u);
  EXPECT_EQ(vs.blob.samplers[0].reg, 1);
  // Vertex samplers are placed 16 above their register, s1 at 16 + 1 = 17, while pixel samplers
  // keep their own number. The same register in both stages thus gets two bindings.
  EXPECT_EQ(vs.blob.samplers[0].binding, 17);
  EXPECT_NE(vs.blob.glsl.find("layout(binding = 17) uniform sampler2D heights;"), std::string::npos) << vs.blob.glsl;
  ASSERT_EQ(ps.blob.samplers.size(), 2u);
  for (const d3dc::ShaderBlobSampler& s : ps.blob.samplers) EXPECT_EQ(s.reg, s.binding);
  EXPECT_NE(ps.blob.glsl.find("layout(binding = 5) uniform sampler2D detail;"), std::string::npos) << ps.blob.glsl;
  EXPECT_NE(ps.blob.glsl.find("layout(binding = 0) uniform sampler2D base;"), std::string::npos) << ps.blob.glsl;
}

TEST(D3DCompile, PixelOutputsSitAtTheirTargetIndex) {
  // Target1 is declared before Target0, so the location has to come from the semantic index.
  const char* source = R"(
struct Targets { float4 b : SV_Target1; float4 a : SV_Target0; };
Targets psh(float2 uv : TEXCOORD0) { Targets t; t.a = uv.xyxy; t.b = uv.yxyx; return t; }
)";
  CompileResult ps = compile_stage(source, true);
  ASSERT_EQ(ps.hr, S_OK) << ps.errors;
  EXPECT_EQ(location_of(ps.blob.glsl, "out", "_a"), 0) << ps.blob.glsl;
  EXPECT_EQ(location_of(ps.blob.glsl, "out", "_b"), 1) << ps.blob.glsl;
}

TEST(D3DCompile, IncludesGoThroughTheHandlerInOpeningOrder) {
  MemoryInclude inc;
  // The outer file includes another one, and the source compiles only if INNER arrives from it, so
  // nested includes must reach the handler too.
  inc.files["common.sh"] = "#include \"sub/inner.sh\"\nfloat4 scale(float4 v) { return v * INNER; }\n";
  inc.files["sub/inner.sh"] = "#define INNER 2\n";
  const char* source = "#include \"common.sh\"\nfloat4 vsh(float4 p : POSITION) : SV_Position { return scale(p); }\n";
  CompileResult vs = compile_stage(source, false, &inc);
  ASSERT_EQ(vs.hr, S_OK) << vs.errors;
  // Exact equality also shows that neither file is opened twice.
  EXPECT_EQ(inc.opened, (std::vector<std::string>{"common.sh", "sub/inner.sh"}));
  EXPECT_EQ(inc.open_blocks, 0);  // every Open was closed
}

TEST(D3DCompile, DefinesAndTheStageMacroReachThePreprocessor) {
  const char* source = R"(
#if NUMVEC != 2
#error NUMVEC is not 2
#endif
#ifndef VSH
#error VSH is not defined
#endif
float4 vsh(float4 p : POSITION) : SV_Position { return p * NUMVEC; }
)";
  EXPECT_EQ(compile_stage(source, false, nullptr, {{"NUMVEC", " 2"}}).hr, S_OK);
  // The value 4 triggers the #error, whose text must come through in the error blob.
  CompileResult wrong = compile_stage(source, false, nullptr, {{"NUMVEC", " 4"}});
  EXPECT_EQ(wrong.hr, E_FAIL);
  EXPECT_NE(wrong.errors.find("NUMVEC is not 2"), std::string::npos) << wrong.errors;
}

TEST(D3DCompile, ErrorsNameTheFileAndLine) {
  MemoryInclude inc;
  inc.files["broken.sh"] = "float4 f() { return 1; }\nfloat4 g() { return undefined_name; }\n";
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"float4 vsh(float4 p : POSITION) : SV_Position\n{\n  return p +;\n}\n", "main.sh(3): error"},
      {"#include \"broken.sh\"\nfloat4 vsh(float4 p : POSITION) : SV_Position { return p; }\n", "broken.sh(2): error"},
      {"#include \"missing.sh\"\nfloat4 vsh(float4 p : POSITION) : SV_Position { return p; }\n", "main.sh(1): error"},
  };
  for (const Case& c : cases) {
    CompileResult r = compile_stage(c.source, false, &inc, {}, RENDERER_FLAGS, "main.sh");
    EXPECT_EQ(r.hr, E_FAIL) << c.source;
    EXPECT_TRUE(r.code.empty());
    EXPECT_NE(r.errors.find(c.expected), std::string::npos) << c.source << "\n" << r.errors;
  }
}

TEST(D3DCompile, ASourceWithoutTheEntryFunctionFails) {
  for (const char* source : {"", "float4 other() : SV_Position { return 0; }\n"}) {
    CompileResult r = compile_stage(source, false);
    EXPECT_EQ(r.hr, E_FAIL) << source;
    // There is no source position to blame here, so the message carries the file name without a
    // line number.
    EXPECT_NE(r.errors.find("test.sh: error: entry point 'vsh' not found"), std::string::npos) << r.errors;
  }
}

TEST(D3DCompile, RefusesOtherProfiles) {
  const char* source = "float4 vsh(float4 p : POSITION) : SV_Position { return p; }\n";
  ID3DBlob* code = nullptr;
  ID3DBlob* errors = nullptr;
  // Calls D3DCompile directly because compile_stage only ever passes the 3_0 profiles.
  EXPECT_EQ(D3DCompile(source, strlen(source), "x.sh", nullptr, nullptr, "vsh", "vs_2_0", 0, 0, &code, &errors),
            E_FAIL);
  EXPECT_EQ(code, nullptr);
  ASSERT_NE(errors, nullptr);
  EXPECT_NE(std::string((const char*)errors->GetBufferPointer()).find("vs_2_0"), std::string::npos);
  errors->Release();
}

TEST(D3DDisassemble, ReportsTheInstructionSlotLine) {
  CompileResult vs = compile_stage(LINKED_PAIR, false);
  ASSERT_EQ(vs.hr, S_OK) << vs.errors;
  ID3DBlob* text = nullptr;
  ASSERT_EQ(D3DDisassemble(vs.code.data(), vs.code.size(), 0, nullptr, &text), S_OK);
  // Copied before the release below, which gives up the blob that owns the text.
  std::string listing((const char*)text->GetBufferPointer(), text->GetBufferSize());
  text->Release();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(listing, m, std::regex("^// approximately (\\d+) instruction slots used\n")))
      << listing;
  EXPECT_GT(std::stoi(m[1]), 0);
  EXPECT_EQ((uint32_t)std::stoi(m[1]), vs.blob.instructionSlots);

  // Damages the first byte of the blob, which must then be rejected. This comes last because it
  // changes vs.code in place.
  vs.code[0] ^= 1;
  EXPECT_EQ(D3DDisassemble(vs.code.data(), vs.code.size(), 0, nullptr, &text), E_FAIL);
}

}  // namespace
