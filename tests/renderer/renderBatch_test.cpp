/*
 * Checks how RenderBatch sorts added items into groups and how it draws them on the null device.
 * An item goes into an earlier group of its own state when nothing it overlaps lies in between,
 * which saves state changes without altering the picture. The fixture sets up three states that
 * share some bindings and write their apply and end calls to one list. Items carry their id as
 * vertex data, so the tests can read the order back from the groups and from recorded draws.
 * Rendering goes through common_vb_writer, whose 65536 bytes set the limits that the large-node
 * tests probe.
 */
#include "renderer/renderBatch.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "renderer/d3d_render.h"
#include "renderer/d3d_shaders.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/dynVBWriter.h"
#include "renderer/texture.h"
#include "tests/renderer/drawStates.h"
#include "tests/renderer/null_renderer.h"

using ::testing::ExitedWithCode;

namespace {

// Vertex data starts after the node struct, rounded up to a multiple of 16: a struct of 40 bytes
// would give (40 + 15) & ~15 = 48. It must match the batch's own layout, or id_of reads the wrong
// bytes.
const size_t NODE_HEADER = (sizeof(RenderBatchNode) + 15) & ~(size_t)15;

// A state that notes its apply and end calls.
struct NotedState : StdRenderBatchState {
  char name = '?';
  std::vector<std::string>* notes = nullptr;

  void apply(BaseRenderBatchState* prev) override {
    // The cast holds only because the batches rendered here contain nothing but NotedState
    // objects.
    notes->push_back(std::string("apply ") + name + " after " + (prev ? ((NotedState*)prev)->name : '-'));
    StdRenderBatchState::apply(prev);
  }
  void end() override {
    notes->push_back(std::string("end ") + name);
    StdRenderBatchState::end();
  }
};

class Batch : public NullRenderer {
 protected:
  std::vector<std::string> notes;
  NotedState states[3];
  Shader shaderRecords[2];
  Texture* tex[2] = {};
  IDirect3DVertexDeclaration9* decl = nullptr;

  void SetUp() override {
    NullRenderer::SetUp();
    // The tests for a full and an overfull buffer depend on this size.
    common_vb_writer.create(65536);
    static const VsdElement layout[] = {{0, 0, 2, 0, 0}, {0, 0xFF, 0, 0, 0}};
    decl = get_vertex_decl(layout);
    for (Shader& s : shaderRecords) {
      dx9::ShaderSource vs, ps;
      ps.pixel = true;
      ASSERT_EQ(dx9_create_vertex_shader_from_source(d3d, vs, &s.vs), D3D_OK);
      ASSERT_EQ(dx9_create_pixel_shader_from_source(d3d, ps, &s.ps), D3D_OK);
    }
    tex[0] = create_managed_texture(4, 4);
    tex[1] = create_managed_texture(4, 4);
    // A and B share the shader, B and C the texture.
    Shader* shaderOf[3] = {&shaderRecords[0], &shaderRecords[0], &shaderRecords[1]};
    Texture* texOf[3] = {tex[0], tex[1], tex[1]};
    for (int i = 0; i < 3; i++) {
      states[i].shader = shaderOf[i];
      states[i].decl = decl;
      // Two floats per vertex, so a triangle takes 24 bytes.
      states[i].stride = 8;
      states[i].texture = texOf[i];
      states[i].name = (char)('A' + i);
      states[i].notes = &notes;
    }
  }

  void TearDown() override {
    // Bindings are dropped before the shaders and the buffer behind them go away. The base
    // TearDown comes last because it closes the device they were made on.
    set_shader(nullptr);
    set_texture(0, nullptr);
    set_vb(0, nullptr, 0, 0);
    for (Shader& s : shaderRecords) {
      s.vs->Release();
      s.ps->Release();
    }
    common_vb_writer.destroy();
    NullRenderer::TearDown();
  }

  // One triangle whose x coordinates carry the item's id.
  static void add_item(RenderBatch& b, BaseRenderBatchState* s, vec4f rect, int id) {
    // Room for three vertices of 8 bytes, counted as one primitive. With the id in all six floats,
    // reading the first is enough to identify the item.
    float* v = (float*)b.add(s, rect, 24, 1);
    for (int i = 0; i < 6; i++) v[i] = (float)id;
  }

  static int id_of(const RenderBatchNode* n) { return (int)*(const float*)((const char*)n + NODE_HEADER); }

