/*
 * Implements a hash table of caller-supplied pointers, using chaining: the first entry of a bucket
 * sits in the bucket array itself and later ones hang off it as separately allocated nodes.
 * Lookups, inserts and removals hash to a bucket through safe_hasher and then walk its chain,
 * comparing pointers first and calling the comparator only if they differ. Inserting may grow the
 * table and removing may shrink it, both by way of ht_resize, which moves entries into a fresh
 * array. Unlinked nodes go to a per-table free list and are reused before malloc is asked. Null
 * data marks an empty bucket, so null can't be stored.
 */
#include "hash.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#include "format.h"

// Serves both as an array slot and as an overflow node. A slot with null data must also have a
// null next, because the walkers skip the whole chain when the head is empty.
struct ht_bucket {
  void *data;
  ht_bucket *next;
};

struct hash_table {
  ht_bucket *bucket;
  // One past the last bucket; it has to change together with bucket and n_buckets.
  const ht_bucket *bucket_limit;
  size_t n_buckets;
  // Counts non-empty array slots, while n_entries also counts the overflow nodes.
  size_t n_buckets_used;
  size_t n_entries;
  // Points at the caller's struct without copying it, so that struct must outlive the table unless
  // the defaults are in use.
  const ht_tuning *tuning;
  ht_hasher hasher;
  ht_comparator comparator;
  ht_freer freer;
  // Spare nodes linked through next, owned by the table until they are reused or freed.
  ht_bucket *free_entry_list;
};

