// A private program folder with a cache/ folder, a device on the null
// executor as `d3d`, and the shader compiler loaded (or not).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/errorMessage.h"
#include "platform/os/plat.h"
#include "renderer/d3d_shaders.h"
#include "renderer/shaderCache.h"
#include "tests/renderer/programFolder_fixture.h"

// A pair that compiles cleanly; SHADE may come from an include.
inline std::string pair_source(const std::string& prelude = "", const std::string& shade = "uv.xyxy") {
  return prelude + R"(
float4 tint : register(c0);
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
#ifdef VSH
VsOut vsh(float4 p : POSITION, float2 uv : TEXCOORD0) { VsOut o; o.pos = p; o.uv = uv; return o; }
#endif
#ifdef PSH
float4 psh(float2 uv : TEXCOORD0) : SV_Target0 { return tint * )" +
         shade + R"(; }
#endif
)";
}

class ShaderTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    mkdir((folder + "cache").c_str(), 0755);
    use_compiler(true);
    set_error_message(nullptr);
  }

  void TearDown() override {
    close_shaders();
    unsetenv("QUILLMERE_NO_SHADER_COMPILER");
    set_error_message(nullptr);
    ProgramFolderTest::TearDown();
  }

  // Reloads the compiler library with or without the stand-in available.
  void use_compiler(bool on) {
    close_shaders();
    if (on)
      unsetenv("QUILLMERE_NO_SHADER_COMPILER");
    else
      setenv("QUILLMERE_NO_SHADER_COMPILER", "1", 1);
    testing::internal::CaptureStdout();
    load_shader_compiler();
    testing::internal::GetCapturedStdout();
  }

  std::string path(const std::string& name) const { return folder + name; }

  void write(const std::string& name, const std::string& text, int64_t time = 0) {
    std::ofstream(path(name), std::ios::binary) << text;
    if (time) set_time(name, time);
  }

  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  void set_time(const std::string& name, int64_t time) { ASSERT_TRUE(plat::set_file_mtime(path(name).c_str(), time)); }
  int64_t time_of(const std::string& name) const { return plat::file_mtime(path(name).c_str()); }
  bool exists(const std::string& name) const {
    struct stat st;
    return lstat(path(name).c_str(), &st) == 0;
  }
};

// Seconds as file times.
constexpr int64_t SECOND = 1000000000LL;
