// Macro expansion: the token source every consumer reads.  Tokens come
// from the lexer or from a stack of contexts; macro names are recognised,
// arguments collected, substituted (raw, pre-expanded or stringified),
// pasted, and padding tokens keep the spacing a textual output needs.
// Every token an expansion makes is copied into the expansion blocks of
// the macro state, so it outlives the contexts that handed it out.
// With expansion tracking on, each expansion also gets a macro map in the
// line table, and its tokens carry virtual locations from that map (kept
// beside the tokens of the context), which resolve back to the expansion
// point, the spelling and the place in the definition.
#include "libvexelpre/macro-internal.h"
#include "libvexelpre/traditional.h"

#include "support/must-alloc.h"

#include <cstdlib>
#include <cstring>

// Sources of padding tokens: printing asks only whether the source had
// white space before it.
static preprocessing_token padding_white = {0, CPP_PADDING, PREV_WHITE, {}};
// Padding tokens point at one of these two static tokens instead of at the real token they stand
// for, so the pointer stays valid after the expansion storage holding that token is released.
static preprocessing_token padding_plain = {0, CPP_PADDING, 0, {}};

// The copy lives in expansion storage until release_expansion_tokens runs with no context left.
// Callers use it to change flags on a token that may belong to a macro definition, which must stay
// unchanged for the next use.
preprocessing_token *macro_temp_token(cpp_engine *engine,
                                      const preprocessing_token *from) {
  preprocessing_token *t = static_cast<preprocessing_token *>(
      macro_expansion_alloc(engine, sizeof(preprocessing_token)));
  *t = *from;
  return t;
}

// Only the location and the white-space bit of SOURCE survive. The white space is recorded on
// val.source and never in the padding's own flags, which funlike_invocation checks. A null SOURCE
// gives a null val.source, meaning that the padding says nothing about spacing.
static preprocessing_token make_padding(const preprocessing_token *source) {
  preprocessing_token t = {};
  t.kind = CPP_PADDING;
  t.location = source ? source->location : 0;
  t.val.source = !source ? nullptr
                 : (source->flags & PREV_WHITE) ? &padding_white
                                                 : &padding_plain;
  return t;
}

// The padding is handed out by pointer, so the local value is moved into expansion storage first.
static const preprocessing_token *padding_token(
    cpp_engine *engine, const preprocessing_token *source) {
  preprocessing_token t = make_padding(source);
  return macro_temp_token(engine, &t);
}

// The address in val.source tells the end of a macro argument from the end of a file, since both
// have kind CPP_EOF. The test also holds for the copies of endarg that collect_args places after
// each argument, as the pointer is copied with the token.
bool is_end_of_argument(cpp_engine *engine, const preprocessing_token *t) {
  return t->kind == CPP_EOF && t->val.source == &engine->endarg;
}

// MACRO is the name that _cpp_pop_context may enable again when these tokens run out. It is null
// for tokens that are no macro's replacement, such as padding, pasted results and pre-expanded
// arguments.
void push_macro_token_context(cpp_engine *engine, identifier_node *macro,
                              const preprocessing_token *first,
                              unsigned count) {
  push_token_context(engine, first, count, nullptr);
  engine->context->c = macro;
}

static bool tracking_expansions(cpp_engine *engine) {
  return CPP_OPTION(engine, track_macro_expansion) != 0 &&
         engine->line_table != nullptr;
}

// Room for N virtual locations, released with the expansion's tokens.
static location_t *location_array(cpp_engine *engine, size_t n) {
  // A count of zero still reserves one element.
  return static_cast<location_t *>(
      macro_expansion_alloc(engine, (n ? n : 1) * sizeof(location_t)));
}

// A context over COUNT tokens whose virtual locations are LOCS (null:
// the tokens' own locations).
static void push_extended_token_context(cpp_engine *engine,
                                        identifier_node *macro,
                                        const preprocessing_token *first,
                                        location_t *locs, unsigned count) {
  // The push comes first, because the locations belong to the new top context and not to the one
  // below it.
  push_macro_token_context(engine, macro, first, count);
  engine->context->virt_locs = locs;
}

// The result gets a one-token macro map only when the context it was met in carries virtual
// locations. If there are none, or no map can be made, the token is pushed with its own location
// and without an owning macro.
void push_builtin_result(cpp_engine *engine, identifier_node *node,
                         const preprocessing_token *token, location_t loc) {
  if (engine->context->virt_locs) {
    const macro_line_map *map =
        linemap_add_macro_map(engine->line_table, node, loc, 1);
    if (map) {
      location_t *locs = location_array(engine, 1);
      locs[0] = linemap_note_macro_token(map, 0, BUILTINS_LOCATION,
                                         BUILTINS_LOCATION);
      push_extended_token_context(engine, node, token, locs, 1);
      return;
    }
  }
  push_macro_token_context(engine, nullptr, token, 1);
}

// The base context, the one without a predecessor, never counts as belonging to a macro, whatever
// its c field holds.
static identifier_node *context_macro(const token_context *c) {
  return c->prev ? static_cast<identifier_node *>(c->c) : nullptr;
}

// Leaves the topmost context. A macro was disabled while its replacement was being read, and this
// is where it becomes expandable again. Tokens in expansion storage are not freed here, so those
// already handed out remain valid.
void _cpp_pop_context(cpp_engine *engine) {
  token_context *c = engine->context;
  if (!c->prev)
    LINEMAP_CHECK_FAILED("_cpp_pop_context");
  if (identifier_node *macro = context_macro(c)) {
    // When the context below belongs to the same macro, that macro is still being read and must
    // stay disabled, or its own name in the remaining tokens would expand without end.
    if (context_macro(c->prev) != macro)
      macro->flags &= ~NODE_DISABLED;
  }
  free(c->owned);
  c->owned = nullptr;
  c->c = nullptr;
  c->virt_locs = nullptr;
  engine->context = c->prev;
}

// The base context stays, as popping it is an internal error.
void pop_all_token_contexts(cpp_engine *engine) {
  while (engine->context->prev)
    _cpp_pop_context(engine);
}

// The flag covers the time when a macro is being entered but its context is not pushed yet, for
// example while its arguments are collected or pre-expanded. A top context with a null macro does
// not count by itself.
static bool in_macro_expansion(cpp_engine *engine) {
  return engine->about_to_expand_macro_p || context_macro(engine->context);
}

// Releases the tokens of finished expansions once nothing refers to them.
static void release_expansion_tokens(cpp_engine *engine) {
  macro_state *s = engine->macros;
  // The caller has already seen that no macro context is left. The other tests cover tokens held
  // outside the context stack: arguments being collected, an expansion half entered, or a caller
  // that set keep_tokens. Releasing in those cases would leave dangling pointers.
  if (!s || (s->expansion.empty() && s->chunks_used == 0) ||
      engine->state.in_directive || engine->state.parsing_args ||
      engine->keep_tokens || engine->about_to_expand_macro_p)
    return;
  macro_expansion_release(s);
  // The limit is reported once per outermost expansion, so the next one may report again.
  s->limit_reported = false;
}

