// Universal character names (\u, \U, the delimited \u{...} and the named
// \N{...}) and UTF-8 characters: the checks of their form and value in
// identifiers and literals, and identifiers spelled with escapes turned into
// their UTF-8 nodes.
#include "libvexelpre/ucn.h"

#include "libvexelpre/identifier-chars.h"
#include "libvexelpre/unicode-names.h"
#include "support/must-alloc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Decodes single characters written as escapes or UTF-8, and turns whole identifier spellings into
// UTF-8 nodes. _cpp_valid_ucn and _cpp_check_utf8_char each read one character at the caller's
// cursor, judge it by the language options and, inside identifiers, pass the caller's
// normalize_state to the identifier check. _cpp_identifier_from_spelling reads the escape forms
// again without messages about their form, writes UTF-8 into a temporary buffer and looks up the
// node. Named escapes go to unicode_name_lookup, where a null last argument asks for the exact
// name and a buffer asks for a loose match.
int hex_digit_value(unsigned char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  // Negative, so that the digit loops can stop on it without confusing it with the digit 0.
  return -1;
}

bool is_letter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool is_alnum(unsigned char c) {
  return is_letter(c) || is_digit(c);
}

// Characters a name of a named escape runs over.
bool is_name_char(unsigned char c) {
  return is_alnum(c) || c == '_' || c == ' ' || c == '-';
}

// Takes one range from the reader per call, so it must be called once for each source character
// consumed; otherwise later ranges would shift. With a null reader RANGE is not touched.
void extend_range(source_span *range, literal_location_reader *reader) {
  if (reader)
    range->finish = reader->next_range().finish;
}