namespace {

const ht_tuning default_tuning = {0.0f, 1.0f, 0.8f, 1.414f, false};

// Rotates the address right by three bits, so that low bits which alignment keeps at zero don't
// crowd entries into a few buckets. For example, 0x1008 becomes 0x201 (513), which lands in bucket
// 7 of 11.
size_t raw_hasher(const void *entry, size_t n) {
  size_t v = (size_t)entry;
  v = (v >> 3) | (v << (sizeof v * 8 - 3));
  return v % n;
}

bool raw_comparator(const void *a, const void *b) { return a == b; }

// Expects an odd candidate, since only odd divisors are tried. The square is kept up to date
// without multiplying the divisor by itself: going from 3 to 5 adds 4 * 4, turning 9 into 25.
bool is_prime(size_t candidate) {
  size_t divisor = 3;
  size_t square = divisor * divisor;
  while (square < candidate && candidate % divisor) {
    divisor++;
    square += 4 * divisor;
    divisor++;
  }
  return candidate % divisor ? true : false;
}

// The floor of 10 becomes 11 after the low bit is set, so a table never has fewer than 11 buckets.
// The SIZE_MAX test stops the search before the addition can wrap.
size_t next_prime(size_t candidate) {
  if (candidate < 10)
    candidate = 10;
  candidate |= 1;
  while (SIZE_MAX != candidate && !is_prime(candidate))
    candidate += 2;
  return candidate;
}

// Rejects settings that would make the table grow too little or swing between growing and
// shrinking. On failure the table is switched to the defaults: ht_create treats that as an error,
// while insert and remove ignore the result and carry on with the defaults.
bool check_tuning(hash_table *table) {
  const ht_tuning *t = table->tuning;
  if (t == &default_tuning)
    return true;
  float epsilon = 0.1f;
  if (epsilon < t->growth_threshold && t->growth_threshold < 1 - epsilon &&
      1 + epsilon < t->growth_factor && 0 <= t->shrink_threshold &&
      t->shrink_threshold + epsilon < t->shrink_factor &&
      t->shrink_factor <= 1 &&
      t->shrink_threshold + epsilon < t->growth_threshold)
    return true;
  table->tuning = &default_tuning;
  return false;
}

// The bucket count for CANDIDATE, or 0 when it would be too large.
size_t compute_bucket_size(size_t candidate, const ht_tuning *tuning) {
  // Here the candidate is a number of entries, so it is scaled up to leave room below the
  // threshold. With a growth threshold of 0.8, 100 entries give 125, and the next prime is 127.
  if (!tuning->is_n_buckets) {
    float new_candidate = candidate / tuning->growth_threshold;
    // Tested before the cast, because converting a float that is out of range for the integer type
    // is undefined.
    if ((float)4294967296.0 <= new_candidate)
      return 0;
    candidate = (size_t)new_candidate;
  }
  candidate = next_prime(candidate);
  if (candidate >= ((size_t)1 << 29))
    return 0;
  return candidate;
}

// Aborts if the hasher returns an index outside the array, as using it would touch memory beyond
// the buckets.
ht_bucket *safe_hasher(const hash_table *table, const void *key) {
  size_t n = table->hasher(key, table->n_buckets);
  if (!(n < table->n_buckets))
    abort();
  return table->bucket + n;
}

// Returns a node with stale or uninitialised fields, so the caller must set both data and next.
// Null means malloc failed.
ht_bucket *allocate_entry(hash_table *table) {
  ht_bucket *e;
  if (table->free_entry_list) {
    e = table->free_entry_list;
    table->free_entry_list = e->next;
  } else {
    e = (ht_bucket *)malloc(sizeof *e);
  }
  return e;
}

void free_entry(hash_table *table, ht_bucket *e) {
  e->data = nullptr;
  e->next = table->free_entry_list;
  table->free_entry_list = e;
}

// Finds ENTRY; with DELETE it is unlinked.  *BUCKET_HEAD gets its bucket.
void *find_entry(hash_table *table, const void *entry,
                 ht_bucket **bucket_head, bool del) {
  ht_bucket *bucket = safe_hasher(table, entry);
  *bucket_head = bucket;
  if (bucket->data == nullptr)
    return nullptr;
  if (entry == bucket->data || table->comparator(entry, bucket->data)) {
    void *data = bucket->data;
    if (del) {
      if (bucket->next) {
        // The head lives in the array and can't be unlinked, so the second entry is copied over it
        // and that entry's node is released. The bucket stays in use.
        ht_bucket *next = bucket->next;
        *bucket = *next;
        free_entry(table, next);
      } else {
        bucket->data = nullptr;
      }
    }
    return data;
  }
  for (ht_bucket *cursor = bucket; cursor->next; cursor = cursor->next) {
    if (entry == cursor->next->data ||
        table->comparator(entry, cursor->next->data)) {
      void *data = cursor->next->data;
      if (del) {
        ht_bucket *next = cursor->next;
        cursor->next = next->next;
        free_entry(table, next);
      }
      return data;
    }
  }
  return nullptr;
}

// Moves every entry of SRC into DST.  With SAFE only overflow nodes are
// moved (no allocation can fail).  False when a node could not be had.
bool transfer_entries(hash_table *dst, hash_table *src, bool safe) {
  // Overflow nodes go before the head of each bucket: they can be relinked as they are, and any
  // that land in an empty bucket are released for the heads to use.
  for (ht_bucket *bucket = src->bucket; bucket < src->bucket_limit; bucket++) {
    if (!bucket->data)
      continue;
    ht_bucket *cursor, *next;
    for (cursor = bucket->next; cursor; cursor = next) {
      void *data = cursor->data;
      ht_bucket *new_bucket = safe_hasher(dst, data);
      // Read before the node is relinked or released, since both overwrite next.
      next = cursor->next;
      if (new_bucket->data) {
        cursor->next = new_bucket->next;
        new_bucket->next = cursor;
      } else {
        new_bucket->data = data;
        dst->n_buckets_used++;
        free_entry(dst, cursor);
      }
    }
    void *data = bucket->data;
    // The chain has already moved. If the allocation below fails, the head remains a valid
    // one-entry bucket in the source, so no entry is lost or held twice.
    bucket->next = nullptr;
    if (safe)
      continue;
    ht_bucket *new_bucket = safe_hasher(dst, data);
    if (new_bucket->data) {
      ht_bucket *new_entry = allocate_entry(dst);
      if (!new_entry)
        return false;
      new_entry->data = data;
      new_entry->next = new_bucket->next;
      new_bucket->next = new_entry;
    } else {
      new_bucket->data = data;
      dst->n_buckets_used++;
    }
    bucket->data = nullptr;
    src->n_buckets_used--;
  }
  return true;
}

} // namespace

void ht_reset_tuning(ht_tuning *tuning) { *tuning = default_tuning; }

// Reducing at each step keeps the value below n, which must not be zero. With n of 11, "ab" goes
// from 97 % 11 = 9 to (9 * 31 + 98) % 11 = 3. An empty string hashes to 0.
size_t ht_string_hash(const char *text, size_t n) {
  size_t value = 0;
  for (const unsigned char *p = (const unsigned char *)text; *p; ++p)
    value = (value * 31 + *p) % n;
  return value;
}