// Whether the expansion in progress has outgrown its storage limit; the
// first time, the user is told which macro was left unexpanded.
static bool expansion_too_large(cpp_engine *engine, identifier_node *node) {
  // Exactly reaching the limit is still accepted. The message turns bytes into MiB by shifting:
  // 67108864 >> 20 is 64.
  macro_state *s = cpp_macro_state(engine);
  if (s->expansion_bytes <= s->expansion_limit)
    return false;
  if (!s->limit_reported) {
    s->limit_reported = true;
    cpp_report(engine, CPP_DL_ERROR,
               "macro expansion exceeds %u MiB; \"%s\" is not expanded",
               (unsigned)(s->expansion_limit >> 20), node->spelling);
  }
  return true;
}

static unsigned char *spell_into(cpp_engine *engine,
                                 const preprocessing_token *t,
                                 unsigned char *p) {
  return spell_token(engine, t, p, true);
}

// Pastes *LEFT and RIGHT; on success *LEFT is the new token.
static bool paste_tokens(cpp_engine *engine, location_t loc,
                         const preprocessing_token **left,
                         const preprocessing_token *right) {
  // The three extra bytes leave room for the separating space and the closing newline added below.
  size_t len = token_spelling_size(*left) + token_spelling_size(right) + 3;
  unsigned char *buf =
      static_cast<unsigned char *>(macro_expansion_alloc(engine, len));
  unsigned char *end = spell_into(engine, *left, buf);
  // Without the space, '/' pasted with '/' or '*' would lex as the start of a comment. With it the
  // text is "/ /", the lexer stops after the first '/', and the paste is reported as invalid. "/="
  // is a real token, so '=' gets no space.
  if ((*left)->kind == CPP_DIV && right->kind != CPP_EQ)
    *end++ = ' ';
  unsigned char *right_start = end;
  if (right->kind != CPP_PADDING)
    end = spell_into(engine, right, end);
  *end = '\n';

  input_buffer *below = engine->buffer;
  push_input_buffer(engine, buf, (size_t)(end - buf), true);
  // The scratch buffer takes over the system-header state of the buffer below, so that lexing the
  // pasted text is judged like the surrounding source.
  engine->buffer->sysp = below ? below->sysp : 0;
  clean_logical_line(engine);
  engine->cur_token = insert_temp_token(engine);
  preprocessing_token *lexed = lex_direct_token(engine);
  // The paste is valid only if one token used up the whole text. "+" and "+" give "++" and reach
  // the end; "a" and "+" stop after "a".
  bool complete = engine->buffer->cur == engine->buffer->rlimit;
  // The token is copied before the scratch buffer it was lexed from is popped.
  preprocessing_token result = *lexed;
  pop_input_buffer(engine);
  if (!complete) {
    // On failure the left operand survives unpasted. Its PASTE_LEFT is cleared, as otherwise
    // reading it again would try the same paste again.
    preprocessing_token kept = **left;
    kept.flags &= ~PASTE_LEFT;
    kept.location = result.location;
    *left = macro_temp_token(engine, &kept);
    if (CPP_OPTION(engine, lang) != CLK_ASM) {
      // The space added after '/' is not part of the operand: for "/ /" the distance is 2, and the
      // message shows 1 character.
      int left_len = (int)(right_start - buf);
      if ((*left)->kind == CPP_DIV && right->kind != CPP_EQ)
        left_len--;
      cpp_report_at(engine, CPP_DL_ERROR, loc,
                    "pasting \"%.*s\" and \"%.*s\" does not give a valid "
                    "preprocessing token",
                    left_len, buf, (int)(end - right_start), right_start);
    }
    return false;
  }
  // The new token stands where the left operand stood, so it takes that operand's spacing and
  // drops what the lexer found at the start of the scratch buffer. PASTE_LEFT is not carried over
  // from the right operand; paste_all_tokens looks at that operand's own flags to see whether the
  // chain goes on.
  result.flags = (uint16_t)((result.flags & ~(BOL | PREV_WHITE |
                                              PREV_FALLTHROUGH)) |
                            ((*left)->flags & (PREV_WHITE | PREV_FALLTHROUGH)));
  *left = macro_temp_token(engine, &result);
  return true;
}

// LEFT_LOC is the virtual location LEFT was read with; the pasted token
// keeps it.
static void paste_all_tokens(cpp_engine *engine,
                             const preprocessing_token *left,
                             location_t left_loc) {
  // The caller has already taken LEFT from this context, so the operands to its right are the next
  // tokens here. A chain such as a ## b ## c is pasted from left to right, each result becoming
  // the next left operand.
  token_context *c = engine->context;
  if (!context_macro(c) && !c->prev)
    LINEMAP_CHECK_FAILED("paste_all_tokens");
  bool tracked = c->virt_locs != nullptr;
  // The place for a failed paste: the left operand's virtual location when tracking, and otherwise
  // the outermost macro's name.
  location_t loc = tracked ? left_loc : engine->invocation_location;
  const preprocessing_token *right;
  do {
    if (c->u.direct.first == c->u.direct.last)
      break;
    right = c->u.direct.first++;
    // The locations run parallel to the tokens and must advance with them, or each later token of
    // the context would get its neighbour's location.
    if (tracked)
      c->virt_locs++;
    if (right->kind == CPP_PADDING) {
      // Padding without a source is skipped as an operand. The continue goes to the loop
      // condition, which then tests the flags of this padding itself.
      if (right->val.source == nullptr)
        continue;
      LINEMAP_CHECK_FAILED("paste_all_tokens");
    }
    if (!paste_tokens(engine, loc, &left, right)) {
      // The right operand was already taken from the context; giving it back lets it be read next
      // as a token of its own.
      _cpp_backup_tokens(engine, 1);
      break;
    }
  } while (right->flags & PASTE_LEFT);
  // The flag is still set if the context ran out before anything was pasted. The result is pushed
  // and read again, so a flag left on would start another paste.
  if (left->flags & PASTE_LEFT) {
    preprocessing_token copy = *left;
    copy.flags &= ~PASTE_LEFT;
    left = macro_temp_token(engine, &copy);
  }
  // The result goes back as a context of its own so that it is rescanned and may name a macro. The
  // macro is null, so popping this one token does not enable the enclosing macro again.
  if (tracked) {
    location_t *locs = location_array(engine, 1);
    locs[0] = left_loc;
    push_extended_token_context(engine, nullptr, left, locs, 1);
  } else {
    push_macro_token_context(engine, nullptr, left, 1);
  }
}

