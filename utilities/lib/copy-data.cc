/*
 * Moves bytes between open descriptors for the copy engine. When no holes are wanted,
 * copy_file_data first offers the job to the kernel through copy_file_range_gated; otherwise, or
 * when the kernel declines before moving a byte, it reads into one buffer and writes from it,
 * passing runs of zeros to make_hole. Data flow through the descriptors' current offsets, so
 * callers position both files beforehand. The debug states, the offload gate and the zero buffer
 * are shared by the whole process without locking.
 */
#include "copy-data.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "alloc.h"
#include "diagnostics.h"
#include "quote.h"
#include "translation.h"

copy_debug_states copy_debug;

namespace {

const char *q0(const char *name) {
  return quote_with_style_n(0, shell_escape_always_quoting_style, name);
}
const char *q1(const char *name) {
  return quote_with_style_n(1, shell_escape_always_quoting_style, name);
}

int offload_gate;  // 0 untested, 1 usable, -1 unusable

// 2 GiB less 1 MiB (2147483648 - 1048576), so a clipped transfer is still a multiple of the common
// block sizes.
constexpr size_t sys_io_limit = 2146435072;

char *zero_buffer;
size_t zero_buffer_size;

// Whether all LENGTH bytes at P are zero: byte by byte until the rest is a
// multiple of 16, then by comparing the block with itself shifted.
bool is_all_zero(const char *p, size_t length) {
  while (length % 16) {
    if (*p)
      return false;
    ++p;
    --length;
  }
  if (length == 0)
    return true;
  static const char zeros[16] = {0};
  if (memcmp(p, zeros, 16) != 0)
    return false;
  // The first 16 bytes are known to be zero, so equality with the block 16 bytes further on
  // carries that to the end. For 48 bytes, bytes 0-31 are compared with 16-47; for 16 bytes
  // nothing is left to compare and the answer is true.
  return memcmp(p, p + 16, length - 16) == 0;
}

} // namespace

const char *copy_debug_word(int state) {
  switch (state) {
  case COPY_DEBUG_NO:
    return "no";
  case COPY_DEBUG_YES:
    return "yes";
  case COPY_DEBUG_AVOIDED:
    return "avoided";
  case COPY_DEBUG_UNSUPPORTED:
    return "unsupported";
  default:
    return "unknown";
  }
}

const char *copy_debug_sparse_word(int state) {
  switch (state) {
  case COPY_DEBUG_NO:
    return "no";
  case COPY_DEBUG_YES:
    return "zeros";
  case COPY_DEBUG_EXTERNAL:
    return "SEEK_HOLE";
  case COPY_DEBUG_EXTERNAL_INTERNAL:
    return "SEEK_HOLE + zeros";
  default:
    return "unknown";
  }
}

ssize_t read_retrying(int fd, void *buffer, size_t length) {
  for (;;) {
    ssize_t n = read(fd, buffer, length);
    if (n < 0 && errno == EINTR)
      continue;
    // An oversized request refused with EINVAL is retried once at the limit; at that length this
    // test fails and a further EINVAL is returned.
    if (n < 0 && errno == EINVAL && length > sys_io_limit) {
      length = sys_io_limit;
      continue;
    }
    return n;
  }
}

ssize_t write_retrying(int fd, const void *buffer, size_t length) {
  for (;;) {
    ssize_t n = write(fd, buffer, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EINVAL && length > sys_io_limit) {
      length = sys_io_limit;
      continue;
    }
    return n;
  }
}

size_t read_fully(int fd, void *buffer, size_t length) {
  size_t done = 0;
  char *p = static_cast<char *>(buffer);
  while (done < length) {
    ssize_t n = read_retrying(fd, p + done, length - done);
    if (n < 0)
      break;
    if (n == 0) {
      // A short count alone does not tell end of file from an error, so errno 0 marks the end of
      // file.
      errno = 0;
      break;
    }
    done += n;
  }
  return done;
}

