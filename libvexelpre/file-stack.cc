// Stacking found files: once-only files (#pragma once, #import, guards),
// files already seen under another name, header units, the main file, the
// client's forced includes, questions about files, and the list of files a
// precompiled header was built from.
#include "libvexelpre/cpp-files.h"
#include "libvexelpre/cpp-internal.h"
#include "libvexelpre/file-tables.h"

#include "support/md5.h"
#include "support/must-alloc.h"
#include "support/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Takes a file record found for a directive, a forced include or the main file and either pushes
// its text as an input buffer or skips it. stack_file decides, from the record's flags, its guard
// macro, the client's hooks, the loaded precompiled-header list and finally a comparison of
// contents. pop_file_buffer is its counterpart: it records the guard macro and frees the text.
// Saving and reading the header list share one raw layout, and a list once read steers later
// stack_file calls. The other functions query the same records or set up the main file's line map.
struct pch_entry {
  int64_t size;
  unsigned char digest[16];
  unsigned char once_only;
  // Zeroed along with the rest of the entry before filling, because whole entries are compared
  // with memcmp and written to disk as raw bytes.
  unsigned char pad[7];
};
// Entries go to and from the file without conversion, so this size is part of the format: 8 + 16 +
// 1 + 7 = 32.
static_assert(sizeof(pch_entry) == 32, "32-byte entries");

// The members before entries take 4 + 1 + 3 = 8 bytes and match the file header byte for byte. The
// array is declared with one element but allocated for count of them.
struct pch_list {
  uint32_t count;
  unsigned char have_once_only;
  unsigned char pad[3];
  pch_entry entries[1];
};

// The loaded list: one table for the process.
pch_list *loaded_pch_list;

// The order is bytewise, not numeric: on a little-endian machine size 256 (00 01 ...) sorts before
// size 1 (01 00 ...). It serves to group equal entries and make the saved list independent of the
// order of all_files.
int compare_entries(const void *a, const void *b) {
  return memcmp(a, b, sizeof(pch_entry));
}

bool macro_defined(const identifier_node *node) {
  return node->type == NT_USER_MACRO || node->type == NT_BUILTIN_MACRO;
}

// Expects file->buffer to be loaded already. There are three cases for f: its text is intact, it
// has no text and is read into the record, or its text is in use and a temporary record is filled
// instead.
bool same_contents(cpp_engine *engine, file_record *file, file_record *f) {
  const unsigned char *bytes = nullptr;
  file_record temp;
  bool use_temp = false;
  if (f->buffer_valid) {
    bytes = f->buffer;
  } else if (!f->buffer) {
    if (!read_file(engine, f, 0))
      return false;
    bytes = f->buffer;
  } else {
    // The record's text is being lexed (and changed): read a fresh copy.
    memset(&temp, 0, sizeof temp);
    temp.dir = f->dir;
    temp.name = f->name;
    temp.path = f->path;
    temp.fd = -1;
    if (!open_file(&temp) || !read_file_text(engine, &temp, 0,
                                             CPP_OPTION(engine, input_charset))) {
      if (temp.fd > 0)
        close(temp.fd);
      // The memset left buffer_start null, so this is harmless when the open failed before any
      // text was allocated.
      free(const_cast<unsigned char *>(temp.buffer_start));
      return false;
    }
    if (temp.fd > 0)
      close(temp.fd);
    use_temp = true;
    bytes = temp.buffer;
  }
  const file_stat &st = use_temp ? temp.st : f->st;
  // The size test must come first: it bounds the memcmp, which reads file's size from both texts.
  // The dates and sizes are checked again here because reading f may have found a file that has
  // changed since the caller compared them.
  bool same = st.size == file->st.size && st.mtime == file->st.mtime &&
              !memcmp(bytes, file->buffer, (size_t)file->st.size);
  if (use_temp)
    free(const_cast<unsigned char *>(temp.buffer_start));
  return same;
}

