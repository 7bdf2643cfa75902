// Traditional mode: logical lines are copied character by character into
// the engine's output line, macros are replaced by their text, arguments
// are substituted as text (inside string literals too), and directive
// lines are expanded as text before the token-based directive code reads
// them through an overlaid buffer.
#include "libvexelpre/traditional.h"

#include "support/must-alloc.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Scanner states.
enum {
  LS_NONE = 0,
  LS_FUN_OPEN = 1,   // a function-like name seen, looking for '('
  LS_FUN_CLOSE = 2,  // collecting arguments
  LS_DEFINED = 3,    // after "defined" in an expression
  LS_DEFINED_CLOSE = 4,
  LS_HASH = 5,       // after '#' in an expression
  LS_PREDICATE = 6,  // after an assertion's predicate
  LS_ANSWER = 7      // inside its answer
};

// A pending function-like invocation.
struct funlike_call {
  // The start of the invocation, then the end of each argument (offsets
  // into the output line).
  std::vector<size_t> args;
  identifier_node *node = nullptr;
  size_t offset = 0;  // of the name in the output
  location_t line = 0;
  unsigned paramc = 0;
  unsigned argc = 0;
};

// The replacement text of the definition being read, in blocks.
struct definition_text {
  macro_record *macro;
  std::vector<unsigned char> blocks;
};

// A block of a text macro with parameters: the text before an argument.
struct text_block {
  uint32_t text_len;
  uint16_t arg_index;  // 1-based; 0 for the last block
  // The text follows at offset 6.
  const unsigned char *text() const {
    return reinterpret_cast<const unsigned char *>(this) + 6;
  }
  unsigned char *text() { return reinterpret_cast<unsigned char *>(this) + 6; }
};
constexpr size_t block_len(size_t text_len) {
  return (6 + text_len + 7) & ~(size_t)7;
}
const text_block *block_at(const unsigned char *p) {
  return reinterpret_cast<const text_block *>(p);
}

inline bool is_nvspace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}
inline bool is_space(unsigned char c) {
  return is_nvspace(c) || c == '\n';
}
inline bool is_idstart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool is_idchar(cpp_engine *engine, unsigned char c) {
  return is_idstart(c) || (c >= '0' && c <= '9') ||
         (c == '$' && CPP_OPTION(engine, dollars_in_ident));
}

const unsigned char *&context_cur(token_context *c) {
  return c->u.text.first;
}

// Grows the output line so that N more bytes (and a few spare) fit.
void ensure_output_room(cpp_engine *engine, size_t n) {
  n += 3;
  if (n <= (size_t)(engine->out.limit - engine->out.cur))
    return;
  size_t used = (size_t)(engine->out.cur - engine->out.base);
  size_t size = (used + n) * 3 / 2;
  engine->out.base =
      static_cast<unsigned char *>(must_realloc(engine->out.base, size));
  engine->out.limit = engine->out.base + size;
  engine->out.cur = engine->out.base + used;
}

// Pushes LEN bytes of TEXT (followed by a newline) as MACRO's context;
// the macro stays disabled until the context is popped.  BUFF, when not
// null, holds the text and is released with the context.
void push_text_context(cpp_engine *engine, identifier_node *macro,
                       const unsigned char *text, size_t len,
                       memory_buffer *buff) {
  token_context *c = next_token_context(engine);
  c->tokens_kind = 1;
  c->c = macro;
  c->owned = nullptr;
  c->virt_locs = nullptr;
  c->buff = buff;
  c->u.text.first = text;
  c->u.text.last = text + len;
  if (macro)
    macro->flags |= NODE_DISABLED;
  engine->context = c;
}

void pop_text_context(cpp_engine *engine) {
  token_context *c = engine->context;
  if (c->buff) {
    release_memory_buffers(engine, c->buff);
    c->buff = nullptr;
  }
  _cpp_pop_context(engine);
}

bool builtin_funlike(const identifier_node *node) {
  return node->value.builtin >= 11 && node->value.builtin <= 15;
}

bool funlike_macro(const identifier_node *node) {
  if (node->type == NT_BUILTIN_MACRO)
    return builtin_funlike(node);
  return node->value.macro && node->value.macro->fun_like;
}

bool is_macro(const identifier_node *node) {
  return node->type == NT_USER_MACRO || node->type == NT_BUILTIN_MACRO;
}

