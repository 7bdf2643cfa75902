// Debugging dumps of the global line-map set: allocation statistics and a
// listing of every location range with its source lines.
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/input.h"

#include <cstdio>
#include <cstring>

// Prints the state of the global line_table for debugging, as allocation figures on standard error
// or as a walk through the whole range of location numbers on a given stream. The walk goes from
// the reserved numbers through the ordinary maps, the unallocated gap and the macro maps to the
// ad-hoc range. For ordinary maps it fetches source text with source_line_at and sets rulers under
// it, so that the location of each column can be read off vertically. A null line_table is treated
// as an empty set.
#define DUMP_SOURCE "vexel/input"

namespace {

// A byte count in the units that keep it short.
void print_scaled(FILE *stream, const char *label, long long value) {
  // Negative values are shown as 0, since the unsigned conversion would turn them into huge
  // numbers.
  unsigned long long v = value < 0 ? 0 : (unsigned long long)value;
  char unit = ' ';
  // A unit is used only from ten of it upwards, so at least two digits remain: 10239 prints in
  // full, 10240 as 10k. The division drops the remainder, so 20000 prints as 19k.
  if (v >= 10485760) {
    v /= 1048576;
    unit = 'M';
  } else if (v >= 10240) {
    v /= 1024;
    unit = 'k';
  }
  // The widest label is "Number of ordinary maps allocated:".
  fprintf(stream, "%-36s%5llu%c\n", label, v, unit);
}

const char *reason_name(int reason) {
  // The reason is the index, so the order of the names has to follow the numeric reason codes.
  static const char *const names[] = {"LC_ENTER", "LC_LEAVE", "LC_RENAME",
                                      "LC_RENAME_VERBATIM", "LC_RENAME_MACRO"};
  return reason >= 0 && reason < 5 ? names[reason] : "Unknown";
}

void print_interval(FILE *stream, location_t from, location_t to) {
  fprintf(stream, "  location_t interval: %u <= loc < %u\n", from, to);
}

int max_of(int a, int b) { return a > b ? a : b; }

}  // namespace

void print_line_table_statistics() {
  line_map_set_stats s;
  // Without a line table nothing fills the structure, and the zeros are what gets printed.
  memset(&s, 0, sizeof s);
  if (line_table)
    linemap_collect_statistics(line_table, &s);
  fprintf(stderr, "Number of expanded macros:                     %5ld\n",
          (long)s.num_expanded_macros);
  // This check also keeps the average from dividing by zero.
  if (s.num_expanded_macros != 0)
    fprintf(stderr, "Average number of tokens per macro expansion:  %5ld\n",
            (long)(s.num_macro_tokens / s.num_expanded_macros));
  fprintf(stderr, "\nLine Table allocations during the compilation process\n");
  print_scaled(stderr, "Number of ordinary maps used:", s.num_ordinary_maps_used);
  print_scaled(stderr, "Ordinary map used size:", s.ordinary_maps_used_size);
  print_scaled(stderr, "Number of ordinary maps allocated:",
               s.num_ordinary_maps_allocated);
  print_scaled(stderr, "Ordinary maps allocated size:",
               s.ordinary_maps_allocated_size);
  print_scaled(stderr, "Number of macro maps used:", s.num_macro_maps_used);
  print_scaled(stderr, "Macro maps used size:", s.macro_maps_used_size);
  print_scaled(stderr, "Macro maps locations size:", s.macro_maps_locations_size);
  print_scaled(stderr, "Macro maps size:",
               s.macro_maps_used_size + s.macro_maps_locations_size);
  print_scaled(stderr, "Duplicated maps locations size:",
               s.duplicated_macro_maps_locations_size);
  // The macro locations are counted in full in both this total and the used one, as they have a
  // single figure. The duplicated locations and the ad-hoc table are in neither.
  print_scaled(stderr, "Total allocated maps size:",
               s.ordinary_maps_allocated_size + s.macro_maps_allocated_size +
                   s.macro_maps_locations_size);
  print_scaled(stderr, "Total used maps size:",
               s.ordinary_maps_used_size + s.macro_maps_used_size +
                   s.macro_maps_locations_size);
  print_scaled(stderr, "Ad-hoc table size:", s.adhoc_table_size);
  print_scaled(stderr, "Ad-hoc table entries used:", s.adhoc_table_entries_used);
  print_scaled(stderr, "optimized_ranges:",
               line_table ? line_table->num_optimized_ranges : 0);
  print_scaled(stderr, "unoptimized_ranges:",
               line_table ? line_table->num_unoptimized_ranges : 0);
  fprintf(stderr, "\n");
}

