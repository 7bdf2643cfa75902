// Source spans of the characters of a string literal: a reader that walks
// a literal's columns and the growing list that collects one span per
// character, for diagnostics that point inside a literal.
#pragma once

#include "libvexelpre/line-map.h"

// Walks the columns of one literal token from its first character.
class literal_location_reader {
public:
  literal_location_reader(location_t loc, const line_map_set *set);
  // The span of the next column: {current, current}; current then moves one
  // column on while columns are tracked.
  source_span next_range();

private:
  location_t next_loc_;
  location_t step_;  // one column: 2^(range bits of the literal's map)
};

class substring_range_list {
public:
  substring_range_list();
  ~substring_range_list();
  substring_range_list(const substring_range_list &) = delete;
  substring_range_list &operator=(const substring_range_list &) = delete;

  void add_range(source_span span);
  // Adds the next N spans of READER.
  void add_ranges(int n, literal_location_reader &reader);

  int count() const { return count_; }
  source_span range(int index) const { return ranges_[index]; }
  int capacity() const { return capacity_; }

private:
  source_span *ranges_;
  int count_ = 0;
  int capacity_ = 8;
};