// A disabled object-like macro is recursive; a disabled function-like one
// only when it is expanding more than 20 contexts deep, so that recursion
// through arguments that ends is allowed.
bool recursive_macro(cpp_engine *engine, identifier_node *node) {
  bool recursing = (node->flags & NODE_DISABLED) != 0;
  if (recursing && funlike_macro(node)) {
    size_t depth = 0;
    token_context *c = engine->context;
    do {
      depth++;
      if (c->c == node && c->prev && depth > 20)
        break;
      c = c->prev;
    } while (c);
    recursing = c != nullptr;
  }
  if (recursing)
    cpp_report(engine, CPP_DL_ERROR,
               "detected recursion whilst expanding macro \"%s\"",
               node->spelling);
  return recursing;
}

// Reads the identifier at CUR into the output; returns its node and leaves
// the position after it in *PCUR.
identifier_node *lex_identifier(cpp_engine *engine,
                                const unsigned char **pcur) {
  const unsigned char *start = *pcur;
  const unsigned char *cur = start;
  unsigned char *out = engine->out.cur;
  do
    *out++ = *cur++;
  while (is_idchar(engine, *cur));
  engine->out.cur = out;
  *pcur = cur;
  return cpp_identifier_lookup(engine, start, (size_t)(cur - start));
}

// The comment at CUR (just after its '/', at the '*'): skipped, then
// dropped, copied or turned into a space.  The output's current position
// is just after the '/'.  Returns the position after the comment.
const unsigned char *copy_comment(cpp_engine *engine, const unsigned char *cur,
                                  bool in_define) {
  input_buffer *buffer = engine->buffer;
  location_t start_line = cpp_highest_line(engine);
  bool unterminated = false;
  const unsigned char *end;
  if (engine->context->prev) {
    // A comment inside a macro's text ends there at the latest.
    const unsigned char *p = cur + 1;
    if (*p == '/')
      p++;
    for (;;) {
      unsigned char c = *p++;
      if (c == '/' && p[-2] == '*')
        break;
      if (c == '\n') {
        p--;
        break;
      }
    }
    end = p;
  } else {
    // A comment that runs off the buffer ends before its last newline.
    buffer->cur = cur;
    unterminated = skip_block_comment(engine);
    end = buffer->cur;
  }
  if (unterminated)
    cpp_report_with_line(engine, CPP_DL_ERROR, start_line, 0,
                         "unterminated comment");

  bool copy = false;
  if (engine->state.in_directive) {
    if (in_define) {
      if (CPP_OPTION(engine, discard_comments_in_macro_exp))
        engine->out.cur--;
      else
        copy = true;
    } else {
      engine->out.cur[-1] = ' ';
    }
  } else if (CPP_OPTION(engine, discard_comments)) {
    engine->out.cur--;
  } else {
    copy = true;
  }
  if (copy) {
    size_t len = (size_t)(end - cur);
    ensure_output_room(engine, len + 2);
    memcpy(engine->out.cur, cur, len);
    engine->out.cur += len;
    if (unterminated) {
      *engine->out.cur++ = '*';
      *engine->out.cur++ = '/';
    }
  }
  return end;
}

// Copies blanks (and comments when SKIP_COMMENTS, through copy_comment)
// from CUR to the output.  Returns the first other character's position.
const unsigned char *skip_whitespace(cpp_engine *engine,
                                     const unsigned char *cur,
                                     bool skip_comments) {
  for (;;) {
    unsigned char c = *cur;
    if (is_nvspace(c)) {
      ensure_output_room(engine, 1);
      *engine->out.cur++ = c;
      cur++;
      continue;
    }
    if (c == '/' && cur[1] == '*' && skip_comments) {
      ensure_output_room(engine, 1);
      *engine->out.cur++ = '/';
      cur = copy_comment(engine, cur + 1, false);
      continue;
    }
    return cur;
  }
}

// Counts the line ended by the newline at NEWLINE.  The newline after a
// buffer's text (of a directive given as text, or a last line without
// one) ends no line of the file, as in the lexer.
void count_line(cpp_engine *engine, const unsigned char *newline) {
  if (newline < engine->buffer->rlimit)
    cpp_increment_line(engine, 0);
}

void start_funlike(cpp_engine *engine, identifier_node *node,
                   unsigned char *start, funlike_call *call) {
  call->paramc =
      node->type == NT_BUILTIN_MACRO ? 1u : (unsigned)node->value.macro->paramc;
  call->args.assign(call->paramc + 1, 0);
  call->node = node;
  call->offset = (size_t)(start - engine->out.base);
  call->argc = 0;
}

