#pragma once
#include "foundation/utils.h"
#include "platform/d3dcompiler/d3dcompiler.h"

struct Shader;

// Compiled pairs are kept in "cache/<file><suffix>.cache" beside the program,
// the suffix being '@' + each define-list string with everything outside
// A-Z, a-z, 0-9 made '_'. The folder is never created: without it nothing is
// cached. File layout (u32 little-endian): magic 0x20100715, namesLen,
// vsSize, psSize, the dependency names each with its NUL plus one more NUL
// (namesLen bytes), the vertex code, the pixel code. The cache file's own
// modification time stands for the time of the compile.
const uint32_t SHADER_CACHE_MAGIC = 0x20100715;

// The full path; empty when the name would not fit in 259 characters (such a
// shader is simply never cached).
TempString<260> shader_cache_path(const char* defines, const char* file);

// Fills s's dependencies and pair from its cache file; false (silently) when
// the file is missing, damaged, refused by the device or, with the compiler
// library loaded, older than one of its sources.
bool load_shader_cache(Shader* s);
// Writes s's dependencies and both codes; a failed write leaves no file.
void write_shader_cache(Shader* s, ID3DBlob* vsCode, ID3DBlob* psCode);

// With the compiler library: true when s has no dependencies or any of them
// now has another time than recorded. Always false without it.
bool shader_changed(Shader* s);
// Once a second from the main loop (force: every used shader). Recompiles in
// place, keeping the old pair when the new one fails; the errors of the pass
// are the on-screen message, cleared before its first reload.
void reload_changed_shaders(bool force);
