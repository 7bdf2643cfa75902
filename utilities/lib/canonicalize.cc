/*
 * Turns a path name into an absolute one without ".", ".." or repeated slashes and, unless told
 * otherwise, without symbolic links. canonicalize_name consumes the remaining text component by
 * component, appends each to the result and puts a link's target back in front of what remains.
 * Relative names start from read_working_directory, which finds the path by climbing to the root.
 * Both the working directory and the link texts are read into scratch buffers, which start inside
 * their own structure and move to the heap when they must grow. find_byte is a separate
 * word-at-a-time string search.
 */
#include "canonicalize.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "alloc.h"
#include "copied-files.h"
#include "hash.h"

// data points into the structure itself, so a scratch_buffer must not be copied or moved while it
// uses its inline space.
void scratch_init(scratch_buffer *b) {
  b->data = b->space.bytes;
  b->length = sizeof b->space.bytes;
}

// Leaves data as it was, so the buffer needs scratch_init before further use.
void scratch_free(scratch_buffer *b) {
  if (b->data != b->space.bytes)
    free(b->data);
}

// The contents are lost: the old block is freed before the larger one is requested. On failure the
// buffer is back on its inline space, so scratch_free stays valid.
bool scratch_grow(scratch_buffer *b) {
  size_t length = b->length * 2;
  if (length < b->length) {
    scratch_free(b);
    scratch_init(b);
    errno = ENOMEM;
    return false;
  }
  scratch_free(b);
  void *p = malloc(length);
  if (!p) {
    scratch_init(b);
    errno = ENOMEM;
    return false;
  }
  b->data = p;
  b->length = length;
  return true;
}

bool scratch_grow_keep(scratch_buffer *b) {
  size_t length = b->length * 2;
  void *p = nullptr;
  if (length >= b->length) {
    // The inline space did not come from malloc, so it cannot be passed to realloc and is copied
    // instead.
    if (b->data == b->space.bytes) {
      p = malloc(length);
      if (p)
        memcpy(p, b->data, b->length);
    } else {
      p = realloc(b->data, length);
    }
  }
  // The old contents are given up on failure as well, and the buffer returns to its inline space.
  if (!p) {
    scratch_free(b);
    scratch_init(b);
    errno = ENOMEM;
    return false;
  }
  b->data = p;
  b->length = length;
  return true;
}

// The aligned word reads may look at bytes past the terminator, never past
// the word that holds it (so never into another page); the address
// checker cannot know that.
__attribute__((no_sanitize("address")))
const char *find_byte(const char *text, int byte) {
  unsigned char c = (unsigned char)byte;
  const unsigned char *p = (const unsigned char *)text;
  // Byte by byte up to a word boundary, then a word at a time.
  for (; (uintptr_t)p % sizeof(uintptr_t); ++p) {
    // The match is tested before the terminator, so a search for 0 returns the terminator's
    // position instead of null.
    if (*p == c)
      return (const char *)p;
    if (*p == 0)
      return nullptr;
  }
  // With 4-byte words, ones is 0x01010101 and highs 0x80808080; for "/" (0x2f) repeated is
  // 0x2f2f2f2f.
  const uintptr_t ones = (uintptr_t)-1 / 0xff;
  const uintptr_t highs = ones << 7;
  uintptr_t repeated = ones * c;
  for (;;) {
    uintptr_t w;
    memcpy(&w, p, sizeof w);
    // Nonzero exactly when some byte of w is 0: for 0x41004242 the subtraction gives 0x3fff4141,
    // and the masks leave 0x00800000. The XOR turns bytes equal to c into 0, so the same test
    // finds them.
    uintptr_t zero = (w - ones) & ~w & highs;
    uintptr_t x = w ^ repeated;
    uintptr_t match = (x - ones) & ~x & highs;
    if (zero | match)
      break;
    p += sizeof w;
  }
  // The word test tells only that a match or terminator is present, so the bytes are checked in
  // order to see which comes first.
  for (;; ++p) {
    if (*p == c)
      return (const char *)p;
    if (*p == 0)
      return nullptr;
  }
}