size_t write_fully(int fd, const void *buffer, size_t length) {
  size_t done = 0;
  const char *p = static_cast<const char *>(buffer);
  while (done < length) {
    ssize_t n = write_retrying(fd, p + done, length - done);
    if (n < 0)
      break;
    if (n == 0) {
      // A write that takes nothing would repeat forever; it becomes an error with an errno the
      // caller can report.
      errno = ENOSPC;
      break;
    }
    done += n;
  }
  return done;
}

void advise_sequential(int fd) {
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Reads the release text by position: "4.19.0" and "5.2.1" are refused, "5.3.0" passes, and
// "5.10.0" passes because its fourth character is not a dot. A text without a dot in second place,
// such as "10.1", passes too.
bool offload_release_usable(const char *r) {
  if (r[0] == '\0' || r[1] != '.')
    return true;
  if (r[0] < '5')
    return false;
  if (r[0] == '5' && r[2] != '\0' && r[2] <= '2' && r[3] == '.')
    return false;
  return true;
}

ssize_t copy_file_range_gated(int in, off_t *in_offset, int out,
                              off_t *out_offset, size_t length,
                              unsigned flags) {
  if (offload_gate == 0) {
    struct utsname u;
    offload_gate = uname(&u) == 0 && !offload_release_usable(u.release) ? -1 : 1;
  }
  if (offload_gate < 0) {
    errno = ENOSYS;
    return -1;
  }
  return copy_file_range(in, in_offset, out, out_offset, length, flags);
}

size_t lcm_within_limit(size_t a, size_t b, size_t limit) {
  if (a == 0)
    return b ? b : 8192;
  if (b != 0) {
    size_t x = a, y = b;
    while (y) {
      size_t t = x % y;
      x = y;
      y = t;
    }
    // For 4096 and 6144 the divisor x is 2048, q is 2 and the result 12288. Dividing the limit
    // first keeps q * b from overflowing.
    size_t q = a / x;
    if (q <= limit / b && q * b <= limit)
      return q * b;
  }
  return a < limit ? a : limit;
}

bool write_zero_bytes(int fd, uint64_t length) {
  static const char small_zeros[1024] = {0};
  if (!zero_buffer) {
    zero_buffer = static_cast<char *>(calloc(131072, 1));
    zero_buffer_size = 131072;
    if (!zero_buffer) {
      // Without memory for 128 KiB the static kilobyte serves, at the price of more writes.
      zero_buffer = const_cast<char *>(small_zeros);
      zero_buffer_size = sizeof small_zeros;
    }
  }
  while (length > 0) {
    size_t n = length < zero_buffer_size ? (size_t)length : zero_buffer_size;
    if (write_fully(fd, zero_buffer, n) != n)
      return false;
    length -= n;
  }
  return true;
}

bool make_hole(int fd, const char *name, bool punch, uint64_t length) {
  // The seek has already passed the hole, so the range to deallocate is the LENGTH bytes before
  // END. Neither step lengthens the file: a hole at the very end needs an ftruncate from the
  // caller.
  off_t end = lseek(fd, (off_t)length, SEEK_CUR);
  if (end < 0) {
    report_error(0, errno, _("cannot lseek %s"), q0(name));
    return false;
  }
  if (punch &&
      fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                end - (off_t)length, (off_t)length) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    report_error(0, errno, _("error deallocating %s"), q0(name));
    return false;
  }
  return true;
}

