/*
 * Tests the growable vector, the typed hash table and the registry that records memory use by
 * place of allocation. The vector tests follow the capacity through pushes and reservations and
 * check that storage supplied by the caller is left behind intact. The table tests use keys that
 * collide on purpose, so that long probes and deletion markers come into play, and compare a
 * random run with a std::map. The registry keeps its records in hash tables of its own; its tests
 * check the running totals, the peaks and the printed report.
 */
#include "vexel/hash-table.h"
#include "vexel/mem-stats.h"
#include "vexel/vec.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// From nothing, the capacity becomes at least 4. Below 16 it doubles and from 16 on it grows by
// half, so 15 gives 30 but 16 gives 24. A larger wish wins: 10 would double to 20, but 30 are
// wanted and 30 it is.
TEST(Vec, GrowthRule) {
  struct Case {
    unsigned capacity, desired, want;
  } cases[] = {{0, 1, 4},   {0, 4, 4},   {0, 10, 10}, {4, 5, 8},
               {8, 9, 16},  {15, 16, 30}, {16, 17, 24}, {24, 25, 36},
               {10, 30, 30}, {100, 101, 150}};
  for (const Case &c : cases)
    EXPECT_EQ(calculate_allocation_1(c.capacity, c.desired), c.want)
        << c.capacity << " " << c.desired;
  // The rule may only be asked when more room is needed than there is.
  EXPECT_DEATH(calculate_allocation_1(5, 5), "");
  EXPECT_DEATH(calculate_allocation_1(5, 3), "");
}

TEST(Vec, PushGrowsFourThenDoublesThenByHalf) {
  vec<int> *v = nullptr;
  EXPECT_EQ(vec_length(v), 0u);
  std::vector<unsigned> capacities;
  for (int i = 0; i < 100; ++i) {
    vec_push(v, i);
    // Records a capacity only when it differs from the last one.
    if (capacities.empty() || capacities.back() != v->capacity())
      capacities.push_back(v->capacity());
  }
  // Halves are rounded down: 54 + 27 = 81, then 81 + 40 = 121.
  EXPECT_EQ(capacities, (std::vector<unsigned>{4, 8, 16, 24, 36, 54, 81, 121}));
  ASSERT_EQ(vec_length(v), 100u);
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ((*v)[i], i);
  EXPECT_EQ(v->last(), 99);
  EXPECT_EQ(vec_pop(v), 99);
  EXPECT_EQ(vec_length(v), 99u);
  EXPECT_FALSE(v->caller_storage());
  vec_free(v);
  // vec_free also resets the caller's pointer.
  EXPECT_EQ(v, nullptr);
}

TEST(Vec, ReserveMakesRoomWithoutChangingTheElements) {
  vec<double> *v = nullptr;
  vec_reserve(v, 10);
  EXPECT_EQ(v->capacity(), 10u);
  EXPECT_EQ(vec_length(v), 0u);
  for (int i = 0; i < 10; ++i)
    vec_push(v, i * 0.5);
  EXPECT_EQ(v->capacity(), 10u);  // no growth while there is room
  // All 10 slots are in use, so room for one more doubles the capacity.
  vec_reserve(v, 1);
  EXPECT_EQ(v->capacity(), 20u);
  // 10 in use and 5 more still fit in 20.
  vec_reserve(v, 5);
  EXPECT_EQ(v->capacity(), 20u);
  EXPECT_EQ((*v)[9], 4.5);
  vec_free(v);
}

