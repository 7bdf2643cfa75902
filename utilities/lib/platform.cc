/*
 * Wraps allocation, descriptor, stream, locale and directory calls so that sizes are bounded and
 * errno survives cleanup. The allocators build on one another: array requests are multiplied with
 * an overflow check and then pass through the single-block functions, which enforce the size
 * limit. Descriptor duplication goes through fcntl_portable, which remembers in a static variable
 * whether the kernel knows F_DUPFD_CLOEXEC.
 */
#include "platform.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Product of two sizes, or false when it does not fit in 32 bits.
bool checked_product(size_t count, size_t size, size_t *product) {
  unsigned long long p = (unsigned long long)count * size;
  // Dividing back reveals a product that wrapped in 64 bits; the next test applies the 32-bit
  // limit. 65535 * 65537 = 4294967295 passes, 65536 * 65536 = 4294967296 does not. A product that
  // passes may still exceed checked_size_max, which callers test separately.
  if (size != 0 && p / size != count)
    return false;
  if (p > UINT32_MAX)
    return false;
  *product = (size_t)p;
  return true;
}

}  // namespace

void *malloc_checked_size(size_t size) {
  if (size > checked_size_max) {
    errno = ENOMEM;
    return nullptr;
  }
  // Asking for at least one byte keeps null as a sign of failure alone.
  return malloc(size ? size : 1);
}

void *calloc_checked_size(size_t count, size_t size) {
  if (count == 0 || size == 0)
    count = size = 1;
  size_t product;
  if (!checked_product(count, size, &product) || product > checked_size_max) {
    errno = ENOMEM;
    return nullptr;
  }
  return calloc(count, size);
}

void *realloc_checked_size(void *block, size_t size) {
  if (!block)
    return malloc_checked_size(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  if (size > checked_size_max) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, size);
}

void *reallocarray_checked(void *block, size_t count, size_t size) {
  size_t product;
  if (!checked_product(count, size, &product)) {
    errno = ENOMEM;
    return nullptr;
  }
  // A zero count or size arrives here as product 0, which frees the block and returns null.
  return realloc_checked_size(block, product);
}

bool dynarray_resize(dynarray_header *header, size_t new_size, void *scratch,
                     size_t element_size) {
  // Shrinking releases no memory: with 8 allocated, a new size of 5 sets used to 5 and leaves
  // allocated at 8.
  if (new_size <= header->allocated) {
    header->used = new_size;
    return true;
  }
  size_t bytes;
  if (!checked_product(new_size, element_size, &bytes)) {
    errno = ENOMEM;
    return false;
  }
  void *array;
  // Scratch memory belongs to the caller and cannot go to realloc, so the elements move to a heap
  // block. From then on the array differs from SCRATCH and must be freed by its owner. Elements
  // added by growth are left uninitialized.
  if (header->array == scratch) {
    array = malloc_checked_size(bytes);
    if (!array)
      return false;
    if (header->used && header->array)
      memcpy(array, header->array, header->used * element_size);
  } else {
    array = realloc_checked_size(header->array, bytes);
    if (!array)
      return false;
  }
  header->array = array;
  header->used = new_size;
  header->allocated = new_size;
  return true;
}

int close_stream_checked(FILE *stream) {
  // Both states must be read before fclose, after which the stream may not be touched.
  bool pending = __fpending(stream) != 0;
  bool had_error = ferror(stream) != 0;
  bool close_failed = fclose(stream) != 0;
  if (had_error) {
    if (!close_failed)
      errno = 0;
    return -1;
  }
  if (close_failed) {
    // EBADF with nothing pending means the descriptor was closed already and no output was lost,
    // as when a program starts with standard output closed and prints nothing.
    if (!pending && errno == EBADF)
      return 0;
    return -1;
  }
  return 0;
}

namespace {
// 0 not yet known, 1 the kernel duplicates with close-on-exec, -1 emulated.
int dupfd_cloexec_works = 0;
}  // namespace

// The request decides how the extra argument is read: none for the first group, an int for the
// second, a pointer by default. Callers must pass that type.
int fcntl_portable(int fd, int request, ...) {
  va_list ap;
  va_start(ap, request);
  int result = -1;
  switch (request) {
  case F_GETFD: case F_GETFL: case F_GETOWN: case F_GETSIG: case F_GETLEASE:
  case F_GETPIPE_SZ: case F_GET_SEALS:
    result = fcntl(fd, request);
    break;
  case F_SETFD: case F_SETFL: case F_SETOWN: case F_SETSIG: case F_SETLEASE:
  case F_NOTIFY: case F_SETPIPE_SZ: case F_ADD_SEALS: case F_DUPFD:
    result = fcntl(fd, request, va_arg(ap, int));
    break;
  case F_DUPFD_CLOEXEC: {
    int target = va_arg(ap, int);
    if (dupfd_cloexec_works >= 0) {
      result = fcntl(fd, F_DUPFD_CLOEXEC, target);
      if (result >= 0 || errno != EINVAL) {
        dupfd_cloexec_works = 1;
      } else {
        // EINVAL also results from a target out of range. Only when plain F_DUPFD accepts the same
        // target is the missing request to blame, so a target of -1 fails both ways and leaves the
        // remembered state alone.
        result = fcntl(fd, F_DUPFD, target);
        if (result >= 0)
          dupfd_cloexec_works = -1;
      }
    } else {
      result = fcntl(fd, F_DUPFD, target);
    }
    if (result >= 0 && dupfd_cloexec_works == -1) {
      int flags = fcntl(result, F_GETFD);
      if (flags < 0 || fcntl(result, F_SETFD, flags | FD_CLOEXEC) == -1) {
        int saved = errno;
        close(result);
        errno = saved;
        result = -1;
      }
    }
    break;
  }
  default:
    result = fcntl(fd, request, va_arg(ap, void *));
    break;
  }
  va_end(ap);
  return result;
}

