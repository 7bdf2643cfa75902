// Search prefixes and file lookup.
#include "vexel/vexel-prefix.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/opts.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel-specs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Keeps three ordered directory lists and answers file lookups by walking them. Directories enter
// through insert_prefix, which relocates the text with relocate_path and places the entry by
// priority; the colon-list and system-root helpers build on it. Lookups leave through
// walk_prefix_paths, which joins the entries with the machine, multilib and multiarch directories
// and hands the candidates to a callback that tests for a file, collects text or relays to the
// spec engine. The installation prefix and the system root values are read while an entry is
// inserted, so they must be settled before that; entries already in a list keep their text.
path_prefix_list exec_prefixes = {nullptr, 0, "exec"};
path_prefix_list startfile_prefixes = {nullptr, 0, "startfile"};
path_prefix_list include_prefixes = {nullptr, 0, "include"};

char *vexel_exec_prefix;
char *standard_exec_prefix;
char *standard_installation_prefix = must_strdup("/usr");

// Suffixes end in "/" because they are pasted between a prefix and a file name with no separator
// added.
const char default_machine_suffix[] =
    "armv7-sorvik-linux-musleabihf/13.3.0/";
static const char default_bare_machine_suffix[] =
    "armv7-sorvik-linux-musleabihf/";

// The old text is freed before the copy is made, so `text` must not point into the current prefix.
void set_standard_prefix(const char *text, size_t length) {
  free(standard_installation_prefix);
  standard_installation_prefix = must_strndup(text, length);
}

// Takes ownership of `text` and returns a string the caller owns, which may be a new one. With
// VEXEL_ROOT=/opt/t, "@VEXEL/lib/" becomes "/opt/t/lib/"; without the variable the standard prefix
// stands in. The "$VAR" form reads VAR itself and falls back to "/usr".
char *expand_prefix_key(char *text) {
  // A loop, because the substituted value may itself begin with "@" or "$".
  while (text[0] == '@' || text[0] == '$') {
    const char *key_start = text + 1;
    const char *key_end = strchr(key_start, '/');
    if (!key_end)
      key_end = key_start + strlen(key_start);
    std::string key(key_start, key_end);
    const char *value = nullptr;
    if (text[0] == '@') {
      std::string var = key + "_ROOT";
      value = getenv(var.c_str());
      if (!value)
        value = standard_installation_prefix;
    } else {
      value = getenv(key.c_str());
    }
    if (!value)
      value = "/usr";
    // key_end points into `text`, so the new string has to be built before the old one is freed.
    char *expanded = must_asprintf("%s%s", value, key_end);
    free(text);
    text = expanded;
  }
  return text;
}

// Removes "dir/../" steps whose "dir" does not exist; the first directory
// that does exist ends the removal (the file system resolves the rest).
static void strip_parent_steps(char *text) {
  char *p = text;
  while ((p = strstr(p, "../")) != nullptr) {
    // Only a whole ".." component counts: in "a../b" the match is preceded by "a", and a leading
    // "../" has no component in front of it to remove.
    if (p == text || p[-1] != '/') {
      p += 3;
      continue;
    }
    char saved = *p;
    *p = '\0';
    // Cutting the string at the ".." leaves just the directory in front of it for the access test.
    // With always_strip_dotdot the file system isn't asked and the step is removed regardless.
    bool keep = !targetm_common.always_strip_dotdot && access(text, X_OK) == 0;
    *p = saved;
    if (keep)
      return;
    // The component in front of "/../".
    char *end = p - 1;  // its "/"
    char *start = end;
    while (start > text && start[-1] != '/')
      --start;
    size_t len = static_cast<size_t>(end - start);
    // Nothing can be cancelled at the root ("/../x" gives length 0) or against "." and "..", so
    // the rest of the path stays as it is.
    if (len == 0 || (len == 1 && start[0] == '.') ||
        (len == 2 && start[0] == '.' && start[1] == '.'))
      return;
    char *rest = p + 3;
    while (*rest == '/')
      ++rest;
    memmove(start, rest, strlen(rest) + 1);
    // Searching resumes where the removed component began, so chains collapse: if neither
    // directory exists, "/a/b/../../c" becomes "/a/../c" and then "/c".
    p = start;
  }
}

