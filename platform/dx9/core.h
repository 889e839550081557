// Helpers shared by the core's source files.
#pragma once
#include "platform/dx9/d3d9.h"
#include "platform/dx9/dx9_layer.h"
#include "platform/dx9/executor.h"
#include "platform/dx9/formats.h"

#define DX9_LOG(...)                                    \
  do {                                                  \
    if (dx9::call_log_on()) dx9::log_call(__VA_ARGS__); \
  } while (0)

namespace dx9 {

constexpr UINT MAX_TEXTURE_SIZE = 16384;

inline const char* obj(const void* p) { return p ? "obj" : "null"; }

// Swaps a binding, keeping the device's binding counts right.
template <class T>
void rebind(T*& slot, T* value) {
  if (value) value->bind();
  T* old = slot;
  slot = value;
  if (old) old->unbind();
}

void register_child(IDirect3DDevice9* device, Dx9Object* object, bool defaultPool);
// CPU memory for a resource: false (D3DERR_OUTOFVIDEOMEMORY) when it is
// larger than the device's memory or cannot be allocated.
bool alloc_bytes(std::vector<BYTE>& bytes, UINT64 size, BYTE fill);
UINT64 surface_bytes(D3DFORMAT format, UINT width, UINT height);
bool alloc_shadow(IDirect3DSurface9* s, BYTE fill);
bool read_shader_blob(const DWORD* code, bool pixel, ShaderSource* out);
int& fixed_function_draw_count();
HRESULT resolve_present_params(IDirect3D9* d3d, Executor* exec, HWND window, D3DPRESENT_PARAMETERS& pp);

}  // namespace dx9
