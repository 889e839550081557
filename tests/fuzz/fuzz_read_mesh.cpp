// Any bytes as a mesh file: read_mesh_file either throws the stream
// exception or hands out names, balls, elements, vertices and indices that
// lie inside the body; all of them are copied.
#include <cstdint>
#include <cstring>
#include <vector>

#include "renderer/meshFile.h"
#include "tests/fuzz/memoryInputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  MemoryInputStream stream(file.data(), (int)file.size());
  DynArray<char> body;
  MeshFileContents m;
  try {
    read_mesh_file(stream, body, m);
  } catch (const InputStream::Exception&) {
    return 0;
  }
  std::vector<uint8_t> copy;
  auto touch = [&](const void* p, int64_t n) {
    copy.resize((size_t)n);
    if (n > 0) memcpy(copy.data(), p, (size_t)n);
  };
  touch(m.shaderA.text, m.shaderA.length);
  touch(m.shaderB.text, m.shaderB.length);
  for (int i = 0; i < m.textureCount; i++) touch(m.textures[i].text, m.textures[i].length);
  touch(m.shadowBalls, (int64_t)m.shadowBallCount * 16);
  touch(m.elements, (int64_t)m.elementCount * 6);
  touch(m.vertices, (int64_t)m.vertexCount * m.vertexStride);
  touch(m.indices, (int64_t)m.triCount * 6);
  return 0;
}
