// Reads the compiled-shader container that CreateVertexShader and
// CreatePixelShader accept (written by our D3DCompile).
#include "platform/d3dcompiler/shaderBlob.h"
#include "platform/dx9/core.h"

namespace dx9 {

bool read_shader_blob(const DWORD* code, bool pixel, ShaderSource* out) {
  size_t size = d3dc::shader_blob_size(code);
  d3dc::ShaderBlob blob;
  if (size == 0 || !d3dc::parse_shader_blob(code, size, &blob)) return false;
  if (blob.stage != (pixel ? d3dc::SHADER_STAGE_PIXEL : d3dc::SHADER_STAGE_VERTEX)) return false;
  out->pixel = pixel;
  out->glsl = std::move(blob.glsl);
  out->inputs.clear();
  for (const d3dc::ShaderBlobInput& in : blob.inputs) out->inputs.push_back({in.usage, in.usageIndex, in.location});
  return true;
}

}  // namespace dx9