// Date and size filter the candidates before any text is read. An #import is matched against
// records of any kind, while a plain include is matched against once-only files alone.
bool seen_under_another_name(cpp_engine *engine, file_record *file,
                             bool import) {
  for (file_record *f = engine->all_files; f; f = f->next) {
    if (f == file || (!f->once_only && !import) || f->err_no ||
        f->st.mtime != file->st.mtime || f->st.size != file->st.size)
      continue;
    if (same_contents(engine, file, f))
      return true;
  }
  return false;
}

// Needs a loaded list and file->buffer in memory. An #import matches any entry with the same size
// and digest; a plain include needs that entry to be once-only as well.
bool in_pch_list(file_record *file, bool import, bool *once) {
  pch_entry key;
  memset(&key, 0, sizeof key);
  key.size = file->st.size;
  md5_digest_buffer(file->buffer, (size_t)file->st.size, key.digest);
  pch_list *l = loaded_pch_list;
  // Entries sort by all their bytes; the size and digest lead, so the
  // matches lie together: scan for them.
  for (uint32_t i = 0; i < l->count; i++) {
    const pch_entry &e = l->entries[i];
    if (e.size == key.size && !memcmp(e.digest, key.digest, 16) &&
        (import || e.once_only)) {
      *once = e.once_only;
      return true;
    }
  }
  return false;
}

}  // namespace

// Both flags matter: the one on the engine enables the content search in stack_file, which is
// skipped entirely until some file has been marked.
void mark_file_once_only(cpp_engine *engine, file_record *file) {
  engine->seen_once_only = true;
  file->once_only = true;
}

