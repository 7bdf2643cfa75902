// Keyed tables of the driver: open addressing over the tabulated primes with
// the probing, insertion and growth rules of the support library's pointer
// tables.  A descriptor type gives the entry type, its hash and equality;
// an entry whose key word is 0 is empty and 1 marks a deleted entry.
#pragma once

#include "support/hashtab.h"
#include "support/must-alloc.h"
#include "vexel/ggc.h"
#include "vexel/diagnostic-core.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// Row of the smallest tabulated prime >= N; beyond the largest prime an
// internal check fails.
unsigned hash_table_higher_prime_index(unsigned long n);

// Failure path of the check that equal entries hash alike.
[[noreturn]] void hashtab_chk_error();

enum hash_insert_option { HASH_NO_INSERT = 0, HASH_INSERT = 1 };

// Pointer keys: the entry is the pointer; its hash is the address shifted
// right by 3.
template <typename T> struct pointer_hash_descriptor {
  typedef T *value_type;
  typedef const T *compare_type;
  static uintptr_t key_word(const value_type &e) {
    return reinterpret_cast<uintptr_t>(e);
  }
  static void set_key_word(value_type &e, uintptr_t w) {
    e = reinterpret_cast<T *>(w);
  }
  static compare_type key_of(const value_type &e) { return e; }
  static hashval_t hash(compare_type k) {
    return static_cast<hashval_t>(reinterpret_cast<uintptr_t>(k) >> 3);
  }
  static bool equal(const value_type &e, compare_type k) { return e == k; }
};

// String keys: the entry is the string.
struct string_hash_descriptor {
  typedef const char *value_type;
  typedef const char *compare_type;
  static uintptr_t key_word(const value_type &e) {
    return reinterpret_cast<uintptr_t>(e);
  }
  static void set_key_word(value_type &e, uintptr_t w) {
    e = reinterpret_cast<const char *>(w);
  }
  static compare_type key_of(const value_type &e) { return e; }
  static hashval_t hash(compare_type k) { return string_hash(k); }
  static bool equal(const value_type &e, compare_type k) {
    return strcmp(e, k) == 0;
  }
};

// Key-value records whose first member `key` is a pointer; the key is
// hashed and compared by KeyDescriptor.
template <typename Record, typename KeyDescriptor> struct record_hash_descriptor {
  typedef Record value_type;
  typedef typename KeyDescriptor::compare_type compare_type;
  static uintptr_t key_word(const value_type &e) {
    return reinterpret_cast<uintptr_t>(e.key);
  }
  static void set_key_word(value_type &e, uintptr_t w) {
    memset(static_cast<void *>(&e), 0, sizeof e);
    e.key = reinterpret_cast<decltype(e.key)>(w);
  }
  static compare_type key_of(const value_type &e) { return e.key; }
  static hashval_t hash(compare_type k) { return KeyDescriptor::hash(k); }
  static bool equal(const value_type &e, compare_type k) {
    return KeyDescriptor::equal(e.key, k);
  }
};