// An invocation that stays text: its name and '(', dropped when the '('
// was met, go back before the arguments.
void restore_invocation_text(cpp_engine *engine, const funlike_call *call) {
  size_t name = call->node->length;
  ensure_output_room(engine, name + 1);
  unsigned char *at = engine->out.base + call->offset;
  memmove(at + name + 1, at, (size_t)(engine->out.cur - at));
  memcpy(at, call->node->spelling, name);
  at[name] = '(';
  engine->out.cur += name + 1;
}

void save_argument(funlike_call *call, size_t offset) {
  call->argc++;
  if (call->argc <= call->paramc)
    call->args[call->argc] = offset;
}

// The text of a built-in macro as a context of its own.
void push_builtin_text(cpp_engine *engine, identifier_node *node,
                       const unsigned char *text) {
  size_t len = strlen(reinterpret_cast<const char *>(text));
  memory_buffer *buff = get_memory_buffer(engine, len + 1);
  memcpy(buff->base, text, len);
  buff->base[len] = '\n';
  push_text_context(engine, node, buff->base, len, buff);
}

void push_replacement_text(cpp_engine *engine, identifier_node *node) {
  if (node->type == NT_BUILTIN_MACRO) {
    push_builtin_text(
        engine, node,
        _cpp_builtin_macro_text(engine, node, cpp_highest_line(engine)));
    return;
  }
  macro_record *m = node->value.macro;
  m->used = 1;
  push_text_context(engine, node,
                    reinterpret_cast<const unsigned char *>(m->expansion),
                    m->count, nullptr);
}

// The most bytes CALL's replacement text can take.
size_t replacement_length(const funlike_call *call) {
  const macro_record *m = call->node->value.macro;
  if (m->paramc == 0)
    return m->count;
  size_t len = 0;
  for (const unsigned char *exp =
           reinterpret_cast<const unsigned char *>(m->expansion);
       ;) {
    const text_block *b = block_at(exp);
    len += b->text_len;
    if (b->arg_index == 0)
      break;
    len += 2 * (call->args[b->arg_index] - call->args[b->arg_index - 1] - 1);
    exp += block_len(b->text_len);
  }
  return len;
}

// Substitutes the arguments of CALL into its macro's blocks and pushes the
// result.  An argument substituted inside a string literal of the
// replacement gets its quotes escaped, and backslashes inside its own
// quoted parts doubled.
void replace_args_and_push(cpp_engine *engine, funlike_call *call) {
  macro_record *m = call->node->value.macro;
  const unsigned char *text =
      reinterpret_cast<const unsigned char *>(m->expansion);
  if (m->paramc == 0) {
    push_text_context(engine, call->node, text, m->count, nullptr);
    return;
  }
  size_t len = replacement_length(call);
  memory_buffer *buff = get_memory_buffer(engine, len + 1);
  unsigned char *p = buff->base;
  bool context_quote = false;
  for (const unsigned char *exp = text;;) {
    const text_block *b = block_at(exp);
    for (size_t i = 0; i < b->text_len; i++) {
      if (b->text()[i] == '"')
        context_quote = !context_quote;
      *p++ = b->text()[i];
    }
    if (b->arg_index == 0)
      break;
    size_t arglen = call->args[b->arg_index] - call->args[b->arg_index - 1] - 1;
    const unsigned char *base = engine->out.base + call->args[b->arg_index - 1];
    bool arg_quote = false;
    for (const unsigned char *in = base; in < base + arglen; in++) {
      if (context_quote && *in == '"') {
        if (in == base || in[-1] != '\\')
          arg_quote = !arg_quote;
        *p++ = '\\';
      } else if (context_quote && arg_quote && *in == '\\') {
        *p++ = '\\';
      }
      *p++ = *in;
    }
    exp += block_len(b->text_len);
  }
  *p = '\n';
  push_text_context(engine, call->node, buff->base, (size_t)(p - buff->base),
                    buff);
}

