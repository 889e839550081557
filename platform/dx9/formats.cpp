/*
 * One table drives every size calculation here; the pitch and row helpers work in 4x4 blocks for
 * DXT and in pixels otherwise.
 */
#include "platform/dx9/formats.h"

namespace dx9 {

static const FormatInfo formats[] = {
    {D3DFMT_A8R8G8B8, 4, false, true, false},      {D3DFMT_X8R8G8B8, 4, false, true, false},
    {D3DFMT_A8, 1, false, false, false},           {D3DFMT_L8, 1, false, false, false},
    {D3DFMT_G16R16, 4, false, true, false},        {D3DFMT_A16B16G16R16, 8, false, true, false},
    {D3DFMT_R16F, 2, false, true, false},          {D3DFMT_G16R16F, 4, false, true, false},
    {D3DFMT_A16B16G16R16F, 8, false, true, false}, {D3DFMT_R32F, 4, false, true, false},
    {D3DFMT_G32R32F, 8, false, true, false},       {D3DFMT_A32B32G32R32F, 16, false, true, false},
    {D3DFMT_DXT1, 8, true, false, false},          {D3DFMT_DXT3, 16, true, false, false},
    {D3DFMT_DXT5, 16, true, false, false},         {D3DFMT_D24S8, 4, false, false, true},
    {D3DFMT_D24X8, 4, false, false, true},         {D3DFMT_D16, 2, false, false, true},
};

const FormatInfo* format_info(D3DFORMAT format) {
  for (const FormatInfo& f : formats)
    if (f.format == format) return &f;
  return nullptr;
}

// Rounds a partial block up: a DXT1 row 10 pixels wide takes 3 blocks, 24 bytes.
UINT row_pitch(const FormatInfo& f, UINT width) { return f.compressed ? ((width + 3) / 4) * f.bytes : width * f.bytes; }

UINT row_count(const FormatInfo& f, UINT height) { return f.compressed ? (height + 3) / 4 : height; }

// Counts levels down to 1x1, halving with rounding down and holding a side at 1 once it gets
// there: 256x64 gives 9, 5x1 gives 3.
UINT full_mip_chain(UINT w, UINT h) {
  UINT n = 1;
  while (w > 1 || h > 1) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    n++;
  }
  return n;
}

}  // namespace dx9
