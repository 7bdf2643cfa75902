// String literals interpreted into an execution character set: prefixes,
// raw strings, escapes and universal character names, the concatenation of
// adjacent literals, and the source span of each resulting byte.
#include "libvexelpre/cpp-literals.h"
#include "libvexelpre/ucn.h"

#include "support/must-alloc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Bits that a character of WIDTH bits can hold: 8 gives 0xFF, 16 gives 0xFFFF. A width of 32 or
// more is answered separately because shifting a 32-bit value by its full width is undefined.
cppchar_t width_mask(int width) {
  return width >= 32 ? ~(cppchar_t)0 : ((cppchar_t)1 << width) - 1;
}

bool is_hex_digit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// C must already have passed is_hex_digit. Digits sort below letters, and setting bit 0x20 folds
// upper case to lower, so 'B' becomes 'b' and yields 11.
unsigned hex_digit(unsigned char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Excludes the space, control characters, DEL and every byte from 0x80 up, so a lone byte of a
// multibyte character does not count as graphic.
bool is_graphic(unsigned char c) {
  return c > ' ' && c < 0x7F;
}

// Where the escape being converted writes and records its spans.
struct escape_context {
  cpp_engine *engine;
  // The closing quote of the current literal; digit loops stop here.
  const unsigned char *limit;
  conversion_buffer *out;  // null when only the spans are wanted
  charset_converter *cvt;
  literal_location_reader *reader;
  substring_range_list *ranges;
  source_span range;  // the escape's characters so far
};

// Takes one step from the reader and stretches the escape's span over it. The reader has no link
// to the text pointer, so each source character consumed needs its own step, or all later spans
// shift.
void extend(escape_context &e) {
  if (e.reader)
    e.range.finish = e.reader->next_range().finish;
}

void add_escape_range(escape_context &e) {
  if (e.ranges)
    e.ranges->add_range(e.range);
}

// The span is recorded even when no output is wanted, so a numeric escape counts as one entry in
// both modes.
void emit_number(escape_context &e, cppchar_t n) {
  if (e.out)
    emit_numeric_value(e.engine, n, e.out, e.cvt);
  add_escape_range(e);
}

void pedwarn_delimited(cpp_engine *engine) {
  if (!CPP_OPTION(engine, delimited_escape_seqs) && CPP_PEDANTIC(engine))
    cpp_report(engine, CPP_DL_PEDWARN,
               "delimited escape sequences are only valid in C++23");
}

// FROM is at the 'u', 'U' or 'N'.
const unsigned char *convert_ucn(escape_context &e, const unsigned char *from) {
  from++;
  extend(e);
  normalize_state nst = INITIAL_NORMALIZE_STATE;
  cppchar_t ucn = 0;
  _cpp_valid_ucn(e.engine, &from, e.limit, 0, &nst, &ucn, &e.range, e.reader);
  unsigned char buf[6];
  unsigned char *bufp = buf;
  size_t room = sizeof buf;
  if (int error = utf8_encode_one(ucn, &bufp, &room)) {
    errno = error;
    cpp_report_errno(e.engine, CPP_DL_ERROR,
                     "converting UCN to source character set");
    return from;
  }
  // The encoder lowers room by what it wrote: U+00E9 takes two bytes, leaving 4 of 6, so n is 2.
  size_t n = sizeof buf - room;
  if (e.out && !e.cvt->func(e.cvt->cd, buf, n, e.out))
    cpp_report_errno(e.engine, CPP_DL_ERROR,
                     "converting UCN to execution character set");
  // Every encoded byte gets the span of the whole escape, keeping one span per output byte.
  if (e.ranges)
    for (size_t i = 0; i < n; i++)
      e.ranges->add_range(e.range);
  return from;
}

// FROM is at the 'x'.
const unsigned char *convert_hex(escape_context &e, const unsigned char *from) {
  // The backslash, kept so that the message about a missing brace can quote the escape from its
  // start.
  const unsigned char *base = from - 1;
  if (CPP_WTRADITIONAL(e.engine))
    cpp_report_warning(e.engine, CPP_W_TRADITIONAL,
                       "the meaning of '\\x' is different in traditional C");
  from++;
  extend(e);
  bool delimited = false;
  if (from < e.limit && *from == '{') {
    delimited = true;
    from++;
    extend(e);
  }
  cppchar_t n = 0, overflow = 0;
  bool digits = false;
  while (from < e.limit && is_hex_digit(*from)) {
    // Nonzero if the shift about to happen would drop set bits. With n at 0x12345678, shifting up
    // and back gives 0x02345678, and the difference 0x10000000 sticks in overflow whatever digits
    // follow.
    overflow |= n ^ (n << 4 >> 4);
    n = (n << 4) + hex_digit(*from++);
    extend(e);
    digits = true;
  }
  if (delimited && from < e.limit && *from == '}') {
    from++;
    if (!digits) {
      cpp_report(e.engine, CPP_DL_ERROR, "empty delimited escape sequence");
      return from;
    }
    pedwarn_delimited(e.engine);
    // From here on, a set flag means that the closing brace was never found.
    delimited = false;
    extend(e);
  }
  if (!digits) {
    cpp_report(e.engine, CPP_DL_ERROR, "\\x used with no following hex digits");
    return from;
  }
  if (delimited) {
    cpp_report(e.engine, CPP_DL_ERROR,
               "'\\x{' not terminated with '}' after %.*s", (int)(from - base),
               base);
    return from;
  }
  // With a width of 8, \x1FF gives 0x1FF, which differs from its masked value; it is reported and
  // 0xFF is emitted.
  cppchar_t mask = width_mask(e.cvt->width);
  if (overflow || n != (n & mask)) {
    cpp_report(e.engine, CPP_DL_PEDWARN, "hex escape sequence out of range");
    n &= mask;
  }
  emit_number(e, n);
  return from;
}

// FROM is at the first octal digit or the 'o'.
const unsigned char *convert_octal(escape_context &e,
                                   const unsigned char *from) {
  const unsigned char *base = from - 1;
  bool delimited = false;
  if (*from == 'o') {
    from++;
    extend(e);
    if (from == e.limit || *from != '{') {
      cpp_report(e.engine, CPP_DL_ERROR, "'\\o' not followed by '{'");
      return from;
    }
    from++;
    extend(e);
    delimited = true;
  }
  cppchar_t n = 0, overflow = 0;
  unsigned count = 0;
  while (from < e.limit && (delimited || count < 3) && *from >= '0' &&
         *from <= '7') {
    // Only the braced form can trip this, since three digits reach no further than 0777, or 511.
    overflow |= n ^ (n << 3 >> 3);
    n = (n << 3) + (cppchar_t)(*from++ - '0');
    extend(e);
    count++;
  }
  if (delimited) {
    if (from < e.limit && *from == '}') {
      from++;
      if (!count) {
        cpp_report(e.engine, CPP_DL_ERROR, "empty delimited escape sequence");
        return from;
      }
      pedwarn_delimited(e.engine);
      extend(e);
    } else {
      cpp_report(e.engine, CPP_DL_ERROR,
                 "'\\o{' not terminated with '}' after %.*s",
                 (int)(from - base), base);
      return from;
    }
  }
  // Three plain digits can still exceed a narrow character: \777 is 511, reported and cut to 255
  // when the width is 8.
  cppchar_t mask = width_mask(e.cvt->width);
  if (overflow || n != (n & mask)) {
    cpp_report(e.engine, CPP_DL_PEDWARN, "octal escape sequence out of range");
    n &= mask;
  }
  emit_number(e, n);
  return from;
}

// Only reports; the caller goes on to emit the character itself, so \q yields 'q'.
void report_unknown_escape(cpp_engine *engine, unsigned char c) {
  if (is_graphic(c)) {
    cpp_report(engine, CPP_DL_PEDWARN, "unknown escape sequence: '\\%c'",
               (int)c);
    return;
  }
  // The byte itself would be unreadable in the quoted source line.
  annotated_location loc(engine->line_table, cpp_diagnostic_location(engine));
  loc.escape_source = true;
  char octal[8];
  // Three octal digits and the terminator fit easily: byte 1 prints as 001.
  snprintf(octal, sizeof octal, "%03o", (unsigned)c);
  cpp_report_at_annotated(engine, CPP_DL_PEDWARN, &loc,
                          "unknown escape sequence: '\\%s'", octal);
}

// FROM is after the backslash; returns the position after the escape.
const unsigned char *convert_escape_sequence(escape_context &e,
                                             const unsigned char *from) {
  if (e.reader)
    e.range = e.reader->next_range();  // the backslash
  unsigned char c = *from;
  switch (c) {
    case 'u':
    case 'U':
    case 'N':
      return convert_ucn(e, from);
    case 'x':
      return convert_hex(e, from);
    case 'o':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
      return convert_octal(e, from);
    case '\\':
    case '\'':
    case '"':
    case '?':
      break;
    case '(':
    case '{':
    case '[':
    case '%':
      // Harmless escapes that keep editors and version tools from misreading
      // a line; still unknown to the standard.
      if (CPP_PEDANTIC(e.engine))
        report_unknown_escape(e.engine, c);
      break;
    case 'a':
      if (CPP_WTRADITIONAL(e.engine))
        cpp_report_warning(
            e.engine, CPP_W_TRADITIONAL,
            "the meaning of '\\a' is different in traditional C");
      // This and the values below are source character set codes; the converter turns them into
      // execution characters afterwards.
      c = 7;
      break;
    case 'b':
      c = 8;
      break;
    case 'f':
      c = 12;
      break;
    case 'n':
      c = 10;
      break;
    case 'r':
      c = 13;
      break;
    case 't':
      c = 9;
      break;
    case 'v':
      c = 11;
      break;
    case 'e':
    case 'E':
      // Must come before c is overwritten, because the message quotes the letter as written.
      if (CPP_PEDANTIC(e.engine))
        cpp_report(e.engine, CPP_DL_PEDWARN,
                   "non-ISO-standard escape sequence, '\\%c'", (int)c);
      c = 27;
      break;
    default:
      report_unknown_escape(e.engine, c);
      break;
  }
  if (e.out && !e.cvt->func(e.cvt->cd, &c, 1, e.out))
    cpp_report_errno(e.engine, CPP_DL_ERROR,
                     "converting escape sequence to execution character set");
  // The reader has passed only the backslash so far; this step takes the letter, so \n is covered
  // by a two-column span.
  if (e.reader) {
    e.range.finish = e.reader->next_range().finish;
    add_escape_range(e);
  }
  return from + 1;
}

// Keeps the reader level with text that produces no output, such as prefixes and opening quotes.
void skip_columns(literal_location_reader *reader, size_t n) {
  if (reader)
    for (size_t i = 0; i < n; i++)
      reader->next_range();
}

// Compares the conversion function alone; spans can be matched to bytes one for one only under
// this converter.
bool is_identity(const charset_converter *cvt) {
  return cvt->func == convert_identity;
}

}  // namespace

