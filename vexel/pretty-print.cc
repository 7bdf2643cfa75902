/*
 * Builds text in an obstack, breaking lines at a column and putting a prefix at line starts, then
 * writes it to a stream, plain or escaped. Appends go to the buffer's current arena and update one
 * line length, which decides wrapping and prefixes. Formatted messages take two steps: pp_format
 * splits the format and converts its arguments into chunks kept aside, and
 * pp_output_formatted_text then appends those chunks under the real wrapping and prefix settings.
 * Messages stack, so the latest one formatted is the one output and released first.
 */
#include "vexel/pretty-print.h"

#include "support/block-pool.h"
#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/intl.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#define PP_SOURCE "vexel/pretty-print"
#define pp_check_failed(function) \
  internal_check_failed(PP_SOURCE, __LINE__, function)

// Arena primitives over the obstacks of the buffer.

static inline void arena_grow(obstack *ob, const char *data, size_t n) {
  obstack_append_bytes(ob, data, n);
}

static inline void arena_grow1(obstack *ob, char c) {
  obstack_append_byte(ob, c);
}

static inline char *arena_finish(obstack *ob) {
  return static_cast<char *>(obstack_close_object(ob));
}

static inline char *arena_base(obstack *ob) {
  return obstack_object_start(ob);
}

static inline size_t arena_size(obstack *ob) { return obstack_object_size(ob); }

static inline void arena_free(obstack *ob, void *address) {
  obstack_release(ob, address);
}

static void arena_init(obstack *ob) {
  obstack_init_sized(ob, 0, 0, block_pool_chunk_alloc, block_pool_chunk_free);
}

// UTF-8.

int decode_utf8_char(const unsigned char *p, size_t len, unsigned int *code) {
  if (len == 0)
    pp_check_failed("decode_utf8_char");
  unsigned int c = p[0];
  if (c < 0x80) {
    *code = c;
    return 1;
  }
  // The count of leading one bits gives the sequence length. A stray continuation byte gives 1 and
  // 0xFF gives 8, and both fail the range test below.
  size_t n = 0;
  for (unsigned int bit = 0x80; c & bit; bit >>= 1)
    ++n;
  if (n >= 2 && n <= 6 && n <= len) {
    // For the bytes E2 82 AC, n is 3 and the mask 0x0F leaves 2; the next bytes make it 0x82 and
    // then 0x20AC.
    unsigned int value = c & (0x7F >> n);
    size_t i;
    for (i = 1; i < n; ++i) {
      if ((p[i] & 0xC0) != 0x80)
        break;
      value = (value << 6) | (p[i] & 0x3F);
    }
    static const unsigned int least[] = {0,       0,        0x80,     0x800,
                                         0x10000, 0x200000, 0x4000000};
    // Rejects overlong forms, whose value would fit a shorter sequence, and surrogates. C0 80
    // decodes to 0, below the least value 0x80 for two bytes.
    if (i == n && value >= least[n] && !(value >= 0xD800 && value <= 0xDFFF)) {
      *code = value;
      return (int)n;
    }
  }
  *code = 0xFFFFFFFF;
  return 0;
}

// Buffer and printer life cycle.

printer_buffer::printer_buffer()
    : current_arena(&formatted_arena), chunks(nullptr), stream(stderr),
      line_length(0), digit_buffer(), flush_enabled(true), converting(false),
      held_rule(PREFIX_ONCE), held_cutoff(0), held_line_length(0) {
  arena_init(&formatted_arena);
  arena_init(&chunk_arena);
}

printer_buffer::~printer_buffer() {
  obstack_release_to(&chunk_arena, nullptr);
  obstack_release_to(&formatted_arena, nullptr);
}

// The wrap column follows the cutoff, except that with a prefix on every
// line at least 32 columns stay for the text.
static void recompute_maximum_length(text_printer *pp) {
  pp->maximum_length = pp->line_cutoff;
  if (pp->line_cutoff > 0 && pp->rule == PREFIX_EVERY_LINE) {
    int prefix_length = pp->prefix ? (int)strlen(pp->prefix) : 0;
    // With a cutoff of 72 and a 50-byte prefix, 22 columns would be left, so the limit becomes
    // 104; a 40-byte prefix leaves 32 and keeps 72.
    if (pp->line_cutoff - prefix_length < 32)
      pp->maximum_length = pp->line_cutoff + 32;
  }
}

