// SPIR-V -> GLSL 4.50 through SPIRV-Cross, laid out as glslConventions.h
// says: register files, sampler bindings and locations by semantic.
#pragma once
#include "platform/d3dcompiler/diagnostics.h"
#include "platform/d3dcompiler/shaderBlob.h"
#include <cstdint>
#include <vector>

namespace d3dc {

// False (with errors in `diag`) when the shader uses something the device
// layer cannot bind: an unknown semantic, a register out of range, a cbuffer.
bool spirv_to_blob(const std::vector<uint32_t>& spirv, bool pixel, const char* sourceName, ShaderBlob* blob,
                   Diagnostics* diag);

// The function-body instruction count, shown as the "instruction slots".
uint32_t count_instruction_slots(const std::vector<uint32_t>& spirv);

}  // namespace d3dc
