#pragma once
#include "foundation/utils.h"

// The world: one 256 x 256 grid of cells that wraps at its edges in both
// directions. Cell (x, z) is element (z & 255) * 256 + (x & 255) of every array;
// nothing is ever clamped at an edge. The plug-in reads and writes these
// arrays directly, so their layout is fixed.
constexpr int HMAP_SIZE = 256;
constexpr int HMAP_SIZE_SHIFT = 8;
constexpr int HMAP_MASK = HMAP_SIZE - 1;
constexpr int HMAP_CELLS = HMAP_SIZE * HMAP_SIZE;

inline int hmap_index(int x, int z) { return ((z & HMAP_MASK) << HMAP_SIZE_SHIFT) | (x & HMAP_MASK); }

// Ground types (bits 0-3 of Surface::flags). GT_NONE is only an argument
// meaning "keep the cell's type"; it is never stored.
enum GroundType { GT_NONE = -1, GT_HOUSE = 0, GT_ROCK = 1, GT_SAND = 2, GT_SOIL = 3 };
// Surface types (bits 4-7).
enum SurfaceType { ST_NONE = 0, ST_OPEN = 0, ST_GRASS = 1, ST_ASH = 2, ST_SNOW = 3, ST_ROAD = 4 };

namespace HeightmapData {

struct Water {
  float depth;  // water standing above the ground; 0 is dry
  float flowX;  // through the face toward cell x + 1; positive moves water toward +x
  float flowZ;  // through the face toward cell z + 1
  float foam;   // 0 to 1
};
static_assert(sizeof(Water) == 16);

struct Surface {
  unsigned color;     // ground colour 0xAARRGGBB
  unsigned topColor;  // colour of the grass, ash, snow or road layer
  // bits 0-3 ground type, 4-7 surface type, 8-10 house-tile orientation,
  // 11-31 house-tile index
  unsigned flags;
};
static_assert(sizeof(Surface) == 12);

alignas(16) extern float hmap[HMAP_CELLS];             // ground height of each cell
alignas(16) extern float target_hmap[HMAP_CELLS];      // height each cell morphs toward
alignas(16) extern Water water[HMAP_SIZE][HMAP_SIZE];  // [z][x], the current water state
alignas(16) extern Water tmpw[HMAP_SIZE][HMAP_SIZE];   // [z][x], the state at the start of the last water step
alignas(16) extern Surface surface[HMAP_CELLS];

// Empties the world: flat at height 0, grey rock, no water. tmpw is left alone.
void reset();

// One land-morph step of dt seconds, in place. Groups of four cells that are
// all within 0.001 of their targets are left as they are.
void updateHmap(float dt);
// The heights after a morph step of t seconds, written to out (65,536 floats,
// 16-byte aligned); hmap is unchanged.
void morphHmap(float t, float* out);

void calcHtRange(float& min, float& max);
// Centres the height range on 0 and returns half of it.
float recenterHt();
// Adds amount to every cell's water depth, unclamped.
void addWater(float amount);

// The highest surface (ground, plus water when withWater) over the square of
// half side halfSize around (pos.x, pos.z), minus pos.y, in all four lanes.
vec4f calcSquareDepth(vec4f pos, float halfSize, bool withWater);

// One water step of dt seconds over the whole map.
void simWater(float dt);

}  // namespace HeightmapData
