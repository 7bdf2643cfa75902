// Substring locations; see substring-locations.h.
#include "vexel/substring-locations.h"

#include "vexel/diagnostic-core.h"
#include "vexel/input.h"
#include "support/must-alloc.h"

#include <cstring>
#include <string>

// Finds the source location of chosen characters inside a string literal. Concatenations are first
// recorded under the start of their first token; get_location_within_string later looks the
// literal up, copies each token's text from its source line and passes the pieces to the services
// object, which returns one range per interpreted character. The caret, start and end indexes then
// select from those ranges. Each obstacle on the way returns a reason text and leaves the output
// location unset.
#define SUBSTRING_SOURCE "vexel/substring-locations"
#define substring_check_failed(function) \
  internal_check_failed(SUBSTRING_SOURCE, __LINE__, function)

string_concat_table::~string_concat_table() {
  // The entries hold plain pointers, so each copied array has to be freed by hand.
  map_.traverse([](entry &e) {
    free(e.record.locations);
    return true;
  });
}

void string_concat_table::record(location_t key, int count,
                                 const location_t *locations) {
  entry *slot = map_.find_slot(key, HASH_INSERT);
  // A key recorded before still owns its old array, which would leak once the pointer is
  // overwritten.
  if (slot->key == key)
    free(slot->record.locations);
  slot->key = key;
  slot->record.count = count;
  slot->record.locations =
      static_cast<location_t *>(must_malloc(sizeof(location_t) * count));
  memcpy(slot->record.locations, locations, sizeof(location_t) * count);
}

const string_concat_record *string_concat_table::lookup(location_t key) {
  entry *slot = map_.find(key);
  return slot ? &slot->record : nullptr;
}

namespace {

// The start of the source span of LOC's spelling point.
location_t concat_key(location_t loc) {
  location_t spelling = linemap_resolve_location(
      line_table, loc, LRK_SPELLING_LOCATION, nullptr);
  // Recording and lookup both reduce a location this way, so locations whose spelling starts at
  // the same point meet at one key.
  return linemap_location_range(line_table, spelling).start;
}

}  // namespace

string_concat_table *string_concat_table_create() {
  return new string_concat_table;
}

void record_string_concatenation(string_concat_table *table, int count,
                                 const location_t *locations) {
  // A single token needs no record, because a failed lookup is already treated as one piece.
  if (count < 2 || !locations)
    substring_check_failed("record_string_concatenation");
  // Only the first token supplies the key, so a lookup has to start from that token's location.
  location_t key = concat_key(locations[0]);
  if (key == UNKNOWN_LOCATION || key == BUILTINS_LOCATION)
    return;
  table->record(key, count, locations);
}

// The array handed out belongs to the table and is not a copy: it lasts until the same key is
// recorded again or the table is destroyed. On false the outputs are left untouched.
bool get_string_concatenation(string_concat_table *table, location_t loc,
                              int *out_count, location_t **out_locations) {
  if (!out_count || !out_locations)
    substring_check_failed("get_string_concatenation");
  location_t key = concat_key(loc);
  if (key == UNKNOWN_LOCATION || key == BUILTINS_LOCATION)
    return false;
  const string_concat_record *record = table->lookup(key);
  if (!record)
    return false;
  *out_count = record->count;
  *out_locations = record->locations;
  return true;
}

