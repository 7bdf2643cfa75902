/*
 * Wraps the checked allocators so that callers get memory or the program ends in
 * report_memory_exhausted. The plain, array and zeroing calls differ mainly in how they treat a
 * zero size and which null results they accept. The growing calls compute a larger size,
 * reallocate through those wrappers and only then store the new size through the caller's pointer.
 * The copying and string calls measure first, allocate once and hand the new block to the caller,
 * who frees it. Joining and formatting can also return null, for errors other than exhaustion.
 */
#include "alloc.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "diagnostics.h"
#include "format.h"
#include "platform.h"
#include "translation.h"

namespace {

// The largest signed 32-bit value, used as the ceiling for block sizes and string lengths.
constexpr size_t signed_max = 2147483647;

void *check_nonnull(void *p) {
  if (!p)
    report_memory_exhausted();
  return p;
}

}  // namespace

// The abort() keeps the noreturn promise even if report_error comes back.
void report_memory_exhausted() {
  report_error(exit_failure_status, 0, "%s", _("memory exhausted"));
  abort();
}

void *alloc_or_die(size_t size) { return check_nonnull(malloc_checked_size(size)); }
void *alloc_bytes_or_die(size_t size) { return check_nonnull(malloc_checked_size(size)); }
char *alloc_chars_or_die(size_t size) { return (char *)alloc_or_die(size); }

// Null is accepted only for a non-null block with size 0, where it means the block was released
// rather than that memory ran out. Callers that need a usable pointer in that case use
// realloc_nonzero_or_die, which asks for 1 byte instead.
void *realloc_or_die(void *block, size_t size) {
  void *p = realloc_checked_size(block, size);
  if (!p && !(block && size == 0))
    report_memory_exhausted();
  return p;
}

void *realloc_nonzero_or_die(void *block, size_t size) {
  return realloc_or_die(block, size ? size : 1);
}

void *array_alloc_or_die(size_t count, size_t size) {
  return check_nonnull(reallocarray_checked(nullptr, count, size));
}

void *array_alloc_nonzero_or_die(size_t count, size_t size) {
  return array_alloc_or_die(count ? count : 1, size ? size : 1);
}

void *array_realloc_or_die(void *block, size_t count, size_t size) {
  void *p = reallocarray_checked(block, count, size);
  if (!p && !(block && (count == 0 || size == 0)))
    report_memory_exhausted();
  return p;
}

void *array_realloc_nonzero_or_die(void *block, size_t count, size_t size) {
  return array_realloc_or_die(block, count ? count : 1, size ? size : 1);
}

void *zalloc_or_die(size_t count, size_t size) {
  return check_nonnull(calloc_checked_size(count, size));
}
void *zalloc_bytes_or_die(size_t size) { return zalloc_or_die(size, 1); }
void *zalloc_items_or_die(size_t count, size_t size) { return zalloc_or_die(count, size); }
void *zalloc_chars_or_die(size_t size) { return zalloc_or_die(size, 1); }

// A null block takes *size as the wanted first size; a non-null one must come with its current
// size. From 64 the next sizes are 64 + 32 + 1 = 97, then 97 + 48 + 1 = 146. The added 1 makes
// even a size of 0 or 1 grow.
void *grow_bytes_or_die(void *block, size_t *size) {
  size_t n = *size;
  if (!block) {
    if (n == 0)
      n = 64;
  } else {
    size_t grown = n + n / 2 + 1;
    // A result not above n means the sum wrapped around.
    if (grown <= n || grown > signed_max)
      report_memory_exhausted();
    n = grown;
  }
  void *p = realloc_nonzero_or_die(block, n);
  *size = n;
  return p;
}

void *grow_items_or_die(void *block, size_t *count, size_t item_size) {
  size_t n = *count;
  if (!block) {
    // The first block holds about 64 bytes, but at least one item: 24-byte items give 2, 100-byte
    // items give 0 + 1 = 1. item_size must not be 0 here.
    if (n == 0)
      n = 64 / item_size + (64 < item_size);
  } else {
    size_t grown = n + n / 2 + 1;
    if (grown <= n)
      report_memory_exhausted();
    n = grown;
  }
  void *p = array_realloc_nonzero_or_die(block, n, item_size);
  *count = n;
  return p;
}

