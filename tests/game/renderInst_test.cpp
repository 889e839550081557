/*
 * Runs the instanced mesh renderers on a null device and checks the declarations they build, the
 * draws they issue and what becomes of their chunks. A test puts a mesh in mesh_list, calls init
 * to bind mesh, shader, texture and declaration, queues chunks of raw instance records, then calls
 * render, which copies the records through common_vb_writer and hands the chunks back to
 * inst_chunk_pool. The pool, the writer, app_path and gfx_quality are shared globals, set up and
 * put back around each test. The last tests cover the shadow balls, which come from the mesh and
 * bypass the queue.
 */
#include "game/renderInst.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/config.h"
#include "foundation/heap.h"
#include "foundation/platform.h"
#include "renderer/d3d_shaders.h"
#include "renderer/dynVBWriter.h"
#include "renderer/mesh.h"
#include "renderer/texture.h"
#include "renderer/textureCache.h"
#include "tests/renderer/null_renderer.h"
#include "world_render/shadows.h"

using ::testing::ExitedWithCode;

namespace {

// Instance shaders for the test meshes: "low.sh" and "high.sh" differ only in
// their colour, so the quality choice shows in which pair is bound.
std::string test_shader(const char* color) {
  // The colour is spliced in after "tint * ", so "0.5" makes the pixel shader return tint * 0.5.
  return std::string(R"(
float4 tint : register(c0);
#ifdef VSH
float4 vsh(float3 p : POSITION0) : SV_Position { return float4(p, 1.0); }
#endif
#ifdef PSH
float4 psh() : SV_Target0 { return tint * )") +
         color + "; }\n#endif\n";
}

// A private program folder with the test shaders and one texture, the common
// writer, meshes made in memory under names of that folder, and helpers that
// queue records the way the plug-in does.
class InstRenderTest : public NullRenderer {
 protected:
  // Ends in '/', since file names are appended to it directly.
  std::string folder;
  char savedAppPath[sizeof(app_path)];
  int savedQuality = 0;

  void SetUp() override {
    // This style runs the test binary again for each death test, so the child goes through this
    // set-up itself and makes a folder of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NullRenderer::SetUp();
    char pattern[] = "/tmp/quill_inst_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = std::string(pattern) + "/";
    // The atlas the build draws into the program folder serves as the mesh texture.
    std::filesystem::copy_file("glowfx.dds", folder + "tex.dds");
    // Saved before it is overwritten; from here on, files are looked up in the private folder.
    memcpy(savedAppPath, app_path, sizeof(app_path));
    strcpy(app_path, folder.c_str());
    mkdir((folder + "cache").c_str(), 0755);
    std::ofstream(folder + "low.sh") << test_shader("0.5");
    std::ofstream(folder + "high.sh") << test_shader("1.0");
    // This size sets the run lengths the draw tests expect: 65536 / 28 = 2340 simple records.
    common_vb_writer.create(65536);
    savedQuality = gfx_quality;
    gfx_quality = 0;
  }

  void TearDown() override {
    gfx_quality = savedQuality;
    ::testing::internal::CaptureStdout();
    free_all_textures();
    drop_meshes();
    // Frees only chunks that are back in the pool, so a test that queues records must render them
    // before it ends. The next pointer lives inside the block and has to be read before the block
    // is freed.
    for (InstChunk* c = inst_chunk_pool.firstFree; c;) {
      InstChunk* next = c->next;
      dlfree(c);
      c = next;
    }
    inst_chunk_pool.firstFree = nullptr;
    // Unbinds both streams, so that the writer's buffer is no longer bound when it is destroyed.
    set_vb(0, nullptr, 0, 0);
    set_vb(1, nullptr, 0, 0);
    common_vb_writer.destroy();
    ::testing::internal::GetCapturedStdout();
    NullRenderer::TearDown();
    memcpy(app_path, savedAppPath, sizeof(app_path));
    system(("rm -rf '" + folder + "'").c_str());
  }

  // A mesh of `elements` stream-0 elements (FLOAT1 TEXCOORD0-15, then
  // TANGENTn; 4 bytes each), loaded under `name` as if from its file.
  Mesh* add_mesh(const char* name, int elements = 2, bool textured = true, int vertexCount = 4, int triCount = 2) {
    Mesh* m = new Mesh;
    for (int i = 0; i < elements; i++)
      m->vsd.push(VsdElement{(uint16_t)(4 * i), 0, 1, (uint8_t)(i < 16 ? 3 : 4), (uint8_t)(i % 16)});
    m->vertexStride = 4 * elements;
    m->vertexCount = vertexCount;
    m->triCount = triCount;
    // Buffer sizes ignore vertexCount and triCount, so a test can claim 65536 vertices without
    // allocating them.
    m->vb = create_vb(m->vertexStride * 4, 1);
    m->ib = create_ib(6, 1);
    // This length counts the terminating zero (6 + 1), unlike the 7 given for "tex.dds" below,
    // which is the bare name.
    m->shaderA.append(7, "low.sh");
    m->shaderB.append(8, "high.sh");
    if (textured) m->textures.resize(1), m->textures[0].assign("tex.dds", 7);
    // Stored as a full path, so that init, given the short name, finds this mesh in mesh_list and
    // does not go to the disk.
    TempString<260> path = make_full_path(name);
    m->path.append((int)strlen(path) + 1, path);
    mesh_list.push(m);
    meshes.push_back(m);
    return m;
  }

  // Both lists hold the same pointers, so the meshes are deleted through one and the other is then
  // emptied. A renderer that used one keeps a dangling mesh pointer until its next init.
  void drop_meshes() {
    for (Mesh* m : meshes) delete m;
    meshes.clear();
    mesh_list.free();
  }
  // The meshes made, owned here too so that they stay reachable in a death
  // test's child after the fatal exit has freed mesh_list.
  std::vector<Mesh*> meshes;

  // Appends a chunk holding `bytes` of records; byte i of the queue's records
  // (counted over all its chunks) is (i * 7 + first) & 255.
  static void queue_chunk(InstRender& r, int bytes, int& counter) {
    // Takes the head of the pool's free list if there is one, otherwise allocates header and data
    // as one block, which is why data starts right behind the header.
    InstChunk* c = r.queue.pool->firstFree;
    if (c)
      r.queue.pool->firstFree = c->next;
    else
      c = (InstChunk*)dlmalloc(sizeof(InstChunk) + r.queue.pool->dataSize);
    c->data = (unsigned char*)(c + 1);
    c->bytes = (uintptr_t)bytes;
    c->own = 0;
    c->next = nullptr;
    for (int i = 0; i < bytes; i++) c->data[i] = (unsigned char)(counter++ * 7);
    // Walks the links rather than the chunks, so an empty queue needs no special case: the link to
    // fill is then queue.first itself.
    InstChunk** at = &r.queue.first;
    while (*at) at = &(*at)->next;
    *at = c;
    // queue.second is kept at the last chunk of the list.
    r.queue.second = c;
  }

  // Queues n records of the renderer's stride in chunks filled as full as they go.
  static void queue_records(InstRender& r, int n, int& counter) {
    // With 8-byte pointers a chunk has 4096 - 32 = 4064 data bytes, room for 145 records of 28
    // bytes. The remaining 4 bytes stay unused, as a record never spans two chunks.
    const int stride = r.instanceStride(), perChunk = r.queue.pool->dataSize / stride;
    for (; n > 0; n -= perChunk) queue_chunk(r, (n < perChunk ? n : perChunk) * stride, counter);
  }

  static std::vector<dx9::DrawRecord> render(InstRender& r) {
    // Earlier draws are dropped and recording is on only during render, so the result is this
    // call's draws alone.
    dx9::null_draws().clear();
    dx9::set_draw_recording(true);
    r.render();
    dx9::set_draw_recording(false);
    return dx9::null_draws();
  }

  static int pool_size() {
    int n = 0;
    for (InstChunk* c = inst_chunk_pool.firstFree; c; c = c->next) n++;
    return n;
  }

  // Hides what init prints, to keep the test output readable. The death tests call r.init directly
  // instead.
  void init(InstRender& r, const char* mesh) {
    ::testing::internal::CaptureStdout();
    r.init(mesh);
    ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(InstRenderTest, ChunkHeadersHoldPointersAndAChunkIsOneHeapBlockOf4096) {
  EXPECT_EQ(offsetof(InstChunk, data), 0u);
  EXPECT_EQ(offsetof(InstChunk, bytes), sizeof(void*));
  EXPECT_EQ(offsetof(InstChunk, next), 3 * sizeof(void*));
  EXPECT_EQ(sizeof(InstChunk) + inst_chunk_pool.dataSize, 4096u);
  // The global renderers share one pool, and before init they have no mesh and an empty queue.
  for (InstRender* r : std::initializer_list<InstRender*>{&stone1_inst, &wyvern_body_inst, &castle_corner2_inst}) {
    EXPECT_EQ(r->queue.pool, &inst_chunk_pool);
    EXPECT_EQ(r->queue.first, nullptr);
    EXPECT_EQ(r->mesh, nullptr);
  }
}

TEST_F(InstRenderTest, DeclarationIsTheMeshLayoutThenTheRecordLayoutOnStreamOne) {
  using E = D3DVERTEXELEMENT9;
  const BYTE F3 = D3DDECLTYPE_FLOAT3, F4 = D3DDECLTYPE_FLOAT4, C = D3DDECLTYPE_D3DCOLOR, S2 = D3DDECLTYPE_SHORT2;
  const BYTE P = D3DDECLUSAGE_POSITION, N = D3DDECLUSAGE_NORMAL, COL = D3DDECLUSAGE_COLOR;
  struct Case {
    const char* name;
    InstRender* r;
    int stride;
    std::vector<E> instance;  // stream, offset, type, method, usage, index
  };
  SimpleInstRender simple;
  MorphInstRender morph;
  SplineInstRender spline;
  BuildingInstRender building;
  const std::vector<E> simpleElements = {
      {1, 0, C, 0, P, 11}, {1, 4, C, 0, P, 12}, {1, 8, C, 0, P, 13}, {1, 12, F3, 0, P, 10}, {1, 24, C, 0, COL, 10}};
  std::vector<E> morphElements = simpleElements;
  // Morph records are simple records with one more 4-byte element at the end, which takes the
  // stride from 28 to 32.
  morphElements.push_back({1, 28, C, 0, P, 15});
  const Case cases[] = {
      {"simple", &simple, 28, simpleElements},
      {"morph", &morph, 32, morphElements},
      {"spline",
       &spline,
       64,
       {{1, 0, F3, 0, P, 10},
        {1, 12, F3, 0, P, 11},
        {1, 24, F3, 0, P, 12},
        {1, 36, F3, 0, P, 13},
        {1, 48, C, 0, N, 10},
        {1, 52, C, 0, N, 11},
        {1, 56, C, 0, COL, 10},
        {1, 60, C, 0, COL, 11}}},
      {"building", &building, 24, {{1, 0, S2, 0, P, 10}, {1, 4, F4, 0, P, 11}, {1, 20, C, 0, P, 12}}},
  };
  add_mesh("meshes/m.mesh");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    init(*c.r, "meshes/m.mesh");
    EXPECT_EQ(c.r->instanceStride(), c.stride);
    E got[MAXD3DDECLLENGTH + 1];
    UINT n = MAXD3DDECLLENGTH + 1;
    ASSERT_EQ(c.r->vdecl->GetDeclaration(got, &n), D3D_OK);
    // Two elements from the mesh, then the instance elements, then the end marker, which
    // GetDeclaration counts too.
    ASSERT_EQ(n, 2 + c.instance.size() + 1);
    for (UINT i = 0; i < 2; i++) {
      EXPECT_EQ(got[i].Stream, 0);
      EXPECT_EQ(got[i].Offset, 4 * i);
      EXPECT_EQ(got[i].UsageIndex, i);
    }
    for (size_t i = 0; i < c.instance.size(); i++) {
      const E& g = got[2 + i];
      const E& e = c.instance[i];
      EXPECT_EQ(std::make_tuple(g.Stream, g.Offset, g.Type, g.Usage, g.UsageIndex),
                std::make_tuple(e.Stream, e.Offset, e.Type, e.Usage, e.UsageIndex))
          << "element " << i;
    }
    // The end marker of a Direct3D 9 declaration has stream 0xFF.
    EXPECT_EQ(got[n - 1].Stream, 0xFF);
  }
}

TEST_F(InstRenderTest, ShaderFollowsTheGraphicsQualityAndTheFirstTextureIsLoaded) {
  add_mesh("a.mesh");
  add_mesh("bare.mesh", 2, false);
  SimpleInstRender low, high, bare;
  init(low, "a.mesh");
  // The quality is read when init runs, so the renderer set up before this line must keep its low
  // shader.
  gfx_quality = 1;
  init(high, "a.mesh");
  init(bare, "bare.mesh");
  EXPECT_STREQ(low.shader->file.c_str(), "low.sh");
  EXPECT_STREQ(high.shader->file.c_str(), "high.sh");
  ASSERT_NE(low.texture, nullptr);
  // The same texture name gives the same texture object, not a second copy.
  EXPECT_EQ(high.texture, low.texture);
  EXPECT_EQ(bare.texture, nullptr);
  EXPECT_EQ(low.mesh, mesh_list[0]);
  init(low, "bare.mesh");  // a second init replaces everything, the texture too
  EXPECT_EQ(low.mesh, mesh_list[1]);
  EXPECT_STREQ(low.shader->file.c_str(), "high.sh");
  EXPECT_EQ(low.texture, nullptr);
}

TEST_F(InstRenderTest, LayoutLengthLimitCountsTheEndElement) {
  add_mesh("23.mesh", 23);
  add_mesh("24.mesh", 24);
  SplineInstRender r;  // 8 elements per instance
  // 23 mesh elements and 8 instance elements make 31, just under the limit; the next mesh makes 32
  // and fails the assertion.
  init(r, "23.mesh");
  EXPECT_NE(r.vdecl, nullptr);
  EXPECT_EXIT(r.init("24.mesh"), ExitedWithCode(100),
              "renderInst\\([0-9]+\\): failed ASSERT\\(mesh->vsd.size\\(\\)\\+inum<MAX_VDECL_LEN\\)");
}

TEST_F(InstRenderTest, MeshesTooBigForTheDrawArgumentEndTheProgramNamingThem) {
  // 65535, the largest 16-bit value, is still accepted for both counts. The two meshes after it go
  // one over in one count each, so each limit is tested by itself.
  add_mesh("ok.mesh", 2, true, 65535, 65535);
  add_mesh("verts.mesh", 2, true, 65536, 2);
  add_mesh("tris.mesh", 2, true, 4, 65536);
  SimpleInstRender r;
  init(r, "ok.mesh");
  EXPECT_EXIT(r.init("verts.mesh"), ExitedWithCode(100), "mesh 'verts.mesh' is too big to instance");
  EXPECT_EXIT(r.init("tris.mesh"), ExitedWithCode(100), "mesh 'tris.mesh' is too big to instance");
}

TEST_F(InstRenderTest, MissingMeshFileEndsTheProgram) {
  SimpleInstRender r;
  // No mesh of this name was added to mesh_list, so init has to look for the file and ends the
  // program when there is none.
  EXPECT_EXIT(r.init("no such.mesh"), ExitedWithCode(100), "no such.mesh");
}

TEST_F(InstRenderTest, EmptyQueueSetsNoStateAndDrawsNothing) {
  add_mesh("a.mesh");
  SimpleInstRender r;
  init(r, "a.mesh");
  // Called after init, so that the log holds only what render does.
  logCalls();
  EXPECT_TRUE(render(r).empty());
  EXPECT_TRUE(dx9::call_log().empty());
}

TEST_F(InstRenderTest, RecordsAreDrawnInRunsOfTheWritersCapacity) {
  struct Case {
    const char* name;
    InstRender* r;
    std::vector<int> chunkBytes;  // empty: `records` in full chunks
    int records;
    std::vector<UINT> draws;  // instances per draw
  };
  SimpleInstRender simple;
  MorphInstRender morph;
  SplineInstRender spline;
  BuildingInstRender building;
  // Each run is as many whole records as fit in 65536 bytes: 2340 of 28, 2048 of 32, 1024 of 64,
  // 2730 of 24. So 5000 simple records give 2340 + 2340 + 320. In the partial case the chunks hold
  // 3, 2 and 0 whole records, drawn together as one run of 5.
  const Case cases[] = {
      {"5000 simple", &simple, {}, 5000, {2340, 2340, 320}},
      {"exactly one buffer", &simple, {}, 2340, {2340}},
      {"one more", &simple, {}, 2341, {2340, 1}},
      {"morph", &morph, {}, 2049, {2048, 1}},
      {"spline", &spline, {}, 1024, {1024}},
      {"building", &building, {}, 2731, {2730, 1}},
      {"partial records are left out", &simple, {28 * 3 + 27, 28 * 2, 5}, 0, {5}},
      {"chunks with no whole record", &simple, {0, 27}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    add_mesh("a.mesh");
    init(*c.r, "a.mesh");
    int counter = 0;
    if (c.chunkBytes.empty())
      queue_records(*c.r, c.records, counter);
    else
      for (int b : c.chunkBytes) queue_chunk(*c.r, b, counter);
    logCalls();
    auto draws = render(*c.r);
    ASSERT_EQ(draws.size(), c.draws.size());
    const Mesh* m = c.r->mesh;
    for (size_t i = 0; i < draws.size(); i++) {
      const dx9::DrawRecord& d = draws[i];
      EXPECT_EQ(d.kind, dx9::DrawRecord::Indexed);
      EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
      EXPECT_EQ(d.instances, c.draws[i]) << i;
      EXPECT_EQ(d.numVertices, 4u);
      EXPECT_EQ(d.primCount, 2u);
      EXPECT_EQ(d.decl, c.r->vdecl);
      EXPECT_EQ(d.vs, c.r->shader->vs);
      EXPECT_EQ(d.streams[0].vb, m->vb->vb);
      EXPECT_EQ(d.streams[0].stride, (UINT)m->vertexStride);
      EXPECT_EQ(d.streams[1].vb, common_vb_writer.vb->vb);
      EXPECT_EQ(d.streams[1].stride, (UINT)c.r->instanceStride());
      EXPECT_EQ(d.textures[0], c.r->texture->tex);
    }
    // Instancing is switched off once the queue is drawn.
    auto freq = calls("SetStreamSourceFreq");
    // Leaving the frequencies set would make later ordinary draws instanced. With nothing to draw
    // they are not touched, so there is nothing to check.
    if (!c.draws.empty()) {
      ASSERT_GE(freq.size(), 2u);
      EXPECT_EQ(freq[freq.size() - 2], "SetStreamSourceFreq(0,0x1)");
      EXPECT_EQ(freq.back(), "SetStreamSourceFreq(1,0x1)");
    }
    EXPECT_EQ(c.r->queue.first, nullptr);
    EXPECT_EQ(c.r->queue.second, nullptr);
    EXPECT_EQ(common_vb_writer.startPtr, nullptr);
    // The next case adds "a.mesh" again; with the old one still listed, the name would be there
    // twice.
    drop_meshes();
  }
}

TEST_F(InstRenderTest, LastRunHoldsTheWholeRecordsOfEveryChunkInListOrder) {
  add_mesh("a.mesh");
  SimpleInstRender r;
  init(r, "a.mesh");
  int counter = 0;
  queue_chunk(r, 28 * 2 + 10, counter);  // two records and a partial one
  queue_chunk(r, 28 * 3, counter);
  render(r);
  std::vector<unsigned char> expect;
  for (int i = 0; i < 56; i++) expect.push_back((unsigned char)(i * 7));
  // The first chunk used up 66 byte values, of which the last 10 belong to the partial record and
  // are skipped. The second chunk's three records therefore start at value 66 and directly follow
  // byte 55 in the buffer.
  for (int i = 66; i < 66 + 84; i++) expect.push_back((unsigned char)(i * 7));
  const std::vector<BYTE>& shadow = common_vb_writer.vb->vb->shadow;
  ASSERT_GE(shadow.size(), expect.size());
  EXPECT_EQ(std::vector<unsigned char>(shadow.begin(), shadow.begin() + expect.size()), expect);
}

TEST_F(InstRenderTest, DrawnChunksGoBackToTheFrontOfThePoolEmptyAndAreReused) {
  add_mesh("a.mesh");
  SimpleInstRender r;
  init(r, "a.mesh");
  int counter = 0;
  queue_records(r, 300, counter);  // 145 + 145 + 10 records
  InstChunk* first = r.queue.first;
  InstChunk* last = first->next->next;
  render(r);
  EXPECT_EQ(pool_size(), 3);
  // Each drawn chunk is put at the front of the pool, so the last one drawn ends up as its head.
  EXPECT_EQ(inst_chunk_pool.firstFree, last);
  for (InstChunk* c = inst_chunk_pool.firstFree; c; c = c->next) EXPECT_EQ(c->bytes, 0u);
  queue_records(r, 10, counter);
  // The pool works as a stack: its head, the chunk drawn last, is the first to be reused, which
  // leaves two.
  EXPECT_EQ(r.queue.first, last);
  EXPECT_EQ(pool_size(), 2);
  // Returns the chunk to the pool, where TearDown can free it.
  render(r);
}

TEST_F(InstRenderTest, RendererNeverInitialisedDrawsNothingAndGivesItsChunksBack) {
  int counter = 0;
  // 200 records fill two chunks, 145 + 55. Without a mesh they cannot be drawn, but they must
  // still go back to the pool or they would pile up.
  queue_records(stone1_inst, 200, counter);
  logCalls();
  ::testing::internal::CaptureStdout();
  auto draws = render(stone1_inst);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(draws.empty());
  EXPECT_TRUE(dx9::call_log().empty());
  // Skipping the records is not silent: render prints a line marked "!!!".
  EXPECT_NE(log.find("!!!"), std::string::npos);
  EXPECT_EQ(stone1_inst.queue.first, nullptr);
  EXPECT_EQ(pool_size(), 2);
}

// The shadow balls a renderer gives for one object, as the shadow pass lists them.
class ShadowBallsTest : public InstRenderTest {
 protected:
  void SetUp() override {
    InstRenderTest::SetUp();
    for (const char* f : {"dr_shadow.sh", "world_regs.sh", "shadow_balls.sh"})
      std::filesystem::copy_file(f, folder + f);
    // The shadow resources are created at quality 1; it then goes back to 0 so that the mesh
    // renderers are set up as in the other tests.
    gfx_quality = 1;
    ::testing::internal::CaptureStdout();
    init_shadows();
    ::testing::internal::GetCapturedStdout();
    gfx_quality = 0;
    start_render_shadows();
  }
  void TearDown() override {
    // The shadow resources go first, while the folder, textures and device that the base class
    // takes down still exist.
    end_render_shadows();
    ::testing::internal::CaptureStdout();
    init_shadows();  // at low quality: releases the shadow resources
    ::testing::internal::GetCapturedStdout();
    InstRenderTest::TearDown();
  }
};

TEST_F(ShadowBallsTest, EachMeshBallIsPlacedByTheMatrixWithItsRadiusScaled) {
  Matrix44 moved = matrix_identity();
  // The move sits in row 3, so points are row vectors: p' = x * row0 + y * row1 + z * row2 + row3.
  moved.row[3] = _mm_setr_ps(5.0f, -2.0f, 3.0f, 1.0f);
  Matrix44 turned;  // x goes to -z, z to x, then one along x
  turned.row[0] = _mm_setr_ps(0.0f, 0.0f, -1.0f, 0.0f);
  turned.row[1] = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);
  turned.row[2] = _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f);
  turned.row[3] = _mm_setr_ps(1.0f, 0.0f, 0.0f, 1.0f);
  struct Case {
    const char* what;
    Matrix44 tm;
    float scale;
    float want[2][4];
  };
  // For the turn, (1, 2, 3) becomes (0, 0, -1) + (0, 2, 0) + (3, 0, 0) + (1, 0, 0) = (4, 2, -1).
  // The scale argument changes only the radius, 0.5 * 2 = 1; the centre is moved by the matrix
  // alone.
  const Case cases[] = {
      {"identity", matrix_identity(), 1.0f, {{1, 2, 3, 0.5f}, {-1, 0, 0.25f, 2}}},
      {"translation", moved, 1.0f, {{6, 0, 6, 0.5f}, {4, -2, 3.25f, 2}}},
      {"scale 2", matrix_identity(), 2.0f, {{1, 2, 3, 1}, {-1, 0, 0.25f, 4}}},
      {"turn and move", turned, 1.0f, {{4, 2, -1, 0.5f}, {1.25f, 0, 1, 2}}},
  };
  Mesh* m = add_mesh("balls.mesh");
  m->shadowBalls.push(vec4f(1, 2, 3, 0.5f));
  m->shadowBalls.push(vec4f(-1, 0, 0.25f, 2));
  SimpleInstRender r;
  init(r, "balls.mesh");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts the list afresh, so that each case finds only its own two balls.
    start_render_shadows();
    r.renderShadowBalls(c.tm, c.scale);
    ASSERT_EQ(shadow_balls.count, 2);
    for (int i = 0; i < 2; i++) {
      const vec4f b = shadow_balls[i];
      // Exact comparison works because these inputs and results are all exact in binary floating
      // point.
      EXPECT_EQ(b.x, c.want[i][0]) << i;
      EXPECT_EQ(b.y, c.want[i][1]) << i;
      EXPECT_EQ(b.z, c.want[i][2]) << i;
      EXPECT_EQ(b.w, c.want[i][3]) << i;
    }
  }
  // Shadow balls go straight to the shadow list and queue no instance records.
  EXPECT_EQ(r.queue.first, nullptr);
}

TEST_F(ShadowBallsTest, AMeshWithoutBallsOrARendererWithoutAMeshGivesNone) {
  add_mesh("plain.mesh");
  SimpleInstRender withMesh, unbound;
  init(withMesh, "plain.mesh");
  withMesh.renderShadowBalls(matrix_identity(), 1.0f);
  // This renderer was never given a mesh, so the call must return without reading one.
  unbound.renderShadowBalls(matrix_identity(), 1.0f);
  EXPECT_EQ(shadow_balls.count, 0);
}

}  // namespace
