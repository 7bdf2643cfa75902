// Per-character source spans of string literals.
#include "libvexelpre/substring-ranges.h"

#include "support/must-alloc.h"

#include <cstdlib>

// Turns a literal's location into a starting position and a per-column step, then hands out one
// single-column span per call for a growable array to collect.
literal_location_reader::literal_location_reader(location_t loc,
                                                 const line_map_set *set) {
  location_t start = linemap_location_range(set, loc).start;
  const ordinary_line_map *map = nullptr;
  next_loc_ = linemap_resolve_location(set, start, LRK_SPELLING_LOCATION, &map);
  // The low range_bits bits lie below the column, so with 5 of them neighbouring columns are 32
  // apart; without a map the step is 1.
  step_ = (location_t)1 << (map ? map->range_bits : 0);
}

source_span literal_location_reader::next_range() {
  source_span span = {next_loc_, next_loc_};
  // Above this, locations carry no columns: every character shares one.
  if (next_loc_ <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    next_loc_ += step_;
  return span;
}

substring_range_list::substring_range_list()
    : ranges_(static_cast<source_span *>(
          must_malloc(8 * sizeof(source_span)))) {}

substring_range_list::~substring_range_list() { free(ranges_); }

void substring_range_list::add_range(source_span span) {
  if (count_ == capacity_) {
    // The ninth span finds count_ and capacity_ both 8, so room grows to 16 before the store.
    capacity_ *= 2;
    ranges_ = static_cast<source_span *>(
        must_realloc(ranges_, capacity_ * sizeof(source_span)));
  }
  ranges_[count_++] = span;
}

// The reader is advanced in place, so a later call continues after these spans; zero or negative n
// adds nothing.
void substring_range_list::add_ranges(int n, literal_location_reader &reader) {
  for (int i = 0; i < n; ++i)
    add_range(reader.next_range());
}
