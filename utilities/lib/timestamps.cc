/*
 * Stores file times with nanosecond precision and compares modification times at the step a file
 * system keeps. The setters that can fall back check a copy of the pair, try the nanosecond calls
 * and turn to another route once ENOSYS shows that these are missing; two process-wide flags
 * remember the outcome. The comparison keeps one resolution per device in a table that lives
 * across calls, cuts the source time to it and then compares. Learning a resolution may write a
 * probe time to the destination and put the old one back.
 */
#include "timestamps.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include "alloc.h"
#include "hash.h"
#include "platform.h"

namespace {

// 0 unknown, 1 known to work, -1 unsupported.
int nanosecond_calls;
// Same three states for the no-follow call in set_link_times, which can be missing on its own.
int nofollow_calls;

// Checks and normalises a copy of a time pair: 0 no markers, 1 both alike
// or one now, 2 exactly one omit; -1 with EINVAL for a bad field.
int validate(struct timespec t[2]) {
  for (int i = 0; i < 2; ++i) {
    // Seconds mean nothing beside a marker; zeroing them keeps a caller's leftover value out of
    // the system call.
    if (t[i].tv_nsec == UTIME_NOW || t[i].tv_nsec == UTIME_OMIT)
      t[i].tv_sec = 0;
    else if (t[i].tv_nsec < 0 || t[i].tv_nsec >= 1000000000) {
      errno = EINVAL;
      return -1;
    }
  }
  bool omit0 = t[0].tv_nsec == UTIME_OMIT, omit1 = t[1].tv_nsec == UTIME_OMIT;
  bool now0 = t[0].tv_nsec == UTIME_NOW, now1 = t[1].tv_nsec == UTIME_NOW;
  // Tested before the now markers: {UTIME_OMIT, UTIME_NOW} gives 2, while {UTIME_NOW, 5 s} falls
  // through to 1.
  if (omit0 != omit1)
    return 2;
  if (omit0 || now0 || now1)
    return 1;
  return 0;
}

// Replaces markers with values from ST and the clock.  False when both
// are omitted (nothing to do).
bool fill_markers(struct timespec t[2], const struct stat *st) {
  if (t[0].tv_nsec == UTIME_OMIT && t[1].tv_nsec == UTIME_OMIT)
    return false;
  // One clock reading serves both fields, so two UTIME_NOW markers become the same instant.
  struct timespec now = current_timespec();
  for (int i = 0; i < 2; ++i) {
    if (t[i].tv_nsec == UTIME_OMIT)
      t[i] = i == 0 ? st->st_atim : st->st_mtim;
    else if (t[i].tv_nsec == UTIME_NOW)
      t[i] = now;
  }
  return true;
}

// Microsecond route. T must hold plain values by now, since the markers have no timeval form; null
// T still means the current time. Division drops the rest: 1999 ns becomes 1 microsecond.
int fallback_times(int fd, const char *name, struct timespec *t) {
  struct timeval tv[2];
  struct timeval *tvp = nullptr;
  if (t) {
    for (int i = 0; i < 2; ++i) {
      tv[i].tv_sec = t[i].tv_sec;
      tv[i].tv_usec = t[i].tv_nsec / 1000;
    }
    tvp = tv;
  }
  if (fd >= 0) {
    if (futimesat(fd, nullptr, tvp) == 0)
      return 0;
    if (!name)
      return -1;
    return utimes(name, tvp);
  }
  return futimesat(AT_FDCWD, name, tvp);
}

} // namespace

// Acts on FD unless it is negative, otherwise on NAME, following symbolic links. Markers are
// resolved in the local copy, so the caller's array stays as it was.
int set_file_times(int fd, const char *name, const struct timespec times[2]) {
  struct timespec copy[2];
  struct timespec *t = nullptr;
  int kind = 0;
  if (times) {
    memcpy(copy, times, sizeof copy);
    kind = validate(copy);
    if (kind < 0)
      return -1;
    t = copy;
  }
  if (fd < 0 && !name) {
    errno = EBADF;
    return -1;
  }
  if (nanosecond_calls >= 0) {
    if (kind == 2 && nanosecond_calls > 0) {
      struct stat st;
      if ((fd >= 0 ? fstat(fd, &st) : stat(name, &st)) != 0)
        return -1;
      fill_markers(t, &st);
    }
    int r = fd < 0 ? utimensat(AT_FDCWD, name, t, 0) : futimens(fd, t);
    // A positive result is neither success nor a failure with errno; as ENOSYS it leads to the
    // fallback.
    if (r > 0) {
      r = -1;
      errno = ENOSYS;
    }
    // Another error, such as ENOENT, also proves that the call exists, so it goes to the caller
    // without a fallback.
    if (r == 0 || errno != ENOSYS) {
      nanosecond_calls = 1;
      return r;
    }
    nanosecond_calls = -1;
  }
  if (t) {
    // Real values must replace the markers here. With both omitted the call succeeds without
    // storing anything, once stat has found the file.
    if (kind) {
      struct stat st;
      if ((fd >= 0 ? fstat(fd, &st) : stat(name, &st)) != 0)
        return -1;
      if (!fill_markers(t, &st))
        return 0;
    }
  }
  return fallback_times(fd, name, t);
}

