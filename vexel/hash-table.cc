// Out-of-line helpers of the driver's keyed tables.
#include "vexel/hash-table.h"

#include <cstdio>

// Backs the hash_table template with its two failure paths: a size wish with no tabulated prime
// row, and equal entries found to have different hashes.
unsigned hash_table_higher_prime_index(unsigned long n) {
  unsigned low = hash_prime_row_at_least(n);
  if (low == hash_prime_rows)
    internal_check_failed("vexel/hash-table", 99, "hash_table_higher_prime_index");
  return low;
}

void hashtab_chk_error() {
  fprintf(stderr, "hash table checking failed: equal operator returns true for "
                  "a pair of values with a different hash value\n");
  internal_check_failed("vexel/hash-table", 137, "hashtab_chk_error");
}