template <typename Descriptor> class hash_table {
public:
  typedef typename Descriptor::value_type value_type;
  typedef typename Descriptor::compare_type compare_type;
  static_assert(std::is_trivially_copyable<value_type>::value,
                "entries are moved bytewise");

  // SIZE is a wish: the table gets the smallest tabulated prime >= SIZE.
  // With COLLECTOR_OWNED the entry arrays come from the collector-less
  // memory manager.
  explicit hash_table(size_t size, bool collector_owned = false)
      : collector_owned(collector_owned) {
    prime_row = hash_table_higher_prime_index(size);
    slot_count = hash_prime_table[prime_row].prime;
    slot_array = alloc_entries(slot_count);
  }
  ~hash_table() { release_entries(slot_array); }
  hash_table(const hash_table &) = delete;
  hash_table &operator=(const hash_table &) = delete;

  size_t size() const { return slot_count; }
  size_t elements() const { return used_slots - tombstones; }
  double collisions() const {
    return lookups ? static_cast<double>(extra_probes) / lookups : 0.0;
  }

  // Address of the slot holding an entry equal to KEY; with HASH_INSERT and
  // no such entry, an empty slot now reserved for it (the caller stores the
  // key and value); null when absent without HASH_INSERT.
  value_type *find_slot_with_hash(compare_type key, hashval_t hash,
                                  hash_insert_option insert) {
    if (insert == HASH_INSERT && hash_insert_needs_expand(slot_count, used_slots))
      expand();
    ++lookups;
    size_t index = hash_mod_prime(hash, prime_row);
    size_t step = 0;
    value_type *first_deleted = nullptr;
    for (;;) {
      value_type *slot = slot_array + index;
      uintptr_t w = Descriptor::key_word(*slot);
      if (w == 0) {
        if (insert != HASH_INSERT)
          return nullptr;
        if (first_deleted) {
          --tombstones;
          Descriptor::set_key_word(*first_deleted, 0);
          return first_deleted;
        }
        ++used_slots;
        return slot;
      }
      if (w == 1) {
        if (!first_deleted)
          first_deleted = slot;
      } else if (Descriptor::equal(*slot, key)) {
        return slot;
      }
      if (step == 0)
        step = 1 + hash_mod_prime_minus_2(hash, prime_row);
      ++extra_probes;
      index += step;
      if (index >= slot_count)
        index -= slot_count;
    }
  }
  value_type *find_slot(compare_type key, hash_insert_option insert) {
    return find_slot_with_hash(key, Descriptor::hash(key), insert);
  }

  // The stored entry equal to KEY, or null when there is none.
  value_type *find_with_hash(compare_type key, hashval_t hash) {
    return find_slot_with_hash(key, hash, HASH_NO_INSERT);
  }
  value_type *find(compare_type key) { return find_with_hash(key, Descriptor::hash(key)); }

  // Marks the entry equal to KEY deleted.
  void remove_elt_with_hash(compare_type key, hashval_t hash) {
    value_type *slot = find_slot_with_hash(key, hash, HASH_NO_INSERT);
    if (!slot)
      return;
    Descriptor::set_key_word(*slot, 1);
    ++tombstones;
  }
  void remove_elt(compare_type key) { remove_elt_with_hash(key, Descriptor::hash(key)); }

  // Calls F on every live entry, in slot order, until it returns false.
  template <typename F> void traverse(F f) {
    for (size_t i = 0; i < slot_count; ++i)
      if (Descriptor::key_word(slot_array[i]) > 1 && !f(slot_array[i]))
        break;
  }

  // Rebuilds the table, resizing it when it is more than half full by live
  // entries or sparse.
  void expand() {
    value_type *old = slot_array;
    size_t old_count = slot_count;
    uint64_t live = used_slots - tombstones;
    if (hash_expand_changes_size(slot_count, live)) {
      prime_row = hash_table_higher_prime_index(static_cast<unsigned long>(live * 2));
      slot_count = hash_prime_table[prime_row].prime;
    }
    slot_array = alloc_entries(slot_count);
    used_slots = static_cast<size_t>(live);
    tombstones = 0;
    for (size_t i = 0; i < old_count; ++i) {
      if (Descriptor::key_word(old[i]) <= 1)
        continue;
      hashval_t h = hash_of(old[i]);
      size_t index = hash_mod_prime(h, prime_row);
      size_t step = 1 + hash_mod_prime_minus_2(h, prime_row);
      while (Descriptor::key_word(slot_array[index]) != 0) {
        index += step;
        if (index >= slot_count)
          index -= slot_count;
      }
      memcpy(static_cast<void *>(slot_array + index), &old[i], sizeof(value_type));
    }
    release_entries(old);
  }

  value_type *slot_array;
  size_t slot_count;
  size_t used_slots = 0;  // live entries plus deleted markers
  size_t tombstones = 0;
  unsigned lookups = 0;
  unsigned extra_probes = 0;
  unsigned prime_row;
  bool collector_owned;

private:
  static hashval_t hash_of(const value_type &e) {
    return Descriptor::hash(Descriptor::key_of(e));
  }

  value_type *alloc_entries(size_t n) {
    void *p;
    if (collector_owned) {
      p = ggc_internal_cleared_alloc(n * sizeof(value_type), nullptr, 0, 0);
      if (!p)
        internal_check_failed("vexel/hash-table", 769, "alloc_entries");
    } else {
      p = must_calloc(n, sizeof(value_type));
    }
    return static_cast<value_type *>(p);
  }
  void release_entries(value_type *p) {
    if (collector_owned)
      ggc_release_block(p);
    else
      free(p);
  }
};
