// Path and file-name helpers.
#include "support/paths.h"

#include "support/must-alloc.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Takes file names apart, compares and hashes them, and adjusts a few process settings. The
// longest path is relocation: relocate_prefix_1 finds the program through PATH, optionally
// resolves its links, splits it, the configured program directory and the prefix into components,
// and joins parts of them into a new path. The stream openers all pass their result through
// set_stream_unlocked, and cached_working_dir keeps its answer in function statics for the life of
// the process.
const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

const char *base_name_posix(const char *path) { return base_name(path); }

// Skips a drive prefix first, so "C:note.txt" gives "note.txt" without any separator. After that
// the last "/" or "\\" wins, and a path ending in one gives an empty string.
const char *base_name_dos(const char *path) {
  if (((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) &&
      path[1] == ':')
    path += 2;
  const char *base = path;
  for (const char *p = path; *p; ++p)
    if (*p == '/' || *p == '\\')
      base = p + 1;
  return base;
}

char *canonical_path(const char *name) {
  char buf[4096];
  if (realpath(name, buf))
    return strdup(buf);
  return strdup(name);
}

int file_name_compare(const char *a, const char *b) { return strcmp(a, b); }

int file_name_compare_n(const char *a, const char *b, size_t n) {
  return strncmp(a, b, n);
}

int file_name_equal(const char *a, const char *b) { return strcmp(a, b) == 0; }

int canonical_file_name_equal(const char *a, const char *b) {
  char *ca = canonical_path(a);
  char *cb = canonical_path(b);
  int equal = ca && cb && strcmp(ca, cb) == 0;
  free(ca);
  free(cb);
  return equal;
}

// Unsigned arithmetic wraps modulo 2^32: for "A", folded to 97, r becomes 0 * 67 + 97 - 113, which
// is 4294967280. Names that differ only in case or slash direction share a hash, yet
// file_name_equal tells them apart.
uint32_t file_name_hash(const char *name) {
  uint32_t r = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
    unsigned c = *p == '\\' ? '/' : *p;
    if (c >= 'A' && c <= 'Z')
      c += 'a' - 'A';
    r = r * 67 + c - 113;
  }
  return r;
}

void free_path_components(char **components) {
  if (!components)
    return;
  for (char **p = components; *p; ++p)
    free(*p);
  free(components);
}

char **split_path_components(const char *path, int *count) {
  if (!path || !*path)
    return nullptr;
  // A run of slashes counts once. Each run ends a component, one more may follow without a slash,
  // and the null needs a slot: "/usr//bin/x" has 3 runs, 4 components and 5 slots.
  size_t separators = 0;
  for (const char *p = path; *p;) {
    if (*p == '/') {
      ++separators;
      while (*p == '/')
        ++p;
    } else {
      ++p;
    }
  }
  char **out = static_cast<char **>(malloc((separators + 2) * sizeof(char *)));
  if (!out)
    return nullptr;
  int n = 0;
  const char *start = path;
  const char *p = path;
  for (;;) {
    while (*p && *p != '/')
      ++p;
    if (*p == '/') {
      while (*p == '/')
        ++p;
    } else if (p == start) {
      break;  // nothing after the last separator
    }
    char *component = strndup(start, static_cast<size_t>(p - start));
    if (!component) {
      out[n] = nullptr;
      free_path_components(out);
      return nullptr;
    }
    out[n++] = component;
    if (!*p)
      break;
    start = p;
  }
  out[n] = nullptr;
  if (count)
    *count = n;
  return out;
}

