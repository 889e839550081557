#pragma once
#include "foundation/utils.h"
#include "renderer/renderBatch.h"

struct Shader;
struct Texture;
struct VsdElement;

// Textured rectangles of the plug-in's screens (crosshair, map), each item
// one quad with a colour and a texture-coordinate rectangle.

// 20 bytes: position, colour, texture coordinates.
struct UiImageVertex {
  float x, y;
  D3dColor color;
  float s, t;
};
static_assert(sizeof(UiImageVertex) == 20);

extern Shader* ui_image_shader;  // "uiImage.sh", by init_ui_image_render
extern IDirect3DVertexDeclaration9* ui_image_decl;
extern const VsdElement ui_image_vsd[];

// ---- exported to the plug-in ----
void init_ui_image_render();
// Shader (the default one when null), layout, stride and texture of an
// already constructed state; its class is kept.
void init_ui_image_state(StdRenderBatchState& state, Texture* texture, Shader* shader);
// uv = (s0, t0, s1, t1) at (minX, minY) and (maxX, maxY).
void render_ui_image(RenderBatch& batch, StdRenderBatchState& state, vec4f rect, D3dColor colour, vec4f uv);
