// The lexer's entry points: tokens handed back from lookahead or lexed
// fresh, directives and module control lines at the start of a line,
// peeking ahead without consuming, and the family that spells tokens back
// as text.
#include "libvexelpre/cpp-internal.h"

#include "support/must-alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The category tells which part of a token holds its text: SPELL_LITERAL reads val.str,
// SPELL_IDENT reads val.ident, and SPELL_OPERATOR takes the text from the table below, unless
// NAMED_OP sends it to val.ident as well.
enum { SPELL_OPERATOR = 0, SPELL_IDENT = 1, SPELL_LITERAL = 2, SPELL_NONE = 3 };
// TOKEN_KIND puts its category argument into the row as it stands, so the short names have to be
// in scope where the list is included.
enum { NONE = SPELL_NONE, IDENT = SPELL_IDENT, LITERAL = SPELL_LITERAL };

// Rows are found by the numeric value of a token's kind, so their order must be the order of the
// kinds.
struct token_kind_row {
  unsigned char category;
  unsigned char length;  // of NAME, so that writing an operator needs no strlen
  const char *name;
};

// The stored length is sizeof less one for the terminator: a spelling of "<<=" takes 4 bytes and
// gives 3.
const token_kind_row token_kind_table[] = {
#define TOKEN_OP(name, spelling) \
  {SPELL_OPERATOR, sizeof spelling - 1, spelling},
#define TOKEN_KIND(name, category) {category, sizeof #name - 1, #name},
#include "libvexelpre/token-kinds.def"
#undef TOKEN_OP
#undef TOKEN_KIND
};
// This catches a kind added or dropped on one side, but not two rows that have changed places.
static_assert(sizeof token_kind_table / sizeof token_kind_table[0] == 85,
              "one row per token kind");

// Indexed by the kind less first_digraph. The kinds for hash, paste, open square, close square,
// open brace and close brace must therefore stay consecutive, in this order, from CPP_HASH on.
const char *const digraph_spellings[] = {"%:", "%:%:", "<:", ":>", "<%", "%>"};
// Runs parallel to digraph_spellings; a change to one array needs the same change to the other.
const unsigned char digraph_lengths[] = {2, 4, 2, 2, 2, 2};
const int first_digraph = CPP_HASH;

inline int category_of(const preprocessing_token *token) {
  return token_kind_table[token->kind].category;
}

// "<:" and "[" share the kind CPP_OPEN_SQUARE; the DIGRAPH flag alone tells which of the two was
// written. The index is in range because the lexer sets the flag just on the six kinds that have a
// row in digraph_spellings.
const char *operator_spelling(const preprocessing_token *token) {
  if (token->flags & DIGRAPH)
    return digraph_spellings[token->kind - first_digraph];
  return token_kind_table[token->kind].name;
}

size_t operator_spelling_length(const preprocessing_token *token) {
  if (token->flags & DIGRAPH)
    return digraph_lengths[token->kind - first_digraph];
  return token_kind_table[token->kind].length;
}

}  // namespace

int token_spelling_category(int kind) { return token_kind_table[kind].category; }

// FLAGS is needed beside the kind because one kind can have several spellings: a digraph, a named
// operator, or the plain form in the table.
const char *token_kind_name(int kind, int flags) {
  if (flags & DIGRAPH)
    return digraph_spellings[kind - first_digraph];
  if (flags & NAMED_OP)
    return cpp_named_operator_name(kind);
  return token_kind_table[kind].name;
}

// The base context's backing up: COUNT tokens become lookahead again.
static void backup_tokens_direct(cpp_engine *engine, unsigned count) {
  engine->lookaheads += count;
  while (count--) {
    engine->cur_token--;
    // At a run's base the position moves to the limit of the run before, so that the next step
    // back stays inside a run. _cpp_lex_token undoes this when it finds cur_token at a limit. For
    // example, backing up one token from base + 1 ends at the previous run's limit, and the token
    // is then read from this run's base again.
    if (engine->cur_token == engine->cur_run->base &&
        engine->cur_run->prev) {
      engine->cur_run = engine->cur_run->prev;
      engine->cur_token = engine->cur_run->limit;
    }
  }
}

