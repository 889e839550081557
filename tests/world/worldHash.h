#pragma once
#include <cstddef>
#include <cstdint>

// FNV-1a over raw bytes, chained: the goldens hash the world's arrays and the
// random generator's state one after another.
inline uint64_t fnv1a(const void* data, size_t bytes, uint64_t hash = 14695981039346656037ull) {
  const unsigned char* p = (const unsigned char*)data;
  for (size_t i = 0; i < bytes; i++) {
    hash ^= p[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

template <class T>
inline uint64_t fnv1a_of(const T& value, uint64_t hash = 14695981039346656037ull) {
  return fnv1a(&value, sizeof(value), hash);
}