// Swaps the standard prefix for the key's root, then tidies the ".." steps; the result is new
// text. With prefix "/usr" and VEXEL_ROOT=/opt/t, "/usr/lib/vexel/" under key "VEXEL" turns into
// "@VEXEL/lib/vexel/" and then "/opt/t/lib/vexel/". A null key leaves the root alone.
char *relocate_path(const char *path, const char *key) {
  char *text;
  size_t n = strlen(standard_installation_prefix);
  // The match must end at a component boundary, so "/usr" covers "/usr/lib" but not "/usrlocal".
  if (key && strncmp(path, standard_installation_prefix, n) == 0 &&
      (path[n] == '/' || path[n] == '\0')) {
    if (key[0] == '$')
      text = must_asprintf("%s%s", key, path + n);
    else
      text = must_asprintf("@%s%s", key, path + n);
    text = expand_prefix_key(text);
  } else {
    text = must_strdup(path);
  }
  strip_parent_steps(text);
  return text;
}

void insert_prefix(path_prefix_list *list, const char *text, const char *key,
                   int priority, int require_machine_suffix, bool os_multilib,
                   bool from_empty_piece) {
  char *prefix = relocate_path(text, key);
  size_t len = strlen(prefix);
  if (len > list->max_len)
    list->max_len = len;

  search_dir_entry **link = &list->plist;
  // Passing entries of equal priority keeps insertion order within a priority: adding c with
  // priority 0 to a list holding a and b with priority 1 gives c, a, b.
  while (*link && (*link)->priority <= priority)
    link = &(*link)->next;
  auto *entry =
      static_cast<search_dir_entry *>(must_malloc(sizeof(search_dir_entry)));
  // The entry takes over the string made by relocate_path, so it must not be freed here.
  entry->prefix = prefix;
  entry->next = *link;
  entry->require_machine_suffix = require_machine_suffix;
  entry->priority = priority;
  entry->os_multilib = os_multilib;
  entry->from_empty_piece = from_empty_piece;
  *link = entry;
}

// Under a system root the caller's key is ignored and the joined path is keyed "VEXEL" instead.
// The key given is used only when no root is set.
void insert_sysroot_prefix(const char *text, const char *key) {
  if (text[0] != '/')
    fatal_error(UNKNOWN_LOCATION, "system path %qs is not absolute", text);
  const char *root = spec_env.target_system_root;
  if (root) {
    // `text` starts with "/", so one trailing slash of the root is dropped: "/sr/" and "/usr/lib/"
    // give "/sr/usr/lib/", with the suffix, if set, going in between.
    std::string full(root);
    if (!full.empty() && full.back() == '/')
      full.pop_back();
    if (spec_env.target_sysroot_suffix)
      full += spec_env.target_sysroot_suffix;
    full += text;
    insert_prefix(&startfile_prefixes, full.c_str(), "VEXEL", 1, 0, true);
    return;
  }
  insert_prefix(&startfile_prefixes, text, key, 1, 0, true);
}

// "a::b/" yields "a/", "./" and "b/". A trailing colon or an empty value also yields "./", while a
// null value adds nothing. The pieces carry no key, so they are not re-rooted.
void add_colon_list_prefixes(const char *value, path_prefix_list *first,
                             path_prefix_list *second, bool os_multilib) {
  if (!value)
    return;
  const char *p = value;
  for (;;) {
    const char *end = strchr(p, ':');
    size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
    std::string piece;
    bool empty = len == 0;
    if (empty)
      piece = "./";
    else {
      piece.assign(p, len);
      if (piece.back() != '/')
        piece += '/';
    }
    insert_prefix(first, piece.c_str(), nullptr, 1, 0, os_multilib, empty);
    if (second)
      insert_prefix(second, piece.c_str(), nullptr, 1, 0, os_multilib, empty);
    if (!end)
      break;
    p = end + 1;
  }
}

