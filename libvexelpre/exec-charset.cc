// The engine's execution character sets: the five converters that literals
// are interpreted into, the execution character of a basic source
// character, and numeric escapes written as one character of a converter's
// width.
#include "libvexelpre/cpp-internal.h"
#include "libvexelpre/cpp-literals.h"

#include "support/must-alloc.h"

#include <cstdlib>

namespace {

// Sets up the engine's five converters from UTF-8 and uses them to find the execution form of
// characters and numeric escapes. Each converter carries a width in bits, which decides how many
// target bytes one escape fills. They are opened on first request by
// charset_converter_for_token_kind, so the charset, precision and byte-order options must be final
// before then or cpp_init_converters has to be called again. Converted bytes collect in a heap
// conversion_buffer that may move as it grows.
cppchar_t width_mask(unsigned width) {
  // A width of 32 is treated apart because shifting a 32-bit value by 32 is undefined; a width of
  // 8 gives 0xFF.
  return width >= 32 ? ~(cppchar_t)0 : ((cppchar_t)1 << width) - 1;
}

// The narrow converter stands for all five, since they are opened together.
bool converters_set(cpp_engine *engine) {
  return engine->narrow_cset_desc.func != nullptr;
}

}  // namespace

// May be called again after an option change: the old converters are closed first so that they do
// not leak.
void cpp_init_converters(cpp_engine *engine) {
  if (converters_set(engine))
    _cpp_close_converters(engine);
  bool big = CPP_OPTION(engine, bytes_big_endian);
  const char *utf16 = big ? "UTF-16BE" : "UTF-16LE";
  const char *utf32 = big ? "UTF-32BE" : "UTF-32LE";
  unsigned wchar_precision = CPP_OPTION(engine, wchar_precision);
  // The widest encoding that fits wchar_t: a precision of 32 selects UTF-32, 16 selects UTF-16 and
  // anything below 16 selects UTF-8.
  const char *default_wide = wchar_precision >= 32   ? utf32
                             : wchar_precision >= 16 ? utf16
                                                     : "UTF-8";
  const char *narrow = CPP_OPTION(engine, narrow_charset);
  const char *wide = CPP_OPTION(engine, wide_charset);
  unsigned char_precision = CPP_OPTION(engine, char_precision);

  engine->narrow_cset_desc =
      charset_converter_init(engine, narrow ? narrow : "UTF-8", "UTF-8");
  engine->narrow_cset_desc.width = (int)char_precision;
  // Independent of the narrow charset option, so u8 literals stay UTF-8 whatever ordinary strings
  // use.
  engine->utf8_cset_desc = charset_converter_init(engine, "UTF-8", "UTF-8");
  engine->utf8_cset_desc.width = (int)char_precision;
  engine->char16_cset_desc = charset_converter_init(engine, utf16, "UTF-8");
  engine->char16_cset_desc.width = 16;
  engine->char32_cset_desc = charset_converter_init(engine, utf32, "UTF-8");
  engine->char32_cset_desc.width = 32;
  engine->wide_cset_desc =
      charset_converter_init(engine, wide ? wide : default_wide, "UTF-8");
  engine->wide_cset_desc.width = (int)wchar_precision;
}

void _cpp_close_converters(cpp_engine *engine) {
  charset_converter_close(&engine->narrow_cset_desc);
  charset_converter_close(&engine->utf8_cset_desc);
  charset_converter_close(&engine->char16_cset_desc);
  charset_converter_close(&engine->char32_cset_desc);
  charset_converter_close(&engine->wide_cset_desc);
}

// The result points into the engine and is not the caller's to close. Plain characters and strings
// take the default case, as does any kind not listed.
charset_converter *charset_converter_for_token_kind(cpp_engine *engine,
                                                    int kind) {
  if (!converters_set(engine))
    cpp_init_converters(engine);
  switch (kind) {
    case CPP_UTF8CHAR:
    case CPP_UTF8STRING:
      return &engine->utf8_cset_desc;
    case CPP_CHAR16:
    case CPP_STRING16:
      return &engine->char16_cset_desc;
    case CPP_CHAR32:
    case CPP_STRING32:
      return &engine->char32_cset_desc;
    case CPP_WCHAR:
    case CPP_WSTRING:
      return &engine->wide_cset_desc;
    default:
      return &engine->narrow_cset_desc;
  }
}

// Returns 0 after reporting when the character is above 0x7E, fails to convert or needs more than
// one byte; a caller cannot tell that from a converted NUL.
cppchar_t cpp_host_to_exec_char(cpp_engine *engine, cppchar_t c) {
  if (c > 0x7E) {
    cpp_report(engine, CPP_DL_ICE,
               "character 0x%lx is not in the basic source character set\n",
               (unsigned long)c);
    return 0;
  }
  charset_converter *cvt = charset_converter_for_token_kind(engine, CPP_CHAR);
  // A heap buffer: a converter that needs more room reallocates it.
  conversion_buffer out = {static_cast<unsigned char *>(must_malloc(1)), 1, 0};
  unsigned char ch = (unsigned char)c;
  cppchar_t result = 0;
  if (!cvt->func(cvt->cd, &ch, 1, &out))
    cpp_report_errno(engine, CPP_DL_ICE,
                     "converting to execution character set");
  else if (out.len != 1)
    cpp_report(engine, CPP_DL_ICE,
               "character 0x%lx is not unibyte in execution character set",
               (unsigned long)c);
  else
    result = out.text[0];
  // Frees through out.text, because the converter may have replaced the original block.
  free(out.text);
  return result;
}

// Appends one element without character conversion. The buffer grows by 256 bytes when the element
// would not fit.
void emit_numeric_value(cpp_engine *engine, cppchar_t n, conversion_buffer *to,
                        const charset_converter *cvt) {
  unsigned width = (unsigned)cvt->width;
  unsigned char_precision = CPP_OPTION(engine, char_precision);
  if (width == char_precision) {
    if (to->len >= to->asize) {
      to->asize += 256;
      to->text =
          static_cast<unsigned char *>(must_realloc(to->text, to->asize));
    }
    to->text[to->len++] = (unsigned char)n;
    return;
  }
  size_t nbytes = width / char_precision;
  if (to->len + nbytes > to->asize) {
    to->asize += 256;
    to->text = static_cast<unsigned char *>(must_realloc(to->text, to->asize));
  }
  cppchar_t mask = width_mask(char_precision);
  bool big = CPP_OPTION(engine, bytes_big_endian);
  // Takes target bytes from the low end of n and places them by byte order. With 8-bit chars and
  // width 16, 0x1234 is stored as 34 12 on a little-endian target and 12 34 on a big-endian one.
  for (size_t i = 0; i < nbytes; i++) {
    unsigned char c = (unsigned char)(n & mask);
    // Shifting by the full 32 bits would be undefined, so the value is cleared instead.
    n = char_precision >= 32 ? 0 : n >> char_precision;
    to->text[to->len + (big ? nbytes - 1 - i : i)] = c;
  }
  to->len += nbytes;
}
