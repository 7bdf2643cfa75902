#include "support/must-alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

extern char **environ;

static const char *alloc_program_name = "";
static char *initial_break = nullptr;
static char errno_text_buffer[sizeof "undocumented error #" + 3 * sizeof(int) + 2];

void must_alloc_set_program_name(const char *name) {
  alloc_program_name = name ? name : "";
  if (!initial_break)
    initial_break = static_cast<char *>(sbrk(0));
}

void exit_with_hook(int status) { exit(status); }

void report_out_of_memory(size_t size) {
  char *now = static_cast<char *>(sbrk(0));
  unsigned long allocated;
  if (initial_break)
    allocated = static_cast<unsigned long>(now - initial_break);
  else
    allocated = static_cast<unsigned long>(
        now - reinterpret_cast<char *>(&environ));
  fprintf(stderr,
          "\n%s%sout of memory allocating %lu bytes after a total of %lu "
          "bytes\n",
          alloc_program_name, *alloc_program_name ? ": " : "",
          static_cast<unsigned long>(size), allocated);
  exit_with_hook(1);
}

void *must_malloc(size_t size) {
  if (size == 0)
    size = 1;
  void *p = malloc(size);
  if (!p)
    report_out_of_memory(size);
  return p;
}

void *must_calloc(size_t count, size_t size) {
  if (count == 0 || size == 0)
    count = size = 1;
  void *p = calloc(count, size);
  if (!p)
    report_out_of_memory(count * size);
  return p;
}

void *must_realloc(void *block, size_t size) {
  if (size == 0)
    size = 1;
  void *p = block ? realloc(block, size) : malloc(size);
  if (!p)
    report_out_of_memory(size);
  return p;
}

static const size_t huge_page_size = (size_t)2 << 20;

void *must_malloc_large(size_t size) {
  if (size < huge_page_size)
    return must_malloc(size);
  void *p = nullptr;
  if (posix_memalign(&p, huge_page_size, size) != 0)
    report_out_of_memory(size);
#ifdef MADV_HUGEPAGE
  // Only advice: where the kernel has no huge pages the block stays as it
  // is.  The block starts on a page; its last page may be shared with
  // nothing but the allocator's own bookkeeping, which the advice leaves
  // alone.
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  madvise(p, (size + page - 1) & ~(page - 1), MADV_HUGEPAGE);
#endif
  return p;
}

void *must_realloc_large(void *block, size_t old_size, size_t new_size) {
  if (new_size < huge_page_size)
    return must_realloc(block, new_size);
  // realloc would keep neither the alignment nor the advice.
  void *p = must_malloc_large(new_size);
  if (block) {
    memcpy(p, block, old_size < new_size ? old_size : new_size);
    free(block);
  }
  return p;
}

void *must_memdup(const void *source, size_t copy_length, size_t alloc_size) {
  void *p = must_calloc(1, alloc_size);
  if (copy_length)
    memcpy(p, source, copy_length);
  return p;
}

char *must_strdup(const char *text) {
  size_t len = strlen(text) + 1;
  return static_cast<char *>(memcpy(must_malloc(len), text, len));
}

char *must_strndup(const char *text, size_t n) {
  size_t len = strnlen(text, n);
  char *p = static_cast<char *>(must_malloc(len + 1));
  memcpy(p, text, len);
  p[len] = '\0';
  return p;
}

size_t format_length_estimate(const char *format, va_list args) {
  va_list ap;
  va_copy(ap, args);
  size_t total = strlen(format) + 1;
  for (const char *p = format; *p; ++p) {
    if (*p != '%')
      continue;
    ++p;
    while (*p && strchr("-+ #0", *p))
      ++p;
    if (*p == '*') {
      ++p;
      int w = va_arg(ap, int);
      total += static_cast<size_t>(w < 0 ? -static_cast<long>(w) : w);
    } else {
      total += strtoul(p, const_cast<char **>(&p), 10);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        int w = va_arg(ap, int);
        total += static_cast<size_t>(w < 0 ? -static_cast<long>(w) : w);
      } else {
        total += strtoul(p, const_cast<char **>(&p), 10);
      }
    }
    // Count the length modifiers so that a long argument is consumed whole
    // on hosts where it is wider than an int.
    int longs = 0;
    while (*p == 'h' || *p == 'l' || *p == 'L') {
      if (*p == 'l')
        ++longs;
      ++p;
    }
    total += 30;
    switch (*p) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c':
      if (longs >= 2)
        (void)va_arg(ap, long long);
      else if (longs == 1)
        (void)va_arg(ap, long);
      else
        (void)va_arg(ap, int);
      break;
    case 'p':
      (void)va_arg(ap, void *);
      break;
    case 'n':
      (void)va_arg(ap, int *);
      break;
    case 'e': case 'f': case 'g': case 'E': case 'G':
      (void)va_arg(ap, double);
      total += 307;
      break;
    case 's': {
      const char *s = va_arg(ap, const char *);
      total += s ? strlen(s) : 6;
      break;
    }
    case '\0':
      --p;
      break;
    default:
      break;
    }
  }
  va_end(ap);
  return total;
}

char *must_vasprintf(const char *format, va_list args) {
  // Measure exactly rather than trusting the estimate: every caller only
  // needs the whole text in a fresh block.
  va_list ap;
  va_copy(ap, args);
  int len = vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  if (len < 0)
    len = 0;
  char *buf = static_cast<char *>(must_malloc(static_cast<size_t>(len) + 1));
  va_copy(ap, args);
  vsnprintf(buf, static_cast<size_t>(len) + 1, format, ap);
  va_end(ap);
  return buf;
}

char *must_asprintf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char *r = must_vasprintf(format, ap);
  va_end(ap);
  return r;
}

const char *describe_errno(int errnum) {
  // strerror of the host's C library and of musl answers every number;
  // treat their fallback ("Unknown error ...") as no description.
  const char *text = strerror(errnum);
  if (text && strncmp(text, "Unknown error", 13) != 0 &&
      strcmp(text, "No error information") != 0)
    return text;
  snprintf(errno_text_buffer, sizeof errno_text_buffer,
           "undocumented error #%d", errnum);
  return errno_text_buffer;
}
