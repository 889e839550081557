// Compiles test sources held in memory and hands back what came out.
#pragma once
#include "platform/d3dcompiler/d3dcompiler.h"
#include "platform/d3dcompiler/shaderBlob.h"
#include <map>
#include <string>
#include <vector>

// Files by name; records every Open in order, and which succeeded.
class MemoryInclude : public ID3DInclude {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> opened;
  int open_blocks = 0;

  HRESULT Open(D3D_INCLUDE_TYPE, const char* name, const void*, const void** data, UINT* bytes) override {
    opened.push_back(name);
    auto it = files.find(name);
    if (it == files.end()) {
      *data = nullptr;
      *bytes = 0;
      return D3DERR_INVALIDCALL;
    }
    char* copy = new char[it->second.size()];
    it->second.copy(copy, it->second.size());
    *data = copy;
    *bytes = (UINT)it->second.size();
    open_blocks++;
    return S_OK;
  }
  HRESULT Close(const void* data) override {
    if (data) open_blocks--;
    delete[](const char*) data;
    return S_OK;
  }
};

struct CompileResult {
  HRESULT hr = E_FAIL;
  std::string errors;
  std::vector<uint8_t> code;
  d3dc::ShaderBlob blob;
};

constexpr UINT RENDERER_FLAGS = D3DCOMPILE_DEBUG | D3DCOMPILE_OPTIMIZATION_LEVEL3 | D3DCOMPILE_WARNINGS_ARE_ERRORS;

// One stage of `source` the way the renderer compiles it: VSH or PSH defined
// after `defines`, entry vsh or psh.
inline CompileResult compile_stage(const std::string& source, bool pixel, MemoryInclude* include = nullptr,
                                   std::vector<D3D_SHADER_MACRO> defines = {}, UINT flags = RENDERER_FLAGS,
                                   const char* name = "test.sh") {
  defines.push_back({pixel ? "PSH" : "VSH", " 1"});
  defines.push_back({nullptr, nullptr});
  CompileResult r;
  ID3DBlob* code = nullptr;
  ID3DBlob* errors = nullptr;
  r.hr = D3DCompile(source.data(), source.size(), name, defines.data(), include, pixel ? "psh" : "vsh",
                    pixel ? "ps_3_0" : "vs_3_0", flags, 0, &code, &errors);
  if (errors) {
    r.errors.assign((const char*)errors->GetBufferPointer(), errors->GetBufferSize());
    errors->Release();
  }
  if (code) {
    const uint8_t* p = (const uint8_t*)code->GetBufferPointer();
    r.code.assign(p, p + code->GetBufferSize());
    d3dc::parse_shader_blob(r.code.data(), r.code.size(), &r.blob);
    code->Release();
  }
  return r;
}
