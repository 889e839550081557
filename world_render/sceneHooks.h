#pragma once
#include "foundation/utils.h"
#include "world/heightmapData.h"

// Calls from the world renderer up into the game layer: the camera, the
// effects pass and the plug-in's render hooks. Filled by game/ (or app/) when
// it starts; a hook left unset does nothing. Unset value-returning hooks give
// the values of a camera that never moved: calc_camera_itm the identity,
// both field-of-view scales 1, both frame tints zero.
struct SceneHooks {
  Matrix44 (*calc_camera_itm)(float t);  // start of render_scene: the camera's world matrix at t after the last step
  float (*camera_fov_scale)();           // start of render_scene: the current step's field-of-view factor
  float (*prev_camera_fov_scale)();      // start of render_scene: the previous step's field-of-view factor
  vec4f (*cur_frame_color)();            // start of render_scene: the current step's screen tint
  vec4f (*prev_frame_color)();           // start of render_scene: the previous step's screen tint
  // In the land geometry build of every frame, once per house cell of the drawn area,
  // while a derived-texture target may still be bound: queue instances only, never draw.
  void (*render_building)(HeightmapData::Surface* cell, int x, int z);
  void (*render_gameobj)(float t);  // both scene passes, after the land, writing stencil 1
  void (*render_gameobj_shadow)(
      float t);  // deferred pass, between the shadow-ball start and end, with object shadows on
  void (*render_debug_vis_gameobj)(float t);       // both passes, inside the debug-visualisation bracket
  void (*render_common_fx)(float t, float alpha);  // last step of both passes: trails and particles
};
extern SceneHooks scene_hooks;
