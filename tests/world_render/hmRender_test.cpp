// The land renderer: its resources at both qualities, the refresh and the
// per-frame blends on the null executor, the dirty flag, device resets, the
// aperture variant chosen by land_shadow_quality, fatal failures and the
// shaders compiling cleanly.
#include <gtest/gtest.h>
#include <string.h>

#include "tests/platform_d3dcompiler/compile_helpers.h"
#include "tests/world_render/land_fixture.h"

using namespace HeightmapRenderer;

namespace {

struct TextureCase {
  const char* name;
  // This is the address of the renderer's pointer, not its value, because the table is built
  // before init() makes the textures and each start() sets the pointers anew.
  Texture** texture;
  int size;
  D3DFORMAT format;
  bool lowQuality;  // made at low quality too
};

const TextureCase texture_cases[] = {
    {"hmapTex", &hmapTex, 256, D3DFMT_R32F, true},
    {"normTex", &normTex, 1024, D3DFMT_A8R8G8B8, true},
    {"normWork0", &normWork[0], 1024, D3DFMT_A8R8G8B8, true},
    {"normWork1", &normWork[1], 1024, D3DFMT_A8R8G8B8, true},
    {"aperTex", &aperTex, 256, D3DFMT_A8R8G8B8, false},
    {"aperWork0", &aperWork[0], 256, D3DFMT_A8R8G8B8, false},
    {"aperWork1", &aperWork[1], 256, D3DFMT_A8R8G8B8, false},
    {"colrTex", &colrTex, 256, D3DFMT_A8R8G8B8, true},
    {"topcTex", &topcTex, 256, D3DFMT_A8R8G8B8, true},
    {"mapTex", &mapTex, 512, D3DFMT_A8R8G8B8, true},
};

TEST_F(LandTest, MakesTheRenderTargetsOfEachQuality) {
  // Both qualities run on one fixture without a close() between them, so the high pass also shows
  // that init() replaces the low set still in place.
  for (int quality : {0, 1}) {
    SCOPED_TRACE(quality);
    start(quality);
    for (const TextureCase& c : texture_cases) {
      SCOPED_TRACE(c.name);
      Texture* t = *c.texture;
      // The aperture targets must be null here, not just unused. Reading t->width without this
      // early continue would dereference null.
      if (quality == 0 && !c.lowQuality) {
        EXPECT_EQ(t, nullptr);
        continue;
      }
      ASSERT_NE(t, nullptr);
      ASSERT_NE(t->tex, nullptr);
      EXPECT_EQ(t->width, c.size);
      EXPECT_EQ(t->height, c.size);
      EXPECT_EQ(t->format, c.format);
      EXPECT_EQ(t->levels, 1);
      EXPECT_EQ(t->usage, D3DUSAGE_RENDERTARGET);
      EXPECT_EQ(t->pool, 0);
    }
    EXPECT_NE(detailTex, nullptr);
    EXPECT_EQ(foamTex != nullptr, quality == 1);
    EXPECT_TRUE(dirty);
  }
}

TEST_F(LandTest, MakesTheBuffersOfEachQuality) {
  for (int quality : {0, 1}) {
    SCOPED_TRACE(quality);
    start(quality);
    // The sizes are vertex count times stride: 32768 is 4,096 points of 8 bytes, 524288 is 256 *
    // 256 vertices of 8, 200 is the 5 x 5 patch at two floats each, and 792588 is 257 * 257
    // vertices of 12. The water stride depends on quality, so this table is built inside the loop.
    const struct {
      VertexBuffer* vb;
      int bytes, flags;
    } vbs[] = {{pointVb, 32768, 0},
               {landVb, 524288, 0},
               {horizonVb, 294912, 0},
               {instanceVb, 81920, 0},
               {waterVb, 65536 * (quality ? 28 : 12), 0},
               {patchVb, 200, 1},
               {mapWaterVb, 792588, 0}};
    for (const auto& b : vbs) {
      ASSERT_NE(b.vb, nullptr);
      EXPECT_EQ(b.vb->size, b.bytes);
      // Bit 0 alone is compared, so other flag bits may change without failing the test.
      EXPECT_EQ(b.vb->flags & 1, b.flags);
    }
    // Index counts are six per quad: 96 is 16 patch quads, 390150 is 255 * 255 quads, and 365574
    // is that grid less the 64 x 64 fine cells, (65025 - 4096) * 6.
    const struct {
      IndexBuffer* ib;
      int indices, flags;
    } ibs[] = {
        {patchIb, 96, 1}, {landIb, 365574, 1}, {horizonIb, 218886, 1}, {waterIb, 390150, 0}, {mapWaterIb, 393216, 0}};
    for (const auto& b : ibs) {
      ASSERT_NE(b.ib, nullptr);
      // The buffer size is in bytes and an index takes two, hence the doubling.
      EXPECT_EQ(b.ib->size, 2 * b.indices);
      EXPECT_EQ(b.ib->flags & 1, b.flags);
    }
  }
}

TEST_F(LandTest, ChoosesShadersByQuality) {
  start(1);
  EXPECT_STREQ(landShader->file.buf, "dr_land.sh");
  EXPECT_STREQ(landInstShader->file.buf, "dr_land.sh");
  // The define list holds name and value as consecutive zero-terminated strings. A string compare
  // would stop after INST, so eight raw bytes are compared: four letters, a zero, a space, the
  // digit and a zero.
  EXPECT_EQ(memcmp(landInstShader->defines, "INST\0 1\0", 8), 0);
  EXPECT_STREQ(waterShader->file.buf, "dr_water.sh");
  EXPECT_STREQ(calcNormShader->file.buf, "calc_norm.sh");
  EXPECT_STREQ(mapLightShader->file.buf, "map_light.sh");
  for (int q = 0; q < APER_VARIANTS; q++) {
    ASSERT_NE(calcAperShader[q], nullptr);
    const char value[] = {' ', (char)('0' + q), 0};
    EXPECT_STREQ(calcAperShader[q]->defines, "QUALITY");
    // QUALITY and its terminator fill 8 bytes, so the value string starts at offset 8. For q = 2
    // it reads " 2".
    EXPECT_STREQ(calcAperShader[q]->defines + 8, value);
  }
  start(0);
  EXPECT_STREQ(landShader->file.buf, "land.sh");
  EXPECT_STREQ(waterShader->file.buf, "water.sh");
  EXPECT_STREQ(calcNormShader->file.buf, "calc_norm_low.sh");
  EXPECT_STREQ(mapLightShader->file.buf, "map_light_low.sh");
  for (Shader* s : calcAperShader) EXPECT_EQ(s, nullptr);
}

TEST_F(LandTest, FillsThePatchBuffers) {
  start(0);
  const float* v = (const float*)lock_vb(patchVb, 0, 0);
  ASSERT_NE(v, nullptr);
  // The patch is a 5 x 5 grid over the unit square with two floats per vertex. Vertex 7 is 5 * 1 +
  // 2, which gives (2/4, 1/4).
  EXPECT_EQ(v[2 * 7], 0.5f);  // vertex 7: row 1, column 2
  EXPECT_EQ(v[2 * 7 + 1], 0.25f);
  EXPECT_EQ(v[2 * 24], 1.0f);
  EXPECT_EQ(v[2 * 24 + 1], 1.0f);
  unlock_vb(patchVb);
  const uint16_t* i = (const uint16_t*)lock_ib(patchIb, 0, 0);
  ASSERT_NE(i, nullptr);
  // Quad 5 starts at index 5 * 6 = 30. Its near corner is vertex 5 * 1 + 1 = 6, the next row adds
  // 5, and both triangles share the edge 11-7.
  const uint16_t quad6[] = {6, 11, 7, 7, 11, 12};  // quad 5: row 1, column 1
  for (int k = 0; k < 6; k++) EXPECT_EQ(i[30 + k], quad6[k]);
  EXPECT_EQ(i[95], 24);
  unlock_ib(patchIb);
}

TEST_F(LandTest, InitTwiceReleasesTheFirstSet) {
  // Counts the occupied slots of the texture table. A first set that was not released would make
  // the count grow on the second init().
  auto used_textures = [] {
    int n = 0;
    for (const Texture& t : textures) n += t.used;
    return n;
  };
  start(1);
  const int first = used_textures();
  start(1);
  EXPECT_EQ(used_textures(), first);
  quiet([] { close(); });
  EXPECT_EQ(hmapTex, nullptr);
  EXPECT_EQ(mapTex, nullptr);
  EXPECT_EQ(pointVb, nullptr);
  EXPECT_EQ(loadFloatShader, nullptr);
  quiet([] { close(); });  // nothing left to release
}

TEST_F(LandTest, MarkDirtyUpdateAndTheWorldHookSetTheFlag) {
  start(0);
  updateFrame(0.0f);
  EXPECT_FALSE(dirty);
  markDirty();
  EXPECT_TRUE(dirty);
  // The flag is cleared by hand before the next trigger, so that each of the three ways to set it
  // is proved on its own.
  dirty = false;
  update(0.05f);
  EXPECT_TRUE(dirty);
  dirty = false;
  // The fixture empties world_hooks before the test, so a hook found here was installed by init().
  ASSERT_NE(world_hooks.mark_land_dirty, nullptr);
  world_hooks.mark_land_dirty();
  EXPECT_TRUE(dirty);
}

int point_draws(const std::vector<dx9::DrawRecord>& draws, int primCount) {
  int n = 0;
  // The comparison yields 0 or 1 and is added directly. Full-screen passes are left out because
  // they are not point lists.
  for (const auto& d : draws) n += d.type == D3DPT_POINTLIST && (int)d.primCount == primCount;
  return n;
}

TEST_F(LandTest, RefreshStreamsEveryCellThenBlends) {
  for (int quality : {0, 1}) {
    SCOPED_TRACE(quality);
    start(quality);
    // Ground 2.5 and water 0.25 are put in the same cell, x 3 and z 0, so the streamed value must
    // be their sum, 2.75. The water array takes the row first, unlike hmap_index.
    HeightmapData::hmap[hmap_index(3, 0)] = 2.5f;
    HeightmapData::water[0][3].depth = 0.25f;
    const auto draws = draws_of([] { updateFrame(0.01f); });
    EXPECT_FALSE(dirty);
    // 16 height batches and 2 x 16 colour batches of 4,096 points.
    EXPECT_EQ(point_draws(draws, POINT_BATCH), 48);
    ASSERT_FALSE(draws.empty());
    // The heights have to be the first draw, because the normal pass samples the height texture
    // they fill.
    const auto& heights = draws[0];
    ASSERT_EQ(heights.vertices.size(), 8u * POINT_BATCH);
    int16_t xz[2];
    float value;
    // A point is 8 bytes, two 16-bit cell coordinates followed by a float. Cell (3, 0) is the
    // fourth point of the first batch, at byte 24.
    memcpy(xz, &heights.vertices[3 * 8], 4);
    memcpy(&value, &heights.vertices[3 * 8 + 4], 4);
    EXPECT_EQ(xz[0], 3);
    EXPECT_EQ(xz[1], 0);
    EXPECT_EQ(value, 2.75f);
    // The scale 1/128 spreads 256 cells over the two units of clip space.
    EXPECT_EQ(heights.vsConst[16][0], 1.0f / 128.0f);
    EXPECT_EQ(heights.vsConst[16][3], 1.0f);

    // The last draw is the normal blend with weight 20 t, prev on s0, latest on s1.
    const auto& blend = draws.back();
    EXPECT_EQ(blend.ps, interpTexShader->ps);
    // The work textures are read here after the refresh has swapped them, so index 0 is already
    // the previous result and index 1 the new one.
    EXPECT_EQ(blend.textures[0], normWork[0]->tex);
    EXPECT_EQ(blend.textures[1], normWork[1]->tex);
    // The offset is the centre of the texture plus half a texel of the 1024 target, which lines up
    // Direct3D 9 pixel and texel centres.
    EXPECT_FLOAT_EQ(blend.vsConst[16][2], 0.5f / 1024 + 0.5f);

    // A clean frame runs only the blends.
    const auto frame = draws_of([] { updateFrame(0.02f); });
    // High quality blends aperture and normals, low quality has no aperture and blends normals
    // alone.
    EXPECT_EQ(frame.size(), quality ? 2u : 1u);
    for (const auto& d : frame) EXPECT_EQ(d.ps, interpTexShader->ps);
  }
}

TEST_F(LandTest, EachRefreshSwapsTheWorkTextures) {
  start(1);
  // The pointers are remembered before the first refresh. One refresh exchanges them and a second
  // brings back the starting order, so the blend always has the previous result to start from.
  Texture* norm[2] = {normWork[0], normWork[1]};
  Texture* aper[2] = {aperWork[0], aperWork[1]};
  updateFrame(0.0f);
  EXPECT_EQ(normWork[0], norm[1]);
  EXPECT_EQ(normWork[1], norm[0]);
  EXPECT_EQ(aperWork[0], aper[1]);
  EXPECT_EQ(aperWork[1], aper[0]);
  updateFrame(0.0f);  // not dirty: no swap
  EXPECT_EQ(normWork[0], norm[1]);
  markDirty();
  updateFrame(0.0f);
  EXPECT_EQ(normWork[0], norm[0]);
}

TEST_F(LandTest, RegionPassesPlaceTheQuadOverTheRegion) {
  start(1);
  const auto draws = draws_of([] { calcNormals(64, 0, 128, 256); });
  ASSERT_EQ(draws.size(), 1u);
  const float* c16 = draws[0].vsConst[16];
  // A width of 128 out of 256 cells scales the quad by 0.5, and the full depth by 1. The region's
  // centre is 64 + 64 = 128, the middle of the map, so both offsets are 0.
  EXPECT_EQ(c16[0], 0.5f);
  EXPECT_EQ(c16[1], 1.0f);
  EXPECT_EQ(c16[2], 0.0f);
  EXPECT_EQ(c16[3], 0.0f);
  // This is 0.5 + 0.5 / 256, the texture centre plus half a texel of the 256-cell height map.
  EXPECT_EQ(draws[0].vsConst[17][2], 0.501953125f);
  EXPECT_EQ(draws[0].textures[0], hmapTex->tex);
}

TEST_F(LandTest, LandShadowQualitySelectsTheApertureVariant) {
  start(1);
  // Settings outside 0 to 2 are clamped: 3 picks variant 2 and -1 picks variant 0.
  const struct { int setting, variant; } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    land_shadow_quality = c.setting;
    EXPECT_EQ(apertureShader(), calcAperShader[c.variant]);
    // The aperture pass runs in a refresh and not in a clean frame, so a changed setting shows up
    // once the land is dirty.
    markDirty();
    const auto draws = draws_of([] { updateFrame(0.0f); });
    bool used = false;
    for (const auto& d : draws) used |= d.ps == calcAperShader[c.variant]->ps;
    EXPECT_TRUE(used);
  }
}

