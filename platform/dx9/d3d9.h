// Our Direct3D-9-shaped device: the interfaces and methods the renderer uses,
// with D3D9's rules (reference counts, pools, default state, Reset, locks).
// Everything below "layer internals" in a class is for the core and the
// executors only.
#pragma once
#include "platform/dx9/d3d9_types.h"
#include "platform/dx9/device_state.h"
#include "platform/dx9/shader_source.h"
#include <vector>

class IDirect3D9;
class IDirect3DDevice9;
namespace dx9 {
class Executor;
}

// Reference counting shared by everything a device creates. The device's own
// bindings hold separate counts, so Reset can tell the application's live
// objects from those merely bound.
class Dx9Object {
 public:
  ULONG AddRef();
  ULONG Release();

  // layer internals
  virtual ~Dx9Object() = default;
  IDirect3DDevice9* device = nullptr;
  ULONG refs = 1;
  ULONG bindRefs = 0;
  UINT64 serial = 0;               // unique per object created, unlike its address
  void* exec = nullptr;            // the executor's object (GL names, ...)
  Dx9Object* container = nullptr;  // a texture level counts on its texture
  bool defaultPool = false;        // blocks Reset while referenced
  void bind();
  void unbind();

 private:
  void destroyIfUnused();
};

class IDirect3DSurface9 : public Dx9Object {
 public:
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockRect();

  // layer internals
  enum Kind { TextureLevel, DepthStencil, BackBuffer, OffscreenPlain };
  Kind kind = OffscreenPlain;
  UINT width = 0, height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  DWORD usage = 0;
  UINT level = 0;
  UINT pitch = 0;            // bytes per row (a row of blocks for DXT)
  std::vector<BYTE> shadow;  // CPU copy: lockable data, or pixels on the null executor
  bool locked = false;
  DWORD lockFlags = 0;
  IDirect3DTexture9* texture() const;
};

class IDirect3DTexture9 : public Dx9Object {
 public:
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockRect(UINT level);
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface);
  DWORD GetLevelCount();

  // layer internals
  ~IDirect3DTexture9() override;
  UINT width = 0, height = 0, levels = 0;
  UINT storageLevels = 0;  // what the executor keeps: the whole chain under D3DUSAGE_AUTOGENMIPMAP
  DWORD usage = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  std::vector<IDirect3DSurface9*> surfaces;  // one per level, owned
};

// Vertex and index buffers share their rules.
class Dx9Buffer : public Dx9Object {
 public:
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT Unlock();

  // layer internals
  UINT size = 0;
  DWORD usage = 0;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  std::vector<BYTE> shadow;
  int lockCount = 0;
  UINT dirtyLo = 0, dirtyHi = 0;  // bytes written under the current locks
  bool discard = false;           // the current locks began with D3DLOCK_DISCARD
  bool writable = false;
  BYTE* mapped = nullptr;  // the executor's own memory the current locks write to, if any
};
class IDirect3DVertexBuffer9 : public Dx9Buffer {};
class IDirect3DIndexBuffer9 : public Dx9Buffer {
 public:
  D3DFORMAT format = D3DFMT_INDEX16;
};

class IDirect3DVertexDeclaration9 : public Dx9Object {
 public:
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count);

  // layer internals
  std::vector<D3DVERTEXELEMENT9> elements;  // end marker included
};

class Dx9Shader : public Dx9Object {
 public:
  // layer internals
  dx9::ShaderSource source;
};
class IDirect3DVertexShader9 : public Dx9Shader {};
class IDirect3DPixelShader9 : public Dx9Shader {};

class IDirect3DQuery9 : public Dx9Object {
 public:
  HRESULT Issue(DWORD flags);
  HRESULT GetData(void* data, DWORD size, DWORD flags);

  // layer internals
  D3DQUERYTYPE type = D3DQUERYTYPE_EVENT;
  bool issued = false;
};

class IDirect3DDevice9 {
 public:
  ULONG AddRef();
  ULONG Release();

