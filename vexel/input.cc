// The source-file cache of the diagnostics and the expansion of locations.
#include "vexel/input.h"

#include "libvexelpre/charset-convert.h"
#include "support/must-alloc.h"
#include "vexel/diagnostic.h"
#include "vexel/intl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// Serves source text to the diagnostics and translates location_t values into files, lines and
// columns. A path is looked up among a fixed set of slots; on a miss add_file opens it in an empty
// or least used slot, whose stream is then read on demand into a growing buffer that get_next_line
// cuts into lines. The cache hangs off global_diagnostic_state and is created at first use.
// source_line_at and cached_file_content return pointers into a slot's buffer, which a later read
// or eviction can invalidate. The location functions work through the shared line_table.
#define INPUT_SOURCE "vexel/input"
// A macro, not a function, so that __LINE__ gives the line of the check that failed.
#define input_check_failed(function) \
  internal_check_failed(INPUT_SOURCE, __LINE__, function)

// Slots.

file_cache::file_cache() {
  // Until diagnostic_set_input_context changes them, files are read as they are: no conversion and
  // no byte-order mark skipped.
  input_context.charset_callback = nullptr;
  input_context.skip_bom = false;
}

file_cache::~file_cache() {
  for (file_cache_entry &e : slots) {
    if (e.stream)
      fclose(e.stream);
    free(e.allocation);
  }
}

// Forgets the file but keeps allocation, size and offset, so that add_file can reuse the memory.
// The line index must go too, since its records are offsets into the old text.
void file_cache_entry::reset() {
  path = nullptr;
  if (stream)
    fclose(stream);
  stream = nullptr;
  bytes_read = 0;
  next_line_start = 0;
  line_num = 0;
  records.clear();
  line_index.clear();
  use_count = 0;
  total_lines = 0;
  missing_trailing_newline = true;
}

// Matches paths by spelling, not by pointer, so two spellings of one file take two slots. A hit
// raises use_count, which protects the slot from eviction; a miss returns null and opens nothing.
file_cache_entry *lookup_file(file_cache *cache, const char *path) {
  if (!path)
    input_check_failed("lookup_file");
  file_cache_entry *found = nullptr;
  for (file_cache_entry &e : cache->slots)
    if (e.path && strcmp(e.path, path) == 0) {
      ++e.use_count;
      found = &e;
    }
  if (found)
    ++found->use_count;
  return found;
}

void forcibly_evict_file(file_cache *cache, const char *path) {
  if (!path)
    input_check_failed("forcibly_evict_file");
  if (file_cache_entry *e = lookup_file(cache, path))
    e->reset();  // the buffer stays for the next file
}

// Picks the slot for a new file: an empty one if met, otherwise the one with the lowest use count,
// the earlier slot winning a tie. With counts 4, 2 and 7 it returns slot 1 and reports 7 as the
// highest.
unsigned evicted_slot(const file_cache *cache, unsigned *highest_use) {
  unsigned candidate = 0;
  unsigned highest = cache->slots[0].use_count;
  for (unsigned i = 1; i < file_cache::slot_count; ++i) {
    const file_cache_entry &e = cache->slots[i];
    const file_cache_entry &c = cache->slots[candidate];
    if (e.use_count < c.use_count || (!e.path && c.path))
      candidate = i;
    if (e.use_count > highest)
      highest = e.use_count;
    // An empty slot cannot be bettered, so the search ends here.
    if (!e.path)
      break;
  }
  *highest_use = highest;
  return candidate;
}

// The line count that the line maps record for PATH; 0 when none.
static unsigned recorded_total_lines(const char *path) {
  location_t highest;
  if (!line_table || !linemap_file_highest_location(line_table, path, &highest))
    return 0;
  if (highest < RESERVED_LOCATION_COUNT)
    input_check_failed("total_lines_num");
  const ordinary_line_map *map = linemap_find_ordinary_map(line_table, highest);
  // This is the line of the highest location recorded so far, which need not be the last line of
  // the file.
  return map ? linemap_source_line(map, highest) : 0;
}

