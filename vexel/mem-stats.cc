// Memory-usage registry of the driver's containers.
#include "vexel/mem-stats.h"

#include "support/merge-sort.h"
#include "support/must-alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Keeps usage counters for container memory, grouped by the source location that created the
// container, and prints them as tables. record_overhead finds or makes the counters of a location
// and ties the object to them; release_overhead goes from the object back to the same counters, so
// an object must be recorded before it is released. The dump copies out one origin's entries,
// sorts them and prints each with its share of the totals. The location table owns the keys and
// counters, while the object table only borrows the counters.
const char *const mem_origin_names[MEM_ORIGIN_COUNT] = {
    "Hash tables", "Hash maps", "Hash sets", "Heap vectors",
    "Bitmaps",     "GGC memory", "Allocation pool"};

mem_usage_registry vec_mem_usage_registry;

// The function-local static is built on the first call, so callers don't depend on the
// construction order of global objects.
mem_usage_registry &hash_table_mem_usage_registry() {
  static mem_usage_registry registry;
  return registry;
}

void dump_container_statistics() {}

// Hashes the pointer values of the file and function strings, not their characters, as equal()
// compares pointers too. The origin is left out, so entries that differ only in origin share a
// hash and equal() tells them apart.
hashval_t mem_location_hash::hash(compare_type l) {
  uintptr_t words[3] = {reinterpret_cast<uintptr_t>(l->file),
                        reinterpret_cast<uintptr_t>(l->function),
                        static_cast<uintptr_t>(l->line)};
  return iterative_hash_bytes(words, sizeof words, 0);
}

bool mem_location_hash::equal(const mem_location *a, compare_type b) {
  return a->file == b->file && a->function == b->function && a->line == b->line &&
         a->origin == b->origin;
}

mem_usage_registry::mem_usage_registry() : locations(13), objects(13), pairs(13) {}

mem_usage_registry::~mem_usage_registry() {
  // Frees the key copies and counters that record_overhead allocated. Object entries point to the
  // same counters, so freeing through them as well would free twice.
  locations.traverse([](mem_location_entry &e) {
    free(const_cast<mem_location *>(e.key));
    free(e.usage);
    return true;
  });
}

void record_overhead(mem_usage_registry &registry, const void *object,
                     size_t count, size_t element_size, mem_origin origin,
                     const char *file, int line, const char *function) {
  mem_location where = {file, function, line, origin};
  mem_location_entry *loc = registry.locations.find_slot(&where, HASH_INSERT);
  // A fresh slot has a null key. The lookup used the address of a local, so the entry gets a heap
  // copy that outlives the call, and calloc starts its counters at zero.
  if (!loc->key) {
    mem_location *kept = static_cast<mem_location *>(must_malloc(sizeof where));
    *kept = where;
    loc->key = kept;
    loc->usage = static_cast<mem_usage *>(must_calloc(1, sizeof(mem_usage)));
  }
  mem_usage *u = loc->usage;
  mem_object_entry *obj = registry.objects.find_slot(object, HASH_INSERT);
  obj->key = object;
  obj->usage = u;
  size_t bytes = count * element_size;
  obj->size += bytes;
  u->allocated += static_cast<uint32_t>(bytes);
  u->times += 1;
  if (u->allocated > u->peak)
    u->peak = u->allocated;
  u->element_size = static_cast<uint32_t>(element_size);
  u->items += static_cast<uint32_t>(count);
  if (u->items > u->peak_items)
    u->peak_items = u->items;
}

void release_overhead(mem_usage_registry &registry, const void *object,
                      size_t size, size_t items, bool remove) {
  mem_object_entry *obj = registry.objects.find(object);
  // An unknown object, or a release larger than what its location still holds, ends in the check;
  // the unsigned subtraction below would otherwise wrap.
  if (!obj || obj->usage->allocated < size)
    internal_check_failed("vexel/mem-stats", 153, "release_overhead");
  mem_usage *u = obj->usage;
  u->allocated -= static_cast<uint32_t>(size);
  if (remove)
    registry.objects.remove_elt(object);
  u->items -= static_cast<uint32_t>(items);
}