// The output so far as replacement text: the whole text of a macro
// without parameters, else a block ending in parameter ARG_INDEX (0 ends
// the text).
void save_replacement_text(cpp_engine *engine, definition_text *def,
                           unsigned arg_index) {
  macro_record *m = def->macro;
  size_t len = (size_t)(engine->out.cur - engine->out.base);
  if (m->paramc == 0) {
    unsigned char *exp =
        static_cast<unsigned char *>(macro_permanent_alloc(engine, len + 1));
    memcpy(exp, engine->out.base, len);
    exp[len] = '\n';
    m->expansion = reinterpret_cast<preprocessing_token *>(exp);
    m->count = (unsigned)len;
    return;
  }
  size_t at = def->blocks.size();
  def->blocks.resize(at + block_len(len), 0);
  text_block *b = reinterpret_cast<text_block *>(def->blocks.data() + at);
  b->text_len = (uint32_t)len;
  b->arg_index = (uint16_t)arg_index;
  memcpy(b->text(), engine->out.base, len);
  engine->out.cur = engine->out.base;
  if (arg_index == 0) {
    unsigned char *exp = static_cast<unsigned char *>(
        macro_permanent_alloc(engine, def->blocks.size()));
    memcpy(exp, def->blocks.data(), def->blocks.size());
    m->expansion = reinterpret_cast<preprocessing_token *>(exp);
    m->count = (unsigned)def->blocks.size();
  }
}

bool scan_line(cpp_engine *engine, definition_text *def, bool builtin_argument);

// Whether the output line and the macro texts being rescanned, with EXTRA
// bytes more, outgrow the expansion storage limit, so that NODE is left as
// text: macros whose text grows exponentially would otherwise exhaust
// memory and time.  Told once per line.
bool line_too_long(cpp_engine *engine, identifier_node *node, size_t extra,
                   bool *reported) {
  macro_state *s = cpp_macro_state(engine);
  size_t used = (size_t)(engine->out.cur - engine->out.base) + extra;
  if (extra)
    for (token_context *c = engine->context; c->prev; c = c->prev)
      if (c->buff)
        used += (size_t)(c->u.text.last - c->buff->base);
  if (used <= s->expansion_limit)
    return false;
  if (!*reported) {
    *reported = true;
    cpp_report(engine, CPP_DL_ERROR,
               "macro expansion exceeds %u MiB; \"%s\" is not expanded",
               (unsigned)(s->expansion_limit >> 20), node->spelling);
  }
  return true;
}

// At the ')' of a built-in's invocation: its argument is scanned (macros
// in it expanded) and handed to the built-in's own parser as the current
// buffer; the built-in's text becomes the next context.
void expand_builtin_call(cpp_engine *engine, funlike_call *call) {
  size_t len = call->args[1] - call->args[0];
  std::vector<unsigned char> arg(len + 2);
  arg[0] = '(';
  memcpy(arg.data() + 1, engine->out.base + call->offset, len);
  arg[len + 1] = '\n';
  engine->out.cur = engine->out.base + call->offset;

  input_buffer *buffer = engine->buffer;
  const unsigned char *saved_cur = buffer->cur;
  const unsigned char *saved_rlimit = buffer->rlimit;
  const unsigned char *saved_line_base = buffer->line_base;
  const unsigned char *saved_next_line = buffer->next_line;
  unsigned saved_note = buffer->cur_note;
  bool saved_need_line = buffer->need_line;
  unsigned char saved_in_directive = engine->state.in_directive;
  token_context *saved_context = engine->context;
  token_context detached = {};

  auto point_buffer_at = [&](const unsigned char *text, size_t n) {
    buffer->cur = buffer->line_base = text;
    buffer->rlimit = text + n;
    buffer->next_line = text + n + 1;
    buffer->need_line = false;
    // The line's notes are for the real line.
    buffer->cur_note = buffer->notes_used ? buffer->notes_used - 1 : 0;
  };
  point_buffer_at(arg.data(), len + 1);
  // In a directive no further line is fetched; outside one, messages about
  // the operand go to the current line.
  location_t saved_directive_line = engine->directive_line;
  if (!saved_in_directive)
    engine->directive_line = cpp_highest_line(engine);
  engine->state.in_directive = 1;
  engine->context = &detached;
  scan_line(engine, nullptr, true);

  // The scanned argument is now in the output after the invocation's
  // start; the built-in reads it as tokens.
  size_t scanned = (size_t)(engine->out.cur - engine->out.base - call->offset);
  std::vector<unsigned char> text(scanned + 1);
  memcpy(text.data(), engine->out.base + call->offset, scanned);
  text[scanned] = '\n';
  engine->out.cur = engine->out.base + call->offset;
  point_buffer_at(text.data(), scanned);
  engine->state.prevent_expansion++;
  const unsigned char *result =
      _cpp_builtin_macro_text(engine, call->node, cpp_highest_line(engine));
  engine->state.prevent_expansion--;
  // No token of the scanned text may stay behind as lookahead.
  while (_cpp_lex_token(engine)->kind != CPP_EOF) {
  }
  if (!engine->keep_tokens) {
    engine->cur_run = &engine->base_run;
    engine->cur_token = engine->base_run.base;
  }
  for (token_context *c = detached.next; c;) {
    token_context *next = c->next;
    free(c->owned);
    free(c);
    c = next;
  }
  engine->context = saved_context;

  buffer->cur = saved_cur;
  buffer->rlimit = saved_rlimit;
  buffer->line_base = saved_line_base;
  buffer->next_line = saved_next_line;
  buffer->cur_note = saved_note;
  buffer->need_line = saved_need_line;
  engine->state.in_directive = saved_in_directive;
  engine->directive_line = saved_directive_line;
  push_builtin_text(engine, call->node, result);
}

