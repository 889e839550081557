#pragma once
// The land renderer's GPU resources and the textures derived from the world
// arrays: heights with water, normals, aperture (high quality), ground and top
// colours. They are recomputed on the GPU at the first frame after the
// renderer is marked dirty (every fixed step); normals and aperture keep the
// previous and the latest result and are blended each frame by the step
// fraction, so the lighting moves smoothly between steps.
#include "platform/dx9/d3d9.h"
#include "renderer/d3d_shaders.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/texture.h"
#include "world/heightmapData.h"

namespace HeightmapRenderer {

// Derived render targets; the plug-in samples them too.
extern Texture* hmapTex;      // 256 x 256 R32F: hmap + water depth
extern Texture* normTex;      // 1024 x 1024: this frame's normals
extern Texture* normWork[2];  // [0] previous, [1] latest normal result
extern Texture* aperTex;      // 256 x 256: this frame's aperture; null at low quality
extern Texture* aperWork[2];  // [0] previous, [1] latest aperture result (high quality)
extern Texture* colrTex;      // 256 x 256: Surface color
extern Texture* topcTex;      // 256 x 256: Surface topColor
extern Texture* mapTex;       // 512 x 512 world map (hmMapRender.h)
extern Texture* detailTex;    // "detail.dds"
extern Texture* foamTex;      // "foam.dds", high quality

extern bool dirty;  // a full refresh of the derived textures is due

// Vertex declarations.
extern IDirect3DVertexDeclaration9* landDecl;
extern IDirect3DVertexDeclaration9* patchDecl;
extern IDirect3DVertexDeclaration9* colorPointsDecl;
extern IDirect3DVertexDeclaration9* floatPointsDecl;
extern IDirect3DVertexDeclaration9* waterDecl;

// Shaders; the aperture variants only at high quality.
const int APER_VARIANTS = 3;
extern Shader* landShader;
extern Shader* landInstShader;
extern Shader* waterShader;
extern Shader* loadColorShader;
extern Shader* loadFloatShader;
extern Shader* calcNormShader;
extern Shader* calcAperShader[APER_VARIANTS];
extern Shader* interpTexShader;
extern Shader* horizonShader;

// Buffers.
const int POINT_BATCH = 4096;  // upload points per draw
extern VertexBuffer* pointVb;
extern VertexBuffer* landVb;
extern VertexBuffer* horizonVb;
extern VertexBuffer* instanceVb;
extern VertexBuffer* waterVb;
extern VertexBuffer* patchVb;
extern IndexBuffer* patchIb;
extern IndexBuffer* landIb;
extern IndexBuffer* horizonIb;
extern IndexBuffer* waterIb;

// This frame's ground height and water depth per cell (curh is the plug-in's too).
alignas(16) extern float curh[HMAP_CELLS];
alignas(16) extern float curw[HMAP_CELLS];

// Flow texture coordinates of the high-quality water, indexed like the world
// arrays: flowUV[flowIndex] is the latest step's, the other the step before.
// Each element holds two coordinate pairs that are re-seeded in turn.
alignas(16) extern vec4f flowUV[2][HMAP_CELLS];
extern int flowIndex;
extern int flowPhase;  // 0-39

// What the last updateFrame built, for the draws.
extern int fineInstances, landQuads, waterQuads;
extern int horizonQuads;  // fixed at start-up

bool highQuality();  // gfx_quality 1

// Game start-up, after the sky; every resource failure is fatal. Releases
// whatever an earlier init made first, and fills the world's mark_land_dirty hook.
void init();
void close();  // releases everything; safe when nothing was made
void markDirty();
// Once per fixed world step, before the land morph and the water step:
// advances the flow coordinates and marks the renderer dirty.
void update(float dt);
// Once per frame before any pass draws, t = time since the last fixed step:
// the refresh when dirty, the blends, then this frame's land, water and
// horizon geometry around the camera of cur_view_itm. House cells of the
// drawn area go to the scene hooks' render_building.
void updateFrame(float t);
// The scene passes' draws of what the last updateFrame built.
void drawLand();
void drawWater(float alpha);
void drawHorizon();

// Region passes over cells [x0, x0 + nx) x [z0, z0 + nz), inside the map.
void uploadHeights(int x0, int z0, int nx, int nz);
void calcNormals(int x0, int z0, int nx, int nz);
void calcAperture(int x0, int z0, int nx, int nz);
void uploadColors(int x0, int z0, int nx, int nz);
// dst = prev + (latest - prev) * t, over a size x size target.
void interpTexture(Texture* dst, Texture* prev, Texture* latest, float t, int size);

// The aperture variant that land_shadow_quality selects (clamped to 0..2).
Shader* apertureShader();

}  // namespace HeightmapRenderer
