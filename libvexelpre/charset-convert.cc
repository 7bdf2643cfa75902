// Converters between character sets and the conversion of input files to
// UTF-8.
#include "libvexelpre/charset-convert.h"

#include "libvexelpre/charset.h"
#include "libvexelpre/cpp-internal.h"
#include "support/must-alloc.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The value iconv_open returns on failure, used here also to mean that there is no descriptor.
const iconv_t identity_marker = reinterpret_cast<iconv_t>(-1);

// The built-in converters need no iconv descriptor, so that argument carries their byte order
// instead: 0 for little-endian, 1 for big-endian. Such a value must not reach iconv or
// iconv_close.
iconv_t flag_as_descriptor(bool big_endian) {
  return reinterpret_cast<iconv_t>(static_cast<uintptr_t>(big_endian));
}

bool big_endian_flag(iconv_t cd) {
  return reinterpret_cast<uintptr_t>(cd) != 0;
}

struct builtin_converter {
  const char *pair;
  convert_fn func;
  bool big_endian;
};

// Keys are written source/target and compared without regard to case. Only names with an explicit
// byte order are listed; plain UTF-16 or UTF-32 goes to iconv.
const builtin_converter builtin_converter_table[] = {
    {"UTF-8/UTF-32LE", convert_utf8_to_utf32, false},
    {"UTF-8/UTF-32BE", convert_utf8_to_utf32, true},
    {"UTF-8/UTF-16LE", convert_utf8_to_utf16, false},
    {"UTF-8/UTF-16BE", convert_utf8_to_utf16, true},
    {"UTF-32LE/UTF-8", convert_utf32_to_utf8, false},
    {"UTF-32BE/UTF-8", convert_utf32_to_utf8, true},
    {"UTF-16LE/UTF-8", convert_utf16_to_utf8, false},
    {"UTF-16BE/UTF-8", convert_utf16_to_utf8, true},
};

// Makes room for N more bytes, growing by 256 at a time.
void reserve(conversion_buffer *to, size_t n) {
  while (to->asize - to->len < n) {
    to->asize += 256;
    to->text = static_cast<unsigned char *>(must_realloc(to->text, to->asize));
  }
}

// Writes the low BYTES bytes of VALUE. With two bytes, 0x20AC becomes AC 20 in little-endian order
// and 20 AC in big-endian order.
void append_unit(conversion_buffer *to, uint32_t value, int bytes,
                 bool big_endian) {
  reserve(to, bytes);
  for (int i = 0; i < bytes; ++i) {
    int shift = big_endian ? 8 * (bytes - 1 - i) : 8 * i;
    to->text[to->len + i] = (unsigned char)(value >> shift);
  }
  to->len += bytes;
}

// The reverse of append_unit. The caller must have checked that BYTES bytes are left.
uint32_t read_unit(const unsigned char *p, int bytes, bool big_endian) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    int shift = big_endian ? 8 * (bytes - 1 - i) : 8 * i;
    value |= (uint32_t)p[i] << shift;
  }
  return value;
}

// Six bytes are enough for the largest value that reaches this point, 0x7FFFFFFE from
// convert_utf32_to_utf8.
void append_utf8(conversion_buffer *to, cppchar_t c) {
  unsigned char bytes[6];
  unsigned char *out = bytes;
  size_t room = sizeof bytes;
  utf8_encode_one(c, &out, &room);
  size_t n = out - bytes;
  reserve(to, n);
  memcpy(to->text + to->len, bytes, n);
  to->len += n;
}

bool fail(int error) {
  errno = error;
  return false;
}

}  // namespace

// Appends the bytes unchanged. When room is short it allocates a quarter more than needed: a total
// of 1000 bytes gets 1250.
bool convert_identity(iconv_t, const unsigned char *from, size_t flen,
                      conversion_buffer *to) {
  if (to->len + flen > to->asize) {
    size_t n = to->len + flen;
    to->asize = n + n / 4;
    to->text = static_cast<unsigned char *>(must_realloc(to->text, to->asize));
  }
  // An empty input may come with null pointers, which memcpy does not accept.
  if (flen)
    memcpy(to->text + to->len, from, flen);
  to->len += flen;
  return true;
}

