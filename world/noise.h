#pragma once

struct FloatRamp;

// The noise library. Its tables are re-drawn from the host's random generator
// by reseed_noise, so every noise value of a world follows from the seed.

// A permutation of 0..255 in entries 0-255, repeated in 256-511, so an index
// (a & 255) + noise_perm[b] never needs a second wrap.
extern unsigned char noise_perm[512];
// 256 jitter points, point i at (noise_points[2i], noise_points[2i + 1]), each in [0, 1].
extern float noise_points[512];

// Rebuilds both tables from the generator (1,536 draws).
void reseed_noise();

// 1-D gradient noise with period 256; 0 at every integer, within about +-1.
float noise1(float x);
// 2-D gradient noise repeating every period units in x and y (a power of two;
// 256 and more repeat with the map).
float tiled_noise2(float x, float y, int period);

// Octave sums: each further octave at 2c + 0.5 with weights p, p^2, ...; with a
// ramp, each octave's value n is replaced by the ramp at (n + 1) / 2.
float fractal_noise1(int octaves, FloatRamp* ramp, float x, float persistence);
float tiled_fractal_noise2(int period, int octaves, float x, float y, FloatRamp* ramp, float persistence);

int get_noise_hash1(int i);
int get_noise_hash2(int i, int j);
