/*
 * Keeps the shared table of vertex/pixel shader pairs and builds them from source with the
 * optional compiler library. create_shader first looks for a live record with the same file and
 * defines, then tries the cache, then compile_shader, which runs compile_shader_stage once for
 * each stage and writes the cache. While compiling, MyShaderInclude reads the sources and records
 * them as dependencies of the shader. Records are reference counted, and one whose vs is null
 * counts as free. load_shader_compiler must run before anything can be compiled.
 */
#include "renderer/d3d_shaders.h"

#include <stdio.h>
#include <string.h>

#include "foundation/debug.h"
#include "foundation/errorMessage.h"
#include "foundation/heap.h"
#include "foundation/platform.h"
#include "platform/d3dcompiler/compilerLibrary.h"
#include "renderer/d3d_misc.h"
#include "renderer/shaderCache.h"

Shader shaders[MAX_SHADERS];
void* shader_compiler_lib = nullptr;
pD3DCompile shader_compile = nullptr;
pD3DDisassemble shader_disassemble = nullptr;
bool shader_reloading = false;

namespace {

// With warnings treated as errors, a source that merely warns gives no shader.
const UINT COMPILE_FLAGS = D3DCOMPILE_DEBUG | D3DCOMPILE_OPTIMIZATION_LEVEL3 | D3DCOMPILE_WARNINGS_ARE_ERRORS;
const int MAX_DEFINE_PAIRS = 128;  // a 512-byte list holds fewer ("a\0b\0" is 4 bytes)

// A define list contains NULs, so strcmp would stop after the first name; size and bytes are
// compared instead. The same defines in another order, or a file name in other letter case, make a
// separate record.
Shader* find_shader(const char* file, const char* defines) {
  const int size = define_list_size(defines);
  const char* list = defines ? defines : "";
  for (Shader& s : shaders)
    if (s.vs && strcmp(s.file, file) == 0 && define_list_size(s.defines) == size && memcmp(s.defines, list, size) == 0)
      return &s;
  return nullptr;
}

// The slot is not reserved by this call: it counts as taken once vs is set.
Shader* alloc_shader() {
  for (Shader& s : shaders)
    if (!s.vs) return &s;
  fatal("reached maximum shader count!");
}

// Shader names also come from mesh files; none may reach outside the program
// folder (a cache write that fails deletes its file, so this guards deletes too).
bool stays_in_program_folder(const char* name) {
  if (name[0] == '/' || name[0] == '\\') return false;
  for (const char* part = name; *part;) {
    size_t len = strcspn(part, "/\\");
    // Refuses a part that is exactly two dots: "a/../b" fails on its second part, while "a..b/c"
    // passes.
    if (len == 2 && part[0] == '.' && part[1] == '.') return false;
    part += len;
    if (*part) part++;
  }
  return true;
}

}  // namespace

// For "A\0 1\0\0" the walk reaches the empty string at offset 5 and returns 6. For "A\0\0" the
// empty value at offset 2 ends the list and the result is 3.
int define_list_size(const char* defines) {
  if (!defines) return 1;
  const char* p = defines;
  while (*p) {
    const char* value = p + strlen(p) + 1;
    if (!*value) return (int)(value - defines) + 1;
    p = value + strlen(value) + 1;
  }
  return (int)(p - defines) + 1;
}

// Also works on a record that was never filled, which close_shaders relies on. file and defines
// keep their old text, but find_shader skips the record because vs is null.
void free_shader_record(Shader* s) {
  s->deps.free();
  if (s->vs) s->vs->Release();
  if (s->ps) s->ps->Release();
  s->vs = nullptr;
  s->ps = nullptr;
  s->refcount = 0;
}

Shader* create_shader(const char* file, const char* defines) {
  if (Shader* found = find_shader(file, defines)) {
    found->refcount++;
    return found;
  }
  // Without the compiler the cache was the one possible source, and the fatal message says so.
  const char* prefix = shader_compiler_lib ? "" : "cache for ";
  if (!stays_in_program_folder(file)) {
    debug("!!! shader name '%s' leaves the program folder", file);
    fatal("can't create shader from %s'%s'", prefix, file);
  }
  Shader* s = alloc_shader();
  s->file = file;
  const int size = define_list_size(defines);
  // Strictly less, because one more zero is written after the copied list.
  ASSERT(size < (int)sizeof(s->defines));
  memcpy(s->defines, defines ? defines : "", size);
  s->defines[size] = 0;
  // The cache is tried first, so the compiler runs just for pairs the cache cannot give.
  if (load_shader_cache(s) || (shader_compiler_lib && compile_shader(s))) {
    s->refcount++;
    return s;
  }
  // A failed compile may have left a vertex shader in the record.
  free_shader_record(s);
  fatal("can't create shader from %s'%s'", prefix, file);
}

