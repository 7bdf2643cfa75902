// Source files as the diagnostics see them: the small cache of open source
// files that quoting and column conversion read lines from, and the
// expansion of locations into file, line and column.
#pragma once

#include "libvexelpre/charset.h"
#include "libvexelpre/diagnostic-services.h"
#include "libvexelpre/line-map.h"

#include <cstddef>
#include <cstdio>
#include <vector>

struct diagnostic_state;

// A run of bytes; DATA is null when there is none.
struct char_span {
  const char *data;
  size_t length;
};

// Names the input character set of a source file, or null for UTF-8.
typedef const char *(*input_charset_callback)(const char *path);

struct cache_input_context {
  input_charset_callback charset_callback;
  bool skip_bom;
};

// Where one line of a cached file starts and ends in its buffer.
struct line_record {
  unsigned line;
  size_t start;
  size_t end;
};

struct file_cache_entry {
  static const size_t first_buffer_size = 4096;
  static const size_t max_records = 100;

  unsigned use_count = 0;
  const char *path = nullptr;  // not owned; null for an empty slot
  FILE *stream = nullptr;
  char *allocation = nullptr;
  size_t offset = 0;  // bytes skipped at the front of the allocation
  size_t size = 0;    // usable bytes after the offset
  size_t bytes_read = 0;
  size_t next_line_start = 0;
  unsigned line_num = 0;
  unsigned total_lines = 0;
  bool missing_trailing_newline = true;
  std::vector<line_record> records;
  // Where every line read so far starts and ends: line K is entry K-1, so
  // quoting a line costs the same wherever it lies, however the reads of
  // the file jump (the records above sample only the lines the line maps
  // knew of when the slot was made).
  std::vector<line_record> line_index;

  char *data() const { return allocation ? allocation + offset : nullptr; }
  void reset();
  bool needs_read() const;
  bool read_data();
  bool get_next_line(const char **line, size_t *length);
  bool read_line_num(unsigned n, const char **line, size_t *length);
};

struct file_cache {
  static const unsigned slot_count = 16;
  file_cache();
  ~file_cache();
  file_cache(const file_cache &) = delete;
  file_cache &operator=(const file_cache &) = delete;

  file_cache_entry slots[slot_count];
  cache_input_context input_context;
};

file_cache_entry *lookup_file(file_cache *cache, const char *path);
file_cache_entry *add_file(file_cache *cache, const char *path);
unsigned evicted_slot(const file_cache *cache, unsigned *highest_use);
void forcibly_evict_file(file_cache *cache, const char *path);

void diagnostic_file_cache_init();
void diagnostic_file_cache_fini(diagnostic_state *context);
void diagnostic_set_input_context(diagnostic_state *context,
                                  input_charset_callback callback,
                                  bool skip_bom);
void diagnostics_file_cache_forcibly_evict_file(const char *path);

// Line LINE (from 1) of PATH without its terminator; {null, 0} when there
// is none.
char_span source_line_at(const char *path, int line);
// The whole file; {null, 0} when it cannot be read.
char_span cached_file_content(const char *path);
bool location_lacks_final_newline(const char *path);
int location_display_column(expanded_location xloc,
                            const display_column_policy &policy);
// A new string with the source between the start of START's range and the
// end of END's; null when it cannot be had.
char *source_text_between_locations(location_t start, location_t end);

expanded_location expand_location_1(location_t loc, bool expansion_point,
                                    int aspect);
expanded_location expand_location(location_t loc);

// Location operations on the global line-map set.
bool location_from_builtin_token(location_t loc);
location_t location_at_expansion_point(location_t loc);
location_t expansion_point_if_in_system_header(location_t loc);
location_t combine_caret_and_span(location_t caret, location_t start,
                                  location_t finish);
location_t combine_caret_and_range(location_t caret, location_t start,
                                   location_t finish);
location_t location_set_discriminator(location_t loc, unsigned discriminator);
bool location_has_discriminator(location_t loc);
unsigned location_discriminator(location_t loc);
source_span spelling_range_of(location_t loc);

// Debugging dumps of the global line-map set: allocation statistics on
// standard error, and every location range with its source lines.
void print_line_table_statistics();
void dump_location_info(FILE *stream);
void dump_ruler_row(FILE *stream, int indent, const ordinary_line_map *map,
                    location_t location, int columns, int divisor);
