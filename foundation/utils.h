#pragma once
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>

#include "foundation/debug.h"

// ---- fixed-capacity string -------------------------------------------------

// A NUL-terminated character buffer of BS bytes, returned by value.
template <int BS>
struct TempString {
  char buf[BS];

  TempString() { buf[0] = 0; }
  TempString(const char* text, int length = -1) { assign(text, length); }
  TempString& operator=(const char* text) { return assign(text); }

  // A negative length means the whole text. At most length characters are
  // taken, never past the text's end, and the copy is always terminated.
  TempString& assign(const char* text, int length = -1) {
    if (!text) {
      buf[0] = 0;
      return *this;
    }
    int l = length < 0 ? (int)strlen(text) : (int)strnlen(text, (size_t)length);
    ASSERT_AT(50, l<BS);
    memcpy(buf, text, l);
    buf[l] = 0;
    return *this;
  }

  // Formats into the buffer; longer output is cut to BS - 1 characters.
  char* printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    vsnprintf(buf, BS, format, args);
    va_end(args);
    return buf;
  }

  const char* c_str() const { return buf; }
  operator const char*() const { return buf; }
  operator char*() { return buf; }
};

// ---- scalar helpers --------------------------------------------------------

inline float min(float a, float b) { return a < b ? a : b; }
inline float max(float a, float b) { return a < b ? b : a; }
inline int min(int a, int b) { return a < b ? a : b; }
inline int max(int a, int b) { return a < b ? b : a; }

// Round to nearest through the processor (ties to even). NaN and values out
// of the int range give INT_MIN, never undefined behaviour.
inline int round_to_int(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

// The true floor and ceiling as ints (the same out-of-range rule as above).
inline int floor_to_int(float v) {
  int i = _mm_cvttss_si32(_mm_set_ss(v));
  return (i != INT_MIN && v < (float)i) ? i - 1 : i;
}
inline int ceil_to_int(float v) {
  int i = _mm_cvttss_si32(_mm_set_ss(v));
  return (i != INT_MIN && v > (float)i) ? i + 1 : i;
}

// The C library's double functions on a widened float, so every caller
// gets the same bits.
inline float f_fabs(float v) { return (float)fabs((double)v); }
inline float f_sqrt(float v) { return (float)sqrt((double)v); }
inline float f_sin(float v) { return (float)sin((double)v); }
inline float f_cos(float v) { return (float)cos((double)v); }
inline float f_tan(float v) { return (float)tan((double)v); }
inline float f_atan2(float y, float x) { return (float)atan2((double)y, (double)x); }
inline float f_pow(float v, float e) { return (float)pow((double)v, (double)e); }
inline float f_floor(float v) { return (float)floor((double)v); }

// ---- vec4f -----------------------------------------------------------------

// Four floats in one SSE register: positions, directions, colours (r, g, b, a).
struct alignas(16) vec4f {
  union {
    __m128 m;
    struct {
      float x, y, z, w;
    };
  };

  vec4f() = default;  // left unset
  vec4f(__m128 v) : m(v) {}
  vec4f(float x_, float y_, float z_, float w_) : m(_mm_setr_ps(x_, y_, z_, w_)) {}
  operator __m128() const { return m; }

  vec4f& operator+=(vec4f b) {
    m = _mm_add_ps(m, b.m);
    return *this;
  }
  vec4f& operator-=(vec4f b) {
    m = _mm_sub_ps(m, b.m);
    return *this;
  }
  vec4f& operator*=(vec4f b) {
    m = _mm_mul_ps(m, b.m);
    return *this;
  }
  vec4f& operator/=(vec4f b) {
    m = _mm_div_ps(m, b.m);
    return *this;
  }
};
static_assert(sizeof(vec4f) == 16 && alignof(vec4f) == 16);

inline vec4f v_zero() { return _mm_setzero_ps(); }
inline vec4f v_splat(float v) { return _mm_set1_ps(v); }
inline vec4f v_splat_x(vec4f v) { return _mm_shuffle_ps(v.m, v.m, _MM_SHUFFLE(0, 0, 0, 0)); }
inline vec4f v_splat_y(vec4f v) { return _mm_shuffle_ps(v.m, v.m, _MM_SHUFFLE(1, 1, 1, 1)); }
inline vec4f v_splat_z(vec4f v) { return _mm_shuffle_ps(v.m, v.m, _MM_SHUFFLE(2, 2, 2, 2)); }
inline vec4f v_splat_w(vec4f v) { return _mm_shuffle_ps(v.m, v.m, _MM_SHUFFLE(3, 3, 3, 3)); }
// (0, v, 0, 0): the up vector scaled by v.
inline vec4f v_up(float v) { return _mm_setr_ps(0.0f, v, 0.0f, 0.0f); }

inline vec4f operator+(vec4f a, vec4f b) { return _mm_add_ps(a.m, b.m); }
inline vec4f operator-(vec4f a, vec4f b) { return _mm_sub_ps(a.m, b.m); }
inline vec4f operator*(vec4f a, vec4f b) { return _mm_mul_ps(a.m, b.m); }
inline vec4f operator/(vec4f a, vec4f b) { return _mm_div_ps(a.m, b.m); }
inline vec4f operator-(vec4f a) { return _mm_sub_ps(_mm_setzero_ps(), a.m); }
inline vec4f operator*(vec4f a, float s) { return _mm_mul_ps(a.m, _mm_set1_ps(s)); }
inline vec4f operator*(float s, vec4f a) { return _mm_mul_ps(_mm_set1_ps(s), a.m); }
inline vec4f operator+(vec4f a, float s) { return _mm_add_ps(a.m, _mm_set1_ps(s)); }

// Per-component masks (all ones where true), selection by mask and the sign bits.
inline vec4f v_cmp_eq(vec4f a, vec4f b) { return _mm_cmpeq_ps(a.m, b.m); }
inline vec4f v_cmp_gt(vec4f a, vec4f b) { return _mm_cmpgt_ps(a.m, b.m); }
inline vec4f v_select(vec4f mask, vec4f b, vec4f c) {
  return _mm_or_ps(_mm_and_ps(mask.m, b.m), _mm_andnot_ps(mask.m, c.m));
}
inline int v_signmask(vec4f v) { return _mm_movemask_ps(v.m); }

inline vec4f v_lerp(vec4f a, vec4f b, float t) { return a + (b - a) * t; }
inline vec4f v_lerp(vec4f a, vec4f b, vec4f t) { return a + (b - a) * t; }
// a + (b - a) * (3 - 2t) * t^2
inline vec4f v_smooth_lerp(vec4f a, vec4f b, float t) { return a + (b - a) * (3.0f - 2.0f * t) * (t * t); }

// x + y + z + w in all four components.
inline vec4f v_sum(vec4f v) {
  __m128 s = _mm_add_ps(v.m, _mm_shuffle_ps(v.m, v.m, _MM_SHUFFLE(2, 3, 0, 1)));  // x+y, y+x, z+w, w+z
  return _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 0, 3, 2)));
}