// The string a '#' operator makes of N tokens.
static preprocessing_token *stringify_tokens(cpp_engine *engine,
                                             const preprocessing_token *tokens,
                                             unsigned n) {
  // Builds the spelling between two quotes, turning each run of white space between tokens into
  // one space and dropping it at both ends. No tokens at all give the two-character string "".
  std::vector<unsigned char> out;
  out.push_back('"');
  const preprocessing_token *source = nullptr;
  bool first = true;
  size_t backslash_count = 0;
  for (unsigned i = 0; i < n; i++) {
    const preprocessing_token *t = &tokens[i];
    if (t->kind == CPP_PADDING) {
      // From a run of paddings the first source is kept. A later padding replaces it only if the
      // kept source shows no white space and the later one has no source at all, in which case the
      // next token's own flag decides.
      if (!source || (!(source->flags & PREV_WHITE) && !t->val.source))
        source = t->val.source;
      continue;
    }
    // Tokens of these kinds are quoted before they are added; others are copied as spelled. The
    // buffer for quoting allows each byte to become two.
    bool literal = (t->kind >= 57 && t->kind <= 61) ||
                   (t->kind >= 63 && t->kind <= 67) ||
                   (t->kind >= 70 && t->kind <= 79);
    size_t room = token_spelling_size(t) + 2;
    std::vector<unsigned char> spelled(room * 2 + 4);
    if (!first) {
      // The padding before the token, if it has a source, decides on the space; otherwise the
      // token's own flag does. Nothing is added before the first token.
      const preprocessing_token *ws = source ? source : t;
      if (ws->flags & PREV_WHITE)
        out.push_back(' ');
    }
    first = false;
    source = nullptr;
    unsigned char *end = spell_token(engine, t, spelled.data(), true);
    size_t len = (size_t)(end - spelled.data());
    if (literal) {
      std::vector<unsigned char> quoted(len * 2 + 2);
      unsigned char *qend =
          cpp_quote_string(quoted.data(), spelled.data(), len);
      out.insert(out.end(), quoted.data(), qend);
    } else {
      out.insert(out.end(), spelled.data(), end);
    }
    // Counts the lone backslash tokens at the very end; any other token starts the count again.
    if (t->kind == CPP_OTHER && len == 1 && spelled[0] == '\\')
      backslash_count++;
    else
      backslash_count = 0;
  }
  // An odd count would make the last backslash escape the closing quote. One trailing backslash is
  // removed, while two form a complete escape and stay.
  if (backslash_count & 1) {
    cpp_report(engine, CPP_DL_WARNING,
               "invalid string literal, ignoring final '\\'");
    out.pop_back();
  }
  out.push_back('"');
  preprocessing_token t = {};
  t.kind = CPP_STRING;
  t.flags = 0;
  // The length includes both quotes. The text is copied because the vector ends with this
  // function.
  t.val.str.length = (unsigned)out.size();
  t.val.str.text = copy_to_unaligned(engine, out.data(), out.size());
  return macro_temp_token(engine, &t);
}

// Fully macro-expands one argument as if it stood alone, by pushing it as a context and reading
// until its end marker. The result is kept in ARG, so a parameter used several times is expanded
// once.
void expand_argument(cpp_engine *engine, macro_argument *arg) {
  // An empty argument keeps a null result and a count of zero, which replace_args handles through
  // the count.
  if (arg->expanded || arg->count == 0)
    return;
  // Reading the argument may enter other macros and come back here for their arguments, so the
  // option is saved and the counter stepped, and both are undone in the reverse order.
  unsigned char saved_trad = CPP_OPTION(engine, cpp_warn_traditional);
  CPP_OPTION(engine, cpp_warn_traditional) = 0;
  macro_state *s = cpp_macro_state(engine);
  s->ignore_pragma_operator++;
  std::vector<preprocessing_token> out;
  std::vector<location_t> locs;
  out.reserve(256);
  bool tracked = tracking_expansions(engine) && arg->virt_locs;
  // The extra token is the end marker that collect_args stores after the argument. It stops the
  // loop below from running on into the tokens that follow the invocation.
  push_extended_token_context(engine, nullptr, arg->first,
                              tracked ? arg->virt_locs : nullptr,
                              arg->count + 1);
  for (;;) {
    location_t loc;
    const preprocessing_token *t = cpp_next_token_with_location(engine, &loc);
    if (t->kind == CPP_EOF)
      break;
    out.push_back(*t);
    locs.push_back(loc);
  }
  // The end marker was the last token of this context, so it is on top again and can be popped.
  _cpp_pop_context(engine);
  s->ignore_pragma_operator--;
  CPP_OPTION(engine, cpp_warn_traditional) = saved_trad;
  arg->expanded_count = (unsigned)out.size();
  // The extra element keeps the request above zero when the argument expands to nothing.
  arg->expanded = static_cast<preprocessing_token *>(macro_expansion_alloc(
      engine, (out.size() + 1) * sizeof(preprocessing_token)));
  if (!out.empty())
    memcpy(arg->expanded, out.data(), out.size() * sizeof(preprocessing_token));
  if (tracked) {
    arg->expanded_virt_locs = location_array(engine, locs.size() + 1);
    if (!locs.empty())
      memcpy(arg->expanded_virt_locs, locs.data(),
             locs.size() * sizeof(location_t));
  }
}

bool arguments_ok(cpp_engine *engine, const macro_record *m,
                  identifier_node *node, unsigned n) {
  if (n == m->paramc)
    return true;
  // Leaving out the variable argument is accepted, with at most a pedantic warning. For a macro
  // with parameters (a, ...), paramc is 2 and f(1) gives n = 1, which passes here.
  if (n + 1 == m->paramc && m->variadic) {
    if (CPP_PEDANTIC(engine) && !m->syshdr && !CPP_OPTION(engine, va_opt))
      cpp_report_pedwarning(
          engine, CPP_W_PEDANTIC,
          CPP_OPTION(engine, cplusplus)
              ? "ISO C++11 requires at least one argument for the \"...\" in "
                "a variadic macro"
              : "ISO C99 requires at least one argument for the \"...\" in "
                "a variadic macro");
    return true;
  }
  if (n < m->paramc)
    cpp_report(engine, CPP_DL_ERROR,
               "macro \"%s\" requires %u arguments, but only %u given",
               node->spelling, (unsigned)m->paramc, n);
  else
    cpp_report(engine, CPP_DL_ERROR,
               "macro \"%s\" passed %u arguments, but takes just %u",
               node->spelling, n, (unsigned)m->paramc);
  // Only the built-in and command-line definitions (locations 0 and 1)
  // have no place to show; the main file's first line is location 2.
  if (m->line >= RESERVED_LOCATION_COUNT)
    cpp_report_with_line(engine, CPP_DL_NOTE, m->line, 0,
                         "macro \"%s\" defined here", node->spelling);
  return false;
}

