#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "world/heightmapData.h"

// Water is a depth per cell and a flow per cell face (flowX on the face toward
// x + 1, flowZ toward z + 1). A step first advects, accelerates and blocks the
// flows and moves the foam, reading only the snapshot of the start of the step
// (left in tmpw), so every cell is computed on its own and the order of cells
// cannot change a bit. Then each cell with water sends part of it to its
// neighbours in proportion to its outgoing flows. That pass is a scatter whose
// rounding depends on the visit order, so it always adds rows z outer, cells x
// inner.
//
// Both passes work on four cells of a row at a time, from rows of the snapshot
// split into planes as they are first read; reading a row also copies it to
// tmpw, before the step writes it. Every lane does exactly the float
// operations of the one-cell rule, in its order, so the result is the same
// bits as a cell-by-cell step.

namespace HeightmapData {

namespace {

struct StepFactors {
  __m128 dt;
  __m128 damp;      // kept share of the advected flow
  __m128 pressure;  // flow gained per unit of surface difference
  __m128 keep;      // kept share of the foam
  __m128 outflow;   // water moved per unit of flow

  explicit StepFactors(float t) {
    dt = _mm_set1_ps(t);
    damp = _mm_set1_ps(max(0.0f, 1.0f - 0.03f * t));
    pressure = _mm_set1_ps(10.0f * t);
    keep = _mm_set1_ps(max(0.0f, 1.0f - 5.0f * t));
    outflow = _mm_set1_ps(4.0f * t);
  }
};

// ---- four-lane helpers -----------------------------------------------------

inline __m128 v_neg4(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }
inline __m128 v_clear_where(__m128 mask, __m128 v) { return _mm_andnot_ps(mask, v); }

// Four records as four component vectors, and back.
struct Records4 {
  __m128 depth, flowX, flowZ, foam;
};

inline Records4 transpose(__m128 r0, __m128 r1, __m128 r2, __m128 r3) {
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  return Records4{r0, r1, r2, r3};
}

inline void store_records(Water* out, Records4 c) {
  _MM_TRANSPOSE4_PS(c.depth, c.flowX, c.flowZ, c.foam);
  _mm_store_ps(&out[0].depth, c.depth);
  _mm_store_ps(&out[1].depth, c.flowX);
  _mm_store_ps(&out[2].depth, c.flowZ);
  _mm_store_ps(&out[3].depth, c.foam);
}

inline __m128 load_record(const Water& w) { return _mm_load_ps(&w.depth); }

// ---- one row of the snapshot, by component ---------------------------------

// A row of the snapshot and the heights split into component planes, padded
// with the wrapped cells x = -1 and x = 256, so that the neighbours of four
// cells are plain loads.
constexpr int PAD = 4;  // plane index of x = 0, kept 16-byte aligned

struct RowPlanes {
  int row = -1;
  alignas(16) float depth[PAD + HMAP_SIZE + 4];
  alignas(16) float flowX[PAD + HMAP_SIZE + 4];
  alignas(16) float flowZ[PAD + HMAP_SIZE + 4];
  alignas(16) float foam[PAD + HMAP_SIZE + 4];
  alignas(16) float ground[PAD + HMAP_SIZE + 4];
  alignas(16) float surface[PAD + HMAP_SIZE + 4];  // ground plus depth
  bool calm;                                       // every flow below calm_flow in size