TEST(Vec, CallerStorageIsCopiedOutAndLeftAlone) {
  vec_storage<int, 2> storage;
  vec<int> *v = storage.get();
  vec<int> *const on_stack = v;
  EXPECT_TRUE(v->caller_storage());
  EXPECT_EQ(v->capacity(), 2u);
  vec_push(v, 10);
  vec_push(v, 20);
  // Two elements fit the caller's storage, so the vector has not moved.
  EXPECT_EQ(v, on_stack);
  // The third finds it full: the elements are copied to the heap and v is redirected, while
  // on_stack keeps pointing to the old storage.
  vec_push(v, 30);
  ASSERT_NE(v, on_stack);
  EXPECT_FALSE(v->caller_storage());
  EXPECT_EQ(v->capacity(), 4u);  // max(in use + 1, 4)
  EXPECT_EQ(vec_length(v), 3u);
  EXPECT_EQ((*v)[0], 10);
  EXPECT_EQ((*v)[2], 30);
  EXPECT_EQ(on_stack->length(), 2u);  // the caller's storage is untouched
  EXPECT_EQ((*on_stack)[1], 20);
  vec_free(v);
  vec<int> *s = storage.get();
  vec_free(s);  // frees nothing
  EXPECT_EQ(s, nullptr);
}

// Keys whose hash is their value modulo 4, so long probe paths form.
struct colliding_key_hash {
  typedef const char *compare_type;
  static hashval_t hash(compare_type k) {
    return static_cast<hashval_t>(reinterpret_cast<uintptr_t>(k) % 4);
  }
  static bool equal(const char *a, compare_type b) { return a == b; }
};
struct key_value {
  const char *key;
  int value;
};
typedef hash_table<record_hash_descriptor<key_value, colliding_key_hash>> colliding_table;

// k * 8 + 16 is a multiple of 8, so colliding_key_hash gives 0 for every key made here and all of
// them share one probe path: key(4) is 48, and 48 % 4 is 0. The pointers are compared by value and
// nothing here reads through them. The offset keeps key(0) from being null, the key of an empty
// slot.
const char *key(int k) { return reinterpret_cast<const char *>(static_cast<uintptr_t>(k) * 8 + 16); }

TEST(HashTable, GrowsFrom13To31OnTheTenthEntry) {
  hash_table<pointer_hash_descriptor<int>> t(13);
  EXPECT_EQ(t.size(), 13u);
  std::vector<int> items(20);
  for (int i = 0; i < 10; ++i) {
    // A slot returned for a new key is empty, and storing the element in it is left to the caller.
    int **slot = t.find_slot(&items[i], HASH_INSERT);
    ASSERT_EQ(*slot, nullptr);
    *slot = &items[i];
  }
  EXPECT_EQ(t.size(), 13u);
  // Ten is the first count above three quarters of 13, which is 9.75. The check looks at the
  // entries already present, so the insertion before this one found 9 and left the size alone.
  int **slot = t.find_slot(&items[10], HASH_INSERT);  // finds 10 present
  *slot = &items[10];
  EXPECT_EQ(t.size(), 31u);
  EXPECT_EQ(t.elements(), 11u);
  for (int i = 0; i <= 10; ++i)
    EXPECT_NE(t.find(&items[i]), nullptr);
  EXPECT_EQ(t.find(&items[11]), nullptr);
}

TEST(HashTable, DeletedMarkersAreCrossedAndReused) {
  colliding_table t(13);
  for (int k : {4, 8, 12}) {  // one probe path
    key_value *e = t.find_slot(key(k), HASH_INSERT);
    *e = {key(k), k};
  }
  key_value *eight = t.find(key(8));
  ASSERT_NE(eight, nullptr);
  // The slot gets a marker instead of becoming empty. A search stops at an empty slot, and 12 lies
  // behind 8 on the path, so it would no longer be found.
  t.remove_elt(key(8));
  EXPECT_EQ(t.tombstones, 1u);
  ASSERT_NE(t.find(key(12)), nullptr);
  EXPECT_EQ(t.find(key(12))->value, 12);
  EXPECT_EQ(t.find(key(8)), nullptr);
  // The marker's slot is handed out again, with its key reset to null so that the caller sees a
  // new entry.
  key_value *again = t.find_slot(key(8), HASH_INSERT);
  EXPECT_EQ(again, eight);
  EXPECT_EQ(again->key, nullptr);
  *again = {key(8), 80};
  EXPECT_EQ(t.tombstones, 0u);
  EXPECT_EQ(t.used_slots, 3u);
  EXPECT_GT(t.collisions(), 0.0);
}

