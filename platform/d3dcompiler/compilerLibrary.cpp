/*
 * Answers library and symbol lookups with functions already linked into the program, so nothing is
 * loaded or counted and freeing has nothing to do.
 */
#include "platform/d3dcompiler/compilerLibrary.h"
#include "platform/d3dcompiler/d3dcompiler.h"
#include <cstdlib>
#include <cstring>

namespace d3dc {
namespace {
// The one library there is; its address is the handle.
int compiler_library;
}  // namespace

void* load_compiler_library(const char* name) {
  if (!name || strcmp(name, COMPILER_LIBRARY_NAME) != 0) return nullptr;
  if (getenv("QUILLMERE_NO_SHADER_COMPILER")) return nullptr;
  return &compiler_library;
}

void* compiler_library_symbol(void* library, const char* name) {
  // Comparing with the one handle also turns away null, which a failed load returns.
  if (library != &compiler_library || !name) return nullptr;
  if (strcmp(name, "D3DCompile") == 0) return (void*)&D3DCompile;
  if (strcmp(name, "D3DDisassemble") == 0) return (void*)&D3DDisassemble;
  return nullptr;
}

void free_compiler_library(void*) {}

}  // namespace d3dc
