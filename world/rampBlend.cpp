#include "world/rampBlend.h"

#include "scripting/ramps.h"

D3dColor pack_color(vec4f c) {
  // min before max: a NaN channel ends at 1, never at an arbitrary byte.
  c = _mm_min_ps(c.m, _mm_set1_ps(1.0f));
  c = _mm_max_ps(c.m, _mm_setzero_ps());
  alignas(16) int b[4];
  _mm_store_si128((__m128i*)b, v_round_to_int(c * 255.0f));
  return D3dColor(((unsigned)b[3] << 24) | ((unsigned)b[0] << 16) | ((unsigned)b[1] << 8) | (unsigned)b[2]);
}

unsigned ramp_color_blend(const ColorRamp& ramp, float t, int alpha, unsigned oldColor) {
  vec4f sample = ramp.get(t);
  // Alphas outside a byte are clamped rather than wrapped.
  unsigned char a = (unsigned char)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
  vec4f fresh = D3dColor(pack_color(sample), a).toVec4f();
  vec4f old = D3dColor(oldColor).toVec4f();
  return pack_color(old + (fresh - old) * v_splat_w(sample));
}