// Null for the hasher or comparator selects comparison by address; a null freer means entries are
// not freed by the table. A custom pair must agree: entries that compare equal have to hash to the
// same bucket.
hash_table *ht_create(size_t candidate, const ht_tuning *tuning,
                      ht_hasher hasher, ht_comparator comparator,
                      ht_freer freer) {
  if (!hasher)
    hasher = raw_hasher;
  if (!comparator)
    comparator = raw_comparator;
  hash_table *table = (hash_table *)malloc(sizeof *table);
  if (!table)
    return nullptr;
  table->tuning = tuning ? tuning : &default_tuning;
  if (!check_tuning(table)) {
    free(table);
    errno = EINVAL;
    return nullptr;
  }
  table->n_buckets = compute_bucket_size(candidate, table->tuning);
  if (!table->n_buckets) {
    free(table);
    errno = ENOMEM;
    return nullptr;
  }
  table->bucket = (ht_bucket *)calloc(table->n_buckets, sizeof *table->bucket);
  if (!table->bucket) {
    free(table);
    return nullptr;
  }
  table->bucket_limit = table->bucket + table->n_buckets;
  table->n_buckets_used = 0;
  table->n_entries = 0;
  table->hasher = hasher;
  table->comparator = comparator;
  table->freer = freer;
  table->free_entry_list = nullptr;
  return table;
}

void *ht_find(const hash_table *table, const void *entry) {
  const ht_bucket *bucket = safe_hasher(table, entry);
  if (!bucket->data)
    return nullptr;
  for (const ht_bucket *cursor = bucket; cursor; cursor = cursor->next)
    if (entry == cursor->data || table->comparator(entry, cursor->data))
      return cursor->data;
  return nullptr;
}

// Builds the new array in a temporary table on the stack and copies its fields back only once
// every entry has moved. Entry count is unaffected, so n_entries is left alone. Returns false with
// the old contents still in place.
bool ht_resize(hash_table *table, size_t candidate) {
  size_t n = compute_bucket_size(candidate, table->tuning);
  if (!n)
    return false;
  if (n == table->n_buckets)
    return true;
  hash_table storage;
  hash_table *new_table = &storage;
  new_table->bucket = (ht_bucket *)calloc(n, sizeof *new_table->bucket);
  if (!new_table->bucket)
    return false;
  new_table->n_buckets = n;
  new_table->bucket_limit = new_table->bucket + n;
  new_table->n_buckets_used = 0;
  new_table->n_entries = 0;
  new_table->tuning = table->tuning;
  new_table->hasher = table->hasher;
  new_table->comparator = table->comparator;
  new_table->freer = table->freer;
  // Lends the spare nodes to the new table, so the transfer can use them before calling malloc.
  // Whichever way it ends, the list must be handed back.
  new_table->free_entry_list = table->free_entry_list;

  if (transfer_entries(new_table, table, false)) {
    free(table->bucket);
    table->bucket = new_table->bucket;
    table->bucket_limit = new_table->bucket_limit;
    table->n_buckets = new_table->n_buckets;
    table->n_buckets_used = new_table->n_buckets_used;
    table->free_entry_list = new_table->free_entry_list;
    return true;
  }
  // Out of nodes part-way: move everything back.  That needs no new node,
  // since every entry moved so far freed one or went to an empty bucket.
  int saved = errno;
  table->free_entry_list = new_table->free_entry_list;
  // The safe pass comes first so that chain nodes are back, or on the free list, before the second
  // pass moves heads that may need one.
  if (!(transfer_entries(table, new_table, true) &&
        transfer_entries(table, new_table, false)))
    abort();
  free(new_table->bucket);
  errno = saved;
  return false;
}

