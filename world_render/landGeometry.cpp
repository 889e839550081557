#include "world_render/landGeometry.h"

#include <string.h>

#include <vector>

namespace HeightmapRenderer {

using HeightmapData::Surface;
using HeightmapData::Water;

namespace {

const int LAST_QUAD = WINDOW_SIZE - 2;  // quads span window rows and columns 0-254

// Columns [first, last] of each quad row inside the drawing radius (the disc
// meets a row in one run), and the six indices of every quad inside it, row
// by row, so that the builders copy runs of quads instead of making them.
struct RadiusSpans {
  int first[LAST_QUAD + 1], last[LAST_QUAD + 1];
  const uint16_t* row[LAST_QUAD + 1];  // the indices of quad (r, first[r])
  std::vector<uint16_t> indices;
  RadiusSpans() {
    for (int r = 0; r <= LAST_QUAD; r++) {
      first[r] = LAST_QUAD + 1;
      last[r] = -1;
      for (int c = 0; c <= LAST_QUAD; c++)
        if (inside_radius(r, c)) {
          if (first[r] > c) first[r] = c;
          last[r] = c;
        }
    }
    std::vector<size_t> start(LAST_QUAD + 1);
    for (int r = 0; r <= LAST_QUAD; r++) {
      start[r] = indices.size();
      for (int c = first[r]; c <= last[r]; c++) {
        const int v = WINDOW_SIZE * r + c;
        for (int k : {v, v + WINDOW_SIZE, v + 1, v + 1, v + WINDOW_SIZE, v + WINDOW_SIZE + 1})
          indices.push_back((uint16_t)k);
      }
    }
    for (int r = 0; r <= LAST_QUAD; r++) row[r] = indices.data() + start[r];
  }
  // Appends quads [c0, c1) of row r.
  uint16_t* copy(uint16_t* out, int r, int c0, int c1) const {
    if (c1 <= c0) return out;
    const size_t n = (size_t)(c1 - c0) * 6;
    memcpy(out, row[r] + (size_t)(c0 - first[r]) * 6, n * sizeof(uint16_t));
    return out + n;
  }
};
const RadiusSpans& radius_spans() {
  static const RadiusSpans spans;
  return spans;
}

bool is_house(const Surface& s) { return (s.flags & 15) == GT_HOUSE; }
bool in_fine(int i) { return i >= FINE_FIRST && i <= FINE_LAST; }

uint16_t* put_quad(uint16_t* out, int v, int rowStride) {
  for (int k : {v, v + rowStride, v + 1, v + 1, v + rowStride, v + rowStride + 1}) *out++ = (uint16_t)k;
  return out;
}

}  // namespace

LandWindow land_window(float camX, float camZ) {
  LandWindow w;
  w.cx = camera_cell(camX);
  w.cz = camera_cell(camZ);
  w.x0 = w.cx - WINDOW_SIZE / 2;
  w.z0 = w.cz - WINDOW_SIZE / 2;
  return w;
}

int build_fine_instances(const LandWindow& w, const float* curh, Surface* surface, FineInstance* out,
                         BuildingCall building) {
  int n = 0;
  for (int r = FINE_FIRST; r <= FINE_LAST; r++)
    for (int c = FINE_FIRST; c <= FINE_LAST; c++) {
      const int x = w.x0 + c, z = w.z0 + r;
      Surface& s = surface[hmap_index(x, z)];
      if (is_house(s)) {
        if (building) building(&s, x, z);
        continue;
      }
      FineInstance& f = out[n++];
      f.x = (int16_t)x;
      f.z = (int16_t)z;
      f.heights[0] = curh[hmap_index(x, z)];
      f.heights[1] = curh[hmap_index(x + 1, z)];
      f.heights[2] = curh[hmap_index(x, z + 1)];
      f.heights[3] = curh[hmap_index(x + 1, z + 1)];
    }
  return n;
}

void build_land_vertices(const LandWindow& w, const float* curh, LandVertex* out) {
  for (int r = 0; r < WINDOW_SIZE; r++) {
    const int z = w.z0 + r;
    const float* row = curh + hmap_index(0, z);
    for (int c = 0; c < WINDOW_SIZE; c++) {
      const int x = w.x0 + c;
      out->x = (int16_t)x;
      out->z = (int16_t)z;
      out->height = row[x & HMAP_MASK];
      out++;
    }
  }
}

int build_land_indices(const LandWindow& w, Surface* surface, uint16_t* out, BuildingCall building) {
  const RadiusSpans& spans = radius_spans();
  uint16_t* const begin = out;
  for (int r = 0; r <= LAST_QUAD; r++) {
    const int z = w.z0 + r;
    // The fine region splits its rows into two runs.
    const int runs = in_fine(r) ? 2 : 1;
    for (int k = 0; k < runs; k++) {
      const int from = k == 0 ? spans.first[r] : FINE_LAST + 1;
      const int to = runs == 2 && k == 0 ? FINE_FIRST : spans.last[r] + 1;
      int runStart = from;
      for (int c = from; c < to; c++) {
        const int x = w.x0 + c;
        Surface& s = surface[hmap_index(x, z)];
        if (!is_house(s)) continue;
        out = spans.copy(out, r, runStart, c);
        runStart = c + 1;
        if (building) building(&s, x, z);
      }
      out = spans.copy(out, r, runStart, to);
    }
  }
  return (int)(out - begin) / 6;
}

void build_curw(const Water* water, const Water* tmpw, float alpha, float* curw) {
  for (int i = 0; i < HMAP_CELLS; i++) curw[i] = tmpw[i].depth + (water[i].depth - tmpw[i].depth) * alpha;
}

void build_water_surface(const float* curh, const float* curw, bool high, float* out) {
  // Per cell: ground plus water and 1 where it is wet, else 0 and 0; then
  // their sums over each cell's row of three, then over its 3 x 3 block. A
  // dry cell adds nothing to its own block, so that is the sum over its
  // eight neighbours. Four cells at a time.
  alignas(16) static float wetSurface[HMAP_CELLS], wetCount[HMAP_CELLS];
  alignas(16) static float rowSurface[HMAP_CELLS], rowCount[HMAP_CELLS];
  const vec4f wet = v_splat(high ? WET_HIGH : WET_LOW);
  const vec4f drop = v_splat(high ? 0.0f : LOW_WATER_DROP);
  const vec4f one = v_splat(1.0f);
  for (int i = 0; i < HMAP_CELLS; i += 4) {
    const vec4f h = _mm_loadu_ps(curh + i), d = _mm_loadu_ps(curw + i);
    const __m128 isWet = _mm_cmpgt_ps(d, wet);
    _mm_store_ps(wetSurface + i, _mm_and_ps(isWet, h + d));
    _mm_store_ps(wetCount + i, _mm_and_ps(isWet, one));
  }
  for (int row = 0; row < HMAP_CELLS; row += HMAP_SIZE) {
    // The row with its last cell before it and its first after it.
    alignas(16) float surface[HMAP_SIZE + 8], count[HMAP_SIZE + 8];
    memcpy(surface + 1, wetSurface + row, HMAP_SIZE * sizeof(float));
    memcpy(count + 1, wetCount + row, HMAP_SIZE * sizeof(float));
    surface[0] = wetSurface[row + HMAP_MASK];
    count[0] = wetCount[row + HMAP_MASK];
    surface[HMAP_SIZE + 1] = wetSurface[row];
    count[HMAP_SIZE + 1] = wetCount[row];
    for (int x = 0; x < HMAP_SIZE; x += 4) {
      const vec4f s = vec4f(_mm_loadu_ps(surface + x)) + _mm_loadu_ps(surface + x + 1) + _mm_loadu_ps(surface + x + 2);
      const vec4f c = vec4f(_mm_loadu_ps(count + x)) + _mm_loadu_ps(count + x + 1) + _mm_loadu_ps(count + x + 2);
      _mm_store_ps(rowSurface + row + x, s);
      _mm_store_ps(rowCount + row + x, c);
    }
  }
  for (int z = 0; z < HMAP_SIZE; z++) {
    const int row = z * HMAP_SIZE, up = ((z - 1) & HMAP_MASK) * HMAP_SIZE, down = ((z + 1) & HMAP_MASK) * HMAP_SIZE;
    for (int x = 0; x < HMAP_SIZE; x += 4) {
      const int i = row + x;
      const vec4f h = _mm_loadu_ps(curh + i), d = _mm_loadu_ps(curw + i);
      const vec4f count =
          vec4f(_mm_load_ps(rowCount + up + x)) + _mm_load_ps(rowCount + i) + _mm_load_ps(rowCount + down + x);
      const vec4f sum =
          vec4f(_mm_load_ps(rowSurface + up + x)) + _mm_load_ps(rowSurface + i) + _mm_load_ps(rowSurface + down + x);
      const vec4f dry = v_select(_mm_cmpgt_ps(count, _mm_setzero_ps()), _mm_min_ps(h, sum / count), h);
      _mm_storeu_ps(out + i, v_select(_mm_cmpgt_ps(d, wet), h + d, dry) - drop);
    }
  }
}

namespace {

// The fields both water vertex layouts share, for window cell (x, z) at map index i.
template <class Vertex>
void put_water_vertex(Vertex* v, int x, int z, int i, const float* surface, const Water* water, const Water* tmpw,
                      float alpha) {
  v->x = (int16_t)x;
  v->z = (int16_t)z;
  v->surface = surface[i];
  v->foam = tmpw[i].foam + (water[i].foam - tmpw[i].foam) * alpha;
}

}  // namespace

void build_water_vertices_high(const LandWindow& w, const float* curh, const float* curw, const Water* water,
                               const Water* tmpw, const vec4f* flowCur, const vec4f* flowPrev, float alpha,
                               WaterVertexHigh* out) {
  alignas(16) static float surface[HMAP_CELLS];
  build_water_surface(curh, curw, true, surface);
  for (int r = 0; r < WINDOW_SIZE; r++) {
    const int z = w.z0 + r, row = hmap_index(0, z);
    for (int c = 0; c < WINDOW_SIZE; c++) {
      const int x = w.x0 + c, i = row | (x & HMAP_MASK);
      put_water_vertex(out, x, z, i, surface, water, tmpw, alpha);
      _mm_storeu_ps(out->flow, flowPrev[i] + (flowCur[i] - flowPrev[i]) * alpha);
      out++;
    }
  }
}

void build_water_vertices_low(const LandWindow& w, const float* curh, const float* curw, const Water* water,
                              const Water* tmpw, float alpha, WaterVertexLow* out) {
  alignas(16) static float surface[HMAP_CELLS];
  build_water_surface(curh, curw, false, surface);
  for (int r = 0; r < WINDOW_SIZE; r++) {
    const int z = w.z0 + r, row = hmap_index(0, z);
    for (int c = 0; c < WINDOW_SIZE; c++) {
      const int x = w.x0 + c;
      put_water_vertex(out++, x, z, row | (x & HMAP_MASK), surface, water, tmpw, alpha);
    }
  }
}

int build_water_indices(const LandWindow& w, const Water* water, const Water* tmpw, float wet, uint16_t* out) {
  // Per window row: whether the quad starting at each column has a corner
  // wet in either state along that row; a quad is drawn when it has one in
  // its own row or the next.
  alignas(16) static uint8_t wetMap[HMAP_CELLS];
  static uint8_t pairWet[WINDOW_SIZE][WINDOW_SIZE];
  const __m128 threshold = _mm_set1_ps(wet);
  for (int i = 0; i < HMAP_CELLS; i += 4) {
    // The depths of four records, then of the same four a step before.
    const float* a = &water[i].depth;
    const float* b = &tmpw[i].depth;
    const __m128 now = _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ps(a), _mm_load_ps(a + 4)),
                                     _mm_unpacklo_ps(_mm_load_ps(a + 8), _mm_load_ps(a + 12)));
    const __m128 before = _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ps(b), _mm_load_ps(b + 4)),
                                        _mm_unpacklo_ps(_mm_load_ps(b + 8), _mm_load_ps(b + 12)));
    const int bits = _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(now, threshold), _mm_cmpgt_ps(before, threshold)));
    for (int k = 0; k < 4; k++) wetMap[i + k] = (uint8_t)((bits >> k) & 1);
  }
  const int first = w.x0 & HMAP_MASK;  // the map column of window column 0
  for (int r = 0; r < WINDOW_SIZE; r++) {
    const uint8_t* mapRow = wetMap + hmap_index(0, w.z0 + r);
    uint8_t cell[WINDOW_SIZE];
    memcpy(cell, mapRow + first, (size_t)(HMAP_SIZE - first));
    memcpy(cell + (HMAP_SIZE - first), mapRow, (size_t)first);
    for (int c = 0; c < WINDOW_SIZE - 1; c++) pairWet[r][c] = cell[c] | cell[c + 1];
  }
  // Runs of drawn quads are copied whole.
  const RadiusSpans& spans = radius_spans();
  uint16_t* const begin = out;
  for (int r = 0; r <= LAST_QUAD; r++) {
    const uint8_t* near = pairWet[r];
    const uint8_t* far = pairWet[r + 1];
    int runStart = -1;
    for (int c = spans.first[r]; c <= spans.last[r]; c++) {
      const bool drawn = near[c] | far[c];
      if (drawn && runStart < 0) runStart = c;
      if (!drawn && runStart >= 0) {
        out = spans.copy(out, r, runStart, c);
        runStart = -1;
      }
    }
    if (runStart >= 0) out = spans.copy(out, r, runStart, spans.last[r] + 1);
  }
  return (int)(out - begin) / 6;
}

