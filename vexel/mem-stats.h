// Memory-usage registry: per source location, how much the containers
// created there allocated, how often, and at most.  The containers can
// report into it; the dump prints one origin's table on standard error.
#pragma once

#include "vexel/hash-table.h"

#include <cstddef>
#include <cstdint>

enum mem_origin {
  MEM_ORIGIN_HASH_TABLE,
  MEM_ORIGIN_HASH_MAP,
  MEM_ORIGIN_HASH_SET,
  MEM_ORIGIN_VEC,
  MEM_ORIGIN_BITMAP,
  MEM_ORIGIN_GGC,
  MEM_ORIGIN_ALLOC_POOL,
  MEM_ORIGIN_COUNT
};

extern const char *const mem_origin_names[MEM_ORIGIN_COUNT];

// Where a container was created.
struct mem_location {
  const char *file;
  const char *function;
  int line;
  mem_origin origin;
};

// Counters of one location (vectors use all of them, hash tables the first
// four).
struct mem_usage {
  uint32_t allocated;
  uint32_t times;
  uint32_t peak;
  uint32_t freed;
  uint32_t items;
  uint32_t peak_items;
  uint32_t element_size;
};

struct mem_location_hash {
  typedef const mem_location *compare_type;
  static hashval_t hash(compare_type l);
  static bool equal(const mem_location *a, compare_type b);
};

struct mem_location_entry {
  const mem_location *key;
  mem_usage *usage;
};

struct mem_object_entry {
  const void *key;
  mem_usage *usage;
  size_t size;
};

// An entry of the registry's third table: a key word and two words.
struct mem_pair_entry {
  const void *key;
  mem_usage *usage;
  size_t size;
};

class mem_usage_registry {
public:
  mem_usage_registry();
  ~mem_usage_registry();
  mem_usage_registry(const mem_usage_registry &) = delete;
  mem_usage_registry &operator=(const mem_usage_registry &) = delete;

  hash_table<record_hash_descriptor<mem_location_entry, mem_location_hash>> locations;
  hash_table<record_hash_descriptor<mem_object_entry, pointer_hash_descriptor<const void>>>
      objects;
  // The third table, of the same entry shape as the object table; the
  // registry keeps it ready, and nothing in the program records into it.
  hash_table<record_hash_descriptor<mem_pair_entry, pointer_hash_descriptor<const void>>>
      pairs;
};

// Adds COUNT elements of ELEMENT_SIZE bytes for OBJECT to the usage of the
// location that created it (by default the caller's own location).
void record_overhead(mem_usage_registry &registry, const void *object,
                     size_t count, size_t element_size,
                     mem_origin origin = MEM_ORIGIN_VEC,
                     const char *file = __builtin_FILE(),
                     int line = __builtin_LINE(),
                     const char *function = __builtin_FUNCTION());

// Subtracts SIZE bytes and ITEMS elements from OBJECT's usage; with REMOVE
// the registry forgets the object.
void release_overhead(mem_usage_registry &registry, const void *object,
                      size_t size, size_t items, bool remove);

// Prints ORIGIN's table on standard error.
void mem_usage_registry_dump(mem_usage_registry &registry, mem_origin origin);

// The registries of vectors (static) and hash tables (built on first use).
extern mem_usage_registry vec_mem_usage_registry;
mem_usage_registry &hash_table_mem_usage_registry();

// Statistics entry of the containers; nothing records, so it prints nothing.
void dump_container_statistics();