static inline bool wrapping(const text_printer *pp) {
  return pp->maximum_length > 0;
}

text_printer::text_printer(int cutoff)
    : buffer(new printer_buffer), prefix(nullptr), space_pending(0),
      maximum_length(cutoff), indentation(0), rule(PREFIX_ONCE),
      line_cutoff(cutoff), format_decoder(nullptr), postprocessor(nullptr),
      prefix_emitted(false), needs_newline(false), translate_identifiers(true),
      show_color(false), url_format(URL_FORMAT_NONE) {}

// The printer owns its postprocessor, buffer and prefix; the prefix is released with free, so it
// must come from malloc.
text_printer::~text_printer() {
  delete postprocessor;
  delete buffer;
  free(prefix);
}

// The copy starts with an empty buffer of its own, no prefix and no indentation. The postprocessor
// is cloned rather than shared because each printer deletes its own.
text_printer *text_printer::clone() const {
  text_printer *copy = new text_printer(maximum_length);
  copy->space_pending = space_pending;
  copy->rule = rule;
  copy->format_decoder = format_decoder;
  copy->needs_newline = needs_newline;
  copy->translate_identifiers = translate_identifiers;
  copy->show_color = show_color;
  copy->url_format = url_format;
  if (postprocessor)
    copy->postprocessor = postprocessor->clone();
  recompute_maximum_length(copy);
  return copy;
}

// Change the cutoff through here so that maximum_length follows it: the wrapping tests read
// maximum_length, while pp_put_string looks at line_cutoff.
void pp_set_line_cutoff(text_printer *pp, int cutoff) {
  pp->line_cutoff = cutoff;
  recompute_maximum_length(pp);
}

// Takes ownership of PREFIX. The new prefix has not been printed yet, and its length can move the
// wrap column, so both are brought up to date.
void pp_replace_prefix(text_printer *pp, char *prefix) {
  free(pp->prefix);
  pp->prefix = prefix;
  recompute_maximum_length(pp);
  pp->prefix_emitted = false;
  pp->indentation = 0;
}

char *pp_release_prefix(text_printer *pp) {
  char *prefix = pp->prefix;
  pp->prefix = nullptr;
  return prefix;
}

void pp_drop_prefix(text_printer *pp) {
  free(pp->prefix);
  pp->prefix = nullptr;
}

// Appending text.

// Appends bytes as they are, keeping the line length.
static void append_raw(text_printer *pp, const char *begin, const char *end) {
  printer_buffer *b = pp->buffer;
  arena_grow(b->current_arena, begin, end - begin);
  // Length is counted in bytes, so a multibyte character takes up more than one column here.
  for (const char *p = begin; p < end; ++p) {
    if (*p == '\n')
      b->line_length = 0;
    else
      ++b->line_length;
  }
}

// Called at the start of a line. Under PREFIX_ONCE the first line gets the prefix and adds 3 to
// the indentation, and later lines get that indentation instead; without a prefix nothing is
// written at all.
void pp_emit_line_prefix(text_printer *pp) {
  if (!pp->prefix)
    return;
  switch (pp->rule) {
  case PREFIX_ONCE:
    if (!pp->prefix_emitted) {
      append_raw(pp, pp->prefix, pp->prefix + strlen(pp->prefix));
      pp->prefix_emitted = true;
      pp->indentation += 3;
    } else {
      pp_emit_indentation(pp);
    }
    break;
  case PREFIX_EVERY_LINE:
    append_raw(pp, pp->prefix, pp->prefix + strlen(pp->prefix));
    pp->prefix_emitted = true;
    break;
  case PREFIX_NEVER:
    break;
  }
}

// A zero line length means a line is starting, so the prefix goes out first. When wrapping,
// leading blanks are dropped so that the blank at a break does not begin the next line.
void pp_append_run(text_printer *pp, const char *begin, const char *end) {
  if (pp->buffer->line_length == 0) {
    pp_emit_line_prefix(pp);
    if (wrapping(pp))
      while (begin < end && *begin == ' ')
        ++begin;
  }
  append_raw(pp, begin, end);
}

static inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

void pp_append_wrapped(text_printer *pp, const char *begin, const char *end) {
  const char *p = begin;
  while (p < end) {
    const char *word = p;
    while (p < end && !is_blank(*p) && *p != '\n')
      ++p;
    // With a limit of 72 and 60 bytes on the line, an 11-byte word stays and a 12-byte word moves
    // to a new line. A word longer than a whole line is still written in one piece.
    if (wrapping(pp) && p - word >= pp_columns_left(pp))
      pp_put_newline(pp);
    pp_append_run(pp, word, p);
    while (p < end && is_blank(*p)) {
      // Tabs come out as single blanks. Going through pp_put_char lets a blank at the limit become
      // the line break.
      pp_put_char(pp, ' ');
      ++p;
    }
    if (p < end && *p == '\n') {
      pp_put_newline(pp);
      ++p;
    }
  }
}

void pp_put_string(text_printer *pp, const char *text) {
  const char *end = text + strlen(text);
  if (pp->line_cutoff > 0)
    pp_append_wrapped(pp, text, end);
  else
    pp_append_run(pp, text, end);
}

static inline bool is_white_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

void pp_put_char(text_printer *pp, int c) {
  unsigned char byte = (unsigned char)c;
  // A UTF-8 continuation byte does not start a new line, which would split its character. White
  // space that hits the limit is swallowed, since the newline replaces it.
  if (wrapping(pp) && !(byte >= 0x80 && byte <= 0xBF) &&
      pp->buffer->line_length >= pp->maximum_length) {
    pp_put_newline(pp);
    if (is_white_space(byte))
      return;
  }
  arena_grow1(pp->buffer->current_arena, (char)byte);
  ++pp->buffer->line_length;
}

void pp_put_newline(text_printer *pp) {
  arena_grow1(pp->buffer->current_arena, '\n');
  pp->needs_newline = false;
  pp->buffer->line_length = 0;
}

void pp_space_if_pending(text_printer *pp) {
  if (pp->space_pending) {
    pp_put_char(pp, ' ');
    pp->space_pending = 0;
  }
}

void pp_put_separator(text_printer *pp, int c) {
  pp_put_char(pp, c);
  pp_put_char(pp, ' ');
}

void pp_emit_indentation(text_printer *pp) {
  for (int i = 0; i < pp->indentation; ++i)
    pp_put_char(pp, ' ');
}

// N may be negative to move back out. Indentation written here makes the line length nonzero, so
// the next run on this line does not emit the prefix.
void pp_newline_indent(text_printer *pp, int n) {
  pp->indentation += n;
  pp_put_newline(pp);
  pp_emit_indentation(pp);
  pp->needs_newline = false;
}

void pp_open_quote(text_printer *pp, bool show_color) {
  pp_put_string(pp, open_quote);
  pp_put_string(pp, color_start_sequence(show_color, "quote"));
}

void pp_close_quote(text_printer *pp, bool show_color) {
  pp_put_string(pp, color_stop_sequence(show_color));
  pp_put_string(pp, close_quote);
}

// An empty run must not reach pp_append_run, which would emit the prefix at the start of a line.
static void put_bytes(text_printer *pp, const char *begin, const char *end) {
  if (begin == end)
    return;
  if (pp->line_cutoff > 0)
    pp_append_wrapped(pp, begin, end);
  else
    pp_append_run(pp, begin, end);
}

// Printable ASCII and valid UTF-8 pass through; other bytes become \x and two hex digits. RUN
// marks the start of text not yet written: for a, 0x01, b the pieces are "a", "\x01" and "b". A
// negative LENGTH means TEXT ends at its terminator.
void pp_append_escaped(text_printer *pp, const char *text, int length) {
  size_t len = length < 0 ? strlen(text) : (size_t)length;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *end = p + len;
  const unsigned char *run = p;
  while (p < end) {
    if (*p >= 0x20 && *p <= 0x7E) {
      ++p;
      continue;
    }
    if (*p >= 0x80) {
      unsigned int code;
      int n = decode_utf8_char(p, end - p, &code);
      if (n > 0) {
        p += n;
        continue;
      }
    }
    put_bytes(pp, (const char *)run, (const char *)p);
    char escape[5];
    snprintf(escape, sizeof escape, "\\x%02x", *p);
    put_bytes(pp, escape, escape + 4);
    run = ++p;
  }
  put_bytes(pp, (const char *)run, (const char *)p);
}