const char *get_location_within_string(const string_literal_services *services,
                                       string_concat_table *table,
                                       location_t literal, int token_kind,
                                       int caret_index, int start_index,
                                       int end_index, location_t *out) {
  if (!out || !services)
    substring_check_failed("get_location_within_string");
  if (literal == UNKNOWN_LOCATION)
    return "unknown location";
  if (services->track_macro_expansion() != 2)
    return "track_macro_expansion != 2";
  // After a #line directive the file and line numbers need not match the text that would be read
  // from disk.
  if (line_table->seen_line_directive)
    return "seen line directive";

  // These defaults describe a lone literal and survive when the lookup finds nothing.
  int count = 1;
  location_t *locations = &literal;
  if (table)
    get_string_concatenation(table, literal, &count, &locations);

  // The copied texts live here until the end, whatever the outcome.
  std::vector<std::string> texts((size_t)count);
  std::vector<string_literal_piece> pieces((size_t)count);
  for (int i = 0; i < count; ++i) {
    source_span span = linemap_location_range(line_table, locations[i]);
    // Locations from this value up belong to macro expansions, where only a single point is
    // accepted. The column limits below concern ordinary locations.
    if (span.start >= linemap_lowest_macro_location(line_table)) {
      if (span.start != span.finish)
        return "macro expansion";
    } else {
      if (span.start >= LINE_MAP_MAX_LOCATION_WITH_COLS)
        return "range starts after LINE_MAP_MAX_LOCATION_WITH_COLS";
      if (span.finish >= LINE_MAP_MAX_LOCATION_WITH_COLS)
        return "range ends after LINE_MAP_MAX_LOCATION_WITH_COLS";
    }
    expanded_location start =
        expand_at_spelling_point(locations[i], LOCATION_ASPECT_START);
    expanded_location finish =
        expand_at_spelling_point(locations[i], LOCATION_ASPECT_FINISH);
    if (!start.file || !finish.file || strcmp(start.file, finish.file) != 0)
      return "range endpoints are in different files";
    // The text is cut from one source line, so both ends must lie on it, in order.
    if (start.line != finish.line)
      return "range endpoints are on different lines";
    if (start.column > finish.column)
      return "range endpoints are reversed";
    char_span line = source_line_at(start.file, start.line);
    if (!line.data)
      return "unable to read source line";
    // Columns count from 1, and column 0 would make the copy begin before the line. With start at
    // least 1 and not after finish, the width test below then bounds the whole copy.
    if (start.column <= 0)
      return "zero start column";
    if (line.length < (size_t)finish.column)
      return "line is not wide enough";
    // Both end columns are included: columns 5 to 9 copy 5 bytes from offset 4.
    texts[i].assign(line.data + start.column - 1,
                    (size_t)(finish.column - start.column + 1));

    const ordinary_line_map *start_map = nullptr, *finish_map = nullptr;
    linemap_resolve_location(line_table, span.start, LRK_SPELLING_LOCATION,
                             &start_map);
    linemap_resolve_location(line_table, span.finish, LRK_SPELLING_LOCATION,
                             &finish_map);
    if (!start_map || !finish_map)
      return "failed to get ordinary maps";
    // Two different maps are fine as long as they name the same file, and that must also be the
    // file the text was read from.
    if (start_map != finish_map &&
        strcmp(start_map->to_file, finish_map->to_file) != 0)
      return "start and finish are spelled in different ordinary maps";
    if (strcmp(finish_map->to_file, start.file) != 0)
      return "mismatching file after resolving linemap";
    // The pointer refers to the string in texts, which was sized before the loop and is not
    // resized, so it stays valid for literal_ranges.
    pieces[i].text = texts[i].c_str();
    pieces[i].length = texts[i].size();
    pieces[i].map = finish_map;
    // The start is encoded in finish_map, the map stored in the piece, so that the two agree.
    pieces[i].start = linemap_line_column_location(
        line_table, finish_map, (uint32_t)start.line, (unsigned)start.column);
  }

  std::vector<string_char_range> ranges;
  if (const char *error =
          services->literal_ranges(pieces.data(), count, token_kind, &ranges))
    return error;
  int range_count = (int)ranges.size();
  // Indexes count interpreted characters, not source bytes, so they can be checked only once the
  // ranges are known. An empty result rejects index 0 too.
  if (caret_index < 0 || caret_index >= range_count)
    return "caret_idx out of range";
  if (start_index < 0 || start_index >= range_count)
    return "start_idx out of range";
  if (end_index < 0 || end_index >= range_count)
    return "end_idx out of range";
  *out = combine_caret_and_span(ranges[caret_index].start,
                                ranges[start_index].start,
                                ranges[end_index].finish);
  return nullptr;
}