bool scan_line(cpp_engine *engine, definition_text *def,
               bool builtin_argument) {
  bool result = true;
  unsigned char quote = 0;
  bool header_ok = engine->state.angled_headers;
  int lex_state = LS_NONE;
  bool limit_reported = false;
  unsigned paren_depth = 0;
  funlike_call call;
  token_context *context = engine->context;
  const unsigned char *cur;
  unsigned char *out;

  context->u.text.first = engine->buffer->cur;
  context->u.text.last = engine->buffer->rlimit;
  if (!builtin_argument) {
    engine->out.cur = engine->out.base;
    engine->out.first_line = cpp_highest_line(engine);
  }
  const unsigned char *start_of_input_line = engine->buffer->cur;

  // Positions in the output are re-read after anything that may grow it.
#define SYNC_OUT() (engine->out.cur = out)
#define LOAD_OUT() (out = engine->out.cur)

new_context:
  context = engine->context;
  cur = context_cur(context);
  ensure_output_room(engine, (size_t)(context->u.text.last - cur));
  LOAD_OUT();

  for (;;) {
    if (!context->prev && !builtin_argument && engine->buffer->notes_used &&
        cur >= engine->buffer->notes[engine->buffer->cur_note].pos) {
      engine->buffer->cur = cur;
      _cpp_process_line_notes(engine, false);
    }
    unsigned char c = *cur++;
    *out++ = c;

    switch (c) {
      case ' ':
      case '\t':
      case '\f':
      case '\v':
      case '\0':
        continue;

      case '\n':
        if (context->prev) {
          engine->out.cur = out - 1;
          pop_text_context(engine);
          goto new_context;
        }
        // The newline stays in the output buffer, after the line's end.
        engine->out.cur = out - 1;
        engine->buffer->cur = cur;
        if (builtin_argument)
          goto done;
        engine->buffer->need_line = true;
        count_line(engine, cur - 1);
        if ((lex_state == LS_FUN_OPEN || lex_state == LS_FUN_CLOSE) &&
            !engine->state.in_directive && fetch_fresh_line(engine)) {
          // Arguments continue on the next line; the newline becomes a
          // space while they are collected.
          if (lex_state == LS_FUN_CLOSE)
            out[-1] = ' ';
          SYNC_OUT();
          context = engine->context;
          cur = engine->buffer->cur;
          context->u.text.last = engine->buffer->rlimit;
          ensure_output_room(engine, (size_t)(engine->buffer->rlimit - cur));
          LOAD_OUT();
          continue;
        }
        goto done;

      case '<':
        if (header_ok)
          quote = '>';
        break;
      case '>':
        if (c == quote)
          quote = 0;
        break;

      case '"':
      case '\'':
        if (c == quote)
          quote = 0;
        else if (!quote)
          quote = c;
        break;

      case '\\':
        if (*cur == '\\' || *cur == '"' || *cur == '\'')
          *out++ = *cur++;
        break;

      case '/':
        if (!quote && *cur == '*') {
          SYNC_OUT();
          cur = copy_comment(engine, cur, def != nullptr);
          LOAD_OUT();
          continue;
        }
        break;

      case '(':
        if (!quote) {
          paren_depth++;
          if (lex_state == LS_FUN_OPEN) {
            if (recursive_macro(engine, call.node)) {
              lex_state = LS_NONE;
            } else {
              lex_state = LS_FUN_CLOSE;
              paren_depth = 1;
              out = engine->out.base + call.offset;
              call.args[0] = call.offset;
            }
          } else if (lex_state == LS_PREDICATE) {
            lex_state = LS_ANSWER;
          } else if (lex_state == LS_DEFINED) {
            lex_state = LS_DEFINED_CLOSE;
          }
        }
        break;

      case ',':
        if (!quote && lex_state == LS_FUN_CLOSE && paren_depth == 1)
          save_argument(&call, (size_t)(out - engine->out.base));
        break;

      case ')':
        if (!quote) {
          paren_depth--;
          if (lex_state == LS_FUN_CLOSE && paren_depth == 0) {
            lex_state = LS_NONE;
            save_argument(&call, (size_t)(out - engine->out.base));
            if (call.node->type == NT_BUILTIN_MACRO) {
              macro_record one = {};
              one.paramc = 1;
              if (arguments_ok(engine, &one, call.node, call.argc)) {
                SYNC_OUT();
                context_cur(context) = cur;
                expand_builtin_call(engine, &call);
                goto new_context;
              }
            } else {
              macro_record *m = call.node->value.macro;
              m->used = 1;
              // A single empty argument (white space at most) is no
              // argument.
              if (call.argc == 1 && m->paramc == 0) {
                const unsigned char *p = engine->out.base + call.offset;
                while (p < out - 1 && is_nvspace(*p))
                  p++;
                if (p == out - 1)
                  call.argc = 0;
              }
              if (arguments_ok(engine, m, call.node, call.argc)) {
                SYNC_OUT();
                if (line_too_long(engine, call.node, replacement_length(&call),
                                  &limit_reported)) {
                  restore_invocation_text(engine, &call);
                  LOAD_OUT();
                  break;
                }
                engine->out.cur = engine->out.base + call.offset;
                context_cur(context) = cur;
                replace_args_and_push(engine, &call);
                goto new_context;
              }
            }
            // A call with the wrong number of arguments stays as written.
            SYNC_OUT();
            restore_invocation_text(engine, &call);
            LOAD_OUT();
          } else if (lex_state == LS_ANSWER || lex_state == LS_DEFINED_CLOSE) {
            lex_state = LS_NONE;
          }
        }
        break;

      case '#':
        if (cur - 1 == start_of_input_line && !context->prev &&
            !engine->state.in_directive) {
          SYNC_OUT();
          cur = skip_whitespace(engine, cur, true);
          LOAD_OUT();
          if (*cur == '\n') {
            // The null directive.
            engine->buffer->cur = cur + 1;
            engine->buffer->need_line = true;
            count_line(engine, cur);
            result = false;
            goto done;
          }
          bool run = CPP_OPTION(engine, lang) != CLK_ASM;
          if (!run && is_idstart(*cur)) {
            const unsigned char *p = cur;
            while (is_idchar(engine, *p))
              p++;
            run = cpp_identifier_lookup(engine, cur, (size_t)(p - cur))
                      ->is_directive;
          }
          if (run) {
            engine->buffer->cur = cur;
            handle_directive_line(engine, false);
            result = false;
            goto done;
          }
        }
        if (engine->state.in_expression) {
          lex_state = LS_HASH;
          continue;
        }
        break;

      default:
        if (is_idstart(c) && !engine->state.skipping && (!quote || def)) {
          unsigned char *out_start = out - 1;
          engine->out.cur = out_start;
          const unsigned char *p = cur - 1;
          identifier_node *node = lex_identifier(engine, &p);
          LOAD_OUT();
          cur = p;
          if (is_macro(node) &&
              (lex_state == LS_NONE || lex_state == LS_FUN_OPEN) &&
              !engine->state.prevent_expansion &&
              !line_too_long(engine, node, 0, &limit_reported)) {
            engine->mi_valid = false;
            if (funlike_macro(node)) {
              start_funlike(engine, node, out_start, &call);
              lex_state = LS_FUN_OPEN;
              call.line = cpp_highest_line(engine);
              continue;
            }
            if (!recursive_macro(engine, node)) {
              engine->out.cur = out_start;
              context_cur(context) = cur;
              push_replacement_text(engine, node);
              lex_state = LS_NONE;
              goto new_context;
            }
          } else if (def && node->type == NT_MACRO_ARG) {
            engine->out.cur = out_start;
            save_replacement_text(engine, def, node->value.arg_index);
            LOAD_OUT();
          } else if (lex_state == LS_HASH) {
            lex_state = LS_PREDICATE;
            continue;
          } else if (engine->state.in_expression &&
                     node == engine->spec_nodes.n_defined) {
            lex_state = LS_DEFINED;
            continue;
          }
        }
        break;
    }

    // Anything but white space ends the header-name quoting and the
    // file's guard detection.
    header_ok = false;
    if (!engine->state.in_directive)
      engine->mi_valid = false;
    if (lex_state == LS_FUN_OPEN || lex_state == LS_HASH ||
        lex_state == LS_PREDICATE || lex_state == LS_DEFINED)
      lex_state = LS_NONE;
  }

done:
#undef SYNC_OUT
#undef LOAD_OUT
  if (lex_state == LS_FUN_CLOSE)
    cpp_report_with_line(engine, CPP_DL_ERROR, call.line, 0,
                         "unterminated argument list invoking macro \"%s\"",
                         call.node->spelling);
  return result;
}