namespace {

struct scaled {
  unsigned long long value;
  char unit;
};

// Changes unit only from ten units up, so that two digits or more remain: 10239 prints as it is,
// 10240 as 10k and 10485760 as 10M. The division truncates.
scaled scale(unsigned long long v) {
  if (v < 10240)
    return {v, ' '};
  if (v < 10485760)
    return {v / 1024, 'k'};
  return {v / 1048576, 'M'};
}

void rule() {
  for (int i = 0; i < 140; ++i)
    fputc('-', stderr);
  fputc('\n', stderr);
}

void header(const char *name) {
  rule();
  fprintf(stderr, "%-48s %10s%11s%16s%10s%17s%11s\n", name, "sizeof(T)", "Leak",
          "Peak", "Times", "Leak items", "Peak items");
  rule();
}

int larger_first(const void *a, const void *b) {
  const mem_usage *x = static_cast<const mem_location_entry *>(a)->usage;
  const mem_usage *y = static_cast<const mem_location_entry *>(b)->usage;
  if (x->allocated != y->allocated)
    return x->allocated > y->allocated ? -1 : 1;
  if (x->peak != y->peak)
    return x->peak > y->peak ? -1 : 1;
  if (x->times != y->times)
    return x->times > y->times ? -1 : 1;
  return 0;
}

double percent(unsigned long long part, unsigned long long total) {
  return total ? part * 100.0 / total : 0.0;
}

}  // namespace

void mem_usage_registry_dump(mem_usage_registry &registry, mem_origin origin) {
  fputc('\n', stderr);
  std::vector<mem_location_entry> rows;
  unsigned long long total_allocated = 0, total_times = 0, total_items = 0;
  registry.locations.traverse([&](mem_location_entry &e) {
    if (e.key->origin == origin) {
      rows.push_back(e);
      total_allocated += e.usage->allocated;
      total_times += e.usage->times;
      total_items += e.usage->items;
    }
    return true;
  });
  if (!rows.empty())
    merge_qsort(rows.data(), rows.size(), sizeof rows[0], larger_first);

  const char *name = mem_origin_names[origin];
  header(name);
  // The rows are sorted largest first and walked backwards, so the largest prints last, next to
  // the totals. Decrementing inside the test lets the unsigned index stop at zero.
  for (size_t i = rows.size(); i-- > 0;) {
    const mem_location *l = rows[i].key;
    const mem_usage *u = rows[i].usage;
    const char *file = l->file;
    // Cuts the path after its last "vexel/": "a/vexel/b/vexel/c.cc" prints as "c.cc", and a path
    // without it stays whole.
    for (const char *p = strstr(file, "vexel/"); p; p = strstr(p + 1, "vexel/"))
      file = p + strlen("vexel/");
    char *where = must_asprintf("%s:%i (%s)", file, l->line, l->function);
    scaled a = scale(u->allocated), p = scale(u->peak), it = scale(u->items),
           pi = scale(u->peak_items);
    fprintf(stderr,
            "%-48s %10llu%10llu%c:%4.1f%%%9llu%c%10llu:%4.1f%%%10llu%c%10llu%c\n",
            where, static_cast<unsigned long long>(u->element_size), a.value,
            a.unit, percent(u->allocated, total_allocated), p.value, p.unit,
            static_cast<unsigned long long>(u->times), percent(u->times, total_times),
            it.value, it.unit, pi.value, pi.unit);
    free(where);
  }
  header(name);
  scaled ta = scale(total_allocated), tt = scale(total_times), ti = scale(total_items);
  // The 5 letters and the width of 64 end at column 69, where the Leak digits of a row end (48 + 1
  // + 10 + 10).
  fprintf(stderr, "%s%64llu%c%25llu%c%16llu%c\n", "Total", ta.value, ta.unit,
          tt.value, tt.unit, ti.value, ti.unit);
  rule();
  fputc('\n', stderr);
}
