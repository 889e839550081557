#pragma once
// The world map: a 512 x 512 picture of the whole world in
// HeightmapRenderer::mapTex, redrawn at every refresh of the land textures
// (ground colours, water blended over them, the land's light multiplied in).
// The host never shows it; the plug-in does, through map_state.
#include "platform/dx9/d3d9.h"
#include "renderer/d3d_shaders.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/texture.h"

namespace HeightmapRenderer {

const int MAP_SIZE = 512;
const int MAP_WATER_SIDE = 257;  // vertices per map water row: the last repeats the first
const int MAP_WATER_STRIDE = 12;
const int MAP_SECOND_LIST_ROW = 254;  // rows from here on are drawn from a base vertex

extern IDirect3DVertexDeclaration9* mapWaterDecl;
extern VertexBuffer* mapWaterVb;
extern IndexBuffer* mapWaterIb;
extern Shader* mapSurfShader;
extern Shader* mapWaterShader;
extern Shader* mapLightShader;

// Wet quads of the map water, as index lists: rows 0-253 from vertex 0,
// rows 254-255 from vertex 254 * 257. Returns the quad counts of both.
struct MapWaterLists {
  int first, second;
};
MapWaterLists buildMapWaterIndices(uint16_t* indices);

void initWorldMap();    // end of the land renderer's start-up; failures are fatal
void closeWorldMap();   // start of its shut-down
void renderWorldMap();  // at each refresh, after the colour upload

}  // namespace HeightmapRenderer
