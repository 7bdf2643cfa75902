// Include files: search directories and their chains, file records, the
// stacking of files, once-only files and the dependency record that make
// rules are written from.
#pragma once

#include "libvexelpre/cpp-engine.h"

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

// One directory of an include chain.  The client makes the chains (quote
// chain first, the bracket chain as its tail) and hands them over with
// cpp_set_include_chains; directories made by the engine are zeroed records
// of the same layout.
struct search_dir {
  search_dir *next;
  char *name;
  unsigned int len;
  unsigned char sysp;  // 0 user, 1 system, 2 system with C linkage
  // (from, to) pairs ended by a null, read from "header.vexel" on first use.
  const char **name_map;
  // Makes the path of NAME in DIR; null appends the name to the directory.
  char *(*construct)(const char *name, search_dir *dir);
};

struct file_stat {
  mode_t mode;
  int64_t size;
  int64_t mtime;
};

struct file_record {
  const char *name;
  const char *path;
  const char *pchname;
  const char *dir_name;
  file_record *next;
  const unsigned char *buffer;
  const unsigned char *buffer_start;
  const identifier_node *cmacro;
  search_dir *dir;
  file_stat st;
  int fd;
  int err_no;
  unsigned short stack_count;
  bool once_only : 1;
  bool dont_read : 1;
  bool buffer_valid : 1;
  bool implicit_preinclude : 1;
  // Found missing by a probe (__has_include) that reports nothing: the
  // first normal search that meets the record reports it instead.
  bool error_unreported : 1;
  signed char header_unit;  // 0 unknown, +1 a header unit, -1 not one
};

// Kinds of file search.
enum { FIND_NORMAL = 0, FIND_FAKE = 1, FIND_PREINCLUDE = 2, FIND_HAS_INCLUDE = 3 };
// Include types.
enum {
  IT_INCLUDE = 0, IT_INCLUDE_NEXT, IT_IMPORT, IT_CMDLINE, IT_DEFAULT,
  IT_MAIN, IT_MAIN_PREAMBLE
};

void cpp_set_include_chains(cpp_engine *, search_dir *quote,
                            search_dir *bracket,
                            bool quote_ignores_source_dir);
search_dir *search_path_head(cpp_engine *, const char *name, bool angle,
                             int type);
file_record *find_file(cpp_engine *, const char *name, search_dir *start,
                       bool angle, int kind, location_t loc);
search_dir *make_search_dir(cpp_engine *, const char *name, int sysp);
bool open_file(file_record *file);
// The modification time of FILE as it was opened; false (errno set) when
// it was never opened.
bool cpp_file_modification_time(file_record *file, int64_t *mtime);
bool read_file(cpp_engine *, file_record *file, location_t loc);
bool read_file_text(cpp_engine *, file_record *file, location_t loc,
                    const char *input_charset);
void report_open_failure(cpp_engine *, file_record *file, bool angle,
                         location_t loc);
void init_file_tables(cpp_engine *);
void free_file_tables(cpp_engine *);
void cpp_clear_file_cache(cpp_engine *);

bool stack_file(cpp_engine *, file_record *file, int type, location_t loc);
bool stack_include(cpp_engine *, const char *name, bool angle, int type,
                   location_t loc);
bool cpp_push_include(cpp_engine *, const char *name);
bool cpp_push_default_include(cpp_engine *, const char *name);
void mark_file_once_only(cpp_engine *, file_record *file);
void pop_file_buffer(cpp_engine *, file_record *file,
                     const unsigned char *to_free);
void fake_include(cpp_engine *, const char *name);
const char *cpp_find_include_file(cpp_engine *, const char *name, bool angle,
                                  location_t loc);
bool cpp_included(cpp_engine *, const char *name);
bool cpp_included_before(cpp_engine *, const char *name, location_t loc);
int compare_file_date(cpp_engine *, const char *name, bool angle);
bool has_header(cpp_engine *, const char *name, bool angle, int type);
inline bool file_failed(const file_record *file) { return file->err_no != 0; }
void report_missing_guards(cpp_engine *);
bool cpp_save_file_entries(cpp_engine *, FILE *stream);
bool cpp_read_file_entries(cpp_engine *, FILE *stream);

// The main file: found, stacked and announced; its map's file name, or
// null when it cannot be found or read (the message has been given).
const char *cpp_read_main_file(cpp_engine *, const char *name,
                               bool header_unit);
file_record *cpp_main_file(cpp_engine *);
// The guard of a file once its end was reached, or null.
const identifier_node *cpp_file_controlling_macro(const file_record *file);

void cpp_change_file(cpp_engine *, int reason, const char *name);
// Makes the outermost buffer's file count as found in the first quote-chain
// directory that holds it (a system header when that directory is one).
void cpp_retrofit_as_include(cpp_engine *);

// Dependency record.
struct dependency_record;
dependency_record *deps_new();
void deps_free(dependency_record *);
void deps_add_target(dependency_record *, const char *name, bool quote);
void deps_add_default_target(dependency_record *, const char *source);
void deps_add_dep(dependency_record *, const char *name);
void deps_add_vpath(dependency_record *, const char *list);
void deps_add_module_target(dependency_record *, const char *module,
                            const char *cmi, bool is_header_unit);
void deps_add_module_dep(dependency_record *, const char *module);
void deps_write_rules(cpp_engine *, FILE *stream, unsigned max);
void deps_write_record(dependency_record *, const cpp_dependency_options *,
                       FILE *stream, unsigned max);
int deps_save(dependency_record *, FILE *stream);
int deps_restore(dependency_record *, FILE *stream, const char *own_name);
dependency_record *cpp_engine_get_deps(cpp_engine *);
// The dependencies in order (for tests and clients).
unsigned deps_count(const dependency_record *);
const char *deps_dep(const dependency_record *, unsigned i);
