// The ID3DBlob our compiler hands out: a copy of some bytes, kept with a
// terminating NUL beyond its size so text blobs can be printed directly.
#pragma once
#include "platform/d3dcompiler/d3dcompiler.h"
#include <string>

namespace d3dc {

ID3DBlob* make_blob(const void* data, size_t size);  // reference count 1
inline ID3DBlob* make_text_blob(const std::string& text) { return make_blob(text.data(), text.size()); }

}  // namespace d3dc