// FD goes first. NAME, relative to DIRFD, is used when FD is negative or the descriptor route ends
// in ENOSYS; FLAGS count only there.
int set_file_times_at(int fd, int dirfd, const char *name,
                      const struct timespec times[2], int flags) {
  int r;
  if (fd >= 0) {
    r = set_file_times(fd, nullptr, times);
    if (r != 0 && errno == ENOSYS && name)
      r = utimensat(dirfd, name, times, flags);
  } else if (!name) {
    errno = EBADF;
    return -1;
  } else {
    r = utimensat(dirfd, name, times, flags);
  }
  if (r == 1) {
    errno = EBADF;
    r = -1;
  }
  return r;
}

int set_link_times(const char *name, const struct timespec times[2]) {
  struct timespec copy[2];
  const struct timespec *t = nullptr;
  if (times) {
    memcpy(copy, times, sizeof copy);
    if (validate(copy) < 0)
      return -1;
    t = copy;
  }
  if (nofollow_calls >= 0) {
    int r = utimensat(AT_FDCWD, name, t, AT_SYMLINK_NOFOLLOW);
    if (r > 0) {
      r = -1;
      errno = ENOSYS;
    }
    if (r == 0 || errno != ENOSYS) {
      nofollow_calls = 1;
      return r;
    }
    nofollow_calls = -1;
  }
  // Without a no-follow call, a name that lstat shows not to be a link can still use
  // set_file_times; a link ends in ENOSYS.
  struct stat st;
  if (lstat(name, &st) != 0)
    return -1;
  if (S_ISLNK(st.st_mode)) {
    errno = ENOSYS;
    return -1;
  }
  return set_file_times(-1, name, times);
}

int set_name_times(const char *name, const struct timespec times[2]) {
  return set_file_times(-1, name, times);
}

int set_times_nofollow_at(int dirfd, const char *name,
                          const struct timespec times[2]) {
  return utimensat(dirfd, name, times, AT_SYMLINK_NOFOLLOW);
}

namespace {

// What is known of one device. An exact value came from pathconf or fpathconf and ends the probing
// for that device.
struct resolution_entry {
  dev_t device;
  int resolution;  // nanoseconds
  bool exact;
};

hash_table *resolutions;
// Entry held ready for the next insertion. The table owns it once inserted; for a device already
// known it is kept and reused.
resolution_entry *spare_entry;

size_t device_hash(const void *e, size_t n) {
  return static_cast<const resolution_entry *>(e)->device % n;
}
bool device_equal(const void *a, const void *b) {
  return static_cast<const resolution_entry *>(a)->device ==
         static_cast<const resolution_entry *>(b)->device;
}

int compare_timespec(struct timespec a, struct timespec b) {
  if (a.tv_sec != b.tv_sec)
    return a.tv_sec < b.tv_sec ? -1 : 1;
  if (a.tv_nsec != b.tv_nsec)
    return a.tv_nsec < b.tv_nsec ? -1 : 1;
  return 0;
}

// Power of ten dividing NS (up to 1e9).
int trailing_decimal_resolution(long ns) {
  // Zero passes each division and gives 1000000000; 123456000 gives 1000. The bound also keeps r *
  // 10 within an int.
  int r = 1;
  while (r < 1000000000 && ns % (r * 10) == 0)
    r *= 10;
  return r;
}

} // namespace

