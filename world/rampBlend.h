#pragma once
#include "foundation/utils.h"

struct ColorRamp;

// Kept for the script functions that pack colours; new code calls D3dColor::fromVec4f.
inline D3dColor pack_color(vec4f c) { return D3dColor::fromVec4f(c); }

// The generators' ramp colouring: the ramp's colour at t (its rgb with the
// given alpha byte) blended over the old colour by the sample's fourth
// component, unclamped, so a weight above 1 overshoots and is clamped per
// channel. NaN and out-of-range positions read the end entries.
unsigned ramp_color_blend(const ColorRamp& ramp, float t, int alpha, unsigned oldColor);
