#pragma once
#include "platform/dx9/d3d9.h"

// A texture record; callers keep the pointer across device resets, while
// default-pool textures are released and recreated behind it.
struct Texture {
  IDirect3DTexture9* tex;  // null while released or after a failed recreation
  int width, height;       // as requested; 0 x 0 follows the back buffer
  int levels;              // 0: the full chain
  int usage;
  int format;  // a D3DFORMAT
  int pool;    // 0 default, 1 managed
  bool used;
};

constexpr int MAX_TEXTURES = 1000;
extern Texture textures[MAX_TEXTURES];

Texture* create_texture(int width, int height, int levels, int usage, int format, int pool);
Texture* create_managed_texture(int width, int height);  // one level, A8R8G8B8, managed
Texture* create_rt_texture(int width, int height, int formatCode);
Texture* create_screen_rt_texture();
D3DFORMAT rt_format_code_to_d3d(int code);  // 1 A8R8G8B8 ... 8 A32B32G32R32F, other UNKNOWN
bool supports_rt_blending(int formatCode);
void destroy_texture(Texture* t);
IDirect3DTexture9* get_d3d_texture(Texture* t);
void* lock_texture(Texture* t, int* pitch, bool discard);  // level 0
void unlock_texture(Texture* t);

void set_texture(int stage, Texture* t);
void set_texture_filter(int stage, bool linear);
// Address codes: 0 wrap, 2 border, other clamp; a negative v takes u, a negative w takes v.
void set_texture_address(int stage, int u, int v, int w);
void set_default_samplers();

// Device reset and shut-down.
void release_default_textures();
void recreate_default_textures();
void release_all_textures();
