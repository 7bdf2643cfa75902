/*
 * Formats printf-style text into a growing buffer, adding positional arguments, "%b" and
 * exact-width size modifiers on top of snprintf. Work runs in three passes: the format is parsed
 * into directives and a table of argument types, the arguments are fetched in index order, and the
 * output is built directive by directive. The fetch has to wait for the whole parse, because a
 * va_list can only be read in order while "%2$s %1$d" names its arguments out of order. Most
 * conversions are rebuilt without positions and given to snprintf; "%%", "%n" and "%b" are handled
 * here. format_engine joins the passes, and the allocating and stream functions wrap it.
 */
#include "format.h"

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "platform.h"

namespace {

// Largest length that the int results of snprintf and of the functions here can express.
constexpr size_t signed_max = 2147483647;

// Reads a position "digits$" at P; on success stores the zero-based index
// and returns the character after "$".  Returns P when there is none, null
// when the position is invalid.
const char *parse_position(const char *p, size_t *index, bool *have) {
  *have = false;
  // Without a "$" the digits are left unread, so the "12" of "%12d" is parsed again as a width,
  // whereas "%2$d" yields index 1.
  if (*p < '0' || *p > '9')
    return p;
  const char *q = p;
  size_t n = 0;
  bool overflow = false;
  while (*q >= '0' && *q <= '9') {
    size_t digit = (size_t)(*q - '0');
    // Tests whether n * 10 + digit would exceed the limit before computing it. The overflow is
    // only remembered, since it matters just when a "$" follows.
    if (n > (signed_max - digit) / 10)
      overflow = true;
    else
      n = n * 10 + digit;
    ++q;
  }
  if (*q != '$')
    return p;
  if (overflow || n == 0)
    return nullptr;
  *index = n - 1;
  *have = true;
  return q + 1;
}

// Records that argument INDEX has TYPE; false on conflict or exhaustion.
int register_argument(format_argument_list *args, size_t index,
                      format_arg_type type) {
  if (index >= args->count) {
    // Grow the storage when the inline room is exceeded; allocated storage
    // is known to hold at least COUNT entries.
    size_t needed = index + 1;
    // The count may be smaller than the room really allocated after doubling. That errs on the
    // side of reallocating too early, never of writing past the end.
    size_t capacity = args->arg == args->direct_alloc_arg
                          ? 7
                          : args->count;  // allocated exactly to count below
    if (needed > capacity) {
      // For example index 7 needs 8 entries, more than the 7 inline ones, so 14 are allocated.
      size_t new_capacity = 2 * capacity;
      if (new_capacity < needed)
        new_capacity = needed;
      format_argument *grown;
      if (args->arg == args->direct_alloc_arg) {
        grown = (format_argument *)reallocarray_checked(
            nullptr, new_capacity, sizeof(format_argument));
        if (!grown)
          return -1;
        // The inline array is part of the list and cannot be passed to realloc, so the first
        // growth copies out of it.
        memcpy(grown, args->arg, args->count * sizeof(format_argument));
      } else {
        grown = (format_argument *)reallocarray_checked(
            args->arg, new_capacity, sizeof(format_argument));
        if (!grown)
          return -1;
      }
      args->arg = grown;
    }
    // Indexes skipped over stay FAT_NONE until some directive names them. One still unset after
    // parsing makes the fetch fail: "%2$d" alone leaves index 0 without a type.
    for (size_t i = args->count; i < needed; ++i)
      args->arg[i].type = FAT_NONE;
    args->count = needed;
  }
  format_argument *arg = &args->arg[index];
  if (arg->type == FAT_NONE)
    arg->type = type;
  else if (arg->type != type) {
    // One argument may be used by several directives, but only with the same type, because it is
    // fetched once.
    errno = EINVAL;
    return -1;
  }
  return 0;
}

// The inline arrays live inside the lists, so only storage that replaced them is freed.
void free_lists(format_directive_list *d, format_argument_list *a) {
  if (d->dir != d->direct_alloc_dir)
    free(d->dir);
  if (a->arg != a->direct_alloc_arg)
    free(a->arg);
}

// Length modifiers reduced to what matters for choosing a type; the W kinds are exact widths and
// the WF kinds the fast types.
enum size_kind {
  SZ_NONE, SZ_HH, SZ_H, SZ_L, SZ_LL, SZ_W8, SZ_W16, SZ_W32, SZ_W64,
  SZ_WF8, SZ_WF16, SZ_WF32, SZ_WF64
};

// SZ_NONE falls to the default, which is plain int or unsigned int.
format_arg_type integer_type(size_kind size, bool is_signed) {
  switch (size) {
  case SZ_HH: return is_signed ? FAT_SCHAR : FAT_UCHAR;
  case SZ_H: return is_signed ? FAT_SHORT : FAT_USHORT;
  case SZ_L: return is_signed ? FAT_LONG : FAT_ULONG;
  case SZ_LL: return is_signed ? FAT_LONGLONG : FAT_ULONGLONG;
  case SZ_W8: return is_signed ? FAT_INT8 : FAT_UINT8;
  case SZ_W16: return is_signed ? FAT_INT16 : FAT_UINT16;
  case SZ_W32: return is_signed ? FAT_INT32 : FAT_UINT32;
  case SZ_W64: return is_signed ? FAT_INT64 : FAT_UINT64;
  case SZ_WF8: return is_signed ? FAT_FAST8 : FAT_UFAST8;
  case SZ_WF16: return is_signed ? FAT_FAST16 : FAT_UFAST16;
  case SZ_WF32: return is_signed ? FAT_FAST32 : FAT_UFAST32;
  case SZ_WF64: return is_signed ? FAT_FAST64 : FAT_UFAST64;
  default: return is_signed ? FAT_INT : FAT_UINT;
  }
}

format_arg_type count_type(size_kind size) {
  switch (size) {
  case SZ_HH: return FAT_COUNT_SCHAR_PTR;
  case SZ_H: return FAT_COUNT_SHORT_PTR;
  case SZ_L: return FAT_COUNT_LONG_PTR;
  case SZ_LL: return FAT_COUNT_LONGLONG_PTR;
  case SZ_W8: return FAT_COUNT_INT8_PTR;
  case SZ_W16: return FAT_COUNT_INT16_PTR;
  case SZ_W32: return FAT_COUNT_INT32_PTR;
  case SZ_W64: return FAT_COUNT_INT64_PTR;
  case SZ_WF8: return FAT_COUNT_FAST8_PTR;
  case SZ_WF16: return FAT_COUNT_FAST16_PTR;
  case SZ_WF32: return FAT_COUNT_FAST32_PTR;
  case SZ_WF64: return FAT_COUNT_FAST64_PTR;
  default: return FAT_COUNT_INT_PTR;
  }
}

// The two failures are kept apart because an invalid position still needs EINVAL set by the
// caller, while a failed registration goes straight to clean-up.
enum { STAR_OK, STAR_INVALID, STAR_FAILED };

// A width or precision taken from an argument: "*" at *P, optionally with a
// position "N$".  Stores the argument's index (the next one when no position
// is given), registers it as an int and moves *P past the directive part.
int parse_star_argument(const char **p, size_t *next_index,
                        format_argument_list *a, size_t *arg_index) {
  size_t index;
  bool have;
  const char *q = parse_position(*p + 1, &index, &have);
  if (!q)
    return STAR_INVALID;
  *p = q;
  // Taking the next index here puts star arguments before the value they belong to: "%*.*f" uses 0
  // for the width, 1 for the precision and 2 for the number.
  if (!have)
    index = (*next_index)++;
  *arg_index = index;
  return register_argument(a, index, FAT_INT) < 0 ? STAR_FAILED : STAR_OK;
}

}  // namespace

