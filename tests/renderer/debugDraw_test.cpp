/*
 * Tests the debug-vis drawing, from its shader source down to the vertices each primitive leaves
 * in a draw. The shader is compiled on its own; the other tests use a renderer that records draws.
 * A fixture sets up a private folder with the shader files, one helper wraps drawing calls in a
 * start and an end and returns the recorded draws, and another turns those into vertices.
 * Positions are compared exactly, so the test values are ones a float holds without rounding.
 */
#include "renderer/debugDraw.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "foundation/platform.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_shaders.h"
#include "renderer/dynVBWriter.h"
#include "tests/platform_d3dcompiler/compile_helpers.h"
#include "tests/renderer/null_renderer.h"

namespace {

// Cutting the path at its last slash three times drops the file name, renderer and tests. A file
// that can't be read gives an empty string, not an error.
std::string data_file(const std::string& name) {
  std::string root = __FILE__;  // <root>/tests/renderer/debugDraw_test.cpp
  for (int i = 0; i < 3; i++) root = root.substr(0, root.find_last_of('/'));
  std::ifstream in(root + "/data/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(DebugVisShader, BothStagesCompileWithoutWarnings) {
  MemoryInclude include;
  include.files["world_regs.sh"] = data_file("world_regs.sh");
  const std::string source = data_file("debug_vis.sh");
  ASSERT_FALSE(source.empty());
  for (bool pixel : {false, true}) {
    const CompileResult r = compile_stage(source, pixel, &include, {}, RENDERER_FLAGS, "debug_vis.sh");
    EXPECT_EQ(r.hr, S_OK) << r.errors;
    // S_OK alone would let warnings through; an empty message text rules them out too.
    EXPECT_EQ(r.errors, "") << (pixel ? "psh" : "vsh");
  }
}

// A private program folder with the debug shader, the common writer and the
// debug-vis resources made; recorded draws give back what was written.
class DebugVis : public NullRenderer {
 protected:
  std::string folder;
  char savedAppPath[sizeof(app_path)];

  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NullRenderer::SetUp();
    // mkdtemp writes the unique name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/quill_debugvis_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = std::string(pattern) + "/";
    memcpy(savedAppPath, app_path, sizeof(app_path));
    strcpy(app_path, folder.c_str());
    mkdir((folder + "cache").c_str(), 0755);
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // init_debug_vis runs.
    for (const char* name : {"debug_vis.sh", "world_regs.sh"})
      std::ofstream(folder + name, std::ios::binary) << data_file(name);
    common_vb_writer.create(65536);
    ::testing::internal::CaptureStdout();
    init_debug_vis();
    ::testing::internal::GetCapturedStdout();
  }

  // Stream 0 may still refer to the common writer's buffer, so it is unbound before that buffer is
  // destroyed. close_debug_vis has to bear a second call, since one test closes by itself first.
  void TearDown() override {
    close_debug_vis();
    set_vb(0, nullptr, 0, 0);
    common_vb_writer.destroy();
    NullRenderer::TearDown();
    memcpy(app_path, savedAppPath, sizeof(app_path));
    system(("rm -rf '" + folder + "'").c_str());
  }

  // The draws of one run holding what `draw` adds.
  template <class F>
  static std::vector<dx9::DrawRecord> run(F draw) {
    // Records outlive a run, so old ones are dropped first. Recording stays on past
    // end_draw_debug_vis to catch a draw made there, and the result is a copy that a later run
    // can't change.
    dx9::null_draws().clear();
    dx9::set_draw_recording(true);
    start_draw_debug_vis();
    draw();
    end_draw_debug_vis();
    dx9::set_draw_recording(false);
    return dx9::null_draws();
  }

  // Joins the vertices in draw order: each pass grows the list, then copies the raw bytes in
  // behind those already there.
  static std::vector<DebugVisVertex> vertices(const std::vector<dx9::DrawRecord>& draws) {
    std::vector<DebugVisVertex> out;
    for (const dx9::DrawRecord& r : draws) {
      const size_t n = r.vertices.size() / sizeof(DebugVisVertex);
      const size_t at = out.size();
      out.resize(at + n);
      memcpy((void*)(out.data() + at), r.vertices.data(), n * sizeof(DebugVisVertex));
    }
    return out;
  }
};

using Point = std::array<float, 3>;
// As an array a position has == and <, which the sets of corners and edges need.
Point point(const DebugVisVertex& v) { return {v.x, v.y, v.z}; }

TEST_F(DebugVis, InitMakesTheShaderAndAPositionColourLayoutAndCloseDropsIt) {
  ASSERT_NE(debug_vis_shader, nullptr);
  EXPECT_STREQ(debug_vis_shader->file.buf, "debug_vis.sh");
  D3DVERTEXELEMENT9 e[4];
  UINT n = 4;
  ASSERT_EQ(debug_vis_decl->GetDeclaration(e, &n), D3D_OK);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(e[0].Offset, 0);
  EXPECT_EQ(e[0].Type, D3DDECLTYPE_FLOAT3);
  EXPECT_EQ(e[0].Usage, D3DDECLUSAGE_POSITION);
  EXPECT_EQ(e[1].Offset, 12);
  EXPECT_EQ(e[1].Type, D3DDECLTYPE_D3DCOLOR);
  EXPECT_EQ(e[1].Usage, D3DDECLUSAGE_COLOR);
  close_debug_vis();
  EXPECT_EQ(debug_vis_shader, nullptr);
}

TEST_F(DebugVis, RunDrawsWithTheDebugShaderAndLayoutWithoutCullingAndRestoresCulling) {
  // Unequal values, so a run that set both depth states alike would fail one of the checks below.
  set_zenable(true);
  set_zwrite(false);
  auto draws = run([] { draw_debug_vis_line(v_zero(), v_splat(1.0f), 0xFF0000FFu, 0xFF00FF00u); });
  ASSERT_EQ(draws.size(), 1u);
  const dx9::DrawRecord& r = draws[0];
  EXPECT_EQ(r.decl, debug_vis_decl);
  EXPECT_EQ(r.vs, debug_vis_shader->vs);
  EXPECT_EQ(r.ps, debug_vis_shader->ps);
  EXPECT_EQ(r.streams[0].vb, common_vb_writer.vb->vb);
  EXPECT_EQ(r.streams[0].stride, 16u);
  EXPECT_EQ(r.rs[D3DRS_CULLMODE], (DWORD)D3DCULL_NONE);
  // Depth states stay as the scene pass left them.
  EXPECT_EQ(r.rs[D3DRS_ZENABLE], 1u);
  EXPECT_EQ(r.rs[D3DRS_ZWRITEENABLE], 0u);
  DWORD cull = 0;
  d3d->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, (DWORD)D3DCULL_CCW);
  EXPECT_EQ(common_vb_writer.startPtr, nullptr);
}

