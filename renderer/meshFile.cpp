#include "renderer/meshFile.h"

#include <climits>
#include <cstring>

#include "renderer/streamRead.h"

namespace {

// Longest texture name: the mesh keeps texture names in 64-byte strings.
constexpr int MAX_TEXTURE_NAME = 63;

[[noreturn]] void bad_body(const char* what) { throw InputStream::Exception(what, -1); }

// Bytes of the element types a vertex element may carry; 0 for a type the
// vertex declaration ignores.
int element_type_bytes(int type) {
  static const int bytes[] = {0, 4, 8, 12, 16, 4, 4, 8};  // -, FLOAT1..4, D3DCOLOR, SHORT2, SHORT4
  return type < 8 ? bytes[type] : 0;
}

// Walks the body front to back; every take is checked against what is left.
struct BodyWalk {
  const uint8_t* p;
  int64_t left;

  const uint8_t* take(int64_t n) {
    if (n > left) bad_body("Mesh body too short for its contents");
    const uint8_t* r = p;
    p += n;
    left -= n;
    return r;
  }
  uint8_t u8() { return *take(1); }
  uint32_t u32() {
    uint32_t v;
    memcpy(&v, take(4), 4);
    return v;
  }
  // Length byte, characters, terminator. The terminator byte is skipped, not
  // trusted: users get the name cut at its length.
  MeshName name() {
    int length = u8();
    MeshName n{(const char*)take(length), length};
    take(1);
    return n;
  }
};

}  // namespace

void parse_mesh_body(const uint8_t* body, int size, MeshFileContents& out) {
  BodyWalk w{body, size};
  out.shaderA = w.name();
  out.shaderB = w.name();
  out.textureCount = w.u8();
  for (int i = 0; i < out.textureCount; i++) {
    out.textures[i] = w.name();
    if (out.textures[i].length > MAX_TEXTURE_NAME) bad_body("Mesh texture name too long");
  }
  out.shadowBallCount = w.u8();
  out.shadowBalls = w.take((int64_t)out.shadowBallCount * 16);
  out.elementCount = w.u8();
  out.elements = w.take((int64_t)out.elementCount * 6);

  uint32_t stride = w.u32(), vertexCount = w.u32(), triCount = w.u32();
  if (stride > INT_MAX || vertexCount > INT_MAX || triCount > INT_MAX) bad_body("Mesh body too short for its contents");
  for (int i = 0; i < out.elementCount; i++) {
    const uint8_t* e = out.elements + i * 6;
    int offset = e[0] | e[1] << 8;
    if (e[2] != 0 || offset + element_type_bytes(e[3]) > (int64_t)stride)
      bad_body("Mesh vertex element outside the vertex");
  }
  out.vertexStride = (int)stride;
  out.vertexCount = (int)vertexCount;
  out.triCount = (int)triCount;
  out.vertices = w.take((int64_t)vertexCount * stride);
  out.indices = w.take((int64_t)triCount * 6);

  // The GPU reads vertices wherever the indices point.
  for (int64_t i = 0; i < (int64_t)triCount * 3; i++) {
    uint16_t index;
    memcpy(&index, out.indices + i * 2, 2);
    if (index >= vertexCount) bad_body("Mesh index out of range");
  }
}

void read_mesh_file(InputStream& stream, DynArray<char>& body, MeshFileContents& out) {
  uint32_t version, size;
  stream.read(&version, 4);
  if (version != MESH_VERSION) bad_body("Invalid mesh file version");
  stream.read(&size, 4);
  if (size > INT_MAX) bad_body("Mesh body too large");
  body.clear();
  read_growing(stream, body, size);
  parse_mesh_body((const uint8_t*)body.data, (int)size, out);
}
