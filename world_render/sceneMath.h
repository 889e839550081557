#pragma once
// The scene's projection and the per-frame values derived from the camera
// that the world shaders and the shadow culling read.
#include "foundation/utils.h"

const float SCENE_FOV = 1.2915436464758039f;  // vertical field of view at a scale of 1: 74 degrees
const float SCENE_NEAR = 0.1f, SCENE_FAR = 512.0f;

// Left-handed perspective over [near, far] with the vertical field of view
// SCENE_FOV / fovScale; the depth rows are the stored values for 0.1 and 512.
Matrix44 scene_projection(float fovScale, float aspect);
// |row 0| + |row 1| + |row 2| per component: times a radius, it bounds the
// clip-space extent of a sphere.
vec4f glob_rk(const Matrix44& globTm);
// The third column of the view matrix over far: dot(position, it) is the
// view depth as a fraction of far.
vec4f depth_row(const Matrix44& viewTm, float far);
// The frustum at the far plane: right, up and forward scaled so that
// camera + d * (sx * out[0] + sy * out[1] + out[2]) is the point at clip
// position (sx, sy) and depth fraction d.
void frustum_vectors(const Matrix44& viewItm, const Matrix44& projection, float far, vec4f out[3]);
