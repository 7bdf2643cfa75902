/*
 * Splits and joins file names by scanning for slashes, compares directory entries, and reads
 * symbolic links and directories into newly allocated memory. The splitting, joining and comparing
 * code builds on last_name_component, which returns a pointer into its argument rather than a
 * copy. Plain and _or_die variants share one body and differ only in the allocator it uses. The
 * link and directory readers signal failure with null and carry the errno of the failing call past
 * their own clean-up.
 */
#include "file-names.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alloc.h"
#include "diagnostics.h"
#include "platform.h"
#include "quote.h"

char *last_name_component(const char *name) {
  const char *base = name;
  while (*base == '/')
    ++base;
  bool after_slash = false;
  // A component starts only at a non-slash that follows a slash, so trailing slashes never move
  // the base: "/usr//lib/" gives "lib/", and a name of slashes alone gives its empty end.
  for (const char *p = base; *p; ++p) {
    if (*p == '/')
      after_slash = true;
    else if (after_slash) {
      base = p;
      after_slash = false;
    }
  }
  return const_cast<char *>(base);
}

size_t trailing_slash_trimmed_length(const char *name) {
  size_t len = strlen(name);
  while (len > 1 && name[len - 1] == '/')
    --len;
  return len;
}

size_t directory_part_length(const char *name) {
  // The prefix stops the trimming loop from eating the root slash: "/a" gives 1, "a//b" gives 1
  // and "a" gives 0.
  size_t prefix = name[0] == '/' ? 1 : 0;
  size_t len = last_name_component(name) - name;
  while (len > prefix && name[len - 1] == '/')
    --len;
  return len;
}

namespace {

// DIE picks the allocator, so the null return below can be reached only through plain malloc. The
// result belongs to the caller, who must free it.
char *copy_directory_part(const char *name, bool die) {
  size_t len = directory_part_length(name);
  bool dot = len == 0;
  size_t size = (dot ? 1 : len) + 1;
  char *result = static_cast<char *>(die ? alloc_or_die(size) : malloc(size));
  if (!result)
    return nullptr;
  // Copying two bytes brings the terminator of "." along.
  if (dot)
    memcpy(result, ".", 2);
  else {
    memcpy(result, name, len);
    result[len] = '\0';
  }
  return result;
}

char *join(const char *directory, const char *name, char **name_start,
           bool die) {
  const char *dir_base = last_name_component(directory);
  size_t base_len = strlen(dir_base);
  while (base_len > 0 && dir_base[base_len - 1] == '/')
    --base_len;
  // Counts up to the end of the last component and drops the slashes after it: "a/b//" has its
  // base at 2 with length 1, so dir_len is 3 and joining "c" gives "a/b/c".
  size_t dir_len = (dir_base - directory) + base_len;
  char separator;
  if (base_len == 0) {
    // Empty or only slashes: keep the slashes, and keep "/name" from
    // turning "/" into "//name".
    dir_len = strlen(directory);
    // "/" and "/name" become "/./name", while an empty directory and "name" give just "name".
    separator = name[0] == '/' ? '.' : '\0';
  } else {
    separator = name[0] == '/' ? '\0' : '/';
  }
  size_t name_len = strlen(name);
  size_t size = dir_len + (separator != '\0') + name_len + 1;
  char *result = static_cast<char *>(die ? alloc_or_die(size) : malloc(size));
  if (!result)
    return nullptr;
  char *p = result;
  memcpy(p, directory, dir_len);
  p += dir_len;
  if (separator)
    *p++ = separator;
  // Set after the separator was written, so it points at the first character of NAME itself,
  // including a leading slash if NAME has one.
  if (name_start)
    *name_start = p;
  memcpy(p, name, name_len + 1);
  return result;
}

} // namespace

char *directory_part(const char *name) {
  return copy_directory_part(name, false);
}

char *directory_part_or_die(const char *name) {
  return copy_directory_part(name, true);
}

char *join_file_names(const char *directory, const char *name,
                      char **name_start) {
  return join(directory, name, name_start, false);
}

char *join_file_names_or_die(const char *directory, const char *name,
                             char **name_start) {
  return join(directory, name, name_start, true);
}

bool same_directory_entry(int dirfd1, const char *name1, int dirfd2,
                          const char *name2) {
  const char *base1 = last_name_component(name1);
  const char *base2 = last_name_component(name2);
  // Trailing slashes are left out of the comparison, so "d/x/" and "d/x" have equal last
  // components. The cheap text test comes first; the file system is asked only when it passes.
  size_t len1 = trailing_slash_trimmed_length(base1);
  size_t len2 = trailing_slash_trimmed_length(base2);
  if (len1 != len2 || memcmp(base1, base2, len1) != 0)
    return false;

  char *dir1 = directory_part_or_die(name1);
  struct stat st1;
  if (fstatat(dirfd1, dir1, &st1, AT_SYMLINK_NOFOLLOW) != 0)
    report_error(1, errno, "%s", quote_name(dir1));
  // Freed only now because the error message above still quotes it.
  free(dir1);

  char *dir2 = directory_part_or_die(name2);
  struct stat st2;
  if (fstatat(dirfd2, dir2, &st2, AT_SYMLINK_NOFOLLOW) != 0)
    report_error(1, errno, "%s", quote_name(dir2));
  free(dir2);

  // An inode number is unique only within one device, so both must agree.
  return st1.st_dev == st2.st_dev && st1.st_ino == st2.st_ino;
}

bool same_name(const char *name1, const char *name2) {
  return same_directory_entry(AT_FDCWD, name1, AT_FDCWD, name2);
}

