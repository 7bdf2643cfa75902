// Token lexing: turns the cleaned text of the top input buffer into one
// preprocessing token at a time (white space and comments skipped or
// saved, operators and digraphs, identifiers with escapes and UTF-8,
// preprocessing numbers, character constants, strings, raw strings and
// header names), each with its location range.
#include "libvexelpre/cpp-internal.h"

#include "libvexelpre/charset.h"
#include "support/must-alloc.h"

#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// "$" and characters above ASCII are left out on purpose; extends_identifier decides about them by
// the options.
constexpr bool is_idstart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool is_idnum(unsigned char c) {
  return is_idstart(c) || (c >= '0' && c <= '9');
}
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// is_idnum as a table, for the identifier scan.
struct idnum_chars {
  unsigned char yes[256];
  constexpr idnum_chars() : yes() {
    for (int c = 0; c < 256; c++)
      yes[c] = is_idnum((unsigned char)c);
  }
};
constexpr idnum_chars idnum_table;

// The newline is not in the set because it ends the cleaned line. The null character is, and
// skip_whitespace warns about it.
inline bool is_nvspace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}

// Continuation bytes still to pass over without a warning after an invalid
// UTF-8 lead byte was reported in stray text.
unsigned stray_continuations_covered;

bool warn_bidi_p(cpp_engine *engine) {
  return CPP_OPTION(engine, cpp_warn_bidirectional) &
         (BIDI_WARN_UNPAIRED | BIDI_WARN_ANY);
}

// The text is copied, so the token does not depend on the line buffer it was read from. LEN counts
// no terminator.
void create_literal(cpp_engine *engine, preprocessing_token *token,
                    const unsigned char *base, size_t len, int kind) {
  token->kind = (uint8_t)kind;
  token->val.str.length = (unsigned)len;
  token->val.str.text = copy_to_unaligned(engine, base, len);
}

}  // namespace

// Reports the invalid UTF-8 sequence at P; returns the position after the
// bytes reported.
const unsigned char *warn_invalid_utf8(cpp_engine *engine,
                                       const unsigned char *p) {
  unsigned col = cpp_buffer_column(engine, p);
  location_t line = cpp_highest_line(engine);
  bool ped = CPP_PEDANTIC(engine) && CPP_OPTION(engine, cpp_warn_invalid_utf8) == 2;
  int n;
  // N is the lead byte and the continuation bytes behind it, four at the most. E2 82 41 gives 2,
  // so the 41 is scanned again as a character of its own. Reading stops at the first byte that is
  // no continuation, so the line's newline keeps it from running on.
  if (p[0] < 0xC0 || (p[1] & 0xC0) != 0x80)
    n = 1;
  else if ((p[2] & 0xC0) != 0x80)
    n = 2;
  else if ((p[3] & 0xC0) != 0x80)
    n = 3;
  else
    n = 4;
  // All four values are passed whatever the format; printf-style formatting ignores the arguments
  // beyond its conversions.
  unsigned bytes[4] = {p[0], 0, 0, 0};
  for (int i = 1; i < n; i++)
    bytes[i] = p[i];
  static const char *const formats[4] = {
      "invalid UTF-8 character <%x>", "invalid UTF-8 character <%x><%x>",
      "invalid UTF-8 character <%x><%x><%x>",
      "invalid UTF-8 character <%x><%x><%x><%x>"};
  if (ped)
    cpp_report_pedwarning_with_line(engine, CPP_W_INVALID_UTF8, line, col,
                                    formats[n - 1], bytes[0], bytes[1],
                                    bytes[2], bytes[3]);
  else
    cpp_report_warning_with_line(engine, CPP_W_INVALID_UTF8, line, col,
                                 formats[n - 1], bytes[0], bytes[1],
                                 bytes[2], bytes[3]);
  return p + n;
}

// Whether the bytes at P are valid UTF-8 of a code point up to U+10FFFF;
// *END gets the position after the sequence when it decodes.
static bool valid_utf8_at(const unsigned char *p, const unsigned char *limit,
                          const unsigned char **end) {
  size_t left = (size_t)(limit - p);
  cppchar_t c;
  const unsigned char *q = p;
  if (utf8_decode_one(&q, &left, &c))
    return false;
  *end = q;
  return c <= 0x10FFFF;
}

// The UTF-8 checks of comments and literals on a byte of 0x80 or above at
// P; returns where the scan goes on.
static const unsigned char *check_high_byte(cpp_engine *engine,
                                            const unsigned char *p) {
  // Bidirectional controls such as U+202E (E2 80 AE) begin with this byte, so the test spares
  // other text the lookup.
  if (*p == 0xE2 && warn_bidi_p(engine)) {
    location_t loc;
    bidi_kind kind = bidi_kind_of_utf8(engine, p, &loc);
    bidi_warn_on_char(engine, kind, false, loc);
  }
  if (CPP_OPTION(engine, cpp_warn_invalid_utf8)) {
    const unsigned char *end;
    if (!valid_utf8_at(p, engine->buffer->rlimit, &end))
      return warn_invalid_utf8(engine, p);
    return end;
  }
  // Without the validity check the scan moves a single byte, and the continuation bytes come here
  // one after the other.
  return p + 1;
}

static void check_escape_bidi(cpp_engine *engine, const unsigned char *p) {
  // P is at the letter after a backslash.
  location_t loc;
  bidi_kind kind;
  // \N gives the character by name in braces, the other two letters by hex digits; a \N without a
  // brace names nothing to check.
  if (*p == 'N') {
    if (p[1] != '{')
      return;
    kind = bidi_kind_of_name(engine, p + 1, &loc);
  } else {
    const unsigned char *end;
    kind = bidi_kind_of_ucn(p + 1, *p == 'U', &end);
    if (kind == BIDI_NONE)
      return;
    loc = bidi_byte_range_location(engine, p - 1, (unsigned)(end - (p - 1)));
  }
  bidi_warn_on_char(engine, kind, true, loc);
}

// Records the ASCII character before END as the previous character of
// NST (a starter).
static void note_ascii_run(normalize_state *nst, const unsigned char *end) {
  // END must be just after an ASCII character, because the byte before it is what a following
  // combining mark is checked against.
  nst->previous = end[-1];
  nst->prev_class = 0;
}

// Whether C can start a '$', an escape or a UTF-8 sequence, the only
// things extends_identifier looks further at.
static inline bool may_extend_identifier(unsigned char c) {
  return c == '$' || c == '\\' || c >= 0xC0;
}

// Tries to take one character at the buffer's position that a plain identifier scan stops at: a
// "$", a UTF-8 sequence or an escape. On true the position is behind it. FIRST selects the rules
// for the character that opens an identifier.
static bool extends_identifier(cpp_engine *engine, bool first,
                               normalize_state *nst) {
  input_buffer *buffer = engine->buffer;
  if (*buffer->cur == '$') {
    if (!CPP_OPTION(engine, dollars_in_ident))
      return false;
    buffer->cur++;
    note_ascii_run(nst, buffer->cur);
    if (CPP_OPTION(engine, warn_dollars) && !engine->state.skipping) {
      // The option itself is cleared, so later "$" characters draw no further diagnostic.
      CPP_OPTION(engine, warn_dollars) = 0;
      cpp_report(engine, CPP_DL_PEDWARN, "'$' in identifier or number");
    }
    return true;
  }
  if (!CPP_OPTION(engine, extended_identifiers))
    return false;
  uint32_t cp;
  if (*buffer->cur >= 0xC0) {
    if (*buffer->cur == 0xE2 && warn_bidi_p(engine)) {
      location_t loc;
      bidi_kind kind = bidi_kind_of_utf8(engine, buffer->cur, &loc);
      bidi_warn_on_char(engine, kind, false, loc);
    }
    return lex_accept_utf8(engine, &buffer->cur, buffer->rlimit,
                           first ? 1 : 2, nst, &cp);
  }
  if (*buffer->cur == '\\' &&
      (buffer->cur[1] == 'u' || buffer->cur[1] == 'U' ||
       buffer->cur[1] == 'N')) {
    const unsigned char *start = buffer->cur;
    if (warn_bidi_p(engine))
      check_escape_bidi(engine, buffer->cur + 1);
    buffer->cur += 2;
    if (lex_accept_ucn(engine, &buffer->cur, buffer->rlimit, first ? 1 : 2,
                       nst, &cp))
      return true;
    // A refused escape puts the position back on the backslash, so that the backslash can still
    // lex as a stray character or end the token before it.
    buffer->cur = start;
  }
  return false;
}

