#pragma once
#include <stdint.h>

#include "foundation/dynArray.h"
#include "foundation/utils.h"
#include "platform/d3dcompiler/d3dcompiler.h"
#include "platform/dx9/d3d9.h"

// A source file a shader pair was compiled from, with its modification time
// when it was recorded (0 without the compiler library, or when the file
// could not be opened: its later appearance then counts as a change).
struct ShaderDependency {
  TempString<260> file;  // as the compiler asked for it, relative to the program folder
  int64_t fileTime;
};

// One vertex/pixel shader pair made from a ".sh" file and a define list,
// shared by everyone who asks for the same two. Free while vs is null.
struct Shader {
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  TempString<260> file;
  char defines[512] = {};           // "NAME\0 value\0...\0\0"; see below
  DynArray<ShaderDependency> deps;  // in opening order, once per stage
  int refcount = 0;
};

// Define lists: NUL-terminated strings name, value, name, value, ... ended by
// an empty string; a name whose value is empty ends the list too. Null is the
// empty list. The whole list, both final NULs included, fits in 512 bytes.
// Its size in bytes up to and including the ending empty string (1 for null).
int define_list_size(const char* defines);

const int MAX_SHADERS = 64;
extern Shader shaders[MAX_SHADERS];

// The compiler library and its entry points: all null while it is not loaded.
extern void* shader_compiler_lib;
extern pD3DCompile shader_compile;
extern pD3DDisassemble shader_disassemble;
// True during a reload pass from its first reloaded shader on: compile errors
// then also go to the on-screen error message.
extern bool shader_reloading;

// Never null: a table full, or a pair neither the cache nor the compiler can
// give, is fatal. Names come from mesh files too, so one that leaves the
// program folder (absolute, or with a ".." part) is refused the same way.
Shader* create_shader(const char* file, const char* defines);
void destroy_shader(Shader* s);                            // one reference less; null is ignored
void set_shader(Shader* s);                                // null binds no shaders
void set_vs_const(int reg, const float* data, int count);  // count float4 registers
void set_ps_const(int reg, const float* data, int count);

void load_shader_compiler();  // by init_d3d
void close_shaders();         // by close_d3d: every record freed, the compiler unloaded

// Both stages of s's file; on success the pair is in s and the cache is
// written. On failure s.vs may be left set (the caller decides what to keep).
bool compile_shader(Shader* s);
ID3DBlob* compile_shader_stage(const char* profile, const char* file, const char* entry, Shader* s);
void add_shader_dependency(Shader* s, const char* name);
// Releases the pair and the dependency list; the record is free again.
void free_shader_record(Shader* s);

// Reads every source, the main file included, from the program folder and
// records it as a dependency of the shader being compiled.
class MyShaderInclude : public ID3DInclude {
 public:
  explicit MyShaderInclude(Shader* s) : shader(s) {}
  HRESULT Open(D3D_INCLUDE_TYPE type, const char* name, const void* parent, const void** data, UINT* size) override;
  HRESULT Close(const void* data) override;

 private:
  Shader* shader;
};
