/*
 * Sorts arrays of records through the four merge sort entry points and compares the outcome with
 * the standard library. Records carry a key to sort by, their original position and optional
 * padding derived from that position, so lost, doubled, torn or reordered records can be told
 * apart. The comparators count their calls in a shared global, which has to be set to zero before
 * a sort whose count is checked. Further tests pin down the exact number of comparisons for very
 * small arrays.
 */
#include "support/merge-sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A record whose key repeats often, with its original position riding along
// so that stability can be checked.
template <size_t Pad> struct record {
  int key;
  int position;
  char pad[Pad];
};
// A separate version without the pad member, because standard C++ has no arrays of length zero.
template <> struct record<0> {
  int key;
  int position;
};

// The size test is made at compile time and drops the branch for record<0>, which has no pad to
// name.
template <typename R> void fill_pad(R &r, char value) {
  if constexpr (sizeof(R) > 2 * sizeof(int))
    memset(r.pad, value, sizeof r.pad);
}

// The padding must hold the low seven bits of the position, so 130 gives 130 & 127 = 2. A record
// whose parts were copied from two different records is caught when those bits differ.
template <typename R> bool pad_intact(const R &r) {
  if constexpr (sizeof(R) > 2 * sizeof(int)) {
    char want = static_cast<char>(r.position & 0x7f);
    for (char c : r.pad)
      if (c != want)
        return false;
  }
  return true;
}

// Global because the plain sort forms pass no user data to the comparator.
int compares;

// Compares instead of subtracting, since a difference of two ints can overflow. The second half
// yields 1 for greater and 0 for equal.
template <typename R> int by_key(const void *a, const void *b) {
  ++compares;
  int x = static_cast<const R *>(a)->key, y = static_cast<const R *>(b)->key;
  return x < y ? -1 : x > y;
}

// Counts through the data pointer and, by way of by_key, in the global, so that sort_with can hold
// the two against each other.
template <typename R> int by_key_r(const void *a, const void *b, void *data) {
  ++*static_cast<int *>(data);
  return by_key<R>(a, b);
}

// Keys lie in 0 to keys - 1, so keys must be positive. The same seed gives the same records on
// each call.
template <typename R> std::vector<R> random_records(size_t n, unsigned seed, int keys) {
  std::mt19937 rng(seed);
  std::vector<R> v(n);
  for (size_t i = 0; i < n; ++i) {
    v[i].key = static_cast<int>(rng() % static_cast<unsigned>(keys));
    v[i].position = static_cast<int>(i);
    fill_pad(v[i], static_cast<char>(i & 0x7f));
  }
  return v;
}

enum sort_form { plain, with_data, stable, stable_with_data };

// The local count starts at zero, so the caller must clear compares first or the check at the end
// fails for the forms with data.
template <typename R> void sort_with(sort_form form, std::vector<R> &v) {
  int data_count = 0;
  switch (form) {
  case plain: merge_qsort(v.data(), v.size(), sizeof(R), by_key<R>); break;
  case with_data:
    merge_qsort_r(v.data(), v.size(), sizeof(R), by_key_r<R>, &data_count);
    break;
  case stable: merge_stablesort(v.data(), v.size(), sizeof(R), by_key<R>); break;
  case stable_with_data:
    merge_stablesort_r(v.data(), v.size(), sizeof(R), by_key_r<R>, &data_count);
    break;
  }
  if (form == with_data || form == stable_with_data) {
    EXPECT_EQ(data_count, compares);
  }
}

// Every form against std::stable_sort: the result is sorted and a
// permutation of the input (every record intact); the stable forms give
// exactly the reference order.
template <typename R> void check_against_reference() {
  const size_t counts[] = {2, 3, 4, 5, 6, 7, 10, 11, 16, 31, 64, 100, 257, 1000};
  const sort_form forms[] = {plain, with_data, stable, stable_with_data};
  for (size_t n : counts)
    for (int keys : {3, 1000000})
      for (sort_form form : forms) {
        // The seed depends on the count and key range but not on the form, so the four forms sort
        // identical input. Three keys force many ties; a million make them rare.
        std::vector<R> v = random_records<R>(n, static_cast<unsigned>(n * 7 + keys), keys);
        std::vector<R> want = v;
        std::stable_sort(want.begin(), want.end(),
                         [](const R &a, const R &b) { return a.key < b.key; });
        compares = 0;
        sort_with(form, v);
        std::vector<int> seen;
        for (size_t i = 0; i < n; ++i) {
          if (i) {
            ASSERT_LE(v[i - 1].key, v[i].key) << n << " form " << form;
          }
          ASSERT_TRUE(pad_intact(v[i]));
          seen.push_back(v[i].position);
        }
        // Once sorted, the positions must read 0, 1, 2 and so on. A record that was lost or copied
        // twice leaves a gap or a repeat.
        std::sort(seen.begin(), seen.end());
        for (size_t i = 0; i < n; ++i)
          ASSERT_EQ(seen[i], static_cast<int>(i));
        if (form == stable || form == stable_with_data) {
          for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(v[i].position, want[i].position) << n << " at " << i;
        }
      }
}

TEST(MergeSort, MatchesReferenceForWordSizedRecords) { check_against_reference<record<0>>(); }
TEST(MergeSort, MatchesReferenceForOddSizedRecords) { check_against_reference<record<13>>(); }
TEST(MergeSort, MatchesReferenceForLargeRecords) { check_against_reference<record<120>>(); }

// The values span all 32 bits, where a comparator returning a difference would give wrong signs.
TEST(MergeSort, SortsPlainInts) {
  std::mt19937 rng(5);
  for (size_t n : {2u, 9u, 500u}) {
    std::vector<unsigned> v(n);
    for (auto &x : v)
      x = rng();
    std::vector<unsigned> want = v;
    std::sort(want.begin(), want.end());
    merge_qsort(v.data(), n, sizeof(unsigned), [](const void *a, const void *b) {
      unsigned x = *static_cast<const unsigned *>(a), y = *static_cast<const unsigned *>(b);
      return x < y ? -1 : x > y;
    });
    EXPECT_EQ(v, want);
  }
}

TEST(MergeSort, ComparisonCounts) {
  struct Case {
    size_t n;
    int want;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 3}, {4, 5}, {5, 9}};
  // Up to five elements the expected counts are those of the smallest sorting networks (0, 0, 1,
  // 3, 5, 9), which do not depend on the order of the input.
  for (const Case &c : cases) {
    auto v = random_records<record<0>>(c.n, 3, 100);
    compares = 0;
    merge_qsort(v.data(), c.n, sizeof v[0], by_key<record<0>>);
    EXPECT_EQ(compares, c.want) << c.n;
  }
  // Six elements: two 3-element networks, the check of the boundary and,
  // for already sorted input, nothing more.
  auto v = random_records<record<0>>(6, 3, 100);
  std::sort(v.begin(), v.end(), [](auto &a, auto &b) { return a.key < b.key; });
  compares = 0;
  merge_qsort(v.data(), 6, sizeof v[0], by_key<record<0>>);
  EXPECT_EQ(compares, 3 + 3 + 1);
}

TEST(MergeSort, EqualKeysInOneRunKeepTheirOrder) {
  std::vector<record<0>> v(5);
  for (int i = 0; i < 5; ++i)
    v[i] = {7, i};
  merge_qsort(v.data(), 5, sizeof v[0], by_key<record<0>>);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(v[i].position, i);
}

}  // namespace
