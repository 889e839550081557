// Sizes and capabilities of the formats the layer supports.
#pragma once
#include "platform/dx9/d3d9_types.h"

namespace dx9 {

struct FormatInfo {
  D3DFORMAT format;
  UINT bytes;  // per pixel, or per 4x4 block for DXT
  bool compressed;
  bool renderTarget;  // usable with D3DUSAGE_RENDERTARGET, blendable there
  bool depth;
};

const FormatInfo* format_info(D3DFORMAT format);   // null: unsupported
UINT row_pitch(const FormatInfo& f, UINT width);   // a row of blocks for DXT
UINT row_count(const FormatInfo& f, UINT height);  // rows of blocks for DXT
UINT full_mip_chain(UINT w, UINT h);

}  // namespace dx9