file_cache_entry *add_file(file_cache *cache, const char *path) {
  // Opened before a slot is chosen, so a file that cannot be opened evicts nothing.
  FILE *stream = fopen(path, "r");
  if (!stream)
    return nullptr;
  unsigned highest = 0;
  file_cache_entry &e = cache->slots[evicted_slot(cache, &highest)];
  // Only the pointer is stored; the caller's string must stay alive and unchanged while the slot
  // holds the file.
  e.path = path;
  if (e.stream)
    fclose(e.stream);
  e.stream = stream;
  // The whole allocation is usable again.
  e.size += e.offset;
  // An offset left by the previous file's byte-order mark or conversion is folded back into size
  // first. With offset 3 and size 97 the slot again offers 100 bytes.
  e.offset = 0;
  e.bytes_read = 0;
  e.next_line_start = 0;
  e.line_num = 0;
  e.records.clear();
  e.line_index.clear();
  // Starting above every count seen keeps the new file from being the next one evicted; if the
  // highest was 7, it starts at 8.
  e.use_count = highest + 1;
  e.total_lines = recorded_total_lines(path);
  e.missing_trailing_newline = true;

  const input_charset_callback cb = cache->input_context.charset_callback;
  const char *charset = cb ? cb(path) : nullptr;
  if (charset) {
    // Converted text arrives complete, so the stream is dropped; with a null stream, needs_read
    // and read_data report that there is nothing more to read.
    fclose(e.stream);
    e.stream = nullptr;
    converted_source cs = cpp_read_converted_source(path, charset);
    if (!cs.data) {
      e.reset();
      return nullptr;
    }
    free(e.allocation);
    e.allocation = cs.to_free;
    // The text may begin inside the block that has to be freed. Keeping the block in allocation
    // and the gap in offset lets data() find the text while free still gets the original pointer.
    e.offset = (size_t)(cs.data - cs.to_free);
    e.size = cs.len;
    e.bytes_read = cs.len;
  } else if (cache->input_context.skip_bom && e.read_data()) {
    size_t bom = (size_t)cpp_utf8_bom_length(e.data(), e.bytes_read);
    e.offset += bom;
    e.size -= bom;
    e.bytes_read -= bom;
  }
  return &e;
}

// Reading.

bool file_cache_entry::needs_read() const {
  // Reading is due when nothing has been read, the buffer is full, or all the text read so far has
  // been handed out as lines.
  return stream && (bytes_read == 0 || bytes_read == size ||
                    next_line_start >= bytes_read);
}

// Appends one more chunk and returns true only if bytes arrived; end of file and read errors both
// return false, so callers that care must test ferror.
bool file_cache_entry::read_data() {
  if (!stream || feof(stream) || ferror(stream))
    return false;
  if (bytes_read == size) {
    size_t whole = offset + size;
    // Doubles the whole block, including the hidden prefix: offset 3 and size 97 make 100, grown
    // to 200, which leaves size 197. Growth can move the block, so pointers taken from data()
    // earlier are then stale.
    size_t grown = allocation ? whole * 2 : first_buffer_size;
    if (grown < offset)
      input_check_failed("offset_buffer");
    allocation = static_cast<char *>(must_realloc(allocation, grown));
    size = grown - offset;
  }
  size_t n = fread(data() + bytes_read, 1, size - bytes_read, stream);
  if (ferror(stream))
    return false;
  bytes_read += n;
  return n > 0;
}