void dump_ruler_row(FILE *stream, int indent, const ordinary_line_map *map,
                    location_t location, int columns, int divisor) {
  // The blank is padded to the full width, which puts the bar right under the one before the
  // source text.
  fprintf(stream, "%*c", indent, ' ');
  fprintf(stream, "|");
  for (int column = 1; column < columns; ++column) {
    // A column lies above the range bits, so it is shifted by them. With location 4096 and 5 range
    // bits, column 3 is 4096 + 96 = 4192, and the rows for 1000, 100, 10 and 1 show 4, 1, 9 and 2.
    location_t at = location + ((location_t)column << map->range_bits);
    fprintf(stream, "%c", '0' + (int)((at / divisor) % 10));
  }
  fprintf(stream, "\n");
}

void dump_location_info(FILE *stream) {
  line_map_set *set = line_table;
  fprintf(stream, "%s\n", "RESERVED LOCATIONS");
  print_interval(stream, 0, RESERVED_LOCATION_COUNT);
  fprintf(stream, "\n");

  unsigned ordinary_count = set ? set->info_ordinary.used : 0;
  for (unsigned i = 0; i < ordinary_count; ++i) {
    const ordinary_line_map *map = &set->info_ordinary.maps[i];
    // A map stores only its start, so its end is the start of the next one; the last map ends at
    // the highest location given out.
    location_t end = i + 1 < ordinary_count
                         ? set->info_ordinary.maps[i + 1].start_location
                         : set->highest_location;
    fprintf(stream, "ORDINARY MAP: %i\n", (int)i);
    print_interval(stream, map->start_location, end);
    fprintf(stream, "  file: %s\n", map->to_file);
    fprintf(stream, "  starting at line: %i\n", (int)map->to_line);
    fprintf(stream, "  column and range bits: %i\n",
            (int)map->column_and_range_bits);
    fprintf(stream, "  column bits: %i\n",
            (int)(map->column_and_range_bits - map->range_bits));
    fprintf(stream, "  range bits: %i\n", (int)map->range_bits);
    fprintf(stream, "  reason: %d (%s)\n", (int)map->reason,
            reason_name(map->reason));
    fprintf(stream, "  included from location: %d", (int)map->included_from);
    // Both pointers lie in the same array of maps, so their difference is the index of the
    // including map.
    if (const ordinary_line_map *includer = linemap_includer_map(set, map))
      fprintf(stream, " (in ordinary map %d)",
              (int)(includer - set->info_ordinary.maps));
    fprintf(stream, "\n");

    // One step is one column: with 5 range bits it is 32. Steps of 1 would land on numbers with
    // range bits set, which the check in the loop refuses.
    location_t step = (location_t)1 << map->range_bits;
    for (location_t loc = map->start_location; loc < end; loc += step) {
      if (!linemap_is_pure_location(set, loc))
        internal_check_failed(DUMP_SOURCE, __LINE__, "dump_location_info");
      expanded_location x = linemap_expand_location(set, map, loc);
      // Column 0 stands for the line as a whole, so each line is printed once, and the rulers
      // cover its columns.
      if (x.column != 0)
        continue;
      char_span line = source_line_at(x.file, x.line);
      // When a line cannot be had, the listing of this map ends here and the next map follows.
      if (!line.data)
        break;
      // The span comes without a terminator, so the precision limits what is printed.
      fprintf(stream, "%s:%3i|loc:%5i|%.*s\n", x.file, x.line, (int)loc,
              (int)line.length, line.data);
      int indent = 6 + (int)strlen(x.file) + max_of(3, num_digits(x.line)) +
                   max_of(5, num_digits((int)loc));
      int columns = (1 << map->column_and_range_bits) - 1;
      // The ruler loop stops before columns, so the added one lets a line of ten bytes have
      // columns 1 to 10.
      if ((int)line.length + 1 < columns)
        columns = (int)line.length + 1;
      // The higher rows depend on the end of the map, not on the line, so all lines of a map get
      // the same number of rows. Only the last four digits appear: 12345 reads 2, 3, 4, 5.
      if (end > 999)
        dump_ruler_row(stream, indent, map, loc, columns, 1000);
      if (end > 99)
        dump_ruler_row(stream, indent, map, loc, columns, 100);
      dump_ruler_row(stream, indent, map, loc, columns, 10);
      dump_ruler_row(stream, indent, map, loc, columns, 1);
    }
    fprintf(stream, "\n");
  }

  fprintf(stream, "UNALLOCATED LOCATIONS\n");
  print_interval(stream, set ? set->highest_location : 0,
                 set ? linemap_lowest_macro_location(set)
                     : LINE_MAP_NO_MACRO_LOCATION);
  fprintf(stream, "\n");

  unsigned macro_count = set ? set->info_macro.used : 0;
  // The test comes before the decrement, so the body sees the last index down to 0, and a count of
  // zero runs nothing.
  for (unsigned k = macro_count; k-- > 0;) {
    const macro_line_map *map = &set->info_macro.maps[k];
    // A map made without a macro has no name; printf is not given null.
    const char *name = linemap_macro_map_name(map);
    fprintf(stream, "MACRO %i: %s (%u tokens)\n", (int)k, name ? name : "",
            map->n_tokens);
    print_interval(stream, map->start_location,
                   map->start_location + map->n_tokens);
    // These notes go out through the diagnostics, which are not given STREAM, so the two outputs
    // may end up in different places.
    inform_at_location(map->expansion, "expansion point is location %i",
                       (int)map->expansion);
    fprintf(stream, "  map->start_location: %u\n", map->start_location);
    fprintf(stream, "  macro_locations:\n");
    for (unsigned j = 0; j < map->n_tokens; ++j) {
      // Each token has two neighbouring entries: token 3 uses entries 6 and 7.
      location_t x = map->macro_locations[2 * j];
      location_t y = map->macro_locations[2 * j + 1];
      fprintf(stream, "    %u: %u, %u\n", j, x, y);
      if (x == y) {
        // A location below the start of this map lies outside it and can be reported as a note.
        // From the start upwards it is shown as a token offset: with a start of 5000, 5002 is
        // token 2.
        if (x < map->start_location)
          inform_at_location(x, "token %u has %<x-location == y-location == %u%>",
                             j, x);
        else
          fprintf(stream, "x-location == y-location == %u encodes token # %u\n",
                  x, x - map->start_location);
      } else {
        inform_at_location(x, "token %u has %<x-location == %u%>", j, x);
        inform_at_location(y, "token %u has %<y-location == %u%>", j, y);
      }
    }
    fprintf(stream, "\n");
  }

  fprintf(stream, "MAX_LOCATION_T\n");
  print_interval(stream, MAX_LOCATION_T, MAX_LOCATION_T + 1);
  fprintf(stream, "\n");
  fprintf(stream, "AD-HOC LOCATIONS\n");
  print_interval(stream, MAX_LOCATION_T + 1, 0xFFFFFFFFu);
  fprintf(stream, "\n");
}
