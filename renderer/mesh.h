#pragma once
#include "foundation/dynArray.h"
#include "foundation/stream.h"
#include "foundation/utils.h"
#include "renderer/d3d_vbuf.h"

// One loaded mesh file: static geometry, its layout, the names of the two
// shaders that draw it (low and high graphics quality) and of its textures,
// and the spheres that stand in for it in shadows. Never moved once made.
struct Mesh {
  VertexBuffer* vb = nullptr;
  IndexBuffer* ib = nullptr;
  int vertexStride = 0, vertexCount = 0, triCount = 0;
  DynArray<VsdElement> vsd;         // stream 0, no end element
  DynArray<char> shaderA, shaderB;  // with their NUL
  DynArray<TempString<64>> textures;
  DynArray<char> path;          // the full path it was loaded from, with its NUL
  DynArray<vec4f> shadowBalls;  // (x, y, z, radius) in mesh space
  int refcount = 1;
};

// Every mesh loaded by name, in load order; meshes stay loaded for the run.
extern DynArray<Mesh*> mesh_list;

// The shared mesh of a file named relative to the program folder; a mesh that
// cannot be loaded ends the program (after a log line when !mustLoad).
Mesh* get_mesh(const char* name, bool mustLoad);
// Loads a file by full path without looking at mesh_list; a failure is fatal
// when mustLoad, else logged and null.
Mesh* load_mesh(const char* path, bool mustLoad);
// Parses a mesh file from the stream's position and fills its buffers;
// throws InputStream::Exception on any error, leaving nothing behind.
Mesh* read_mesh(InputStream& stream);