// Candidates come in two passes over the list. The first uses the multilib directories, the second
// the plain ones, so a multilib match in a late entry beats a plain match in an early one.
void *walk_prefix_paths(path_prefix_list *list, bool with_multilib,
                        size_t extra_space, prefix_walk_callback callback,
                        void *data) {
  const char *multilib_dir = spec_env.multilib_dir;
  const char *multilib_os_dir = spec_env.multilib_os_dir;
  const char *multiarch_dir = spec_env.multiarch_dir;
  const char *machine = machine_suffix ? machine_suffix : default_machine_suffix;
  const char *bare =
      just_machine_suffix ? just_machine_suffix : default_bare_machine_suffix;

  std::string multi_suffix, os_suffix, multiarch_suffix;
  std::string machine_first = machine, bare_first = bare;
  bool have_multi = false, have_os = false;
  // A multilib directory of "." means the default one and adds no suffix.
  if (with_multilib && multilib_dir && strcmp(multilib_dir, ".") != 0) {
    multi_suffix = std::string(multilib_dir) + "/";
    machine_first += multi_suffix;
    bare_first += multi_suffix;
    have_multi = true;
  }
  if (with_multilib && multilib_os_dir && strcmp(multilib_os_dir, ".") != 0) {
    os_suffix = std::string(multilib_os_dir) + "/";
    have_os = true;
  }
  if (multiarch_dir)
    multiarch_suffix = std::string(multiarch_dir) + "/";

  // The callback may write into the buffer (it appends the file name).
  std::string buffer;
  auto attempt = [&](const std::string &candidate,
                     const search_dir_entry *entry) -> void * {
    // The buffer is refilled for each candidate because the callback may have appended to the last
    // one. Its address is good only during the call, so a callback that wants to keep the path
    // must copy it.
    buffer.assign(candidate);
    buffer.resize(candidate.size() + extra_space + 1, '\0');
    buffer[candidate.size()] = '\0';
    return callback(&buffer[0], entry, data);
  };

  for (int pass = 0; pass < 2; ++pass) {
    bool skip_machine = false, skip_os = false;
    const std::string *m = &machine_first, *b = &bare_first;
    std::string machine_plain = machine, bare_plain = bare;
    const std::string *multi = &multi_suffix, *os = &os_suffix;
    std::string none;
    if (pass == 1) {
      // With neither suffix in use, the first pass has already tried the plain directories.
      if (!have_multi && !have_os)
        return nullptr;
      m = &machine_plain;
      b = &bare_plain;
      multi = &none;
      os = &none;
      // A part whose suffix was empty in the first pass is skipped now, as it would only repeat
      // the same candidates.
      skip_machine = !have_multi;
      skip_os = !have_os;
    }
    for (search_dir_entry *e = list->plist; e; e = e->next) {
      std::string p = e->prefix;
      if (!skip_machine) {
        // For prefix P, machine directory M, multilib "m" and OS directory "o", an os_multilib
        // entry that needs no machine suffix gives P/M/m/ and P/o/ in the first pass, then P/M/
        // and P/ in the second, plus the multiarch directory if there is one.
        if (void *r = attempt(p + *m, e))
          return r;
        if (e->require_machine_suffix == 2)
          if (void *r = attempt(p + *b, e))
            return r;
        if (e->require_machine_suffix)
          continue;
        if (!multiarch_suffix.empty())
          if (void *r = attempt(p + multiarch_suffix, e))
            return r;
        if (!e->os_multilib) {
          if (void *r = attempt(p + *multi, e))
            return r;
          continue;
        }
      } else if (!e->os_multilib || e->require_machine_suffix) {
        continue;
      }
      if (!skip_os)
        if (void *r = attempt(p + *os, e))
          return r;
    }
  }
  return nullptr;
}

namespace {

struct file_search {
  const char *name;
  int mode;
  bool skip_empty_pieces;
};

void *try_file_in_directory(char *path, const search_dir_entry *entry,
                            void *data) {
  auto *s = static_cast<file_search *>(data);
  if (s->skip_empty_pieces && entry->from_empty_piece)
    return nullptr;
  // This fits because search_list asked the walk for strlen(name) bytes of extra space.
  strcat(path, s->name);
  if (s->mode == X_OK) {
    // access() with X_OK also succeeds for a searchable directory, hence the stat() check.
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISDIR(st.st_mode) &&
        access(path, X_OK) == 0)
      return must_strdup(path);
    return nullptr;
  }
  if (access(path, s->mode) == 0)
    return must_strdup(path);
  return nullptr;
}

