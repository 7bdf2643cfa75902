// Built-in macros: the texts of __LINE__, __FILE__, __DATE__ and the other
// identifiers whose replacement is computed at each use, and their
// expansion into a single token.
#include "libvexelpre/cpp-files.h"
#include "libvexelpre/macro-internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

// Until the file search answers it, no header is found.
__attribute__((weak)) bool has_header(cpp_engine *, const char *, bool,
                                      int) {
  return false;
}

static const char *const month_names[12] = {"Jan", "Feb", "Mar", "Apr",
                                            "May", "Jun", "Jul", "Aug",
                                            "Sep", "Oct", "Nov", "Dec"};

// DEST needs room for 2 * length bytes, as each byte may gain a backslash. Neither the surrounding
// quotes nor a NUL is written; the result points past the last byte, so the caller can go on from
// there.
unsigned char *cpp_quote_string(unsigned char *dest, const unsigned char *src,
                                size_t length) {
  for (size_t i = 0; i < length; i++) {
    unsigned char c = src[i];
    if (c == '\\' || c == '"') {
      *dest++ = '\\';
      *dest++ = c;
    } else if (c == '\n') {
      *dest++ = '\\';
      *dest++ = 'n';
    } else {
      *dest++ = c;
    }
  }
  return dest;
}

// The time is settled on the first call and kept in the engine, so all later uses agree. The
// stored kind is 0 before that, -1 for a time fixed by the hook, -2 for the clock, or a positive
// errno after a failure, which is returned as -3.
int cpp_time_stamp(cpp_engine *engine, int64_t *out) {
  if (engine->time_stamp_kind == 0) {
    int64_t fixed = -1;
    if (engine->cb.source_date_epoch_hook)
      fixed = engine->cb.source_date_epoch_hook(engine);
    // The hook answers -1 when it has no fixed time to give.
    if (fixed != -1) {
      engine->time_stamp = fixed;
      engine->time_stamp_kind = -1;
    } else {
      // A result of -1 from time() counts as a failure only if errno was set as well, so errno has
      // to be cleared first.
      errno = 0;
      time_t now = time(nullptr);
      engine->time_stamp = (int64_t)now;
      engine->time_stamp_kind = (now == (time_t)-1 && errno) ? errno : -2;
    }
  }
  *out = engine->time_stamp;
  // The saved error is put back into errno on every call, since other calls may have changed errno
  // since the first failure.
  if (engine->time_stamp_kind > 0) {
    errno = engine->time_stamp_kind;
    return -3;
  }
  return engine->time_stamp_kind;
}

static const unsigned char *number_text(cpp_engine *engine, unsigned n) {
  unsigned char *text = unaligned_alloc(engine, 21);
  snprintf(reinterpret_cast<char *>(text), 21, "%u", n);
  return text;
}

static const unsigned char *constant_text(cpp_engine *engine,
                                          const char *text) {
  size_t n = strlen(text);
  unsigned char *copy =
      copy_to_unaligned(engine, reinterpret_cast<const unsigned char *>(text),
                        n + 1);
  return copy;
}

// Makes both texts from one stamp, so that date and time cannot come from different moments.
static void make_date_and_time(cpp_engine *engine) {
  int64_t stamp;
  int kind = cpp_time_stamp(engine, &stamp);
  struct tm broken;
  bool ok = false;
  if (kind != -3) {
    time_t t = (time_t)stamp;
    // The comparison catches a stamp that does not fit in time_t. A fixed stamp is broken down in
    // UTC, so the result does not depend on the local time zone; the clock's time is shown as
    // local time.
    if ((int64_t)t == stamp)
      ok = (kind == -1 ? gmtime_r(&t, &broken) : localtime_r(&t, &broken)) !=
           nullptr;
    // Gives the report below a reason; for kind -3, cpp_time_stamp has already set errno.
    if (!ok)
      errno = EOVERFLOW;
  }
  if (!ok) {
    cpp_report_errno(engine, CPP_DL_WARNING,
                     "could not determine date and time");
    // The placeholders are stored like real texts, so the next use finds engine->date set and the
    // warning is not repeated.
    engine->date = constant_text(engine, "\"??? ?? ????\"");
    engine->time = constant_text(engine, "\"??:??:??\"");
    return;
  }
  // Years past 9999 or before 1970 need more room than the usual 14 bytes.
  char date[48], time_text[16];
  // A one-digit day is padded with a space, as in "Jan  5 2024". tm_year counts from 1900 and
  // tm_mon from 0.
  snprintf(date, sizeof date, "\"%s %2d %4ld\"", month_names[broken.tm_mon],
           broken.tm_mday, (long)broken.tm_year + 1900);
  snprintf(time_text, sizeof time_text, "\"%02d:%02d:%02d\"", broken.tm_hour,
           broken.tm_min, broken.tm_sec);
  engine->date = constant_text(engine, date);
  engine->time = constant_text(engine, time_text);
}