static void check_va_opt_use(cpp_engine *engine) {
  // Where the language has no __VA_OPT__, the complaint is about the language version, and the
  // place of use is not checked as well. In a system header this case stays silent.
  if (CPP_PEDANTIC(engine) && !CPP_OPTION(engine, va_opt)) {
    if (!CPP_IN_SYSTEM_HEADER(engine)) {
      if (CPP_OPTION(engine, cplusplus))
        cpp_report(engine, CPP_DL_PEDWARN,
                   "__VA_OPT__ is not available until C++20");
      else
        cpp_report(engine, CPP_DL_PEDWARN,
                   "__VA_OPT__ is not available until C2X");
    }
  } else if (!engine->state.va_args_ok) {
    cpp_report(engine, CPP_DL_PEDWARN,
               "__VA_OPT__ can only appear in the expansion of a C++20 "
               "variadic macro");
  }
}

// Both callers come here only for nodes with NODE_DIAGNOSTIC and outside skipped groups, so a new
// check works only if its node carries that flag.
static void diagnose_identifier(cpp_engine *engine, identifier_node *node) {
  if ((node->flags & NODE_POISONED) && !engine->state.poisoned_ok)
    cpp_report(engine, CPP_DL_ERROR, "attempt to use poisoned \"%s\"",
               node->spelling);
  if (node == engine->spec_nodes.n__VA_ARGS__ && !engine->state.va_args_ok) {
    if (CPP_OPTION(engine, cplusplus))
      cpp_report(engine, CPP_DL_PEDWARN,
                 "__VA_ARGS__ can only appear in the expansion of a C++11 "
                 "variadic macro");
    else
      cpp_report(engine, CPP_DL_PEDWARN,
                 "__VA_ARGS__ can only appear in the expansion of a C99 "
                 "variadic macro");
  }
  if (node == engine->spec_nodes.n__VA_OPT__)
    check_va_opt_use(engine);
  if (node->flags & NODE_WARN_OPERATOR)
    cpp_report_warning(engine, CPP_W_CXX_OPERATOR_NAMES,
                       "identifier \"%s\" is a special operator name in C++",
                       node->spelling);
}

// BASE is the identifier's first byte; the buffer's position is after the
// first character (after the whole escape or UTF-8 sequence when
// STARTS_WITH_ESCAPE).
static identifier_node *lex_identifier_token(cpp_engine *engine,
                                             const unsigned char *base,
                                             bool starts_with_escape,
                                             normalize_state *nst,
                                             identifier_node **spelling) {
  input_buffer *buffer = engine->buffer;
  identifier_node *result;
  // The hash starts with the first byte, which the caller has already read past.
  uint32_t hash = STRING_HASH_STEP(0u, *base);
  const unsigned char *cur = buffer->cur;
  if (!starts_with_escape) {
    // Two characters a step: the same hash, half the chain of multiplies.
    // CUR[1] exists: the buffer ends in a newline.
    while (idnum_table.yes[cur[0]]) {
      if (!idnum_table.yes[cur[1]]) {
        hash = STRING_HASH_STEP(hash, cur[0]);
        cur++;
        break;
      }
      // Two rounds of STRING_HASH_STEP multiplied out: (h * 67 + a) * 67 + b, where a and b are
      // the characters less 113. If the macro changes, this must change with it; otherwise one
      // name would hash in two ways and could be entered in the table twice.
      hash = hash * (67u * 67u) + (uint32_t)((int)cur[0] - 113) * 67u +
             (uint32_t)((int)cur[1] - 113);
      cur += 2;
    }
  }
  buffer->cur = cur;
  // A combining character after a plain letter may compose with it, so
  // the state must know the letter.
  if (!starts_with_escape)
    note_ascii_run(nst, cur);
  // Most plain names leave here with the hash already done. A byte that may extend the name, or a
  // start with an escape, leads to the slower loop, and the running hash is then not used.
  if (starts_with_escape ||
      (may_extend_identifier(*cur) && extends_identifier(engine, false, nst))) {
    do {
      const unsigned char *run = buffer->cur;
      while (is_idnum(*buffer->cur))
        buffer->cur++;
      // Runs of ASCII alternate with single extended characters. An empty run must not be noted:
      // the byte before the position would be the tail of a UTF-8 sequence or an escape, and it
      // would replace the state extends_identifier has just set.
      if (buffer->cur > run)
        note_ascii_run(nst, buffer->cur);
    } while (extends_identifier(engine, false, nst));
    if (warn_bidi_p(engine))
      bidi_warn_on_close(engine, buffer->cur);
    size_t len = (size_t)(buffer->cur - base);
    result = lex_identifier_from_spelling(engine, base, len);
    *spelling = cpp_identifier_lookup(engine, base, len);
  } else {
    size_t len = (size_t)(cur - base);
    hash = STRING_HASH_FINISH(hash, (uint32_t)len);
    // The hash was built during the scan, so the bytes need not be read again. With no escapes in
    // the name, node and spelling are the same.
    result = string_table_lookup_with_hash(engine->hash_table, base, len,
                                           hash, true);
    *spelling = result;
  }
  if ((result->flags & NODE_DIAGNOSTIC) && !engine->state.skipping)
    diagnose_identifier(engine, result);
  return result;
}

// Looks up a name given as a terminated string, outside the input buffer. Plain names go straight
// to the table; others take the way that resolves escapes. The diagnostics are those of a lexed
// identifier.
identifier_node *lex_identifier_text(cpp_engine *engine,
                                     const unsigned char *text) {
  size_t len = strlen(reinterpret_cast<const char *>(text));
  bool plain = true;
  for (size_t i = 0; i < len; i++)
    if (!is_idnum(text[i]))
      plain = false;
  identifier_node *result =
      plain ? cpp_identifier_lookup(engine, text, len)
            : lex_identifier_from_spelling(engine, text, len);
  if ((result->flags & NODE_DIAGNOSTIC) && !engine->state.skipping)
    diagnose_identifier(engine, result);
  return result;
}

// Reads a variable called ENGINE from the function it is used in. With the option off a quote is
// no separator, and so it ends the number.
#define DIGIT_SEP(c) ((c) == '\'' && CPP_OPTION(engine, digit_separators))

static void lex_number_token(cpp_engine *engine, cpp_counted_string *number,
                             normalize_state *nst) {
  input_buffer *buffer = engine->buffer;
  // The caller has already read the first character, a digit or the dot of ".5", so the number
  // starts one byte back.
  const unsigned char *base = buffer->cur - 1;
  const unsigned char *cur;
  bool first_run = true;
  do {
    const unsigned char *adjacent = nullptr;
    const unsigned char *run = buffer->cur;
    cur = buffer->cur;
    for (;;) {
      unsigned char c = *cur;
      // A sign belongs to the number directly after an exponent letter: 1e+5 is one token, and by
      // the same rule so is 0xe+1. "p" counts only with extended_numbers. A letter that itself
      // follows a digit separator does not count, and the test against BASE keeps cur[-2] inside
      // the number.
      bool sign = (c == '+' || c == '-') &&
                  (cur[-1] == 'e' || cur[-1] == 'E' ||
                   ((cur[-1] == 'p' || cur[-1] == 'P') &&
                    CPP_OPTION(engine, extended_numbers))) &&
                  !(cur - 2 >= base && DIGIT_SEP(cur[-2]));
      if (!(is_idnum(c) || (c == '.' && !DIGIT_SEP(cur[-1])) ||
            DIGIT_SEP(c) || sign))
        break;
      // The first doubled separator is remembered but not reported yet, since it may lie in the
      // tail that is given back below.
      if (DIGIT_SEP(c) && DIGIT_SEP(cur[-1]) && !adjacent)
        adjacent = cur;
      cur++;
    }
    // Separators at the end are not part of the number: in 12'a' the scan goes on through the
    // letter, but a quote with nothing valid behind it is left to begin the next token.
    while (cur > buffer->cur && DIGIT_SEP(cur[-1]))
      --cur;
    // Of the doubled separators, just those that stayed inside the number are an error, as in
    // 1''2.
    if (adjacent && adjacent < cur)
      cpp_report(engine, CPP_DL_ERROR, "adjacent digit separators");
    buffer->cur = cur;
    // In the first round the character before the position is at least the opening digit or dot,
    // even when the run is empty. In later rounds an empty run ends in an extended character,
    // whose state must be kept.
    if (first_run || cur > run)
      note_ascii_run(nst, cur);
    first_run = false;
  } while (may_extend_identifier(*buffer->cur) &&
           extends_identifier(engine, false, nst));
  number->length = (unsigned)(cur - base);
  number->text = copy_to_unaligned(engine, base, number->length);
}

// Whether an identifier that names a macro starts at P.
static bool spelling_is_macro(cpp_engine *engine, const unsigned char *p) {
  if (!is_idstart(*p))
    return false;
  const unsigned char *q = p;
  while (is_idnum(*q))
    q++;
  return cpp_identifier_is_macro(engine, p, (size_t)(q - p));
}

