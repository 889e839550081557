#pragma once
#include <cstddef>

// The shared heap: the host's containers, scratch buffers, script bindings and
// the plug-in all allocate here. Blocks are 16-byte aligned.
extern "C" {
void* dlmalloc(size_t bytes);
void dlfree(void* p);
void* dlrealloc(void* p, size_t bytes);
}
