/*
 * Checks that the heap hands out 16-byte aligned blocks and that growing one carries its bytes
 * along.
 */
#include "foundation/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(Heap, BlocksAre16ByteAligned) {
  for (size_t bytes : {1, 8, 16, 24, 100, 4096, 1 << 20}) {
    void* p = dlmalloc(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 16, 0u) << bytes;
    dlfree(p);
  }
}

TEST(Heap, ReallocKeepsTheContentsAndStartsFromNull) {
  char* p = (char*)dlrealloc(nullptr, 10);
  ASSERT_NE(p, nullptr);
  // Ten characters without a terminator, so the check below has to be memcmp.
  memcpy(p, "0123456789", 10);
  p = (char*)dlrealloc(p, 100000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((uintptr_t)p % 16, 0u);
  EXPECT_EQ(memcmp(p, "0123456789", 10), 0);
  dlfree(p);
  dlfree(nullptr);
}