TEST(HashTable, AgreesWithAReferenceMap) {
  for (bool collector : {false, true}) {
    std::mt19937 rng(collector ? 9 : 8);
    colliding_table t(0, collector);
    std::map<int, int> ref;
    for (int step = 0; step < 5000; ++step) {
      // Few keys for many steps, so that insertions often meet a present key and removals often
      // hit.
      int k = static_cast<int>(rng() % 200);
      unsigned op = rng() % 3;
      if (op == 0) {
        key_value *e = t.find_slot(key(k), HASH_INSERT);
        // A null key in the slot says that the key was absent.
        ASSERT_EQ(e->key != nullptr, ref.count(k) == 1);
        *e = {key(k), step};
        ref[k] = step;
      } else if (op == 1) {
        t.remove_elt(key(k));
        ref.erase(k);
      } else {
        key_value *e = t.find(key(k));
        ASSERT_EQ(e != nullptr, ref.count(k) == 1);
        if (e) {
          ASSERT_EQ(e->value, ref[k]);
        }
      }
      ASSERT_EQ(t.elements(), ref.size());
      // One slot must stay unused, for a search for an absent key ends only at an empty one.
      ASSERT_LT(t.used_slots, t.size());
    }
    std::map<int, int> seen;
    t.traverse([&](key_value &e) {
      // Reverses key(): subtract 16, then divide by 8.
      seen[static_cast<int>((reinterpret_cast<uintptr_t>(e.key) - 16) / 8)] = e.value;
      // True carries the traversal on.
      return true;
    });
    EXPECT_EQ(seen, ref);
  }
}

TEST(HashTable, SizesBeyondTheLargestPrimeFailAnInternalCheck) {
  // 13 is itself a size and is not rounded up. 4294967291 is the largest prime below 2^32 and the
  // last size there is, so one more has nowhere to go.
  EXPECT_EQ(hash_table_higher_prime_index(13), 1u);
  EXPECT_EQ(hash_table_higher_prime_index(4294967291ul), 29u);
  EXPECT_DEATH(hash_table_higher_prime_index(4294967292ul), "");
  EXPECT_DEATH(hashtab_chk_error(), "hash table checking failed: equal operator returns "
                                    "true for a pair of values with a different hash value");
}

// Every call from here has the same origin location.
void record_from_one_place(mem_usage_registry &r, const void *object, size_t n,
                           size_t size) {
  // The origin is the place of this call, so everything recorded through this function falls into
  // a single location entry.
  record_overhead(r, object, n, size);
}

TEST(MemStats, RecordAndRelease) {
  mem_usage_registry r;
  // Three tables of 13 slots, all empty at the start.
  EXPECT_EQ(r.locations.size(), 13u);
  EXPECT_EQ(r.objects.size(), 13u);
  EXPECT_EQ(r.pairs.size(), 13u);
  EXPECT_EQ(r.pairs.elements(), 0u);
  int a, b;
  record_from_one_place(r, &a, 4, 8);
  record_from_one_place(r, &a, 4, 8);
  EXPECT_EQ(r.locations.elements(), 1u);
  mem_usage *u = nullptr;
  r.locations.traverse([&](mem_location_entry &e) {
    u = e.usage;
    return true;
  });
  ASSERT_NE(u, nullptr);
  // Two records of 4 elements of 8 bytes each.
  EXPECT_EQ(u->allocated, 64u);
  EXPECT_EQ(u->times, 2u);
  EXPECT_EQ(u->peak, 64u);
  EXPECT_EQ(u->items, 8u);
  EXPECT_EQ(u->element_size, 8u);
  // Takes back 48 bytes and 6 elements, which leaves 16 and 2 while both peaks stay. With true as
  // the last argument the object itself is dropped from the registry too.
  release_overhead(r, &a, 48, 6, true);
  EXPECT_EQ(u->allocated, 16u);
  EXPECT_EQ(u->peak, 64u);
  EXPECT_EQ(u->items, 2u);
  EXPECT_EQ(u->peak_items, 8u);
  EXPECT_EQ(r.objects.find(&a), nullptr);
  record_overhead(r, &b, 1, 1);
  EXPECT_EQ(r.locations.elements(), 2u);
  // One byte was recorded for b, so two cannot be released.
  EXPECT_DEATH(release_overhead(r, &b, 2, 0, false), "");
}

