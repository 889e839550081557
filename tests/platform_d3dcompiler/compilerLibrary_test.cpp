/*
 * Checks that the built-in shader compiler can be loaded by DLL name and its functions looked up
 * by name, and that an environment variable makes it appear absent.
 */
#include "platform/d3dcompiler/compilerLibrary.h"
#include "platform/d3dcompiler/d3dcompiler.h"
#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

TEST(CompilerLibrary, GivesBothEntryPointsByName) {
  // The variable belongs to the whole process, so an inherited value would make the load below
  // fail.
  unsetenv("QUILLMERE_NO_SHADER_COMPILER");
  void* lib = d3dc::load_compiler_library("d3dcompiler_43.dll");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(d3dc::compiler_library_symbol(lib, "D3DCompile"), (void*)&D3DCompile);
  EXPECT_EQ(d3dc::compiler_library_symbol(lib, "D3DDisassemble"), (void*)&D3DDisassemble);
  EXPECT_EQ(d3dc::compiler_library_symbol(lib, "D3DPreprocess"), nullptr);
  EXPECT_EQ(d3dc::compiler_library_symbol(nullptr, "D3DCompile"), nullptr);
  d3dc::free_compiler_library(lib);
  EXPECT_EQ(d3dc::load_compiler_library("d3dcompiler_47.dll"), nullptr);
}

TEST(CompilerLibrary, IsMissingWhenTheEnvironmentSaysSo) {
  setenv("QUILLMERE_NO_SHADER_COMPILER", "1", 1);
  EXPECT_EQ(d3dc::load_compiler_library("d3dcompiler_43.dll"), nullptr);
  unsetenv("QUILLMERE_NO_SHADER_COMPILER");
  // Loading works again at once, so the variable is read on each call.
  EXPECT_NE(d3dc::load_compiler_library("d3dcompiler_43.dll"), nullptr);
}

}  // namespace
