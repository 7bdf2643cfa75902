// File lookup: the include chains, the per-directory header-name maps, the
// file and directory caches with the record of paths known not to exist,
// opening and reading files (converted to UTF-8), and the reports of files
// that cannot be opened.
#include "libvexelpre/cpp-files.h"
#include "libvexelpre/cpp-internal.h"

#include "support/must-alloc.h"
#include "support/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "libvexelpre/file-tables.h"

file_tables *tables_of(cpp_engine *engine) {
  return static_cast<file_tables *>(engine->file_hash);
}

// Both caches hold entries and are searched with a name: the entries of
// one slot all carry that name.
static const char *entry_name(const file_hash_entry *e) {
  // A file entry has a non-null start_dir, because find_file refuses a null START, and
  // make_search_dir sets it to null in a directory entry. That field therefore tells which union
  // member is live.
  return e->start_dir ? e->file->name : e->dir->name;
}

static hashval_t entry_hash(const void *entry) {
  // This must give the same value as string_hash of the bare name, because name_slot searches with
  // that hash and has no entry at hand.
  return string_hash(entry_name(static_cast<const file_hash_entry *>(entry)));
}

static int entry_has_name(const void *entry, const void *name) {
  return file_name_compare(
             entry_name(static_cast<const file_hash_entry *>(entry)),
             static_cast<const char *>(name)) == 0;
}

static void *obstack_chunk(size_t n) { return must_malloc(n); }

void init_file_tables(cpp_engine *engine) {
  file_tables *t = new file_tables;
  t->files = ptr_table_create(127, entry_hash, entry_has_name, nullptr);
  t->dirs = ptr_table_create(127, entry_hash, entry_has_name, nullptr);
  t->blocks = nullptr;
  t->nonexistent = ptr_table_create(127, string_hash, string_equal, nullptr);
  obstack_init_sized(&t->nonexistent_paths, 0, 0, obstack_chunk, free);
  engine->file_hash = t;
  engine->all_files = nullptr;
  // The placeholder directory outlives the tables: free_file_tables drops its name map but keeps
  // the object, so a cache clear finds it already there. Being zeroed, it has no next directory,
  // and a search from it tries the name once, as written.
  if (!engine->no_search_path) {
    engine->no_search_path =
        static_cast<search_dir *>(must_calloc(1, sizeof(search_dir)));
    engine->no_search_path->name = must_strdup("");
  }
}

// Nothing is unlinked here, so the record must not be on all_files unless the whole list is going,
// as in free_file_tables.
static void free_file_record(file_record *file) {
  // A descriptor of -1 means none is open, and 0 is standard input, which open_file uses for an
  // empty path and which must stay open.
  if (file->fd > 0)
    close(file->fd);
  free(const_cast<unsigned char *>(file->buffer_start));
  free(const_cast<char *>(file->pchname));
  free(const_cast<char *>(file->dir_name));
  if (file->path != file->name)
    free(const_cast<char *>(file->path));
  free(const_cast<char *>(file->name));
  free(file);
}

// The map is a flat run of from, to, from, to, closed by one null, so freeing item by item covers
// both halves of the pairs. Resetting the pointer makes a second call harmless and lets
// remap_filename read the map again.
static void free_name_map(search_dir *dir) {
  if (!dir->name_map)
    return;
  for (const char **p = dir->name_map; *p; p++)
    free(const_cast<char *>(*p));
  free(dir->name_map);
  dir->name_map = nullptr;
}

// Directories in made_dirs are freed whole, while those of the include chains and no_search_path
// lose just their name maps, since they outlive the tables. Pointers to file records, made
// directories or cache entries are dead after this.
void free_file_tables(cpp_engine *engine) {
  file_tables *t = tables_of(engine);
  if (!t)
    return;
  for (file_record *f = engine->all_files, *next; f; f = next) {
    next = f->next;
    free_file_record(f);
  }
  engine->all_files = nullptr;
  engine->main_file = nullptr;
  for (search_dir *d : t->made_dirs) {
    free_name_map(d);
    free(d->name);
    free(d);
  }
  for (search_dir *d = engine->quote_include; d; d = d->next)
    free_name_map(d);
  if (engine->no_search_path)
    free_name_map(engine->no_search_path);
  ptr_table_delete(t->files);
  ptr_table_delete(t->dirs);
  ptr_table_delete(t->nonexistent);
  obstack_release(&t->nonexistent_paths, nullptr);
  // File and directory entries lie inside these blocks, so they need no freeing of their own.
  for (file_hash_block *b = t->blocks, *next; b; b = next) {
    next = b->next;
    free(b);
  }
  delete t;
  engine->file_hash = nullptr;
}

