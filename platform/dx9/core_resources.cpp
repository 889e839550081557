// Resource creation, locks with CPU shadows, copies, queries.
#include "platform/dx9/core.h"
#include <cstring>

using dx9::format_info;
using dx9::FormatInfo;

// ---- textures and surfaces ----

HRESULT IDirect3DDevice9::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DTexture9** out, HANDLE* shared) {
  DX9_LOG("CreateTexture(%u,%u,%u,0x%X,%u,%u)", w, h, levels, usage, format, pool);
  if (!out || shared) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FormatInfo* f = format_info(format);
  if (w == 0 || h == 0 || w > dx9::MAX_TEXTURE_SIZE || h > dx9::MAX_TEXTURE_SIZE || !f || f->depth)
    return D3DERR_INVALIDCALL;
  // Only the top level must be a multiple of 4. Lower levels may be smaller than a block: level 2
  // of an 8x8 texture is 2x2.
  if (f->compressed && (w % 4 || h % 4)) return D3DERR_INVALIDCALL;
  UINT chain = dx9::full_mip_chain(w, h);
  if (levels > chain) return D3DERR_INVALIDCALL;
  // An automatic chain shows as one level; the device keeps and fills the rest.
  bool autogen = usage & D3DUSAGE_AUTOGENMIPMAP;
  if (autogen && (levels > 1 || f->compressed || pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH))
    return D3DERR_INVALIDCALL;
  // storage is what the device keeps, levels is what the caller sees, and storage must be worked
  // out before levels is overwritten. For an 8x8 texture with a chain of 4, levels 0 gives 4 and
  // 4, levels 2 gives 2 and 2, and an automatic chain gives storage 4 but levels 1.
  UINT storage = autogen || levels == 0 ? chain : levels;
  if (levels == 0 || autogen) levels = autogen ? 1 : chain;
  if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP)) return D3DERR_INVALIDCALL;
  bool rt = usage & D3DUSAGE_RENDERTARGET;
  if (pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  if (rt && (pool != D3DPOOL_DEFAULT || !f->renderTarget || (usage & D3DUSAGE_DYNAMIC))) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (dx9::should_fail(dx9::Op::CreateTexture, &hr)) return hr;
  // The whole chain is summed, hidden automatic levels included, because alloc_shadow tests one
  // level at a time. A side that shifts down to 0 counts as 1: level 7 of 256x64 is 2x1.
  UINT64 total = 0;
  for (UINT i = 0; i < storage; i++)
    total += dx9::surface_bytes(format, (w >> i) ? (w >> i) : 1, (h >> i) ? (h >> i) : 1);
  if (total > dx9::faults().textureMem) return D3DERR_OUTOFVIDEOMEMORY;

  IDirect3DTexture9* t = new IDirect3DTexture9;
  t->width = w;
  t->height = h;
  t->levels = levels;
  t->storageLevels = storage;
  t->usage = usage;
  t->format = format;
  t->pool = pool;
  // Ordinary textures need a CPU copy to lock. Render targets refuse locks, so they get one only
  // when the executor asks for it.
  bool shadowed = !rt || exec->keepsTargetShadows();
  bool allocated = true;
  for (UINT i = 0; i < levels; i++) {
    IDirect3DSurface9* s = new IDirect3DSurface9;
    // Levels get their device and container by hand instead of through register_child: the
    // container takes their references and the texture's destructor deletes them.
    s->kind = IDirect3DSurface9::TextureLevel;
    s->container = t;
    s->device = this;
    s->width = (w >> i) ? (w >> i) : 1;
    s->height = (h >> i) ? (h >> i) : 1;
    s->format = format;
    s->pool = pool;
    s->usage = usage;
    s->level = i;
    // Default-pool levels start filled with POISON, the others with 0. After one failed allocation
    // the rest are skipped, but every surface is still added to the texture, which then frees them
    // all.
    if (shadowed)
      allocated = allocated && dx9::alloc_shadow(s, pool == D3DPOOL_DEFAULT ? dx9::POISON : 0);
    else
      s->pitch = dx9::row_pitch(*f, s->width);
    t->surfaces.push_back(s);
  }
  // Registration comes before the executor call because the Release on failure needs the device
  // pointer to destroy the texture and its levels.
  dx9::register_child(this, t, pool == D3DPOOL_DEFAULT);
  hr = allocated ? exec->createTexture(t) : D3DERR_OUTOFVIDEOMEMORY;
  if (FAILED(hr)) {
    t->Release();
    return hr;
  }
  *out = t;
  return D3D_OK;
}

