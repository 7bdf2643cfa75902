// Ad-hoc locations and ranges: short spans packed into the range bits of an
// ordinary location, everything else (and any data or discriminator) in the
// set's ad-hoc table, whose index the location carries under its top bit.
#include "libvexelpre/line-map-internal.h"
#include "support/must-alloc.h"

#include <cstring>

// Turns a caret, a range, a data pointer and a discriminator into one location value, and takes
// such values apart again. linemap_combine_location tries the cheapest form first: the bare caret,
// then a range width in the low bits, then an entry in the ad-hoc array. Entries are found again
// by hash table or by the fresh list, and an entry made here is registered in just one of the two,
// so a lookup has to try both. Hash slots point into the array, so growing it means moving them,
// while the fresh list and the locations hold indexes and survive a move.
hashval_t adhoc_entry_hash(const void *p) {
  const adhoc_location_entry *e = static_cast<const adhoc_location_entry *>(p);
  return (hashval_t)(e->locus + e->start + e->finish +
                     (uint32_t)(uintptr_t)e->data + e->discriminator);
}

// Compares all five fields the hash sums, so equal entries hash alike. adhoc_find_fresh uses it
// too, for entries the hash table does not hold.
int adhoc_entry_equal(const void *pa, const void *pb) {
  const adhoc_location_entry *a = static_cast<const adhoc_location_entry *>(pa);
  const adhoc_location_entry *b = static_cast<const adhoc_location_entry *>(pb);
  return a->locus == b->locus && a->start == b->start &&
         a->finish == b->finish && a->data == b->data &&
         a->discriminator == b->discriminator;
}

// Moves one slot by the byte distance the entry array moved; the entry's contents are not read, so
// the old array may already be gone.
int adhoc_entry_rebase(void **slot, void *arg) {
  ptrdiff_t offset = *static_cast<ptrdiff_t *>(arg);
  *slot = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(*slot) + offset);
  return 1;
}

// The listed fresh entry equal to ENTRY, or null.
static adhoc_location_entry *adhoc_find_fresh(location_adhoc_table &t,
                                              const adhoc_location_entry &entry) {
  // Binary search for the first listed entry whose locus is not below the wanted one. It relies on
  // the list ascending strictly by locus, which holds because linemap_combine_location appends
  // only above highest_ordinary_locus. With loci 10, 20, 30 and a wanted 20, the search ends at
  // low = 1.
  unsigned low = 0, high = t.fresh_used;
  while (low < high) {
    unsigned mid = low + (high - low) / 2;
    if (t.data[t.fresh[mid]].locus < entry.locus)
      low = mid + 1;
    else
      high = mid;
  }
  if (low == t.fresh_used)
    return nullptr;
  // The entry found may have a higher locus, or the same locus with another range or data, so the
  // full comparison decides.
  adhoc_location_entry *e = &t.data[t.fresh[low]];
  return adhoc_entry_equal(e, &entry) ? e : nullptr;
}

static const adhoc_location_entry *adhoc_entry(const line_map_set *set,
                                               location_t loc) {
  if (!set || !IS_ADHOC_LOC(loc))
    return nullptr;
  const location_adhoc_table &t = set->location_adhoc_data_map;
  unsigned index = loc & ~ADHOC_LOCATION_BIT;
  // An index past the used entries yields null, and the accessors then fall back to their
  // defaults.
  return index < t.curr_loc ? &t.data[index] : nullptr;
}

// Not through the set's hook: the set itself frees this list.
static void resize_fresh_list(location_adhoc_table &t, unsigned allocated) {
  t.fresh = static_cast<unsigned *>(
      must_realloc_large(t.fresh, t.fresh_allocated * sizeof(unsigned),
                         allocated * sizeof(unsigned)));
  t.fresh_allocated = allocated;
}