// Returns 1 if inserted, 0 if an equal entry was there already, and -1 on failure. *EXISTING is
// written only in the 0 case.
int ht_insert_unique(hash_table *table, const void *entry,
                     const void **existing) {
  if (!entry)
    abort();
  ht_bucket *bucket;
  void *data = find_entry(table, entry, &bucket, false);
  if (data) {
    if (existing)
      *existing = data;
    return 0;
  }
  // With 11 buckets and a threshold of 0.8 the limit is 8.8, so an insert that finds 9 entries
  // grows the table. A growth factor of 1.414 gives 11 * 1.414 * 0.8, cut to 12, which
  // compute_bucket_size turns into 15 and then the prime 17.
  if (table->n_entries > table->tuning->growth_threshold * table->n_buckets) {
    check_tuning(table);
    if (table->n_entries >
        table->tuning->growth_threshold * table->n_buckets) {
      const ht_tuning *t = table->tuning;
      float candidate =
          t->is_n_buckets ? table->n_buckets * t->growth_factor
                          : table->n_buckets * t->growth_factor *
                                t->growth_threshold;
      if ((float)4294967296.0 <= candidate) {
        errno = ENOMEM;
        return -1;
      }
      if (!ht_resize(table, (size_t)candidate))
        return -1;
      // The resize released the old array, so the bucket pointer must be looked up again before it
      // is used.
      if (find_entry(table, entry, &bucket, false))
        abort();
    }
  }
  if (bucket->data) {
    ht_bucket *new_entry = allocate_entry(table);
    if (!new_entry)
      return -1;
    new_entry->data = (void *)entry;
    new_entry->next = bucket->next;
    bucket->next = new_entry;
    table->n_entries++;
    return 1;
  }
  bucket->data = (void *)entry;
  table->n_entries++;
  table->n_buckets_used++;
  return 1;
}

// Returns the entry now in the table, which is the older one if an equal entry existed, or null on
// failure. A result other than ENTRY means the caller still owns ENTRY.
void *ht_insert(hash_table *table, void *entry) {
  const void *existing;
  int r = ht_insert_unique(table, entry, &existing);
  return r == -1 ? nullptr : r == 0 ? (void *)existing : entry;
}

// Hands the stored pointer back without calling the freer, so disposing of it is up to the caller.
void *ht_remove(hash_table *table, const void *entry) {
  ht_bucket *bucket;
  void *data = find_entry(table, entry, &bucket, true);
  if (!data)
    return nullptr;
  table->n_entries--;
  if (!bucket->data) {
    table->n_buckets_used--;
    // Only a bucket that has just become empty can trigger shrinking. With a shrink threshold of 0
    // the test can't succeed, and the table keeps its size.
    if (table->n_buckets_used <
        table->tuning->shrink_threshold * table->n_buckets) {
      check_tuning(table);
      if (table->n_buckets_used <
          table->tuning->shrink_threshold * table->n_buckets) {
        const ht_tuning *t = table->tuning;
        size_t candidate =
            t->is_n_buckets
                ? (size_t)(table->n_buckets * t->shrink_factor)
                : (size_t)(table->n_buckets * t->shrink_factor *
                           t->growth_threshold);
        // The removal has succeeded even if shrinking fails, so the failure isn't reported; the
        // spare nodes are given back to the heap instead.
        if (!ht_resize(table, candidate)) {
          ht_bucket *cursor = table->free_entry_list;
          while (cursor) {
            ht_bucket *next = cursor->next;
            free(cursor);
            cursor = next;
          }
          table->free_entry_list = nullptr;
        }
      }
    }
  }
  return data;
}

void *ht_delete(hash_table *table, const void *entry) {
  return ht_remove(table, entry);
}

// Keeps the bucket array at its current size and puts the overflow nodes on the free list, ready
// for refilling.
void ht_clear(hash_table *table) {
  for (ht_bucket *bucket = table->bucket; bucket < table->bucket_limit;
       bucket++) {
    if (!bucket->data)
      continue;
    ht_bucket *cursor, *next;
    for (cursor = bucket->next; cursor; cursor = next) {
      if (table->freer)
        table->freer(cursor->data);
      next = cursor->next;
      free_entry(table, cursor);
    }
    if (table->freer)
      table->freer(bucket->data);
    bucket->data = nullptr;
    bucket->next = nullptr;
  }
  table->n_buckets_used = 0;
  table->n_entries = 0;
}