// True means that a buffer was pushed. False covers a deliberate skip, a precompiled header passed
// to the client and a failed read alike, so callers cannot tell these apart from the result.
bool stack_file(cpp_engine *engine, file_record *file, int type,
                location_t loc) {
  bool import = type == IT_IMPORT;
  if (file->once_only)
    return false;
  if (import) {
    // The mark is set even when the file was stacked before by a plain #include, so that later
    // includes stop at the first test above.
    mark_file_once_only(engine, file);
    if (file->stack_count)
      return false;
  }
  // pop_file_buffer stored this macro after an earlier pass. The test looks at its present state,
  // so a file whose guard has been undefined since is stacked again.
  if (file->cmacro && macro_defined(file->cmacro))
    return false;
  if (file->pchname) {
    if (engine->cb.read_pch_hook)
      engine->cb.read_pch_hook(engine, file->pchname, file->fd, file->path);
    // The descriptor has been passed to the hook, so the record gives it up. Clearing pchname
    // below means that a later include of this file no longer takes this branch.
    file->fd = -1;
    free(const_cast<char *>(file->pchname));
    file->pchname = nullptr;
    return false;
  }
  bool header_unit = false;
  // header_unit is 0 until the question is settled, then 1 for a file replaced by the hook's text
  // or -1 for one read as text. The hook is therefore not asked again about a file it has
  // declined.
  if (!file->header_unit && type < IT_MAIN && type != IT_INCLUDE_NEXT &&
      engine->cb.translate_include_hook) {
    if (char *text = engine->cb.translate_include_hook(
            engine, engine->line_table, loc, file->path)) {
      static unsigned char newlines[3] = "\n\n";
      // Buffers nest, so the one pushed last is read first: the hook's text comes before these
      // newlines. The array is static because the buffer outlives this call.
      push_input_buffer(engine, newlines, 2, true);
      size_t n = strlen(text);
      // Makes room for a newline just past the length given to the buffer and a zero after it: a
      // text of 10 characters grows to 12 bytes but is pushed with length 10.
      text = static_cast<char *>(must_realloc(text, n + 2));
      text[n] = '\n';
      text[n + 1] = 0;
      input_buffer *b = push_input_buffer(
          engine, reinterpret_cast<unsigned char *>(text), n, true);
      // The buffer takes over the hook's string, using the pointer that must_realloc returned
      // since the block may have moved.
      b->to_free = reinterpret_cast<unsigned char *>(text);
      file->header_unit = 1;
      mark_file_once_only(engine, file);
      header_unit = true;
    }
  }
  int sysp = 0;
  if (!header_unit) {
    file->header_unit = -1;
    if (!file->buffer_valid && !read_file(engine, file, loc))
      return false;
    // An #import has to consult the list whatever it holds, but a plain include can match nothing
    // unless the list has a once-only entry.
    if (loaded_pch_list && (import || loaded_pch_list->have_once_only)) {
      bool once = false;
      if (in_pch_list(file, import, &once)) {
        // An #import was already marked near the top of this function.
        if (!import)
          mark_file_once_only(engine, file);
        return false;
      }
    }
    if (engine->seen_once_only && seen_under_another_name(engine, file, import))
      return false;
    if (engine->buffer && file->dir)
      sysp = std::max<int>(engine->buffer->sysp, file->dir->sysp);
    const cpp_dependency_options &d = CPP_OPTION(engine, deps);
    // Style 0 records nothing, style 1 records files with sysp 0, and a higher style records
    // system headers too. The stack_count test keeps a file from being added twice, so this must
    // run before the count is raised below.
    if (d.style > (sysp ? 1 : 0) && !file->stack_count && *file->path &&
        !(file == engine->main_file && d.ignore_main_file))
      deps_add_dep(cpp_engine_get_deps(engine), file->path);
    // From here the lexer may change the text in place. With buffer set but not valid,
    // same_contents knows to read a fresh copy, and stacking the file again reads it anew.
    file->buffer_valid = false;
    file->stack_count++;
    input_buffer *b = push_input_buffer(
        engine, const_cast<unsigned char *>(file->buffer),
        (size_t)file->st.size,
        CPP_OPTION(engine, preprocessed) && !CPP_OPTION(engine, directives_only));
    b->sysp = (unsigned char)sysp;
    b->file = file;
    // The input buffer now carries the allocation; pop_file_buffer later clears the record's
    // pointers to it if they still match.
    b->to_free = file->buffer_start;
    b->main_file = file == engine->main_file;
    // Guard detection starts afresh for this file, and pop_file_buffer collects the result.
    engine->mi_valid = true;
    engine->mi_cmacro = nullptr;
  }
  line_map_set *set = engine->line_table;
  if (type <= IT_IMPORT && set && set->highest_location != 0x6FFFFFFF)
    set->highest_location--;
  if (header_unit) {
    if (set && type <= IT_IMPORT)
      set->highest_location++;
  } else {
    announce_file_change(engine, LC_ENTER, file->path,
                         type == IT_MAIN_PREAMBLE ? 0 : 1, sysp);
  }
  return true;
}

bool stack_include(cpp_engine *engine, const char *name, bool angle, int type,
                   location_t loc) {
  if (type == IT_CMDLINE && engine->cur_token != engine->cur_run->base)
    engine->cur_token[-1].location = 0;
  search_dir *dir = search_path_head(engine, name, angle, type);
  if (!dir)
    return false;
  file_record *file = find_file(engine, name, dir, angle,
                                type == IT_DEFAULT ? FIND_PREINCLUDE : FIND_NORMAL,
                                loc);
  if (!file)
    return false;
  return stack_file(engine, file, type, loc);
}

bool cpp_push_include(cpp_engine *engine, const char *name) {
  location_t loc = cpp_highest_line(engine);
  // The previous token exists only when the cursor has moved past the start of its run; at the
  // base, index -1 would fall outside the run.
  if (engine->cur_token != engine->cur_run->base)
    engine->cur_token[-1].location = 0;
  // A relative name is looked up from the working directory, not along the include chains.
  search_dir *dir = name[0] == '/' ? engine->no_search_path
                                   : make_search_dir(engine, "./", 0);
  file_record *file = find_file(engine, name, dir, false, FIND_NORMAL, loc);
  return file && stack_file(engine, file, IT_CMDLINE, loc);
}