static void resize_adhoc_data(line_map_set *set, unsigned allocated) {
  location_adhoc_table &t = set->location_adhoc_data_map;
  // Kept as an integer and read before the reallocation, after which the old pointer may no longer
  // be used.
  uintptr_t old_base = reinterpret_cast<uintptr_t>(t.data);
  bool had_entries = t.allocated != 0;
  // Every token of a big input has an entry here: under the default
  // hook the array grows in huge pages.
  size_t old_size = t.allocated * sizeof(adhoc_location_entry);
  size_t size = allocated * sizeof(adhoc_location_entry);
  t.data = static_cast<adhoc_location_entry *>(
      set->linemap_realloc_hook == must_realloc
          ? must_realloc_large(t.data, old_size, size)
          : set->linemap_realloc_hook(t.data, size));
  t.allocated = allocated;
  if (had_entries) {
    // The slots point into the old array.  The walk must not resize the
    // table (that would hash entries through the old pointers), so a slot
    // the caller holds stays valid too.
    ptrdiff_t offset =
        (ptrdiff_t)(reinterpret_cast<uintptr_t>(t.data) - old_base);
    // If the array moves from 0x1000 to 0x5000, the offset is 0x4000 and a slot holding 0x1028
    // becomes 0x5028.
    ptr_table_traverse_noresize(t.htab, adhoc_entry_rebase, &offset);
  }
}

void linemap_reserve_adhoc_locations(line_map_set *set, size_t count) {
  // Only blocks of the default hook: another hook may count what it hands
  // out.  Room that is never written costs address space, not memory.
  if (set->linemap_realloc_hook != must_realloc)
    return;
  const size_t most = (size_t)1 << 20;
  if (count > most)
    count = most;
  location_adhoc_table &t = set->location_adhoc_data_map;
  // Both arrays only grow here; a smaller count leaves them as they are.
  if (count > t.allocated)
    resize_adhoc_data(set, (unsigned)count);
  if (count > t.fresh_allocated)
    resize_fresh_list(t, (unsigned)count);
}

// Returns the same value for the same five inputs by looking for an existing entry before adding
// one. A result without the ad-hoc bit means no entry was needed.
location_t linemap_combine_location(line_map_set *set, location_t locus,
                                    location_t start, location_t finish,
                                    void *data, unsigned discriminator) {
  // Combining an already combined location keeps just its caret; its old range, data and
  // discriminator are replaced by the arguments.
  locus = strip_adhoc(set, locus);
  if (locus == 0 && !data)
    return 0;

  location_t lowest = linemap_lowest_macro_location(set);
  // Packing has room only for a width, so the range must begin at the caret, end at or after it,
  // and carry neither data nor discriminator.
  if (!data && discriminator == 0 && start == locus && finish >= start &&
      locus >= RESERVED_LOCATION_COUNT &&
      locus < LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES && locus < lowest &&
      finish < lowest) {
    // Without range bits anywhere, the map's search can be spared.
    const ordinary_line_map *map =
        set->range_bits_seen ? linemap_find_ordinary_map(set, start) : nullptr;
    unsigned range_bits = map ? map->range_bits : 0;
    // The width is counted in columns. With 5 range bits, start 1024 and finish 1056 give d = 1,
    // which is below 32, so the result is 1025. With 0 range bits only an empty width passes.
    location_t d = (finish - start) >> range_bits;
    if (d < (1U << range_bits)) {
      set->num_optimized_ranges++;
      return start | d;
    }
  }
  if (!data && discriminator == 0 && locus == start && locus == finish)
    return locus;
  if (!data && discriminator == 0)
    set->num_unoptimized_ranges++;

  location_adhoc_table &t = set->location_adhoc_data_map;
  adhoc_location_entry entry = {locus, start, finish, data, discriminator};
  // A locus above every ordinary locus entered so far cannot have an equal entry, so hashing is
  // skipped and the index goes on the fresh list. If the highest is 500, locus 520 is fresh; a
  // second entry at 520 is not and takes the lookup path.
  bool fresh = locus < lowest && locus > t.highest_ordinary_locus;
  void **slot = nullptr;
  if (!fresh) {
    if (adhoc_location_entry *e = adhoc_find_fresh(t, entry))
      return (location_t)(e - t.data) | ADHOC_LOCATION_BIT;
    // Asks for a slot to be inserted if none matches. An empty slot must be filled before the next
    // lookup, which happens once the array has had its chance to grow.
    slot = ptr_table_find_slot(t.htab, &entry, 1);
    if (*slot)
      return (location_t)(static_cast<adhoc_location_entry *>(*slot) - t.data) |
             ADHOC_LOCATION_BIT;
  } else {
    if (t.fresh_used >= t.fresh_allocated)
      resize_fresh_list(t, t.fresh_allocated ? t.fresh_allocated * 2 : 128);
    // Records the index the entry will get below; curr_loc must not change in between.
    t.fresh[t.fresh_used++] = t.curr_loc;
    t.highest_ordinary_locus = locus;
  }
  if (t.curr_loc >= t.allocated)
    resize_adhoc_data(set, t.allocated ? t.allocated * 2 : 128);
  unsigned index = t.curr_loc++;
  t.data[index] = entry;
  if (slot)
    *slot = &t.data[index];
  return index | ADHOC_LOCATION_BIT;
}

