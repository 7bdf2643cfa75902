// Open-addressing hash tables of non-null pointers whose hashing, equality
// and disposal are the caller's callbacks and whose size is always one of
// the tabulated primes.  Slots hold 0 when empty and 1 after a deletion, so
// 0 and 1 can never be stored.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t hashval_t;

typedef hashval_t (*ptr_table_hash_fn)(const void *element);
typedef int (*ptr_table_eq_fn)(const void *entry, const void *element);
typedef void (*ptr_table_del_fn)(void *element);
typedef void *(*ptr_table_alloc_fn)(size_t count, size_t size);
typedef void (*ptr_table_free_fn)(void *block);
typedef void *(*ptr_table_alloc_arg_fn)(void *arg, size_t count, size_t size);
typedef void (*ptr_table_free_arg_fn)(void *arg, void *block);
typedef int (*ptr_table_traverse_fn)(void **slot, void *arg);

// Marker of a slot whose element was removed.
#define PTR_TABLE_DELETED_ENTRY (reinterpret_cast<void *>(static_cast<uintptr_t>(1)))

// One row: the prime, the reciprocals of p and of p - 2, and the shift that
// turn both remainders into a multiply-high.
struct hash_prime_row {
  hashval_t prime;
  hashval_t inv;
  hashval_t inv_m2;
  hashval_t shift;
};

const unsigned hash_prime_rows = 30;
extern const hash_prime_row hash_prime_table[hash_prime_rows];

// X mod the row's prime, and X mod (prime - 2), without a division.
hashval_t hash_mod_prime(hashval_t x, unsigned row);
hashval_t hash_mod_prime_minus_2(hashval_t x, unsigned row);

// Growth rules shared with the driver's typed tables.  The counts are 32-bit
// on the target, where slots * 3 and live * 8 would wrap for the largest
// primes, so the rules are computed in 64 bits.
// An insertion grows the table first when slots * 3 <= used * 4.
bool hash_insert_needs_expand(uint64_t slots, uint64_t used);
// A rebuild changes the size when live * 2 > slots or the table is sparse
// (slots > max(live * 8, 32)); otherwise it keeps the size.
bool hash_expand_changes_size(uint64_t slots, uint64_t live);
// The sparse test alone (the traversal shrinks such a table first).
bool hash_table_sparse(uint64_t slots, uint64_t live);

struct ptr_table {
  ptr_table_hash_fn hash_fn;
  ptr_table_eq_fn eq_fn;
  ptr_table_del_fn del_fn;
  void **slots;
  size_t size;
  size_t element_count;  // live entries plus deleted markers
  size_t deleted_count;
  unsigned searches;
  unsigned collisions;
  ptr_table_alloc_fn alloc_fn;
  ptr_table_free_fn free_fn;
  void *alloc_arg;
  ptr_table_alloc_arg_fn alloc_with_arg_fn;
  ptr_table_free_arg_fn free_with_arg_fn;
  unsigned size_prime_index;
};

// Creation: SIZE is a wish; the table gets the smallest prime at least as
// large.
ptr_table *ptr_table_create(size_t size, ptr_table_hash_fn hash,
                            ptr_table_eq_fn eq, ptr_table_del_fn del);
ptr_table *ptr_table_try_create(size_t size, ptr_table_hash_fn hash,
                                ptr_table_eq_fn eq, ptr_table_del_fn del);
ptr_table *ptr_table_create_alloc(size_t size, ptr_table_hash_fn hash,
                                  ptr_table_eq_fn eq, ptr_table_del_fn del,
                                  ptr_table_alloc_fn alloc_fn,
                                  ptr_table_free_fn free_fn);
ptr_table *ptr_table_create_typed(size_t size, ptr_table_hash_fn hash,
                                  ptr_table_eq_fn eq, ptr_table_del_fn del,
                                  ptr_table_alloc_fn record_alloc,
                                  ptr_table_alloc_fn slot_alloc,
                                  ptr_table_free_fn free_fn);
ptr_table *ptr_table_create_with_arg(size_t size, ptr_table_hash_fn hash,
                                     ptr_table_eq_fn eq, ptr_table_del_fn del,
                                     void *arg, ptr_table_alloc_arg_fn alloc_fn,
                                     ptr_table_free_arg_fn free_fn);
void ptr_table_set_functions(ptr_table *table, ptr_table_hash_fn hash,
                             ptr_table_eq_fn eq, ptr_table_del_fn del, void *arg,
                             ptr_table_alloc_arg_fn alloc_fn,
                             ptr_table_free_arg_fn free_fn);

void *ptr_table_find_with_hash(ptr_table *table, const void *element, hashval_t hash);
void *ptr_table_find(ptr_table *table, const void *element);
// INSERT 1 reserves an empty slot for an absent element (the caller stores
// it); null when absent without INSERT or when a needed growth failed.
void **ptr_table_find_slot_with_hash(ptr_table *table, const void *element,
                                     hashval_t hash, int insert);
void **ptr_table_find_slot(ptr_table *table, const void *element, int insert);
void ptr_table_remove_with_hash(ptr_table *table, const void *element, hashval_t hash);
void ptr_table_remove(ptr_table *table, const void *element);
void ptr_table_clear_slot(ptr_table *table, void **slot);
// Calls CALLBACK on every occupied slot until it returns 0; the first form
// may shrink a sparse table before walking.
void ptr_table_traverse(ptr_table *table, ptr_table_traverse_fn callback, void *arg);
void ptr_table_traverse_noresize(ptr_table *table, ptr_table_traverse_fn callback,
                                 void *arg);
void ptr_table_empty(ptr_table *table);
void ptr_table_delete(ptr_table *table);
size_t ptr_table_size(const ptr_table *table);
size_t ptr_table_elements(const ptr_table *table);
double ptr_table_collisions(const ptr_table *table);
int ptr_table_expand(ptr_table *table);
// Row of the smallest tabulated prime >= N, or hash_prime_rows when N is
// beyond the largest.
unsigned hash_prime_row_at_least(unsigned long n);
// The same row; beyond the largest prime the program aborts after a message.
unsigned ptr_table_prime_index(unsigned long n);

hashval_t string_hash(const void *s);
int string_equal(const void *a, const void *b);
hashval_t pointer_hash(const void *p);
int pointer_equal(const void *a, const void *b);
hashval_t iterative_hash_bytes(const void *data, size_t length, hashval_t initial);

extern ptr_table_hash_fn pointer_hash_callback;
extern ptr_table_eq_fn pointer_equal_callback;
