#pragma once
#include <cstdint>

// The one random generator of the host: a 64-bit linear congruential state
// whose high 32 bits are the output. A world reproduces from this value as
// long as the same draws happen in the same order.
extern uint64_t game_rnd_seed;

inline uint32_t rnd_u32() {
  game_rnd_seed = game_rnd_seed * 6364136223846793005ull + 1442695040888963407ull;
  return (uint32_t)(game_rnd_seed >> 32);
}

// [0, 1) formed in double; rounds to exactly 1.0f for the largest 128 draws.
inline float rnd_frac() { return (float)((double)rnd_u32() * (1.0 / 4294967296.0)); }

// [-1, 1]
inline float rnd_sfrac() { return 2.0f * rnd_frac() - 1.0f; }

inline float rnd_between(float a, float b) { return a + rnd_frac() * (b - a); }