char *read_link_text_at(int dirfd, const char *name, size_t size_hint) {
  char stack_buffer[128];
  // The extra byte lets a correct hint succeed at the first try: a hint of 10 gives 11 bytes, and
  // a 10-byte link then reads as shorter than the buffer. Large hints start at 1025 and grow if
  // needed.
  size_t size = size_hint == 0 ? sizeof stack_buffer
                               : (size_hint < 1024 ? size_hint + 1 : 1025);
  char *buffer = size_hint == 0 ? stack_buffer : static_cast<char *>(malloc(size));
  if (!buffer)
    return nullptr;
  for (;;) {
    ssize_t n = readlinkat(dirfd, name, buffer, size);
    if (n < 0) {
      if (buffer != stack_buffer)
        free_preserving_errno(buffer);
      return nullptr;
    }
    // readlinkat cuts long text silently and adds no terminator, so a completely filled buffer may
    // hold a truncated link and has to be read again at a larger size.
    if ((size_t)n < size) {
      // Fits: hand back an exact-size copy.
      char *result = static_cast<char *>(malloc(n + 1));
      if (result) {
        memcpy(result, buffer, n);
        result[n] = '\0';
      }
      if (buffer != stack_buffer)
        free_preserving_errno(buffer);
      return result;
    }
    if (buffer != stack_buffer)
      free(buffer);
    buffer = nullptr;
    if (size == (size_t)INT32_MAX) {
      errno = ENOMEM;
      return nullptr;
    }
    size = size > 1073741824 ? (size_t)INT32_MAX : size * 2;
    buffer = static_cast<char *>(malloc(size));
    if (!buffer)
      return nullptr;
  }
}

char *read_link_text(const char *name, size_t size_hint) {
  return read_link_text_at(AT_FDCWD, name, size_hint);
}

namespace {

struct named_inode {
  char *name;
  ino_t inode;
};

int compare_by_name(const void *a, const void *b) {
  return strcmp(static_cast<const named_inode *>(a)->name,
                static_cast<const named_inode *>(b)->name);
}

int compare_by_inode(const void *a, const void *b) {
  ino_t x = static_cast<const named_inode *>(a)->inode;
  ino_t y = static_cast<const named_inode *>(b)->inode;
  // Compared rather than subtracted, since the difference of two inode numbers need not fit in an
  // int.
  return x < y ? -1 : x > y;
}

bool is_dot_or_dotdot(const char *name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

// Unsorted names are packed straight into one block; sorted ones are first collected as separate
// copies and packed after the sort. Names "a" and "bc" take 2 + 3 bytes plus the final terminator,
// 6 in all.
char *read_directory_names(DIR *stream, directory_order order) {
  char *block = nullptr;
  ptrdiff_t allocated = 0;
  size_t used = 0;
  named_inode *items = nullptr;
  size_t item_count = 0, item_room = 0;

  for (;;) {
    // readdir returns null both at the end and on error, and only a changed errno tells them
    // apart, so it must be cleared before each call.
    errno = 0;
    struct dirent *entry = readdir(stream);
    if (!entry) {
      if (errno != 0) {
        int saved = errno;
        for (size_t i = 0; i < item_count; ++i)
          free(items[i].name);
        free(items);
        free(block);
        errno = saved;
        return nullptr;
      }
      break;
    }
    const char *name = entry->d_name;
    if (is_dot_or_dotdot(name))
      continue;
    size_t len = strlen(name) + 1;
    if (order == DIRECTORY_ORDER_NONE) {
      // LEN already counts the name's terminator. Requiring strictly more room than that keeps one
      // byte free for the list terminator stored after the loop.
      while (allocated - used <= len)
        block = static_cast<char *>(
            grow_array_or_die(block, &allocated, len + 1, 2147483646, 1));
      memcpy(block + used, name, len);
      used += len;
    } else {
      if (item_count == item_room) {
        // Room grows 0, 16, 40, 76 and so on.
        item_room = item_room + item_room / 2 + 16;
        items = static_cast<named_inode *>(
            array_realloc_or_die(items, item_room, sizeof *items));
      }
      items[item_count].name = strdup_or_die(name);
      items[item_count].inode = entry->d_ino;
      used += len;
      ++item_count;
    }
  }

  if (order == DIRECTORY_ORDER_NONE) {
    // No entry was stored, so no block exists yet; the empty list still needs its terminator.
    if (!block)
      block = static_cast<char *>(alloc_or_die(1));
    block[used] = '\0';
    return block;
  }

  if (item_count > 0)
    qsort(items, item_count, sizeof *items,
          order == DIRECTORY_ORDER_NAME ? compare_by_name : compare_by_inode);
  block = static_cast<char *>(alloc_or_die(used + 1));
  char *p = block;
  for (size_t i = 0; i < item_count; ++i) {
    // stpcpy returns the address of the terminator it wrote, so one past it is where the next name
    // starts.
    p = stpcpy(p, items[i].name) + 1;
    free(items[i].name);
  }
  *p = '\0';
  free(items);
  return block;
}

char *read_directory(const char *name, directory_order order) {
  DIR *stream = open_directory_safer(name);
  if (!stream)
    return nullptr;
  char *names = read_directory_names(stream, order);
  // A successful closedir must not hide why reading failed. If closedir itself fails, the names
  // are dropped and its errno is the one reported.
  int saved = errno;
  if (closedir(stream) != 0) {
    free_preserving_errno(names);
    return nullptr;
  }
  errno = saved;
  return names;
}