// Literal text is not recorded; it is whatever lies between the end of one directive and the start
// of the next. The directives keep pointers into FORMAT, which must therefore outlive the lists.
// On success the lists may own heap storage that free_lists has to release.
int parse_format_directives(const char *format, format_directive_list *d,
                            format_argument_list *a) {
  d->count = 0;
  d->dir = d->direct_alloc_dir;
  d->max_width_length = 0;
  d->max_precision_length = 0;
  a->count = 0;
  a->arg = a->direct_alloc_arg;
  size_t capacity = 7;
  size_t next_index = 0;

  for (const char *p = format; *p;) {
    if (*p != '%') {
      ++p;
      continue;
    }
    format_directive dir;
    dir.start = p++;
    dir.flags = 0;
    dir.width_arg = format_no_arg;
    dir.precision_arg = format_no_arg;
    dir.arg = format_no_arg;
    // Used only when a position follows the percent sign. Otherwise the index is assigned after
    // the stars have taken theirs.
    size_t value_index = 0;
    bool have_value_index = false;

    const char *q = parse_position(p, &value_index, &have_value_index);
    if (!q)
      goto invalid;
    p = q;

    // Flags may come in any order and repeat, since each only sets a bit. A leading zero is
    // consumed here, so "%05d" has the zero flag and the width "5".
    for (;; ++p) {
      int bit = 0;
      switch (*p) {
      case '\'': bit = FLAG_GROUP; break;
      case '-': bit = FLAG_LEFT; break;
      case '+': bit = FLAG_SHOWSIGN; break;
      case ' ': bit = FLAG_SPACE; break;
      case '#': bit = FLAG_ALT; break;
      case '0': bit = FLAG_ZERO; break;
      }
      if (!bit)
        break;
      dir.flags |= bit;
    }

    // Equal start and end mean that no width was written.
    dir.width_start = dir.width_end = p;
    if (*p == '*') {
      int r = parse_star_argument(&p, &next_index, a, &dir.width_arg);
      if (r == STAR_INVALID)
        goto invalid;
      if (r == STAR_FAILED)
        goto fail;
      dir.width_end = p;
      // The longest width and precision texts over all directives later size the buffer for
      // rebuilt directives; a star takes one character there.
      if (d->max_width_length < 1)
        d->max_width_length = 1;
    } else if (*p >= '0' && *p <= '9') {
      while (*p >= '0' && *p <= '9')
        ++p;
      dir.width_end = p;
      if (d->max_width_length < (size_t)(p - dir.width_start))
        d->max_width_length = (size_t)(p - dir.width_start);
    }

    // The precision text includes its dot, so a lone "." is still distinguishable from no
    // precision at all.
    dir.precision_start = dir.precision_end = p;
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        int r = parse_star_argument(&p, &next_index, a, &dir.precision_arg);
        if (r == STAR_INVALID)
          goto invalid;
        if (r == STAR_FAILED)
          goto fail;
        // Two characters for ".*", whatever position followed the star.
        if (d->max_precision_length < 2)
          d->max_precision_length = 2;
      } else {
        while (*p >= '0' && *p <= '9')
          ++p;
        if (d->max_precision_length < (size_t)(p - dir.precision_start))
          d->max_precision_length = (size_t)(p - dir.precision_start);
      }
      dir.precision_end = p;
    }

    {
      size_kind size = SZ_NONE;
      // Set by "ll", "L" and "j" alike; it matters only to the floating-point conversions.
      bool long_double = false;
      switch (*p) {
      case 'h':
        if (p[1] == 'h') { size = SZ_HH; p += 2; } else { size = SZ_H; ++p; }
        break;
      case 'l':
        if (p[1] == 'l') { size = SZ_LL; long_double = true; p += 2; }
        else { size = SZ_L; ++p; }
        break;
      case 'L': case 'j':
        size = SZ_LL; long_double = true; ++p;
        break;
      case 'z': case 'Z': case 't':
        // Sizes of size_t and ptrdiff_t: "int" where those are 32 bits.
        size = sizeof(size_t) == sizeof(int) ? SZ_NONE : SZ_L;
        ++p;
        break;
      case 'w': {
        bool fast = p[1] == 'f';
        const char *n = p + 1 + fast;
        // The check on the next character rejects "w80"; the test after the chain does the same
        // for longer runs such as "w160".
        if (n[0] == '8' && !(n[1] >= '0' && n[1] <= '9')) {
          size = fast ? SZ_WF8 : SZ_W8; p = n + 1;
        } else if (n[0] == '1' && n[1] == '6') {
          size = fast ? SZ_WF16 : SZ_W16; p = n + 2;
        } else if (n[0] == '3' && n[1] == '2') {
          size = fast ? SZ_WF32 : SZ_W32; p = n + 2;
        } else if (n[0] == '6' && n[1] == '4') {
          size = fast ? SZ_WF64 : SZ_W64; p = n + 2;
        } else {
          goto invalid;
        }
        if (*p >= '0' && *p <= '9')
          goto invalid;
        break;
      }
      }

      format_arg_type type = FAT_NONE;
      char c = *p;
      switch (c) {
      case 'd': case 'i':
        type = integer_type(size, true);
        break;
      case 'o': case 'u': case 'x': case 'X': case 'b':
        type = integer_type(size, false);
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
      case 'a': case 'A':
        type = long_double ? FAT_LONGDOUBLE : FAT_DOUBLE;
        break;
      case 'c':
        // Any long modifier selects the wide form.
        type = (size == SZ_L || size == SZ_LL) ? FAT_WCHAR : FAT_CHAR;
        break;
      case 'C':
        // "%C" is stored as "c" with a wide type, and size_for later restores the "l", so it is
        // formatted as "%lc". "%S" is treated the same way.
        type = FAT_WCHAR; c = 'c';
        break;
      case 's':
        type = (size == SZ_L || size == SZ_LL) ? FAT_WSTRING : FAT_STRING;
        break;
      case 'S':
        type = FAT_WSTRING; c = 's';
        break;
      case 'p':
        type = FAT_POINTER;
        break;
      case 'n':
        type = count_type(size);
        break;
      // The type stays FAT_NONE, so "%%" consumes no value argument.
      case '%':
        break;
      default:
        goto invalid;
      }
      dir.conversion = c;
      ++p;
      if (type != FAT_NONE) {
        if (!have_value_index)
          value_index = next_index++;
        dir.arg = value_index;
        if (register_argument(a, value_index, type) < 0)
          goto fail;
      }
    }
    dir.end = p;

    if (d->count == capacity) {
      // The directive array grows 7, 14, 28 and so on.
      size_t new_capacity = 2 * capacity;
      format_directive *grown;
      if (d->dir == d->direct_alloc_dir) {
        grown = (format_directive *)reallocarray_checked(
            nullptr, new_capacity, sizeof(format_directive));
        if (!grown)
          goto fail;
        memcpy(grown, d->dir, d->count * sizeof(format_directive));
      } else {
        grown = (format_directive *)reallocarray_checked(
            d->dir, new_capacity, sizeof(format_directive));
        if (!grown)
          goto fail;
      }
      d->dir = grown;
      capacity = new_capacity;
    }
    d->dir[d->count++] = dir;
  }
  return 0;