static const unsigned char *quoted_name(cpp_engine *engine,
                                        const char *name) {
  size_t len = strlen(name);
  // Worst case: every byte is escaped, plus two quotes and the NUL. A name of 3 bytes gets 9.
  unsigned char *text = unaligned_alloc(engine, 2 * len + 3);
  unsigned char *p = text;
  *p++ = '"';
  p = cpp_quote_string(p, reinterpret_cast<const unsigned char *>(name), len);
  *p++ = '"';
  *p = '\0';
  return text;
}

// Climbs from the map of the highest line through its includers to the one that has none. Null
// without a line table or a map.
static const char *main_file_name(cpp_engine *engine) {
  line_map_set *set = engine->line_table;
  if (!set)
    return nullptr;
  const ordinary_line_map *map =
      linemap_find_ordinary_map(set, set->highest_line);
  while (map && linemap_has_includer(map))
    map = linemap_includer_map(set, map);
  return map ? map->to_file : nullptr;
}

static const preprocessing_token *next_nonpadding_token(cpp_engine *engine) {
  const preprocessing_token *t;
  do
    t = cpp_next_token(engine);
  while (t->kind == CPP_PADDING);
  return t;
}

static bool peeked_eof(cpp_engine *engine) {
  return lex_peek_token(engine, 0)->kind == CPP_EOF;
}

// Reads the operand of the operator straight from the token stream and gives 1 if the header is
// found, else 0. A missing parenthesis is reported, but a header name that follows is still looked
// up.
static unsigned has_include_value(cpp_engine *engine, identifier_node *node,
                                  bool next) {
  const char *name_text = reinterpret_cast<const char *>(node->spelling);
  if (!engine->state.in_directive)
    cpp_report(engine, CPP_DL_ERROR,
               "\"%s\" used outside of preprocessing directive", name_text);
  unsigned char saved_angled = engine->state.angled_headers;
  // Set before the first peek, because peeking already lexes the token. Every return below
  // restores the saved value.
  engine->state.angled_headers = 1;
  unsigned value = 0;
  // The end is peeked at rather than read, so that it is still there for the caller.
  if (peeked_eof(engine)) {
    cpp_report(engine, CPP_DL_ERROR, "missing '(' before \"%s\" operand",
               name_text);
    cpp_report(engine, CPP_DL_ERROR, "operator \"%s\" requires a header-name",
               name_text);
    engine->state.angled_headers = saved_angled;
    return 0;
  }
  const preprocessing_token *token = next_nonpadding_token(engine);
  bool paren = token->kind == CPP_OPEN_PAREN;
  if (paren) {
    if (peeked_eof(engine)) {
      cpp_report(engine, CPP_DL_ERROR,
                 "operator \"%s\" requires a header-name", name_text);
      engine->state.angled_headers = saved_angled;
      return 0;
    }
    token = next_nonpadding_token(engine);
  } else {
    cpp_report(engine, CPP_DL_ERROR, "missing '(' before \"%s\" operand",
               name_text);
  }
  char *fname = nullptr;
  bool is_string = token->kind == CPP_STRING;
  if (token->kind == CPP_STRING || token->kind == CPP_HEADER_NAME) {
    unsigned len = token->val.str.length;
    // The token's text includes its delimiters: "a.h" has length 5, of which 3 bytes are copied
    // into a block of 4 with the NUL. Lengths below 2 give an empty name.
    fname = static_cast<char *>(malloc(len > 1 ? len - 1 : 1));
    if (len >= 2)
      memcpy(fname, token->val.str.text + 1, len - 2);
    fname[len >= 2 ? len - 2 : 0] = '\0';
  } else if (token->kind == CPP_LESS) {
    fname = cpp_read_angled_header(engine);
  } else {
    cpp_report(engine, CPP_DL_ERROR, "operator \"%s\" requires a header-name",
               name_text);
  }
  if (fname) {
    // In an operand that is not evaluated the tokens are still consumed and checked, but no search
    // takes place and the value stays 0.
    if (!engine->state.skip_eval)
      value = has_header(engine, fname, !is_string, next ? 1 : 0) ? 1 : 0;
    free(fname);
  }
  if (paren) {
    if (peeked_eof(engine)) {
      cpp_report(engine, CPP_DL_ERROR, "missing ')' after \"%s\" operand",
                 name_text);
    } else {
      const preprocessing_token *close = next_nonpadding_token(engine);
      if (close->kind != CPP_CLOSE_PAREN)
        cpp_report(engine, CPP_DL_ERROR, "missing ')' after \"%s\" operand",
                   name_text);
    }
  }
  engine->state.angled_headers = saved_angled;
  return value;
}

