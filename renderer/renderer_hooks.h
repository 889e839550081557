#pragma once

// The renderer's calls into the layers above it, filled by their owners when
// they start (or by app/). An unset hook does nothing.
struct RendererHooks {
  void (*draw_game_frame)(float t);  // inside BeginScene/EndScene of every drawn frame: the whole frame
  void (*on_d3d_resized)();          // after every successful device reset: rebuild size-dependent state
};
extern RendererHooks renderer_hooks;