void pp_put_u16_decimal(text_printer *pp, unsigned short value) {
  snprintf(pp->buffer->digit_buffer, sizeof pp->buffer->digit_buffer, "%u",
           (unsigned)value);
  pp_put_string(pp, pp->buffer->digit_buffer);
}

void pp_put_i64_decimal(text_printer *pp, long long value) {
  snprintf(pp->buffer->digit_buffer, sizeof pp->buffer->digit_buffer, "%lld",
           value);
  pp_put_string(pp, pp->buffer->digit_buffer);
}

void pp_put_u64_decimal(text_printer *pp, unsigned long long value) {
  // Unsigned: values above the signed range must not print negative.
  snprintf(pp->buffer->digit_buffer, sizeof pp->buffer->digit_buffer, "%llu",
           value);
  pp_put_string(pp, pp->buffer->digit_buffer);
}

// Reading and writing out.

const char *pp_text_so_far(text_printer *pp) {
  obstack *ob = pp->buffer->current_arena;
  // Terminate without counting the terminator as part of the text.
  arena_grow1(ob, '\0');
  // Stepping back lets the next append overwrite the terminator. The pointer returned is good
  // until the text next grows or is discarded, since a growing object may move.
  --ob->object_end;
  return arena_base(ob);
}

const char *pp_last_char_position(text_printer *pp) {
  obstack *ob = pp->buffer->current_arena;
  size_t size = arena_size(ob);
  return size ? arena_base(ob) + size - 1 : nullptr;
}

int pp_columns_left(text_printer *pp) {
  return pp->maximum_length - pp->buffer->line_length;
}

void pp_discard_output(text_printer *pp) {
  obstack *ob = pp->buffer->current_arena;
  arena_free(ob, arena_base(ob));
  pp->buffer->line_length = 0;
}

void pp_flush_text_to_stream(text_printer *pp) {
  fputs(pp_text_so_far(pp), pp->buffer->stream);
  pp_discard_output(pp);
}

// Prefix and indentation state start afresh even when flushing is disabled; the text then stays in
// the buffer for a later flush.
static void flush(text_printer *pp, bool always) {
  pp->prefix_emitted = false;
  pp->indentation = 0;
  if (always || pp->buffer->flush_enabled) {
    pp_flush_text_to_stream(pp);
    fflush(pp->buffer->stream);
  }
}

void pp_flush_if_enabled(text_printer *pp) { flush(pp, false); }

void pp_flush_always(text_printer *pp) { flush(pp, true); }

void pp_newline_flush(text_printer *pp) {
  pp_put_newline(pp);
  pp_flush_if_enabled(pp);
  pp->needs_newline = false;
}

void pp_write_text_as_dot_label_to_stream(text_printer *pp, bool for_record) {
  const char *text = pp_text_so_far(pp);
  FILE *fp = pp->buffer->stream;
  for (const char *p = text; *p; ++p) {
    switch (*p) {
    case '\n':
      // In a DOT label \l ends a left-justified line; the backslash and newline after it continue
      // the quoted string on the next source line.
      fputs("\\l\\\n", fp);
      break;
    case '\\':
      if (p[1] == '\0')
        pp_check_failed("pp_write_text_as_dot_label_to_stream");
      fputs("\\\\", fp);
      break;
    case '"':
      fputs("\\\"", fp);
      break;
    case '|':
    case '{':
    case '}':
    case '<':
    case '>':
    case ' ':
      // These characters have a meaning of their own in record labels, so there they need a
      // backslash.
      if (for_record)
        fputc('\\', fp);
      fputc(*p, fp);
      break;
    default:
      fputc(*p, fp);
      break;
    }
  }
  pp_discard_output(pp);
}

void pp_write_text_escaped_for_html(text_printer *pp) {
  const char *text = pp_text_so_far(pp);
  FILE *fp = pp->buffer->stream;
  for (const char *p = text; *p; ++p) {
    switch (*p) {
    case '"':
      fputs("&quot;", fp);
      break;
    case '&':
      fputs("&amp;", fp);
      break;
    case '<':
      fputs("&lt;", fp);
      break;
    case '>':
      fputs("&gt;", fp);
      break;
    default:
      fputc(*p, fp);
      break;
    }
  }
  pp_discard_output(pp);
}