void build_horizon_vertices(const LandWindow& w, float camX, float camZ, const float* curh, const float* curw,
                            LandVertex* out) {
  const int bx = horizon_base(w.cx), bz = horizon_base(w.cz);
  for (int l = 0; l < HORIZON_SIDE; l++)
    for (int m = 0; m < HORIZON_SIDE; m++) {
      const int x = bx + 4 * m, z = bz + 4 * l, i = hmap_index(x, z);
      float h = curh[i] + curw[i];
      const float dx = (float)x - camX, dz = (float)z - camZ;
      const float e = (_mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(dx * dx + dz * dz))) - 128.0f) / 256.0f;
      if (e > 0.0f) h -= 128.0f * (e * e);
      out->x = (int16_t)x;
      out->z = (int16_t)z;
      out->height = h;
      out++;
    }
}

int build_horizon_indices(uint16_t* out) {
  int quads = 0;
  for (int r = 0; r < HORIZON_SIDE - 1; r++)
    for (int c = 0; c < HORIZON_SIDE - 1; c++) {
      const int dr = 2 * r - 191, dc = 2 * c - 191;
      if (dr * dr + dc * dc < 3844) continue;
      out = put_quad(out, HORIZON_SIDE * r + c, HORIZON_SIDE);
      quads++;
    }
  return quads;
}

