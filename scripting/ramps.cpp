#include "scripting/ramps.h"

// ---- sampling --------------------------------------------------------------

// Finds the entry pair around t * 256 and the fraction between them. Returns
// false when the position lies outside (0, 256), with index set to the end
// entry it reads; a NaN position reads entry 0 rather than an arbitrary index.
static bool ramp_position(float t, int& index, float& frac) {
  float x = t * 256.0f;
  if (!(x > 0.0f)) {
    index = 0;
    return false;
  }
  if (x >= 256.0f) {
    index = RAMP_ENTRIES - 1;
    return false;
  }
  index = _mm_cvttss_si32(_mm_set_ss(x));
  frac = x - (float)index;
  return true;
}

// The smooth-step weight s^2 (3 - 2s) of the fade rule at entry i, and which
// pair of values it blends: rise (c0 to c1), fall (c1 to c2) or hold at c1.
enum FadePhase { FADE_RISE, FADE_HOLD, FADE_FALL };

static FadePhase fade_phase(int i, float fadeIn, float fadeOut, float& weight) {
  float t = (float)i / 256.0f;
  float s;
  FadePhase phase;
  if (fadeIn > t) {
    s = t / fadeIn;
    phase = FADE_RISE;
  } else if ((1.0f - fadeOut) < t) {
    // The divisor is kept as written so the samples match the table exactly.
    s = (t - (1.0f - fadeOut)) / (1.0f - (1.0f - fadeOut));
    phase = FADE_FALL;
  } else {
    return FADE_HOLD;
  }
  weight = (s * s) * (3.0f - 2.0f * s);
  return phase;
}

// ---- ColorRamp -------------------------------------------------------------

ColorRamp::ColorRamp(vec4f c0, vec4f c1, vec4f c2, float fadeIn, float fadeOut) {
  for (int i = 0; i < RAMP_ENTRIES; i++) {
    float w = 0.0f;
    switch (fade_phase(i, fadeIn, fadeOut, w)) {
      case FADE_RISE: entries[i] = c0 + (c1 - c0) * v_splat(w); break;
      case FADE_FALL: entries[i] = c1 + (c2 - c1) * v_splat(w); break;
      case FADE_HOLD: entries[i] = c1; break;
    }
  }
}

ColorRamp::ColorRamp(D3dColor c0, D3dColor c1, D3dColor c2, float fadeIn, float fadeOut)
    : ColorRamp(c0.toVec4f(), c1.toVec4f(), c2.toVec4f(), fadeIn, fadeOut) {}

vec4f ColorRamp::get(float t) const {
  int i;
  float f;
  if (!ramp_position(t, i, f)) return entries[i];
  return entries[i] + (entries[i + 1] - entries[i]) * v_splat(f);
}

D3dColor ColorRamp::getColor(float t) const { return D3dColor::fromVec4f(get(t)); }

void ColorRamp::dump(const char* name) const {
  debug_("\nstatic ColorRamp %s=\n{\n ", name);
  for (int i = 0; i < RAMP_ENTRIES; i++) {
    const vec4f& e = entries[i];
    debug_(" make4f(%g, %g, %g, %g),", e.x, e.y, e.z, e.w);
    if (i % 4 == 3) debug_("\n ");
  }
  debug("\n};\n");
}

// ---- FloatRamp -------------------------------------------------------------

FloatRamp::FloatRamp(float v) {
  for (int i = 0; i < RAMP_ENTRIES; i++) entries[i] = v;
}

FloatRamp::FloatRamp(float a, float b) {
  for (int i = 0; i < RAMP_ENTRIES; i++) entries[i] = ((float)i / 256.0f) * (b - a) + a;
}

FloatRamp::FloatRamp(float a, float b, float c, float fadeIn, float fadeOut) {
  for (int i = 0; i < RAMP_ENTRIES; i++) {
    float w = 0.0f;
    switch (fade_phase(i, fadeIn, fadeOut, w)) {
      case FADE_RISE: entries[i] = a + (b - a) * w; break;
      case FADE_FALL: entries[i] = b + (c - b) * w; break;
      case FADE_HOLD: entries[i] = b; break;
    }
  }
}

float FloatRamp::get(float t) const {
  int i;
  float f;
  if (!ramp_position(t, i, f)) return entries[i];
  return entries[i] + (entries[i + 1] - entries[i]) * f;
}

void FloatRamp::dump(const char* name) const {
  debug_("\nstatic FloatRamp %s=\n{\n ", name);
  for (int i = 0; i < RAMP_ENTRIES; i++) {
    debug_(" %g,", entries[i]);
    if (i % 8 == 7) debug_("\n ");
  }
  debug("\n};\n");
}

// ---- the fixed effect ramps ------------------------------------------------

ColorRamp glow_std_fade_anim(D3dColor(0x00000000u), D3dColor(0xFFFFFFFFu), D3dColor(0x00000000u), 0.1f, 0.9f);
ColorRamp blend_std_fade_anim(D3dColor(0x00FFFFFFu), D3dColor(0xFFFFFFFFu), D3dColor(0x00FFFFFFu), 0.1f, 0.9f);
ColorRamp blend_end_fade_anim(D3dColor(0x00FFFFFFu), D3dColor(0xFFFFFFFFu), D3dColor(0x00FFFFFFu), 0.1f, 0.1f);
ColorRamp blend_rev_fade_anim(D3dColor(0x00FFFFFFu), D3dColor(0xFFFFFFFFu), D3dColor(0x00FFFFFFu), 0.9f, 0.1f);
FloatRamp size_05_2_anim(0.5f, 2.0f);
FloatRamp size_05_4_anim(0.5f, 4.0f);
FloatRamp std_roll_anim;  // all zero