  void build(int z);
};

// The snapshot's flows of one direction with its foam, a (flow, foam) pair
// per cell, so that one load gives both of two neighbouring cells.
struct SampleRow {
  alignas(16) float flowXFoam[2 * (PAD + HMAP_SIZE + 4)];
  alignas(16) float flowZFoam[2 * (PAD + HMAP_SIZE + 4)];
};

// Row z is in slot z & 3 beside its planes, and slot 4 repeats slot 0: the
// next row after any row's slot is in the next slot.
SampleRow sample_rows[5];
constexpr int SAMPLE_ROW_BYTES = sizeof(SampleRow);
constexpr int PAIR_BYTES = 2 * sizeof(float);

// The snapshot is copied row by row as the rows are first read, before the
// step writes them: a row not yet copied is still the start of the step in
// water.
bool copied[HMAP_SIZE];

// A flow below this in size moves a back-traced point by less than half a
// cell, so every point traced back in a row whose own and neighbour rows'
// flows are all below it lies next to its cell. Set for each step; not NaN.
float calm_flow;

inline const Water* snapshot_row(int z) { return copied[z] ? tmpw[z] : water[z]; }

void RowPlanes::build(int z) {
  row = z;
  const Water* src = snapshot_row(z);
  Water* copy = tmpw[z];
  SampleRow& sample = sample_rows[z & 3];
  const float* h = hmap + z * HMAP_SIZE;
  const __m128 limit = _mm_set1_ps(calm_flow), magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  __m128 calmLanes = _mm_castsi128_ps(_mm_set1_epi32(-1));
  for (int x = 0; x < HMAP_SIZE; x += 4) {
    const __m128 r0 = load_record(src[x]), r1 = load_record(src[x + 1]), r2 = load_record(src[x + 2]),
                 r3 = load_record(src[x + 3]);
    _mm_store_ps(&copy[x].depth, r0);
    _mm_store_ps(&copy[x + 1].depth, r1);
    _mm_store_ps(&copy[x + 2].depth, r2);
    _mm_store_ps(&copy[x + 3].depth, r3);
    float* const pairsX = sample.flowXFoam + 2 * (PAD + x);
    float* const pairsZ = sample.flowZFoam + 2 * (PAD + x);
    _mm_store_ps(pairsX, _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 1, 3, 1)));
    _mm_store_ps(pairsX + 4, _mm_shuffle_ps(r2, r3, _MM_SHUFFLE(3, 1, 3, 1)));
    _mm_store_ps(pairsZ, _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 2, 3, 2)));
    _mm_store_ps(pairsZ + 4, _mm_shuffle_ps(r2, r3, _MM_SHUFFLE(3, 2, 3, 2)));
    Records4 c = transpose(r0, r1, r2, r3);
    // NaN compares false, so it is never calm.
    calmLanes = _mm_and_ps(calmLanes, _mm_cmplt_ps(_mm_and_ps(c.flowX, magnitude), limit));
    calmLanes = _mm_and_ps(calmLanes, _mm_cmplt_ps(_mm_and_ps(c.flowZ, magnitude), limit));
    _mm_store_ps(depth + PAD + x, c.depth);
    _mm_store_ps(flowX + PAD + x, c.flowX);
    _mm_store_ps(flowZ + PAD + x, c.flowZ);
    _mm_store_ps(foam + PAD + x, c.foam);
    const __m128 g = _mm_load_ps(h + x);
    _mm_store_ps(ground + PAD + x, g);
    _mm_store_ps(surface + PAD + x, _mm_add_ps(g, c.depth));
  }
  for (float* plane : {depth, flowX, flowZ, foam, ground, surface}) {
    plane[PAD - 1] = plane[PAD + HMAP_SIZE - 1];
    plane[PAD + HMAP_SIZE] = plane[PAD];
  }
  copied[z] = true;
  calm = _mm_movemask_ps(calmLanes) == 15;

  for (float* pairs : {sample.flowXFoam, sample.flowZFoam}) {
    for (int i = 0; i < 2; i++) {
      pairs[2 * (PAD - 1) + i] = pairs[2 * (PAD + HMAP_SIZE - 1) + i];
      pairs[2 * (PAD + HMAP_SIZE) + i] = pairs[2 * PAD + i];
    }
  }
  if ((z & 3) == 0) sample_rows[4] = sample;
}

// Rows z - 1, z and z + 1 always fall in different slots of four.
RowPlanes row_cache[4];

const RowPlanes& planes(int z) {
  z &= HMAP_MASK;
  RowPlanes& p = row_cache[z & 3];
  if (p.row != z) p.build(z);
  return p;
}

// Planes are 16-byte aligned at every fourth cell; an aligned load can be
// folded into the operation that uses it.
inline __m128 at(const float* plane, int x, int dx) {
  const float* p = plane + PAD + x + dx;
  return dx % 4 == 0 ? _mm_load_ps(p) : _mm_loadu_ps(p);
}

// ---- flows and foam --------------------------------------------------------

// The values at the four corners of the squares of four lanes: (i0, k0),
// (i0 + 1, k0), (i0, k0 + 1), (i0 + 1, k0 + 1).
struct Corners {
  __m128 c00, c10, c01, c11;

