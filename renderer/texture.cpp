/*
 * Manages textures in a fixed table whose records outlive their Direct3D objects, so a Texture
 * pointer stays valid across a device reset. Creation fills a free record and keeps the parameters
 * needed to build the object again. Around a reset, the default-pool objects are released first
 * and recreated afterwards from those records; managed ones are left to Direct3D. A record is in
 * use by its flag, not by its object, which may be null in between.
 */
#include "renderer/texture.h"
#include "foundation/debug.h"
#include "foundation/window.h"
#include "renderer/d3d_misc.h"

Texture textures[MAX_TEXTURES];

static Texture* free_texture_record() {
  for (Texture& t : textures)
    if (!t.used) return &t;
  return nullptr;
}

static HRESULT make_device_texture(Texture* t) {
  // Size 0 by 0 stands for the screen and is resolved at each creation, so a recreated texture
  // follows the new screen size.
  bool screen = t->width == 0 && t->height == 0;
  return d3d->CreateTexture(screen ? d3d_wd : t->width, screen ? d3d_ht : t->height, t->levels, t->usage,
                            (D3DFORMAT)t->format, (D3DPOOL)t->pool, &t->tex, nullptr);
}

Texture* create_texture(int width, int height, int levels, int usage, int format, int pool) {
  ASSERT(d3d);
  Texture* t = free_texture_record();
  if (!t) {
    debug("reached MAX_TEXTURES");
    return nullptr;
  }
  *t = {nullptr, width, height, levels, usage, format, pool, false};
  HRESULT hr = make_device_texture(t);
  if (FAILED(hr)) {
    debug("error creating texture (code 0x%08X)", (unsigned)hr);
    t->tex = nullptr;
    return nullptr;
  }
  // Set only after success, so a failed creation leaves the record free for the next call.
  t->used = true;
  return t;
}

Texture* create_managed_texture(int width, int height) {
  return create_texture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
}

Texture* create_rt_texture(int width, int height, int formatCode) {
  return create_texture(width, height, 1, D3DUSAGE_RENDERTARGET, rt_format_code_to_d3d(formatCode), D3DPOOL_DEFAULT);
}

Texture* create_screen_rt_texture() {
  return create_texture(0, 0, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
}

D3DFORMAT rt_format_code_to_d3d(int code) {
  static const D3DFORMAT formats[] = {D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, D3DFMT_G16R16,
                                      D3DFMT_R16F,    D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F,
                                      D3DFMT_R32F,    D3DFMT_G32R32F,  D3DFMT_A32B32G32R32F};
  // Codes outside 1 to 8 give the unknown format instead of reading past the table.
  return code >= 1 && code <= 8 ? formats[code] : D3DFMT_UNKNOWN;
}

bool supports_rt_blending(int formatCode) {
  if (!d3d_object) return false;
  return SUCCEEDED(d3d_object->CheckDeviceFormat(0, D3DDEVTYPE_HAL, back_buffer_format,
                                                 D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING,
                                                 D3DRTYPE_TEXTURE, rt_format_code_to_d3d(formatCode)));
}

// The record can be handed out again by the next creation, so callers must drop their pointer.
void destroy_texture(Texture* t) {
  if (!t) return;
  if (t->tex) t->tex->Release();
  t->tex = nullptr;
  t->used = false;
}

IDirect3DTexture9* get_d3d_texture(Texture* t) { return t ? t->tex : nullptr; }

void* lock_texture(Texture* t, int* pitch, bool discard) {
  if (!t || !t->tex) return nullptr;
  D3DLOCKED_RECT lr;
  // Direct3D accepts the discard flag only for textures created with dynamic usage. The pitch is
  // written only when the lock succeeds.
  HRESULT hr = t->tex->LockRect(0, &lr, nullptr, discard ? D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK : D3DLOCK_NOSYSLOCK);
  if (FAILED(hr)) {
    debug("error locking texture (code 0x%08X)", (unsigned)hr);
    return nullptr;
  }
  *pitch = lr.Pitch;
  return lr.pBits;
}

void unlock_texture(Texture* t) {
  if (t && t->tex) t->tex->UnlockRect(0);
}

// A null texture, or one whose object is gone, unbinds the stage.
void set_texture(int stage, Texture* t) { d3d->SetTexture(stage, t ? t->tex : nullptr); }

void set_texture_filter(int stage, bool linear) {
  DWORD f = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  d3d->SetSamplerState(stage, D3DSAMP_MAGFILTER, f);
  d3d->SetSamplerState(stage, D3DSAMP_MINFILTER, f);
  d3d->SetSamplerState(stage, D3DSAMP_MIPFILTER, f);
}

static DWORD address_mode(int code) {
  return code == 0 ? D3DTADDRESS_WRAP : code == 2 ? D3DTADDRESS_BORDER : D3DTADDRESS_CLAMP;
}

void set_texture_address(int stage, int u, int v, int w) {
  // v is settled before w, so u 1 with v and w at -1 sets all three to 1.
  if (v < 0) v = u;
  if (w < 0) w = v;
  d3d->SetSamplerState(stage, D3DSAMP_ADDRESSU, address_mode(u));
  d3d->SetSamplerState(stage, D3DSAMP_ADDRESSV, address_mode(v));
  d3d->SetSamplerState(stage, D3DSAMP_ADDRESSW, address_mode(w));
}

void set_default_samplers() {
  for (int i = 0; i < 16; i++) {
    set_texture_filter(i, true);
    set_texture_address(i, 1, 1, 1);
  }
}

void release_default_textures() {
  // Unbound first because the device holds its own reference to a bound texture, and a reset fails
  // while default-pool objects remain.
  for (int stage = 0; stage < 32; stage++) d3d->SetTexture(stage, nullptr);
  for (Texture& t : textures) {
    if (t.tex && t.pool == D3DPOOL_DEFAULT) {
      t.tex->Release();
      // The used flag stays set; it is how the recreation finds this record.
      t.tex = nullptr;
    }
  }
}

// To be called after the reset. The new objects don't have the old contents, so render targets
// must be drawn again.
void recreate_default_textures() {
  for (Texture& t : textures) {
    if (!t.used || t.pool != D3DPOOL_DEFAULT) continue;
    t.tex = nullptr;
    HRESULT hr = make_device_texture(&t);
    if (FAILED(hr)) {
      debug("error recreating texture (code 0x%08X)", (unsigned)hr);
      // The record stays in use without an object, so binding it unbinds the stage and the next
      // recreation tries again.
      t.tex = nullptr;
    }
  }
}

// Covers both pools and frees the records too, so nothing is left to recreate.
void release_all_textures() {
  for (Texture& t : textures) {
    if (t.tex) t.tex->Release();
    t.tex = nullptr;
    t.used = false;
  }
}
