/*
 * Tests the pointer table, the prime sizes behind it and the string, pointer and byte hashes. A
 * table holds void pointers and is given its hash, equality and disposal functions at creation;
 * most elements here are heap ints, which the disposal function frees. Insertion takes two steps:
 * the table reserves a slot, and the caller stores the element there before going on. Tests that
 * use the log of disposed keys or the counters of the failing allocators share them, so they reset
 * them first.
 */
#include "support/hashtab.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// Elements are heap ints; the hash puts many of them on the same probe path.
int *make(int key) {
  int *p = static_cast<int *>(malloc(sizeof(int)));
  *p = key;
  return p;
}
// Leaves just three hash values for the keys used here: 3, 6, 9 and 12 all give 0 and so follow
// the same path.
hashval_t colliding_hash(const void *e) {
  return static_cast<hashval_t>(*static_cast<const int *>(e)) % 3;
}
// Sets neighbouring keys far apart; the product is unsigned, so overflow simply wraps.
hashval_t spread_hash(const void *e) {
  return static_cast<hashval_t>(*static_cast<const int *>(e)) * 2654435761u;
}
int key_equal(const void *entry, const void *element) {
  return *static_cast<const int *>(entry) == *static_cast<const int *>(element);
}
// Keys in the order of their disposal, so that tests can check how many were disposed of and in
// what order.
std::vector<int> deleted_keys;
void delete_element(void *e) {
  deleted_keys.push_back(*static_cast<int *>(e));
  free(e);
}

// Adds a key that must not be in the table yet. The element belongs to the table from then on and
// is freed by its disposal function.
void insert(ptr_table *t, int key) {
  int *e = make(key);
  void **slot = ptr_table_find_slot(t, e, 1);
  ASSERT_NE(slot, nullptr);
  ASSERT_EQ(*slot, nullptr);  // absent: an empty slot is reserved
  *slot = e;
}

// The address of the local int is enough to search with, since the hash and equality functions
// just read the int behind it.
bool contains(ptr_table *t, int key) { return ptr_table_find(t, &key) != nullptr; }

// A wish is rounded up to the nearest size in the list: 7 stays 7, while 8 becomes 13 and 128
// becomes 251.
TEST(HashPrimes, SizeForAWish) {
  struct Case {
    unsigned long wish;
    size_t slots;
  } cases[] = {{0, 7},     {1, 7},       {7, 7},        {8, 13},
               {100, 127}, {127, 127},   {128, 251},    {65521, 65521},
               {65522, 131071}, {4294967291ul, 4294967291ul}};
  for (const Case &c : cases)
    EXPECT_EQ(hash_prime_table[ptr_table_prime_index(c.wish)].prime, c.slots) << c.wish;
  EXPECT_DEATH(ptr_table_prime_index(4294967292ul), "^Cannot find prime bigger than 4294967292\n");
}

TEST(HashPrimes, ReciprocalsGiveExactRemainders) {
  std::mt19937 rng(3);
  for (unsigned row = 0; row < hash_prime_rows; ++row) {
    hashval_t p = hash_prime_table[row].prime;
    // Values around p, where the remainder jumps back to 0, and near the ends of the 32-bit range,
    // where an inexact reciprocal would be most likely to show. Random values follow.
    std::vector<hashval_t> xs = {0, 1, p - 1, p, p + 1, p - 2, 0xFFFFFFFFu, 0xFFFFFFFEu,
                                 0x80000000u, 0x7FFFFFFFu};
    for (int i = 0; i < 20000; ++i)
      xs.push_back(static_cast<hashval_t>(rng()));
    for (hashval_t x : xs) {
      ASSERT_EQ(hash_mod_prime(x, row), x % p) << p << " " << x;
      ASSERT_EQ(hash_mod_prime_minus_2(x, row), x % (p - 2)) << p << " " << x;
    }
  }
  EXPECT_EQ(hash_prime_table[0].inv, 0x24924925u);
  EXPECT_EQ(hash_prime_table[1].inv, 0x3B13B13Cu);
  EXPECT_EQ(hash_prime_table[29].inv, 0x06u);
  EXPECT_EQ(hash_prime_table[29].shift, 31u);
}