  __m128 bilinear(__m128 fx, __m128 fz) const { return v_lerp(v_lerp(c00, c10, fx), v_lerp(c01, c11, fx), fz); }
};

inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

// The samples of lanes traced back beyond the squares next to their cells,
// one lane at a time from the snapshot rows.
template <bool FlowZ>
[[gnu::noinline]] void sample_far(__m128 bx, __m128 bz, __m128& flow, __m128& foam) {
  alignas(16) float xs[4], zs[4], flows[4], foams[4];
  _mm_store_ps(xs, bx);
  _mm_store_ps(zs, bz);
  for (int lane = 0; lane < 4; lane++) {
    const int i0 = floor_to_int(xs[lane]), k0 = floor_to_int(zs[lane]);
    const float fx = xs[lane] - (float)i0, fz = zs[lane] - (float)k0;
    const Water* low = snapshot_row(k0 & HMAP_MASK);
    const Water* high = snapshot_row((k0 + 1) & HMAP_MASK);
    const Water &c00 = low[i0 & HMAP_MASK], &c10 = low[(i0 + 1) & HMAP_MASK];
    const Water &c01 = high[i0 & HMAP_MASK], &c11 = high[(i0 + 1) & HMAP_MASK];
    auto sample = [&](float Water::*field) {
      return lerp(lerp(c00.*field, c10.*field, fx), lerp(c01.*field, c11.*field, fx), fz);
    };
    flows[lane] = sample(FlowZ ? &Water::flowZ : &Water::flowX);
    foams[lane] = sample(&Water::foam);
  }
  flow = _mm_load_ps(flows);
  foam = _mm_load_ps(foams);
}

// Where the lanes of row z find the corners of their squares: the sample rows
// z - 1 and z, whose pairs of cell x - 1 lie at or after those of the first
// slot of the two.
struct SampleWindow {
  const SampleRow* rows;  // the first slot
  __m128i lanes;          // the lanes' offsets from the pair of x - 1 to their own in row z
  __m128i north;          // from row z to row z - 1
  __m128 zs[3];           // z less one, as it is and plus one

  explicit SampleWindow(int z) {
    const int northSlot = (z - 1) & 3, slot = z & 3, firstSlot = northSlot < slot ? northSlot : slot;
    rows = &sample_rows[firstSlot];
    lanes = _mm_add_epi32(_mm_setr_epi32(1 * PAIR_BYTES, 2 * PAIR_BYTES, 3 * PAIR_BYTES, 4 * PAIR_BYTES),
                          _mm_set1_epi32((slot - firstSlot) * SAMPLE_ROW_BYTES));
    north = _mm_set1_epi32((northSlot - slot) * SAMPLE_ROW_BYTES);
    zs[1] = _mm_set1_ps((float)z);
    zs[0] = _mm_sub_ps(zs[1], _mm_set1_ps(1.0f));
    zs[2] = _mm_add_ps(zs[1], _mm_set1_ps(1.0f));
  }
};

