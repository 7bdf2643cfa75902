// Directives-only scanning: directives (and module control lines) run, the
// rest of the text is copied through to the client in runs, unexpanded.
// Each buffer is read byte by byte, recognising just enough (line starts,
// escaped newlines, comments, literals, raw strings, digit separators) that
// nothing inside a comment or literal is taken for a directive.
#include "libvexelpre/directives-only.h"

#include "libvexelpre/cpp-internal.h"

#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

inline bool is_idnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         (c >= '0' && c <= '9');
}
inline bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}
inline bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}
inline bool is_letter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

const unsigned char *peek_past_escaped_newlines(const unsigned char *p,
                                                const unsigned char *limit) {
  for (;;) {
    const unsigned char *probe = p;
    if (probe[1] == '\n') {
      probe += 2;
    } else if (probe[1] == '\r') {
      probe += probe[2] == '\n' ? 3 : 2;
    } else {
      return p;
    }
    if (probe >= limit)
      return p;
    p = probe;
    if (*p != '\\')
      return p;
  }
}

const unsigned char *peek_previous_char(const unsigned char *p,
                                        const unsigned char *bound) {
  for (;;) {
    if (p == bound)
      return nullptr;
    const unsigned char *prev = p - 1;
    unsigned char c = *prev;
    if (c != '\n' && c != '\r')
      return prev;
    if (prev == bound)
      return prev;
    const unsigned char *before = prev - 1;
    if (c == '\n' && *before == '\r') {
      if (before == bound)
        return prev;
      before--;
    }
    if (*before != '\\')
      return prev;
    // An escaped newline: the character before the backslash counts.
    p = before;
  }
}

const unsigned char *peek_identifier_match(const char *keyword,
                                           const unsigned char *p,
                                           const unsigned char *limit) {
  for (const char *k = keyword + 1; *k; k++, p++) {
    if (*p != (unsigned char)*k) {
      if (*p == '\\')
        p = peek_past_escaped_newlines(p, limit);
      if (*p != (unsigned char)*k)
        return nullptr;
    }
  }
  if (*p == '\\')
    p = peek_past_escaped_newlines(p, limit);
  if (is_idnum(*p))
    return nullptr;
  // Blanks and escaped newlines up to what follows the keyword.
  for (;;) {
    while (*p == ' ' || *p == '\t')
      p++;
    if (*p != '\\')
      return p;
    const unsigned char *next = peek_past_escaped_newlines(p, limit);
    if (next == p)
      return p;
    p = next;
  }
}

namespace {

// Whether C (just read) and the text at P start a module control line.
bool module_line_starts(cpp_engine *engine, unsigned char c,
                        const unsigned char *p, const unsigned char *limit) {
  bool import = false;
  auto next_is = [&](unsigned char want) { return *p == want || *p == '\\'; };
  if (c == 'e') {
    if (!next_is('x') || !(p = peek_identifier_match("export", p, limit)))
      return false;
    if (*p == 'i') {
      if (!(p[1] == 'm' || p[1] == '\\') ||
          !(p = peek_identifier_match("import", p + 1, limit)))
        return false;
      import = true;
    } else if (*p == 'm') {
      if (!(p[1] == 'o' || p[1] == '\\') ||
          !(p = peek_identifier_match("module", p + 1, limit)))
        return false;
    } else {
      return false;
    }
  } else if (c == 'i') {
    if (!next_is('m') || !(p = peek_identifier_match("import", p, limit)))
      return false;
    import = true;
  } else if (c == '_') {
    if (!next_is('_') || !(p = peek_identifier_match("__import", p, limit)))
      return false;
    import = true;
  } else if (c == 'm') {
    if (!next_is('o') || !(p = peek_identifier_match("module", p, limit)))
      return false;
  } else {
    return false;
  }

  const unsigned char *name = p;
  unsigned char n = *p++;
  if (n == 'u' || n == 'U' || n == 'L') {
    // An encoding prefix followed by a literal is no name.
    if (n == 'u' && *p == '8')
      p++;
    if (*p == '\'' || *p == '"')
      return false;
    if (*p == 'R' && CPP_OPTION(engine, rliterals) && p[1] == '"')
      return false;
    return true;
  }
  // Neither is a raw string, nor a C++ operator spelled as a word: the
  // lexer takes neither for the name a module line needs.
  if (n == 'R' && *p == '"' && CPP_OPTION(engine, rliterals))
    return false;
  if (is_letter(n) || n == '_') {
    const unsigned char *end = name;
    while (is_idnum(*end))
      end++;
    identifier_node *node =
        cpp_identifier_lookup(engine, name, (size_t)(end - name));
    return !(node->flags & NODE_OPERATOR);
  }
  if (import && n == '<')
    return !(*p == '=' || *p == '<' ||
             (*p == ':' && CPP_OPTION(engine, digraphs)));
  if (import && n == '"')
    return true;
  if (!import && n == ';')
    return true;
  if (n == ':')
    return !(*p == ':' || (*p == '>' && CPP_OPTION(engine, digraphs)));
  return false;
}

// The end of the logical line that starts at START, after its line
// terminator (the line cleaning rewrites that too): the first newline or
// carriage return not escaped by a backslash (or a backslash trigraph)
// and blanks.  At most up to and including LIMIT's sentinel.
const unsigned char *logical_line_end(cpp_engine *engine,
                                      const unsigned char *start,
                                      const unsigned char *limit) {
  for (const unsigned char *p = start; p < limit; p++) {
    if (*p != '\n' && *p != '\r')
      continue;
    const unsigned char *q = p;
    while (q > start && is_blank(q[-1]))
      q--;
    bool escaped =
        q > start &&
        (q[-1] == '\\' || (CPP_OPTION(engine, trigraphs) && q - start >= 3 &&
                           q[-1] == '/' && q[-2] == '?' && q[-3] == '?'));
    if (*p == '\r' && p + 1 < limit && p[1] == '\n')
      p++;
    if (!escaped)
      return p + 1;
  }
  return limit + 1;
}

struct scan_state {
  cpp_engine *engine;
  const unsigned char *base;        // start of the pending run
  unsigned line_count;              // newlines in the run so far
  const unsigned char *line_start;  // of the current line
  bool bol;
  bool raw;
  const unsigned char *lwm;  // the backward look stops here

