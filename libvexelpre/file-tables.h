// The file code's private tables: the file cache keyed by the name as
// written (one entry per starting directory, chained in one slot), the
// directory cache and the paths known not to exist.
#pragma once

#include "libvexelpre/cpp-files.h"

#include "support/hashtab.h"
#include "support/obstack.h"

#include <vector>

// A cache entry: a file found by a search that started at START_DIR, or,
// with START_DIR null, a directory made for its name.
struct file_hash_entry {
  file_hash_entry *next;  // next entry of the same name
  search_dir *start_dir;
  location_t location;    // highest location when the entry was made
  union {
    file_record *file;
    search_dir *dir;
  };
};

// Entries are allocated in blocks and live as long as the tables.
enum { FILE_HASH_BLOCK_ENTRIES = 127 };
struct file_hash_block {
  unsigned used;
  file_hash_block *next;
  file_hash_entry entries[FILE_HASH_BLOCK_ENTRIES];
};

struct file_tables {
  ptr_table *files;  // slots: the newest entry of a file name
  ptr_table *dirs;   // slots: the directory entry of a directory name
  file_hash_block *blocks;
  ptr_table *nonexistent;  // paths, copied onto NONEXISTENT_PATHS
  obstack nonexistent_paths;
  std::vector<search_dir *> made_dirs;
};

file_tables *tables_of(cpp_engine *engine);
// The entries for NAME, newest first, or null.
file_hash_entry *file_entries_of(cpp_engine *engine, const char *name);
// Calls FN with the newest entry of every file name.
void for_each_file_name(cpp_engine *engine,
                        void (*fn)(file_hash_entry *first, void *arg),
                        void *arg);
