#include "world/noise.h"

#include "foundation/rnd.h"
#include "foundation/utils.h"
#include "scripting/ramps.h"

// ---- the tables before the first reseed ------------------------------------

// A fixed scramble of 0..255: every step (an odd multiply-add modulo 256, a
// right xor-shift) is a bijection on bytes, so the result is a permutation.
static constexpr unsigned char initial_perm(unsigned i) {
  unsigned v = i & 255u;
  v = (v * 167u + 13u) & 255u;
  v ^= v >> 3;
  v = (v * 91u + 71u) & 255u;
  v ^= v >> 4;
  v = (v * 53u + 101u) & 255u;
  return (unsigned char)v;
}

// Fixed jitter in [0, 1): 24 bits of a multiplicative hash.
static constexpr float initial_point(unsigned i) {
  return (float)(((i + 1u) * 2654435761u) >> 8) * (1.0f / 16777216.0f);
}

static constexpr bool initial_perm_is_permutation() {
  bool seen[256] = {};
  for (unsigned i = 0; i < 256; i++) {
    if (seen[initial_perm(i)]) return false;
    seen[initial_perm(i)] = true;
  }
  return true;
}
static_assert(initial_perm_is_permutation());

#define NOISE_ROW8(f, b) f(b + 0), f(b + 1), f(b + 2), f(b + 3), f(b + 4), f(b + 5), f(b + 6), f(b + 7)
#define NOISE_ROW64(f, b)                                                                                          \
  NOISE_ROW8(f, b + 0), NOISE_ROW8(f, b + 8), NOISE_ROW8(f, b + 16), NOISE_ROW8(f, b + 24), NOISE_ROW8(f, b + 32), \
      NOISE_ROW8(f, b + 40), NOISE_ROW8(f, b + 48), NOISE_ROW8(f, b + 56)
#define NOISE_TABLE512(f)                                                                                    \
  NOISE_ROW64(f, 0u), NOISE_ROW64(f, 64u), NOISE_ROW64(f, 128u), NOISE_ROW64(f, 192u), NOISE_ROW64(f, 256u), \
      NOISE_ROW64(f, 320u), NOISE_ROW64(f, 384u), NOISE_ROW64(f, 448u)

// initial_perm ignores the bits above 255, so entries 256-511 repeat 0-255.
alignas(16) unsigned char noise_perm[512] = {NOISE_TABLE512(initial_perm)};
alignas(16) float noise_points[512] = {NOISE_TABLE512(initial_point)};

#undef NOISE_TABLE512
#undef NOISE_ROW64
#undef NOISE_ROW8

// ---- reseed ----------------------------------------------------------------

void reseed_noise() {
  for (int i = 0; i < 256; i++) noise_perm[i] = (unsigned char)i;
  for (int pass = 0; pass < 4; pass++)
    for (int i = 0; i < 256; i++) {
      int r = (int)(rnd_u32() & 255u);
      unsigned char t = noise_perm[i];
      noise_perm[i] = noise_perm[r];
      noise_perm[r] = t;
    }
  for (int i = 0; i < 256; i++) noise_perm[256 + i] = noise_perm[i];
  for (float& p : noise_points) p = rnd_frac();
}

// ---- gradient noise --------------------------------------------------------

// The 1-D gradient of lattice point k: +-1..+-8, the sign from bit 3 of its hash.
static float gradient1(int k) {
  int b = noise_perm[k & 255];
  int g = (b & 7) + 1;
  return (float)((b & 8) ? -g : g);
}

static float fourth_power(float t) {
  float t2 = t * t;
  return t2 * t2;
}

float noise1(float x) {
  // From 2^23 on every float is an integer, where the noise is 0, and the
  // lattice index would not fit an int; the infinities and NaN give NaN.
  if (!(x < 8388608.0f && x > -8388608.0f)) return x - x;
  int i = floor_to_int(x);
  float f = x - (float)i;
  float f1 = f - 1.0f;
  float a = gradient1(i) * f * fourth_power(1.0f - f * f);
  float b = gradient1(i + 1) * f1 * fourth_power(1.0f - f1 * f1);
  return 0.4f * (a + b);
}

static const signed char gradients2[8][2] = {{0, 1}, {0, -1}, {-1, -1}, {1, -1}, {1, 0}, {-1, 0}, {-1, 1}, {1, 1}};

float tiled_noise2(float x, float y, int period) {
  const unsigned mask = ((unsigned)period - 1u) & 255u;
  const int ix = floor_to_int(x), iy = floor_to_int(y);
  float sum = 0.0f;
  for (unsigned corner = 0; corner < 4; corner++) {
    unsigned a = (unsigned)ix + (corner & 1u), b = (unsigned)iy + (corner >> 1);
    float dx = x - (float)(int)a, dy = y - (float)(int)b;
    float t = 1.0f - dx * dx - dy * dy;
    if (t > 0.0f) {
      const signed char* g = gradients2[noise_perm[noise_perm[b & mask] + (a & mask)] & 7];
      sum += fourth_power(t) * ((float)g[0] * dx + (float)g[1] * dy);
    }
  }
  return 2.75f * sum;
}

// ---- octave sums -----------------------------------------------------------

static float ramp_value(const FloatRamp* ramp, float n) { return ramp ? ramp->get((n + 1.0f) * 0.5f) : n; }

float fractal_noise1(int octaves, FloatRamp* ramp, float x, float persistence) {
  float v = ramp_value(ramp, noise1(x));
  float w = persistence;
  for (int o = 1; o < octaves; o++) {
    x = 2.0f * x + 0.5f;
    v += ramp_value(ramp, noise1(x)) * w;
    w *= persistence;
  }
  return v;
}

float tiled_fractal_noise2(int period, int octaves, float x, float y, FloatRamp* ramp, float persistence) {
  float v = ramp_value(ramp, tiled_noise2(x, y, period));
  float w = persistence;
  // Doubled modulo 2^32: a power of two past 256 masks as 256 would.
  unsigned p = (unsigned)period;
  for (int o = 1; o < octaves; o++) {
    p *= 2u;
    x = 2.0f * x + 0.5f;
    y = 2.0f * y + 0.5f;
    v += ramp_value(ramp, tiled_noise2(x, y, (int)p)) * w;
    w *= persistence;
  }
  return v;
}

int get_noise_hash1(int i) { return noise_perm[i & 255]; }
int get_noise_hash2(int i, int j) { return noise_perm[(i & 255) + noise_perm[j & 255]]; }
