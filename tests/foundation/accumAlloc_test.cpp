/*
 * Checks an allocator that hands out pieces from a chain of blocks starting at head. The second
 * argument of alloc is a power of two exponent, so 4 asks for 16-byte alignment. The tests follow
 * a block's life: made by the constructor or by a piece that doesn't fit, reused after reset, and
 * gone after freeAll.
 */
#include "foundation/accumAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

// Measured from the header, so the header counts as part of the block's size.
static size_t block_bytes(const AccumAlloc::Block* b) { return (size_t)(b->end - (const char*)b); }
static int block_count(const AccumAlloc& a) {
  int n = 0;
  for (const AccumAlloc::Block* b = a.head; b; b = b->next) n++;
  return n;
}

TEST(AccumAlloc, FirstBlockExistsFromConstruction) {
  AccumAlloc a(256, 0);
  ASSERT_NE(a.head, nullptr);
  EXPECT_EQ(block_bytes(a.head), 256u);
  EXPECT_EQ(a.blockSize, 256);
}

TEST(AccumAlloc, PiecesAreAlignedAndDoNotOverlap) {
  AccumAlloc a(4096, 0);
  char* prev_end = nullptr;
  for (int align = 0; align <= 6; align++) {
    char* p = (char*)a.alloc(13, align);
    EXPECT_EQ((uintptr_t)p % ((uintptr_t)1 << align), 0u) << align;
    if (prev_end) {
      EXPECT_GE(p, prev_end);
    }
    memset(p, 0x5A, 13);
    prev_end = p + 13;
  }
  EXPECT_EQ(block_count(a), 1);
}

// The block carries 2^align - 1 spare bytes, 15 for align 4, so the piece fits wherever its
// aligned start falls.
TEST(AccumAlloc, OversizedPieceFitsItsOwnBlockAtEveryAlignment) {
  for (int align : {0, 2, 4}) {
    AccumAlloc a(64, 64);
    const int size = 1000;
    char* p = (char*)a.alloc(size, align);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % ((uintptr_t)1 << align), 0u);
    EXPECT_EQ(block_count(a), 2);
    EXPECT_EQ(block_bytes(a.head), sizeof(AccumAlloc::Block) + size + ((size_t)1 << align) - 1);
    EXPECT_LE(p + size, a.head->end);
    memset(p, 1, size);
  }
}

TEST(AccumAlloc, ResetReusesTheNewestBlockFirst) {
  AccumAlloc a(128, 128);
  a.alloc(64, 0);
  a.alloc(64, 0);  // does not fit the first block beside its header
  ASSERT_EQ(block_count(a), 2);
  AccumAlloc::Block* newest = a.head;
  a.reset();
  char* p = (char*)a.alloc(16, 0);
  // The first byte behind the header; align 0 adds no padding.
  EXPECT_EQ(p, (char*)(newest + 1));
  EXPECT_EQ(block_count(a), 2);
}

TEST(AccumAlloc, SmallPieceFillsTheGapOfAnOlderBlock) {
  AccumAlloc a(128, 128);
  AccumAlloc::Block* first = a.head;
  a.alloc(80, 0);   // leaves 128 - header - 80 bytes in the first block
  a.alloc(100, 0);  // a second block
  char* p = (char*)a.alloc(8, 0);
  EXPECT_GE(p, (char*)(first + 1));
  EXPECT_LE(p + 8, first->end);
}

// After freeAll head is null, so alloc has to manage without a block to look at.
TEST(AccumAlloc, FreeAllThenAllocStartsAgain) {
  AccumAlloc a(128, 128);
  a.alloc(300, 4);
  a.freeAll();
  EXPECT_EQ(a.head, nullptr);
  void* p = a.alloc(16, 4);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(block_count(a), 1);
}
