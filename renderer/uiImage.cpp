/*
 * Draws textured, coloured rectangles through a render batch, as two triangles each. The batch
 * state must be filled in before a rectangle is added with it.
 */
#include "renderer/uiImage.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_shaders.h"
#include "renderer/d3d_vbuf.h"

Shader* ui_image_shader = nullptr;
IDirect3DVertexDeclaration9* ui_image_decl = nullptr;
const VsdElement ui_image_vsd[] = {
    {0, 0, 2, 0, 0},   // FLOAT2 POSITION
    {8, 0, 5, 2, 0},   // D3DCOLOR COLOR0
    {12, 0, 2, 3, 0},  // FLOAT2 TEXCOORD0
    {0, 0xFF, 0, 0, 0},
};

void init_ui_image_render() {
  ui_image_shader = create_shader("uiImage.sh", nullptr);
  ui_image_decl = get_vertex_decl(ui_image_vsd);
}

void init_ui_image_state(StdRenderBatchState& state, Texture* texture, Shader* shader) {
  // The default shader is null until init_ui_image_render has run, so that must come first when no
  // shader is passed. The layout is looked up again and has no such dependency.
  state.shader = shader ? shader : ui_image_shader;
  state.decl = get_vertex_decl(ui_image_vsd);
  state.stride = (int)sizeof(UiImageVertex);
  state.texture = texture;
}

void render_ui_image(RenderBatch& batch, StdRenderBatchState& state, vec4f rect, D3dColor colour, vec4f uv) {
  // 120 bytes are 6 vertices of 20 bytes, forming 2 triangles; change them together with the
  // vertex struct.
  UiImageVertex* out = (UiImageVertex*)batch.add(&state, rect, 120, 2);
  const UiImageVertex a{rect.x, rect.y, colour, uv.x, uv.y}, b{rect.z, rect.y, colour, uv.z, uv.y};
  const UiImageVertex c{rect.z, rect.w, colour, uv.z, uv.w}, d{rect.x, rect.w, colour, uv.x, uv.w};
  const UiImageVertex quad[6] = {a, b, c, a, c, d};
  for (const UiImageVertex& v : quad) *out++ = v;
}
