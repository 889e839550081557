#include "world/faults.h"

#include <cmath>

#include "foundation/rnd.h"
#include "world/heightmapData.h"
#include "world/noise.h"
#include "world/rampBlend.h"

namespace HeightmapData {

static constexpr int PROFILE_ENTRIES = 257;

// A map-coordinate difference brought into (-128, 128], the nearest image.
static float wrapped_offset(float offset) {
  float t = offset / 256.0f;
  float f = (t - truncf(t)) * 256.0f;
  if (f > 128.0f) return f - 256.0f;
  if (f <= -128.0f) return f + 256.0f;
  return f;
}

// The wiggle of the fault line along its length: four octaves of 1-D noise
// for the line itself (n1) and three finer ones for the cliff's shape (n2).
static void fill_profile(float start, float n1[PROFILE_ENTRIES], float n2[PROFILE_ENTRIES]) {
  for (int k = 0; k < PROFILE_ENTRIES; k++) {
    float s = start + 0.005f * (float)k;
    float s1 = 2.0f * s + 0.5f, s2 = 2.0f * s1 + 0.5f, s3 = 2.0f * s2 + 0.5f;
    n1[k] = noise1(s) + 0.5f * noise1(s1) + 0.25f * noise1(s2) + 0.125f * noise1(s3);
    float t0 = 16.0f * s;
    float t1 = 2.0f * t0 + 0.5f, t2 = 2.0f * t1 + 0.5f;
    n2[k] = noise1(t0) + 0.5f * noise1(t1) + 0.25f * noise1(t2);
  }
}

void genFault(Point2 pos, Point2 dir, float height, float shift, float noiseAmp, ColorRamp* ramp, int groundType,
              int alpha, float* heights) {
  float len = f_sqrt(dir.x * dir.x + dir.y * dir.y);
  float ux = 0.0f, uz = 0.0f;
  if (len != 0.0f) {
    ux = dir.x / len;
    uz = dir.y / len;
  }
  const float bottom = -0.25f * height, top = 0.75f * height;
  const float offset = (shift - 0.75f) * height;

  float n1[PROFILE_ENTRIES], n2[PROFILE_ENTRIES];
  fill_profile(pos.x + pos.y + 256.0f * rnd_frac(), n1, n2);

  for (int z = 0; z < HMAP_SIZE; z++) {
    const float dz = wrapped_offset((float)z - pos.y);
    for (int x = 0; x < HMAP_SIZE; x++) {
      const float dx = wrapped_offset((float)x - pos.x);
      float along = ux * dx + uz * dz;
      float across = ux * dz - uz * dx;
      float fa = along / 64.0f, fc = across / 128.0f;
      float F = fa * fa + fc * fc;
      if (!(F < 1.0f)) continue;
      float m = 1.0f - F;
      float g = m * m * (3.0f - 2.0f * m);
      // |across| < 128 inside the ellipse, so i + 128 is already in 0..255.
      int i = floor_to_int(across);
      float u = across - (float)i;
      int j = (i + 128) & 255;
      float p1 = n1[j] + (n1[j + 1] - n1[j]) * u;
      float p2 = n2[j] + (n2[j + 1] - n2[j]) * u;
      float e = (noiseAmp * (p1 + p2 / 16.0f) + along) * (4.0f - 0.7f * (1.0f - p2));
      float ga = g * top, gb = g * bottom;
      float value;
      if (e > ga) {
        value = ga;
      } else if (e < gb) {
        value = gb;
      } else {
        value = e;
        int c = hmap_index(x, z);
        // With height 0 the band is a single value and t is 0/0: the ramp reads its entry 0.
        if (ramp) surface[c].color = ramp_color_blend(*ramp, (e - gb) / (ga - gb), alpha, surface[c].color);
        if (groundType != GT_NONE) surface[c].flags = (surface[c].flags & ~15u) | ((unsigned)groundType & 15u);
      }
      heights[hmap_index(x, z)] += g * offset + value;
    }
  }
}

}  // namespace HeightmapData
