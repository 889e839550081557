// A frame's camera for the shadow tests: the frame globals that culling and
// binning read, for a camera at `pos` with rows right, up, forward. Returns
// the projection.
#pragma once
#include <math.h>

#include "foundation/utils.h"
#include "world_render/scene.h"
#include "world_render/sky.h"

inline Matrix44 set_shadow_camera(vec4f right, vec4f up, vec4f forward, vec4f pos, float aspect) {
  cur_view_itm.row[0] = right.m;
  cur_view_itm.row[1] = up.m;
  cur_view_itm.row[2] = forward.m;
  cur_view_itm.row[3] = pos.m;
  cur_view_tm = matrix_inverse(cur_view_itm);
  const Matrix44 projection = matrix_perspective(1.2915436f, aspect, 0.1f, 512.0f);
  cur_glob_tm = cur_view_tm * projection;
  vec4f rk = v_zero();
  for (int i = 0; i < 3; i++) rk += vec4f(_mm_andnot_ps(_mm_set1_ps(-0.0f), cur_glob_tm.row[i]));
  cur_glob_rk = rk;
  return projection;
}

// At the origin looking along +z, the sun straight overhead.
inline Matrix44 set_forward_camera(float aspect) {
  interp_sun_dir = vec4f(0, 1, 0, 0);
  return set_shadow_camera(vec4f(1, 0, 0, 0), vec4f(0, 1, 0, 0), vec4f(0, 0, 1, 0), vec4f(0, 0, 0, 1), aspect);
}