invalid:
  // Syntax errors enter here and set EINVAL; failed registrations and allocations enter at the
  // next label and keep the errno they came with.
  errno = EINVAL;
fail:
  free_lists(d, a);
  // Pointing back at the inline arrays with zero counts leaves no dangling pointer in the lists.
  d->dir = d->direct_alloc_dir;
  a->arg = a->direct_alloc_arg;
  d->count = a->count = 0;
  return -1;
}

// Reads the arguments in index order, each with the type found by parsing. Every index needs a
// type, because the size of an unknown argument cannot be skipped in a va_list.
int fetch_format_arguments(va_list args, format_argument_list *list) {
  for (size_t i = 0; i < list->count; ++i) {
    format_argument *arg = &list->arg[i];
    switch (arg->type) {
    case FAT_SCHAR: case FAT_INT8: case FAT_FAST8:
      // Small integers arrive promoted to int. Narrowing them here gives "%hhd" its meaning, so
      // 300 becomes 44, and the directive can then be formatted as a plain int.
      arg->a.a_int = (signed char)va_arg(args, int);
      break;
    case FAT_UCHAR: case FAT_UINT8: case FAT_UFAST8:
      arg->a.a_uint = (unsigned char)va_arg(args, int);
      break;
    case FAT_SHORT: case FAT_INT16:
      arg->a.a_int = (short)va_arg(args, int);
      break;
    case FAT_USHORT: case FAT_UINT16:
      arg->a.a_uint = (unsigned short)va_arg(args, int);
      break;
    case FAT_INT: case FAT_INT32:
      arg->a.a_int = va_arg(args, int);
      break;
    case FAT_UINT: case FAT_UINT32:
      arg->a.a_uint = va_arg(args, unsigned int);
      break;
    // The fast types differ in size between platforms, so they are read by their own type and
    // stored as long long; size_for then supplies "ll" for them.
    case FAT_FAST16: arg->a.a_longlong = va_arg(args, int_fast16_t); break;
    case FAT_UFAST16: arg->a.a_ulonglong = va_arg(args, uint_fast16_t); break;
    case FAT_FAST32: arg->a.a_longlong = va_arg(args, int_fast32_t); break;
    case FAT_UFAST32: arg->a.a_ulonglong = va_arg(args, uint_fast32_t); break;
    case FAT_LONG: arg->a.a_long = va_arg(args, long); break;
    case FAT_ULONG: arg->a.a_ulong = va_arg(args, unsigned long); break;
    case FAT_LONGLONG: case FAT_INT64: case FAT_FAST64:
      arg->a.a_longlong = va_arg(args, long long);
      break;
    case FAT_ULONGLONG: case FAT_UINT64: case FAT_UFAST64:
      arg->a.a_ulonglong = va_arg(args, unsigned long long);
      break;
    case FAT_DOUBLE: arg->a.a_double = va_arg(args, double); break;
    case FAT_LONGDOUBLE: arg->a.a_longdouble = va_arg(args, long double); break;
    case FAT_CHAR: arg->a.a_char = va_arg(args, int); break;
    case FAT_WCHAR: arg->a.a_wchar = va_arg(args, wint_t); break;
    case FAT_STRING:
      arg->a.a_string = va_arg(args, const char *);
      // Null strings are replaced here, so snprintf is never handed one.
      if (!arg->a.a_string)
        arg->a.a_string = "(NULL)";
      break;
    case FAT_WSTRING:
      arg->a.a_wstring = va_arg(args, const wchar_t *);
      if (!arg->a.a_wstring)
        arg->a.a_wstring = L"(NULL)";
      break;
    case FAT_POINTER:
    case FAT_COUNT_SCHAR_PTR: case FAT_COUNT_SHORT_PTR: case FAT_COUNT_INT_PTR:
    case FAT_COUNT_LONG_PTR: case FAT_COUNT_LONGLONG_PTR:
    case FAT_COUNT_INT8_PTR: case FAT_COUNT_INT16_PTR: case FAT_COUNT_INT32_PTR:
    case FAT_COUNT_INT64_PTR: case FAT_COUNT_FAST8_PTR:
    case FAT_COUNT_FAST16_PTR: case FAT_COUNT_FAST32_PTR:
    case FAT_COUNT_FAST64_PTR:
      arg->a.a_pointer = va_arg(args, void *);
      break;
    default:
      // Reached for an argument that no directive gave a type.
      return -1;
    }
  }
  return 0;
}

