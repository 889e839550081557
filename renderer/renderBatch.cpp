/*
 * Queues 2-D items with their vertices in one accumulating allocator and draws them later through
 * the shared vertex writer. Adding an item moves it back into an earlier group of the same state
 * when nothing it overlaps lies between, which saves state changes without altering the picture.
 * Rendering lets each group's state bind itself and start the writer, copies the item bytes, then
 * has the state flush them. The groups point into the allocator's memory, so both are emptied
 * together.
 */
#include "renderer/renderBatch.h"
#include "foundation/debug.h"
#include "foundation/window.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_shaders.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/dynVBWriter.h"
#include "renderer/texture.h"

RenderBatch gui_batch;
StdRenderBatchState crosshair_state;
StdRenderBatchState map_state;

// The vertex bytes start right after the header, 16-byte aligned like it.
static const int NODE_HEADER = (int)((sizeof(RenderBatchNode) + 15) & ~(size_t)15);

static unsigned char* node_vertices(RenderBatchNode* n) { return (unsigned char*)n + NODE_HEADER; }

// The new rectangle r against g: touching at r's minimum edge counts,
// touching at its maximum edge does not.
static bool overlaps(vec4f r, vec4f g) { return r.x <= g.z && r.y <= g.w && r.z > g.x && r.w > g.y; }

void* RenderBatch::add(BaseRenderBatchState* state, vec4f rect, int bytes, int primCount) {
  RenderBatchNode* ne = (RenderBatchNode*)alloc(NODE_HEADER + bytes, 4);
  ASSERT_AT(24, ne);
  ne->rect = rect;
  ne->bytes = bytes;
  ne->primCount = primCount;
  ne->next = nullptr;

  // Join the latest group of this state that can be reached without moving
  // past an item of another state that the new one really overlaps.
  for (int i = groups.count - 1; i >= 0; i--) {
    RenderBatchGroup& g = groups[i];
    // With groups A (x 0 to 10) and B (x 20 to 30) in the same rows, a new A item at 12 to 18
    // passes B and joins A; one at 15 to 25 hits B and opens a third group.
    if (g.state == state) {
      g.bounds =
          vec4f(min(g.bounds.x, rect.x), min(g.bounds.y, rect.y), max(g.bounds.z, rect.z), max(g.bounds.w, rect.w));
      g.tail->next = ne;
      g.tail = ne;
      return node_vertices(ne);
    }
    // The union can cover gaps between items, so a hit on it only leads to the test of each item.
    if (!overlaps(rect, g.bounds)) continue;
    bool blocked = false;
    for (RenderBatchNode* n = g.head; n && !blocked; n = n->next) blocked = overlaps(rect, n->rect);
    if (blocked) break;
  }
  groups.push(RenderBatchGroup{rect, state, ne, ne});
  return node_vertices(ne);
}

void RenderBatch::render() {
  DynVBWriter& w = common_vb_writer;
  BaseRenderBatchState* prev = nullptr;
  for (RenderBatchGroup& g : groups) {
    g.state->apply(prev);
    for (RenderBatchNode* n = g.head; n; n = n->next) {
      // Items are copied whole: a full buffer is flushed in mid-group, and the second test catches
      // an item that still has no room.
      if (w.size < (int)(w.cur - w.startPtr) + n->bytes) {
        w.flush(false);
        if (w.size < (int)(w.cur - w.startPtr) + n->bytes) fatal("batch vertex buffer is not large enough");
      }
      memcpy(w.cur, node_vertices(n), (size_t)n->bytes);
      w.cur += n->bytes;
      w.count += n->primCount;
    }
    g.state->end();
    prev = g.state;
  }
}

RenderBatch::RenderBatch(unsigned blockSize) : AccumAlloc((int)blockSize, 0) {}

RenderBatch::~RenderBatch() {
  groups.free();
  freeAll();
}

void RenderBatch::clear() {
  groups.clear();
  reset();
}

// ---- states ----

void BaseRenderBatchState::reset() {
  shader = nullptr;
  decl = nullptr;
  texture = nullptr;
}

void BaseRenderBatchState::apply(BaseRenderBatchState* prev) {
  if (!prev || prev->shader != shader) set_shader(shader);
  if (!prev || prev->decl != decl) set_vertex_decl(decl);
  if (!prev || prev->texture != texture) set_texture(0, texture);
}

void BaseRenderBatchState::end() { common_vb_writer.flush(true); }

void StdRenderBatchState::apply(BaseRenderBatchState* prev) {
  BaseRenderBatchState::apply(prev);
  // Done for each group, whatever prev was, because the base class compares only shader,
  // declaration and texture.
  set_vb(0, common_vb_writer.vb, 0, stride);
  set_top_down_2d_states();
  common_vb_writer.begin(dynvb_draw_prims, D3DPT_TRIANGLELIST);
}

void set_top_down_2d_states() {
  float wd = (float)d3d_wd, ht = (float)d3d_ht;
  // Scale, then offset: at 800 pixels wide one pixel is 0.0025 of clip space, and the y scale is
  // negative because clip space grows upwards.
  const float c16[4] = {2.0f / wd, -2.0f / ht, -1.0f - 0.5f / wd, 1.0f + 0.5f / ht};
  set_vs_const(16, c16, 1);
  set_cull_mode(0);
  set_zenable(false);
  set_zwrite(false);
  set_blend_prealpha();
  set_atest(0);
  set_texture_address(0, 0, 0, 0);
  set_texture_filter(0, true);
}
