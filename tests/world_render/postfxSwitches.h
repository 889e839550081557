// Keeps the post-effect switches and the frame tint of a test from reaching
// the next one: set for the test, put back after it.
#pragma once
#include "foundation/config.h"
#include "world_render/postfx.h"
#include "world_render/scene.h"

struct PostfxSwitches {
  bool ppaa = use_ppaa, postfx = use_postfx, wireframe = use_wireframe;

  PostfxSwitches() {
    use_ppaa = true;
    use_postfx = true;
    use_wireframe = false;
    frame_color = vec4f(0.0f, 0.0f, 0.0f, 0.0f);
  }
  ~PostfxSwitches() {
    use_ppaa = ppaa;
    use_postfx = postfx;
    use_wireframe = wireframe;
    frame_color = vec4f(0.0f, 0.0f, 0.0f, 0.0f);
  }
};