bool cpp_push_default_include(cpp_engine *engine, const char *name) {
  location_t loc = cpp_highest_line(engine);
  search_dir *dir =
      name[0] == '/' ? engine->no_search_path : engine->bracket_include;
  if (!dir) {
    cpp_report(engine, CPP_DL_ERROR,
               "no include path in which to search for %s", name);
    return false;
  }
  file_record *file = find_file(engine, name, dir, true, FIND_PREINCLUDE, loc);
  return file && stack_file(engine, file, IT_DEFAULT, loc);
}

// Call when a file's buffer ends. The first guard macro found is kept; if none was found, cmacro
// stays null and a later pass can still supply one.
void pop_file_buffer(cpp_engine *engine, file_record *file,
                     const unsigned char *to_free) {
  if (engine->mi_valid && !file->cmacro)
    file->cmacro = engine->mi_cmacro;
  engine->mi_valid = false;
  if (to_free) {
    // The record may hold other text by now, for instance if the file was stacked again while
    // still being read. Its pointers are cleared only when they refer to the block being freed.
    if (to_free == file->buffer_start) {
      file->buffer = nullptr;
      file->buffer_start = nullptr;
      file->buffer_valid = false;
    }
    free(const_cast<unsigned char *>(to_free));
  }
}

// Runs the lookup for its effect on the file tables and stacks nothing, starting from the current
// file's directory when there is one.
void fake_include(cpp_engine *engine, const char *name) {
  search_dir *dir = nullptr;
  if (engine->buffer && engine->buffer->file && engine->buffer->file->dir)
    dir = engine->buffer->file->dir;
  if (!dir)
    dir = engine->no_search_path;
  find_file(engine, name, dir, false, FIND_FAKE, 0);
}

const char *cpp_find_include_file(cpp_engine *engine, const char *name,
                                  bool angle, location_t loc) {
  search_dir *dir = search_path_head(engine, name, angle, IT_INCLUDE);
  if (!dir)
    return nullptr;
  file_record *file = find_file(engine, name, dir, angle, FIND_NORMAL, loc);
  return file ? file->path : nullptr;
}

static file_hash_entry *first_file_entry(cpp_engine *engine,
                                         const char *name) {
  return file_entries_of(engine, name);
}

// Entries without a start_dir are passed over, as are files whose lookup ended in an error.
bool cpp_included(cpp_engine *engine, const char *name) {
  for (file_hash_entry *e = first_file_entry(engine, name); e; e = e->next)
    if (e->start_dir && !e->file->err_no)
      return true;
  return false;
}

bool cpp_included_before(cpp_engine *engine, const char *name,
                         location_t loc) {
  // An ad-hoc location is a table reference, not a position, so it has to be reduced to its plain
  // locus before it can be ordered against others.
  if (engine->line_table && IS_ADHOC_LOC(loc))
    loc = linemap_adhoc_locus(engine->line_table, loc);
  for (file_hash_entry *e = first_file_entry(engine, name); e; e = e->next)
    if (e->start_dir && e->location <= loc)
      return true;
  return false;
}

// The search is a probe: a missing file is left to the caller's own
// message ("cannot find source file"), which a normal search's fatal
// report would pre-empt; a later #include of it still reports it.
int compare_file_date(cpp_engine *engine, const char *name, bool angle) {
  search_dir *dir = search_path_head(engine, name, angle, IT_INCLUDE);
  if (!dir)
    return -1;
  file_record *file = find_file(engine, name, dir, angle, FIND_HAS_INCLUDE,
                                cpp_highest_line(engine));
  if (!file || file->err_no)
    return -1;
  // Only the date is wanted. Resetting fd to -1 keeps the record from referring to a closed
  // descriptor.
  if (file->fd > 0) {
    close(file->fd);
    file->fd = -1;
  }
  file_record *cur = engine->buffer ? engine->buffer->file : nullptr;
  // Returns 1 if the named file is newer, and 0 if it is the same age or older or if there is no
  // current file to compare with; -1 above means it was not found.
  return cur && file->st.mtime > cur->st.mtime ? 1 : 0;
}