// Hands out the next line without its terminator and advances. LF, CR LF and a lone CR all end a
// line, but for CR LF the CR is kept: "ab\r\n" gives length 3, while "ab\rcd" gives "ab" and then
// "cd".
bool file_cache_entry::get_next_line(const char **line, size_t *length) {
  if (needs_read())
    read_data();
  if (next_line_start >= bytes_read)
    return false;

  size_t start = next_line_start;
  size_t scan = start;
  size_t text_end = 0, next = 0;
  bool found = false;
  for (;;) {
    // Fetched again on each pass because read_data may have moved the buffer. Offsets such as
    // start and scan stay valid.
    const char *d = data();
    for (; scan < bytes_read; ++scan) {
      if (d[scan] == '\n') {
        text_end = scan;
        next = scan + 1;
        found = true;
        break;
      }
      if (d[scan] == '\r') {
        // scan stays on the CR, so after more data arrives the same byte is examined again
        // together with its successor.
        if (scan + 1 == bytes_read)
          break;  // undecided until the next byte is read
        if (d[scan + 1] == '\n') {
          text_end = scan + 1;  // the CR stays in the line's text
          next = scan + 2;
        } else {
          text_end = scan;
          next = scan + 1;
        }
        found = true;
        break;
      }
    }
    if (found || !read_data())
      break;
  }
  if (stream && ferror(stream))
    return false;
  if (found) {
    missing_trailing_newline = false;
  } else {
    // The file is exhausted: the line runs to the end of the data.
    text_end = bytes_read;
    next = bytes_read;
    // A CR as the very last byte was left undecided above; with no more data it counts as a
    // terminator.
    if (text_end > start && data()[text_end - 1] == '\r') {
      --text_end;
      missing_trailing_newline = false;
    } else {
      missing_trailing_newline = true;
    }
  }

  ++line_num;
  // Adds a line only the first time it is read, which keeps line n at line_index[n - 1].
  if (line_num > line_index.size())
    line_index.push_back({line_num, start, text_end});
  if (line_num <= total_lines && records.size() < max_records) {
    bool add = total_lines <= max_records
                   ? line_num > records.size()
                   : (size_t)line_num * max_records / total_lines >=
                         records.size();
    if (add)
      records.push_back({line_num, start, text_end});
  }
  next_line_start = next;
  *line = data() + start;
  *length = text_end - start;
  return true;
}

bool file_cache_entry::read_line_num(unsigned n, const char **line,
                                     size_t *length) {
  if (n == 0)
    input_check_failed("read_line_num");
  if (n <= line_index.size()) {
    const line_record &r = line_index[n - 1];
    *line = data() + r.start;
    *length = r.end - r.start;
    return true;
  }
  const char *l;
  size_t len;
  while (line_num < n - 1)
    if (!get_next_line(&l, &len))
      return false;
  return get_next_line(line, length);
}

// The context's cache.

void diagnostic_file_cache_init() {
  diagnostic_state *context = global_diagnostic_state;
  if (!context)
    input_check_failed("diagnostic_file_cache_init");
  if (!context->file_cache_)
    context->file_cache_ = new file_cache;
}

// Clearing the pointer matters, because the init function creates a new cache only when it is
// null.
void diagnostic_file_cache_fini(diagnostic_state *context) {
  delete context->file_cache_;
  context->file_cache_ = nullptr;
}

// The settings are consulted when a file is added, so files already in the cache keep the text
// they were loaded with.
void diagnostic_set_input_context(diagnostic_state *context,
                                  input_charset_callback callback,
                                  bool skip_bom) {
  if (!context->file_cache_)
    context->file_cache_ = new file_cache;
  context->file_cache_->input_context.charset_callback = callback;
  context->file_cache_->input_context.skip_bom = skip_bom;
}

void diagnostics_file_cache_forcibly_evict_file(const char *path) {
  if (!path)
    input_check_failed("diagnostics_file_cache_forcibly_evict_file");
  // Without a cache there is nothing to evict, and none is created for it.
  if (file_cache *cache = global_diagnostic_state->file_cache_)
    forcibly_evict_file(cache, path);
}

// Returns null if the file cannot be opened or converted. Such a failure is not remembered, so the
// next request tries again.
static file_cache_entry *cached_entry(const char *path) {
  diagnostic_file_cache_init();
  file_cache *cache = global_diagnostic_state->file_cache_;
  file_cache_entry *e = lookup_file(cache, path);
  return e ? e : add_file(cache, path);
}

char_span source_line_at(const char *path, int line) {
  if (!path || line <= 0)
    return {nullptr, 0};
  file_cache_entry *e = cached_entry(path);
  const char *text;
  size_t length;
  if (!e || !e->read_line_num((unsigned)line, &text, &length))
    return {nullptr, 0};
  return {text, length};
}

char_span cached_file_content(const char *path) {
  if (!path)
    return {nullptr, 0};
  file_cache_entry *e = cached_entry(path);
  if (!e)
    return {nullptr, 0};
  // Loads the rest of the file without advancing next_line_start, so line-by-line reading can
  // continue afterwards.
  while (e->read_data())
    ;
  if (e->stream && ferror(e->stream))
    return {nullptr, 0};
  // A null pointer means failure to the caller, so missing data is replaced by an empty string.
  return {e->data() ? e->data() : "", e->bytes_read};
}

