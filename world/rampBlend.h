#pragma once
#include "foundation/utils.h"

struct ColorRamp;

// Clamped to [0, 1] per channel (a NaN channel becomes 1), times 255, rounded
// to nearest and packed 0xAARRGGBB.
D3dColor pack_color(vec4f c);

// The generators' ramp colouring: the ramp's colour at t (its rgb with the
// given alpha byte) blended over the old colour by the sample's fourth
// component, unclamped, so a weight above 1 overshoots and is clamped per
// channel. NaN and out-of-range positions read the end entries.
unsigned ramp_color_blend(const ColorRamp& ramp, float t, int alpha, unsigned oldColor);