// In the base context tokens go back as lookahead, COUNT at a time. In a pushed context the read
// pointer is moved back instead, so the caller must just have taken the token from that same
// context.
void _cpp_backup_tokens(cpp_engine *engine, unsigned count) {
  if (!engine->context->prev) {
    backup_tokens_direct(engine, count);
    return;
  }
  // A pushed context can take back one token; a larger count might reach into a context that has
  // already been left.
  if (count != 1)
    LINEMAP_CHECK_FAILED("_cpp_backup_tokens");
  token_context *c = engine->context;
  if (c->tokens_kind == 1) {
    c->u.direct.first--;
    // The virtual locations run parallel to the direct tokens, so both pointers have to move
    // together.
    if (c->virt_locs)
      c->virt_locs--;
  } else
    c->u.indirect.first--;
}

// Module control lines: "module", "import", "export" (and "__import") at
// the start of a line, recognised before any macro expansion.
static void maybe_module_directive(cpp_engine *engine,
                                   preprocessing_token *result) {
  // Column 0 holds the names to match, column 1 the nodes put in their place once the line is
  // accepted. Row 0 is the word that may stand before another keyword, row 1 takes no header name,
  // and rows 2 and 3 do.
  identifier_node *(&mods)[4][2] = engine->spec_nodes.n_modules;
  identifier_node *node = result->val.ident.node;
  preprocessing_token *keyword = result;
  preprocessing_token *peek = result;
  unsigned backup = 0;
  unsigned header_count = 0;
  unsigned char saved_comments = engine->state.save_comments;

  // The state must be set before the tokens below are peeked, because it changes how they lex: the
  // line's end comes back as CPP_PRAGMA_EOL and comments are not kept as tokens.
  engine->state.in_deferred_pragma = 1;
  // While this is 1, a line that ends during the peeking does not make end_deferred_pragma lower
  // prevent_expansion, which has not been raised yet.
  engine->state.pragma_allow_expansion = 1;
  engine->directive_line = result->location;
  engine->state.save_comments = 0;

  // The leading word counts only if the next token is a name that carries NODE_MODULE too;
  // otherwise the line is ordinary text.
  if (node == mods[0][0]) {
    peek = lex_direct_token(engine);
    keyword = peek;
    backup++;
    if (keyword->kind != CPP_NAME)
      goto not_module;
    node = keyword->val.ident.node;
    if (!(node->flags & NODE_MODULE))
      goto not_module;
  }
  // A nonzero header_count marks a keyword that takes a header name. It depends on how many tokens
  // were peeked: a row 3 keyword gives 18 when it comes first and 19 after the leading word, and a
  // row 2 keyword gives 2 or 3 unless the input is already preprocessed.
  if (node == mods[3][0])
    header_count = backup + 2 + 16;
  else if (node == mods[2][0])
    header_count = backup + 2 + (CPP_OPTION(engine, preprocessed) ? 16 : 0);
  else if (node != mods[1][0])
    goto not_module;
  // This has to come before the next token is lexed, or "<name>" would come back as separate
  // tokens instead of one header name.
  if (header_count)
    engine->state.angled_headers = 1;

  peek = lex_direct_token(engine);
  backup++;
  // A "<" without a closing ">" on the line still lexes as CPP_LESS under angled_headers, so that
  // kind is accepted beside CPP_HEADER_NAME.
  if (peek->kind == CPP_NAME || peek->kind == CPP_COLON ||
      (header_count
           ? (peek->kind == CPP_LESS ||
              (peek->kind == CPP_STRING && peek->val.str.text[0] != 'R') ||
              peek->kind == CPP_HEADER_NAME)
           : peek->kind == CPP_SEMICOLON)) {
    engine->state.pragma_allow_expansion = !CPP_OPTION(engine, preprocessed);
    // This raise is paired with the decrement in end_deferred_pragma, which tests the same flag
    // when the line ends.
    if (!engine->state.pragma_allow_expansion)
      engine->state.prevent_expansion++;
    if (!header_count && engine->line_table &&
        engine->line_table->info_ordinary.used) {
      const ordinary_line_map *map =
          &engine->line_table->info_ordinary
               .maps[engine->line_table->info_ordinary.used - 1];
      if (linemap_has_includer(map))
        cpp_report_at(engine, CPP_DL_ERROR, keyword->location,
                      "module control-line cannot be in included file");
    }
    // The first one or two names are never expanded.  (Whether one of
    // them is an object-like macro is for the macro code to tell.)
    for (preprocessing_token *t = result;; t = keyword) {
      // One round when the keyword opens the line, two when the leading word stands before it.
      t->flags |= NO_EXPAND;
      if (t == keyword)
        break;
    }
    // The nodes are replaced inside the tokens themselves. RESULT is about to be returned and a
    // later keyword is among the tokens backed up below, so the reader meets the new nodes in both
    // places. Rows 2 and 3 share one replacement.
    keyword->val.ident.node = header_count ? mods[2][1] : mods[1][1];
    if (keyword != result)
      result->val.ident.node = mods[0][1];
    engine->state.directive_file_token = (unsigned char)header_count;
  } else {
  not_module:
    // The line is ordinary text after all: the lexing state is put back, and the tokens already
    // peeked are returned below as lookahead.
    engine->state.save_comments = saved_comments;
    engine->state.in_deferred_pragma = 0;
    engine->state.angled_headers = 0;
  }

  if (backup) {
    // An end-of-line marker must not be read a second time. With a name and the marker peeked,
    // cur_token goes back two slots but one lookahead remains: the name is read again, and the
    // next token lexed overwrites the marker. If the marker was the one token peeked, there is
    // nothing to give back.
    bool eol = peek->kind == CPP_PRAGMA_EOL;
    if (!eol || backup > 1) {
      backup_tokens_direct(engine, backup);
      if (eol)
        engine->lookaheads--;
    }
  }
}