bool location_lacks_final_newline(const char *path) {
  if (!path)
    return false;
  file_cache_entry *e = cached_entry(path);
  if (!e)
    return false;
  const char *text;
  size_t length;
  // Each line read updates the flag, so after the loop it describes the last line.
  while (e->get_next_line(&text, &length))
    ;
  return e->missing_trailing_newline;
}

int location_display_column(expanded_location xloc,
                            const display_column_policy &policy) {
  // Without a file, line and column there is no text to measure, and the byte column is returned
  // unchanged.
  if (!xloc.file || !*xloc.file || xloc.line == 0 || xloc.column == 0)
    return xloc.column;
  char_span line = source_line_at(xloc.file, xloc.line);
  return cpp_byte_to_display_column(line.data, (int)line.length, xloc.column,
                                    policy);
}

// Joins the text from start to end, both columns included, and returns a fresh copy, or null if
// the range is reversed, spans two files or cannot be read. Later lines lose their indentation and
// are joined with one space: "foo (a," followed by "    b)" gives "foo (a, b)".
char *source_text_between_locations(location_t start_loc,
                                    location_t end_loc) {
  expanded_location start =
      expand_location_1(start_loc, true, LOCATION_ASPECT_START);
  expanded_location end =
      expand_location_1(end_loc, true, LOCATION_ASPECT_FINISH);
  if (!start.file || !end.file || strcmp(start.file, end.file) != 0)
    return nullptr;
  if (end.line < start.line ||
      (end.line == start.line && end.column < start.column))
    return nullptr;
  if (start.column == 0 || end.column == 0)
    return nullptr;

  std::string text;
  for (int l = start.line; l <= end.line; ++l) {
    char_span line = source_line_at(start.file, l);
    if (!line.data)
      return nullptr;
    size_t from = 0, to = line.length;
    if (l == start.line) {
      // An empty first line from column 1 contributes nothing.
      if ((size_t)start.column > line.length &&
          !(line.length == 0 && start.column == 1))
        return nullptr;
      // Columns count from 1 and the end column is included, so columns 3 to 5 become from = 2 and
      // to = 5, three bytes.
      from = start.column - 1;
    }
    if (l == end.line) {
      if ((size_t)end.column > line.length)
        return nullptr;
      to = end.column;
    }
    if (l != start.line) {
      size_t blanks = from;
      while (blanks < to &&
             (line.data[blanks] == ' ' || line.data[blanks] == '\t'))
        ++blanks;
      if (blanks >= to && l != end.line)
        continue;  // an empty middle line adds nothing
      if (blanks > from)
        text += ' ';
      from = blanks;
    }
    // Copied at once, because reading the next line may move the buffer that line.data points
    // into.
    text.append(line.data + from, to - from);
  }
  return must_strdup(text.c_str());
}

// Expansion.

static expanded_location reserved_location(location_t loc) {
  expanded_location xloc = {};
  if (loc == BUILTINS_LOCATION)
    xloc.file = builtin_file_name();
  return xloc;
}

