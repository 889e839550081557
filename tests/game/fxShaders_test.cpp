// The effect shaders in data/ compile cleanly in both stages and both target
// variants, warnings counting as errors as they do for the renderer.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/platform_d3dcompiler/compile_helpers.h"

namespace {

// Strips three path parts from __FILE__: "/r/tests/game/fxShaders_test.cpp" becomes
// "/r/tests/game", "/r/tests" and then "/r". A file that can't be opened gives an empty string,
// which the caller has to check.
std::string data_file(const std::string& name) {
  std::string root = __FILE__;  // <root>/tests/game/fxShaders_test.cpp
  for (int i = 0; i < 3; i++) root = root.substr(0, root.find_last_of('/'));
  std::ifstream in(root + "/data/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(FxShaders, EveryVariantCompilesWithoutWarnings) {
  // Every source goes into the include table before the first compile, since the shaders can
  // include one another. The first three names are only there to be included.
  MemoryInclude include;
  for (const char* name : {"world_regs.sh", "fx_common.sh", "fx_particle.sh", "effect.sh", "blendPart.sh",
                           "glowPart.sh", "postBlend.sh"}) {
    include.files[name] = data_file(name);
    ASSERT_FALSE(include.files[name].empty()) << name;
  }
  for (const char* name : {"effect.sh", "blendPart.sh", "glowPart.sh", "postBlend.sh"}) {
    // Two targets times two stages gives 16 compilations for the four shaders.
    for (bool single : {false, true}) {
      for (bool pixel : {false, true}) {
        SCOPED_TRACE(testing::Message() << name << (single ? " SINGLE_RT" : "") << (pixel ? " psh" : " vsh"));
        std::vector<D3D_SHADER_MACRO> defines;
        if (single) defines.push_back({"SINGLE_RT", " 1"});
        const CompileResult r = compile_stage(include.files[name], pixel, &include, defines, RENDERER_FLAGS, name);
        EXPECT_EQ(r.hr, S_OK) << r.errors;
        // Checked apart from hr, because a warning can leave a message while the compile still
        // succeeds.
        EXPECT_EQ(r.errors, "");
      }
    }
  }
}

}  // namespace
