/*
 * Writes mesh files from a description, reads them back through a FileInputStream and checks
 * either the contents or the exact refusal. Good files are compared with the description they were
 * made from. Bad ones come from a table whose rows spoil the description before it is written or
 * the bytes afterwards, and state the message and stream position the exception must carry.
 */
#include "tests/tempPath.h"
#include "renderer/meshFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/fixtures/byteWriter.h"
#include "tools/fixtures/meshWriter.h"

namespace {

// What one read came to; message and position are those of the exception, or empty and 0 on
// success.
struct Outcome {
  bool ok;
  std::string message;
  int position;
};

// The stream closes on return, but body belongs to the caller: it must live as long as m is used,
// since m refers to names and arrays by pointer.
Outcome read(const std::vector<uint8_t>& file, MeshFileContents& m, DynArray<char>& body) {
  std::string path = temp_path("meshFile_test.mesh");
  EXPECT_TRUE(save_bytes(path, file));
  FileInputStream stream(path.c_str(), "rb");
  EXPECT_TRUE(stream.isOpen());
  try {
    read_mesh_file(stream, body, m);
  } catch (const InputStream::Exception& e) {
    return {false, e.message, e.position};
  }
  return {true, "", 0};
}

// Builds the string from the stored length instead of looking for a terminator.
std::string name(MeshName n) { return std::string(n.text, n.length); }

TEST(MeshFile, ReadsEveryFieldOfTheBody) {
  MeshFileDesc d = quad_mesh_desc();
  MeshFileContents m;
  DynArray<char> body;
  ASSERT_TRUE(read(mesh_file_bytes(d), m, body).ok);
  EXPECT_EQ(name(m.shaderA), "mesh_low.sh");
  EXPECT_EQ(name(m.shaderB), "mesh.sh");
  ASSERT_EQ(m.textureCount, 2);
  EXPECT_EQ(name(m.textures[1]), "tex/b.dds");
  ASSERT_EQ(m.shadowBallCount, 1);
  float ball[4];
  // Arrays in the body follow names of any length, so they may be unaligned; values are copied
  // out, not read through a cast pointer.
  memcpy(ball, m.shadowBalls, 16);
  EXPECT_EQ(ball[2], 3.0f);
  ASSERT_EQ(m.elementCount, 2);
  EXPECT_EQ(m.elements[6], 12);  // offset of the second element
  EXPECT_EQ(m.elements[10], 3);  // its usage
  EXPECT_EQ(m.vertexStride, 20);
  EXPECT_EQ(m.vertexCount, 4);
  EXPECT_EQ(m.triCount, 2);
  // 4 vertices of 20 bytes.
  EXPECT_EQ(0, memcmp(m.vertices, d.vertices.data(), 80));
  uint16_t last;
  // Two triangles have six 16-bit indices, so the last one starts at byte 10.
  memcpy(&last, m.indices + 10, 2);
  EXPECT_EQ(last, 3);
}

TEST(MeshFile, NoTexturesAndNoShadowBalls) {
  MeshFileDesc d = quad_mesh_desc();
  d.textures.clear();
  d.shadowBalls.clear();
  MeshFileContents m;
  DynArray<char> body;
  ASSERT_TRUE(read(mesh_file_bytes(d), m, body).ok);
  EXPECT_EQ(m.textureCount, 0);
  EXPECT_EQ(m.shadowBallCount, 0);
  // What follows the two empty sections must still be found at its place.
  EXPECT_EQ(m.vertexCount, 4);
}

// ---- refused files ----

struct BadCase {
  // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  void (*change)(MeshFileDesc& d, uint32_t& version);
  void (*damage)(std::vector<uint8_t>& file);  // applied to the written bytes
  const char* message;
  int position;  // -2: the end of the file
};

// Differs from -1, which is a position the reader itself reports.
constexpr int AT_END = -2;
const char* const TOO_SHORT = "Mesh body too short for its contents";

// These two do nothing; they fill the hook a row doesn't need.
void none(MeshFileDesc&, uint32_t&) {}
void keep(std::vector<uint8_t>&) {}

// The body length is the 32-bit number at byte 4, so a file cut to 6 bytes ends inside it. Some
// values are picked to wrap: 0x2AAAAAAB triangles of 6 bytes come to 2^32 + 2, which is only 2 in
// 32 bits and would seem to fit.
const BadCase bad[] = {
    {"version_plus_one", [](MeshFileDesc&, uint32_t& v) { v = MESH_FILE_VERSION + 1; }, keep,
     "Invalid mesh file version", -1},
    {"version_zero", [](MeshFileDesc&, uint32_t& v) { v = 0; }, keep, "Invalid mesh file version", -1},
    {"cut_inside_body", none, [](std::vector<uint8_t>& f) { f.resize(f.size() - 5); }, "error reading file", AT_END},
    {"cut_inside_header", none, [](std::vector<uint8_t>& f) { f.resize(6); }, "error reading file", AT_END},
    {"body_length_4gb", none, [](std::vector<uint8_t>& f) { put_u32_at(f, 4, 0xFFFFFFFF); }, "Mesh body too large", -1},
    {"body_length_beyond_file", none, [](std::vector<uint8_t>& f) { put_u32_at(f, 4, 0x7FFFFFF0); },
     "error reading file", AT_END},
    {"body_shorter_than_counts", none,
     [](std::vector<uint8_t>& f) {
       // The stated length and the file shrink together by one byte, so reading the body succeeds
       // and only the counts inside disagree with it.
       put_u32_at(f, 4, (uint32_t)(f.size() - MESH_BODY_OFFSET - 1));
       f.pop_back();
     },
     TOO_SHORT, -1},
    {"index_out_of_range", [](MeshFileDesc& d, uint32_t&) { d.indices[4] = 4; }, keep, "Mesh index out of range", -1},
    {"vertex_count_times_stride_wraps",
     [](MeshFileDesc& d, uint32_t&) {
       d.vertexStride = 0x10000;
       d.vertexCount = 0x10000;  // 2^32 bytes: zero in 32 bits
       d.elements = {{0, 0, 1, 0, 0}};
     },
     keep, TOO_SHORT, -1},
    {"tri_count_huge", [](MeshFileDesc& d, uint32_t&) { d.triCount = 0x2AAAAAAB; }, keep, TOO_SHORT, -1},
    {"count_beyond_int", [](MeshFileDesc& d, uint32_t&) { d.vertexCount = 0x80000000u; }, keep, TOO_SHORT, -1},
    {"texture_name_64", [](MeshFileDesc& d, uint32_t&) { d.textures[0] = std::string(64, 't'); }, keep,
     "Mesh texture name too long", -1},
    {"element_beyond_stride", [](MeshFileDesc& d, uint32_t&) { d.elements[1].offset = 16; }, keep,
     "Mesh vertex element outside the vertex", -1},
    {"element_of_stream_1", [](MeshFileDesc& d, uint32_t&) { d.elements[1].stream = 1; }, keep,
     "Mesh vertex element outside the vertex", -1},
    {"texture_count_beyond_body",
     [](MeshFileDesc& d, uint32_t&) {
       // Empties every later section, so hardly any bytes follow the texture count and 255 names
       // can't fit. In the offset below, 11 and 7 are the lengths of "mesh_low.sh" and "mesh.sh",
       // each with one byte before and one after.
       d.textures.clear();
       d.shadowBalls.clear();
       d.elements.clear();
       d.vertexCount = d.triCount = 0;
       d.vertices.clear();
       d.indices.clear();
     },
     // The texture count byte sits after the two names: claim 255 names.
     [](std::vector<uint8_t>& f) { f[MESH_BODY_OFFSET + 1 + 11 + 1 + 1 + 7 + 1] = 255; }, TOO_SHORT, -1},
};

class MeshFileRefused : public testing::TestWithParam<BadCase> {};

TEST_P(MeshFileRefused, ThrowsTheStreamException) {
  const BadCase& c = GetParam();
  MeshFileDesc d = quad_mesh_desc();
  // Passed separately because the version isn't part of the description.
  uint32_t version = MESH_FILE_VERSION;
  c.change(d, version);
  std::vector<uint8_t> file = mesh_file_bytes(d, version);
  // Has to come after the writing, just as change has to come before it.
  c.damage(file);
  MeshFileContents m;
  DynArray<char> body;
  Outcome o = read(file, m, body);
  ASSERT_FALSE(o.ok);
  EXPECT_EQ(o.message, c.message);
  // The end is that of the damaged file: 6 for the row cut inside the header.
  EXPECT_EQ(o.position, c.position == AT_END ? (int)file.size() : c.position);
}

// Each row becomes a test of its own, named after the row, so one failure doesn't hide the others.
INSTANTIATE_TEST_SUITE_P(Files, MeshFileRefused, testing::ValuesIn(bad),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