// A null buffer asks for an allocated one, which the caller frees and which grows as needed; size
// is then only its first size. A caller's own buffer that is too small gives ERANGE.
char *read_working_directory(char *buffer, size_t size) {
  if (buffer && size == 0) {
    errno = EINVAL;
    return nullptr;
  }
  bool allocated = !buffer;
  if (allocated) {
    if (size == 0)
      size = 4096;
    buffer = static_cast<char *>(malloc(size));
    if (!buffer) {
      errno = ENOMEM;
      return nullptr;
    }
  }
  // Walk up from "." to "/", finding each directory's name in its parent.
  struct stat root, here;
  if (stat("/", &root) != 0 || stat(".", &here) != 0) {
    if (allocated)
      free(buffer);
    return nullptr;
  }
  std::string path;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd >= 0 &&
         !(here.st_dev == root.st_dev && here.st_ino == root.st_ino)) {
    int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = -1;
    if (parent < 0)
      break;
    struct stat parent_st;
    // closedir closes the descriptor given to fdopendir. A duplicate is passed because parent is
    // still needed for fstatat and for the next step up.
    DIR *dir = fstat(parent, &parent_st) == 0 ? fdopendir(dup(parent)) : nullptr;
    if (!dir) {
      close(parent);
      break;
    }
    std::string found;
    bool same_device = parent_st.st_dev == here.st_dev;
    while (struct dirent *e = readdir(dir)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
        continue;
      // Entry inode numbers are a quick filter only within one file system. At a mount point the
      // entry may show the inode of the covered directory, so there every entry is examined with
      // fstatat.
      if (same_device && e->d_ino != here.st_ino)
        continue;
      struct stat st;
      if (fstatat(parent, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          st.st_ino == here.st_ino && st.st_dev == here.st_dev) {
        found = e->d_name;
        break;
      }
    }
    closedir(dir);
    if (found.empty()) {
      close(parent);
      errno = ENOENT;
      break;
    }
    // Names are found from the innermost outwards: "/a" first, then "/home/a".
    path = "/" + found + path;
    here = parent_st;
    fd = parent;
  }
  int saved = errno;
  // The loop leaves fd open only when it reached the root; each failure leaves it at -1.
  bool done = fd >= 0;
  if (fd >= 0)
    close(fd);
  if (!done) {
    if (allocated)
      free(buffer);
    errno = saved;
    return nullptr;
  }
  // The loop never ran because the working directory is the root.
  if (path.empty())
    path = "/";
  if (path.size() + 1 > size) {
    if (!allocated) {
      errno = ERANGE;
      return nullptr;
    }
    char *bigger = static_cast<char *>(realloc(buffer, path.size() + 1));
    if (!bigger) {
      free(buffer);
      errno = ENOMEM;
      return nullptr;
    }
    buffer = bigger;
  }
  memcpy(buffer, path.c_str(), path.size() + 1);
  return buffer;
}

namespace {

// The link text of NAME read into a growing scratch buffer; -1 with errno.
ssize_t read_link_into(const char *name, scratch_buffer *b) {
  for (;;) {
    ssize_t n = readlink(name, static_cast<char *>(b->data), b->length);
    if (n < 0)
      return -1;
    // readlink cuts long text without notice, so a completely filled buffer may be incomplete and
    // is read again after growing. The strict comparison also leaves room for the terminator.
    if ((size_t)n < b->length) {
      static_cast<char *>(b->data)[n] = '\0';
      return n;
    }
    if (!scratch_grow(b))
      report_memory_exhausted();
  }
}

} // namespace