// Hyperlinks.

void pp_begin_url(text_printer *pp, const char *url) {
  switch (pp->url_format) {
  case URL_FORMAT_NONE:
    break;
  // The link opens with OSC 8, and the two formats differ in how the sequence ends: ESC and a
  // backslash here, BEL in the next case.
  case URL_FORMAT_ST:
    pp_put_string(pp, "\033]8;;");
    pp_put_string(pp, url);
    pp_put_string(pp, "\033\\");
    break;
  case URL_FORMAT_BEL:
    pp_put_string(pp, "\033]8;;");
    pp_put_string(pp, url);
    pp_put_string(pp, "\a");
    break;
  default:
    pp_check_failed("pp_begin_url");
  }
}

void pp_finish_url(text_printer *pp) {
  pp_put_string(pp, end_url_string(pp->url_format));
}

void message_args::set_location(unsigned index, location_t loc,
                                range_display_kind kind) {
  location->set_range(index, loc, kind);
}

// Formatting in two phases.  Phase 1 splits the format into chunks of plain
// text and one chunk per argument directive; phase 2 converts the arguments
// in argument order and puts each result in its directive's slot.

static void close_chunk(obstack *ob, chunk_array *array, int *chunk) {
  // Finishes the object being grown as one slot; a zero byte is added because chunks are later
  // read as C strings.
  if (*chunk >= PP_MAX_CHUNKS)
    pp_check_failed("pp_format");
  arena_grow1(ob, '\0');
  array->slots[(*chunk)++] = arena_finish(ob);
}

static void grow_text(obstack *ob, const char *text) {
  arena_grow(ob, text, strlen(text));
}

// Reads "digits$" at *P; the number minus one.
static int read_argument_number(const char **p) {
  if (!(**p >= '0' && **p <= '9'))
    pp_check_failed("pp_format");
  long n = 0;
  while (**p >= '0' && **p <= '9') {
    n = n * 10 + (**p - '0');
    // Checked on each digit, so a long number cannot overflow before it is refused.
    if (n > PP_MAX_ARGS)
      pp_check_failed("pp_format");
    ++*p;
  }
  // The number is 1-based in the format and 0-based in the result: "2$" gives 1.
  if (**p != '$' || n < 1)
    pp_check_failed("pp_format");
  ++*p;
  return (int)n - 1;
}

// The slots of each argument's directive, filled by phase 1.
struct directive_slots {
  const char **slot[PP_MAX_ARGS];
};

