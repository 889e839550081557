/*
 * Binds render targets, copies textures, reads the screen and sets blend, test, clear and
 * transform state on the global device d3d. The setters keep no copy of what they set: a value
 * holds in the device until another call replaces it, so a pass must set what it depends on. The
 * clears and get_glob_tm ask the device for its current state instead. A screen capture keeps a
 * surface locked from capture_screen until release_screen_capture, so those two calls form a pair.
 */
#include "renderer/d3d_render.h"
#include <cstring>
#include "foundation/debug.h"
#include "foundation/window.h"
#include "renderer/d3d_misc.h"

// Non-null between calls means the surface is still locked; release_screen_capture relies on that
// when it unlocks.
static IDirect3DSurface9* capture_surface = nullptr;

// ---- render targets ----

void set_render_target(Texture* t, int index, bool useSceneDepth) {
  IDirect3DSurface9* surface = nullptr;
  if (!t || !t->tex) {
    // D3D9 refuses a null target 0 and would keep drawing into the previous
    // one; the back buffer is the harmless place for such a pass.
    if (index != 0) {
      d3d->SetRenderTarget(index, nullptr);
      return;
    }
    if (FAILED(d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) return;
  } else if (FAILED(t->tex->GetSurfaceLevel(0, &surface))) {
    return;
  }
  // Binding target 0 makes D3D9 reset the viewport to the whole surface, so set_viewport has to
  // come after this call.
  d3d->SetRenderTarget(index, surface);
  // Targets 1 and up leave the depth binding alone; it belongs to the pass on target 0.
  if (index == 0) d3d->SetDepthStencilSurface(useSceneDepth ? scene_depth : nullptr);
  // GetBackBuffer and GetSurfaceLevel both add a reference, and the device holds its own on a
  // bound target.
  surface->Release();
}

void set_back_buffer() {
  IDirect3DSurface9* bb = nullptr;
  // On failure the previous target and depth surface stay bound.
  if (FAILED(d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb))) return;
  d3d->SetRenderTarget(0, bb);
  d3d->SetDepthStencilSurface(nullptr);
  bb->Release();
}

void copy_texture(Texture* from, Texture* to) {
  IDirect3DTexture9* fromTex = from ? from->tex : nullptr;
  IDirect3DTexture9* toTex = to ? to->tex : nullptr;
  if (!fromTex || !toTex) {
    // A render target that failed to come back after a reset stays usable
    // as a record; copies with it are skipped instead of ending the program.
    static bool told = false;
    if (!told) debug("copy_texture skipped: a texture has no device texture (failed to recreate)");
    told = true;
    return;
  }
  IDirect3DSurface9* src = nullptr;
  if (FAILED(fromTex->GetSurfaceLevel(0, &src))) return;
  IDirect3DSurface9* dst = nullptr;
  if (SUCCEEDED(toTex->GetSurfaceLevel(0, &dst))) {
    // Null rectangles mean the whole surface, so textures of different sizes are scaled with point
    // sampling.
    d3d->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_POINT);
    dst->Release();
  }
  src->Release();
}

void* capture_screen(int* width, int* height, int* pitch) {
  // One capture exists at a time: a new call makes the pointer from the previous one invalid.
  release_screen_capture();
  D3DDISPLAYMODE mode;
  if (!d3d_object || FAILED(d3d_object->GetAdapterDisplayMode(0, &mode))) return nullptr;
  plat::Point origin{0, 0};
  plat::client_to_screen(main_window, origin);
  int x = origin.x, y = origin.y, w = d3d_wd, h = d3d_ht;
  int dw = (int)mode.Width, dh = (int)mode.Height;
  // Cuts the window rectangle to the screen. With x = -50 and w = 800 this gives x = 0 and w =
  // 750; on the right, x = 1500 and w = 800 on a 1920 wide screen give w = 420.
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (x + w > dw) w = dw - x;
  if (y + h > dh) h = dh - y;
  // A window wholly outside the screen ends here: x = 2000 on a 1920 wide screen gives w = -80.
  if (w <= 0 || h <= 0) return nullptr;
  *width = w;
  *height = h;
  // The surface has the size of the display mode, not of the window, because GetFrontBufferData
  // copies the whole screen.
  if (FAILED(d3d->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
                                              &capture_surface, nullptr))) {
    capture_surface = nullptr;
    return nullptr;
  }
  D3DLOCKED_RECT lr;
  // Locking just this rectangle makes pBits point at the window's first visible pixel. The pitch
  // is still that of the full-screen surface, so rows must be stepped by pitch and not by width *
  // 4.
  RECT rect{x, y, x + w, y + h};
  if (FAILED(d3d->GetFrontBufferData(0, capture_surface)) ||
      FAILED(capture_surface->LockRect(&lr, &rect, D3DLOCK_READONLY))) {
    // Released directly, since release_screen_capture would unlock a surface that is not locked
    // here.
    capture_surface->Release();
    capture_surface = nullptr;
    return nullptr;
  }
  *pitch = lr.Pitch;
  // The surface stays locked, which keeps the returned pointer valid.
  return lr.pBits;
}

void release_screen_capture() {
  if (!capture_surface) return;
  capture_surface->UnlockRect();
  capture_surface->Release();
  capture_surface = nullptr;
}

// ---- render states ----

static void set_blend(DWORD src, DWORD dest) {
  // The blended colour is source * src + target * dest.
  d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d3d->SetRenderState(D3DRS_SRCBLEND, src);
  d3d->SetRenderState(D3DRS_DESTBLEND, dest);
}