// Hands out lookahead before lexing anything new, runs the directives it meets at the start of a
// line, and drops the tokens of skipped groups. The loop goes round until there is a token to
// return.
const preprocessing_token *_cpp_lex_token(cpp_engine *engine) {
  preprocessing_token *result;
  for (;;) {
    // cur_token can rest at a run's limit, either because the last slot was used or because tokens
    // were backed up. The step to the next run has to come before the slot is read or filled.
    if (engine->cur_token == engine->cur_run->limit) {
      engine->cur_run = next_token_run(engine->cur_run);
      engine->cur_token = engine->cur_run->base;
    }
    if (engine->cur_token < engine->cur_run->base ||
        engine->cur_token >= engine->cur_run->limit)
      LINEMAP_CHECK_FAILED("_cpp_lex_token");

    if (engine->lookaheads) {
      engine->lookaheads--;
      result = engine->cur_token++;
    } else {
      result = lex_direct_token(engine);
    }

    if (result->flags & BOL) {
      if (result->kind == CPP_HASH && engine->state.parsing_args != 1) {
        // Only what stood before the # on its own line indents it.
        bool indented = (result->flags & PREV_WHITE) &&
                        !(result->flags & ARGS_LINE_BREAK);
        // A false result leaves the # as an ordinary token. After a true one, CPP_PADDING in
        // directive_result means there is nothing to hand back and reading goes on; another kind
        // there is returned in place of the #.
        if (handle_directive_line(engine, indented)) {
          if (engine->directive_result.kind == CPP_PADDING)
            continue;
          result = &engine->directive_result;
        }
      } else if (engine->state.in_deferred_pragma) {
        result = &engine->directive_result;
      } else if (result->kind == CPP_NAME &&
                 (result->val.ident.node->flags & NODE_MODULE) &&
                 !engine->state.skipping && !engine->state.parsing_args) {
        maybe_module_directive(engine, result);
      }
      if (engine->cb.line_change_hook && !engine->state.skipping)
        engine->cb.line_change_hook(engine, result, engine->state.parsing_args);
    }

    // Tokens inside a directive return at once, before the skipping test, so that a directive in a
    // skipped group still gets its operands. They do not clear mi_valid here either.
    if (engine->state.in_directive || engine->state.in_deferred_pragma)
      break;
    engine->mi_valid = false;
    // The end of input must get through even while skipping, or the loop would have no way out.
    if (!engine->state.skipping || result->kind == CPP_EOF)
      break;
  }
  return result;
}

