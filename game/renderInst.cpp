/*
 * Draws many copies of a mesh per call by hardware instancing. Per-instance records gather as raw
 * bytes in a renderer's queue of chunks; render copies them through common_vb_writer into stream
 * 1, beside the mesh in stream 0, then gives the chunks back to the shared pool. Subclasses supply
 * the record's layout and stride, which must agree with each other and with the queued bytes. init
 * has to run before render, or the queued instances are dropped.
 */
#include "game/renderInst.h"

#include <cstring>

#include "foundation/config.h"
#include "foundation/debug.h"
#include "foundation/heap.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_shaders.h"
#include "renderer/dynVBWriter.h"
#include "renderer/mesh.h"
#include "renderer/texture.h"
#include "renderer/textureCache.h"
#include "world_render/shadows.h"

// The header is subtracted so that a chunk with its data fits in 4096 bytes.
InstChunkPool inst_chunk_pool = {nullptr, 4096 - (int)sizeof(InstChunk)};

// Frees only the chunks on the free list; next is read before its chunk is freed.
InstChunkPool::~InstChunkPool() {
  while (firstFree) {
    InstChunk* next = firstFree->next;
    dlfree(firstFree);
    firstFree = next;
  }
}

namespace {

// Elements plus the end element of one vertex declaration.
const int MAX_VDECL_LEN = 32;
// Vertices and triangles per instance share one 32-bit draw argument.
const int MAX_INSTANCED_COUNT = 0xFFFF;

// Element types and usages of the per-instance layouts.
enum : uint8_t { FLOAT3 = 3, FLOAT4 = 4, D3DCOLOR = 5, SHORT2 = 6 };
enum : uint8_t { POSITION = 0, NORMAL = 1, COLOR = 2 };

// Shared by two layouts: the first five elements end at byte 28, and the sixth, placed last,
// extends the record to 32 without moving the others.
const VsdElement simple_elements[] = {
    {0, 1, D3DCOLOR, POSITION, 11}, {4, 1, D3DCOLOR, POSITION, 12},
    {8, 1, D3DCOLOR, POSITION, 13}, {12, 1, FLOAT3, POSITION, 10},
    {24, 1, D3DCOLOR, COLOR, 10},   {28, 1, D3DCOLOR, POSITION, 15},  // morph renderers only
};
const VsdElement spline_elements[] = {
    {0, 1, FLOAT3, POSITION, 10},  {12, 1, FLOAT3, POSITION, 11}, {24, 1, FLOAT3, POSITION, 12},
    {36, 1, FLOAT3, POSITION, 13}, {48, 1, D3DCOLOR, NORMAL, 10}, {52, 1, D3DCOLOR, NORMAL, 11},
    {56, 1, D3DCOLOR, COLOR, 10},  {60, 1, D3DCOLOR, COLOR, 11},
};
const VsdElement building_elements[] = {
    {0, 1, SHORT2, POSITION, 10},
    {4, 1, FLOAT4, POSITION, 11},
    {20, 1, D3DCOLOR, POSITION, 12},
};

bool warned_without_mesh = false;

// Puts each chunk, marked empty, at the head of the pool's free list. next is saved first because
// c->next is overwritten, and the queue drops both pointers so that it no longer refers to chunks
// the pool may hand out again.
void return_chunks(InstQueue& q) {
  for (InstChunk* c = q.first; c;) {
    InstChunk* next = c->next;
    c->bytes = 0;
    c->next = q.pool->firstFree;
    q.pool->firstFree = c;
    c = next;
  }
  q.first = nullptr;
  q.second = nullptr;
}

}  // namespace

InstRender::InstRender()
    : queue{nullptr, nullptr, &inst_chunk_pool}, mesh(nullptr), shader(nullptr), vdecl(nullptr), texture(nullptr) {}

void InstRender::init(const char* meshPath) {
  mesh = get_mesh(meshPath, true);
  int inum = 0;
  const VsdElement* elements = instanceElements(&inum);
  // The test keeps one slot for the end element: 26 mesh elements plus 5 make 31 and fit, with the
  // end at index 31; 27 plus 5 are refused.
  if (mesh->vsd.count + inum >= MAX_VDECL_LEN) {
    debug("!!! mesh '%s': %d elements and %d per instance make too long a vertex declaration", meshPath,
          mesh->vsd.count, inum);
    assert_failed(__FILE__, __LINE__, "mesh->vsd.size()+inum<MAX_VDECL_LEN");
  }
  // render packs the two counts into 16 bits each. A vertex count of 65536 would shift out to 0,
  // and as many triangles would carry into the vertex half.
  if (mesh->vertexCount > MAX_INSTANCED_COUNT || mesh->triCount > MAX_INSTANCED_COUNT)
    fatal("mesh '%s' is too big to instance: %d vertices, %d triangles (at most %d each)", meshPath, mesh->vertexCount,
          mesh->triCount, MAX_INSTANCED_COUNT);

  VsdElement layout[MAX_VDECL_LEN];
  memcpy(layout, mesh->vsd.data, sizeof(VsdElement) * mesh->vsd.count);
  memcpy(layout + mesh->vsd.count, elements, sizeof(VsdElement) * inum);
  layout[mesh->vsd.count + inum] = {0, 0xFF, 0, 0, 0};
  vdecl = get_vertex_decl(layout);

  shader = create_shader(gfx_quality == 1 ? mesh->shaderB.data : mesh->shaderA.data, nullptr);
  // A mesh without a texture must not keep the one of an earlier init.
  texture = mesh->textures.count > 0 ? get_texture(mesh->textures[0].c_str(), true) : nullptr;
}