// The growth rules with the counts of the two largest primes, where the
// products no longer fit in 32 bits.
TEST(HashPrimes, GrowthRulesHoldForTheLargestPrimes) {
  // An insertion grows the table when 3 * slots <= 4 * count. For the largest prime 3 * 4294967291
  // is 12884901873: a count of 3221225469 gives 12884901876 and grows, while one less gives
  // 12884901872 and does not. Both products need more than 32 bits, hence the 64-bit fields.
  struct Case {
    uint64_t slots, count;
    bool insert_grows, resizes;
  } cases[] = {
      {7, 5, false, true},
      {7, 6, true, true},  // 21 <= 24
      {31, 4, false, false},
      {61, 4, false, true},  // 61 > 32
      {13, 10, true, true},
      {4294967291u, 3221225469u, true, true},    // three quarters reached
      {4294967291u, 3221225468u, false, true},   // just below
      {4294967291u, 536870912u, false, false},   // 8 x live = 2^32 > slots
      {4294967291u, 536870911u, false, true},    // sparse
      {2147483647u, 1610612736u, true, true},
      {2147483647u, 1610612735u, false, true},
      {2147483647u, 268435456u, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(hash_insert_needs_expand(c.slots, c.count), c.insert_grows)
        << c.slots << " " << c.count;
    EXPECT_EQ(hash_expand_changes_size(c.slots, c.count), c.resizes)
        << c.slots << " " << c.count;
  }
}

TEST(PtrTable, GrowsOnTheInsertionThatFindsItThreeQuartersFull) {
  // A wish of 0 gives the smallest size.
  ptr_table *t = ptr_table_create(0, spread_hash, key_equal, free);
  EXPECT_EQ(ptr_table_size(t), 7u);
  EXPECT_EQ(ptr_table_collisions(t), 0.0);
  for (int k = 1; k <= 6; ++k)
    insert(t, k);
  EXPECT_EQ(ptr_table_size(t), 7u);
  // Six entries are found in 7 slots, and 24 >= 21, so the table grows before this one goes in.
  // The insertion before found five, and 20 is still below 21.
  insert(t, 7);
  EXPECT_EQ(ptr_table_size(t), 13u);
  EXPECT_EQ(ptr_table_elements(t), 7u);
  // Growing places every element anew, so each one is looked up again.
  for (int k = 1; k <= 7; ++k)
    EXPECT_TRUE(contains(t, k));
  ptr_table_delete(t);
}

TEST(PtrTable, DeletedMarkersKeepChainsAndAreReused) {
  deleted_keys.clear();
  ptr_table *t = ptr_table_create(13, colliding_hash, key_equal, delete_element);
  // 3, 6 and 9 share one probe path.
  insert(t, 3);
  insert(t, 6);
  insert(t, 9);
  int six = 6;
  // With 0 the call only searches. The slot address can be kept because so few entries in 13 slots
  // cause no growth, which would replace the array.
  void **six_slot = ptr_table_find_slot(t, &six, 0);
  ptr_table_remove(t, &six);
  EXPECT_EQ(deleted_keys, std::vector<int>{6});
  EXPECT_EQ(*six_slot, PTR_TABLE_DELETED_ENTRY);
  EXPECT_EQ(t->deleted_count, 1u);
  EXPECT_TRUE(contains(t, 9));  // found past the marker
  EXPECT_FALSE(contains(t, 6));
  EXPECT_EQ(ptr_table_elements(t), 2u);
  // A new key on that path takes the marker's slot.
  int *twelve = make(12);
  // A marker does not prove that 12 is absent, so the search has to run on to an empty slot before
  // the marker's slot can be given out.
  void **slot = ptr_table_find_slot(t, twelve, 1);
  EXPECT_EQ(slot, six_slot);
  *slot = twelve;
  EXPECT_EQ(t->deleted_count, 0u);
  EXPECT_EQ(t->element_count, 3u);
  // Removing something absent does nothing.
  int absent = 99;
  ptr_table_remove(t, &absent);
  EXPECT_EQ(t->deleted_count, 0u);
  EXPECT_GT(ptr_table_collisions(t), 0.0);
  ptr_table_delete(t);
}

// Random operations against a reference set, with a hash that makes every
// third key collide, so probing, markers and growth all get exercised.
TEST(PtrTable, AgreesWithAReferenceSet) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    deleted_keys.clear();
    // Odd seeds take the colliding hash and even ones the spread hash, with wished sizes from 5 to
    // 20 so that growth starts early.
    ptr_table *t = ptr_table_create(seed * 5, seed % 2 ? colliding_hash : spread_hash,
                                    key_equal, delete_element);
    std::map<int, bool> ref;
    size_t expected_deletes = 0;
    for (int step = 0; step < 4000; ++step) {
      int key = static_cast<int>(rng() % 300);
      unsigned op = rng() % 10;
      if (op < 5) {
        int *e = make(key);
        void **slot = ptr_table_find_slot(t, e, 1);
        ASSERT_NE(slot, nullptr);
        if (ref.count(key)) {
          ASSERT_NE(*slot, nullptr);
          ASSERT_EQ(*static_cast<int *>(*slot), key);
          // An equal element is already in the slot and stays there, so the new one is still the
          // caller's to free.
          free(e);
        } else {
          ASSERT_EQ(*slot, nullptr);
          *slot = e;
          ref[key] = true;
        }
      } else if (op < 8) {
        ptr_table_remove(t, &key);
        // erase returns 0 for an absent key, so removing one must not add a disposal.
        expected_deletes += ref.erase(key);
      } else if (op < 9) {
        void **slot = ptr_table_find_slot(t, &key, 0);
        ASSERT_EQ(slot != nullptr, ref.count(key) == 1);
        if (slot) {
          // Clearing by slot disposes of the element just as removal by key does, without a second
          // search.
          ptr_table_clear_slot(t, slot);
          ref.erase(key);
          ++expected_deletes;
        }
      } else {
        ASSERT_EQ(contains(t, key), ref.count(key) == 1);
      }
      ASSERT_EQ(ptr_table_elements(t), ref.size());
      ASSERT_EQ(deleted_keys.size(), expected_deletes);
      // The table never gets full: an empty slot always ends a probe.
      ASSERT_LT(t->element_count, t->size);
    }
    std::map<int, int> seen;
    ptr_table_traverse(t, [](void **slot, void *arg) {
      // Counts visits per key, so an element that is seen twice shows up as 2.
      ++(*static_cast<std::map<int, int> *>(arg))[*static_cast<int *>(*slot)];
      return 1;
    }, &seen);
    ASSERT_EQ(seen.size(), ref.size());
    for (auto &kv : seen) {
      EXPECT_EQ(kv.second, 1);
      EXPECT_TRUE(ref.count(kv.first));
    }
    ptr_table_delete(t);
    // Deleting the table disposes of whatever was still in it.
    EXPECT_EQ(deleted_keys.size(), expected_deletes + ref.size());
  }
}

