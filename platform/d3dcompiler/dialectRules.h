// Our HLSL dialect, checked on glslang's syntax tree and reported as warnings
// (which fail the compile under D3DCOMPILE_WARNINGS_ARE_ERRORS, as the
// renderer always asks):
//   - the vertex position output is SV_Position (POSITION would become an
//     ordinary varying and leave the position unwritten);
//   - pixel outputs are SV_TargetN, not COLORn;
//   - no VPOS or VFACE inputs, and no SV_Position input that the pixel shader
//     reads (the screen position comes from constants);
//   - every constant has an explicit register(cN) and every sampler an
//     explicit register(sN), since registers are the only link to the device.
#pragma once
#include "platform/d3dcompiler/diagnostics.h"

namespace glslang {
class TIntermediate;
}

namespace d3dc {

void check_dialect_rules(glslang::TIntermediate& ir, bool pixel, const char* sourceName, Diagnostics* diag);

}  // namespace d3dc