// The character kinds and the string kinds must each be consecutive, with their user-defined forms
// in the same order, because the offset within the group is carried over. KIND must be from one of
// the two groups.
static int userdef_kind(int kind) {
  if (kind >= CPP_CHAR && kind <= CPP_UTF8CHAR)
    return kind - CPP_CHAR + CPP_CHAR_USERDEF;
  return kind - CPP_STRING + CPP_STRING_USERDEF;
}

// The suffix rules after a literal's closing quote; returns where the
// literal ends.
static const unsigned char *literal_suffix(cpp_engine *engine,
                                           preprocessing_token *token,
                                           const unsigned char *cur,
                                           int *kind) {
  if (CPP_OPTION(engine, user_literals)) {
    // An underscore followed by something other than an underscore is a suffix without asking for
    // macros. Other names are looked up first, so that the PRIu64 in "%"PRIu64 stays a macro after
    // the string instead of becoming its suffix.
    bool macro = !(cur[0] == '_' && cur[1] != '_') &&
                 spelling_is_macro(engine, cur);
    if (macro) {
      if (CPP_OPTION(engine, warn_literal_suffix) && !engine->state.skipping)
        cpp_report_warning_with_line(
            engine, CPP_W_LITERAL_SUFFIX, token->location, 0,
            "invalid suffix on literal; C++11 requires a space between "
            "literal and string macro");
    } else if (is_idstart(*cur)) {
      *kind = userdef_kind(*kind);
      ++cur;
      while (is_idnum(*cur))
        ++cur;
    }
  } else if (CPP_OPTION(engine, cpp_warn_cxx11_compat) &&
             spelling_is_macro(engine, cur) && !engine->state.skipping) {
    // This is a warning about other language versions only; the literal still ends at its quote.
    cpp_report_warning_with_line(
        engine, CPP_W_CXX11_COMPAT, token->location, 0,
        "C++11 requires a space between string literal and macro");
  }
  return cur;
}

// Collected pieces of a raw string that crosses lines.
struct raw_pieces {
  // Null until something is appended; lex_raw_string then knows it can copy the literal straight
  // from the line.
  memory_buffer *first = nullptr;
  memory_buffer *last = nullptr;
  // The sum of the lengths appended, used to allocate the final text in one piece.
  size_t total = 0;
};

static void raw_string_append(cpp_engine *engine, raw_pieces *r,
                              const unsigned char *s, size_t len) {
  r->total += len;
  while (len) {
    // The last buffer is filled before another is fetched. A piece may be spread over several
    // buffers, so the loop does not depend on how large a buffer get_memory_buffer hands back, as
    // long as it has room.
    if (!r->last || MEMORY_BUFFER_ROOM(r->last) == 0) {
      memory_buffer *b = get_memory_buffer(engine, len);
      if (r->last)
        r->last->next = b;
      else
        r->first = b;
      r->last = b;
    }
    size_t room = MEMORY_BUFFER_ROOM(r->last);
    size_t n = len < room ? len : room;
    memcpy(r->last->cur, s, n);
    r->last->cur += n;
    s += n;
    len -= n;
  }
}

// What may stand between the quote and the "(". Blanks, ")", the backslash and the newline are
// refused; the "(" itself is tested by the caller.
static bool raw_delimiter_char(unsigned char c) {
  if (is_idnum(c))
    return true;
  switch (c) {
  case '_': case '{': case '}': case '[': case ']': case '#': case '<':
  case '>': case '%': case ':': case ';': case '.': case '?': case '*':
  case '+': case '-': case '/': case '^': case '&': case '|': case '~':
  case '!': case '=': case ',': case '"': case '\'':
    return true;
  default:
    return false;
  }
}

// BASE is at the prefix, CUR at the 'R'.
static void lex_raw_string(cpp_engine *engine, preprocessing_token *token,
                           const unsigned char *base,
                           const unsigned char *cur) {
  // Up to 16 delimiter characters, with the closing quote put where the "(" stood. For R"ab( it
  // holds ab" and prefix_len is 2, which is just the text that must follow the closing ")".
  unsigned char prefix[17];
  // The characters seen since the current delimiter or possible end began. A temp_len of 17 means
  // that nothing is being collected. The array has 18 bytes because append may add two when 16 are
  // already there.
  unsigned char temp[18];
  size_t prefix_len = 0, suffix_len = 0, temp_len = 0;
  // PREFIX reads the delimiter, BODY the contents, and SUFFIX follows a ")" that may be the start
  // of the end.
  enum { PREFIX, BODY, SUFFIX } phase = PREFIX;
  raw_pieces pieces;
  // BASE moves on as pieces are saved, but an error in the delimiter needs the literal's true
  // start.
  const unsigned char *orig_base = base;
  input_buffer *buffer = engine->buffer;
  int kind = *base == 'L'   ? CPP_WSTRING
             : *base == 'U' ? CPP_STRING32
             : *base == 'u' ? (base[1] == '8' ? CPP_UTF8STRING : CPP_STRING16)
                            : CPP_STRING;
  // Text put back by undoing a line note goes into the pieces and into TEMP too, since it can be
  // part of a delimiter. The condition keeps out the stretches of the line itself, whose
  // characters were recorded in TEMP as they were read.
  auto append = [&](const unsigned char *s, size_t len) {
    raw_string_append(engine, &pieces, s, len);
    if (temp_len < 17 && s != base && len <= 2) {
      memcpy(temp + temp_len, s, len);
      temp_len += len;
    }
  };
  static const unsigned char backslash[] = "\\", blank[] = " ",
                             newline[] = "\n", qq[] = "??", slash[] = "/";

  ++cur;  // past the 'R'
  size_t prefix_start = (size_t)(cur - base);  // index after the quote - 1
  ++cur;  // past the quote
  // For R"ab( this ends as 2, the index of the "a".
  prefix_start++;
  // The notes mark the places where cleaning the line changed its text. A raw string must keep
  // what was written, so the loop below undoes each change as it reaches it.
  line_note *note = &buffer->notes[buffer->cur_note];

  for (;;) {
    unsigned char c;
    while (note->pos < cur)
      ++note;
    for (; note->pos == cur; ++note) {
      switch (note->type) {
      case '\\':
      case ' ':
        // The text before the note is saved first, then the removed backslash and newline are put
        // back, with one blank between them for a ' ' note. BASE moves to CUR so that nothing is
        // saved twice.
        append(base, (size_t)(cur - base));
        base = cur;
        append(backslash, 1);
      after_backslash:
        if (note->type == ' ')
          append(blank, 1);
        append(newline, 1);
        break;
      case 0:
      case '\n':
        break;
      default:
        // The type is the third character of a trigraph that was replaced by one character.
        // Setting it to 0 makes this a note the switch passes over. With trigraphs off the line
        // was not changed, so there is nothing to put back.
        if (cpp_trigraph_map[note->type]) {
          unsigned char type = (unsigned char)note->type;
          note->type = 0;
          if (!CPP_OPTION(engine, trigraphs))
            break;
          append(base, (size_t)(cur - base));
          base = cur;
          append(qq, 2);
          if (type == '/' && note[1].pos == cur) {
            if (note[1].type != '\\' && note[1].type != ' ')
              LINEMAP_CHECK_FAILED("lex_raw_string");
            append(slash, 1);
            ++note;
            goto after_backslash;
          }
          base = ++cur;
          append(&type, 1);
          c = type;
          goto check_c;
        }
        LINEMAP_CHECK_FAILED("lex_raw_string");
      }
      if (note->type == '\n')
        break;
    }
    c = *cur++;
    if (temp_len < 17)
      temp[temp_len++] = c;
  check_c:
    if (phase == PREFIX) {
      // One round of the outer loop can add several characters to TEMP through append, so the
      // delimiter is checked for as many as have come. After 16 characters nothing but "(" is
      // accepted.
      while (prefix_len < temp_len) {
        prefix[prefix_len] = temp[prefix_len];
        if (prefix_len < 16 && raw_delimiter_char(prefix[prefix_len])) {
          prefix_len++;
          continue;
        }
        if (prefix[prefix_len] != '(') {
          unsigned col = cpp_buffer_column(engine, cur) + 1;
          if (prefix_len == 16)
            cpp_report_with_line(engine, CPP_DL_ERROR, token->location, col,
                                 "raw string delimiter longer than 16 "
                                 "characters");
          else if (prefix[prefix_len] == '\n')
            cpp_report_with_line(engine, CPP_DL_ERROR, token->location, col,
                                 "invalid new-line in raw string delimiter");
          else
            cpp_report_with_line(engine, CPP_DL_ERROR, token->location, col,
                                 "invalid character '%c' in raw string "
                                 "delimiter",
                                 (int)prefix[prefix_len]);
          release_memory_buffers(engine, pieces.first);
          // A bad delimiter leaves the prefix up to the R as a stray token, and lexing goes on at
          // the quote. The line is still the same one here, because a newline in the delimiter is
          // itself an error.
          buffer->cur = orig_base + prefix_start - 1;
          create_literal(engine, token, orig_base, prefix_start - 1,
                         CPP_OTHER);
          return;
        }
        // The quote takes the place of the "(", which completes the text to look for after a ")".
        // Collecting stops until one turns up.
        prefix[prefix_len] = '"';
        phase = BODY;
        temp_len = 17;
        break;
      }
      continue;
    }
    if (phase == SUFFIX) {
      // The literal ends when the delimiter and its quote, prefix_len + 1 characters, have
      // matched. If everything collected so far matches, more is read; otherwise this was no end.
      while (suffix_len <= prefix_len && suffix_len < temp_len &&
             temp[suffix_len] == prefix[suffix_len])
        suffix_len++;
      if (suffix_len > prefix_len)
        break;
      if (suffix_len == temp_len)
        continue;
      // C still goes through the tests below, since the character that failed to match may itself
      // open the end: with the delimiter ab, in )a)ab" the second ")" starts the match that
      // succeeds.
      phase = BODY;
      temp_len = 17;
    }
    if (c == ')') {
      phase = SUFFIX;
      suffix_len = 0;
      temp_len = 0;
    } else if (c == '\n') {
      // A raw string in a directive may not go on to another line, nor one in macro arguments when
      // the buffer has no more. The newline is left unread and the token becomes CPP_OTHER.
      if (engine->state.in_directive ||
          (engine->state.parsing_args && buffer->next_line >= buffer->rlimit)) {
        cur--;
        kind = CPP_OTHER;
        cpp_report_with_line(engine, CPP_DL_ERROR, token->location, 0,
                             "unterminated raw string");
        break;
      }
      // The line's text has to be saved before the next line is cleaned and the pointers move to
      // it. The position is set to the newline so that the line's remaining notes are dealt with
      // first.
      append(base, (size_t)(cur - base));
      buffer->cur = cur - 1;
      _cpp_process_line_notes(engine, true);
      if (buffer->next_line >= buffer->rlimit) {
        // At the end of the buffer the token itself turns into an end of input like the one
        // lex_direct_token makes, and the buffer is popped. The caller must not use its buffer
        // pointer after that.
        token->kind = CPP_EOF;
        token->location = cpp_highest_line(engine);
        token->flags = BOL;
        release_memory_buffers(engine, pieces.first);
        cpp_report_with_line(engine, CPP_DL_ERROR, token->location, 0,
                             "unterminated raw string");
        pop_input_buffer(engine);
        return;
      }
      cpp_increment_line(engine, 0);
      clean_logical_line(engine);
      // CUR, BASE and NOTE all refer to the old line and must be taken anew together.
      cur = base = buffer->cur;
      note = &buffer->notes[buffer->cur_note];
    } else if (c >= 0x80 && (warn_bidi_p(engine) ||
                             CPP_OPTION(engine, cpp_warn_invalid_utf8))) {
      const unsigned char *next = check_high_byte(engine, cur - 1);
      // The rest of a sequence holds neither a delimiter nor a line end;
      // it is passed over unless a line note lies inside it.
      if (next > cur && note->pos >= next)
        cur = next;
    }
  }

  if (warn_bidi_p(engine))
    bidi_warn_on_close(engine, cur);
  if (kind != CPP_OTHER)
    cur = literal_suffix(engine, token, cur, &kind);
  buffer->cur = cur;
  // No line was crossed and no note undone, so the literal lies in one stretch of the line.
  if (!pieces.first) {
    create_literal(engine, token, base, (size_t)(cur - base), kind);
    return;
  }
  // The saved pieces come first, then the rest of the last line from BASE. The extra byte is for
  // the terminator, which the length does not count.
  size_t len = pieces.total + (size_t)(cur - base);
  unsigned char *text = unaligned_alloc(engine, len + 1);
  token->kind = (uint8_t)kind;
  token->val.str.length = (unsigned)len;
  token->val.str.text = text;
  for (memory_buffer *b = pieces.first; b; b = b->next) {
    size_t n = (size_t)(b->cur - b->base);
    memcpy(text, b->base, n);
    text += n;
  }
  memcpy(text, base, (size_t)(cur - base));
  text[cur - base] = '\0';
  release_memory_buffers(engine, pieces.first);
}

