// Spelling distance and the choice of the closest known spelling.
#include "vexel/spellcheck.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// Measures how far two spellings lie apart and picks the nearest candidate for a mistyped word.
// find_closest_string walks the candidates once, drops those whose length alone rules them out,
// calls edit_distance for the rest and keeps the best so far. Distances and cutoffs share one
// scale on which a full edit counts 2, so the two can be compared directly. The vector overload
// only unpacks its argument for the array overload.
#define SPELLCHECK_CHECK_FAILED(fn) \
  internal_check_failed("vexel/spellcheck", __LINE__, fn)

static char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

static unsigned min3(unsigned a, unsigned b, unsigned c) {
  unsigned m = a < b ? a : b;
  return m < c ? m : c;
}

unsigned edit_distance(const char *s, size_t s_length, const char *t,
                       size_t t_length) {
  // With one text empty, each character of the other is one insertion or deletion at cost 2. This
  // also returns before the rows are allocated.
  if (s_length == 0)
    return static_cast<unsigned>(2 * t_length);
  if (t_length == 0)
    return static_cast<unsigned>(2 * s_length);

  // Three rows over S: the one before the previous serves the exchange of
  // two adjacent characters.
  size_t row_bytes = (s_length + 1) * sizeof(unsigned);
  unsigned *before = static_cast<unsigned *>(must_malloc(row_bytes));
  unsigned *prev = static_cast<unsigned *>(must_malloc(row_bytes));
  unsigned *cur = static_cast<unsigned *>(must_malloc(row_bytes));
  for (size_t i = 0; i <= s_length; ++i) {
    // Turning the first i characters of S into an empty text takes i deletions.
    prev[i] = static_cast<unsigned>(2 * i);
    before[i] = prev[i];
  }
  for (size_t j = 0; j < t_length; ++j) {
    cur[0] = static_cast<unsigned>(2 * (j + 1));
    for (size_t i = 0; i < s_length; ++i) {
      unsigned replace;
      if (s[i] == t[j])
        replace = 0;
      else if (ascii_lower(s[i]) == ascii_lower(t[j]))
        replace = 1;
      else
        replace = 2;
      // The three ways to reach this cell: pair s[i] with t[j], insert t[j], or delete s[i].
      unsigned best = min3(prev[i] + replace, prev[i + 1] + 2, cur[i] + 2);
      // An exchange continues from the state ahead of both pairs, two rows up and two columns
      // back. "ab" to "ba" thus costs before[0] + 2 = 2, where the other steps give 4.
      if (i > 0 && j > 0 && s[i] == t[j - 1] && s[i - 1] == t[j] &&
          before[i - 1] + 2 < best)
        best = before[i - 1] + 2;
      cur[i + 1] = best;
    }
    // The rows rotate without copying: the oldest becomes the buffer to overwrite next. The
    // finished row ends up in prev, which is why the result is read from there.
    unsigned *spare = before;
    before = prev;
    prev = cur;
    cur = spare;
  }
  unsigned result = prev[s_length];
  free(before);
  free(prev);
  free(cur);
  return result;
}

// A cutoff of 2 permits one full edit. When the lengths differ by more than one, such as 4 and 9,
// the result is (9 + 2) * 2 / 3 = 7.
unsigned get_edit_distance_cutoff(size_t goal_length,
                                  size_t candidate_length) {
  size_t max_length = goal_length > candidate_length ? goal_length
                                                     : candidate_length;
  size_t min_length = goal_length < candidate_length ? goal_length
                                                     : candidate_length;
  if (max_length < min_length)
    SPELLCHECK_CHECK_FAILED("get_edit_distance_cutoff");
  if (max_length < 2)
    return 0;
  // Texts of quite different lengths: allow about two thirds of the
  // longer one to change.
  if (max_length - min_length > 1)
    return static_cast<unsigned>(((max_length + 2) * 2) / 3);
  if (max_length < 6)
    return 2;
  // Dividing first keeps the result even, a whole number of full edits: length 7 gives 2 * 2 = 4.
  return static_cast<unsigned>((max_length / 3) * 2);
}

const char *find_closest_string(const char *target,
                                const char *const *candidates, size_t count) {
  // A null array is accepted only together with a count of zero.
  if (!target || (count && !candidates))
    SPELLCHECK_CHECK_FAILED("find_closest_string");
  size_t target_length = strlen(target);
  bool target_ends_with_equals =
      target_length && target[target_length - 1] == '=';
  const char *best = nullptr;
  unsigned best_distance = UINT_MAX;
  size_t best_length = 0;
  for (size_t i = 0; i < count; ++i) {
    const char *candidate = candidates[i];
    if (!candidate)
      SPELLCHECK_CHECK_FAILED("find_closest_string");
    size_t length = strlen(candidate);
    size_t difference = length > target_length ? length - target_length
                                               : target_length - length;
    // The distance is at least twice the length difference, so a candidate skipped here could not
    // be returned, and the row computation is saved. Once an exact match has set best_distance to
    // 0, this skips all later candidates.
    if (difference >= best_distance ||
        difference > get_edit_distance_cutoff(target_length, length))
      continue;
    unsigned distance = edit_distance(target, target_length, candidate, length);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
      best_length = length;
    } else if (distance == best_distance && length &&
               candidate[length - 1] == '=' && !target_ends_with_equals) {
      // A spelling that takes an argument is the likelier intent.
      best = candidate;
      // best_distance stays as it is because the two are equal, but the length must follow the new
      // best for the final cutoff. For "foo", a later "foo=" replaces "foox", both at distance 2.
      best_length = length;
    }
  }
  if (!best || best_distance == 0 ||
      best_distance > get_edit_distance_cutoff(target_length, best_length))
    return nullptr;
  return best;
}

const char *find_closest_string(const char *target,
                                const vec<const char *> *candidates) {
  if (!candidates)
    return find_closest_string(target, nullptr, 0);
  return find_closest_string(target, candidates->data(), candidates->length());
}
