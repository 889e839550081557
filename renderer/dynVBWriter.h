#pragma once
#include "renderer/d3d_vbuf.h"

// Draws what a run wrote: (records counted, the run's argument).
typedef void (*DynVBRenderFunc)(int count, int renderArg);

// The one dynamic vertex buffer through which all per-frame geometry is
// streamed. Callers append whole records at `cur` themselves: when
// size < (cur - startPtr) + n they flush(false) first, then write n bytes at
// cur and add the record's primitives (or instances) to count.
struct DynVBWriter {
  unsigned char* cur;
  int count;
  unsigned char* startPtr;  // non-null exactly while locked
  VertexBuffer* vb;
  int size;
  DynVBRenderFunc renderFunc;
  int renderArg;

  void create(int size);
  void destroy();
  void begin(DynVBRenderFunc func, int renderArg);
  void flush(bool final);
};

extern DynVBWriter common_vb_writer;  // exported, 65,536 bytes from start-up

// renderArg is a D3DPRIMITIVETYPE: draw_prim(renderArg, 0, count).
void dynvb_draw_prims(int count, int renderArg);
// The buffer holds `count` instance records on stream 1; renderArg packs
// (vertices per instance << 16) | triangles per instance of the geometry on
// stream 0. Leaves instancing on.
void dynvb_draw_instanced(int count, int renderArg);