  // lifecycle
  HRESULT TestCooperativeLevel();
  HRESULT Reset(D3DPRESENT_PARAMETERS* pp);
  HRESULT Present(const RECT* src, const RECT* dst, HWND window, const void* dirty);
  HRESULT BeginScene();
  HRESULT EndScene();

  // creation
  HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** out, HANDLE* shared);
  HRESULT CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality,
                                    BOOL discard, IDirect3DSurface9** out, HANDLE* shared);
  HRESULT CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** out,
                                      HANDLE* shared);
  HRESULT CreateVertexBuffer(UINT bytes, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                             HANDLE* shared);
  HRESULT CreateIndexBuffer(UINT bytes, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out,
                            HANDLE* shared);
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out);
  HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** out);
  HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** out);
  HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** out);

  // state
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value);
  HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture);
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface);
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface);  // D3DERR_NOTFOUND when none is bound
  HRESULT SetScissorRect(const RECT* rect);
  HRESULT GetScissorRect(RECT* rect);
  HRESULT SetViewport(const D3DVIEWPORT9* viewport);
  HRESULT GetViewport(D3DVIEWPORT9* viewport);
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);

  // surfaces and memory
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out);
  HRESULT StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst, const RECT* dstRect,
                      D3DTEXTUREFILTERTYPE filter);
  HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dst);
  UINT GetAvailableTextureMem();

  // input layout and shaders
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride);
  HRESULT SetStreamSourceFreq(UINT stream, UINT setting);
  HRESULT SetIndices(IDirect3DIndexBuffer9* ib);
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl);
  HRESULT SetFVF(DWORD fvf);
  HRESULT SetVertexShader(IDirect3DVertexShader9* vs);
  HRESULT SetPixelShader(IDirect3DPixelShader9* ps);
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count);
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count);

  // draws
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices, UINT startIndex,
                               UINT primCount);
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primCount);
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primCount, const void* data, UINT stride);
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);

  // layer internals
  ~IDirect3DDevice9();
  dx9::DeviceState st{};
  dx9::Executor* exec = nullptr;
  IDirect3D9* parent = nullptr;
  HWND window = nullptr;
  D3DPRESENT_PARAMETERS pp{};
  IDirect3DSurface9* backBuffer = nullptr;
  IDirect3DVertexBuffer9* upBuffer = nullptr;      // DrawPrimitiveUP's staging buffer
  IDirect3DVertexDeclaration9* fvfDecl = nullptr;  // what SetFVF(D3DFVF_XYZ) binds
  std::vector<Dx9Object*> liveDefaultPool;         // live default-pool objects, for the Reset gate
  ULONG refs = 1;
  int children = 0;
  bool inScene = false;
  bool released = false;
  bool needsReset = false;  // a Reset failed: lost until one succeeds
  void childDestroyed(Dx9Object* object);
  void setDefaultState();
  void unbindAll();
  HRESULT checkDraw(UINT64 firstVertex, UINT vertexCount, bool indexed, UINT indexStart, UINT indexCount);
  HRESULT validateShader(const DWORD* code, bool pixel, dx9::ShaderSource* out);
};

class IDirect3D9 {
 public:
  ULONG AddRef();
  ULONG Release();
  UINT GetAdapterCount();
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode);
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat);
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags, D3DPRESENT_PARAMETERS* pp,
                       IDirect3DDevice9** out);

  // layer internals
  ULONG refs = 1;
  int devices = 0;
  bool sdlVideo = false;  // the GL backend holds SDL's video subsystem for display queries
};

IDirect3D9* Direct3DCreate9(UINT sdkVersion);

// Test-only: makes a shader object straight from GLSL text and semantics,
// bypassing the compiled-blob container.
HRESULT dx9_create_vertex_shader_from_source(IDirect3DDevice9* device, const dx9::ShaderSource& source,
                                             IDirect3DVertexShader9** out);
HRESULT dx9_create_pixel_shader_from_source(IDirect3DDevice9* device, const dx9::ShaderSource& source,
                                            IDirect3DPixelShader9** out);