// Kind 1 holds an array of tokens, kinds 0 and 2 an array of token pointers; subtracting the ends
// gives a number of tokens for both.
static unsigned remaining_in_context(const token_context *context) {
  if (context->tokens_kind == 1)
    return (unsigned)(context->u.direct.last - context->u.direct.first);
  if (context->tokens_kind == 0 || context->tokens_kind == 2)
    return (unsigned)(context->u.indirect.last - context->u.indirect.first);
  LINEMAP_CHECK_FAILED("_cpp_remaining_tokens_num_in_context");
}

unsigned _cpp_remaining_tokens_num_in_context(const token_context *context) {
  return remaining_in_context(context);
}

// INDEX 0 is the next token. The pushed contexts are searched from the innermost outwards, and
// INDEX drops by what each one passed still holds: with 2 tokens left on top, index 3 becomes
// index 1 of the context below.
const preprocessing_token *lex_peek_token(cpp_engine *engine, int index) {
  for (token_context *context = engine->context; context->prev;
       context = context->prev) {
    int sz = (int)remaining_in_context(context);
    if (index < sz)
      return context->tokens_kind == 1 ? &context->u.direct.first[index]
                                       : context->u.indirect.first[index];
    index -= sz;
  }

  int count = index;
  // Without this, lex_direct_token would go back to the base of the first run at a new line and
  // overwrite the tokens peeked so far.
  engine->keep_tokens++;
  auto line_change = engine->cb.line_change_hook;
  // The hook is off while peeking because these tokens come through _cpp_lex_token again when they
  // are really read, and would be announced twice.
  engine->cb.line_change_hook = nullptr;
  const preprocessing_token *peek;
  do {
    peek = _cpp_lex_token(engine);
    if (peek->kind == CPP_EOF) {
      // An early exit skips the decrement in the loop condition, so it is made up here. COUNT less
      // INDEX is then the number of tokens lexed on each way out: a full peek at index 2 ends with
      // INDEX at -1 and gives 3, and an end of input met at once gives 1.
      index--;
      break;
    }
    if (peek->kind == CPP_PRAGMA) {
      if (peek == &engine->directive_result)
        *engine->cur_token++ = *peek;
      index--;
      break;
    }
  } while (index--);
  backup_tokens_direct(engine, (unsigned)(count - index));
  engine->keep_tokens--;
  engine->cb.line_change_hook = line_change;
  return peek;
}

token_context *next_token_context(cpp_engine *engine) {
  // Popped contexts stay linked above the current one and are reused.
  token_context *c = engine->context->next;
  if (!c) {
    // The new context is linked in above the current one but does not become current;
    // push_token_context does that once it has filled it.
    c = static_cast<token_context *>(must_calloc(1, sizeof(token_context)));
    c->prev = engine->context;
    engine->context->next = c;
  }
  return c;
}

// The tokens are read in place and not copied, so the array at FIRST must last as long as the
// context. A count of zero gives a context with nothing left in it.
void push_token_context(cpp_engine *engine, const preprocessing_token *first,
                        unsigned count, preprocessing_token *owned) {
  token_context *c = next_token_context(engine);
  c->tokens_kind = 1;
  c->c = nullptr;
  c->u.direct.first = first;
  c->u.direct.last = first + count;
  c->owned = owned;
  c->virt_locs = nullptr;
  engine->context = c;
}

// Spelling.

