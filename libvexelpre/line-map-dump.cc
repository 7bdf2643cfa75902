// Dumps, location records, the report of files left open and the
// statistics of a line-map set.
#include "libvexelpre/line-map-internal.h"

// Writes a line-map set out as text and sums up its memory use. The printing functions fall back
// to stderr when given no stream, and the report of open files goes there directly.
// linemap_dump_table bounds the indexes and hands each map to linemap_dump_map, which does not
// check them itself. The two counters are shared by all sets and are copied into the statistics.
long long linemap_num_expanded_macros = 0;
long long linemap_num_macro_tokens = 0;

// Indexed directly by map->reason, so the order must follow the numeric values of line_map_reason.
static const char *const reason_names[] = {
    "LC_ENTER", "LC_LEAVE", "LC_RENAME", "LC_RENAME_VERBATIM",
    "LC_ENTER_MACRO", "LC_MODULE"};

// Printing a null pointer with %s is undefined, hence the empty string.
static const char *text_or_empty(const char *text) { return text ? text : ""; }

// Starts at the last map and climbs the include chain, printing one line for each file that has an
// includer. The outermost file has included_from 0 and is not reported.
void linemap_report_unexited_files(const line_map_set *set) {
  if (!set || set->info_ordinary.used == 0)
    return;
  const ordinary_line_map *map =
      &set->info_ordinary.maps[set->info_ordinary.used - 1];
  while (map && map->included_from != 0) {
    fprintf(stderr, "line-map.cc: file \"%s\" entered but not left\n",
            text_or_empty(map->to_file));
    map = linemap_includer_map(set, map);
  }
}

// INDEX must be below the used count of the array that macro_p selects.
void linemap_dump_map(FILE *stream, const line_map_set *set, unsigned index,
                      bool macro_p) {
  if (!stream)
    stream = stderr;
  if (!macro_p) {
    const ordinary_line_map *map = &set->info_ordinary.maps[index];
    const char *reason = map->reason < sizeof reason_names / sizeof *reason_names
                             ? reason_names[map->reason]
                             : "???";
    fprintf(stream, "Map #%u [%p] - LOC: %u - REASON: %s - SYSP: %s\n", index,
            static_cast<const void *>(map), map->start_location, reason,
            map->sysp ? "yes" : "no");
    const ordinary_line_map *includer = linemap_includer_map(set, map);
    // The includer lies in the same array, so the pointer difference is its index; -1 stands for
    // none.
    int includer_index =
        includer ? (int)(includer - set->info_ordinary.maps) : -1;
    fprintf(stream, "File: %s:%d\n", text_or_empty(map->to_file),
            (int)map->to_line);
    fprintf(stream, "Included from: [%d] %s\n", includer_index,
            includer ? text_or_empty(includer->to_file) : "None");
  } else {
    const macro_line_map *map = &set->info_macro.maps[index];
    fprintf(stream, "Map #%u [%p] - LOC: %u - REASON: %s - SYSP: %s\n", index,
            static_cast<const void *>(map), map->start_location,
            "LC_ENTER_MACRO", "no");
    fprintf(stream, "Macro: %s (%u tokens)\n",
            text_or_empty(linemap_macro_map_name(map)), map->n_tokens);
  }
  fprintf(stream, "\n");
}