// Literal text and directives alternate in the slots: "in %qs at %d" gives "in ", "qs", " at " and
// "d". A directive at the start still gets an empty text chunk before it. ARGS then maps argument
// 0 to slot 1 and argument 1 to slot 3.
static void format_phase_1(text_printer *pp, message_args *msg,
                           chunk_array *array, directive_slots *args) {
  obstack *ob = &pp->buffer->chunk_arena;
  int chunk = 0;
  int next_unnumbered = 0;
  bool any_numbered = false, any_unnumbered = false;

  // An argument belongs to one directive, so a second claim on its number fails.
  auto claim = [&](int argno, const char **slot) {
    if (argno >= PP_MAX_ARGS || args->slot[argno])
      pp_check_failed("pp_format");
    args->slot[argno] = slot;
  };

  for (const char *p = msg->format; *p;) {
    if (*p != '%') {
      arena_grow1(ob, *p++);
      continue;
    }
    ++p;
    switch (*p) {
    case '\0':
      pp_check_failed("pp_format");
    // The sequences from here to '}' take no argument, so they join the text chunk being built.
    case '%':
      arena_grow1(ob, '%');
      ++p;
      continue;
    case '\'':
      grow_text(ob, close_quote);
      ++p;
      continue;
    case '<':
      grow_text(ob, open_quote);
      grow_text(ob, color_start_sequence(pp->show_color, "quote"));
      ++p;
      continue;
    case '>':
      grow_text(ob, color_stop_sequence(pp->show_color));
      grow_text(ob, close_quote);
      ++p;
      continue;
    case 'R':
      grow_text(ob, color_stop_sequence(pp->show_color));
      ++p;
      continue;
    case 'm':
      // Uses the errno kept when the message was made, because later calls may have changed it.
      grow_text(ob, strerror(msg->saved_errno));
      ++p;
      continue;
    case '}':
      if (pp->url_format > URL_FORMAT_BEL)
        pp_check_failed("pp_format");
      grow_text(ob, end_url_string(pp->url_format));
      ++p;
      continue;
    default:
      break;
    }

    // An argument directive: the text so far is a chunk of its own.
    close_chunk(ob, array, &chunk);
    const char **slot = &array->slots[chunk];

    int argno;
    if (*p >= '0' && *p <= '9') {
      if (any_unnumbered)
        pp_check_failed("pp_format");
      any_numbered = true;
      argno = read_argument_number(&p);
    } else {
      if (any_numbered)
        pp_check_failed("pp_format");
      any_unnumbered = true;
      argno = next_unnumbered++;
    }
    claim(argno, slot);

    // The strchr search also matches the terminator, so *p is tested too.
    while (strchr("qwl+#", *p) && *p)
      arena_grow1(ob, *p++);
    if (*p == '\0')
      pp_check_failed("pp_format");

    if (*p == '.') {
      arena_grow1(ob, *p++);
      if (*p == '*') {
        arena_grow1(ob, *p++);
        if (any_numbered) {
          // The precision carries its own number, one less than the
          // string's; both share this directive's slot.
          int star = read_argument_number(&p);
          if (star != argno - 1)
            pp_check_failed("pp_format");
          claim(star, slot);
        } else {
          // Unnumbered: the directive took the precision's number first, and the string now takes
          // the next one.
          claim(next_unnumbered++, slot);
        }
      } else {
        while (*p >= '0' && *p <= '9')
          arena_grow1(ob, *p++);
      }
      if (*p != 's')
        pp_check_failed("pp_format");
    }
    arena_grow1(ob, *p++);
    // At the end of the format the close after the loop finishes this directive; closing it here
    // as well would add an empty chunk.
    if (*p)
      close_chunk(ob, array, &chunk);
  }
  close_chunk(ob, array, &chunk);
  array->slots[chunk] = nullptr;
}

// Converts an integer directive of LETTER with L_COUNT 'l' flags (2 also for
// the wide flag) and writes it.
static void format_integer(text_printer *pp, va_list *ap, char letter,
                           int l_count, bool wide) {
  char *buf = pp->buffer->digit_buffer;
  size_t size = sizeof pp->buffer->digit_buffer;
  bool is_signed = letter == 'd' || letter == 'i';
  if (is_signed) {
    if (l_count == 0)
      snprintf(buf, size, "%d", va_arg(*ap, int));
    else if (l_count == 1)
      snprintf(buf, size, "%ld", va_arg(*ap, long));
    else
      snprintf(buf, size, "%lld", va_arg(*ap, long long));
  } else {
    unsigned long long v;
    if (l_count == 0)
      v = va_arg(*ap, unsigned int);
    else if (l_count == 1)
      v = va_arg(*ap, unsigned long);
    else
      v = va_arg(*ap, unsigned long long);
    // The wide flag adds 0x to hex output: 255 prints as 0xff with it and as ff without.
    const char *f = letter == 'o' ? "%llo" : letter == 'u' ? "%llu"
                    : wide        ? "%#llx"
                                  : "%llx";
    snprintf(buf, size, f, v);
  }
  pp_put_string(pp, buf);
}

