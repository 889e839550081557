// The shader compiler's entry points and types, shaped like the Direct3D
// compiler library's so the renderer calls them as it would there. Ours
// compiles HLSL shader model 3 through glslang and SPIRV-Cross into a
// shaderBlob.h container.
#pragma once
#include "platform/dx9/d3d9_types.h"
#include <cstddef>

// A reference-counted byte buffer (compiled code, error text, disassembly).
class ID3DBlob {
 public:
  virtual void* GetBufferPointer() = 0;
  virtual size_t GetBufferSize() = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~ID3DBlob() = default;
};

enum D3D_INCLUDE_TYPE { D3D_INCLUDE_LOCAL = 0, D3D_INCLUDE_SYSTEM = 1 };

// Reads the files a source includes. Open hands out the whole file and its
// size (S_OK) or fails; every successful Open is matched by a Close.
class ID3DInclude {
 public:
  virtual HRESULT Open(D3D_INCLUDE_TYPE type, const char* fileName, const void* parentData, const void** data,
                       UINT* bytes) = 0;
  virtual HRESULT Close(const void* data) = 0;

 protected:
  virtual ~ID3DInclude() = default;
};

// One macro; an array of them ends with {nullptr, nullptr}.
struct D3D_SHADER_MACRO {
  const char* Name;
  const char* Definition;
};

// Compile flags. Only WARNINGS_ARE_ERRORS changes what ours does: without it
// a dialect warning is reported but the code is still returned.
constexpr UINT D3DCOMPILE_DEBUG = 0x1;
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL3 = 0x8000;
constexpr UINT D3DCOMPILE_WARNINGS_ARE_ERRORS = 0x40000;

// Compiles `source` (not necessarily terminated) for profile "vs_3_0" or
// "ps_3_0" with `entry` as the entry function. `sourceName` prefixes every
// message ("name(line,col): error: ..."). On success *code holds the blob; any
// errors or warnings come back in *errors (also on success when there were
// only warnings and WARNINGS_ARE_ERRORS is off).
HRESULT D3DCompile(const void* source, size_t size, const char* sourceName, const D3D_SHADER_MACRO* defines,
                   ID3DInclude* include, const char* entry, const char* profile, UINT flags1, UINT flags2,
                   ID3DBlob** code, ID3DBlob** errors);

// A readable listing of a compiled blob; its first line is
// "// approximately N instruction slots used".
HRESULT D3DDisassemble(const void* code, size_t size, UINT flags, const char* comments, ID3DBlob** text);

typedef decltype(&D3DCompile) pD3DCompile;
typedef decltype(&D3DDisassemble) pD3DDisassemble;
