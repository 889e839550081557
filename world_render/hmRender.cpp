/*
 * Keeps the land's textures in step with the heightmap and rebuilds the geometry around the camera
 * for every frame. update advances the water flow and marks the textures dirty; updateFrame
 * refreshes them if needed, blends the last two results and fills the vertex and index buffers.
 * The draw functions then only bind and draw what updateFrame left, using the quad and instance
 * counts it stored. init must run before all of this, and again after a change of gfx_quality,
 * because shaders, layouts and buffer sizes depend on it.
 */
#include "world_render/hmRender.h"

#include <stdint.h>

#include "foundation/config.h"
#include "foundation/debug.h"
#include "foundation/rnd.h"
#include "foundation/window.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/splash.h"
#include "renderer/textureFile.h"
#include "renderer/world_regs.h"
#include "world/heightmapData.h"
#include "world/world_hooks.h"
#include "world_render/hmMapRender.h"
#include "world_render/landGeometry.h"
#include "world_render/scene.h"
#include "world_render/sceneHooks.h"
#include "world_render/sky.h"

namespace HeightmapRenderer {

Texture* hmapTex = nullptr;
Texture* normTex = nullptr;
// A pair of results: [0] the one before, [1] the latest. normTex receives their blend for the
// current frame.
Texture* normWork[2] = {};
Texture* aperTex = nullptr;
// Same pairing as normWork. The aperture textures exist at high quality only and stay null
// otherwise.
Texture* aperWork[2] = {};
Texture* colrTex = nullptr;
Texture* topcTex = nullptr;
Texture* detailTex = nullptr;
Texture* foamTex = nullptr;

// Set by every update and by markDirty, cleared by refresh. Several marks between two frames cost
// a single refresh.
bool dirty = false;

IDirect3DVertexDeclaration9* landDecl = nullptr;
IDirect3DVertexDeclaration9* patchDecl = nullptr;
IDirect3DVertexDeclaration9* colorPointsDecl = nullptr;
IDirect3DVertexDeclaration9* floatPointsDecl = nullptr;
IDirect3DVertexDeclaration9* waterDecl = nullptr;

Shader* landShader = nullptr;
Shader* landInstShader = nullptr;
Shader* waterShader = nullptr;
Shader* loadColorShader = nullptr;
Shader* loadFloatShader = nullptr;
Shader* calcNormShader = nullptr;
Shader* calcAperShader[APER_VARIANTS] = {};
Shader* interpTexShader = nullptr;
Shader* horizonShader = nullptr;

VertexBuffer* pointVb = nullptr;
VertexBuffer* landVb = nullptr;
VertexBuffer* horizonVb = nullptr;
VertexBuffer* instanceVb = nullptr;
VertexBuffer* waterVb = nullptr;
VertexBuffer* patchVb = nullptr;
IndexBuffer* patchIb = nullptr;
IndexBuffer* landIb = nullptr;
IndexBuffer* horizonIb = nullptr;
IndexBuffer* waterIb = nullptr;

// Heights at the instant of the current frame, written first in build_geometry because the land,
// horizon and water builders all read them.
alignas(16) float curh[HMAP_CELLS];
alignas(16) float curw[HMAP_CELLS];
// Two states of the water flow. flowUV[flowIndex] is the newest, the other one is the state of the
// update before; a frame blends between them.
alignas(16) vec4f flowUV[2][HMAP_CELLS];
int flowIndex = 0;
int flowPhase = 0;
// Results of the index and instance builders. The draw functions take their primitive counts from
// these, and skip the draw at zero.
int fineInstances = 0, landQuads = 0, waterQuads = 0, horizonQuads = 0;

namespace {

const int NORM_SIZE = 1024;
const int POINT_BYTES = 8;
const int LAND_VERTEX_BYTES = 8;
const int LAND_VERTICES = 65536;
const int HORIZON_VERTICES = 192 * 192;
// At 20 bytes each, one instance per fine cell; the buffer holds no more than this many.
const int INSTANCES = 4096;
const int INSTANCE_BYTES = 20;
const int WATER_VERTICES = 65536;
const int WATER_VERTEX_HIGH = 28;
const int WATER_VERTEX_LOW = 12;
const int PATCH_SIDE = 5;  // vertices per patch side
// 4 x 4 quads of 6 indices each, which makes 32 triangles.
const int PATCH_INDICES = 96;
const int LAND_INDICES = 365574;
// 6 * 191 * 191, the quads between 192 x 192 vertices.
const int HORIZON_INDICES = 218886;
// 6 * 255 * 255, the quads between 256 x 256 vertices. That many vertices is also the most a
// 16-bit index can address.
const int WATER_INDICES = 390150;

const int RT_A8R8G8B8 = 1;
const int RT_R32F = 6;
const int ADDRESS_WRAP = 0;
const int LAND_STAGES = 5;  // stages 0-4: aperture, normals, colours, top colours, detail or foam
const int PATCH_VERTICES = PATCH_SIDE * PATCH_SIDE;
const int PATCH_TRIANGLES = PATCH_INDICES / 3;
// Land cell coordinates to the 256-wide textures (x) and the 1024-wide normals (w).
const float LAND_SCALES[4] = {1.0f / 256.0f, 1.0f / 256.0f, 1.0f / 512.0f, 1.0f / 2048.0f};
const int BUFFER_STATIC = 1;

// Layouts: offset, stream, type, usage, usage index.
const VsdElement land_vsd[] = {{0, 0, 6, 0, 0}, {4, 0, 1, 0, 1}, {0, 0xFF, 0, 0, 0}};
// Stream 0 holds the patch corners shared by all instances, stream 1 the data that advances once
// per instance.
const VsdElement patch_vsd[] = {{0, 0, 2, 0, 0}, {0, 1, 6, 0, 1}, {4, 1, 4, 0, 2}, {0, 0xFF, 0, 0, 0}};
const VsdElement color_points_vsd[] = {{0, 0, 6, 0, 0}, {4, 0, 5, 2, 0}, {0, 0xFF, 0, 0, 0}};
const VsdElement float_points_vsd[] = {{0, 0, 6, 0, 0}, {4, 0, 1, 3, 0}, {0, 0xFF, 0, 0, 0}};
// The last element starts at byte 24 and takes 4, giving WATER_VERTEX_HIGH = 28. The low layout
// ends at 12 in the same way. Layout, size constant and the vertex struct of the builder have to
// change together.
const VsdElement water_high_vsd[] = {
    {0, 0, 6, 0, 0}, {4, 0, 1, 0, 1}, {8, 0, 4, 3, 0}, {24, 0, 1, 3, 1}, {0, 0xFF, 0, 0, 0}};
const VsdElement water_low_vsd[] = {{0, 0, 6, 0, 0}, {4, 0, 1, 0, 1}, {8, 0, 1, 3, 1}, {0, 0xFF, 0, 0, 0}};

// Name and value are each ended by a NUL, and the literal's own NUL closes the list. The array
// index is the quality level.
const char* const APER_DEFINES[APER_VARIANTS] = {"QUALITY\0 0\0", "QUALITY\0 1\0", "QUALITY\0 2\0"};

// Point coordinates to clip space: x / 128 - 1, 1 - z / 128.
const float POINT_TO_CLIP[4] = {1.0f / 128.0f, -1.0f / 128.0f, -1.0f, 1.0f};
// Screen to texture with the half-texel offset of a 256-wide source.
const float SCREEN_TO_HMAP[4] = {0.5f, -0.5f, 0.501953125f, 0.501953125f};
const float HMAP_TEXEL[4] = {1.0f / 256.0f, 1.0f / 256.0f, 0.0f, 0.0f};

#pragma pack(push, 1)
struct FloatPoint {
  int16_t x, z;
  float value;
};
struct ColorPoint {
  int16_t x, z;
  uint32_t color;
};
#pragma pack(pop)
// Both point types go through the same buffer with one stride, so they must have equal size.
static_assert(sizeof(FloatPoint) == POINT_BYTES && sizeof(ColorPoint) == POINT_BYTES);

// Nulling the pointer after the release lets close run more than once; init relies on that.
void release_texture(Texture*& t) {
  destroy_texture(t);
  t = nullptr;
}
void release_shader(Shader*& s) {
  destroy_shader(s);
  s = nullptr;
}
void release_vb(VertexBuffer*& vb) {
  destroy_vb(vb);
  vb = nullptr;
}
void release_ib(IndexBuffer*& ib) {
  destroy_ib(ib);
  ib = nullptr;
}

VertexBuffer* make_vb(int bytes, int flags, const char* failure) {
  VertexBuffer* vb = create_vb(bytes, flags);
  if (!vb) fatal("%s", failure);
  return vb;
}
// Counts indices, whereas make_vb counts bytes.
IndexBuffer* make_ib(int indices, int flags, const char* failure) {
  IndexBuffer* ib = create_ib(indices, flags);
  if (!ib) fatal("%s", failure);
  return ib;
}

// Fills the unit patch once: 5 x 5 vertices at steps of 0.25, so corners run from 0 to 1 and the
// last row of one patch meets the first of the next. The step, and the 5 and 6 in the quad, are
// written-out forms of PATCH_SIDE and must follow it.
void fill_patch_buffers() {
  float* vp = (float*)lock_vb(patchVb, 0, 0);
  ASSERT(vp);
  for (int v = 0; v < PATCH_SIDE; v++)
    for (int u = 0; u < PATCH_SIDE; u++) {
      *vp++ = 0.25f * u;
      *vp++ = 0.25f * v;
    }
  unlock_vb(patchVb);

  uint16_t* ip = (uint16_t*)lock_ib(patchIb, 0, 0);
  ASSERT(ip);
  for (int row = 0; row < PATCH_SIDE - 1; row++)
    for (int column = 0; column < PATCH_SIDE - 1; column++) {
      const uint16_t i = (uint16_t)(row * PATCH_SIDE + column);
      // The first quad is 0, 5, 1 and 1, 5, 6: two triangles sharing the edge from 1 to 5.
      const uint16_t quad[6] = {
          i, (uint16_t)(i + 5), (uint16_t)(i + 1), (uint16_t)(i + 1), (uint16_t)(i + 5), (uint16_t)(i + 6)};
      for (uint16_t index : quad) *ip++ = index;
    }
  unlock_ib(patchIb);
}

// Regions don't wrap: one that crosses the edge of the map has to be split by the caller.
void check_region(int x0, int z0, int nx, int nz) {
  ASSERT(nx>0 && nz>0);
  ASSERT(x0>=0 && z0>=0 && x0+nx<=HMAP_SIZE && z0+nz<=HMAP_SIZE);
}

// Streams one point per cell of the region through the point buffer in
// draws of POINT_BATCH; value(x, z) gives each point's payload.
template <class Point, class Value>
void upload_points(int x0, int z0, int nx, int nz, Value value) {
  Point* vp = (Point*)lock_vb(pointVb, 0, 0);
  ASSERT(vp);
  int count = 0;
  for (int z = z0; z < z0 + nz; z++)
    for (int x = x0; x < x0 + nx; x++) {
      vp[count].x = (int16_t)x;
      vp[count].z = (int16_t)z;
      value(vp[count], x, z);
      // The buffer is full: it is unlocked before the draw reads it, then locked again and filled
      // from the start.
      if (++count == POINT_BATCH) {
        unlock_vb(pointVb);
        draw_prim(D3DPT_POINTLIST, 0, count);
        vp = (Point*)lock_vb(pointVb, 0, 0);
        ASSERT(vp);
        count = 0;
      }
    }
  unlock_vb(pointVb);
  // Draws the remainder. When the cell count is a multiple of POINT_BATCH nothing is left, and an
  // empty draw must not be issued.
  if (count) draw_prim(D3DPT_POINTLIST, 0, count);
}

// State common to the point uploads; the caller sets the render target itself. Cell (64, 64) lands
// at clip position (-0.5, 0.5), and in Direct3D 9 a cell's point thereby falls on the centre of
// its own texel of a 256-wide target.
void begin_point_pass(Shader* shader, IDirect3DVertexDeclaration9* decl) {
  set_shader(shader);
  set_vertex_decl(decl);
  set_vb(0, pointVb, 0, POINT_BYTES);
  set_vs_const(VS_REG_PASS_MAP, POINT_TO_CLIP, 1);
}

// Swaps the pair so [0] keeps the latest result, and computes the new one into [1].
void calc_from_heights(Texture* work[2], Shader* shader, int x0, int z0, int nx, int nz) {
  check_region(x0, z0, nx, nz);
  // The target is the older texture of the pair, so the result of the last call survives as [0]
  // for blending. With a region smaller than the map, the texels outside it still hold the result
  // before that one.
  Texture* kept = work[1];
  work[1] = work[0];
  work[0] = kept;
  set_render_target(work[1], 0, false);
  set_shader(shader);
  set_texture(0, hmapTex);
  set_texture_address(0, ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP);
  set_vs_const(VS_REG_PASS_MAP2, SCREEN_TO_HMAP, 1);
  set_ps_const(PS_REG_PASS, HMAP_TEXEL, 1);
  // Scale and centre of the region in clip space. With x0 = 64 and nx = 64 the scale is 0.25 and
  // the centre (128 - 256 + 64) / 256 = -0.25, covering -0.5 to 0. The whole map gives scale 1 and
  // centre 0. The z centre is negated because clip space points up.
  const float region[4] = {nx / 256.0f, nz / 256.0f, (2 * x0 - 256 + nx) / 256.0f, -(2 * z0 - 256 + nz) / 256.0f};
  set_vs_const(VS_REG_PASS_MAP, region, 1);
  draw_postfx();
}

// Done once at start-up: the horizon's connectivity stays the same, and only its vertices follow
// the camera each frame.
void fill_horizon_indices() {
  uint16_t* ip = (uint16_t*)lock_ib(horizonIb, 0, 0);
  ASSERT(ip);
  horizonQuads = build_horizon_indices(ip);
  unlock_ib(horizonIb);
}

// Plain function handed to the geometry builders, so they need not know about the hook; without a
// hook the buildings are skipped.
void render_building(HeightmapData::Surface* cell, int x, int z) {
  if (scene_hooks.render_building) scene_hooks.render_building(cell, x, z);
}

// A draw's sun and sky: pixel c0 and c1-c12.
void set_land_pixel_lighting() {
  const vec4f sun = vec4f(interp_sun_dir.x, interp_sun_dir.y, interp_sun_dir.z, sun_disc_cos);
  set_ps_const(PS_REG_SUN, &sun.x, 1);
  set_ps_const(PS_REG_SKY, &sky_params[0].x, SKY_ENTRIES);
}

// A re-seed of one flow pair from three draws of the game's generator.
void reseed_flow(vec4f* flow, int pair) {
  // Centres the new flow on the window around the camera as it is now.
  const LandWindow w = land_window(cur_view_itm.m[3][0], cur_view_itm.m[3][2]);
  // Dividing by 2^32 maps a draw to a fraction of one: a draw of 2^31 gives 0.5, hence theta of
  // about 3.14 and u or v of 128. The draws advance the game's shared generator, so their number
  // and order affect later random values.
  const float theta = (float)((double)rnd_u32() * (1.0 / 4294967296.0)) * 6.28318548f;
  const float u = (float)((double)rnd_u32() * (1.0 / 4294967296.0)) * 256.0f;
  const float v = (float)((double)rnd_u32() * (1.0 / 4294967296.0)) * 256.0f;
  reseed_flow_pair(flow, pair, w.cx, w.cz, theta, u, v);
}

// Rebuilds all camera-dependent buffers for the instant t. Order matters: curh comes before
// everything that stands on the land, and build_water_state fills curw, foam and wetCells before
// the horizon and water builders read them.
void build_geometry(float t) {
  const bool high = highQuality();
  const float alpha = 20.0f * t;
  const LandWindow w = land_window(cur_view_itm.m[3][0], cur_view_itm.m[3][2]);
  const HeightmapData::Water* water = &HeightmapData::water[0][0];
  const HeightmapData::Water* tmpw = &HeightmapData::tmpw[0][0];

  HeightmapData::morphHmap(t, curh);

  FineInstance* fine = (FineInstance*)lock_vb(instanceVb, 0, 0);
  ASSERT(fine);
  // render_building is passed in while instanceVb is locked, so a hook called from the builder
  // must not touch that buffer.
  fineInstances = build_fine_instances(w, curh, HeightmapData::surface, fine, render_building);
  unlock_vb(instanceVb);

  LandVertex* land = (LandVertex*)lock_vb(landVb, 0, 0);
  ASSERT(land);
  build_land_vertices(w, curh, land);
  unlock_vb(landVb);
  uint16_t* landIndices = (uint16_t*)lock_ib(landIb, 0, 0);
  ASSERT(landIndices);
  landQuads = build_land_indices(w, HeightmapData::surface, landIndices, render_building);
  unlock_ib(landIb);

  // This instant's foam, and the cells wet in either state, for the water.
  alignas(16) static float foam[HMAP_CELLS];
  // Static because of the size: 262,144 bytes of foam and 65,536 of flags would strain the stack.
  // This makes the function unfit for re-entry.
  static uint8_t wetCells[HMAP_CELLS];
  build_water_state(water, tmpw, alpha, high ? WET_HIGH : WET_LOW, curw, foam, wetCells);

  const float camX = cur_view_itm.m[3][0], camZ = cur_view_itm.m[3][2];
  // The horizon vertices are written at high quality only.
  if (high) {
    LandVertex* horizon = (LandVertex*)lock_vb(horizonVb, 0, 0);
    ASSERT(horizon);
    build_horizon_vertices(w, camX, camZ, curh, curw, horizon);
    unlock_vb(horizonVb);
  }

  void* wv = lock_vb(waterVb, 0, 0);
  ASSERT(wv);
  // The vertex struct must match the layout and buffer size that init chose from the same quality
  // setting. The newest flow state is passed first, the one before it second.
  if (high)
    build_water_vertices_high(w, curh, curw, foam, flowUV[flowIndex], flowUV[flowIndex ^ 1], alpha,
                              (WaterVertexHigh*)wv);
  else
    build_water_vertices_low(w, curh, curw, foam, (WaterVertexLow*)wv);
  unlock_vb(waterVb);
  uint16_t* waterIndices = (uint16_t*)lock_ib(waterIb, 0, 0);
  ASSERT(waterIndices);
  waterQuads = build_water_indices(w, wetCells, waterIndices);
  unlock_ib(waterIb);
}

// Heights go first, since normals and aperture are computed from hmapTex. The map comes last,
// since it samples the colours and the newest light.
void refresh() {
  uploadHeights(0, 0, HMAP_SIZE, HMAP_SIZE);
  calcNormals(0, 0, HMAP_SIZE, HMAP_SIZE);
  if (highQuality()) calcAperture(0, 0, HMAP_SIZE, HMAP_SIZE);
  uploadColors(0, 0, HMAP_SIZE, HMAP_SIZE);
  renderWorldMap();
  dirty = false;
}

}  // namespace

// Exactly 1 means high; any other value takes the low path.
bool highQuality() { return gfx_quality == 1; }

// The level is read at each call and all variants are compiled in init, so a changed shadow
// quality takes effect at the next refresh. A level of 7 selects the last variant, -1 the first.
Shader* apertureShader() {
  // The registry accepts only 0..2, but a key can step past it at run time.
  const int q =
      land_shadow_quality < 0 ? 0 : (land_shadow_quality > APER_VARIANTS - 1 ? APER_VARIANTS - 1 : land_shadow_quality);
  return calcAperShader[q];
}

void init() {
  // Lets init be called again, for instance with another quality, without leaking the resources of
  // the previous run.
  close();
  show_splash("Compiling land shaders", -1.0f);
  const bool high = highQuality();

  landDecl = get_vertex_decl(land_vsd);
  patchDecl = get_vertex_decl(patch_vsd);
  colorPointsDecl = get_vertex_decl(color_points_vsd);
  floatPointsDecl = get_vertex_decl(float_points_vsd);
  waterDecl = get_vertex_decl(high ? water_high_vsd : water_low_vsd);

  landShader = create_shader(high ? "dr_land.sh" : "land.sh", nullptr);
  // Same source as landShader, compiled with INST defined for the instanced patches.
  landInstShader = create_shader(high ? "dr_land.sh" : "land.sh", "INST\0 1\0");
  waterShader = create_shader(high ? "dr_water.sh" : "water.sh", nullptr);
  loadColorShader = create_shader("load_color.sh", nullptr);
  loadFloatShader = create_shader("load_float.sh", nullptr);
  calcNormShader = create_shader(high ? "calc_norm.sh" : "calc_norm_low.sh", nullptr);
  if (high)
    for (int q = 0; q < APER_VARIANTS; q++) calcAperShader[q] = create_shader("calc_aper.sh", APER_DEFINES[q]);
  interpTexShader = create_shader("interp_tex.sh", nullptr);
  horizonShader = create_shader("horizon.sh", nullptr);

  if (high) {
    aperTex = create_rt_texture(HMAP_SIZE, HMAP_SIZE, RT_A8R8G8B8);
    aperWork[0] = create_rt_texture(HMAP_SIZE, HMAP_SIZE, RT_A8R8G8B8);
    aperWork[1] = create_rt_texture(HMAP_SIZE, HMAP_SIZE, RT_A8R8G8B8);
    if (!aperTex || !aperWork[0] || !aperWork[1]) fatal("can't create land textures");
  }
  normTex = create_rt_texture(NORM_SIZE, NORM_SIZE, RT_A8R8G8B8);
  normWork[0] = create_rt_texture(NORM_SIZE, NORM_SIZE, RT_A8R8G8B8);
  normWork[1] = create_rt_texture(NORM_SIZE, NORM_SIZE, RT_A8R8G8B8);
  colrTex = create_rt_texture(HMAP_SIZE, HMAP_SIZE, RT_A8R8G8B8);
  topcTex = create_rt_texture(HMAP_SIZE, HMAP_SIZE, RT_A8R8G8B8);
  hmapTex = create_rt_texture(HMAP_SIZE, HMAP_SIZE, RT_R32F);
  detailTex = load_dds("detail.dds");
  if (high) foamTex = load_dds("foam.dds");
  if (!normTex || !normWork[0] || !normWork[1] || !colrTex || !topcTex || !hmapTex || !detailTex)
    fatal("can't create land textures");

  pointVb = make_vb(POINT_BATCH * POINT_BYTES, 0, "Can't create color VB");
  landVb = make_vb(LAND_VERTICES * LAND_VERTEX_BYTES, 0, "Can't create land VB");
  horizonVb = make_vb(HORIZON_VERTICES * LAND_VERTEX_BYTES, 0, "Can't create land VB");
  instanceVb = make_vb(INSTANCES * INSTANCE_BYTES, 0, "Can't create land VB");
  waterVb = make_vb(WATER_VERTICES * (high ? WATER_VERTEX_HIGH : WATER_VERTEX_LOW), 0, "Can't create water VB");
  patchVb = make_vb(PATCH_SIDE * PATCH_SIDE * 2 * (int)sizeof(float), BUFFER_STATIC, "Can't create land VB");
  patchIb = make_ib(PATCH_INDICES, BUFFER_STATIC, "Can't create land VB");
  fill_patch_buffers();
  landIb = make_ib(LAND_INDICES, BUFFER_STATIC, "Can't create land IB");
  horizonIb = make_ib(HORIZON_INDICES, BUFFER_STATIC, "Can't create land IB");
  fill_horizon_indices();
  waterIb = make_ib(WATER_INDICES, 0, "Can't create water IB");

  // Both states need valid contents: the first update advects from one into the other, and a frame
  // before it reads both.
  init_flow(flowUV[0]);
  init_flow(flowUV[1]);
  flowIndex = 0;
  flowPhase = 0;

  initWorldMap();
  // From here on a newly generated world reaches the renderer through this hook.
  world_hooks.mark_land_dirty = markDirty;
  // The textures have no contents yet, so the first updateFrame has to fill them.
  dirty = true;
}

void close() {
  closeWorldMap();

  release_texture(hmapTex);
  release_texture(normTex);
  release_texture(normWork[0]);
  release_texture(normWork[1]);
  release_texture(aperTex);
  release_texture(aperWork[0]);
  release_texture(aperWork[1]);
  release_texture(colrTex);
  release_texture(topcTex);
  release_texture(detailTex);
  release_texture(foamTex);

  release_shader(landShader);
  release_shader(landInstShader);
  release_shader(waterShader);
  release_shader(loadColorShader);
  release_shader(loadFloatShader);
  release_shader(calcNormShader);
  for (Shader*& s : calcAperShader) release_shader(s);
  release_shader(interpTexShader);
  release_shader(horizonShader);

  release_vb(pointVb);
  release_vb(landVb);
  release_vb(horizonVb);
  release_vb(instanceVb);
  release_vb(waterVb);
  release_vb(patchVb);
  release_ib(patchIb);
  release_ib(landIb);
  release_ib(horizonIb);
  release_ib(waterIb);
}

// Only sets the flag; the work waits for the next updateFrame.
void markDirty() { dirty = true; }

void update(float dt) {
  // The newest state becomes the previous one, and its older partner is overwritten below.
  flowIndex ^= 1;
  if (highQuality()) {
    vec4f* latest = flowUV[flowIndex];
    advect_flow(flowUV[flowIndex ^ 1], latest, &HeightmapData::water[0][0], dt);
    // Each pair restarts once in FLOW_PERIOD updates, pair 0 in the middle and pair 1 at the end,
    // so the two never restart together. flowPhase stays below FLOW_PERIOD between updates.
    if (++flowPhase == FLOW_PERIOD / 2) reseed_flow(latest, 0);
    if (flowPhase == FLOW_PERIOD) {
      flowPhase = 0;
      reseed_flow(latest, 1);
    }
  }
  dirty = true;
}

void updateFrame(float t) {
  // Blend weight between the last two updates: t = 0.025 gives 0.5, and t = 0.05 reaches the
  // latest result.
  const float alpha = 20.0f * t;
  // Must precede the blends below, because a refresh swaps the work textures.
  if (dirty) refresh();
  if (highQuality()) interpTexture(aperTex, aperWork[0], aperWork[1], alpha, HMAP_SIZE);
  interpTexture(normTex, normWork[0], normWork[1], alpha, NORM_SIZE);
  build_geometry(t);
}

void drawLand() {
  if (highQuality()) set_texture(STAGE_APER, aperTex);
  set_texture(STAGE_NORM, normTex);
  set_texture(STAGE_COLR, colrTex);
  set_texture(STAGE_TOPC, topcTex);
  set_texture(STAGE_DETAIL, detailTex);
  for (int stage = 0; stage < LAND_STAGES; stage++)
    set_texture_address(stage, ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP);
  set_vs_const(VS_REG_PASS_MAP, LAND_SCALES, 1);
  set_land_pixel_lighting();

  // A draw with no triangles is an invalid call, so empty parts are left out.
  if (fineInstances > 0) {
    set_vertex_decl(patchDecl);
    set_vb(0, patchVb, 0, 2 * (int)sizeof(float));
    set_vb(1, instanceVb, 0, INSTANCE_BYTES);
    set_instancing(fineInstances);
    set_ib(patchIb);
    set_shader(landInstShader);
    // Counts are for a single patch; set_instancing repeats it fineInstances times.
    draw_indexed(D3DPT_TRIANGLELIST, 0, 0, PATCH_VERTICES, 0, PATCH_TRIANGLES);
    // Instancing is lasting state; left on, it would carry over to the draws that follow.
    set_instancing(0);
  }
  if (landQuads > 0) {
    set_vertex_decl(landDecl);
    set_shader(landShader);
    set_ib(landIb);
    set_vb(0, landVb, 0, LAND_VERTEX_BYTES);
    draw_indexed(D3DPT_TRIANGLELIST, 0, 0, LAND_VERTICES, 0, 2 * landQuads);
  }
}

void drawWater(float alpha) {
  const bool high = highQuality();
  if (high) {
    set_texture(STAGE_APER, aperTex);
    set_texture(STAGE_DETAIL, foamTex);
    // The weight moves with flowPhase and alpha, so the mix of the two flow pairs changes smoothly
    // between updates.
    const float weight[4] = {flow_weight(flowPhase, alpha), 0.0f, 0.0f, 0.0f};
    set_ps_const(PS_REG_WATER_WEIGHT, weight, 1);
    // Maps clip space to screen texture coordinates with a half-pixel offset. At a width of 1024
    // the third value is 0.50048828125, which puts the left edge on the centre of the first texel.
    const float screen[4] = {0.5f, -0.5f, 0.5f / (float)d3d_wd + 0.5f, 0.5f / (float)d3d_ht + 0.5f};
    set_ps_const(PS_REG_WATER_SCREEN, screen, 1);
  }
  if (waterQuads > 0) {
    set_vertex_decl(waterDecl);
    set_shader(waterShader);
    set_ib(waterIb);
    set_vb(0, waterVb, 0, high ? WATER_VERTEX_HIGH : WATER_VERTEX_LOW);
    draw_indexed(D3DPT_TRIANGLELIST, 0, 0, WATER_VERTICES, 0, 2 * waterQuads);
  }
  // Done even when no water was drawn. Later draws find the heights at this stage instead of the
  // normals; drawHorizon, for one, binds no textures itself.
  if (high) set_texture(STAGE_NORM, hmapTex);
}

// Shares the vertex layout of the land. Its vertices come from build_geometry, which fills them
// only at high quality.
void drawHorizon() {
  if (horizonQuads <= 0) return;
  set_vertex_decl(landDecl);
  set_shader(horizonShader);
  set_ib(horizonIb);
  set_vb(0, horizonVb, 0, LAND_VERTEX_BYTES);
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, HORIZON_VERTICES, 0, 2 * horizonQuads);
}

