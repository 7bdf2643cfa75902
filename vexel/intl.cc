/*
 * Connects the program to its message catalogue and the user's locale, and keeps the result in
 * globals that the rest of the code here reads. localization_init has to run first: until then
 * locale_encoding is null and locale_utf8 false, so a non-ASCII identifier can only be escaped. An
 * identifier is checked as UTF-8, then handed back as it is, converted with iconv, or written out
 * as escapes. Width measuring also follows the locale that localization_init selects.
 */
#include "vexel/intl.h"

#include "support/must-alloc.h"
#include "vexel/pretty-print.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iconv.h>
#include <langinfo.h>
#include <libintl.h>
#include <strings.h>

#define VEXEL_TEXT_DOMAIN "vexel"
#define VEXEL_LOCALE_DIR "/usr/share/locale"

const char *open_quote = "'";
const char *close_quote = "'";
const char *locale_encoding = nullptr;
bool locale_utf8 = false;

// The two hooks form a pair: iconv_converted gives back through the second what it got from the
// first, so replace both together.
void *(*identifier_to_locale_alloc)(size_t) = must_malloc;
void (*identifier_to_locale_free)(void *) = free;

void localization_init() {
  setlocale(LC_CTYPE, "");
  setlocale(LC_MESSAGES, "");
  bindtextdomain(VEXEL_TEXT_DOMAIN, VEXEL_LOCALE_DIR);
  textdomain(VEXEL_TEXT_DOMAIN);

  // A catalogue may choose its own quote marks through these two ids.
  open_quote = _("`");
  close_quote = _("'");

  // nl_langinfo reports on the locale in force, so this has to follow the setlocale call for
  // LC_CTYPE.
  locale_encoding = nl_langinfo(CODESET);
  if (locale_encoding && (!strcasecmp(locale_encoding, "utf-8") ||
                          !strcasecmp(locale_encoding, "utf8")))
    locale_utf8 = true;

  // Both ids coming back unchanged means that the catalogue chose no marks, so curly ones are used
  // in UTF-8 and plain ones elsewhere.
  if (!strcmp(open_quote, "`") && !strcmp(close_quote, "'")) {
    open_quote = "'";
    if (locale_utf8) {
      open_quote = "\xe2\x80\x98";
      close_quote = "\xe2\x80\x99";
    }
  }
}

const char *translate_message(const char *msgid) {
  // The empty id would give the catalogue's header.
  if (!msgid || !*msgid)
    return msgid;
  return gettext(msgid);
}

const char *translate_plural(const char *singular, const char *plural,
                             unsigned long count) {
  return ngettext(singular, plural, count);
}

const char *builtin_file_name() { return _("<built-in>"); }

size_t display_width_of_text(const char *text) {
  // A null target only counts the wide characters; the byte length stands in when the text is
  // invalid in the locale.
  size_t n = mbstowcs(nullptr, text, 0);
  if (n == (size_t)-1)
    return strlen(text);
  wchar_t *wide = static_cast<wchar_t *>(must_malloc((n + 1) * sizeof(wchar_t)));
  mbstowcs(wide, text, n + 1);
  int width = wcswidth(wide, n);
  free(wide);
  // A text with characters that have no width falls back to its length.
  return width < 0 ? strlen(text) : (size_t)width;
}

char *blank_string_of_width(const char *text) {
  size_t width = display_width_of_text(text);
  char *blanks = static_cast<char *>(must_malloc(width + 1));
  memset(blanks, ' ', width);
  blanks[width] = '\0';
  return blanks;
}

// Escapes every byte outside printable ASCII as a backslash and three octal
// digits.
static char *octal_escaped(const char *ident) {
  size_t len = strlen(ident);
  // Four bytes is the worst case for one input byte: the two bytes of U+00E9 become \303\251,
  // eight characters.
  char *out = static_cast<char *>(identifier_to_locale_alloc(4 * len + 1));
  char *p = out;
  for (const unsigned char *s = (const unsigned char *)ident; *s; ++s) {
    if (*s >= 0x20 && *s <= 0x7E)
      *p++ = *s;
    else
      p += sprintf(p, "\\%03o", *s);
  }
  *p = '\0';
  return out;
}

static char *iconv_converted(const char *ident, size_t len) {
  iconv_t cd = iconv_open(locale_encoding, "UTF-8");
  if (cd == (iconv_t)-1)
    return nullptr;
  size_t size = 4 * len + 1;
  for (;;) {
    char *buf = static_cast<char *>(identifier_to_locale_alloc(size));
    char *in = const_cast<char *>(ident);
    size_t in_left = len;
    char *out = buf;
    size_t out_left = size - 1;
    // A retry starts again at the first input byte, so the shift state left by the attempt that
    // ran out of room is cleared.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &in, &in_left, &out, &out_left);
    if (r == (size_t)-1 && errno == E2BIG) {
      identifier_to_locale_free(buf);
      size *= 2;
      continue;
    }
    if (r != 0) {
      // Failed, or some character had no exact equivalent.
      identifier_to_locale_free(buf);
      iconv_close(cd);
      return nullptr;
    }
    // Stateful encodings may need a closing shift sequence, which has to be written before the
    // terminator.
    if (iconv(cd, nullptr, nullptr, &out, &out_left) == (size_t)-1) {
      identifier_to_locale_free(buf);
      iconv_close(cd);
      return nullptr;
    }
    *out = '\0';
    iconv_close(cd);
    return buf;
  }
}

const char *identifier_to_locale_charset(const char *ident) {
  size_t len = strlen(ident);
  bool all_ascii = true;
  for (size_t i = 0; i < len;) {
    unsigned int c;
    int n = decode_utf8_char((const unsigned char *)ident + i, len - i, &c);
    // One malformed sequence or control character sends the whole identifier to octal, including
    // the parts that were readable.
    if (n == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F))
      return octal_escaped(ident);
    if (c >= 0x80)
      all_ascii = false;
    i += n;
  }
  if (all_ascii || locale_utf8)
    return ident;

  if (locale_encoding) {
    if (char *converted = iconv_converted(ident, len))
      return converted;
  }

  // An escape takes ten characters, as in \U000000e9, so ten per input byte is enough.
  char *out = static_cast<char *>(identifier_to_locale_alloc(10 * len + 1));
  char *p = out;
  for (size_t i = 0; i < len;) {
    unsigned int c;
    int n = decode_utf8_char((const unsigned char *)ident + i, len - i, &c);
    if (c < 0x80)
      *p++ = (char)c;
    else
      p += sprintf(p, "\\U%08x", c);
    i += n;
  }
  *p = '\0';
  return out;
}
