// Temporary files.
#include "support/temp-files.h"

#include "support/must-alloc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Puts together a file name from a directory, a prefix, six X's and a suffix, and has mkstemps
// replace the X's and create the file. The directory is looked for on the first call and kept in
// temp_dir_cache, so later changes to the environment have no effect. That string is shared and
// must not be freed by callers, who do own the file name they get back.
char *temp_dir_cache;

bool usable_directory(const char *dir) {
  struct stat st;
  // getenv gives null for an unset variable, so the pointer is tested first.
  return dir && access(dir, R_OK | W_OK | X_OK) == 0 && stat(dir, &st) == 0 &&
         S_ISDIR(st.st_mode);
}

}  // namespace

const char *choose_temp_dir() {
  if (temp_dir_cache)
    return temp_dir_cache;
  const char *candidates[] = {getenv("TMPDIR"), getenv("TMP"), getenv("TEMP"),
                              "/tmp", "/var/tmp", "/tmp"};
  // Stays when no candidate passes, without being tested itself.
  const char *chosen = ".";
  for (const char *c : candidates)
    if (usable_directory(c)) {
      chosen = c;
      break;
    }
  size_t len = strlen(chosen);
  // Two more bytes for the slash and the NUL: "/tmp" takes six and becomes "/tmp/".
  temp_dir_cache = static_cast<char *>(must_malloc(len + 2));
  memcpy(temp_dir_cache, chosen, len);
  temp_dir_cache[len] = '/';
  temp_dir_cache[len + 1] = '\0';
  return temp_dir_cache;
}

char *create_temp_file_prefixed(const char *prefix, const char *suffix) {
  const char *dir = choose_temp_dir();
  if (!prefix)
    prefix = "cc";
  if (!suffix)
    suffix = "";
  size_t dir_len = strlen(dir), prefix_len = strlen(prefix), suffix_len = strlen(suffix);
  // With "/tmp/", "cc" and ".o" this is 5 + 2 + 6 + 2 + 1 = 16 bytes.
  char *name = static_cast<char *>(must_malloc(dir_len + prefix_len + 6 + suffix_len + 1));
  char *p = name;
  memcpy(p, dir, dir_len);
  p += dir_len;
  memcpy(p, prefix, prefix_len);
  p += prefix_len;
  memcpy(p, "XXXXXX", 6);
  p += 6;
  memcpy(p, suffix, suffix_len + 1);

  // The name is only ever taken by creating the file exclusively (mode
  // 0600), so another user cannot plant a file or link under it first.
  int fd = mkstemps(name, static_cast<int>(suffix_len));
  if (fd < 0) {
    fprintf(stderr, "Cannot create temporary file in %s: %s\n", dir,
            describe_errno(errno));
    abort();
  }
  if (close(fd) != 0)
    abort();
  return name;
}

char *create_temp_file(const char *suffix) {
  return create_temp_file_prefixed(nullptr, suffix);
}
