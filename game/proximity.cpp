#include "game/proximity.h"

#include <climits>

ProximityBin proximity[PROXIMITY_BIN_COUNT];

namespace {

struct BoxCells {
  alignas(16) int c[4];  // cx0, cz0, cx1, cz1

  // A lane that is NaN or beyond the int range.
  bool anyUnbounded() const { return c[0] == INT_MIN || c[1] == INT_MIN || c[2] == INT_MIN || c[3] == INT_MIN; }
};

// Cells of all four lanes at once: a floor taken by rounding to nearest, so a
// value just below a cell edge (within about 1e-7 of a cell) counts as the
// upper cell. Out-of-range lanes come back as INT_MIN.
BoxCells box_cells(vec4f box, float size, float offset) {
  __m128 v = _mm_div_ps(_mm_add_ps(box.m, _mm_set1_ps(offset)), _mm_set1_ps(size));
  BoxCells cells;
  _mm_store_si128((__m128i*)cells.c, _mm_cvtps_epi32(_mm_sub_ps(v, _mm_set1_ps(0.49999991f))));
  return cells;
}

BoxCells fine_cells(vec4f box) { return box_cells(box, 8.0f, 0.0f); }
BoxCells coarse_cells(vec4f box) { return box_cells(box, 16.0f, 4.0f); }

int fine_bin(unsigned cx, unsigned cz) { return (int)((cz & 31u) * 32u + (cx & 31u)); }
int coarse_bin(unsigned cx, unsigned cz) { return PROXIMITY_COARSE_FIRST + (int)((cz & 15u) * 16u + (cx & 15u)); }

// Removes obj from the bin its number names, when that is a bin at all and
// obj is in it; the last element takes its place.
void take_out_of_bin(GameObj* obj) {
  if ((unsigned)obj->proximityBin >= (unsigned)PROXIMITY_BIN_COUNT) return;
  ProximityBin& bin = proximity[obj->proximityBin];
  for (int i = 0; i < bin.count; i++) {
    if (bin[i] == obj) {
      bin[i] = bin[bin.count - 1];
      bin.remove(bin.count - 1, 1);
      return;
    }
  }
}

// The cells an axis of a query visits: at most two wraps of the level, the
// whole of them when a lane is unbounded, none when the box is inverted.
struct AxisSpan {
  int first;
  int count;
};

AxisSpan axis_span(int c0, int c1, int maxCells) {
  if (c0 == INT_MIN || c1 == INT_MIN) return {0, maxCells};
  long long n = (long long)c1 - c0 + 1;
  return {c0, n <= 0 ? 0 : (n < maxCells ? (int)n : maxCells)};
}

template <class BinOf>
void append_level(DynArray<int>& out, const BoxCells& cells, int wrapCells, BinOf binOf) {
  AxisSpan xs = axis_span(cells.c[0], cells.c[2], 2 * wrapCells);
  AxisSpan zs = axis_span(cells.c[1], cells.c[3], 2 * wrapCells);
  for (int i = 0; i < zs.count; i++) {
    for (int j = 0; j < xs.count; j++) {
      int b = binOf((unsigned)xs.first + (unsigned)j, (unsigned)zs.first + (unsigned)i);
      if (proximity[b].count > 0) out.push(b);
    }
  }
}

}  // namespace

int proximity_bin_index(vec4f box) {
  BoxCells f = fine_cells(box);
  // A box that cannot be placed on the grid is found only through the global bin.
  if (f.anyUnbounded()) return PROXIMITY_GLOBAL_BIN;
  if (f.c[0] == f.c[2] && f.c[1] == f.c[3]) return fine_bin((unsigned)f.c[0], (unsigned)f.c[1]);
  BoxCells c = coarse_cells(box);
  if (c.c[0] == c.c[2] && c.c[1] == c.c[3]) return coarse_bin((unsigned)c.c[0], (unsigned)c.c[1]);
  return PROXIMITY_GLOBAL_BIN;
}

void update_proximity(GameObj* obj, vec4f box) {
  if (!obj) return;
  int b = proximity_bin_index(box);
  if (b == obj->proximityBin) return;
  take_out_of_bin(obj);
  proximity[b].push(obj);
  obj->proximityBin = b;
}

void remove_proximity_object(GameObj* obj) {
  if (!obj || (unsigned)obj->proximityBin >= (unsigned)PROXIMITY_BIN_COUNT) return;
  take_out_of_bin(obj);
  obj->proximityBin = -1;
}

void ProximityQuery::proximityQuery(vec4f box, bool noGlobal) {
  bins.clear();
  // An inverted box holds no point, even when both ends fall in one cell.
  if (!(box.x > box.z) && !(box.y > box.w)) {
    append_level(bins, fine_cells(box), 32, fine_bin);
    append_level(bins, coarse_cells(box), 16, coarse_bin);
  }
  if (!noGlobal && proximity[PROXIMITY_GLOBAL_BIN].count > 0) bins.push(PROXIMITY_GLOBAL_BIN);
  binCursor = 0;
  objCursor = -1;
}