namespace {

// Directories can pass the X_OK test too, so the regular-file check keeps one named like the
// program from being picked.
bool is_executable_file(const char *path) {
  struct stat st;
  return access(path, X_OK) == 0 && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// PROGRAM looked up in PATH when it has no "/"; a new string (null when out
// of memory).
char *locate_program(const char *program) {
  const char *path = getenv("PATH");
  if (strchr(program, '/') || !path)
    return strdup(program);
  size_t name_len = strlen(program);
  for (const char *element = path;;) {
    const char *end = strchr(element, ':');
    size_t len = end ? static_cast<size_t>(end - element) : strlen(element);
    const char *dir = element;
    // An empty PATH element stands for the current directory. "./" already ends in a slash, so
    // none is added below.
    if (len == 0) {
      dir = "./";
      len = 2;
    }
    bool slash = dir[len - 1] == '/';
    size_t need = len + (slash ? 0 : 1) + name_len + 1;
    char *candidate = static_cast<char *>(malloc(need));
    if (!candidate)
      return nullptr;
    memcpy(candidate, dir, len);
    size_t at = len;
    if (!slash)
      candidate[at++] = '/';
    memcpy(candidate + at, program, name_len + 1);
    if (is_executable_file(candidate))
      return candidate;
    free(candidate);
    if (!end)
      break;
    element = end + 1;
  }
  return strdup(program);
}

// Joins the program's real directory, one "../" for each component of BIN_DIR beyond those shared
// with PREFIX, and the rest of PREFIX. Components are compared with their slashes, so "bin" does
// not match "bin/". With the program at /opt/t/bin/cc, BIN_DIR /usr/bin/ and PREFIX /usr/lib/, two
// components are shared and the result is /opt/t/bin/../lib/.
char *relocate_prefix_1(const char *program, const char *bin_dir,
                        const char *prefix, bool resolve_links) {
  if (!program || !bin_dir || !prefix)
    return nullptr;
  char *located = locate_program(program);
  if (!located)
    return nullptr;
  char *full = resolve_links ? canonical_path(located) : strdup(located);
  free(located);
  if (!full)
    return nullptr;

  int prog_n = 0, bin_n = 0, prefix_n = 0;
  char **prog = split_path_components(full, &prog_n);
  free(full);
  char **bin = split_path_components(bin_dir, &bin_n);
  char **pre = nullptr;
  char *result = nullptr;
  if (!prog || !bin)
    goto done;
  // The program's own file name is not part of its directory.
  --prog_n;
  // A successful split yields at least one component, so prog_n is not negative here. The null
  // stored in the slot keeps free_path_components from freeing the string again.
  free(prog[prog_n]);
  prog[prog_n] = nullptr;

  if (prog_n == bin_n) {
    bool same = true;
    for (int i = 0; i < prog_n && same; ++i)
      same = strcmp(prog[i], bin[i]) == 0;
    if (same)
      goto done;  // running from the configured place
  }

  pre = split_path_components(prefix, &prefix_n);
  if (!pre)
    goto done;
  {
    int shorter = bin_n < prefix_n ? bin_n : prefix_n;
    int common = 0;
    while (common < shorter && strcmp(bin[common], pre[common]) == 0)
      ++common;
    if (common == 0)
      goto done;
    size_t size = 1;
    for (int i = 0; i < prog_n; ++i)
      size += strlen(prog[i]);
    // Three bytes for each "../"; the initial 1 is for the NUL. /opt/t/bin/../lib/ needs 1 + 11 +
    // 3 + 4 = 19.
    size += 3 * static_cast<size_t>(bin_n - common);
    for (int i = common; i < prefix_n; ++i)
      size += strlen(pre[i]);
    result = static_cast<char *>(malloc(size));
    if (!result)
      goto done;
    char *out = result;
    for (int i = 0; i < prog_n; ++i)
      out = stpcpy(out, prog[i]);
    for (int i = common; i < bin_n; ++i)
      out = stpcpy(out, "../");
    for (int i = common; i < prefix_n; ++i)
      out = stpcpy(out, pre[i]);
    *out = '\0';
  }
done:
  free_path_components(prog);
  free_path_components(bin);
  free_path_components(pre);
  return result;
}

}  // namespace

char *relocate_prefix(const char *program, const char *bin_dir, const char *prefix) {
  return relocate_prefix_1(program, bin_dir, prefix, true);
}

char *relocate_prefix_keep_links(const char *program, const char *bin_dir,
                                 const char *prefix) {
  return relocate_prefix_1(program, bin_dir, prefix, false);
}

// Null is accepted, so the openers can pass on a failed open directly. Afterwards stdio no longer
// locks the stream by itself, and threads sharing it must use flockfile.
void set_stream_unlocked(FILE *stream) {
  if (stream)
    __fsetlocking(stream, FSETLOCKING_BYCALLER);
}

void set_standard_streams_unlocked() {
  set_stream_unlocked(stdin);
  set_stream_unlocked(stdout);
  set_stream_unlocked(stderr);
}

FILE *open_stream_unlocked(const char *path, const char *mode) {
  FILE *f = fopen(path, mode);
  set_stream_unlocked(f);
  return f;
}

FILE *open_fd_stream_unlocked(int fd, const char *mode) {
  FILE *f = fdopen(fd, mode);
  set_stream_unlocked(f);
  return f;
}

FILE *reopen_stream_unlocked(const char *path, const char *mode, FILE *stream) {
  FILE *f = freopen(path, mode, stream);
  set_stream_unlocked(f);
  return f;
}

const char *cached_working_dir() {
  static const char *cached;
  static int failure;
  if (cached)
    return cached;
  // A failure is remembered as well: later calls set the same errno without another attempt.
  if (failure) {
    errno = failure;
    return nullptr;
  }
  const char *pwd = getenv("PWD");
  struct stat pwd_st, dot_st;
  // $PWD can be stale, so it counts only if absolute and on the same device and inode as ".".
  if (pwd && pwd[0] == '/' && stat(pwd, &pwd_st) == 0 && stat(".", &dot_st) == 0 &&
      pwd_st.st_dev == dot_st.st_dev && pwd_st.st_ino == dot_st.st_ino) {
    cached = pwd;
    return cached;
  }
  size_t size = 4097;
  for (;;) {
    char *buf = static_cast<char *>(must_malloc(size));
    if (getcwd(buf, size)) {
      cached = buf;
      return cached;
    }
    // Saved because free may change errno. Only ERANGE, a buffer too small, leads to another
    // round.
    int e = errno;
    free(buf);
    if (e != ERANGE) {
      failure = e;
      errno = e;
      return nullptr;
    }
    size *= 2;
  }
}

int fd_is_valid(int fd) { return fcntl(fd, F_GETFD) >= 0; }

void raise_stack_limit(size_t size) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0)
    return;
  rlim_t want = static_cast<rlim_t>(size);
  // RLIM_INFINITY is the largest value, so an unlimited soft limit stays.
  if (limit.rlim_cur >= want)
    return;
  // A finite hard limit caps the request: asking for 64 MiB with a soft limit of 8 MiB and a hard
  // one of 32 MiB sets 32 MiB.
  if (limit.rlim_max == RLIM_INFINITY)
    limit.rlim_cur = want;
  else if (limit.rlim_cur >= limit.rlim_max)
    return;
  else
    limit.rlim_cur = want < limit.rlim_max ? want : limit.rlim_max;
  setrlimit(RLIMIT_STACK, &limit);
}
