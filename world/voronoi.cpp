/*
 * Builds two kinds of terrain from a wrapping lattice of jittered feature points. One routine
 * gathers the nine lattice cells around a position, and two searches return all nine or the
 * nearest four. For each map sample the generators run a search, turn the returned ids into
 * heights through a table filled once per call, and pass the result to one store helper that
 * writes or adds. The table consumes random numbers in sequence, so the order of generator calls
 * affects the terrain.
 */
#include "world/voronoi.h"

#include <cfloat>

#include "foundation/rnd.h"
#include "world/genChecks.h"
#include "world/heightmapData.h"
#include "world/noise.h"

// ---- lattice searches ------------------------------------------------------

namespace {

struct Candidate {
  float dx, dy;
  int id;
};

// The nine candidates in search order. Lattice coordinates are stepped in
// unsigned arithmetic: a NaN or huge position gives INT_MIN, and its
// neighbours must not overflow.
void nine_candidates(float x, float y, int level, Candidate out[9]) {
  const unsigned mask = (1u << (level & 31)) - 1u;
  // Table lookups use at most the low 8 bits, so above level 8 the jitter repeats every 256 cells
  // while the ids still differ.
  const unsigned m8 = mask & 255u;
  const unsigned ix = (unsigned)floor_to_int(x), iy = (unsigned)floor_to_int(y);
  for (int r = 0; r < 3; r++) {
    const unsigned b = iy + (unsigned)r - 1u;
    for (int c = 0; c < 3; c++) {
      const unsigned a = ix + (unsigned)c - 1u;
      const int k = noise_perm[(a & m8) + noise_perm[b & m8]];
      Candidate& o = out[3 * r + c];
      // The position uses the unwrapped column, only the lookup and id wrap. At level 3 and x =
      // 7.9, column 8 takes its jitter from column 0 but stays next to x, so the seam is
      // invisible.
      o.dx = (float)(int)a + noise_points[2 * k] - x;
      o.dy = (float)(int)b + noise_points[2 * k + 1] - y;
      o.id = (int)(((b & mask) << 16) | (a & mask));
    }
  }
}

}  // namespace

void tiled_voronoi_noise2_all9(float x, float y, int level, Point2* points, int* ids) {
  Candidate cand[9];
  nine_candidates(x, y, level, cand);
  for (int i = 0; i < 9; i++) {
    if (points) points[i] = Point2(cand[i].dx, cand[i].dy);
    if (ids) ids[i] = cand[i].id;
  }
}

