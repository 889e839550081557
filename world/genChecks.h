#pragma once
#include "foundation/debug.h"

// How the generators refuse bad input. The exported generators assert their
// preconditions on entry under the source name "hmGen", the name the log
// readers know; the script-facing calls throw WorldGenError instead, which the
// script layer raises as a script error of the running call.
#define HMGEN_ASSERT_TEXT(ok, text) ((ok) ? (void)0 : assert_failed("hmGen", __LINE__, text))
#define HMGEN_ASSERT_TILE(tile) HMGEN_ASSERT_TEXT(is_tile_count(tile), "(tile&(tile-1))==0 && tile>0")

struct WorldGenError {
  const char* message;  // the script error text
};

// A power of two above 0 (in unsigned arithmetic, so INT_MIN is refused
// without an overflow).
inline bool is_tile_count(int tile) { return tile > 0 && ((unsigned)tile & ((unsigned)tile - 1u)) == 0; }

// log2 of a tile count that passed is_tile_count.
inline int tile_level(int tile) {
  int level = 0;
  while ((1 << level) < tile) level++;
  return level;
}

// Octave sums stop here: past about 25 octaves the coordinates (doubled each
// time) have no fraction left and plain noise adds exactly 0, so the cap
// only bounds the work a script can ask for.
constexpr int MAX_NOISE_OCTAVES = 32;
inline int capped_octaves(int octaves) { return octaves < MAX_NOISE_OCTAVES ? octaves : MAX_NOISE_OCTAVES; }
