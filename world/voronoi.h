#pragma once
#include "foundation/utils.h"

// Searches of a jittered lattice that repeats every 2^level cells: the nine
// lattice cells around (x, y) (rows y-1..y+1 outer, columns inner), each with
// its id ((row & mask) << 16 | (column & mask)) and its feature point
// relative to (x, y). A null output is skipped.
void tiled_voronoi_noise2_all9(float x, float y, int level, Point2* points, int* ids);
// The four nearest of those nine by squared distance, nearest first; equal
// distances keep the order above.
void tiled_voronoi_noise2_near4(float x, float y, int level, float* dist2, int* ids, Point2* points);

namespace HeightmapData {

// Raises a paraboloid cap of random height in [hmin, hmax] around every
// feature point of a lattice repeated tile times across the map; radius in
// lattice cells. Asserts a power-of-two tile. Draws 256 random numbers.
void addVoronoiHills(int tile, float hmin, float hmax, float radius);
// Cuts the map into plateaus of random height, one per feature point, joined
// by cliffs whose band width follows width; the borders are bent by a warp
// noise of period tile * warpMult and the given octaves. Asserts a power-of-
// two tile. Draws 256 random numbers.
void genVoronoiFaults(int tile, float hmin, float hmax, float warpAmp, int warpMult, int octaves, float width);

// The same fields written to out (add false) or added to it (add true); the
// tile is the caller's to check.
void calcVoronoiHills(int tile, float hmin, float hmax, float radius, float* out, bool add);
void calcVoronoiFaults(int tile, float hmin, float hmax, float warpAmp, int warpMult, int octaves, float width,
                       float* out, bool add);

}  // namespace HeightmapData