namespace {

// The result being built: the caller's buffer until it must grow.
struct result_buffer {
  char *data;
  size_t capacity;
  size_t length;
  char *caller_buffer;

  // Ensures a total capacity of NEEDED, not that much extra room. On failure the old data stays
  // valid and must still be released.
  bool reserve(size_t needed) {
    if (needed <= capacity)
      return true;
    // Doubling keeps the number of copies low; if it wraps around, the largest size is tried
    // instead.
    size_t new_capacity = capacity == 0 ? 12 : 2 * capacity;
    if (new_capacity < capacity)
      new_capacity = SIZE_MAX;
    if (new_capacity < needed)
      new_capacity = needed;
    char *grown;
    // Equality means the data is not owned: it is the caller's buffer, or null when none was
    // given. Such data is copied out, never reallocated.
    if (data == caller_buffer) {
      grown = (char *)malloc_checked_size(new_capacity);
      if (!grown)
        return false;
      if (length)
        memcpy(grown, data, length);
    } else {
      grown = (char *)realloc_checked_size(data, new_capacity);
      if (!grown)
        return false;
    }
    data = grown;
    capacity = new_capacity;
    return true;
  }

  bool append(const char *text, size_t n) {
    if (n == 0)
      return true;
    // Written as a subtraction so that the sum of the lengths cannot wrap around.
    if (n > SIZE_MAX - length || !reserve(length + n)) {
      errno = ENOMEM;
      return false;
    }
    memcpy(data + length, text, n);
    length += n;
    return true;
  }

