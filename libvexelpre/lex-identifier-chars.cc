// The identifier characters the lexer accepts beyond letters, digits and
// '_': UTF-8 characters and the escapes "\u", "\U", "\u{...}" and
// "\N{NAME}", and the turning of such a spelling into its UTF-8 node.
//
// Which characters count, and where, comes from the identifier-character
// table (ucn_valid_in_identifier).  The escapes themselves are read by a
// plain reader here: a malformed escape simply ends the identifier.
#include "libvexelpre/cpp-internal.h"

#include "libvexelpre/charset.h"
#include "libvexelpre/identifier-chars.h"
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
                    normalize_state *nst, uint32_t *cp) {
  const unsigned char *start = *pstr - 2;  // the backslash
  const unsigned char *s = *pstr;
  if (!read_escape(&s, limit, cp))
    return false;
  const int len = (int)(s - start);
  cppchar_t c = *cp;
  if ((!CPP_OPTION(engine, cplusplus) && c < 0xA0 && c != 0x24 &&
       c != 0x40 && c != 0x60) ||
      (c & 0x80000000u) || (c >= 0xD800 && c <= 0xDFFF)) {
    cpp_report(engine, CPP_DL_ERROR, "%.*s is not a valid universal character",
               len, start);
    *cp = 1;
  } else if (identifier_pos && c == 0x24 &&
             CPP_OPTION(engine, dollars_in_ident)) {
    if (CPP_OPTION(engine, warn_dollars) && !engine->state.skipping) {
      CPP_OPTION(engine, warn_dollars) = 0;
      cpp_report(engine, CPP_DL_PEDWARN, "'$' in identifier or number");
    }
  } else if (identifier_pos) {
    int validity = c > 0x10FFFF ? 0 : ucn_valid_in_identifier(engine, c, nst);
    if (validity == 0)
      cpp_report(engine, CPP_DL_ERROR,
                 "universal character %.*s is not valid in an identifier",
                 len, start);
    else if (validity == 2 && identifier_pos == 1)
      cpp_report(engine, CPP_DL_ERROR,
                 "universal character %.*s is not valid at the start of an "
                 "identifier",
                 len, start);
  }
  *pstr = s;
  return true;
}

bool lex_accept_utf8(cpp_engine *engine, const unsigned char **pstr,
                     const unsigned char *limit, int identifier_pos,
                     normalize_state *nst, uint32_t *cp) {
  const unsigned char *start = *pstr;
  const unsigned char *s = start;
  size_t left = (size_t)(limit - s);
  cppchar_t c;
  if (utf8_decode_one(&s, &left, &c)) {
    *cp = 0;
    return false;
  }
  *cp = c;
  if (identifier_pos) {
    const int len = (int)(s - start);
    int validity = c > 0x10FFFF ? 0 : ucn_valid_in_identifier(engine, c, nst);
    if (validity == 0) {
      // In C the character ends the identifier and stands as a token of
      // its own; C++ keeps it in the identifier after the error.
      if (!CPP_OPTION(engine, cplusplus))
        return false;
      cpp_report(engine, CPP_DL_ERROR,
                 "extended character %.*s is not valid in an identifier", len,
                 start);
    } else if (validity == 2 && identifier_pos == 1) {
      cpp_report(engine, CPP_DL_ERROR,
                 "extended character %.*s is not valid at the start of an "
                 "identifier",
                 len, start);
    }
  }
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