void tiled_voronoi_noise2_near4(float x, float y, int level, float* dist2, int* ids, Point2* points) {
  Candidate cand[9];
  nine_candidates(x, y, level, cand);
  float d[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  int slot[4] = {0, 0, 0, 0};
  for (int i = 0; i < 9; i++) {
    float di = cand[i].dx * cand[i].dx + cand[i].dy * cand[i].dy;
    // Stepping past equal distances keeps the earlier candidate first. A NaN distance steps past
    // all four and is dropped; the slots then stay at candidate 0, still a valid index.
    int at = 0;
    while (at < 4 && !(d[at] > di)) at++;
    for (int j = 3; j > at; j--) {
      d[j] = d[j - 1];
      slot[j] = slot[j - 1];
    }
    if (at < 4) {
      d[at] = di;
      slot[at] = i;
    }
  }
  for (int j = 0; j < 4; j++) {
    if (dist2) dist2[j] = d[j];
    if (ids) ids[j] = cand[slot[j]].id;
    if (points) points[j] = Point2(cand[slot[j]].dx, cand[slot[j]].dy);
  }
}

// ---- generators ------------------------------------------------------------

namespace HeightmapData {

namespace {

// One random height per table entry, drawn before any cell is visited.
struct HeightTable {
  float h[256];

  HeightTable(float hmin, float hmax) {
    for (float& v : h) v = hmin + (hmax - hmin) * rnd_frac();
  }
  // Hashes column and row just as the jitter lookup does, so cells that share a jitter entry also
  // share a height. Wrapped ids give both sides of the map seam the same height.
  float operator()(int id) const {
    unsigned u = (unsigned)id;
    return h[noise_perm[(u & 255u) + noise_perm[(u >> 16) & 255u]]];
  }
};

void store(float* out, int i, float v, bool add) {
  if (add)
    out[i] += v;
  else
    out[i] = v;
}

// tile * 2^k modulo 2^32: the noise masks periods with 255, so a power of two
// past 256 repeats as 256 does, and nothing overflows.
int doubled_period(unsigned period, int times) { return (int)(period << (times & 31)); }

// The warp's octave sum at (u, v), weights 0.5^k.
float warp_sum(float u, float v, unsigned period, int octaves) {
  float sum = tiled_noise2(u, v, (int)period);
  float w = 1.0f;
  for (int k = 1; k < octaves; k++) {
    // Coordinates and period double together, so each octave still tiles; the half-cell shift
    // keeps the octaves' lattice points from lining up.
    u = 2.0f * u + 0.5f;
    v = 2.0f * v + 0.5f;
    w *= 0.5f;
    sum += w * tiled_noise2(u, v, doubled_period(period, k));
  }
  return sum;
}

}  // namespace

void calcVoronoiHills(int tile, float hmin, float hmax, float radius, float* out, bool add) {
  const HeightTable H(hmin, hmax);
  const int level = tile_level(tile);
  const float scale = (float)tile / 256.0f;
  const float r2 = radius * radius;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      Point2 p[9];
      int ids[9];
      tiled_voronoi_noise2_all9((float)x * scale, (float)z * scale, level, p, ids);
      float v = 0.0f;
      for (int i = 0; i < 9; i++) {
        // With radius 1, a point 0.5 cells away gives weight 0.75. Caps combine by maximum from a
        // floor of 0, so negative heights leave no mark, and a radius of 0 yields a flat zero.
        float w = 1.0f - p[i].lengthSq() / r2;
        if (w > 0.0f) v = max(v, H(ids[i]) * w);
      }
      store(out, hmap_index(x, z), v, add);
    }
}

void calcVoronoiFaults(int tile, float hmin, float hmax, float warpAmp, int warpMult, int octaves, float width,
                       float* out, bool add) {
  const HeightTable H(hmin, hmax);
  const int level = tile_level(tile);
  const unsigned period = (unsigned)tile * (unsigned)warpMult;
  const float l = (float)(int)period / 256.0f;
  const float s = (float)tile / 256.0f;
  // Dividing by s turns cell distances into map samples. The blend ends where the distance gap
  // reaches |A - B| / width samples: heights 10 and 6 with width 2 give 2 samples, so a larger
  // width steepens the cliff.
  const float bandScale = width / s;
  octaves = capped_octaves(octaves);
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      float wx = warp_sum((float)x * l, (float)z * l, period, octaves);
      // Swapping the coordinates gets a second warp component from the same noise.
      float wz = warp_sum((float)z * l, (float)x * l, period, octaves);
      float d[4];
      int ids[4];
      tiled_voronoi_noise2_near4((float)x * s + warpAmp * wx, (float)z * s + warpAmp * wz, level, d, ids, nullptr);
      float A = H(ids[0]), B = H(ids[1]);
      // The 0.1 floor avoids dividing by zero when both heights match.
      float t = (f_sqrt(d[1]) - f_sqrt(d[0])) * bandScale / max(f_fabs(A - B), 0.1f);
      // At the border t is 0 and both sides meet at the average; at t = 1 the blend reaches A
      // exactly, so there is no step. Heights 10 and 6 at t = 0.5 give 9.
      store(out, hmap_index(x, z), t > 1.0f ? A : ((A - B) * t + A + B) / 2.0f, add);
    }
}

void addVoronoiHills(int tile, float hmin, float hmax, float radius) {
  HMGEN_ASSERT_TILE(tile);
  calcVoronoiHills(tile, hmin, hmax, radius, hmap, true);
}

void genVoronoiFaults(int tile, float hmin, float hmax, float warpAmp, int warpMult, int octaves, float width) {
  HMGEN_ASSERT_TILE(tile);
  // Adds to what hmap already holds.
  calcVoronoiFaults(tile, hmin, hmax, warpAmp, warpMult, octaves, width, hmap, true);
}

}  // namespace HeightmapData
