/*
 * Compiles HLSL in steps, source to SPIR-V, SPIR-V to a ShaderBlob, ShaderBlob to bytes, and turns
 * such bytes back into a readable listing. One Diagnostics gathers the messages of the whole
 * compile, and a step runs only when those before it succeeded. Whether *code was filled decides
 * the result, so messages alone do not mean failure.
 */
#include "platform/d3dcompiler/d3dcompiler.h"
#include "platform/d3dcompiler/glslBackEnd.h"
#include "platform/d3dcompiler/hlslFrontEnd.h"
#include "platform/d3dcompiler/memoryBlob.h"
#include "platform/d3dcompiler/shaderBlob.h"
#include <cstring>
#include <string>

HRESULT D3DCompile(const void* source, size_t size, const char* sourceName, const D3D_SHADER_MACRO* defines,
                   ID3DInclude* include, const char* entry, const char* profile, UINT flags1, UINT, ID3DBlob** code,
                   ID3DBlob** errors) {
  if (code) *code = nullptr;
  if (errors) *errors = nullptr;
  const char* name = sourceName ? sourceName : "";
  d3dc::Diagnostics diag;
  const bool pixel = profile && strcmp(profile, "ps_3_0") == 0;
  if (!code || !entry) {
    diag.error(name, 0, "no entry function or code pointer given");
  } else if (!profile || (!pixel && strcmp(profile, "vs_3_0") != 0)) {
    diag.error(name, 0, std::string("unsupported profile '") + (profile ? profile : "") + "'");
  } else {
    std::vector<uint32_t> spirv;
    d3dc::ShaderBlob blob;
    const d3dc::HlslStageRequest request{(const char*)source, source ? size : 0, name, defines, include, entry, pixel};
    const bool warningsFail = (flags1 & D3DCOMPILE_WARNINGS_ARE_ERRORS) != 0;
    // The order of the tests matters: diag.warnings is read only after hlsl_to_spirv has had its
    // chance to add to it.
    if (d3dc::hlsl_to_spirv(request, &spirv, &diag) && !(warningsFail && diag.warnings) &&
        d3dc::spirv_to_blob(spirv, pixel, name, &blob, &diag)) {
      // Counted while the SPIR-V is at hand; D3DDisassemble only prints the stored number.
      blob.instructionSlots = d3dc::count_instruction_slots(spirv);
      const std::vector<uint8_t> bytes = d3dc::build_shader_blob(blob);
      *code = d3dc::make_blob(bytes.data(), bytes.size());
    } else if (warningsFail && diag.warnings && !diag.errors) {
      // With no error listed, the text would otherwise hold warnings alone and not say why no code
      // came back.
      diag.text += "error: warnings are treated as errors\n";
    }
  }
  if (errors && !diag.text.empty()) *errors = d3dc::make_text_blob(diag.text);
  return code && *code ? S_OK : E_FAIL;
}

HRESULT D3DDisassemble(const void* code, size_t size, UINT, const char*, ID3DBlob** text) {
  if (!text) return E_FAIL;
  *text = nullptr;
  d3dc::ShaderBlob blob;
  if (!d3dc::parse_shader_blob(code, size, &blob)) return E_FAIL;
  const std::string listing =
      "// approximately " + std::to_string(blob.instructionSlots) + " instruction slots used\n" + "// " +
      (blob.stage == d3dc::SHADER_STAGE_PIXEL ? "ps_3_0" : "vs_3_0") + " as GLSL 4.50\n" + blob.glsl;
  *text = d3dc::make_text_blob(listing);
  return S_OK;
}