  // Item ids by group, in drawing order.
  static std::vector<std::vector<int>> grouping(const RenderBatch& b) {
    std::vector<std::vector<int>> out;
    for (const RenderBatchGroup& g : b.groups) {
      out.emplace_back();
      for (const RenderBatchNode* n = g.head; n; n = n->next) out.back().push_back(id_of(n));
    }
    return out;
  }

  // Item ids in the order the draws carry them.
  static std::vector<int> drawn_ids() {
    // Walks the recorded vertices in steps of one triangle: a draw of two items holds 48 bytes,
    // with ids at 0 and 24. Draws are recorded only after set_draw_recording(true).
    std::vector<int> out;
    for (const dx9::DrawRecord& r : dx9::null_draws())
      for (size_t at = 0; at + 24 <= r.vertices.size(); at += 24) {
        float id;
        memcpy(&id, r.vertices.data() + at, 4);
        out.push_back((int)id);
      }
    return out;
  }
};

// `state` is an index into the fixture's states; `rect` holds the minimum corner in x, y and the
// maximum corner in z, w.
struct Item {
  int state;
  vec4f rect;
};

TEST_F(Batch, ItemsJoinTheLatestReachableGroupOfTheirState) {
  // `far` keeps the first item clear of the others, so in the touching cases b1 alone decides
  // whether the third item may pass.
  const vec4f far(100.0f, 100.0f, 110.0f, 110.0f), b1(20.0f, 0.0f, 30.0f, 10.0f);
  struct Case {
    const char* name;
    std::vector<Item> items;
    std::vector<std::vector<int>> groups;
  };
  // Expected groups list item indices in drawing order. In "disjoint items move back", item 2
  // spans x 40 to 50 and b1 spans 20 to 30, so item 2 passes b1's group and joins item 0. In the
  // gap case the middle group's bounds run from x 20 to 70 and contain the new item, but neither
  // of its two items touches it, so bounds alone must not block.
  const Case cases[] = {
      {"a run of one state", {{0, {0, 0, 10, 10}}, {0, {20, 0, 30, 10}}}, {{0, 1}}},
      {"disjoint items move back", {{0, {0, 0, 10, 10}}, {1, b1}, {0, {40, 0, 50, 10}}}, {{0, 2}, {1}}},
      {"an overlapping item stays behind", {{0, {0, 0, 10, 10}}, {1, b1}, {0, {25, 5, 35, 15}}}, {{0}, {1}, {2}}},
      {"a gap inside the bounds does not block",
       {{0, {0, 0, 10, 10}}, {1, b1}, {1, {60, 0, 70, 10}}, {0, {40, 0, 50, 10}}},
       {{0, 3}, {1, 2}}},
      {"several groups are passed",
       {{0, {0, 0, 10, 10}}, {1, b1}, {2, {40, 0, 50, 10}}, {0, {60, 0, 70, 10}}},
       {{0, 3}, {1}, {2}}},
      {"the latest group of the state is taken",
       {{0, {0, 0, 10, 10}}, {1, {0, 0, 10, 10}}, {0, {0, 0, 10, 10}}, {0, {50, 0, 60, 10}}},
       {{0}, {1}, {2, 3}}},
      // Touching: at the new item's minimum edge it overlaps, at its maximum edge not.
      {"min x on max x overlaps", {{0, far}, {1, b1}, {0, {30, 0, 40, 10}}}, {{0}, {1}, {2}}},
      {"max x on min x does not", {{0, far}, {1, b1}, {0, {10, 0, 20, 10}}}, {{0, 2}, {1}}},
      {"min y on max y overlaps", {{0, far}, {1, b1}, {0, {20, 10, 30, 20}}}, {{0}, {1}, {2}}},
      {"max y on min y does not", {{0, far}, {1, b1}, {0, {20, -10, 30, 0}}}, {{0, 2}, {1}}},
  };
  for (const Case& c : cases) {
    RenderBatch b;
    for (size_t i = 0; i < c.items.size(); i++) add_item(b, &states[c.items[i].state], c.items[i].rect, (int)i);
    EXPECT_EQ(grouping(b), c.groups) << c.name;
  }
}

TEST_F(Batch, GroupBoundsAreTheUnionOfTheirItems) {
  RenderBatch b;
  add_item(b, &states[0], vec4f(0, 5, 10, 10), 0);
  add_item(b, &states[0], vec4f(-4, 7, 3, 20), 1);
  ASSERT_EQ(b.groups.count, 1);
  // Minimum x comes from the second item and minimum y from the first: min(0, -4) = -4, min(5, 7)
  // = 5. The maxima are max(10, 3) = 10 and max(10, 20) = 20.
  vec4f u = b.groups[0].bounds;
  EXPECT_EQ(std::vector<float>({u.x, u.y, u.z, u.w}), std::vector<float>({-4, 5, 10, 20}));
}

// Random items of three states: every pair that overlaps by the rule is drawn
// in the order it was added, and each item joins its state's latest group
// unless an overlap forbids it.
TEST_F(Batch, PainterOrderHoldsForEveryOverlappingPair) {
  // `r` is the later item and `g` the earlier one. The test is not symmetric: r.x equal to g.z
  // counts as overlap, r.z equal to g.x does not, so swapping the arguments changes the result for
  // touching items.
  auto overlaps = [](vec4f r, vec4f g) { return r.x <= g.z && r.y <= g.w && r.z > g.x && r.w > g.y; };
  // The fixed seed lets a failure be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; round++) {
    RenderBatch b;
    std::vector<Item> items;
    for (int i = 0; i < 200; i++) {
      // Sides are 1 to 40 long, so no rectangle is empty, and corners below 300 crowd 200 items
      // enough to overlap often.
      float x = (float)(rng() % 300), y = (float)(rng() % 300);
      Item it{(int)(rng() % 3), vec4f(x, y, x + (float)(1 + rng() % 40), y + (float)(1 + rng() % 40))};
      items.push_back(it);
      add_item(b, &states[it.state], it.rect, i);
    }
    // Maps an item's id to its place in the drawing order; `at` ends as the number of items found
    // in the groups.
    std::vector<int> position(items.size());
    int at = 0;
    for (const std::vector<int>& g : grouping(b))
      for (int id : g) position[id] = at++;
    ASSERT_EQ(at, (int)items.size());
    for (size_t j = 0; j < items.size(); j++) {
      for (size_t i = 0; i < j; i++) {
        if (items[i].state != items[j].state && overlaps(items[j].rect, items[i].rect)) {
          ASSERT_LT(position[i], position[j]) << "items " << i << " and " << j;
        }
      }
    }
    // Moving an item back must never put it into a group of another state.
    for (const RenderBatchGroup& g : b.groups)
      for (const RenderBatchNode* n = g.head; n; n = n->next) ASSERT_EQ(&states[items[id_of(n)].state], g.state);
  }
}

