// Pointer hash tables, the tabulated primes and the hashes offered with them.
#include "support/hashtab.h"

#include "support/must-alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Stores caller-owned pointers in an open-addressed table whose slot count is a prime from the
// tabulated rows. A find, insert or remove turns the hash into a start index and a step, then
// walks the slots until it meets a match or an empty slot. Removal leaves a marker behind;
// element_count includes those markers, so live elements are element_count minus deleted_count.
// Rebuilding drops the markers and may change the size, which makes slot pointers obtained earlier
// invalid. The byte, string and pointer hashes at the end can serve as the tables' hash functions
// or be used alone.
const hash_prime_row hash_prime_table[hash_prime_rows] = {
    {7u, 0x24924925u, 0x9999999Bu, 2},
    {13u, 0x3B13B13Cu, 0x745D1747u, 3},
    {31u, 0x08421085u, 0x1A7B9612u, 4},
    {61u, 0x0C9714FCu, 0x15B1E5F8u, 5},
    {127u, 0x02040811u, 0x0624DD30u, 6},
    {251u, 0x05197F7Eu, 0x073260A5u, 7},
    {509u, 0x01824366u, 0x02864FC8u, 8},
    {1021u, 0x00C0906Du, 0x014191F7u, 9},
    {2039u, 0x0121456Fu, 0x0161E69Eu, 10},
    {4093u, 0x00300902u, 0x00501908u, 11},
    {8191u, 0x00080041u, 0x00180241u, 12},
    {16381u, 0x000C0091u, 0x00140191u, 13},
    {32749u, 0x002605A5u, 0x002A06E6u, 14},
    {65521u, 0x000F00E2u, 0x00110122u, 15},
    {131071u, 0x00008001u, 0x00018003u, 16},
    {262139u, 0x00014002u, 0x0001C004u, 17},
    {524287u, 0x00002001u, 0x00006001u, 18},
    {1048573u, 0x00003001u, 0x00005001u, 19},
    {2097143u, 0x00004801u, 0x00005801u, 20},
    {4194301u, 0x00000C01u, 0x00001401u, 21},
    {8388593u, 0x00001E01u, 0x00002201u, 22},
    {16777213u, 0x00000301u, 0x00000501u, 23},
    {33554393u, 0x00001381u, 0x00001481u, 24},
    {67108859u, 0x00000141u, 0x000001C1u, 25},
    {134217689u, 0x000004E1u, 0x00000521u, 26},
    {268435399u, 0x00000391u, 0x000003B1u, 27},
    {536870909u, 0x00000019u, 0x00000029u, 28},
    {1073741789u, 0x0000008Du, 0x00000095u, 29},
    {2147483647u, 0x00000003u, 0x00000007u, 30},
    {4294967291u, 0x00000006u, 0x00000008u, 31},
};

// The two belong together: elements that pointer_equal accepts are the same address, so
// pointer_hash gives them the same value, as every hash and equality pair used with a table must.
ptr_table_hash_fn pointer_hash_callback = pointer_hash;
ptr_table_eq_fn pointer_equal_callback = pointer_equal;

namespace {

// Computes x mod d without a divide instruction, from a precomputed reciprocal and shift. For x =
// 100, d = 7, inv = 0x24924925 and shift = 2, t is 14, q is (14 + 43) >> 2 = 14, and the result is
// 100 - 98 = 2.
hashval_t mod_by(hashval_t x, hashval_t d, hashval_t inv, hashval_t shift) {
  hashval_t t = static_cast<hashval_t>((static_cast<uint64_t>(x) * inv) >> 32);
  // This is half of x + t, written so that the sum cannot overflow 32 bits; t never exceeds x, so
  // the subtraction cannot wrap.
  hashval_t q = (t + ((x - t) >> 1)) >> shift;
  return x - d * q;
}

}  // namespace

// Gives the first index of a probe path. The row is not range checked, so it must be below
// hash_prime_rows.
hashval_t hash_mod_prime(hashval_t x, unsigned row) {
  const hash_prime_row &r = hash_prime_table[row];
  return mod_by(x, r.prime, r.inv, r.shift);
}

