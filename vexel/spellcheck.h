// Spelling distance and the choice of the closest known spelling, for the
// "did you mean" hints of option names and option arguments.
#pragma once

#include <cstddef>

#include "vexel/vec.h"

// Weighted Damerau-Levenshtein distance: inserting, deleting or exchanging
// two adjacent characters costs 2, replacing a character costs 1 when the
// two differ only in ASCII case and 2 otherwise.
unsigned edit_distance(const char *s, size_t s_length, const char *t,
                       size_t t_length);

// The largest distance between texts of these lengths that is still worth
// suggesting.
unsigned get_edit_distance_cutoff(size_t goal_length, size_t candidate_length);

// The candidate closest to TARGET within the cutoff, or null when none is
// close enough or TARGET is itself a candidate.  Of equally close
// candidates the first wins, except that a later one ending in "=" takes
// over when TARGET does not end in "=".  A null vector is an empty one.
const char *find_closest_string(const char *target,
                                const vec<const char *> *candidates);
const char *find_closest_string(const char *target,
                                const char *const *candidates, size_t count);
