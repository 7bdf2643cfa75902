// Source locations: the line-map set that turns a 32-bit location back into
// file, line and column, with ordinary maps (runs of lines of one file),
// macro maps (one per macro expansion) and the ad-hoc table (ranges and data
// attached to a location).
//
// The driver never creates a set: the only locations it meets are 0 (no
// location) and 1 (built-in), and every query answers for those two, and for
// a null set, without touching any map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ptr_table;
// The preprocessor's interned identifier; its first field is the spelling.
struct identifier_node;

typedef uint32_t location_t;
#define UNKNOWN_LOCATION ((location_t)0)
#define BUILTINS_LOCATION ((location_t)1)
#define RESERVED_LOCATION_COUNT 2

// Above these, lines carry no packed ranges, then no columns; macro
// locations start at LINE_MAP_MAX_LOCATION.
#define LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES ((location_t)0x50000000)
#define LINE_MAP_MAX_LOCATION_WITH_COLS ((location_t)0x60000000)
#define LINE_MAP_MAX_LOCATION ((location_t)0x70000000)
#define MAX_LOCATION_T ((location_t)0x7FFFFFFF)
#define LINE_MAP_MAX_COLUMN_NUMBER (1U << 12)
// Lowest macro location while a set has no macro map.
#define LINE_MAP_NO_MACRO_LOCATION ((location_t)0x80000000)
#define ADHOC_LOCATION_BIT ((location_t)0x80000000)
#define IS_ADHOC_LOC(loc) (((loc) & ADHOC_LOCATION_BIT) != 0)

enum line_map_reason {
  LC_ENTER = 0,
  LC_LEAVE = 1,
  LC_RENAME = 2,
  LC_RENAME_VERBATIM = 3,
  LC_ENTER_MACRO = 4,
  LC_MODULE = 5
};

// Which point of a macro-expanded location a resolution wants.
enum location_resolve_kind {
  LRK_MACRO_EXPANSION_POINT = 0,
  LRK_SPELLING_LOCATION = 1,
  LRK_MACRO_DEFINITION_LOCATION = 2
};

struct line_map {
  location_t start_location;
};

// loc = start_location + ((line - to_line) << column_and_range_bits)
//       + (column << range_bits) + packed range offset.
struct ordinary_line_map : line_map {
  uint8_t reason;
  uint8_t sysp;  // system-header level; 0 for a user file
  uint8_t column_and_range_bits;
  uint8_t range_bits;
  const char *to_file;  // not owned
  uint32_t to_line;
  location_t included_from;  // 0 for the main file
};

struct macro_line_map : line_map {
  uint32_t n_tokens;
  identifier_node *macro;
  // Two per token: where it was spelled (x), its place in the definition (y).
  location_t *macro_locations;
  location_t expansion;
};

struct expanded_location {
  const char *file;  // null when unknown
  int line;
  int column;
  void *data;
  bool sysp;
};

struct source_span {
  location_t start;
  location_t finish;
};

struct adhoc_location_entry {
  location_t locus;
  location_t start;
  location_t finish;
  void *data;
  unsigned discriminator;
};

struct line_map_ordinary_info {
  ordinary_line_map *maps;
  unsigned allocated;
  unsigned used;
  mutable unsigned cache;
};

// Ordered by decreasing start_location.
struct line_map_macro_info {
  macro_line_map *maps;
  unsigned allocated;
  unsigned used;
  mutable unsigned cache;
};

struct location_adhoc_table {
  ptr_table *htab;
  unsigned curr_loc;
  unsigned allocated;
  adhoc_location_entry *data;
  // An entry whose ordinary locus lies above every ordinary locus so far (a
  // freshly lexed token) cannot be there already: it is not searched for
  // nor hashed, only listed in FRESH (indices into DATA in rising locus
  // order, each locus once), where a search finds it by bisection.
  unsigned *fresh;
  unsigned fresh_used;
  unsigned fresh_allocated;
  location_t highest_ordinary_locus;
};

typedef void *(*line_map_realloc_fn)(void *block, size_t size);
typedef size_t (*line_map_size_fn)(size_t requested);

struct line_map_set {
  ~line_map_set();

