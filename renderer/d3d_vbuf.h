#pragma once
#include <cstdint>
#include "platform/dx9/d3d9.h"

// One element of a vertex layout, as stored in mesh files too. A layout ends
// with an element whose stream is 0xFF and holds at most 31 elements.
#pragma pack(push, 1)
struct VsdElement {
  uint16_t offset;
  uint8_t stream;
  uint8_t type;   // 1 FLOAT1 .. 4 FLOAT4, 5 D3DCOLOR, 6 SHORT2, 7 SHORT4; other: unused
  uint8_t usage;  // 0 POSITION, 1 NORMAL, 2 COLOR, 3 TEXCOORD; other: TANGENT
  uint8_t usageIndex;
};
#pragma pack(pop)
static_assert(sizeof(VsdElement) == 6);

struct VertexBuffer {
  IDirect3DVertexBuffer9* vb;  // null while released or when making it failed
  int size;                    // bytes
  int flags;                   // bit 0: static
  bool used;
};

struct IndexBuffer {
  IDirect3DIndexBuffer9* ib;
  int size;  // bytes: 2 per index
  int flags;
  bool used;
};

constexpr int MAX_BUFFERS = 1000;
extern VertexBuffer vertex_buffers[MAX_BUFFERS];
extern IndexBuffer index_buffers[MAX_BUFFERS];

VertexBuffer* create_vb(int bytes, int flags);
IndexBuffer* create_ib(int indexCount, int flags);
void destroy_vb(VertexBuffer* vb);
void destroy_ib(IndexBuffer* ib);
void* lock_vb(VertexBuffer* vb, int offset, int size);  // 0, 0: the whole buffer
void* lock_ib(IndexBuffer* ib, int offset, int size);
void unlock_vb(VertexBuffer* vb);
void unlock_ib(IndexBuffer* ib);
void set_vb(int stream, VertexBuffer* vb, int offset, int stride);
void set_ib(IndexBuffer* ib);
void set_vertex_decl(IDirect3DVertexDeclaration9* decl);

void set_instancing(int instances);  // exported: streams 0 and 1, off for <= 0
void draw_indexed(D3DPRIMITIVETYPE type, int baseVertex, int minIndex, int vertexCount, int startIndex, int primCount);
void draw_prim(D3DPRIMITIVETYPE type, int startVertex, int primCount);

// Device reset and shut-down.
void release_dynamic_buffers();
void recreate_dynamic_buffers();
void release_all_buffers();
