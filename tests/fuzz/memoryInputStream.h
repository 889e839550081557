#pragma once
#include <cstring>

#include "foundation/stream.h"

// A stream over bytes in memory that fails as a file does: a short read
// throws "error reading file" with the position where reading stopped.
class MemoryInputStream : public InputStream {
 public:
  MemoryInputStream(const void* data, int size) : bytes((const char*)data), size(size) {}

  int tryRead(void* buffer, int n) override {
    if (n <= 0) return 0;
    int k = n < size - pos ? n : size - pos;
    if (k > 0) memcpy(buffer, bytes + pos, k);
    pos += k;
    return k;
  }
  void read(void* buffer, int n) override {
    if (n < 0) throw Exception("negative size in read()", -1);
    if (tryRead(buffer, n) != n) throw Exception("error reading file", pos);
  }
  int tell() override { return pos; }
  void seek(int position) override { seekTo(position); }
  void seekRel(int offset) override { seekTo((long)pos + offset); }
  void seekEnd(int offset) override { seekTo((long)size + offset); }

 private:
  void seekTo(long p) {
    if (p < 0 || p > size) throw Exception("file seek error", pos);
    pos = (int)p;
  }
  const char* bytes;
  int size;
  int pos = 0;
};