  line_map_ordinary_info info_ordinary;
  line_map_macro_info info_macro;
  unsigned depth;  // files on the include chain, the main file counting 1
  bool trace_includes;
  bool seen_line_directive;
  location_t highest_location;
  location_t highest_line;
  unsigned max_column_hint;
  line_map_realloc_fn linemap_realloc_hook;
  // Maps a requested byte count to what the allocator really gives; null
  // means the request itself.
  line_map_size_fn linemap_size_hook;
  location_adhoc_table location_adhoc_data_map;
  location_t builtin_location;
  unsigned default_range_bits;
  // The range bits of every ordinary map made so far, or-ed together: while
  // none had any, no span can be packed into a location.
  unsigned range_bits_seen;
  unsigned num_optimized_ranges;
  unsigned num_unoptimized_ranges;
};

// The diagnostics' global set; null in the driver.
extern line_map_set *line_table;

struct line_map_set_stats {
  long long num_ordinary_maps_allocated;
  long long num_ordinary_maps_used;
  long long ordinary_maps_allocated_size;
  long long ordinary_maps_used_size;
  long long num_expanded_macros;
  long long num_macro_tokens;
  long long num_macro_maps_used;
  long long macro_maps_allocated_size;
  long long macro_maps_used_size;
  long long macro_maps_locations_size;
  long long duplicated_macro_maps_locations_size;
  long long adhoc_table_size;
  long long adhoc_table_entries_used;
};

// Totals that the macro expander keeps for the statistics.
extern long long linemap_num_expanded_macros;
extern long long linemap_num_macro_tokens;

// Building.
void line_map_set_init(line_map_set *set, location_t builtin_location);
const ordinary_line_map *linemap_add_ordinary_map(line_map_set *set,
                                                  line_map_reason reason,
                                                  unsigned sysp,
                                                  const char *to_file,
                                                  uint32_t to_line);
location_t linemap_start_line(line_map_set *set, uint32_t to_line,
                              unsigned max_column_hint);
// The location of COLUMN on the current line.  The usual case, a column
// the line was given room for, is done inline: the lexer asks for the
// start of every token.
location_t linemap_column_location_beyond_hint(line_map_set *set,
                                               unsigned column);
inline location_t linemap_column_location(line_map_set *set, unsigned column) {
  const line_map_ordinary_info &info = set->info_ordinary;
  if (column >= set->max_column_hint || info.used == 0)
    return linemap_column_location_beyond_hint(set, column);
  // Every map's range bits are in range_bits_seen: while it is 0 the last
  // map need not be loaded.
  unsigned range_bits =
      set->range_bits_seen ? info.maps[info.used - 1].range_bits : 0;
  location_t r = set->highest_line + (column << range_bits);
  if (r >= set->highest_location)
    set->highest_location = r;
  return r;
}
location_t linemap_line_column_location(line_map_set *set,
                                        const ordinary_line_map *map,
                                        uint32_t line, unsigned column);
location_t linemap_offset_location(line_map_set *set, location_t loc,
                                   unsigned column_offset);
const macro_line_map *linemap_add_macro_map(line_map_set *set,
                                            identifier_node *macro,
                                            location_t expansion,
                                            unsigned num_tokens);
location_t linemap_note_macro_token(const macro_line_map *map,
                                    unsigned token_index, location_t x_loc,
                                    location_t y_loc);
location_t linemap_add_module_map(line_map_set *set, location_t from,
                                  const char *name);
void linemap_set_includer(line_map_set *set, location_t loc,
                          location_t includer);
location_t linemap_reopen_map(line_map_set *set, unsigned index);
// First of COUNT new zeroed slots of the ordinary or macro array.
line_map *linemap_new_map_slots(line_map_set *set, bool macro_p,
                                unsigned count);

// Finding.
const ordinary_line_map *linemap_find_ordinary_map(const line_map_set *set,
                                                   location_t loc);
unsigned linemap_find_macro_map(const line_map_set *set, location_t loc);
const line_map *linemap_find_map(const line_map_set *set, location_t loc);
const ordinary_line_map *linemap_includer_map(const line_map_set *set,
                                              const ordinary_line_map *map);
bool linemap_has_includer(const ordinary_line_map *map);
bool linemap_is_macro_map(const line_map *map);
bool linemap_from_macro_expansion(const line_map_set *set, location_t loc);
bool linemap_file_highest_location(const line_map_set *set,
                                   const char *file_name, location_t *loc);
// Start of the last macro map, or LINE_MAP_NO_MACRO_LOCATION.
inline location_t linemap_lowest_macro_location(const line_map_set *set) {
  if (!set || set->info_macro.used == 0)
    return LINE_MAP_NO_MACRO_LOCATION;
  return set->info_macro.maps[set->info_macro.used - 1].start_location;
}
unsigned linemap_source_line(const ordinary_line_map *map, location_t loc);
unsigned linemap_source_column(const ordinary_line_map *map, location_t loc);

