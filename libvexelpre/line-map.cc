// The line-map set: adding ordinary and macro maps and lines, finding the
// map of a location and following macro expansions back to their spelling,
// definition or expansion points.
#include "libvexelpre/line-map.h"

#include "libvexelpre/diagnostic-services.h"
#include "libvexelpre/line-map-internal.h"
#include "support/hashtab.h"
#include "support/must-alloc.h"
#include "support/paths.h"

#include <cstring>

// Hands out location numbers from two ends of one range: ordinary maps count upwards from the
// reserved values, macro maps downwards from the top. Their arrays are therefore sorted in
// opposite directions, which both binary searches depend on. A set is initialised, an ordinary map
// is added, linemap_start_line picks its bit layout, and columns then add to the line's location.
// Resolving goes the other way, from a macro token through its map to another location until an
// ordinary map is reached. Adding a map can move its array, so map pointers kept across that call
// may dangle.
line_map_set *line_table = nullptr;

// Releases the hash table and the fresh list, neither of which is allocated through
// linemap_realloc_hook. Blocks obtained through the hook are left to its owner.
line_map_set::~line_map_set() {
  if (location_adhoc_data_map.htab)
    ptr_table_delete(location_adhoc_data_map.htab);
  free(location_adhoc_data_map.fresh);
}

// Overwrites the fields without releasing earlier arrays, so it is meant for a set that holds
// none.
void line_map_set_init(line_map_set *set, location_t builtin_location) {
  set->info_ordinary = line_map_ordinary_info();
  set->info_macro = line_map_macro_info();
  set->depth = 0;
  set->trace_includes = false;
  set->seen_line_directive = false;
  // One below the first usable value, since linemap_add_ordinary_map starts at highest_location +
  // 1.
  set->highest_location = RESERVED_LOCATION_COUNT - 1;
  set->highest_line = RESERVED_LOCATION_COUNT - 1;
  set->max_column_hint = 0;
  // Another allocator has to be installed after this call and before the first map is added,
  // because the hook also regrows the blocks it handed out.
  set->linemap_realloc_hook = must_realloc;
  set->linemap_size_hook = nullptr;
  set->location_adhoc_data_map = location_adhoc_table();
  set->location_adhoc_data_map.htab =
      ptr_table_create(100, adhoc_entry_hash, adhoc_entry_equal, nullptr);
  set->builtin_location = builtin_location;
  set->default_range_bits = 0;
  set->range_bits_seen = 0;
  set->num_optimized_ranges = 0;
  set->num_unoptimized_ranges = 0;
}

unsigned linemap_source_line(const ordinary_line_map *map, location_t loc) {
  return ((loc - map->start_location) >> map->column_and_range_bits) +
         map->to_line;
}

// Keeps the part below the line and drops the range bits. With 7 column and 5 range bits, offset
// 12608 leaves 320, and 320 >> 5 gives column 10.
unsigned linemap_source_column(const ordinary_line_map *map, location_t loc) {
  return ((loc - map->start_location) &
          ((1U << map->column_and_range_bits) - 1)) >>
         map->range_bits;
}

static ordinary_line_map *last_ordinary_map(line_map_set *set) {
  line_map_ordinary_info &info = set->info_ordinary;
  return info.used ? &info.maps[info.used - 1] : nullptr;
}

// Map slots.

line_map *linemap_new_map_slots(line_map_set *set, bool macro_p,
                                unsigned count) {
  // Returns the first of COUNT adjacent zeroed slots and counts them as used at once, so searches
  // see them before the caller has filled them in.
  size_t element = macro_p ? sizeof(macro_line_map) : sizeof(ordinary_line_map);
  // References, so the assignments below update the set itself.
  unsigned &allocated =
      macro_p ? set->info_macro.allocated : set->info_ordinary.allocated;
  unsigned &used = macro_p ? set->info_macro.used : set->info_ordinary.used;
  void *array = macro_p ? static_cast<void *>(set->info_macro.maps)
                        : static_cast<void *>(set->info_ordinary.maps);
  // Written as a subtraction because used + count could wrap; used never exceeds allocated.
  if (count > allocated - used) {
    size_t base = allocated ? allocated : 128;
    size_t need = (size_t)used + count;
    // Doubles whichever is larger, the present size or the need. The first single map gets room
    // for 2 * 128 = 256.
    size_t wanted = 2 * (base > need ? base : need);
    size_t bytes = wanted * element;
    if (set->linemap_size_hook)
      bytes = set->linemap_size_hook(bytes);
    // The size hook may round the byte count up, so the capacity is worked out again from its
    // answer, and then raised if it fell short of the need.
    size_t new_allocated = bytes / element;
    if (new_allocated < need)
      new_allocated = need;
    array = set->linemap_realloc_hook(array, new_allocated * element);
    // Clears everything past the used part, which is why later calls that do not grow still return
    // zeroed slots.
    memset(static_cast<char *>(array) + used * element, 0,
           (new_allocated - used) * element);
    allocated = new_allocated;
    if (macro_p)
      set->info_macro.maps = static_cast<macro_line_map *>(array);
    else
      set->info_ordinary.maps = static_cast<ordinary_line_map *>(array);
  }
  line_map *first = reinterpret_cast<line_map *>(static_cast<char *>(array) +
                                                 used * element);
  used += count;
  return first;
}