char *search_list(path_prefix_list *list, const char *name, int mode,
                  bool with_multilib, bool skip_empty_pieces) {
  // An absolute name bypasses the list and is tested as given.
  if (name[0] == '/')
    return access(name, mode) == 0 ? must_strdup(name) : nullptr;
  file_search s = {name, mode, skip_empty_pieces};
  return static_cast<char *>(walk_prefix_paths(
      list, with_multilib, strlen(name), try_file_in_directory, &s));
}

struct path_list_builder {
  std::string text;
  bool check_dirs;
  bool first;
};

void *append_path_to_list(char *path, const search_dir_entry *, void *data) {
  auto *b = static_cast<path_list_builder *>(data);
  if (b->check_dirs && !path_is_directory(path, false))
    return nullptr;
  if (!b->first)
    b->text += ':';
  b->text += path;
  b->first = false;
  // Null keeps the walk going, so the list takes in the remaining candidates too.
  return nullptr;
}

}  // namespace

char *search_prefixes_for_file(path_prefix_list *list, const char *name,
                               int mode, bool with_multilib) {
  return search_list(list, name, mode, with_multilib, false);
}

char *find_main_specs_file() {
  // A stray colon in LIBRARY_PATH must not let a "specs" file in whatever
  // directory the driver is started from replace the configuration.
  return search_list(&startfile_prefixes, "specs", R_OK, true, true);
}

// An empty `name` still produces the "=", as in "=/a/:/b/".
char *export_prefix_paths(path_prefix_list *list, const char *name,
                          bool check_dirs, bool with_multilib) {
  path_list_builder b = {std::string(name) + "=", check_dirs, true};
  walk_prefix_paths(list, with_multilib, 0, append_path_to_list, &b);
  return must_strdup(b.text.c_str());
}

