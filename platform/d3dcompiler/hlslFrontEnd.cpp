/*
 * Compiles one HLSL stage to SPIR-V with glslang: parse, check the entry point and the dialect
 * rules, link, map the bindings, then generate code. Failures in parsing, entry point lookup or
 * linking leave at least one error in the Diagnostics. Include requests go through an adapter to
 * the caller's ID3DInclude.
 */
#include "platform/d3dcompiler/hlslFrontEnd.h"
#include "platform/d3dcompiler/dialectRules.h"
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <memory>
#include <string>

namespace d3dc {
namespace {

// glslang's includer over an ID3DInclude. A quoted include that fails is
// not retried as a system include, so the handler sees each request once.
class IncluderAdapter : public glslang::TShader::Includer {
 public:
  explicit IncluderAdapter(ID3DInclude* include) : include(include) {}

  // glslang tries a failed quoted include again through includeSystem, so the failed name is
  // remembered; a success clears it.
  IncludeResult* includeLocal(const char* name, const char*, size_t) override {
    IncludeResult* r = open(D3D_INCLUDE_LOCAL, name);
    lastFailedLocal = r ? "" : name;
    return r;
  }
  IncludeResult* includeSystem(const char* name, const char*, size_t) override {
    if (lastFailedLocal == name) return nullptr;
    return open(D3D_INCLUDE_SYSTEM, name);
  }
  // The handler gets its data back before the record pointing to it is deleted. The delete pairs
  // with the new in open().
  void releaseInclude(IncludeResult* result) override {
    if (!result) return;
    include->Close(result->headerData);
    delete result;
  }

 private:
  // A missing handler and a failed Open both return null, which glslang treats as not found.
  IncludeResult* open(D3D_INCLUDE_TYPE type, const char* name) {
    if (!include) return nullptr;
    const void* data = nullptr;
    UINT bytes = 0;
    if (FAILED(include->Open(type, name, nullptr, &data, &bytes))) return nullptr;
    return new IncludeResult(name, (const char*)data, bytes, nullptr);
  }

  ID3DInclude* include;
  std::string lastFailedLocal;
};

// The list ends at the first entry with a null Name. A null Definition gives an empty macro: {"A",
// "1"} becomes "#define A 1" and {"B", null} becomes "#define B ".
std::string macro_preamble(const D3D_SHADER_MACRO* defines) {
  std::string text;
  for (const D3D_SHADER_MACRO* m = defines; m && m->Name; m++)
    text += std::string("#define ") + m->Name + " " + (m->Definition ? m->Definition : "") + "\n";
  return text;
}

void initialize_glslang_once() {
  // A function-local static is initialised once, even if the first calls arrive on several
  // threads.
  static bool initialized = glslang::InitializeProcess();
  (void)initialized;
}

}  // namespace

bool hlsl_to_spirv(const HlslStageRequest& request, std::vector<uint32_t>* spirv, Diagnostics* diag) {
  initialize_glslang_once();
  const EShLanguage stage = request.pixel ? EShLangFragment : EShLangVertex;
  const EShMessages messages =
      (EShMessages)(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgHlslOffsets | EShMsgSpvRules | EShMsgVulkanRules);

  glslang::TShader shader(stage);
  const char* text = request.source ? request.source : "";
  const int length = request.source ? (int)request.size : 0;
  const char* name = request.sourceName ? request.sourceName : "";
  // glslang keeps these pointers instead of copying the text, so the source and the locals must
  // stay alive until parsing is done.
  shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
  // Kept in a named string for the same reason: setPreamble stores only the pointer.
  const std::string preamble = macro_preamble(request.defines);
  shader.setPreamble(preamble.c_str());
  shader.setEntryPoint(request.entry);
  shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  shader.setEnvTargetHlslFunctionality1();  // keeps every input's and output's semantic
  shader.setHlslIoMapping(true);            // register(sN) -> binding N

  IncluderAdapter includer(request.include);
  const bool parsed = shader.parse(GetDefaultResources(), 100, false, messages, includer);
  // Added on success too, so warnings reach the caller.
  diag->add_glslang_log(shader.getInfoLog());
  if (!parsed) {
    if (!diag->errors) diag->error(name, 0, "compilation failed");
    return false;
  }
  if (shader.getIntermediate()->getNumEntryPoints() < 1) {
    diag->error(name, 0, std::string("entry point '") + request.entry + "' not found");
    return false;
  }
  // Works on the parsed tree of this one shader, before linking. Its result does not stop the
  // compile here.
  check_dialect_rules(*shader.getIntermediate(), request.pixel, name, diag);

  // Declared after the shader so that it is destroyed first, as glslang requires of a linked
  // program.
  glslang::TProgram program;
  program.addShader(&shader);
  if (!program.link(messages) || !program.mapIO()) {
    diag->add_glslang_log(program.getInfoLog());
    if (!diag->errors) diag->error(name, 0, "link failed");
    return false;
  }
  glslang::SpvOptions options;
  options.validate = false;
  glslang::GlslangToSpv(*program.getIntermediate(stage), *spirv, &options);
  return !spirv->empty();
}

}  // namespace d3dc
