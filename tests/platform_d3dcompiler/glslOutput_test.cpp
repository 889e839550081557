// The generated GLSL is valid desktop GLSL 4.50 and the two stages of a pair
// link, checked with glslang's GLSL front end (no GL context needed).
#include "compile_helpers.h"
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The varyings use the indices 1 and 3, and the pixel function takes them in the opposite order,
// so linking depends on the semantics. Both stages also read tint, each through its own constant
// block.
const char* const PAIR = R"(
float4x4 wvp : register(c0);
float4 tint : register(c8);
sampler2D tex : register(s2);
struct VsOut { float4 pos : SV_Position; float4 col : COLOR1; float2 uv : TEXCOORD3; };
#ifdef VSH
VsOut vsh(float3 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0)
{
    VsOut o; o.pos = mul(float4(p, 1), wvp); o.col = c * tint; o.uv = uv; return o;
}
#endif
#ifdef PSH
float4 psh(float2 uv : TEXCOORD3, float4 col : COLOR1) : SV_Target0 { return tex2D(tex, uv) * col * tint; }
#endif
)";

TEST(GlslOutput, ComposesAValidLinkedGlsl450Program) {
  CompileResult vs = compile_stage(PAIR, false), ps = compile_stage(PAIR, true);
  ASSERT_EQ(vs.hr, S_OK) << vs.errors;
  ASSERT_EQ(ps.hr, S_OK) << ps.errors;
  // Must run before any shader object is used.
  glslang::InitializeProcess();
  const EShMessages messages = (EShMessages)(EShMsgDefault);
  glslang::TShader vsh(EShLangVertex), psh(EShLangFragment);
  // The shader objects keep these pointers rather than a copy, so vs and ps must stay alive until
  // parsing is done.
  const char* vsText = vs.blob.glsl.c_str();
  const char* psText = ps.blob.glsl.c_str();
  vsh.setStrings(&vsText, 1);
  psh.setStrings(&psText, 1);
  for (glslang::TShader* s : {&vsh, &psh}) s->setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
  ASSERT_TRUE(vsh.parse(GetDefaultResources(), 450, ECoreProfile, true, true, messages)) << vsh.getInfoLog() << vsText;
  ASSERT_TRUE(psh.parse(GetDefaultResources(), 450, ECoreProfile, true, true, messages)) << psh.getInfoLog() << psText;
  // Declared after the shaders so that it is destroyed before them, as glslang requires.
  glslang::TProgram program;
  program.addShader(&vsh);
  program.addShader(&psh);
  // Linking compares the two interfaces, which parsing each stage alone cannot do.
  EXPECT_TRUE(program.link(messages)) << program.getInfoLog();
}

}  // namespace
