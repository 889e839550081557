#pragma once
#include "foundation/utils.h"
#include "renderer/texture.h"

// ---- render targets, copies, screen capture ----

// Binds level 0 of t as target `index`; for index 0 also the scene depth (or
// none). A record without a device texture binds the back buffer at index 0
// and unbinds targets 1-3.
void set_render_target(Texture* t, int index, bool useSceneDepth);
void set_back_buffer();                         // target 0 = back buffer, no depth-stencil surface
void copy_texture(Texture* from, Texture* to);  // level 0, whole, point filter
// The window's visible pixels (B,G,R,A rows top-down), valid until released.
void* capture_screen(int* width, int* height, int* pitch);
void release_screen_capture();

// ---- render states (exported) ----
void set_blend_none();
void set_blend_additive();
void set_blend_smooth_add();
void set_blend_alpha();
void set_blend_prealpha();
void set_blend_multiply();
void set_atest(int ref);  // ref <= 0: off; else alpha >= ref passes
void set_cull_mode(int on);
void set_zenable(bool on);
void set_zwrite(bool on);
void set_color_write_mask(int mask);
void set_wireframe(bool on);
void set_stencil_test(int mask, int ref, int func);
void set_stencil_replace_bits(int bits);

// ---- clears, viewport, the full-screen pass, transforms ----
void clear_view(D3dColor c);  // colour, and depth + stencil when a depth surface is bound
void clear_view_color(D3dColor c);
void clear_view_z();
void draw_postfx();  // exported: two clip-space triangles over the viewport
void set_viewport(int x, int y, int width, int height);
void set_view_tm(const Matrix44& m);
void set_proj_tm(const Matrix44& m);
void set_proj_tm(float fov, float aspect, float zn, float zf);
void get_glob_tm(Matrix44& out);  // view x projection
