#pragma once
#include <cstddef>

// Many small aligned pieces that all die together (the render batch's quads
// and states of one frame). Pieces are never freed one by one; reset() keeps
// the blocks, so a steady load stops allocating after warm-up.
struct AccumAlloc {
  struct Block {
    Block* next;
    char* cur;  // first free byte
    char* end;  // one past the block
  };

  Block* head = nullptr;  // the newest block
  int blockSize;

  // Allocates the first block of firstSize bytes, header included;
  // blockSize 0 means firstSize.
  AccumAlloc(int firstSize, int blockSize);
  AccumAlloc(const AccumAlloc&) = delete;
  AccumAlloc& operator=(const AccumAlloc&) = delete;
  ~AccumAlloc() { freeAll(); }

  // size bytes aligned to 1 << alignLog2, first fit from the newest block.
  void* alloc(int size, int alignLog2);
  void freeAll();
  void reset();

 private:
  void addBlock(size_t bytes);
};