// Gives NUL-terminated text for one use of the macro. Code 8 has no case here, since
// expand_builtin_macro deals with it before calling. Date, time and timestamp texts are kept for
// reuse; the others are made anew at each call.
const unsigned char *_cpp_builtin_macro_text(cpp_engine *engine,
                                             identifier_node *node,
                                             location_t loc) {
  line_map_set *set = engine->line_table;
  switch (node->value.builtin) {
  case 0: {
    unsigned line = 0;
    if (set) {
      // In traditional mode the given location is replaced by the highest line reached so far.
      if (CPP_OPTION(engine, traditional))
        loc = set->highest_line;
      line = (unsigned)linemap_expansion_point_line(set, loc);
    }
    return number_text(engine, line);
  }
  case 1:
  case 6:
  case 9:
    // Comes before the stored texts are looked at, so the warning is given at each use and not
    // just the first.
    if (CPP_OPTION(engine, warn_date_time))
      cpp_report_warning(engine, CPP_W_DATE_TIME,
                         "macro \"%s\" might prevent reproducible builds",
                         node->spelling);
    if (node->value.builtin == 9) {
      input_buffer *b = engine->buffer;
      if (!b)
        return number_text(engine, 1);
      // Kept in the buffer, so the file is asked once per buffer, and a failure, stored as a
      // placeholder, is warned of once.
      if (!b->timestamp && b->file) {
        int64_t mtime;
        struct tm broken;
        time_t t;
        // The comma expression assigns t before localtime_r reads it. Years outside 0 to 9999 are
        // treated like a failed lookup.
        if (cpp_file_modification_time(b->file, &mtime) &&
            (t = (time_t)mtime, localtime_r(&t, &broken)) &&
            broken.tm_year + 1900 <= 9999 && broken.tm_year + 1900 >= 0) {
          char text[64];
          char asc[40];
          strftime(asc, sizeof asc, "%a %b %e %H:%M:%S %Y", &broken);
          snprintf(text, sizeof text, "\"%s\"", asc);
          b->timestamp = constant_text(engine, text);
        } else {
          cpp_report_errno(engine, CPP_DL_WARNING,
                           "could not determine file timestamp");
          b->timestamp = constant_text(engine, "\"??? ??? ?? ??:??:?? ????\"");
        }
      }
      // A buffer without a file has no timestamp, and the number 1 stands in for it.
      if (!b->timestamp)
        return number_text(engine, 1);
      return b->timestamp;
    }
    if (!engine->date)
      make_date_and_time(engine);
    return node->value.builtin == 1 ? engine->date : engine->time;
  case 2:
  case 3:
  case 4: {
    const char *name = nullptr;
    // Code 4 names the outermost file; 2 and 3 name the file at the highest line, where 3 keeps
    // only what follows the last slash: src/a.c becomes a.c.
    if (node->value.builtin == 4) {
      name = main_file_name(engine);
    } else if (set) {
      name = linemap_expansion_point_file(set, set->highest_line);
      if (name && node->value.builtin == 3) {
        const char *slash = strrchr(name, '/');
        if (slash)
          name = slash + 1;
      }
    }
    if (!name)
      LINEMAP_CHECK_FAILED("_cpp_builtin_macro_text");
    // Inside a directive the name is left as it is; the hook applies only to uses in ordinary
    // text.
    if (engine->cb.remap_filename_hook && !engine->state.in_directive)
      name = engine->cb.remap_filename_hook(name);
    return quoted_name(engine, name);
  }
  case 5:
    // The outermost file has depth 1 and gives 0. The test for a zero depth keeps the unsigned
    // subtraction from wrapping.
    return number_text(engine, set && set->depth ? set->depth - 1 : 0);
  case 7:
    return number_text(engine, CPP_IN_SYSTEM_HEADER(engine) ? 0 : 1);
  case 10:
    if (CPP_OPTION(engine, directives_only) && engine->state.in_directive)
      cpp_report(engine, CPP_DL_ERROR,
                 "__COUNTER__ expanded inside directive with "
                 "-fdirectives-only");
    // Each call uses up a number, so the text must be asked for exactly once per expansion.
    return number_text(engine, engine->counter++);
  case 11:
  case 12:
    return number_text(
        engine, engine->cb.has_attribute_hook
                    ? (unsigned)engine->cb.has_attribute_hook(
                          engine, node->value.builtin == 12)
                    : 0);
  case 13:
    return number_text(engine, engine->cb.has_builtin_hook
                                   ? (unsigned)engine->cb.has_builtin_hook(
                                         engine)
                                   : 0);
  case 14:
  case 15:
    return number_text(engine, has_include_value(engine, node,
                                                 node->value.builtin == 15));
  default:
    cpp_report(engine, CPP_DL_ICE, "invalid built-in macro \"%s\"",
               node->spelling);
    return number_text(engine, 1);
  }
}