static HRESULT make_surface(IDirect3DDevice9* d, IDirect3DSurface9::Kind kind, UINT w, UINT h, D3DFORMAT format,
                            D3DPOOL pool, DWORD usage, IDirect3DSurface9** out) {
  IDirect3DSurface9* s = new IDirect3DSurface9;
  s->kind = kind;
  s->width = w;
  s->height = h;
  s->format = format;
  s->pool = pool;
  s->usage = usage;
  // Plain surfaces always need a shadow, since LockRect points into it. Depth surfaces have one
  // only if the executor keeps target shadows.
  bool shadowed = kind == IDirect3DSurface9::OffscreenPlain || d->exec->keepsTargetShadows();
  bool allocated = !shadowed || dx9::alloc_shadow(s, pool == D3DPOOL_DEFAULT ? dx9::POISON : 0);
  dx9::register_child(d, s, pool == D3DPOOL_DEFAULT);
  // Repeats the memory limit for surfaces without a shadow, which never pass through alloc_bytes.
  if (dx9::surface_bytes(format, w, h) > dx9::faults().textureMem) allocated = false;
  HRESULT hr = allocated ? d->exec->createSurface(s) : D3DERR_OUTOFVIDEOMEMORY;
  if (FAILED(hr)) {
    s->Release();
    return hr;
  }
  *out = s;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                                    DWORD quality, BOOL discard, IDirect3DSurface9** out,
                                                    HANDLE* shared) {
  DX9_LOG("CreateDepthStencilSurface(%u,%u,%u)", w, h, format);
  if (!out || shared) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FormatInfo* f = format_info(format);
  if (w == 0 || h == 0 || w > dx9::MAX_TEXTURE_SIZE || h > dx9::MAX_TEXTURE_SIZE || !f || !f->depth)
    return D3DERR_INVALIDCALL;
  if (ms != D3DMULTISAMPLE_NONE || quality != 0) return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (dx9::should_fail(dx9::Op::CreateDepthStencilSurface, &hr)) return hr;
  return make_surface(this, IDirect3DSurface9::DepthStencil, w, h, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, out);
}

HRESULT IDirect3DDevice9::CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT format, D3DPOOL pool,
                                                      IDirect3DSurface9** out, HANDLE* shared) {
  DX9_LOG("CreateOffscreenPlainSurface(%u,%u,%u,%u)", w, h, format, pool);
  if (!out || shared) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FormatInfo* f = format_info(format);
  if (w == 0 || h == 0 || w > dx9::MAX_TEXTURE_SIZE || h > dx9::MAX_TEXTURE_SIZE || !f || f->depth)
    return D3DERR_INVALIDCALL;
  if (pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  HRESULT hr;
  // Asked only after all arguments have passed, as in the other create calls, so an invalid call
  // never reaches the scripted failures.
  if (dx9::should_fail(dx9::Op::CreateOffscreenPlainSurface, &hr)) return hr;
  return make_surface(this, IDirect3DSurface9::OffscreenPlain, w, h, format, pool, 0, out);
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  if (!surface || level >= levels) return D3DERR_INVALIDCALL;
  // Counts on the texture, which is where the level's own AddRef and Release end up too. The
  // caller's Release on the surface therefore balances this.
  AddRef();
  *surface = surfaces[level];
  return D3D_OK;
}

DWORD IDirect3DTexture9::GetLevelCount() { return levels; }

HRESULT IDirect3DTexture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level >= levels) return D3DERR_INVALIDCALL;
  return surfaces[level]->LockRect(locked, rect, flags);
}