// Appends the converted body of each literal to one buffer, then adds a single terminator, so "ab"
// "cd" becomes abcd plus one terminator. On success TO owns a freshly allocated text that includes
// the terminator in its length; on failure TO is left untouched. READERS, one per literal, and
// RANGES must be given together or not at all.
bool cpp_interpret_string_1(cpp_engine *engine, const cpp_counted_string *from,
                            size_t count, cpp_counted_string *to, int kind,
                            literal_location_reader *readers,
                            substring_range_list *ranges) {
  if ((readers == nullptr) != (ranges == nullptr))
    LINEMAP_CHECK_FAILED("cpp_interpret_string_1");
  charset_converter *cvt = charset_converter_for_token_kind(engine, kind);
  conversion_buffer buf = {nullptr, 0, 0};
  // A starting size only. When just the spans are wanted the buffer starts out empty, though plain
  // runs are still converted into it.
  if (to && count) {
    buf.asize = from[0].length > 256 ? from[0].length : 256;
    buf.text = static_cast<unsigned char *>(must_malloc(buf.asize));
  }
  escape_context e = {engine, nullptr, to ? &buf : nullptr, cvt, nullptr,
                      ranges, {0, 0}};
  literal_location_reader *reader = nullptr;
  for (size_t i = 0; i < count; i++) {
    reader = readers ? &readers[i] : nullptr;
    e.reader = reader;
    const unsigned char *p = from[i].text;
    const unsigned char *end = from[i].text + from[i].length;
    // Texts re-read from the source for diagnostics need not be tokens:
    // every step stays inside the text.
    if (p < end && *p == 'u') {
      // Prefixes are merely stepped over, since KIND has already chosen the converter.
      p++;
      skip_columns(reader, 1);
      if (p < end && *p == '8') {
        p++;
        skip_columns(reader, 1);
      }
    } else if (p < end && (*p == 'L' || *p == 'U')) {
      p++;
      skip_columns(reader, 1);
    }

    if (p + 1 < end && *p == 'R') {
      // R, the quote, the delimiter and '(' open the body; ')', the
      // delimiter and the quote close it.
      p += 2;
      skip_columns(reader, 2);
      const unsigned char *delimiter = p;
      while (p < end && *p != '(') {
        p++;
        skip_columns(reader, 1);
      }
      if (p == end) {
        cpp_report(engine, CPP_DL_ERROR, "missing open quote");
        free(buf.text);
        return false;
      }
      p++;
      skip_columns(reader, 1);
      const unsigned char *limit = end;
      // Length of the closing sequence. For R"ab(x)ab" the delimiter and '(' make 3, plus 1 gives
      // 4, the size of )ab" at the end.
      size_t closing = (size_t)(p - delimiter) + 1;
      if (limit >= p + closing)
        limit -= closing;
      if (!cvt->func(cvt->cd, p, (size_t)(limit - p), &buf))
        goto fail;
      if (reader) {
        // One span per byte holds only while bytes are copied unchanged.
        if (!is_identity(cvt))
          LINEMAP_CHECK_FAILED("cpp_interpret_string_1");
        ranges->add_ranges((int)(limit - p), *reader);
        // The closing ')' and delimiter, so that the terminator's span is
        // the closing quote as for other literals.
        skip_columns(reader, (size_t)(end - limit) - 1);
      }
      continue;
    }

    if (p == end || (*p != '"' && *p != '\'')) {
      cpp_report(engine, CPP_DL_ERROR, "missing open quote");
      free(buf.text);
      return false;
    }
    p++;
    skip_columns(reader, 1);
    // The last byte is taken to be the closing quote and is kept out of the body.
    e.limit = end - 1;
    for (;;) {
      // Characters between escapes are converted as one run, so multibyte sequences reach the
      // converter whole.
      const unsigned char *run = p;
      while (p < e.limit && *p != '\\')
        p++;
      if (p > run) {
        if (!cvt->func(cvt->cd, run, (size_t)(p - run), &buf))
          goto fail;
        if (reader) {
          if (!is_identity(cvt))
            LINEMAP_CHECK_FAILED("cpp_interpret_string_1");
          ranges->add_ranges((int)(p - run), *reader);
        }
      }
      // A text that is just an opening quote leaves p already beyond the limit, so a test for
      // equality would not stop the loop.
      if (p >= e.limit)
        break;
      p = convert_escape_sequence(e, p + 1);
    }
  }

  if (to) {
    emit_numeric_value(engine, 0, &buf, cvt);
    // Trims the buffer to the bytes used before ownership passes to TO.
    buf.text = static_cast<unsigned char *>(must_realloc(buf.text, buf.len));
    to->text = buf.text;
    to->length = (unsigned)buf.len;
  } else {
    free(buf.text);
  }
  // The closing quote stands for the terminating NUL.
  if (reader)
    ranges->add_range(reader->next_range());
  return true;

fail:
  // Reported before the buffer is freed, while errno still belongs to the failed conversion.
  cpp_report_errno(engine, CPP_DL_ERROR,
                   "converting to execution character set");
  free(buf.text);
  return false;
}

