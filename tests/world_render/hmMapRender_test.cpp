// The world map: which quads count as wet and into which index list they go,
// and the passes renderWorldMap draws on the null executor.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/world_render/land_fixture.h"

using namespace HeightmapRenderer;

namespace {

void set_depth(int x, int z, float depth) { HeightmapData::water[z][x].depth = depth; }

struct ListCase {
  const char* name;
  std::vector<std::pair<int, int>> wetCells;
  float depth;
  int first, second;
};

const ListCase list_cases[] = {
    {"dry world", {}, 0.0f, 0, 0},
    {"depth exactly 0.01 is dry", {{10, 10}}, 0.01f, 0, 0},
    {"one inner cell marks four quads", {{10, 10}}, 0.5f, 4, 0},
    {"row 255 only: second list alone", {{10, 255}}, 0.5f, 0, 4},
    {"row 254 marks row 253 too", {{10, 254}}, 0.5f, 2, 2},
    {"row 0 marks row 255 through the wrap", {{5, 0}}, 0.5f, 2, 2},
    {"corner cell (255, 255)", {{255, 255}}, 0.5f, 0, 4},
    {"corner cell (0, 0) wraps both ways", {{0, 0}}, 0.5f, 2, 2},
};

TEST(MapWaterLists, SplitsWetQuadsByRow) {
  std::vector<uint16_t> indices(6 * HMAP_CELLS);
  for (const ListCase& c : list_cases) {
    SCOPED_TRACE(c.name);
    HeightmapData::reset();
    for (auto [x, z] : c.wetCells) set_depth(x, z, c.depth);
    const MapWaterLists lists = buildMapWaterIndices(indices.data());
    EXPECT_EQ(lists.first, c.first);
    EXPECT_EQ(lists.second, c.second);
  }
  HeightmapData::reset();
}

TEST(MapWaterLists, SecondListCountsFromRow254) {
  HeightmapData::reset();
  set_depth(255, 255, 1.0f);
  std::vector<uint16_t> indices(6 * HMAP_CELLS);
  ASSERT_EQ(buildMapWaterIndices(indices.data()).second, 4);
  // The last quad, (255, 255): v = 257 + 255, whose last vertex is the VB's last.
  const uint16_t last[6] = {512, 513, 769, 513, 770, 769};
  for (int k = 0; k < 6; k++) EXPECT_EQ(indices[18 + k], last[k]);
  EXPECT_EQ(MAP_SECOND_LIST_ROW * MAP_WATER_SIDE + 770, MAP_WATER_SIDE * MAP_WATER_SIDE - 1);
  HeightmapData::reset();
}

using MapTest = LandTest;

TEST_F(MapTest, DryWorldDrawsNoWater) {
  start(1);
  dx9::call_log().clear();
  dx9::set_call_log(true);
  const auto draws = draws_of([] { renderWorldMap(); });
  dx9::set_call_log(false);
  // Only the index buffer is locked (to find no wet quad); the vertex buffer is left alone.
  int locks = 0;
  for (const std::string& c : dx9::call_log()) locks += c.rfind("Lock(", 0) == 0;
  EXPECT_EQ(locks, 1);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].ps, mapSurfShader->ps);
  EXPECT_EQ(draws[0].textures[0], colrTex->tex);
  EXPECT_EQ(draws[0].textures[1], topcTex->tex);
  EXPECT_EQ(draws[0].vsConst[16][0], 1.0f);
  EXPECT_EQ(draws[0].vsConst[16][2], 0.0f);
  EXPECT_EQ(draws[0].vsConst[17][3], 0.501953125f);
  EXPECT_EQ(draws[1].ps, mapLightShader->ps);
  for (const auto& d : draws) EXPECT_EQ(d.kind, dx9::DrawRecord::Prim);
}

TEST_F(MapTest, WaterDrawsBothListsFromTheirBaseVertices) {
  start(1);
  set_depth(10, 10, 0.5f);  // 4 quads in the first list
  set_depth(7, 0, 0.25f);   // 2 in the first (row 0), 2 in the second (row 255)
  HeightmapData::water[0][7].foam = 0.5f;
  const auto draws = draws_of([] { renderWorldMap(); });
  ASSERT_EQ(draws.size(), 4u);
  const auto& first = draws[1];
  const auto& second = draws[2];
  EXPECT_EQ(first.kind, dx9::DrawRecord::Indexed);
  EXPECT_EQ(first.ps, mapWaterShader->ps);
  EXPECT_EQ(first.baseVertex, 0);
  EXPECT_EQ(first.numVertices, 66049u);
  EXPECT_EQ(first.start, 0u);
  EXPECT_EQ(first.primCount, 12u);
  EXPECT_EQ(second.baseVertex, 65278);
  EXPECT_EQ(second.numVertices, 771u);
  EXPECT_EQ(second.start, 36u);
  EXPECT_EQ(second.primCount, 4u);
  EXPECT_EQ(first.rs[D3DRS_ALPHABLENDENABLE], (DWORD)TRUE);
  EXPECT_EQ(first.rs[D3DRS_SRCBLEND], (DWORD)D3DBLEND_SRCALPHA);
  EXPECT_EQ(first.rs[D3DRS_DESTBLEND], (DWORD)D3DBLEND_INVSRCALPHA);

  // Vertex (7, 0) and its repeat (7, 256) carry the cell's depth and foam.
  ASSERT_EQ(first.vertices.size(), 66049u * 12);
  for (int z : {0, 256}) {
    SCOPED_TRACE(z);
    const uint8_t* v = &first.vertices[(z * 257 + 7) * 12];
    int16_t xz[2];
    float df[2];
    memcpy(xz, v, 4);
    memcpy(df, v + 4, 8);
    EXPECT_EQ(xz[0], 7);
    EXPECT_EQ(xz[1], z);
    EXPECT_EQ(df[0], 0.25f);
    EXPECT_EQ(df[1], 0.5f);
  }
}

TEST_F(MapTest, LightComesFromApertureAtHighAndNormalsAtLowQuality) {
  for (int quality : {0, 1}) {
    SCOPED_TRACE(quality);
    start(quality);
    const auto draws = draws_of([] { renderWorldMap(); });
    ASSERT_FALSE(draws.empty());
    const auto& light = draws.back();
    EXPECT_EQ(light.ps, mapLightShader->ps);
    EXPECT_EQ(light.textures[0], quality ? aperWork[1]->tex : normWork[1]->tex);
    EXPECT_EQ(light.rs[D3DRS_SRCBLEND], (DWORD)D3DBLEND_DESTCOLOR);
    EXPECT_EQ(light.rs[D3DRS_DESTBLEND], (DWORD)D3DBLEND_ZERO);
    // Blending is off again afterwards.
    DWORD blend = TRUE;
    d3d->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, (DWORD)FALSE);
  }
}

using MapDeathTest = LandTest;

TEST_F(MapDeathTest, ResourceFailuresAreFatal) {
  gfx_quality = 0;
  // At low quality the world map's texture is the eighth made, after the six
  // land targets and the detail texture; its buffers follow the land ones.
  const struct {
    dx9::Op op;
    int nth;
    const char* message;
  } cases[] = {{dx9::Op::CreateTexture, 8, "can't create world map texture"},
               {dx9::Op::CreateVertexBuffer, 7, "Can't create map water VB"},
               {dx9::Op::CreateIndexBuffer, 5, "Can't create map water IB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(
        {
          dx9::fail_nth(c.op, c.nth);
          HeightmapRenderer::init();
        },
        testing::ExitedWithCode(100), c.message);
  }
}

}  // namespace
