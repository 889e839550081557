#pragma once
// Post-effects: the morphological anti-aliasing of the scene image and the
// final pass that puts the picture on the back buffer. Also owns the four
// screen-size work targets the deferred pass and the effects borrow.
#include "renderer/d3d_shaders.h"
#include "renderer/texture.h"

// Screen-size A8R8G8B8 work targets. The anti-aliasing exchanges the textures
// behind these names and scene_image every frame, so read a role when you use it.
extern Texture* screen_rt_a;
extern Texture* screen_rt_b;
extern Texture* screen_rt_c;
extern Texture* screen_rt_d;
// Screen-size A16B16G16R16F, only when the device can blend into it; else null.
// Never exchanged.
extern Texture* screen_rt_fp16;

extern bool use_postfx;  // the main post-process rather than the plain copy

// The nine shader variants, in the order they are made.
extern Shader* postfx_main_shader;
extern Shader* postfx_none_shader;
extern Shader* mlaa_edge_shader;
extern Shader* mlaa_rows_first_shader;
extern Shader* mlaa_rows_shader;
extern Shader* mlaa_cols_first_shader;
extern Shader* mlaa_cols_shader;
extern Shader* mlaa_cols_final_shader;
extern Shader* mlaa_combine_shader;

// Game start-up, after the land renderer; a missing screen target is fatal.
void init_postfx();
void close_postfx();  // releases everything and clears every reference
// Right after the scene passes: anti-aliasing when use_ppaa, then the final
// pass into the back buffer.
void render_postfx();
// scene_image anti-aliased in 18 full-screen passes; afterwards scene_image
// names the anti-aliased picture and screen_rt_a the former scene image.
void render_mlaa();