// Adding maps.

static void trace_include(const line_map_set *set,
                          const ordinary_line_map *map) {
  // The depth already includes the file being entered: at depth 1 no dot is printed, at depth 3
  // two are.
  for (unsigned i = 1; i < set->depth; ++i)
    putc('.', stderr);
  fprintf(stderr, " %s\n", map->to_file);
}

// Opens a map just above the highest location handed out. The result is null only when the main
// file is left, so callers passing another reason need not expect it.
const ordinary_line_map *linemap_add_ordinary_map(line_map_set *set,
                                                  line_map_reason reason,
                                                  unsigned sysp,
                                                  const char *to_file,
                                                  uint32_t to_line) {
  location_t start = set->highest_location + 1;
  if (start < LINE_MAP_MAX_LOCATION_WITH_COLS) {
    // Rounds up so that the range bits of the first location are zero. With 5 default range bits
    // the mask is 31, and 1001 becomes 1032 & ~31 = 1024.
    location_t mask = (1U << set->default_range_bits) - 1;
    start = (start + mask) & ~mask;
  }

  // Kept as an index because linemap_new_map_slots may move the array; the pointer is formed
  // afterwards.
  unsigned previous_index = set->info_ordinary.used;  // one past the last
  if (reason == LC_LEAVE && !to_file &&
      (previous_index == 0 ||
       set->info_ordinary.maps[previous_index - 1].included_from == 0)) {
    // Leaving the main file.
    set->depth--;
    return nullptr;
  }
  if (start >= LINE_MAP_MAX_LOCATION)
    start = 0;

  ordinary_line_map *map = static_cast<ordinary_line_map *>(
      linemap_new_map_slots(set, false, 1));
  // Must be set before the includer lookup below: the new slot already counts as used, and the
  // search reads its start.
  map->start_location = start;
  map->reason = reason;

  // An empty name stands for standard input, except for a verbatim rename, which keeps it empty.
  if (to_file && *to_file == '\0' && reason != LC_RENAME_VERBATIM)
    to_file = "<stdin>";
  // From here on it is handled as a plain rename, while map->reason keeps the verbatim value
  // stored above.
  if (reason == LC_RENAME_VERBATIM)
    reason = LC_RENAME;

  const ordinary_line_map *previous =
      previous_index ? &set->info_ordinary.maps[previous_index - 1] : nullptr;
  const ordinary_line_map *from = nullptr;
  if (reason == LC_LEAVE && previous) {
    // The file being returned to is the one that included the previous map's file. A missing name,
    // line and system flag are taken from there.
    from = linemap_includer_map(set, previous);
    if (!to_file && from) {
      to_file = from->to_file;
      // from[1] is the map that followed the includer's, so its start, read with the includer's
      // layout, tells which line the includer had reached.
      to_line = linemap_source_line(from, from[1].start_location);
      sysp = from->sysp;
    }
  }

  map->sysp = sysp;
  map->to_file = to_file;
  map->to_line = to_line;
  set->info_ordinary.cache = set->info_ordinary.used - 1;
  // No columns or ranges until linemap_start_line chooses a layout; each location is a line of its
  // own meanwhile.
  map->column_and_range_bits = 0;
  map->range_bits = 0;
  set->highest_location = start;
  set->highest_line = start;
  set->max_column_hint = 0;

  if (reason == LC_ENTER) {
    if (set->depth == 0 || !previous) {
      map->included_from = 0;
    } else {
      // Clears column and range bits, so the includer is recorded as the start of the line holding
      // the last location before this map. With previous start 4096, 12 bits and start - 1 =
      // 16704, the offset 12608 becomes 12288 and the result 16384.
      location_t mask = (1U << previous->column_and_range_bits) - 1;
      map->included_from = previous->start_location +
                           ((start - 1 - previous->start_location) & ~mask);
    }
    set->depth++;
    if (set->trace_includes)
      trace_include(set, map);
  } else if (reason == LC_RENAME) {
    map->included_from = previous ? previous->included_from : 0;
  } else if (reason == LC_LEAVE) {
    set->depth--;
    // Back in the includer's file, the map has the same includer as that file had.
    map->included_from = from ? from->included_from : 0;
  }
  return map;
}

