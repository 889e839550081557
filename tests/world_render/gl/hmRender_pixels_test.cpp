// The land renderer's derived textures drawn for real: the program folder's
// upload, normal, aperture and blend shaders on the GL executor, checked
// texel by texel against the world arrays.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <cstring>
#include <utility>
#include <vector>

#include "foundation/config.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/texture.h"
#include "renderer/textureCache.h"
#include "tests/glProgram_fixture.h"
#include "world/heightmapData.h"
#include "world_render/hmMapRender.h"
#include "world_render/hmRender.h"

using namespace HeightmapRenderer;

namespace {

// The point layouts the land renderer streams: SHORT2 cell, then the payload.
const VsdElement float_points[] = {{0, 0, 6, 0, 0}, {4, 0, 1, 3, 0}, {0, 0xFF, 0, 0, 0}};
// Both layouts begin with the four-byte SHORT2 cell, so the payload of either starts at byte 4.
const VsdElement color_points[] = {{0, 0, 6, 0, 0}, {4, 0, 5, 2, 0}, {0, 0xFF, 0, 0, 0}};

// Builds the land textures, the point buffer and the shaders by hand instead of calling
// HeightmapRenderer::init. A test can then fill the world arrays, run one upload or calculation,
// and read the target back with read().
class LandPixels : public GlProgramTest {
 protected:
  void SetUp() override {
    GlProgramTest::SetUp();
    HeightmapData::reset();
    quietly([] {
      // Each texel of this target holds one 32-bit float, which is how the height test reads it
      // back.
      hmapTex = create_rt_texture(256, 256, 6);
      colrTex = create_rt_texture(256, 256, 1);
      topcTex = create_rt_texture(256, 256, 1);
      normTex = create_rt_texture(1024, 1024, 1);
      normWork[0] = create_rt_texture(1024, 1024, 1);
      normWork[1] = create_rt_texture(1024, 1024, 1);
      aperWork[0] = create_rt_texture(256, 256, 1);
      aperWork[1] = create_rt_texture(256, 256, 1);
      // Eight bytes a point: four for the cell and four for the payload.
      pointVb = create_vb(POINT_BATCH * 8, 0);
      floatPointsDecl = get_vertex_decl(float_points);
      colorPointsDecl = get_vertex_decl(color_points);
      loadFloatShader = create_shader("load_float.sh", nullptr);
      loadColorShader = create_shader("load_color.sh", nullptr);
      calcNormShader = create_shader("calc_norm.sh", nullptr);
      interpTexShader = create_shader("interp_tex.sh", nullptr);
      // The array index equals the QUALITY value. The space before each digit matters: without it
      // "\00" or "\01" would be read as one octal escape, and the null that ends the name would be
      // lost.
      calcAperShader[0] = create_shader("calc_aper.sh", "QUALITY\0 0\0");
      calcAperShader[1] = create_shader("calc_aper.sh", "QUALITY\0 1\0");
      calcAperShader[2] = create_shader("calc_aper.sh", "QUALITY\0 2\0");
    });
    set_cull_mode(1);
    set_zenable(false);
    set_zwrite(false);
  }

  void TearDown() override {
    quietly([] {
      close();
      free_all_textures();
    });
    GlProgramTest::TearDown();
    HeightmapData::reset();
  }

  // GetSurfaceLevel adds a reference, so the surface is released after the copy. If the lookup
  // fails, the test is marked failed and the result is empty.
  static std::vector<BYTE> read(Texture* t) {
    std::vector<BYTE> out;
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(t->tex->GetSurfaceLevel(0, &s), D3D_OK);
    if (s) {
      dx9::read_surface(s, out);
      s->Release();
    }
    return out;
  }

