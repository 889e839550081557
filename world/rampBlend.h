#pragma once
#include "foundation/utils.h"

struct ColorRamp;

// Clamped to [0, 1] per channel (a NaN channel becomes 1), times 255, rounded
// to nearest and packed 0xAARRGGBB. Inline: erosion packs at every deposit.
inline D3dColor pack_color(vec4f c) {
  // min before max: a NaN channel ends at 1, never at an arbitrary byte.
  c = _mm_min_ps(c.m, _mm_set1_ps(1.0f));
  c = _mm_max_ps(c.m, _mm_setzero_ps());
  // Lanes (r, g, b, a) reordered to (b, g, r, a) and narrowed to bytes, low first.
  __m128i i = v_round_to_int(c * 255.0f);
  i = _mm_shuffle_epi32(i, _MM_SHUFFLE(3, 0, 1, 2));
  i = _mm_packs_epi32(i, i);
  i = _mm_packus_epi16(i, i);
  return D3dColor((unsigned)_mm_cvtsi128_si32(i));
}

// The generators' ramp colouring: the ramp's colour at t (its rgb with the
// given alpha byte) blended over the old colour by the sample's fourth
// component, unclamped, so a weight above 1 overshoots and is clamped per
// channel. NaN and out-of-range positions read the end entries.
unsigned ramp_color_blend(const ColorRamp& ramp, float t, int alpha, unsigned oldColor);
