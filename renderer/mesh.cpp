/*
 * Turns a checked mesh file into a Mesh that owns its GPU buffers and copies of its names and
 * layout. get_mesh searches the shared list by full path and calls load_mesh on a miss; load_mesh
 * opens the file and hands it to read_mesh, which parses and fills. Errors travel up as
 * InputStream::Exception until load_mesh makes them fatal or logs them.
 */
#include "renderer/mesh.h"

#include <cstring>
#include <strings.h>

#include "foundation/debug.h"
#include "foundation/platform.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/meshFile.h"

DynArray<Mesh*> mesh_list;

namespace {

constexpr int STATIC_BUFFER = 1;

void copy_name(DynArray<char>& to, MeshName name) {
  to.append(name.length, name.text);
  to.push(0);
}

void destroy_mesh(Mesh* m) {
  destroy_vb(m->vb);
  destroy_ib(m->ib);
  delete m;
}

[[noreturn]] void fail(const char* what) { throw InputStream::Exception(what, -1); }

void fill_mesh(Mesh* m, const MeshFileContents& c) {
  copy_name(m->shaderA, c.shaderA);
  copy_name(m->shaderB, c.shaderB);
  m->textures.resize(c.textureCount);
  // The parser has limited these names to 63 characters, which leaves room for the NUL in a
  // 64-byte string.
  for (int i = 0; i < c.textureCount; i++) m->textures[i].assign(c.textures[i].text, c.textures[i].length);
  static_assert(sizeof(vec4f) == 16 && sizeof(VsdElement) == 6);
  m->shadowBalls.resize(c.shadowBallCount);
  if (c.shadowBallCount) memcpy((void*)m->shadowBalls.data, c.shadowBalls, (size_t)c.shadowBallCount * 16);
  m->vsd.resize(c.elementCount);
  if (c.elementCount) memcpy((void*)m->vsd.data, c.elements, (size_t)c.elementCount * 6);
  m->vertexStride = c.vertexStride;
  m->vertexCount = c.vertexCount;
  m->triCount = c.triCount;

  // Cannot overflow: the parser found this many bytes inside a body whose size fits an int.
  const int vertexBytes = c.vertexCount * c.vertexStride;
  m->vb = create_vb(vertexBytes, STATIC_BUFFER);
  if (!m->vb) fail("Can't create vertex buffer");
  void* v = lock_vb(m->vb, 0, 0);
  if (!v) fail("Can't lock vertex buffer");
  memcpy(v, c.vertices, (size_t)vertexBytes);
  unlock_vb(m->vb);

  // Three 16-bit indices per triangle: 2 triangles make 6 indices, and the copy below moves 12
  // bytes.
  m->ib = create_ib(c.triCount * 3, STATIC_BUFFER);
  if (!m->ib) fail("Can't create index buffer");
  void* i = lock_ib(m->ib, 0, 0);
  if (!i) fail("Can't lock index buffer");
  memcpy(i, c.indices, (size_t)c.triCount * 6);
  unlock_ib(m->ib);
}

}  // namespace

Mesh* read_mesh(InputStream& stream) {
  // contents points into body, so body must outlive fill_mesh, which copies out all that the mesh
  // keeps.
  DynArray<char> body;
  MeshFileContents contents;
  read_mesh_file(stream, body, contents);
  Mesh* m = new Mesh;
  try {
    fill_mesh(m, contents);
  } catch (const InputStream::Exception&) {
    // The mesh may be half filled here, with one or both buffers still null.
    destroy_mesh(m);
    throw;
  }
  return m;
}

Mesh* load_mesh(const char* path, bool mustLoad) {
  try {
    FileInputStream file(path, "rb");
    if (!file.isOpen()) fail("Can't open file");
    Mesh* m = read_mesh(file);
    copy_name(m->path, MeshName{path, (int)strlen(path)});
    return m;
  } catch (const InputStream::Exception& e) {
    if (mustLoad) fatal("Error reading mesh file '%s':\n%s (offset %d)", path, e.message, e.position);
    debug("Error reading mesh file '%s':\n%s (offset %d)", path, e.message, e.position);
    return nullptr;
  }
}

Mesh* get_mesh(const char* name, bool mustLoad) {
  TempString<260> path = make_full_path(name);
  for (Mesh* m : mesh_list) {
    // Case is ignored, so two spellings of one path share a mesh. A hit adds a reference; a new
    // mesh starts with one.
    if (strcasecmp(m->path.data, path) == 0) {
      m->refcount++;
      return m;
    }
  }
  Mesh* m = load_mesh(path, mustLoad);
  ASSERT(m);
  mesh_list.push(m);
  return m;
}
