// Reads the compiled-shader container that CreateVertexShader and
// CreatePixelShader accept.
#include "platform/dx9/core.h"

namespace dx9 {

// The container is produced by platform/d3dcompiler; until its reader is
// wired in, no blob is accepted and shaders come from ShaderSource directly.
bool read_shader_blob(const DWORD* code, bool pixel, ShaderSource* out)
{
    return false;
}

}  // namespace dx9