// Bilinear samples of one flow component of the snapshot and of its foam at
// (bx, bz) for the four cells from x, whose x less one, as it is and plus one
// are xs; grid node (i, k) holds the value of cell (i, k). A point within one
// cell of its own cell lies in one of the four squares at the cell, starting
// at x - 1 or x and z - 1 or z, found by comparing with the cell. Each lane
// loads its square's corners as two (flow, foam) pairs. Points farther away
// are rare and sampled on their own; Calm rows have none.
template <bool FlowZ, bool Calm>
inline void sample_snapshot(__m128 bx, __m128 bz, const SampleWindow& window, int x, const __m128 xs[3], __m128& flow,
                            __m128& foam) {
  const __m128* zs = window.zs;
  if (!Calm) {
    const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(bx, xs[0]), _mm_cmplt_ps(bx, xs[2])),
                                     _mm_and_ps(_mm_cmpge_ps(bz, zs[0]), _mm_cmplt_ps(bz, zs[2])));
    if (_mm_movemask_ps(inside) != 15) {
      sample_far<FlowZ>(bx, bz, flow, foam);
      return;
    }
  }
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 westLanes = _mm_cmplt_ps(bx, xs[1]), northLanes = _mm_cmplt_ps(bz, zs[1]);
  const __m128 fx = _mm_sub_ps(bx, _mm_sub_ps(xs[1], _mm_and_ps(westLanes, one)));
  const __m128 fz = _mm_sub_ps(bz, _mm_sub_ps(zs[1], _mm_and_ps(northLanes, one)));

  // Byte offsets of the lanes' pairs, taken out two at a time.
  const __m128i west = _mm_and_si128(_mm_castps_si128(westLanes), _mm_set1_epi32(-PAIR_BYTES));
  __m128i offsets = _mm_add_epi32(window.lanes, west);
  offsets = _mm_add_epi32(offsets, _mm_and_si128(_mm_castps_si128(northLanes), window.north));
  const uint64_t first = (uint64_t)_mm_cvtsi128_si64(offsets);
  const uint64_t second = (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(offsets, offsets));
  const float* pairs = (FlowZ ? window.rows->flowZFoam : window.rows->flowXFoam) + 2 * (PAD + x - 1);
  const char* from = (const char*)pairs;
  const char* const low[4] = {from + (uint32_t)first, from + (first >> 32), from + (uint32_t)second,
                              from + (second >> 32)};
  // The lanes' (flow, foam) pairs of a row of their squares, as the flow's
  // and the foam's values at the square's west and east corners.
  auto corners = [&low](int row, __m128& flowWest, __m128& flowEast, __m128& foamWest, __m128& foamEast) {
    __m128 p0 = _mm_loadu_ps((const float*)(low[0] + row)), p1 = _mm_loadu_ps((const float*)(low[1] + row));
    __m128 p2 = _mm_loadu_ps((const float*)(low[2] + row)), p3 = _mm_loadu_ps((const float*)(low[3] + row));
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    flowWest = p0, foamWest = p1, flowEast = p2, foamEast = p3;
  };
  Corners f, fm;
  corners(0, f.c00, f.c10, fm.c00, fm.c10);
  corners(SAMPLE_ROW_BYTES, f.c01, f.c11, fm.c01, fm.c11);
  flow = f.bilinear(fx, fz);
  foam = fm.bilinear(fx, fz);
}

// Water leaves a cell only when it holds some and its surface stands above the
// other cell's ground; the test is made on the side the flow comes from.
inline __m128 face_blocked(__m128 flow, __m128 fromDepth, __m128 fromSurface, __m128 toGround, __m128 toDepth,
                           __m128 toSurface, __m128 fromGround) {
  const __m128 zero = _mm_setzero_ps();
  __m128 forward = _mm_and_ps(_mm_cmpge_ps(flow, zero),
                              _mm_cmple_ps(_mm_min_ps(fromDepth, _mm_sub_ps(fromSurface, toGround)), zero));
  __m128 backward =
      _mm_and_ps(_mm_cmplt_ps(flow, zero), _mm_cmple_ps(_mm_min_ps(toDepth, _mm_sub_ps(toSurface, fromGround)), zero));
  return _mm_or_ps(forward, backward);
}

// The new flows and foam of a row, kept by component until the row's depths
// are final and its records are written. Rows 0 and 255 stay to the end.
struct NewRow {
  alignas(16) float flowX[PAD + HMAP_SIZE + 4];
  alignas(16) float flowZ[PAD + HMAP_SIZE + 4];
  alignas(16) float foam[PAD + HMAP_SIZE + 4];
};
NewRow new_rows[6];

NewRow& new_row(int z) {
  z &= HMAP_MASK;
  return new_rows[z == HMAP_SIZE - 1 ? 4 : z == 0 ? 5 : z & 3];
}

// Every cell's depth while the outflow adds and takes water.
alignas(16) float depth_next[HMAP_CELLS];

inline float* depth_row(int z) { return depth_next + (z & HMAP_MASK) * HMAP_SIZE; }

// What the +x faces of a row leave for its foam.
struct FaceXFoam {
  alignas(16) float sample[HMAP_SIZE];    // the foam at the back-traced point
  alignas(16) float pressure[HMAP_SIZE];  // the foam the surface difference makes
  alignas(16) float blocked[HMAP_SIZE];   // 1 where the face is blocked
};
FaceXFoam face_x_foam;

// Four cells of a row as both faces read them.
struct Cells4 {
  __m128 xs[3];  // x less one, as it is and plus one
  __m128 depth, ground, surface, flowX, flowZ;