void destroy_shader(Shader* s) {
  if (!s) return;
  ASSERT(s->refcount>0);
  if (--s->refcount == 0) free_shader_record(s);
}

void set_shader(Shader* s) {
  d3d->SetVertexShader(s ? s->vs : nullptr);
  d3d->SetPixelShader(s ? s->ps : nullptr);
}

void set_vs_const(int reg, const float* data, int count) { d3d->SetVertexShaderConstantF(reg, data, count); }

void set_ps_const(int reg, const float* data, int count) { d3d->SetPixelShaderConstantF(reg, data, count); }

void load_shader_compiler() {
  shader_compiler_lib = d3dc::load_compiler_library(d3dc::COMPILER_LIBRARY_NAME);
  if (shader_compiler_lib) {
    shader_compile = (pD3DCompile)d3dc::compiler_library_symbol(shader_compiler_lib, "D3DCompile");
    shader_disassemble = (pD3DDisassemble)d3dc::compiler_library_symbol(shader_compiler_lib, "D3DDisassemble");
    // All or nothing: with one entry point missing the library is dropped, so a non-null
    // shader_compiler_lib means that both pointers can be called.
    if (!shader_compile || !shader_disassemble) {
      shader_compile = nullptr;
      shader_disassemble = nullptr;
      d3dc::free_compiler_library(shader_compiler_lib);
      shader_compiler_lib = nullptr;
    }
  }
  debug(shader_compiler_lib ? "shader compiler available" : "no shader compiler");
}

void close_shaders() {
  // Ignores the reference counts, so a Shader pointer still held elsewhere now refers to an empty
  // record.
  for (Shader& s : shaders) free_shader_record(&s);
  shader_compile = nullptr;
  shader_disassemble = nullptr;
  d3dc::free_compiler_library(shader_compiler_lib);
  shader_compiler_lib = nullptr;
}

bool compile_shader(Shader* s) {
  ASSERT(s);
  // Both stages record their files again below; old entries would pile up with each compile.
  s->deps.clear();
  ID3DBlob* vsCode = compile_shader_stage("vs_3_0", s->file, "vsh", s);
  if (!vsCode) return false;
  // Overwrites s->vs without releasing it, as the pixel shader call does with s->ps. A caller that
  // recompiles a live record must first take the old pointers out.
  if (FAILED(d3d->CreateVertexShader((const DWORD*)vsCode->GetBufferPointer(), &s->vs))) {
    debug("can't create vertex shader from '%s'", s->file.c_str());
    vsCode->Release();
    return false;
  }
  ID3DBlob* psCode = compile_shader_stage("ps_3_0", s->file, "psh", s);
  if (!psCode) {
    vsCode->Release();
    return false;
  }
  if (FAILED(d3d->CreatePixelShader((const DWORD*)psCode->GetBufferPointer(), &s->ps))) {
    debug("can't create pixel shader from '%s'", s->file.c_str());
    vsCode->Release();
    psCode->Release();
    return false;
  }
  // Written after the device has accepted both shaders, so a half-built pair never reaches the
  // cache.
  write_shader_cache(s, vsCode, psCode);
  vsCode->Release();
  psCode->Release();
  return true;
}

namespace {

// Logs the disassembly's instruction-slot line, the first "//" line of at
// least 19 characters that mentions " instruction slot".
void log_instruction_slots(const char* file, const char* entry, const char* text, size_t size) {
  const char* end = text + size;
  for (const char* line = text; line < end;) {
    const char* stop = line;
    while (stop < end && *stop && *stop != '\n' && *stop != '\r') stop++;
    const int len = (int)(stop - line);
    // 19 is the two slashes plus the 17 characters searched for.
    if (len >= 19 && line[0] == '/' && line[1] == '/' && memmem(line + 2, len - 2, " instruction slot", 17)) {
      debug("%s (%s): %.*s", file, entry, len - 2, line + 2);
      return;
    }
    if (stop >= end || !*stop) return;
    // Counts "\r\n" as one line end.
    line = stop + (stop[0] == '\r' && stop + 1 < end && stop[1] == '\n' ? 2 : 1);
  }
}

}  // namespace

