/*
 * Gives scripts their random numbers, colour mixing and conversion, and direction helpers. Each is
 * a small static function that register_math_api binds to a script name. Colour arguments arrive
 * as script objects and pass through to_color before any arithmetic; the random functions share
 * one seed, which scripts can set or take from the clock.
 */
#include "scripting/mathApi.h"

#include <cmath>

#include "foundation/rnd.h"
#include "foundation/timer.h"
#include "scripting/vec4fClass.h"

using sqbind::SqObject;

// ---- random numbers --------------------------------------------------------

static int hmrnd() { return (int)(rnd_u32() & 255u); }
static float hmfrnd() { return rnd_frac() * 256.0f; }
static float hmsrnd() { return rnd_sfrac() * 128.0f; }
// Masking off the top bit keeps the result from 0 to 2147483647, never negative.
static int irnd() { return (int)(rnd_u32() & 0x7FFFFFFFu); }
static float frnd() { return rnd_frac(); }
static float srnd() { return rnd_sfrac(); }
static float rndf(float a, float b) { return rnd_between(a, b); }

// The seed is sign-extended to 64 bits, so -1 sets all 64 of them. Later draws by other users of
// this seed change too.
static void set_rnd_seed(int seed) { game_rnd_seed = (uint64_t)(int64_t)seed; }
static void randomize_rnd_seed() { game_rnd_seed = (uint64_t)get_ref_time(); }

// ---- colours -----------------------------------------------------------------

static vec4f lerpcolor(HSQUIRRELVM vm, SqObject c0, SqObject c1, float t) {
  vec4f a = to_color(vm, c0), b = to_color(vm, c1);
  // t is not clamped: 0.5 gives the midpoint, 2 goes as far past c1 as c1 is from c0.
  return a + (b - a) * t;
}

static vec4f mix3colors(HSQUIRRELVM vm, SqObject c0, float w0, SqObject c1, float w1, SqObject c2, float w2) {
  vec4f a = to_color(vm, c0), b = to_color(vm, c1), c = to_color(vm, c2);
  // The weights are used as given, not normalised: three weights of 1 give the plain sum.
  // Regrouping the additions could change the last bits of the result.
  return (a * w0 + b * w1) + c * w2;
}

static vec4f mix4colors(HSQUIRRELVM vm, SqObject c0, float w0, SqObject c1, float w1, SqObject c2, float w2,
                        SqObject c3, float w3) {
  vec4f a = to_color(vm, c0), b = to_color(vm, c1), c = to_color(vm, c2), d = to_color(vm, c3);
  return ((a * w0 + b * w1) + c * w2) + d * w3;
}

// H in degrees, no clamping of S and V.
static vec4f hsv2rgba(float h, float s, float v, float alpha) {
  // Without saturation the hue has no effect, so grey is returned before the sector is worked out.
  if (s == 0.0f) return vec4f(v, v, v, alpha);
  float hh = h * (1.0f / 360.0f);
  // Subtracting the floor wraps negative hues as well: -90 degrees becomes -0.25, then 0.75 of a
  // turn. With s and v at 1, a hue of 90 gives hh = 1.5, sector 1 and f = 0.5, so the colour is
  // (0.5, 1, 0).
  hh = hh - f_floor(hh);
  hh = hh * 6.0f;
  int i = floor_to_int(hh);
  // A hue just below a multiple of 360 wraps to exactly 1.0 in float, which
  // is sector 0 again; a NaN hue lands there too (with NaN channels).
  if (i < 0 || i > 5) {
    i = 0;
    if (hh >= 6.0f) hh -= 6.0f;
  }
  float f = hh - (float)i;
  float p = (1.0f - s) * v;
  float q = (1.0f - f * s) * v;
  float t = (1.0f - (1.0f - f) * s) * v;
  switch (i) {
    case 0: return vec4f(v, t, p, alpha);
    case 1: return vec4f(q, v, p, alpha);
    case 2: return vec4f(p, v, t, alpha);
    case 3: return vec4f(p, q, v, alpha);
    case 4: return vec4f(t, p, v, alpha);
    default: return vec4f(v, p, q, alpha);
  }
}

