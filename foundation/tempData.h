#pragma once
#include <cstring>

#include "foundation/debug.h"
#include "foundation/heap.h"

// A scratch block of one heightmap layer (256 x 256 floats), taken from the
// shared heap for the duration of one operation rather than from the stack.
struct TempData {
  static constexpr int BYTES = 256 * 256 * (int)sizeof(float);

  float* data = nullptr;

  explicit TempData(bool zeroFill = false) {
    alloc();
    if (zeroFill) memset(data, 0, BYTES);
  }
  TempData(const TempData&) = delete;
  TempData& operator=(const TempData&) = delete;
  ~TempData() {
    if (data) free();
  }

  void alloc() {
    ASSERT_AT(46, !data);
    data = (float*)dlmalloc(BYTES);
    ASSERT_AT(48, data);
  }

  void free() {
    ASSERT_AT(53, data);
    dlfree(data);
    data = nullptr;
  }
};