// Canonical form of replacement text for redefinition checks: white space
// runs outside quotes become one space.  *QUOTE carries the quote state
// from one block to the next.
std::vector<unsigned char> canonical_text(const unsigned char *src, size_t len,
                                          unsigned char *quote) {
  std::vector<unsigned char> dest;
  dest.reserve(len);
  unsigned char q = *quote;
  while (len) {
    if (is_space(*src) && !q) {
      do
        src++, len--;
      while (len && is_space(*src));
      dest.push_back(' ');
    } else {
      if (*src == '\'' || *src == '"') {
        if (!q)
          q = *src;
        else if (q == *src)
          q = 0;
      }
      dest.push_back(*src++);
      len--;
    }
  }
  *quote = q;
  return dest;
}

const unsigned char *macro_text(const macro_record *m) {
  return reinterpret_cast<const unsigned char *>(m->expansion);
}

}  // namespace

bool scan_logical_line(cpp_engine *engine, macro_record *macro,
                       bool builtin_argument) {
  if (!macro)
    return scan_line(engine, nullptr, builtin_argument);
  definition_text def = {macro, {}};
  return scan_line(engine, &def, builtin_argument);
}

bool cpp_read_logical_line_traditional(cpp_engine *engine) {
  do {
    if (!engine->buffer)
      return false;
    if (engine->buffer->need_line && !fetch_fresh_line(engine)) {
      pop_input_buffer(engine);
      return false;
    }
  } while (!scan_logical_line(engine, nullptr, false) ||
           engine->state.skipping);
  return engine->buffer != nullptr;
}

