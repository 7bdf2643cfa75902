/*
 * Renders text in a chosen quoting style, for messages, shells or C-like strings. The convenience
 * functions assemble a quote_options and pass it to quote_in_slot, which keeps results in reusable
 * numbered buffers; the quote_alloc functions return fresh memory instead. Both rely on
 * quote_into_buffer_styled, which runs quote_pass once, or twice when a style that quotes on
 * demand finds that it must quote. Output is counted even where it does not fit, so a caller can
 * measure first and write afterwards. The default options and the slots are static and have no
 * locking.
 */
#include "quote.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>
#include <wchar.h>
#include <wctype.h>

#include "alloc.h"
#include "platform.h"
#include "translation.h"

// Runs parallel to quoting_style_vals: the same index gives name and value, so both arrays must
// change together. The custom style has no name here because it needs marks from its caller.
const char *const quoting_style_args[] = {
    "literal", "shell", "shell-always", "shell-escape", "shell-escape-always",
    "c", "c-maybe", "escape", "locale", "clocale", nullptr};

const quote_style quoting_style_vals[] = {
    literal_quoting_style, shell_quoting_style, shell_always_quoting_style,
    shell_escape_quoting_style, shell_escape_always_quoting_style,
    c_quoting_style, c_maybe_quoting_style, escape_quoting_style,
    locale_quoting_style, clocale_quoting_style};