  void next_line(const unsigned char *after) {
    cpp_increment_line(engine, 0);
    line_count++;
    line_start = after;
  }
  location_t column_location(const unsigned char *pos) {
    return linemap_column_location(engine->line_table,
                                   (unsigned)(pos - line_start));
  }
};

// From the quote at POS - 1, looks backward: whether a double quote opens
// a raw string (sets S->raw), and whether a quote stands inside a number
// (a digit separator).
bool quote_in_number(scan_state *s, const unsigned char *pos, unsigned char c) {
  cpp_engine *engine = s->engine;
  const unsigned char *peek = pos - 1;
  bool quote_first = c == '"';
  bool quote_eight = false;
  bool maybe_number_start = false;
  bool want_number = false;

  while ((peek = peek_previous_char(peek, s->lwm))) {
    unsigned char p = *peek;
    bool check_identifier = false;
    if (quote_first) {
      if (!s->raw) {
        if (p != 'R')
          break;
        s->raw = true;
        continue;
      }
      quote_first = false;
      if (p == '8')
        quote_eight = true;
      else if (p != 'L' && p != 'U' && p != 'u')
        check_identifier = true;
    } else if (quote_eight) {
      if (p != 'u') {
        s->raw = false;
        break;
      }
      quote_eight = false;
    } else if (c == '"') {
      check_identifier = true;
    }
    if (check_identifier && !want_number && is_idnum(p)) {
      s->raw = false;
      break;
    }

    if (is_digit(p)) {
      maybe_number_start = true;
    } else if (p == '.') {
      want_number = true;
    } else if (is_idnum(p)) {
      maybe_number_start = false;
    } else if (p == '+' || p == '-') {
      const unsigned char *before = peek_previous_char(peek, s->lwm);
      if (!before)
        break;
      unsigned char b = *before;
      if (b != 'e' && b != 'E' && b != 'p' && b != 'P')
        break;
      want_number = true;
      maybe_number_start = false;
    } else if (p == '\'' || p == '"') {
      if (peek == s->lwm && CPP_OPTION(engine, uliterals)) {
        // The previous literal's closing quote: what follows it is a
        // suffix, not a prefix.
        if (!maybe_number_start && !want_number)
          s->raw = false;
      } else if (p == '\'' && CPP_OPTION(engine, digit_separators)) {
        maybe_number_start = true;
      }
      break;
    } else {
      break;
    }
  }
  if (maybe_number_start) {
    if (c == '\'')
      return true;
    s->raw = false;
  }
  return false;
}

// The literal opened by the quote at POS - 1; returns the position after
// it.  Errors are reported and the scan goes on.
const unsigned char *skip_literal(scan_state *s, const unsigned char *pos,
                                  const unsigned char *limit,
                                  unsigned char end) {
  cpp_engine *engine = s->engine;
  location_t sloc = s->column_location(pos);
  const unsigned char *delim = nullptr;
  size_t delim_len = 0;
  if (s->raw) {
    delim = pos;
    for (;;) {
      if (pos >= limit)
        goto unterminated;
      unsigned char c = *pos++;
      if (c == '(')
        break;
      if (delim_len == 16) {
        cpp_report_with_line(engine, CPP_DL_ERROR, sloc, 0,
                             "raw string delimiter longer than %d characters",
                             16);
        s->raw = false;
        pos = delim;
        break;
      }
      if (strchr(") \\\t\v\f\n", c)) {
        cpp_report_with_line(engine, CPP_DL_ERROR, sloc, 0,
                             "invalid character '%c' in raw string delimiter",
                             (int)c);
        s->raw = false;
        pos = delim;
        break;
      }
      delim_len++;
    }
  }
  {
    unsigned esc = 0;
    while (pos < limit) {
      unsigned char c = *pos++;
      switch (c) {
        case '\\':
          if (!s->raw)
            esc++;
          break;
        case '\r':
          if (*pos == '\n')
            pos++;
          [[fallthrough]];
        case '\n':
          s->next_line(pos);
          if (esc)
            esc--;
          break;
        case ')':
          if (s->raw && pos + delim_len < limit && pos[delim_len] == end &&
              !memcmp(delim, pos, delim_len)) {
            pos += delim_len + 1;
            goto done;
          }
          break;
        default:
          if (!s->raw && !(esc & 1) && c == end)
            goto done;
          esc = 0;
          break;
      }
    }
  }
unterminated:
  cpp_report_with_line(engine, CPP_DL_ERROR, sloc, 0, "unterminated literal");
done:
  s->raw = false;
  s->lwm = pos - 1;
  return pos;
}

// The comment whose '/' is at POS - 1 and whose second character is at
// PEEK; returns the position after it.
const unsigned char *skip_comment(scan_state *s, const unsigned char *pos,
                                  const unsigned char *peek,
                                  const unsigned char *limit) {
  bool block = *peek == '*';
  location_t sloc = s->column_location(pos);
  const unsigned char *body = peek + 1;
  pos = body;
  bool esc = false;
  for (;;) {
    if (pos >= limit) {
      if (block)
        cpp_report_with_line(s->engine, CPP_DL_ERROR, sloc, 0,
                             "unterminated comment");
      break;
    }
    unsigned char c = *pos++;
    if (c == '\r' || c == '\n') {
      if (c == '\r' && *pos == '\n')
        pos++;
      s->next_line(pos);
      if (!block && !esc) {
        s->bol = true;
        break;
      }
      esc = false;
      continue;
    }
    if (block && c == '/' && pos - 2 >= body && pos[-2] == '*')
      break;
    esc = c == '\\';
  }
  s->lwm = pos;
  return pos;
}

}  // namespace