TEST_F(Batch, RenderSwitchesStateOncePerGroupAndBindsOnlyWhatChanges) {
  RenderBatch b;
  const vec4f r(0, 0, 10, 10);  // all overlapping: one group per item
  add_item(b, &states[0], r, 0);
  add_item(b, &states[1], r, 1);
  add_item(b, &states[2], r, 2);
  add_item(b, &states[2], r, 3);
  dx9::set_draw_recording(true);
  logCalls();
  // Items 2 and 3 share state C and form one group, so four items give three groups. The state
  // applied before is handed to the next apply, which is how a binding both have in common can be
  // skipped.
  b.render();
  EXPECT_EQ(notes, (std::vector<std::string>{"apply A after -", "end A", "apply B after A", "end B", "apply C after B",
                                             "end C"}));
  EXPECT_EQ(calls("SetVertexShader(").size(), 2u);  // B shares A's shader
  EXPECT_EQ(calls("SetTexture(0").size(), 2u);      // C shares B's texture
  EXPECT_EQ(calls("SetVertexDeclaration").size(), 1u);
  EXPECT_EQ(calls("SetStreamSource(0").size(), 3u);  // renewed for every group
  // The logged arguments are primitive type, start vertex and count; 4 is D3DPT_TRIANGLELIST. The
  // start vertex stays 0 although the groups share one buffer, as the stream source is set anew
  // for each.
  EXPECT_EQ(calls("DrawPrimitive"),
            (std::vector<std::string>{"DrawPrimitive(4,0,1)", "DrawPrimitive(4,0,1)", "DrawPrimitive(4,0,2)"}));
  EXPECT_EQ(drawn_ids(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(common_vb_writer.startPtr, nullptr);

  // Unchanged by rendering: a second render draws the same again.
  dx9::null_draws().clear();
  b.render();
  EXPECT_EQ(drawn_ids(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(Batch, EmptyAndClearedBatchesDrawNothing) {
  RenderBatch b;
  logCalls();
  // With no groups there must be no device call at all, not even to set common states.
  b.render();
  EXPECT_TRUE(dx9::call_log().empty());
  EXPECT_TRUE(notes.empty());

  for (int i = 0; i < 2000; i++) add_item(b, &states[i % 2], vec4f(0, 0, 1, 1), i);  // grows past the first block
  // Remembered to show that clear() drops the groups but keeps the allocated blocks.
  AccumAlloc::Block* blocks = b.head;
  b.clear();
  EXPECT_EQ(b.groups.count, 0);
  EXPECT_EQ(b.head, blocks);  // memory kept for the next frame
  b.render();
  EXPECT_TRUE(notes.empty());
  // A cleared batch must accept items again, with none of the old ones showing up.
  add_item(b, &states[0], vec4f(0, 0, 1, 1), 5);
  EXPECT_EQ(grouping(b), (std::vector<std::vector<int>>{{5}}));
}

TEST_F(Batch, VertexRoomIsAlignedAfterOddSizes) {
  RenderBatch b(256);
  // Sizes that are no multiple of 16 would misalign the next node if it were placed directly
  // behind. 300 is also more than the 256 the batch was built with, and 0 asks for no vertex room.
  for (int bytes : {1, 7, 33, 300, 5, 0, 17}) {
    void* p = b.add(&states[0], vec4f(0, 0, 1, 1), bytes, 0);
    EXPECT_EQ((uintptr_t)p % 16, 0u) << bytes;
  }
}

TEST_F(Batch, AWholeBufferNodeRendersAfterAFlush) {
  RenderBatch b;
  add_item(b, &states[0], vec4f(0, 0, 1, 1), 1);
  // The first item has already used 24 bytes, and 24 + 65520 = 65544 is 8 more than the buffer
  // holds. Both nodes are in one group, yet they need two draws with a flush between.
  b.add(&states[0], vec4f(0, 0, 1, 1), 65520, 2730);  // 2,730 triangles of 24 bytes
  dx9::set_draw_recording(true);
  logCalls();
  b.render();
  EXPECT_EQ(calls("DrawPrimitive"), (std::vector<std::string>{"DrawPrimitive(4,0,1)", "DrawPrimitive(4,0,2730)"}));
}

TEST_F(Batch, ANodeLargerThanTheBufferIsFatal) {
  RenderBatch b;
  // One byte more than the whole buffer, so no flush can make room. add() accepts the node; the
  // program ends only in render().
  b.add(&states[0], vec4f(0, 0, 1, 1), 65537, 1);
  EXPECT_EXIT(b.render(), ExitedWithCode(100), "batch vertex buffer is not large enough");
}

// Whatever group comes first, each group draws with the 2-D states it needs.
TEST_F(Batch, StandardGroupsSetTheWholeTopDown2DState) {
  RenderBatch b;
  add_item(b, &states[0], vec4f(0, 0, 1, 1), 0);
  // These calls set states that a 2-D group must replace, so a state the batch forgets to set
  // shows up in the recorded draw.
  set_blend_none();
  set_cull_mode(1);
  set_zenable(true);
  set_atest(1);
  dx9::set_draw_recording(true);
  b.render();
  ASSERT_EQ(dx9::null_draws().size(), 1u);
  const dx9::DrawRecord& r = dx9::null_draws()[0];
  expect_2d_draw_states(r, D3DBLEND_ONE, false);
  // 64 x 32 back buffer, y down.
  EXPECT_EQ(std::vector<float>(r.vsConst[16], r.vsConst[16] + 4),
            std::vector<float>({2.0f / 64, -2.0f / 32, -1.0f - 0.5f / 64, 1.0f + 0.5f / 32}));
  // Sampler states are read from the device after rendering, not from the draw record.
  EXPECT_EQ(d3d->st.samp[0][D3DSAMP_ADDRESSU], (DWORD)D3DTADDRESS_WRAP);
  EXPECT_EQ(d3d->st.samp[0][D3DSAMP_MINFILTER], (DWORD)D3DTEXF_LINEAR);
}

TEST_F(Batch, ResetClearsTheBindingsButKeepsTheStride) {
  states[0].reset();
  EXPECT_EQ(states[0].shader, nullptr);
  EXPECT_EQ(states[0].decl, nullptr);
  EXPECT_EQ(states[0].texture, nullptr);
  // A reset state therefore differs from a newly constructed one, whose stride is 0.
  EXPECT_EQ(states[0].stride, 8);
  StdRenderBatchState zero;
  EXPECT_EQ(zero.stride, 0);
  EXPECT_EQ(zero.shader, nullptr);
}

}  // namespace
