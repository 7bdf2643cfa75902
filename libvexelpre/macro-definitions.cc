// Macro definitions: reading a #define line into a macro record, the
// parameter bookkeeping, __VA_OPT__ checks, redefinition checks, lazily
// and deferred supplied definitions, the unused-macro warning and the
// rendering of a definition back to text.
#include "libvexelpre/macro-internal.h"
#include "libvexelpre/traditional.h"

#include "support/must-alloc.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

// Turns a #define line into a record attached to the identifier's node, and later checks, compares
// and prints that record. create_macro_definition drives the reading: parameters are marked on
// their nodes, the body is read against those marks, the marks are undone, and install_macro
// checks and replaces the old definition. The storage hangs off one macro_state per engine, built
// here on first request. Its permanent blocks live until cpp_free_macro_state, while its expansion
// blocks go at each macro_expansion_release. macro_record_of supplies deferred and lazy
// definitions when they are first needed.
macro_state *cpp_macro_state(cpp_engine *engine) {
  if (!engine->macros) {
    engine->macros = new macro_state;
    engine->endarg.kind = CPP_EOF;
    engine->endarg.flags = 0;
    engine->endarg.val.source = &engine->endarg;
  }
  return engine->macros;
}

// Frees the records along with the state, so a node that still points at one must not be followed
// afterwards. The pointer is cleared, so a second call does nothing and a later cpp_macro_state
// starts afresh.
void cpp_free_macro_state(cpp_engine *engine) {
  macro_state *s = engine->macros;
  if (!s)
    return;
  for (void *p : s->permanent)
    free(p);
  for (void *p : s->expansion)
    free(p);
  for (void *p : s->chunks)
    free(p);
  delete s;
  engine->macros = nullptr;
}

