// Annotated locations and the rules that accept, merge or refuse fix-it
// hints.  A fix-it that cannot be represented never fails a report: it
// switches the location to having no fix-its at all.
#include "libvexelpre/annotated-location.h"

#include "libvexelpre/diagnostic-services.h"
#include "support/must-alloc.h"

#include <cstring>
#include <new>

// Builds up a diagnostic's ranges and its list of edits. The fix-it adders turn a caret, a
// location or a span into a half-open pair of locations, and pass it to add_fixit, which either
// merges the edit into the last hint, stores a new one or drops them all. Dropping is sticky: once
// seen_impossible_fixit_ is set, later adders leave the list empty. Range 0 exists from
// construction on, and the adders without a location rely on it.
void *linemap_vector_grow(void *heap, unsigned capacity, size_t element_size) {
  size_t bytes = (size_t)capacity * element_size;
  // A null heap means the first growth, so nothing is copied. Later calls may move the array,
  // which invalidates references to elements beyond the inline ones.
  return heap ? must_realloc(heap, bytes) : must_malloc(bytes);
}

// Fix-it hints.

fixit_hint::fixit_hint(location_t start_, location_t next_, const char *text_)
    : start(start_), next(next_), text(must_strdup(text_)),
      length(strlen(text_)) {}

// The text came from must_strdup or must_realloc, so it goes back through free and not delete.
fixit_hint::~fixit_hint() { free(text); }

// Placement new in malloc memory; such a hint must be released through delete_fixit_hint, not with
// a delete expression.
static fixit_hint *new_fixit_hint(location_t start, location_t next,
                                  const char *text) {
  void *p = must_malloc(sizeof(fixit_hint));
  return new (p) fixit_hint(start, next, text);
}

static void delete_fixit_hint(fixit_hint *hint) {
  hint->~fixit_hint();
  free(hint);
}

bool fixit_hint::affects_line(const char *file, int line) const {
  expanded_location s = expand_at_spelling_point(start, LOCATION_ASPECT_START);
  if (s.file != file || line < s.line)
    return false;
  expanded_location n = expand_at_spelling_point(next, LOCATION_ASPECT_START);
  return n.file == file && line <= n.line;
}

// An earlier text ending in a newline stays a hint of its own, so nothing is ever joined on after
// that newline.
bool fixit_hint::maybe_append(location_t start_, location_t next_,
                              const char *text_) {
  if (start_ != next || ends_with_newline())
    return false;
  append(next_, text_);
  return true;
}

// Copies extra + 1 bytes to bring the terminating NUL along: "foo" plus "()" needs 3 + 2 + 1 = 6
// bytes. The new text must not point into this hint's own buffer, which the reallocation may move.
void fixit_hint::append(location_t next_, const char *text_) {
  size_t extra = strlen(text_);
  text = static_cast<char *>(must_realloc(text, length + extra + 1));
  memcpy(text + length, text_, extra + 1);
  length += extra;
  next = next_;
}

bool fixit_hint::ends_with_newline() const {
  return length > 0 && text[length - 1] == '\n';
}

// Annotated locations.

annotated_location::annotated_location(line_map_set *set, location_t loc,
                                       const range_label *label)
    : set_(set) {
  location_range range = {loc, SHOW_RANGE_WITH_CARET, label};
  ranges_.push(range);
}

// The vector frees only its own array, so the hints it points to are deleted here first.
annotated_location::~annotated_location() {
  for (unsigned i = 0; i < fixits_.count(); ++i)
    delete_fixit_hint(fixits_[i]);
}

location_t annotated_location::range_location(unsigned index) const {
  return range_at(index)->location;
}

// For an index of 3 or more the pointer leads into the heap array and is good only until the next
// range is added.
const location_range *annotated_location::range_at(unsigned index) const {
  if (index >= ranges_.count())
    LINEMAP_CHECK_FAILED("range_at");
  return &ranges_[index];
}

location_range *annotated_location::range_at_mutable(unsigned index) {
  if (index >= ranges_.count())
    LINEMAP_CHECK_FAILED("range_at_mutable");
  return &ranges_[index];
}

void annotated_location::add_range(location_t loc, range_display_kind kind,
                                   const range_label *label) {
  location_range range = {loc, kind, label};
  ranges_.push(range);
}

// Index may equal the count, which appends a range without a label; replacing an existing range
// keeps the label it had.
void annotated_location::set_range(unsigned index, location_t loc,
                                   range_display_kind kind) {
  if (index > ranges_.count())
    LINEMAP_CHECK_FAILED("set_range");
  if (index == ranges_.count()) {
    add_range(loc, kind, nullptr);
    return;
  }
  location_range &range = ranges_[index];
  range.location = loc;
  range.display_kind = kind;
  // The cached expansion belongs to range 0 alone, so only a change there makes it stale.
  if (index == 0)
    have_expanded_location_ = false;
}

// Only range 0 is cached and subject to the column override; the others are expanded afresh on
// each call.
expanded_location annotated_location::expand_range(unsigned index) {
  if (index != 0)
    return expand_at_spelling_point(range_location(index),
                                    LOCATION_ASPECT_CARET);
  if (!have_expanded_location_) {
    expanded_location_ =
        expand_at_spelling_point(range_location(0), LOCATION_ASPECT_CARET);
    if (column_override_)
      expanded_location_.column = column_override_;
    have_expanded_location_ = true;
  }
  return expanded_location_;
}