const unsigned char *cpp_traditional_line(cpp_engine *engine, size_t *length,
                                          location_t *first_line) {
  if (length)
    *length = (size_t)(engine->out.cur - engine->out.base);
  if (first_line)
    *first_line = engine->out.first_line;
  return engine->out.base;
}

void overlay_buffer(cpp_engine *engine, const unsigned char *text,
                    size_t length) {
  input_buffer *buffer = engine->buffer;
  engine->overlaid_buffer = buffer;
  engine->saved_cur = buffer->cur;
  engine->saved_rlimit = buffer->rlimit;
  engine->saved_line_base = buffer->next_line;
  buffer->need_line = false;
  buffer->cur = text;
  buffer->line_base = text;
  buffer->rlimit = text + length;
  // No further line follows the scanned text (a comment left open in it
  // ends there), and the notes of the real line are all handled.
  buffer->next_line = buffer->rlimit;
  if (buffer->notes_used)
    buffer->cur_note = buffer->notes_used - 1;
  // The scan has counted the directive's line already, and columns in the
  // scanned text are not those of the source: the directive's tokens lie
  // on its line.
  force_token_locations(engine, engine->directive_line);
}

void remove_overlay(cpp_engine *engine) {
  input_buffer *buffer = engine->overlaid_buffer;
  if (!buffer)
    return;
  buffer->cur = engine->saved_cur;
  buffer->line_base = engine->saved_cur;
  buffer->rlimit = engine->saved_rlimit;
  buffer->next_line = engine->saved_line_base;
  buffer->need_line = true;
  engine->overlaid_buffer = nullptr;
  stop_forcing_token_locations(engine);
}

