// What a vertex or pixel shader object is made from: GLSL 4.50 text plus the
// vertex inputs' semantics (D3D9 links vertex data to shader inputs by usage
// and index, never by position).
#pragma once
#include "platform/dx9/d3d9_types.h"
#include <string>
#include <vector>

namespace dx9 {

struct ShaderInput {
  BYTE usage;       // D3DDECLUSAGE
  BYTE usageIndex;  // 0-15
  int location;     // the GLSL input location
};

// GLSL conventions every program text follows (platform/d3dcompiler/glslConventions.h):
//   #version 450; vertex constants are `layout(std140, binding = 0) uniform`
//   block of vec4[256], pixel constants the same at binding 1; sampler sN has
//   binding N in a pixel shader and 16 + N in a vertex shader; varyings carry
//   locations; pixel outputs are at locations 0-3; the entry point is main().
struct ShaderSource {
  bool pixel = false;
  std::string glsl;
  std::vector<ShaderInput> inputs;  // vertex shaders only
};

}  // namespace dx9
