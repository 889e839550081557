#pragma once
#include <cstdint>

#include "foundation/dynArray.h"
#include "foundation/stream.h"

// Appends `bytes` bytes of the stream to `out` (bytes is a multiple of the
// element size and at most INT_MAX). The array grows only as data arrives,
// a megabyte at a time, so a header that promises more than the file holds
// fails with the stream's own error before any large allocation.
template <class T>
void read_growing(InputStream& stream, DynArray<T>& out, int64_t bytes) {
  const int64_t chunk = (1 << 20) / sizeof(T) * sizeof(T);
  while (bytes > 0) {
    int n = (int)(bytes < chunk ? bytes : chunk);
    T* dst = out.append(n / (int)sizeof(T), nullptr);
    stream.read(dst, n);
    bytes -= n;
  }
}
