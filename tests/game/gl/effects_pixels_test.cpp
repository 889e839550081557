// The effects pass drawn for real: the generated atlases and the effect
// shaders from the program folder, on the GL executor, composited over a
// plain scene image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/platform.h"
#include "foundation/window.h"
#include "game/particles.h"
#include "game/trailFx.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_shaders.h"
#include "renderer/dynVBWriter.h"
#include "renderer/texture.h"
#include "renderer/textureCache.h"
#include "tests/glProgram_fixture.h"

namespace {

const vec4f ZERO = vec4f(0.0f, 0.0f, 0.0f, 0.0f);
// One 64 x 64 glow of the glow atlas, and a dense puff of the blend atlas.
const float GLOW_U = 64.0f, GLOW_V = 64.0f, BLEND_U = 384.0f, BLEND_V = 192.0f, SPRITE = 64.0f;

class EffectsPixels : public GlProgramTest {
 protected:
  void SetUp() override {
    GlProgramTest::SetUp();
    quietly(init_common_fx);

    frame.viewItm = matrix_identity();  // at the origin, looking along +z
    frame.sceneImage = create_rt_texture(W, H, 1);
    frame.rtA = create_rt_texture(W, H, 1);
    frame.rtB = create_rt_texture(W, H, 1);
    frame.rtFp16 = nullptr;
    frame.width = W;
    frame.height = H;
    frame.wireframe = false;
    const Matrix44 glob = matrix_perspective(1.2f, (float)W / (float)H, 0.1f, 512.0f);
    set_vs_const(0, glob.m[0], 4);
  }

  void TearDown() override {
    quietly([] {
      reset_common_fx();
      free_all_textures();  // the cache would outlive the device otherwise
      set_vb(1, nullptr, 0, 0);
    });
    GlProgramTest::TearDown();
  }

  // Draws the pass over a scene of one colour and returns the scene image's
  // centre pixel, where a particle 10 units ahead lands, as 0xRRGGBB.
  uint32_t centre_after_pass(D3dColor scene) {
    set_render_target(frame.sceneImage, 0, true);
    clear_view(scene);
    render_common_fx(frame, 0.0f, 0.0f);
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(frame.sceneImage->tex->GetSurfaceLevel(0, &s), D3D_OK);
    std::vector<BYTE> px;
    dx9::read_surface(s, px);
    s->Release();
    uint32_t v = 0;
    memcpy(&v, px.data() + ((size_t)(H / 2) * W + W / 2) * 4, 4);
    return v & 0xFFFFFF;
  }

  static void glow(D3dColor c) {
    add_glow_particle(vec4f(0, 0, 10, 1), ZERO, ZERO, 1.0f, 0.0f, 1.0f, c, GLOW_U, GLOW_V, SPRITE, 0.0f, 0.0f, nullptr,
                      nullptr, nullptr);
  }

  EffectsFrame frame;
};

int channel(uint32_t rgb, int shift) { return (int)((rgb >> shift) & 255); }

TEST_F(EffectsPixels, GlowParticleAddsItsColourAtItsPixel) {
  glow(0xFF00FF00u);
  const uint32_t c = centre_after_pass(0xFF202020u);
  EXPECT_EQ(channel(c, 16), 0x20);
  EXPECT_GT(channel(c, 8), 0xE0);
  EXPECT_EQ(channel(c, 0), 0x20);
}

TEST_F(EffectsPixels, BlendParticleCoversTheSceneByItsAlpha) {
  add_blend_particle(vec4f(0, 0, 10, 1), ZERO, ZERO, 1.0f, 0.0f, 1.0f, 0xFF000000u, BLEND_U, BLEND_V, SPRITE, 0.0f,
                     0.0f, nullptr, nullptr, nullptr);
  const uint32_t c = centre_after_pass(0xFFFFFFFFu);
  for (int shift : {16, 8, 0}) EXPECT_LT(channel(c, shift), 0x10) << shift;
}

TEST_F(EffectsPixels, NothingAliveLeavesTheSceneAsItWasAndOneGlowChangesIt) {
  EXPECT_EQ(centre_after_pass(0xFF336699u), 0x336699u);
  glow(0xFF4080C0u);
  EXPECT_NE(centre_after_pass(0xFF336699u), 0x336699u);
}

TEST_F(EffectsPixels, OneAndTwoTargetCompositesAgree) {
  if (!supports_rt_blending(5)) GTEST_SKIP() << "no blendable FP16 target";
  // Three puffs sum coverage and colour above 1, which the 8-bit pair holds
  // only in its quarter-scale target; the composite scales it back.
  glow(0xFF203040u);
  for (int i = 0; i < 3; i++)
    add_blend_particle(vec4f(0, 0, 10, 1), ZERO, ZERO, 1.0f, 0.0f, 1.0f, 0xFF806040u, BLEND_U, BLEND_V, SPRITE, 0.0f,
                       0.0f, nullptr, nullptr, nullptr);
  const uint32_t two = centre_after_pass(0xFF102030u);
  frame.rtFp16 = create_rt_texture(W, H, 5);
  const uint32_t one = centre_after_pass(0xFF102030u);
  for (int shift : {16, 8, 0}) {
    EXPECT_NEAR(channel(one, shift), channel(two, shift), 2) << shift;
    EXPECT_LT(channel(one, shift), 0xF0) << shift;  // in range: the scaling shows
  }
}

}  // namespace
