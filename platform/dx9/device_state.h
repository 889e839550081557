// Device state as the D3D9 rules define it; both executors read it at each
// draw, clear and copy, so the rules live in one place.
#pragma once
#include "platform/dx9/d3d9_types.h"

class IDirect3DTexture9;
class IDirect3DSurface9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DVertexDeclaration9;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;

namespace dx9 {

constexpr int MAX_STREAMS = 16;
constexpr int MAX_RENDER_TARGETS = 4;
constexpr int PS_SAMPLERS = 16;
constexpr int VS_SAMPLERS = 4;
constexpr int SAMPLER_SLOTS = PS_SAMPLERS + VS_SAMPLERS;  // pixel 0-15, then vertex 257-260
constexpr int TEXTURE_STAGES = 8;
constexpr int VS_CONST_REGS = 256;
constexpr int PS_CONST_REGS = 224;
constexpr int RENDER_STATE_SLOTS = 256;

struct Stream {
  IDirect3DVertexBuffer9* vb = nullptr;
  UINT offset = 0;
  UINT stride = 0;
  UINT freq = 1;
};

struct DeviceState {
  DWORD rs[RENDER_STATE_SLOTS];
  DWORD samp[SAMPLER_SLOTS][D3DSAMP_COUNT];
  DWORD tss[TEXTURE_STAGES][D3DTSS_COUNT];
  IDirect3DTexture9* tex[SAMPLER_SLOTS];
  IDirect3DSurface9* rt[MAX_RENDER_TARGETS];
  IDirect3DSurface9* ds;
  D3DVIEWPORT9 viewport;
  RECT scissor;  // used while D3DRS_SCISSORTESTENABLE is on
  Stream streams[MAX_STREAMS];
  IDirect3DIndexBuffer9* ib;
  IDirect3DVertexDeclaration9* decl;
  DWORD fvf;
  IDirect3DVertexShader9* vs;
  IDirect3DPixelShader9* ps;
  float vsConst[VS_CONST_REGS][4];
  float psConst[PS_CONST_REGS][4];
  D3DMATRIX view, projection, world, texture[8];
  // Register ranges changed since the executor last looked (lo > hi: none).
  int vsDirtyLo, vsDirtyHi, psDirtyLo, psDirtyHi;
};

// A sampler number as the device methods take it (0-15, 257-260) to its slot.
inline int sampler_slot(DWORD sampler) {
  if (sampler < PS_SAMPLERS) return (int)sampler;
  if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler <= D3DVERTEXTEXTURESAMPLER3)
    return PS_SAMPLERS + (int)(sampler - D3DVERTEXTEXTURESAMPLER0);
  return -1;
}

}  // namespace dx9