// BASE is the first byte of the literal: its prefix, its quote or a "<". The leading bytes give
// the kind and the terminator; an R hands the work to lex_raw_string.
static void lex_string_token(cpp_engine *engine, preprocessing_token *token,
                             const unsigned char *base) {
  const unsigned char *cur = base;
  unsigned char terminator = *cur++;
  if (terminator == 'L' || terminator == 'U') {
    terminator = *cur++;
  } else if (terminator == 'u') {
    terminator = *cur++;
    if (terminator == '8')
      terminator = *cur++;
  }
  if (terminator == 'R') {
    lex_raw_string(engine, token, base, cur - 1);
    return;
  }
  // What is neither of the quotes here is a "<", which lex_direct_token passes on only while
  // angled_headers is set.
  int kind;
  if (terminator == '"')
    kind = *base == 'L'   ? CPP_WSTRING
           : *base == 'U' ? CPP_STRING32
           : *base == 'u' ? (base[1] == '8' ? CPP_UTF8STRING : CPP_STRING16)
                          : CPP_STRING;
  else if (terminator == '\'')
    kind = *base == 'L'   ? CPP_WCHAR
           : *base == 'U' ? CPP_CHAR32
           : *base == 'u' ? (base[1] == '8' ? CPP_UTF8CHAR : CPP_CHAR16)
                          : CPP_CHAR;
  else
    terminator = '>', kind = CPP_HEADER_NAME;

  bool saw_nul = false;
  for (;;) {
    unsigned char c = *cur++;
    // A backslash takes the next character with it, so an escaped quote does not end the literal;
    // under angled_headers it is an ordinary character. It must not take the newline, which is
    // what stops this scan when the terminator is missing.
    if (c == '\\' && !engine->state.angled_headers && *cur != '\n') {
      if ((*cur == 'u' || *cur == 'U' || *cur == 'N') && warn_bidi_p(engine))
        check_escape_bidi(engine, cur);
      cur++;
    } else if (c == terminator) {
      break;
    } else if (c == '\n') {
      cur--;
      // No ">" on this line, so the "<" is an operator. The buffer's position has not been
      // changed, and the caller goes on right after the "<".
      if (terminator == '>') {
        token->kind = CPP_LESS;
        return;
      }
      // An unterminated literal becomes one CPP_OTHER token up to the line's end; the newline
      // stays for the next call.
      kind = CPP_OTHER;
      break;
    } else if (c == '\0') {
      saw_nul = true;
    } else if (c >= 0x80 && (warn_bidi_p(engine) ||
                             CPP_OPTION(engine, cpp_warn_invalid_utf8))) {
      cur = check_high_byte(engine, cur - 1);
    }
  }

  if (saw_nul && !engine->state.skipping)
    cpp_report(engine, CPP_DL_WARNING,
               "null character(s) preserved in literal");
  if (kind == CPP_OTHER && CPP_OPTION(engine, lang) != CLK_ASM)
    cpp_report(engine, CPP_DL_PEDWARN, "missing terminating %c character",
               (int)terminator);
  if (warn_bidi_p(engine))
    bidi_warn_on_close(engine, cur);
  // Neither an unterminated literal nor a header name has a suffix.
  if (kind != CPP_OTHER && kind != CPP_HEADER_NAME)
    cur = literal_suffix(engine, token, cur, &kind);
  engine->buffer->cur = cur;
  create_literal(engine, token, base, (size_t)(cur - base), kind);
}

// Returns true when the comment runs off the buffer (traditional mode
// skips comments through it too).
bool skip_block_comment(cpp_engine *engine) {
  input_buffer *buffer = engine->buffer;
  const unsigned char *cur = buffer->cur;
  bool high_checks =
      warn_bidi_p(engine) || CPP_OPTION(engine, cpp_warn_invalid_utf8);
  cur++;
  if (*cur == '/')
    cur++;
#ifdef __SSE2__
  const __m128i slash = _mm_set1_epi8('/'), newline = _mm_set1_epi8('\n');
#endif
  for (;;) {
#ifdef __SSE2__
    // Past the bytes that need no look, sixteen at a time while they lie
    // within the buffer: only '/', the line's end and (when they are
    // checked) bytes above ASCII stop the scan below.
    while (cur + 16 <= buffer->rlimit) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cur));
      unsigned mask = (unsigned)_mm_movemask_epi8(_mm_or_si128(
          _mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, newline)));
      if (high_checks)
        mask |= (unsigned)_mm_movemask_epi8(v);
      if (mask) {
        cur += __builtin_ctz(mask);
        break;
      }
      cur += 16;
    }
