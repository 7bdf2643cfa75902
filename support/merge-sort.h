// The driver's sorting routine: a merge sort whose short runs are sorted by
// fixed sorting networks.  The stable forms keep elements that compare equal
// in their original order.
#pragma once

#include <cstddef>

typedef int (*merge_compare_fn)(const void *a, const void *b);
typedef int (*merge_compare_r_fn)(const void *a, const void *b, void *data);

void merge_qsort(void *base, size_t count, size_t size, merge_compare_fn cmp);
void merge_qsort_r(void *base, size_t count, size_t size,
                   merge_compare_r_fn cmp, void *data);
void merge_stablesort(void *base, size_t count, size_t size,
                      merge_compare_fn cmp);
void merge_stablesort_r(void *base, size_t count, size_t size,
                        merge_compare_r_fn cmp, void *data);
