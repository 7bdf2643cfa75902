// Spelling distance, the cutoff and the choice of the closest candidate.
#include "vexel/opts.h"
#include "vexel/spellcheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(EditDistance, WeightedCosts) {
  struct Case {
    const char *s, *t;
    unsigned distance;
  } cases[] = {
      {"ab", "ab", 0},
      {"ab", "AB", 2},       // two case-only changes, 1 each
      {"Wall", "wall", 1},
      {"ab", "ba", 2},       // one exchange of neighbours
      {"abcd", "acbd", 2},
      {"", "abc", 6},        // inserting costs 2 a character
      {"abc", "", 6},
      {"", "", 0},
      {"abc", "abd", 2},
      {"abc", "abcd", 2},
      {"kitten", "sitting", 6},
      // An exchange only counts for direct neighbours, and an exchanged
      // pair is not edited again.
      {"ca", "abc", 6},
      {"fob", "fo=", 2},
      {"fno-builtinn", "fno-builtin", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.t);
    EXPECT_EQ(edit_distance(c.s, strlen(c.s), c.t, strlen(c.t)), c.distance);
    EXPECT_EQ(edit_distance(c.t, strlen(c.t), c.s, strlen(c.s)), c.distance);
  }
  // Only the given lengths are read.
  EXPECT_EQ(edit_distance("abXXX", 2, "abYY", 2), 0u);
}

TEST(EditDistance, Cutoff) {
  struct Case {
    size_t a, b;
    unsigned cutoff;
  } cases[] = {
      {0, 0, 0}, {1, 1, 0}, {1, 0, 0},  // nothing below 2 characters
      {2, 2, 2}, {5, 5, 2}, {5, 4, 2},
      {6, 6, 4}, {9, 8, 6}, {8, 9, 6}, {12, 12, 8},
      {3, 10, 8}, {10, 3, 8}, {2, 0, 2}, {4, 1, 4},  // lengths far apart
  };
  for (const auto &c : cases)
    EXPECT_EQ(get_edit_distance_cutoff(c.a, c.b), c.cutoff)
        << c.a << ", " << c.b;
}

TEST(FindClosestString, Choice) {
  struct Case {
    const char *target;
    std::vector<const char *> candidates;
    const char *expected;  // null: no suggestion
  } cases[] = {
      // Equally close: one ending in "=" takes over from one that does not.
      {"fob", {"foo", "fo="}, "fo="},
      {"fob", {"fo=", "foo"}, "fo="},
      // ... but not when the target itself ends in "=".
      {"fo=", {"fob", "fa="}, "fob"},
      // Otherwise the first of equally close ones is kept.
      {"bat", {"cat", "hat"}, "cat"},
      {"bat", {"hat", "cat"}, "hat"},
      // A closer candidate wins wherever it stands.
      {"nevr", {"always", "auto", "never"}, "never"},
      {"Never", {"always", "auto", "never"}, "never"},
      // An exact match gives no suggestion, even beside close ones.
      {"auto", {"autox", "auto"}, nullptr},
      // Too far for the cutoff.
      {"sometimes", {"always", "auto", "never"}, nullptr},
      {"ab", {"xy"}, nullptr},
      {"a", {"b"}, nullptr},
      {"x", {}, nullptr},
      // Lengths more than one apart: ((longer + 2) * 2) / 3.
      {"abc", {"abcde"}, "abcde"},       // 4 within 4
      {"abc", {"abcdef"}, nullptr},      // 6 beyond 5
      {"abc", {"abcdefghij"}, nullptr},  // 14 beyond 8
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.target);
    const char *got =
        find_closest_string(c.target, c.candidates.data(), c.candidates.size());
    if (!c.expected) {
      EXPECT_EQ(got, nullptr) << got;
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.expected);
      // The result is one of the candidates themselves, not a copy.
      bool found = false;
      for (const char *p : c.candidates)
        found |= p == got;
      EXPECT_TRUE(found);
    }
  }
}

TEST(FindClosestString, DriverVector) {
  vec<const char *> *v = nullptr;
  EXPECT_EQ(find_closest_string("Wall", v), nullptr);  // empty vector
  vec_push(v, static_cast<const char *>("Wextra"));
  vec_push(v, static_cast<const char *>("Wall"));
  EXPECT_STREQ(find_closest_string("Wal", v), "Wall");
  EXPECT_EQ(find_closest_string("Wall", v), nullptr);
  vec_free(v);
}

TEST(CandidatesListAndHint, ListAndClosest) {
  const char *const values[] = {"always", "auto", "never"};
  char *list = nullptr;
  EXPECT_STREQ(candidates_list_and_hint("nevr", &list, values, 3), "never");
  EXPECT_STREQ(list, "always auto never");
  free(list);
  list = nullptr;
  EXPECT_EQ(candidates_list_and_hint("sometimes", &list, values, 3), nullptr);
  EXPECT_STREQ(list, "always auto never");
  free(list);
}

}  // namespace