  // B, G, R, A of texel (x, y) of an A8R8G8B8 target of width w.
  static const BYTE* texel(const std::vector<BYTE>& p, int w, int x, int y) {
    return p.data() + ((size_t)y * w + x) * 4;
  }
};

TEST_F(LandPixels, HeightUploadIsExactInEveryTexel) {
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      // The x and z slopes differ and heights go below zero, so swapped axes or a lost sign show
      // up. Cell (10, 20) gets 3.7 - 30 + 0.03 = -26.27, while (20, 10) gets -7.57.
      HeightmapData::hmap[hmap_index(x, z)] = x * 0.37f - z * 1.5f + 0.001f * (x ^ z);
      // Sparse water, 0 to 0.375 deep: cell (3, 4) gets 0.375, while a cell whose x is a multiple
      // of 4 stays dry.
      HeightmapData::water[z][x].depth = (x + z) % 7 == 0 ? 0.125f * (x & 3) : 0.0f;
    }
  uploadHeights(0, 0, 256, 256);
  const std::vector<BYTE> p = read(hmapTex);
  ASSERT_EQ(p.size(), 256u * 256 * 4);
  int wrong = 0;
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      float v;
      memcpy(&v, &p[((size_t)z * 256 + x) * 4], 4);
      // Compared without tolerance: the texture must hold ground plus water depth to the last bit.
      wrong += v != HeightmapData::hmap[hmap_index(x, z)] + HeightmapData::water[z][x].depth;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(LandPixels, ColourUploadIsByteExact) {
  for (int i = 0; i < HMAP_CELLS; i++) {
    // The product wraps at 32 bits and is then shifted, which clears the top byte, so alpha is
    // 0x80 in every cell. Cell 1 gets 0x809E3779.
    HeightmapData::surface[i].color = 0x80000000u | (unsigned)(i * 2654435761u >> 8);
    // Here alpha varies as well. Cell 1 gets 0x9E37 ^ 0x12345678 = 0x1234C84F, so mixing up the
    // two textures would not go unseen.
    HeightmapData::surface[i].topColor = (unsigned)(i * 40503u) ^ 0x12345678u;
  }
  uploadColors(0, 0, 256, 256);
  const std::vector<BYTE> colr = read(colrTex), topc = read(topcTex);
  int wrong = 0;
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      unsigned c, t;
      memcpy(&c, texel(colr, 256, x, z), 4);
      memcpy(&t, texel(topc, 256, x, z), 4);
      wrong += c != HeightmapData::surface[hmap_index(x, z)].color;
      wrong += t != HeightmapData::surface[hmap_index(x, z)].topColor;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(LandPixels, NormalsPointUpOnFlatLandAndTiltOnASlope) {
  uploadHeights(0, 0, 256, 256);
  // The newest normals land in normWork[1] and the ones before them are found in normWork[0]. The
  // blend check at the end of this test relies on that.
  calcNormals(0, 0, 256, 256);
  const std::vector<BYTE> flat = read(normWork[1]);
  int off = 0;
  // A step of 7 shares no factor with the 4 texels per cell, so the samples fall on every position
  // within a cell.
  for (int y = 0; y < 1024; y += 7)
    for (int x = 0; x < 1024; x += 7) {
      const BYTE* t = texel(flat, 1024, x, y);
      // A component n is stored as (n * 0.5 + 0.5) * 255, with x in red, y in green and z in blue.
      // Straight up is therefore about 128, 255, 128.
      off += abs(t[0] - 128) > 1 || t[1] < 254 || abs(t[2] - 128) > 1;
    }
  EXPECT_EQ(off, 0);

  // Height rising by 0.5 per cell in x: normal (-1, 2, 0) / sqrt 5.
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) HeightmapData::hmap[hmap_index(x, z)] = 0.5f * x;
  uploadHeights(0, 0, 256, 256);
  calcNormals(0, 0, 256, 256);
  const std::vector<BYTE> slope = read(normWork[1]);
  // These columns keep clear of x = 0 and x = 255, where the ramp ends and the slope is no longer
  // 0.5 on both sides.
  for (int k : {40, 100, 200}) {
    SCOPED_TRACE(k);
    // 1024 texels over 256 cells is 4 per cell, so k = 40 reads texel (160, 308).
    const BYTE* t = texel(slope, 1024, 4 * k, 4 * 77);
    // Red: -0.447 is stored as 0.276 * 255, about 70.5. Green on the next line: 0.894 gives about
    // 241.5.
    EXPECT_NEAR(t[2], (-1.0f / sqrtf(5.0f) * 0.5f + 0.5f) * 255, 2.5);
    EXPECT_NEAR(t[1], (2.0f / sqrtf(5.0f) * 0.5f + 0.5f) * 255, 2.5);
    EXPECT_NEAR(t[0], 127.5, 2.5);
  }

  // The blend gives the previous result at weight 0 and the latest at 1.
  for (float weight : {0.0f, 1.0f}) {
    SCOPED_TRACE(weight);
    interpTexture(normTex, normWork[0], normWork[1], weight, 1024);
    // Whole images are compared byte for byte, so a blend pass shifted by part of a texel would
    // fail on the slope.
    EXPECT_EQ(read(normTex), weight == 0.0f ? flat : slope);
  }
}

TEST_F(LandPixels, FlatLandIsFullyOpenAtEveryApertureQuality) {
  uploadHeights(0, 0, 256, 256);
  for (int q = 0; q < APER_VARIANTS; q++) {
    SCOPED_TRACE(q);
    land_shadow_quality = q;
    calcAperture(0, 0, 256, 256);
    const std::vector<BYTE> p = read(aperWork[1]);
    int closed = 0;
    // Openness is read from alpha. Values of 254 and 255 both pass, which leaves one step for
    // rounding.
    for (int i = 0; i < 256 * 256; i += 13) closed += p[(size_t)i * 4 + 3] < 254;
    EXPECT_EQ(closed, 0);
  }
  // This setting is a global that outlives the fixture, so it must not stay at the last variant.
  land_shadow_quality = 0;
}

TEST_F(LandPixels, MapShowsWaterOnlyAtWetCells) {
  const int savedQuality = gfx_quality;
  gfx_quality = 1;
  quietly([] { initWorldMap(); });
  // Red, green and blue are equal, so any blue cast on the map has to come from the water pass.
  for (int i = 0; i < HMAP_CELLS; i++) HeightmapData::surface[i] = {0xFF808080u, 0x00000000u, 0};
  // One pool in the middle and one in the last row, drawn through the second list.
  HeightmapData::water[100][100].depth = 2.0f;
  HeightmapData::water[255][30].depth = 2.0f;
  // Heights go first because the normals and the aperture are derived from them.
  uploadHeights(0, 0, 256, 256);
  calcNormals(0, 0, 256, 256);
  calcAperture(0, 0, 256, 256);
  uploadColors(0, 0, 256, 256);
  renderWorldMap();
  const std::vector<BYTE> p = read(mapTex);
  ASSERT_EQ(p.size(), 512u * 512 * 4);
  // The map has 2 pixels per cell, so the pool at cell (100, 100) is looked for at pixel (200,
  // 200) and the one at x 30, z 255 at (60, 510).
  auto blue = [&](int x, int y) {
    const BYTE* t = texel(p, 512, x, y);
    return t[0] > t[2] + 20;
  };
  EXPECT_TRUE(blue(200, 200));
  EXPECT_TRUE(blue(60, 510));
  // The last two points lie 15 cells from a pool in z, in the same column, so water smeared along
  // a column would be caught.
  for (auto [x, y] : {std::pair{50, 50}, std::pair{400, 300}, std::pair{200, 230}, std::pair{60, 480}}) {
    SCOPED_TRACE(x * 1000 + y);
    const BYTE* t = texel(p, 512, x, y);
    EXPECT_FALSE(blue(x, y));
    EXPECT_NEAR(t[0], t[2], 2);
    EXPECT_GT(t[1], 40);  // lit, not black
  }
  gfx_quality = savedQuality;
}

}  // namespace
