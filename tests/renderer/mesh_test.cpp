/*
 * Loads mesh files through get_mesh and load_mesh and checks the result, field by field for good
 * files and by log text for bad ones. The tests start from the description that quad_mesh_desc
 * gives, change what they need, write it out and load it. get_mesh takes a name under the program
 * folder and shares loaded meshes through the global mesh_list, while load_mesh is given the full
 * path that write returned. The failure table runs one test body over damaged files and refused
 * device calls.
 */
#include "renderer/mesh.h"

#include "tests/renderer/fileLoading_fixture.h"
#include "tools/fixtures/meshWriter.h"

namespace {

class MeshTest : public FileLoadingTest {
 protected:
  void TearDown() override {
    // Meshes stay loaded for a whole run; each test starts without any.
    for (Mesh* m : mesh_list) delete m;
    // The list is global and still holds the deleted pointers here, so it must be emptied before
    // another test looks a mesh up.
    mesh_list.free();
    FileLoadingTest::TearDown();
  }
};

TEST_F(MeshTest, LoadsTheFileIntoStaticBuffers) {
  MeshFileDesc d = quad_mesh_desc();
  write("meshes/quad.mesh", mesh_file_bytes(d));
  Mesh* m = get_mesh("meshes/quad.mesh", true);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->refcount, 1);
  EXPECT_STREQ(m->path.data, (folder + "meshes/quad.mesh").c_str());
  // String counts include the ending zero byte: "mesh_low.sh" has 11 characters and a count of 12.
  EXPECT_EQ(m->path.count, (int)(folder + "meshes/quad.mesh").size() + 1);
  EXPECT_STREQ(m->shaderA.data, "mesh_low.sh");
  EXPECT_EQ(m->shaderA.count, 12);
  EXPECT_STREQ(m->shaderB.data, "mesh.sh");
  ASSERT_EQ(m->textures.count, 2);
  EXPECT_STREQ(m->textures[1].buf, "tex/b.dds");
  ASSERT_EQ(m->shadowBalls.count, 1);
  EXPECT_EQ(m->shadowBalls[0].x, 1.0f);
  EXPECT_EQ(m->shadowBalls[0].w, 0.5f);
  ASSERT_EQ(m->vsd.count, 2);
  EXPECT_EQ(m->vsd[1].offset, 12);
  EXPECT_EQ(m->vsd[1].type, 2);
  EXPECT_EQ(m->vsd[1].usage, 3);
  EXPECT_EQ(m->vertexStride, 20);
  EXPECT_EQ(m->vertexCount, 4);
  EXPECT_EQ(m->triCount, 2);

  ASSERT_NE(m->vb, nullptr);
  // Four vertices at a stride of 20 make 80 bytes.
  EXPECT_EQ(m->vb->size, 80);
  EXPECT_EQ(m->vb->flags & 1, 1);
  EXPECT_EQ(m->vb->vb->shadow, d.vertices);
  ASSERT_NE(m->ib, nullptr);
  // Two triangles of three 2-byte indices make 12 bytes.
  EXPECT_EQ(m->ib->size, 12);
  EXPECT_EQ(m->ib->flags & 1, 1);
  EXPECT_EQ(0, memcmp(m->ib->ib->shadow.data(), d.indices.data(), 12));
  ASSERT_EQ(mesh_list.count, 1);
  EXPECT_EQ(mesh_list[0], m);
}

TEST_F(MeshTest, NamesDifferingInCaseShareOneMesh) {
  write("meshes/quad.mesh", mesh_file_bytes(quad_mesh_desc()));
  Mesh* m = get_mesh("meshes/quad.mesh", true);
  // A request that differs only in case must raise the first mesh's count and add no list entry.
  EXPECT_EQ(get_mesh("MESHES/Quad.MESH", true), m);
  EXPECT_EQ(m->refcount, 2);
  EXPECT_EQ(mesh_list.count, 1);
}

