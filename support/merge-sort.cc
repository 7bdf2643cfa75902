// Merge sort with sorting networks for runs of up to five elements (three in
// the stable form, whose networks never reorder equal elements).
#include "support/merge-sort.h"

#include "support/must-alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct sort_context {
  merge_compare_fn cmp;
  merge_compare_r_fn cmp_r;
  void *data;
  size_t size;
  size_t network_limit;

  int compare(const char *a, const char *b) const {
    return cmp ? cmp(a, b) : cmp_r(a, b, data);
  }
};

struct network_step {
  unsigned char i, j;
};

const network_step net2[] = {{0, 1}};
const network_step net3[] = {{0, 1}, {1, 2}, {0, 1}};
const network_step net4[] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}};
const network_step net5[] = {{0, 1}, {3, 4}, {2, 4}, {2, 3}, {0, 3},
                             {1, 4}, {0, 2}, {1, 3}, {1, 2}};

// Copies N elements of SIZE bytes from SRC to DST (regions do not overlap
// or are identical).
void move_elements(char *dst, const char *src, size_t n, size_t size) {
  if (dst != src)
    memcpy(dst, src, n * size);
}

// Sorts COUNT (2 to 5) elements of IN into OUT, which is IN or disjoint.
// SCRATCH has room for at least one element and is free to use.
void network_sort(const sort_context &c, char *in, size_t count, char *out,
                  char *scratch) {
  const network_step *steps = nullptr;
  size_t nsteps = 0;
  switch (count) {
  case 2: steps = net2; nsteps = 1; break;
  case 3: steps = net3; nsteps = 3; break;
  case 4: steps = net4; nsteps = 5; break;
  default: steps = net5; nsteps = 9; break;
  }
  char *at[5];
  for (size_t k = 0; k < count; ++k)
    at[k] = in + k * c.size;
  for (size_t s = 0; s < nsteps; ++s) {
    char *a = at[steps[s].i], *b = at[steps[s].j];
    // A negative sign becomes an all-ones mask that exchanges the two.
    uintptr_t mask = -static_cast<uintptr_t>(c.compare(b, a) < 0);
    uintptr_t x = (reinterpret_cast<uintptr_t>(a) ^ reinterpret_cast<uintptr_t>(b)) & mask;
    at[steps[s].i] = reinterpret_cast<char *>(reinterpret_cast<uintptr_t>(a) ^ x);
    at[steps[s].j] = reinterpret_cast<char *>(reinterpret_cast<uintptr_t>(b) ^ x);
  }
  if (out != in) {
    for (size_t k = 0; k < count; ++k)
      memcpy(out + k * c.size, at[k], c.size);
    return;
  }
  // In place: follow each cycle of the permutation, holding one element in
  // the scratch space, so that no element size needs a bigger buffer.
  size_t from[5];
  bool placed[5] = {};
  for (size_t k = 0; k < count; ++k)
    from[k] = static_cast<size_t>(at[k] - in) / c.size;
  for (size_t k = 0; k < count; ++k) {
    if (placed[k] || from[k] == k)
      continue;
    memcpy(scratch, in + k * c.size, c.size);
    size_t j = k;
    while (from[j] != k) {
      memcpy(in + j * c.size, in + from[j] * c.size, c.size);
      placed[j] = true;
      j = from[j];
    }
    memcpy(in + j * c.size, scratch, c.size);
    placed[j] = true;
  }
}

void merge_sort(const sort_context &c, char *in, size_t count, char *out,
                char *scratch) {
  if (count <= c.network_limit) {
    if (count >= 2)
      network_sort(c, in, count, out, scratch);
    else
      move_elements(out, in, count, c.size);
    return;
  }
  size_t size = c.size;
  size_t nl = count / 2, nr = count - nl;
  merge_sort(c, in + nl * size, nr, out + nl * size, scratch);
  char *left = in == out ? scratch : in;
  merge_sort(c, in, nl, left, in + nl * size);

  char *right = out + nl * size;
  char *right_end = out + count * size;
  char *left_end = left + nl * size;
  if (c.compare(right, left_end - size) < 0) {
    char *dst = out;
    char *l = left;
    while (right < right_end && l < left_end) {
      if (c.compare(right, l) < 0) {
        memcpy(dst, right, size);
        right += size;
      } else {
        memcpy(dst, l, size);
        l += size;
      }
      dst += size;
    }
    // Left elements that remain go before the right part's tail, which is
    // already in place.
    if (l < left_end)
      memcpy(dst, l, static_cast<size_t>(left_end - l));
  } else {
    memcpy(out, left, nl * size);
  }
}

void sort(sort_context &c, void *base, size_t count) {
  if (count < 2)
    return;
  size_t scratch_bytes = c.size * (count / 2);
  char local[256];
  char *scratch = scratch_bytes <= sizeof local
                      ? local
                      : static_cast<char *>(must_malloc(scratch_bytes));
  char *b = static_cast<char *>(base);
  merge_sort(c, b, count, b, scratch);
  if (scratch != local)
    free(scratch);
}

}  // namespace

void merge_qsort(void *base, size_t count, size_t size, merge_compare_fn cmp) {
  sort_context c = {cmp, nullptr, nullptr, size, 5};
  sort(c, base, count);
}

void merge_qsort_r(void *base, size_t count, size_t size,
                   merge_compare_r_fn cmp, void *data) {
  sort_context c = {nullptr, cmp, data, size, 5};
  sort(c, base, count);
}

void merge_stablesort(void *base, size_t count, size_t size,
                      merge_compare_fn cmp) {
  sort_context c = {cmp, nullptr, nullptr, size, 3};
  sort(c, base, count);
}

void merge_stablesort_r(void *base, size_t count, size_t size,
                        merge_compare_r_fn cmp, void *data) {
  sort_context c = {nullptr, cmp, data, size, 3};
  sort(c, base, count);
}
