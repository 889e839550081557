#pragma once
#include <squirrel.h>

// Everything the world-generation script may call, registered in this order:
// the ramp classes; the HmapMask class with the mask and recolouring root
// functions; the plug-in's own bindings; the vector and math library; the
// generator functions; last the integer constants, which must exist before
// any script is compiled because constants are resolved at compile time.
void register_world_gen_api(HSQUIRRELVM vm);

// The HmapMask class, apply_height_mask, apply_water_mask, repaint_land,
// recolor_by_height and recolor_land4.
void register_hmap_mask_api(HSQUIRRELVM vm);
