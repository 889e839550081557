// A program folder with the land renderer's shaders (the geometry shaders as
// simple stand-ins), its two DDS files, a device on the null executor and the
// compiler, for the land renderer and world map tests.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/config.h"
#include "foundation/window.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "tests/renderer/shader_fixture.h"
#include "world/heightmapData.h"
#include "world/world_hooks.h"
#include "world_render/hmMapRender.h"
#include "world_render/hmRender.h"

inline std::string land_data_file(const std::string& name) {
  std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind("/tests/")) + "/data/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The shader files this area writes, and the includes they use.
inline const std::vector<std::string>& land_shader_files() {
  static const std::vector<std::string> files = {
      "load_float.sh", "load_color.sh", "calc_norm.sh", "calc_norm_low.sh", "calc_aper.sh", "interp_tex.sh",
      "map_surf.sh",   "map_water.sh",  "map_light.sh", "map_light_low.sh", "land.sh",      "dr_land.sh",
      "water.sh",      "dr_water.sh",   "horizon.sh",   "dr_calc_light.sh", "dr_final.sh"};
  return files;
}
inline const std::vector<std::string>& land_include_files() {
  static const std::vector<std::string> files = {"world_regs.sh", "land_pass.sh",  "world_light.sh",
                                                 "land_geom.sh",  "water_geom.sh", "deferred_screen.sh",
                                                 "screen_pass.sh"};
  return files;
}

// A 4 x 4 uncompressed A8R8G8B8 DDS file.
inline std::string tiny_dds() {
  std::vector<uint32_t> h(32, 0);
  h[0] = 0x20534444;  // "DDS "
  h[1] = 124;
  h[2] = 0x100F;  // caps, height, width, pitch, pixel format
  h[3] = 4;
  h[4] = 4;
  h[5] = 16;
  h[19] = 32;
  h[20] = 0x41;  // RGB with alpha
  h[22] = 32;
  h[23] = 0x00FF0000;
  h[24] = 0x0000FF00;
  h[25] = 0x000000FF;
  h[26] = 0xFF000000;
  h[27] = 0x1000;
  std::string bytes((const char*)h.data(), 128);
  bytes.append(64, '\x7f');
  return bytes;
}

class LandTest : public ShaderTest {
 protected:
  int savedQuality = 0, savedShadows = 0;

  void SetUp() override {
    ShaderTest::SetUp();
    for (const std::string& f : land_shader_files()) write(f, land_data_file(f));
    for (const std::string& f : land_include_files()) write(f, land_data_file(f));
    write("detail.dds", tiny_dds());
    write("foam.dds", tiny_dds());
    world_hooks = WorldHooks{};
    d3d_wd = 64;
    d3d_ht = 32;
    savedQuality = gfx_quality;
    savedShadows = land_shadow_quality;
    HeightmapData::reset();
  }

  void TearDown() override {
    quiet([] { HeightmapRenderer::close(); });
    gfx_quality = savedQuality;
    land_shadow_quality = savedShadows;
    world_hooks = WorldHooks{};
    dx9::set_draw_recording(false);
    dx9::null_draws().clear();
    release_vertex_decls();
    ShaderTest::TearDown();
  }

  template <class F>
  static std::string quiet(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }

  void start(int quality) {
    gfx_quality = quality;
    quiet([] { HeightmapRenderer::init(); });
  }

  // The draws of one call of f.
  template <class F>
  static std::vector<dx9::DrawRecord> draws_of(F&& f) {
    dx9::null_draws().clear();
    dx9::set_draw_recording(true);
    d3d->BeginScene();
    f();
    d3d->EndScene();
    dx9::set_draw_recording(false);
    return dx9::null_draws();
  }
};