bool has_header(cpp_engine *engine, const char *name, bool angle, int type) {
  search_dir *dir = search_path_head(engine, name, angle, type);
  if (!dir)
    return false;
  file_record *file = find_file(engine, name, dir, angle, FIND_HAS_INCLUDE,
                                cpp_highest_line(engine));
  // Errors other than ENOENT count as present: a header that exists but cannot be opened (EACCES)
  // still answers true.
  return file && file->err_no != ENOENT;
}

void report_missing_guards(cpp_engine *engine) {
  struct walk {
    cpp_engine *engine;
    std::vector<const char *> paths;
  } w = {engine, {}};
  for_each_file_name(
      engine,
      [](file_hash_entry *e, void *arg) {
        walk *w = static_cast<walk *>(arg);
        if (!e->start_dir)
          return;
        file_record *f = e->file;
        // Lists files stacked exactly once that have neither a once-only mark nor a recorded guard
        // macro; the main file is exempt.
        if (!f->once_only && !f->cmacro && f->stack_count == 1 &&
            f != w->engine->main_file)
          w->paths.push_back(f->path);
      },
      &w);
  std::vector<const char *> &paths = w.paths;
  if (paths.empty())
    return;
  // Sorting makes the output independent of the order in which the table is walked.
  std::sort(paths.begin(), paths.end(),
            [](const char *a, const char *b) { return strcmp(a, b) < 0; });
  fputs(dgettext("vexelpre", "Multiple include guards may be useful for:\n"),
        stderr);
  for (const char *p : paths)
    fprintf(stderr, "%s\n", p);
}

// Writes an 8-byte header (count in host byte order, the once-only flag, three zero bytes)
// followed by the sorted entries. Files that were never stacked, failed or are marked dont_read
// are left out.
bool cpp_save_file_entries(cpp_engine *engine, FILE *stream) {
  std::vector<pch_entry> entries;
  bool have_once = false;
  for (file_record *f = engine->all_files; f; f = f->next) {
    if (f->dont_read || f->err_no || !f->stack_count)
      continue;
    pch_entry e;
    memset(&e, 0, sizeof e);
    e.once_only = f->once_only;
    e.size = f->st.size;
    have_once |= f->once_only;
    if (f->buffer_valid) {
      md5_digest_buffer(f->buffer, (size_t)f->st.size, e.digest);
    } else {
      // The text has been released or is in use, so the digest is taken from disk. The record's
      // descriptor is put back on both paths, success and failure.
      int saved = f->fd;
      FILE *in = fopen(f->path, "rb");
      if (!in) {
        f->err_no = errno;
        report_open_failure(engine, f, false, 0);
        f->fd = saved;
        return false;
      }
      md5_digest_stream(in, e.digest);
      fclose(in);
      f->fd = saved;
    }
    entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end(),
            [](const pch_entry &a, const pch_entry &b) {
              return compare_entries(&a, &b) < 0;
            });
  // Two entries give 8 + 2 * 32 = 72 bytes. The vector starts zeroed, which takes care of header
  // bytes 5 to 7.
  std::vector<unsigned char> out(8 + entries.size() * sizeof(pch_entry));
  uint32_t count = (uint32_t)entries.size();
  memcpy(out.data(), &count, 4);
  out[4] = have_once;
  if (!entries.empty())
    memcpy(out.data() + 8, entries.data(), entries.size() * sizeof(pch_entry));
  return fwrite(out.data(), 1, out.size(), stream) == out.size();
}