void set_blend_none() { d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE); }
void set_blend_additive() { set_blend(D3DBLEND_ONE, D3DBLEND_ONE); }
// Gives s + t * (1 - s), which approaches white without clipping: 0.5 over 0.5 makes 0.75, where
// set_blend_additive makes 1.0.
void set_blend_smooth_add() { set_blend(D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR); }
void set_blend_alpha() { set_blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA); }
// For colours already multiplied by their alpha, hence the source factor of one.
void set_blend_prealpha() { set_blend(D3DBLEND_ONE, D3DBLEND_INVSRCALPHA); }
void set_blend_multiply() { set_blend(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO); }

void set_atest(int ref) {
  // A reference of 0 would let every alpha pass, so switching the test off gives the same picture.
  if (ref <= 0) {
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    return;
  }
  d3d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  d3d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  d3d->SetRenderState(D3DRS_ALPHAREF, (DWORD)ref);
}

void set_cull_mode(int on) { d3d->SetRenderState(D3DRS_CULLMODE, on ? D3DCULL_CCW : D3DCULL_NONE); }
void set_zenable(bool on) { d3d->SetRenderState(D3DRS_ZENABLE, on ? 1 : 0); }
void set_zwrite(bool on) { d3d->SetRenderState(D3DRS_ZWRITEENABLE, on ? 1 : 0); }
void set_color_write_mask(int mask) { d3d->SetRenderState(D3DRS_COLORWRITEENABLE, (DWORD)mask); }
void set_wireframe(bool on) { d3d->SetRenderState(D3DRS_FILLMODE, on ? D3DFILL_WIREFRAME : D3DFILL_SOLID); }

// A pixel passes when (ref & mask) func (stencil & mask) holds; func is a raw D3DCMP value. Mask 0
// switches the whole stencil stage off, including the writes set up by set_stencil_replace_bits.
void set_stencil_test(int mask, int ref, int func) {
  if (mask == 0) {
    d3d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    return;
  }
  d3d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  d3d->SetRenderState(D3DRS_STENCILMASK, (DWORD)mask);
  d3d->SetRenderState(D3DRS_STENCILREF, (DWORD)ref);
  d3d->SetRenderState(D3DRS_STENCILFUNC, (DWORD)func);
}

// The value written is the ref given to set_stencil_test, limited to these bits: ref 0x13 with
// bits 0x10 changes bit 4 alone. It does not enable the stencil stage itself.
void set_stencil_replace_bits(int bits) {
  d3d->SetRenderState(D3DRS_STENCILWRITEMASK, (DWORD)bits);
  d3d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  d3d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  d3d->SetRenderState(D3DRS_STENCILPASS, bits ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
}

// ---- clears ----

// D3D9 refuses a whole clear that names depth or stencil while no depth
// surface is bound (after set_render_target(t, 0, false)); the colour part
// is still wanted then.
static bool depth_bound() {
  IDirect3DSurface9* ds = nullptr;
  if (FAILED(d3d->GetDepthStencilSurface(&ds))) return false;
  // The query added a reference; keeping it would leak one per clear.
  ds->Release();
  return true;
}

void clear_view(D3dColor c) {
  DWORD flags = D3DCLEAR_TARGET | (depth_bound() ? D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL : 0);
  d3d->Clear(0, nullptr, flags, c.u, 1.0f, 0);
}

void clear_view_color(D3dColor c) { d3d->Clear(0, nullptr, D3DCLEAR_TARGET, c.u, 1.0f, 0); }

void clear_view_z() {
  if (depth_bound()) d3d->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
}

// ---- the full-screen pass, viewport and transforms ----

static const float postfx_strip[12] = {-1.0f, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f};

// The stride of 12 is three floats. SetFVF replaces the vertex declaration and DrawPrimitiveUP
// clears stream 0, so a mesh draw after this must set both again.
void draw_postfx() {
  d3d->SetFVF(D3DFVF_XYZ);
  d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, postfx_strip, 12);
}

void set_viewport(int x, int y, int width, int height) {
  D3DVIEWPORT9 vp{(DWORD)x, (DWORD)y, (DWORD)width, (DWORD)height, 0.0f, 1.0f};
  d3d->SetViewport(&vp);
}

// Guards the memcpy calls between the two matrix types below.
static_assert(sizeof(Matrix44) == sizeof(D3DMATRIX));

static void set_transform(D3DTRANSFORMSTATETYPE state, const Matrix44& m) {
  D3DMATRIX d;
  memcpy(&d, &m, sizeof(d));
  d3d->SetTransform(state, &d);
}

void set_view_tm(const Matrix44& m) { set_transform(D3DTS_VIEW, m); }
void set_proj_tm(const Matrix44& m) { set_transform(D3DTS_PROJECTION, m); }

// Left-handed projection for row vectors, with fov the full vertical angle. Depth runs from 0 at
// zn to 1 at zf: zn = 1 and zf = 101 give q = 1.01, and z = 101 gives (101 * 1.01 - 1.01) / 101 =
// 1. aspect must not be 0, and zn and zf must differ.
void set_proj_tm(float fov, float aspect, float zn, float zf) {
  float y = 1.0f / f_tan(fov * 0.5f);
  float x = y / aspect;
  float q = zf / (zf - zn);
  Matrix44 m;
  memset(&m, 0, sizeof(m));
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = q;
  m.m[2][3] = 1.0f;
  m.m[3][2] = -zn * q;
  set_proj_tm(m);
}

void get_glob_tm(Matrix44& out) {
  D3DMATRIX view, proj;
  d3d->GetTransform(D3DTS_VIEW, &view);
  d3d->GetTransform(D3DTS_PROJECTION, &proj);
  Matrix44 v, p;
  memcpy(&v, &view, sizeof(v));
  memcpy(&p, &proj, sizeof(p));
  out = v * p;
}
