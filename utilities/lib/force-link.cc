/*
 * Creates hard and symbolic links that can take the place of an existing name, and generates the
 * unique temporary names this needs. A direct attempt comes first; only when it fails with EEXIST
 * and replacement is allowed is the link made under a temporary name beside the destination and
 * renamed over it. make_temporary_name drives this through a callback that tries one candidate
 * name, treating EEXIST as a reason to draw another and any other error as final. The same loop
 * serves make_temporary for files, directories and unused names.
 */
#include "force-link.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "alloc.h"
#include "backups.h"
#include "file-names.h"

namespace {

const char letters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// 238328 attempts, the number of different three-character strings over the 62 letters.
constexpr unsigned attempts_min = 62 * 62 * 62;

typedef uint64_t random_value;

// A 64-bit value from the kernel's random source, or, when that is not to
// be had, from the clocks mixed with the previous value.
random_value random_bits(random_value previous) {
  random_value r;
  if (getrandom(&r, sizeof r, GRND_NONBLOCK) == (ssize_t)sizeof r)
    return r;
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  random_value v = previous * 2862933555777941757ull + 3037000493ull;
  v ^= (random_value)t.tv_sec * 1000000007ull ^ (random_value)t.tv_nsec;
  v ^= (random_value)clock() << 17;
  v ^= v >> 29;
  return v * 0xbf58476d1ce4e5b9ull;
}

// Carries the linkat operands through the untyped callback argument; the candidate name takes the
// place of the destination.
struct link_arguments {
  int source_dirfd;
  const char *source;
  int destination_dirfd;
  int flags;
};

int try_link(char *name, void *argument) {
  const link_arguments *a = static_cast<const link_arguments *>(argument);
  return linkat(a->source_dirfd, a->source, a->destination_dirfd, name,
                a->flags);
}

struct symlink_arguments {
  const char *text;
  int destination_dirfd;
};

int try_symlink(char *name, void *argument) {
  const symlink_arguments *a = static_cast<const symlink_arguments *>(argument);
  return symlinkat(a->text, a->destination_dirfd, name);
}

int try_file(char *name, void *argument) {
  int flags = *static_cast<int *>(argument);
  // The caller's access mode is replaced by read and write. O_EXCL makes an existing name fail
  // with EEXIST, which is what sends the generator on to the next candidate.
  return open(name, (flags & ~O_ACCMODE) | O_RDWR | O_CREAT | O_EXCL,
              S_IRUSR | S_IWUSR);
}

int try_directory(char *name, void *) { return mkdir(name, S_IRWXU); }

int try_nocreate(char *name, void *) {
  struct stat st;
  // A file whose data does not fit in struct stat still exists, so EOVERFLOW counts as a taken
  // name. Only ENOENT is success; nothing is created, so the name is not reserved.
  if (lstat(name, &st) == 0 || errno == EOVERFLOW)
    errno = EEXIST;
  return errno == ENOENT ? 0 : -1;
}

// DESTINATION's directory part followed by "CuXXXXXX", in LOCAL when it
// fits, else in a new block.
char *temporary_template(const char *destination, char *local, size_t size) {
  const char *base = last_name_component(destination);
  size_t dir_length = base - destination;
  // sizeof counts the terminator, so "a/b" needs 2 + 9 = 11 bytes. Keeping the directory part puts
  // the temporary name in the destination's own directory, where a rename does not cross file
  // systems.
  size_t length = dir_length + sizeof "CuXXXXXX";
  char *buffer = length <= size ? local : alloc_chars_or_die(length);
  memcpy(buffer, destination, dir_length);
  strcpy(buffer + dir_length, "CuXXXXXX");
  return buffer;
}

} // namespace