// The character loosely named by the LENGTH bytes at NAME (blanks and '_'
// dropped, medial hyphens dropped, letters upper-cased), with its name in
// CANONICAL; UNICODE_NAME_NONE when there is none.
cppchar_t loose_name_lookup(const unsigned char *name, size_t length,
                            char *canonical) {
  // Holds the loose key, which is passed on with its length and gets no terminating NUL.
  char key[UNICODE_NAME_MAX_LENGTH + 1];
  size_t n = 0;
  for (size_t i = 0; i < length; i++) {
    unsigned char c = name[i];
    if (c == ' ' || c == '_')
      continue;
    // Only a hyphen between two letters or digits is dropped. In "TIBETAN LETTER -A" a blank
    // precedes it, so the key keeps it as "TIBETANLETTER-A".
    if (c == '-' && i > 0 && i + 1 < length && is_alnum(name[i - 1]) &&
        is_alnum(name[i + 1]))
      continue;
    // Tested before the store, so an overlong name is answered as unknown instead of overrunning
    // the key.
    if (n == UNICODE_NAME_MAX_LENGTH)
      return UNICODE_NAME_NONE;
    key[n++] = (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  cppchar_t result = unicode_name_lookup(key, n, unicode_name_tree, canonical);
  if (result == 0x1180) {
    // HANGUL JUNGSEONG O-E and HANGUL JUNGSEONG OE differ only in the
    // hyphen that the loose key drops: look at the name as written.
    const unsigned char *p = name + length;
    while (p > name && (p[-1] == ' ' || p[-1] == '_'))
      p--;
    if (p > name)
      p--;  // the final E
    while (p > name && (p[-1] == ' ' || p[-1] == '_'))
      p--;
    // P is now just after whatever precedes the final E. For "o-e" that is the hyphen and 0x1180
    // stands; for "oe" it is the O, so both the result and the canonical name are replaced.
    if (p == name || p[-1] != '-') {
      result = 0x116C;
      static const char oe[] = "HANGUL JUNGSEONG OE";
      memcpy(canonical, oe, sizeof oe);
    }
  }
  return result;
}

}  // namespace

// The letter selects the form, the form's branch gathers RESULT, and the checks at the end judge
// the value. Only the local STR moves while reading, so each false return leaves *PSTR where the
// caller had it.
bool _cpp_valid_ucn(cpp_engine *engine, const unsigned char **pstr,
                    const unsigned char *limit, int identifier_pos,
                    normalize_state *nst, cppchar_t *cp,
                    source_span *char_range,
                    literal_location_reader *loc_reader) {
  const unsigned char *str = *pstr;
  // The backslash and the letter must really lie just before *PSTR: messages quote the escape from
  // BASE, and the letter is read back from STR[-1].
  const unsigned char *base = str - 2;
  unsigned char letter = str[-1];
  cppchar_t result = 0;

  if (!CPP_OPTION(engine, cplusplus) && !CPP_OPTION(engine, c99))
    cpp_report(engine, CPP_DL_WARNING,
               "universal character names are only valid in C++ and C99");
  else if (CPP_OPTION(engine, cpp_warn_c90_c99_compat) > 0 &&
           !CPP_OPTION(engine, cplusplus))
    cpp_report(engine, CPP_DL_WARNING,
               "C99's universal character names are incompatible with C90");
  else if (CPP_WTRADITIONAL(engine) && identifier_pos == 0)
    cpp_report_warning(engine, CPP_W_TRADITIONAL,
                       "the meaning of '\\%c' is different in traditional C",
                       (int)letter);

  // Digits still wanted by a plain form (0 once complete); a delimited form
  // takes any number and must close with '}'.
  unsigned wanted = 0;
  bool delimited = false;
  bool named = false;
  if (letter == 'u') {
    wanted = 4;
    // A literal always takes the brace as a delimited form. An identifier in strict standard mode
    // without the option does not: the brace then stops the digit loop at once and the identifier
    // ends before the escape.
    if (str < limit && *str == '{' &&
        (identifier_pos == 0 || CPP_OPTION(engine, delimited_escape_seqs) ||
         !CPP_OPTION(engine, std))) {
      str++;
      delimited = true;
      extend_range(char_range, loc_reader);
    }
  } else if (letter == 'U') {
    wanted = 8;
  } else if (letter == 'N') {
    if (identifier_pos && !CPP_OPTION(engine, delimited_escape_seqs) &&
        CPP_OPTION(engine, std)) {
      *cp = 0;
      return false;
    }
    if (str < limit && *str == '{') {
      str++;
      named = true;
      extend_range(char_range, loc_reader);
    } else if (identifier_pos) {
      *cp = 0;
      return false;
    } else {
      cpp_report(engine, CPP_DL_ERROR, "'\\N' not followed by '{'");
      wanted = 4;
    }
  } else {
    cpp_report(engine, CPP_DL_ICE, "In _cpp_valid_ucn but not a UCN");
    wanted = 4;
  }

  if (named) {
    const unsigned char *name = str;
    // Stays true while the name has no lower-case letter or '_'. Only such a name is tried in the
    // exact lookup, and in an identifier only such a name can make an unknown character an error.
    bool strict = true;
    while (str < limit && is_name_char(*str)) {
      if ((*str >= 'a' && *str <= 'z') || *str == '_')
        strict = false;
      str++;
      extend_range(char_range, loc_reader);
    }
    int name_length = (int)(str - name);
    if (str < limit && *str == '}') {
      if (name == str && identifier_pos) {
        cpp_report_warning(engine, CPP_W_UNICODE,
                           "empty named universal character escape "
                           "sequence; treating it as separate tokens");
        *cp = 0;
        return false;
      }
      if (name == str)
        cpp_report(engine, CPP_DL_ERROR,
                   "empty named universal character escape sequence");
      else if (!CPP_OPTION(engine, delimited_escape_seqs) &&
               CPP_PEDANTIC(engine) && (strict || !identifier_pos))
        cpp_report(engine, CPP_DL_PEDWARN,
                   "named universal character escapes are only valid in "
                   "C++23");
      if (name == str) {
        // The value test below exempts 0x40 in every language, so the empty name is not reported a
        // second time.
        result = 0x40;
      } else {
        result = UNICODE_NAME_NONE;
        // The null last argument asks for the exact spelling; a name over the maximum length is
        // not looked up at all.
        if (strict && (size_t)name_length <= UNICODE_NAME_MAX_LENGTH)
          result = unicode_name_lookup(reinterpret_cast<const char *>(name),
                                       (size_t)name_length, unicode_name_tree,
                                       nullptr);
        if (result == UNICODE_NAME_NONE) {
          // In an identifier an unknown name ends the identifier unless the option is on and the
          // spelling is strict. With the option on, "\N{no such}" becomes separate tokens while
          // "\N{NO SUCH}" is an error.
          bool separate =
              identifier_pos &&
              (!CPP_OPTION(engine, delimited_escape_seqs) || !strict);
          // Cleared when the warning was not issued, so that the "did you mean" note never appears
          // without the message it belongs to.
          bool shown = true;
          if (separate)
            shown = cpp_report_warning(
                engine, CPP_W_UNICODE,
                "\\N{%.*s} is not a valid universal character; treating it "
                "as separate tokens",
                name_length, name);
          else
            cpp_report(engine, CPP_DL_ERROR,
                       "\\N{%.*s} is not a valid universal character",
                       name_length, name);
          char canonical[UNICODE_NAME_MAX_LENGTH + 1];
          // After an error, a loose match also becomes the value of the escape. Without one, 0xC0
          // is used, which is above 0xA0 and no surrogate, so the range test below stays quiet.
          result = loose_name_lookup(name, (size_t)name_length, canonical);
          if (result != UNICODE_NAME_NONE && shown)
            cpp_report(engine, CPP_DL_NOTE, "did you mean \\N{%s}?", canonical);
          else
            result = 0xC0;
          if (separate) {
            *cp = 0;
            return false;
          }
        }
      }
      str++;
      extend_range(char_range, loc_reader);
    } else if (identifier_pos) {
      cpp_report_warning(engine, CPP_W_UNICODE,
                         "'\\N{' not terminated with '}' after %.*s; "
                         "treating it as separate tokens",
                         (int)(str - base), base);
      *cp = 0;
      return false;
    } else {
      cpp_report(engine, CPP_DL_ERROR,
                 "'\\N{' not terminated with '}' after %.*s", (int)(str - base),
                 base);
      result = 1;
    }
  } else {
    bool incomplete;
    if (delimited) {
      unsigned significant = 0;
      bool any = false;
      while (str < limit && hex_digit_value(*str) >= 0) {
        int d = hex_digit_value(*str++);
        extend_range(char_range, loc_reader);
        any = true;
        if (significant || d)
          significant++;
        result = (result << 4) | (cppchar_t)d;
        // Nine significant digits cannot name a character.
        if (significant > 8)
          result |= 0x80000000;
      }
      incomplete = true;
      if (str < limit && *str == '}') {
        if (!any && identifier_pos) {
          cpp_report_warning(engine, CPP_W_UNICODE,
                             "empty delimited escape sequence; treating it "
                             "as separate tokens");
          *cp = 0;
          return false;
        }
        if (!any)
          cpp_report(engine, CPP_DL_ERROR, "empty delimited escape sequence");
        else if (!CPP_OPTION(engine, delimited_escape_seqs) &&
                 CPP_PEDANTIC(engine))
          cpp_report(engine, CPP_DL_PEDWARN,
                     "delimited escape sequences are only valid in C++23");
        str++;
        extend_range(char_range, loc_reader);
        incomplete = false;
      }
    } else {
      while (wanted && str < limit && hex_digit_value(*str) >= 0) {
        result = (result << 4) | (cppchar_t)hex_digit_value(*str++);
        extend_range(char_range, loc_reader);
        wanted--;
      }
      incomplete = wanted != 0;
    }
    if (incomplete) {
      // A plain form that is too short ends an identifier silently; only the delimited form gets a
      // warning.
      if (identifier_pos) {
        if (delimited)
          cpp_report_warning(engine, CPP_W_UNICODE,
                             "'\\u{' not terminated with '}' after %.*s; "
                             "treating it as separate tokens",
                             (int)(str - base), base);
        *cp = 0;
        return false;
      }
      if (delimited)
        cpp_report(engine, CPP_DL_ERROR,
                   "'\\u{' not terminated with '}' after %.*s",
                   (int)(str - base), base);
      else
        cpp_report(engine, CPP_DL_ERROR,
                   "incomplete universal character name %.*s",
                   (int)(str - base), base);
      result = 1;
      *pstr = str;
      *cp = result;
      return true;
    }
  }

  // Values below 0xA0 are refused in C apart from '$', '@' and '`', while C++ leaves them to the
  // later branches. The top bit and the surrogates are refused in both. The result is still true,
  // so the escape is consumed with the value 1.
  if ((result < 0xA0 && !CPP_OPTION(engine, cplusplus) && result != 0x24 &&
       result != 0x40 && result != 0x60) ||
      (result & 0x80000000) || (result >= 0xD800 && result <= 0xDFFF)) {
    cpp_report(engine, CPP_DL_ERROR, "%.*s is not a valid universal character",
               (int)(str - base), base);
    result = 1;
  } else if (identifier_pos && result == 0x24 &&
             CPP_OPTION(engine, dollars_in_ident)) {
    if (CPP_OPTION(engine, warn_dollars) && !engine->state.skipping) {
      // Clearing the option limits the message to one per engine. Text being skipped does not use
      // it up.
      CPP_OPTION(engine, warn_dollars) = 0;
      cpp_report(engine, CPP_DL_PEDWARN, "'$' in identifier or number");
    }
    // This branch bypasses ucn_valid_in_identifier, which is given the normalization state, so the
    // state is updated here, with class 0 for '$'.
    nst->previous = result;
    nst->prev_class = 0;
  } else if (identifier_pos) {
    // 0 means not allowed anywhere and 2 not allowed first, so 2 passes when IDENTIFIER_POS is 2.
    // After either error the character still counts as part of the identifier.
    int validity =
        result > 0x10FFFF ? 0 : ucn_valid_in_identifier(engine, result, nst);
    if (validity == 0)
      cpp_report(engine, CPP_DL_ERROR,
                 "universal character %.*s is not valid in an identifier",
                 (int)(str - base), base);
    else if (validity == 2 && identifier_pos == 1)
      cpp_report(engine, CPP_DL_ERROR,
                 "universal character %.*s is not valid at the start of an "
                 "identifier",
                 (int)(str - base), base);
  } else if (result > 0x10FFFF && !(CPP_OPTION(engine, cplusplus) &&
                                    CPP_OPTION(engine, lang) >= CLK_GNUCXX &&
                                    CPP_OPTION(engine, lang) <= CLK_CXX17)) {
    // Only literals get here, as the identifier branches come first. The value is kept after the
    // message, and the C++ modes from CLK_GNUCXX to CLK_CXX17 accept it silently.
    cpp_report(engine, CPP_DL_PEDWARN, "%.*s is outside the UCS codespace",
               (int)(str - base), base);
  }

  *cp = result;
  *pstr = str;
  return true;
}

bool _cpp_check_utf8_char(cpp_engine *engine, const unsigned char **pstr,
                          const unsigned char *limit, int identifier_pos,
                          normalize_state *nst, cppchar_t *cp) {
  const unsigned char *base = *pstr;
  size_t left = (size_t)(limit - base);
  if (utf8_decode_one(pstr, &left, cp)) {
    // No message: the byte becomes a token of its own.
    *cp = 0;
    return false;
  }
  // In a literal every character that decodes is accepted.
  if (!identifier_pos)
    return true;
  int validity = *cp > 0x10FFFF ? 0 : ucn_valid_in_identifier(engine, *cp, nst);
  if (validity == 0) {
    // In C++ the character was logically a UCN since the first phase of
    // translation; in C it is a token of its own.
    if (!CPP_OPTION(engine, cplusplus)) {
      *pstr = base;
      // The decoder had moved the cursor, so it was put back to leave the bytes for another token.
      // *CP keeps the decoded value here, unlike after a failed decode.
      return false;
    }
    cpp_report(engine, CPP_DL_ERROR,
               "extended character %.*s is not valid in an identifier",
               (int)(*pstr - base), base);
  } else if (validity == 2 && identifier_pos == 1) {
    cpp_report(engine, CPP_DL_ERROR,
               "extended character %.*s is not valid at the start of an "
               "identifier",
               (int)(*pstr - base), base);
  }
  // Also reached after the errors above: the character is consumed and stays in the identifier.
  return true;
}

identifier_node *_cpp_identifier_from_spelling(cpp_engine *engine,
                                               const unsigned char *spelling,
                                               size_t length) {
  // An escape never grows when written in UTF-8 ("\u" and four digits are
  // six bytes, a character at most four).
  unsigned char *buf = static_cast<unsigned char *>(must_malloc(length + 1));
  unsigned char *out = buf;
  const unsigned char *end = spelling + length;
  for (const unsigned char *p = spelling; p < end;) {
    if (!(*p == '\\' && p + 1 < end &&
          (p[1] == 'u' || p[1] == 'U' || p[1] == 'N'))) {
      *out++ = *p++;
      continue;
    }
    const unsigned char *s = p + 2;
    cppchar_t value = 0;
    bool complete = false, overflow = false;
    if (p[1] == 'N') {
      if (s < end && *s == '{') {
        const unsigned char *name = ++s;
        // '_' ends the scan: _cpp_valid_ucn does not accept a name containing it in an identifier.
        while (s < end && (is_alnum(*s) || *s == ' ' || *s == '-'))
          s++;
        if (s < end && *s == '}') {
          size_t n = (size_t)(s - name);
          value =
              n <= UNICODE_NAME_MAX_LENGTH
                  ? unicode_name_lookup(reinterpret_cast<const char *>(name), n,
                                        unicode_name_tree, nullptr)
                  : UNICODE_NAME_NONE;
          if (value == UNICODE_NAME_NONE)
            value = 1;
          s++;
          complete = true;
        }
      }
    } else if (p[1] == 'u' && s < end && *s == '{') {
      s++;
      while (s < end && hex_digit_value(*s) >= 0) {
        // Tested before the shift: from 0x8000000 on, another digit would give 0x80000000 or more.
        // The flag stays set because later shifts may lose those bits, and leading zeros never set
        // it.
        overflow |= (value >> 27) != 0;
        value = (value << 4) | (cppchar_t)hex_digit_value(*s++);
      }
      if (s < end && *s == '}') {
        s++;
        complete = true;
      }
    } else {
      int digits = p[1] == 'u' ? 4 : 8;
      while (digits && s < end && hex_digit_value(*s) >= 0) {
        value = (value << 4) | (cppchar_t)hex_digit_value(*s++);
        digits--;
      }
      complete = digits == 0;
    }
    // S is at least two bytes past P, so the loop moves forward even when nothing after the letter
    // could be read.
    if (!complete) {
      // Copied as far as it was read.
      while (p < s)
        *out++ = *p++;
      continue;
    }
    p = s;
    // Too many digits: the stand-in the escape check gave such a value.
    if (overflow || value > 0x7FFFFFFF)
      value = 1;
    if (value == 0x24) {
      *out++ = '$';
      continue;
    }
    // What is left of the LENGTH bytes, which the encoder must not exceed.
    size_t room = (size_t)(buf + length - out);
    if (utf8_encode_one(value, &out, &room)) {
      errno = E2BIG;
      cpp_report_errno(engine, CPP_DL_ERROR,
                       "converting UCN to source character set");
      // The node is then made from the text converted so far.
      break;
    }
  }
  identifier_node *node =
      cpp_identifier_lookup(engine, buf, (size_t)(out - buf));
  free(buf);
  return node;
}
