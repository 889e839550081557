#include <cstring>

#include "world/heightmapData.h"

// Water is a depth per cell and a flow per cell face (flowX on the face toward
// x + 1, flowZ toward z + 1). A step first advects, accelerates and blocks the
// flows and moves the foam, reading only the snapshot in tmpw, so every cell
// is computed on its own and the order of cells cannot change a bit. Then each
// cell with water sends part of it to its neighbours in proportion to its
// outgoing flows. That pass is a scatter whose rounding depends on the visit
// order, so it always runs rows z outer, cells x inner.

namespace HeightmapData {

namespace {

struct StepFactors {
  float dt;
  float damp;      // kept share of the advected flow
  float pressure;  // flow gained per unit of surface difference
  float keep;      // kept share of the foam
  float outflow;   // water moved per unit of flow

  explicit StepFactors(float dt_) : dt(dt_) {
    damp = max(0.0f, 1.0f - 0.03f * dt);
    pressure = 10.0f * dt;
    keep = max(0.0f, 1.0f - 5.0f * dt);
    outflow = 4.0f * dt;
  }
};

inline const Water& snap(int x, int z) { return tmpw[z & HMAP_MASK][x & HMAP_MASK]; }
inline float ground(int x, int z) { return hmap[hmap_index(x, z)]; }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Bilinear samples of one flow field of the snapshot and of its foam at (bx, bz);
// grid node (i, k) holds the value of cell (i, k).
template <float Water::*Flow>
inline void sample_snapshot(float bx, float bz, float& flow, float& foam) {
  int i0 = floor_to_int(bx), k0 = floor_to_int(bz);
  float fx = bx - (float)i0, fz = bz - (float)k0;
  const Water& a = snap(i0, k0);
  const Water& b = snap(i0 + 1, k0);
  const Water& c = snap(i0, k0 + 1);
  const Water& d = snap(i0 + 1, k0 + 1);
  flow = lerp(lerp(a.*Flow, b.*Flow, fx), lerp(c.*Flow, d.*Flow, fx), fz);
  foam = lerp(lerp(a.foam, b.foam, fx), lerp(c.foam, d.foam, fx), fz);
}

// Water leaves a cell only when it holds some and its surface stands above the
// other cell's ground; the test is made on the side the flow comes from.
inline bool face_blocked(float flow, float fromDepth, float fromSurface, float toGround, float toDepth,
                         float toSurface, float fromGround) {
  if (flow >= 0.0f)
    return min(fromDepth, fromSurface - toGround) <= 0.0f;
  if (flow < 0.0f)
    return min(toDepth, toSurface - fromGround) <= 0.0f;
  return false;
}

void update_flows_and_foam(const StepFactors& k, int x, int z) {
  const Water& c = snap(x, z);
  const Water& e = snap(x + 1, z);
  const Water& q = snap(x, z + 1);
  const float hc = ground(x, z), he = ground(x + 1, z), hq = ground(x, z + 1);
  const float sc = hc + c.depth, se = he + e.depth, sq = hq + q.depth;
  const float fx = (float)x, fz = (float)z;
  int blocked = 0;

  // The face toward +x, traced back along the flow around it.
  const float pa = (sc - se) * k.pressure;
  float ub, fa;
  {
    float zFlows = snap(x, z - 1).flowZ + c.flowZ + snap(x + 1, z - 1).flowZ + e.flowZ;
    sample_snapshot<&Water::flowX>(fx - c.flowX * k.dt, fz - 0.25f * zFlows * k.dt, ub, fa);
  }
  float u = ub * k.damp + pa;
  if (face_blocked(u, c.depth, sc, he, e.depth, se, hc)) {
    u = 0.0f;
    blocked++;
  }

  // The face toward +z, the same with the axes exchanged.
  const float pb = (sc - sq) * k.pressure;
  float wb, fb;
  {
    float xFlows = snap(x - 1, z).flowX + c.flowX + snap(x - 1, z + 1).flowX + q.flowX;
    sample_snapshot<&Water::flowZ>(fx - 0.25f * xFlows * k.dt, fz - c.flowZ * k.dt, wb, fb);
  }
  float w = wb * k.damp + pb;
  if (face_blocked(w, c.depth, sc, hq, q.depth, sq, hc)) {
    w = 0.0f;
    blocked++;
  }

  float spread = 2.0f * (fa + fb) + q.foam + snap(x - 1, z).foam + e.foam + snap(x, z - 1).foam;
  float foam = spread * 0.125f * k.keep + 3.2f * (pa * pa) + 3.2f * (pb * pb) + 0.01f * (float)blocked;

  Water& out = water[z][x];
  out.flowX = u;
  out.flowZ = w;
  out.foam = min(1.0f, foam);
}

// A neighbour's share: the flow toward it, unless it points into the cell or
// the neighbour's ground stands above the cell's surface.
inline float outgoing(float flow, float neighbourGround, float surface) {
  return (flow < 0.0f || neighbourGround > surface) ? 0.0f : flow;
}

void send_outflow(const StepFactors& k, int x, int z) {
  // The depth at the start of the pass is the snapshot's: the flow pass
  // does not change depths.
  const float d0 = tmpw[z][x].depth;
  if (!(d0 > 0.0f))
    return;
  const float s0 = ground(x, z) + d0;
  const int xe = (x + 1) & HMAP_MASK, xw = (x - 1) & HMAP_MASK;
  const int zs = (z + 1) & HMAP_MASK, zn = (z - 1) & HMAP_MASK;
  Water& c = water[z][x];
  float east = outgoing(c.flowX, ground(xe, z), s0);
  float south = outgoing(c.flowZ, ground(x, zs), s0);
  float west = outgoing(-water[z][xw].flowX, ground(xw, z), s0);
  float north = outgoing(-water[zn][x].flowZ, ground(x, zn), s0);

  float total = south + east + west + north;
  float amount = total * k.outflow;
  if (amount <= 0.001f)
    return;
  amount = min(amount, d0);
  float r = amount / total;
  c.depth -= amount;
  water[z][xe].depth += r * east;
  water[zs][x].depth += r * south;
  water[z][xw].depth += r * west;
  water[zn][x].depth += r * north;
}

}  // namespace

void simWater(float dt) {
  const StepFactors k(dt);
  memcpy(tmpw, water, sizeof(water));
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++)
      update_flows_and_foam(k, x, z);
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++)
      send_outflow(k, x, z);
}

}  // namespace HeightmapData
