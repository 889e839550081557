// Reference counts, object lifetime and the Direct3D9 object.
#include "platform/dx9/core.h"
#include <algorithm>
#include <new>

// ---- reference counting ----

ULONG Dx9Object::AddRef() {
  // A contained object keeps no count of its own: references to a texture level land on its
  // texture, so holding one level keeps the whole texture alive.
  if (container) return container->AddRef();
  return ++refs;
}

ULONG Dx9Object::Release() {
  if (container) return container->Release();
  // A surplus Release returns 0 instead of wrapping the count. The object can still exist at that
  // point, held by a bind reference after the last outside one is gone.
  if (refs == 0) return 0;
  // The result is kept in a local because destroyIfUnused may delete this object, fields included.
  ULONG r = --refs;
  if (r == 0) destroyIfUnused();
  return r;
}

// Bind references form a second count that AddRef and Release neither change nor report. Each bind
// must be paired with one unbind, or the object goes too early or stays for good.
void Dx9Object::bind() {
  if (container)
    container->bind();
  else
    bindRefs++;
}

void Dx9Object::unbind() {
  if (container) {
    container->unbind();
    return;
  }
  bindRefs--;
  destroyIfUnused();
}

// Both counts must be zero: with refs 0 and bindRefs 1 the object stays, and the unbind that
// follows deletes it. Callers must not touch the object after this returns.
void Dx9Object::destroyIfUnused() {
  if (refs == 0 && bindRefs == 0) device->childDestroyed(this);
}

IDirect3DTexture9* IDirect3DSurface9::texture() const {
  return kind == TextureLevel ? static_cast<IDirect3DTexture9*>(container) : nullptr;
}

IDirect3DTexture9::~IDirect3DTexture9() {
  // The texture owns its levels. They never went through register_child, so they are deleted
  // directly and leave the device's child count alone.
  for (IDirect3DSurface9* s : surfaces) delete s;
}

namespace dx9 {

// Must run once per object and before its first Release, since destruction goes through
// object->device and lowers the children count raised here. Serials start at 1 and are shared by
// all devices.
void register_child(IDirect3DDevice9* device, Dx9Object* object, bool defaultPool) {
  static UINT64 created = 0;
  object->serial = ++created;
  object->device = device;
  object->defaultPool = defaultPool;
  device->children++;
  if (defaultPool) device->liveDefaultPool.push_back(object);
}

// Turns both an exceeded limit and a failed allocation into false, so callers can map either to an
// HRESULT. The limit applies to this one request, not to a running total.
bool alloc_bytes(std::vector<BYTE>& bytes, UINT64 size, BYTE fill) {
  if (size > faults().textureMem) return false;
  try {
    bytes.assign((size_t)size, fill);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

UINT64 surface_bytes(D3DFORMAT format, UINT width, UINT height) {
  const FormatInfo* f = format_info(format);
  // Widening the pitch first makes the product 64-bit. The format must be one format_info knows,
  // because the pointer is not tested here.
  return (UINT64)row_pitch(*f, width) * row_count(*f, height);
}

bool alloc_shadow(IDirect3DSurface9* s, BYTE fill) {
  // LockRect steps through the shadow with this pitch, so it has to match the one surface_bytes
  // uses for the size.
  s->pitch = row_pitch(*format_info(s->format), s->width);
  return alloc_bytes(s->shadow, surface_bytes(s->format, s->width, s->height), fill);
}

}  // namespace dx9

void IDirect3DDevice9::childDestroyed(Dx9Object* object) {
  // The executor goes first, while the object is still intact. Objects whose creation failed are
  // released along this path too.
  exec->destroy(object);
  if (object->defaultPool) {
    auto it = std::find(liveDefaultPool.begin(), liveDefaultPool.end(), object);
    if (it != liveDefaultPool.end()) liveDefaultPool.erase(it);
  }
  delete object;
  children--;
  // A released device lives on until its last child is gone and then deletes itself here, so
  // neither this method nor its callers may use it afterwards.
  if (released && children == 0) delete this;
}

// ---- IDirect3D9 ----

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION || dx9::faults().direct3dCreateFails) return nullptr;
  return new IDirect3D9;
}

ULONG IDirect3D9::AddRef() { return ++refs; }

ULONG IDirect3D9::Release() {
  if (refs == 0) return 0;
  ULONG r = --refs;
  if (r == 0) {
    dx9::backend_display_mode(this, nullptr);  // lets the backend drop what display queries held
    delete this;
  }
  return r;
}

UINT IDirect3D9::GetAdapterCount() { return 1; }

HRESULT IDirect3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  DX9_LOG("GetAdapterDisplayMode(%u)", adapter);
  if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
  const dx9::FaultScript& f = dx9::faults();
  // A scripted failure wins over a scripted mode, and the real display is asked last.
  if (f.displayModeFails) return D3DERR_NOTAVAILABLE;
  if (f.overrideDisplay || dx9::selected_backend() == dx9::Backend::Null) {
    *mode = f.display;
    return D3D_OK;
  }
  return dx9::backend_display_mode(this, mode) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

static bool is_display_format(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8; }