  Cells4(const RowPlanes& row, int x, __m128 lanesX) {
    xs[0] = _mm_sub_ps(lanesX, _mm_set1_ps(1.0f));
    xs[1] = lanesX;
    xs[2] = _mm_add_ps(lanesX, _mm_set1_ps(1.0f));
    depth = at(row.depth, x, 0);
    ground = at(row.ground, x, 0);
    surface = at(row.surface, x, 0);
    flowX = at(row.flowX, x, 0);
    flowZ = at(row.flowZ, x, 0);
  }
};

// The new flows and foam of row z; the +x faces first, then the +z faces and
// the foam, so that each loop keeps its values in registers.
template <bool Calm>
void update_flows_and_foam(const StepFactors& k, int z, const RowPlanes& n, const RowPlanes& c, const RowPlanes& s) {
  NewRow& out = new_row(z);
  float* depths = depth_row(z);
  FaceXFoam& faceX = face_x_foam;
  const SampleWindow window(z);
  const __m128 one = _mm_set1_ps(1.0f), quarter = _mm_set1_ps(0.25f), foamPerPressure = _mm_set1_ps(3.2f);
  const __m128 firstLanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), four = _mm_set1_ps(4.0f);

  // The face toward +x, traced back along the flow around it.
  __m128 lanesX = firstLanes;
  for (int x = 0; x < HMAP_SIZE; x += 4, lanesX = _mm_add_ps(lanesX, four)) {
    const Cells4 cell(c, x, lanesX);
    const __m128 de = at(c.depth, x, 1), he = at(c.ground, x, 1), se = at(c.surface, x, 1);
    const __m128 pa = _mm_mul_ps(_mm_sub_ps(cell.surface, se), k.pressure);
    __m128 zFlows =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(at(n.flowZ, x, 0), cell.flowZ), at(n.flowZ, x, 1)), at(c.flowZ, x, 1));
    __m128 ub, fa;
    sample_snapshot<false, Calm>(_mm_sub_ps(cell.xs[1], _mm_mul_ps(cell.flowX, k.dt)),
                                 _mm_sub_ps(window.zs[1], _mm_mul_ps(_mm_mul_ps(quarter, zFlows), k.dt)), window, x,
                                 cell.xs, ub, fa);
    __m128 newU = _mm_add_ps(_mm_mul_ps(ub, k.damp), pa);
    const __m128 blocked = face_blocked(newU, cell.depth, cell.surface, he, de, se, cell.ground);
    _mm_store_ps(out.flowX + PAD + x, v_clear_where(blocked, newU));
    _mm_store_ps(faceX.sample + x, fa);
    _mm_store_ps(faceX.pressure + x, _mm_mul_ps(foamPerPressure, _mm_mul_ps(pa, pa)));
    _mm_store_ps(faceX.blocked + x, _mm_and_ps(blocked, one));
    _mm_store_ps(depths + x, cell.depth);
  }
  out.flowX[PAD - 1] = out.flowX[PAD + HMAP_SIZE - 1];

  // The face toward +z, the same with the axes exchanged, and the foam.
  lanesX = firstLanes;
  for (int x = 0; x < HMAP_SIZE; x += 4, lanesX = _mm_add_ps(lanesX, four)) {
    const Cells4 cell(c, x, lanesX);
    const __m128 dq = at(s.depth, x, 0), hq = at(s.ground, x, 0), sq = at(s.surface, x, 0);
    const __m128 pb = _mm_mul_ps(_mm_sub_ps(cell.surface, sq), k.pressure);
    __m128 xFlows =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(at(c.flowX, x, -1), cell.flowX), at(s.flowX, x, -1)), at(s.flowX, x, 0));
    __m128 wb, fb;
    sample_snapshot<true, Calm>(_mm_sub_ps(cell.xs[1], _mm_mul_ps(_mm_mul_ps(quarter, xFlows), k.dt)),
                                _mm_sub_ps(window.zs[1], _mm_mul_ps(cell.flowZ, k.dt)), window, x, cell.xs, wb, fb);
    __m128 newW = _mm_add_ps(_mm_mul_ps(wb, k.damp), pb);
    const __m128 blocked = face_blocked(newW, cell.depth, cell.surface, hq, dq, sq, cell.ground);
    _mm_store_ps(out.flowZ + PAD + x, v_clear_where(blocked, newW));

    __m128 spread = _mm_mul_ps(_mm_set1_ps(2.0f), _mm_add_ps(_mm_load_ps(faceX.sample + x), fb));
    spread = _mm_add_ps(spread, at(s.foam, x, 0));
    spread = _mm_add_ps(spread, at(c.foam, x, -1));
    spread = _mm_add_ps(spread, at(c.foam, x, 1));
    spread = _mm_add_ps(spread, at(n.foam, x, 0));
    const __m128 blockedCount = _mm_add_ps(_mm_load_ps(faceX.blocked + x), _mm_and_ps(blocked, one));
    __m128 foam = _mm_mul_ps(_mm_mul_ps(spread, _mm_set1_ps(0.125f)), k.keep);
    foam = _mm_add_ps(foam, _mm_load_ps(faceX.pressure + x));
    foam = _mm_add_ps(foam, _mm_mul_ps(foamPerPressure, _mm_mul_ps(pb, pb)));
    foam = _mm_add_ps(foam, _mm_mul_ps(_mm_set1_ps(0.01f), blockedCount));
    _mm_store_ps(out.foam + PAD + x, _mm_min_ps(one, foam));
  }
}

