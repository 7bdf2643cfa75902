// Line-map queries for a program without a line-map set: every location is
// 0 or 1, neither of which lies in a map.
#include "libvexelpre/line-map.h"

#include <cstdlib>
#include <cstring>

line_map_set *line_table = nullptr;

static expanded_location expand_without_maps(location_t) {
  expanded_location xloc = {};
  return xloc;
}

expanded_location (*annotated_location_expander)(location_t) =
    expand_without_maps;

bool linemap_in_system_header(const line_map_set *, location_t) {
  // Neither location 0 nor 1 was spelled in a header.
  return false;
}

location_t linemap_resolve_location(const line_map_set *, location_t loc, int,
                                    const ordinary_line_map **map_out) {
  if (map_out)
    *map_out = nullptr;
  return loc;
}

int linemap_compare_locations(const line_map_set *, location_t a,
                              location_t b) {
  // Without macro maps, locations are ordered by value.
  if (a == b)
    return 0;
  return a < b ? 1 : -1;
}

location_t linemap_unwind_to_user_location(const line_map_set *,
                                           location_t loc,
                                           const ordinary_line_map **map_out) {
  if (map_out)
    *map_out = nullptr;
  return loc;
}

expanded_location linemap_expand_location(const line_map_set *,
                                          const line_map *, location_t) {
  expanded_location xloc = {};
  return xloc;
}

source_span linemap_location_range(const line_map_set *, location_t loc) {
  source_span span = {loc, loc};
  return span;
}

location_t linemap_pure_location(const line_map_set *, location_t loc) {
  return loc;
}

bool linemap_is_pure_location(const line_map_set *, location_t) {
  return true;
}

// Fix-it hints.

fixit_hint::fixit_hint(location_t start_, location_t next_, const char *text_)
    : start(start_), next(next_), length(strlen(text_)) {
  text = static_cast<char *>(malloc(length + 1));
  if (!text)
    abort();
  memcpy(text, text_, length + 1);
}

fixit_hint::~fixit_hint() { free(text); }

bool fixit_hint::affects_line(const char *file, int line) const {
  expanded_location s = annotated_location_expander(start);
  if (s.file != file || s.line > line)
    return false;
  expanded_location n = annotated_location_expander(next);
  return n.file == file && n.line >= line;
}

bool fixit_hint::ends_with_newline() const {
  return length > 0 && text[length - 1] == '\n';
}

// Annotated locations.

annotated_location::annotated_location(line_map_set *set, location_t loc,
                                       const range_label *label)
    : set_(set) {
  add_range(loc, SHOW_RANGE_WITH_CARET, label);
}

annotated_location::~annotated_location() {
  for (unsigned i = 0; i < fixit_count_; ++i)
    delete const_cast<fixit_hint *>(fixit_at(i));
  free(extra_ranges_);
  free(extra_fixits_);
}

location_range *annotated_location::slot(unsigned index) {
  if (index < inline_ranges)
    return &ranges_[index];
  return &extra_ranges_[index - inline_ranges];
}

location_t annotated_location::range_location(unsigned index) const {
  return range_at(index)->location;
}

const location_range *annotated_location::range_at(unsigned index) const {
  if (index >= range_count_)
    abort();
  if (index < inline_ranges)
    return &ranges_[index];
  return &extra_ranges_[index - inline_ranges];
}

expanded_location annotated_location::expand_range(unsigned index) {
  if (index != 0)
    return annotated_location_expander(range_location(index));
  if (!range0_cached_) {
    range0_ = annotated_location_expander(range_location(0));
    if (column_override)
      range0_.column = column_override;
    range0_cached_ = true;
  }
  return range0_;
}

void annotated_location::set_range(unsigned index, location_t loc,
                                   range_display_kind kind) {
  if (index > range_count_)
    abort();
  if (index == range_count_) {
    add_range(loc, kind, nullptr);
    return;
  }
  location_range *r = slot(index);
  r->location = loc;
  r->display_kind = kind;
  if (index == 0)
    range0_cached_ = false;
}

void annotated_location::add_range(location_t loc, range_display_kind kind,
                                   const range_label *label) {
  unsigned index = range_count_;
  if (index >= inline_ranges) {
    unsigned need = index - inline_ranges + 1;
    if (need > extra_ranges_alloc_) {
      unsigned n = extra_ranges_alloc_ ? extra_ranges_alloc_ * 2 : 4;
      void *p = realloc(extra_ranges_, n * sizeof(location_range));
      if (!p)
        abort();
      extra_ranges_ = static_cast<location_range *>(p);
      extra_ranges_alloc_ = n;
    }
  }
  ++range_count_;
  location_range *r = slot(index);
  r->location = loc;
  r->display_kind = kind;
  r->label = label;
}

void annotated_location::add_fixit(location_t start, location_t next,
                                   const char *text) {
  fixit_hint *hint = new fixit_hint(start, next, text);
  unsigned index = fixit_count_;
  if (index < inline_fixits) {
    fixits_[index] = hint;
  } else {
    unsigned need = index - inline_fixits + 1;
    if (need > extra_fixits_alloc_) {
      unsigned n = extra_fixits_alloc_ ? extra_fixits_alloc_ * 2 : 4;
      void *p = realloc(extra_fixits_, n * sizeof(fixit_hint *));
      if (!p)
        abort();
      extra_fixits_ = static_cast<fixit_hint **>(p);
      extra_fixits_alloc_ = n;
    }
    extra_fixits_[index - inline_fixits] = hint;
  }
  ++fixit_count_;
}

const fixit_hint *annotated_location::fixit_at(unsigned index) const {
  if (index >= fixit_count_)
    abort();
  if (index < inline_fixits)
    return fixits_[index];
  return extra_fixits_[index - inline_fixits];
}