TEST_F(LandTest, TargetsComeBackAfterADeviceReset) {
  start(1);
  Texture* before = hmapTex;
  release_default_textures();
  EXPECT_EQ(hmapTex->tex, nullptr);
  recreate_default_textures();
  // The Texture object survives the reset and just its device texture is replaced, so pointers
  // held elsewhere stay valid.
  EXPECT_EQ(hmapTex, before);
  for (const TextureCase& c : texture_cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE((*c.texture)->tex, nullptr);
  }
  // init() left the flag set. Clearing it first makes the full refresh below depend on markDirty()
  // alone.
  dirty = false;
  markDirty();  // what the resize hook does
  const auto draws = draws_of([] { updateFrame(0.0f); });
  EXPECT_EQ(point_draws(draws, POINT_BATCH), 48);
}

using LandDeathTest = LandTest;

TEST_F(LandDeathTest, RegionsOutsideTheMapAreFatal) {
  start(0);
  EXPECT_EXIT(uploadHeights(0, 0, 0, 256), testing::ExitedWithCode(100), "nx>0 && nz>0");
  // The region is one cell too wide: 1 + 256 = 257 exceeds the map size. The plus signs are
  // escaped because the expected message is a regular expression.
  EXPECT_EXIT(calcNormals(1, 0, 256, 256), testing::ExitedWithCode(100),
              "hmRender.*x0>=0 && z0>=0 && x0\\+nx<=HMAP_SIZE && z0\\+nz<=HMAP_SIZE");
  EXPECT_EXIT(uploadColors(-1, 0, 4, 4), testing::ExitedWithCode(100), "x0>=0");
}

