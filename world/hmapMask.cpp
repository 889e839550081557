/*
 * Builds full-map float fields, one value per cell in the layout of hmap, and applies them to the
 * world. Each mask owns one heap block; the builders fill a fresh mask from noise, Voronoi cells
 * or the current world and return it. The two apply functions share a template that changes ground
 * heights or water depths in place. A bad tile count, or neither mask nor function, throws before
 * anything is allocated or changed.
 */
#include "world/hmapMask.h"

#include <cstring>

#include "foundation/heap.h"
#include "world/genChecks.h"
#include "world/heightmapData.h"
#include "world/noise.h"
#include "world/noiseGen.h"
#include "world/voronoi.h"

using namespace HeightmapData;

// ---- storage ---------------------------------------------------------------

HmapMask::HmapMask() {
  float* p = (float*)dlmalloc(HMAP_CELLS * sizeof(float));
  ASSERT(p);
  memset(p, 0, HMAP_CELLS * sizeof(float));
  data = p;
}

HmapMask::HmapMask(float v) : HmapMask() {
  for (int i = 0; i < HMAP_CELLS; i++) data[i] = v;
}

// The delegated constructor has finished before f runs, so if f throws, the destructor still frees
// the block.
HmapMask::HmapMask(const std::function<float(int x, int y)>& f) : HmapMask() {
  for (int y = 0; y < HMAP_SIZE; y++)
    for (int x = 0; x < HMAP_SIZE; x++) data[hmap_index(x, y)] = f(x, y);
}

HmapMask& HmapMask::operator=(HmapMask&& o) {
  // Without this test, self-assignment would free the block and then lose the pointer. A
  // moved-from mask holds null: it can be destroyed or assigned to, but not read.
  if (this != &o) {
    dlfree(data);
    data = o.data;
    o.data = nullptr;
  }
  return *this;
}

HmapMask::~HmapMask() { dlfree(data); }

// ---- reading ---------------------------------------------------------------

float HmapMask::getraw(int x, int y) const { return data[hmap_index(x, y)]; }

// Bilinear blend of the four surrounding cells, wrapping at the edges: x = -0.25 gives i = -1 and
// fx = 0.75, so column 255 weighs a quarter and column 0 three quarters.
float HmapMask::get(float x, float y) const {
  // Lattice steps in unsigned arithmetic: a NaN position gives INT_MIN.
  const int i = floor_to_int(x), j = floor_to_int(y);
  const float fx = x - (float)i, fy = y - (float)j;
  const int i1 = (int)((unsigned)i + 1u), j1 = (int)((unsigned)j + 1u);
  float a = getraw(i, j), b = getraw(i1, j);
  float c = getraw(i, j1), d = getraw(i1, j1);
  float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
  return top + (bottom - top) * fy;
}

void HmapMask::calcMinMax(float& min, float& max) const {
  min = max = data[0];
  for (int i = 1; i < HMAP_CELLS; i++) {
    if (data[i] < min) min = data[i];
    if (data[i] > max) max = data[i];
  }
}

// ---- builders --------------------------------------------------------------

static void check_tile(int tile, const char* message) {
  if (!is_tile_count(tile)) throw WorldGenError{message};
}

HmapMask HmapMask::fastNoise(float amp, float persistence) {
  HmapMask m;
  makeFastNoise(m.data, amp, persistence);
  return m;
}

HmapMask HmapMask::fromHeight() {
  HmapMask m;
  // hmap is a true array, so sizeof covers all its cells; the mask is a snapshot that later height
  // changes don't touch.
  memcpy(m.data, hmap, sizeof(hmap));
  return m;
}

// Yields the upward part of the unit surface normal, so flat ground gives 1 and steeper ground
// less. The weighted differences add up to 8 times the slope per cell: a plane rising 1 per cell
// along x has sx = -8, sz = 0 and gives 8 / sqrt(128), about 0.71. The 64 also keeps the divisor
// above 0.
HmapMask HmapMask::fromSlope() {
  HmapMask m;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      auto h = [&](int dx, int dz) { return hmap[hmap_index(x + dx, z + dz)]; };
      float sx = 2.0f * (h(-1, 0) - h(1, 0)) + h(-1, 1) + h(-1, -1) - h(1, 1) - h(1, -1);
      float sz = 2.0f * (h(0, -1) - h(0, 1)) + h(-1, -1) + h(1, -1) - h(1, 1) - h(-1, 1);
      m.data[hmap_index(x, z)] = 8.0f / f_sqrt(sx * sx + 64.0f + sz * sz);
    }
  return m;
}

HmapMask HmapMask::fromWater() {
  HmapMask m;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) m.data[hmap_index(x, z)] = water[z][x].depth;
  return m;
}

HmapMask HmapMask::fromSimplexNoise(float amp, int tile, int octaves, FloatRamp* ramp, float persistence) {
  check_tile(tile, "tile must be power of 2 in fromSimplexNoise()");
  octaves = capped_octaves(octaves);
  HmapMask m;
  // Stretches the map over exactly tile noise units: with tile 8, 32 cells make one unit and x =
  // 256 would land on 8.
  const float scale = (float)tile / 256.0f;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++)
      m.data[hmap_index(x, z)] =
          tiled_fractal_noise2(tile, octaves, (float)x * scale, (float)z * scale, ramp, persistence) * amp;
  return m;
}

HmapMask HmapMask::fromVoronoiHills(int tile, float hmin, float hmax, float radius) {
  check_tile(tile, "tile must be power of 2 in fromVoronoiHills()");
  HmapMask m;
  calcVoronoiHills(tile, hmin, hmax, radius, m.data, false);
  return m;
}

HmapMask HmapMask::fromVoronoiFaults(int tile, float hmin, float hmax, float warpAmp, int warpMult, int octaves,
                                     float width) {
  check_tile(tile, "tile must be power of 2 in fromVoronoiFaults()");
  HmapMask m;
  calcVoronoiFaults(tile, hmin, hmax, warpAmp, warpMult, octaves, width, m.data, false);
  return m;
}

// ---- applying --------------------------------------------------------------

// Visits every value in index order; value(i) is the cell's field.
template <class Value>
static void apply_mask(const HmapMask* mask, const MaskFunc& f, const char* noneMessage, Value value) {
  // Without a function the mask is added to the field. With one, its result replaces the value,
  // and an absent mask passes 0 as the second argument.
  if (!f) {
    if (!mask) throw WorldGenError{noneMessage};
    for (int i = 0; i < HMAP_CELLS; i++) value(i) += mask->data[i];
    return;
  }
  // Works in place, so a function that reads the world itself sees cells of lower index already
  // changed.
  for (int i = 0; i < HMAP_CELLS; i++) value(i) = f(value(i), mask ? mask->data[i] : 0.0f);
}

void apply_height_mask(const HmapMask* mask, const MaskFunc& f) {
  apply_mask(mask, f, "no mask and no func in apply_height_mask()", [](int i) -> float& { return hmap[i]; });
}

void apply_water_mask(const HmapMask* mask, const MaskFunc& f) {
  // Splits the flat index into row and column: 300 becomes water[1][44].
  apply_mask(mask, f, "no mask and no func in apply_water_mask()",
             [](int i) -> float& { return water[i >> HMAP_SIZE_SHIFT][i & HMAP_MASK].depth; });
}
