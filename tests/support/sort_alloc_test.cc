// Sorts whose scratch space fits the 256-byte stack buffer never allocate;
// larger ones take exactly one block of count / 2 elements.  Allocations are
// counted by wrapping malloc at link time (-Wl,--wrap=malloc).
#include "support/merge-sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

extern "C" void *__real_malloc(size_t size);

namespace {
bool counting;
int allocations;
size_t last_size;
}  // namespace

extern "C" void *__wrap_malloc(size_t size) {
  if (counting) {
    ++allocations;
    last_size = size;
  }
  return __real_malloc(size);
}

namespace {

// Elements are SIZE bytes, every byte holding the element's key.
int by_first_byte(const void *a, const void *b) {
  int x = *static_cast<const unsigned char *>(a), y = *static_cast<const unsigned char *>(b);
  return (x > y) - (x < y);
}

int by_first_byte_r(const void *a, const void *b, void *) { return by_first_byte(a, b); }

struct Case {
  size_t count, size;
  int want_allocations;
  size_t want_size;  // of the one allocation
};

void check(const Case &c, int form) {
  std::mt19937 rng(static_cast<unsigned>(c.count * 1000 + c.size + form));
  std::vector<unsigned char> data(c.count * c.size);
  std::vector<int> keys(c.count);
  for (size_t i = 0; i < c.count; ++i) {
    keys[i] = static_cast<int>(rng() % 200);
    memset(&data[i * c.size], keys[i], c.size);
  }
  allocations = 0;
  counting = true;
  switch (form) {
  case 0: merge_qsort(data.data(), c.count, c.size, by_first_byte); break;
  case 1: merge_qsort_r(data.data(), c.count, c.size, by_first_byte_r, nullptr); break;
  case 2: merge_stablesort(data.data(), c.count, c.size, by_first_byte); break;
  default: merge_stablesort_r(data.data(), c.count, c.size, by_first_byte_r, nullptr); break;
  }
  counting = false;
  EXPECT_EQ(allocations, c.want_allocations);
  if (c.want_allocations == 1) {
    EXPECT_EQ(last_size, c.want_size);
  }
  std::sort(keys.begin(), keys.end());
  for (size_t i = 0; i < c.count; ++i)
    for (size_t b = 0; b < c.size; ++b)
      ASSERT_EQ(data[i * c.size + b], keys[i]) << "element " << i << " byte " << b;
}

TEST(MergeSortScratch, SmallSortsStayOnTheStack) {
  const Case cases[] = {
      // Two to five large elements: their networks sort in place.
      {2, 65, 0, 0},   {2, 256, 0, 0},  {3, 100, 0, 0}, {3, 256, 0, 0},
      {4, 65, 0, 0},   {4, 128, 0, 0},  {5, 65, 0, 0},  {5, 128, 0, 0},
      // Longer runs whose scratch still fits.
      {6, 80, 0, 0},   {7, 85, 0, 0},   {64, 8, 0, 0},  {16, 32, 0, 0},
      // Beyond 256 bytes of scratch: one block of count / 2 elements.
      {100, 8, 1, 400}, {6, 86, 1, 258}, {3, 257, 1, 257},
  };
  for (const Case &c : cases)
    for (int form = 0; form < 4; ++form) {
      SCOPED_TRACE(testing::Message() << c.count << " elements of " << c.size
                                      << " bytes, form " << form);
      check(c, form);
    }
}

}  // namespace
