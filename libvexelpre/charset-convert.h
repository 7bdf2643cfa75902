// Character-set conversion: converters chosen by a pair of character-set
// names (identity, the built-in UTF-8/16/32 converters or the platform's
// iconv), and the conversion of a whole input file to UTF-8.
#pragma once

#include <cstddef>
#include <iconv.h>

struct cpp_engine;

// Output of a conversion: TEXT (owned, grown with must_realloc) holds LEN
// bytes of ASIZE allocated.
struct conversion_buffer {
  unsigned char *text;
  size_t asize;
  size_t len;
};

// Appends the conversion of FROM to TO; false with errno (EILSEQ, EINVAL or
// iconv's) on failure, leaving what was converted so far.
typedef bool (*convert_fn)(iconv_t cd, const unsigned char *from, size_t flen,
                           conversion_buffer *to);

struct charset_converter {
  convert_fn func;
  // The iconv descriptor; for built-in converters the big-endian flag, and
  // (iconv_t) -1 for identity converters.
  iconv_t cd;
  int width;  // character width in bits, -1 until set
  const char *from;
  const char *to;
};

bool convert_identity(iconv_t cd, const unsigned char *from, size_t flen,
                      conversion_buffer *to);
bool convert_with_iconv(iconv_t cd, const unsigned char *from, size_t flen,
                        conversion_buffer *to);
bool convert_utf8_to_utf16(iconv_t cd, const unsigned char *from, size_t flen,
                           conversion_buffer *to);
bool convert_utf8_to_utf32(iconv_t cd, const unsigned char *from, size_t flen,
                           conversion_buffer *to);
bool convert_utf16_to_utf8(iconv_t cd, const unsigned char *from, size_t flen,
                           conversion_buffer *to);
bool convert_utf32_to_utf8(iconv_t cd, const unsigned char *from, size_t flen,
                           conversion_buffer *to);

// A converter from FROM to TO.  A pair that iconv cannot convert falls back
// to copying bytes unchanged.
charset_converter charset_converter_init(cpp_engine *engine, const char *to,
                                         const char *from);
// Releases the iconv descriptor of a converter that has one.
void charset_converter_close(charset_converter *cvt);

const char *_cpp_default_input_charset();
bool charset_name_is_utf8(const char *name);

// Converts BUFFER (LEN bytes of SIZE allocated, taken over) from
// INPUT_CHARSET to UTF-8.  The text is followed by a sentinel byte ('\r'
// when it ends with one, else '\n') and zero bytes up to 16 bytes after it.
// *BUFFER_START gets the allocation and *ST_SIZE the length without a
// leading byte-order mark; the result is the text after that mark.  A failed
// conversion gives null, a null *BUFFER_START and 0.
unsigned char *_cpp_convert_input_buffer(cpp_engine *engine,
                                         const char *input_charset,
                                         unsigned char *buffer, size_t size,
                                         size_t len,
                                         unsigned char **buffer_start,
                                         size_t *st_size);

// A whole file read and converted to UTF-8.
struct converted_source {
  char *to_free;  // the allocation to release with free, or null
  char *data;     // the text after any byte-order mark
  size_t len;
};

// Reads PATH (standard input when it is empty) in INPUT_CHARSET (UTF-8 when
// null).  All fields are null or 0 when the file cannot be read or
// converted; nothing is reported.
converted_source cpp_read_converted_source(const char *path,
                                           const char *input_charset);
