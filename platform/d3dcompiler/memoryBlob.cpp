/*
 * A reference-counted heap object that owns its bytes and deletes itself on the last Release.
 */
#include "platform/d3dcompiler/memoryBlob.h"
#include <cstring>
#include <vector>

namespace d3dc {
namespace {

class MemoryBlob final : public ID3DBlob {
 public:
  // The zeroed extra byte is the terminator and keeps the buffer non-empty at size 0, when data
  // may be null.
  MemoryBlob(const void* data, size_t size) : bytes(size + 1, 0), size(size) {
    if (size) memcpy(bytes.data(), data, size);
  }
  void* GetBufferPointer() override { return bytes.data(); }
  size_t GetBufferSize() override { return size; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG left = --refs;
    if (!left) delete this;
    return left;
  }

 private:
  std::vector<unsigned char> bytes;
  size_t size;
  ULONG refs = 1;
};

}  // namespace

ID3DBlob* make_blob(const void* data, size_t size) { return new MemoryBlob(data, size); }

}  // namespace d3dc