HRESULT IDirect3DTexture9::UnlockRect(UINT level) {
  if (level >= levels) return D3DERR_INVALIDCALL;
  return surfaces[level]->UnlockRect();
}

HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* lr, const RECT* rect, DWORD flags) {
  DX9_LOG("LockRect(%u,0x%X)", level, flags);
  // A surface takes one lock at a time, unlike Dx9Buffer, whose locks nest. A second call fails
  // until UnlockRect clears the flag.
  if (!lr || locked) return D3DERR_INVALIDCALL;
  // Render targets, depth buffers, the back buffer and static default-pool
  // textures have no lockable memory in D3D9.
  if (kind == DepthStencil || kind == BackBuffer || (usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  if (kind == TextureLevel && pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
  const FormatInfo* f = format_info(format);
  UINT x = 0, y = 0;
  if (rect) {
    // The signs are tested before the casts, so a negative edge cannot turn into a large unsigned
    // value. Empty and inverted rectangles are refused.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        (UINT)rect->right > width || (UINT)rect->bottom > height)
      return D3DERR_INVALIDCALL;
    x = rect->left;
    y = rect->top;
    // Compressed data is addressed in 4x4 blocks, so the corner must lie on a block edge. Pixel
    // (8,4) becomes block (2,1), and the pointer below moves one pitch plus two times f->bytes.
    if (f->compressed) {
      if (x % 4 || y % 4) return D3DERR_INVALIDCALL;
      x /= 4;
      y /= 4;
    }
  }
  HRESULT hr;
  if (dx9::should_fail(dx9::Op::LockRect, &hr)) return hr;
  locked = true;
  // Kept for UnlockRect, which gets no flags of its own and must know whether the lock was
  // read-only.
  lockFlags = flags;
  lr->Pitch = (INT)pitch;
  lr->pBits = shadow.data() + (size_t)y * pitch + (size_t)x * f->bytes;
  return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect() {
  DX9_LOG("UnlockRect(%u)", level);
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  // Only these surfaces have a copy on the device to refresh. System-memory and scratch ones live
  // in the shadow alone.
  bool onDevice = (kind == TextureLevel && (pool == D3DPOOL_MANAGED || pool == D3DPOOL_DEFAULT)) ||
                  (kind == OffscreenPlain && pool == D3DPOOL_DEFAULT);
  // The executor is given the surface but not the locked rectangle, so nothing here limits the
  // upload to the part that was locked.
  if (onDevice && !(lockFlags & D3DLOCK_READONLY)) device->exec->uploadLevel(this);
  return D3D_OK;
}

// ---- buffers ----

static HRESULT create_buffer(IDirect3DDevice9* d, Dx9Buffer* b, UINT bytes, DWORD usage, D3DPOOL pool, bool index) {
  b->size = bytes;
  b->usage = usage;
  b->pool = pool;
  // The result is held back until the buffer is registered, so that success and failure both end
  // with an object Release can destroy.
  bool allocated = dx9::alloc_bytes(b->shadow, bytes, pool == D3DPOOL_DEFAULT ? dx9::POISON : 0);
  dx9::register_child(d, b, pool == D3DPOOL_DEFAULT);
  HRESULT hr = allocated ? d->exec->createBuffer(b, index) : D3DERR_OUTOFVIDEOMEMORY;
  // The buffer may be gone after this Release. Callers must look at the result before they hand
  // out their pointer.
  if (FAILED(hr)) b->Release();
  return hr;
}

static bool valid_buffer_args(UINT bytes, DWORD usage, D3DPOOL pool) {
  const DWORD allowed = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | 0x10 | 0x20 | 0x40;  // + processing hints
  if (bytes == 0 || (usage & ~allowed) || pool == D3DPOOL_SCRATCH || pool > D3DPOOL_SCRATCH) return false;
  // Dynamic buffers cannot be managed, the same rule CreateTexture applies to textures.
  return !((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED);
}

HRESULT IDirect3DDevice9::CreateVertexBuffer(UINT bytes, DWORD usage, DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** out, HANDLE* shared) {
  DX9_LOG("CreateVertexBuffer(%u,0x%X,%u)", bytes, usage, pool);
  if (!out || shared) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!valid_buffer_args(bytes, usage, pool)) return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (dx9::should_fail(dx9::Op::CreateVertexBuffer, &hr)) return hr;
  IDirect3DVertexBuffer9* vb = new IDirect3DVertexBuffer9;
  hr = create_buffer(this, vb, bytes, usage, pool, false);
  if (SUCCEEDED(hr)) *out = vb;
  return hr;
}

HRESULT IDirect3DDevice9::CreateIndexBuffer(UINT bytes, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DIndexBuffer9** out, HANDLE* shared) {
  DX9_LOG("CreateIndexBuffer(%u,0x%X,%u,%u)", bytes, usage, format, pool);
  if (!out || shared) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!valid_buffer_args(bytes, usage, pool) || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (dx9::should_fail(dx9::Op::CreateIndexBuffer, &hr)) return hr;
  IDirect3DIndexBuffer9* ib = new IDirect3DIndexBuffer9;
  ib->format = format;
  hr = create_buffer(this, ib, bytes, usage, pool, true);
  if (SUCCEEDED(hr)) *out = ib;
  return hr;
}

HRESULT Dx9Buffer::Lock(UINT offset, UINT bytes, void** data, DWORD flags) {
  DX9_LOG("Lock(%u,%u,0x%X)", offset, bytes, flags);
  if (!data) return D3DERR_INVALIDCALL;
  // Zero bytes means everything from offset to the end: offset 200 in a buffer of 1000 locks 800.
  // An offset equal to the size gives an empty range, and a larger one is refused before the
  // subtraction could wrap.
  if (bytes == 0) {
    if (offset > size) return D3DERR_INVALIDCALL;
    bytes = size - offset;
  }
  // The sum is 64-bit because offset 0xFFFFFFF0 plus 0x20 bytes would wrap to 0x10 in 32 bits and
  // pass.
  if ((UINT64)offset + bytes > size) return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (dx9::should_fail(dx9::Op::LockBuffer, &hr)) return hr;
  // Locks nest. The first one decides discard and mapping for the whole group, and later ones only
  // widen the dirty range.
  if (lockCount++ == 0) {
    discard = (flags & D3DLOCK_DISCARD) && (usage & D3DUSAGE_DYNAMIC);
    writable = false;
    dirtyLo = offset;
    dirtyHi = offset + bytes;
    // A dynamic write-only buffer is never read back, so it can be written
    // where the executor keeps it.
    const DWORD streaming = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    if ((usage & streaming) == streaming && pool == D3DPOOL_DEFAULT && !(flags & D3DLOCK_READONLY))
      mapped = device->exec->mapBuffer(this, discard, flags & D3DLOCK_NOOVERWRITE);
  } else {
    // Keeps a single range that spans every lock in the group: 0 to 64 and then 128 to 192 gives 0
    // to 192, gap included.
    dirtyLo = offset < dirtyLo ? offset : dirtyLo;
    dirtyHi = offset + bytes > dirtyHi ? offset + bytes : dirtyHi;
  }
  // One writing lock is enough to make the whole group upload when the last lock is released.
  if (!(flags & D3DLOCK_READONLY)) writable = true;
  *data = (mapped ? mapped : shadow.data()) + offset;
  return D3D_OK;
}

HRESULT Dx9Buffer::Unlock() {
  DX9_LOG("Unlock()");
  if (lockCount == 0) return D3DERR_INVALIDCALL;
  // Inner unlocks only count down. Data moves at the outermost one, when no pointer from the group
  // should still be in use.
  if (--lockCount > 0) return D3D_OK;
  // Mapped data was written where the executor keeps it, so it is unmapped and not uploaded. The
  // pointer must be cleared, or the next Lock would hand it out again in place of the shadow.
  if (mapped) {
    device->exec->unmapBuffer(this);
    mapped = nullptr;
  } else if (writable && pool != D3DPOOL_SYSTEMMEM) {
    device->exec->uploadBuffer(this, dirtyLo, dirtyHi - dirtyLo, discard);
  }
  return D3D_OK;
}

// ---- declarations ----

HRESULT IDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** out) {
  DX9_LOG("CreateVertexDeclaration()");
  if (!out || !elements) return D3DERR_INVALIDCALL;
  *out = nullptr;
  std::vector<D3DVERTEXELEMENT9> list;
  for (int i = 0;; i++) {
    // The array carries no length, so this bound stops the scan when the end marker is absent.
    if (i >= MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;
    const D3DVERTEXELEMENT9& e = elements[i];
    // Stored before the marker test, so the list always ends with the end marker and
    // GetDeclaration returns it too.
    list.push_back(e);
    if (e.Stream == 0xFF) break;
    if (e.Stream >= dx9::MAX_STREAMS || e.Type >= D3DDECLTYPE_UNUSED || e.Method != D3DDECLMETHOD_DEFAULT ||
        e.Usage > D3DDECLUSAGE_SAMPLE || e.UsageIndex > 15 || e.Offset % 4)
      return D3DERR_INVALIDCALL;
    // Usage and index together name a shader input, so a pair may appear once: two texture
    // coordinates with index 0 are refused, while indices 0 and 1 are accepted.
    for (int j = 0; j < i; j++)
      if (elements[j].Usage == e.Usage && elements[j].UsageIndex == e.UsageIndex) return D3DERR_INVALIDCALL;
  }
  HRESULT hr;
  if (dx9::should_fail(dx9::Op::CreateVertexDeclaration, &hr)) return hr;
  IDirect3DVertexDeclaration9* d = new IDirect3DVertexDeclaration9;
  d->elements = std::move(list);
  dx9::register_child(this, d, false);
  *out = d;
  return D3D_OK;
}

HRESULT IDirect3DVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) {
  if (!count) return D3DERR_INVALIDCALL;
  *count = (UINT)elements.size();
  if (out) memcpy(out, elements.data(), elements.size() * sizeof(D3DVERTEXELEMENT9));
  return D3D_OK;
}

// ---- shaders ----

template <class T>
static HRESULT make_shader(IDirect3DDevice9* d, const dx9::ShaderSource& source, dx9::Op op, T** out) {
  HRESULT hr;
  if (dx9::should_fail(op, &hr)) return hr;
  T* s = new T;
  s->source = source;
  // Must precede createShader, because the Release on failure reaches the executor through the
  // device set here.
  dx9::register_child(d, s, false);
  hr = d->exec->createShader(s);
  if (FAILED(hr)) {
    s->Release();
    return hr;
  }
  *out = s;
  return D3D_OK;
}

template <class T>
static HRESULT shader_from_blob(IDirect3DDevice9* d, const DWORD* code, bool pixel, dx9::Op op, T** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  dx9::ShaderSource source;
  // The pixel flag lets the reader check the blob against the kind of shader asked for. The source
  // is a local that make_shader copies into the new object.
  if (!code || !dx9::read_shader_blob(code, pixel, &source)) return D3DERR_INVALIDCALL;
  return make_shader(d, source, op, out);
}

HRESULT IDirect3DDevice9::CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** out) {
  DX9_LOG("CreateVertexShader()");
  return shader_from_blob(this, code, false, dx9::Op::CreateVertexShader, out);
}

HRESULT IDirect3DDevice9::CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** out) {
  DX9_LOG("CreatePixelShader()");
  return shader_from_blob(this, code, true, dx9::Op::CreatePixelShader, out);
}

HRESULT dx9_create_vertex_shader_from_source(IDirect3DDevice9* d, const dx9::ShaderSource& source,
                                             IDirect3DVertexShader9** out) {
  // The source records its own kind, so a pixel source is refused here and a vertex source in the
  // pixel counterpart.
  if (!out || source.pixel) return D3DERR_INVALIDCALL;
  *out = nullptr;
  return make_shader(d, source, dx9::Op::CreateVertexShader, out);
}

HRESULT dx9_create_pixel_shader_from_source(IDirect3DDevice9* d, const dx9::ShaderSource& source,
                                            IDirect3DPixelShader9** out) {
  if (!out || !source.pixel) return D3DERR_INVALIDCALL;
  *out = nullptr;
  return make_shader(d, source, dx9::Op::CreatePixelShader, out);
}

// ---- queries ----

HRESULT IDirect3DDevice9::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** out) {
  DX9_LOG("CreateQuery(%u)", (unsigned)type);
  if (type != D3DQUERYTYPE_EVENT) return D3DERR_NOTAVAILABLE;
  if (!out) return D3D_OK;  // asks whether the type is supported
  *out = nullptr;
  HRESULT hr;
  if (dx9::should_fail(dx9::Op::CreateQuery, &hr)) return hr;
  IDirect3DQuery9* q = new IDirect3DQuery9;
  q->type = type;
  dx9::register_child(this, q, false);
  *out = q;
  return D3D_OK;
}

