// The file code's private tables: the file cache keyed by the name as
// written (one entry per starting directory), the directory cache and the
// paths known not to exist.
#pragma once

#include "libvexelpre/cpp-files.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct file_hash_entry {
  file_hash_entry *next;
  search_dir *start_dir;
  location_t location;
  file_record *file;
};

struct dir_hash_entry {
  search_dir *dir;
  location_t location;
};

struct file_tables {
  std::unordered_map<std::string, file_hash_entry *> files;
  std::unordered_map<std::string, dir_hash_entry> dirs;
  std::unordered_set<std::string> nonexistent;
  std::vector<search_dir *> made_dirs;
};

file_tables *tables_of(cpp_engine *engine);