bool convert_with_iconv(iconv_t cd, const unsigned char *from, size_t flen,
                        conversion_buffer *to) {
  // Puts the descriptor back into its initial shift state, as an earlier conversion may have left
  // it elsewhere.
  if (iconv(cd, nullptr, nullptr, nullptr, nullptr) == (size_t)-1)
    return false;
  char *in = const_cast<char *>(reinterpret_cast<const char *>(from));
  size_t in_left = flen;
  char *out = reinterpret_cast<char *>(to->text) + to->len;
  size_t out_left = to->asize - to->len;
  // The reallocation may move the text, so the output position is saved as an offset and rebuilt
  // afterwards.
  auto grow = [&]() {
    size_t used = out - reinterpret_cast<char *>(to->text);
    to->asize += 256;
    to->text = static_cast<unsigned char *>(must_realloc(to->text, to->asize));
    out = reinterpret_cast<char *>(to->text) + used;
    out_left = to->asize - used;
  };
  // iconv needs an output buffer even when it will have to ask for room.
  if (!to->text)
    grow();
  for (;;) {
    size_t r = iconv(cd, &in, &in_left, &out, &out_left);
    // Any other result means the whole input was consumed. After E2BIG, iconv has already advanced
    // the input and output positions, so the loop resumes where it stopped.
    if (r != (size_t)-1)
      break;
    // Bad or cut-off input: the length is set to cover what was converted so far, and errno is
    // left for the caller.
    if (errno != E2BIG) {
      to->len = to->asize - out_left;
      return false;
    }
    grow();
  }
  // Flush the shift state.
  size_t r = iconv(cd, nullptr, nullptr, &out, &out_left);
  if (r == (size_t)-1 && errno == E2BIG) {
    grow();
    r = iconv(cd, nullptr, nullptr, &out, &out_left);
  }
  to->len = to->asize - out_left;
  return r != (size_t)-1;
}

bool convert_utf8_to_utf16(iconv_t cd, const unsigned char *from, size_t flen,
                           conversion_buffer *to) {
  bool big_endian = big_endian_flag(cd);
  while (flen) {
    cppchar_t c;
    // Advances the input pointer and the remaining length past the character, which is what moves
    // this loop along.
    int error = utf8_decode_one(&from, &flen, &c);
    if (error)
      return fail(error);
    // The highest value a surrogate pair can express.
    if (c > 0x10FFFF)
      return fail(EILSEQ);
    if (c <= 0xFFFF) {
      append_unit(to, c, 2, big_endian);
    } else {
      // For U+1F600 the offset is 0xF600: its top bits 0x3D give D83D, and the low ten bits 0x200
      // give DE00. The low bits can be taken from c itself, since subtracting 0x10000 does not
      // alter them.
      append_unit(to, 0xD800 + ((c - 0x10000) >> 10), 2, big_endian);
      append_unit(to, 0xDC00 + (c & 0x3FF), 2, big_endian);
    }
  }
  return true;
}

bool convert_utf8_to_utf32(iconv_t cd, const unsigned char *from, size_t flen,
                           conversion_buffer *to) {
  bool big_endian = big_endian_flag(cd);
  while (flen) {
    cppchar_t c;
    int error = utf8_decode_one(&from, &flen, &c);
    if (error)
      return fail(error);
    append_unit(to, c, 4, big_endian);
  }
  return true;
}

