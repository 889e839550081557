#pragma once
#include <cstdint>

#include "foundation/dynArray.h"
#include "foundation/stream.h"

constexpr uint32_t MESH_VERSION = 0x12040900;

// A name inside a mesh body: `length` characters, not necessarily terminated.
struct MeshName {
  const char* text;
  int length;
};

// A checked mesh body, pointing into the body bytes: every field lies inside
// the body, every index is below vertexCount and every vertex element lies
// inside the vertex.
struct MeshFileContents {
  MeshName shaderA, shaderB;
  int textureCount;
  MeshName textures[255];
  int shadowBallCount;
  const uint8_t* shadowBalls;  // four little-endian floats each
  int elementCount;
  const uint8_t* elements;  // 6-byte vertex elements of stream 0
  int vertexStride, vertexCount, triCount;
  const uint8_t* vertices;  // vertexCount * vertexStride bytes
  const uint8_t* indices;   // triCount * 3 16-bit indices
};

// Reads version, body length and body into `body` and checks the body;
// throws InputStream::Exception (position -1 for a body that does not hold
// what it claims, the stream's own error for a short file).
void read_mesh_file(InputStream& stream, DynArray<char>& body, MeshFileContents& out);

// The checks of read_mesh_file on a body already in memory.
void parse_mesh_body(const uint8_t* body, int size, MeshFileContents& out);
