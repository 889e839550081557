/*
 * Checks the geometry and the packed vertex fields that render_rounded_box puts into a batch, and
 * the state it draws with. add_box makes one call on a fresh batch and returns the item's
 * rectangle and six vertices, which the tests compare with values worked out by hand. Only the
 * last test calls init_rounded_box_render, since adding an item works without a shader.
 */
#include "renderer/roundBox.h"

#include "renderer/d3d_misc.h"
#include "renderer/d3d_shaders.h"

#include "tests/renderer/distFont_fixture.h"

namespace {

struct BoxCall {
  vec4f rect, radii;
  float edge, shadowX, shadowY, shadowBlur, shadowSpread;
};

// The item a call adds, with its first vertex.
struct BoxItem {
  vec4f rect;
  RoundBoxVertex v[6];
};

BoxItem add_box(const BoxCall& c) {
  RenderBatch b;
  render_rounded_box(b, c.rect, c.radii, 0xff112233, c.edge, c.shadowX, c.shadowY, c.shadowBlur, 0x80445566,
                     c.shadowSpread);
  EXPECT_EQ(b.groups.count, 1);
  const RenderBatchNode* n = b.groups[0].head;
  EXPECT_EQ(b.groups[0].state, &round_box_state);
  // Two triangles as six vertices of 32 bytes each.
  EXPECT_EQ(n->bytes, 192);
  EXPECT_EQ(n->primCount, 2);
  BoxItem item;
  item.rect = n->rect;
  // Copied out because the node belongs to the local batch, which ends with this function.
  memcpy(item.v, item_vertices<RoundBoxVertex>(n), sizeof(item.v));
  return item;
}

TEST(RoundBox, TheQuadCoversTheEdgeAndTheShadow) {
  // The quad is the union of the rectangle grown by the edge and the shadow. The shadow is the
  // rectangle moved by its offset and grown by blur plus spread: in the fourth case its right side
  // is 50 + 10 + 4 + 0 = 64, beyond the edge's 50 + 1 = 51.
  const vec4f r(10, 20, 50, 60), radii(4, 4, 4, 4);
  struct Case {
    const char* what;
    BoxCall call;
    float quad[4];
  } const cases[] = {
      {"edge 0 is drawn as 0.5", {r, radii, 0.0f, 0, 0, 0, -1}, {9.5f, 19.5f, 50.5f, 60.5f}},
      {"a NaN edge as 0.5", {r, radii, NAN, 0, 0, 0, -1}, {9.5f, 19.5f, 50.5f, 60.5f}},
      {"edge 2", {r, radii, 2.0f, 0, 0, 0, -1}, {8, 18, 52, 62}},
      {"a shadow widens it", {r, radii, 1.0f, 10, 10, 4, 0}, {9, 19, 64, 74}},
      {"spread grows the shadow", {r, radii, 1.0f, -10, 0, 0, 3}, {-3, 17, 51, 63}},
      {"no shadow when the spread is negative", {r, radii, 1.0f, 10, 10, 4, -1}, {9, 19, 51, 61}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxItem item = add_box(c.call);
    EXPECT_EQ(item.rect.x, c.quad[0]);
    EXPECT_EQ(item.rect.y, c.quad[1]);
    EXPECT_EQ(item.rect.z, c.quad[2]);
    EXPECT_EQ(item.rect.w, c.quad[3]);
  }
}

TEST(RoundBox, VerticesHoldTheRoundedQuadAndTheBoxFields) {
  // Shadow growth is 1 + 2.5 = 3.5, so the left side is 10.4 - 200 - 3.5 = -193.1. In the packed
  // radii the first value, 255, sits in bits 16 to 23 and the second, 0, in bits 8 to 15.
  BoxItem item = add_box({vec4f(10.4f, 20.6f, 50.4f, 60.6f), vec4f(300, -5, 7.5f, 8.4f), 2.0f, -200, 3, 1, 2.5f});
  // The quad grows to the shadow on the left and below: (-193.1, 18.6)-(52.4, 67.1).
  const int q[4] = {-193, 19, 52, 67};
  const int corners[6][2] = {{q[0], q[1]}, {q[2], q[1]}, {q[2], q[3]}, {q[0], q[1]}, {q[2], q[3]}, {q[0], q[3]}};
  for (int i = 0; i < 6; i++) {
    const RoundBoxVertex& v = item.v[i];
    EXPECT_EQ(v.x, corners[i][0]) << i;
    EXPECT_EQ(v.y, corners[i][1]) << i;
    // rect rounds to (10, 21)-(50, 61).
    EXPECT_EQ(v.cx, 30);
    EXPECT_EQ(v.cy, 41);
    EXPECT_EQ(v.w, 40);
    EXPECT_EQ(v.h, 40);
    // Radii 255 (clamped), 0 (clamped), 8 (half up), 8.
    EXPECT_EQ(v.radii.u, 0x08FF0008u);
    EXPECT_EQ(v.color.u, 0xff112233u);
    EXPECT_EQ(v.color2.u, 0x80445566u);
    // Offsets -200 (clamped to 0) and 3 -> 131, blur 1 -> 129, edge 2.
    EXPECT_EQ(v.shadow.u, 0x02008381u);
    EXPECT_EQ(v.shadowSpread, 2.5f);
  }
}

TEST(RoundBox, IntegerShadowOffsetsDecodeExactly) {
  for (int offset : {-3, -1, 0, 1, 2, 127}) {
    BoxItem item = add_box({vec4f(0, 0, 10, 10), vec4f(0, 0, 0, 0), 1.0f, (float)offset, 0, 0, -1});
    // Bits 16 to 23 hold the x offset plus 128: -3 is stored as 125, and 127 as 255, the largest
    // byte.
    EXPECT_EQ((int)((item.v[0].shadow.u >> 16) & 255) - 128, offset);
  }
}

TEST_F(DistFontTest, RoundedBoxStateHasTheShaderAndLayout) {
  // The state is global, so this holds only while no earlier init has left a shader in it.
  EXPECT_EQ(round_box_state.shader, nullptr);
  quiet(init_rounded_box_render);
  ASSERT_NE(round_box_state.shader, nullptr);
  EXPECT_STREQ(round_box_state.shader->file.c_str(), "roundedBox.sh");
  EXPECT_EQ(round_box_state.decl, get_vertex_decl(round_box_vsd));
  EXPECT_EQ(round_box_state.stride, 32);
  EXPECT_EQ(round_box_state.texture, nullptr);
}

}  // namespace
