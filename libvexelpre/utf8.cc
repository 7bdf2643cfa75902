// The UTF-8 rules shared by the character-set code, the lexer and the
// diagnostics.
#include "libvexelpre/charset.h"

#include <cerrno>

namespace {

// Indexed by sequence length - 1.
const unsigned char utf8_limits[6] = {0x80, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
const unsigned char utf8_masks[6] = {0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
const unsigned char utf8_patterns[6] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

// Largest value that a sequence one byte shorter can hold.
const cppchar_t shorter_form_max[7] = {0, 0, 0x7F, 0x7FF, 0xFFFF, 0x1FFFFF,
                                       0x3FFFFFF};

}  // namespace

// The cursor and the count move only on success, so on failure the caller still points at the
// offending byte. EINVAL means the input ends too early, EILSEQ that the bytes are malformed.
// Forms of up to six bytes are taken, for values up to 0x7FFFFFFF.
int utf8_decode_one(const unsigned char **cursor, size_t *left,
                    cppchar_t *out) {
  if (*left == 0)
    return EINVAL;
  const unsigned char *p = *cursor;
  unsigned char lead = p[0];
  if (lead < 0x80) {
    *out = lead;
    ++*cursor;
    --*left;
    return 0;
  }
  size_t n = 2;
  // 0xE2 & ~0x0F is 0xE0, so that lead byte gives n = 3. A stray continuation byte, 0xFE or 0xFF
  // matches no pattern and leaves n at 7.
  for (; n <= 6; ++n)
    if ((lead & ~utf8_masks[n - 1]) == utf8_patterns[n - 1])
      break;
  if (n > 6)
    return EILSEQ;
  if (n > *left)
    return EINVAL;
  cppchar_t value = lead & utf8_masks[n - 1];
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      return EILSEQ;
    value = (value << 6) | (p[i] & 0x3F);
  }
  // C0 80 decodes to 0, which one byte can hold, so it is refused as overlong.
  if (value <= shorter_form_max[n] || value > 0x7FFFFFFF ||
      (value >= 0xD800 && value <= 0xDFFF))
    return EILSEQ;
  *out = value;
  *cursor += n;
  *left -= n;
  return 0;
}

int utf8_encode_one(cppchar_t c, unsigned char **out, size_t *room) {
  unsigned char buf[6];
  unsigned char *p = buf + 6;
  size_t nbytes = 1;
  if (c > 0x7FFFFFFF)
    return EILSEQ;  // beyond six bytes
  if (c < 0x80) {
    *--p = (unsigned char)c;
  } else {
    // Fills buf from its end, low six bits first, until the rest fits beside the lead byte's
    // marker: U+20AC gives AC, then 82, and the remaining 2 becomes the lead E2.
    do {
      *--p = (unsigned char)((c & 0x3F) | 0x80);
      c >>= 6;
      nbytes++;
    } while (c >= 0x3F || (c & utf8_limits[nbytes - 1]));
    *--p = (unsigned char)(c | utf8_patterns[nbytes - 1]);
  }
  // Tested before the copy, so E2BIG leaves *out and *room unchanged.
  if (*room < nbytes)
    return E2BIG;
  for (size_t i = 0; i < nbytes; ++i)
    (*out)[i] = p[i];
  *out += nbytes;
  *room -= nbytes;
  return 0;
}

// Stricter than utf8_decode_one: nothing above U+10FFFF passes, so the leads C0, C1 and F5 to FF
// fail at once. Empty input is valid.
bool cpp_is_valid_utf8(const char *data, size_t length) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
  const unsigned char *end = p + length;
  while (p < end) {
    unsigned char c = *p;
    size_t n;
    // Narrowing the second byte's range catches overlong forms and surrogates without decoding: ED
    // A0 80 fails because A0 is above 9F.
    unsigned char second_low = 0x80, second_high = 0xBF;
    if (c < 0x80) {
      n = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0)
        second_low = 0xA0;  // overlong below U+0800
      else if (c == 0xED)
        second_high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0)
        second_low = 0x90;  // overlong below U+10000
      else if (c == 0xF4)
        second_high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if ((size_t)(end - p) < n)
      return false;
    if (n > 1 && (p[1] < second_low || p[1] > second_high))
      return false;
    for (size_t i = 2; i < n; ++i)
      if ((p[i] & 0xC0) != 0x80)
        return false;
    p += n;
  }
  return true;
}

int cpp_utf8_bom_length(const char *data, size_t length) {
  if (length > 2 && (unsigned char)data[0] == 0xEF &&
      (unsigned char)data[1] == 0xBB && (unsigned char)data[2] == 0xBF)
    return 3;
  return 0;
}