// Returns 1 once the resulting token has been pushed. For code 8 it returns 0 with nothing pushed
// when the operator is not to be acted on, and otherwise whatever do_pragma_operator answers.
int expand_builtin_macro(cpp_engine *engine, identifier_node *node,
                         location_t loc, location_t expansion_loc) {
  if (node->value.builtin == 8) {
    if (engine->state.in_directive ||
        cpp_macro_state(engine)->ignore_pragma_operator)
      return 0;
    return do_pragma_operator(engine, loc);
  }
  const unsigned char *text =
      _cpp_builtin_macro_text(engine, node, expansion_loc);
  size_t len = strlen(reinterpret_cast<const char *>(text));
  unsigned char *buf = static_cast<unsigned char *>(
      macro_expansion_alloc(engine, len + 1));
  memcpy(buf, text, len);
  // The newline takes the place of the NUL and lies just past the pushed length, giving the lexer
  // its end of line.
  buf[len] = '\n';
  input_buffer *below = engine->buffer;
  push_input_buffer(engine, buf, len, true);
  // The temporary buffer takes over the system header state of the one below, so lexing the text
  // is judged like the place of use.
  engine->buffer->sysp = below ? below->sysp : 0;
  clean_logical_line(engine);
  engine->cur_token = insert_temp_token(engine);
  preprocessing_token token = *lex_direct_token(engine);
  // The text must lex as exactly one token. This has to be checked before the pop, while the
  // temporary buffer is still current.
  if (engine->buffer->cur != engine->buffer->rlimit)
    cpp_report(engine, CPP_DL_ICE, "invalid built-in macro \"%s\"",
               node->spelling);
  pop_input_buffer(engine);
  // The token was lexed from the temporary buffer, so it is given the location of the macro's use.
  // It also came first on that buffer's line; BOL is cleared so that it does not seem to start a
  // line in the source.
  token.location = loc;
  token.flags &= ~BOL;
  push_builtin_result(engine, node, macro_temp_token(engine, &token), loc);
  return 1;
}
