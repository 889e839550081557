/*
 * Composes the map picture from what the land renderer has already computed: its colour textures
 * and its latest light result, so both must be up to date before renderWorldMap runs. The water
 * layer is a fixed grid of vertices, of which only quads touching water are indexed. Both its
 * buffers are rewritten from the live water cells, the vertices only when some quad is wet.
 * initWorldMap must have created the resources, and closeWorldMap leaves the pointers null.
 */
#include "world_render/hmMapRender.h"

#include <stdint.h>

#include "foundation/debug.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/world_regs.h"
#include "world/heightmapData.h"
#include "world_render/hmRender.h"

namespace HeightmapRenderer {

Texture* mapTex = nullptr;
IDirect3DVertexDeclaration9* mapWaterDecl = nullptr;
VertexBuffer* mapWaterVb = nullptr;
IndexBuffer* mapWaterIb = nullptr;
Shader* mapSurfShader = nullptr;
Shader* mapWaterShader = nullptr;
Shader* mapLightShader = nullptr;

namespace {

const int MAP_WATER_VERTICES = MAP_WATER_SIDE * MAP_WATER_SIDE;
const int MAP_WATER_INDICES = 6 * HMAP_CELLS;
// 254 * 257 = 65,278, the first vertex of row 254. The vertices from there on are 66,049 - 65,278
// = 771, which is three rows of 257.
const int SECOND_LIST_BASE = MAP_SECOND_LIST_ROW * MAP_WATER_SIDE;
const int SECOND_LIST_VERTICES = MAP_WATER_VERTICES - SECOND_LIST_BASE;
const float WET_DEPTH = 0.01f;
const int ADDRESS_WRAP = 0;

// Layout: offset, stream, type, usage, usage index.
const VsdElement map_water_vsd[] = {{0, 0, 6, 0, 0}, {4, 0, 2, 3, 0}, {0, 0xFF, 0, 0, 0}};

#pragma pack(push, 1)
struct MapWaterVertex {
  int16_t x, z;
  float depth, foam;
};
#pragma pack(pop)
static_assert(sizeof(MapWaterVertex) == MAP_WATER_STRIDE);

// 0.501953125 is 0.5 plus half a texel of a 256-wide texture (0.5 / 256).
const float SCREEN_TO_HMAP[4] = {0.5f, -0.5f, 0.501953125f, 0.501953125f};
const float WHOLE_TARGET[4] = {1.0f, 1.0f, 0.0f, 0.0f};

// The mask wraps the coordinates, so x = 256 reads column 0.
bool wet(int x, int z) { return HeightmapData::water[z & HMAP_MASK][x & HMAP_MASK].depth > WET_DEPTH; }

void fill_map_water_vb() {
  MapWaterVertex* vp = (MapWaterVertex*)lock_vb(mapWaterVb, 0, 0);
  ASSERT(vp);
  for (int z = 0; z < MAP_WATER_SIDE; z++)
    for (int x = 0; x < MAP_WATER_SIDE; x++) {
      // Vertex 256 takes the water of cell 0, which lets the quads on the last row and column
      // close the seam of the torus.
      const HeightmapData::Water& w = HeightmapData::water[z & HMAP_MASK][x & HMAP_MASK];
      *vp++ = {(int16_t)x, (int16_t)z, w.depth, w.foam};
    }
  unlock_vb(mapWaterVb);
}

}  // namespace

// The caller provides room for 6 indices per cell (MAP_WATER_INDICES). Rows are visited in
// ascending order, so the second list directly follows the first in the buffer.
MapWaterLists buildMapWaterIndices(uint16_t* indices) {
  MapWaterLists lists = {0, 0};
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      // One wet corner is enough, so shore quads reach from wet vertices to dry ones.
      if (!wet(x, z) && !wet(x + 1, z) && !wet(x, z + 1) && !wet(x + 1, z + 1)) continue;
      // 16-bit indices reach only vertex 65,535: the last rows count from a base vertex.
      const bool second = z >= MAP_SECOND_LIST_ROW;
      // The highest index of row 253 is 253 * 257 + 255 + 258 = 65,534, which still fits. Row 254
      // would reach 65,791 and wrap, so it restarts at 0.
      const int v = MAP_WATER_SIDE * (second ? z - MAP_SECOND_LIST_ROW : z) + x;
      const int quad[6] = {v, v + 1, v + MAP_WATER_SIDE, v + 1, v + MAP_WATER_SIDE + 1, v + MAP_WATER_SIDE};
      for (int i : quad) *indices++ = (uint16_t)i;
      (second ? lists.second : lists.first)++;
    }
  return lists;
}

