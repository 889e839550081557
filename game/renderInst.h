#pragma once
#include <cstdint>

#include "foundation/utils.h"
#include "platform/dx9/d3d9.h"
#include "renderer/d3d_vbuf.h"

struct Mesh;
struct Shader;
struct Texture;

// Hardware-instanced meshes for the plug-in's objects: the plug-in queues
// per-instance records into a renderer during a frame and render() draws the
// whole queue through the common writer, then empties it. The layouts below
// are shared with the plug-in, which fills the queues with code of its own.

// A queue chunk: one block of the shared heap (dlmalloc) with this header and
// then its records. Words are pointer-sized, so the data address fits.
struct InstChunk {
  unsigned char* data;  // the first record
  uintptr_t bytes;      // bytes of records written; whole records only
  uintptr_t own;        // the plug-in's
  InstChunk* next;      // the next chunk of the queue, or of the pool
};
static_assert(sizeof(InstChunk) == 4 * sizeof(void*));

// The chunks given back, shared by every renderer. Freed when the program ends.
struct InstChunkPool {
  InstChunk* firstFree;
  int dataSize;  // record bytes a chunk holds: header and data make 4096
  ~InstChunkPool();
};
extern InstChunkPool inst_chunk_pool;

struct InstQueue {
  InstChunk* first;
  void* second;  // the plug-in's; cleared with the queue
  InstChunkPool* pool;
};

// No virtual destructor: the renderers are globals that are never destroyed.
class InstRender {
 public:
  InstRender();
  // Loads the mesh (a missing one is fatal), its shader for the current
  // graphics quality and its first texture. Called once by the plug-in.
  void init(const char* meshPath);
  // Draws every queued record, then gives the chunks back to the pool. A
  // renderer without a mesh only gives them back.
  void render();
  // Queues the mesh's shadow spheres placed by tm (row vectors), their radii
  // times scale, as object shadows. Leaves the instance queue alone.
  void renderShadowBalls(const Matrix44& tm, float scale);

  // The per-instance elements (stream 1) and the bytes of one record.
  virtual const VsdElement* instanceElements(int* count) = 0;
  virtual int instanceStride() = 0;

  InstQueue queue;
  Mesh* mesh;
  Shader* shader;
  IDirect3DVertexDeclaration9* vdecl;
  Texture* texture;
};

class SimpleInstRender : public InstRender {
 public:
  const VsdElement* instanceElements(int* count) override;
  int instanceStride() override;
};

class MorphInstRender : public InstRender {
 public:
  const VsdElement* instanceElements(int* count) override;
  int instanceStride() override;
};

class SplineInstRender : public InstRender {
 public:
  const VsdElement* instanceElements(int* count) override;
  int instanceStride() override;
};

class BuildingInstRender : public InstRender {
 public:
  const VsdElement* instanceElements(int* count) override;
  int instanceStride() override;
};

// Kept for the plug-in, which calls it at start-up; there is nothing to set up.
void init_inst_render_internals();

extern SimpleInstRender stone1_inst;
extern SimpleInstRender menhir1_inst;
extern SimpleInstRender menhir2_inst;
extern SimpleInstRender wyvern_head_inst;
extern SimpleInstRender wyvern_tail_inst;
extern MorphInstRender bird_body_inst;
extern SplineInstRender wyvern_body_inst;
extern MorphInstRender gatherer_body_inst;
extern SimpleInstRender gatherer_eye_inst;
extern BuildingInstRender roof_corner_inst;
extern BuildingInstRender tower_corner_inst;
extern BuildingInstRender tower_wall1_inst;
extern BuildingInstRender tower_wall2_inst;
extern BuildingInstRender castle_walk_inst;
extern BuildingInstRender merlon_top_inst;
extern BuildingInstRender merlon_corner_inst;
extern BuildingInstRender merlon_wall1_inst;
extern BuildingInstRender merlon_wall2_inst;
extern BuildingInstRender castle_wall1_inst;
extern BuildingInstRender castle_wall2_inst;
extern BuildingInstRender castle_wall3_inst;
extern BuildingInstRender castle_wall4_inst;
extern BuildingInstRender castle_slant1_inst;
extern BuildingInstRender castle_slant2_inst;
extern BuildingInstRender castle_slant3_inst;
extern BuildingInstRender castle_slant4_inst;
extern BuildingInstRender castle_corner1_inst;
extern BuildingInstRender castle_corner2_inst;
