// String concatenation.
#include "support/concat.h"

#include "support/must-alloc.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Two helpers walk a null-terminated argument list, one summing lengths and one copying, and the
// public functions wrap them with va_start and va_end. The allocating versions make both passes,
// measuring first so that the block fits exactly.
char *concat_static_buffer = nullptr;

namespace {

// A null first string ends the list at once and gives 0, without reading any further argument.
size_t list_length(const char *first, va_list args) {
  size_t total = 0;
  for (const char *s = first; s; s = va_arg(args, const char *))
    total += strlen(s);
  return total;
}

char *list_copy(char *dst, const char *first, va_list args) {
  char *end = dst;
  for (const char *s = first; s; s = va_arg(args, const char *)) {
    size_t n = strlen(s);
    memcpy(end, s, n);
    end += n;
  }
  *end = '\0';
  return dst;
}

char *list_concat(const char *first, va_list args) {
  va_list again;
  // Measuring uses up args, so the copying pass needs its own va_list, taken before the first pass
  // starts.
  va_copy(again, args);
  char *result = static_cast<char *>(must_malloc(list_length(first, args) + 1));
  list_copy(result, first, again);
  va_end(again);
  return result;
}

}  // namespace

size_t concat_length(const char *first, ...) {
  va_list args;
  va_start(args, first);
  size_t n = list_length(first, args);
  va_end(args);
  return n;
}

char *concat_copy(char *dst, const char *first, ...) {
  va_list args;
  va_start(args, first);
  list_copy(dst, first, args);
  va_end(args);
  return dst;
}

char *concat_copy_static(const char *first, ...) {
  va_list args;
  va_start(args, first);
  // concat_static_buffer must already point to a block with room for the strings and the NUL;
  // nothing here checks it.
  list_copy(concat_static_buffer, first, args);
  va_end(args);
  return concat_static_buffer;
}

char *concat_strings(const char *first, ...) {
  va_list args;
  va_start(args, first);
  char *result = list_concat(first, args);
  va_end(args);
  return result;
}

char *concat_strings_replace(char *old, const char *first, ...) {
  va_list args;
  va_start(args, first);
  char *result = list_concat(first, args);
  va_end(args);
  // The old string is released only now because the list may have pointed into it.
  free(old);
  return result;
}
