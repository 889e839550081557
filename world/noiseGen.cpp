#include "world/noiseGen.h"

#include <cstring>

#include "foundation/rnd.h"
#include "foundation/tempData.h"
#include "scripting/ramps.h"
#include "world/genChecks.h"
#include "world/heightmapData.h"
#include "world/noise.h"
#include "world/rampBlend.h"

namespace HeightmapData {

static void check_height_range(float minHt, float maxHt) {
  HMGEN_ASSERT_TEXT(minHt <= maxHt, "min_ht<=max_ht");
  HMGEN_ASSERT_TEXT(minHt >= 0.0f, "min_ht>=0");
}

// Each level turns the lattice of spacing d into one of spacing d / 2: every
// coarse cell writes the bilinear value at its four quarter points plus a
// non-negative random part. The writes land on the cell's own corner A and on
// points that are not on this level's lattice, so in-place is safe except for
// the lattice points that wrap: column 0 and row 0 are read again after they
// were overwritten, from copies taken before.
void makeFastNoise(float* out, float amp, float persistence) {
  out[hmap_index(0, 0)] = out[hmap_index(128, 0)] = -0.5f;
  out[hmap_index(0, 128)] = out[hmap_index(128, 128)] = -0.5f;
  float a = amp;
  for (int d = 128; d >= 2; d /= 2) {
    const int e = d / 2;
    float row0[HMAP_SIZE];
    memcpy(row0, out, sizeof(row0));
    for (int z = 0; z < HMAP_SIZE; z += d) {
      float* row = out + z * HMAP_SIZE;
      const int zd = (z + d) & HMAP_MASK;
      const float* next = zd == 0 ? row0 : out + zd * HMAP_SIZE;
      const float col0 = row[0];
      for (int x = 0; x < HMAP_SIZE; x += d) {
        const int xd = (x + d) & HMAP_MASK;
        float A = row[x];
        float B = xd == 0 ? col0 : row[xd];
        float C = next[x];
        float D = next[xd];
        row[x] = (9.0f * A + 3.0f * B + 3.0f * C + D) / 16.0f + a * rnd_frac();
        row[x + e] = (9.0f * B + 3.0f * A + 3.0f * D + C) / 16.0f + a * rnd_frac();
        row[e * HMAP_SIZE + x] = (9.0f * C + 3.0f * A + 3.0f * D + B) / 16.0f + a * rnd_frac();
        row[e * HMAP_SIZE + x + e] = (9.0f * D + 3.0f * B + 3.0f * C + A) / 16.0f + a * rnd_frac();
      }
    }
    a *= persistence;
  }
}

void addFastNoise(float minHt, float maxHt, ColorRamp* ramp, int groundType, int alpha, float persistence) {
  check_height_range(minHt, maxHt);
  TempData field(true);
  makeFastNoise(field.data, 1.0f, persistence);
  const float range = maxHt - minHt;
  for (int i = 0; i < HMAP_CELLS; i++) {
    float v = field.data[i];
    if (ramp) surface[i].color = ramp_color_blend(*ramp, v, alpha, surface[i].color);
    if (groundType != GT_NONE) surface[i].flags = (surface[i].flags & ~15u) | ((unsigned)groundType & 15u);
    hmap[i] += v * range + minHt;
  }
}

void addSimplexNoise(float minHt, float maxHt, int tile, int octaves, float persistence) {
  check_height_range(minHt, maxHt);
  HMGEN_ASSERT_TILE(tile);
  octaves = capped_octaves(octaves);
  const float range = maxHt - minHt;
  const float scale = (float)tile / 256.0f;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      float n = tiled_fractal_noise2(tile, octaves, (float)x * scale, (float)z * scale, nullptr, persistence);
      float r = max(0.0f, 0.286f * n + 0.5f);
      hmap[hmap_index(x, z)] += r * range + minHt;
    }
}

}  // namespace HeightmapData