void update_flows_and_foam(const StepFactors& k, int z) {
  const RowPlanes& n = planes(z - 1);
  const RowPlanes& c = planes(z);
  const RowPlanes& s = planes(z + 1);
  if (n.calm && c.calm && s.calm)
    update_flows_and_foam<true>(k, z, n, c, s);
  else
    update_flows_and_foam<false>(k, z, n, c, s);
}

// ---- outflow ---------------------------------------------------------------

// A neighbour's share: the flow toward it, unless it points into the cell or
// the neighbour's ground stands above the cell's surface. max(0, flow) is 0
// where flow < 0 and flow itself otherwise, NaN and -0 included.
inline __m128 outgoing(__m128 flow, __m128 neighbourGround, __m128 surface) {
  return v_clear_where(_mm_cmpgt_ps(neighbourGround, surface), _mm_max_ps(_mm_setzero_ps(), flow));
}

// What the cells of one row give: the water each takes out, the shares for
// its east and west neighbours and whether it gives anything at all.
struct RowOutflow {
  alignas(16) float taken[PAD + HMAP_SIZE + 4];
  alignas(16) float east[PAD + HMAP_SIZE + 4];
  alignas(16) float west[PAD + HMAP_SIZE + 4];
  alignas(16) float moves[PAD + HMAP_SIZE + 4];  // all bits set where the cell gives
};
RowOutflow row_outflow;

