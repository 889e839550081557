#pragma once
#include "foundation/dynArray.h"
#include "foundation/utils.h"
#include "renderer/renderBatch.h"

struct Shader;
struct Texture;
struct VsdElement;

// Named icons in a distance-field atlas, drawn at any size and rotation.

struct DistIcon {
  char* name;           // owned heap copy; null for an entry a failed load did not reach
  float x, y;           // top-left corner in the atlas, 0..1
  float width, height;  // atlas pixels
  float xoffset;        // left edge this far right of the anchor, atlas pixels
  float yoffset;        // top edge this far above the anchor
};

// 40 bytes: position, colour, packed parameters, atlas coordinates, colour2..5.
struct DistIconVertex {
  float x, y;
  D3dColor color, params;
  float u, v;
  D3dColor color2, color3, color4, color5;
};
static_assert(sizeof(DistIconVertex) == 40);

class DistIcons {
 public:
  int spread = 0;
  float invScaleW = 0.0f;
  float invScaleH = 0.0f;
  Texture* texture = nullptr;
  BaseRenderBatchState* state = nullptr;  // owned; null until loaded after init_dist_icons
  DynArray<DistIcon> icons;

  DistIcons() = default;
  DistIcons(const DistIcons&) = delete;
  DistIcons& operator=(const DistIcons&) = delete;
  ~DistIcons();
  void clear();
  // As DistFont::load, for an icon description.
  bool load(const char* path);
  // Index of the first icon with exactly that name (case-sensitive), or -1.
  int getIconId(const char* name) const;
  // One icon as one item. pos = (anchor x, anchor y, c, s): turned by the
  // matrix with columns (c, s) and (-s, c); size scales atlas pixels to
  // screen pixels. An id out of range, or no state, adds nothing.
  void renderIcon(RenderBatch& batch, vec4f pos, float size, int id, float edge1, float offsetX, float offsetY,
                  float edge2, D3dColor colour, D3dColor colour2, D3dColor colour3, D3dColor colour4, D3dColor colour5,
                  BaseRenderBatchState* state);
};

extern Shader* dist_icon_shader;  // "disticon.sh", by init_dist_icons
extern IDirect3DVertexDeclaration9* dist_icon_decl;
extern const VsdElement dist_icon_vsd[];

// ---- exported to the plug-in ----
extern DistIcons ui_icons;
extern int dot_icon, dot_arrow_icon, portal_icon;  // ids in ui_icons, -1 at start; the plug-in's
void init_dist_icons();                            // before the loads that are to get a batch state
