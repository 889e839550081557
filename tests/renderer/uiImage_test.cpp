/*
 * Checks how a UI image gets from a batch state to a draw call. init_ui_image_render must run
 * first, because it creates the shader and declaration that init_ui_image_state puts into a state.
 * render_ui_image then adds six vertices to a batch, and rendering the batch must give one draw.
 */
#include "renderer/uiImage.h"

#include "renderer/d3d_shaders.h"
#include "renderer/texture.h"
#include "tests/renderer/distFont_fixture.h"

namespace {

TEST_F(DistFontTest, UiImageStatesTakeTheDefaultShaderOrTheGivenOne) {
  quiet(init_ui_image_render);
  ASSERT_NE(ui_image_shader, nullptr);
  EXPECT_STREQ(ui_image_shader->file.c_str(), "uiImage.sh");
  Texture* t = create_managed_texture(4, 4);
  StdRenderBatchState s;
  init_ui_image_state(s, t, nullptr);
  EXPECT_EQ(s.shader, ui_image_shader);
  EXPECT_EQ(s.decl, ui_image_decl);
  // Four floats and a 4-byte colour make 20 bytes.
  EXPECT_EQ(s.stride, 20);
  EXPECT_EQ(s.texture, t);
  Shader other;
  init_ui_image_state(crosshair_state, nullptr, &other);
  EXPECT_EQ(crosshair_state.shader, &other);
  EXPECT_EQ(crosshair_state.texture, nullptr);
  // This state is a global and points at the local shader, so it is reset before that shader goes
  // out of scope.
  crosshair_state.reset();
  destroy_texture(t);
}

TEST_F(DistFontTest, UiImagesAreOneTexturedQuad) {
  quiet(init_ui_image_render);
  StdRenderBatchState s;
  init_ui_image_state(s, nullptr, nullptr);
  RenderBatch b;
  // The rectangle holds two corners, not a size: x runs from 10 to 30 and y from 20 to 60.
  render_ui_image(b, s, vec4f(10, 20, 30, 60), 0xff804020, vec4f(0.25f, 0.5f, 0.75f, 1.0f));
  ASSERT_EQ(b.groups.count, 1);
  const RenderBatchNode* n = b.groups[0].head;
  EXPECT_EQ(b.groups[0].state, &s);
  EXPECT_EQ(n->bytes, 120);
  EXPECT_EQ(n->primCount, 2);
  EXPECT_EQ(n->rect.z, 30.0f);
  const UiImageVertex* v = item_vertices<UiImageVertex>(n);
  // Two triangles that share the diagonal from (10, 20) to (30, 60).
  const float expected[6][4] = {{10, 20, 0.25f, 0.5f}, {30, 20, 0.75f, 0.5f}, {30, 60, 0.75f, 1.0f},
                                {10, 20, 0.25f, 0.5f}, {30, 60, 0.75f, 1.0f}, {10, 60, 0.25f, 1.0f}};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(v[i].x, expected[i][0]) << i;
    EXPECT_EQ(v[i].y, expected[i][1]) << i;
    EXPECT_EQ(v[i].s, expected[i][2]) << i;
    EXPECT_EQ(v[i].t, expected[i][3]) << i;
    EXPECT_EQ(v[i].color.u, 0xff804020u) << i;
  }
  record();
  b.render();
  ASSERT_EQ(dx9::null_draws().size(), 1u);
  EXPECT_EQ(dx9::null_draws()[0].vs, ui_image_shader->vs);
  EXPECT_EQ(dx9::null_draws()[0].vertices.size(), 120u);
}

}  // namespace
