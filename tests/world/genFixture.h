#pragma once
#include <cstdint>
#include <cstring>

#include "foundation/rnd.h"
#include "tests/world/worldHash.h"
#include "world/heightmapData.h"
#include "world/noise.h"

// The starting point of the generator tests: an empty world, the generator at
// seed and the noise tables drawn from it.
inline void seeded_world(uint64_t seed = 12345) {
  HeightmapData::reset();
  game_rnd_seed = seed;
  reseed_noise();
}

// How many draws lead from state from to state to; -1 if more than limit.
inline long draws_between(uint64_t from, uint64_t to, long limit) {
  uint64_t saved = game_rnd_seed;
  game_rnd_seed = from;
  long n = 0;
  while (game_rnd_seed != to && n <= limit) {
    rnd_u32();
    n++;
  }
  game_rnd_seed = saved;
  return n > limit ? -1 : n;
}

inline uint64_t world_hash() {
  using namespace HeightmapData;
  uint64_t h = fnv1a(hmap, sizeof(hmap));
  h = fnv1a(surface, sizeof(surface), h);
  h = fnv1a(water, sizeof(water), h);
  return fnv1a_of(game_rnd_seed, h);
}

// A snapshot of the arrays the generators change, to compare against.
struct WorldCopy {
  float hmap[HMAP_CELLS];
  HeightmapData::Surface surface[HMAP_CELLS];
  HeightmapData::Water water[HMAP_SIZE][HMAP_SIZE];

  WorldCopy() {
    memcpy(hmap, HeightmapData::hmap, sizeof(hmap));
    memcpy(surface, HeightmapData::surface, sizeof(surface));
    memcpy(water, HeightmapData::water, sizeof(water));
  }
  bool sameSurface(int i) const {
    const HeightmapData::Surface& s = HeightmapData::surface[i];
    return s.color == surface[i].color && s.topColor == surface[i].topColor && s.flags == surface[i].flags;
  }
};