// The block comes back zeroed, which new_macro_record relies on for the fields it does not set. A
// size of 0 still allocates one byte, so an empty macro body also gets a block of its own.
void *macro_permanent_alloc(cpp_engine *engine, size_t n) {
  void *p = must_calloc(1, n ? n : 1);
  cpp_macro_state(engine)->permanent.push_back(p);
  return p;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MACRO_BLOCKS_EACH_ALONE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(MACRO_BLOCKS_EACH_ALONE)
#define MACRO_BLOCKS_EACH_ALONE 1
#endif

void *macro_expansion_alloc(cpp_engine *engine, size_t n) {
  macro_state *s = cpp_macro_state(engine);
  // Counts the bytes asked for, before rounding, and goes back to 0 on release.
  s->expansion_bytes += n;
#ifndef MACRO_BLOCKS_EACH_ALONE
  // Chunks serve the small blocks; under the address sanitizer every block
  // stays a heap block of its own, so overruns are still caught.
  constexpr size_t chunk_size = 64 * 1024;
  constexpr size_t align = alignof(std::max_align_t);
  // Rounds up to a multiple of the strictest alignment, so the next block cut from the chunk is
  // aligned too. With an alignment of 16, a request for 20 bytes takes 32 and a request for 0
  // takes 16.
  size_t rounded = ((n ? n : 1) + align - 1) & ~(align - 1);
  // Blocks up to 8192 bytes come from chunks; larger ones go to the heap. This bounds what is lost
  // when a block does not fit, because the rest of the current chunk is then abandoned.
  if (rounded <= chunk_size / 8) {
    if ((size_t)(s->chunk_end - s->chunk_next) < rounded) {
      // chunks_used counts the chunks handed out since the last release. Chunks kept from earlier
      // rounds are used again before a new one is allocated.
      if (s->chunks_used == s->chunks.size())
        s->chunks.push_back(must_malloc(chunk_size));
      s->chunk_next = static_cast<unsigned char *>(s->chunks[s->chunks_used++]);
      s->chunk_end = s->chunk_next + chunk_size;
    }
    void *p = s->chunk_next;
    s->chunk_next += rounded;
    return p;
  }
#endif
  void *p = must_malloc(n ? n : 1);
  s->expansion.push_back(p);
  return p;
}

// Ends the life of every block from macro_expansion_alloc at once, so no pointer to one may be
// kept across this call. Large blocks are freed, but chunks stay allocated and are merely rewound.
// The null chunk pointers leave no room, which makes the next small request fetch the first chunk
// again.
void macro_expansion_release(macro_state *s) {
  for (void *p : s->expansion)
    free(p);
  s->expansion.clear();
  s->chunks_used = 0;
  s->chunk_next = s->chunk_end = nullptr;
  s->expansion_bytes = 0;
}

// Surplus '##' tokens are stored behind the real body, so the first CPP_PASTE marks its end. An
// ordinary '##' never appears as a token here, being only a PASTE_LEFT flag on its left operand.
// For "a ## ## b" the stored tokens are a, b, ##: count is 3 and the result is 2.
unsigned macro_real_token_count(const macro_record *m) {
  if (!m->extra_tokens)
    return m->count;
  unsigned i = 0;
  while (i < m->count && m->expansion[i].kind != CPP_PASTE)
    i++;
  return i;
}

macro_record *new_macro_record(cpp_engine *engine, int kind) {
  macro_record *m = static_cast<macro_record *>(
      macro_permanent_alloc(engine, sizeof(macro_record)));
  m->line = engine->directive_line;
  m->kind = (unsigned)kind;
  // With the warning off, a record starts out as used, which keeps warn_if_unused_macro silent
  // about it.
  m->used = !CPP_OPTION(engine, warn_unused_macros);
  m->syshdr = engine->buffer && engine->buffer->sysp != 0;
  return m;
}

// Marks the identifier itself as a parameter, so the body reader recognises it by node type
// without searching a list. The former value and type are saved first, since the name may already
// be a macro. On a duplicate nothing is saved, and the caller must not count that name when
// restoring.
bool save_macro_parameter(cpp_engine *engine, unsigned index,
                          identifier_node *node, identifier_node *spelling) {
  (void)spelling;
  if (node->type == NT_MACRO_ARG) {
    cpp_report(engine, CPP_DL_ERROR, "duplicate macro parameter \"%s\"",
               node->spelling);
    return false;
  }
  macro_state *s = cpp_macro_state(engine);
  if (s->parameters.size() < index + 1)
    s->parameters.resize(index + 1);
  s->parameters[index] = {node, node->value, node->type};
  // Parameter numbers start at 1, so the parameter at index 0 gets arg_index 1.
  node->value.arg_index = (unsigned short)(index + 1);
  node->type = NT_MACRO_ARG;
  return true;
}

// COUNT must be the number of successful saves. A name left marked would still be taken for a
// parameter in later lines.
void restore_macro_parameters(cpp_engine *engine, unsigned count) {
  macro_state *s = cpp_macro_state(engine);
  while (count--) {
    macro_state::saved_parameter &p = s->parameters[count];
    p.node->value = p.value;
    p.node->type = p.type;
  }
}

// Steps through __VA_OPT__ with a small state: 0 is outside, 1 has seen the name, 2 has seen its
// '(', and 3 or more is inside, one higher for each nested '('. For "__VA_OPT__(a)" the results
// are BEGIN, DROP for '(', the cached choice for a, and END for ')'. Tokens must be passed in
// order, each once.
int vaopt_tracker::update(const preprocessing_token *token) {
  if (!variadic)
    return INCLUDE;
  if (token->kind == CPP_NAME &&
      token->val.ident.node == engine->spec_nodes.n__VA_OPT__) {
    if (state > 0) {
      cpp_report_at(engine, CPP_DL_ERROR, token->location,
                    "__VA_OPT__ may not appear in a __VA_OPT__");
      return ERROR;
    }
    state = 1;
    location = token->location;
    stringify = (token->flags & STRINGIFY_ARG) != 0;
    return BEGIN;
  }
  if (state == 1) {
    if (token->kind != CPP_OPEN_PAREN) {
      cpp_report_at(engine, CPP_DL_ERROR, location,
                    "__VA_OPT__ must be followed by an open parenthesis");
      return ERROR;
    }
    state = 2;
    // Decided once per tracker and then kept. With an argument, the contents are included only if
    // its expansion holds something besides padding. Without one, as when a definition is being
    // read, they are included so that the whole body gets checked.
    if (!cached) {
      if (arg) {
        expand_argument(engine, arg);
        cached = DROP;
        for (unsigned i = 0; i < arg->expanded_count; i++)
          if (arg->expanded[i].kind != CPP_PADDING) {
            cached = INCLUDE;
            break;
          }
      } else {
        cached = INCLUDE;
      }
    }
    return DROP;
  }
  if (state >= 2) {
    if (state == 2 && token->kind == CPP_PASTE) {
      cpp_report_at(engine, CPP_DL_ERROR, token->location,
                    "'##' cannot appear at either end of __VA_OPT__");
      return ERROR;
    }
    // The first token inside lifts the state to 3 before its kind is examined. In an empty
    // "__VA_OPT__()" the ')' therefore goes from 2 to 3 and back to 2, which is the closing
    // condition.
    if (state == 2)
      state++;
    // Remembers whether the token before this one was '##', since only the closing parenthesis
    // shows that it stood at the end. In "(a ##)" the error is then reported at the saved position
    // of the '##'.
    bool was_paste = last_was_paste;
    last_was_paste = false;
    if (token->kind == CPP_PASTE) {
      last_was_paste = true;
      paste_location = token->location;
    } else if (token->kind == CPP_OPEN_PAREN) {
      state++;
    } else if (token->kind == CPP_CLOSE_PAREN) {
      state--;
      if (state == 2) {
        state = 0;
        if (was_paste) {
          cpp_report_at(engine, CPP_DL_ERROR, paste_location,
                        "'##' cannot appear at either end of __VA_OPT__");
          return ERROR;
        }
        return END;
      }
    }
    return cached;
  }
  return INCLUDE;
}

// To be called after the last token. A state other than 0 means the name was never followed by '('
// or its parenthesis was never closed.
bool vaopt_tracker::completed() {
  if (variadic && state != 0)
    cpp_report_at(engine, CPP_DL_ERROR, location, "unterminated __VA_OPT__");
  return state == 0;
}

// One token of the definition line; a long line goes on in the next token
// run instead of running past the end of the current one.
static const preprocessing_token *lex_definition_token(cpp_engine *engine) {
  if (engine->cur_token == engine->cur_run->limit) {
    engine->cur_run = next_token_run(engine->cur_run);
    engine->cur_token = engine->cur_run->base;
  }
  return lex_direct_token(engine);
}

// The parameter list after '('; the parameters are saved in PARAMS.
static bool read_parameters(cpp_engine *engine, macro_record *m,
                            std::vector<identifier_node *> &params) {
  // prev_ident means a parameter name was just read, so only ',', ')' or "..." may follow;
  // variadic means "..." was read, so only ')' may. A case that accepts its token continues or
  // returns, and one that rejects it breaks to the error code below.
  bool prev_ident = false;
  bool variadic = false;
  for (;;) {
    const preprocessing_token *token = lex_definition_token(engine);
    const char *msg = nullptr;
    switch (token->kind) {
    case CPP_COMMENT:
      if (!CPP_OPTION(engine, discard_comments_in_macro_exp))
        continue;
      break;
    case CPP_NAME:
      if (prev_ident || variadic)
        break;
      prev_ident = true;
      if (!save_macro_parameter(engine, (unsigned)params.size(),
                                token->val.ident.node,
                                token->val.ident.spelling))
        return false;
      params.push_back(token->val.ident.node);
      continue;
    case CPP_CLOSE_PAREN:
      // "()" is accepted because no parameter has been read yet, whereas "(a,)" is refused: the
      // comma cleared prev_ident and the list is no longer empty.
      if (prev_ident || params.empty() || variadic) {
        m->variadic = variadic;
        return true;
      }
      break;
    case CPP_COMMA:
      if (!prev_ident || variadic)
        break;
      prev_ident = false;
      continue;
    case CPP_ELLIPSIS:
      if (variadic)
        break;
      // A bare "..." becomes a parameter named __VA_ARGS__, and that name is allowed in the body
      // until create_macro_definition clears va_args_ok. In "args..." the name was already saved,
      // so it serves as the variadic parameter and nothing is added.
      if (!prev_ident) {
        identifier_node *va = engine->spec_nodes.n__VA_ARGS__;
        if (!save_macro_parameter(engine, (unsigned)params.size(), va, va))
          return false;
        params.push_back(va);
        engine->state.va_args_ok = 1;
        if (!CPP_OPTION(engine, c99) && CPP_PEDANTIC(engine) &&
            CPP_OPTION(engine, cpp_warn_variadic_macros))
          cpp_report_pedwarning(
              engine, CPP_W_VARIADIC_MACROS,
              CPP_OPTION(engine, cplusplus)
                  ? "anonymous variadic macros were introduced in C++11"
                  : "anonymous variadic macros were introduced in C99");
        else if (CPP_OPTION(engine, cpp_warn_c90_c99_compat) > 0 &&
                 !CPP_OPTION(engine, cplusplus))
          cpp_report_warning(engine, CPP_W_C90_C99_COMPAT,
                             "anonymous variadic macros were introduced in "
                             "C99");
      } else if (CPP_PEDANTIC(engine) &&
                 CPP_OPTION(engine, cpp_warn_variadic_macros)) {
        cpp_report_pedwarning(
              engine, CPP_W_VARIADIC_MACROS,
            CPP_OPTION(engine, cplusplus)
                ? "ISO C++ does not permit named variadic macros"
                : "ISO C does not permit named variadic macros");
      }
      variadic = true;
      continue;
    default:
      break;
    }
    // Every other case is an error.
    if (variadic)
      msg = "expected ')' after \"...\"";
    else if (token->kind == CPP_EOF)
      msg = prev_ident ? "expected ')' before end of line"
                       : "expected parameter name before end of line";
    if (msg) {
      cpp_report(engine, CPP_DL_ERROR, msg);
    } else {
      const char *spelling =
          reinterpret_cast<const char *>(token_text(engine, token));
      cpp_report(engine, CPP_DL_ERROR,
                 prev_ident ? "expected ',' or ')', found \"%s\""
                            : "expected parameter name, found \"%s\"",
                 spelling);
    }
    return false;
  }
}

static bool is_identifier_char(cpp_engine *engine, unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' ||
         (c == '$' && CPP_OPTION(engine, dollars_in_ident));
}

// Traditional C replaced parameters inside string and character literals.
static void check_trad_stringification(
    cpp_engine *engine, const preprocessing_token *token,
    const std::vector<identifier_node *> &params) {
  const unsigned char *p = token->val.str.text;
  const unsigned char *limit = p + token->val.str.length;
  while (p < limit) {
    if (!is_identifier_char(engine, *p) || (*p >= '0' && *p <= '9')) {
      p++;
      continue;
    }
    // Takes the whole run of identifier characters and compares it by length and bytes, so a
    // parameter n does not match inside "name". The first match ends the search, giving at most
    // one warning per literal.
    const unsigned char *start = p;
    while (p < limit && is_identifier_char(engine, *p))
      p++;
    size_t len = (size_t)(p - start);
    for (identifier_node *param : params)
      if (param->length == len && !memcmp(param->spelling, start, len)) {
        cpp_report_warning(engine, CPP_W_TRADITIONAL,
                           "macro argument \"%s\" would be stringified in "
                           "traditional C",
                           param->spelling);
        return;
      }
  }
}

// Parameters are compared as nodes, so their names matter: "f(a) a" and "f(b) b" differ although
// they expand alike. Kind 2 keeps its body as text rather than tokens and must be dealt with
// before the token loop.
static bool different_definitions(const macro_record *a,
                                  const macro_record *b) {
  if (a->paramc != b->paramc || a->fun_like != b->fun_like ||
      a->variadic != b->variadic)
    return true;
  for (unsigned i = 0; i < a->paramc; i++)
    if (a->parm.parameters[i] != b->parm.parameters[i])
      return true;
  if (a->kind == 2 || b->kind == 2)
    return a->kind != b->kind || traditional_texts_differ(a, b);
  if (a->count != b->count)
    return true;
  for (unsigned i = 0; i < a->count; i++)
    if (!tokens_equivalent(&a->expansion[i], &b->expansion[i]))
      return true;
  return false;
}

// Says whether replacing the definition deserves a report, and under which warning. A node with
// NODE_WARN is reported even if the new definition is identical, and a conditional one is not
// reported. For other user macros the bodies are compared, which may first fetch a deferred or
// lazy one.
static bool warn_of_redefinition(cpp_engine *engine, identifier_node *node,
                                 const macro_record *m, int *reason) {
  *reason = CPP_W_NONE;
  if (node->flags & NODE_WARN)
    return true;
  if (node->type == NT_BUILTIN_MACRO) {
    if (!CPP_OPTION(engine, warn_builtin_macro_redefined))
      return false;
    *reason = CPP_W_BUILTIN_MACRO_REDEFINED;
    return true;
  }
  if (node->flags & NODE_CONDITIONAL)
    return false;
  macro_record *old = macro_record_of(engine, node, m->line);
  return old && different_definitions(old, m);
}

static bool read_replacement(cpp_engine *engine, macro_record *m,
                             const std::vector<identifier_node *> &params,
                             std::vector<preprocessing_token> &out,
                             const preprocessing_token *first,
                             unsigned *extra) {
  // The tracker has no argument here; it only checks the syntax of __VA_OPT__.
  vaopt_tracker tracker(engine, m->variadic, nullptr);
  bool following_paste = false;
  location_t paste_location = 0;
  const preprocessing_token *token = first;
  for (;; token = nullptr) {
    // Works on a copy, because the flags, kind and location are changed below. FIRST is a token
    // the caller has already taken from the lexer, and is used before any new one is read.
    preprocessing_token t = token ? *token : *lex_definition_token(engine);
    if (t.kind == CPP_EOF)
      break;
    if (t.kind == CPP_NAME && t.val.ident.node->type == NT_MACRO_ARG) {
      identifier_node *spelling = t.val.ident.spelling;
      // The number is copied into the token now, since the mark on the node is removed once the
      // line has been read.
      unsigned number = t.val.ident.node->value.arg_index;
      t.kind = CPP_MACRO_ARG;
      t.val.macro_arg.arg_no = number;
      t.val.macro_arg.spelling = spelling;
    } else if (CPP_WTRADITIONAL(engine) && !params.empty() &&
               (t.kind == CPP_STRING || t.kind == CPP_CHAR)) {
      check_trad_stringification(engine, &t, params);
    }

    if (m->fun_like && !out.empty() && out.back().kind == CPP_HASH &&
        !(out.back().flags & 0x8000)) {
      preprocessing_token &hash = out.back();
      bool is_vaopt = t.kind == CPP_NAME && m->variadic &&
                      t.val.ident.node == engine->spec_nodes.n__VA_OPT__;
      // The '#' is folded into its operand: the operand gets STRINGIFY_ARG and the '#' token is
      // removed. The operand's own leading space moves to SP_PREV_WHITE, freeing PREV_WHITE to
      // tell whether there was space before the '#'. That keeps "# x" and "#x" distinguishable.
      if (t.kind == CPP_MACRO_ARG || is_vaopt) {
        if (t.flags & PREV_WHITE)
          t.flags |= SP_PREV_WHITE;
        if (hash.flags & DIGRAPH)
          t.flags |= SP_DIGRAPH;
        t.flags &= ~PREV_WHITE;
        t.flags |= STRINGIFY_ARG | (hash.flags & PREV_WHITE);
        t.location = hash.location;
        out.pop_back();
      } else if (CPP_OPTION(engine, lang) != CLK_ASM) {
        cpp_report(engine, CPP_DL_ERROR,
                   "'#' is not followed by a macro parameter");
        return false;
      }
    }

    // Comes after the '#' has been folded in, because the tracker reads STRINGIFY_ARG from the
    // __VA_OPT__ token itself.
    int r = tracker.update(&t);
    if (r == vaopt_tracker::ERROR)
      return false;

    if (t.kind == CPP_PASTE) {
      if (out.empty()) {
        cpp_report_at(engine, CPP_DL_ERROR, t.location,
                      "'##' cannot appear at either end of a macro "
                      "expansion");
        return false;
      }
      if (following_paste) {
        // A second '##' in a row is kept and moved behind the others.
        t.flags |= 0x8000;
        (*extra)++;
        out.push_back(t);
      } else {
        // A single '##' is not stored. Its left neighbour takes PASTE_LEFT, along with how the
        // '##' was spelled and whether space came before it.
        preprocessing_token &left = out.back();
        left.flags |= PASTE_LEFT;
        if (t.flags & DIGRAPH)
          left.flags |= SP_DIGRAPH;
        if (t.flags & PREV_WHITE)
          left.flags |= SP_PREV_WHITE;
      }
      following_paste = true;
      paste_location = t.location;
      continue;
    }
    following_paste = false;
    // A '#' in a function-like macro waits for its operand.
    out.push_back(t);
    if (t.kind != CPP_HASH || !m->fun_like)
      continue;
  }
  // Only the end of the line shows that a '##' has no right operand. The same holds for the
  // trailing '#' tested next.
  if (following_paste) {
    cpp_report_at(engine, CPP_DL_ERROR, paste_location,
                  "'##' cannot appear at either end of a macro expansion");
    return false;
  }
  if (m->fun_like && !out.empty() && out.back().kind == CPP_HASH &&
      !(out.back().flags & 0x8000) && CPP_OPTION(engine, lang) != CLK_ASM) {
    cpp_report(engine, CPP_DL_ERROR,
               "'#' is not followed by a macro parameter");
    return false;
  }
  return tracker.completed();
}

static bool install_macro(cpp_engine *engine, identifier_node *node,
                          macro_record *m);

// On failure the node keeps its former definition, because install_macro is reached only after the
// whole line has been accepted.
bool create_macro_definition(cpp_engine *engine, identifier_node *node) {
  if (CPP_OPTION(engine, traditional)) {
    macro_record *text_macro = create_traditional_definition(engine);
    return text_macro && install_macro(engine, node, text_macro);
  }
  // These are declared ahead of the first goto, since C++ does not allow a jump past an
  // initialised variable into its scope.
  macro_record *m = nullptr;
  std::vector<identifier_node *> params;
  std::vector<preprocessing_token> out;
  unsigned extra = 0;
  bool ok = false;
  preprocessing_token first = *lex_definition_token(engine);
  const preprocessing_token *first_body = &first;

  m = new_macro_record(engine, 0);
  // White space after the name makes the macro object-like, even if a parenthesis follows:
  // "#define f (x)" has the body "(x)", while "#define f(x)" has a parameter. In the second case
  // the '(' is used up, so the body starts with a fresh token.
  if (first.flags & PREV_WHITE) {
  } else if (first.kind == CPP_OPEN_PAREN) {
    m->fun_like = 1;
    if (!read_parameters(engine, m, params))
      goto done;
    first_body = nullptr;
  } else if (first.kind == CPP_EOF || first.kind == CPP_COMMENT) {
  } else {
    bool pedantic_only;
    if (CPP_OPTION(engine, c99)) {
      cpp_report_pedwarning(engine, CPP_W_PEDANTIC,
                            CPP_OPTION(engine, cplusplus)
                                ? "ISO C++11 requires whitespace after the "
                                  "macro name"
                                : "ISO C99 requires whitespace after the "
                                  "macro name");
    } else {
      pedantic_only = first.kind == 53 || first.kind == CPP_AT_NAME ||
                      first.kind == CPP_OBJC_STRING;
      if (first.kind == CPP_OTHER) {
        unsigned char c = first.val.str.text[0];
        // Ordinary punctuation gets the plain warning, and other characters only the pedantic one.
        // The test for zero is needed because strchr finds the string's terminator when asked for
        // a null character.
        pedantic_only = !strchr("!\"#%&'()*+,-./:;<=>?[\\]^{|}~", c) || !c;
      }
      if (pedantic_only)
        cpp_report_pedwarning(engine, CPP_W_PEDANTIC,
                              "missing whitespace after the macro name");
      else
        cpp_report(engine, CPP_DL_WARNING,
                   "missing whitespace after the macro name");
    }
  }
  m->paramc = (uint16_t)params.size();
  if (!read_replacement(engine, m, params, out, first_body, &extra))
    goto done;
  ok = true;

done:
  // Success and failure both pass through here. The nodes must be restored before install_macro
  // runs: in "#define f(f) f" the macro and its parameter share a node, and a later restore would
  // wipe out the new definition.
  engine->state.va_args_ok = 0;
  restore_macro_parameters(engine, (unsigned)params.size());
  if (!ok)
    return false;

  if (!out.empty())
    out[0].flags &= ~PREV_WHITE;
  // Moves the surplus '##' tokens behind the rest, keeping the order within each group, and clears
  // the temporary mark. macro_real_token_count depends on this layout and on extra_tokens being
  // set.
  if (extra) {
    std::vector<preprocessing_token> moved;
    std::vector<preprocessing_token> kept;
    for (preprocessing_token &t : out)
      ((t.flags & 0x8000) ? moved : kept).push_back(t);
    for (preprocessing_token &t : moved) {
      t.flags &= ~0x8000;
      kept.push_back(t);
    }
    out.swap(kept);
    m->extra_tokens = 1;
  }
  m->count = (unsigned)out.size();
  m->expansion = static_cast<preprocessing_token *>(macro_permanent_alloc(
      engine, out.size() * sizeof(preprocessing_token)));
  if (!out.empty())
    memcpy(m->expansion, out.data(), out.size() * sizeof(preprocessing_token));
  if (!params.empty()) {
    m->parm.parameters = static_cast<identifier_node **>(
        macro_permanent_alloc(engine, params.size() * sizeof(void *)));
    memcpy(m->parm.parameters, params.data(), params.size() * sizeof(void *));
  }
  return install_macro(engine, node, m);
}

// Replaces NODE's definition by M, with the redefinition checks.
static bool install_macro(cpp_engine *engine, identifier_node *node,
                          macro_record *m) {
  // The old record is still attached at this point, so the unused check and the comparison must
  // both come before the new one is stored.
  if (node->type == NT_USER_MACRO || node->type == NT_BUILTIN_MACRO) {
    if (CPP_OPTION(engine, warn_unused_macros))
      warn_if_unused_macro(engine, node, nullptr);
    int reason;
    if (warn_of_redefinition(engine, node, m, &reason)) {
      bool emitted = cpp_report_pedwarning_with_line(
          engine, reason, engine->directive_line, 0, "\"%s\" redefined",
          node->spelling);
      // Tested again because the comparison may have called the deferred hook, which can change
      // the node's type and record.
      if (emitted && node->type == NT_USER_MACRO && node->value.macro)
        cpp_report_with_line(engine, CPP_DL_NOTE, node->value.macro->line, 0,
                             "this is the location of the previous "
                             "definition");
    }
    // Use of the old definition must not count for the new one.
    node->flags &= ~(NODE_USED | NODE_DISABLED);
  }
  node->type = NT_USER_MACRO;
  node->value.macro = m;
  // Later redefinitions of these reserved names are then always reported. The three exceptions are
  // names that programs define themselves to ask for macros from the C headers.
  if (!strncmp(reinterpret_cast<const char *>(node->spelling), "__STDC_", 7) &&
      strcmp(reinterpret_cast<const char *>(node->spelling),
             "__STDC_FORMAT_MACROS") &&
      strcmp(reinterpret_cast<const char *>(node->spelling),
             "__STDC_LIMIT_MACROS") &&
      strcmp(reinterpret_cast<const char *>(node->spelling),
             "__STDC_CONSTANT_MACROS"))
    node->flags |= NODE_WARN;
  // Cleared last, since the redefinition check above still depends on it.
  node->flags &= ~NODE_CONDITIONAL;
  return true;
}

// Returns false only when a user macro turns out to have no definition after the deferred lookup,
// in which case the hook is not called. An undefined name is a valid use too and goes to the undef
// hook.
bool _cpp_notify_macro_use(cpp_engine *engine, identifier_node *node,
                           location_t loc) {
  node->flags |= NODE_USED;
  switch (node->type) {
  case NT_USER_MACRO:
    if (!macro_record_of(engine, node, loc))
      return false;
    if (engine->cb.used_define_hook)
      engine->cb.used_define_hook(engine, loc, node);
    break;
  case NT_BUILTIN_MACRO:
    if (engine->cb.used_define_hook)
      engine->cb.used_define_hook(engine, loc, node);
    break;
  case NT_VOID:
    if (engine->cb.used_undef_hook)
      engine->cb.used_undef_hook(engine, loc, node);
    break;
  default:
    LINEMAP_CHECK_FAILED("_cpp_notify_macro_use");
  }
  return true;
}

// Stores whatever the hook supplies. Without a hook or a result the node becomes NT_VOID, so the
// name counts as undefined and the hook is not asked again.
macro_record *cpp_get_deferred_macro(cpp_engine *engine,
                                     identifier_node *node, location_t loc) {
  macro_record *m = engine->cb.deferred_macro_hook
                        ? engine->cb.deferred_macro_hook(engine, loc, node)
                        : nullptr;
  node->value.macro = m;
  if (!m)
    node->type = NT_VOID;
  return m;
}

// A user macro with a null record is deferred; a nonzero lazy field means the record exists but
// still has to be filled in. Null means there is no user definition, so callers must test for it.
macro_record *macro_record_of(cpp_engine *engine, identifier_node *node,
                              location_t loc) {
  if (node->type != NT_USER_MACRO)
    return nullptr;
  macro_record *m = node->value.macro;
  if (!m)
    return cpp_get_deferred_macro(engine, node, loc);
  if (m->lazy) {
    // The field holds the number plus one, leaving 0 to mean not lazy. It is cleared before the
    // hook runs, so a lookup made from inside the hook does not start it again.
    unsigned n = m->lazy - 1u;
    m->lazy = 0;
    if (engine->cb.lazy_macro_hook)
      engine->cb.lazy_macro_hook(engine, m, n);
  }
  return m;
}

void cpp_define_lazily(cpp_engine *, identifier_node *node, unsigned n) {
  if (node->type == NT_USER_MACRO && node->value.macro)
    node->value.macro->lazy = (uint8_t)(n + 1);
}

// Reads the record directly, so checking for use never loads a deferred or lazy definition. Macros
// whose line map has an includer are not reported. The result is 1 in every case.
int warn_if_unused_macro(cpp_engine *engine, identifier_node *node, void *) {
  if (node->type != NT_USER_MACRO || !node->value.macro)
    return 1;
  macro_record *m = node->value.macro;
  if (m->used || !engine->line_table)
    return 1;
  const ordinary_line_map *ord =
      linemap_find_ordinary_map(engine->line_table, m->line);
  if (ord && !linemap_has_includer(ord))
    cpp_report_warning_with_line(engine, CPP_W_UNUSED_MACROS, m->line, 0,
                                 "macro \"%s\" is not used", node->spelling);
  return 1;
}

// The text lives in one buffer per engine, and the next call that finds a definition overwrites
// it, so a caller that needs it longer must copy it. A name without a user definition gives null.
const unsigned char *cpp_macro_definition_text(cpp_engine *engine,
                                               identifier_node *node) {
  macro_record *m = macro_record_of(engine, node, 0);
  if (!m)
    return nullptr;
  std::vector<char> &text = cpp_macro_state(engine)->definition_text;
  // Ten bytes per byte of the name leave room for characters written out as universal character
  // names.
  size_t estimate = node->length * 10 + 2;
  if (m->fun_like) {
    estimate += 4;
    for (unsigned i = 0; i < m->paramc; i++)
      estimate += m->parm.parameters[i]->length + 1;
  }
  if (m->kind == 2)
    estimate += traditional_expansion_length(m);
  for (unsigned i = 0; m->kind != 2 && i < m->count; i++) {
    const preprocessing_token &t = m->expansion[i];
    estimate += t.kind == CPP_MACRO_ARG ? t.val.macro_arg.spelling->length
                                        : token_spelling_size(&t);
    estimate += 1 + 3 + 1 + 10;
  }
  text.assign(estimate + 16, '\0');
  unsigned char *base = reinterpret_cast<unsigned char *>(text.data());
  unsigned char *p = spell_identifier_ucns(base, node);
  if (m->fun_like) {
    *p++ = '(';
    for (unsigned i = 0; i < m->paramc; i++) {
      identifier_node *param = m->parm.parameters[i];
      // An anonymous variadic parameter is written as "..." alone, a named one as its name plus
      // "...". So f(x,...) and f(args...) both come out as they were defined.
      if (param != engine->spec_nodes.n__VA_ARGS__) {
        memcpy(p, param->spelling, param->length);
        p += param->length;
      }
      if (i + 1 < m->paramc)
        *p++ = ',';
      else if (m->variadic) {
        memcpy(p, "...", 3);
        p += 3;
      }
    }
    *p++ = ')';
  }
  *p++ = ' ';
  if (m->kind == 2) {
    *write_traditional_expansion(m, p) = '\0';
    return base;
  }
  // Leaves out the surplus '##' tokens at the end; the '##' operators that count are written from
  // PASTE_LEFT.
  unsigned real = macro_real_token_count(m);
  for (unsigned i = 0; i < real; i++) {
    const preprocessing_token &t = m->expansion[i];
    if (t.flags & PREV_WHITE)
      *p++ = ' ';
    if (t.flags & STRINGIFY_ARG)
      *p++ = '#';
    if (t.kind == CPP_MACRO_ARG) {
      memcpy(p, t.val.macro_arg.spelling->spelling,
             t.val.macro_arg.spelling->length);
      p += t.val.macro_arg.spelling->length;
    } else {
      p = spell_token(engine, &t, p, false);
    }
    if (t.flags & PASTE_LEFT) {
      memcpy(p, " ##", 3);
      p += 3;
    }
  }
  *p = '\0';
  return base;
}