// After the '(' of an invocation: the arguments, or null after an error.
// Deferred pragmas among the arguments are moved to PRAGMAS.  NAME_LOC is
// where the macro's name was read.
static macro_argument *collect_args(cpp_engine *engine, identifier_node *node,
                                    const macro_record *m, unsigned *argc_out,
                                    std::vector<preprocessing_token> *pragmas,
                                    location_t name_loc) {
  // At least one slot is needed even for a macro without parameters, because the loop counts an
  // argument before it knows that the parentheses are empty.
  unsigned room = m->paramc ? m->paramc : 1;
  macro_argument *args = static_cast<macro_argument *>(
      macro_expansion_alloc(engine, room * sizeof(macro_argument)));
  // Parameters for which no argument is given keep zero counts and null pointers.
  memset(args, 0, room * sizeof(macro_argument));
  std::vector<preprocessing_token> tokens;
  std::vector<location_t> locs;
  tokens.reserve(50);
  bool tracked = tracking_expansions(engine);
  unsigned argc = 0;
  const preprocessing_token *token;
  // 1 means that the '(' is still being looked for, 2 that the arguments are being read.
  engine->state.parsing_args = 2;
  for (;;) {
    argc++;
    // Surplus arguments all overwrite the last slot, while argc keeps the true number for the
    // message. With two parameters and five arguments, the third to fifth land in args[1] and
    // arguments_ok then rejects the 5.
    macro_argument *arg = &args[(argc <= room ? argc : room) - 1];
    tokens.clear();
    locs.clear();
    unsigned depth = 0;
    for (;;) {
      location_t loc;
      token = cpp_next_token_with_location(engine, &loc);
      if (token->kind == CPP_PADDING) {
        // Padding before the first real token is dropped, so an argument of white space alone
        // counts as empty. Padding further in is kept for stringifying.
        if (tokens.empty())
          continue;
      } else if (token->kind == CPP_OPEN_PAREN) {
        depth++;
      } else if (token->kind == CPP_CLOSE_PAREN) {
        // Only a ')' without a matching '(' inside the argument ends it. In f((a,b),c) the first
        // ')' brings depth from 1 to 0 and is kept; the second finds 0 and ends the list.
        if (depth-- == 0)
          break;
      } else if (token->kind == CPP_COMMA) {
        // Commas inside nested parentheses do not separate arguments, and neither do those in the
        // variable argument. With parameters (a, ...), f(1,2,3) gives the second argument the
        // tokens 2 , 3.
        if (depth == 0 && !(m->variadic && argc == m->paramc))
          break;
      } else if (token->kind == CPP_EOF ||
                 (token->kind == CPP_HASH && (token->flags & BOL))) {
        break;
      } else if (token->kind == CPP_PRAGMA && !(token->flags & PRAGMA_OP)) {
        // The directive code has ended argument collection for the
        // pragma's line; its tokens are kept apart up to its end.
        do {
          pragmas->push_back(*token);
          if (token->kind == CPP_PRAGMA_EOL)
            break;
          token = cpp_next_token(engine);
        } while (token->kind != CPP_EOF);
        // This leaves the argument with CPP_EOF as the last token, so the code after the loops
        // reports an unterminated list.
        if (token->kind == CPP_EOF)
          break;
        engine->state.parsing_args = 2;
        engine->state.prevent_expansion = 1;
        continue;
      }
      tokens.push_back(*token);
      locs.push_back(loc);
    }
    // The locations are removed along with the tokens, since both arrays are indexed alike.
    while (!tokens.empty() && tokens.back().kind == CPP_PADDING) {
      tokens.pop_back();
      locs.pop_back();
    }
    arg->count = (unsigned)tokens.size();
    arg->first = static_cast<preprocessing_token *>(macro_expansion_alloc(
        engine, (tokens.size() + 1) * sizeof(preprocessing_token)));
    if (!tokens.empty())
      memcpy(arg->first, tokens.data(),
             tokens.size() * sizeof(preprocessing_token));
    // The end marker is not included in count. expand_argument relies on it being there.
    arg->first[arg->count] = engine->endarg;
    arg->virt_locs = nullptr;
    arg->expanded_virt_locs = nullptr;
    if (tracked) {
      arg->virt_locs = location_array(engine, tokens.size() + 1);
      if (!locs.empty())
        memcpy(arg->virt_locs, locs.data(), locs.size() * sizeof(location_t));
      arg->virt_locs[arg->count] = engine->endarg.location;
    }
    arg->expanded = nullptr;
    arg->stringified = nullptr;
    arg->omitted = false;
    if (token->kind != CPP_COMMA)
      break;
  }
  if (token->kind != CPP_CLOSE_PAREN) {
    // These tokens still matter to whoever reads next: expand_argument waits for the end marker, a
    // directive for its end, and a '#' at the start of a line begins a directive.
    if (is_end_of_argument(engine, token) || engine->state.in_directive ||
        token->kind == CPP_HASH)
      _cpp_backup_tokens(engine, 1);
    // At the name: the last token read may be gone with its file or
    // expansion.
    cpp_report_at(engine, CPP_DL_ERROR, name_loc,
                  "unterminated argument list invoking macro \"%s\"",
                  node->spelling);
    return nullptr;
  }
  // f() is counted as one empty argument. For a macro without parameters that means none; for a
  // macro with one parameter it stays one empty argument.
  if (argc == 1 && m->paramc == 0 && args[0].count == 0)
    argc = 0;
  if (!arguments_ok(engine, m, node, argc))
    return nullptr;
  // The variable argument counts as omitted when it is absent. Outside strict standard mode this
  // also holds when it is the sole parameter and empty. replace_args then removes a comma placed
  // before it with '##'.
  if (m->variadic &&
      (argc < m->paramc ||
       (argc == 1 && args[0].count == 0 && !CPP_OPTION(engine, std))))
    args[m->paramc - 1].omitted = true;
  *argc_out = argc;
  return args;
}