HRESULT IDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  DX9_LOG("CheckDeviceFormat(%u,%u,%u,0x%X,%u,%u)", adapter, type, adapterFormat, usage, resourceType, checkFormat);
  if (adapter != 0 || type != D3DDEVTYPE_HAL || !is_display_format(adapterFormat)) return D3DERR_INVALIDCALL;
  const dx9::FormatInfo* f = dx9::format_info(checkFormat);
  if (!f || (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE)) return D3DERR_NOTAVAILABLE;
  if ((usage & D3DUSAGE_RENDERTARGET) && !f->renderTarget) return D3DERR_NOTAVAILABLE;
  // The two depth tests form a pair: a depth format passes only with depth-stencil usage, and that
  // usage passes only with a depth format.
  if ((usage & D3DUSAGE_DEPTHSTENCIL) && !f->depth) return D3DERR_NOTAVAILABLE;
  if (!(usage & D3DUSAGE_DEPTHSTENCIL) && f->depth) return D3DERR_NOTAVAILABLE;
  if ((usage & D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING) && !(f->renderTarget && dx9::faults().rtBlending))
    return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

// Fills in what a zero or unknown field of the present parameters stands for
// and rejects what the layer cannot present.
namespace dx9 {
HRESULT resolve_present_params(IDirect3D9* d3d, dx9::Executor* exec, HWND window, D3DPRESENT_PARAMETERS& pp) {
  if (pp.MultiSampleType != D3DMULTISAMPLE_NONE || pp.BackBufferCount > 1 || pp.EnableAutoDepthStencil)
    return D3DERR_INVALIDCALL;
  if (pp.SwapEffect < D3DSWAPEFFECT_DISCARD || pp.SwapEffect > D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
  if (pp.PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT && pp.PresentationInterval != D3DPRESENT_INTERVAL_ONE &&
      pp.PresentationInterval != (UINT)D3DPRESENT_INTERVAL_IMMEDIATE)
    return D3DERR_INVALIDCALL;
  if (!pp.Windowed) {
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0 || !is_display_format(pp.BackBufferFormat))
      return D3DERR_INVALIDCALL;
  } else {
    // Only the zero field is filled: 640x0 in a window with an 800x600 client area becomes
    // 640x600.
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0) {
      UINT w = 0, h = 0;
      exec->clientSize(pp.hDeviceWindow ? pp.hDeviceWindow : window, w, h);
      if (pp.BackBufferWidth == 0) pp.BackBufferWidth = w;
      if (pp.BackBufferHeight == 0) pp.BackBufferHeight = h;
    }
    if (pp.BackBufferFormat == D3DFMT_UNKNOWN) {
      D3DDISPLAYMODE mode;
      if (FAILED(d3d->GetAdapterDisplayMode(0, &mode))) return D3DERR_NOTAVAILABLE;
      pp.BackBufferFormat = mode.Format;
    }
    // Tested after the fill-in, so a format taken from the desktop has to pass as well.
    if (!is_display_format(pp.BackBufferFormat)) return D3DERR_INVALIDCALL;
  }
  if (pp.BackBufferWidth > dx9::MAX_TEXTURE_SIZE || pp.BackBufferHeight > dx9::MAX_TEXTURE_SIZE)
    return D3DERR_INVALIDCALL;
  if (pp.BackBufferCount == 0) pp.BackBufferCount = 1;
  return D3D_OK;
}
}  // namespace dx9

HRESULT IDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                                 D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** out) {
  DX9_LOG("CreateDevice(%u,%u,0x%X)", adapter, type, flags);
  if (!out || !pp || adapter != 0) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  DWORD vp = flags & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                      D3DCREATE_MIXED_VERTEXPROCESSING);
  // Exactly one processing mode must be set. Hardware and software together leave a mask that
  // equals none of the three values.
  if (vp != D3DCREATE_HARDWARE_VERTEXPROCESSING && vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
      vp != D3DCREATE_MIXED_VERTEXPROCESSING)
    return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (dx9::should_fail(dx9::Op::CreateDevice, &hr)) return hr;

  IDirect3DDevice9* d = new IDirect3DDevice9;
  d->exec = dx9::selected_backend() == dx9::Backend::Null ? dx9::make_null_executor() : dx9::make_gl_executor();
  d->parent = this;
  d->window = focusWindow;
  // Works on a copy, so the caller's parameters change only on success.
  D3DPRESENT_PARAMETERS resolved = *pp;
  hr = dx9::resolve_present_params(this, d->exec, focusWindow, resolved);
  if (SUCCEEDED(hr)) {
    d->pp = resolved;
    IDirect3DSurface9* bb = new IDirect3DSurface9;
    bb->kind = IDirect3DSurface9::BackBuffer;
    bb->width = resolved.BackBufferWidth;
    bb->height = resolved.BackBufferHeight;
    bb->format = resolved.BackBufferFormat;
    bb->usage = D3DUSAGE_RENDERTARGET;
    dx9::register_child(d, bb, false);
    d->backBuffer = bb;
    bool allocated = !d->exec->keepsTargetShadows() || dx9::alloc_shadow(bb, 0);
    hr = allocated ? d->exec->init(d) : D3DERR_OUTOFVIDEOMEMORY;
  }
  if (FAILED(hr)) {
    // The reference on this object and the device count are taken only further down, so the parent
    // link is cut before the half-built device is released.
    d->parent = nullptr;
    d->Release();
    return hr;
  }
  // SetFVF(D3DFVF_XYZ) binds this declaration.
  IDirect3DVertexDeclaration9* xyz = new IDirect3DVertexDeclaration9;
  xyz->elements = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
  dx9::register_child(d, xyz, false);
  d->fvfDecl = xyz;
  d->setDefaultState();
  AddRef();
  devices++;
  *pp = resolved;
  *out = d;
  return D3D_OK;
}