namespace {

constexpr unsigned int int_bits = sizeof(unsigned int) * 8;

// Used wherever a function gets null options; the setters given null change it for all later
// callers.
quote_options default_quoting_options;

bool is_shell_style(quote_style s) {
  return s == shell_quoting_style || s == shell_always_quoting_style ||
         s == shell_escape_quoting_style ||
         s == shell_escape_always_quoting_style;
}

// The set is a bitmap with one bit per byte value, and a null set is empty.
bool in_set(const unsigned int *set, unsigned char c) {
  return set && ((set[c / int_bits] >> (c % int_bits)) & 1);
}

// Output with a bound: bytes beyond SIZE are counted, not written.
struct bounded_output {
  // May be null when size is 0, since put then only counts.
  char *buffer;
  size_t size;
  size_t length = 0;
  void put(char c) {
    if (length < size)
      buffer[length] = c;
    ++length;
  }
  void put(const char *s) {
    while (*s)
      put(*s++);
  }
};

char control_escape_letter(unsigned char c) {
  switch (c) {
  case '\a': return 'a';
  case '\b': return 'b';
  case '\t': return 't';
  case '\n': return 'n';
  case '\v': return 'v';
  case '\f': return 'f';
  case '\r': return 'r';
  default: return 0;
  }
}

// Three digits are written even for small values, so a digit that follows in the text cannot join
// the escape. Byte 27 becomes \033.
void put_octal(bounded_output &out, unsigned char c) {
  out.put('\\');
  out.put((char)('0' + ((c >> 6) & 3)));
  out.put((char)('0' + ((c >> 3) & 7)));
  out.put((char)('0' + (c & 7)));
}

// Characters that a shell would take specially anywhere in a word.
bool shell_special(unsigned char c) {
  return strchr(" !\"$&()*;<=>[^`|'\\", c) != nullptr && c != '\0';
}

// One pass over the text in a definite style.  Returns false when a "maybe"
// style meets a character that needs quoting, so the caller starts again in
// the always-quoting variant.
bool quote_pass(bounded_output &out, const char *text, size_t length,
                quote_style style, int flags, const unsigned int *extra,
                const char *left, const char *right) {
  bool maybe = style == shell_quoting_style ||
               style == shell_escape_quoting_style ||
               style == c_maybe_quoting_style;
  bool shell = is_shell_style(style);
  bool shell_escape = style == shell_escape_quoting_style ||
                      style == shell_escape_always_quoting_style;
  bool c_family = style == c_quoting_style || style == c_maybe_quoting_style;
  // A "maybe" pass omits its marks because it succeeds only if the text needs none. When it fails,
  // the caller discards its output.
  bool omit_marks = maybe || (flags & QA_ELIDE_OUTER_QUOTES) ||
                    style == literal_quoting_style ||
                    style == escape_quoting_style;
  bool multibyte = MB_CUR_MAX > 1;

  const char *close_mark = nullptr;
  const char *open_mark = nullptr;
  switch (style) {
  case shell_quoting_style: case shell_always_quoting_style:
  case shell_escape_quoting_style: case shell_escape_always_quoting_style:
    open_mark = close_mark = "'";
    break;
  case c_quoting_style: case c_maybe_quoting_style:
    open_mark = close_mark = "\"";
    break;
  case locale_quoting_style: case clocale_quoting_style:
    open_mark = locale_quote_mark("`", style);
    close_mark = locale_quote_mark("'", style);
    break;
  case custom_quoting_style:
    open_mark = left;
    close_mark = right;
    break;
  default:
    break;
  }
  size_t close_length = close_mark ? strlen(close_mark) : 0;

  if (maybe && shell && length == 0)
    return false;  // An empty word must be quoted to survive a shell.
  if (!omit_marks && open_mark)
    out.put(open_mark);

  bool in_dollar = false;  // inside a $'...' segment of the shell-escape styles
  mbstate_t state;
  memset(&state, 0, sizeof state);

  for (size_t i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)text[i];
    size_t char_length = 1;
    bool printable;
    if (c == '\0') {
      if (flags & QA_ELIDE_NULL_BYTES)
        continue;
      printable = false;
    } else if (c < 0x80 || !multibyte) {
      printable = isprint(c) != 0;
    } else {
      char32_t wc;
      size_t n = mbrtoc32(&wc, text + i, length - i, &state);
      // An invalid or cut-off sequence leaves the conversion state unusable. It is reset, and only
      // the current byte is treated as unprintable, so decoding resumes at the next byte.
      if (n == (size_t)-1 || n == (size_t)-2 || n == 0) {
        memset(&state, 0, sizeof state);
        printable = false;
      } else {
        char_length = n;
        printable = iswprint((wint_t)wc) != 0;
        // Back to one byte, so that the loop escapes this byte and then looks at the rest of the
        // character separately.
        if (!printable)
          char_length = 1;
      }
    }

    if (char_length > 1 && printable) {
      // A printable multibyte character is shown as it is; an unprintable
      // one is escaped byte by byte below.
      if (in_dollar) {
        // The first quote ends the $'...' segment and the second reopens ordinary single quotes,
        // in which the character can stand unchanged.
        out.put("''");
        in_dollar = false;
      }
      for (size_t k = 0; k < char_length; ++k)
        out.put(text[i + k]);
      i += char_length - 1;
      continue;
    }

    // Literal style escapes nothing, so unprintable bytes go out as they are.
    if (style == literal_quoting_style) {
      out.put((char)c);
      continue;
    }

    if (shell) {
      // Position matters for some characters: '#' and '~' count only at the start of the word, and
      // a brace only when it is the whole word. So "a#b" stays bare, while "#a" is quoted.
      bool force = !printable || shell_special(c) || in_set(extra, c) ||
                   ((c == '#' || c == '~') && i == 0) ||
                   ((c == '{' || c == '}') && length == 1);
      if (force && maybe)
        return false;
      if (!printable && shell_escape) {
        if (!in_dollar) {
          // Closes the single quotes and opens a $'...' segment, where backslash escapes work. In
          // the shell-escape-always style, a newline between a and b gives 'a'$'\n''b'.
          // Consecutive unprintable bytes share one segment.
          out.put("'$'");
          in_dollar = true;
        }
        char letter = control_escape_letter(c);
        if (letter) {
          out.put('\\');
          out.put(letter);
        } else {
          put_octal(out, c);
        }
        continue;
      }
      if (in_dollar) {
        out.put("''");
        in_dollar = false;
      }
      // Single quotes cannot contain a single quote, so they are closed, an escaped quote is added
      // and they are opened again: it's becomes 'it'\''s'.
      if (c == '\'')
        out.put("'\\''");
      else
        out.put((char)c);
      continue;
    }

    // The backslash-escaping styles.
    if (c == '\0') {
      if (maybe)
        return false;
      out.put("\\0");
      // A digit right after \0 would be read as part of the octal escape. Padding to \000 prevents
      // that: a null byte followed by 7 gives \0007.
      if (i + 1 < length && text[i + 1] >= '0' && text[i + 1] <= '9')
        out.put("00");
      continue;
    }
    if (!printable) {
      if (maybe)
        return false;
      char letter = control_escape_letter(c);
      if (letter) {
        out.put('\\');
        out.put(letter);
      } else {
        put_octal(out, c);
      }
      continue;
    }
    // In C style this covers the backslash and the double quote, so a"b becomes "a\"b".
    if (c == '\\' || in_set(extra, c) ||
        (close_length && length - i >= close_length &&
         memcmp(text + i, close_mark, close_length) == 0)) {
      if (maybe)
        return false;
      out.put('\\');
      out.put((char)c);
      continue;
    }
    if (c == '?' && c_family && (flags & QA_SPLIT_TRIGRAPHS) &&
        i + 2 < length && text[i + 1] == '?' &&
        strchr("=(/)'<!>-", text[i + 2]) && text[i + 2] != '\0') {
      if (maybe)
        return false;
      out.put("?\"\"?");
      ++i;
      continue;
    }
    out.put((char)c);
  }