// Looks for the '(' of an invocation of NODE.
static macro_argument *funlike_invocation(
    cpp_engine *engine, identifier_node *node, const macro_record *m,
    std::vector<preprocessing_token> *pragmas, location_t name_loc) {
  // Names must stay unexpanded while arguments are collected, because '#' and '##' need them raw.
  // keep_tokens stops the reader from releasing expansion storage, where the arguments go, when it
  // gets back to the base context.
  engine->state.prevent_expansion++;
  engine->keep_tokens++;
  engine->state.parsing_args = 1;
  const preprocessing_token *padding = nullptr;
  const preprocessing_token *token;
  for (;;) {
    token = cpp_next_token(engine);
    if (token->kind != CPP_PADDING)
      break;
    if (token->flags & PREV_WHITE)
      LINEMAP_CHECK_FAILED("funlike_invocation_p");
    // One padding is remembered for the case that no '(' follows, chosen as in stringify_tokens so
    // that white space once seen is not lost.
    if (!padding || !padding->val.source ||
        (!(padding->val.source->flags & PREV_WHITE) && !token->val.source))
      padding = token;
  }
  macro_argument *args = nullptr;
  if (token->kind == CPP_OPEN_PAREN) {
    unsigned argc = 0;
    args = collect_args(engine, node, m, &argc, pragmas, name_loc);
  } else {
    // A token other than '(' belongs to the text after the name and is given back. This includes
    // the end marker of an argument, without which expand_argument would read past its argument.
    if (token->kind != CPP_EOF || is_end_of_argument(engine, token))
      _cpp_backup_tokens(engine, 1);
    // Pushed after the token was given back, so that the padding is read before it.
    if (padding)
      push_macro_token_context(engine, nullptr, padding, 1);
  }
  // Plain zero is enough, since no second invocation can start while prevent_expansion is set.
  engine->state.parsing_args = 0;
  engine->keep_tokens--;
  engine->state.prevent_expansion--;
  return args;
}

// A compat of zero silences the C90 message, a negative one leaves it to pedantic mode before C99,
// and a positive one also asks for it in later C modes. Macros from system headers and uses inside
// them are exempt.
static void warn_empty_argument(cpp_engine *engine, identifier_node *node,
                                const macro_record *m, unsigned number) {
  bool sys = m->syshdr || CPP_IN_SYSTEM_HEADER(engine);
  signed char compat = CPP_OPTION(engine, cpp_warn_c90_c99_compat);
  if (CPP_PEDANTIC(engine) && !CPP_OPTION(engine, c99) && !sys) {
    if (CPP_OPTION(engine, cplusplus))
      cpp_report_pedwarning(engine, CPP_W_PEDANTIC,
                            "invoking macro %s argument %d: empty macro "
                            "arguments are undefined in ISO C++98",
                            node->spelling, number);
    else if (compat)
      cpp_report_pedwarning(engine, compat > 0 ? 23 : CPP_W_PEDANTIC,
                            "invoking macro %s argument %d: empty macro "
                            "arguments are undefined in ISO C90",
                            node->spelling, number);
  } else if (compat > 0 && !CPP_OPTION(engine, cplusplus) && !sys) {
    cpp_report_warning(engine, CPP_W_C90_C99_COMPAT,
                       "invoking macro %s argument %d: empty macro "
                       "arguments are undefined in ISO C90",
                       node->spelling, number);
  }
}

// Outside directives padding is wanted for the spacing of the output; inside, only for directives
// that ask for it.
static bool wants_padding(cpp_engine *engine) {
  return !engine->state.in_directive || engine->state.directive_wants_padding;
}

// Where an output token of a replacement came from: its spelling (or its
// argument's location in the caller), its place in the definition and
// the index of the definition token it stands for.
struct token_origin {
  location_t x, y;
  unsigned def_index;
};

// Gives each real token of OUT a virtual location in a new macro map of
// NODE at EXPANSION; padding tokens keep their own.  At tracking level 1
// all tokens of one parameter occurrence share that occurrence's slot.
// Null when tracking is off or the location space is exhausted.
static location_t *note_replacement_locations(
    cpp_engine *engine, identifier_node *node, location_t expansion,
    const std::vector<preprocessing_token> &out,
    const std::vector<token_origin> &where, unsigned limit,
    unsigned occurrences) {
  if (!tracking_expansions(engine))
    return nullptr;
  bool per_token = CPP_OPTION(engine, track_macro_expansion) >= 2;
  unsigned slots = 0;
  // Level 2 and above give each real token a slot of its own, numbered in output order.
  if (per_token) {
    for (const preprocessing_token &t : out)
      if (t.kind != CPP_PADDING)
        slots++;
  } else {
    // An upper bound, not an exact count: three definition tokens with two parameter occurrences
    // give 3 + 2 * 2 = 7 slots. The index used is the position in the definition, which is below
    // limit and so fits.
    slots = limit + 2 * occurrences;
  }
  if (slots == 0)
    return nullptr;
  const macro_line_map *map =
      linemap_add_macro_map(engine->line_table, node, expansion, slots);
  // The caller passes the null on, and the tokens are then read with their own locations.
  if (!map)
    return nullptr;
  location_t *locs = location_array(engine, out.size() + 1);
  std::vector<bool> noted(per_token ? 0 : slots, false);
  unsigned next = 0;
  for (size_t k = 0; k < out.size(); k++) {
    if (out[k].kind == CPP_PADDING) {
      locs[k] = where[k].x;
      continue;
    }
    unsigned index = per_token ? next++ : where[k].def_index;
    // At level 1 the first token of an occurrence fills the slot; the later ones get the same
    // virtual location, computed from the start of the map. If definition token 2 is a parameter
    // replaced by three tokens, all three get start_location + 2.
    if (per_token || !noted[index]) {
      locs[k] = linemap_note_macro_token(map, index, where[k].x, where[k].y);
      if (!per_token)
        noted[index] = true;
    } else {
      locs[k] = map->start_location + index;
    }
  }
  return locs;
}