  void release() {
    if (data != caller_buffer)
      free(data);
  }
};

template <typename T>
int call_formatter(char *out, size_t space, const char *format,
                   const int *stars, int nstars, T value) {
  // Star values go before the value, width first, as snprintf expects. T must match the type that
  // the rebuilt directive names, since it decides what is passed through the variable arguments.
  switch (nstars) {
  case 0: return snprintf(out, space, format, value);
  case 1: return snprintf(out, space, format, stars[0], value);
  default: return snprintf(out, space, format, stars[0], stars[1], value);
  }
}

// Formats one directive with snprintf into OUT; returns its result.
int format_one(char *out, size_t space, const char *rebuilt,
               const int *stars, int nstars, const format_argument &arg) {
  // Groups types by the union member that the fetch filled, so a case has to agree with both
  // fetch_format_arguments and size_for.
  switch (arg.type) {
  case FAT_SCHAR: case FAT_INT8: case FAT_FAST8: case FAT_SHORT:
  case FAT_INT16: case FAT_INT: case FAT_INT32:
    return call_formatter(out, space, rebuilt, stars, nstars, arg.a.a_int);
  case FAT_UCHAR: case FAT_UINT8: case FAT_UFAST8: case FAT_USHORT:
  case FAT_UINT16: case FAT_UINT: case FAT_UINT32:
    return call_formatter(out, space, rebuilt, stars, nstars, arg.a.a_uint);
  case FAT_LONG:
    return call_formatter(out, space, rebuilt, stars, nstars, arg.a.a_long);
  case FAT_ULONG:
    return call_formatter(out, space, rebuilt, stars, nstars, arg.a.a_ulong);
  case FAT_LONGLONG: case FAT_INT64: case FAT_FAST64: case FAT_FAST16:
  case FAT_FAST32:
    return call_formatter(out, space, rebuilt, stars, nstars,
                          arg.a.a_longlong);
  case FAT_ULONGLONG: case FAT_UINT64: case FAT_UFAST64: case FAT_UFAST16:
  case FAT_UFAST32:
    return call_formatter(out, space, rebuilt, stars, nstars,
                          arg.a.a_ulonglong);
  case FAT_DOUBLE:
    return call_formatter(out, space, rebuilt, stars, nstars, arg.a.a_double);
  case FAT_LONGDOUBLE:
    return call_formatter(out, space, rebuilt, stars, nstars,
                          arg.a.a_longdouble);
  case FAT_CHAR:
    return call_formatter(out, space, rebuilt, stars, nstars, arg.a.a_char);
  case FAT_WCHAR:
    return call_formatter(out, space, rebuilt, stars, nstars,
                          (wint_t)arg.a.a_wchar);
  case FAT_STRING:
    return call_formatter(out, space, rebuilt, stars, nstars, arg.a.a_string);
  case FAT_WSTRING:
    return call_formatter(out, space, rebuilt, stars, nstars,
                          arg.a.a_wstring);
  case FAT_POINTER:
    return call_formatter(out, space, rebuilt, stars, nstars,
                          arg.a.a_pointer);
  default:
    errno = EINVAL;
    return -1;
  }
}

// The length modifier that matches how the argument was stored.
const char *size_for(format_arg_type type) {
  switch (type) {
  case FAT_LONGLONG: case FAT_ULONGLONG: case FAT_INT64: case FAT_UINT64:
  case FAT_FAST64: case FAT_UFAST64: case FAT_FAST16: case FAT_UFAST16:
  case FAT_FAST32: case FAT_UFAST32:
    return "ll";
  case FAT_LONG: case FAT_ULONG: case FAT_WCHAR: case FAT_WSTRING:
    return "l";
  case FAT_LONGDOUBLE:
    return "L";
  default:
    // The char and short kinds need no modifier, as they were already narrowed and stored as int.
    return "";
  }
}

// Digit capacity of "%b" for an argument kind.
size_t binary_digits(format_arg_type type) {
  switch (type) {
  // One more than the number of bits. Kinds without a case of their own, the narrower unsigned
  // char and short among them, share the 33 of a 32-bit int.
  case FAT_UINT8: case FAT_UFAST8: return 9;
  case FAT_UINT16: return 17;
  case FAT_ULONGLONG: case FAT_UINT64: case FAT_UFAST64: return 65;
  case FAT_ULONG: return sizeof(long) * 8 + 1;
  case FAT_UFAST16: case FAT_UFAST32: return sizeof(uint_fast32_t) * 8 + 1;
  default: return 33;
  }
}

unsigned long long unsigned_value(const format_argument &arg) {
  switch (arg.type) {
  case FAT_ULONG: return arg.a.a_ulong;
  case FAT_ULONGLONG: case FAT_UINT64: case FAT_UFAST64: case FAT_UFAST16:
  case FAT_UFAST32:
    return arg.a.a_ulonglong;
  default: return arg.a.a_uint;
  }
}

size_t parse_digits(const char *start, const char *end) {
  size_t n = 0;
  for (const char *p = start; p < end; ++p) {
    // Anything but a digit is skipped, and a number too large for size_t becomes SIZE_MAX instead
    // of wrapping.
    if (*p < '0' || *p > '9')
      continue;
    size_t digit = (size_t)(*p - '0');
    if (n > (SIZE_MAX - digit) / 10)
      return SIZE_MAX;
    n = n * 10 + digit;
  }
  return n;
}

// Appends one "%b" directive.
bool format_binary(result_buffer *r, const format_directive &dir,
                   const format_argument_list &args) {
  int flags = dir.flags;
  size_t width = 0;
  if (dir.width_arg != format_no_arg) {
    int w = args.arg[dir.width_arg].a.a_int;
    if (w < 0) {
      flags |= FLAG_LEFT;
      // A negative star width means left alignment with its magnitude. Widening first matters for
      // the smallest int, whose negation does not fit in an int.
      width = (size_t)(-(long long)w);
    } else {
      width = (size_t)w;
    }
  } else if (dir.width_start != dir.width_end) {
    width = parse_digits(dir.width_start, dir.width_end);
  }
  bool have_precision = false;
  size_t precision = 0;
  if (dir.precision_arg != format_no_arg) {
    int p = args.arg[dir.precision_arg].a.a_int;
    // A negative star precision counts as not given at all.
    if (p >= 0) {
      have_precision = true;
      precision = (size_t)p;
    }
  } else if (dir.precision_start != dir.precision_end) {
    have_precision = true;
    // Starts after the dot; a lone "." leaves nothing to read and gives precision 0.
    precision = parse_digits(dir.precision_start + 1, dir.precision_end);
  }

  const format_argument &arg = args.arg[dir.arg];
  size_t capacity = binary_digits(arg.type);
  // The digits need room for the larger of the type's width and the requested leading zeros.
  if (have_precision && precision > capacity)
    capacity = precision;
  if (capacity > SIZE_MAX - 2) {
    errno = ENOMEM;
    return false;
  }
  capacity += 2;
  if (width > capacity)
    capacity = width;

  char stack_room[700];
  char *room = stack_room;
  if (capacity > sizeof stack_room) {
    room = (char *)malloc_checked_size(capacity);
    if (!room)
      return false;
  }

  unsigned long long value = unsigned_value(arg);
  // Digits are written backwards from the end of ROOM.
  char *end = room + capacity;
  char *digits = end;
  for (unsigned long long v = value; v; v >>= 1)
    *--digits = (char)('0' + (v & 1));
  // Zero produces no digits in the loop above, so one is added, except with an explicit precision
  // of 0, where the number prints as nothing.
  if (value == 0 && !(have_precision && precision == 0))
    *--digits = '0';
  // Pads with leading zeros up to the precision: 5 with "%.5b" gives "00101".
  while (have_precision && (size_t)(end - digits) < precision)
    *--digits = '0';
  size_t ndigits = (size_t)(end - digits);
  // A zero value gets no prefix even with the alternate flag.
  const char *prefix = (flags & FLAG_ALT) && value != 0 ? "0b" : "";
  size_t nprefix = strlen(prefix);
  size_t total = ndigits + nprefix;
  size_t pad = width > total ? width - total : 0;

  bool ok = true;
  static const char blanks[] = "                ";
  static const char zeros[] = "0000000000000000";
  // Appends N padding characters in pieces of at most 16, so 40 go out as 16, 16 and 8. It does
  // nothing once an append has failed.
  auto fill = [&](const char *with, size_t n) {
    while (ok && n) {
      size_t k = n < 16 ? n : 16;
      ok = r->append(with, k);
      n -= k;
    }
  };
  // Left alignment overrides the zero flag, and a precision disables it. For 5, "%-8b" gives the
  // digits and five blanks.
  if (flags & FLAG_LEFT) {
    ok = r->append(prefix, nprefix) && r->append(digits, ndigits);
    fill(blanks, pad);
  } else if ((flags & FLAG_ZERO) && !have_precision) {
    // The zeros go between prefix and digits: "%#010b" of 5 has a total of 5 and a pad of 5,
    // giving "0b00000101".
    ok = r->append(prefix, nprefix);
    fill(zeros, pad);
    ok = ok && r->append(digits, ndigits);
  } else {
    fill(blanks, pad);
    ok = ok && r->append(prefix, nprefix) && r->append(digits, ndigits);
  }
  if (room != stack_room)
    free(room);
  return ok;
}

// Writes through the pointer with the width its modifier named, so a count too large for the
// target is narrowed.
void store_count(const format_argument &arg, size_t produced) {
  void *target = arg.a.a_pointer;
  switch (arg.type) {
  case FAT_COUNT_SCHAR_PTR: *(signed char *)target = (signed char)produced; break;
  case FAT_COUNT_SHORT_PTR: *(short *)target = (short)produced; break;
  case FAT_COUNT_INT_PTR: *(int *)target = (int)produced; break;
  case FAT_COUNT_LONG_PTR: *(long *)target = (long)produced; break;
  case FAT_COUNT_LONGLONG_PTR: *(long long *)target = (long long)produced; break;
  case FAT_COUNT_INT8_PTR: *(int8_t *)target = (int8_t)produced; break;
  case FAT_COUNT_INT16_PTR: *(int16_t *)target = (int16_t)produced; break;
  case FAT_COUNT_INT32_PTR: *(int32_t *)target = (int32_t)produced; break;
  case FAT_COUNT_INT64_PTR: *(int64_t *)target = (int64_t)produced; break;
  case FAT_COUNT_FAST8_PTR: *(int_fast8_t *)target = (int_fast8_t)produced; break;
  case FAT_COUNT_FAST16_PTR: *(int_fast16_t *)target = (int_fast16_t)produced; break;
  case FAT_COUNT_FAST32_PTR: *(int_fast32_t *)target = (int_fast32_t)produced; break;
  case FAT_COUNT_FAST64_PTR: *(int_fast64_t *)target = (int_fast64_t)produced; break;
  default: break;
  }
}

// Sets the stream's error indicator, so that closing it reports the
// failure.
void mark_stream_failed(FILE *stream) {
#if defined __GLIBC__
  stream->_flags |= _IO_ERR_SEEN;
#else
  __fseterr(stream);
#endif
}

}  // namespace

