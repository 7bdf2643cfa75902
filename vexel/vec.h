// Growable arrays of the driver.  A vector is reached through a pointer that
// is null while the vector is empty and unallocated; the storage is a header
// of two 32-bit words (capacity with a caller-storage bit, and the number of
// elements in use) followed by the elements.  Elements are moved with
// memcpy/realloc, so they must be trivially copyable.
#pragma once

#include "support/must-alloc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// New capacity for a vector of CAPACITY elements that must hold DESIRED
// (> CAPACITY): at least 4, doubling below 16, then growing by half.
unsigned calculate_allocation_1(unsigned capacity, unsigned desired);

template <typename T> struct vec {
  static_assert(std::is_trivially_copyable<T>::value,
                "vector elements are moved bytewise");

  static const uint32_t caller_storage_bit = 0x80000000u;
  // Offset of the first element from the header.
  static constexpr size_t data_offset =
      (2 * sizeof(uint32_t) + alignof(T) - 1) / alignof(T) * alignof(T);

  uint32_t capacity_word;  // bits 0-30 capacity, bit 31 caller storage
  uint32_t in_use;

  unsigned capacity() const { return capacity_word & ~caller_storage_bit; }
  bool caller_storage() const { return (capacity_word & caller_storage_bit) != 0; }
  unsigned length() const { return in_use; }
  bool space(unsigned n) const { return capacity() - in_use >= n; }

  T *data() {
    return reinterpret_cast<T *>(reinterpret_cast<char *>(this) + data_offset);
  }
  const T *data() const {
    return reinterpret_cast<const T *>(reinterpret_cast<const char *>(this) +
                                       data_offset);
  }
  T &operator[](unsigned i) { return data()[i]; }
  const T &operator[](unsigned i) const { return data()[i]; }
  T &last() { return data()[in_use - 1]; }
  T *begin() { return data(); }
  T *end() { return data() + in_use; }

  static size_t bytes_for(unsigned n) { return data_offset + sizeof(T) * n; }
};

// Storage for a vector inside another object or on the stack: up to N
// elements without touching the heap.  Growing past N moves the vector to
// the heap and leaves this storage alone.
template <typename T, unsigned N> struct vec_storage {
  alignas(alignof(T) > alignof(uint32_t) ? alignof(T) : alignof(uint32_t))
      unsigned char bytes[vec<T>::data_offset + sizeof(T) * N];

  vec<T> *get() {
    vec<T> *v = ::new (static_cast<void *>(bytes)) vec<T>;
    v->capacity_word = N | vec<T>::caller_storage_bit;
    v->in_use = 0;
    return v;
  }
};

template <typename T> inline unsigned vec_length(const vec<T> *v) {
  return v ? v->in_use : 0;
}

template <typename T> inline bool vec_is_empty(const vec<T> *v) {
  return vec_length(v) == 0;
}

// Makes room for N more elements.  Heap vectors grow by the growth rule; a
// vector in caller storage is copied into a new heap block.
template <typename T> void vec_reserve(vec<T> *&v, unsigned n) {
  if (v && v->space(n))
    return;
  unsigned in_use = vec_length(v);
  unsigned desired = in_use + n;
  if (v && v->caller_storage()) {
    unsigned capacity = desired > 4 ? desired : 4;
    vec<T> *heap = static_cast<vec<T> *>(must_malloc(vec<T>::bytes_for(capacity)));
    heap->capacity_word = capacity;
    heap->in_use = in_use;
    if (in_use)
      memcpy(static_cast<void *>(heap->data()), v->data(), sizeof(T) * in_use);
    v = heap;
    return;
  }
  unsigned capacity = calculate_allocation_1(v ? v->capacity() : 0, desired);
  v = static_cast<vec<T> *>(must_realloc(v, vec<T>::bytes_for(capacity)));
  v->capacity_word = capacity;
  v->in_use = in_use;
}

// Appends X, growing first when the vector is full; returns the new slot.
template <typename T> T *vec_push(vec<T> *&v, const T &x) {
  if (!v || v->in_use == v->capacity()) {
    if (v && !v->caller_storage()) {
      unsigned capacity = calculate_allocation_1(v->in_use, v->in_use + 1);
      v = static_cast<vec<T> *>(must_realloc(v, vec<T>::bytes_for(capacity)));
      v->capacity_word = capacity;
    } else {
      vec_reserve(v, 1);
    }
  }
  T *slot = v->data() + v->in_use++;
  memcpy(static_cast<void *>(slot), &x, sizeof(T));
  return slot;
}

template <typename T> inline T vec_pop(vec<T> *v) { return v->data()[--v->in_use]; }

template <typename T> inline void vec_truncate(vec<T> *v, unsigned n) {
  if (v)
    v->in_use = n;
}

// Frees a heap vector and makes the pointer null; caller storage is left
// alone.
template <typename T> void vec_free(vec<T> *&v) {
  if (v && !v->caller_storage())
    free(v);
  v = nullptr;
}
