// Thin stand-ins in front of platform calls, so that install and test can
// rely on one behaviour wherever they run.  Failures are reported through
// the result (null, false or -1) with errno set; nothing here prints.
#pragma once

#include <dirent.h>
#include <langinfo.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>
#include <time.h>

// Largest size any of the checked allocators hands out.
constexpr size_t checked_size_max = 2147483647;

// Sizes above checked_size_max fail with ENOMEM; size 0 gives a 1-byte block.
void *malloc_checked_size(size_t size);
// Zeroed block; count or size 0 gives a 1-byte block.
void *calloc_checked_size(size_t count, size_t size);
// Null block: as malloc_checked_size.  Size 0 frees the block and returns
// null with errno untouched.  Too large: ENOMEM, the block is kept.
void *realloc_checked_size(void *block, size_t size);
// count * size overflowing 32 bits fails with ENOMEM (block kept).
void *reallocarray_checked(void *block, size_t count, size_t size);

// A resizable array that may start in a caller-owned scratch area.
struct dynarray_header {
  size_t used;
  size_t allocated;
  void *array;
};
// Makes the array hold exactly NEW_SIZE elements.  False with the header
// unchanged on failure.
bool dynarray_resize(dynarray_header *header, size_t new_size, void *scratch,
                     size_t element_size);

// Closes STREAM; 0, or -1 with errno (0 when the failure was an earlier
// write error without an errno of its own).
int close_stream_checked(FILE *stream);

// fcntl with F_DUPFD_CLOEXEC emulated where the kernel rejects it.
int fcntl_portable(int fd, int request, ...);
// The lowest free descriptor of at least 3 duplicating FD.
int duplicate_fd_above_stdio(int fd);
// opendir whose descriptor is never 0, 1 or 2.
DIR *open_directory_safer(const char *path);

// The real-time clock.
void current_time(struct timespec *out);
struct timespec current_timespec();

// h = c + rotl(h, 9) over the bytes, modulo TABLE_SIZE.
size_t hash_string_rotating(const char *text, size_t table_size);
// Compares after mapping only ASCII A-Z to lower case.
int ascii_casecmp(const char *a, const char *b);

// The locale's character-set name; "ASCII" when unknown.
const char *locale_charset_name();
// nl_langinfo, with the alternative month names answered by the plain ones.
const char *langinfo_mapped(nl_item item);

// Sets owner and permission bits of a directory made just before.  FD is
// used (and always closed) when it is 0 or more, else PATH.  CREATE_FLAG
// -1 means the path may be followed through a final symbolic link.
int set_directory_owner_mode(int fd, const char *path, int create_flag,
                             uid_t owner, gid_t group, mode_t mode,
                             mode_t mode_mask);
