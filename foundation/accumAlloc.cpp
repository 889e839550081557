#include "foundation/accumAlloc.h"

#include <cstdint>
#include <cstdlib>

#include "foundation/debug.h"

static char* block_data(AccumAlloc::Block* b) { return (char*)(b + 1); }

// The piece of size bytes at cur rounded up to align, or null when the block
// is too full.
static char* take_piece(AccumAlloc::Block* b, size_t size, size_t align) {
  uintptr_t p = ((uintptr_t)b->cur + align - 1) & ~(uintptr_t)(align - 1);
  if (p > (uintptr_t)b->end || size > (uintptr_t)b->end - p) return nullptr;
  b->cur = (char*)(p + size);
  return (char*)p;
}

void* AccumAlloc::alloc(int size, int alignLog2) {
  size_t bytes = (size_t)size, align = (size_t)1 << alignLog2;
  for (Block* b = head; b; b = b->next)
    if (char* p = take_piece(b, bytes, align)) return p;

  // The header is counted at its real size and the worst alignment padding
  // is added, so an oversized piece always fits its own block.
  size_t need = sizeof(Block) + bytes + align - 1;
  addBlock(need > (size_t)blockSize ? need : (size_t)blockSize);
  char* ptr = take_piece(head, bytes, align);
  ASSERT_AT(61, ptr);
  return ptr;
}

void AccumAlloc::addBlock(size_t bytes) {
  if (bytes < sizeof(Block)) bytes = sizeof(Block);
  Block* p = (Block*)malloc(bytes);
  ASSERT_AT(101, p);
  p->next = head;
  p->cur = block_data(p);
  p->end = (char*)p + bytes;
  head = p;
}

AccumAlloc::AccumAlloc(int firstSize, int blockSize_) : blockSize(blockSize_ ? blockSize_ : firstSize) {
  addBlock(firstSize > 0 ? (size_t)firstSize : 0);
}

void AccumAlloc::freeAll() {
  while (head) {
    Block* next = head->next;
    free(head);
    head = next;
  }
}

void AccumAlloc::reset() {
  for (Block* b = head; b; b = b->next) b->cur = block_data(b);
}
