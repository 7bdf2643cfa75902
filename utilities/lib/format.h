// The formatted-output engine.  All text the utilities format goes through
// here: the format is parsed by the engine itself, "%b" is formatted by it,
// and every other directive is handed one at a time to snprintf.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

enum format_arg_type {
  FAT_NONE = 0,
  FAT_SCHAR, FAT_UCHAR, FAT_SHORT, FAT_USHORT, FAT_INT, FAT_UINT,
  FAT_LONG, FAT_ULONG, FAT_LONGLONG, FAT_ULONGLONG,
  FAT_INT8, FAT_UINT8, FAT_INT16, FAT_UINT16, FAT_INT32, FAT_UINT32,
  FAT_INT64, FAT_UINT64,
  FAT_FAST8, FAT_UFAST8, FAT_FAST16, FAT_UFAST16, FAT_FAST32, FAT_UFAST32,
  FAT_FAST64, FAT_UFAST64,
  FAT_DOUBLE, FAT_LONGDOUBLE,
  FAT_CHAR, FAT_WCHAR,
  FAT_STRING, FAT_WSTRING,
  FAT_POINTER,
  FAT_COUNT_SCHAR_PTR, FAT_COUNT_SHORT_PTR, FAT_COUNT_INT_PTR,
  FAT_COUNT_LONG_PTR, FAT_COUNT_LONGLONG_PTR,
  FAT_COUNT_INT8_PTR, FAT_COUNT_INT16_PTR, FAT_COUNT_INT32_PTR,
  FAT_COUNT_INT64_PTR,
  FAT_COUNT_FAST8_PTR, FAT_COUNT_FAST16_PTR, FAT_COUNT_FAST32_PTR,
  FAT_COUNT_FAST64_PTR,
  FAT_LAST = FAT_COUNT_FAST64_PTR
};
static_assert(FAT_LAST == 46, "argument kinds are numbered 0 to 46");

// Directive flags.
enum {
  FLAG_GROUP = 1, FLAG_LEFT = 2, FLAG_SHOWSIGN = 4, FLAG_SPACE = 8,
  FLAG_ALT = 16, FLAG_ZERO = 32
};

constexpr size_t format_no_arg = (size_t)-1;

struct format_directive {
  const char *start;            // the '%'
  const char *end;              // one past the conversion character
  int flags;
  const char *width_start, *width_end;
  size_t width_arg;             // format_no_arg unless "*"
  const char *precision_start, *precision_end;  // includes the '.'
  size_t precision_arg;         // format_no_arg unless ".*"
  char conversion;              // 'C' stored as 'c', 'S' as 's'
  size_t arg;                   // format_no_arg for "%%"
};

struct format_directive_list {
  size_t count;
  format_directive *dir;
  size_t max_width_length;
  size_t max_precision_length;
  format_directive direct_alloc_dir[7];
};

struct format_argument {
  format_arg_type type;
  union {
    long long a_longlong;
    unsigned long long a_ulonglong;
    long a_long;
    unsigned long a_ulong;
    int a_int;
    unsigned int a_uint;
    double a_double;
    long double a_longdouble;
    int a_char;
    unsigned int a_wchar;  // wint_t
    const char *a_string;
    const wchar_t *a_wstring;
    void *a_pointer;
  } a;
};

struct format_argument_list {
  size_t count;
  format_argument *arg;
  format_argument direct_alloc_arg[7];
};

// Fills DIRECTIVES and the argument kinds in ARGS; 0, or -1 with errno
// EINVAL (bad format) or ENOMEM.  On failure nothing is left allocated.
int parse_format_directives(const char *format, format_directive_list *directives,
                            format_argument_list *args);
// Reads the arguments by kind; 0, or -1 when a kind is unknown or none.
int fetch_format_arguments(va_list args, format_argument_list *list);

// Formats into RESULT_BUFFER when the text and its terminator fit in
// *LENGTHP bytes, else into new memory the caller frees.  *LENGTHP receives
// the text length.  Null with errno on failure.
char *format_engine(char *result_buffer, size_t *lengthp, const char *format,
                    va_list args);

// Formats into new memory stored in *RESULT; returns the length or -1.
int format_alloc(char **result, const char *format, va_list args);

// Formats and writes to STREAM in one block write; the length or -1.
int format_to_stream(FILE *stream, const char *format, va_list args);
// Variadic convenience form of format_to_stream.
int stream_printf(FILE *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