void ht_destroy(hash_table *table) {
  if (!table)
    return;
  // The caller's errno is preserved across the freer and free calls.
  int saved = errno;
  if (table->freer && table->n_entries) {
    for (ht_bucket *bucket = table->bucket; bucket < table->bucket_limit;
         bucket++)
      if (bucket->data)
        for (ht_bucket *cursor = bucket; cursor; cursor = cursor->next)
          table->freer(cursor->data);
  }
  // Frees overflow nodes only; the heads are part of the bucket array, which goes in one piece
  // below.
  for (ht_bucket *bucket = table->bucket; bucket < table->bucket_limit;
       bucket++) {
    ht_bucket *cursor, *next;
    for (cursor = bucket->next; cursor; cursor = next) {
      next = cursor->next;
      free(cursor);
    }
  }
  for (ht_bucket *cursor = table->free_entry_list, *next; cursor;
       cursor = next) {
    next = cursor->next;
    free(cursor);
  }
  free(table->bucket);
  free(table);
  errno = saved;
}

void *ht_first(const hash_table *table) {
  if (table->n_entries == 0)
    return nullptr;
  for (const ht_bucket *bucket = table->bucket; bucket < table->bucket_limit;
       bucket++)
    if (bucket->data)
      return bucket->data;
  // Reached only if n_entries disagrees with the buckets, meaning the table is corrupt.
  abort();
}

// ENTRY must be the stored pointer itself, as the comparator isn't consulted. Iteration follows
// bucket order, so a resize between calls changes what comes next.
void *ht_next(const hash_table *table, const void *entry) {
  const ht_bucket *bucket = safe_hasher(table, entry);
  for (const ht_bucket *cursor = bucket; cursor; cursor = cursor->next)
    if (cursor->data == entry && cursor->next)
      return cursor->next->data;
  while (++bucket < table->bucket_limit)
    if (bucket->data)
      return bucket->data;
  return nullptr;
}

// Copies at most SIZE pointers and returns how many were copied, which can be fewer than the table
// holds.
size_t ht_entries(const hash_table *table, void **array, size_t size) {
  size_t counter = 0;
  for (const ht_bucket *bucket = table->bucket; bucket < table->bucket_limit;
       bucket++)
    if (bucket->data)
      for (const ht_bucket *cursor = bucket; cursor; cursor = cursor->next) {
        if (counter >= size)
          return counter;
        array[counter++] = cursor->data;
      }
  return counter;
}

// Stops at the first false from ACTION and doesn't count that entry. ACTION must not insert or
// remove, since a resize would free the array being walked.
size_t ht_for_each(const hash_table *table, bool (*action)(void *, void *),
                   void *data) {
  size_t counter = 0;
  for (const ht_bucket *bucket = table->bucket; bucket < table->bucket_limit;
       bucket++)
    if (bucket->data)
      for (const ht_bucket *cursor = bucket; cursor; cursor = cursor->next) {
        if (!action(cursor->data, data))
          return counter;
        counter++;
      }
  return counter;
}

size_t ht_entry_count(const hash_table *table) { return table->n_entries; }
size_t ht_bucket_count(const hash_table *table) { return table->n_buckets; }
size_t ht_buckets_used(const hash_table *table) {
  return table->n_buckets_used;
}

size_t ht_longest_chain(const hash_table *table) {
  size_t max = 0;
  for (const ht_bucket *bucket = table->bucket; bucket < table->bucket_limit;
       bucket++) {
    if (!bucket->data)
      continue;
    size_t length = 0;
    for (const ht_bucket *cursor = bucket; cursor; cursor = cursor->next)
      length++;
    if (length > max)
      max = length;
  }
  return max;
}

// Recounts used buckets and entries, and returns false if either stored counter has drifted.
bool ht_check(const hash_table *table) {
  size_t used = 0, entries = 0;
  for (const ht_bucket *bucket = table->bucket; bucket < table->bucket_limit;
       bucket++)
    if (bucket->data) {
      used++;
      for (const ht_bucket *cursor = bucket; cursor; cursor = cursor->next)
        entries++;
    }
  return used == table->n_buckets_used && entries == table->n_entries;
}

void ht_print_stats(const hash_table *table, FILE *stream) {
  stream_printf(stream, "# entries:         %lu\n",
                (unsigned long)table->n_entries);
  stream_printf(stream, "# buckets:         %lu\n",
                (unsigned long)table->n_buckets);
  // The division is sound because n_buckets is at least 11. With 9 of 11 buckets used it prints
  // 81.82%.
  stream_printf(stream, "# buckets used:    %lu (%.2f%%)\n",
                (unsigned long)table->n_buckets_used,
                (100.0 * table->n_buckets_used) / table->n_buckets);
  stream_printf(stream, "max bucket length: %lu\n",
                (unsigned long)ht_longest_chain(table));
}