bool copy_file_data(int src, int dst, char **buffer, size_t buffer_size,
                    size_t hole_size, bool punch, bool allow_offload,
                    const char *source_name, const char *destination_name,
                    uint64_t max_bytes, uint64_t *total_read,
                    bool *last_write_made_hole) {
  *total_read = 0;
  *last_write_made_hole = false;
  if (copy_debug.sparse_detection == COPY_DEBUG_UNKNOWN) {
    copy_debug.sparse_detection = hole_size ? COPY_DEBUG_YES : COPY_DEBUG_NO;
    if (hole_size)
      copy_debug.offload = COPY_DEBUG_AVOIDED;
  } else if (copy_debug.sparse_detection == COPY_DEBUG_EXTERNAL && hole_size) {
    copy_debug.sparse_detection = COPY_DEBUG_EXTERNAL_INTERNAL;
    copy_debug.offload = COPY_DEBUG_AVOIDED;
  }

  if (hole_size == 0 && allow_offload && max_bytes != 0) {
    uint64_t remaining = max_bytes;
    for (;;) {
      size_t piece = remaining < 1073741824 ? (size_t)remaining : 1073741824;
      ssize_t n = copy_file_range_gated(src, nullptr, dst, nullptr, piece, 0);
      if (n > 0) {
        *total_read += n;
        copy_debug.offload = COPY_DEBUG_YES;
        remaining -= n;
        if (remaining == 0)
          return true;
        continue;
      }
      if (n == 0) {
        if (*total_read == 0)
          break;  // nothing came (a special file?): read the plain way
        copy_debug.offload = COPY_DEBUG_YES;
        return true;
      }
      copy_debug.offload = COPY_DEBUG_UNSUPPORTED;
      int e = errno;
      // Once bytes have moved, only EINTR is retried. Before that, the errors listed below send
      // the job to the read loop, which starts from offsets that have not moved.
      if (*total_read > 0) {
        if (e == EINTR) {
          copy_debug.offload = COPY_DEBUG_YES;
          continue;
        }
        report_error(0, e, _("error copying %s to %s"), q0(source_name),
                     q1(destination_name));
        return false;
      }
      if (e == EPERM || e == ENOENT || e == EBADF || e == EACCES ||
          e == EXDEV || e == EINVAL || e == ENOTTY || e == ETXTBSY ||
          e == ENOSYS || e == EOPNOTSUPP)
        break;
      if (e == EINTR)
        continue;
      report_error(0, e, _("error copying %s to %s"), q0(source_name),
                   q1(destination_name));
      return false;
    }
  }

  // Stays in the caller's pointer, so the next extent of the same file reuses it; the caller frees
  // it.
  if (!*buffer)
    *buffer = static_cast<char *>(
        aligned_alloc_or_die(getpagesize(), buffer_size));
  uint64_t pending_hole = 0;
  bool made_hole = false;
  while (max_bytes > 0) {
    size_t want = max_bytes < buffer_size ? (size_t)max_bytes : buffer_size;
    ssize_t n = read_retrying(src, *buffer, want);
    if (n < 0) {
      report_error(0, errno, _("error reading %s"), q0(source_name));
      return false;
    }
    if (n == 0)
      break;
    max_bytes -= n;
    *total_read += n;
    size_t chunk = hole_size ? hole_size : (size_t)n;
    const char *data_start = *buffer;
    size_t data_length = 0;
    // With 4096-byte holes, 12288 bytes of data, zeros, data become a 4096-byte write, a pending
    // hole of 4096, a seek over it and a second write. Adjacent chunks of one kind are merged.
    for (size_t at = 0; at < (size_t)n; at += chunk) {
      size_t len = (size_t)n - at < chunk ? (size_t)n - at : chunk;
      const char *p = *buffer + at;
      bool hole = hole_size && is_all_zero(p, len);
      if (hole) {
        if (data_length) {
          if (write_fully(dst, data_start, data_length) != data_length) {
            report_error(0, errno, _("error writing %s"),
                         q0(destination_name));
            return false;
          }
          data_length = 0;
        }
        if (pending_hole > UINT64_MAX - len ||
            pending_hole + len > (uint64_t)INT64_MAX) {
          report_error(0, 0, _("overflow reading %s"), q0(source_name));
          return false;
        }
        pending_hole += len;
      } else {
        if (pending_hole) {
          if (!make_hole(dst, destination_name, punch, pending_hole))
            return false;
          pending_hole = 0;
        }
        if (data_length == 0)
          data_start = p;
        data_length += len;
      }
      made_hole = hole;
    }
    // The data run points into the buffer, which the next read overwrites, so it is written now. A
    // pending hole is only a count and may grow across reads.
    if (data_length &&
        write_fully(dst, data_start, data_length) != data_length) {
      report_error(0, errno, _("error writing %s"), q0(destination_name));
      return false;
    }
  }
  *last_write_made_hole = made_hole;
  if (pending_hole)
    return make_hole(dst, destination_name, punch, pending_hole);
  return true;
}
