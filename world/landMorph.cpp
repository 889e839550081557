#include "world/heightmapData.h"

// The land moves toward its target by a fifth of the remaining difference per
// second plus one height unit per second, four cells per operation. A step
// that would reach the target lands exactly on it: h + |d| is not always the
// target's bits when h and the target differ in sign or magnitude.

namespace HeightmapData {

namespace {

const __m128 sign_bit = _mm_set1_ps(-0.0f);

struct MorphStep {
  __m128 rate;  // min(0.2 s, 1)
  __m128 s;

  explicit MorphStep(float s_) {
    float r = 0.2f * s_;
    rate = _mm_set1_ps(r < 1.0f ? r : 1.0f);
    s = _mm_set1_ps(s_);
  }

  // d = target - h, step = |d| * rate + s, then h + step with the sign of d,
  // or the target itself when step is not short of |d|.
  __m128 apply(__m128 h, __m128 target, __m128 d, __m128 ad) const {
    __m128 step = _mm_add_ps(_mm_mul_ps(ad, rate), s);
    __m128 moved = _mm_add_ps(h, _mm_xor_ps(step, _mm_and_ps(d, sign_bit)));
    __m128 short_of_target = _mm_cmplt_ps(step, ad);
    return _mm_or_ps(_mm_and_ps(short_of_target, moved), _mm_andnot_ps(short_of_target, target));
  }
};

}  // namespace

void updateHmap(float dt) {
  const MorphStep rule(dt);
  const __m128 settled = _mm_set1_ps(0.001f);
  for (int i = 0; i < HMAP_CELLS; i += 4) {
    __m128 h = _mm_load_ps(hmap + i);
    __m128 target = _mm_load_ps(target_hmap + i);
    __m128 d = _mm_sub_ps(target, h);
    __m128 ad = _mm_andnot_ps(sign_bit, d);
    if (_mm_movemask_ps(_mm_cmplt_ps(ad, settled)) == 15) continue;
    _mm_store_ps(hmap + i, rule.apply(h, target, d, ad));
  }
}

void morphHmap(float t, float* out) {
  const MorphStep rule(t);
  for (int i = 0; i < HMAP_CELLS; i += 4) {
    __m128 h = _mm_load_ps(hmap + i);
    __m128 target = _mm_load_ps(target_hmap + i);
    __m128 d = _mm_sub_ps(target, h);
    __m128 ad = _mm_andnot_ps(sign_bit, d);
    _mm_store_ps(out + i, rule.apply(h, target, d, ad));
  }
}

}  // namespace HeightmapData