void linemap_print_location_record(const line_map_set *set, location_t loc,
                                   FILE *stream) {
  if (!stream)
    stream = stderr;
  // Unwrapped first, so that the comparison with the resolved location below is not upset by an
  // ad-hoc wrapper.
  loc = strip_adhoc(set, loc);
  if (loc == 0)
    return;
  const ordinary_line_map *map = nullptr;
  location_t resolved =
      linemap_resolve_location(set, loc, LRK_MACRO_DEFINITION_LOCATION, &map);
  // Reached when resolving ends at a reserved location or no map exists; line, column and the
  // flags print as -1.
  if (!map) {
    fprintf(stream, "{P:%s;F:%s;L:%d;C:%d;S:%d;M:%p;E:%d,LOC:%d,R:%d}", "", "",
            -1, -1, -1, static_cast<const void *>(nullptr), -1, (int)loc,
            (int)resolved);
    return;
  }
  // Resolving changes the value of macro tokens only, so a difference marks a token from an
  // expansion.
  int expanded = resolved != loc;
  const char *from;
  if (expanded) {
    from = "N/A";
  } else {
    const ordinary_line_map *includer = linemap_includer_map(set, map);
    from = includer ? text_or_empty(includer->to_file) : "<NULL>";
  }
  fprintf(stream, "{P:%s;F:%s;L:%d;C:%d;S:%d;M:%p;E:%d,LOC:%d,R:%d}",
          text_or_empty(map->to_file), from,
          (int)linemap_source_line(map, resolved),
          (int)linemap_source_column(map, resolved), map->sysp ? 1 : 0,
          static_cast<const void *>(map), expanded, (int)loc, (int)resolved);
}

// The two counts are upper limits on the maps printed; zero leaves out that section, heading
// included.
void linemap_dump_table(FILE *stream, const line_map_set *set,
                        unsigned num_ordinary, unsigned num_macro) {
  if (!set)
    return;
  if (!stream)
    stream = stderr;
  fprintf(stream, "# of ordinary maps:  %d\n", (int)set->info_ordinary.used);
  fprintf(stream, "# of macro maps:     %d\n", (int)set->info_macro.used);
  fprintf(stream, "Include stack depth: %d\n", (int)set->depth);
  fprintf(stream, "Highest location:    %u\n", set->highest_location);
  if (num_ordinary) {
    fprintf(stream, "\nOrdinary line maps\n");
    for (unsigned i = 0; i < num_ordinary && i < set->info_ordinary.used; ++i)
      linemap_dump_map(stream, set, i, false);
    fprintf(stream, "\n");
  }
  if (num_macro) {
    fprintf(stream, "\nMacro line maps\n");
    for (unsigned i = 0; i < num_macro && i < set->info_macro.used; ++i)
      linemap_dump_map(stream, set, i, true);
    fprintf(stream, "\n");
  }
}

void linemap_collect_statistics(const line_map_set *set,
                                line_map_set_stats *s) {
  *s = line_map_set_stats();
  if (!set)
    return;
  s->num_ordinary_maps_allocated = set->info_ordinary.allocated;
  s->num_ordinary_maps_used = set->info_ordinary.used;
  // Widened before multiplying, so the product is not cut to 32 bits where size_t is that narrow.
  s->ordinary_maps_allocated_size =
      (long long)set->info_ordinary.allocated * sizeof(ordinary_line_map);
  s->ordinary_maps_used_size =
      (long long)set->info_ordinary.used * sizeof(ordinary_line_map);
  // These two come from the global counters, so they are not limited to this set.
  s->num_expanded_macros = linemap_num_expanded_macros;
  s->num_macro_tokens = linemap_num_macro_tokens;
  s->num_macro_maps_used = set->info_macro.used;
  s->macro_maps_allocated_size =
      (long long)set->info_macro.allocated * sizeof(macro_line_map);
  s->macro_maps_used_size =
      (long long)set->info_macro.used * sizeof(macro_line_map);
  for (unsigned i = 0; i < set->info_macro.used; ++i) {
    const macro_line_map *map = &set->info_macro.maps[i];
    // Each token stores two locations: with a 4-byte location_t, 10 tokens take 80 bytes.
    s->macro_maps_locations_size +=
        2LL * map->n_tokens * (long long)sizeof(location_t);
    // A token whose two locations are equal stores one of them needlessly, so one location_t is
    // counted as duplicated.
    for (unsigned t = 0; t < map->n_tokens; ++t)
      if (map->macro_locations[2 * t] == map->macro_locations[2 * t + 1])
        s->duplicated_macro_maps_locations_size += sizeof(location_t);
  }
  s->adhoc_table_size = (long long)set->location_adhoc_data_map.allocated *
                        sizeof(adhoc_location_entry);
  s->adhoc_table_entries_used = set->location_adhoc_data_map.curr_loc;
}
