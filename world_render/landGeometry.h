#pragma once
// The land renderer's per-frame geometry, built on the CPU from the world
// arrays around the camera: a 256 x 256 window of cells centred on the
// camera's cell, fine instanced patches near it and one quad per cell further
// out, the water surface over the same window and a coarse horizon ring.
// Every builder works on plain arrays (indexed like the world arrays, row z,
// column x) and writes into the caller's memory, so it runs without a GPU.
#include <stdint.h>

#include "foundation/utils.h"
#include "world/heightmapData.h"

namespace HeightmapRenderer {

const int WINDOW_SIZE = 256;                       // window cells per side
const int FINE_FIRST = 95, FINE_LAST = 158;        // window rows and columns of the fine patches
const int FINE_SIDE = FINE_LAST - FINE_FIRST + 1;  // 64
const int MAX_FINE = FINE_SIDE * FINE_SIDE;        // 4,096 instances
const int HORIZON_SIDE = 192;                      // horizon vertices per side, 4 cells apart
const float WET_HIGH = 0.01f, WET_LOW = 0.1f;      // water deeper than this is drawn as water
const float LOW_WATER_DROP = 0.1f;                 // low-quality water sits this much lower

#pragma pack(push, 1)
struct FineInstance {  // one fine cell: its unwrapped coordinates and four corner heights
  int16_t x, z;
  float heights[4];  // (x, z), (x + 1, z), (x, z + 1), (x + 1, z + 1)
};
struct LandVertex {
  int16_t x, z;
  float height;
};
struct WaterVertexHigh {
  int16_t x, z;
  float surface;
  float flow[4];  // two texture coordinate pairs
  float foam;
};
struct WaterVertexLow {
  int16_t x, z;
  float surface;
  float foam;
};
#pragma pack(pop)
static_assert(sizeof(FineInstance) == 20 && sizeof(LandVertex) == 8);
static_assert(sizeof(WaterVertexHigh) == 28 && sizeof(WaterVertexLow) == 12);

// The camera's cell: the nearest cell, halves rounding up.
inline int camera_cell(float coord) { return floor_to_int(coord + 0.5f); }
// First horizon vertex coordinate for a camera cell: a multiple of 4.
inline int horizon_base(int cell) { return (cell - 383) & ~3; }

// The window around the camera cell (cx, cz); window column c, row r is the
// cell (x0 + c, z0 + r), unwrapped.
struct LandWindow {
  int cx, cz;
  int x0, z0;
};
LandWindow land_window(float camX, float camZ);

// Window quad (r, c) lies within the drawing radius of 130 cells.
inline bool inside_radius(int r, int c) {
  const int dr = 2 * r - 255, dc = 2 * c - 255;
  return dr * dr + dc * dc <= 67600;
}

using BuildingCall = void (*)(HeightmapData::Surface* cell, int x, int z);

// Fine patches: one instance per cell of the fine region, or a building call
// for a house cell. Returns the instance count.
int build_fine_instances(const LandWindow& w, const float* curh, HeightmapData::Surface* surface, FineInstance* out,
                         BuildingCall building);
// One vertex per window cell, row by row.
void build_land_vertices(const LandWindow& w, const float* curh, LandVertex* out);
// Coarse quads inside the radius and outside the fine region; house cells get
// a building call instead. Returns the quad count (six indices each).
int build_land_indices(const LandWindow& w, HeightmapData::Surface* surface, uint16_t* out, BuildingCall building);

// This instant's water per cell, in one pass over both states: depth and
// foam blended from tmpw to water by alpha, and 1 where either state is
// deeper than wet.
void build_water_state(const HeightmapData::Water* water, const HeightmapData::Water* tmpw, float alpha, float wet,
                       float* curw, float* foam, uint8_t* wetCells);

// The water surface height of every cell by the high-quality rule
// (threshold WET_HIGH) or the low-quality one (WET_LOW, lowered): ground plus
// water where wet; elsewhere the ground, or the mean surface of the wet
// neighbours where that lies below it.
void build_water_surface(const float* curh, const float* curw, bool high, float* out);
// Water vertices of every window cell. flow: the latest and the previous
// flow arrays, blended by alpha.
void build_water_vertices_high(const LandWindow& w, const float* curh, const float* curw, const float* foam,
                               const vec4f* flowCur, const vec4f* flowPrev, float alpha, WaterVertexHigh* out);
void build_water_vertices_low(const LandWindow& w, const float* curh, const float* curw, const float* foam,
                              WaterVertexLow* out);
// Quads inside the radius with a corner in wetCells. Returns the quad count.
int build_water_indices(const LandWindow& w, const uint8_t* wetCells, uint16_t* out);

// The horizon grid around the camera, with heights of land and water lowered
// beyond 128 cells by the curvature drop.
void build_horizon_vertices(const LandWindow& w, float camX, float camZ, const float* curh, const float* curw,
                            LandVertex* out);
// The static ring of horizon quads outside the land's disc. Returns the quad count.
int build_horizon_indices(uint16_t* out);

// ---- flow texture coordinates (high-quality water) ----

const int FLOW_PERIOD = 40;  // steps between two re-seeds of one pair

// Both pairs of every element: (x, z, z, x).
void init_flow(vec4f* flow);
// Semi-Lagrangian advection of both pairs by the cell-centred velocity of the
// face flows, from the old array into the new one, over dt seconds.
void advect_flow(const vec4f* oldFlow, vec4f* newFlow, const HeightmapData::Water* water, float dt);
// A fresh pair (0: lanes x, y; 1: lanes z, w) over the whole array, turned by
// theta and shifted by (u, v), with the camera cell at 128.
void reseed_flow_pair(vec4f* flow, int pair, int cx, int cz, float theta, float u, float v);
// Weight of the second pair at step phase plus the fraction alpha.
inline float flow_weight(int phase, float alpha) { return 1.0f - f_fabs(((float)phase + alpha - 20.0f) * 0.05f); }

}  // namespace HeightmapRenderer