// Undoes both encodings: an ad-hoc entry gives its stored ends, a packed location its low bits.
// Anything else comes back as a range of one point.
source_span linemap_location_range(const line_map_set *set, location_t loc) {
  if (const adhoc_location_entry *e = adhoc_entry(set, loc)) {
    source_span span = {e->start, e->finish};
    return span;
  }
  source_span span = {loc, loc};
  if (set && loc >= RESERVED_LOCATION_COUNT &&
      loc < linemap_lowest_macro_location(set) &&
      loc <= LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES) {
    const ordinary_line_map *map = linemap_find_ordinary_map(set, loc);
    if (map) {
      unsigned range_bits = map->range_bits;
      location_t d = loc & ((1U << range_bits) - 1);
      span.start = loc - d;
      // With 5 range bits, 1025 gives d = 1, so start is 1024 and finish 1024 + 32 = 1056.
      span.finish = loc - d + (d << range_bits);
    }
  }
  return span;
}

// Pure means that no range is packed in and no ad-hoc entry is referred to. Macro locations and
// those without a map count as pure.
bool linemap_is_pure_location(const line_map_set *set, location_t loc) {
  if (IS_ADHOC_LOC(loc))
    return false;
  const line_map *map = linemap_find_map(set, loc);
  if (!map || linemap_is_macro_map(map))
    return true;
  const ordinary_line_map *ord = static_cast<const ordinary_line_map *>(map);
  return (loc & ((1U << ord->range_bits) - 1)) == 0;
}

location_t linemap_pure_location(const line_map_set *set, location_t loc) {
  // The locus inside an entry may itself have a range packed in, so the masking below is still
  // needed after this.
  loc = strip_adhoc(set, loc);
  if (!set || loc < RESERVED_LOCATION_COUNT ||
      loc >= linemap_lowest_macro_location(set))
    return loc;
  const ordinary_line_map *map = linemap_find_ordinary_map(set, loc);
  if (!map)
    return loc;
  return loc & ~((1U << map->range_bits) - 1);
}

location_t linemap_adhoc_locus(const line_map_set *set, location_t loc) {
  const adhoc_location_entry *e = adhoc_entry(set, loc);
  return e ? e->locus : loc;
}

void *linemap_adhoc_data(const line_map_set *set, location_t loc) {
  const adhoc_location_entry *e = adhoc_entry(set, loc);
  return e ? e->data : nullptr;
}

unsigned linemap_adhoc_discriminator(const line_map_set *set, location_t loc) {
  const adhoc_location_entry *e = adhoc_entry(set, loc);
  return e ? e->discriminator : 0;
}

unsigned linemap_location_discriminator(const line_map_set *set,
                                        location_t loc) {
  return linemap_adhoc_discriminator(set, loc);
}

// Needed when entry addresses or data pointers have changed behind the table's back: slots hold
// the former and hashes depend on the latter. Indexes stay as they are, so locations already
// handed out keep their meaning.
void linemap_rebuild_adhoc_table(line_map_set *set) {
  location_adhoc_table &t = set->location_adhoc_data_map;
  if (t.htab)
    ptr_table_delete(t.htab);
  t.htab = ptr_table_create(100, adhoc_entry_hash, adhoc_entry_equal, nullptr);
  // Every entry goes into the table; only later fresh ones are listed.
  t.fresh_used = 0;
  for (unsigned i = 0; i < t.curr_loc; ++i) {
    void **slot = ptr_table_find_slot(t.htab, &t.data[i], 1);
    *slot = &t.data[i];
    // The mark is only raised, so loci already entered are not taken for fresh and are looked up
    // in the rebuilt table.
    if (t.data[i].locus < linemap_lowest_macro_location(set) &&
        t.data[i].locus > t.highest_ordinary_locus)
      t.highest_ordinary_locus = t.data[i].locus;
  }
}