TEST(PtrTable, TraversalShrinksSparseTablesAndStopsOnZero) {
  ptr_table *t = ptr_table_create(100, spread_hash, key_equal, free);
  ASSERT_EQ(ptr_table_size(t), 127u);
  for (int k = 0; k < 3; ++k)
    insert(t, k);
  int visits = 0;
  ptr_table_traverse_noresize(t, [](void **, void *arg) {
    ++*static_cast<int *>(arg);
    // Zero stops the traversal, so just one of the three elements is visited.
    return 0;
  }, &visits);
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(ptr_table_size(t), 127u);
  visits = 0;
  // This form may resize the table, the one above may not. Three entries in 127 slots are fewer
  // than an eighth (24 < 127), so the size drops to 7.
  ptr_table_traverse(t, [](void **, void *arg) {
    ++*static_cast<int *>(arg);
    return 1;
  }, &visits);
  EXPECT_EQ(visits, 3);
  EXPECT_EQ(ptr_table_size(t), 7u);
  ptr_table_delete(t);

  t = ptr_table_create(31, spread_hash, key_equal, free);
  insert(t, 1);
  ptr_table_traverse(t, [](void **, void *) { return 1; }, nullptr);
  EXPECT_EQ(ptr_table_size(t), 31u);  // 32 slots or fewer never shrink
  ptr_table_delete(t);
}