HRESULT IDirect3DQuery9::Issue(DWORD flags) {
  DX9_LOG("Issue(%u)", flags);
  // Event queries have no beginning, only an end, so other flags are refused.
  if (flags != D3DISSUE_END) return D3DERR_INVALIDCALL;
  issued = true;
  device->exec->issue(this);
  return D3D_OK;
}

HRESULT IDirect3DQuery9::GetData(void* data, DWORD size, DWORD flags) {
  DX9_LOG("GetData(%u,%u)", size, flags);
  if ((flags & ~D3DGETDATA_FLUSH) || (size && !data)) return D3DERR_INVALIDCALL;
  HRESULT hr = S_OK;
  std::deque<HRESULT>& script = dx9::faults().queryData;
  // Scripted results come first and are used up one per call. After them a device that needs a
  // reset reports itself lost, and only then is the executor polled. A query that was never issued
  // falls through all three and returns S_OK at once.
  if (!script.empty()) {
    hr = script.front();
    script.pop_front();
  } else if (device->needsReset) {
    hr = D3DERR_DEVICELOST;
  } else if (issued) {
    hr = device->exec->poll(this);
  }
  // Written only once the event is complete and the buffer holds a whole BOOL. A size of 0 just
  // asks for the status.
  if (hr == S_OK && data && size >= sizeof(BOOL)) *(BOOL*)data = TRUE;
  return hr;
}

