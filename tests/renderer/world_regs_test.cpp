/*
 * Keeps the register numbers in data/world_regs.sh equal to the constants in the C++ header, which
 * the compiler can't compare by itself. The first test parses the include as text and compares
 * names, numbers and array sizes. The second compiles a small shader that uses the include in both
 * stages and expects a silent log.
 */
#include "renderer/world_regs.h"

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "shader_fixture.h"

namespace {

// Each pass cuts one path component: the file name, then renderer, then tests. It needs __FILE__
// to hold a directory above tests.
std::string source_root() {
  std::string here = __FILE__;  // <root>/tests/renderer/world_regs_test.cpp
  for (int i = 0; i < 3; i++) here = here.substr(0, here.find_last_of('/'));
  return here + "/";
}

// An include that can't be opened gives an empty string, which the test checks before parsing.
std::string world_regs_text() {
  std::ifstream in(source_root() + "data/world_regs.sh");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(WorldRegs, TheIncludeAndTheHeaderAgree) {
  const std::map<std::string, int> expected = {
      {"vs_glob_tm", VS_REG_GLOB_TM},
      {"vs_camera_pos", VS_REG_CAMERA_POS},
      {"vs_fog", VS_REG_FOG},
      {"vs_depth_row", VS_REG_DEPTH_ROW},
      {"vs_shadow_tiles", VS_REG_SHADOW_TILES},
      {"vs_pass_map", VS_REG_PASS_MAP},
      {"vs_pass_map2", VS_REG_PASS_MAP2},
      {"vs_frustum_right", VS_REG_FRUSTUM_RIGHT},
      {"vs_frustum_up", VS_REG_FRUSTUM_UP},
      {"vs_frustum_forward", VS_REG_FRUSTUM_FORWARD},
      {"vs_sun", VS_REG_SUN},
      {"vs_sky", VS_REG_SKY},
      {"ps_sun", PS_REG_SUN},
      {"ps_pass", PS_REG_PASS},
      {"ps_sky", PS_REG_SKY},
      {"ps_frame_color", PS_REG_FRAME_COLOR},
      {"ps_water_weight", PS_REG_WATER_WEIGHT},
      {"ps_water_screen", PS_REG_WATER_SCREEN},
      {"ps_camera_pos", PS_REG_CAMERA_POS},
      {"ps_fog", PS_REG_FOG},
      {"samp_aper", STAGE_APER},
      {"samp_norm", STAGE_NORM},
      {"samp_colr", STAGE_COLR},
      {"samp_topc", STAGE_TOPC},
      {"samp_detail", STAGE_DETAIL},
      {"samp_gbuf0", STAGE_GBUF0},
      {"samp_gbuf1", STAGE_GBUF1},
      {"samp_gbuf2", STAGE_GBUF2},
      {"samp_light", STAGE_LIGHT},
  };
  const std::string text = world_regs_text();
  ASSERT_FALSE(text.empty());
  std::map<std::string, int> declared;
  // Group 1 is the name, 3 the array size if there is one, 4 the register type and 5 its number.
  // For "foo[3] : register(c7)" these are foo, 3, c and 7.
  std::regex decl(R"((\w+)\s*(\[(\d+)\])?\s*:\s*register\(([cs])(\d+)\))");
  for (std::sregex_iterator it(text.begin(), text.end(), decl), end; it != end; ++it) {
    const std::string name = (*it)[1];
    // Names starting with samp_ must sit in s registers, and no other name may.
    EXPECT_EQ(name.compare(0, 5, "samp_") == 0, (*it)[4] == "s") << name;
    declared[name] = std::stoi((*it)[5]);
    if (name == "vs_sky" || name == "ps_sky") {
      // Without an array size group 3 is empty and std::stoi throws, so dropping the brackets
      // fails the test too.
      EXPECT_EQ(std::stoi((*it)[3]), SKY_ENTRIES) << name;
    }
  }
  // Comparing whole maps also catches a name that exists on one side only, so a new register has
  // to be added to the table above.
  EXPECT_EQ(declared, expected);

  // The SKY_ indices must count up from 0 in the order they are written, with no gaps, and end at
  // SKY_ENTRIES.
  std::regex entry(R"(#define SKY_\w+ (\d+))");
  int entries = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
    EXPECT_EQ(std::stoi((*it)[1]), entries++);
  EXPECT_EQ(entries, SKY_ENTRIES);
}

// Every declaration compiles cleanly in both stages of a world shader.
TEST_F(ShaderTest, WorldShadersCompileWithTheSharedInclude) {
  // The include is written next to the probe so that its #include line can find it.
  write("world_regs.sh", world_regs_text());
  write("probe.sh", R"(
#include "world_regs.sh"
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; float depth : TEXCOORD1; };
#ifdef VSH
VsOut vsh(LandVertex v)
{
    VsOut o;
    float3 p = float3(v.xz.x, v.height, v.xz.y);
    o.pos = world_to_clip(p) + vs_sky[SKY_ZENITH_COLOR] * vs_fog.x;
    o.uv = v.xz * vs_pass_map.xy + vs_pass_map.zw;
    o.depth = dot(float4(frustum_point(o.pos.xy, 0.5), 1), vs_depth_row) + vs_sun.w;
    return o;
}
#endif
#ifdef PSH
float4 psh(VsOut i) : SV_Target0
{
    float3 n = tex2D(samp_norm, i.uv).xyz * 2 - 1;
    float d = unpack_depth(tex2D(samp_gbuf0, i.uv).rgb);
    return float4(n * ps_sun.xyz + ps_sky[SKY_SUN_COLOR].rgb + pack_depth(d), 1) * tex2D(samp_detail, i.uv) + ps_fog;
}
#endif
)");
  testing::internal::CaptureStdout();
  Shader* s = create_shader("probe.sh", nullptr);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.find("HLSL 'probe.sh'"), std::string::npos) << log;  // no warnings at all
  EXPECT_NE(s->vs, nullptr);
}

}  // namespace