location_t linemap_start_line(line_map_set *set, uint32_t to_line,
                              unsigned max_column_hint) {
  // Works on the last map only. Returns the location of column 0 of TO_LINE, or 0 without a map or
  // once the locations run out.
  ordinary_line_map *map = last_ordinary_map(set);
  if (!map)
    return 0;
  location_t highest = set->highest_location;
  unsigned bits = map->column_and_range_bits;
  unsigned range_bits = map->range_bits;
  unsigned column_bits = bits - range_bits;
  uint32_t last_line = linemap_source_line(map, set->highest_line);
  // The unsigned difference read as signed turns negative when the line number goes back.
  int line_delta = (int)(to_line - last_line);
  location_t r;

  // A new layout is due when lines go back, when a jump would waste many locations, when the hint
  // does not fit or is far below the width, or when a location limit is passed. With 12 bits, a
  // jump of 84 lines counts 1008 and qualifies, one of 83 counts 996 and does not.
  bool new_layout =
      line_delta < 0 ||
      (line_delta > 10 && (unsigned long long)line_delta * bits > 1000) ||
      max_column_hint >= (1ULL << column_bits) ||
      (max_column_hint <= 80 && column_bits >= 10) ||
      (highest > LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES && range_bits > 0) ||
      (highest > LINE_MAP_MAX_LOCATION_WITH_COLS &&
       (set->max_column_hint || highest >= LINE_MAP_MAX_LOCATION));
  if (new_layout) {
    unsigned new_bits, new_range_bits;
    if (max_column_hint > LINE_MAP_MAX_COLUMN_NUMBER ||
        highest > LINE_MAP_MAX_LOCATION_WITH_COLS) {
      // Columns are given up from here on.
      max_column_hint = 1;
      new_bits = 0;
      new_range_bits = 0;
      if (highest >= LINE_MAP_MAX_LOCATION)
        goto overflowed;
    } else {
      // At least 7 column bits. A hint of 200 needs 8, since 128 is too small and 256 is enough;
      // with 5 range bits new_bits is then 13.
      unsigned cbits = 7;
      while (max_column_hint >= (1U << cbits))
        cbits++;
      // The stored hint becomes the real capacity, so later columns below it need no new layout.
      max_column_hint = 1U << cbits;
      new_range_bits = highest <= LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES
                           ? set->default_range_bits
                           : 0;
      new_bits = cbits + new_range_bits;
    }
    // The map may be changed in place only while everything handed out from it lies on its first
    // line and still reads the same. Otherwise earlier locations would decode to other lines or
    // columns, and a rename map is added instead. The shift test catches line offsets that would
    // not fit in 32 bits.
    bool add_map =
        line_delta < 0 || last_line != map->to_line ||
        linemap_source_column(map, highest) >=
            (1ULL << (new_bits - new_range_bits)) ||
        (new_bits > 0 && new_bits < 32 &&
         ((to_line - map->to_line) >> (32 - new_bits)) != 0) ||
        new_range_bits < range_bits;
    if (add_map) {
      unsigned sysp = map->sysp;
      const char *file = map->to_file;
      map = const_cast<ordinary_line_map *>(
          linemap_add_ordinary_map(set, LC_RENAME, sysp, file, to_line));
    }
    map->column_and_range_bits = new_bits;
    map->range_bits = new_range_bits;
    // Once set it stays set, and linemap_combine_location then has to look up the map before
    // packing a range.
    set->range_bits_seen |= new_range_bits;
    r = map->start_location + ((to_line - map->to_line) << new_bits);
  } else {
    // The layout is unchanged, so the capacity recorded with it stays in force, not the caller's
    // smaller hint.
    max_column_hint = set->max_column_hint;
    // highest_line is column 0 of the last line started; two lines on at 12 bits adds 8192.
    r = set->highest_line + ((location_t)line_delta << bits);
  }

  if (r >= LINE_MAP_MAX_LOCATION) {
  overflowed:
    set->highest_location = LINE_MAP_MAX_LOCATION - 1;
    set->highest_line = LINE_MAP_MAX_LOCATION - 1;
    set->max_column_hint = 1;
    return 0;
  }
  set->highest_line = r;
  // Starting the same line again gives a value below columns already handed out, so the mark is
  // only raised.
  if (r > set->highest_location)
    set->highest_location = r;
  set->max_column_hint = max_column_hint;
  return r;
}