unsigned token_spelling_size(const preprocessing_token *token) {
  // An upper bound for sizing buffers, not the exact length. Ten bytes for each byte of the name
  // is ample: a two-byte UTF-8 character becomes one ten-byte escape, while 20 bytes are counted
  // for it.
  if (token->flags & NAMED_OP)
    return token->val.ident.node->length * 10;
  switch (category_of(token)) {
  case SPELL_LITERAL:
    return token->val.str.length;
  case SPELL_IDENT: {
    // The spelling as written may be longer than ten bytes per character
    // of the node: a named escape spells one character with its name.
    unsigned as_ucns = token->val.ident.node->length * 10;
    const identifier_node *spelling = token->val.ident.spelling;
    return spelling && spelling->length > as_ucns ? spelling->length
                                                  : as_ucns;
  }
  default:
    // Room for an operator; the longest digraph, "%:%:", takes four. A kind without a spelling
    // writes nothing.
    return 6;
  }
}

// Writes the ten-character "\UXXXXXXXX" form of the UTF-8 sequence at NAME
// into BUFFER; returns the sequence's length.  An identifier keeps a
// universal character above U+10FFFF that was refused with an error in the
// five- or six-byte form the encoder gives it, so those leads are read too
// (eight hex digits hold any value the encoder takes).
static int utf8_to_ucn(unsigned char *buffer, const unsigned char *name) {
  int length;
  uint32_t c = *name;
  if (c >= 0xFE)
    LINEMAP_CHECK_FAILED("utf8_to_ucn");
  else if (c >= 0xFC)
    length = 6, c &= 0x01;
  else if (c >= 0xF8)
    length = 5, c &= 0x03;
  else if (c >= 0xF0)
    length = 4, c &= 0x07;
  else if (c >= 0xE0)
    length = 3, c &= 0x0F;
  else if (c >= 0xC0)
    length = 2, c &= 0x1F;
  else
    LINEMAP_CHECK_FAILED("utf8_to_ucn");
  // Each further byte adds six bits. For C3 A9 the lead leaves 3, then 3 << 6 | 0x29 gives 0xE9,
  // which is written as \U000000e9.
  for (int i = 1; i < length; i++) {
    if ((name[i] & 0xC0) != 0x80)
      LINEMAP_CHECK_FAILED("utf8_to_ucn");
    c = (c << 6) | (name[i] & 0x3F);
  }
  static const char hex[] = "0123456789abcdef";
  *buffer++ = '\\';
  *buffer++ = 'U';
  // Eight hex digits, highest first and with leading zeros, so the result has the same length for
  // each character.
  for (int j = 7; j >= 0; j--)
    *buffer++ = (unsigned char)hex[(c >> (j * 4)) & 0xF];
  return length;
}

// Returns the position after the last byte written and adds no terminator. The caller provides the
// room, as token_spelling_size counts it.
unsigned char *spell_identifier_ucns(unsigned char *buffer,
                                     identifier_node *node) {
  for (size_t i = 0; i < node->length; i++) {
    if (node->spelling[i] & 0x80) {
      i += (size_t)utf8_to_ucn(buffer, node->spelling + i) - 1;
      buffer += 10;
    } else {
      *buffer++ = node->spelling[i];
    }
  }
  return buffer;
}

// Writes no terminator and does not check the room, so BUFFER must have at least
// token_spelling_size bytes. With FOR_STRING an identifier comes out as it was written; without
// it, characters above ASCII become escapes.
unsigned char *spell_token(cpp_engine *engine,
                           const preprocessing_token *token,
                           unsigned char *buffer, bool for_string) {
  int category = category_of(token);
  if (category == SPELL_OPERATOR && !(token->flags & NAMED_OP)) {
    const char *s = operator_spelling(token);
    size_t n = strlen(s);
    memcpy(buffer, s, n);
    return buffer + n;
  }
  // A named operator goes the identifier's way, so "and" comes back as "and" and not as "&&".
  if (category == SPELL_OPERATOR || category == SPELL_IDENT) {
    if (for_string) {
      identifier_node *sp = token->val.ident.spelling;
      memcpy(buffer, sp->spelling, sp->length);
      return buffer + sp->length;
    }
    return spell_identifier_ucns(buffer, token->val.ident.node);
  }
  if (category == SPELL_LITERAL) {
    memcpy(buffer, token->val.str.text, token->val.str.length);
    return buffer + token->val.str.length;
  }
  cpp_report(engine, CPP_DL_ICE, "unspellable token %s",
             token_kind_table[token->kind].name);
  return buffer;
}