// Substitutes the arguments into the replacement of M and pushes the
// result; EXPANSION is the virtual location of the macro's name.
static void replace_args(cpp_engine *engine, identifier_node *node,
                         macro_record *m, macro_argument *args,
                         location_t expansion) {
  // Works in two passes. The first prepares each argument in the forms the definition uses; the
  // second builds the replacement. Nothing may be pushed for this macro before the first pass
  // ends, as expand_argument pushes and pops contexts of its own.
  unsigned limit = macro_real_token_count(m);
  const preprocessing_token *body = m->expansion;
  for (unsigned i = 0; i < limit; i++) {
    const preprocessing_token *t = &body[i];
    if (t->kind != CPP_MACRO_ARG)
      continue;
    // Argument numbers in the definition start at 1, the array at 0.
    macro_argument *arg = &args[t->val.macro_arg.arg_no - 1];
    if (t->flags & STRINGIFY_ARG) {
      if (!arg->stringified)
        arg->stringified = stringify_tokens(engine, arg->first, arg->count);
    } else if ((t->flags & PASTE_LEFT) ||
               (i > 0 && (body[i - 1].flags & PASTE_LEFT))) {
    } else {
      // Only a parameter that is no operand of '#' or '##' needs the expanded form, and an
      // argument used solely raw is never expanded.
      expand_argument(engine, arg);
    }
  }

  std::vector<preprocessing_token> out;
  std::vector<token_origin> where;
  unsigned occurrences = 0;
  // The two vectors must keep the same length, since note_replacement_locations reads them by one
  // index. Tokens are therefore added and removed through these helpers, or both are resized
  // together.
  auto emit = [&](const preprocessing_token &t, location_t x, location_t y,
                  unsigned def_index) {
    out.push_back(t);
    where.push_back({x, y, def_index});
  };
  auto drop_last = [&]() {
    out.pop_back();
    where.pop_back();
  };
  macro_argument *va = m->variadic ? &args[m->paramc - 1] : nullptr;
  vaopt_tracker tracker(engine, m->variadic, va);
  // The largest size_t means outside __VA_OPT__. It cannot equal out.size(), so the comparisons
  // further down need no separate test.
  size_t vaopt_start = (size_t)-1;
  const preprocessing_token *vaopt_token = nullptr;
  unsigned vaopt_index = 0;
  // The last operand was an empty argument on the left of '##': a
  // placemarker, which pastes to the other operand.
  bool placemarker = false;
  for (unsigned i = 0; i < limit; i++) {
    const preprocessing_token *src = &body[i];
    int r = tracker.update(src);
    // A placemarker affects the very next definition token and nothing after it.
    bool left_placemarker = placemarker;
    placemarker = false;
    if (r == vaopt_tracker::BEGIN) {
      // The spacing before __VA_OPT__ is kept unless it is the right operand of '##' or nothing
      // has been put out yet.
      if (i > 0 && !(body[i - 1].flags & PASTE_LEFT) && !out.empty())
        emit(make_padding(src), src->location, src->location, i);
      vaopt_start = out.size();
      vaopt_token = src;
      vaopt_index = i;
      continue;
    }
    if (r == vaopt_tracker::DROP || r == vaopt_tracker::ERROR)
      continue;
    if (r == vaopt_tracker::END) {
      // The token just before the content, or null if the content starts the replacement.
      const preprocessing_token *start_flags =
          vaopt_start > 0 && vaopt_start <= out.size() && vaopt_start != 0
              ? &out[vaopt_start - 1]
              : nullptr;
      if (vaopt_token && (vaopt_token->flags & STRINGIFY_ARG)) {
        // Paste inside first, then make one string of the content.
        std::vector<preprocessing_token> content(out.begin() + vaopt_start,
                                                 out.end());
        std::vector<preprocessing_token> pasted;
        for (size_t k = 0; k < content.size(); k++) {
          const preprocessing_token *left = macro_temp_token(engine,
                                                             &content[k]);
          while ((left->flags & PASTE_LEFT)) {
            if (k + 1 >= content.size())
              LINEMAP_CHECK_FAILED("replace_args");
            const preprocessing_token *right = &content[++k];
            // Skipped without changing the left operand, whose PASTE_LEFT then makes the loop take
            // the next token.
            if (right->kind == CPP_PADDING && !right->val.source)
              continue;
            paste_tokens(engine, engine->invocation_location, &left, right);
            if (!(right->flags & PASTE_LEFT))
              break;
          }
          pasted.push_back(*left);
          pasted.back().flags &= ~PASTE_LEFT;
        }
        // The content is taken out again, as the single string made of it stands in its place.
        out.resize(vaopt_start);
        where.resize(vaopt_start);
        preprocessing_token *s =
            stringify_tokens(engine, pasted.data(), (unsigned)pasted.size());
        preprocessing_token str = *s;
        // The string behaves as __VA_OPT__ did in the definition: it can be the left operand of a
        // following '##', and it keeps the white space that stood before the '#'.
        str.flags = (uint16_t)((vaopt_token->flags & PASTE_LEFT) |
                               (vaopt_token->flags & SP_PREV_WHITE
                                    ? PREV_WHITE
                                    : 0));
        emit(str, vaopt_token->location, vaopt_token->location, vaopt_index);
      } else if (out.size() == vaopt_start) {
        // An empty content is a placemarker: "a ## __VA_OPT__() ## d"
        // still pastes a with d.
        if (start_flags && (start_flags->flags & PASTE_LEFT) &&
            vaopt_start > 0) {
          // With no '##' after the empty __VA_OPT__ there is nothing left to paste, so the
          // preceding token must not grab whatever comes next. With one, the flag stays and
          // reaches across.
          if (!(src->flags & PASTE_LEFT))
            out[vaopt_start - 1].flags &= ~PASTE_LEFT;
        } else if (!(src->flags & PASTE_LEFT)) {
          emit(engine->avoid_paste, 0, 0, i);
        }
      } else if (src->flags & PASTE_LEFT) {
        // Padding without a source at the end of the content would otherwise receive the flag
        // instead of the last real token.
        while (out.size() > vaopt_start && out.back().kind == CPP_PADDING &&
               !out.back().val.source)
          drop_last();
        // A content ending in a placemarker (padding) pastes nothing.
        if (out.size() > vaopt_start && out.back().kind != CPP_PADDING)
          out.back().flags |= PASTE_LEFT;
      } else {
        emit(engine->avoid_paste, 0, 0, i);
      }
      vaopt_start = (size_t)-1;
      vaopt_token = nullptr;
      continue;
    }

    if (src->kind != CPP_MACRO_ARG) {
      emit(*src, src->location, src->location, i);
      continue;
    }
    occurrences++;

    macro_argument *arg = &args[src->val.macro_arg.arg_no - 1];
    bool after_paste = i > 0 && (body[i - 1].flags & PASTE_LEFT);
    const preprocessing_token *from;
    const location_t *from_locs;
    unsigned count;
    // An operand of '#' is one string, an operand of '##' uses the tokens as the caller wrote
    // them, and any other parameter uses the pre-expanded ones.
    if (src->flags & STRINGIFY_ARG) {
      from = arg->stringified;
      from_locs = nullptr;
      count = 1;
    } else if ((src->flags & PASTE_LEFT) || after_paste) {
      from = arg->first;
      from_locs = arg->virt_locs;
      count = arg->count;
    } else {
      from = arg->expanded;
      from_locs = arg->expanded_virt_locs;
      count = arg->expanded_count;
    }

    if (after_paste && left_placemarker) {
      // Nothing to paste onto: the argument's tokens stand alone.
    } else if (after_paste) {
      if (!out.empty() && out.back().kind == CPP_COMMA && m->variadic &&
          src->val.macro_arg.arg_no == m->paramc) {
        // In ", ## __VA_ARGS__" the comma is never pasted. If the variable argument was omitted
        // the comma goes, so g(f, ## __VA_ARGS__) becomes g(f); otherwise the comma stays and the
        // argument's tokens follow it.
        if (arg->omitted)
          drop_last();
        else
          out.back().flags =
              (uint16_t)((out.back().flags & ~PASTE_LEFT) |
                         (src->flags & PASTE_LEFT));
        if (arg->omitted || count == 0) {
          if (count == 0 && !arg->omitted)
            continue;
          continue;
        }
      } else if (count == 0 && !out.empty()) {
        // An empty right operand leaves the left one as it is, but passes on whether another '##'
        // follows. In a ## x ## b with x empty, a keeps PASTE_LEFT and is pasted with b.
        out.back().flags = (uint16_t)((out.back().flags & ~PASTE_LEFT) |
                                      (src->flags & PASTE_LEFT));
      }
    } else if (wants_padding(engine) && i > 0 &&
               out.size() != vaopt_start) {
      // Carries the spacing that the parameter had in the definition. At the start of a __VA_OPT__
      // content it is left out.
      emit(make_padding(src), src->location, src->location, i);
    }

    size_t before = out.size();
    for (unsigned k = 0; k < count; k++) {
      // Leading padding of an expanded argument is skipped at the start of a __VA_OPT__ content,
      // so out.size() still equals vaopt_start if nothing but padding came. The content is then
      // treated as empty.
      if (out.size() == vaopt_start && vaopt_start == before &&
          from[k].kind == CPP_PADDING && from == arg->expanded)
        continue;
      // A string made by '#' is placed at the parameter in the
      // definition; other argument tokens where the caller had them.
      location_t x = from_locs                  ? from_locs[k]
                     : from == arg->stringified ? src->location
                                                : from[k].location;
      emit(from[k], x, src->location, i);
    }
    if (count) {
      // The '##' after a parameter applies to the last token of its argument alone: with x being
      // "a b", x ## c gives a and bc. A string from '#' instead takes the spacing of the
      // parameter.
      if ((src->flags & PASTE_LEFT) && out.size() > before)
        out.back().flags |= PASTE_LEFT;
      else if (src->flags & STRINGIFY_ARG)
        out.back().flags = (uint16_t)((out.back().flags & ~PREV_WHITE) |
                                      (src->flags & PREV_WHITE));
    } else if (!(src->flags & STRINGIFY_ARG)) {
      warn_empty_argument(engine, node, m, src->val.macro_arg.arg_no);
      // Needed when the next operand looks back at the output. In ", x ## __VA_ARGS__" with x
      // empty and the variable argument omitted, the last token put out is the comma, which would
      // otherwise be taken for the left operand and removed.
      placemarker = (src->flags & PASTE_LEFT) != 0;
    }
    // Keeps the argument's last token from running into the next one in textual output, unless
    // they are to be pasted.
    if (wants_padding(engine) && !(src->flags & PASTE_LEFT) &&
        !engine->state.in_directive)
      emit(engine->avoid_paste, 0, 0, i);
  }

  linemap_num_macro_tokens += out.size();
  // The vector ends with this function while the pushed context still reads the tokens, so they
  // move to expansion storage.
  preprocessing_token *buffer = static_cast<preprocessing_token *>(
      macro_expansion_alloc(engine,
                            (out.size() + 1) * sizeof(preprocessing_token)));
  if (!out.empty())
    memcpy(buffer, out.data(), out.size() * sizeof(preprocessing_token));
  location_t *locs = note_replacement_locations(
      engine, node, expansion, out, where, limit, occurrences);
  // Pushed even when nothing was put out, because popping this context is what enables the macro
  // again.
  push_extended_token_context(engine, node, buffer, locs,
                              (unsigned)out.size());
}