void InstRender::render() {
  if (!queue.first) return;
  if (!mesh) {
    // The plug-in queued into a renderer it never initialised.
    if (!warned_without_mesh) debug("!!! instances queued into a renderer without a mesh are dropped");
    warned_without_mesh = true;
    return_chunks(queue);
    return;
  }

  set_vertex_decl(vdecl);
  set_ib(mesh->ib);
  set_shader(shader);
  if (texture) set_texture(0, texture);

  DynVBWriter& w = common_vb_writer;
  const int stride = instanceStride();
  const int capacity = w.size / stride;
  set_vb(0, mesh->vb, 0, mesh->vertexStride);
  set_vb(1, w.vb, 0, stride);
  w.begin(dynvb_draw_instanced, (int)(((unsigned)mesh->vertexCount << 16) + (unsigned)mesh->triCount));
  for (const InstChunk* c = queue.first; c; c = c->next) {
    const unsigned char* from = c->data;
    int remaining = (int)(c->bytes / (uintptr_t)stride);
    while (remaining > 0) {
      // A chunk may be split over two buffers: with a capacity of 1000 and 950 already written,
      // 145 remaining instances go as 50, a flush, then 95.
      int room = capacity - w.count;
      if (room <= 0) {
        w.flush(false);
        room = capacity;
      }
      const int n = remaining < room ? remaining : room;
      memcpy(w.cur, from, (size_t)n * stride);
      w.cur += n * stride;
      w.count += n;
      from += (size_t)n * stride;
      remaining -= n;
    }
  }
  w.flush(true);
  // The next indexed draw of anyone else must not be drawn once per instance.
  set_instancing(0);
  return_chunks(queue);
}

// Takes each ball's centre through tm as a row vector, with the translation in row 3. scale
// applies to w alone, so tm must already carry any scaling of the positions; a w of 0.5 with scale
// 2 gives 1.
void InstRender::renderShadowBalls(const Matrix44& tm, float scale) {
  // A renderer the plug-in never initialised has no balls to give.
  if (!mesh) return;
  for (int i = 0; i < mesh->shadowBalls.count; i++) {
    const vec4f b = mesh->shadowBalls[i];
    const vec4f centre = v_splat_x(b) * vec4f(tm.row[0]) + v_splat_y(b) * vec4f(tm.row[1]) +
                         v_splat_z(b) * vec4f(tm.row[2]) + vec4f(tm.row[3]);
    render_shadow_ball(centre, b.w * scale);
  }
}

const VsdElement* SimpleInstRender::instanceElements(int* count) {
  *count = 5;
  return simple_elements;
}
// The end of the fifth element: offset 24 plus 4 bytes.
int SimpleInstRender::instanceStride() { return 28; }

const VsdElement* MorphInstRender::instanceElements(int* count) {
  *count = 6;
  return simple_elements;
}
int MorphInstRender::instanceStride() { return 32; }

const VsdElement* SplineInstRender::instanceElements(int* count) {
  *count = 8;
  return spline_elements;
}
int SplineInstRender::instanceStride() { return 64; }

const VsdElement* BuildingInstRender::instanceElements(int* count) {
  *count = 3;
  return building_elements;
}
int BuildingInstRender::instanceStride() { return 24; }

void init_inst_render_internals() {}

// Each renderer starts without a mesh, and all of them return their chunks to the one shared pool.
SimpleInstRender stone1_inst;
SimpleInstRender menhir1_inst;
SimpleInstRender menhir2_inst;
SimpleInstRender wyvern_head_inst;
SimpleInstRender wyvern_tail_inst;
MorphInstRender bird_body_inst;
SplineInstRender wyvern_body_inst;
MorphInstRender gatherer_body_inst;
SimpleInstRender gatherer_eye_inst;
// house_tile_info holds the addresses of the building renderers from here on; a tile index follows
// that table's order, not the order of these definitions.
BuildingInstRender roof_corner_inst;
BuildingInstRender tower_corner_inst;
BuildingInstRender tower_wall1_inst;
BuildingInstRender tower_wall2_inst;
BuildingInstRender castle_walk_inst;
BuildingInstRender merlon_top_inst;
BuildingInstRender merlon_corner_inst;
BuildingInstRender merlon_wall1_inst;
BuildingInstRender merlon_wall2_inst;
BuildingInstRender castle_wall1_inst;
BuildingInstRender castle_wall2_inst;
BuildingInstRender castle_wall3_inst;
BuildingInstRender castle_wall4_inst;
BuildingInstRender castle_slant1_inst;
BuildingInstRender castle_slant2_inst;
BuildingInstRender castle_slant3_inst;
BuildingInstRender castle_slant4_inst;
BuildingInstRender castle_corner1_inst;
BuildingInstRender castle_corner2_inst;