// LENGTHP is the buffer's size on entry, read only when a buffer is given, and the text length
// without terminator on success. The result is the caller's buffer if everything fitted and a heap
// block otherwise, so callers must compare the pointers to know whether to free it.
char *format_engine(char *result_buffer_in, size_t *lengthp,
                    const char *format, va_list args) {
  format_directive_list d;
  format_argument_list a;
  if (parse_format_directives(format, &d, &a) < 0)
    return nullptr;
  if (fetch_format_arguments(args, &a) < 0) {
    free_lists(&d, &a);
    errno = EINVAL;
    return nullptr;
  }

  // Covers the longest rebuilt directive. Besides width and precision it holds the percent sign,
  // up to six flags, two modifier characters, the conversion and the terminator, 11 characters
  // within the 13 reserved.
  size_t scratch_size = d.max_width_length + d.max_precision_length + 13;
  char scratch_stack[4000];
  char *scratch = scratch_stack;
  if (scratch_size > sizeof scratch_stack) {
    scratch = (char *)malloc_checked_size(scratch_size);
    if (!scratch) {
      free_lists(&d, &a);
      errno = ENOMEM;
      return nullptr;
    }
  }

  result_buffer r;
  r.caller_buffer = result_buffer_in;
  r.data = result_buffer_in;
  r.capacity = result_buffer_in ? *lengthp : 0;
  r.length = 0;

  bool ok = true;
  const char *literal = format;
  // One round more than there are directives, so that the text after the last one is copied too.
  for (size_t i = 0; ok && i <= d.count; ++i) {
    const char *literal_end = i < d.count ? d.dir[i].start : format + strlen(format);
    if (literal_end > literal)
      ok = r.append(literal, (size_t)(literal_end - literal));
    if (!ok || i == d.count)
      break;
    const format_directive &dir = d.dir[i];
    literal = dir.end;

    if (dir.conversion == '%') {
      ok = r.append("%", 1);
      continue;
    }
    if (dir.conversion == 'n') {
      // Stores the bytes produced so far and adds nothing to the output.
      store_count(a.arg[dir.arg], r.length);
      continue;
    }
    if (dir.conversion == 'b') {
      ok = format_binary(&r, dir, a);
      continue;
    }

    // Rebuild the directive alone, without positions.
    char *f = scratch;
    *f++ = '%';
    // For example "%2$-*1$d" becomes "%-*d", with the first argument in stars and the second as
    // the value.
    if (dir.flags & FLAG_GROUP) *f++ = '\'';
    if (dir.flags & FLAG_LEFT) *f++ = '-';
    if (dir.flags & FLAG_SHOWSIGN) *f++ = '+';
    if (dir.flags & FLAG_SPACE) *f++ = ' ';
    if (dir.flags & FLAG_ALT) *f++ = '#';
    if (dir.flags & FLAG_ZERO) *f++ = '0';
    int stars[2];
    int nstars = 0;
    if (dir.width_arg != format_no_arg) {
      *f++ = '*';
      stars[nstars++] = a.arg[dir.width_arg].a.a_int;
    } else {
      size_t n = (size_t)(dir.width_end - dir.width_start);
      memcpy(f, dir.width_start, n);
      f += n;
    }
    if (dir.precision_arg != format_no_arg) {
      *f++ = '.';
      *f++ = '*';
      stars[nstars++] = a.arg[dir.precision_arg].a.a_int;
    } else {
      size_t n = (size_t)(dir.precision_end - dir.precision_start);
      memcpy(f, dir.precision_start, n);
      f += n;
    }
    const format_argument &arg = a.arg[dir.arg];
    const char *size = size_for(arg.type);
    while (*size)
      *f++ = *size++;
    *f++ = dir.conversion;
    *f = '\0';

    // errno is cleared before each snprintf call to see whether it set one, so the value from
    // before is kept for the successful case.
    int saved_errno = errno;
    for (;;) {
      // Make sure there is at least a little room to format into.
      if (r.capacity <= r.length && !r.reserve(r.length + 1)) {
        errno = ENOMEM;
        ok = false;
        break;
      }
      size_t space = r.capacity - r.length;
      bool capped = false;
      if (space > signed_max) {
        space = signed_max;
        capped = true;
      }
      errno = 0;
      int n = format_one(r.data + r.length, space, scratch, stars, nstars, arg);
      if (n < 0) {
        // snprintf may fail without saying why. For characters and strings the likely cause is a
        // wide character that cannot be converted.
        if (errno == 0)
          errno = (dir.conversion == 'c' || dir.conversion == 's') ? EILSEQ
                                                                   : EINVAL;
        ok = false;
        break;
      }
      // N excludes the terminator, so equality would already mean that the text was cut.
      if ((size_t)n < space) {
        // The text and its terminator fit.
        r.length += (size_t)n;
        errno = saved_errno;
        break;
      }
      // With the largest space that can be offered already used, another round could not do
      // better.
      if (capped || space > signed_max - 1) {
        errno = EOVERFLOW;
        ok = false;
        break;
      }
      // The reported length plus two guarantees that the next round fits, so a directive normally
      // takes at most two.
      size_t needed = r.length + (size_t)n + 2;
      if (needed < r.length || !r.reserve(needed)) {
        errno = ENOMEM;
        ok = false;
        break;
      }
    }
  }

  if (scratch != scratch_stack)
    free(scratch);
  free_lists(&d, &a);

  // The terminator goes through append as well, since it may be the byte that needs the buffer to
  // grow. It is taken off the length again below.
  if (ok)
    ok = r.append("", 1);
  if (!ok) {
    // Releasing the buffer must not disturb the errno that explains the failure.
    int saved = errno;
    r.release();
    errno = saved;
    return nullptr;
  }
  r.length -= 1;
  // Gives back the slack left by doubling. If realloc fails, the larger block is still valid and
  // is returned as it is.
  if (r.data != r.caller_buffer && r.capacity > r.length + 1) {
    char *shrunk = (char *)realloc(r.data, r.length + 1);
    if (shrunk)
      r.data = shrunk;
  }
  *lengthp = r.length;
  return r.data;
}