void init_flow(vec4f* flow) {
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) flow[hmap_index(x, z)] = vec4f((float)x, (float)z, (float)z, (float)x);
}

void advect_flow(const vec4f* oldFlow, vec4f* newFlow, const Water* water, float dt) {
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      const float u = (water[hmap_index(x - 1, z)].flowX + water[hmap_index(x, z)].flowX) / 2.0f;
      const float v = (water[hmap_index(x, z - 1)].flowZ + water[hmap_index(x, z)].flowZ) / 2.0f;
      const float px = (float)x - u * dt, pz = (float)z - v * dt;
      const int ix = floor_to_int(px), iz = floor_to_int(pz);
      const float fx = px - (float)ix, fz = pz - (float)iz;
      const vec4f top = v_lerp(oldFlow[hmap_index(ix, iz)], oldFlow[hmap_index(ix + 1, iz)], fx);
      const vec4f bottom = v_lerp(oldFlow[hmap_index(ix, iz + 1)], oldFlow[hmap_index(ix + 1, iz + 1)], fx);
      newFlow[hmap_index(x, z)] = v_lerp(top, bottom, fz);
    }
}

void reseed_flow_pair(vec4f* flow, int pair, int cx, int cz, float theta, float u, float v) {
  const float cs = f_cos(theta), sn = f_sin(theta);
  for (int i = 0; i < HMAP_SIZE; i++)
    for (int j = 0; j < HMAP_SIZE; j++) {
      const float r = (float)((128 - cz + i) & HMAP_MASK), c = (float)((128 - cx + j) & HMAP_MASK);
      float* e = &flow[hmap_index(j, i)].x + 2 * pair;
      e[0] = c * cs + r * sn + u;
      e[1] = -c * sn + r * cs + v;
    }
}

}  // namespace HeightmapRenderer