// item_size must be positive, and *count is read only when block is non-null. With 10 items of 4
// bytes, half more is 15, which is 60 bytes, so the 64-byte minimum makes it 16. If min_growth is
// 20, the gain of 6 is too small and the count becomes 30.
void *grow_array_or_die(void *block, ptrdiff_t *count, ptrdiff_t min_growth,
                        ptrdiff_t max_count, ptrdiff_t item_size) {
  const ptrdiff_t limit = (ptrdiff_t)signed_max;
  ptrdiff_t old = block ? *count : 0;
  ptrdiff_t n;
  // Compares by subtraction, because old + old / 2 itself could overflow.
  if (old > limit - old / 2)
    n = limit;
  else
    n = old + old / 2;
  bool limited = false;
  if (max_count >= 0 && max_count < n) {
    n = max_count;
    limited = true;
  }
  if (item_size > 0 && n > limit / item_size) {
    n = limit / item_size;
    limited = true;
  }
  if (n * item_size < 64)
    n = 64 / item_size;
  // The required growth outranks the caps applied above, so when it does not fit under them the
  // program ends instead of returning a block that is too small.
  if (n - old < min_growth) {
    if (old > limit - min_growth)
      report_memory_exhausted();
    n = old + min_growth;
    if ((max_count >= 0 && n > max_count) || n > limit / item_size)
      report_memory_exhausted();
  }
  size_t bytes = (size_t)n * (size_t)item_size;
  if (limited)
    bytes -= bytes % (size_t)item_size;
  void *p = realloc_or_die(block, bytes);
  *count = n;
  return p;
}

void *memdup_or_die(const void *bytes, size_t length) {
  void *p = alloc_or_die(length);
  // With length 0, bytes may be null, which memcpy does not allow.
  if (length)
    memcpy(p, bytes, length);
  return p;
}

void *memdup_bytes_or_die(const void *bytes, size_t length) {
  return memdup_or_die(bytes, length);
}

char *memdup_terminated_or_die(const char *bytes, size_t length) {
  // Here length + 1 would wrap to 0 and the terminator would land outside the block.
  if (length == SIZE_MAX)
    report_memory_exhausted();
  char *p = (char *)alloc_or_die(length + 1);
  if (length)
    memcpy(p, bytes, length);
  p[length] = '\0';
  return p;
}

char *strdup_or_die(const char *text) {
  return (char *)memdup_or_die(text, strlen(text) + 1);
}

// Walks the arguments twice, once to measure and once to copy. Each walk uses its own va_copy, so
// the caller's list stays unread. A count of 0 gives an empty string.
char *concat_strings_or_die(size_t count, va_list strings) {
  size_t total = 0;
  va_list ap;
  va_copy(ap, strings);
  for (size_t i = 0; i < count; ++i) {
    size_t n = strlen(va_arg(ap, const char *));
    total += n;
    // total < n catches a sum that wrapped around size_t.
    if (total > signed_max || total < n) {
      va_end(ap);
      errno = EOVERFLOW;
      return nullptr;
    }
  }
  va_end(ap);
  char *result = (char *)alloc_or_die(total + 1);
  char *p = result;
  va_copy(ap, strings);
  for (size_t i = 0; i < count; ++i) {
    const char *s = va_arg(ap, const char *);
    size_t n = strlen(s);
    memcpy(p, s, n);
    p += n;
  }
  va_end(ap);
  *p = '\0';
  return result;
}

char *format_string_or_die(const char *format, va_list args) {
  // A format of "%s" directives only is a plain concatenation.
  size_t count = 0;
  // Steps over the format two characters at a time. "%s%s" reaches the terminator with count 2 and
  // is joined directly; "%s-%s" stops at the "-" and goes through format_alloc.
  const char *f = format;
  for (; *f; f += 2, ++count)
    if (f[0] != '%' || f[1] != 's')
      break;
  if (!*f)
    return concat_strings_or_die(count, args);

  char *result;
  va_list ap;
  va_copy(ap, args);
  int n = format_alloc(&result, format, ap);
  va_end(ap);
  if (n < 0) {
    if (errno == ENOMEM)
      report_memory_exhausted();
    return nullptr;
  }
  return result;
}

void *aligned_alloc_or_die(size_t alignment, size_t size) {
  // posix_memalign wants at least the pointer size (4 bytes on the target).
  if (alignment < sizeof(void *))
    alignment = sizeof(void *);
  void *p;
  // A size of 0 is raised to 1 so that success gives a real block. posix_memalign returns its
  // error code instead of setting errno, so the code is copied there.
  int err = posix_memalign(&p, alignment, size ? size : 1);
  if (err) {
    errno = err;
    report_memory_exhausted();
  }
  errno = 0;
  return p;
}

// For clean-up on error paths, where free() might otherwise overwrite the errno the caller is
// about to read.
void free_preserving_errno(void *block) {
  int saved = errno;
  free(block);
  errno = saved;
}
