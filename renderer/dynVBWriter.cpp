/*
 * Streams vertices through a locked buffer in runs. begin locks it and stores the draw function,
 * callers write at cur and raise count, and flush unlocks, draws and, unless final, locks again
 * for the same run. startPtr doubles as the mark of an open run, so runs cannot nest.
 */
#include "renderer/dynVBWriter.h"
#include "foundation/debug.h"

DynVBWriter common_vb_writer;

// The assertion lines are fixed: log readers match them.
void DynVBWriter::create(int bytes) {
  ASSERT_AT(40, !startPtr);
  destroy_vb(vb);
  vb = nullptr;
  size = bytes;
  vb = create_vb(bytes, 0);
  if (!vb) fatal("can't create dynamic VB of size %d", bytes);
  startPtr = cur = nullptr;
  count = 0;
  renderFunc = nullptr;
}

void DynVBWriter::destroy() {
  ASSERT_AT(40, !startPtr);
  destroy_vb(vb);
  vb = nullptr;
}

void DynVBWriter::begin(DynVBRenderFunc func, int arg) {
  ASSERT_AT(47, !startPtr);
  ASSERT_AT(48, vb);
  startPtr = (unsigned char*)lock_vb(vb, 0, 0);
  ASSERT_AT(51, startPtr);
  cur = startPtr;
  count = 0;
  renderFunc = func;
  renderArg = arg;
}

void DynVBWriter::flush(bool final) {
  // A final flush outside a run does nothing; a non-final one with nothing counted keeps the lock
  // and cur as they are.
  if ((!final && count <= 0) || (final && !startPtr)) return;
  ASSERT_AT(67, startPtr && renderFunc);
  unlock_vb(vb);
  cur = startPtr = nullptr;
  if (count > 0) renderFunc(count, renderArg);
  count = 0;
  if (final) {
    renderFunc = nullptr;
    return;
  }
  startPtr = (unsigned char*)lock_vb(vb, 0, 0);
  ASSERT_AT(78, startPtr);
  cur = startPtr;
}

void dynvb_draw_prims(int count, int renderArg) { draw_prim((D3DPRIMITIVETYPE)renderArg, 0, count); }

void dynvb_draw_instanced(int count, int renderArg) {
  // Unsigned, so meshes of 32,768 vertices or more keep their count.
  unsigned packed = (unsigned)renderArg;
  set_instancing(count);
  // For 24 vertices and 12 triangles per instance, renderArg is (24 << 16) | 12.
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, (int)(packed >> 16), 0, (int)(packed & 0xFFFF));
}
