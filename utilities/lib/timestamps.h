// Setting access and modification times with nanosecond precision, and
// comparing modification times at the resolution a file system stores.
#pragma once

#include <sys/stat.h>
#include <time.h>

// TIMES[0] access, TIMES[1] modification; a nanosecond field may be
// UTIME_NOW or UTIME_OMIT.  Null TIMES means now.  0, or -1 with errno.
int set_file_times(int fd, const char *name, const struct timespec times[2]);
int set_file_times_at(int fd, int dirfd, const char *name,
                      const struct timespec times[2], int flags);
// Without following a final symbolic link.
int set_link_times(const char *name, const struct timespec times[2]);
int set_name_times(const char *name, const struct timespec times[2]);
int set_times_nofollow_at(int dirfd, const char *name,
                          const struct timespec times[2]);

enum { COMPARE_TRUNCATE_SOURCE = 1 };
// -1 destination older, 0 equal, 1 newer, -2 error.  With
// COMPARE_TRUNCATE_SOURCE the source time is first cut to the
// resolution of the destination's file system.
int compare_mtimes(int dirfd, const char *destination,
                   const struct stat *destination_stat,
                   const struct stat *source_stat, int options);
