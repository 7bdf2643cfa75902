/*
 * Creates a uniquely named directory under TMPDIR, or /tmp when that is unset or empty, and
 * deletes the whole tree when the object goes away.
 */
#include "common/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace testkit {

TempDir::TempDir() {
  const char *base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") +
                     "/pelmora-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data()))
    throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
  // World-searchable so that tests which drop privileges can reach it.
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() { remove_tree(path_); }

static int remove_entry(const char *p, const struct stat *, int,
                        struct FTW *) {
  // Make directories writable again so that their entries can go.
  chmod(p, 0700);
  ::remove(p);
  return 0;
}

static int unlock_entry(const char *p, const struct stat *sb, int flag,
                        struct FTW *) {
  if (flag == FTW_D || flag == FTW_DNR)
    chmod(p, 0700);
  (void)sb;
  return 0;
}

void remove_tree(const std::string &path) {
  // The first walk visits parents first, opening each directory before it is read; the second
  // deletes children before parents.
  nftw(path.c_str(), unlock_entry, 32, FTW_PHYS);
  nftw(path.c_str(), remove_entry, 32, FTW_DEPTH | FTW_PHYS);
}

}  // namespace testkit