unsigned char *token_text(cpp_engine *engine,
                          const preprocessing_token *token) {
  unsigned len = token_spelling_size(token);
  // The size is the upper bound plus one byte for the terminator, which spell_token does not
  // write.
  unsigned char *start = unaligned_alloc(engine, len + 1);
  unsigned char *end = spell_token(engine, token, start, false);
  *end = '\0';
  return start;
}

// Appends N bytes to STREAM.  Tokens are short and come one at a time:
// where the C library's stream shows its buffer (as its own putc_unlocked
// does) a token that fits is copied in directly; a line-buffered or
// unbuffered stream never shows room there, so it takes the library's road.
static inline void put_bytes(FILE *stream, const void *bytes, size_t n) {
#ifdef __GLIBC__
  // If the bytes do not fit, fwrite takes them whole; they are not split between the two ways. The
  // direct copy takes no stream lock, so no other thread may be writing to the stream.
  if ((size_t)(stream->_IO_write_end - stream->_IO_write_ptr) >= n) {
    memcpy(stream->_IO_write_ptr, bytes, n);
    stream->_IO_write_ptr += n;
    return;
  }
#endif
  fwrite(bytes, 1, n, stream);
}

void write_token(const preprocessing_token *token, FILE *stream) {
  int category = category_of(token);
  if (category == SPELL_OPERATOR && !(token->flags & NAMED_OP)) {
    put_bytes(stream, operator_spelling(token),
              operator_spelling_length(token));
    return;
  }
  if (category == SPELL_OPERATOR || category == SPELL_IDENT) {
    const identifier_node *node = token->val.ident.node;
    // Nearly every spelling is plain ASCII: checked a word at a time, it
    // goes out whole.
    const unsigned char *spelling = node->spelling;
    size_t ascii = 0;
    // The mask picks the top bit of each of eight bytes, so a single byte above 0x7F stops the
    // loop. The loop after it finds the exact place or finishes the tail: a name of ten letters
    // takes one word and two single bytes.
    for (; ascii + 8 <= node->length; ascii += 8) {
      uint64_t word;
      memcpy(&word, spelling + ascii, 8);
      if (word & 0x8080808080808080ull)
        break;
    }
    while (ascii < node->length && !(spelling[ascii] & 0x80))
      ascii++;
    if (ascii == node->length) {
      put_bytes(stream, spelling, ascii);
      return;
    }
    // Plain ASCII runs go out whole; each other character as its UCN.
    size_t run = 0;
    for (size_t i = 0; i < node->length; i++) {
      if (node->spelling[i] & 0x80) {
        if (i > run)
          put_bytes(stream, node->spelling + run, i - run);
        unsigned char buffer[10];
        i += (size_t)utf8_to_ucn(buffer, node->spelling + i) - 1;
        fwrite(buffer, 1, 10, stream);
        run = i + 1;
      }
    }
    if (node->length > run)
      put_bytes(stream, node->spelling + run, node->length - run);
    return;
  }
  if (category == SPELL_LITERAL) {
    if (token->kind == CPP_HEADER_NAME)
      fputc('"', stream);
    put_bytes(stream, token->val.str.text, token->val.str.length);
    if (token->kind == CPP_HEADER_NAME)
      fputc('"', stream);
  }
}