void cpp_clear_file_cache(cpp_engine *engine) {
  free_file_tables(engine);
  init_file_tables(engine);
}

// BRACKET takes effect only if it is a member of the QUOTE chain; otherwise bracket searches start
// at the head of that chain too. With directories A, B, C and BRACKET at B, the quote chain is A,
// B, C and the bracket chain is B, C. Directories already made by make_search_dir keep the chain
// head they were created with.
void cpp_set_include_chains(cpp_engine *engine, search_dir *quote,
                            search_dir *bracket,
                            bool quote_ignores_source_dir) {
  engine->quote_include = engine->bracket_include = quote;
  engine->quote_ignores_source_dir = quote_ignores_source_dir;
  for (search_dir *d = quote; d; d = d->next) {
    d->name_map = nullptr;
    // The path builders below take len bytes of the name, so the two must stay in step.
    d->len = (unsigned)strlen(d->name);
    if (d == bracket)
      engine->bracket_include = bracket;
  }
}

// The head block is the one with room. The 128th entry opens a second block instead of enlarging
// the first, so entries already handed out never move and the pointers in slots and next links
// stay valid.
static file_hash_entry *new_file_hash_entry(file_tables *t) {
  if (!t->blocks || t->blocks->used == FILE_HASH_BLOCK_ENTRIES) {
    file_hash_block *b =
        static_cast<file_hash_block *>(must_calloc(1, sizeof *b));
    b->next = t->blocks;
    t->blocks = b;
  }
  return &t->blocks->entries[t->blocks->used++];
}

// The slot of NAME in TABLE; with INSERT an empty slot is reserved for a
// name not there yet (the caller fills it).
static void **name_slot(ptr_table *table, const char *name, bool insert) {
  return ptr_table_find_slot_with_hash(table, name, string_hash(name),
                                       insert ? 1 : 0);
}

file_hash_entry *file_entries_of(cpp_engine *engine, const char *name) {
  void **slot = name_slot(tables_of(engine)->files, name, false);
  return slot ? static_cast<file_hash_entry *>(*slot) : nullptr;
}

namespace {
struct name_walk {
  void (*fn)(file_hash_entry *, void *);
  void *arg;
};
}  // namespace

static int visit_name(void **slot, void *arg) {
  name_walk *w = static_cast<name_walk *>(arg);
  w->fn(static_cast<file_hash_entry *>(*slot), w->arg);
  // A nonzero result keeps the walk going to the next name.
  return 1;
}

void for_each_file_name(cpp_engine *engine,
                        void (*fn)(file_hash_entry *first, void *arg),
                        void *arg) {
  name_walk w = {fn, arg};
  ptr_table_traverse_noresize(tables_of(engine)->files, visit_name, &w);
}

// Asking twice for one name gives the same object. The file cache relies on this, since entry_for
// compares starting directories by address. SYSP counts just on the first request; a later call
// with another value gets the existing directory unchanged.
search_dir *make_search_dir(cpp_engine *engine, const char *name, int sysp) {
  file_tables *t = tables_of(engine);
  void **slot = name_slot(t->dirs, name, true);
  if (*slot)
    return static_cast<file_hash_entry *>(*slot)->dir;
  search_dir *dir = static_cast<search_dir *>(must_calloc(1, sizeof *dir));
  // The link makes a search that starts in this directory go on through the quote chain.
  dir->next = engine->quote_include;
  dir->name = must_strdup(name);
  dir->len = (unsigned)strlen(name);
  dir->sysp = (unsigned char)sysp;
  t->made_dirs.push_back(dir);
  file_hash_entry *e = new_file_hash_entry(t);
  e->next = nullptr;
  e->start_dir = nullptr;
  e->location = engine->line_table ? engine->line_table->highest_location : 0;
  e->dir = dir;
  *slot = e;
  return dir;
}

