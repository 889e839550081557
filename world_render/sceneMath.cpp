/*
 * Builds the perspective projection and derives from the camera matrices the vectors that culling
 * and shaders read, as pure functions without shared state.
 */
#include "world_render/sceneMath.h"

Matrix44 scene_projection(float fovScale, float aspect) {
  const float fov = SCENE_FOV / fovScale;
  const float j = 1.0f / f_tan(fov / 2.0f);
  Matrix44 p;
  p.row[0] = _mm_setr_ps(j / aspect, 0.0f, 0.0f, 0.0f);
  p.row[1] = _mm_setr_ps(0.0f, j, 0.0f, 0.0f);
  p.row[2] = _mm_setr_ps(0.0f, 0.0f, 1.000195384f, 1.0f);
  // With row 2 this maps view z to clip z = 1.000195384 z - 0.1000195369 and w = z: z 0.1 gives
  // depth 0, z 512 gives 1.
  p.row[3] = _mm_setr_ps(0.0f, 0.0f, -0.1000195369f, 0.0f);
  return p;
}

vec4f glob_rk(const Matrix44& globTm) {
  const __m128 sign = _mm_set1_ps(-0.0f);
  const vec4f r0 = _mm_andnot_ps(sign, globTm.row[0]);
  const vec4f r1 = _mm_andnot_ps(sign, globTm.row[1]);
  const vec4f r2 = _mm_andnot_ps(sign, globTm.row[2]);
  return r0 + r1 + r2;
}

vec4f depth_row(const Matrix44& viewTm, float far) { return viewTm.col(2) / v_splat(far); }

void frustum_vectors(const Matrix44& viewItm, const Matrix44& projection, float far, vec4f out[3]) {
  // far / m[0][0] is the half width of the view at distance far.
  out[0] = vec4f(viewItm.row[0]) * (far / projection.m[0][0]);
  out[1] = vec4f(viewItm.row[1]) * (far / projection.m[1][1]);
  out[2] = vec4f(viewItm.row[2]) * far;
}