static void format_phase_2(text_printer *pp, message_args *msg,
                           directive_slots *args) {
  printer_buffer *b = pp->buffer;
  obstack *ob = &b->chunk_arena;
  va_list *ap = msg->args;

  // Slots are visited by argument number, not by place in the text, because a va_list can be read
  // only in order. For "%2$s %1$d" the integer is converted first and each result still lands in
  // its own slot.
  for (int argno = 0; argno < PP_MAX_ARGS && args->slot[argno]; ++argno) {
    const char **slot = args->slot[argno];
    const char *p = *slot;
    bool quote = false, plus = false, hash = false, wide = false;
    int l_count = 0;
    for (;; ++p) {
      bool *flag;
      switch (*p) {
      case 'q':
        flag = &quote;
        break;
      case '+':
        flag = &plus;
        break;
      case '#':
        flag = &hash;
        break;
      case 'w':
        flag = &wide;
        break;
      case 'l':
        if (++l_count > 2)
          pp_check_failed("pp_format");
        continue;
      default:
        flag = nullptr;
        break;
      }
      if (!flag)
        break;
      if (*flag)
        pp_check_failed("pp_format");
      *flag = true;
    }
    if (wide && l_count)
      pp_check_failed("pp_format");

    if (quote)
      pp_open_quote(pp, pp->show_color);

    switch (*p) {
    case 'c': {
      char c = (char)va_arg(*ap, int);
      if (quote && !((unsigned char)c >= 0x20 && (unsigned char)c <= 0x7E))
        pp_append_escaped(pp, &c, 1);
      else
        pp_put_char(pp, c);
      break;
    }
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
      format_integer(pp, ap, *p, wide ? 2 : l_count, wide);
      break;
    case 'f':
      snprintf(b->digit_buffer, sizeof b->digit_buffer, "%f",
               va_arg(*ap, double));
      pp_put_string(pp, b->digit_buffer);
      break;
    case 'p':
      snprintf(b->digit_buffer, sizeof b->digit_buffer, "%p",
               va_arg(*ap, void *));
      pp_put_string(pp, b->digit_buffer);
      break;
    case 's': {
      const char *s = va_arg(*ap, const char *);
      if (quote)
        pp_append_escaped(pp, s, -1);
      else
        pp_put_string(pp, s);
      break;
    }
    case '.': {
      ++p;
      int precision;
      if (*p == '*') {
        precision = va_arg(*ap, int);
        // The string's number shares this slot; it is converted here.
        if (argno + 1 < PP_MAX_ARGS && args->slot[argno + 1] == slot)
          ++argno;
      } else {
        precision = atoi(p);
      }
      const char *s = va_arg(*ap, const char *);
      // strnlen stops at the precision, so the string need not be terminated when it is at least
      // that long. A negative precision takes the whole string.
      size_t n = precision < 0 ? strlen(s) : strnlen(s, precision);
      pp_append_run(pp, s, s + n);
      break;
    }
    case 'r':
      pp_put_string(pp,
                    color_start_sequence(pp->show_color,
                                         va_arg(*ap, const char *)));
      break;
    // Reads two variadic arguments, the array and its length, though phase 1 gave the directive
    // one number. The values 3 and 7 print as "3, 7".
    case 'Z': {
      int *values = va_arg(*ap, int *);
      unsigned count = va_arg(*ap, unsigned);
      for (unsigned i = 0; i < count; ++i) {
        snprintf(b->digit_buffer, sizeof b->digit_buffer, "%i", values[i]);
        pp_put_string(pp, b->digit_buffer);
        if (i + 1 < count)
          pp_put_string(pp, ", ");
      }
      break;
    }
    case '@': {
      const path_event_id *id = va_arg(*ap, const path_event_id *);
      if (!id->known())
        pp_check_failed("pp_format");
      pp_put_string(pp, color_start_sequence(pp->show_color, "path"));
      pp_put_char(pp, '(');
      snprintf(b->digit_buffer, sizeof b->digit_buffer, "%i", id->one_based());
      pp_put_string(pp, b->digit_buffer);
      pp_put_char(pp, ')');
      pp_put_string(pp, color_stop_sequence(pp->show_color));
      break;
    }
    case '{':
      pp_begin_url(pp, va_arg(*ap, const char *));
      break;
    default:
      // Other letters go to the client's decoder, and a false result fails the check. It receives
      // the address of QUOTE, so it can clear the flag and suppress the closing quote below.
      if (!pp->format_decoder ||
          !pp->format_decoder(pp, msg, p, l_count, wide, plus, hash, &quote,
                              slot))
        pp_check_failed("pp_format");
      break;
    }

    if (quote)
      pp_close_quote(pp, pp->show_color);

    // The converted text replaces the directive's text in its slot, so the slots read in order
    // give the message.
    arena_grow1(ob, '\0');
    *slot = arena_finish(ob);
  }
}