void uploadHeights(int x0, int z0, int nx, int nz) {
  check_region(x0, z0, nx, nz);
  set_render_target(hmapTex, 0, false);
  begin_point_pass(loadFloatShader, floatPointsDecl);
  upload_points<FloatPoint>(x0, z0, nx, nz, [](FloatPoint& p, int x, int z) {
    // Stores the top of the water, not the ground beneath it, so normals and aperture follow the
    // water surface where there is some. Dry cells add a depth of 0.
    p.value = HeightmapData::hmap[hmap_index(x, z)] + HeightmapData::water[z][x].depth;
  });
}

void uploadColors(int x0, int z0, int nx, int nz) {
  check_region(x0, z0, nx, nz);
  // One set-up serves both uploads, as only the render target differs. Each target needs its own
  // run because a point carries a single colour.
  begin_point_pass(loadColorShader, colorPointsDecl);
  set_render_target(colrTex, 0, false);
  upload_points<ColorPoint>(
      x0, z0, nx, nz, [](ColorPoint& p, int x, int z) { p.color = HeightmapData::surface[hmap_index(x, z)].color; });
  set_render_target(topcTex, 0, false);
  upload_points<ColorPoint>(
      x0, z0, nx, nz, [](ColorPoint& p, int x, int z) { p.color = HeightmapData::surface[hmap_index(x, z)].topColor; });
}