bool path_is_directory(const char *path, bool linker) {
  std::string p(path);
  if (p.empty() || p.back() != '/')
    p += '/';
  if (linker && (p == "/lib/" || p == "/usr/lib/"))
    return false;
  // The added "." makes stat() resolve the path as a directory, following a symbolic link to one.
  p += '.';
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------------------
// Hooks of the spec engine.

namespace {

// An empty string tells the spec engine that nothing was found.
std::string find_start_file_hook(const char *name) {
  char *found = search_prefixes_for_file(&startfile_prefixes, name, R_OK, true);
  if (!found)
    return std::string();
  std::string result(found);
  free(found);
  return result;
}

struct directory_relay {
  prefix_callback callback;
  void *info;
};

void *relay_directory(char *path, const search_dir_entry *, void *data) {
  auto *r = static_cast<directory_relay *>(data);
  r->callback(path, r->info);
  return nullptr;
}

void walk_startfile_hook(prefix_callback callback, void *info) {
  directory_relay r = {callback, info};
  walk_prefix_paths(&startfile_prefixes, true, 0, relay_directory, &r);
}

void walk_include_hook(prefix_callback callback, void *info) {
  directory_relay r = {callback, info};
  walk_prefix_paths(&include_prefixes, false, 0, relay_directory, &r);
}

}  // namespace

void install_prefix_hooks() {
  spec_env.find_start_file = find_start_file_hook;
  spec_env.walk_startfile_dirs = walk_startfile_hook;
  spec_env.walk_include_dirs = walk_include_hook;
}

// ---------------------------------------------------------------------------
// Directories that the specs add once they are read.

// Expands a spec that must give at most one word; the word, or null for
// none.  More than one word is the error `message`.
static const char *single_word_of_spec(const char *spec, const char *message) {
  if (expand_spec(spec, nullptr) != 0) {
    spec_argv.clear();
    return nullptr;
  }
  const char *word = nullptr;
  if (spec_argv.size() > 1)
    error_at_location(UNKNOWN_LOCATION, message);
  else if (spec_argv.size() == 1)
    word = spec_argv[0];
  // The list is emptied on both paths so that these words don't turn up in the next expansion.
  // That drops the pointers only, so `word` stays usable.
  spec_argv.clear();
  return word;
}

// The order matters: the system root suffix is set first because insert_sysroot_prefix builds it
// into the start-file directories added below.
void add_spec_prefixes() {
  bool native = strcmp(static_spec(SPEC_CROSS_COMPILE), "0") == 0;
  const char *md_exec = static_spec(SPEC_MD_EXEC_PREFIX);
  if (native && md_exec && *md_exec)
    insert_prefix(&exec_prefixes, md_exec, "VEXEL", 1, 0, false);

  // The system root's suffix and headers suffix.
  if (!global_options.no_sysroot_suffix) {
    const char *suffix = static_spec(SPEC_SYSROOT_SUFFIX_SPEC);
    if (suffix && *suffix) {
      if (const char *word = single_word_of_spec(
              suffix, "spec failure: more than one argument to "
                      "%<SYSROOT_SUFFIX_SPEC%>"))
        spec_env.target_sysroot_suffix = word;
    }
    const char *hdrs = static_spec(SPEC_SYSROOT_HDRS_SUFFIX_SPEC);
    if (hdrs && *hdrs) {
      if (const char *word = single_word_of_spec(
              hdrs, "spec failure: more than one argument to "
                    "%<SYSROOT_HEADERS_SUFFIX_SPEC%>"))
        spec_env.target_sysroot_hdrs_suffix = word;
    }
  }

  // The linker learns the system root too.
  if (spec_env.target_system_root) {
    if (spec_entry *link = find_spec("link", 4)) {
      // The old text is kept behind the new reference, and the entry's user_defined mark is passed
      // on.
      std::string text = std::string("%(sysroot_spec) ") + *link->holder;
      define_spec("link", text.c_str(), link->user_defined);
    }
  }

  // System start-file directories from the specs, else the standard ones.
  const char *startfile_spec = static_spec(SPEC_STARTFILE_PREFIX_SPEC);
  if (startfile_spec && *startfile_spec &&
      expand_spec(startfile_spec, nullptr) == 0) {
    // The words are copied out so that spec_argv is already empty while the directories are
    // inserted.
    std::vector<const char *> words(spec_argv);
    spec_argv.clear();
    for (const char *word : words)
      insert_sysroot_prefix(word, "OBJTOOLS");
    return;
  }
  // A failed expansion may leave words behind; they are dropped before the standard directories
  // are used.
  spec_argv.clear();
  if (native || spec_env.target_system_root) {
    const char *md1 = static_spec(SPEC_MD_STARTFILE_PREFIX);
    const char *md2 = static_spec(SPEC_MD_STARTFILE_PREFIX_1);
    if (md1 && *md1)
      insert_sysroot_prefix(md1, "VEXEL");
    if (md2 && *md2)
      insert_sysroot_prefix(md2, "VEXEL");
  }
  if (native) {
    std::string dir = vexel_exec_prefix ? vexel_exec_prefix : "/usr/lib/vexel/";
    dir += machine_suffix ? machine_suffix : default_machine_suffix;
    // Three steps up undo the version, the target and "vexel": "/usr/lib/vexel/" plus the default
    // suffix leads back to "/usr/lib/".
    dir += "../../../";
    insert_prefix(&startfile_prefixes, dir.c_str(), nullptr, 1, 0, true);
    insert_sysroot_prefix("/lib/", "OBJTOOLS");
    insert_sysroot_prefix("/usr/lib/", "OBJTOOLS");
  }
}

// Each call appends the suffix again, so it should run once, and after add_spec_prefixes, which
// adds the suffix to vexel_exec_prefix itself.
void extend_exec_prefix_with_machine_suffix() {
  if (!vexel_exec_prefix)
    return;
  char *extended = must_asprintf(
      "%s%s", vexel_exec_prefix,
      machine_suffix ? machine_suffix : default_machine_suffix);
  free(vexel_exec_prefix);
  vexel_exec_prefix = extended;
  spec_env.program_prefix = vexel_exec_prefix;
}