// Reduces a location to file, line and column, following a macro either to its expansion point or
// to the spelling of its token. For a start or finish aspect it calls itself on that end of the
// range.
expanded_location expand_location_1(location_t loc, bool expansion_point,
                                    int aspect) {
  if (aspect < LOCATION_ASPECT_CARET || aspect > LOCATION_ASPECT_FINISH)
    input_check_failed("expand_location_1");
  // An ad-hoc location carries its own range: its start or finish is taken
  // before the location is reduced to its caret.
  if (aspect != LOCATION_ASPECT_CARET && IS_ADHOC_LOC(loc) && line_table) {
    source_span span = linemap_location_range(line_table, loc);
    location_t end = aspect == LOCATION_ASPECT_START ? span.start : span.finish;
    if (end != loc && !IS_ADHOC_LOC(end))
      return expand_location_1(end, expansion_point, aspect);
  }
  void *data = nullptr;
  if (IS_ADHOC_LOC(loc)) {
    // Taken before loc is overwritten, since the reduced location no longer leads to the data.
    data = linemap_adhoc_data(line_table, loc);
    loc = linemap_adhoc_locus(line_table, loc);
  }
  if (loc < RESERVED_LOCATION_COUNT || !line_table) {
    expanded_location xloc = reserved_location(loc);
    xloc.data = data;
    return xloc;
  }
  const ordinary_line_map *map = nullptr;
  location_t resolved;
  if (!expansion_point) {
    loc = linemap_unwind_to_user_location(line_table, loc, nullptr);
    resolved =
        linemap_resolve_location(line_table, loc, LRK_SPELLING_LOCATION, &map);
  } else {
    resolved = linemap_resolve_location(line_table, loc,
                                        LRK_MACRO_EXPANSION_POINT, &map);
  }
  if (aspect != LOCATION_ASPECT_CARET) {
    source_span span = linemap_location_range(line_table, resolved);
    location_t end = aspect == LOCATION_ASPECT_START ? span.start : span.finish;
    // Recursion stops once a location is its own start or finish.
    if (end != resolved)
      return expand_location_1(end, expansion_point, aspect);
  }
  expanded_location xloc = {};
  if (resolved < RESERVED_LOCATION_COUNT)
    xloc = reserved_location(resolved);
  else if (map)
    xloc = linemap_expand_location(line_table, map, resolved);
  xloc.data = data;
  return xloc;
}

expanded_location expand_location(location_t loc) {
  return expand_location_1(loc, true, LOCATION_ASPECT_CARET);
}

expanded_location expand_at_spelling_point(location_t loc, int aspect) {
  return expand_location_1(loc, false, aspect);
}

// Location operations.

bool location_from_builtin_token(location_t loc) {
  if (loc < RESERVED_LOCATION_COUNT || !line_table)
    return loc == BUILTINS_LOCATION;
  location_t spelled =
      linemap_resolve_location(line_table, loc, LRK_SPELLING_LOCATION, nullptr);
  return spelled == BUILTINS_LOCATION;
}

location_t location_at_expansion_point(location_t loc) {
  if (!line_table)
    return loc;
  return linemap_resolve_location(line_table, loc, LRK_MACRO_EXPANSION_POINT,
                                  nullptr);
}

location_t expansion_point_if_in_system_header(location_t loc) {
  if (line_table && linemap_in_system_header(line_table, loc)) {
    location_t outer = location_at_expansion_point(loc);
    // Moves outwards only if that actually leaves the system header; otherwise the original
    // location is kept.
    if (!linemap_in_system_header(line_table, outer))
      return outer;
  }
  return loc;
}

location_t combine_caret_and_range(location_t caret, location_t start,
                                   location_t finish) {
  if (!line_table)
    return caret;
  return linemap_combine_location(line_table,
                                  linemap_pure_location(line_table, caret),
                                  start, finish, nullptr, 0);
}

location_t combine_caret_and_span(location_t caret, location_t start,
                                  location_t finish) {
  if (!line_table)
    return caret;
  // Takes the outer edges of both ranges, so the result covers the whole of each operand, not just
  // their carets.
  return combine_caret_and_range(
      caret, linemap_location_range(line_table, start).start,
      linemap_location_range(line_table, finish).finish);
}

location_t location_set_discriminator(location_t loc, unsigned discriminator) {
  if (loc == UNKNOWN_LOCATION || !line_table)
    return loc;
  source_span span = linemap_location_range(line_table, loc);
  // Range and data are carried over, so that only the discriminator changes.
  void *data = IS_ADHOC_LOC(loc) ? linemap_adhoc_data(line_table, loc) : nullptr;
  return linemap_combine_location(line_table,
                                  linemap_pure_location(line_table, loc),
                                  span.start, span.finish, data,
                                  discriminator);
}

bool location_has_discriminator(location_t loc) {
  return location_discriminator(loc) != 0;
}

unsigned location_discriminator(location_t loc) {
  return line_table ? linemap_location_discriminator(line_table, loc) : 0;
}

source_span spelling_range_of(location_t loc) {
  if (!line_table)
    return {loc, loc};
  location_t spelled =
      linemap_resolve_location(line_table, loc, LRK_SPELLING_LOCATION, nullptr);
  return linemap_location_range(line_table, spelled);
}