// 0: not expanded; 1: expanded; 2: expanded, deferred pragmas pushed.
static int enter_macro_context(cpp_engine *engine, identifier_node *node,
                               const preprocessing_token *name,
                               location_t location) {
  engine->mi_valid = false;
  engine->state.angled_headers = 0;
  // Tested before about_to_expand_macro_p is set, so that this early return leaves no flag behind.
  if (expansion_too_large(engine, node))
    return 0;
  engine->about_to_expand_macro_p = true;
  if (node->type != NT_USER_MACRO) {
    // Inside a tracked function-like invocation the built-in is placed
    // where it was met, so __LINE__ follows the argument it came from.
    identifier_node *top = engine->top_most_macro_node;
    bool top_funlike = top && top->type == NT_USER_MACRO &&
                       top->value.macro && top->value.macro->fun_like;
    location_t expansion = top_funlike && tracking_expansions(engine)
                               ? location
                               : engine->invocation_location;
    int r = expand_builtin_macro(engine, node, location, expansion);
    engine->about_to_expand_macro_p = false;
    return r;
  }
  macro_record *m = macro_record_of(engine, node, location);
  if (!m) {
    engine->about_to_expand_macro_p = false;
    return 0;
  }
  macro_argument *args = nullptr;
  std::vector<preprocessing_token> pragmas;
  if (m->fun_like) {
    args = funlike_invocation(engine, node, m, &pragmas, location);
    // Null means that no '(' followed or that an error was reported. Either way the name is passed
    // on as an ordinary token.
    if (!args) {
      // At the name, as the token after it may be the end of the file,
      // which has no place of its own.
      annotated_location at(engine->line_table, location);
      if (CPP_WTRADITIONAL(engine) && !m->syshdr)
        cpp_report_warning_at(engine, CPP_W_TRADITIONAL, &at,
                              "function-like macro \"%s\" must be used with "
                              "arguments in traditional C",
                              node->spelling);
      engine->about_to_expand_macro_p = false;
      return 0;
    }
    if (m->paramc > 0)
      replace_args(engine, node, m, args, location);
  }
  // Set only after the arguments were expanded, so in f(f(1)) the inner call is still expanded.
  // From here on the macro's name in its own replacement is left alone until the context is
  // popped.
  node->flags |= NODE_DISABLED;
  if (!(node->flags & NODE_USED))
    _cpp_notify_macro_use(engine, node, location);
  if (engine->cb.used_hook)
    engine->cb.used_hook(engine, location, node);
  m->used = 1;
  // Covers object-like macros and function-like ones without parameters. With nothing to
  // substitute, the tokens of the definition are pushed without copying, which is why readers copy
  // a token before changing its flags.
  if (m->paramc == 0) {
    unsigned count = macro_real_token_count(m);
    linemap_num_macro_tokens += count;
    location_t *locs = nullptr;
    if (tracking_expansions(engine) && count) {
      if (const macro_line_map *map = linemap_add_macro_map(
              engine->line_table, node, location, count)) {
        locs = location_array(engine, count);
        for (unsigned i = 0; i < count; i++)
          locs[i] = linemap_note_macro_token(map, i, m->expansion[i].location,
                                             m->expansion[i].location);
      }
    }
    push_extended_token_context(engine, node, m->expansion, locs, count);
  }
  engine->about_to_expand_macro_p = false;
  if (pragmas.empty())
    return 1;
  // Deferred pragmas met among the arguments come out before the
  // expansion, each still a PRAGMA ... PRAGMA_EOL group.
  if (!engine->state.in_directive)
    push_macro_token_context(engine, nullptr, padding_token(engine, name), 1);
  preprocessing_token *saved = static_cast<preprocessing_token *>(
      macro_expansion_alloc(engine, pragmas.size() * sizeof(preprocessing_token)));
  memcpy(saved, pragmas.data(), pragmas.size() * sizeof(preprocessing_token));
  push_macro_token_context(engine, nullptr, saved, (unsigned)pragmas.size());
  return 2;
}