bool cpp_interpret_string(cpp_engine *engine, const cpp_counted_string *from,
                          size_t count, cpp_counted_string *to, int kind) {
  return cpp_interpret_string_1(engine, from, count, to, kind, nullptr,
                                nullptr);
}

// Interprets the literals without translating them to the execution character set, by swapping the
// engine's narrow converter for the identity one during the call. The last argument is ignored:
// the text is always handled as a plain CPP_STRING.
bool cpp_interpret_string_untranslated(cpp_engine *engine,
                                       const cpp_counted_string *from,
                                       size_t count, cpp_counted_string *to,
                                       int) {
  // Set the converters up first, so that the copy replaces a real one.
  charset_converter *narrow =
      charset_converter_for_token_kind(engine, CPP_STRING);
  // The converter is shared engine state, so it is put back whether or not the interpretation
  // succeeds.
  charset_converter saved = *narrow;
  narrow->func = convert_identity;
  narrow->cd = reinterpret_cast<iconv_t>(-1);
  // Numeric escapes are still range-checked and masked against this width.
  narrow->width = (int)CPP_OPTION(engine, char_precision);
  bool ok = cpp_interpret_string(engine, from, count, to, CPP_STRING);
  *narrow = saved;
  return ok;
}

namespace {

// Stands in for the diagnostic hook and discards the message, telling the caller that nothing was
// issued.
bool silent_diagnostic(cpp_engine *, int, int, annotated_location *,
                       const char *, va_list *) {
  return false;
}

}  // namespace

// Fills OUT with one span per resulting byte and one for the terminator: "a\n" gives the 'a', the
// two-column escape and the closing quote. Returns null on success, otherwise a constant string
// with the reason; OUT may then already hold some spans.
const char *cpp_string_literal_ranges(cpp_engine *engine,
                                      const cpp_counted_string *from,
                                      literal_location_reader *readers,
                                      size_t count, substring_range_list *out,
                                      int kind) {
  // Checked up front because the interpreter treats a reader combined with any other converter as
  // an internal error.
  if (!is_identity(charset_converter_for_token_kind(engine, kind)))
    return "execution character set != source character set";
  // The literals were lexed already, so a message here means the locations
  // or the texts are not what they seem: fail quietly instead.
  auto saved = engine->cb.diagnostic_hook;
  // Silences the whole engine, so the saved hook has to be restored before returning on either
  // outcome.
  engine->cb.diagnostic_hook = silent_diagnostic;
  bool ok =
      cpp_interpret_string_1(engine, from, count, nullptr, kind, readers, out);
  engine->cb.diagnostic_hook = saved;
  return ok ? nullptr : "cpp_interpret_string_1 failed";
}