void calcNormals(int x0, int z0, int nx, int nz) { calc_from_heights(normWork, calcNormShader, x0, z0, nx, nz); }

// Needs high quality: otherwise the work textures and the shader are null.
void calcAperture(int x0, int z0, int nx, int nz) { calc_from_heights(aperWork, apertureShader(), x0, z0, nx, nz); }

// Writes the weighted mix of prev and latest to dst, which must be neither of them, since a
// texture can't be sampled while it is the render target. size is the width of the textures in
// texels.
void interpTexture(Texture* dst, Texture* prev, Texture* latest, float t, int size) {
  set_render_target(dst, 0, false);
  set_shader(interpTexShader);
  set_texture(0, prev);
  set_texture(1, latest);
  set_texture_address(0, ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP);
  set_texture_address(1, ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP);
  // Half a texel beyond the middle: 0.501953125 for 256, 0.50048828125 for 1024. Without it the
  // samples would fall between texels and blur the result.
  const float half = 0.5f / size + 0.5f;
  const float mapping[4] = {0.5f, -0.5f, half, half};
  set_vs_const(VS_REG_PASS_MAP, mapping, 1);
  const float weight[4] = {t, t, t, t};
  set_ps_const(PS_REG_PASS, weight, 1);
  draw_postfx();
}

}  // namespace HeightmapRenderer
