/*
 * Keeps compiled shader pairs on disk and renews them when their sources change. Loading checks
 * the file's sizes, names and blobs before it hands code to the device, and treats whatever fails
 * as a cache miss. Writing stores the same layout from the shader's dependency list, which is also
 * what change detection compares with the files on disk. Reloading swaps a shader's pair in place
 * and puts the old one back if the compile fails.
 */
#include "renderer/shaderCache.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "foundation/debug.h"
#include "foundation/errorMessage.h"
#include "foundation/platform.h"
#include "foundation/stream.h"
#include "platform/d3dcompiler/shaderBlob.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_shaders.h"

// The cache belongs to the shader table, so its assertions name that file.
#define ASSERT_SHADERS(expression) ((expression) ? (void)0 : assert_failed("d3d_shaders", __LINE__, #expression))

namespace {

// Four 32-bit fields: magic, length of the names, vertex size, pixel size.
const int HEADER_SIZE = 16;

uint32_t read_u32(InputStream& in) {
  uint8_t b[4];
  in.read(b, 4);
  // The top byte is widened to unsigned first, since shifting a promoted int by 24 could reach its
  // sign bit.
  return b[0] | (b[1] << 8) | (b[2] << 16) | ((uint32_t)b[3] << 24);
}

void write_u32(OutputStream& out, uint32_t v) {
  const uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
  out.write(b, 4);
}

// A device shader from cached code, which must be exactly one of our blobs:
// the device reads as many bytes as the blob says it has.
bool is_whole_blob(const std::vector<uint32_t>& code, uint32_t size) {
  // The length test comes first because the blob's own size is read from its header.
  return size >= d3dc::SHADER_BLOB_HEADER_SIZE && d3dc::shader_blob_size(code.data()) == size;
}

bool read_cache(const char* path, Shader* s, std::vector<uint32_t>* vsCode, std::vector<uint32_t>* psCode,
                uint32_t* vsSize, uint32_t* psSize) {
  FileInputStream in;
  if (!in.open(path, "rb")) return false;
  in.seekEnd(0);
  const int64_t fileSize = in.tell();
  in.seek(0);
  if (read_u32(in) != SHADER_CACHE_MAGIC) return false;
  const uint32_t namesLen = read_u32(in);
  *vsSize = read_u32(in);
  *psSize = read_u32(in);
  // Every size is checked against the file before anything is allocated.
  if ((int64_t)HEADER_SIZE + namesLen + *vsSize + *psSize > fileSize || namesLen == 0) return false;
  std::vector<char> names(namesLen);
  in.read(names.data(), (int)namesLen);
  // This last NUL keeps every strlen below inside the buffer.
  if (names[namesLen - 1] != 0) return false;
  // An empty name ends the list: "a.sh" and "b.sh" take 5 bytes each, and the walk stops at offset
  // 10 of 11.
  for (uint32_t at = 0; at < namesLen && names[at];) {
    const size_t len = strlen(&names[at]);
    if (len >= sizeof(ShaderDependency::file)) return false;
    add_shader_dependency(s, &names[at]);
    at += (uint32_t)len + 1;
  }
  // Rounded up to whole words, so 5 bytes take 2 words and the code is aligned for 32-bit reads.
  vsCode->assign((*vsSize + 3) / 4, 0);
  psCode->assign((*psSize + 3) / 4, 0);
  in.read(vsCode->data(), (int)*vsSize);
  in.read(psCode->data(), (int)*psSize);
  return true;
}

}  // namespace

TempString<260> shader_cache_path(const char* defines, const char* file) {
  char name[1024];
  // snprintf returns the length it wanted, which may exceed the buffer; the loop and the check
  // after it test n before anything is written there.
  int n = snprintf(name, sizeof(name), "cache/%s", file);
  const char* p = defines ? defines : "";
  for (int left = define_list_size(defines) - 1; left > 0 && n < (int)sizeof(name);) {
    const int len = (int)strlen(p);
    name[n++] = '@';
    for (int i = 0; i < len && n < (int)sizeof(name); i++) {
      const char c = p[i];
      const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      name[n++] = keep ? c : '_';
    }
    p += len + 1;
    left -= len + 1;
  }
  // Room for ".cache" and its NUL.
  if (n + 7 >= (int)sizeof(name)) return TempString<260>();
  strcpy(name + n, ".cache");
  if (n + 6 >= 260) return TempString<260>();
  return make_full_path(name);
}

