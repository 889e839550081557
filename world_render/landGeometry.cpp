#include "world_render/landGeometry.h"

namespace HeightmapRenderer {

using HeightmapData::Surface;
using HeightmapData::Water;

namespace {

const int LAST_QUAD = WINDOW_SIZE - 2;  // quads span window rows and columns 0-254

// Columns [first, last] of each quad row inside the drawing radius (the disc
// meets a row in one run).
struct RadiusSpans {
  int first[LAST_QUAD + 1], last[LAST_QUAD + 1];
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
  }
};
const RadiusSpans& radius_spans() {
  static const RadiusSpans spans;
  return spans;
}

bool is_house(const Surface& s) { return (s.flags & 15) == GT_HOUSE; }
bool in_fine(int i) { return i >= FINE_FIRST && i <= FINE_LAST; }

uint16_t* put_quad(uint16_t* out, int v, int rowStride) {
  out[0] = (uint16_t)v;
  out[1] = (uint16_t)(v + rowStride);
  out[2] = (uint16_t)(v + 1);
  out[3] = (uint16_t)(v + 1);
  out[4] = (uint16_t)(v + rowStride);
  out[5] = (uint16_t)(v + rowStride + 1);
  return out + 6;
}

// The mean of ground plus water over the eight neighbours deeper than wet;
// false when none is.
bool wet_neighbour_mean(const float* curh, const float* curw, int x, int z, float wet, float* mean) {
  float sum = 0.0f;
  int count = 0;
  for (int dz = -1; dz <= 1; dz++)
    for (int dx = -1; dx <= 1; dx++) {
      if (dx == 0 && dz == 0) continue;
      const int i = hmap_index(x + dx, z + dz);
      if (curw[i] > wet) {
        sum += curh[i] + curw[i];
        count++;
      }
    }
  if (!count) return false;
  *mean = sum / (float)count;
  return true;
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
  int quads = 0;
  for (int r = 0; r <= LAST_QUAD; r++) {
    const bool fineRow = in_fine(r);
    const int z = w.z0 + r;
    for (int c = spans.first[r]; c <= spans.last[r]; c++) {
      if (fineRow && in_fine(c)) {
        c = FINE_LAST;
        continue;
      }
      const int x = w.x0 + c;
      Surface& s = surface[hmap_index(x, z)];
      if (is_house(s)) {
        if (building) building(&s, x, z);
        continue;
      }
      out = put_quad(out, WINDOW_SIZE * r + c, WINDOW_SIZE);
      quads++;
    }
  }
  return quads;
}

void build_curw(const Water* water, const Water* tmpw, float alpha, float* curw) {
  for (int i = 0; i < HMAP_CELLS; i++) curw[i] = tmpw[i].depth + (water[i].depth - tmpw[i].depth) * alpha;
}

float water_surface(const float* curh, const float* curw, int x, int z, bool high) {
  const int i = hmap_index(x, z);
  const float h = curh[i], d = curw[i];
  const float wet = high ? WET_HIGH : WET_LOW;
  const float drop = high ? 0.0f : LOW_WATER_DROP;
  if (d > wet) return high ? h + d : h + d - drop;
  float mean;
  if (wet_neighbour_mean(curh, curw, x, z, wet, &mean)) return high ? min(h, mean) : min(h, mean) - drop;
  return high ? h : h - drop;
}

void build_water_vertices_high(const LandWindow& w, const float* curh, const float* curw, const Water* water,
                               const Water* tmpw, const vec4f* flowCur, const vec4f* flowPrev, float alpha,
                               WaterVertexHigh* out) {
  for (int r = 0; r < WINDOW_SIZE; r++)
    for (int c = 0; c < WINDOW_SIZE; c++) {
      const int x = w.x0 + c, z = w.z0 + r, i = hmap_index(x, z);
      out->x = (int16_t)x;
      out->z = (int16_t)z;
      out->surface = water_surface(curh, curw, x, z, true);
      const vec4f flow = flowPrev[i] + (flowCur[i] - flowPrev[i]) * alpha;
      out->flow[0] = flow.x;
      out->flow[1] = flow.y;
      out->flow[2] = flow.z;
      out->flow[3] = flow.w;
      out->foam = tmpw[i].foam + (water[i].foam - tmpw[i].foam) * alpha;
      out++;
    }
}

void build_water_vertices_low(const LandWindow& w, const float* curh, const float* curw, const Water* water,
                              const Water* tmpw, float alpha, WaterVertexLow* out) {
  for (int r = 0; r < WINDOW_SIZE; r++)
    for (int c = 0; c < WINDOW_SIZE; c++) {
      const int x = w.x0 + c, z = w.z0 + r, i = hmap_index(x, z);
      out->x = (int16_t)x;
      out->z = (int16_t)z;
      out->surface = water_surface(curh, curw, x, z, false);
      out->foam = tmpw[i].foam + (water[i].foam - tmpw[i].foam) * alpha;
      out++;
    }
}

int build_water_indices(const LandWindow& w, const Water* water, const Water* tmpw, float wet, uint16_t* out) {
  // Wet in either state, per window cell.
  static uint8_t wetCell[WINDOW_SIZE * WINDOW_SIZE];
  for (int r = 0; r < WINDOW_SIZE; r++)
    for (int c = 0; c < WINDOW_SIZE; c++) {
      const int i = hmap_index(w.x0 + c, w.z0 + r);
      wetCell[r * WINDOW_SIZE + c] = water[i].depth > wet || tmpw[i].depth > wet;
    }
  const RadiusSpans& spans = radius_spans();
  int quads = 0;
  for (int r = 0; r <= LAST_QUAD; r++) {
    const uint8_t* row = wetCell + r * WINDOW_SIZE;
    for (int c = spans.first[r]; c <= spans.last[r]; c++) {
      if (!(row[c] | row[c + 1] | row[c + WINDOW_SIZE] | row[c + WINDOW_SIZE + 1])) continue;
      out = put_quad(out, WINDOW_SIZE * r + c, WINDOW_SIZE);
      quads++;
    }
  }
  return quads;
}

void build_horizon_vertices(const LandWindow& w, float camX, float camZ, const float* curh, const float* curw,
                            LandVertex* out) {
  const int bx = horizon_base(w.cx), bz = horizon_base(w.cz);
  for (int l = 0; l < HORIZON_SIDE; l++)
    for (int m = 0; m < HORIZON_SIDE; m++) {
      const int x = bx + 4 * m, z = bz + 4 * l, i = hmap_index(x, z);
      float h = curh[i] + curw[i];
      const float dx = (float)x - camX, dz = (float)z - camZ;
      const float e = (f_sqrt(dx * dx + dz * dz) - 128.0f) / 256.0f;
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
