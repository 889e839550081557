#include "foundation/heap.h"

#include <cstdlib>

// The C library's allocator already returns 16-byte aligned blocks on x86-64,
// which the aligned vec4f loads of the host and the plug-in rely on.
static_assert(alignof(std::max_align_t) >= 16, "the shared heap must give 16-byte aligned blocks");

#define HEAP_EXPORT extern "C" __attribute__((visibility("default")))

HEAP_EXPORT void* dlmalloc(size_t bytes) { return std::malloc(bytes); }

HEAP_EXPORT void dlfree(void* p) { std::free(p); }

HEAP_EXPORT void* dlrealloc(void* p, size_t bytes) { return std::realloc(p, bytes); }
