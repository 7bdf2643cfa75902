// A chained hash table of untyped entries with caller hash, comparison and
// free functions, prime bucket counts, and growth and shrinking under a
// tuning record.
#pragma once

#include <stddef.h>
#include <stdio.h>

struct ht_tuning {
  float shrink_threshold;
  float shrink_factor;
  float growth_threshold;
  float growth_factor;
  bool is_n_buckets;  // the candidate given is the exact bucket count
};

typedef size_t (*ht_hasher)(const void *entry, size_t bucket_count);
typedef bool (*ht_comparator)(const void *a, const void *b);
typedef void (*ht_freer)(void *entry);

struct hash_table;

// Null with EINVAL for a bad tuning, ENOMEM when the size overflows or
// memory is short.  Null functions take the defaults (address hash,
// pointer equality, no freeing).
hash_table *ht_create(size_t candidate, const ht_tuning *tuning,
                      ht_hasher hasher, ht_comparator comparator,
                      ht_freer freer);
void *ht_find(const hash_table *table, const void *entry);
// 1 inserted, 0 an equal entry is present (*existing set), -1 error.
int ht_insert_unique(hash_table *table, const void *entry,
                     const void **existing);
// ENTRY, the equal entry already present, or null on error.
void *ht_insert(hash_table *table, void *entry);
void *ht_remove(hash_table *table, const void *entry);
void *ht_delete(hash_table *table, const void *entry);
bool ht_resize(hash_table *table, size_t candidate);
void ht_clear(hash_table *table);
void ht_destroy(hash_table *table);

void *ht_first(const hash_table *table);
void *ht_next(const hash_table *table, const void *entry);
size_t ht_entries(const hash_table *table, void **array, size_t size);
size_t ht_for_each(const hash_table *table, bool (*action)(void *, void *),
                   void *data);

size_t ht_entry_count(const hash_table *table);
size_t ht_bucket_count(const hash_table *table);
size_t ht_buckets_used(const hash_table *table);
size_t ht_longest_chain(const hash_table *table);
bool ht_check(const hash_table *table);
void ht_print_stats(const hash_table *table, FILE *stream);

size_t ht_string_hash(const char *text, size_t bucket_count);
void ht_reset_tuning(ht_tuning *tuning);
