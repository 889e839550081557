// The land renderer's program folder with the post-effect and shadow shaders
// and their includes added, a 64 x 32 null device whose object answers format
// queries, and the common vertex writer: for the post-effect and shadow tests.
#pragma once
#include <gtest/gtest.h>

#include "renderer/d3d_misc.h"
#include "renderer/dynVBWriter.h"
#include "renderer/texture.h"
#include "tests/world_render/land_fixture.h"

class WorldPassTest : public LandTest {
 protected:
  static constexpr int W = 64, H = 32;

  void SetUp() override {
    LandTest::SetUp();
    for (const char* f :
         {"screen_pass.sh", "postfx_pass.sh", "postfx_main.sh", "postfx_none.sh", "mlaa_pass.sh", "mlaa_line.sh",
          "mlaa_edge.sh", "mlaa_rows.sh", "mlaa_cols.sh", "mlaa_combine.sh", "dr_shadow.sh", "shadow_balls.sh"})
      write(f, land_data_file(f));
    d3d_object = object;
    savedFormat = back_buffer_format;
    back_buffer_format = D3DFMT_X8R8G8B8;
    quiet([] { common_vb_writer.create(65536); });
  }

  void TearDown() override {
    dx9::set_call_log(false);
    dx9::call_log().clear();
    quiet([] { common_vb_writer.destroy(); });
    release_all_textures();
    d3d_object = nullptr;
    back_buffer_format = savedFormat;
    LandTest::TearDown();
  }

  static IDirect3DSurface9* surface_of(Texture* t) {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(t->tex->GetSurfaceLevel(0, &s), D3D_OK);
    if (s) s->Release();
    return s;
  }

  D3DFORMAT savedFormat = D3DFMT_UNKNOWN;
};