bool convert_utf16_to_utf8(iconv_t cd, const unsigned char *from, size_t flen,
                           conversion_buffer *to) {
  bool big_endian = big_endian_flag(cd);
  while (flen) {
    // A single byte left over is a cut-off unit, reported as EINVAL, while malformed units give
    // EILSEQ.
    if (flen < 2)
      return fail(EINVAL);
    uint32_t unit = read_unit(from, 2, big_endian);
    // A low surrogate is valid only after a high one, and those are consumed in pairs below.
    if (unit >= 0xDC00 && unit <= 0xDFFF)
      return fail(EILSEQ);
    cppchar_t c = unit;
    size_t used = 2;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (flen < 4)
        return fail(EINVAL);
      uint32_t low = read_unit(from + 2, 2, big_endian);
      if (low < 0xDC00 || low > 0xDFFF)
        return fail(EILSEQ);
      // D83D DE00 gives 0xF400 + 0x200 + 0x10000, which is U+1F600.
      c = ((unit - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
      used = 4;
    }
    append_utf8(to, c);
    from += used;
    flen -= used;
  }
  return true;
}

bool convert_utf32_to_utf8(iconv_t cd, const unsigned char *from, size_t flen,
                           conversion_buffer *to) {
  bool big_endian = big_endian_flag(cd);
  while (flen) {
    if (flen < 4)
      return fail(EINVAL);
    uint32_t c = read_unit(from, 4, big_endian);
    if (c >= 0x7FFFFFFF || (c >= 0xD800 && c <= 0xDFFF))
      return fail(EILSEQ);
    append_utf8(to, c);
    from += 4;
    flen -= 4;
  }
  return true;
}

// Tries equal names first, then the built-in table, then iconv. If all fail the result is still
// usable: it passes the bytes unchanged, and the error is reported only when there is an engine.
charset_converter charset_converter_init(cpp_engine *engine, const char *to,
                                         const char *from) {
  charset_converter cvt = {convert_identity, identity_marker, -1, from, to};
  if (!strcasecmp(to, from))
    return cvt;
  size_t from_len = strlen(from), to_len = strlen(to);
  // The two extra bytes are for the slash and the NUL.
  char *pair = static_cast<char *>(must_malloc(from_len + to_len + 2));
  memcpy(pair, from, from_len);
  pair[from_len] = '/';
  memcpy(pair + from_len + 1, to, to_len + 1);
  for (const builtin_converter &b : builtin_converter_table) {
    if (!strcasecmp(pair, b.pair)) {
      cvt.func = b.func;
      cvt.cd = flag_as_descriptor(b.big_endian);
      free(pair);
      return cvt;
    }
  }
  free(pair);
  iconv_t cd = iconv_open(to, from);
  if (cd != identity_marker) {
    cvt.func = convert_with_iconv;
    cvt.cd = cd;
  } else if (engine) {
    // The bytes then pass unchanged.
    if (errno == EINVAL)
      cpp_report(engine, CPP_DL_ERROR,
                 "conversion from %s to %s not supported by iconv", from, to);
    else
      cpp_report_errno(engine, CPP_DL_ERROR, "iconv_open");
  }
  return cvt;
}

// Only iconv converters own a descriptor. Resetting to the identity converter means a second call
// does not close it again.
void charset_converter_close(charset_converter *cvt) {
  if (cvt->func == convert_with_iconv)
    iconv_close(cvt->cd);
  cvt->func = convert_identity;
  cvt->cd = identity_marker;
}

const char *_cpp_default_input_charset() { return "UTF-8"; }

bool charset_name_is_utf8(const char *name) {
  return !strcasecmp(name, "UTF-8") || !strcasecmp(name, "UTF8");
}

// Takes over BUFFER, which has SIZE bytes allocated and LEN in use: it is freed or handed back.
// The result may point past a byte order mark, so the block to free later is *buffer_start, not
// the returned pointer. Null is returned only without an engine.
unsigned char *_cpp_convert_input_buffer(cpp_engine *engine,
                                         const char *input_charset,
                                         unsigned char *buffer, size_t size,
                                         size_t len,
                                         unsigned char **buffer_start,
                                         size_t *st_size) {
  charset_converter cvt = charset_converter_init(engine, "UTF-8", input_charset);
  conversion_buffer to;
  if (cvt.func == convert_identity && !engine &&
      strcasecmp(input_charset, "UTF-8") != 0) {
    // No converter for the set: without the engine's diagnostics the raw
    // bytes would pass for converted text.
    free(buffer);
    *buffer_start = nullptr;
    *st_size = 0;
    return nullptr;
  }
  // No conversion is needed, so the caller's block is used as it is, without a copy.
  if (cvt.func == convert_identity) {
    to.text = buffer;
    to.asize = size;
    to.len = len;
  } else {
    to.asize = len > 65536 ? len : 65536;
    to.text = static_cast<unsigned char *>(must_malloc(to.asize));
    to.len = 0;
    bool ok = cvt.func(cvt.cd, buffer, len, &to);
    free(buffer);
    charset_converter_close(&cvt);
    // With an engine, the failure is reported and the text converted up to that point is still
    // returned.
    if (!ok && engine) {
      cpp_report(engine, CPP_DL_ERROR, "failure to convert %s to %s",
                 input_charset, "UTF-8");
    } else if (!ok) {
      // Without the engine's diagnostics a partial text would pass for a
      // complete one: give no text.
      free(to.text);
      *buffer_start = nullptr;
      *st_size = 0;
      return nullptr;
    }
  }
  // Reallocates when over 4096 bytes would lie unused or fewer than 16 are spare. 100 bytes of
  // text in a block of 65536 shrink to a block of 116.
  if (to.len + 4096 < to.asize || to.len + 16 > to.asize) {
    to.asize = to.len + 16;
    to.text = static_cast<unsigned char *>(must_realloc(to.text, to.asize));
  }
  // The zeroed bytes after the text let the lexer read a little past the end; the first of them
  // becomes the final line end below.
  memset(to.text + to.len, 0, 16);
  // After a final carriage return another one is added, because a newline there would join it into
  // a single CRLF line end.
  to.text[to.len] = to.len && to.text[to.len - 1] == '\r' ? '\r' : '\n';
  *buffer_start = to.text;
  // The mark is skipped rather than removed, and the reported size shrinks by the same amount, so
  // the end of the text stays where it is.
  int bom = cpp_utf8_bom_length(reinterpret_cast<char *>(to.text), to.len);
  *st_size = to.len - bom;
  return to.text + bom;
}