bool cpp_read_file_entries(cpp_engine *, FILE *stream) {
  unsigned char header[8];
  if (fread(header, 1, 8, stream) != 8)
    return false;
  uint32_t count;
  memcpy(&count, header, 4);
  // The count comes from a file: refuse one that the rest of the file
  // cannot hold before allocating for it.
  long here = ftell(stream);
  // A stream that cannot seek skips this check and relies on the fread below. Otherwise a count of
  // 10 needs 320 bytes and is refused if 100 remain; the product is taken in 64 bits so that a
  // large count cannot wrap.
  if (here >= 0 && fseek(stream, 0, SEEK_END) == 0) {
    long end = ftell(stream);
    fseek(stream, here, SEEK_SET);
    if (end < here || (uint64_t)count * sizeof(pch_entry) > (uint64_t)(end - here))
      return false;
  }
  size_t bytes = offsetof(pch_list, entries) + (size_t)count * sizeof(pch_entry);
  // With a count of 0 the computed size is 8 bytes, less than the 40 of the struct, so the larger
  // is allocated.
  pch_list *l = static_cast<pch_list *>(must_malloc(std::max(bytes, sizeof(pch_list))));
  memcpy(l, header, 8);
  if (fread(l->entries, sizeof(pch_entry), count, stream) != count) {
    free(l);
    return false;
  }
  // The old list is dropped only once the new one is complete, so a failed read leaves it in
  // force.
  free(loaded_pch_list);
  loaded_pch_list = l;
  return true;
}

file_record *cpp_main_file(cpp_engine *engine) { return engine->main_file; }

const identifier_node *cpp_file_controlling_macro(const file_record *file) {
  return file ? file->cmacro : nullptr;
}

// Whether the next line of the current buffer starts like the line
// markers a preprocessor writes first: "# 0 " or "# 1 ".
static bool at_leading_line_marker(cpp_engine *engine) {
  const input_buffer *b = engine->buffer;
  const unsigned char *p = b->next_line;
  // The number must be a single digit: "# 12 " fails because its fourth character is '2' and not a
  // space.
  return b->rlimit - p > 4 && p[0] == '#' && p[1] == ' ' &&
         (p[2] == '0' || p[2] == '1') && p[3] == ' ';
}

// A second marker line naming the working directory ("# 1 "DIR//"")
// goes to the client; any other line is left to the lexer.
static void read_original_directory(cpp_engine *engine) {
  if (!at_leading_line_marker(engine))
    return;
  lex_direct_token(engine);  // '#'
  engine->state.in_directive = 1;
  lex_direct_token(engine);  // the line number
  const preprocessing_token *name = lex_direct_token(engine);
  engine->state.in_directive = 0;
  size_t len = name->kind == CPP_STRING ? name->val.str.length : 0;
  const unsigned char *text = len ? name->val.str.text : nullptr;
  // The string's length includes its quotes. For "/a//" it is 6: the two slashes sit at indexes 4
  // and 3, and the directory is the len - 4 = 2 characters from index 1, "/a". The minimum of 5
  // ensures that at least one character remains.
  if (len < 5 || text[len - 2] != '/' || text[len - 3] != '/') {
    // Returns exactly the three tokens lexed above, so the line is read again as ordinary input.
    _cpp_backup_tokens(engine, 3);
    return;
  }
  if (engine->cb.dir_change_hook) {
    std::string dir(reinterpret_cast<const char *>(text) + 1, len - 4);
    engine->cb.dir_change_hook(engine, dir.c_str());
  }
}

// Preprocessed input names its original file in a leading line marker;
// that marker then describes the main file's first map instead of adding
// a map of its own.  True when such a marker was run.
static bool read_original_filename(cpp_engine *engine) {
  if (!at_leading_line_marker(engine))
    return false;
  const preprocessing_token *hash = lex_direct_token(engine);
  if (!handle_directive_line(engine, (hash->flags & PREV_WHITE) != 0))
    return false;
  read_original_directory(engine);
  line_map_set *set = engine->line_table;
  // Two maps are needed: the one made when the main file was stacked and the one added by the
  // marker.
  if (set && set->info_ordinary.used >= 2) {
    ordinary_line_map *maps = set->info_ordinary.maps;
    unsigned last = set->info_ordinary.used - 1;
    if (maps[last].reason == LC_RENAME_VERBATIM) {
      // The merged map keeps the marker's file name and line but takes the first map's start and
      // reason, so it still reads as the entry into the main file.
      ordinary_line_map merged = maps[last];
      merged.start_location = maps[last - 1].start_location;
      merged.reason = maps[last - 1].reason;
      maps[last - 1] = merged;
      memset(&maps[last], 0, sizeof maps[last]);
      set->info_ordinary.used--;
      // The cached index could name the map just removed. The highest location is wound back as
      // well, so the locations handed out for the marker line are used again.
      set->info_ordinary.cache = 0;
      set->highest_location = set->highest_line = merged.start_location;
    }
  }
  return true;
}