#endif
    unsigned char c = *cur++;
    if (c == '/') {
      // The end is noticed at the "/", so the scan need not stop at each "*" on the way.
      if (cur[-2] == '*')
        break;
      if (CPP_OPTION(engine, warn_comments) && cur[0] == '*' && cur[1] != '/') {
        buffer->cur = cur;
        cpp_report_warning_with_line(engine, CPP_W_COMMENTS,
                                     cpp_highest_line(engine),
                                     cpp_buffer_column(engine, cur),
                                     "\"/*\" within comment");
      }
    } else if (c == '\n') {
      // The position goes to the newline so that the notes of this line are processed before its
      // place is taken by the next.
      buffer->cur = cur - 1;
      _cpp_process_line_notes(engine, true);
      if (buffer->next_line >= buffer->rlimit) {
        if (warn_bidi_p(engine))
          bidi_warn_on_close(engine, cur - 1);
        return true;
      }
      // The next line is cleaned before the line is counted, because its length is passed along
      // with the count.
      clean_logical_line(engine);
      cpp_increment_line(engine,
                         (unsigned)(buffer->next_line - buffer->line_base));
      cur = buffer->cur;
    } else if (c >= 0x80 && high_checks) {
      cur = check_high_byte(engine, cur - 1);
    }
  }
  if (warn_bidi_p(engine))
    bidi_warn_on_close(engine, cur);
  buffer->cur = cur;
  // The last line may hold notes that lie inside the comment; they are settled before the next
  // token is read.
  _cpp_process_line_notes(engine, true);
  return false;
}

// Returns whether the comment crossed a line.
static bool skip_line_comment(cpp_engine *engine) {
  input_buffer *buffer = engine->buffer;
  // Spliced lines are already joined in the cleaned text, so the scan sees one line. Processing
  // the notes then moves the line number on for the splices, and the comparison at the end shows
  // that the comment crossed a line.
  location_t orig_line = cpp_highest_line(engine);
  bool high_checks =
      warn_bidi_p(engine) || CPP_OPTION(engine, cpp_warn_invalid_utf8);
  if (!high_checks) {
    // A cleaned line ends in a newline, so this needs no other bound.
    while (*buffer->cur != '\n')
      buffer->cur++;
  } else {
    const unsigned char *cur = buffer->cur;
    while (*cur != '\n') {
      if (*cur >= 0x80)
        cur = check_high_byte(engine, cur);
      else
        cur++;
    }
    buffer->cur = cur;
    if (warn_bidi_p(engine))
      bidi_warn_on_close(engine, cur);
  }
  _cpp_process_line_notes(engine, true);
  return orig_line != cpp_highest_line(engine);
}

// Fall-through comments.

namespace {

struct comment_cursor {
  const unsigned char *p;
  const unsigned char *end;  // the comment's closing star or its newline

  bool at(const char *word) const {
    // The length is compared first, so nothing beyond END is read.
    size_t n = strlen(word);
    return (size_t)(end - p) >= n && !memcmp(p, word, n);
  }
  // P moves only on a match, so callers can try one word after another from the same place.
  bool take(const char *word) {
    if (!at(word))
      return false;
    p += strlen(word);
    return true;
  }
  void skip_set(const char *set) {
    // strchr also finds the set's terminator, so a null byte in the comment has to be ruled out
    // separately.
    while (p < end && strchr(set, *p) && *p)
      p++;
  }
};

// Anywhere, in any case: FALL, an optional S, blanks, tabs and '-', then
// THRU or THROUGH.
bool fallthrough_level2(const unsigned char *from, const unsigned char *to) {
  // W must be given in lower case, as only the comment's letters are folded.
  auto lower_at = [&](const unsigned char *p, const char *w) {
    size_t n = strlen(w);
    if ((size_t)(to - p) < n)
      return false;
    for (size_t i = 0; i < n; i++) {
      unsigned char c = p[i];
      if (c >= 'A' && c <= 'Z')
        c = (unsigned char)(c - 'A' + 'a');
      if (c != (unsigned char)w[i])
        return false;
    }
    return true;
  };
  for (const unsigned char *p = from; p < to; p++) {
    if (!lower_at(p, "fall"))
      continue;
    const unsigned char *q = p + 4;
    if (q < to && (*q == 's' || *q == 'S'))
      q++;
    while (q < to && (*q == ' ' || *q == '\t' || *q == '-'))
      q++;
    // If neither word follows, the search goes on from the next byte, so "falls out, fall thru" is
    // still found at its second "fall".
    if (lower_at(q, "thru") || lower_at(q, "through"))
      return true;
  }
  return false;
}

// The level-3 form, from its first word on.
bool fallthrough_level3(comment_cursor &c) {
  c.skip_set(" \t.!");
  // 0 no prefix, 1 in capitals, 2 starting in lower case, 3 otherwise.
  int prefix = 0;
  // The case of the prefix limits what may come after it, which is why the three ways of writing
  // it are kept apart. A comma may follow an "else", and "ly" completes "intentional".
  if (c.take("ELSE")) {
    c.take(",");
    prefix = 1;
  } else if (c.take("Else")) {
    c.take(",");
    prefix = 3;
  } else if (c.take("else")) {
    c.take(",");
    prefix = 2;
  } else if (c.take("INTENTIONAL")) {
    c.take("LY");
    prefix = 1;
  } else if (c.take("Intentional")) {
    c.take("ly");
    prefix = 3;
  } else if (c.take("intentional")) {
    c.take("ly");
    prefix = 2;
  }
  // One blank must follow the prefix, so "else, fall through" passes and "elsefall through" does
  // not.
  if (prefix && !c.take(" "))
    return false;
  // A prefix in lower case cannot be followed by a capital: "else Fall through" is refused.
  if (prefix == 2 && c.p < c.end && *c.p == 'F')
    return false;
  enum { CAPS, TITLE, LOWER } style;
  // After a prefix in capitals only "FALL" is accepted.
  if (c.take("FALL"))
    style = CAPS;
  else if (prefix != 1 && c.take("Fall"))
    style = TITLE;
  else if (prefix != 1 && c.take("fall"))
    style = LOWER;
  else
    return false;
  bool nothing_between = false;
  // The "s" must have a blank behind it, so "falls through" passes but "falls-through" does not.
  // With nothing between the words, "fallthrough" is still possible.
  if (style == CAPS ? c.take("S ") : c.take("s ")) {
  } else if (c.take(" ") || c.take("-")) {
  } else {
    nothing_between = true;
  }
  bool ok;
  // The second word follows the case of the first. A capital first letter allows both "Fall
  // through" and "Fall Through", but "FallThrough" is refused because nothing stands between its
  // words.
  if (style == CAPS)
    ok = c.take("THROUGH") || c.take("THRU");
  else if (style == LOWER)
    ok = c.take("through") || c.take("thru");
  else
    ok = c.take("through") || c.take("thru") ||
         (!nothing_between && (c.take("Through") || c.take("Thru")));
  if (!ok)
    return false;
  c.skip_set(" \t.!");
  // A dash starts a remark that is passed over to the end of its line. The caller requires the
  // comment to end there, so in a block comment a further line makes the match fail.
  if (c.p < c.end && *c.p == '-') {
    while (c.p < c.end && *c.p != '\n' && *c.p != '\r')
      c.p++;
  }
  return true;
}

}  // namespace

// COMMENT_START is the byte after the first '/'; the buffer's position is
// after the comment (after the closing "*/", or at the line's newline).
static bool fallthrough_comment_p(cpp_engine *engine,
                                  const unsigned char *comment_start) {
  // Level 1 accepts whatever comment there is, and levels other than 1 to 4 accept none. Level 2
  // searches the text for the words; 3 and 4 must match the comment from its start to its end.
  int level = CPP_OPTION(engine, cpp_warn_implicit_fallthrough);
  if (level != 2 && level != 3 && level != 4)
    return level == 1;
  const unsigned char *from = comment_start + 1;
  const unsigned char *to = engine->buffer->cur;
  bool block = *comment_start == '*';
  if (level == 2)
    return fallthrough_level2(from, to);

  // The end of a block comment leaves out the closing star and slash; a line comment ends at the
  // newline.
  comment_cursor c{from, block ? to - 2 : to};
  if (c.p >= c.end && block)
    return false;
  if (c.at("-fallthrough")) {
    c.take("-fallthrough");
  } else if (c.at("@fallthrough@")) {
    c.take("@fallthrough@");
  } else if (c.at("lint -fallthrough")) {
    c.take("lint -fallthrough");
    c.skip_set(" \t");
  } else if (level == 4) {
    // At level 4 just the words in capitals are accepted, beside the fixed forms above.
    c.skip_set(" \t");
    if (!c.take("FALLTHROUGH") && !c.take("FALLTHRU"))
      return false;
    c.skip_set(" \t");
  } else if (!fallthrough_level3(c)) {
    return false;
  }
  // Whatever is left over, even a single further word, makes this an ordinary comment.
  return c.p == c.end;
}