void initWorldMap() {
  mapWaterDecl = get_vertex_decl(map_water_vsd);
  mapTex = create_rt_texture(MAP_SIZE, MAP_SIZE, 1);
  if (!mapTex) fatal("can't create world map texture");
  mapWaterVb = create_vb(MAP_WATER_VERTICES * MAP_WATER_STRIDE, 0);
  if (!mapWaterVb) fatal("Can't create map water VB");
  mapWaterIb = create_ib(MAP_WATER_INDICES, 0);
  if (!mapWaterIb) fatal("Can't create map water IB");
  mapSurfShader = create_shader("map_surf.sh", nullptr);
  mapWaterShader = create_shader("map_water.sh", nullptr);
  mapLightShader = create_shader(highQuality() ? "map_light.sh" : "map_light_low.sh", nullptr);
}

void closeWorldMap() {
  destroy_shader(mapSurfShader);
  destroy_shader(mapWaterShader);
  destroy_shader(mapLightShader);
  mapSurfShader = mapWaterShader = mapLightShader = nullptr;
  destroy_ib(mapWaterIb);
  mapWaterIb = nullptr;
  destroy_vb(mapWaterVb);
  mapWaterVb = nullptr;
  destroy_texture(mapTex);
  mapTex = nullptr;
}

void renderWorldMap() {
  set_render_target(mapTex, 0, false);
  set_shader(mapSurfShader);
  set_texture(0, colrTex);
  set_texture(1, topcTex);
  set_texture_address(0, ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP);
  set_texture_address(1, ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP);
  set_vs_const(VS_REG_PASS_MAP2, SCREEN_TO_HMAP, 1);
  set_vs_const(VS_REG_PASS_MAP, WHOLE_TARGET, 1);
  draw_postfx();

  uint16_t* ip = (uint16_t*)lock_ib(mapWaterIb, 0, 0);
  ASSERT(ip);
  const MapWaterLists lists = buildMapWaterIndices(ip);
  unlock_ib(mapWaterIb);
  if (lists.first || lists.second) {
    fill_map_water_vb();
    set_vertex_decl(mapWaterDecl);
    set_shader(mapWaterShader);
    set_blend_alpha();
    set_ib(mapWaterIb);
    set_vb(0, mapWaterVb, 0, MAP_WATER_STRIDE);
    // Two triangles per quad. Each list is drawn only if it has quads, as either may be empty. The
    // second starts at index 6 * first and adds SECOND_LIST_BASE to its indices.
    if (lists.first) draw_indexed(D3DPT_TRIANGLELIST, 0, 0, MAP_WATER_VERTICES, 0, 2 * lists.first);
    if (lists.second)
      draw_indexed(D3DPT_TRIANGLELIST, SECOND_LIST_BASE, 0, SECOND_LIST_VERTICES, 6 * lists.first, 2 * lists.second);
  }

  set_shader(mapLightShader);
  // Entry [1] is the newest result, not the per-frame blend. Low quality has no aperture textures,
  // so the normals supply the light there.
  set_texture(0, highQuality() ? aperWork[1] : normWork[1]);
  set_blend_multiply();
  draw_postfx();
  set_blend_none();
}

}  // namespace HeightmapRenderer
