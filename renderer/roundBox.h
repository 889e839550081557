#pragma once
#include <cstdint>
#include "foundation/utils.h"
#include "renderer/renderBatch.h"

struct VsdElement;

// Panels and buttons with per-corner radii, a soft edge and an optional
// offset shadow, shaped by "roundedBox.sh" from per-vertex fields.

// 32 bytes: the drawn quad's corner, the box's centre and size, packed radii,
// colours, packed shadow and edge, shadow spread.
struct RoundBoxVertex {
  int16_t x, y;
  int16_t cx, cy, w, h;
  D3dColor radii;
  D3dColor color, color2;
  D3dColor shadow;  // red, green: offset + 127.5; blue: blur + 127.5; alpha: edge
  float shadowSpread;
};
static_assert(sizeof(RoundBoxVertex) == 32);

extern StdRenderBatchState round_box_state;  // zero until init_rounded_box_render
extern const VsdElement round_box_vsd[];

// ---- exported to the plug-in ----
void init_rounded_box_render();
// rect in the caller's pixels; radii per corner (0..255); edge at least 0.5;
// shadowSpread < 0: no shadow.
void render_rounded_box(RenderBatch& batch, vec4f rect, vec4f radii, D3dColor colour, float edge, float shadowX,
                        float shadowY, float shadowBlur, D3dColor colour2, float shadowSpread);