static void save_comment(cpp_engine *engine, preprocessing_token *token,
                         const unsigned char *from, unsigned char type) {
  input_buffer *buffer = engine->buffer;
  // FROM is behind the first "/", so one is added for it. A line end taken in with the comment is
  // dropped again.
  size_t len = (size_t)(buffer->cur - from) + 1;
  if (buffer->cur[-1] == '\n' || buffer->cur[-1] == '\r')
    len--;
  bool convert =
      type == '/' && (engine->state.in_directive || engine->state.parsing_args);
  size_t clen = convert ? len + 2 : len;
  unsigned char *text = unaligned_alloc(engine, clen + 1);
  token->kind = CPP_COMMENT;
  token->val.str.length = (unsigned)clen;
  token->val.str.text = text;
  text[0] = '/';
  memcpy(text + 1, from, len - 1);
  text[clen] = '\0';
  if (convert) {
    text[1] = '*';
    text[clen - 2] = '*';
    text[clen - 1] = '/';
    // A "/" next to a star inside the text would end the new block comment early or seem to open
    // another, so it is changed.
    for (size_t i = 2; i < clen - 2; i++)
      if (text[i] == '/' && (text[i - 1] == '*' || text[i + 1] == '*'))
        text[i] = '|';
  }
  comment_table *t = &engine->comments;
  // The table grows to 256 entries first and then doubles.
  if (t->count == t->allocated) {
    t->allocated = t->allocated ? t->allocated * 2 : 256;
    t->entries = static_cast<saved_comment *>(
        must_realloc(t->entries, t->allocated * sizeof(saved_comment)));
  }
  // The table gets a copy of its own, apart from the token's text.
  t->entries[t->count].text = must_strndup(
      reinterpret_cast<const char *>(token->val.str.text), clen);
  t->entries[t->count].location = token->location;
  t->count++;
}

// Reports a non-normalised identifier or number.
static void report_nonnormalized_token(cpp_engine *engine,
                                       const preprocessing_token *token,
                                       const normalize_state *nst,
                                       bool identifier) {
  input_buffer *buffer = engine->buffer;
  location_t loc = token->location;
  // The location is widened to the end of the token only when no line note comes before that end,
  // because the column would otherwise be counted on the wrong line. Reserved locations cannot be
  // widened.
  if (loc >= RESERVED_LOCATION_COUNT &&
      !(buffer->cur >= buffer->notes[buffer->cur_note].pos)) {
    location_t finish = linemap_column_location(
        engine->line_table, cpp_buffer_column(engine, buffer->cur));
    loc = linemap_combine_location(engine->line_table, loc, loc, finish,
                                   nullptr, 0);
  }
  annotated_location rich(engine->line_table, loc);
  rich.escape_source = true;
  // spell_token checks no room, so the buffer is allocated by the upper bound for the token.
  unsigned char *buf =
      static_cast<unsigned char *>(must_malloc(token_spelling_size(token) + 1));
  size_t sz = (size_t)(spell_token(engine, token, buf, false) - buf);
  if (nst->level == 1)
    cpp_report_warning_at(engine, CPP_W_NORMALIZE, &rich,
                          "`%.*s' is not in NFKC", (int)sz, buf);
  else if (identifier && CPP_OPTION(engine, xid_identifiers))
    cpp_report_pedwarning_at(engine, CPP_W_NORMALIZE, &rich,
                             "`%.*s' is not in NFC", (int)sz, buf);
  else
    cpp_report_warning_at(engine, CPP_W_NORMALIZE, &rich,
                          "`%.*s' is not in NFC", (int)sz, buf);
  free(buf);
}

// Every identifier and number passes here; nearly all are plain ASCII.
__attribute__((always_inline)) static inline void
warn_nonnormalized_token(cpp_engine *engine, const preprocessing_token *token,
                         const normalize_state *nst, bool identifier) {
  // The option holds the level that is still accepted; a token with a higher level is reported.
  if (CPP_OPTION(engine, warn_normalize) >= nst->level ||
      engine->state.skipping)
    return;
  report_nonnormalized_token(engine, token, nst, identifier);
}

// C is the blank already read. The loop reads one character too many and gives it back at the end.
// Null characters are gathered into one warning for the whole stretch.
static void skip_whitespace(cpp_engine *engine, unsigned char c) {
  input_buffer *buffer = engine->buffer;
  bool saw_nul = false;
  do {
    if (c == ' ' || c == '\t') {
    } else if (c == '\0') {
      saw_nul = true;
    } else if (engine->state.in_directive && CPP_PEDANTIC(engine)) {
      cpp_report_with_line(engine, CPP_DL_PEDWARN, cpp_highest_line(engine),
                           cpp_buffer_column(engine, buffer->cur),
                           "%s in preprocessing directive",
                           c == '\f' ? "form feed" : "vertical tab");
    }
    c = *buffer->cur++;
  } while (is_nvspace(c));
  if (saw_nul) {
    annotated_location rich(engine->line_table,
                            cpp_diagnostic_location(engine));
    rich.escape_source = true;
    cpp_report_at_annotated(engine, CPP_DL_WARNING, &rich,
                            "null character(s) ignored");
  }
  buffer->cur--;
}

// The line-comment rules of the language before a "//" is skipped;
// returns false when the "//" must lex as a division.
static bool line_comment_allowed(cpp_engine *engine) {
  input_buffer *buffer = engine->buffer;
  // False comes back only under strict C90 or C94, and there only in the cases where a division is
  // a sensible reading; otherwise the comment is skipped even after a complaint.
  if (CPP_IN_SYSTEM_HEADER(engine))
    return true;
  int lang = CPP_OPTION(engine, lang);
  if (lang == CLK_GNUC89 && CPP_PEDANTIC(engine)) {
    // The flag belongs to the buffer, so the message comes once for each input file.
    if (!buffer->warned_cplusplus_comments) {
      if (cpp_report(engine, CPP_DL_PEDWARN,
                     "C++ style comments are not allowed in ISO C90"))
        cpp_report(engine, CPP_DL_NOTE,
                   "(this will be reported only once per input file)");
      buffer->warned_cplusplus_comments = true;
    }
  } else if (CPP_OPTION(engine, cpp_warn_c90_c99_compat) > 0 &&
             !CPP_OPTION(engine, cplusplus)) {
    if (!buffer->warned_cplusplus_comments) {
      if (cpp_report(engine, CPP_DL_WARNING,
                     "C++ style comments are incompatible with C90"))
        cpp_report(engine, CPP_DL_NOTE,
                   "(this will be reported only once per input file)");
      buffer->warned_cplusplus_comments = true;
    }
  } else if (lang == CLK_STDC89 || lang == CLK_STDC94) {
    if (buffer->cur[1] == '*' || engine->state.in_directive ||
        engine->state.skipping)
      return false;
    if (!buffer->warned_cplusplus_comments) {
      if (cpp_report(engine, CPP_DL_ERROR,
                     "C++ style comments are not allowed in ISO C90"))
        cpp_report(engine, CPP_DL_NOTE,
                   "(this will be reported only once per input file)");
      buffer->warned_cplusplus_comments = true;
    }
  }
  return true;
}

static void end_deferred_pragma(cpp_engine *engine,
                                preprocessing_token *result) {
  result->kind = CPP_PRAGMA_EOL;
  result->flags &= (uint16_t)~PREV_WHITE;
  engine->state.in_deferred_pragma = 0;
  if (!engine->state.pragma_allow_expansion)
    engine->state.prevent_expansion--;
}

// Works on RESULT and BUFFER of the function it is used in, and takes the next character only if
// it is CH.
#define IF_NEXT_IS(ch, then_kind, else_kind)  \
  do {                                        \
    result->kind = else_kind;                 \
    if (*buffer->cur == (ch))                 \
      buffer->cur++, result->kind = then_kind; \
  } while (0)

