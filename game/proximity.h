#pragma once
#include "foundation/dynArray.h"
#include "foundation/utils.h"
#include "game/baseObject.h"

// The spatial hash through which game objects find their neighbours. Each
// object that takes part is filed in exactly one bin chosen from its box in
// the xz-plane; a query lists the bins a box may touch. Both levels wrap with
// the 256-unit world, so cells 256 units apart share a bin.
//
// Boxes are vec4f (x0, z0, x1, z1): minimum x, minimum z, maximum x, maximum z.

enum : int {
  PROXIMITY_FINE_BINS = 1024,     // 32 x 32 cells of 8 units: (cz & 31) * 32 + (cx & 31)
  PROXIMITY_COARSE_FIRST = 1024,  // 16 x 16 cells of 16 units, edges at 16k - 4
  PROXIMITY_GLOBAL_BIN = 1280,    // boxes that fit no single cell
  PROXIMITY_BIN_COUNT = 1281,
};

using ProximityBin = DynArray<GameObj*>;

// Kept in the host so the filing survives a plug-in swap.
extern ProximityBin proximity[PROXIMITY_BIN_COUNT];

// The bin of a box: its fine cell if it fits one, else its coarse cell if it
// fits one, else the global bin.
int proximity_bin_index(vec4f box);

// Files obj in the bin of box (nothing happens while the bin stays the same).
void update_proximity(GameObj* obj, vec4f box);
// Takes obj out of its bin; its bin number becomes -1.
void remove_proximity_object(GameObj* obj);

struct ProximityQuery {
  DynArray<int> bins;  // non-empty bins: fine (z rows, x within a row), coarse, then global
  int binCursor = 0;
  int objCursor = -1;

  // Lists the bins box may touch; a box wider than the world lists bins more
  // than once, up to two wraps per axis. The cursors are reset for the
  // caller's own walk over the listed bins.
  void proximityQuery(vec4f box, bool noGlobal);
};