int compare_mtimes(int dirfd, const char *destination,
                   const struct stat *dst, const struct stat *src,
                   int options) {
  struct timespec dst_m = dst->st_mtim, src_m = src->st_mtim;
  if (!(options & COMPARE_TRUNCATE_SOURCE))
    return compare_timespec(dst_m, src_m);
  int c = compare_timespec(dst_m, src_m);
  if (c == 0)
    return 0;
  // More than a second apart: no resolution can make them equal.
  if (dst_m.tv_sec < src_m.tv_sec - 1 ||
      (dst_m.tv_sec == src_m.tv_sec - 1 && dst_m.tv_nsec < src_m.tv_nsec))
    return -1;
  if (dst_m.tv_sec > src_m.tv_sec + 1 ||
      (dst_m.tv_sec == src_m.tv_sec + 1 && dst_m.tv_nsec > src_m.tv_nsec))
    return 1;

  if (!resolutions) {
    resolutions = ht_create(16, nullptr, device_hash, device_equal, free);
    if (!resolutions)
      report_memory_exhausted();
  }
  if (!spare_entry) {
    spare_entry =
        static_cast<resolution_entry *>(alloc_or_die(sizeof *spare_entry));
  }
  spare_entry->device = dst->st_dev;
  resolution_entry *entry =
      static_cast<resolution_entry *>(ht_insert(resolutions, spare_entry));
  if (!entry)
    report_memory_exhausted();
  // Getting the spare entry back means the device is new. It starts at the coarsest step handled,
  // two seconds, and later findings lower it.
  if (entry == spare_entry) {
    spare_entry = nullptr;
    entry->resolution = 2000000000;
    entry->exact = false;
  }

  if (!entry->exact) {
    long asked = -1;
#ifdef _PC_TIMESTAMP_RESOLUTION
    if (dirfd == AT_FDCWD) {
      asked = pathconf(destination, _PC_TIMESTAMP_RESOLUTION);
    } else {
      // O_PATH needs no read permission on the destination.
      int fd = openat(dirfd, destination, O_PATH | O_CLOEXEC);
      if (fd >= 0) {
        asked = fpathconf(fd, _PC_TIMESTAMP_RESOLUTION);
        close(fd);
      }
    }
#endif
    if (asked > 0) {
      entry->resolution = (int)asked;
      entry->exact = true;
    }
  }
  if (!entry->exact) {
    int res = entry->resolution;
    long a = dst->st_atim.tv_nsec, m = dst->st_mtim.tv_nsec,
         ct = dst->st_ctim.tv_nsec;
    // Digits already stored limit the step: 500000000, 120000000 and 0 are all multiples of
    // 10000000, so r ends there. A nonzero last digit settles it at 1.
    if (a % 10 == 0 && m % 10 == 0 && ct % 10 == 0) {
      int r = 1;
      while (r < 1000000000 && a % (r * 10) == 0 && m % (r * 10) == 0 &&
             ct % (r * 10) == 0)
        r *= 10;
      if (r < res)
        res = r;
    } else {
      res = 1;
    }
    // Confirm by storing a time that only a finer clock could keep.
    if (res > 1) {
      // An odd second and a fraction only a finer clock keeps: what comes
      // back shows the resolution.
      struct timespec probe[2] = {dst->st_atim, dst->st_mtim};
      if (res >= 1000000000) {
        probe[1].tv_sec |= 1;
        probe[1].tv_nsec = 111111111;
      } else {
        // A ninth of the step fills the digits below it: 1000000 adds 111111, a microsecond clock
        // keeps 111000 of that, and the step found is 1000.
        probe[1].tv_nsec += res / 9 > 0 ? res / 9 : 1;
      }
      struct stat st;
      if (utimensat(dirfd, destination, probe, AT_SYMLINK_NOFOLLOW) != 0 ||
          fstatat(dirfd, destination, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -2;
      if (compare_timespec(st.st_mtim, dst->st_mtim) != 0) {
        struct timespec restore[2] = {dst->st_atim, dst->st_mtim};
        utimensat(dirfd, destination, restore, AT_SYMLINK_NOFOLLOW);
      }
      long stored = st.st_mtim.tv_nsec;
      if (stored != 0) {
        int found = trailing_decimal_resolution(stored);
        if (found < res)
          res = found;
      } else if (res >= 1000000000) {
        // The probe's second was odd; coming back even, it was rounded to a two-second step.
        res = st.st_mtim.tv_sec % 2 == 0 ? 2000000000 : 1000000000;
      }
    }
    entry->resolution = res;
  }

  int res = entry->resolution;
  if (res > 1) {
    // Two-second steps turn 5 s into 4 s; a step of 1000 turns 123456789 ns into 123456000.
    if (res >= 1000000000) {
      src_m.tv_nsec = 0;
      if (res == 2000000000)
        src_m.tv_sec &= ~(time_t)1;
    } else {
      src_m.tv_nsec -= src_m.tv_nsec % res;
    }
  }
  return compare_timespec(dst_m, src_m);
}