// Fills the slot at cur_token. White space and comments do not return: they jump back to an
// earlier label and leave their traces in the flags of the same slot, which the next real token
// then carries. A new line starts over at fresh_line with the flags cleared.
preprocessing_token *lex_direct_token(cpp_engine *engine) {
  preprocessing_token *result = engine->cur_token++;
  input_buffer *buffer;
  const unsigned char *comment_start = nullptr;
  bool fallthrough_comment = false;
  unsigned char c;

fresh_line:
  result->flags = 0;
  buffer = engine->buffer;
  if (!buffer) {
    // Asked again after the end of the input.
    result->kind = CPP_EOF;
    result->location = cpp_highest_line(engine);
    return result;
  }
  if (buffer->need_line) {
    if (engine->state.in_deferred_pragma) {
      end_deferred_pragma(engine, result);
      return result;
    }
    if (!fetch_fresh_line(engine)) {
      result->kind = CPP_EOF;
      // In a directive or while macro arguments are collected, the buffer stays and the token has
      // no BOL. Otherwise the finished buffer is popped, and the next call goes on in what lies
      // below it.
      if (!engine->state.in_directive && !engine->state.parsing_args) {
        result->location = cpp_highest_line(engine);
        result->flags = BOL;
        pop_input_buffer(engine);
      }
      return result;
    }
    // A fall-through comment in one buffer says nothing about a token in another.
    if (buffer != engine->buffer)
      fallthrough_comment = false;
    // At a new line the slots are used again from the base, so pointers to older tokens become
    // stale unless keep_tokens is raised. RESULT moves to the first slot, and cur_token goes
    // behind it as if that slot had been taken at the top.
    if (!engine->keep_tokens) {
      engine->cur_run = &engine->base_run;
      result = engine->base_run.base;
      engine->cur_token = result + 1;
    }
    result->flags = BOL;
    // A line end inside macro arguments counts as white space. The second flag records that it was
    // the line end and not a blank, which lets _cpp_lex_token tell whether a # was really
    // indented.
    if (engine->state.parsing_args == 2)
      result->flags |= PREV_WHITE | ARGS_LINE_BREAK;
  }
  // Fetching a line may have changed the engine's buffer, so the pointer is read again.
  buffer = engine->buffer;

update_tokens_line:
  result->location = cpp_highest_line(engine);

skip_white:
  // Notes at or before the position are processed first, since they can move the line number on,
  // and the token's location depends on it.
  if (buffer->cur >= buffer->notes[buffer->cur_note].pos &&
      !engine->overlaid_buffer)
    _cpp_process_line_notes(engine, false);
  c = *buffer->cur++;
  if (engine->forced_token_location)
    result->location = engine->forced_token_location;
  else
    result->location = linemap_column_location(
        engine->line_table, cpp_buffer_column(engine, buffer->cur));

  switch (c) {
  case ' ':
  case '\t':
  case '\f':
  case '\v':
  case '\0':
    result->flags |= PREV_WHITE;
    // Real white space has now been seen on this line, so the line end is no longer the reason for
    // PREV_WHITE.
    result->flags &= (uint16_t)~ARGS_LINE_BREAK;
    skip_whitespace(engine, c);
    goto skip_white;

  case '\n':
    // The line is counted when more text follows it. After the buffer's last newline it is counted
    // only with in_directive at 2 and outside traditional mode.
    if (buffer->cur < buffer->rlimit ||
        (engine->state.in_directive == 2 && !CPP_OPTION(engine, traditional)))
      cpp_increment_line(engine, 0);
    buffer->need_line = true;
    if (engine->state.in_deferred_pragma) {
      end_deferred_pragma(engine, result);
      return result;
    }
    goto fresh_line;

  case '0': case '1': case '2': case '3': case '4':
  case '5': case '6': case '7': case '8': case '9': {
    normalize_state nst = INITIAL_NORMALIZE_STATE;
    result->kind = CPP_NUMBER;
    lex_number_token(engine, &result->val.str, &nst);
    warn_nonnormalized_token(engine, result, &nst, false);
    break;
  }

  case 'L':
  case 'u':
  case 'U':
  case 'R':
    if (c == 'L' || CPP_OPTION(engine, rliterals) ||
        (c != 'R' && CPP_OPTION(engine, uliterals))) {
      const unsigned char *p = buffer->cur;
      // The letter is a prefix only if a quote, or an R or 8 that leads to one, comes right after
      // it. Otherwise it falls through and starts an identifier, so u8x and a lone L are names.
      if ((*p == '\'' && c != 'R') || *p == '"' ||
          (*p == 'R' && c != 'R' && p[1] == '"' &&
           CPP_OPTION(engine, rliterals)) ||
          (*p == '8' && c == 'u' &&
           ((p[1] == '"' ||
             (p[1] == '\'' && CPP_OPTION(engine, utf8_char_literals))) ||
            (p[1] == 'R' && p[2] == '"' && CPP_OPTION(engine, rliterals))))) {
        lex_string_token(engine, result, buffer->cur - 1);
        break;
      }
    }
    [[fallthrough]];
  case '_':
  case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g':
  case 'h': case 'i': case 'j': case 'k': case 'l': case 'm': case 'n':
  case 'o': case 'p': case 'q': case 'r': case 's': case 't':
  case 'v': case 'w': case 'x': case 'y': case 'z':
  case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G':
  case 'H': case 'I': case 'J': case 'K': case 'M': case 'N': case 'O':
  case 'P': case 'Q': case 'S': case 'T': case 'V': case 'W': case 'X':
  case 'Y': case 'Z': {
    normalize_state nst = INITIAL_NORMALIZE_STATE;
    result->kind = CPP_NAME;
    result->val.ident.node = lex_identifier_token(
        engine, buffer->cur - 1, false, &nst, &result->val.ident.spelling);
    warn_nonnormalized_token(engine, result, &nst, true);
    // A named operator takes the operator's kind, which its node keeps in directive_index.
    // val.ident stays filled, because NAMED_OP makes the spelling functions read the text from
    // there.
    if (result->val.ident.node->flags & NODE_OPERATOR) {
      result->flags |= NAMED_OP;
      result->kind = (uint8_t)result->val.ident.node->directive_index;
    }
    if (fallthrough_comment)
      result->flags |= PREV_FALLTHROUGH;
    break;
  }

  case '\'':
  case '"':
    lex_string_token(engine, result, buffer->cur - 1);
    break;

  case '/':
    // Points behind the first "/", which is where fallthrough_comment_p and save_comment expect
    // it.
    comment_start = buffer->cur;
    // C keeps the second character of the comment, and save_comment later uses it as the comment's
    // type.
    c = *buffer->cur;
    if (c == '*') {
      if (skip_block_comment(engine))
        cpp_report(engine, CPP_DL_ERROR, "unterminated comment");
    } else if (c == '/' && !CPP_OPTION(engine, traditional)) {
      // Only the first "/" is taken; the second is lexed on the next call and may open a block
      // comment.
      if (!line_comment_allowed(engine)) {
        result->kind = CPP_DIV;
        break;
      }
      if (skip_line_comment(engine) && CPP_OPTION(engine, warn_comments))
        cpp_report_warning(engine, CPP_W_COMMENTS, "multi-line comment");
    } else if (c == '=') {
      buffer->cur++;
      result->kind = CPP_DIV_EQ;
      break;
    } else {
      result->kind = CPP_DIV;
      break;
    }
    // The position marks the comment's end at this point, so the test has to come before lexing
    // goes on. The result lasts until the next token of this call, across further comments and
    // blank lines.
    if (fallthrough_comment_p(engine, comment_start))
      fallthrough_comment = true;
    if (engine->cb.comment_hook)
      engine->cb.comment_hook(engine, result->location, comment_start - 1,
                              (size_t)(buffer->cur - comment_start + 1));
    // A dropped comment counts as white space. The jump goes to the label that reads the line
    // again, because the comment may have ended on a later one.
    if (!engine->state.save_comments) {
      result->flags |= PREV_WHITE;
      result->flags &= (uint16_t)~ARGS_LINE_BREAK;
      goto update_tokens_line;
    }
    if (fallthrough_comment)
      result->flags |= PREV_FALLTHROUGH;
    save_comment(engine, result, comment_start, c);
    break;

  case '<':
    if (engine->state.angled_headers) {
      lex_string_token(engine, result, buffer->cur - 1);
      // CPP_LESS means that no ">" was found and the position is still behind the "<", so the
      // operators below are tried as usual.
      if (result->kind != CPP_LESS)
        break;
    }
    result->kind = CPP_LESS;
    if (*buffer->cur == '=') {
      buffer->cur++, result->kind = CPP_LESS_EQ;
      // "<=>" is one token from C++20 on; in other modes it stays "<=" followed by ">".
      if (*buffer->cur == '>' && CPP_OPTION(engine, cplusplus) &&
          CPP_OPTION(engine, lang) >= CLK_GNUCXX20)
        buffer->cur++, result->kind = CPP_SPACESHIP;
    } else if (*buffer->cur == '<') {
      buffer->cur++;
      IF_NEXT_IS('=', CPP_LSHIFT_EQ, CPP_LSHIFT);
    } else if (CPP_OPTION(engine, digraphs)) {
      if (*buffer->cur == ':') {
        // In C++11 "<::" not followed by ':' or '>' keeps the '<' alone.
        if (CPP_OPTION(engine, cplusplus) &&
            CPP_OPTION(engine, lang) != CLK_CXX98 &&
            CPP_OPTION(engine, lang) != CLK_GNUCXX && buffer->cur[1] == ':' &&
            buffer->cur[2] != ':' && buffer->cur[2] != '>')
          break;
        buffer->cur++;
        result->flags |= DIGRAPH;
        result->kind = CPP_OPEN_SQUARE;
      } else if (*buffer->cur == '%') {
        buffer->cur++;
        result->flags |= DIGRAPH;
        result->kind = CPP_OPEN_BRACE;
      }
    }
    break;

  case '>':
    result->kind = CPP_GREATER;
    if (*buffer->cur == '=') {
      buffer->cur++, result->kind = CPP_GREATER_EQ;
    } else if (*buffer->cur == '>') {
      buffer->cur++;
      IF_NEXT_IS('=', CPP_RSHIFT_EQ, CPP_RSHIFT);
    }
    break;

  case '%':
    result->kind = CPP_MOD;
    if (*buffer->cur == '=') {
      buffer->cur++, result->kind = CPP_MOD_EQ;
    } else if (CPP_OPTION(engine, digraphs)) {
      if (*buffer->cur == ':') {
        buffer->cur++;
        result->flags |= DIGRAPH;
        result->kind = CPP_HASH;
        // Both characters must be there: in "%:%" the last "%" is left for the next token.
        if (*buffer->cur == '%' && buffer->cur[1] == ':') {
          buffer->cur += 2;
          result->kind = CPP_PASTE;
          // tokens_equivalent compares this number for paste operators, so it must have a set
          // value.
          result->val.token_no = 0;
        }
      } else if (*buffer->cur == '>') {
        buffer->cur++;
        result->flags |= DIGRAPH;
        result->kind = CPP_CLOSE_BRACE;
      }
    }
    break;

  case '.':
    result->kind = CPP_DOT;
    // The dot is already read, and lex_number_token starts one byte back, so ".5" is taken with
    // its dot.
    if (is_digit(*buffer->cur)) {
      normalize_state nst = INITIAL_NORMALIZE_STATE;
      result->kind = CPP_NUMBER;
      lex_number_token(engine, &result->val.str, &nst);
      warn_nonnormalized_token(engine, result, &nst, false);
    } else if (*buffer->cur == '.' && buffer->cur[1] == '.') {
      buffer->cur += 2, result->kind = CPP_ELLIPSIS;
    } else if (*buffer->cur == '*' && CPP_OPTION(engine, cplusplus)) {
      buffer->cur++, result->kind = CPP_DOT_STAR;
    }
    break;

  case '+':
    result->kind = CPP_PLUS;
    if (*buffer->cur == '+')
      buffer->cur++, result->kind = CPP_PLUS_PLUS;
    else if (*buffer->cur == '=')
      buffer->cur++, result->kind = CPP_PLUS_EQ;
    break;

  case '-':
    result->kind = CPP_MINUS;
    if (*buffer->cur == '>') {
      buffer->cur++;
      result->kind = CPP_DEREF;
      if (*buffer->cur == '*' && CPP_OPTION(engine, cplusplus))
        buffer->cur++, result->kind = CPP_DEREF_STAR;
    } else if (*buffer->cur == '-') {
      buffer->cur++, result->kind = CPP_MINUS_MINUS;
    } else if (*buffer->cur == '=') {
      buffer->cur++, result->kind = CPP_MINUS_EQ;
    }
    break;

  case '&':
    result->kind = CPP_AND;
    if (*buffer->cur == '&')
      buffer->cur++, result->kind = CPP_AND_AND;
    else if (*buffer->cur == '=')
      buffer->cur++, result->kind = CPP_AND_EQ;
    break;

  case '|':
    result->kind = CPP_OR;
    if (*buffer->cur == '|')
      buffer->cur++, result->kind = CPP_OR_OR;
    else if (*buffer->cur == '=')
      buffer->cur++, result->kind = CPP_OR_EQ;
    break;

  case ':':
    result->kind = CPP_COLON;
    if (*buffer->cur == ':') {
      // Where "::" is no operator, the two colons are separate tokens and the first is flagged to
      // show that they touched.
      if (CPP_OPTION(engine, scope))
        buffer->cur++, result->kind = CPP_SCOPE;
      else
        result->flags |= COLON_SCOPE;
    } else if (*buffer->cur == '>' && CPP_OPTION(engine, digraphs)) {
      buffer->cur++;
      result->flags |= DIGRAPH;
      result->kind = CPP_CLOSE_SQUARE;
    }
    break;

  case '*': IF_NEXT_IS('=', CPP_MULT_EQ, CPP_MULT); break;
  case '=': IF_NEXT_IS('=', CPP_EQ_EQ, CPP_EQ); break;
  case '!': IF_NEXT_IS('=', CPP_NOT_EQ, CPP_NOT); break;
  case '^': IF_NEXT_IS('=', CPP_XOR_EQ, CPP_XOR); break;
  case '#':
    IF_NEXT_IS('#', CPP_PASTE, CPP_HASH);
    // Set for the same reason as for "%:%:": the number takes part in comparing paste operators.
    result->val.token_no = 0;
    break;

  case '?': result->kind = CPP_QUERY; break;
  case '~': result->kind = CPP_COMPL; break;
  case ',': result->kind = CPP_COMMA; break;
  case '(': result->kind = CPP_OPEN_PAREN; break;
  case ')': result->kind = CPP_CLOSE_PAREN; break;
  case '[': result->kind = CPP_OPEN_SQUARE; break;
  case ']': result->kind = CPP_CLOSE_SQUARE; break;
  case '{': result->kind = CPP_OPEN_BRACE; break;
  case '}': result->kind = CPP_CLOSE_BRACE; break;
  case ';': result->kind = CPP_SEMICOLON; break;
  case '@': result->kind = CPP_ATSIGN; break;

  default: {
    // Here come "$", the backslash, bytes above ASCII and other stray characters. The position
    // goes back one byte because extends_identifier looks at the character itself.
    const unsigned char *base = --buffer->cur;
    normalize_state nst = INITIAL_NORMALIZE_STATE;
    if (extends_identifier(engine, true, &nst)) {
      result->kind = CPP_NAME;
      result->val.ident.node = lex_identifier_token(
          engine, base, true, &nst, &result->val.ident.spelling);
      warn_nonnormalized_token(engine, result, &nst, true);
      if (fallthrough_comment)
        result->flags |= PREV_FALLTHROUGH;
      break;
    }
    // It starts no identifier, so the character is taken after all and becomes a CPP_OTHER token.
    buffer->cur++;
    bool warn = CPP_OPTION(engine, cpp_warn_invalid_utf8);
    if (c >= 0xC0) {
      const unsigned char *end;
      size_t left = (size_t)(buffer->rlimit - base);
      const unsigned char *q = base;
      cppchar_t cp;
      // A sequence that decodes is kept together as one stray token, even when its value is above
      // U+10FFFF and draws a warning.
      if (!utf8_decode_one(&q, &left, &cp)) {
        end = q;
        if (cp > 0x10FFFF && warn)
          warn_invalid_utf8(engine, base);
        buffer->cur = end;
        stray_continuations_covered = 0;
      } else if (warn) {
        end = warn_invalid_utf8(engine, base);
        // The token gets just the lead byte, while the warning has already named the bytes behind
        // it. Those come back here one at a time, and the count keeps them quiet: E2 82 before a
        // blank is reported as two bytes, so one is covered.
        stray_continuations_covered = (unsigned)(end - base - 1);
      }
    } else if (c >= 0x80 && warn) {
      if (c < 0xC0 && stray_continuations_covered)
        stray_continuations_covered--;
      else
        warn_invalid_utf8(engine, base);
    }
    create_literal(engine, result, base, (size_t)(buffer->cur - base),
                   CPP_OTHER);
    break;
  }
  }

  // An end of input can come from a raw string that has popped the buffer, so BUFFER must not be
  // touched for that kind. Reserved locations have no column and get no range.
  if (result->location >= RESERVED_LOCATION_COUNT &&
      result->kind != CPP_EOF) {
    // Notes inside the token are processed before the end is measured, so that a token continued
    // over a splice has its end on the right line.
    if (buffer->cur >= buffer->notes[buffer->cur_note].pos &&
        !engine->overlaid_buffer)
      _cpp_process_line_notes(engine, false);
    location_t finish = linemap_column_location(
        engine->line_table, cpp_buffer_column(engine, buffer->cur));
    // A token of a skipped group that starts no directive is thrown away
    // unseen: it needs no range (in a big file with many skipped groups,
    // a good part of the ad-hoc table).
    if (!engine->state.skipping || engine->state.in_directive ||
        (result->flags & BOL))
      result->location = linemap_combine_token_range(
          engine->line_table, result->location, finish);
  }
  return result;
}