const preprocessing_token *cpp_next_token_with_location(cpp_engine *engine,
                                                        location_t *loc) {
  // Made on first use; asked for every token.
  if (!engine->macros)
    cpp_macro_state(engine);
  // A nested expansion clears the flag when it is done. Restoring it on return keeps an outer
  // macro, still expanding its arguments, from looking finished; otherwise its tokens could be
  // released and invocation_location overwritten.
  bool saved_about = engine->about_to_expand_macro_p;
  const preprocessing_token *result;
  location_t virt_loc = 0;  // of RESULT; 0: its own location
  for (;;) {
    token_context *c = engine->context;
    virt_loc = 0;
    if (!c->prev) {
      // At this point no context is left, so tokens of earlier expansions can go before the next
      // one is lexed.
      release_expansion_tokens(engine);
      result = _cpp_lex_token(engine);
    } else if (c->tokens_kind == 1 ? c->u.direct.first != c->u.direct.last
                                   : c->u.indirect.first !=
                                         c->u.indirect.last) {
      // A context holds either an array of tokens or an array of pointers to tokens. Virtual
      // locations exist for the first form alone and advance with it.
      if (c->tokens_kind == 1) {
        result = c->u.direct.first++;
        if (c->virt_locs)
          virt_loc = *c->virt_locs++;
      } else {
        result = *c->u.indirect.first++;
      }
      // The pasted token has been pushed as a new context and comes with a later read. Outside
      // directives a padding with the left operand's spacing is returned ahead of it.
      if (result->flags & PASTE_LEFT) {
        paste_all_tokens(engine, result, virt_loc ? virt_loc : result->location);
        if (engine->state.in_directive)
          continue;
        result = padding_token(engine, result);
        virt_loc = 0;
        break;
      }
    } else {
      if (context_macro(c))
        linemap_num_expanded_macros++;
      _cpp_pop_context(engine);
      // Outside directives the end of a context yields avoid_paste, so that a '-' ending an
      // expansion is not printed against a following '-'. Directives do not need this separator.
      if (engine->state.in_directive || engine->state.in_deferred_pragma)
        continue;
      result = &engine->avoid_paste;
      break;
    }

    if (engine->state.in_directive && result->kind == CPP_COMMENT)
      continue;
    if (result->kind != CPP_NAME)
      break;
    identifier_node *node = result->val.ident.node;
    if (node->type == NT_VOID || node->type == NT_MACRO_ARG ||
        (result->flags & NO_EXPAND))
      break;
    // A macro whose record is not there yet is asked for through cpp_get_deferred_macro; if that
    // yields nothing, the name is an ordinary token.
    if (node->type == NT_USER_MACRO && !(node->flags & NODE_USED) &&
        !node->value.macro &&
        !cpp_get_deferred_macro(engine, node, result->location))
      break;
    location_t name_loc = virt_loc ? virt_loc : result->location;
    // The mark is permanent: a name met inside its own expansion is never expanded later, even
    // once the macro is enabled again. With a defined as a + 1, the inner a stays. The test
    // precedes prevent_expansion so that names collected as arguments are marked too.
    if (node->flags & NODE_DISABLED) {
      preprocessing_token copy = *result;
      copy.flags |= NO_EXPAND;
      result = macro_temp_token(engine, &copy);
      break;
    }
    if (engine->state.prevent_expansion)
      break;
    // Recorded for the outermost macro alone; nested ones keep its name and place, which
    // diagnostics and untracked tokens use.
    if (!in_macro_expansion(engine)) {
      engine->invocation_location = result->location;
      engine->top_most_macro_node = node;
    }
    if (node->flags & NODE_CONDITIONAL) {
      if (!engine->cb.macro_to_expand_hook)
        break;
      // The spacing after the name is noted before the hook runs. If the hook chooses no macro and
      // the next token no longer shows that white space, a padding is pushed to restore it.
      const preprocessing_token *peeked = lex_peek_token(engine, 0);
      bool had_space = peeked->kind == CPP_PADDING ||
                       (peeked->flags & PREV_WHITE);
      identifier_node *chosen = engine->cb.macro_to_expand_hook(engine,
                                                                result);
      if (!chosen) {
        const preprocessing_token *now = lex_peek_token(engine, 0);
        if (had_space && now->kind != CPP_PADDING &&
            !(now->flags & PREV_WHITE))
          push_macro_token_context(engine, nullptr,
                                   padding_token(engine, now), 1);
        break;
      }
      node = chosen;
    }
    int r = enter_macro_context(engine, node, result, name_loc);
    if (r == 0)
      break;
    if (r == 2 || engine->state.in_directive)
      continue;
    result = padding_token(engine, result);
    virt_loc = 0;
    break;
  }
  if (loc) {
    *loc = virt_loc ? virt_loc : result->location;
    // Without tracking, every token of an expansion is placed at the
    // invocation.
    if (!tracking_expansions(engine) && engine->context->prev &&
        result != &engine->avoid_paste)
      *loc = engine->invocation_location;
  }
  engine->about_to_expand_macro_p = saved_about;
  return result;
}

const preprocessing_token *cpp_next_token(cpp_engine *engine) {
  return cpp_next_token_with_location(engine, nullptr);
}

// Only the topmost context is looked at, so tokens with a null macro, such as a pasted result,
// give false even inside a system macro's expansion.
bool in_system_macro_expansion(cpp_engine *engine) {
  identifier_node *node = context_macro(engine->context);
  if (!node)
    return false;
  if (node->type == NT_BUILTIN_MACRO)
    return true;
  return node->type == NT_USER_MACRO && node->value.macro &&
         node->value.macro->syshdr;
}

// Reads and throws away tokens, or logical lines in traditional mode, until the end of input. Both
// counters are stepped up and down rather than set, so an outer user of them finds its values
// unchanged.
void cpp_scan_no_output(cpp_engine *engine) {
  engine->buffer->return_at_eof = true;
  engine->state.discarding_output++;
  engine->state.prevent_expansion++;
  if (CPP_OPTION(engine, traditional)) {
    while (cpp_read_logical_line_traditional(engine)) {
    }
  } else {
    while (cpp_next_token(engine)->kind != CPP_EOF) {
    }
  }
  engine->state.discarding_output--;
  engine->state.prevent_expansion--;
}
