// HLSL shader model 3 -> SPIR-V through glslang's HLSL front end, with our
// dialect rules checked on the way.
#pragma once
#include "platform/d3dcompiler/d3dcompiler.h"
#include "platform/d3dcompiler/diagnostics.h"
#include <cstdint>
#include <vector>

namespace d3dc {

struct HlslStageRequest {
  const char* source;
  size_t size;
  const char* sourceName;
  const D3D_SHADER_MACRO* defines;  // may be null
  ID3DInclude* include;             // may be null: then #include fails
  const char* entry;
  bool pixel;
};

// False on errors; dialect warnings are reported in `diag` and do not fail.
bool hlsl_to_spirv(const HlslStageRequest& request, std::vector<uint32_t>* spirv, Diagnostics* diag);

}  // namespace d3dc
