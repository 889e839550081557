#pragma once

struct ColorRamp;

namespace HeightmapData {

// A seamless subdivision fractal over the whole map: fills out (65,536 floats,
// [z][x]) with values in [-0.5, -0.5 + amp * (1 + p + ... + p^6)], drawing one
// rnd_frac per point written (87,376 in all).
void makeFastNoise(float* out, float amp, float persistence);

// hmap += v * (maxHt - minHt) + minHt for a fast-noise field v of amplitude 1;
// with a ramp every cell is recoloured at t = v, and unless groundType is
// GT_NONE every cell takes groundType & 15. Asserts 0 <= minHt <= maxHt.
void addFastNoise(float minHt, float maxHt, ColorRamp* ramp, int groundType, int alpha, float persistence);

// hmap += max(0, 0.286 n + 0.5) * (maxHt - minHt) + minHt, n the octave sum of
// tiled noise repeating tile times across the map. Asserts 0 <= minHt <= maxHt
// and a power-of-two tile.
void addSimplexNoise(float minHt, float maxHt, int tile, int octaves, float persistence);

}  // namespace HeightmapData