// The trailing slash is kept: in "src/x.h" the last slash is at offset 3, so n is 4 and the result
// is "src/". A path without a slash gives an empty string, which keeps the search relative to the
// working directory. The record owns the result and reuses it.
static const char *file_dir_name(file_record *file) {
  if (!file->dir_name) {
    const char *slash = strrchr(file->path, '/');
    size_t n = slash ? (size_t)(slash - file->path + 1) : 0;
    file->dir_name = must_strndup(file->path, n);
  }
  return file->dir_name;
}

// Chooses the START that find_file needs. A null result has already been reported here, so the
// caller must stop there: find_file would report a null directory again, as an internal error.
search_dir *search_path_head(cpp_engine *engine, const char *name, bool angle,
                             int type) {
  if (name[0] == '/')
    return engine->no_search_path;
  file_record *file =
      engine->buffer && engine->buffer->file ? engine->buffer->file
                                             : engine->main_file;
  search_dir *dir;
  bool chain = true;
  // Continuing needs a directory to continue from. When the current file has none, or was reached
  // by an absolute name, the request is handled like an ordinary include.
  if (type == IT_INCLUDE_NEXT && file && file->dir &&
      file->dir != engine->no_search_path) {
    dir = file->dir->next;
  } else if (angle) {
    dir = engine->bracket_include;
  } else if (type == IT_CMDLINE) {
    return make_search_dir(engine, "./", 0);
  } else if (engine->quote_ignores_source_dir) {
    dir = engine->quote_include;
  } else {
    chain = false;
    // The made directory leads on to the quote chain, so a quoted name is tried next to the
    // current file first and in the configured directories afterwards.
    dir = make_search_dir(engine, file ? file_dir_name(file) : "",
                          engine->buffer ? engine->buffer->sysp : 0);
  }
  if (!dir && chain)
    cpp_report(engine, CPP_DL_ERROR,
               "no include path in which to search for %s", name);
  return dir;
}

// Header-name maps.

// Reads one blank-separated word of F into a buffer of 21 bytes that doubles
// as needed; null at the end of the file.
static char *read_map_word(FILE *f, int *ch) {
  // CH carries one character of lookahead between calls. The blank that ends a word is handed back
  // in it, not dropped, which is how read_name_map can tell that a line ended after its first
  // word.
  int c = *ch;
  while (c != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                      c == '\f' || c == '\v'))
    c = getc(f);
  if (c == EOF) {
    *ch = c;
    return nullptr;
  }
  size_t room = 21, n = 0;
  char *s = static_cast<char *>(must_malloc(room));
  while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r' &&
         c != '\f' && c != '\v') {
    // One byte is kept for the terminator: with room for 21, twenty characters fit, and the next
    // one (n = 20, 21 >= 21) first grows the buffer to 42.
    if (n + 1 >= room)
      s = static_cast<char *>(must_realloc(s, room *= 2));
    s[n++] = (char)c;
    c = getc(f);
  }
  s[n] = 0;
  *ch = c;
  return s;
}

// The map is non-null afterwards even when the directory has no map file. It then holds just the
// closing null, so remap_filename does not try to open the file again.
static void read_name_map(search_dir *dir) {
  size_t room = 16, used = 0;
  const char **map =
      static_cast<const char **>(must_malloc(room * sizeof *map));
  std::string path(dir->name, dir->len);
  if (!path.empty() && path.back() != '/')
    path += '/';
  path += "header.vexel";
  if (FILE *f = fopen(path.c_str(), "r")) {
    int ch = getc(f);
    for (;;) {
      char *from = read_map_word(f, &ch);
      if (!from)
        break;
      while (ch == ' ' || ch == '\t')
        ch = getc(f);
      // A line with a single word ends the reading: the pairs gathered so far are kept and later
      // lines are not looked at.
      char *to = ch == '\n' || ch == EOF ? nullptr : read_map_word(f, &ch);
      if (!to) {
        free(from);
        break;
      }
      if (to[0] != '/') {
        std::string full(dir->name, dir->len);
        full += '/';
        full += to;
        free(to);
        to = must_strdup(full.c_str());
      }
      // Two pointers and the closing null must fit. With room 16 and 14 used, 14 + 3 = 17 doubles
      // the array to 32. The check also secures the place for the null stored after the loop.
      if (used + 3 > room)
        map = static_cast<const char **>(
            must_realloc(map, (room *= 2) * sizeof *map));
      map[used++] = from;
      map[used++] = to;
      while (ch != '\n' && ch != EOF)
        ch = getc(f);
    }
    fclose(f);
  }
  map[used] = nullptr;
  dir->name_map = map;
}