  if (in_dollar && (omit_marks || !close_mark))
    out.put('\'');
  if (!omit_marks && close_mark)
    out.put(close_mark);
  return true;
}

// Gives the style for the second pass. None of the styles returned for a "maybe" style is itself
// one, so that pass cannot fail in turn.
quote_style always_variant(quote_style style) {
  switch (style) {
  case shell_quoting_style: return shell_always_quoting_style;
  case shell_escape_quoting_style: return shell_escape_always_quoting_style;
  case c_maybe_quoting_style: return c_quoting_style;
  default: return style;
  }
}

}  // namespace

const char *locale_quote_mark(const char *msgid, quote_style style) {
  const char *translation = _(msgid);
  // An unchanged message means that the catalogue has no translation, and the charset then decides
  // the marks.
  if (translation != msgid && strcmp(translation, msgid) != 0)
    return translation;
  const char *charset = locale_charset_name();
  bool opening = msgid[0] == '`';
  if (ascii_casecmp(charset, "UTF-8") == 0)
    return opening ? "\xe2\x80\x98" : "\xe2\x80\x99";
  if (ascii_casecmp(charset, "GB18030") == 0)
    return opening ? "\xa1\xae" : "\xa1\xaf";
  // Charsets without known curly quotes get the same plain mark on both sides: double for the
  // clocale style, single otherwise.
  return style == clocale_quoting_style ? "\"" : "'";
}

size_t quote_into_buffer_styled(char *buffer, size_t size, const char *text,
                                size_t length, quote_style style, int flags,
                                const unsigned int *quote_these_too,
                                const char *left_quote,
                                const char *right_quote) {
  // SIZE_MAX stands for text that ends at its null byte.
  if (length == SIZE_MAX)
    length = strlen(text);
  if (style == custom_quoting_style && (!left_quote || !right_quote))
    abort();
  bounded_output out{buffer, size};
  if (!quote_pass(out, text, length, style, flags, quote_these_too,
                  left_quote, right_quote)) {
    // Starts over at the front of the buffer, overwriting what the failed pass wrote. For "a b" in
    // shell style, the first pass stops at the blank and the second gives 'a b', length 5. The
    // extra characters are not passed again: they have already forced the outer marks, which is
    // all they ask for here. Eliding those marks is switched off for the same reason.
    out.length = 0;
    quote_pass(out, text, length, always_variant(style),
               flags & ~QA_ELIDE_OUTER_QUOTES, nullptr, left_quote,
               right_quote);
  }
  // The returned length excludes the terminator. A result of SIZE or more means that the output
  // was cut and left without a null byte.
  if (out.length < size)
    buffer[out.length] = '\0';
  return out.length;
}

quote_options *copy_quoting_options(const quote_options *options) {
  int saved = errno;
  // The copy is shallow: custom mark strings are shared with the source and must outlive both.
  quote_options *copy = (quote_options *)memdup_or_die(
      options ? options : &default_quoting_options, sizeof *copy);
  errno = saved;
  return copy;
}

quote_style quoting_style_of(const quote_options *options) {
  return (options ? options : &default_quoting_options)->style;
}

void set_quoting_style_of(quote_options *options, quote_style style) {
  (options ? options : &default_quoting_options)->style = style;
}

// Returns the previous setting of the character, so a caller can restore it. Only the lowest bit
// of ON counts.
int set_char_quoting(quote_options *options, char c, int on) {
  unsigned char uc = (unsigned char)c;
  unsigned int *p = (options ? options : &default_quoting_options)
                        ->quote_these_too + uc / int_bits;
  unsigned int shift = uc % int_bits;
  // The XOR below flips the bit only when the wanted value differs from the old one. With 32-bit
  // words, ':' (58) is bit 26 of word 1.
  int old = (int)((*p >> shift) & 1);
  *p ^= (unsigned int)((on & 1) ^ old) << shift;
  return old;
}