void cpp_directive_only_process(cpp_engine *engine, void *data,
                                directives_only_callback cb) {
  bool modules = CPP_OPTION(engine, module_directives);
  while (engine->buffer) {
  restart:
    input_buffer *buffer = engine->buffer;
    buffer->cur_note = buffer->notes_used = 0;
    buffer->cur = buffer->line_base = buffer->next_line;
    buffer->need_line = false;
    // Peeking relies on the line terminator after the text.
    if (buffer->rlimit[0] != '\n' && buffer->rlimit[0] != '\r')
      LINEMAP_CHECK_FAILED("cpp_directive_only_process");

    scan_state s = {engine, buffer->cur, 0,          buffer->cur,
                    true,   false,       buffer->cur};
    const unsigned char *limit = buffer->rlimit;
    for (const unsigned char *pos = s.base; pos < limit;) {
      unsigned char c = *pos++;
      switch (c) {
        case ' ':
        case '\t':
        case '\f':
        case '\v':
          break;

        case '\r':
          if (*pos == '\n')
            pos++;
          [[fallthrough]];
        case '\n':
          s.bol = true;
          s.next_line(pos);
          break;

        case '\\':
          if (*pos == '\n' || *pos == '\r') {
            // An escaped newline continues the line.
            if (*pos == '\r' && pos[1] == '\n')
              pos++;
            pos++;
            s.next_line(pos);
            break;
          }
          goto other;

        case '#':
          if (!s.bol)
            goto other;
          if (pos - 1 > s.base && !engine->state.skipping)
            cb(engine, CPP_DO_PRINT, data, s.line_count, s.base,
               (size_t)(pos - 1 - s.base));
          if (pos >= limit) {
            // A '#' that ends the text without a newline: a null
            // directive, and nothing is left to copy.
            s.base = pos;
            break;
          }
          buffer->next_line = pos;
          buffer->need_line = true;
          if (!fetch_fresh_line(engine))
            LINEMAP_CHECK_FAILED("cpp_directive_only_process");
          // Columns count from the real start of the line.
          buffer->line_base -= pos - s.line_start;
          handle_directive_line(engine, s.line_start + 1 != pos);
          if (engine->line_table)
            engine->line_table->highest_location =
                engine->line_table->highest_line;
          if (!engine->state.skipping && engine->buffer &&
              engine->buffer->next_line < engine->buffer->rlimit)
            cb(engine, CPP_DO_LOCATION, data, cpp_highest_line(engine));
          if (!engine->buffer)
            return;
          goto restart;

        case '/': {
          const unsigned char *peek = pos;
          if (*peek == '\\')
            peek = peek_past_escaped_newlines(peek, limit);
          if (*peek == '/' || *peek == '*') {
            pos = skip_comment(&s, pos, peek, limit);
            break;
          }
          goto other;
        }

        case '\'':
          if (CPP_OPTION(engine, digit_separators) && is_idnum(*pos) &&
              quote_in_number(&s, pos, c))
            goto other;
          pos = skip_literal(&s, pos, limit, c);
          goto other;

        case '"':
          if (CPP_OPTION(engine, rliterals))
            quote_in_number(&s, pos, c);
          pos = skip_literal(&s, pos, limit, c);
          goto other;

        case '_':
        case 'e':
        case 'i':
        case 'm':
          if (s.bol && modules && !engine->state.skipping &&
              module_line_starts(engine, c, pos, limit)) {
            const unsigned char *keyword = pos - 1;
            const unsigned char *line = keyword;
            while (line > s.line_start && (line[-1] == ' ' || line[-1] == '\t'))
              line--;
            // The lexer cleans the line in place; its bytes are kept so
            // that they can be given back should the lexer find no module
            // line there after all.
            const unsigned char *end = logical_line_end(engine, line, limit);
            std::vector<unsigned char> kept(line, end);
            const unsigned char *saved_next_line = buffer->next_line;
            buffer->next_line = line;
            buffer->need_line = true;
            location_t spelling;
            const preprocessing_token *token =
                cpp_next_token_with_location(engine, &spelling);
            if (!engine->state.in_deferred_pragma &&
                token->kind != CPP_PRAGMA_EOL && token->kind != CPP_EOF) {
              // Not a module line (an unterminated literal or header name
              // after the keyword, say): the line stays text.
              memcpy(const_cast<unsigned char *>(line), kept.data(),
                     kept.size());
              buffer->next_line = saved_next_line;
              buffer->need_line = false;
              engine->lookaheads = 0;
              if (!engine->keep_tokens) {
                engine->cur_run = &engine->base_run;
                engine->cur_token = engine->base_run.base;
              }
              goto other;
            }
            if (line > s.base)
              cb(engine, CPP_DO_PRINT, data, s.line_count, s.base,
                 (size_t)(line - s.base));
            // Set once the line's end was met ahead of its last tokens.
            bool line_closed = false;
            for (;;) {
              if (token->kind == CPP_EOF) {
                // The input ended inside the line (in a raw string left
                // open): the line ends there.
                engine->state.in_deferred_pragma = 0;
                if (!engine->state.pragma_allow_expansion && !line_closed)
                  engine->state.prevent_expansion--;
              } else if (!engine->state.in_deferred_pragma &&
                         token->kind != CPP_PRAGMA_EOL) {
                // A function-like macro's name last on the line: the look
                // for its '(' met the line's end first, which closed the
                // line's state and was backed up.  The name comes first,
                // then the line's end.
                line_closed = true;
                cb(engine, CPP_DO_TOKEN, data, token, spelling);
                token = cpp_next_token_with_location(engine, &spelling);
                continue;
              }
              cb(engine, CPP_DO_TOKEN, data, token, spelling);
              if (!engine->state.in_deferred_pragma)
                break;
              token = cpp_next_token_with_location(engine, &spelling);
            }
            if (!engine->buffer)
              return;
            if (engine->buffer->next_line < engine->buffer->rlimit)
              cb(engine, CPP_DO_LOCATION, data, cpp_highest_line(engine));
            engine->mi_valid = false;
            goto restart;
          }
          goto other;

        default:
        other:
          s.bol = false;
          engine->mi_valid = false;
          break;
      }
    }

    if (buffer->rlimit > s.base && !engine->state.skipping) {
      const unsigned char *end = buffer->rlimit;
      // Text without a final newline is handed out with the sentinel.
      if (end[-1] != '\n') {
        end++;
        cpp_increment_line(engine, 0);
        s.line_count++;
      }
      cb(engine, CPP_DO_PRINT, data, s.line_count, s.base,
         (size_t)(end - s.base));
    }
    pop_input_buffer(engine);
  }
}
