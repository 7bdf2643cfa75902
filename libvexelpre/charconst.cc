// The value of a character constant: its text interpreted into the kind's
// execution character set, then read as a number with the signedness and
// width of its type.
#include "libvexelpre/cpp-internal.h"
#include "libvexelpre/cpp-literals.h"

#include <cstdlib>

namespace {

// Values are held in a cppchar_t; wider settings are read at its width.
const unsigned value_bits = 32;

cppchar_t width_mask(unsigned width) {
  return width >= value_bits ? ~(cppchar_t)0 : ((cppchar_t)1 << width) - 1;
}

// Truncates VALUE to WIDTH bits, sign-extending when it is signed and its
// top bit is set.
cppchar_t truncate_value(cppchar_t value, unsigned width, bool unsignedp) {
  if (width >= value_bits)
    return value;
  cppchar_t mask = width_mask(width);
  if (unsignedp || !(value & ((cppchar_t)1 << (width - 1))))
    return value & mask;
  return value | ~mask;
}

cppchar_t narrow_value(cpp_engine *engine, const cpp_counted_string &str,
                       int kind, unsigned *chars_seen, int *unsignedp) {
  unsigned width = CPP_OPTION(engine, char_precision);
  size_t max_chars =
      kind == CPP_UTF8CHAR ? 1 : CPP_OPTION(engine, int_precision) / width;
  cppchar_t mask = width_mask(width);
  cppchar_t result = 0;
  size_t i;
  // The bytes before the terminating NUL, read as one big-endian number
  // whose high bytes are lost when they do not fit.
  for (i = 0; i + 1 < str.length; i++) {
    cppchar_t c = str.text[i] & mask;
    result = width < value_bits ? (result << width) | c : c;
  }
  if (i > max_chars) {
    i = max_chars;
    cpp_report(engine, kind == CPP_UTF8CHAR ? CPP_DL_ERROR : CPP_DL_WARNING,
               "character constant too long for its type");
  } else if (i > 1 && CPP_OPTION(engine, warn_multichar)) {
    cpp_report_warning(engine, CPP_W_MULTICHAR,
                       "multi-character character constant");
  }
  bool is_unsigned;
  if (i > 1)
    is_unsigned = false;  // a multi-character constant is an int
  else if (kind == CPP_UTF8CHAR)
    is_unsigned = CPP_OPTION(engine, unsigned_utf8char);
  else
    is_unsigned = CPP_OPTION(engine, unsigned_char);
  if (i > 1)
    width = CPP_OPTION(engine, int_precision);
  *chars_seen = (unsigned)i;
  *unsignedp = is_unsigned;
  return truncate_value(result, width, is_unsigned);
}

cppchar_t wide_value(cpp_engine *engine, const cpp_counted_string &str,
                     int kind, unsigned *chars_seen, int *unsignedp) {
  bool big = CPP_OPTION(engine, bytes_big_endian);
  unsigned width =
      (unsigned)charset_converter_for_token_kind(engine, kind)->width;
  unsigned cwidth = CPP_OPTION(engine, char_precision);
  cppchar_t cmask = width_mask(cwidth);
  size_t nbwc = width / cwidth;
  if (str.length <= nbwc) {
    *chars_seen = 0;
    *unsignedp = 0;
    return 0;
  }
  // Only the last character before the terminator counts; its bytes are in
  // the target's order.
  // A wide set whose characters are narrower than the wchar width (a
  // UTF-16 set for a 32-bit wchar) leaves less than a whole character before
  // the terminator: read from the start rather than before the text.
  size_t off = str.length >= nbwc * 2 ? str.length - nbwc * 2 : 0;
  cppchar_t result = 0;
  for (size_t i = 0; i < nbwc; i++) {
    cppchar_t c = big ? str.text[off + i] : str.text[off + nbwc - i - 1];
    result = cwidth < value_bits ? (result << cwidth) | (c & cmask) : c;
  }
  if (str.length > nbwc * 2) {
    bool error = CPP_OPTION(engine, cplusplus) &&
                 (kind == CPP_CHAR16 || kind == CPP_CHAR32 ||
                  (kind == CPP_WCHAR && CPP_OPTION(engine, size_t_literals)));
    cpp_report(engine, error ? CPP_DL_ERROR : CPP_DL_WARNING,
               "character constant too long for its type");
  }
  bool is_unsigned = kind == CPP_CHAR16 || kind == CPP_CHAR32 ||
                     CPP_OPTION(engine, unsigned_wchar);
  *chars_seen = 1;
  *unsignedp = is_unsigned;
  return truncate_value(result, width, is_unsigned);
}

}  // namespace

cppchar_t cpp_character_constant_value(cpp_engine *engine,
                                       const preprocessing_token *token,
                                       unsigned *chars_seen, int *unsignedp) {
  int kind = token->kind;
  bool wide = kind != CPP_CHAR && kind != CPP_UTF8CHAR;
  unsigned empty_length = 2 + (wide ? 1 : 0) + (kind == CPP_UTF8CHAR ? 2 : 0);
  cpp_counted_string str = {0, nullptr};
  if (token->val.str.length == empty_length) {
    cpp_report(engine, CPP_DL_ERROR, "empty character constant");
    *chars_seen = 0;
    *unsignedp = 0;
    return 0;
  }
  if (!cpp_interpret_string(engine, &token->val.str, 1, &str, kind)) {
    *chars_seen = 0;
    *unsignedp = 0;
    return 0;
  }
  cppchar_t result =
      wide ? wide_value(engine, str, kind, chars_seen, unsignedp)
           : narrow_value(engine, str, kind, chars_seen, unsignedp);
  free(const_cast<unsigned char *>(str.text));
  return result;
}