ID3DBlob* compile_shader_stage(const char* profile, const char* file, const char* entry, Shader* s) {
  // The two extra entries hold the stage macro and the null pair that ends the array.
  D3D_SHADER_MACRO macros[MAX_DEFINE_PAIRS + 2];
  int n = 0;
  for (const char* p = s->defines; *p && n < MAX_DEFINE_PAIRS;) {
    const char* value = p + strlen(p) + 1;
    if (!*value) break;
    // The macros point into s->defines and are not copies, so the record must stay unchanged until
    // the compile returns.
    macros[n++] = {p, value};
    p = value + strlen(value) + 1;
  }
  // Lets one source file tell which of its two stages is being compiled.
  macros[n++] = strcmp(entry, "psh") != 0 ? D3D_SHADER_MACRO{"VSH", " 1"} : D3D_SHADER_MACRO{"PSH", " 1"};
  macros[n] = {nullptr, nullptr};

  MyShaderInclude include(s);
  const void* source = nullptr;
  UINT size = 0;
  // The main file goes through the same Open as its includes, which makes it the first dependency
  // of this stage.
  include.Open(D3D_INCLUDE_LOCAL, file, nullptr, &source, &size);
  ID3DBlob* code = nullptr;
  ID3DBlob* errors = nullptr;
  HRESULT hr = shader_compile(source, size, file, macros, &include, entry, profile, COMPILE_FLAGS, 0, &code, &errors);
  include.Close(source);

  if (errors) {
    const char* text = (const char*)errors->GetBufferPointer();
    const int len = (int)errors->GetBufferSize();
    debug("HLSL '%s', func '%s':", file, entry);
    debug("%.*s", len, text);
    // During a reload the text goes to the error message as well as to the log.
    if (shader_reloading) {
      TempString<600> head;
      head.printf("HLSL '%s', func '%s':", file, entry);
      append_error_message(head, -1);
      append_error_message(text, len);
    }
    errors->Release();
  }
  // The listing serves the log alone; when disassembly fails, the compiled code is still returned.
  if (code) {
    ID3DBlob* listing = nullptr;
    if (SUCCEEDED(shader_disassemble(code->GetBufferPointer(), code->GetBufferSize(), 0, nullptr, &listing)) &&
        listing) {
      log_instruction_slots(file, entry, (const char*)listing->GetBufferPointer(), listing->GetBufferSize());
      listing->Release();
    }
  }
  // The caller owns the returned blob and must release it.
  if (SUCCEEDED(hr) && code) return code;
  debug("FAILED to compile HLSL shader '%s', func '%s'", file, entry);
  if (code) code->Release();
  return nullptr;
}

// Open calls this before it reads the file, so a save that lands during the compile leaves a time
// different from the recorded one.
void add_shader_dependency(Shader* s, const char* name) {
  ShaderDependency* d = s->deps.append(1, nullptr);
  d->file = name;
  d->fileTime = shader_compiler_lib ? get_file_time(make_full_path(name)) : 0;
}

// The parent is ignored: an include is named from the program folder, even when the including file
// lies in a subfolder.
HRESULT MyShaderInclude::Open(D3D_INCLUDE_TYPE, const char* name, const void*, const void** data, UINT* size) {
  ASSERT(data);
  ASSERT(size);
  *data = nullptr;
  *size = 0;
  // Recorded even when it cannot be read, so that its appearance or repair
  // triggers a reload, and a missing main file is not retried every second.
  if (shader) add_shader_dependency(shader, name);
  FILE* f = fopen(make_full_path(name), "rb");
  if (!f) return D3DERR_INVALIDCALL;
  long length = -1;
  if (fseek(f, 0, SEEK_END) == 0) length = ftell(f);
  // length is still -1 when the first seek failed. The upper limit keeps the size within a
  // positive 32-bit int.
  if (length < 0 || length > 0x7FFFFFFF || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return D3DERR_INVALIDCALL;
  }
  // An empty file still gets a one-byte block, so it yields a non-null pointer with size 0.
  void* block = dlmalloc(length ? (size_t)length : 1);
  if (!block) {
    fclose(f);
    return E_OUTOFMEMORY;
  }
  if (fread(block, 1, (size_t)length, f) != (size_t)length) {
    dlfree(block);
    fclose(f);
    return D3DERR_INVALIDCALL;
  }
  fclose(f);
  *data = block;
  *size = (UINT)length;
  return S_OK;
}

HRESULT MyShaderInclude::Close(const void* data) {
  // Must match the dlmalloc in Open. After a failed Open the pointer is null, which dlfree
  // ignores.
  dlfree((void*)data);
  return S_OK;
}