// Returns to the formatted arena and the settings that phase 2 suspended.
static void end_conversion(text_printer *pp) {
  printer_buffer *b = pp->buffer;
  b->current_arena = &b->formatted_arena;
  b->line_length = b->held_line_length;
  // The rule goes back before the cutoff, because pp_set_line_cutoff computes the wrap column from
  // it.
  pp->rule = b->held_rule;
  pp_set_line_cutoff(pp, b->held_cutoff);
  pp->prefix_emitted = false;
  pp->indentation = 0;
}

void pp_format(text_printer *pp, message_args *msg) {
  printer_buffer *b = pp->buffer;
  obstack *ob = &b->chunk_arena;

  // The array is allocated before the message's chunks, so releasing it later frees them too, as
  // an obstack drops whatever came after the address. PREVIOUS links the message formatted before
  // and not yet output.
  chunk_array *array =
      static_cast<chunk_array *>(obstack_new_object(ob, sizeof(chunk_array)));
  memset(array, 0, sizeof *array);
  array->previous = b->chunks;
  b->chunks = array;

  directive_slots args = {};
  format_phase_1(pp, msg, array, &args);

  // Phase 2 writes into the chunk arena with wrapping suspended.
  bool outer_converting = b->converting;
  prefixing_rule outer_rule = b->held_rule;
  int outer_cutoff = b->held_cutoff, outer_line_length = b->held_line_length;
  b->converting = true;
  b->held_line_length = b->line_length;
  b->held_rule = pp->rule;
  b->held_cutoff = pp->line_cutoff;
  b->current_arena = ob;
  pp->rule = PREFIX_NEVER;
  pp_set_line_cutoff(pp, 0);

  format_phase_2(pp, msg, &args);

  // Runs while the chunk arena is still current and the slots are filled, but before the text
  // reaches the output.
  if (pp->postprocessor)
    pp->postprocessor->handle(pp);

  end_conversion(pp);
  b->converting = outer_converting;
  b->held_rule = outer_rule;
  b->held_cutoff = outer_cutoff;
  b->held_line_length = outer_line_length;
}

// Leaves a conversion that will not finish, so the printer can be used again. Does nothing outside
// one.
void pp_abandon_conversion(text_printer *pp) {
  printer_buffer *b = pp->buffer;
  if (!b->converting)
    return;
  // Drop the half-converted argument and the message's chunks.
  chunk_array *array = b->chunks;
  b->chunks = array->previous;
  arena_free(&b->chunk_arena, array);
  end_conversion(pp);
  b->converting = false;
}

void pp_output_formatted_text(text_printer *pp) {
  printer_buffer *b = pp->buffer;
  if (b->current_arena != &b->formatted_arena)
    pp_check_failed("pp_output_formatted_text");
  chunk_array *array = b->chunks;
  // Wrapping and prefixes apply here, since conversion ran with both switched off. The null slot
  // from phase 1 ends the walk.
  for (int i = 0; array->slots[i]; ++i)
    pp_put_string(pp, array->slots[i]);
  b->chunks = array->previous;
  arena_free(&b->chunk_arena, array);
}

void pp_printf_text(text_printer *pp, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  // errno is saved before formatting starts, so that %m reports the caller's error.
  message_args msg = {format, &ap, errno, nullptr, nullptr};
  pp_format(pp, &msg);
  pp_output_formatted_text(pp);
  va_end(ap);
}

// Both the conversion and the output run unwrapped and without prefix. The rule is restored first,
// since the cutoff call reads it.
void pp_format_unwrapped(text_printer *pp, message_args *msg) {
  prefixing_rule saved_rule = pp->rule;
  int saved_cutoff = pp->line_cutoff;
  pp->rule = PREFIX_NEVER;
  pp_set_line_cutoff(pp, 0);
  pp_format(pp, msg);
  pp_output_formatted_text(pp);
  pp->rule = saved_rule;
  pp_set_line_cutoff(pp, saved_cutoff);
}

void pp_printf_unwrapped(text_printer *pp, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  message_args msg = {format, &ap, errno, nullptr, nullptr};
  pp_format_unwrapped(pp, &msg);
  va_end(ap);
}
