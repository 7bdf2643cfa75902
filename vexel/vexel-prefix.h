// Search prefixes: the ordered directory lists in which the driver finds
// the programs it runs and the files it reads or passes on, the relocation
// of installation directories through the "_ROOT" variables, and the file
// lookup over a list combined with the machine and multilib directories.
#pragma once

#include <cstddef>

struct search_dir_entry {
  char *prefix;  // owned; ends with "/"
  search_dir_entry *next;
  // 0: tried alone; 1: only with the machine suffix; 2: with the machine
  // suffix or the bare machine suffix.
  int require_machine_suffix;
  int priority;  // 0 for -B, 1 for everything else
  // The entry takes the OS multilib directory instead of the multilib one.
  bool os_multilib;
  // The entry stands for an empty piece of a colon list ("./"); the main
  // specs file is never taken from it.
  bool from_empty_piece;
};

struct path_prefix_list {
  search_dir_entry *plist;
  size_t max_len;
  const char *name;
};

extern path_prefix_list exec_prefixes;       // programs
extern path_prefix_list startfile_prefixes;  // start files, libraries, specs
extern path_prefix_list include_prefixes;

// The exec prefix: VEXEL_EXEC_PREFIX, or the one derived from the driver's
// own location; null when neither gives one.
extern char *vexel_exec_prefix;
// The prefix configured for the programs ("/usr/libexec/vexel/" moved with
// the driver).
extern char *standard_exec_prefix;
// The installation prefix that keyed directories are re-rooted from.
extern char *standard_installation_prefix;

// Relocation of installation paths and the "@KEY" / "$VAR" forms.
void set_standard_prefix(const char *text, size_t length);
char *expand_prefix_key(char *text);
char *relocate_path(const char *path, const char *key);

void insert_prefix(path_prefix_list *list, const char *text, const char *key,
                   int priority, int require_machine_suffix, bool os_multilib,
                   bool from_empty_piece = false);
// A system start-file directory: must be absolute; moved under the target
// system root when one is set.
void insert_sysroot_prefix(const char *text, const char *key);

// Adds every piece of a colon-separated list (an empty piece means "./",
// a missing trailing "/" is added) to one or two lists.
void add_colon_list_prefixes(const char *value, path_prefix_list *first,
                             path_prefix_list *second, bool os_multilib);

// Calls `callback` with each candidate directory of the list (combined with
// the machine and multilib suffixes) until it returns non-null; returns
// that result or null.  The buffer has room for `extra_space` more bytes.
typedef void *(*prefix_walk_callback)(char *path,
                                      const search_dir_entry *entry,
                                      void *data);
void *walk_prefix_paths(path_prefix_list *list, bool with_multilib,
                        size_t extra_space, prefix_walk_callback callback,
                        void *data);

// New full path of `name` in the list with the access `mode` (X_OK means an
// executable that is not a directory), or null.
char *search_prefixes_for_file(path_prefix_list *list, const char *name,
                               int mode, bool with_multilib);
// The main "specs" file of the installation, searched like any start file
// except in directories that only an empty colon-list piece put there.
char *find_main_specs_file();

// NAME=dir:dir:... of every candidate directory (only existing ones with
// `check_dirs`).  New text.
char *export_prefix_paths(path_prefix_list *list, const char *name,
                          bool check_dirs, bool with_multilib);

// Whether `path` names a directory; with `linker`, "/lib/" and "/usr/lib/"
// count as not directories.
bool path_is_directory(const char *path, bool linker);

// Directories that follow from the specs (the machine-specific exec
// prefix, the system start-file directories), added once they are read.
void add_spec_prefixes();
// The target and version directory of the installation's programs, as
// the specs name it ("target/version/").
extern const char default_machine_suffix[];
// The exec prefix as the queries and %I show it: with the machine suffix.
void extend_exec_prefix_with_machine_suffix();

// Hooks through which the spec engine reaches the lists.
void install_prefix_hooks();