void send_outflow(const StepFactors& k, int z) {
  const RowPlanes& n = planes(z - 1);
  const RowPlanes& c = planes(z);
  const RowPlanes& s = planes(z + 1);
  const NewRow& flows = new_row(z);
  const NewRow& northFlows = new_row(z - 1);
  float* const here = depth_row(z);
  float* const south = depth_row(z + 1);
  float* const north = depth_row(z - 1);
  RowOutflow& o = row_outflow;

  // The shares of every cell. A cell's decisions read only the snapshot and
  // the new flows, never the depths being changed.
  for (int x = 0; x < HMAP_SIZE; x += 4) {
    // The depth at the start of the pass is the snapshot's: the flow pass
    // does not change depths.
    const __m128 d0 = at(c.depth, x, 0);
    const __m128 s0 = at(c.surface, x, 0);
    const __m128 toEast = outgoing(at(flows.flowX, x, 0), at(c.ground, x, 1), s0);
    const __m128 toSouth = outgoing(at(flows.flowZ, x, 0), at(s.ground, x, 0), s0);
    const __m128 toWest = outgoing(v_neg4(at(flows.flowX, x, -1)), at(c.ground, x, -1), s0);
    const __m128 toNorth = outgoing(v_neg4(at(northFlows.flowZ, x, 0)), at(n.ground, x, 0), s0);

    const __m128 total = _mm_add_ps(_mm_add_ps(_mm_add_ps(toSouth, toEast), toWest), toNorth);
    const __m128 amount = _mm_mul_ps(total, k.outflow);
    // Not "amount > 0.001": a NaN amount moves, as the one-cell rule has it.
    const __m128 moves = _mm_and_ps(_mm_cmpgt_ps(d0, _mm_setzero_ps()), _mm_cmpnle_ps(amount, _mm_set1_ps(0.001f)));
    const __m128 taken = _mm_min_ps(amount, d0);
    const __m128 r = _mm_div_ps(taken, total);
    _mm_store_ps(o.moves + PAD + x, moves);
    _mm_store_ps(o.taken + PAD + x, taken);
    _mm_store_ps(o.east + PAD + x, _mm_mul_ps(r, toEast));
    _mm_store_ps(o.west + PAD + x, _mm_mul_ps(r, toWest));
    // The rows above and below get one share each from this row.
    _mm_store_ps(south + x,
                 v_select(moves, _mm_add_ps(_mm_load_ps(south + x), _mm_mul_ps(r, toSouth)), _mm_load_ps(south + x)));
    _mm_store_ps(north + x,
                 v_select(moves, _mm_add_ps(_mm_load_ps(north + x), _mm_mul_ps(r, toNorth)), _mm_load_ps(north + x)));
  }

  // Within the row a cell first gets its west neighbour's share, then gives,
  // then gets its east neighbour's share: the order the cells are visited in.
  // Cells 0 and 255 see the wrap out of that order and are done on their own.
  const float first = here[0], last = here[HMAP_SIZE - 1];
  o.moves[PAD - 1] = o.moves[PAD + HMAP_SIZE] = 0.0f;
  for (int x = 0; x < HMAP_SIZE; x += 4) {
    __m128 d = _mm_load_ps(here + x);
    d = v_select(at(o.moves, x, -1), _mm_add_ps(d, at(o.east, x, -1)), d);
    d = v_select(at(o.moves, x, 0), _mm_sub_ps(d, at(o.taken, x, 0)), d);
    d = v_select(at(o.moves, x, 1), _mm_add_ps(d, at(o.west, x, 1)), d);
    _mm_store_ps(here + x, d);
  }
  auto gives = [&o](int x) { return o.moves[PAD + x] != 0.0f; };
  float d = first;
  if (gives(0)) d -= o.taken[PAD];
  if (gives(1)) d += o.west[PAD + 1];
  if (gives(HMAP_SIZE - 1)) d += o.east[PAD + HMAP_SIZE - 1];
  here[0] = d;
  d = last;
  if (gives(0)) d += o.west[PAD];
  if (gives(HMAP_SIZE - 2)) d += o.east[PAD + HMAP_SIZE - 2];
  if (gives(HMAP_SIZE - 1)) d -= o.taken[PAD + HMAP_SIZE - 1];
  here[HMAP_SIZE - 1] = d;
}

// Writes a row whose depths have all their shares.
void store_row(int z) {
  const NewRow& flows = new_row(z);
  const float* depths = depth_row(z);
  for (int x = 0; x < HMAP_SIZE; x += 4)
    store_records(&water[z][x], Records4{_mm_load_ps(depths + x), at(flows.flowX, x, 0), at(flows.flowZ, x, 0),
                                         at(flows.foam, x, 0)});
}

}  // namespace

void simWater(float dt) {
  const StepFactors k(dt);
  memset(copied, 0, sizeof(copied));
  // With |flow dt| below a quarter the sums and products of a back-trace
  // stay well inside half a cell.
  const float dtSize = f_fabs(dt);
  calm_flow = dtSize > 0.0f ? 0.25f / dtSize : dtSize == 0.0f ? std::numeric_limits<float>::infinity() : 0.0f;
  for (RowPlanes& p : row_cache) p.row = -1;
  // The outflow of row z needs the new flows of rows z - 1 and z, and row z
  // gets its last share from the outflow of row z + 1. Rows 0 and 255 take
  // shares from each other, first and last.
  const int last = HMAP_SIZE - 1;
  update_flows_and_foam(k, last);
  update_flows_and_foam(k, 0);
  for (int z = 1; z < last; z++) {
    update_flows_and_foam(k, z);
    send_outflow(k, z - 1);
    if (z >= 3) store_row(z - 2);
  }
  send_outflow(k, last - 1);
  store_row(last - 2);
  send_outflow(k, last);
  store_row(last - 1);
  store_row(last);
  store_row(0);
}

}  // namespace HeightmapData