// Looks the name up in the directory's map, then moves the leading component into the directory
// and tries again: "sys/types.h" in "inc" is next sought as "types.h" in "inc/sys". The caller
// owns the returned copy; null means no map names the file, and find_file builds the path itself.
static char *remap_filename(cpp_engine *engine, const char *name,
                            search_dir *dir) {
  for (;;) {
    if (!dir->name_map)
      read_name_map(dir);
    for (const char **p = dir->name_map; *p; p += 2)
      if (!strcmp(p[0], name))
        return must_strdup(p[1]);
    const char *slash = strchr(name, '/');
    if (!slash || slash == name)
      return nullptr;
    std::string sub(dir->name, dir->len);
    sub += '/';
    sub.append(name, (size_t)(slash - name));
    dir = make_search_dir(engine, sub.c_str(), dir->sysp);
    name = slash + 1;
  }
}

// An empty directory name adds no slash. An absolute name searched from no_search_path thus stays
// as it is, and an empty name stays empty, which open_file takes as standard input.
static char *append_file_to_dir(const char *name, search_dir *dir) {
  std::string path(dir->name, dir->len);
  if (!path.empty() && path.back() != '/')
    path += '/';
  path += name;
  return must_strdup(path.c_str());
}

// Precompiled headers next to the file.

static bool try_pch_candidate(cpp_engine *engine, file_record *file,
                              const char *candidate, bool *seen_invalid) {
  int fd = open(candidate, O_RDONLY | O_NOCTTY);
  if (fd < 0)
    return false;
  int answer = engine->cb.valid_pch_hook(engine, candidate, fd);
  // The low bit of the answer decides who owns the descriptor: if it is set, the record keeps it
  // open, otherwise it is closed here.
  bool valid = answer & 1;
  if (!valid)
    close(fd);
  if (CPP_OPTION(engine, print_include_names)) {
    // Counting from 1 prints one dot fewer than the depth, so depth 3 gives two dots.
    for (unsigned i = 1; engine->line_table && i < engine->line_table->depth;
         i++)
      putc('.', stderr);
    fprintf(stderr, "%c %s\n", valid ? '!' : 'x', candidate);
  }
  if (valid) {
    file->pchname = must_strdup(candidate);
    file->fd = fd;
  } else {
    *seen_invalid = true;
  }
  return valid;
}