TEST(PtrTable, EmptyAndDeleteDisposeLastSlotFirst) {
  deleted_keys.clear();
  ptr_table *t = ptr_table_create(13, spread_hash, key_equal, delete_element);
  for (int k = 0; k < 5; ++k)
    insert(t, k);
  std::vector<int> slot_order;
  for (size_t i = 0; i < t->size; ++i)
    if (t->slots[i])
      slot_order.insert(slot_order.begin(), *static_cast<int *>(t->slots[i]));
  ptr_table_empty(t);
  EXPECT_EQ(deleted_keys, slot_order);
  EXPECT_EQ(ptr_table_elements(t), 0u);
  EXPECT_EQ(t->element_count, 0u);
  // Emptying keeps the size of a table this small, and the table can be used again at once.
  EXPECT_EQ(ptr_table_size(t), 13u);
  insert(t, 42);
  EXPECT_TRUE(contains(t, 42));
  deleted_keys.clear();
  ptr_table_delete(t);
  EXPECT_EQ(deleted_keys, std::vector<int>{42});

  // A very large table is replaced by a small one when emptied.
  t = ptr_table_create(262145, spread_hash, key_equal, free);
  // The wish is just above 2^18 and is rounded up to the next size.
  EXPECT_EQ(ptr_table_size(t), 524287u);
  insert(t, 1);
  ptr_table_empty(t);
  EXPECT_EQ(ptr_table_size(t), 509u);
  insert(t, 2);
  EXPECT_TRUE(contains(t, 2));
  ptr_table_delete(t);
}

// Allocators that fail on demand and remember their argument.
struct alloc_state {
  int allow;  // allocations that still succeed
  int frees;
  void *seen_arg;
};
// Global because failing_calloc and counting_free have the signatures of calloc and free, with no
// argument that could carry a state.
alloc_state plain_state;
void *failing_calloc(size_t n, size_t s) {
  // The counter also drops on a refused call and goes below zero, so a test that wants further
  // successes has to set it anew.
  if (plain_state.allow-- <= 0)
    return nullptr;
  return calloc(n, s);
}
void counting_free(void *p) {
  ++plain_state.frees;
  free(p);
}
// The counterpart for allocators that are passed an argument: the state comes in through ARG, and
// seen_arg shows which pointer the table handed on.
void *arg_calloc(void *arg, size_t n, size_t s) {
  alloc_state *st = static_cast<alloc_state *>(arg);
  st->seen_arg = arg;
  if (st->allow-- <= 0)
    return nullptr;
  return calloc(n, s);
}
void arg_free(void *arg, void *p) {
  ++static_cast<alloc_state *>(arg)->frees;
  free(p);
}

TEST(PtrTable, AllocationFailuresLeaveTheTableUnchanged) {
  // No allocation succeeds, so creation fails at the first.
  plain_state = {0, 0, nullptr};
  EXPECT_EQ(ptr_table_create_alloc(7, spread_hash, key_equal, nullptr, failing_calloc,
                                   counting_free),
            nullptr);
  plain_state = {1, 0, nullptr};  // the record, not the slots
  EXPECT_EQ(ptr_table_create_alloc(7, spread_hash, key_equal, nullptr, failing_calloc,
                                   counting_free),
            nullptr);
  EXPECT_EQ(plain_state.frees, 1);  // the record went back

  // Two allocations, the record and the slot array, are just enough to create the table and leave
  // none for growth.
  plain_state = {2, 0, nullptr};
  ptr_table *t = ptr_table_create_alloc(7, spread_hash, key_equal, free,
                                        failing_calloc, counting_free);
  ASSERT_NE(t, nullptr);
  for (int k = 0; k < 6; ++k)
    insert(t, k);
  int *seven = make(7);
  // For an insertion, null means that memory ran out. Nothing was stored, so seven is still the
  // caller's and can be tried again.
  EXPECT_EQ(ptr_table_find_slot(t, seven, 1), nullptr);  // growth failed
  EXPECT_EQ(ptr_table_size(t), 7u);
  EXPECT_EQ(ptr_table_elements(t), 6u);
  EXPECT_EQ(ptr_table_expand(t), 0);
  // Growth needs a single allocation, since only the slot array is replaced and the record stays.
  plain_state.allow = 1;
  void **slot = ptr_table_find_slot(t, seven, 1);
  ASSERT_NE(slot, nullptr);
  *slot = seven;
  EXPECT_EQ(ptr_table_size(t), 13u);
  EXPECT_EQ(plain_state.frees, 1);  // the old array
  ptr_table_delete(t);
  // The slot array and the record are added to the one free counted before.
  EXPECT_EQ(plain_state.frees, 3);

  alloc_state st = {10, 0, nullptr};
  t = ptr_table_create_with_arg(7, spread_hash, key_equal, free, &st, arg_calloc,
                                arg_free);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(st.seen_arg, &st);
  for (int k = 0; k < 20; ++k)
    insert(t, k);
  ptr_table_delete(t);
  // 10 - allow is the number of allocations made, and each must have been freed, whether through
  // growth or at the end.
  EXPECT_EQ(st.frees, 10 - st.allow);
}