int duplicate_fd_above_stdio(int fd) { return fcntl_portable(fd, F_DUPFD, 3); }

DIR *open_directory_safer(const char *path) {
  DIR *dir = opendir(path);
  if (!dir)
    return nullptr;
  int fd = dirfd(dir);
  if (fd < 0 || fd > 2)
    return dir;
  DIR *result = nullptr;
  int saved_errno;
  // The original stays open until the copy exists, and the lower bound of 3 keeps the copy off the
  // standard descriptors. Close-on-exec is asked for because opendir sets it as well.
  int copy = fcntl_portable(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) {
    saved_errno = errno;
  } else {
    result = fdopendir(copy);
    saved_errno = errno;
    // fdopendir takes over the descriptor only on success, so a failed call leaves it to be closed
    // here.
    if (!result)
      close(copy);
  }
  closedir(dir);
  errno = saved_errno;
  return result;
}

void current_time(struct timespec *out) { clock_gettime(CLOCK_REALTIME, out); }

struct timespec current_timespec() {
  struct timespec now;
  current_time(&now);
  return now;
}

// TABLE_SIZE must not be 0. For "ab", h is 97, then 98 + 97 * 512 = 49762, which gives index 62 in
// a table of 100.
size_t hash_string_rotating(const char *text, size_t table_size) {
  uint32_t h = 0;
  for (const unsigned char *p = (const unsigned char *)text; *p; ++p)
    h = *p + ((h << 9) | (h >> (32 - 9)));
  return h % table_size;
}

// Ignores the locale, so charset names compare alike under any language setting. The result is the
// difference of the first unequal bytes after mapping: "a" against "B" gives 97 - 98 = -1.
int ascii_casecmp(const char *a, const char *b) {
  if (a == b)
    return 0;
  const unsigned char *p = (const unsigned char *)a;
  const unsigned char *q = (const unsigned char *)b;
  for (;; ++p, ++q) {
    int c1 = *p, c2 = *q;
    if (c1 >= 'A' && c1 <= 'Z')
      c1 += 'a' - 'A';
    if (c2 >= 'A' && c2 <= 'Z')
      c2 += 'a' - 'A';
    if (c1 != c2 || c1 == 0)
      return c1 - c2;
  }
}

const char *locale_charset_name() {
  const char *name = langinfo_mapped(CODESET);
  if (!name || !*name)
    return "ASCII";
  return name;
}

const char *langinfo_mapped(nl_item item) {
  // The twelve alternative month-name items.
  if (item >= 10200 && item <= 10211)
    return nl_langinfo((nl_item)(MON_1 + (item - 10200)));
  return nl_langinfo(item);
}

int set_directory_owner_mode(int fd, const char *path, int create_flag,
                             uid_t owner, gid_t group, mode_t mode,
                             mode_t mode_mask) {
  struct stat st;
  int result = fd >= 0 ? fstat(fd, &st) : stat(path, &st);
  if (result == 0 && !S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    result = -1;
  }
  if (result == 0) {
    mode_t unknown = 0;
    if ((owner != (uid_t)-1 && owner != st.st_uid) ||
        (group != (gid_t)-1 && group != st.st_gid)) {
      if (fd >= 0)
        result = fchown(fd, owner, group);
      else if (create_flag != -1)
        result = lchown(path, owner, group);
      else
        result = chown(path, owner, group);
      // A change of owner may clear the set-user-ID and set-group-ID bits of an executable file,
      // so the mode read earlier can no longer be relied on for them. Marking them unknown forces
      // the chmod below when the mask covers them, even if old and wanted modes agree.
      if (result == 0 && (st.st_mode & 0111))
        unknown = 06000;
    }
    if (result == 0 && (((st.st_mode ^ mode) | unknown) & mode_mask)) {
      // Bits outside the mask keep their current value. With current mode 0755, MODE 0300 and mask
      // 0700, the result is 0300 | 0055 = 0355.
      mode_t new_mode = mode | (st.st_mode & 07777 & ~mode_mask);
      result = fd >= 0 ? fchmod(fd, new_mode) : chmod(path, new_mode);
    }
  }
  if (fd >= 0) {
    if (result == 0) {
      result = close(fd);
    } else {
      // The first error is the one to report, so close may not replace it. After success, a
      // failing close becomes the result instead.
      int saved = errno;
      close(fd);
      errno = saved;
    }
  }
  return result;
}
