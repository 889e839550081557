#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "foundation/debug.h"
#include "foundation/heap.h"

// Memory of the shared heap, so arrays handed to the plug-in can be grown and
// freed on either side.
struct DefaultAllocator {
  static void* realloc(void* p, size_t bytes) { return dlrealloc(p, bytes); }
  static void free(void* p) { dlfree(p); }
};

// A growable array. Elements are relocated bitwise when it grows and when
// elements are inserted or removed, so T must be relocatable; no destructor
// runs on removal. The layout {data, count, capacity} is shared with the
// plug-in.
template <class T, class A = DefaultAllocator>
struct DynArray {
  T* data = nullptr;
  int count = 0;
  int capacity = 0;

  DynArray() = default;
  DynArray(const DynArray&) = delete;
  DynArray& operator=(const DynArray&) = delete;
  DynArray(DynArray&& o) : data(o.data), count(o.count), capacity(o.capacity) {
    o.data = nullptr;
    o.count = o.capacity = 0;
  }
  DynArray& operator=(DynArray&& o) {
    if (this != &o) {
      free();
      data = o.data;
      count = o.count;
      capacity = o.capacity;
      o.data = nullptr;
      o.count = o.capacity = 0;
    }
    return *this;
  }
  ~DynArray() { free(); }

  // Grows the memory to exactly n elements; never shrinks.
  void reserve(int n) {
    ASSERT_AT(52, n>=0);
    if (capacity >= n) return;
    void* np = A::realloc(data, (size_t)n * sizeof(T));
    ASSERT_AT(57, np);
    data = (T*)np;
    capacity = n;
  }

  // Inserts n elements at index at, copied from src or value-initialised when
  // src is null; returns the first of them. src may point into this array.
  T* insert(int at, int n, const T* src) {
    const int num = count;
    ASSERT_AT(152, n>=0);
    ASSERT_AT(153, at>=0 && at<=num);
    void* copy = nullptr;
    if (src && n > 0 && overlaps(src, n)) {
      // Taken before the move and the reallocation below can change it.
      copy = A::realloc(nullptr, (size_t)n * sizeof(T));
      ASSERT(copy);
      memcpy(copy, (const void*)src, (size_t)n * sizeof(T));
      src = (const T*)copy;
    }
    if (capacity < count + n) {
      int c = capacity * 2;
      if (c < count + n) c = count + n + 8;
      reserve(c < 8 ? 8 : c);
    }
    if (at < count) memmove((void*)(data + at + n), (const void*)(data + at), (size_t)(count - at) * sizeof(T));
    count += n;
    T* first = data + at;
    for (int i = 0; i < n; i++) {
      if (src)
        new (first + i) T(src[i]);
      else
        new (first + i) T();
    }
    if (copy) A::free(copy);
    return first;
  }

  T* append(int n, const T* src) { return insert(count, n, src); }

  T& push(const T& value) {
    if (count < capacity) {  // the common case: no move, no growth
      new (data + count) T(value);
      return data[count++];
    }
    return *insert(count, 1, &value);
  }

  // Removes n elements starting at at; the memory stays.
  void remove(int at, int n) {
    const int num = count;
    ASSERT_AT(118, n>=0);
    ASSERT_AT(119, at>=0 && at<=num);
    ASSERT_AT(120, at+n<=num);
    if (at + n < count) memmove((void*)(data + at), (const void*)(data + at + n), (size_t)(count - at - n) * sizeof(T));
    count -= n;
  }

  void clear() { remove(0, count); }

  void resize(int n) {
    ASSERT_AT(77, n>=0);
    if (n > count) {
      reserve(n);
      insert(count, n - count, nullptr);
    } else {
      remove(n, count - n);
    }
  }

  T& back() {
    const int num = count;
    ASSERT_AT(176, num>0);
    return data[num - 1];
  }

  T& operator[](int i) { return data[i]; }
  const T& operator[](int i) const { return data[i]; }
  T* begin() { return data; }
  T* end() { return data + count; }
  const T* begin() const { return data; }
  const T* end() const { return data + count; }

  // Empties the array and releases its memory.
  void free() {
    remove(0, count);
    A::free(data);
    data = nullptr;
    capacity = 0;
  }

 private:
  bool overlaps(const T* src, int n) const {
    uintptr_t s = (uintptr_t)src, b = (uintptr_t)data;
    return s < b + (size_t)count * sizeof(T) && s + (size_t)n * sizeof(T) > b;
  }
};