// Zero means no override. After override_column(7), expand_range(0) reports column 7, while
// fix-its still start from the real location. The cache is cleared so that an earlier expansion
// doesn't hide the new column.
void annotated_location::override_column(int column) {
  column_override_ = column;
  have_expanded_location_ = false;
}

const fixit_hint *annotated_location::fixit_at(unsigned index) const {
  if (index >= fixits_.count())
    LINEMAP_CHECK_FAILED("fixit_at");
  return fixits_[index];
}

fixit_hint *annotated_location::last_fixit_hint() {
  return fixits_.count() ? fixits_[fixits_.count() - 1] : nullptr;
}

// Fix-it adders.

void annotated_location::add_fixit_insert_before(const char *text) {
  add_fixit_insert_before(range_location(0), text);
}

void annotated_location::add_fixit_insert_before(location_t where,
                                                 const char *text) {
  // An insertion has equal ends: it replaces nothing and goes in before the start of the range.
  location_t start = linemap_location_range(set_, where).start;
  add_fixit(start, start, text);
}

void annotated_location::add_fixit_insert_after(const char *text) {
  add_fixit_insert_after(range_location(0), text);
}

void annotated_location::add_fixit_insert_after(location_t where,
                                                const char *text) {
  add_fixit_insert_after_finish(linemap_location_range(set_, where).finish,
                                text);
}

void annotated_location::add_fixit_insert_after_finish(location_t finish,
                                                       const char *text) {
  location_t next = linemap_offset_location(set_, finish, 1);
  // An offset that yields the same location means there is no column after the finish to name, so
  // the edit counts as impossible.
  if (next == finish) {
    drop_fixit_hints();
    return;
  }
  add_fixit(next, next, text);
}

void annotated_location::add_fixit_replace(const char *text) {
  add_fixit_replace(range_location(0), text);
}

void annotated_location::add_fixit_replace(location_t where, const char *text) {
  add_fixit_replace(linemap_location_range(set_, where), text);
}

// The span's finish is inclusive but a hint's next is exclusive: a token in columns 5 to 7 becomes
// start 5, next 8.
void annotated_location::add_fixit_replace(source_span span, const char *text) {
  location_t start = linemap_pure_location(set_, span.start);
  location_t finish = linemap_pure_location(set_, span.finish);
  location_t next = linemap_offset_location(set_, finish, 1);
  if (next == finish) {
    drop_fixit_hints();
    return;
  }
  add_fixit(start, next, text);
}

// A removal is a replacement by the empty text, so it passes the same checks.
void annotated_location::add_fixit_remove() { add_fixit_replace(""); }

void annotated_location::add_fixit_remove(location_t where) {
  add_fixit_replace(where, "");
}

void annotated_location::add_fixit_remove(source_span span) {
  add_fixit_replace(span, "");
}

// Sets the flag even when the list is empty, so an impossible first edit also blocks those that
// follow.
void annotated_location::drop_fixit_hints() {
  seen_impossible_fixit_ = true;
  for (unsigned i = 0; i < fixits_.count(); ++i)
    delete_fixit_hint(fixits_[i]);
  fixits_.clear();
}

// True tells the caller to stop. An earlier refusal answers at once; otherwise a location above
// the last one with columns drops all hints.
bool annotated_location::reject_unrepresentable_fixit(location_t loc) {
  if (seen_impossible_fixit_)
    return true;
  if (loc > LINE_MAP_MAX_LOCATION_WITH_COLS) {
    drop_fixit_hints();
    return true;
  }
  return false;
}

void annotated_location::add_fixit(location_t start, location_t next,
                                   const char *text) {
  if (reject_unrepresentable_fixit(start) ||
      reject_unrepresentable_fixit(next))
    return;

  // Both ends must be on one line of one file, in order, with columns.
  expanded_location s = expand_at_spelling_point(start, LOCATION_ASPECT_START);
  expanded_location n = expand_at_spelling_point(next, LOCATION_ASPECT_START);
  if (s.file != n.file || s.line != n.line || s.column > n.column ||
      s.column == 0 || n.column == 0) {
    drop_fixit_hints();
    return;
  }

  // A newline is only accepted as one whole line inserted at column 1.
  size_t length = strlen(text);
  const char *newline = static_cast<const char *>(memchr(text, '\n', length));
  // The first newline must also be the last character: "x;\n" passes at column 1, while "a\nb"
  // fails because its newline is at index 1, not 2.
  if (newline && (start != next || s.column != 1 ||
                  newline != text + length - 1)) {
    drop_fixit_hints();
    return;
  }

  // Only the latest hint is tried. Inserting "a" and then "b" at one place gives a single hint
  // "ab", since an insertion's next equals its start.
  fixit_hint *previous = last_fixit_hint();
  if (previous && previous->maybe_append(start, next, text))
    return;
  fixits_.push(new_fixit_hint(start, next, text));
}