int set_quoting_flags(quote_options *options, int flags) {
  quote_options *o = options ? options : &default_quoting_options;
  int old = o->flags;
  o->flags = flags;
  return old;
}

void set_custom_marks(quote_options *options, const char *left,
                      const char *right) {
  quote_options *o = options ? options : &default_quoting_options;
  o->style = custom_quoting_style;
  if (!left || !right)
    abort();
  // Only the pointers are kept, so the strings must stay valid as long as the options are used.
  o->left_quote = left;
  o->right_quote = right;
}

size_t quote_into_buffer(char *buffer, size_t size, const char *text,
                         size_t length, const quote_options *options) {
  const quote_options *o = options ? options : &default_quoting_options;
  int saved = errno;
  size_t n = quote_into_buffer_styled(buffer, size, text, length, o->style,
                                      o->flags, o->quote_these_too,
                                      o->left_quote, o->right_quote);
  errno = saved;
  return n;
}

char *quote_alloc_length(const char *text, size_t length, size_t *size,
                         const quote_options *options) {
  const quote_options *o = options ? options : &default_quoting_options;
  int saved = errno;
  // Without SIZE the caller could not tell an embedded null byte from the end of the result, so
  // null bytes are dropped.
  int flags = o->flags | (size ? 0 : QA_ELIDE_NULL_BYTES);
  // A measuring run that writes nothing. The run below must use the same style, flags and marks,
  // or the computed size would not fit.
  size_t needed = quote_into_buffer_styled(nullptr, 0, text, length, o->style,
                                           flags, o->quote_these_too,
                                           o->left_quote, o->right_quote) + 1;
  char *result = (char *)alloc_chars_or_die(needed);
  quote_into_buffer_styled(result, needed, text, length, o->style, flags,
                           o->quote_these_too, o->left_quote, o->right_quote);
  errno = saved;
  if (size)
    *size = needed - 1;
  return result;
}

char *quote_alloc(const char *text, size_t length,
                  const quote_options *options) {
  return quote_alloc_length(text, length, nullptr, options);
}

namespace {

struct slot {
  size_t size;
  char *value;
};

// Slot 0 starts out in static memory, so short results in it need no allocation.
char slot0[256];
slot slot_vector0 = {sizeof slot0, slot0};
slot *slot_vector = &slot_vector0;
int slot_count = 1;

}  // namespace

// Returns to the initial state, after which the slots can be used again. Pointers handed out from
// heap buffers become invalid. The values go before the vector, since they are reached through it.
void quote_slots_free() {
  for (int i = 1; i < slot_count; ++i)
    free(slot_vector[i].value);
  if (slot_vector[0].value != slot0) {
    free(slot_vector[0].value);
    slot_vector0.size = sizeof slot0;
    slot_vector0.value = slot0;
  }
  if (slot_vector != &slot_vector0) {
    free(slot_vector);
    slot_vector = &slot_vector0;
  }
  slot_count = 1;
}

// The result belongs to slot N and lasts until that slot is used again or the slots are freed;
// callers must not free it. Two results needed at once, as in one message, require different slot
// numbers. TEXT must not lie in slot N itself, because the first attempt writes there while
// reading. OPTIONS may not be null here.
char *quote_in_slot(int n, const char *text, size_t length,
                    const quote_options *options) {
  int saved = errno;
  if (n < 0 || n >= INT_MAX)
    abort();
  if (slot_count <= n) {
    // The initial vector is static and cannot be reallocated, so the first growth allocates a new
    // block and copies slot 0 by hand.
    bool was_static = slot_vector == &slot_vector0;
    slot *grown = (slot *)array_realloc_or_die(
        was_static ? nullptr : slot_vector, (size_t)n + 1, sizeof(slot));
    if (was_static)
      grown[0] = slot_vector0;
    // New slots start with size 0 and a null buffer, so their first use only measures and then
    // allocates below. slot_count must still hold the old count at this point.
    memset(grown + slot_count, 0, ((size_t)n + 1 - slot_count) * sizeof(slot));
    slot_vector = grown;
    slot_count = n + 1;
  }
  size_t size = slot_vector[n].size;
  char *value = slot_vector[n].value;
  int flags = options->flags | QA_ELIDE_NULL_BYTES;
  size_t needed = quote_into_buffer_styled(
      value, size, text, length, options->style, flags,
      options->quote_these_too, options->left_quote, options->right_quote);
  // Equality means there is no room for the terminator: a length of 255 fits the 256-byte slot,
  // while 256 needs a new buffer of 257. The old content is not needed, so it is freed before the
  // new buffer is allocated. The static buffer is never freed.
  if (size <= needed) {
    size = needed + 1;
    if (value != slot0)
      free(value);
    value = alloc_chars_or_die(size);
    slot_vector[n].size = size;
    slot_vector[n].value = value;
    quote_into_buffer_styled(value, size, text, length, options->style, flags,
                             options->quote_these_too, options->left_quote,
                             options->right_quote);
  }
  errno = saved;
  return value;
}

