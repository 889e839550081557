// What every GLSL text in a shader blob follows, so the GL executor can bind
// the device's state to any program without reflection.
//
//   - `#version 450` core. Exactly one `void main()`, the entry point. The
//     executor renames it to `dx9_main` and appends its own `main()` with the
//     pixel-centre shift (vertex stage) and the alpha test (pixel stage), and
//     its `dx9_fixup_block` at uniform binding FIXUP_BINDING. Identifiers
//     starting with `dx9_` are the layer's; HLSL sources never produce them.
//   - Constant registers: the vertex stage reads
//       layout(std140, binding = 0) uniform dx9_vs_file { vec4 dx9_vs_c[256]; };
//     the pixel stage the same at binding 1 (`dx9_ps_file`, `dx9_ps_c`).
//     `register(cN)` is element N; a float4x4 at cN covers N..N+3 with the
//     D3D9 default (column-major) packing, so the register files are uploaded
//     byte for byte.
//   - Samplers: `register(sN)` has binding N in a pixel shader and 16 + N in
//     a vertex shader (the blob's sampler table lists them).
//   - Vertex inputs: one location per input, assigned in ascending order of
//     (usage, usage index); the blob's input table maps each to its semantic.
//   - Varyings: the location is a function of the semantic alone
//     (varying_location), so any VS links to any PS reading a subset.
//   - Pixel outputs: SV_TargetN is `layout(location = N) out vec4 ...;`.
#pragma once

namespace d3dc {

constexpr int VS_CONSTANT_BINDING = 0;
constexpr int PS_CONSTANT_BINDING = 1;
constexpr int FIXUP_BINDING = 2;  // reserved for the GL executor's block
constexpr int CONSTANT_REGISTERS = 256;
constexpr int VS_SAMPLER_BINDING_BASE = 16;
constexpr int MAX_VERTEX_INPUTS = 16;

// Varying semantic -> location: TEXCOORD0-15 -> 0-15, COLOR0-7 -> 16-23,
// NORMAL0-3 -> 24-27, TANGENT0-1 -> 28-29, BINORMAL0 -> 30, FOG -> 31.
// -1 for any other semantic (the compile fails with a message naming it).
int varying_location(const char* semantic);

}  // namespace d3dc