// Resolving macro locations.
location_t linemap_resolve_location(const line_map_set *set, location_t loc,
                                    int kind,
                                    const ordinary_line_map **map_out);
location_t linemap_macro_token_x_location(const line_map_set *set,
                                          const macro_line_map *map,
                                          location_t loc);
location_t linemap_unwind_one_expansion(const line_map_set *set,
                                        location_t loc, const line_map **map);
location_t linemap_unwind_to_user_location(const line_map_set *set,
                                           location_t loc,
                                           const line_map **map_out);
const line_map *linemap_common_macro_map(const line_map_set *set,
                                         location_t *a, location_t *b);
int linemap_compare_locations(const line_map_set *set, location_t pre,
                              location_t post);
bool linemap_from_macro_definition(const line_map_set *set, location_t loc);
int linemap_in_system_header(const line_map_set *set, location_t loc);
int linemap_expansion_point_line(const line_map_set *set, location_t loc);
const char *linemap_expansion_point_file(const line_map_set *set,
                                         location_t loc);
const char *linemap_macro_map_name(const macro_line_map *map);

// Output.
expanded_location linemap_expand_location(const line_map_set *set,
                                          const line_map *map, location_t loc);
void linemap_report_unexited_files(const line_map_set *set);
void linemap_dump_map(FILE *stream, const line_map_set *set, unsigned index,
                      bool macro_p);
void linemap_print_location_record(const line_map_set *set, location_t loc,
                                   FILE *stream);
void linemap_dump_table(FILE *stream, const line_map_set *set,
                        unsigned num_ordinary, unsigned num_macro);
void linemap_collect_statistics(const line_map_set *set,
                                line_map_set_stats *stats);

// Ad-hoc locations and ranges.
location_t linemap_combine_location(line_map_set *set, location_t locus,
                                    location_t start, location_t finish,
                                    void *data, unsigned discriminator);
// Room for about COUNT ad-hoc entries (at most a million) ahead of their
// use, so that a big input's table is not copied as it grows.
void linemap_reserve_adhoc_locations(line_map_set *set, size_t count);
// The range START to FINISH of a freshly lexed token, as
// linemap_combine_location (set, START, START, FINISH, nullptr, 0) gives it.
// While no map has range bits, a token that spans more than a column is
// appended to the ad-hoc table as a fresh entry; that usual case, with
// room left in the table, and a one-column token are done inline (the
// lexer asks for every token).
__attribute__((always_inline)) inline location_t
linemap_combine_token_range(line_map_set *set, location_t start,
                            location_t finish) {
  location_adhoc_table &t = set->location_adhoc_data_map;
  if (!IS_ADHOC_LOC(start) && start != 0 && finish > start &&
      set->range_bits_seen == 0 && start > t.highest_ordinary_locus &&
      start < linemap_lowest_macro_location(set) &&
      t.fresh_used < t.fresh_allocated && t.curr_loc < t.allocated) {
    set->num_unoptimized_ranges++;
    t.fresh[t.fresh_used++] = t.curr_loc;
    t.highest_ordinary_locus = start;
    unsigned index = t.curr_loc++;
    t.data[index] = adhoc_location_entry{start, start, finish, nullptr, 0};
    return index | ADHOC_LOCATION_BIT;
  }
  // A one-column token: its range is its start, as the general path
  // finds after its checks.
  if (finish == start && !IS_ADHOC_LOC(start) &&
      start >= RESERVED_LOCATION_COUNT &&
      start < LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES &&
      start < linemap_lowest_macro_location(set)) {
    set->num_optimized_ranges++;
    return start;
  }
  return linemap_combine_location(set, start, start, finish, nullptr, 0);
}
source_span linemap_location_range(const line_map_set *set, location_t loc);
bool linemap_is_pure_location(const line_map_set *set, location_t loc);
location_t linemap_pure_location(const line_map_set *set, location_t loc);
location_t linemap_adhoc_locus(const line_map_set *set, location_t loc);
void *linemap_adhoc_data(const line_map_set *set, location_t loc);
unsigned linemap_adhoc_discriminator(const line_map_set *set, location_t loc);
unsigned linemap_location_discriminator(const line_map_set *set,
                                        location_t loc);
void linemap_rebuild_adhoc_table(line_map_set *set);
// Traversal callback: moves one slot by *(ptrdiff_t *) ARG bytes.
int adhoc_entry_rebase(void **slot, void *arg);

#include "libvexelpre/annotated-location.h"