// Returns the length and hands the text to the caller to free; on failure RESULT is left
// untouched.
int format_alloc(char **result, const char *format, va_list args) {
  size_t length;
  char *text = format_engine(nullptr, &length, format, args);
  if (!text)
    return -1;
  if (length > signed_max) {
    free(text);
    errno = EOVERFLOW;
    return -1;
  }
  *result = text;
  return (int)length;
}

int format_to_stream(FILE *stream, const char *format, va_list args) {
  char buffer[2000];
  // Output of up to 1999 characters needs no heap block for the text.
  size_t length = sizeof buffer;
  char *text = format_engine(buffer, &length, format, args);
  if (!text) {
    // Mark the stream as failed, as a failing write would.
    int saved = errno;
    mark_stream_failed(stream);
    errno = saved;
    return -1;
  }
  // The whole text is formatted before anything is written, so a formatting error leaves no
  // partial output on the stream.
  size_t written = fwrite(text, 1, length, stream);
  if (text != buffer)
    free(text);
  if (written < length)
    return -1;
  // The text has already been written here; only its length cannot be returned as an int.
  if (length > signed_max) {
    errno = EOVERFLOW;
    return -1;
  }
  return (int)length;
}

int stream_printf(FILE *stream, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int result = format_to_stream(stream, format, ap);
  va_end(ap);
  return result;
}