// The candidate is PATH with ".vch" added, either a single file or a directory of alternatives.
// Alternatives are tried in readdir order, which is unspecified, and the first accepted one wins.
// On success the record's descriptor is that of the precompiled header, not of PATH.
static bool validate_pch(cpp_engine *engine, file_record *file,
                         const char *path, bool *seen_invalid) {
  std::string pch(path);
  pch += ".vch";
  struct stat st;
  if (stat(pch.c_str(), &st) != 0)
    return false;
  if (!S_ISDIR(st.st_mode))
    return try_pch_candidate(engine, file, pch.c_str(), seen_invalid);
  DIR *d = opendir(pch.c_str());
  if (!d)
    return false;
  bool found = false;
  while (dirent *e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
      continue;
    std::string candidate = pch + "/" + e->d_name;
    if (try_pch_candidate(engine, file, candidate.c_str(), seen_invalid)) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

// The search in progress does not count itself, because find_file links its record after the
// search. Records of failed searches are on the list too, so one made outside a pre-include also
// ends the use of precompiled headers.
static bool only_preincludes_so_far(cpp_engine *engine) {
  for (file_record *f = engine->all_files; f; f = f->next)
    if (f != engine->main_file && !f->implicit_preinclude)
      return false;
  return true;
}

static file_hash_entry *entry_for(file_hash_entry *head, search_dir *start) {
  for (file_hash_entry *e = head; e; e = e->next)
    if (e->start_dir == start)
      return e;
  return nullptr;
}

static void add_file_entry(cpp_engine *engine, const char *name,
                           search_dir *start, file_record *file,
                           location_t loc) {
  file_tables *t = tables_of(engine);
  void **slot = name_slot(t->files, name, true);
  file_hash_entry *e = new_file_hash_entry(t);
  e->next = static_cast<file_hash_entry *>(*slot);
  e->start_dir = start;
  e->location = loc;
  e->file = file;
  *slot = e;
}

// A cached record met by a normal search: a failure that a probe left
// unreported is reported now, so a missing header is never skipped
// silently.
static file_record *cached_file(cpp_engine *engine, file_record *file,
                                bool angle, int kind, location_t loc) {
  if (kind == FIND_NORMAL && file->error_unreported) {
    // Clearing the flag limits the report to one; later normal searches get the failed record
    // without a message.
    file->error_unreported = false;
    report_open_failure(engine, file, angle, loc);
  }
  return file;
}

file_record *find_file(cpp_engine *engine, const char *name,
                       search_dir *start, bool angle, int kind,
                       location_t loc) {
  if (!start) {
    cpp_report_at(engine, CPP_DL_ICE, loc, "NULL directory in find_file");
    return nullptr;
  }
  file_tables *t = tables_of(engine);
  // A name gets its slot only once an entry is added, so a search that
  // adds none (a pre-include not found, a client's missing-header answer)
  // leaves no empty slot behind.
  file_hash_entry *chain = file_entries_of(engine, name);
  if (file_hash_entry *hit = entry_for(chain, start))
    return cached_file(engine, hit->file, angle, kind, loc);

  file_record *file =
      static_cast<file_record *>(must_calloc(1, sizeof(file_record)));
  // Zeroed memory would make the descriptor 0, which is standard input.
  file->fd = -1;
  file->dir = start;
  file->name = must_strdup(name);
  // The path shares the name's storage until a candidate path is owned. It must be pointed back
  // here whenever a candidate is freed, or free_file_record would free that candidate again.
  file->path = file->name;
  file->implicit_preinclude =
      kind == FIND_PREINCLUDE ||
      (engine->buffer && engine->buffer->file &&
       engine->buffer->file->implicit_preinclude);

  bool invalid_pch = false;
  bool saw_bracket = false, saw_quote = false;
  search_dir *cache_from = nullptr;
  // A fake lookup tries no directory: the record stays unopened, keeps START as its directory, and
  // is linked and cached like a found one.
  if (kind != FIND_FAKE) {
    for (;;) {
      char *path = nullptr;
      if (CPP_OPTION(engine, remap))
        path = remap_filename(engine, name, file->dir);
      if (!path)
        path = file->dir->construct ? file->dir->construct(name, file->dir)
                                    : append_file_to_dir(name, file->dir);
      bool found = false;
      if (path) {
        if (CPP_OPTION(engine, canonical_system_headers) && file->dir->sysp) {
          char *canon = canonical_path(path);
          // The canonical spelling replaces the built one only when strictly shorter.
          if (canon && strlen(canon) < strlen(path)) {
            free(path);
            path = canon;
          } else {
            free(canon);
          }
        }
        if (!ptr_table_find(t->nonexistent, path)) {
          // An empty name is standard input and has no precompiled form. An accepted candidate
          // ends the search without opening the header itself.
          if (*name && engine->cb.valid_pch_hook &&
              only_preincludes_so_far(engine) &&
              validate_pch(engine, file, path, &invalid_pch)) {
            file->path = path;
            break;
          }
          file->path = path;
          if (open_file(file))
            break;
          // Any other error, such as denied permission, stops the search, so a file of the same
          // name further down the chain is not taken instead. The directory stays set, which skips
          // the not-found handling below, and the failed record is cached.
          if (file->err_no != ENOENT) {
            report_open_failure(engine, file, angle, loc);
            break;
          }
          // The table keeps the pointer it is given and the path is freed just below, so it needs
          // a copy that lives as long as the table.
          char *copy = obstack_copy_text(&t->nonexistent_paths, path,
                                         strlen(path));
          *ptr_table_find_slot(t->nonexistent, copy, 1) = copy;
        }
        free(path);
        file->path = file->name;
      }
      (void)found;
      search_dir *next = file->dir->next;
      if (!next) {
        // A null directory marks a search that ran out of places; the code after the loop tests
        // for it.
        file->dir = nullptr;
        break;
      }
      file->dir = next;
      if (next == engine->bracket_include || next == engine->quote_include) {
        if (next == engine->bracket_include)
          saw_bracket = true;
        if (next == engine->quote_include)
          saw_quote = true;
        // From a chain head onwards the result equals that of a search started there, so a cached
        // one is taken over. The new record is not linked yet and can be freed, while the cached
        // one is already on all_files, hence the jump past the linking.
        if (file_hash_entry *hit = entry_for(chain, next)) {
          free_file_record(file);
          file = cached_file(engine, hit->file, angle, kind, loc);
          cache_from = next;
          goto cache_entries;
        }
      }
    }
    if (!file->dir) {
      if (engine->cb.missing_header_hook) {
        void *out_dir = nullptr;
        const char *p = engine->cb.missing_header_hook(engine, name, &out_dir);
        if (p) {
          file->path = must_strdup(p);
          file->dir = static_cast<search_dir *>(out_dir);
          if (open_file(file)) {
            // The record is linked but gets no cache entry, so the next search for this name asks
            // the hook again.
            file->next = engine->all_files;
            engine->all_files = file;
            return file;
          }
          free(const_cast<char *>(file->path));
          file->path = file->name;
          file->dir = nullptr;
        }
      }
      if (invalid_pch) {
        cpp_report(engine, CPP_DL_ERROR,
                   "one or more PCH files were found, but they were invalid");
        if (!CPP_OPTION(engine, warn_invalid_pch))
          cpp_report(engine, CPP_DL_NOTE,
                     "use -Winvalid-pch for more information");
      }
      if (kind == FIND_PREINCLUDE) {
        free_file_record(file);
        return nullptr;
      }
      if (kind != FIND_HAS_INCLUDE)
        report_open_failure(engine, file, angle, loc);
      else
        file->error_unreported = true;
    }
  }
  file->next = engine->all_files;
  engine->all_files = file;

cache_entries:
  add_file_entry(engine, name, start, file, loc);
  // A search that passed a chain head also answers searches starting there. If the quote chain is
  // Q, B with the bracket head at B, a file found in B from directory S is entered under S, B and
  // Q, and a later bracket include hits at once. The tests prevent a second entry for the same
  // start.
  if (saw_bracket && engine->bracket_include != start &&
      cache_from != engine->bracket_include)
    add_file_entry(engine, name, engine->bracket_include, file, loc);
  if (saw_quote && engine->quote_include != start &&
      cache_from != engine->quote_include &&
      engine->quote_include != engine->bracket_include)
    add_file_entry(engine, name, engine->quote_include, file, loc);
  return file;
}

bool open_file(file_record *file) {
  if (!*file->path) {
    file->fd = 0;
  } else {
    file->fd = open(file->path, O_RDONLY | O_NOCTTY, 0666);
  }
  if (file->fd < 0) {
    // ENOTDIR means a leading component is not a directory. Treating it as a missing file lets
    // find_file go on to the next directory.
    file->err_no = errno == ENOTDIR ? ENOENT : errno;
    return false;
  }
  struct stat st;
  if (fstat(file->fd, &st) != 0) {
    file->err_no = errno;
    if (file->fd > 0)
      close(file->fd);
    file->fd = -1;
    return false;
  }
  // Opening a directory for reading succeeds, so it is caught here and counted as missing, which
  // again lets the search continue.
  if (S_ISDIR(st.st_mode)) {
    if (file->fd > 0)
      close(file->fd);
    file->fd = -1;
    file->err_no = ENOENT;
    return false;
  }
  file->st.mode = st.st_mode;
  file->st.size = st.st_size;
  file->st.mtime = st.st_mtime;
  file->err_no = 0;
  return true;
}

bool cpp_file_modification_time(file_record *file, int64_t *mtime) {
  // A file read has the status its open took; __TIMESTAMP__ asks only
  // while the file is being read.
  if (file->st.mode == 0) {
    // Records start zeroed and open_file stores the mode, so 0 means that no open has succeeded.
    errno = ENOENT;
    return false;
  }
  *mtime = file->st.mtime;
  return true;
}

bool read_file_text(cpp_engine *engine, file_record *file, location_t loc,
                    const char *input_charset) {
  // The record must have been opened by open_file, as its kind and size come from the stored
  // status. A null engine suppresses the messages here, not the failures.
  if (S_ISBLK(file->st.mode)) {
    if (engine)
      cpp_report_at(engine, CPP_DL_ERROR, loc, "%s is a block device",
                    file->path);
    return false;
  }
  bool regular = S_ISREG(file->st.mode);
  size_t size;
  if (regular) {
    if (file->st.size > INT_MAX) {
      if (engine)
        cpp_report_at(engine, CPP_DL_ERROR, loc, "%s is too large",
                      file->path);
      return false;
    }
    size = (size_t)file->st.size;
  } else {
    size = 8192;
  }
  unsigned char *buf =
      static_cast<unsigned char *>(must_malloc_large(size + 16));
  size_t total = 0;
  for (;;) {
    if (total == size) {
      if (regular)
        break;  // a file that grows while read is read to its recorded size
      // Pipes and terminals have no useful size, so the buffer doubles from 8192 to 16384 and so
      // on until read returns 0. An empty regular file leaves the loop before any read.
      size *= 2;
      buf = static_cast<unsigned char *>(must_realloc(buf, size + 16));
    }
    ssize_t n = read(file->fd, buf + total, size - total);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (engine)
        cpp_report_errno_filename(engine, CPP_DL_ERROR, file->path, loc);
      free(buf);
      return false;
    }
    if (n == 0)
      break;
    total += (size_t)n;
  }
  if (regular && total < (size_t)file->st.size && engine)
    cpp_report_at(engine, CPP_DL_WARNING, loc, "%s is shorter than expected",
                  file->path);
  unsigned char *start = nullptr;
  size_t len = 0;
  unsigned char *text = _cpp_convert_input_buffer(
      engine, input_charset, buf, size + 16, total, &start, &len);
  file->buffer = text;
  file->buffer_start = start;
  // From here on the size is the length after conversion, not the size on disk. Of the two
  // pointers, buffer_start is the one free_file_record frees.
  file->st.size = (int64_t)len;
  file->buffer_valid = text != nullptr;
  return file->buffer_valid;
}

bool read_file(cpp_engine *engine, file_record *file, location_t loc) {
  if (file->dont_read || file->err_no)
    return false;
  // A record found by a search normally arrives with its descriptor still open; a fake one is
  // opened here, by its bare name.
  if (file->fd == -1 && !open_file(file)) {
    report_open_failure(engine, file, false, loc);
    return false;
  }
  bool ok = read_file_text(engine, file, loc, CPP_OPTION(engine, input_charset));
  // A failed read is remembered, so later calls fail at once without touching the file.
  file->dont_read = !ok;
  if (file->fd > 0)
    close(file->fd);
  file->fd = -1;
  return ok;
}

void report_open_failure(cpp_engine *engine, file_record *file, bool angle,
                         location_t loc) {
  int sysp = cpp_highest_line(engine) > 1 && engine->buffer
                 ? engine->buffer->sysp
                 : 0;
  const cpp_dependency_options &d = CPP_OPTION(engine, deps);
  // Style 1 covers 1 > 0, a quoted include outside system headers, but not 1 > 1, an angled or
  // system one; style 2 covers both, and 0 covers neither.
  bool candidate = d.style > ((angle || sysp) ? 1 : 0);
  // The reporting call takes its reason from errno, which may have changed since the open failed.
  errno = file->err_no;
  const char *path = file->path ? file->path : file->name;
  // A missing file may be one that is still to be generated, so it is listed as a dependency under
  // the name as written. It is fatal only if preprocessed output is wanted as well.
  if (candidate && file->err_no == ENOENT && d.missing_files) {
    deps_add_dep(cpp_engine_get_deps(engine), file->name);
    if (d.need_preprocessor_output)
      cpp_report_errno_filename(engine, CPP_DL_FATAL, path, loc);
    return;
  }
  int level = CPP_DL_FATAL;
  // When just dependencies are produced and this file would not be among them, the result does not
  // depend on it, so a warning is enough.
  if (d.style && !candidate && !d.need_preprocessor_output)
    level = CPP_DL_WARNING;
  cpp_report_errno_filename(engine, level, path, loc);
}
