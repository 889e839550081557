#pragma once
#include "foundation/utils.h"

// Ramps: a function of t in [0, 1] stored as 257 samples, entry i holding the
// value at t = i/256. Both ends are stored, so sampling never wraps or clamps
// the upper neighbour.
constexpr int RAMP_ENTRIES = 257;

// Colours over t. Entries are read with aligned 16-byte loads, so a ramp
// always starts on a 16-byte boundary.
struct alignas(16) ColorRamp {
  vec4f entries[RAMP_ENTRIES];

  ColorRamp() = default;  // entries left unset, for blocks filled by their owner
  // The fade rule: a smooth rise from c0 to c1 over [0, fadeIn], c1, then a
  // smooth fall to c2 over the last fadeOut; where both apply the rise wins.
  ColorRamp(vec4f c0, vec4f c1, vec4f c2, float fadeIn, float fadeOut);
  ColorRamp(D3dColor c0, D3dColor c1, D3dColor c2, float fadeIn, float fadeOut);

  // Linear interpolation between the two entries around t * 256; positions at
  // or below 0 (and NaN) read entry 0, at or above 256 entry 256.
  vec4f get(float t) const;
  // get(t) clamped to [0, 1] per channel and packed 0xAARRGGBB.
  D3dColor getColor(float t) const;
  // Prints the table as the source text of a static ramp definition.
  void dump(const char* name) const;
};

// Floats over t.
struct FloatRamp {
  float entries[RAMP_ENTRIES];

  FloatRamp() = default;        // entries left unset, for blocks filled by their owner
  explicit FloatRamp(float v);  // all entries v
  FloatRamp(float a, float b);  // linear from a at t = 0 to b at t = 1
  FloatRamp(float a, float b, float c, float fadeIn, float fadeOut);  // the fade rule

  float get(float t) const;  // the sampling rule of ColorRamp::get
  void dump(const char* name) const;
};

// Fixed ramps for the plug-in's effects, built before start-up and never changed.
extern ColorRamp glow_std_fade_anim;
extern ColorRamp blend_std_fade_anim;
extern ColorRamp blend_end_fade_anim;
extern ColorRamp blend_rev_fade_anim;
extern FloatRamp size_05_2_anim;
extern FloatRamp size_05_4_anim;
extern FloatRamp std_roll_anim;