// The w of 9 has no place in the 16-byte vertex: written along, it would land at offset 12, on the
// colour.
TEST_F(DebugVis, PrimitivesWriteTheirCornersAndColoursInOrder) {
  auto draws = run([] {
    draw_debug_vis_tri(vec4f(1, 2, 3, 9), vec4f(4, 5, 6, 9), vec4f(7, 8, 9, 9), 0xFF000001u, 0xFF000002u, 0xFF000003u);
  });
  auto lines = run([] { draw_debug_vis_line(vec4f(1, 2, 3, 0), vec4f(-1, -2, -3, 0), 0x11223344u, 0x55667788u); });
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(draws[0].primCount, 1u);
  auto v = vertices(draws);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(point(v[0]), (Point{1, 2, 3}));
  EXPECT_EQ(point(v[2]), (Point{7, 8, 9}));
  EXPECT_EQ(v[1].color.u, 0xFF000002u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].type, D3DPT_LINELIST);
  v = vertices(lines);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(point(v[1]), (Point{-1, -2, -3}));
  EXPECT_EQ(v[0].color.u, 0x11223344u);
  EXPECT_EQ(v[1].color.u, 0x55667788u);
}

// A vertex takes 16 bytes, so the 65,536-byte writer holds 4,096. That is exactly 2,048 lines,
// while 1,365 triangles take 4,095 and leave too little for another. Pieces keep the order of the
// calls, so a line between two triangles gives three draws, and an exactly full buffer isn't
// followed by an empty draw.
TEST_F(DebugVis, RunIsDrawnInAPiecePerKindChangeAndPerFilledBuffer) {
  struct Group {
    char kind;  // 't' triangles, 'l' lines
    int count;
  };
  struct Piece {
    D3DPRIMITIVETYPE type;
    UINT count;
  };
  struct Case {
    const char* name;
    std::vector<Group> groups;
    std::vector<Piece> pieces;
  };
  const auto TRI = D3DPT_TRIANGLELIST, LINE = D3DPT_LINELIST;
  const Case cases[] = {
      {"nothing", {}, {}},
      {"2,048 lines fill the buffer", {{'l', 2048}}, {{LINE, 2048}}},
      {"one line more", {{'l', 2049}}, {{LINE, 2048}, {LINE, 1}}},
      {"1,365 triangles fill the buffer", {{'t', 1365}}, {{TRI, 1365}}},
      {"one triangle more", {{'t', 1366}}, {{TRI, 1365}, {TRI, 1}}},
      {"triangle, line, triangle", {{'t', 1}, {'l', 1}, {'t', 1}}, {{TRI, 1}, {LINE, 1}, {TRI, 1}}},
      {"grouped", {{'t', 2}, {'l', 4}}, {{TRI, 2}, {LINE, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto draws = run([&] {
      for (const Group& g : c.groups)
        for (int i = 0; i < g.count; i++) {
          if (g.kind == 't')
            draw_debug_vis_tri(v_zero(), v_zero(), v_zero(), 0u, 0u, 0u);
          else
            draw_debug_vis_line(v_zero(), v_zero(), 0u, 0u);
        }
    });
    // Has to end the test on a mismatch, as the loop below indexes pieces by draw number.
    ASSERT_EQ(draws.size(), c.pieces.size());
    for (size_t i = 0; i < draws.size(); i++) {
      EXPECT_EQ(draws[i].kind, dx9::DrawRecord::Prim);
      EXPECT_EQ(draws[i].type, c.pieces[i].type) << i;
      EXPECT_EQ(draws[i].primCount, c.pieces[i].count) << i;
    }
  }
}

// Which faces of the box lo..hi a corner lies on: bit 0/1 x = lo/hi, 2/3 y, 4/5 z.
int faces_of(const Point& p, const Point& lo, const Point& hi) {
  // For the box (1, 2, 3)..(4, 6, 8) the corner (4, 2, 8) is hi, lo, hi: 2 | 4 | 32 = 0x26. An
  // axis on which the point touches neither face adds no bit.
  int f = 0;
  for (int a = 0; a < 3; a++) {
    if (p[a] == lo[a]) f |= 1 << (2 * a);
    if (p[a] == hi[a]) f |= 2 << (2 * a);
  }
  return f;
}

TEST_F(DebugVis, SolidBoxesCoverTheirGrownCornersWithTwoTrianglesPerFace) {
  struct Case {
    const char* name;
    void (*draw)();
    Point lo, hi;
  };
  // Bounds are sorted per axis before they grow: x given as 4 and 1 with 0.5 becomes 0.5..4.5,
  // where growing the corners as given would make 3.5 and 1.5. A cube's size is half its side: 10
  // with size 1 spans 9..11.
  const Case cases[] = {
      {"box",
       [] { draw_debug_vis_solid_box(vec4f(1, 2, 3, 1), vec4f(4, 6, 8, 1), 0xFF112233u, 0.0f); },
       {1, 2, 3},
       {4, 6, 8}},
      {"corners swapped",
       [] { draw_debug_vis_solid_box(vec4f(4, 6, 8, 1), vec4f(1, 2, 3, 1), 0xFF112233u, 0.0f); },
       {1, 2, 3},
       {4, 6, 8}},
      {"mixed corners, grown",
       [] { draw_debug_vis_solid_box(vec4f(4, 2, 8, 1), vec4f(1, 6, 3, 1), 0xFF112233u, 0.5f); },
       {0.5f, 1.5f, 2.5f},
       {4.5f, 6.5f, 8.5f}},
      {"cube", [] { draw_debug_vis_cube(vec4f(10, 20, 30, 1), 1.0f, 0xFF112233u); }, {9, 19, 29}, {11, 21, 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto draws = run(c.draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, D3DPT_TRIANGLELIST);
    auto v = vertices(draws);
    ASSERT_EQ(v.size(), 36u);
    int perFace[6] = {};
    std::set<Point> corners;
    for (size_t t = 0; t < 12; t++) {
      // Starts with all six faces and keeps those that hold all three corners. One bit left means
      // a real triangle in one face; a triangle with a repeated corner keeps two or more, one
      // cutting through the box none.
      int shared = 0x3F;
      for (size_t k = 0; k < 3; k++) {
        const Point p = point(v[3 * t + k]);
        EXPECT_EQ(v[3 * t + k].color.u, 0xFF112233u);
        const int f = faces_of(p, c.lo, c.hi);
        // Every corner of the box: on one face of each axis.
        EXPECT_EQ(f & 0x03 && f & 0x0C && f & 0x30, true);
        shared &= f;
        corners.insert(p);
      }
      // Also keeps zero away from __builtin_ctz, whose result is undefined for it.
      ASSERT_EQ(__builtin_popcount(shared), 1) << "triangle " << t << " lies in one face";
      perFace[__builtin_ctz(shared)]++;
    }
    EXPECT_EQ(corners.size(), 8u);
    for (int f = 0; f < 6; f++) EXPECT_EQ(perFace[f], 2) << "face " << f;
  }
}

TEST_F(DebugVis, WireBoxDrawsEachOfTheTwelveEdgesOnceWithoutGrowth) {
  auto draws = run([] { draw_debug_vis_wire_box(vec4f(4, 2, 8, 1), vec4f(1, 6, 3, 1), 0xFF445566u); });
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].type, D3DPT_LINELIST);
  EXPECT_EQ(draws[0].primCount, 12u);
  auto v = vertices(draws);
  const Point lo{1, 2, 3}, hi{4, 6, 8};
  std::set<std::pair<Point, Point>> edges;
  for (size_t i = 0; i < 12; i++) {
    Point a = point(v[2 * i]), b = point(v[2 * i + 1]);
    EXPECT_EQ(v[2 * i].color.u, 0xFF445566u);
    // An axis on which the ends differ flips both its lo and its hi bit, so an edge gives two
    // differing bits.
    const int fa = faces_of(a, lo, hi), fb = faces_of(b, lo, hi);
    EXPECT_EQ(fa & 0x03 && fa & 0x0C && fa & 0x30 && fb & 0x03 && fb & 0x0C && fb & 0x30, true);
    // An edge joins corners that differ on exactly one axis.
    EXPECT_EQ(__builtin_popcount(fa ^ fb), 2) << i;
    // With its ends sorted, an edge drawn backwards equals the same edge drawn forwards, so twelve
    // distinct entries mean no repeats.
    if (b < a) std::swap(a, b);
    edges.insert({a, b});
  }
  EXPECT_EQ(edges.size(), 12u);
}

TEST_F(DebugVis, CrossPointDrawsALinePerAxisEvenAtSizeZero) {
  for (float size : {2.0f, 0.0f}) {
    SCOPED_TRACE(size);
    auto draws = run([&] { draw_debug_vis_cross_point(vec4f(1, 2, 3, 1), size, 0xFFABCDEFu); });
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primCount, 3u);
    auto v = vertices(draws);
    // The size reaches to both sides of the point: x = 1 with size 2 gives -1 to 3. At size 0 both
    // ends meet, yet the three lines are still drawn.
    const Point expect[6] = {{1 - size, 2, 3}, {1 + size, 2, 3}, {1, 2 - size, 3},
                             {1, 2 + size, 3}, {1, 2, 3 - size}, {1, 2, 3 + size}};
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(point(v[i]), expect[i]) << i;
      EXPECT_EQ(v[i].color.u, 0xFFABCDEFu);
    }
  }
}

// The fixture starts no run, so these calls come outside one. EXPECT_EXIT makes each in a child
// process and matches the text against its stderr, so the second check still runs after the first
// has exited.
TEST_F(DebugVis, DrawingOutsideARunEndsTheProgramInsteadOfWritingThroughNull) {
  EXPECT_EXIT(draw_debug_vis_tri(v_zero(), v_zero(), v_zero(), 0u, 0u, 0u), testing::ExitedWithCode(100),
              "failed ASSERT");
  EXPECT_EXIT(draw_debug_vis_line(v_zero(), v_zero(), 0u, 0u), testing::ExitedWithCode(100), "failed ASSERT");
}

}  // namespace