inline vec4f v_sqrt(vec4f v) { return _mm_sqrt_ps(v.m); }
// The processor's approximation (about 12 bits).
inline vec4f v_rsqrt(vec4f v) { return _mm_rsqrt_ps(v.m); }

// Int conversions per component: rounded to nearest, or truncated towards zero.
inline __m128i v_round_to_int(vec4f v) { return _mm_cvtps_epi32(v.m); }
inline __m128i v_trunc_to_int(vec4f v) { return _mm_cvttps_epi32(v.m); }
inline vec4f v_from_int(__m128i v) { return _mm_cvtepi32_ps(v); }

// x and z wrapped into [0, 256), the map's size; y and w unchanged. Exact
// for any coordinate above -4096.
inline vec4f v_wrap_to_map(vec4f v) {
  const __m128 xz = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0));
  __m128 c = _mm_add_ps(_mm_mul_ps(v.m, _mm_set1_ps(1.0f / 256.0f)), _mm_set1_ps(16.0f));
  __m128 f = _mm_sub_ps(c, _mm_cvtepi32_ps(_mm_cvttps_epi32(c)));
  __m128 wrapped = _mm_mul_ps(f, _mm_set1_ps(256.0f));
  return _mm_or_ps(_mm_and_ps(xz, wrapped), _mm_andnot_ps(xz, v.m));
}

// A coordinate difference folded into (-128, 128], the torus wrap of the map:
// 128 stays 128 and -128 becomes 128. Truncation toward zero is exact below 2^31.
inline float wrap_map_delta(float d) {
  float q = d * (1.0f / 256.0f);
  q = q - (float)_mm_cvttss_si32(_mm_set_ss(q));
  q = q * 256.0f;
  return q > 128.0f ? q - 256.0f : q <= -128.0f ? q + 256.0f : q;
}

// ---- colours and map points ------------------------------------------------

// A packed colour 0xAARRGGBB.
struct D3dColor {
  unsigned u;

