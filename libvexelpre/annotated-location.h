// Annotated locations: a diagnostic's primary location with its further
// ranges, their labels, fix-it hints and an optional diagnostic path.  Each
// report builds one on its stack.
#pragma once

#include "libvexelpre/line-map.h"

#include <cstdlib>

// How a range of a diagnostic is drawn; the source quoter gives the kinds
// other than the caret their meaning.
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
  const range_label *label;  // not owned
};

// N elements kept inline, the rest in a heap array of 16 that doubles.
// Elements are never removed one by one; clear() keeps the heap array.
template <typename T, unsigned N>
class inline_vector {
public:
  inline_vector() = default;
  ~inline_vector() { free(heap_); }
  inline_vector(const inline_vector &) = delete;
  inline_vector &operator=(const inline_vector &) = delete;

  unsigned count() const { return count_; }
  unsigned heap_capacity() const { return heap_capacity_; }
  T &operator[](unsigned i) { return i < N ? inline_[i] : heap_[i - N]; }
  const T &operator[](unsigned i) const {
    return i < N ? inline_[i] : heap_[i - N];
  }
  void push(const T &value);
  void clear() { count_ = 0; }

private:
  unsigned count_ = 0;
  T inline_[N] = {};
  unsigned heap_capacity_ = 0;
  T *heap_ = nullptr;
};

class fixit_hint {
public:
  // Copies TEXT.
  fixit_hint(location_t start, location_t next, const char *text);
  ~fixit_hint();
  fixit_hint(const fixit_hint &) = delete;
  fixit_hint &operator=(const fixit_hint &) = delete;

  bool affects_line(const char *file, int line) const;
  // Merges an edit that starts where this one ends; false when it cannot.
  bool maybe_append(location_t start, location_t next, const char *text);
  void append(location_t next, const char *text);
  bool ends_with_newline() const;

  location_t start;
  location_t next;  // first location after the affected text
  char *text;       // owned, NUL-terminated
  size_t length;
};

class diagnostic_path;

class annotated_location {
public:
  annotated_location(line_map_set *set, location_t loc,
                     const range_label *label = nullptr);
  ~annotated_location();
  annotated_location(const annotated_location &) = delete;
  annotated_location &operator=(const annotated_location &) = delete;

  line_map_set *line_maps() const { return set_; }

  unsigned range_count() const { return ranges_.count(); }
  location_t range_location(unsigned index) const;
  const location_range *range_at(unsigned index) const;
  location_range *range_at_mutable(unsigned index);
  unsigned range_heap_capacity() const { return ranges_.heap_capacity(); }
  void add_range(location_t loc, range_display_kind kind,
                 const range_label *label);
  void set_range(unsigned index, location_t loc, range_display_kind kind);
  expanded_location expand_range(unsigned index);
  void override_column(int column);

  unsigned fixit_count() const { return fixits_.count(); }
  const fixit_hint *fixit_at(unsigned index) const;
  fixit_hint *last_fixit_hint();

  void add_fixit_insert_before(const char *text);
  void add_fixit_insert_before(location_t where, const char *text);
  void add_fixit_insert_after(const char *text);
  void add_fixit_insert_after(location_t where, const char *text);
  void add_fixit_replace(const char *text);
  void add_fixit_replace(location_t where, const char *text);
  void add_fixit_replace(source_span span, const char *text);
  void add_fixit_remove();
  void add_fixit_remove(location_t where);
  void add_fixit_remove(source_span span);
  // The acceptance rules every adder ends in.
  void add_fixit(location_t start, location_t next, const char *text);
  void drop_fixit_hints();
  bool reject_unrepresentable_fixit(location_t loc);
  bool fixits_refused() const { return seen_impossible_fixit_; }

  // Set by nothing here; the diagnostics hand fix-its to their edit
  // context only while it is clear.
  bool fixits_cannot_be_auto_applied = false;
  // Bytes of the quoted source must be shown escaped.
  bool escape_source = false;
  const diagnostic_path *path = nullptr;

private:
  void add_fixit_insert_after_finish(location_t finish, const char *text);

  line_map_set *set_;
  inline_vector<location_range, 3> ranges_;
  int column_override_ = 0;
  bool have_expanded_location_ = false;
  bool seen_impossible_fixit_ = false;
  expanded_location expanded_location_ = {};
  inline_vector<fixit_hint *, 2> fixits_;
};

void *linemap_vector_grow(void *heap, unsigned capacity, size_t element_size);

template <typename T, unsigned N>
void inline_vector<T, N>::push(const T &value) {
  unsigned i = count_;
  if (i >= N && i - N >= heap_capacity_) {
    unsigned capacity = heap_capacity_ ? heap_capacity_ * 2 : 16;
    heap_ = static_cast<T *>(linemap_vector_grow(heap_, capacity, sizeof(T)));
    heap_capacity_ = capacity;
  }
  ++count_;
  (*this)[i] = value;
}