void write_rest_of_line(cpp_engine *engine, FILE *stream) {
  bool first = true;
  for (;;) {
    const preprocessing_token *token = cpp_next_token(engine);
    if (token->kind == CPP_EOF)
      break;
    // White space before the first token is dropped, and later white space of whatever length
    // becomes one blank.
    if (!first && (token->flags & PREV_WHITE))
      fputc(' ', stream);
    first = false;
    write_token(token, stream);
  }
  fputc('\n', stream);
}

// DIRECTIVE_NAME may be null; otherwise the text opens with "#", the name and a blank. The buffer
// comes from must_malloc and passes to the caller.
char *rest_of_line_text(cpp_engine *engine, const char *directive_name) {
  size_t name_len = directive_name ? strlen(directive_name) : 0;
  size_t capacity = 120 + name_len;
  unsigned char *buf = static_cast<unsigned char *>(must_malloc(capacity));
  unsigned char *dest = buf;
  if (directive_name)
    dest += sprintf(reinterpret_cast<char *>(dest), "#%s ", directive_name);
  bool first = true;
  for (;;) {
    const preprocessing_token *token = cpp_next_token(engine);
    if (token->kind == CPP_EOF)
      break;
    // The extra bytes are for a blank before the token and the terminator at the end, which
    // spell_token does not count.
    size_t need = token_spelling_size(token) + 2;
    size_t used = (size_t)(dest - buf);
    if (capacity - used < need + 1) {
      size_t grown = capacity * 2;
      // Doubling may not be enough for one long token. With capacity 120, 100 bytes used and a
      // need of 502, doubling leaves 140 free, so the size becomes 603 instead.
      if (grown - used < need + 1)
        grown = used + need + 1;
      buf = static_cast<unsigned char *>(must_realloc(buf, grown));
      // The block may have moved, so DEST is rebuilt from its offset.
      dest = buf + used;
      capacity = grown;
    }
    if (!first && (token->flags & PREV_WHITE))
      *dest++ = ' ';
    first = false;
    dest = spell_token(engine, token, dest, false);
  }
  *dest = '\0';
  return reinterpret_cast<char *>(buf);
}

bool tokens_equivalent(const preprocessing_token *a,
                       const preprocessing_token *b) {
  // The flags are compared whole, so the same token with different white space before it, or once
  // written as a digraph, is not equivalent.
  if (a->kind != b->kind || a->flags != b->flags)
    return false;
  switch (category_of(a)) {
  case SPELL_OPERATOR:
    return a->kind != CPP_PASTE || a->val.token_no == b->val.token_no;
  case SPELL_NONE:
    return a->kind != CPP_MACRO_ARG ||
           (a->val.macro_arg.arg_no == b->val.macro_arg.arg_no &&
            a->val.macro_arg.spelling == b->val.macro_arg.spelling);
  case SPELL_IDENT:
    // The spelling is compared beside the node: a name written once in UTF-8 and once with an
    // escape has one node but two spellings.
    return a->val.ident.node == b->val.ident.node &&
           a->val.ident.spelling == b->val.ident.spelling;
  case SPELL_LITERAL:
    return a->val.str.length == b->val.str.length &&
           !memcmp(a->val.str.text, b->val.str.text, a->val.str.length);
  }
  return false;
}

// Whether the number could go on an identifier before it without a break: 12 after x would read as
// x12, whereas 1.5 fails because of its dot.
static bool number_is_name(cpp_engine *engine, const cpp_counted_string *s) {
  for (unsigned i = 0; i < s->length; i++) {
    unsigned char c = s->text[i];
    bool idchar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c >= '0' && c <= '9') || c == '_' ||
                  (c == '$' && CPP_OPTION(engine, dollars_in_ident));
    if (!idchar)
      return false;
  }
  return true;
}