macro_record *create_traditional_definition(cpp_engine *engine) {
  token_context *context = engine->context;
  std::vector<identifier_node *> params;
  bool fun_like = false;
  bool syntax_ok = true;

  if (!engine->out.base)
    ensure_output_room(engine, 0);
  engine->out.cur = engine->out.base;
  context->u.text.first = engine->buffer->cur;
  context->u.text.last = engine->buffer->rlimit;
  ensure_output_room(engine,
                     (size_t)(engine->buffer->rlimit - engine->buffer->cur));

  const unsigned char *cur = engine->buffer->cur;
  if (*cur == '(') {
    fun_like = true;
    syntax_ok = false;
    cur++;
    for (;;) {
      cur = skip_whitespace(engine, cur, true);
      unsigned char c = *cur;
      if (is_idstart(c) || (c == '$' && CPP_OPTION(engine, dollars_in_ident))) {
        const unsigned char *p = cur;
        while (is_idchar(engine, *p))
          p++;
        identifier_node *node =
            cpp_identifier_lookup(engine, cur, (size_t)(p - cur));
        if (!save_macro_parameter(engine, (unsigned)params.size(), node, node))
          break;
        params.push_back(node);
        cur = skip_whitespace(engine, p, true);
        if (*cur == ',') {
          cur++;
          continue;
        }
        syntax_ok = *cur == ')';
        break;
      }
      syntax_ok = c == ')' && params.empty();
      break;
    }
    if (!syntax_ok)
      cpp_report(engine, CPP_DL_ERROR, "syntax error in macro parameter list");
    if (*cur == ')')
      cur++;
  }
  // Comments met while reading the parameters are not replacement text.
  engine->out.cur = engine->out.base;

  macro_record *m = nullptr;
  if (syntax_ok) {
    m = new_macro_record(engine, 2);
    m->fun_like = fun_like;
    m->paramc = (uint16_t)params.size();
    if (!params.empty()) {
      m->parm.parameters = static_cast<identifier_node **>(
          macro_permanent_alloc(engine, params.size() * sizeof(void *)));
      memcpy(m->parm.parameters, params.data(), params.size() * sizeof(void *));
    }
  }

  engine->buffer->cur = skip_whitespace(
      engine, cur, CPP_OPTION(engine, discard_comments_in_macro_exp));
  engine->out.cur = engine->out.base;
  definition_text def = {m, {}};
  engine->state.prevent_expansion++;
  scan_line(engine, m ? &def : nullptr, false);
  engine->state.prevent_expansion--;
  restore_macro_parameters(engine, (unsigned)params.size());

  if (m) {
    unsigned char *limit = engine->out.cur;
    while (limit > engine->out.base && is_space(limit[-1]))
      limit--;
    engine->out.cur = limit;
    save_replacement_text(engine, &def, 0);
  }
  return m;
}

bool traditional_texts_differ(const macro_record *a, const macro_record *b) {
  unsigned char qa = 0, qb = 0;
  if (a->paramc == 0 || b->paramc == 0) {
    if (a->paramc != b->paramc)
      return true;
    return canonical_text(macro_text(a), a->count, &qa) !=
           canonical_text(macro_text(b), b->count, &qb);
  }
  const unsigned char *ea = macro_text(a);
  const unsigned char *eb = macro_text(b);
  for (;;) {
    const text_block *ba = block_at(ea);
    const text_block *bb = block_at(eb);
    if (ba->arg_index != bb->arg_index)
      return true;
    if (canonical_text(ba->text(), ba->text_len, &qa) !=
        canonical_text(bb->text(), bb->text_len, &qb))
      return true;
    if (ba->arg_index == 0)
      return false;
    ea += block_len(ba->text_len);
    eb += block_len(bb->text_len);
  }
}

size_t traditional_expansion_length(const macro_record *m) {
  if (!m->fun_like || m->paramc == 0)
    return m->count;
  size_t len = 0;
  for (const unsigned char *exp = macro_text(m);;) {
    const text_block *b = block_at(exp);
    len += b->text_len;
    if (b->arg_index == 0)
      break;
    len += m->parm.parameters[b->arg_index - 1]->length;
    exp += block_len(b->text_len);
  }
  return len;
}

unsigned char *write_traditional_expansion(const macro_record *m,
                                           unsigned char *dest) {
  if (!m->fun_like || m->paramc == 0) {
    memcpy(dest, macro_text(m), m->count);
    return dest + m->count;
  }
  for (const unsigned char *exp = macro_text(m);;) {
    const text_block *b = block_at(exp);
    memcpy(dest, b->text(), b->text_len);
    dest += b->text_len;
    if (b->arg_index == 0)
      break;
    const identifier_node *param = m->parm.parameters[b->arg_index - 1];
    memcpy(dest, param->spelling, param->length);
    dest += param->length;
    exp += block_len(b->text_len);
  }
  return dest;
}