hashval_t hash_mod_prime_minus_2(hashval_t x, unsigned row) {
  const hash_prime_row &r = hash_prime_table[row];
  // The same shift serves prime and prime - 2; only the reciprocal differs. In the row of 7, x =
  // 100 is reduced by 5 and gives 0.
  return mod_by(x, r.prime - 2, r.inv_m2, r.shift);
}

// Binary search for the first prime not below n; a prime equal to n qualifies. For n = 14 the
// answer is row 2, prime 31. If n is larger than the last prime, the result is hash_prime_rows,
// which is not a valid row.
unsigned hash_prime_row_at_least(unsigned long n) {
  unsigned low = 0, high = hash_prime_rows;
  while (low != high) {
    unsigned mid = low + (high - low) / 2;
    if (hash_prime_table[mid].prime < n)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

// Turns the out-of-range result of the search into an abort, so callers can index the prime table
// with the result unchecked.
unsigned ptr_table_prime_index(unsigned long n) {
  unsigned low = hash_prime_row_at_least(n);
  if (low == hash_prime_rows) {
    fprintf(stderr, "Cannot find prime bigger than %lu\n", n);
    abort();
  }
  return low;
}

bool hash_insert_needs_expand(uint64_t slots, uint64_t used) {
  // True once three quarters of the slots are used, with deleted markers counted as used. With 31
  // slots, 23 used gives 93 <= 92, false, and 24 gives 93 <= 96, true. This keeps some slots
  // empty, and the probe loops depend on an empty slot to end.
  return slots * 3 <= used * 4;
}

bool hash_table_sparse(uint64_t slots, uint64_t live) {
  // A table is sparse when under an eighth of it is live, but never at 32 slots or fewer. With 61
  // slots, 7 live elements make it sparse (61 > 56) and 8 do not (61 > 64 fails).
  uint64_t floor = live * 8 > 32 ? live * 8 : 32;
  return slots > floor;
}

bool hash_expand_changes_size(uint64_t slots, uint64_t live) {
  // When this is false, a rebuild keeps the size and serves only to clear deleted markers. With 31
  // slots, 10 live elements keep the size, while 16 live (32 > 31) ask for a larger one.
  return live * 2 > slots || hash_table_sparse(slots, live);
}

namespace {

void *alloc_block(ptr_table *t, size_t count, size_t size) {
  if (t->alloc_with_arg_fn)
    return t->alloc_with_arg_fn(t->alloc_arg, count, size);
  return t->alloc_fn(count, size);
}

// With neither release function set this does nothing, and the block stays with whatever allocated
// it.
void free_block(ptr_table *t, void *block) {
  if (t->free_fn)
    t->free_fn(block);
  else if (t->free_with_arg_fn)
    t->free_with_arg_fn(t->alloc_arg, block);
}

bool is_element(void *slot) {
  return slot != nullptr && slot != PTR_TABLE_DELETED_ENTRY;
}

// The first empty slot of HASH's probe path (used only while rebuilding, so
// a deleted marker can never be met).
void **find_empty_slot_for_expand(ptr_table *t, hashval_t hash) {
  size_t size = t->size;
  size_t index = hash_mod_prime(hash, t->size_prime_index);
  void **slot = t->slots + index;
  if (*slot == nullptr)
    return slot;
  if (*slot == PTR_TABLE_DELETED_ENTRY)
    abort();
  // The step lies between 1 and size - 2, and the size is prime, so the path reaches every slot
  // before repeating. With size 7 and hash 17, the index is 3 and the step 1 + 2 = 3, giving 3, 6,
  // 2, 5, 1, 4, 0.
  size_t step = 1 + hash_mod_prime_minus_2(hash, t->size_prime_index);
  for (;;) {
    index += step;
    // Index and step are both below size, so a single subtraction brings the sum back into range.
    if (index >= size)
      index -= size;
    slot = t->slots + index;
    if (*slot == nullptr)
      return slot;
    if (*slot == PTR_TABLE_DELETED_ENTRY)
      abort();
  }
}

// Shared by all the creation functions; the requested size is rounded up to a tabulated prime.
// Both allocations must come back zeroed: a null slot means empty, and the element, deletion,
// search and collision counters are not set here.
ptr_table *create(size_t size, ptr_table_hash_fn hash, ptr_table_eq_fn eq,
                  ptr_table_del_fn del, ptr_table_alloc_fn record_alloc,
                  ptr_table_alloc_fn slot_alloc, ptr_table_free_fn free_fn,
                  void *arg, ptr_table_alloc_arg_fn alloc_arg_fn,
                  ptr_table_free_arg_fn free_arg_fn) {
  unsigned row = ptr_table_prime_index(size);
  size = hash_prime_table[row].prime;
  ptr_table *t;
  if (alloc_arg_fn)
    t = static_cast<ptr_table *>(alloc_arg_fn(arg, 1, sizeof(ptr_table)));
  else
    t = static_cast<ptr_table *>(record_alloc(1, sizeof(ptr_table)));
  if (!t)
    return nullptr;
  void **slots = alloc_arg_fn
                     ? static_cast<void **>(alloc_arg_fn(arg, size, sizeof(void *)))
                     : static_cast<void **>(slot_alloc(size, sizeof(void *)));
  // The record is already allocated at this point, so it is given back before failure is reported.
  if (!slots) {
    if (free_arg_fn)
      free_arg_fn(arg, t);
    else if (free_fn)
      free_fn(t);
    return nullptr;
  }
  t->slots = slots;
  t->size = size;
  t->size_prime_index = row;
  t->hash_fn = hash;
  t->eq_fn = eq;
  t->del_fn = del;
  t->alloc_fn = slot_alloc;
  t->free_fn = free_fn;
  t->alloc_arg = arg;
  t->alloc_with_arg_fn = alloc_arg_fn;
  t->free_with_arg_fn = free_arg_fn;
  return t;
}

}  // namespace

ptr_table *ptr_table_create(size_t size, ptr_table_hash_fn hash,
                            ptr_table_eq_fn eq, ptr_table_del_fn del) {
  return create(size, hash, eq, del, must_calloc, must_calloc, free, nullptr,
                nullptr, nullptr);
}

// Plain calloc can fail, so the result may be null. The same allocator serves later rebuilds, so
// an inserting lookup can return null as well.
ptr_table *ptr_table_try_create(size_t size, ptr_table_hash_fn hash,
                                ptr_table_eq_fn eq, ptr_table_del_fn del) {
  return create(size, hash, eq, del, calloc, calloc, free, nullptr, nullptr,
                nullptr);
}

ptr_table *ptr_table_create_alloc(size_t size, ptr_table_hash_fn hash,
                                  ptr_table_eq_fn eq, ptr_table_del_fn del,
                                  ptr_table_alloc_fn alloc_fn,
                                  ptr_table_free_fn free_fn) {
  return create(size, hash, eq, del, alloc_fn, alloc_fn, free_fn, nullptr,
                nullptr, nullptr);
}

// The record allocator is used once, for the table record. The slot allocator is kept for the
// arrays made by later rebuilds, and one release function must suit both kinds of block.
ptr_table *ptr_table_create_typed(size_t size, ptr_table_hash_fn hash,
                                  ptr_table_eq_fn eq, ptr_table_del_fn del,
                                  ptr_table_alloc_fn record_alloc,
                                  ptr_table_alloc_fn slot_alloc,
                                  ptr_table_free_fn free_fn) {
  return create(size, hash, eq, del, record_alloc, slot_alloc, free_fn, nullptr,
                nullptr, nullptr);
}

ptr_table *ptr_table_create_with_arg(size_t size, ptr_table_hash_fn hash,
                                     ptr_table_eq_fn eq, ptr_table_del_fn del,
                                     void *arg, ptr_table_alloc_arg_fn alloc_fn,
                                     ptr_table_free_arg_fn free_fn) {
  return create(size, hash, eq, del, nullptr, nullptr, nullptr, arg, alloc_fn,
                free_fn);
}

// Nothing is rehashed, so elements already stored stay findable as long as the new hash and
// equality agree with the old ones for them.
void ptr_table_set_functions(ptr_table *t, ptr_table_hash_fn hash,
                             ptr_table_eq_fn eq, ptr_table_del_fn del, void *arg,
                             ptr_table_alloc_arg_fn alloc_fn,
                             ptr_table_free_arg_fn free_fn) {
  t->hash_fn = hash;
  t->eq_fn = eq;
  t->del_fn = del;
  t->alloc_arg = arg;
  t->alloc_with_arg_fn = alloc_fn;
  t->free_with_arg_fn = free_fn;
}

void ptr_table_delete(ptr_table *t) {
  if (t->del_fn)
    for (size_t i = t->size; i-- > 0;)
      if (is_element(t->slots[i]))
        t->del_fn(t->slots[i]);
  // The slot array goes first because its address is held in the record.
  if (t->free_fn) {
    t->free_fn(t->slots);
    t->free_fn(t);
  } else if (t->free_with_arg_fn) {
    t->free_with_arg_fn(t->alloc_arg, t->slots);
    t->free_with_arg_fn(t->alloc_arg, t);
  }
}

void ptr_table_empty(ptr_table *t) {
  if (t->del_fn)
    for (size_t i = t->size; i-- > 0;)
      if (is_element(t->slots[i]))
        t->del_fn(t->slots[i]);
  // Clearing a huge array on each reuse is costly, so a table of 524287 slots or more is swapped
  // for one of 509, the first prime not below 256. If the small array cannot be had, the large one
  // is cleared and kept.
  if (t->size > 262144) {
    unsigned row = ptr_table_prime_index(256);
    size_t size = hash_prime_table[row].prime;
    void **slots = static_cast<void **>(alloc_block(t, size, sizeof(void *)));
    if (slots) {
      free_block(t, t->slots);
      t->slots = slots;
      t->size = size;
      t->size_prime_index = row;
    } else {
      memset(t->slots, 0, t->size * sizeof(void *));
    }
  } else {
    memset(t->slots, 0, t->size * sizeof(void *));
  }
  t->element_count = 0;
  t->deleted_count = 0;
}

// Rebuilds the table from its live elements, at a new size or the same one. Every live element is
// hashed again, but none are compared, since they are already distinct. Returns 0 when allocation
// fails.
int ptr_table_expand(ptr_table *t) {
  void **old_slots = t->slots;
  size_t old_size = t->size;
  uint64_t live = t->element_count - t->deleted_count;
  unsigned row = t->size_prime_index;
  size_t size = old_size;
  if (hash_expand_changes_size(old_size, live)) {
    // Aims for a table about half full at most: 24 live elements in 31 slots ask for 48 and get
    // 61. A sparse table shrinks by the same rule, so 10 live in 1021 slots ask for 20 and get 31.
    row = ptr_table_prime_index(static_cast<unsigned long>(live * 2));
    size = hash_prime_table[row].prime;
  }
  void **slots = static_cast<void **>(alloc_block(t, size, sizeof(void *)));
  // No field has been changed yet, so after a failure the old table remains usable.
  if (!slots)
    return 0;
  t->slots = slots;
  t->size = size;
  t->size_prime_index = row;
  t->element_count = static_cast<size_t>(live);
  t->deleted_count = 0;
  for (size_t i = 0; i < old_size; ++i) {
    void *e = old_slots[i];
    if (is_element(e))
      *find_empty_slot_for_expand(t, t->hash_fn(e)) = e;
  }
  free_block(t, old_slots);
  return 1;
}

// Returns the stored element, or null when the walk reaches an empty slot. HASH must be the value
// the table's hash function gives for the element, or the walk follows the wrong path.
void *ptr_table_find_with_hash(ptr_table *t, const void *element, hashval_t hash) {
  t->searches++;
  size_t size = t->size;
  size_t index = hash_mod_prime(hash, t->size_prime_index);
  void *entry = t->slots[index];
  if (entry == nullptr ||
      (entry != PTR_TABLE_DELETED_ENTRY && t->eq_fn(entry, element)))
    return entry;
  size_t step = 1 + hash_mod_prime_minus_2(hash, t->size_prime_index);
  for (;;) {
    t->collisions++;
    index += step;
    if (index >= size)
      index -= size;
    entry = t->slots[index];
    // A deleted marker does not end the walk, since the wanted element may have been placed beyond
    // it; the marker is also kept away from eq_fn, as it is no real element.
    if (entry == nullptr ||
        (entry != PTR_TABLE_DELETED_ENTRY && t->eq_fn(entry, element)))
      return entry;
  }
}

void *ptr_table_find(ptr_table *t, const void *element) {
  return ptr_table_find_with_hash(t, element, t->hash_fn(element));
}

// Finds the slot of an equal element or, when INSERT is 1, a slot for a new one. A new slot holds
// null and is already counted, so the caller must store an element in it. Null means not found
// without INSERT, or a failed expansion with it.
void **ptr_table_find_slot_with_hash(ptr_table *t, const void *element,
                                     hashval_t hash, int insert) {
  // This runs before the search, so an inserting call can move the array even if the element turns
  // out to be present.
  if (insert == 1 && hash_insert_needs_expand(t->size, t->element_count)) {
    if (ptr_table_expand(t) == 0)
      return nullptr;
  }
  t->searches++;
  size_t size = t->size;
  size_t index = hash_mod_prime(hash, t->size_prime_index);
  void **first_deleted = nullptr;
  size_t step = 0;
  for (;;) {
    void **slot = t->slots + index;
    void *entry = *slot;
    if (entry == nullptr) {
      if (insert != 1)
        return nullptr;
      // A marker is reused only after the walk has reached an empty slot, which proves no equal
      // element lies further on. The marker was already in element_count, so only deleted_count
      // changes: 10 counted with 3 deleted is 7 live, and afterwards 10 with 2 is 8.
      if (first_deleted) {
        t->deleted_count--;
        *first_deleted = nullptr;
        return first_deleted;
      }
      t->element_count++;
      return slot;
    }
    if (entry == PTR_TABLE_DELETED_ENTRY) {
      if (!first_deleted)
        first_deleted = slot;
    } else if (t->eq_fn(entry, element)) {
      return slot;
    }
    // Zero stands for a step not yet computed; real steps are at least 1. A hit on the first slot
    // thus skips the second reduction.
    if (step == 0)
      step = 1 + hash_mod_prime_minus_2(hash, t->size_prime_index);
    t->collisions++;
    index += step;
    if (index >= size)
      index -= size;
  }
}

void **ptr_table_find_slot(ptr_table *t, const void *element, int insert) {
  return ptr_table_find_slot_with_hash(t, element, t->hash_fn(element), insert);
}

// Removing an absent element does nothing. The slot gets a marker instead of null, because null
// would cut the probe paths of elements placed beyond it.
void ptr_table_remove_with_hash(ptr_table *t, const void *element, hashval_t hash) {
  void **slot = ptr_table_find_slot_with_hash(t, element, hash, 0);
  if (!slot)
    return;
  if (t->del_fn)
    t->del_fn(*slot);
  *slot = PTR_TABLE_DELETED_ENTRY;
  // element_count stays as it is, so markers keep counting towards the fill limit until they are
  // reused or a rebuild drops them.
  t->deleted_count++;
}

void ptr_table_remove(ptr_table *t, const void *element) {
  ptr_table_remove_with_hash(t, element, t->hash_fn(element));
}

void ptr_table_clear_slot(ptr_table *t, void **slot) {
  // The slot must lie in the current array and hold a live element; an empty or already cleared
  // slot aborts.
  if (slot < t->slots || slot >= t->slots + t->size || !is_element(*slot))
    abort();
  if (t->del_fn)
    t->del_fn(*slot);
  *slot = PTR_TABLE_DELETED_ENTRY;
  t->deleted_count++;
}

// Visits live elements in slot order until the callback returns 0. The callback may clear the slot
// it is given, since that moves nothing. It must not cause a rebuild, because slot and limit would
// still point into the old array.
void ptr_table_traverse_noresize(ptr_table *t, ptr_table_traverse_fn callback,
                                 void *arg) {
  void **slot = t->slots;
  void **limit = slot + t->size;
  for (; slot < limit; ++slot)
    if (is_element(*slot) && !callback(slot, arg))
      break;
}

void ptr_table_traverse(ptr_table *t, ptr_table_traverse_fn callback, void *arg) {
  // Shrinking first saves walking many empty slots. The result can be ignored, as a failed rebuild
  // leaves the old table intact.
  if (hash_table_sparse(t->size, t->element_count - t->deleted_count))
    ptr_table_expand(t);
  ptr_table_traverse_noresize(t, callback, arg);
}

size_t ptr_table_size(const ptr_table *t) { return t->size; }

size_t ptr_table_elements(const ptr_table *t) {
  return t->element_count - t->deleted_count;
}

double ptr_table_collisions(const ptr_table *t) {
  // Avoids dividing by zero before the first search; otherwise the result is the average number of
  // extra probes per search.
  if (t->searches == 0)
    return 0.0;
  return static_cast<double>(t->collisions) / t->searches;
}

// ---- hashes ---------------------------------------------------------------

hashval_t string_hash(const void *p) {
  // Reading unsigned bytes gives the same hash whether plain char is signed or not.
  const unsigned char *s = static_cast<const unsigned char *>(p);
  // An empty string hashes to 0. The arithmetic wraps: "a" gives 97 - 113 = -16, stored as
  // 4294967280.
  hashval_t r = 0;
  for (; *s; ++s)
    r = r * 67 + *s - 113;
  return r;
}

int string_equal(const void *a, const void *b) {
  return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
}

// Bob Jenkins' 96-bit mix.
#define HASH_MIX(a, b, c)                                                      \
  do {                                                                         \
    a -= b; a -= c; a ^= (c >> 13);                                            \
    b -= c; b -= a; b ^= (a << 8);                                             \
    c -= a; c -= b; c ^= (b >> 13);                                            \
    a -= b; a -= c; a ^= (c >> 12);                                            \
    b -= c; b -= a; b ^= (a << 16);                                            \
    c -= a; c -= b; c ^= (b >> 5);                                             \
    a -= b; a -= c; a ^= (c >> 3);                                             \
    b -= c; b -= a; b ^= (a << 10);                                            \
    c -= a; c -= b; c ^= (b >> 15);                                            \
  } while (0)

hashval_t pointer_hash(const void *p) {
  intptr_t v = reinterpret_cast<intptr_t>(p);
  // The address is split into its low 16 bits for b and the bits above for a. The cast keeps 32 of
  // those upper bits, so with 64-bit pointers bits 48 and up do not affect the hash.
  hashval_t a = 0x9E3779B9u + static_cast<hashval_t>(v >> 16);
  hashval_t b = 0x9E3779B9u + static_cast<hashval_t>(v & 0xFFFF);
  hashval_t c = 0x42135234u;
  HASH_MIX(a, b, c);
  return c;
}

int pointer_equal(const void *a, const void *b) { return a == b; }

// Hashes in blocks of 12 bytes, then the tail. Data in several pieces can be chained by passing
// one result as INITIAL for the next; the outcome depends on how the data was divided, as each
// call mixes in its own length.
hashval_t iterative_hash_bytes(const void *data, size_t length, hashval_t initial) {
  const unsigned char *k = static_cast<const unsigned char *>(data);
  hashval_t a = 0x9E3779B9u, b = 0x9E3779B9u, c = initial;
  size_t len = length;
  // Assembling words byte by byte gives the same value on any byte order and needs no alignment.
  auto word = [](const unsigned char *q) {
    return static_cast<hashval_t>(q[0]) | static_cast<hashval_t>(q[1]) << 8 |
           static_cast<hashval_t>(q[2]) << 16 | static_cast<hashval_t>(q[3]) << 24;
  };
  while (len >= 12) {
    a += word(k);
    b += word(k + 4);
    c += word(k + 8);
    HASH_MIX(a, b, c);
    k += 12;
    len -= 12;
  }
  // The length goes in at the low end of c, which is why the tail bytes for c start at bit 8. For
  // 14 bytes, one block is mixed, c gains 14, and the last two bytes go into a.
  c += static_cast<hashval_t>(length);
  switch (len) {
  case 11: c += static_cast<hashval_t>(k[10]) << 24; [[fallthrough]];
  case 10: c += static_cast<hashval_t>(k[9]) << 16; [[fallthrough]];
  case 9: c += static_cast<hashval_t>(k[8]) << 8; [[fallthrough]];
  case 8: b += static_cast<hashval_t>(k[7]) << 24; [[fallthrough]];
  case 7: b += static_cast<hashval_t>(k[6]) << 16; [[fallthrough]];
  case 6: b += static_cast<hashval_t>(k[5]) << 8; [[fallthrough]];
  case 5: b += k[4]; [[fallthrough]];
  case 4: a += static_cast<hashval_t>(k[3]) << 24; [[fallthrough]];
  case 3: a += static_cast<hashval_t>(k[2]) << 16; [[fallthrough]];
  case 2: a += static_cast<hashval_t>(k[1]) << 8; [[fallthrough]];
  case 1: a += k[0]; break;
  default: break;
  }
  HASH_MIX(a, b, c);
  return c;
}
