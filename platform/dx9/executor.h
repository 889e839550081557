// The interface between the semantic core and the two executors. The core has
// already checked every argument and applied the D3D9 rules; an executor only
// mirrors objects and performs draws, clears and copies.
#pragma once
#include "platform/dx9/d3d9.h"

namespace dx9 {

struct DrawCall {
  bool indexed;
  D3DPRIMITIVETYPE type;
  INT baseVertex;
  UINT minIndex, numVertices;
  UINT start;        // first index (indexed) or first vertex
  UINT vertexCount;  // indices or vertices the primitives use
  UINT primCount;
  UINT instances;
};

class Executor {
 public:
  virtual ~Executor() = default;
  // The back buffer surface exists (size and format set) when these run.
  virtual HRESULT init(IDirect3DDevice9* device) = 0;
  virtual HRESULT resetBackBuffer(IDirect3DDevice9* device) = 0;
  virtual bool keepsTargetShadows() const = 0;                 // the core allocates CPU pixels for every surface
  virtual void clientSize(HWND window, UINT& w, UINT& h) = 0;  // a windowed back buffer of size 0

  virtual HRESULT createTexture(IDirect3DTexture9* texture) = 0;
  virtual HRESULT createSurface(IDirect3DSurface9* surface) = 0;  // depth, back buffer, offscreen
  virtual void uploadLevel(IDirect3DSurface9* level) = 0;         // after a writing UnlockRect
  virtual HRESULT createBuffer(Dx9Buffer* buffer, bool index) = 0;
  virtual void uploadBuffer(Dx9Buffer* buffer, UINT offset, UINT size, bool discard) = 0;
  // The whole buffer's memory for a write-only lock, so only what the caller
  // writes is transferred (null: the lock writes the CPU copy instead).
  virtual BYTE* mapBuffer(Dx9Buffer* buffer, bool discard, bool noOverwrite) = 0;
  virtual void unmapBuffer(Dx9Buffer* buffer) = 0;
  virtual HRESULT createShader(Dx9Shader* shader) = 0;
  virtual void destroy(Dx9Object* object) = 0;

  virtual void clear(const DeviceState& st, DWORD flags, const D3DRECT& rect, D3DCOLOR color, float z,
                     DWORD stencil) = 0;
  // Fails (D3DERR_INVALIDCALL) when the bound shaders cannot work together.
  virtual HRESULT draw(const DeviceState& st, const DrawCall& call) = 0;
  virtual void stretchRect(IDirect3DSurface9* src, const RECT& srcRect, IDirect3DSurface9* dst, const RECT& dstRect,
                           D3DTEXTUREFILTERTYPE filter) = 0;
  virtual void present(IDirect3DDevice9* device) = 0;
  // The last presented image, rows top-down, B,G,R,A bytes, into `out` (w*h*4).
  virtual void readFront(IDirect3DDevice9* device, std::vector<BYTE>& out, UINT& w, UINT& h) = 0;
  // A surface's pixels in its own format, rows top-down, pitch = row_pitch.
  virtual void readSurface(IDirect3DSurface9* s, std::vector<BYTE>& out) = 0;
  virtual void windowPosition(IDirect3DDevice9* device, int& x, int& y) = 0;
  virtual void issue(IDirect3DQuery9* query) = 0;
  virtual HRESULT poll(IDirect3DQuery9* query) = 0;
};

Executor* make_null_executor();
Executor* make_gl_executor();

// The display as the selected backend sees it.
bool backend_display_mode(IDirect3D9* d3d, D3DDISPLAYMODE* mode);

}  // namespace dx9
