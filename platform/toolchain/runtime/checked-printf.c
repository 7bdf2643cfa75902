/* The checked printing entry points that Debian's runtime archives for the
   target (the unwinder, the coverage runtime) were compiled to call.  musl
   has no such entry points; these forward to the plain functions, checking
   what the checked forms promise: the buffer length given for snprintf is
   no larger than the object's size.  Linked only into those archives. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

int __fprintf_chk(FILE *stream, int flag, const char *format, ...) {
  (void)flag;
  va_list ap;
  va_start(ap, format);
  int n = vfprintf(stream, format, ap);
  va_end(ap);
  return n;
}

int __vfprintf_chk(FILE *stream, int flag, const char *format, va_list ap) {
  (void)flag;
  return vfprintf(stream, format, ap);
}

int __snprintf_chk(char *buffer, size_t length, int flag, size_t object_size,
                   const char *format, ...) {
  (void)flag;
  if (length > object_size)
    abort();
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(buffer, length, format, ap);
  va_end(ap);
  return n;
}

int __vsnprintf_chk(char *buffer, size_t length, int flag, size_t object_size,
                    const char *format, va_list ap) {
  (void)flag;
  if (length > object_size)
    abort();
  return vsnprintf(buffer, length, format, ap);
}
