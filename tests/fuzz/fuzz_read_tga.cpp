// Any bytes as a TGA file: read_tga either throws the stream exception or
// returns width x height pixels, all of which are read back.
#include <cstdint>
#include <vector>

#include "renderer/tga.h"
#include "tests/fuzz/memoryInputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  MemoryInputStream stream(file.data(), (int)file.size());
  int w = 0, h = 0;
  DynArray<uint32_t> pixels;
  try {
    read_tga(stream, w, h, pixels);
  } catch (const InputStream::Exception&) {
    return 0;
  }
  if (w <= 0 || h <= 0 || (int64_t)w * h != pixels.count) __builtin_trap();
  volatile uint32_t sum = 0;
  for (int i = 0; i < pixels.count; i++) sum = sum + pixels[i];
  return 0;
}