std::string dump_of(mem_usage_registry &r, mem_origin origin) {
  testing::internal::CaptureStderr();
  mem_usage_registry_dump(r, origin);
  return testing::internal::GetCapturedStderr();
}

TEST(MemStats, DumpScalesValuesAndOrdersRows) {
  mem_usage_registry r;
  // Only the addresses matter, as three distinct objects to record against.
  static char objects[3];
  // The report shows the last part of each path. The sizes below sit at the edges of scaling:
  // 10239 is printed in full, 10240 as 10k and 10485760 as 10M.
  mem_location small = {"src/vexel/opts.cc", "grow", 10, MEM_ORIGIN_VEC};
  mem_location large = {"/x/vexel/vexel.cc", "push", 20, MEM_ORIGIN_VEC};
  mem_location huge = {"plain.cc", "f", 30, MEM_ORIGIN_VEC};
  record_overhead(r, &objects[0], 10239, 1, small.origin, small.file, small.line, small.function);
  record_overhead(r, &objects[1], 10240, 1, large.origin, large.file, large.line, large.function);
  record_overhead(r, &objects[2], 10485760, 1, huge.origin, huge.file, huge.line, huge.function);
  std::string out = dump_of(r, MEM_ORIGIN_VEC);
  std::string rule(140, '-');
  char head[256];
  snprintf(head, sizeof head, "%-48s %10s%11s%16s%10s%17s%11s\n", "Heap vectors",
           "sizeof(T)", "Leak", "Peak", "Times", "Leak items", "Peak items");
  char row_small[256], row_large[256], row_huge[256], total[256];
  unsigned long long all = 10239ull + 10240 + 10485760;
  const char *fmt = "%-48s %10llu%10llu%c:%4.1f%%%9llu%c%10llu:%4.1f%%%10llu%c%10llu%c\n";
  // The first percentage is the row's share of all bytes; the second is its share of the calls,
  // one in three.
  snprintf(row_small, sizeof row_small, fmt, "opts.cc:10 (grow)", 1ull, 10239ull, ' ',
           10239 * 100.0 / all, 10239ull, ' ', 1ull, 100.0 / 3, 10239ull, ' ', 10239ull, ' ');
  snprintf(row_large, sizeof row_large, fmt, "vexel.cc:20 (push)", 1ull, 10ull, 'k',
           10240 * 100.0 / all, 10ull, 'k', 1ull, 100.0 / 3, 10ull, 'k', 10ull, 'k');
  snprintf(row_huge, sizeof row_huge, fmt, "plain.cc:30 (f)", 1ull, 10ull, 'M',
           10485760 * 100.0 / all, 10ull, 'M', 1ull, 100.0 / 3, 10ull, 'M', 10ull, 'M');
  snprintf(total, sizeof total, "%s%64llu%c%25llu%c%16llu%c\n", "Total", 10ull, 'M',
           3ull, ' ', 10ull, 'M');
  // Rows go from the fewest bytes to the most, and the heading is repeated below them. The total
  // of 10506239 bytes is cut to 10M.
  std::string want = "\n" + rule + "\n" + head + rule + "\n" + row_small + row_large +
                     row_huge + rule + "\n" + head + rule + "\n" + total + rule + "\n\n";
  EXPECT_EQ(out, want);

  // Another origin has no rows, only the frame and zero totals.
  std::string empty = dump_of(r, MEM_ORIGIN_HASH_TABLE);
  EXPECT_NE(empty.find("Hash tables"), std::string::npos);
  EXPECT_EQ(empty.find("opts.cc"), std::string::npos);
}

}  // namespace
