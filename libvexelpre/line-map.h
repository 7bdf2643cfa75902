// Locations, line maps and annotated locations as the diagnostics see them.
//
// The driver never creates a line-map set: the only locations it meets are
// 0 (no location) and 1 (built-in), and every query below answers for those
// two without touching a set.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t location_t;
#define UNKNOWN_LOCATION ((location_t)0)
#define BUILTINS_LOCATION ((location_t)1)

struct line_map_set;
struct line_map;
struct ordinary_line_map;

// The global line-map set; null in the driver.
extern line_map_set *line_table;

struct expanded_location {
  const char *file;
  int line;
  int column;
  void *data;
  bool sysp;
};

struct source_span {
  location_t start;
  location_t finish;
};

// Which point of a macro-expanded location a query wants.
enum location_resolution_kind {
  LRK_MACRO_EXPANSION_POINT = 0,
  LRK_SPELLING_LOCATION = 1,
  LRK_MACRO_DEFINITION_LOCATION = 2
};

bool linemap_in_system_header(const line_map_set *set, location_t loc);
location_t linemap_resolve_location(const line_map_set *set, location_t loc,
                                    int kind,
                                    const ordinary_line_map **map_out);
int linemap_compare_locations(const line_map_set *set, location_t a,
                              location_t b);
location_t linemap_unwind_to_user_location(const line_map_set *set,
                                           location_t loc,
                                           const ordinary_line_map **map_out);
expanded_location linemap_expand_location(const line_map_set *set,
                                          const line_map *map,
                                          location_t loc);
source_span linemap_location_range(const line_map_set *set, location_t loc);
location_t linemap_pure_location(const line_map_set *set, location_t loc);
bool linemap_is_pure_location(const line_map_set *set, location_t loc);

// How a range of a diagnostic is drawn.
enum range_display_kind {
  SHOW_RANGE_WITH_CARET = 0,
  SHOW_RANGE_WITHOUT_CARET = 1,
  SHOW_LINES_WITHOUT_RANGE = 2
};

// Text of a label; the caller frees an owned text.
struct range_label_text {
  char *text;
  bool owned;
};

class range_label {
public:
  virtual ~range_label() {}
  virtual range_label_text text_for_range(unsigned range_index) const = 0;
};

struct location_range {
  location_t location;
  range_display_kind display_kind;
  const range_label *label;
};

class fixit_hint {
public:
  fixit_hint(location_t start, location_t next, const char *text);
  ~fixit_hint();
  fixit_hint(const fixit_hint &) = delete;
  fixit_hint &operator=(const fixit_hint &) = delete;

  bool affects_line(const char *file, int line) const;
  bool ends_with_newline() const;

  location_t start;
  location_t next;  // first position after the replaced text
  char *text;       // owned, NUL-terminated
  size_t length;
};

class diagnostic_path;

// Expands a location for annotated_location::expand_range.  The diagnostics
// install theirs (which knows the name of the built-in location); without one
// every location expands to no file, line 0.
extern expanded_location (*annotated_location_expander)(location_t loc);

// A diagnostic's location with its ranges and fix-it hints.  Reporters build
// one on their stack for a plain location_t.
class annotated_location {
public:
  annotated_location(line_map_set *set, location_t loc,
                     const range_label *label = nullptr);
  ~annotated_location();
  annotated_location(const annotated_location &) = delete;
  annotated_location &operator=(const annotated_location &) = delete;

  unsigned range_count() const { return range_count_; }
  location_t range_location(unsigned index) const;
  const location_range *range_at(unsigned index) const;
  expanded_location expand_range(unsigned index);
  void set_range(unsigned index, location_t loc, range_display_kind kind);
  void add_range(location_t loc, range_display_kind kind,
                 const range_label *label);
  void add_fixit(location_t start, location_t next, const char *text);

  unsigned fixit_count() const { return fixit_count_; }
  const fixit_hint *fixit_at(unsigned index) const;

  line_map_set *line_maps() const { return set_; }

  // Column that replaces the expanded column of range 0 (0 = none).
  int column_override = 0;
  // False once a fix-it that cannot be represented was refused.
  bool fixits_applicable = true;
  const diagnostic_path *path = nullptr;
  bool escape_source = false;

private:
  location_range *slot(unsigned index);

  static const unsigned inline_ranges = 3;
  static const unsigned inline_fixits = 2;

  line_map_set *set_;
  unsigned range_count_ = 0;
  location_range ranges_[inline_ranges];
  location_range *extra_ranges_ = nullptr;
  unsigned extra_ranges_alloc_ = 0;
  unsigned fixit_count_ = 0;
  fixit_hint *fixits_[inline_fixits] = {nullptr, nullptr};
  fixit_hint **extra_fixits_ = nullptr;
  unsigned extra_fixits_alloc_ = 0;
  bool range0_cached_ = false;
  expanded_location range0_ = {};
};