TEST(PtrTable, TypedCreationTakesSlotsFromTheSecondAllocator) {
  plain_state = {100, 0, nullptr};
  ptr_table *t = ptr_table_create_typed(7, spread_hash, key_equal, free, calloc,
                                        failing_calloc, counting_free);
  ASSERT_NE(t, nullptr);
  // The record came from calloc, so failing_calloc was called once.
  EXPECT_EQ(plain_state.allow, 99);  // only the slot array came from it
  for (int k = 0; k < 10; ++k)
    insert(t, k);
  // Ten keys make the table grow once, from 7 to 13 slots, and the new array comes from the same
  // allocator.
  EXPECT_EQ(plain_state.allow, 98);
  ptr_table_delete(t);
}

TEST(PtrTableDeathTest, ClearingAForeignOrEmptySlotAborts) {
  // Clearing needs a slot that holds an element; in a new table slot 0 is empty.
  EXPECT_DEATH(
      {
        ptr_table *t = ptr_table_create(7, spread_hash, key_equal, free);
        ptr_table_clear_slot(t, &t->slots[0]);
      },
      "");
  // This slot is a local variable outside the table's array.
  EXPECT_DEATH(
      {
        ptr_table *t = ptr_table_create(7, spread_hash, key_equal, free);
        void *outside = nullptr;
        ptr_table_clear_slot(t, &outside);
      },
      "");
}

TEST(Hashes, StringAndPointerHashes) {
  EXPECT_EQ(string_hash(""), 0u);
  // 97 - 113 is -16, which wraps to 2^32 - 16.
  EXPECT_EQ(string_hash("a"), 4294967280u);
  // Each further byte multiplies the hash so far by 67, then adds the byte less 113.
  EXPECT_EQ(string_hash("ab"), (97u - 113u) * 67u + 98u - 113u);
  EXPECT_EQ(string_hash("\xff"), 255u - 113u);  // bytes count unsigned
  EXPECT_EQ(string_equal("x", "x"), 1);
  EXPECT_EQ(string_equal("x", "y"), 0);
  int a, b;
  EXPECT_EQ(pointer_hash(&a), pointer_hash(&a));
  EXPECT_NE(pointer_hash(&a), pointer_hash(&b));
  EXPECT_EQ(pointer_equal(&a, &a), 1);
  EXPECT_EQ(pointer_equal(&a, &b), 0);
  EXPECT_EQ(pointer_hash_callback, &pointer_hash);
  EXPECT_EQ(pointer_equal_callback, &pointer_equal);
}

TEST(Hashes, ByteHashIgnoresAlignmentButNotContent) {
  unsigned char buf[64];
  for (size_t i = 0; i < sizeof buf; ++i)
    buf[i] = static_cast<unsigned char>(i * 37 + 1);
  // Lengths up to 40 cover whole blocks as well as many different tails.
  for (size_t len = 0; len <= 40; ++len) {
    alignas(4) unsigned char aligned[48];
    // The same bytes at an aligned address and at buf + 1 must give the same hash.
    memcpy(aligned, buf + 1, len);
    hashval_t h = iterative_hash_bytes(aligned, len, 17);
    EXPECT_EQ(h, iterative_hash_bytes(buf + 1, len, 17)) << len;
    // The starting value counts too, even when there are no bytes.
    EXPECT_NE(h, iterative_hash_bytes(aligned, len, 18)) << len;
    if (len) {
      aligned[len - 1] ^= 1;  // each byte of the tail counts
      EXPECT_NE(h, iterative_hash_bytes(aligned, len, 17)) << len;
    }
  }
  EXPECT_NE(iterative_hash_bytes(buf, 0, 0), iterative_hash_bytes(buf, 1, 0));
}

}  // namespace