char *canonicalize_name(const char *name, int mode) {
  // Exactly one of the three existence modes is required, and CAN_NOLINKS is the only other bit
  // accepted.
  int can_mode = mode & CAN_MODE_MASK;
  if (!name || (can_mode != CAN_EXISTING && can_mode != CAN_ALL_BUT_LAST &&
                can_mode != CAN_MISSING) ||
      (mode & ~(CAN_MODE_MASK | CAN_NOLINKS))) {
    errno = EINVAL;
    return nullptr;
  }
  if (!*name) {
    errno = ENOENT;
    return nullptr;
  }
  bool logical = mode & CAN_NOLINKS;
  std::string result;
  if (name[0] != '/') {
    scratch_buffer wd;
    scratch_init(&wd);
    // ERANGE means the path did not fit, so the buffer grows and the walk is repeated; other
    // errors go to the caller.
    while (!read_working_directory(static_cast<char *>(wd.data), wd.length)) {
      if (errno != ERANGE) {
        scratch_free(&wd);
        return nullptr;
      }
      if (!scratch_grow(&wd))
        report_memory_exhausted();
    }
    result = static_cast<char *>(wd.data);
    scratch_free(&wd);
  } else {
    result = "/";
  }

  // rest and at mark the text still to be resolved; result is always absolute and ends in a slash
  // only when it is "/".
  std::string rest = name;
  size_t at = 0;
  int links = 0;
  hash_table *seen = nullptr;
  scratch_buffer link;
  scratch_init(&link);
  int error = 0;
  while (at < rest.size()) {
    while (at < rest.size() && rest[at] == '/')
      ++at;
    size_t end = at;
    while (end < rest.size() && rest[end] != '/')
      ++end;
    if (end == at)
      break;
    std::string component = rest.substr(at, end - at);
    at = end;
    if (component == ".")
      continue;
    if (component == "..") {
      // "/a/b" becomes "/a", "/a" becomes "/", and "/" stays. When links are followed, result
      // holds none at this point, so cutting the last name gives the real parent.
      if (result.size() > 1)
        result.erase(result.rfind('/') == 0 ? 1 : result.rfind('/'));
      continue;
    }
    size_t before = result.size();
    if (result.back() != '/')
      result += '/';
    result += component;
    // Trailing slashes do not count: "b" is still the last component in "a/b//".
    bool last = at >= rest.size() || rest.find_first_not_of('/', at) ==
                                         std::string::npos;
    bool before_slash = at < rest.size();
    struct stat st;
    bool followed = false;
    if (!logical) {
      ssize_t n = read_link_into(result.c_str(), &link);
      if (n >= 0) {
        if (++links > 20) {
          // Beyond 20 links, a link met a second time is a loop.
          if (!seen)
            seen = create_source_triple_set();
          struct stat lst;
          if (lstat(result.c_str(), &lst) == 0) {
            if (triple_seen(seen, result.c_str(), &lst)) {
              if (can_mode == CAN_MISSING)
                goto keep_component;
              error = ELOOP;
              break;
            }
            record_triple(seen, result.c_str(), &lst);
          }
        }
        std::string text = static_cast<char *>(link.data);
        // With "/a/l/x" and l pointing to "../b", rest becomes "../b/x" and result goes back to
        // "/a", the directory holding the link. The walk then gives "/", "/b" and "/b/x".
        rest = text + rest.substr(at);
        at = 0;
        if (text[0] == '/')
          result = "/";
        else
          result.erase(before);
        if (result.empty())
          result = "/";
        followed = true;
      } else if (errno != EINVAL) {
        int e = errno;
        if (can_mode == CAN_MISSING ||
            (can_mode == CAN_ALL_BUT_LAST && last && e == ENOENT))
          goto keep_component;
        error = e;
        break;
      }
    } else if (lstat(result.c_str(), &st) != 0) {
      int e = errno;
      if (!(can_mode == CAN_MISSING ||
            (can_mode == CAN_ALL_BUT_LAST && last && e == ENOENT))) {
        error = e;
        break;
      }
    }
    if (followed)
      continue;
  keep_component:
    // A component before a "/" must be a directory when it exists.
    if (before_slash) {
      std::string probe = result + "/";
      // The added slash makes access fail with ENOTDIR on a plain file, in every mode. ENOENT
      // passes, because whether a missing component is allowed was decided above.
      if (access(probe.c_str(), F_OK) != 0 && errno != ENOENT) {
        error = errno;
        break;
      }
    }
  }
  // Every exit from the loop comes through here. errno is set after the clean-up, which could
  // change it.
  scratch_free(&link);
  if (seen)
    ht_destroy(seen);
  if (error) {
    errno = error;
    return nullptr;
  }
  return strdup_or_die(result.c_str());
}

char *canonicalize_existing(const char *name) {
  return canonicalize_name(name, CAN_EXISTING);
}