bool load_shader_cache(Shader* s) {
  ASSERT_SHADERS(s);
  const TempString<260> path = shader_cache_path(s->defines, s->file);
  s->deps.clear();
  std::vector<uint32_t> vsCode, psCode;
  uint32_t vsSize = 0, psSize = 0;
  try {
    // A file that ends too early throws in the stream and is handled as a miss like the others.
    if (!path[0] || !read_cache(path, s, &vsCode, &psCode, &vsSize, &psSize)) return false;
  } catch (const InputStream::Exception&) {
    return false;
  }
  // Source times matter only while the compiler library can rebuild the pair; a source exactly as
  // old as the cache is still accepted.
  if (shader_compiler_lib) {
    const int64_t cacheTime = get_file_time(path);
    for (const ShaderDependency& d : s->deps)
      if (d.fileTime > cacheTime) return false;
  }
  if (!is_whole_blob(vsCode, vsSize) || FAILED(d3d->CreateVertexShader(vsCode.data(), &s->vs))) {
    s->vs = nullptr;
    return false;
  }
  if (!is_whole_blob(psCode, psSize) || FAILED(d3d->CreatePixelShader(psCode.data(), &s->ps))) {
    // The pair is loaded whole or not at all, so the vertex shader goes when the pixel shader
    // fails.
    s->vs->Release();
    s->vs = nullptr;
    s->ps = nullptr;
    return false;
  }
  debug("loaded shader '%s' from cache", s->file.c_str());
  return true;
}

// Written beside its place and renamed into it, so that another running
// program never reads a file half-written or written by two at once.
void write_shader_cache(Shader* s, ID3DBlob* vsCode, ID3DBlob* psCode) {
  const TempString<260> path = shader_cache_path(s->defines, s->file);
  if (!path[0]) return;
  TempString<280> part;
  // The process id keeps two programs from writing the same temporary file.
  part.printf("%s.part%d", path.c_str(), int(getpid()));
  try {
    FileOutputStream out;
    if (!out.open(part, "wb")) throw OutputStream::Exception("can't open file", -1);
    // Starts at 1 for the extra NUL that ends the list.
    uint32_t namesLen = 1;
    for (const ShaderDependency& d : s->deps) namesLen += (uint32_t)strlen(d.file) + 1;
    write_u32(out, SHADER_CACHE_MAGIC);
    write_u32(out, namesLen);
    write_u32(out, (uint32_t)vsCode->GetBufferSize());
    write_u32(out, (uint32_t)psCode->GetBufferSize());
    for (const ShaderDependency& d : s->deps) out.write(d.file.c_str(), (int)strlen(d.file) + 1);
    out.write("", 1);
    out.write(vsCode->GetBufferPointer(), (int)vsCode->GetBufferSize());
    out.write(psCode->GetBufferPointer(), (int)psCode->GetBufferSize());
    // Closed and checked before the rename, because buffered data may fail to reach the disk only
    // here.
    if (!out.close()) throw OutputStream::Exception("can't write file", -1);
    if (rename(part, path) != 0) throw OutputStream::Exception("can't rename file", -1);
  } catch (const OutputStream::Exception&) {
    remove(part);  // never leave a partial file; a failed delete changes nothing
  }
}

bool shader_changed(Shader* s) {
  if (!shader_compiler_lib) return false;
  if (s->deps.count == 0) return true;
  // Any difference counts, so putting back an older source triggers a reload too.
  for (const ShaderDependency& d : s->deps)
    if (get_file_time(make_full_path(d.file)) != d.fileTime) return true;
  return false;
}

void reload_changed_shaders(bool force) {
  if (!shader_compiler_lib) return;
  for (Shader& s : shaders) {
    // A shader without a vertex shader is not in use and is skipped, even when forced.
    if (!s.vs || !(force || shader_changed(&s))) continue;
    // The flag makes this happen once per pass, so the errors of several failing shaders add up in
    // one message.
    if (!shader_reloading) {
      shader_reloading = true;
      set_error_message(nullptr);
    }
    IDirect3DVertexShader9* oldVs = s.vs;
    IDirect3DPixelShader9* oldPs = s.ps;
    // Cleared so that whatever a failed compile leaves here is new and can be released without
    // touching the old pair.
    s.vs = nullptr;
    s.ps = nullptr;
    if (compile_shader(&s)) {
      debug("reloaded shader '%s'", s.file.c_str());
      oldVs->Release();
      if (oldPs) oldPs->Release();
      continue;
    }
    TempString<300> failed;
    failed.printf("FAILED to reload shader '%s'", s.file.c_str());
    append_error_message(failed, -1);
    if (s.vs) s.vs->Release();
    if (s.ps) s.ps->Release();
    s.vs = oldVs;
    s.ps = oldPs;
  }
  shader_reloading = false;
}
