#pragma once
#include <squirrel.h>

#include "foundation/utils.h"

// Calls from the world generators up into the layers above. Filled by the
// layer that owns each function when it starts (or by app/); a hook left
// unset does nothing.
struct WorldHooks {
  void (*show_splash)(
      const char* text,
      float progress);  // long generators, every so often: one splash frame at once; progress < 0 shows no bar
  // World generation and the world VM.
  void (*remove_all_gameobj)();          // before a new world: the plug-in drops every object
  void (*before_world_gen)();            // right after: the local player's onBeforeWorldGen, when there is one
  void (*after_world_gen)();             // the world is complete: the local player's onAfterWorldGen, when there is one
  void (*reset_common_fx)();             // the world is complete: trails and particles start afresh
  void (*mark_land_dirty)();             // the world is complete: HeightmapRenderer::markDirty
  void (*bind_gameobj)(HSQUIRRELVM vm);  // world VM set-up and after a plug-in swap: the plug-in adds its script API
  float (*get_land_height)(float x, float z);       // script queries; unset: the bilinear hmap height
  void (*set_sky_sun_dir)(bool smooth, vec4f dir);  // the script's set_sun_dir, with smooth false
};
extern WorldHooks world_hooks;
