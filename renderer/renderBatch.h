#pragma once
#include "foundation/accumAlloc.h"
#include "foundation/dynArray.h"
#include "foundation/utils.h"
#include "platform/dx9/d3d9.h"

struct Shader;
struct Texture;

// How a batch's items are drawn. Groups are compared by state identity; a
// state must outlive every render of a batch that holds its items.
class BaseRenderBatchState {
 public:
  Shader* shader = nullptr;
  IDirect3DVertexDeclaration9* decl = nullptr;
  int stride = 0;
  Texture* texture = nullptr;  // stage 0, may be null

  constexpr BaseRenderBatchState() = default;
  constexpr BaseRenderBatchState(Shader* s, IDirect3DVertexDeclaration9* d, int vertexStride, Texture* t)
      : shader(s), decl(d), stride(vertexStride), texture(t) {}
  virtual ~BaseRenderBatchState() = default;

  // Shader, declaration and texture become null; the stride stays.
  virtual void reset();
  // Before a group's items are copied: binds what differs from prev (may be null).
  virtual void apply(BaseRenderBatchState* prev);
  // After them: draws what is left in the writer.
  virtual void end();
};

// Binds stream 0 to the common writer and starts its triangle-list run. Also
// sets the whole 2-D state its items need (see set_top_down_2d_states), so a
// group after a bitmap-font group draws right.
class StdRenderBatchState : public BaseRenderBatchState {
 public:
  using BaseRenderBatchState::BaseRenderBatchState;
  void apply(BaseRenderBatchState* prev) override;
};

// The state of distance-field text and icons.
class DistFontBatchState : public StdRenderBatchState {
 public:
  using StdRenderBatchState::StdRenderBatchState;
};

// The bitmap font's one state: its own transform, filtering and blending in
// apply, restored in end.
class FontBatchState : public StdRenderBatchState {
 public:
  using StdRenderBatchState::StdRenderBatchState;
  void apply(BaseRenderBatchState* prev) override;
  void end() override;
};

// Pixel coordinates with the origin at the top-left corner and y down (c16),
// premultiplied-alpha blending, no culling, depth or alpha test, wrapping
// linear sampling on stage 0: what distance-field text, icons, rounded boxes
// and UI images are drawn with.
void set_top_down_2d_states();

// One item, followed in the same allocation by its vertex bytes.
struct RenderBatchNode {
  vec4f rect;  // minX, minY, maxX, maxY
  int bytes;
  int primCount;
  RenderBatchNode* next;
};

struct RenderBatchGroup {
  vec4f bounds;  // union of its items' rectangles
  BaseRenderBatchState* state;
  RenderBatchNode* head;
  RenderBatchNode* tail;
};

// 2-D items in painter's order, grouped by state where no overlap forbids it.
class RenderBatch : public AccumAlloc {
 public:
  DynArray<RenderBatchGroup> groups;

  explicit RenderBatch(unsigned blockSize = 0x8000);
  ~RenderBatch();

  // Room for `bytes` bytes of vertex data (primCount primitives in the
  // state's layout), 16-byte aligned, to be written before the batch is rendered.
  void* add(BaseRenderBatchState* state, vec4f rect, int bytes, int primCount);
  // Draws every group in order through common_vb_writer; the batch is unchanged.
  void render();
  // Forgets every item and keeps the memory.
  void clear();
};

extern RenderBatch gui_batch;                // exported: filled, rendered and cleared by the plug-in's screens
extern StdRenderBatchState crosshair_state;  // exported: filled by the plug-in
extern StdRenderBatchState map_state;        // exported: the world-map image, filled by the plug-in
