// The device: lifecycle, default state, Reset, state setters, draws, clears.
#include "platform/dx9/core.h"
#include <cstring>

namespace dx9 {
// One counter for the whole process, shared by all devices. run_draw raises it through the
// reference for each draw that lacks a vertex or pixel shader.
static int fixed_function_draws_ = 0;
int& fixed_function_draw_count() { return fixed_function_draws_; }
int fixed_function_draws() { return fixed_function_draws_; }
}  // namespace dx9

static D3DMATRIX identity() {
  D3DMATRIX m;
  memset(&m, 0, sizeof(m));
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// What setting render target 0 resets: the viewport and the scissor rectangle.
static void full_viewport(dx9::DeviceState& st, const IDirect3DSurface9* target) {
  // Needs a non-null target. Resetting both rectangles keeps them inside the new target, the same
  // limit SetViewport and SetScissorRect enforce.
  st.viewport = {0, 0, target->width, target->height, 0.0f, 1.0f};
  st.scissor = {0, 0, (LONG)target->width, (LONG)target->height};
}

// ---- lifecycle ----

ULONG IDirect3DDevice9::AddRef() { return ++refs; }

// Returns 0 without effect once the count has reached zero. The last release drops the bindings
// and the device's own objects, but deletes the device only when no child is registered; otherwise
// it stays allocated with released set.
ULONG IDirect3DDevice9::Release() {
  if (refs == 0) return 0;
  if (--refs) return refs;
  // Bindings go first, so render target 0 has let go of the back buffer before the device drops
  // its own reference.
  unbindAll();
  if (backBuffer) backBuffer->Release();
  if (upBuffer) upBuffer->Release();
  if (fvfDecl) fvfDecl->Release();
  backBuffer = nullptr;
  upBuffer = nullptr;
  fvfDecl = nullptr;
  released = true;
  if (children == 0) delete this;
  return 0;
}

// The executor goes while the parent is still held. The parent's device count is lowered before
// Release, which may destroy the parent.
IDirect3DDevice9::~IDirect3DDevice9() {
  delete exec;
  if (parent) {
    parent->devices--;
    parent->Release();
  }
}

// Goes through rebind so that every binding count is lowered. The casts are needed because the
// template cannot deduce its type from a bare nullptr.
void IDirect3DDevice9::unbindAll() {
  dx9::DeviceState& s = st;
  for (auto& t : s.tex) dx9::rebind(t, (IDirect3DTexture9*)nullptr);
  for (auto& r : s.rt) dx9::rebind(r, (IDirect3DSurface9*)nullptr);
  dx9::rebind(s.ds, (IDirect3DSurface9*)nullptr);
  for (auto& str : s.streams) {
    dx9::rebind(str.vb, (IDirect3DVertexBuffer9*)nullptr);
    // Clears offset, stride and frequency. It must follow the rebind, since overwriting the
    // pointer first would leave the buffer's count too high.
    str = dx9::Stream();
  }
  dx9::rebind(s.ib, (IDirect3DIndexBuffer9*)nullptr);
  dx9::rebind(s.decl, (IDirect3DVertexDeclaration9*)nullptr);
  dx9::rebind(s.vs, (IDirect3DVertexShader9*)nullptr);
  dx9::rebind(s.ps, (IDirect3DPixelShader9*)nullptr);
}

// D3D9's state after CreateDevice and after every Reset.
void IDirect3DDevice9::setDefaultState() {
  // Needs a valid backBuffer and an up-to-date pp: the first becomes render target 0 and sets the
  // viewport, the second decides whether depth testing starts enabled.
  unbindAll();
  dx9::DeviceState& s = st;
  // Everything starts at zero; the lines below set only the states whose default is something
  // else.
  memset(s.rs, 0, sizeof(s.rs));
  DWORD* rs = s.rs;
  rs[D3DRS_ZENABLE] = pp.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] = rs[D3DRS_COLORWRITEENABLE3] =
      0xF;
  rs[D3DRS_BLENDOP] = rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  for (auto& samp : s.samp) {
    memset(samp, 0, sizeof(samp));
    samp[D3DSAMP_ADDRESSU] = samp[D3DSAMP_ADDRESSV] = samp[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    samp[D3DSAMP_MAGFILTER] = samp[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    samp[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    samp[D3DSAMP_MAXANISOTROPY] = 1;
  }
  for (int i = 0; i < dx9::TEXTURE_STAGES; i++) {
    DWORD* t = s.tss[i];
    memset(t, 0, sizeof(s.tss[i]));
    // Only stage 0 is active by default: it modulates the colour and takes alpha from its first
    // argument. The other stages are disabled.
    t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    t[11] = i;  // D3DTSS_TEXCOORDINDEX
  }
  dx9::rebind(s.rt[0], backBuffer);
  full_viewport(s, backBuffer);
  s.fvf = 0;
  memset(s.vsConst, 0, sizeof(s.vsConst));
  memset(s.psConst, 0, sizeof(s.psConst));
  // Marks every constant register as changed, so the next draw has the full zeroed files to upload
  // and not just the registers set since.
  s.vsDirtyLo = s.psDirtyLo = 0;
  s.vsDirtyHi = dx9::VS_CONST_REGS - 1;
  s.psDirtyHi = dx9::PS_CONST_REGS - 1;
  s.view = s.projection = s.world = identity();
  for (auto& t : s.texture) t = identity();
  inScene = false;
}

HRESULT IDirect3DDevice9::TestCooperativeLevel() {
  DX9_LOG("TestCooperativeLevel()");
  // Scripted results come first, one per call, and leave needsReset alone. Once the script is
  // empty the real state is reported.
  std::deque<HRESULT>& script = dx9::faults().cooperativeLevel;
  if (!script.empty()) {
    HRESULT hr = script.front();
    script.pop_front();
    return hr;
  }
  return needsReset ? D3DERR_DEVICENOTRESET : D3D_OK;
}

// A failure past the null check sets needsReset, which makes Present report a lost device and
// TestCooperativeLevel ask for a reset until a later Reset succeeds.
HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* params) {
  DX9_LOG("Reset(%u,%u,%s)", params ? params->BackBufferWidth : 0, params ? params->BackBufferHeight : 0,
          params && params->Windowed ? "windowed" : "fullscreen");
  if (!params) return D3DERR_INVALIDCALL;
  HRESULT hr = D3D_OK;
  // Every default-pool object the application still holds must be gone.
  for (Dx9Object* o : liveDefaultPool)
    if (o->refs > 0) hr = D3DERR_INVALIDCALL;
  // One reference is the device's own; more means the application still holds the back buffer.
  if (backBuffer->refs > 1) hr = D3DERR_INVALIDCALL;
  // Resolved in a copy, so the caller's structure changes only when the whole Reset succeeds.
  D3DPRESENT_PARAMETERS resolved = *params;
  // The steps are chained so that parameters are resolved only if no earlier check failed and no
  // fault is scripted. A scripted fault supplies its own result in hr.
  if (SUCCEEDED(hr) && !dx9::should_fail(dx9::Op::Reset, &hr))
    hr = dx9::resolve_present_params(parent, exec, window, resolved);
  if (FAILED(hr)) {
    needsReset = true;
    return hr;
  }
  // From here on the old state is gone: a later failure leaves the device with nothing bound and
  // the new parameters stored.
  unbindAll();
  pp = resolved;
  backBuffer->width = pp.BackBufferWidth;
  backBuffer->height = pp.BackBufferHeight;
  backBuffer->format = pp.BackBufferFormat;
  // CPU memory for the back buffer is needed only by executors that keep target shadows. If
  // allocating it fails, the executor is not asked to resize.
  bool allocated = !exec->keepsTargetShadows() || dx9::alloc_shadow(backBuffer, dx9::POISON);
  hr = allocated ? exec->resetBackBuffer(this) : D3DERR_OUTOFVIDEOMEMORY;
  if (FAILED(hr)) {
    needsReset = true;
    return hr;
  }
  // Comes after the back buffer has its new size, because the default viewport and scissor are
  // taken from it.
  setDefaultState();
  needsReset = false;
  *params = resolved;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::Present(const RECT* src, const RECT* dst, HWND win, const void* dirty) {
  DX9_LOG("Present()");
  // Only a plain full present outside a scene is accepted. This is tested before needsReset, so a
  // bad call on a lost device still returns D3DERR_INVALIDCALL.
  if (src || dst || win || dirty || inScene) return D3DERR_INVALIDCALL;
  if (needsReset) return D3DERR_DEVICELOST;
  exec->present(this);
  return D3D_OK;
}

HRESULT IDirect3DDevice9::BeginScene() {
  DX9_LOG("BeginScene()");
  // Scenes do not nest. The flag makes BeginScene and EndScene alternate and blocks Present in
  // between.
  if (inScene) return D3DERR_INVALIDCALL;
  inScene = true;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::EndScene() {
  DX9_LOG("EndScene()");
  if (!inScene) return D3DERR_INVALIDCALL;
  inScene = false;
  return D3D_OK;
}

// ---- state ----

HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  DX9_LOG("SetRenderState(%u,%u)", (unsigned)state, value);
  // The state number indexes the array directly, so it must be in range; 0 is not a valid state.
  // The value is stored as given.
  if (state == 0 || state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
  st.rs[state] = value;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (state == 0 || state >= D3DRS_COUNT || !value) return D3DERR_INVALIDCALL;
  *value = st.rs[state];
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  DX9_LOG("SetTextureStageState(%u,%u,%u)", stage, (unsigned)type, value);
  if (stage >= (DWORD)dx9::TEXTURE_STAGES || type == 0 || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
  st.tss[stage][type] = value;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  DX9_LOG("SetSamplerState(%u,%u,%u)", sampler, (unsigned)type, value);
  // Translates the API's sampler number to an index into the sampler and texture tables; a
  // negative result means there is no such sampler.
  int slot = dx9::sampler_slot(sampler);
  if (slot < 0 || type == 0 || type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
  st.samp[slot][type] = value;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  int slot = dx9::sampler_slot(sampler);
  if (slot < 0 || type == 0 || type >= D3DSAMP_COUNT || !value) return D3DERR_INVALIDCALL;
  *value = st.samp[slot][type];
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTexture(DWORD stage, IDirect3DTexture9* texture) {
  DX9_LOG("SetTexture(%u,%s)", stage, dx9::obj(texture));
  int slot = dx9::sampler_slot(stage);
  if (slot < 0) return D3DERR_INVALIDCALL;
  // Textures in system memory or scratch pools cannot be bound for drawing. A null texture passes
  // and unbinds the slot.
  if (texture && (texture->pool == D3DPOOL_SYSTEMMEM || texture->pool == D3DPOOL_SCRATCH)) return D3DERR_INVALIDCALL;
  dx9::rebind(st.tex[slot], texture);
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  DX9_LOG("SetRenderTarget(%u,%s)", index, dx9::obj(surface));
  // Target 0 can be replaced but not removed, so SetViewport and SetScissorRect can read its size
  // without a null test.
  if (index >= (DWORD)dx9::MAX_RENDER_TARGETS || (index == 0 && !surface)) return D3DERR_INVALIDCALL;
  if (surface && !(surface->usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  dx9::rebind(st.rt[index], surface);
  // Only target 0 defines the viewport. This runs even when the same surface is set again, which
  // discards a custom viewport and scissor.
  if (index == 0) full_viewport(st, surface);
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  DX9_LOG("SetDepthStencilSurface(%s)", dx9::obj(surface));
  if (surface && surface->kind != IDirect3DSurface9::DepthStencil) return D3DERR_INVALIDCALL;
  dx9::rebind(st.ds, surface);
  return D3D_OK;
}

// With no depth surface bound the output is set to null and D3DERR_NOTFOUND is returned. Otherwise
// the caller receives a reference of its own and must release it.
HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = st.ds;
  if (!st.ds) return D3DERR_NOTFOUND;
  st.ds->AddRef();
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9* v) {
  if (!v) return D3DERR_INVALIDCALL;
  DX9_LOG("SetViewport(%u,%u,%u,%u)", v->X, v->Y, v->Width, v->Height);
  const IDirect3DSurface9* rt = st.rt[0];
  // Added in 64 bits because a 32-bit sum can wrap: X = 0xFFFFFFFF with Width = 2 would come out
  // as 1 and pass.
  if ((UINT64)v->X + v->Width > rt->width || (UINT64)v->Y + v->Height > rt->height) return D3DERR_INVALIDCALL;
  // Written as a negated range test so that NaN, for which each comparison is false, is refused as
  // well.
  if (!(v->MinZ >= 0.0f && v->MinZ <= 1.0f && v->MaxZ >= 0.0f && v->MaxZ <= 1.0f)) return D3DERR_INVALIDCALL;
  st.viewport = *v;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetScissorRect(const RECT* r) {
  if (!r) return D3DERR_INVALIDCALL;
  DX9_LOG("SetScissorRect(%d,%d,%d,%d)", (int)r->left, (int)r->top, (int)r->right, (int)r->bottom);
  const IDirect3DSurface9* rt = st.rt[0];
  // An empty rectangle (left equal to right, or top equal to bottom) is allowed; a reversed one is
  // not.
  if (r->left < 0 || r->top < 0 || r->left > r->right || r->top > r->bottom || r->right > (LONG)rt->width ||
      r->bottom > (LONG)rt->height)
    return D3DERR_INVALIDCALL;
  st.scissor = *r;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::GetScissorRect(RECT* r) {
  if (!r) return D3DERR_INVALIDCALL;
  *r = st.scissor;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9* v) {
  if (!v) return D3DERR_INVALIDCALL;
  *v = st.viewport;
  return D3D_OK;
}

// Gives SetTransform and GetTransform the same idea of which matrices exist. The pointer leads
// into the device state; null means the transform is not supported.
static D3DMATRIX* transform_slot(dx9::DeviceState& st, D3DTRANSFORMSTATETYPE state) {
  if (state == D3DTS_VIEW) return &st.view;
  if (state == D3DTS_PROJECTION) return &st.projection;
  if (state == D3DTS_WORLD) return &st.world;
  if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) return &st.texture[state - D3DTS_TEXTURE0];
  return nullptr;
}

HRESULT IDirect3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  DX9_LOG("SetTransform(%u)", (unsigned)state);
  D3DMATRIX* slot = transform_slot(st, state);
  if (!slot || !matrix) return D3DERR_INVALIDCALL;
  *slot = *matrix;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  D3DMATRIX* slot = transform_slot(st, state);
  if (!slot || !matrix) return D3DERR_INVALIDCALL;
  *matrix = *slot;
  return D3D_OK;
}

// ---- input layout and shaders ----

HRESULT IDirect3DDevice9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride) {
  DX9_LOG("SetStreamSource(%u,%s,%u,%u)", stream, dx9::obj(vb), offset, stride);
  if (stream >= (UINT)dx9::MAX_STREAMS) return D3DERR_INVALIDCALL;
  // The offset must lie inside the buffer. Whether the vertices fit depends on the draw, so
  // checkDraw tests that later.
  if (vb && offset >= vb->size) return D3DERR_INVALIDCALL;
  dx9::rebind(st.streams[stream].vb, vb);
  // The stream's frequency setting is left as it was; it has its own setter.
  st.streams[stream].offset = offset;
  st.streams[stream].stride = stride;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetStreamSourceFreq(UINT stream, UINT setting) {
  DX9_LOG("SetStreamSourceFreq(%u,0x%X)", stream, setting);
  if (stream >= (UINT)dx9::MAX_STREAMS) return D3DERR_INVALIDCALL;
  // The top two bits say what the stream holds and the rest is a count: 0x40000064 means indexed
  // data drawn 100 times, 0x80000001 means instance data that advances with every instance.
  UINT kind = setting & (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
  UINT count = setting & ~(D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
  // The kinds exclude each other. Refusing a zero count also matters to checkDraw, which divides
  // by the count of instance streams.
  if (kind == (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA) || count == 0) return D3DERR_INVALIDCALL;
  // Stream 0 is where the draw code reads the number of instances, so it cannot itself hold
  // instance data.
  if (kind == D3DSTREAMSOURCE_INSTANCEDATA && stream == 0) return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (dx9::should_fail(dx9::Op::SetStreamSourceFreq, &hr)) return hr;
  st.streams[stream].freq = setting;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* ib) {
  DX9_LOG("SetIndices(%s)", dx9::obj(ib));
  dx9::rebind(st.ib, ib);
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
  DX9_LOG("SetVertexDeclaration(%s)", dx9::obj(decl));
  dx9::rebind(st.decl, decl);
  // An explicit declaration replaces the one chosen by SetFVF, so the stored code no longer
  // applies.
  st.fvf = 0;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetFVF(DWORD fvf) {
  DX9_LOG("SetFVF(0x%X)", fvf);
  // Position-only vertices are the one fixed format supported, served by the declaration in
  // fvfDecl. Zero unbinds the declaration.
  if (fvf != 0 && fvf != D3DFVF_XYZ) return D3DERR_INVALIDCALL;
  dx9::rebind(st.decl, fvf ? fvfDecl : nullptr);
  st.fvf = fvf;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexShader(IDirect3DVertexShader9* vs) {
  DX9_LOG("SetVertexShader(%s)", dx9::obj(vs));
  dx9::rebind(st.vs, vs);
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* ps) {
  DX9_LOG("SetPixelShader(%s)", dx9::obj(ps));
  dx9::rebind(st.ps, ps);
  return D3D_OK;
}

// Shared by both stages. Writes registers and widens the stage's dirty range lo..hi, which
// run_draw empties after a successful draw.
static HRESULT set_constants(float (*regs)[4], int limit, int& lo, int& hi, UINT start, const float* data, UINT count) {
  // The range is checked in 64 bits and before the memcmp, which would otherwise read outside the
  // register file.
  if (!data || (UINT64)start + count > (UINT64)limit) return D3DERR_INVALIDCALL;
  // A register is four floats, 16 bytes. Unchanged data leaves the dirty range alone.
  if (count == 0 || memcmp(regs[start], data, count * 16) == 0) return D3D_OK;  // nothing to upload again
  memcpy(regs[start], data, count * 16);
  int last = (int)(start + count - 1);
  // lo above hi means that nothing is dirty, so the new range replaces the old one.
  if (lo > hi) {
    lo = (int)start;
    hi = last;
  } else {
    // Only one range is kept, so it also covers untouched registers in between: 4-7 dirty plus a
    // write to 20-21 gives 4-21.
    lo = (int)start < lo ? (int)start : lo;
    hi = last > hi ? last : hi;
  }
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  DX9_LOG("SetVertexShaderConstantF(%u,%u)", start, count);
  return set_constants(st.vsConst, dx9::VS_CONST_REGS, st.vsDirtyLo, st.vsDirtyHi, start, data, count);
}

HRESULT IDirect3DDevice9::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  DX9_LOG("SetPixelShaderConstantF(%u,%u)", start, count);
  return set_constants(st.psConst, dx9::PS_CONST_REGS, st.psDirtyLo, st.psDirtyHi, start, data, count);
}

// ---- draws ----

// Counts are checked against MAX_PRIMITIVE_COUNT before they are used, so
// the vertex counts of a draw fit in 32 bits.
static UINT vertices_for(D3DPRIMITIVETYPE type, UINT prims) {
  // Lists use separate vertices for each primitive, while strips and fans share them: four
  // triangles take 12 vertices as a list and 6 as a strip.
  switch (type) {
    case D3DPT_POINTLIST: return prims;
    case D3DPT_LINELIST: return prims * 2;
    case D3DPT_LINESTRIP: return prims + 1;
    case D3DPT_TRIANGLELIST: return prims * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return prims + 2;
  }
  return 0;
}

static UINT element_size(BYTE type) {
  // Indexed by the element's declaration type number: type 2, three floats, takes 12 bytes.
  // Numbers past the table count as 0 bytes.
  static const BYTE sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
  return type < sizeof(sizes) ? sizes[type] : 0;
}

// Every stream the declaration reads must hold the vertices (or instances) drawn.
HRESULT IDirect3DDevice9::checkDraw(UINT64 firstVertex, UINT vertexCount, bool indexed, UINT indexStart,
                                    UINT indexCount) {
  // The draw methods call this before run_draw, so a draw whose declared ranges exceed its buffers
  // does not reach the executor.
  if (!st.decl) return D3DERR_INVALIDCALL;
  if (indexed) {
    if (!st.ib) return D3DERR_INVALIDCALL;
    UINT isz = st.ib->format == D3DFMT_INDEX32 ? 4 : 2;
    // 36 indices of 16 bits starting at index 6 need (6 + 36) * 2 = 84 bytes.
    if (((UINT64)indexStart + indexCount) * isz > st.ib->size) return D3DERR_INVALIDCALL;
  }
  // Instancing applies to indexed draws only; other draws count as one instance whatever the
  // stream settings are.
  UINT instances = indexed && (st.streams[0].freq & D3DSTREAMSOURCE_INDEXEDDATA) ? st.streams[0].freq & 0x3FFFFFFF : 1;
  for (const D3DVERTEXELEMENT9& e : st.decl->elements) {
    // Stream 0xFF marks the end of a vertex declaration.
    if (e.Stream == 0xFF) break;
    const dx9::Stream& s = st.streams[e.Stream];
    if (!s.vb) return D3DERR_INVALIDCALL;
    bool perInstance = indexed && (s.freq & D3DSTREAMSOURCE_INSTANCEDATA);
    // Instance data is read from its first element, whatever the draw's base vertex is.
    UINT64 first = perInstance ? 0 : firstVertex;
    // Rounded up, since a partly used step still reads a whole element: 10 instances advancing
    // every 4 need (10 + 3) / 4 = 3 elements.
    UINT64 count = perInstance ? (instances + (s.freq & 0x3FFFFFFF) - 1) / (s.freq & 0x3FFFFFFF) : vertexCount;
    // Keeps the subtraction below from wrapping around.
    if (count == 0) continue;
    UINT64 last = first + count - 1;
    // A stride of 0 skips the division; every vertex then reads the same bytes.
    if (s.stride && last > s.vb->size / s.stride) return D3DERR_INVALIDCALL;  // keeps the product below
    // The end of this element in the last vertex, not of the whole vertex. Four vertices of stride
    // 32 with three floats at offset 12 need 3 * 32 + 12 + 12 = 120 bytes.
    UINT64 end = s.offset + last * s.stride + e.Offset + element_size(e.Type);
    if (end > s.vb->size) return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

static bool valid_type(D3DPRIMITIVETYPE type) { return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN; }
static bool valid_count(UINT primCount) { return primCount <= dx9::MAX_PRIMITIVE_COUNT; }

// Last step of all three draw methods, reached after their checks. A scripted fault returns before
// anything is counted or drawn.
static HRESULT run_draw(IDirect3DDevice9* d, const dx9::DrawCall& call) {
  HRESULT hr;
  if (dx9::should_fail(dx9::Op::Draw, &hr)) return hr;
  // Without both shaders nothing is drawn: the call is counted and succeeds, and the dirty ranges
  // stay for the next real draw.
  if (!d->st.vs || !d->st.ps) {
    dx9::fixed_function_draw_count()++;
    return D3D_OK;
  }
  hr = d->exec->draw(d->st, call);
  if (FAILED(hr)) return hr;
  // Sets both ranges to empty, in the lo-above-hi form set_constants tests for. A failed draw
  // returns earlier and keeps them, so those constants still count as changed.
  d->st.vsDirtyLo = d->st.psDirtyLo = 1 << 30;
  d->st.vsDirtyHi = d->st.psDirtyHi = -1;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                               UINT startIndex, UINT primCount) {
  DX9_LOG("DrawIndexedPrimitive(%u,%d,%u,%u,%u,%u)", (unsigned)type, baseVertex, minIndex, numVertices, startIndex,
          primCount);
  if (!valid_type(type) || !valid_count(primCount)) return D3DERR_INVALIDCALL;
  // Drawing nothing succeeds before any binding is looked at.
  if (primCount == 0) return D3D_OK;
  // Added in 64 bits with sign, since a negative base is valid if the sum is not: base -10 with
  // minIndex 10 starts at vertex 0.
  int64_t first = (int64_t)baseVertex + minIndex;
  if (first < 0 || numVertices == 0) return D3DERR_INVALIDCALL;
  UINT indices = vertices_for(type, primCount);
  // The vertex range is the one the caller states through minIndex and numVertices; the indices
  // themselves are not read.
  HRESULT hr = checkDraw((UINT64)first, numVertices, true, startIndex, indices);
  if (FAILED(hr)) return hr;
  dx9::DrawCall call{true, type, baseVertex, minIndex, numVertices, startIndex, indices, primCount, 1};
  // The low 30 bits of stream 0's setting are the instance count; without the flag it stays 1.
  if (st.streams[0].freq & D3DSTREAMSOURCE_INDEXEDDATA) call.instances = st.streams[0].freq & 0x3FFFFFFF;
  return run_draw(this, call);
}

HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primCount) {
  DX9_LOG("DrawPrimitive(%u,%u,%u)", (unsigned)type, startVertex, primCount);
  if (!valid_type(type) || !valid_count(primCount)) return D3DERR_INVALIDCALL;
  if (primCount == 0) return D3D_OK;
  UINT vertices = vertices_for(type, primCount);
  HRESULT hr = checkDraw(startVertex, vertices, false, 0, 0);
  if (FAILED(hr)) return hr;
  // A non-indexed draw passes its start vertex in the field that holds the start index in an
  // indexed draw, and its vertex count in both count fields.
  dx9::DrawCall call{false, type, 0, 0, vertices, startVertex, vertices, primCount, 1};
  return run_draw(this, call);
}

// Copies the caller's vertices into a buffer owned by the device, binds that to stream 0 and then
// follows the normal draw path. Whatever was bound to stream 0 before is lost.
HRESULT IDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primCount, const void* data, UINT stride) {
  DX9_LOG("DrawPrimitiveUP(%u,%u,%u)", (unsigned)type, primCount, stride);
  if (!valid_type(type) || !valid_count(primCount) || !data || stride == 0) return D3DERR_INVALIDCALL;
  if (primCount == 0) return D3D_OK;
  // Multiplied in 64 bits, because buffer sizes are 32-bit and a large stride could overflow them.
  UINT64 wanted = (UINT64)vertices_for(type, primCount) * stride;
  if (wanted > UINT32_MAX) return D3DERR_INVALIDCALL;
  UINT bytes = (UINT)wanted;
  // The buffer is kept between calls and replaced only when too small. It has at least 65536
  // bytes, so a run of small draws, such as 4 vertices of 32 bytes, reuses one buffer.
  if (!upBuffer || upBuffer->size < bytes) {
    if (upBuffer) upBuffer->Release();
    upBuffer = new IDirect3DVertexBuffer9;
    upBuffer->size = bytes < 65536 ? 65536 : bytes;
    upBuffer->usage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    bool allocated = dx9::alloc_bytes(upBuffer->shadow, upBuffer->size, 0);
    // Registered before the result is tested, so the failure path below releases a registered
    // object too.
    dx9::register_child(this, upBuffer, false);
    HRESULT hr = allocated ? exec->createBuffer(upBuffer, false) : D3DERR_OUTOFVIDEOMEMORY;
    if (FAILED(hr)) {
      upBuffer->Release();
      // Cleared so that the next call tries again and the device does not release the buffer a
      // second time.
      upBuffer = nullptr;
      return hr;
    }
  }
  // The CPU copy is filled first; the upload call is given only the buffer and a byte range.
  memcpy(upBuffer->shadow.data(), data, bytes);
  exec->uploadBuffer(upBuffer, 0, bytes, true);
  dx9::Stream& s0 = st.streams[0];
  dx9::rebind(s0.vb, upBuffer);
  s0.offset = 0;
  s0.stride = stride;
  // A failure here does not return at once, because stream 0 must still be unbound below.
  HRESULT hr = checkDraw(0, vertices_for(type, primCount), false, 0, 0);
  if (SUCCEEDED(hr)) {
    dx9::DrawCall call{false,     type, 0, 0, vertices_for(type, primCount), 0, vertices_for(type, primCount),
                       primCount, 1};
    hr = run_draw(this, call);
  }
  // D3D9 leaves stream 0 unbound after a user-pointer draw.
  dx9::rebind(s0.vb, (IDirect3DVertexBuffer9*)nullptr);
  s0.offset = 0;
  s0.stride = 0;
  return hr;
}

HRESULT IDirect3DDevice9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                DWORD stencil) {
  DX9_LOG("Clear(%u,0x%X,0x%08X)", count, flags, color);
  if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
  // A count without rectangles, or rectangles without a count, is an error. Both absent means the
  // whole viewport.
  if ((count == 0) != (rects == nullptr)) return D3DERR_INVALIDCALL;
  // Must come before the stencil test below, which reads the format of the bound depth surface.
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !st.ds) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && st.ds->format != D3DFMT_D24S8) return D3DERR_INVALIDCALL;
  // The depth value matters only when depth is cleared; the negated form also refuses NaN.
  if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
  const D3DVIEWPORT9& v = st.viewport;
  // Converts position and size to corner coordinates, with the right and bottom edges exclusive.
  D3DRECT view{(LONG)v.X, (LONG)v.Y, (LONG)(v.X + v.Width), (LONG)(v.Y + v.Height)};
  if (st.rs[D3DRS_SCISSORTESTENABLE]) {  // clears stay inside the scissor rectangle too
    view.x1 = view.x1 > st.scissor.left ? view.x1 : st.scissor.left;
    view.y1 = view.y1 > st.scissor.top ? view.y1 : st.scissor.top;
    view.x2 = view.x2 < st.scissor.right ? view.x2 : st.scissor.right;
    view.y2 = view.y2 < st.scissor.bottom ? view.y2 : st.scissor.bottom;
    // With nothing left after the scissor, the clear succeeds without touching any pixel.
    if (view.x1 >= view.x2 || view.y1 >= view.y2) return D3D_OK;
  }
  if (count == 0) {
    exec->clear(st, flags, view, color, z, stencil);
    return D3D_OK;
  }
  for (DWORD i = 0; i < count; i++) {
    // Works on a copy because the caller's rectangles are const. In a view from 0,0 to 640,480, a
    // rectangle from -10,-10 to 50,50 is cut to 0,0 to 50,50.
    D3DRECT r = rects[i];
    r.x1 = r.x1 > view.x1 ? r.x1 : view.x1;
    r.y1 = r.y1 > view.y1 ? r.y1 : view.y1;
    r.x2 = r.x2 < view.x2 ? r.x2 : view.x2;
    r.y2 = r.y2 < view.y2 ? r.y2 : view.y2;
    // A rectangle wholly outside the view ends up empty or reversed and is skipped; the others are
    // still cleared.
    if (r.x1 < r.x2 && r.y1 < r.y2) exec->clear(st, flags, r, color, z, stencil);
  }
  return D3D_OK;
}
