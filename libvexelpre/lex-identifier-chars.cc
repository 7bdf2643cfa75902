// The identifier characters the lexer accepts beyond letters, digits and
// '_': UTF-8 characters and the escapes "\u", "\U", "\u{...}" and
// "\N{NAME}", and the turning of such a spelling into its UTF-8 node.
//
// Interim rules until the identifier-character tables and the full escape
// checks of the character-set code are in: every well-formed character
// from U+00A0 to U+10FFFF counts as an identifier character anywhere, and
// an escape is taken when it is complete and names such a character (or
// '$'); the per-standard tables, the normalisation state and the escape
// diagnostics come with that code.
#include "libvexelpre/cpp-internal.h"

#include "libvexelpre/charset.h"
#include "libvexelpre/unicode-names.h"
#include "support/must-alloc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool identifier_code_point(uint32_t c) {
  return c >= 0xA0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Reads the escape after its letter at *P (the letter is P[-1]); on success
// *P moves past it and *CP holds its value.
bool read_escape(const unsigned char **p, const unsigned char *limit,
                 uint32_t *cp) {
  const unsigned char *s = *p;
  unsigned char letter = s[-1];
  uint32_t value = 0;
  if (letter == 'N') {
    if (s >= limit || *s != '{')
      return false;
    const unsigned char *name = ++s;
    while (s < limit && ((*s >= 'A' && *s <= 'Z') || (*s >= '0' && *s <= '9') ||
                         *s == ' ' || *s == '-'))
      s++;
    if (s >= limit || *s != '}' || s == name ||
        (size_t)(s - name) > UNICODE_NAME_MAX_LENGTH)
      return false;
    cppchar_t c = unicode_name_lookup(reinterpret_cast<const char *>(name),
                                      (size_t)(s - name), unicode_name_tree,
                                      nullptr);
    if (c == UNICODE_NAME_NONE)
      return false;
    *cp = c;
    *p = s + 1;
    return true;
  }
  if (letter == 'u' && s < limit && *s == '{') {
    s++;
    int digits = 0;
    while (s < limit && hex_value(*s) >= 0) {
      if (value > 0x10FFFF)
        return false;
      value = value * 16 + (uint32_t)hex_value(*s++);
      digits++;
    }
    if (!digits || s >= limit || *s != '}')
      return false;
    *cp = value;
    *p = s + 1;
    return true;
  }
  int count = letter == 'u' ? 4 : 8;
  for (int i = 0; i < count; i++) {
    if (s >= limit || hex_value(*s) < 0)
      return false;
    value = value * 16 + (uint32_t)hex_value(*s++);
  }
  *cp = value;
  *p = s;
  return true;
}

}  // namespace

bool lex_accept_ucn(cpp_engine *engine, const unsigned char **pstr,
                    const unsigned char *limit, int identifier_pos,
                    normalize_state *, uint32_t *cp) {
  const unsigned char *s = *pstr;
  if (!read_escape(&s, limit, cp))
    return false;
  if (identifier_pos && *cp == '$') {
    if (!CPP_OPTION(engine, dollars_in_ident))
      return false;
  } else if (!identifier_code_point(*cp)) {
    return false;
  }
  *pstr = s;
  return true;
}

bool lex_accept_utf8(cpp_engine *, const unsigned char **pstr,
                     const unsigned char *limit, int identifier_pos,
                     normalize_state *, uint32_t *cp) {
  const unsigned char *s = *pstr;
  size_t left = (size_t)(limit - s);
  cppchar_t c;
  if (utf8_decode_one(&s, &left, &c)) {
    *cp = 0;
    return false;
  }
  if (identifier_pos && !identifier_code_point(c))
    return false;
  *cp = c;
  *pstr = s;
  return true;
}

identifier_node *lex_identifier_from_spelling(cpp_engine *engine,
                                              const unsigned char *spelling,
                                              size_t length) {
  // Escapes never grow when written as UTF-8 ("\u" and four digits are
  // six bytes, at most four in UTF-8).
  unsigned char *buf = static_cast<unsigned char *>(must_malloc(length + 1));
  unsigned char *out = buf;
  const unsigned char *end = spelling + length;
  for (const unsigned char *p = spelling; p < end;) {
    if (*p == '\\' && p + 1 < end &&
        (p[1] == 'u' || p[1] == 'U' || p[1] == 'N')) {
      const unsigned char *s = p + 2;
      uint32_t cp;
      if (read_escape(&s, end, &cp)) {
        if (cp == '$') {
          *out++ = '$';
        } else {
          size_t room = (size_t)(buf + length - out);
          if (utf8_encode_one(cp, &out, &room)) {
            errno = E2BIG;
            cpp_report_errno(engine, CPP_DL_ERROR,
                             "converting UCN to source character set");
            break;
          }
        }
        p = s;
        continue;
      }
    }
    *out++ = *p++;
  }
  identifier_node *node =
      cpp_identifier_lookup(engine, buf, (size_t)(out - buf));
  free(buf);
  return node;
}
