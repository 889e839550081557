// Stands in for loading the compiler DLL: the renderer looks the library and
// its two entry points up by name, as it would on Windows, and gets ours.
#pragma once

namespace d3dc {

constexpr const char* COMPILER_LIBRARY_NAME = "d3dcompiler_43.dll";

// A handle when `name` is COMPILER_LIBRARY_NAME, else null. Also null while
// the environment variable QUILLMERE_NO_SHADER_COMPILER is set, so the
// cache-only mode can be run and tested.
void* load_compiler_library(const char* name);
// "D3DCompile" or "D3DDisassemble" of a loaded library; null for other names.
void* compiler_library_symbol(void* library, const char* name);
void free_compiler_library(void* library);  // null allowed

}  // namespace d3dc
