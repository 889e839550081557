#pragma once
// The 3-D scene of a frame, drawn into scene_image: the camera and projection
// at the frame's instant, the frame globals every world shader, the shadow
// culling and the plug-in read, then a forward pass at low quality or a
// deferred pass (G-buffer, light buffer, horizon, composition) at high.
#include "foundation/utils.h"
#include "renderer/d3d_shaders.h"
#include "renderer/texture.h"

// Frame globals, written by render_scene.
extern Matrix44 cur_view_itm;  // camera world matrix: rows right, up, forward, position (w 1)
extern Matrix44 cur_view_tm;   // view matrix, the inverse of cur_view_itm
extern Matrix44 cur_glob_tm;   // cur_view_tm x projection (row vectors)
extern vec4f cur_glob_rk;      // |row 0| + |row 1| + |row 2| of cur_glob_tm: times a radius, a sphere's clip extent
extern vec4f frame_color;      // the screen tint the final post-process applies

extern bool use_fog;        // fog in the world shaders
extern bool use_wireframe;  // wireframe fill on a grey background, no sky

// Made by game start-up: the scene image (a screen-size role the
// anti-aliasing exchanges, so read it at the time of use) and, at high
// quality, the two full-screen shaders of the deferred pass.
extern Texture* scene_image;
extern Shader* dr_calc_light_shader;
extern Shader* dr_final_shader;

// Every game mode's render: the scene at t after the last fixed step.
void render_scene(float t);
void render_scene_forward(float t, float alpha);
void render_scene_deferred(const Matrix44& projection, float t, float alpha, float far);