// Whether the two tokens, written with nothing between them, might be read back as something else.
// It leans towards true: some pairs that would come apart again are reported as well.
bool tokens_would_paste(cpp_engine *engine, const preprocessing_token *token1,
                        const preprocessing_token *token2) {
  int a = token1->kind, b = token2->kind;
  // A named operator is written with letters, so it behaves like a name here.
  if (token1->flags & NAMED_OP)
    a = CPP_NAME;
  if (token2->flags & NAMED_OP)
    b = CPP_NAME;
  // C is the first character of TOKEN2 when that is an operator, and stays -1 for other tokens so
  // that no comparison with a character holds.
  int c = -1;
  if (token2->flags & DIGRAPH)
    c = digraph_spellings[b - first_digraph][0];
  else if (token_kind_table[b].category == SPELL_OPERATOR)
    c = token_kind_table[b].name[0];

  // This relies on the order of the kinds: those up to CPP_LSHIFT are treated as operators that
  // join with "=", as "<<" and "=" make "<<=".
  if (a <= CPP_LSHIFT && c == '=')
    return true;
  switch (a) {
  case CPP_GREATER:
  case CPP_LESS_EQ:
    return c == '>';
  // "<" before "%" or ":" would start a digraph, which is also why other cases here look at "%",
  // ":" and ">".
  case CPP_LESS: return c == '<' || c == '%' || c == ':';
  case CPP_PLUS: return c == '+';
  case CPP_MINUS: return c == '-' || c == '>';
  case CPP_DIV: return c == '/' || c == '*';
  case CPP_MOD: return c == ':' || c == '%';
  case CPP_AND: return c == '&';
  case CPP_OR: return c == '|';
  case CPP_COLON: return c == ':' || c == '>';
  case CPP_DEREF: return c == '*';
  case CPP_DOT: return c == '.' || c == '%' || b == CPP_NUMBER;
  case CPP_HASH: return c == '#' || c == '%';
  case CPP_NAME:
  case CPP_PRAGMA:
    return (b == CPP_NUMBER && number_is_name(engine, &token2->val.str)) ||
           b == CPP_NAME || b == CPP_CHAR || b == CPP_STRING;
  case CPP_NUMBER:
    // "1e" and "+" would read as the start of one number such as 1e+5. The number's last letter is
    // not looked at, so a sign after any number counts.
    return b == CPP_NUMBER || b == CPP_NAME || b == CPP_CHAR || c == '.' ||
           c == '+' || c == '-';
  case CPP_OTHER:
    // A stray backslash before a name such as u00e9 would turn into an escape in an identifier.
    return (token1->val.str.text[0] == '\\' && b == CPP_NAME) ||
           (CPP_OPTION(engine, objc) && token1->val.str.text[0] == '@' &&
            (b == CPP_NAME || b == CPP_STRING));
  case CPP_STRING:
  case CPP_WSTRING:
  case CPP_STRING16:
  case CPP_STRING32:
  case CPP_UTF8STRING:
    if (!CPP_OPTION(engine, user_literals))
      return false;
    // With user-defined literals, a name directly after the closing quote would be taken as the
    // literal's suffix.
    if (b == CPP_NAME)
      return true;
    if (token_kind_table[b].category == SPELL_LITERAL && !(token2->flags & NAMED_OP)) {
      // A literal that opens with its own prefix, such as L"x", would lose that prefix to the
      // string before it.
      unsigned char f = token2->val.str.text[0];
      return (f >= 'a' && f <= 'z') || (f >= 'A' && f <= 'Z') || f == '_';
    }
    return false;
  default:
    return false;
  }
}

// lex_direct_token starts the tokens it lexes at LOC until the function below puts 0 back. A LOC
// of 0 is the same as no forcing.
void force_token_locations(cpp_engine *engine, location_t loc) {
  engine->forced_token_location = loc;
}

void stop_forcing_token_locations(cpp_engine *engine) {
  engine->forced_token_location = 0;
}

comment_table *saved_comments(cpp_engine *engine) { return &engine->comments; }

// A named operator has an operator's kind, so it gives false even when its letters match TEXT.
bool token_is_identifier(const preprocessing_token *token, const char *text) {
  if (token->kind != CPP_NAME)
    return false;
  size_t n = strlen(text);
  return token->val.ident.node->length == n &&
         !memcmp(token->val.ident.node->spelling, text, n);
}