  D3dColor() : u(0) {}
  D3dColor(unsigned v) : u(v) {}
  // The colour with its top byte replaced by alpha.
  D3dColor(unsigned v, unsigned char alpha) : u((v & 0x00FFFFFFu) | ((unsigned)alpha << 24)) {}
  operator unsigned() const { return u; }

  // (red, green, blue, alpha) / 255.
  vec4f toVec4f() const {
    __m128i bytes = _mm_setr_epi32((u >> 16) & 255, (u >> 8) & 255, u & 255, u >> 24);
    return _mm_div_ps(_mm_cvtepi32_ps(bytes), _mm_set1_ps(255.0f));
  }

  // (red, green, blue, alpha) in [0, 1] packed to bytes, each channel clamped:
  // at most 1 first, then at least 0, so a NaN channel becomes 255.
  static D3dColor fromVec4f(vec4f c) {
    c = _mm_min_ps(c.m, _mm_set1_ps(1.0f));
    c = _mm_max_ps(c.m, _mm_setzero_ps());
    alignas(16) int b[4];
    _mm_store_si128((__m128i*)b, v_round_to_int(c * 255.0f));
    return D3dColor(((unsigned)b[3] << 24) | ((unsigned)b[0] << 16) | ((unsigned)b[1] << 8) | (unsigned)b[2]);
  }
};

// A map position (x, z).
struct Point2 {
  float x, y;

  Point2() : x(0.0f), y(0.0f) {}
  Point2(float x_, float y_) : x(x_), y(y_) {}
  float lengthSq() const { return x * x + y * y; }
};

// ---- Matrix44 --------------------------------------------------------------

// Row-vector convention: a point is a row vector multiplied on the left and
// the last row holds the translation.
struct alignas(16) Matrix44 {
  union {
    float m[4][4];
    __m128 row[4];
  };

  vec4f col(int i) const { return vec4f(m[0][i], m[1][i], m[2][i], m[3][i]); }
};
static_assert(sizeof(Matrix44) == 64);

inline Matrix44 matrix_identity() {
  Matrix44 r;
  r.row[0] = _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f);
  r.row[1] = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);
  r.row[2] = _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f);
  r.row[3] = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
  return r;
}

// The identity turned by a in the plane of axes i and j: m[i][j] = -sin a, m[j][i] = sin a.
inline Matrix44 matrix_plane_rotation(int i, int j, float a) {
  Matrix44 r = matrix_identity();
  float c = f_cos(a), s = f_sin(a);
  r.m[i][i] = c;
  r.m[j][j] = c;
  r.m[i][j] = -s;
  r.m[j][i] = s;
  return r;
}
inline Matrix44 matrix_rot_x(float a) { return matrix_plane_rotation(1, 2, a); }
inline Matrix44 matrix_rot_y(float a) { return matrix_plane_rotation(2, 0, a); }
inline Matrix44 matrix_rot_z(float a) { return matrix_plane_rotation(0, 1, a); }

// Row i of the result = sum over j of a[i][j] * row j of b.
inline Matrix44 operator*(const Matrix44& a, const Matrix44& b) {
  Matrix44 r;
  for (int i = 0; i < 4; i++) {
    vec4f s = v_splat(a.m[i][0]) * vec4f(b.row[0]);
    s += v_splat(a.m[i][1]) * vec4f(b.row[1]);
    s += v_splat(a.m[i][2]) * vec4f(b.row[2]);
    s += v_splat(a.m[i][3]) * vec4f(b.row[3]);
    r.row[i] = s;
  }
  return r;
}

// The general inverse by cofactors; a singular matrix is not detected.
Matrix44 matrix_inverse(const Matrix44& a);
inline void matrix_invert(Matrix44& a) { a = matrix_inverse(a); }

// Left-handed perspective projection with depth 0 at zn and 1 at zf.
inline Matrix44 matrix_perspective(float fov, float aspect, float zn, float zf) {
  float h = 1.0f / f_tan(fov / 2.0f);
  float q = zf / (zf - zn);
  Matrix44 r;
  r.row[0] = _mm_setr_ps(h / aspect, 0.0f, 0.0f, 0.0f);
  r.row[1] = _mm_setr_ps(0.0f, h, 0.0f, 0.0f);
  r.row[2] = _mm_setr_ps(0.0f, 0.0f, q, 1.0f);
  r.row[3] = _mm_setr_ps(0.0f, 0.0f, -zn * zf / (zf - zn), 0.0f);
  return r;
}