namespace {

quote_options options_for_style(quote_style style) {
  // The custom style needs marks, which this function cannot supply; set_custom_marks is the way
  // to select it.
  if (style == custom_quoting_style)
    abort();
  quote_options o;
  // Zeroing leaves flags, extra characters and marks empty, so changes to the default options have
  // no effect on a style chosen this way.
  memset(&o, 0, sizeof o);
  o.style = style;
  return o;
}

const quote_options locale_quoting_options = options_for_style(
    locale_quoting_style);

}  // namespace

char *quote_default_n_length(int n, const char *text, size_t length) {
  return quote_in_slot(n, text, length, &default_quoting_options);
}
char *quote_default_n(int n, const char *text) {
  return quote_default_n_length(n, text, SIZE_MAX);
}
char *quote_default(const char *text) { return quote_default_n(0, text); }
char *quote_default_length(const char *text, size_t length) {
  return quote_default_n_length(0, text, length);
}

char *quote_with_style_n_length(int n, quote_style style, const char *text,
                                size_t length) {
  quote_options o = options_for_style(style);
  return quote_in_slot(n, text, length, &o);
}
char *quote_with_style_n(int n, quote_style style, const char *text) {
  return quote_with_style_n_length(n, style, text, SIZE_MAX);
}
char *quote_with_style(quote_style style, const char *text) {
  return quote_with_style_n(0, style, text);
}
char *quote_with_style_length(quote_style style, const char *text,
                              size_t length) {
  return quote_with_style_n_length(0, style, text, length);
}

char *quote_with_char_length(const char *text, size_t length, char ch) {
  // Works on a copy, so the extra character applies to this call and the shared defaults stay as
  // they were.
  quote_options o = default_quoting_options;
  set_char_quoting(&o, ch, 1);
  return quote_in_slot(0, text, length, &o);
}
char *quote_with_char(const char *text, char ch) {
  return quote_with_char_length(text, SIZE_MAX, ch);
}
char *quote_colon(const char *text) { return quote_with_char(text, ':'); }
char *quote_colon_length(const char *text, size_t length) {
  return quote_with_char_length(text, length, ':');
}

char *quote_with_style_colon_n(int n, quote_style style, const char *text) {
  // Starts from the bare style, whereas quote_colon starts from the default options and keeps
  // their flags and extra characters.
  quote_options o = options_for_style(style);
  set_char_quoting(&o, ':', 1);
  return quote_in_slot(n, text, SIZE_MAX, &o);
}

char *quote_custom_n_length(int n, const char *left, const char *right,
                            const char *text, size_t length) {
  // Flags and extra characters come from the defaults; style and marks are replaced in the copy.
  quote_options o = default_quoting_options;
  set_custom_marks(&o, left, right);
  return quote_in_slot(n, text, length, &o);
}
char *quote_custom_n(int n, const char *left, const char *right,
                     const char *text) {
  return quote_custom_n_length(n, left, right, text, SIZE_MAX);
}
char *quote_custom(const char *left, const char *right, const char *text) {
  return quote_custom_n(0, left, right, text);
}
char *quote_custom_length(const char *left, const char *right,
                          const char *text, size_t length) {
  return quote_custom_n_length(0, left, right, text, length);
}

// Uses the fixed locale style whatever the default options say. The quote_name functions without N
// share slot 0 with the other functions that take no slot number, so each such call may overwrite
// the previous result.
const char *quote_name_n_length(int n, const char *text, size_t length) {
  return quote_in_slot(n, text, length, &locale_quoting_options);
}
const char *quote_name_n(int n, const char *text) {
  return quote_name_n_length(n, text, SIZE_MAX);
}
const char *quote_name(const char *text) { return quote_name_n(0, text); }
const char *quote_name_length(const char *text, size_t length) {
  return quote_name_n_length(0, text, length);
}