// ---- copies and the front buffer ----

HRESULT IDirect3DDevice9::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) {
  DX9_LOG("GetBackBuffer(%u,%u)", swapChain, index);
  if (!out || swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
  // The caller receives its own reference and has to release it.
  backBuffer->AddRef();
  *out = backBuffer;
  return D3D_OK;
}

// A null rectangle stands for the whole surface. Empty, flipped or overhanging ones fail, so a
// mirrored copy cannot be requested, and nothing is clipped.
static bool resolve_rect(const RECT* r, const IDirect3DSurface9* s, RECT& out) {
  out = r ? *r : RECT{0, 0, (LONG)s->width, (LONG)s->height};
  return out.left >= 0 && out.top >= 0 && out.left < out.right && out.top < out.bottom && (UINT)out.right <= s->width &&
         (UINT)out.bottom <= s->height;
}

HRESULT IDirect3DDevice9::StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst,
                                      const RECT* dstRect, D3DTEXTUREFILTERTYPE filter) {
  DX9_LOG("StretchRect(%s,%s,%u)", dx9::obj(src), dx9::obj(dst), (unsigned)filter);
  // Compares surfaces, not textures, so copying between two levels of one texture passes this
  // test.
  if (!src || !dst || src == dst || filter > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
  // Both ends must live in video memory as render targets (or a plain
  // default-pool surface as the source). Depth-stencil copies, the only ones
  // D3D9 keeps out of a scene, are not offered at all.
  bool srcOk = (src->usage & D3DUSAGE_RENDERTARGET) ||
               (src->kind == IDirect3DSurface9::OffscreenPlain && src->pool == D3DPOOL_DEFAULT);
  // A locked surface is refused at either end, since its shadow may be in the middle of a change.
  if (!srcOk || !(dst->usage & D3DUSAGE_RENDERTARGET) || src->locked || dst->locked) return D3DERR_INVALIDCALL;
  if (format_info(src->format)->compressed) return D3DERR_INVALIDCALL;
  RECT s, d;
  if (!resolve_rect(srcRect, src, s) || !resolve_rect(dstRect, dst, d)) return D3DERR_INVALIDCALL;
  // No filter is treated as point sampling, so the executor only ever receives point or linear
  // from here.
  exec->stretchRect(src, s, dst, d, filter == D3DTEXF_NONE ? D3DTEXF_POINT : filter);
  return D3D_OK;
}

HRESULT IDirect3DDevice9::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dst) {
  DX9_LOG("GetFrontBufferData(%u)", swapChain);
  if (swapChain != 0 || !dst || dst->kind != IDirect3DSurface9::OffscreenPlain || dst->format != D3DFMT_A8R8G8B8 ||
      (dst->pool != D3DPOOL_SYSTEMMEM && dst->pool != D3DPOOL_SCRATCH) || dst->locked)
    return D3DERR_INVALIDCALL;
  D3DDISPLAYMODE mode;
  if (FAILED(parent->GetAdapterDisplayMode(0, &mode))) return D3DERR_INVALIDCALL;
  // The image covers the whole desktop and not just the window, so the surface must be at least as
  // large as the display mode. The loops below rely on this to stay inside the shadow.
  if (dst->width < mode.Width || dst->height < mode.Height) return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (dx9::should_fail(dx9::Op::GetFrontBufferData, &hr)) return hr;
  // The desktop outside the window is black; the window's last presented
  // image sits at its client position. A display has no alpha: it reads 255.
  std::vector<BYTE> image;
  UINT iw = 0, ih = 0;
  exec->readFront(this, image, iw, ih);
  int wx, wy;
  const dx9::FaultScript& f = dx9::faults();
  if (f.overrideWindowPos) {
    wx = f.windowX;
    wy = f.windowY;
  } else {
    exec->windowPosition(this, wx, wy);
  }
  for (UINT y = 0; y < mode.Height; y++) {
    uint32_t* row = (uint32_t*)(dst->shadow.data() + (size_t)y * dst->pitch);
    // Turns desktop coordinates into window coordinates. With the window at (100,50), desktop
    // pixel (110,60) reads image pixel (10,10). A window partly off the left edge at -20 starts
    // with its column 20.
    int sy = (int)y - wy;
    for (UINT x = 0; x < mode.Width; x++) {
      int sx = (int)x - wx;
      uint32_t px = 0;
      // The image is tightly packed at 4 bytes per pixel, so its rows step by iw and not by the
      // surface pitch. Pixels outside it keep the 0 set above.
      if (sx >= 0 && sy >= 0 && sx < (int)iw && sy < (int)ih) memcpy(&px, image.data() + ((size_t)sy * iw + sx) * 4, 4);
      row[x] = px | 0xFF000000u;
    }
  }
  return D3D_OK;
}

UINT IDirect3DDevice9::GetAvailableTextureMem() {
  DX9_LOG("GetAvailableTextureMem()");
  // Returns the same limit the allocation checks use, not what is left after the resources already
  // created.
  return dx9::faults().textureMem;
}