static float lab_inverse(float f) {
  float g = (float)pow((double)f, 3.0);
  // The cube and the straight line meet near f = 0.2069, where both give about 0.008856. Below
  // that the line takes over, reaching 0 at f = 0.13793103.
  if (g > 0.008856f) return g;
  return (f - 0.13793103f) * 0.12841855f;
}

static float srgb_gamma(float c) {
  // Negative channels, which colours outside sRGB produce, take the linear branch; pow with a
  // negative base and this exponent would give NaN.
  if ((double)c > 0.0031308) return 1.055f * (float)pow((double)c, (double)0.41666666f) - 0.055f;
  return 12.92f * c;
}

// CIE LCh(ab) under D65 to gamma-encoded sRGB, not clamped.
static vec4f lch2rgba(float l, float c, float h, float alpha) {
  // The hue is in degrees. The constants below are 1/116, 1/500 and 1/200 from the Lab formulas.
  // As a check, l = 100 with c = 0 makes fx, fy and fz about 1, so x, y, z are about 0.95, 1 and
  // 1.089, and all three channels come out near 1: white.
  float a = (float)((double)h * 0.017453292519943295);
  float fy = (l + 16.0f) * 0.00862069f;
  float fx = (float)cos((double)a) * c * 0.002f + fy;
  float fz = fy - (float)sin((double)a) * c * 0.005f;
  float x = lab_inverse(fx) * 95.047f * 0.01f;
  float y = lab_inverse(fy) * 100.0f * 0.01f;
  float z = lab_inverse(fz) * 108.883f * 0.01f;
  double dx = x, dy = y, dz = z;
  float r = (float)(3.2406 * dx - 1.5372 * dy - 0.4986 * dz);
  float g = (float)(1.8758 * dy - 0.9689 * dx + 0.0415 * dz);
  float b = (float)(0.0557 * dx - 0.204 * dy + 1.057 * dz);
  return vec4f(srgb_gamma(r), srgb_gamma(g), srgb_gamma(b), alpha);
}

// ---- directions --------------------------------------------------------------

static float turn_angle(float t) { return (float)((double)t * 6.283185307179586); }

// t counts full turns from u towards v: 0 gives u, 0.25 gives v up to rounding. The result has
// unit length for every t only if u and v are perpendicular unit vectors.
static vec4f make_dir_2d(vec4f u, vec4f v, float t) {
  float a = turn_angle(t);
  return u * (float)cos((double)a) + v * (float)sin((double)a);
}

static vec4f make_dir_xz(float t) {
  float a = turn_angle(t);
  return vec4f((float)cos((double)a), 0.0f, (float)sin((double)a), 0.0f);
}

void register_math_api(HSQUIRRELVM vm) {
  register_vec4f_api(vm);
  sqbind::bind_function(vm, &hmrnd, "hmrnd");
  sqbind::bind_function(vm, &hmfrnd, "hmfrnd");
  sqbind::bind_function(vm, &hmsrnd, "hmsrnd");
  sqbind::bind_function(vm, &irnd, "irnd");
  sqbind::bind_function(vm, &frnd, "frnd");
  sqbind::bind_function(vm, &srnd, "srnd");
  sqbind::bind_function(vm, &rndf, "rndf");
  sqbind::bind_function(vm, &lerpcolor, "lerpcolor");
  sqbind::bind_function(vm, &lch2rgba, "lch2rgba");
  sqbind::bind_function(vm, &hsv2rgba, "hsv2rgba");
  // The only function here whose script name differs from its C++ name.
  sqbind::bind_function(vm, &wrap_map_delta, "wrap");
  sqbind::bind_function(vm, &set_rnd_seed, "set_rnd_seed");
  sqbind::bind_function(vm, &randomize_rnd_seed, "randomize_rnd_seed");
  sqbind::bind_function(vm, &mix3colors, "mix3colors");
  sqbind::bind_function(vm, &mix4colors, "mix4colors");
  sqbind::bind_function(vm, &make_dir_2d, "make_dir_2d");
  sqbind::bind_function(vm, &make_dir_xz, "make_dir_xz");
}