TEST_F(MeshTest, NoTexturesAndNoShadowBalls) {
  MeshFileDesc d = quad_mesh_desc();
  d.textures.clear();
  d.shadowBalls.clear();
  write("bare.mesh", mesh_file_bytes(d));
  Mesh* m = get_mesh("bare.mesh", true);
  EXPECT_EQ(m->textures.count, 0);
  EXPECT_EQ(m->shadowBalls.count, 0);
  EXPECT_EQ(m->vb->size, 80);
}

// ---- failed loads ----

struct FailCase {
  const char* name;
  void (*change)(MeshFileDesc& d, uint32_t& version);
  // Runs after the file is written and just ahead of the load, whereas `change` edits the
  // description before it is written.
  void (*fault)();
  const char* log;  // after "Error reading mesh file '<path>':\n"
};

void none(MeshFileDesc&, uint32_t&) {}
void no_fault() {}

// The loader locks the vertex buffer first and the index buffer second, so failing lock 1 or lock
// 2 picks the message.
const FailCase failures[] = {
    {"bad_version", [](MeshFileDesc&, uint32_t& v) { v++; }, no_fault, "Invalid mesh file version (offset -1)"},
    {"index_out_of_range", [](MeshFileDesc& d, uint32_t&) { d.indices[5] = 9; }, no_fault,
     "Mesh index out of range (offset -1)"},
    {"no_vertices",
     [](MeshFileDesc& d, uint32_t&) {
       // Triangles and indices go too, since with no vertices any index would be out of range.
       d.vertexCount = d.triCount = 0;
       d.vertices.clear();
       d.indices.clear();
     },
     no_fault, "Can't create vertex buffer (offset -1)"},
    {"vb_refused", none, [] { dx9::fail_nth(dx9::Op::CreateVertexBuffer, 1); },
     "Can't create vertex buffer (offset -1)"},
    {"vb_lock_refused", none, [] { dx9::fail_nth(dx9::Op::LockBuffer, 1); }, "Can't lock vertex buffer (offset -1)"},
    {"ib_refused", none, [] { dx9::fail_nth(dx9::Op::CreateIndexBuffer, 1); }, "Can't create index buffer (offset -1)"},
    {"ib_lock_refused", none, [] { dx9::fail_nth(dx9::Op::LockBuffer, 2); }, "Can't lock index buffer (offset -1)"},
};

class MeshLoadFails : public MeshTest, public testing::WithParamInterface<FailCase> {};

TEST_P(MeshLoadFails, LogsAndLeavesNoBuffersBehind) {
  const FailCase& c = GetParam();
  MeshFileDesc d = quad_mesh_desc();
  uint32_t version = MESH_FILE_VERSION;
  c.change(d, version);
  std::string path = write("m.mesh", mesh_file_bytes(d, version));
  // Counted before the load, so a vertex buffer left over when the index buffer is refused shows
  // up as a difference.
  int before = live_buffers();
  c.fault();
  testing::internal::CaptureStdout();
  EXPECT_EQ(load_mesh(path.c_str(), false), nullptr);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Error reading mesh file '" + path + "':\n" + c.log), std::string::npos) << log;
  EXPECT_EQ(live_buffers(), before);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, MeshLoadFails, testing::ValuesIn(failures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshTest, ShortFileGivesTheStreamMessageAndOffset) {
  std::vector<uint8_t> file = mesh_file_bytes(quad_mesh_desc());
  // Reading runs into the end of the cut file, so the reported offset equals the shortened size.
  file.resize(file.size() - 3);
  std::string path = write("short.mesh", file);
  testing::internal::CaptureStdout();
  EXPECT_EQ(load_mesh(path.c_str(), false), nullptr);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("error reading file (offset " + std::to_string(file.size()) + ")"), std::string::npos) << log;
}

TEST_F(MeshTest, MissingFileEndsTheProgramWhateverMustLoadSays) {
  EXPECT_EXIT(get_mesh("missing.mesh", true), testing::ExitedWithCode(100),
              "Error reading mesh file '/.*/missing.mesh':.Can't open file \\(offset -1\\)");
  EXPECT_EXIT(get_mesh("missing.mesh", false), testing::ExitedWithCode(100), "mesh\\([0-9]+\\): failed ASSERT\\(m\\)");
}

}  // namespace
