#pragma once
#include "foundation/utils.h"
#include "renderer/d3d_vbuf.h"

// Ribbons behind moving objects: a fixed pool of trails, each a ring of the
// last 16 points appended by the plug-in, drifting with their own velocity.

struct TrailPoint {
  vec4f pos;       // at the end of the last update step
  vec4f prevPos;   // at its start; drawing interpolates from here to pos
  vec4f side;      // half-width vector: the ribbon's edges are pos +- side
  vec4f velocity;  // drift per second
  D3dColor colour;
};

constexpr int TRAIL_POINTS = 16;
constexpr int MAX_TRAILS = 4000;

struct Trail {
  TrailPoint points[TRAIL_POINTS];
  int count;        // live points; 0: not alive (then it is on the free list)
  int head;         // ring index of the newest point; older ones follow at head + 1, ...
  int nextFree;     // the next free trail while on the free list, -1 at its end
  float width;      // half size of the head square
  D3dColor colour;  // given to each new point
  bool stopped;     // loses one point per update step

  bool isAlive() const { return count > 0; }
};

extern Trail trails[MAX_TRAILS];
extern int trail_free_head;  // -1 until the pool is built, and when it is full

// One vertex of the trail pass (24 bytes).
struct TrailVertex {
  float x, y, z;
  unsigned colour;
  float u, v;
};
static_assert(sizeof(TrailVertex) == 24);
constexpr int TRAIL_POINT_BYTES = 6 * (int)sizeof(TrailVertex);
extern const VsdElement trail_vertex_layout[];

// ---- exported to the plug-in ------------------------------------------------
// A handle outside 0..3999, or one of a trail that is not alive, is ignored by
// everything but add_trail_fx.

// A new trail with its first point, or -1 when the pool is full.
int add_trail_fx(vec4f pos, vec4f velocity, vec4f side, float width, D3dColor colour);
void add_trail_point(int trail, vec4f pos, vec4f velocity, vec4f side);
void set_trail_color(int trail, D3dColor colour);  // for points appended from now on
void stop_trail_fx(int trail);                     // fades out one point per step, then returns to the pool
void kill_trail_fx(int trail);                     // back to the pool at once

// ---- host side --------------------------------------------------------------
void reset_trails();  // every trail free, the free list in index order
void update_trails(float dt);
// Writes every live trail into common_vb_writer, already begun for triangle
// lists of TrailVertex. f: the frame's fraction of the step; viewItm: the camera.
void draw_trails(const Matrix44& viewItm, float f);

// p moved by whole map widths in x and z to its image nearest the camera.
inline vec4f nearest_map_image(vec4f p, vec4f camera) {
  p.x = wrap_map_delta(p.x - camera.x) + camera.x;
  p.z = wrap_map_delta(p.z - camera.z) + camera.z;
  return p;
}