location_t linemap_column_location_beyond_hint(line_map_set *set,
                                               unsigned column) {
  // Widens the current line's layout if COLUMN does not fit. Where columns are no longer
  // available, the result is the start of the line.
  location_t r = set->highest_line;
  if (column >= set->max_column_hint) {
    if (r > LINE_MAP_MAX_LOCATION_WITH_COLS ||
        column > LINE_MAP_MAX_COLUMN_NUMBER)
      return r;
    const ordinary_line_map *map = last_ordinary_map(set);
    if (!map)
      return r;
    // Asks for 50 columns more than needed, so that a long line does not force a new layout at
    // every token. Column 200 asks for 250 and gets 256.
    r = linemap_start_line(set, linemap_source_line(map, r), column + 50);
    // Fetched again, since linemap_start_line may have added a map and moved the array.
    map = last_ordinary_map(set);
    if (map->column_and_range_bits == 0)
      return r;
    r = set->highest_line;
  }
  const ordinary_line_map *map = last_ordinary_map(set);
  if (!map)
    return r;
  // Columns are spaced 1 << range_bits apart: with 5 range bits, column 10 adds 320.
  r = r + (column << map->range_bits);
  if (r >= set->highest_location)
    set->highest_location = r;
  return r;
}

// The location of LINE and COLUMN in MAP, capped below the macro locations.
static location_t line_column_in_map(const line_map_set *set,
                                     const ordinary_line_map *map,
                                     uint32_t line, unsigned column) {
  unsigned bits = map->column_and_range_bits;
  location_t r = map->start_location + ((line - map->to_line) << bits);
  // Past this limit a location stands for a whole line, so the column is dropped.
  if (r <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    r += ((column & ((1U << bits) - 1)) << map->range_bits);
  location_t upper = linemap_lowest_macro_location(set);
  if (r >= upper)
    r = upper - 1;
  return r;
}

location_t linemap_line_column_location(line_map_set *set,
                                        const ordinary_line_map *map,
                                        uint32_t line, unsigned column) {
  location_t r = line_column_in_map(set, map, line, column);
  // Marks the location as handed out, so that the next map starts above it.
  if (r > set->highest_location)
    set->highest_location = r;
  return r;
}

location_t linemap_offset_location(line_map_set *set, location_t loc,
                                   unsigned column_offset) {
  // Gives back the unwrapped location unshifted whenever the shifted one cannot be represented, so
  // the caller gets a usable position either way. Macro locations are not shifted.
  loc = strip_adhoc(set, loc);
  if (!set || linemap_from_macro_expansion(set, loc) || column_offset == 0 ||
      loc < RESERVED_LOCATION_COUNT)
    return loc;
  const ordinary_line_map *map = nullptr;
  loc = linemap_resolve_location(set, loc, LRK_SPELLING_LOCATION, &map);
  if (!map)
    return loc;
  // For a location within the map, this holds only if the addition wrapped around.
  if (map->start_location >= loc + (column_offset << map->range_bits))
    return loc;

  unsigned line = linemap_source_line(map, loc);
  unsigned column = linemap_source_column(map, loc);
  const ordinary_line_map *last = last_ordinary_map(set);
  // The shifted location may fall into a later map, as linemap_start_line can continue a line in a
  // rename map with a wider layout. The walk goes on only through renames of the same file that
  // start at or before this line.
  while (map != last) {
    const ordinary_line_map *next = map + 1;
    if (loc + (column_offset << map->range_bits) < next->start_location)
      break;
    if (next->reason != LC_RENAME || next->to_line > line || !next->to_file ||
        !map->to_file || strcmp(next->to_file, map->to_file) != 0)
      return loc;
    map = next;
  }
  column += column_offset;
  unsigned column_bits = map->column_and_range_bits - map->range_bits;
  // The column must fit the layout of the map reached, or it would spill into the line number.
  if (column >= (1ULL << column_bits))
    return loc;
  location_t r = line_column_in_map(set, map, line, column);
  // Only a location already handed out, and still belonging to that map, is returned.
  if (r > set->highest_location || linemap_find_ordinary_map(set, r) != map)
    return loc;
  return r;
}

// Reserves NUM_TOKENS locations directly below the lowest macro location, one for each token.
// Returns null when they would reach down into the ordinary range; the caller fills in the tokens
// with linemap_note_macro_token.
const macro_line_map *linemap_add_macro_map(line_map_set *set,
                                            identifier_node *macro,
                                            location_t expansion,
                                            unsigned num_tokens) {
  location_t lowest = linemap_lowest_macro_location(set);
  // Compared before subtracting, so a huge token count cannot wrap around.
  if (num_tokens > lowest - LINE_MAP_MAX_LOCATION)
    return nullptr;
  location_t start = lowest - num_tokens;
  if (start < LINE_MAP_MAX_LOCATION)
    return nullptr;
  macro_line_map *map =
      static_cast<macro_line_map *>(linemap_new_map_slots(set, true, 1));
  map->start_location = start;
  map->macro = macro;
  map->n_tokens = num_tokens;
  size_t bytes = 2 * (size_t)num_tokens * sizeof(location_t);
  map->macro_locations =
      static_cast<location_t *>(set->linemap_realloc_hook(nullptr, bytes));
  // Tokens not yet noted read as location 0.
  memset(map->macro_locations, 0, bytes);
  map->expansion = expansion;
  set->info_macro.cache = set->info_macro.used - 1;
  return map;
}

// TOKEN_INDEX must be below the map's token count and is not checked. Token 2 fills elements 4 and
// 5 and is known from then on as start + 2.
location_t linemap_note_macro_token(const macro_line_map *map,
                                    unsigned token_index, location_t x_loc,
                                    location_t y_loc) {
  map->macro_locations[2 * token_index] = x_loc;
  map->macro_locations[2 * token_index + 1] = y_loc;
  return map->start_location + token_index;
}

location_t linemap_add_module_map(line_map_set *set, location_t from,
                                  const char *name) {
  // A module map goes through none of the enter, rename or leave branches, so the include depth is
  // untouched and the includer has to be set here.
  ordinary_line_map *map = const_cast<ordinary_line_map *>(
      linemap_add_ordinary_map(set, LC_MODULE, 0, name, 0));
  map->included_from = from;
  return linemap_start_line(set, 0, 0);
}

void linemap_set_includer(line_map_set *set, location_t loc,
                          location_t includer) {
  ordinary_line_map *map =
      const_cast<ordinary_line_map *>(linemap_find_ordinary_map(set, loc));
  if (map)
    map->included_from = includer;
}

// Continues the file of the map before INDEX in a new map at the end, from the line that map had
// reached. Returns 0 if INDEX has no predecessor or does not exist.
location_t linemap_reopen_map(line_map_set *set, unsigned index) {
  if (index == 0 || index >= set->info_ordinary.used)
    return 0;
  const ordinary_line_map *previous = &set->info_ordinary.maps[index - 1];
  location_t next_start = set->info_ordinary.maps[index].start_location;
  uint32_t line = linemap_source_line(previous, next_start - 1);
  unsigned sysp = previous->sysp;
  const char *file = previous->to_file;
  // Copied before the call below, which may move the array and leave previous dangling.
  location_t included_from = previous->included_from;
  ordinary_line_map *map = const_cast<ordinary_line_map *>(
      linemap_add_ordinary_map(set, LC_RENAME_VERBATIM, sysp, file, line));
  if (!map)
    return 0;
  // A rename inherits the includer of the last map, which may belong to another file, so the
  // reopened file's own one is put back.
  map->included_from = included_from;
  return map->start_location;
}

// Finding maps.

const ordinary_line_map *linemap_find_ordinary_map(const line_map_set *set,
                                                   location_t loc) {
  // Tries the map found last, then does a binary search on the side of it where the location lies.
  // When several maps share a start, the last of them wins; a location below the first map yields
  // the first map.
  loc = strip_adhoc(set, loc);
  if (!set || loc < RESERVED_LOCATION_COUNT)
    return nullptr;
  const line_map_ordinary_info &info = set->info_ordinary;
  if (info.used == 0)
    return nullptr;
  // A remembered index beyond the used maps is replaced by 0.
  unsigned cache = info.cache < info.used ? info.cache : 0;
  const ordinary_line_map *maps = info.maps;
  if (loc >= maps[cache].start_location &&
      (cache + 1 == info.used || loc < maps[cache + 1].start_location))
    return &maps[cache];
  unsigned lo, hi;
  if (loc >= maps[cache].start_location) {
    lo = cache;
    hi = info.used;
  } else {
    lo = 0;
    hi = cache;
  }
  // The last map in [lo, hi) that starts at or below LOC.
  while (hi - lo > 1) {
    unsigned mid = lo + (hi - lo) / 2;
    if (maps[mid].start_location <= loc)
      lo = mid;
    else
      hi = mid;
  }
  // The cache is written even through a const set, so lookups are not free of side effects.
  info.cache = lo;
  return &maps[lo];
}

unsigned linemap_find_macro_map(const line_map_set *set, location_t loc) {
  // Returns an index, not a pointer. The set must have at least one macro map, so callers first
  // test the location against the lowest macro location.
  loc = strip_adhoc(set, loc);
  const line_map_macro_info &info = set->info_macro;
  const macro_line_map *maps = info.maps;
  unsigned cache = info.cache < info.used ? info.cache : 0;
  if (loc >= maps[cache].start_location &&
      loc - maps[cache].start_location < maps[cache].n_tokens)
    return cache;
  unsigned lo, hi;
  // Starts descend in this array, so a higher location belongs to an earlier index. With starts
  // 900, 800, 700, location 750 and cache 0, the search runs over [0, 3) and ends at 2.
  if (loc > maps[cache].start_location) {
    lo = 0;
    hi = cache;
  } else {
    lo = cache;
    hi = info.used;
  }
  // The first map in [lo, hi) that starts at or below LOC.
  while (lo < hi) {
    unsigned mid = lo + (hi - lo) / 2;
    if (maps[mid].start_location > loc)
      lo = mid + 1;
    else
      hi = mid;
  }
  // A location below every start is given the last map, which keeps the index in range.
  if (lo >= info.used)
    lo = info.used - 1;
  info.cache = lo;
  return lo;
}

const line_map *linemap_find_map(const line_map_set *set, location_t loc) {
  loc = strip_adhoc(set, loc);
  if (!set || loc < RESERVED_LOCATION_COUNT)
    return nullptr;
  // This one comparison separates the two kinds, as macro locations lie above all ordinary ones.
  if (loc >= linemap_lowest_macro_location(set))
    return &set->info_macro.maps[linemap_find_macro_map(set, loc)];
  return linemap_find_ordinary_map(set, loc);
}

const ordinary_line_map *linemap_includer_map(const line_map_set *set,
                                              const ordinary_line_map *map) {
  if (!map || map->included_from == 0)
    return nullptr;
  return linemap_find_ordinary_map(set, map->included_from);
}

bool linemap_has_includer(const ordinary_line_map *map) {
  return map->included_from != 0;
}

// The kind is told by the start alone. That works because linemap_add_ordinary_map refuses starts
// in the macro range and linemap_add_macro_map refuses those below it.
bool linemap_is_macro_map(const line_map *map) {
  return map && map->start_location >= LINE_MAP_MAX_LOCATION;
}

bool linemap_from_macro_expansion(const line_map_set *set, location_t loc) {
  loc = strip_adhoc(set, loc);
  if (!set)
    return false;
  return loc >= linemap_lowest_macro_location(set);
}

// Searches backwards, so a file entered several times gives the end of its latest map. *loc is
// left alone when the result is false.
bool linemap_file_highest_location(const line_map_set *set,
                                   const char *file_name, location_t *loc) {
  if (!set || set->info_ordinary.used == 0)
    return false;
  const line_map_ordinary_info &info = set->info_ordinary;
  int i = (int)info.used - 1;
  for (; i >= 0; --i) {
    const char *name = info.maps[i].to_file;
    if (name && file_name_compare(name, file_name) == 0)
      break;
  }
  if (i < 0)
    return false;
  // The last map is still open and ends at the highest location; any other ends just below its
  // successor.
  if ((unsigned)i == info.used - 1)
    *loc = set->highest_location;
  else
    *loc = info.maps[i + 1].start_location - 1;
  return true;
}

// Resolving macro locations.

static const macro_line_map *as_macro(const line_map *map) {
  return static_cast<const macro_line_map *>(map);
}

// LOC must belong to MAP, which is not checked. The result may be an ad-hoc or another macro
// location, so callers unwrap it before looking up its map.
location_t linemap_macro_token_x_location(const line_map_set *set,
                                          const macro_line_map *map,
                                          location_t loc) {
  loc = strip_adhoc(set, loc);
  return map->macro_locations[2 * (loc - map->start_location)];
}

static location_t token_y_location(const line_map_set *set,
                                   const macro_line_map *map, location_t loc) {
  loc = strip_adhoc(set, loc);
  return map->macro_locations[2 * (loc - map->start_location) + 1];
}

// Follows one kind of link from map to map until the location is no longer a macro token. If an
// expansion point itself lies in an outer expansion, a second round goes on to the outer one's
// expansion point.
location_t linemap_resolve_location(const line_map_set *set, location_t loc,
                                    int kind,
                                    const ordinary_line_map **map_out) {
  location_t given = loc;
  loc = strip_adhoc(set, loc);
  if (loc < RESERVED_LOCATION_COUNT || !set) {
    if (map_out)
      *map_out = nullptr;
    // A reserved location is returned as it was given, with any ad-hoc wrapper, so its data is not
    // lost.
    return loc < RESERVED_LOCATION_COUNT ? given : loc;
  }
  if (kind != LRK_MACRO_EXPANSION_POINT && kind != LRK_SPELLING_LOCATION &&
      kind != LRK_MACRO_DEFINITION_LOCATION)
    LINEMAP_CHECK_FAILED("linemap_resolve_location");
  const line_map *map = linemap_find_map(set, loc);
  while (linemap_is_macro_map(map)) {
    const macro_line_map *macro = as_macro(map);
    if (kind == LRK_MACRO_EXPANSION_POINT)
      loc = macro->expansion;
    else if (kind == LRK_SPELLING_LOCATION)
      loc = linemap_macro_token_x_location(set, macro, loc);
    else
      loc = token_y_location(set, macro, loc);
    loc = strip_adhoc(set, loc);
    map = linemap_find_map(set, loc);
  }
  // Null if the chain ended at a reserved location, as no map covers those.
  if (map_out)
    *map_out = static_cast<const ordinary_line_map *>(map);
  return loc;
}

// *map must be the macro map of LOC and is updated to match the result. A token that came from
// another expansion leads there; otherwise the step goes out to where this macro was expanded.
location_t linemap_unwind_one_expansion(const line_map_set *set,
                                        location_t loc, const line_map **map) {
  const macro_line_map *macro = as_macro(*map);
  location_t x = strip_adhoc(set, linemap_macro_token_x_location(set, macro, loc));
  const line_map *x_map = linemap_find_map(set, x);
  if (linemap_is_macro_map(x_map)) {
    *map = x_map;
    return x;
  }
  location_t expansion = strip_adhoc(set, macro->expansion);
  *map = linemap_find_map(set, expansion);
  return expansion;
}

// Climbs out of expansions until the token is spelled outside system headers, or no macro is left.
// The result can still be a macro location, and *map_out is its map.
location_t linemap_unwind_to_user_location(const line_map_set *set,
                                           location_t loc,
                                           const line_map **map_out) {
  const line_map *map = linemap_find_map(set, loc);
  if (linemap_is_macro_map(map)) {
    loc = strip_adhoc(set, loc);
    while (linemap_is_macro_map(map)) {
      location_t spelling =
          linemap_resolve_location(set, loc, LRK_SPELLING_LOCATION, nullptr);
      // A reserved spelling, as a built-in token has, names no user code, so the climb goes on.
      if (spelling >= RESERVED_LOCATION_COUNT &&
          !linemap_in_system_header(set, spelling))
        break;
      loc = linemap_unwind_one_expansion(set, loc, &map);
    }
  }
  if (map_out)
    *map_out = map;
  return loc;
}

// Moves both locations outwards until they lie in the same macro map, and writes them back only if
// that succeeds. With outer start 900 and two inner expansions at 800 and 700, the one at 700
// steps out first, then the one at 800, and both meet in 900.
const line_map *linemap_common_macro_map(const line_map_set *set,
                                         location_t *a, location_t *b) {
  location_t la = strip_adhoc(set, *a), lb = strip_adhoc(set, *b);
  const line_map *ma = linemap_find_map(set, la);
  const line_map *mb = linemap_find_map(set, lb);
  while (linemap_is_macro_map(ma) && linemap_is_macro_map(mb) && ma != mb) {
    // The map with the lower start is the later expansion.
    if (ma->start_location < mb->start_location) {
      la = strip_adhoc(set, as_macro(ma)->expansion);
      ma = linemap_find_map(set, la);
    } else {
      lb = strip_adhoc(set, as_macro(mb)->expansion);
      mb = linemap_find_map(set, lb);
    }
  }
  if (ma && ma == mb && linemap_is_macro_map(ma)) {
    *a = la;
    *b = lb;
    return ma;
  }
  return nullptr;
}

// Positive when PRE comes before POST, negative when after, zero when they are at the same place.
// Macro tokens are first compared by their expansion points.
int linemap_compare_locations(const line_map_set *set, location_t pre,
                              location_t post) {
  pre = strip_adhoc(set, pre);
  post = strip_adhoc(set, post);
  if (pre == post)
    return 0;
  bool pre_virtual = linemap_from_macro_expansion(set, pre);
  bool post_virtual = linemap_from_macro_expansion(set, post);
  location_t l0 = pre_virtual ? linemap_resolve_location(
                                    set, pre, LRK_MACRO_EXPANSION_POINT, nullptr)
                              : pre;
  location_t l1 = post_virtual
                      ? linemap_resolve_location(set, post,
                                                 LRK_MACRO_EXPANSION_POINT,
                                                 nullptr)
                      : post;
  if (l0 == l1 && pre_virtual && post_virtual) {
    location_t a = pre, b = post;
    const line_map *map = linemap_common_macro_map(set, &a, &b);
    if (map) {
      // Both tokens come from the same expansion, so their order in it decides: tokens 2 and 5
      // give 3.
      unsigned i0 = a - map->start_location;
      unsigned i1 = b - map->start_location;
      return (int)(i1 - i0);
    }
    // Two expansions at one point: only possible once columns are gone.
    if (l0 <= LINE_MAP_MAX_LOCATION_WITH_COLS)
      LINEMAP_CHECK_FAILED("linemap_compare_locations");
    return (int)(post - pre);
  }
  // The unsigned difference read as signed carries the order: 1000 and 1032 give 32, the reverse
  // -32.
  return (int)(l1 - l0);
}

// Follows the first location of each token down to the innermost expansion and compares the
// token's two locations there. Equal ones mean that it is spelled where the definition has it.
bool linemap_from_macro_definition(const line_map_set *set, location_t loc) {
  loc = strip_adhoc(set, loc);
  if (!linemap_from_macro_expansion(set, loc))
    return false;
  for (;;) {
    const macro_line_map *map =
        &set->info_macro.maps[linemap_find_macro_map(set, loc)];
    location_t x = strip_adhoc(set, linemap_macro_token_x_location(set, map, loc));
    if (linemap_from_macro_expansion(set, x)) {
      loc = x;
      continue;
    }
    return linemap_macro_token_x_location(set, map, loc) ==
           token_y_location(set, map, loc);
  }
}

// Judges a macro token by where it is spelled, not where it was expanded. Returns the map's sysp
// value itself, and 0 when there is no map.
int linemap_in_system_header(const line_map_set *set, location_t loc) {
  loc = strip_adhoc(set, loc);
  if (loc < RESERVED_LOCATION_COUNT)
    return 0;
  for (;;) {
    const line_map *map = linemap_find_map(set, loc);
    if (!map)
      return 0;
    if (!linemap_is_macro_map(map))
      return static_cast<const ordinary_line_map *>(map)->sysp;
    const macro_line_map *macro = as_macro(map);
    location_t x = strip_adhoc(set, linemap_macro_token_x_location(set, macro, loc));
    // A token of a built-in macro has no spelling: use the expansion.
    loc = x < RESERVED_LOCATION_COUNT ? strip_adhoc(set, macro->expansion) : x;
    if (loc < RESERVED_LOCATION_COUNT)
      return 0;
  }
}

int linemap_expansion_point_line(const line_map_set *set, location_t loc) {
  if (strip_adhoc(set, loc) < RESERVED_LOCATION_COUNT)
    return 0;
  const ordinary_line_map *map = nullptr;
  // The location has to be replaced along with the map, since the line is worked out from the two
  // together.
  loc = linemap_resolve_location(set, loc, LRK_MACRO_EXPANSION_POINT, &map);
  return map ? (int)linemap_source_line(map, loc) : 0;
}

const char *linemap_expansion_point_file(const line_map_set *set,
                                         location_t loc) {
  if (strip_adhoc(set, loc) < RESERVED_LOCATION_COUNT)
    return nullptr;
  const ordinary_line_map *map = nullptr;
  linemap_resolve_location(set, loc, LRK_MACRO_EXPANSION_POINT, &map);
  return map ? map->to_file : nullptr;
}

const char *linemap_macro_map_name(const macro_line_map *map) {
  if (!map->macro)
    return nullptr;
  // Reads the name through the node's address, so identifier_node must begin with its name
  // pointer.
  return *reinterpret_cast<const char *const *>(map->macro);
}

// Expects an already resolved location and the ordinary map it belongs to. For a reserved location
// only the ad-hoc data is filled in.
expanded_location linemap_expand_location(const line_map_set *set,
                                          const line_map *map, location_t loc) {
  expanded_location xloc = {};
  if (IS_ADHOC_LOC(loc) && set) {
    // Read before unwrapping, which discards the index the data is found by.
    xloc.data = linemap_adhoc_data(set, loc);
    loc = strip_adhoc(set, loc);
  }
  if (loc < RESERVED_LOCATION_COUNT)
    return xloc;
  if (!map || linemap_is_macro_map(map) ||
      loc >= linemap_lowest_macro_location(set))
    LINEMAP_CHECK_FAILED("linemap_expand_location");
  const ordinary_line_map *ord = static_cast<const ordinary_line_map *>(map);
  xloc.file = ord->to_file;
  xloc.line = (int)linemap_source_line(ord, loc);
  xloc.column = (int)linemap_source_column(ord, loc);
  xloc.sysp = ord->sysp != 0;
  return xloc;
}
