// A small fixed world for the scene tests: rolling hills below the camera, a
// lake ahead of it, grass on gentle slopes and rock on steep ones; and the
// camera that looks at it.
#pragma once
#include <math.h>

#include "foundation/utils.h"
#include "world/heightmapData.h"

const float SCENE_LAKE_X = 128.0f, SCENE_LAKE_Z = 132.0f, SCENE_LAKE_RADIUS = 14.0f;
const float SCENE_WATER_LEVEL = -2.5f;

inline float scene_hill_height(int x, int z) {
  const float tau = 6.2831853f;
  float h = 2.5f * sinf(tau * x / 64.0f) * cosf(tau * z / 128.0f) + 1.5f * cosf(tau * (x + 2 * z) / 256.0f);
  const float dx = x - SCENE_LAKE_X, dz = z - SCENE_LAKE_Z;
  const float d2 = (dx * dx + dz * dz) / (SCENE_LAKE_RADIUS * SCENE_LAKE_RADIUS);
  if (d2 < 1.0f) h -= 7.0f * (1.0f - d2) * (1.0f - d2);
  return h;
}

// Fills hmap, target_hmap, surface, water and tmpw (the same state in both,
// so nothing moves between steps).
inline void make_scene_world() {
  using namespace HeightmapData;
  reset();
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      const int i = hmap_index(x, z);
      const float h = scene_hill_height(x, z);
      hmap[i] = target_hmap[i] = h;
      const float slope = fabsf(scene_hill_height(x + 1, z) - scene_hill_height(x - 1, z)) +
                          fabsf(scene_hill_height(x, z + 1) - scene_hill_height(x, z - 1));
      const bool rock = slope > 1.2f;
      const unsigned shade = (unsigned)(120 + 8 * ((x * 7 + z * 13) % 5));
      surface[i].color = rock ? 0xFF000000u | shade << 16 | shade << 8 | (shade - 20) : 0xFF7A6040u;
      surface[i].topColor = rock ? 0x00000000u : 0xE0407A30u;
      surface[i].flags = rock ? GT_ROCK : GT_SOIL | ST_GRASS << 4;
      Water& w = water[z][x];
      w = Water{h < SCENE_WATER_LEVEL ? SCENE_WATER_LEVEL - h : 0.0f, 0.0f, 0.0f, 0.0f};
      if (w.depth > 0.0f && w.depth < 0.4f) w.foam = 0.5f;
      tmpw[z][x] = w;
    }
}

// The camera behind the lake, 14 units up, pitched down by 0.35 rad.
inline Matrix44 scene_camera_itm() {
  const float p = 0.35f;
  Matrix44 m;
  m.row[0] = _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f);
  m.row[1] = _mm_setr_ps(0.0f, cosf(p), sinf(p), 0.0f);
  m.row[2] = _mm_setr_ps(0.0f, -sinf(p), cosf(p), 0.0f);
  m.row[3] = _mm_setr_ps(128.3f, 14.0f, 100.7f, 1.0f);
  return m;
}
inline Matrix44 scene_camera_hook(float) { return scene_camera_itm(); }