TEST_F(LandDeathTest, ResourceFailuresAreFatal) {
  // Quality is set directly instead of through start(), since init() has to run inside the death
  // test's child process. The armed failure stays in that child and cannot reach the next case.
  gfx_quality = 1;
  const struct {
    dx9::Op op;
    int nth;
    const char* message;
  } cases[] = {{dx9::Op::CreateTexture, 1, "can't create land textures"},
               {dx9::Op::CreateTexture, 6, "can't create land textures"},
               {dx9::Op::CreateVertexBuffer, 1, "Can't create color VB"},
               {dx9::Op::CreateVertexBuffer, 2, "Can't create land VB"},
               {dx9::Op::CreateVertexBuffer, 5, "Can't create water VB"},
               {dx9::Op::CreateIndexBuffer, 2, "Can't create land IB"},
               {dx9::Op::CreateIndexBuffer, 4, "Can't create water IB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(
        {
          dx9::fail_nth(c.op, c.nth);
          init();
        },
        testing::ExitedWithCode(100), c.message);
  }
}

TEST(LandShaders, CompileWithoutWarnings) {
  // The includes are served from memory, so the shaders compile without a device or a program
  // folder.
  MemoryInclude include;
  for (const std::string& f : land_include_files()) include.files[f] = land_data_file(f);
  // The define lists each file is made with.
  const std::vector<std::vector<D3D_SHADER_MACRO>> plain = {{}};
  const std::vector<std::vector<D3D_SHADER_MACRO>> inst = {{}, {{"INST", " 1"}}};
  const std::vector<std::vector<D3D_SHADER_MACRO>> quality = {
      {{"QUALITY", " 0"}}, {{"QUALITY", " 1"}}, {{"QUALITY", " 2"}}};
  for (const std::string& f : land_shader_files()) {
    // The three lists are lvalues of one type, so the reference binds to the chosen list without a
    // copy.
    const auto& variants = f == "calc_aper.sh" ? quality : (f == "land.sh" || f == "dr_land.sh") ? inst : plain;
    for (const auto& defines : variants) {
      for (bool pixel : {false, true}) {
        SCOPED_TRACE(f + (pixel ? " psh " : " vsh ") + (defines.empty() ? "" : defines[0].Name));
        const CompileResult r = compile_stage(land_data_file(f), pixel, &include, defines, RENDERER_FLAGS, f.c_str());
        EXPECT_EQ(r.hr, S_OK) << r.errors;
        // The compiler can succeed and still return warnings in this text, so the result code
        // alone would not catch them.
        EXPECT_EQ(r.errors, "");
      }
    }
  }
}

}  // namespace