// Returns the name the main file should go by, which for preprocessed input can be the original
// name from its marker, or null if the file could not be found or stacked.
const char *cpp_read_main_file(cpp_engine *engine, const char *name,
                               bool header_unit) {
  if (dependency_record *d = cpp_engine_get_deps(engine))
    deps_add_default_target(d, name);
  search_dir *dir = engine->no_search_path;
  if (!CPP_OPTION(engine, preprocessed)) {
    if (CPP_OPTION(engine, main_search) == 2)
      dir = engine->quote_include;
    else if (CPP_OPTION(engine, main_search) == 3)
      dir = engine->bracket_include;
  }
  file_record *file = find_file(engine, name, dir, false, FIND_NORMAL, 0);
  if (!file || file->err_no)
    return nullptr;
  // Must be set before stack_file, which compares against it to flag the main buffer and to apply
  // ignore_main_file.
  engine->main_file = file;
  if (!stack_file(engine, file,
                  header_unit || CPP_OPTION(engine, preprocessed)
                      ? IT_MAIN_PREAMBLE
                      : IT_MAIN,
                  0))
    return nullptr;
  line_map_set *set = engine->line_table;
  // Most of a big file's tokens take an ad-hoc range entry; one for every
  // 16 bytes is about what C sources need.
  if (set)
    linemap_reserve_adhoc_locations(set, (size_t)file->st.size / 16);
  // The order of the tests matters: read_original_filename consumes the marker, so it must run for
  // preprocessed input even when there is no line table.
  if (CPP_OPTION(engine, preprocessed) && !read_original_filename(engine) &&
      set && set->info_ordinary.used) {
    // No marker: the text starts on line 1 after all.
    ordinary_line_map *last =
        &set->info_ordinary.maps[set->info_ordinary.used - 1];
    last->to_line = 1;
    announce_file_change(engine, LC_RENAME_VERBATIM, last->to_file, 1,
                         last->sysp);
  }
  if (!set || !set->info_ordinary.used)
    return file->path;
  const ordinary_line_map *map =
      &set->info_ordinary.maps[set->info_ordinary.used - 1];
  engine->main_loc = map->start_location;
  return map->to_file;
}

void cpp_change_file(cpp_engine *engine, int reason, const char *name) {
  announce_file_change(engine, reason, name, 1, 0);
}

// Valid only while the main file's buffer is the sole one on the stack.
void cpp_retrofit_as_include(cpp_engine *engine) {
  if (!engine->buffer || engine->buffer->prev)
    internal_check_failed(__FILE__, __LINE__, "cpp_retrofit_as_include");
  file_record *main = engine->main_file;
  if (main && *main->name) {
    for (search_dir *d = engine->quote_include; d; d = d->next) {
      // The directory must match a whole leading part of the name: "inc" (length 3) fits
      // "inc/a.h", where index 3 is '/', but not "include/a.h". The first match in the quote chain
      // wins.
      if (d->len < strlen(main->name) && main->name[d->len] == '/' &&
          !file_name_compare_n(d->name, main->name, d->len)) {
        main->dir = d;
        if (d->sysp)
          cpp_make_system_header(engine, 1);
        break;
      }
    }
  }
  // Restarts guard detection, so that a guard in the main file can be recorded as it would be for
  // an included header.
  engine->mi_valid = true;
  engine->mi_cmacro = nullptr;
}