int make_temporary_name(char *name_template, size_t suffix_length,
                        void *argument, int (*try_name)(char *, void *),
                        size_t x_count) {
  size_t length = strlen(name_template);
  // For "dir/CuXXXXXX" with no suffix and six X characters this points at offset 12 - 0 - 6 = 6.
  char *xes = name_template + length - suffix_length - x_count;
  if (length < x_count + suffix_length ||
      strspn(xes, "X") < x_count) {
    errno = EINVAL;
    return -1;
  }
  int saved_errno = errno;
  // Values at or above this limit would make some letters likelier.
  const random_value unfair_min = 21ull * 839299365868340224ull;  // 21*62^10
  random_value v = 0;
  int vdigits = 0;
  for (unsigned count = 0; count < attempts_min; ++count) {
    for (size_t i = 0; i < x_count; ++i) {
      if (vdigits == 0) {
        // 22 * 62^10 no longer fits in 64 bits, so 21 * 62^10 is the largest usable multiple.
        // Drawing again above it, in under 5% of cases, keeps every letter equally likely.
        do
          v = random_bits(v);
        while (unfair_min <= v);
        // One draw yields ten letters. With six per name, the four left over are used by the next
        // attempt.
        vdigits = 10;
      }
      xes[i] = letters[v % 62];
      v /= 62;
      vdigits--;
    }
    int fd = try_name(name_template, argument);
    if (fd >= 0) {
      // Failed attempts left EEXIST behind; a success gives the caller back the errno it had on
      // entry.
      errno = saved_errno;
      return fd;
    }
    // Errors such as a missing directory would repeat for every name, so they end the search at
    // once.
    if (errno != EEXIST)
      return -1;
  }
  errno = EEXIST;
  return -1;
}

int make_temporary(char *name_template, size_t suffix_length, int flags,
                   int kind) {
  // Indexed by KIND in the order of the TEMPORARY_ constants. KIND is not range-checked, so it
  // must be one of them.
  static int (*const tries[])(char *, void *) = {try_file, try_directory,
                                                 try_nocreate};
  return make_temporary_name(name_template, suffix_length, &flags, tries[kind],
                             6);
}

int force_link_at(int source_dirfd, const char *source, int destination_dirfd,
                  const char *destination, int flags, bool replace,
                  int first) {
  if (first == -1) {
    first = linkat(source_dirfd, source, destination_dirfd, destination, flags)
                ? errno
                : 0;
    if (first == 0)
      return 0;
  }
  // A FIRST of 0 also leaves here, so a caller whose own attempt succeeded gets 0 back.
  if (first != EEXIST || !replace)
    return first;
  char local[256];
  char *name = temporary_template(destination, local, sizeof local);
  link_arguments a = {source_dirfd, source, destination_dirfd, flags};
  int result;
  if (make_temporary_name(name, 0, &a, try_link, 6) != 0) {
    result = errno;
  } else {
    result = renameat(destination_dirfd, name, destination_dirfd, destination)
                 ? errno
                 : -1;
    // When both names were links of one file the rename does nothing and
    // the temporary name stays; it goes in every case.
    int saved = errno;
    // After a rename that did move the name this fails, which is why errno is saved around it.
    unlinkat(destination_dirfd, name, 0);
    errno = saved;
  }
  if (name != local)
    free(name);
  return result;
}

int force_symlink_at(const char *text, int destination_dirfd,
                     const char *destination, bool replace, int first) {
  if (first == -1) {
    first = symlinkat(text, destination_dirfd, destination) ? errno : 0;
    if (first == 0)
      return 0;
  }
  if (first != EEXIST || !replace)
    return first;
  char local[256];
  char *name = temporary_template(destination, local, sizeof local);
  symlink_arguments a = {text, destination_dirfd};
  int result;
  if (make_temporary_name(name, 0, &a, try_symlink, 6) != 0) {
    result = errno;
  } else if (renameat(destination_dirfd, name, destination_dirfd,
                      destination) != 0) {
    result = errno;
    // A new symbolic link is never the same file as the destination, so a successful rename always
    // consumes the temporary name and only a failed one leaves it to remove. The errno was taken
    // before this call could change it.
    unlinkat(destination_dirfd, name, 0);
  } else {
    result = -1;
  }
  if (name != local)
    free(name);
  return result;
}
