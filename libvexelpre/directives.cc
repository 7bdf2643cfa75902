// Directive lines and conditional groups: the directive table with its
// names registered as identifiers, recognising and running a directive
// line, the #if/#ifdef/#ifndef/#elif/#else/#endif groups with their
// skipping, the detection of a file's controlling macro, the input-buffer
// stack and running a directive given as text.
#include "libvexelpre/cpp-files.h"
#include "libvexelpre/cpp-internal.h"
#include "libvexelpre/macro-internal.h"
#include "libvexelpre/traditional.h"

#include <cstdlib>
#include <cstring>

// Recognises and runs directive lines, tracks nested conditional groups and manages the stack of
// input buffers that hold them. A line goes through handle_directive_line, which picks a table
// entry, calls its handler and finishes with end_directive_line; run_directive_text takes the same
// start, handler and end steps on text in memory. Conditional handlers push, change and pop
// entries on the current buffer's if_stack, and engine->state.skipping says whether text is being
// dropped. The mi_valid and mi_cmacro fields carry the search for a macro guarding the whole file
// from the first #ifndef to the popping of the main buffer. Entries and buffers share one obstack,
// so they must be released in reverse order of creation.
struct conditional_entry {
  conditional_entry *next;
  location_t line;
  // Candidate for the file's controlling macro, or null when this group cannot supply one; an
  // #elif or #else in the group clears it.
  identifier_node *mi_cmacro;
  // True when the remaining branches must be skipped, because one was already taken or because the
  // whole group sits inside skipped text.
  bool skip_elses;
  // The skipping state from before the group opened, put back by #endif.
  bool was_skipping;
  // A T_ index into directive_table for the latest branch seen. It detects a branch after #else
  // and names the directive in the unterminated-group message.
  int type;
};

static void directive_endif(cpp_engine *);
static void directive_ifdef(cpp_engine *);
static void directive_if(cpp_engine *);
static void directive_else(cpp_engine *);
static void directive_ifndef(cpp_engine *);
static void directive_elif(cpp_engine *);

#define D(name, handler, origin, flags) \
  {handler, #name, sizeof #name - 1, origin, flags}
// The T_ constants and each identifier's directive_index are positions in this table, so
// reordering rows means changing the constants too. The flags are the bits of the enum below: 0x13
// on #if is COND, IF_COND and EXPAND together, while #ifdef has 0x03 because its operand must stay
// unexpanded.
const directive_entry directive_table[21] = {
    D(define, directive_define, 0, 0x08),
    D(include, directive_include, 0, 0x14),
    D(endif, directive_endif, 0, 0x01),
    D(ifdef, directive_ifdef, 0, 0x03),
    D(if, directive_if, 0, 0x13),
    D(else, directive_else, 0, 0x01),
    D(ifndef, directive_ifndef, 0, 0x03),
    D(undef, directive_undef, 0, 0x08),
    D(line, directive_line, 0, 0x10),
    D(elif, directive_elif, 1, 0x11),
    D(elifdef, directive_elif, 2, 0x41),
    D(elifndef, directive_elif, 2, 0x41),
    D(error, directive_error, 1, 0x00),
    D(pragma, directive_pragma, 1, 0x08),
    D(warning, directive_warning, 2, 0x00),
    D(include_next, directive_include_next, 3, 0x14),
    D(ident, directive_ident, 3, 0x08),
    D(import, directive_import, 3, 0x14),
    D(assert, directive_assert, 3, 0x20),
    D(unassert, directive_unassert, 3, 0x20),
    D(sccs, directive_ident, 3, 0x08),
};
#undef D

// Kept out of directive_table because a number, not a name, selects it. Lacking COND, it is
// dropped inside skipped groups; having IN_I, it is still obeyed in preprocessed input.
static const directive_entry linemarker_entry = {directive_linemarker, "#", 1,
                                                 0, 0x08};

// Candidates handed to the spelling-suggestion hook, ended by a null pointer. A directive added to
// the table has to be added here as well to be suggested.
static const char *const directive_names[] = {
    "define", "include", "endif", "ifdef", "if", "else", "ifndef",
    "undef", "line", "elif", "elifdef", "elifndef", "error", "pragma",
    "warning", "include_next", "ident", "import", "assert", "unassert",
    "sccs", nullptr};

// COND directives run even in skipped text, and IF_COND ones open a group. INCL turns on
// header-name lexing, IN_I marks those honoured in preprocessed input, and EXPAND allows macro
// expansion of the operand in traditional mode.
enum { COND = 0x01, IF_COND = 0x02, INCL = 0x04, IN_I = 0x08, EXPAND = 0x10,
       DEPRECATED = 0x20, ELIFDEF = 0x40 };
enum { KANDR = 0, STDC89 = 1, STDC2X = 2, EXTENSION = 3 };

// Marks each name's identifier node, so that recognising a directive later takes a flag test and
// an index instead of a string search.
void register_directive_names(cpp_engine *engine) {
  for (unsigned i = 0; i < 21; i++) {
    identifier_node *node = cpp_identifier_lookup(
        engine, (const unsigned char *)directive_table[i].name,
        directive_table[i].length);
    node->is_directive = 1;
    node->directive_index = i;
  }
}

// Tells whether the line's end token was the last one lexed. At the start of a run there is no
// previous token, and the first test keeps cur_token[-1] from reading before the array.
static bool seen_eol(cpp_engine *engine) {
  return engine->cur_token != engine->cur_run->base &&
         engine->cur_token[-1].kind == CPP_EOF;
}

// Pending macro contexts are dropped first, then raw tokens are read up to the end of the line. If
// the end was already consumed nothing is read, since another read would go past this directive.
void skip_rest_of_line(cpp_engine *engine) {
  pop_all_token_contexts(engine);
  if (!seen_eol(engine))
    while (_cpp_lex_token(engine)->kind != CPP_EOF) {
    }
}

// Looks at one token at most; whatever follows it is left for skip_rest_of_line. The seen_eol test
// comes first because a handler may already have consumed the end of the line.
static void check_eol_1(cpp_engine *engine, bool expand, int reason) {
  if (!seen_eol(engine) &&
      (expand ? cpp_next_token(engine) : _cpp_lex_token(engine))->kind !=
          CPP_EOF)
    cpp_report_pedwarning(engine, reason, "extra tokens at end of #%s directive",
                          engine->directive->name);
}

void check_eol(cpp_engine *engine, bool expand) {
  check_eol_1(engine, expand, CPP_W_NONE);
}

void check_eol_endif_labels(cpp_engine *engine) {
  check_eol_1(engine, false, CPP_W_ENDIF_LABELS);
}

// Must run before the directive name is lexed, so that the lexer knows it is in a directive and
// drops comments. The line saved here is the one conditional entries later report.
static void start_directive(cpp_engine *engine) {
  engine->state.in_directive = 1;
  engine->state.save_comments = 0;
  engine->directive_result.kind = CPP_PADDING;
  engine->directive_line = cpp_highest_line(engine);
}

// Undoes start_directive and, in traditional mode, prepare_traditional_directive. With skip_line
// false the rest of the line stays unread, because it is to be passed on as ordinary text.
void end_directive_line(cpp_engine *engine, bool skip_line) {
  if (CPP_OPTION(engine, traditional)) {
    // The line was scanned as text before the handler ran.
    if (!engine->state.in_deferred_pragma) {
      // Balances the increment at the end of prepare_traditional_directive.
      engine->state.prevent_expansion--;
      // Tokens a handler backed up (an unknown pragma's) belong to this
      // line; the next line is read as text.
      engine->lookaheads = 0;
      // Rewinding to the base run reuses the token storage, which invalidates pointers to this
      // line's tokens; a nonzero keep_tokens means somebody still needs them.
      if (!engine->keep_tokens) {
        engine->cur_run = &engine->base_run;
        engine->cur_token = engine->base_run.base;
      }
    }
    // Matches the overlay made for every directive but #define, including the case where no
    // directive was recognised.
    if (engine->directive != &directive_table[T_DEFINE])
      remove_overlay(engine);
  } else if (!engine->state.in_deferred_pragma && skip_line) {
    skip_rest_of_line(engine);
    if (!engine->keep_tokens) {
      engine->cur_run = &engine->base_run;
      engine->cur_token = engine->base_run.base;
    }
  }
  engine->state.save_comments = !CPP_OPTION(engine, discard_comments);
  engine->state.in_directive = 0;
  engine->state.in_expression = 0;
  engine->state.angled_headers = 0;
  engine->directive = nullptr;
}

// Reports portability problems of a recognised directive. Extension and deprecation messages are
// held back in skipped text, but the traditional C warnings are given there too.
static void directive_diagnostics(cpp_engine *engine,
                                  const directive_entry *dir, bool indented) {
  bool skipping = engine->state.skipping;
  bool deprecated_done = false;
  if (!skipping) {
    bool import_objc = dir == &directive_table[T_IMPORT] &&
                       CPP_OPTION(engine, objc);
    // An extension gets one message at most: under pedantic the extension report sets
    // deprecated_done, so #assert is not also called deprecated. Without pedantic, #assert can
    // still reach the deprecation warning below.
    if (dir->origin == EXTENSION && !import_objc && CPP_PEDANTIC(engine)) {
      cpp_report(engine, CPP_DL_PEDWARN, "#%s is a VEXEL extension",
                 dir->name);
      deprecated_done = true;
    } else if (dir == &directive_table[T_WARNING]) {
      if (CPP_PEDANTIC(engine) && !CPP_OPTION(engine, warning_directive)) {
        cpp_report(engine, CPP_DL_PEDWARN,
                   CPP_OPTION(engine, cplusplus)
                       ? "#%s before C++23 is a VEXEL extension"
                       : "#%s before C2X is a VEXEL extension",
                   dir->name);
      } else if (CPP_OPTION(engine, cpp_warn_c11_c2x_compat) > 0) {
        cpp_report_warning(engine, CPP_W_C11_C2X_COMPAT,
                           "#%s before C2X is a VEXEL extension", dir->name);
      }
    }
    if (!deprecated_done &&
        ((dir->flags & DEPRECATED) ||
         (dir == &directive_table[T_IMPORT] && !CPP_OPTION(engine, objc))) &&
        CPP_OPTION(engine, cpp_warn_deprecated))
      cpp_report_warning(engine, CPP_W_DEPRECATED,
                         "#%s is a deprecated VEXEL extension", dir->name);
  }
  if (CPP_WTRADITIONAL(engine)) {
    if (dir == &directive_table[T_ELIF])
      cpp_report_warning(engine, CPP_W_TRADITIONAL,
                         "suggest not using #elif in traditional C");
    else if (indented && dir->origin == KANDR)
      cpp_report_warning(engine, CPP_W_TRADITIONAL,
                         "traditional C ignores #%s with the # indented",
                         dir->name);
    else if (!indented && dir->origin != KANDR)
      cpp_report_warning(engine, CPP_W_TRADITIONAL,
                         "suggest hiding #%s from traditional C with an "
                         "indented #",
                         dir->name);
  }
}

// Returns 1 when the line was consumed as a directive, or 0 when it must go on as text with its
// first token backed up. The macro-argument and output-discarding states are suspended around the
// handler and put back at the end.
int handle_directive_line(cpp_engine *engine, bool indented) {
  const directive_entry *dir = nullptr;
  bool was_parsing_args = engine->state.parsing_args != 0;
  bool was_discarding_output = engine->state.discarding_output != 0;
  int skip = 1;

  if (was_discarding_output)
    engine->state.prevent_expansion = 0;
  // A directive inside a macro call's arguments has to be lexed normally, so argument collection
  // is switched off here and resumed with the value 2 after the line.
  if (was_parsing_args) {
    if (CPP_PEDANTIC(engine))
      cpp_report(engine, CPP_DL_PEDWARN,
                 "embedding a directive within macro arguments is not "
                 "portable");
    engine->state.parsing_args = 0;
    engine->state.prevent_expansion = 0;
  }
  start_directive(engine);
  const preprocessing_token *dname = _cpp_lex_token(engine);

  if (dname->kind == CPP_NAME) {
    identifier_node *node = dname->val.ident.node;
    if (node->is_directive) {
      dir = &directive_table[node->directive_index];
      // In strict standard modes without the elifdef option, #elifdef and #elifndef count as
      // unknown names: an error in live text, silently ignored in skipped text.
      if ((dir->flags & ELIFDEF) && !CPP_OPTION(engine, elifdef) &&
          CPP_OPTION(engine, std))
        dir = nullptr;
    }
  } else if (dname->kind == CPP_NUMBER && CPP_OPTION(engine, lang) != CLK_ASM) {
    dir = &linemarker_entry;
    if (CPP_PEDANTIC(engine) && !CPP_OPTION(engine, preprocessed) &&
        !engine->state.skipping)
      cpp_report(engine, CPP_DL_PEDWARN,
                 "style of line directive is a VEXEL extension");
  }

  if (dir) {
    // Anything other than an opening conditional ends the hope that one group covers the file. In
    // "#ifndef A, #define A, #endif" the #define clears mi_valid here, and so does the #endif,
    // whose handler then sets it again from the entry saved by the #ifndef.
    if (!(dir->flags & IF_COND))
      engine->mi_valid = false;
    // In preprocessed input, a line that is indented or names a directive without IN_I is program
    // text, so it is passed through instead of being run.
    if (CPP_OPTION(engine, preprocessed) && !CPP_OPTION(engine, directives_only) &&
        (indented || !(dir->flags & IN_I))) {
      skip = 0;
      dir = nullptr;
    } else {
      // These must be set before the handler lexes its operand, or a name in angle brackets would
      // be split into separate operators.
      engine->state.angled_headers = (dir->flags & INCL) != 0;
      engine->state.directive_wants_padding = (dir->flags & INCL) != 0;
      if (!CPP_OPTION(engine, preprocessed))
        directive_diagnostics(engine, dir, indented);
      // Conditionals still run in skipped text so that nesting stays balanced; the others lose
      // their handler but their line is still consumed.
      if (engine->state.skipping && !(dir->flags & COND))
        dir = nullptr;
    }
  } else if (dname->kind == CPP_EOF) {
    // The null directive.
  } else if (CPP_OPTION(engine, lang) == CLK_ASM) {
    // In assembler a # may begin something other than a directive, so an unknown line is passed
    // through without an error.
    skip = 0;
  } else if (!engine->state.skipping) {
    const char *unrecognized =
        reinterpret_cast<const char *>(token_text(engine, dname));
    const char *hint = nullptr;
    if (engine->cb.suggestion_hook)
      hint = engine->cb.suggestion_hook(engine, unrecognized, directive_names);
    if (hint) {
      annotated_location rich(engine->line_table, dname->location);
      source_span name_span =
          linemap_location_range(engine->line_table, dname->location);
      // The replacement ends one column after the name, a place on this
      // line the maps must have handed out for the fix-it to be kept.
      const ordinary_line_map *map = nullptr;
      location_t finish = linemap_resolve_location(
          engine->line_table, name_span.finish, LRK_SPELLING_LOCATION, &map);
      if (map)
        linemap_column_location(engine->line_table,
                                linemap_source_column(map, finish) + 1);
      rich.add_fixit_replace(name_span, hint);
      cpp_report_at_annotated(engine, CPP_DL_ERROR, &rich,
                              "invalid preprocessing directive #%s; did you "
                              "mean #%s?",
                              unrecognized, hint);
    } else {
      cpp_report(engine, CPP_DL_ERROR, "invalid preprocessing directive #%s",
                 unrecognized);
    }
  }

  // Set before the handler runs, since prepare_traditional_directive, check_eol_1 and
  // directive_elif read it. It is null for null and unknown directives.
  engine->directive = dir;
  if (CPP_OPTION(engine, traditional))
    prepare_traditional_directive(engine);
  if (dir)
    dir->handler(engine);
  else if (skip == 0)
    _cpp_backup_tokens(engine, 1);

  end_directive_line(engine, skip != 0);
  if (was_parsing_args && !engine->state.in_deferred_pragma) {
    engine->state.prevent_expansion = 1;
    engine->state.parsing_args = 2;
  }
  if (was_discarding_output)
    engine->state.prevent_expansion = 1;
  return skip;
}

// The text holds the operand, not the directive's name, which is given by its table index. The
// handler is called directly, without the skipping test or the diagnostics of
// handle_directive_line. The text is not copied, and it stays the caller's to free because the new
// buffer's to_free is null.
void run_directive_text(cpp_engine *engine, int directive, const char *text,
                        size_t length) {
  push_input_buffer(engine,
                    reinterpret_cast<unsigned char *>(const_cast<char *>(text)),
                    length, true);
  start_directive(engine);
  clean_logical_line(engine);
  engine->directive = &directive_table[directive];
  if (CPP_OPTION(engine, traditional))
    prepare_traditional_directive(engine);
  engine->directive->handler(engine);
  end_directive_line(engine, true);
  pop_input_buffer(engine);
}

// Traditional mode: the operand of every directive but #define is
// expanded as text (unless the directive takes it unexpanded) and lexed
// from there; the token code itself then expands nothing.
void prepare_traditional_directive(cpp_engine *engine) {
  const directive_entry *dir = engine->directive;
  if (dir != &directive_table[T_DEFINE]) {
    // Without EXPAND the operand is scanned with expansion held off: #ifdef must see the name
    // itself, not what the macro expands to.
    bool no_expand = dir && !(dir->flags & EXPAND);
    unsigned char was_skipping = engine->state.skipping;
    engine->state.in_expression =
        dir == &directive_table[T_IF] || dir == &directive_table[T_ELIF];
    // An #elif is often reached while its predecessor is being skipped, yet its operand has to be
    // scanned as live text. The old state is put back after the scan.
    if (engine->state.in_expression)
      engine->state.skipping = 0;
    if (no_expand)
      engine->state.prevent_expansion++;
    scan_logical_line(engine, nullptr, false);
    if (no_expand)
      engine->state.prevent_expansion--;
    engine->state.skipping = was_skipping;
    overlay_buffer(engine, engine->out.base,
                   (size_t)(engine->out.cur - engine->out.base));
  }
  // The text is already expanded, so expanding its tokens again would be wrong; end_directive_line
  // takes this increment back.
  engine->state.prevent_expansion++;
}

// Conditional groups.

static void push_conditional_group(cpp_engine *engine, bool skip, int type,
                                   identifier_node *cmacro) {
  input_buffer *buffer = engine->buffer;
  // Lives on the same obstack as the buffer itself, so releasing the buffer also releases the
  // entries of unterminated groups.
  conditional_entry *ifs = static_cast<conditional_entry *>(
      obstack_new_object(&engine->buffer_ob, sizeof(conditional_entry)));
  ifs->line = engine->directive_line;
  ifs->next = buffer->if_stack;
  // For a live "#if 1" skip is false, so later branches are skipped; for a live "#if 0" they stay
  // open. Inside skipped text this is true whatever the condition.
  ifs->skip_elses = engine->state.skipping || !skip;
  ifs->was_skipping = engine->state.skipping;
  ifs->type = type;
  // Qualifies only while nothing has come before the group and no earlier group has supplied a
  // macro. A second #ifndef after a complete guard therefore stores null.
  ifs->mi_cmacro = engine->mi_valid && !engine->mi_cmacro ? cmacro : nullptr;
  engine->state.skipping = skip;
  buffer->if_stack = ifs;
}

// Whether NODE counts as defined for #ifdef and its relatives; the first
// test of a name is made known to the macro code.
bool node_defined_for_conditional(cpp_engine *engine, identifier_node *node,
                                  location_t loc, bool *vanished) {
  (void)engine;
  *vanished = false;
  if (!(node->flags & NODE_USED)) {
    // The macro code is told of the use; until deferred definitions exist
    // nothing can vanish.
    (void)loc;
    node->flags |= NODE_USED;
  }
  // A tested macro is a used one for -Wunused-macros.
  if (node->type == NT_USER_MACRO && node->value.macro)
    node->value.macro->used = 1;
  return (node->type == NT_USER_MACRO || node->type == NT_BUILTIN_MACRO) &&
         !(node->flags & NODE_CONDITIONAL);
}

static void directive_ifdef_common(cpp_engine *engine, bool ifndef) {
  // The result if the name is missing or malformed, or if the group lies in skipped text, where
  // the operand is not even read.
  bool skip = true;
  identifier_node *node = nullptr;
  if (!engine->state.skipping) {
    node = read_macro_name(engine, false);
    if (node) {
      bool vanished;
      bool defined = node_defined_for_conditional(
          engine, node, engine->directive_line, &vanished);
      skip = ifndef ? (vanished ? false : defined) : (vanished || !defined);
      if (engine->cb.used_hook)
        engine->cb.used_hook(engine, engine->directive_line, node);
      check_eol(engine, false);
    }
  }
  // Pushed even after an error, so that the matching #endif finds an entry. A guard is written
  // with #ifndef, hence the null for #ifdef.
  push_conditional_group(engine, skip, ifndef ? T_IFNDEF : T_IFDEF,
                         ifndef ? node : nullptr);
}

static void directive_ifdef(cpp_engine *engine) {
  directive_ifdef_common(engine, false);
}

static void directive_ifndef(cpp_engine *engine) {
  directive_ifdef_common(engine, true);
}

static void directive_if(cpp_engine *engine) {
  bool skip = true;
  if (!engine->state.skipping) {
    engine->state.in_expression = 1;
    // A malformed expression yields false, so its group is skipped. The call also sets
    // mi_ind_cmacro when the whole condition is "!defined X", making that form equal to #ifndef as
    // a guard.
    skip = !parse_if_expression(engine, true);
  }
  push_conditional_group(engine, skip, T_IF, engine->mi_ind_cmacro);
}

static void elifdef_pedwarn(cpp_engine *engine) {
  cpp_report(engine, CPP_DL_PEDWARN,
             CPP_OPTION(engine, cplusplus)
                 ? "#%s before C++23 is a VEXEL extension"
                 : "#%s before C2X is a VEXEL extension",
             engine->directive->name);
}

static void directive_elif(cpp_engine *engine) {
  input_buffer *buffer = engine->buffer;
  conditional_entry *ifs = buffer->if_stack;
  const directive_entry *dir = engine->directive;
  bool is_elif = dir == &directive_table[T_ELIF];
  if (!ifs) {
    cpp_report(engine, CPP_DL_ERROR, "#%s without #if", dir->name);
    return;
  }
  // The error does not stop processing; the branch is handled as usual, so the group stays
  // balanced.
  if (ifs->type == T_ELSE) {
    cpp_report(engine, CPP_DL_ERROR, "#%s after #else", dir->name);
    cpp_report_with_line(engine, CPP_DL_ERROR, ifs->line, 0,
                         "the conditional began here");
  }
  ifs->type = T_ELIF;
  // An earlier branch was taken or the outer text is skipped, so the condition is not evaluated
  // and mistakes in it go unreported.
  if (ifs->skip_elses) {
    if (!is_elif && !CPP_OPTION(engine, elifdef) && CPP_PEDANTIC(engine) &&
        !engine->state.skipping)
      elifdef_pedwarn(engine);
    engine->state.skipping = 1;
  } else {
    if (is_elif) {
      engine->state.skipping = 0;
      engine->state.in_expression = 1;
      engine->state.skipping = !parse_if_expression(engine, false);
    } else {
      engine->state.skipping = 0;
      identifier_node *node = read_macro_name(engine, false);
      // Back to skipping before the name is checked, so a bad name leaves the branch untaken.
      engine->state.skipping = 1;
      if (node) {
        bool vanished;
        bool defined = node_defined_for_conditional(
            engine, node, engine->directive_line, &vanished);
        if (engine->cb.used_hook)
          engine->cb.used_hook(engine, engine->directive_line, node);
        check_eol(engine, false);
        bool skip = dir == &directive_table[T_ELIFDEF] ? !defined : defined;
        // The state is 1 at this point, so the test holds when the branch is about to be taken.
        // With the test in the skip_elses case, the message appears just when the directive
        // changes whether text is skipped.
        if (!CPP_OPTION(engine, elifdef) && CPP_PEDANTIC(engine) &&
            skip != (engine->state.skipping != 0))
          elifdef_pedwarn(engine);
        engine->state.skipping = skip;
      }
    }
    ifs->skip_elses = !engine->state.skipping;
  }
  ifs->mi_cmacro = nullptr;
}

static void directive_else(cpp_engine *engine) {
  input_buffer *buffer = engine->buffer;
  conditional_entry *ifs = buffer->if_stack;
  if (!ifs) {
    cpp_report(engine, CPP_DL_ERROR, "#else without #if");
    return;
  }
  if (ifs->type == T_ELSE) {
    cpp_report(engine, CPP_DL_ERROR, "#else after #else");
    cpp_report_with_line(engine, CPP_DL_ERROR, ifs->line, 0,
                         "the conditional began here");
  }
  ifs->type = T_ELSE;
  // After "#if 0" skip_elses is false and the #else text is live; after "#if 1" it is true.
  // Setting it to true next keeps a misplaced later branch from being taken.
  engine->state.skipping = ifs->skip_elses;
  ifs->skip_elses = true;
  ifs->mi_cmacro = nullptr;
  if (!ifs->was_skipping && CPP_OPTION(engine, warn_endif_labels))
    check_eol_endif_labels(engine);
}

static void directive_endif(cpp_engine *engine) {
  input_buffer *buffer = engine->buffer;
  conditional_entry *ifs = buffer->if_stack;
  if (!ifs) {
    cpp_report(engine, CPP_DL_ERROR, "#endif without #if");
    return;
  }
  if (!ifs->was_skipping && CPP_OPTION(engine, warn_endif_labels))
    check_eol_endif_labels(engine);
  // Just an outermost group can guard a file. This makes mi_valid true again after
  // handle_directive_line cleared it; any other directive that follows clears it once more.
  if (!ifs->next && ifs->mi_cmacro) {
    engine->mi_valid = true;
    engine->mi_cmacro = ifs->mi_cmacro;
  }
  buffer->if_stack = ifs->next;
  engine->state.skipping = ifs->was_skipping;
  // Comes last because the lines above still read the entry, and it frees everything allocated on
  // the obstack after it.
  obstack_release(&engine->buffer_ob, ifs);
}

// The input-buffer stack.

input_buffer *push_input_buffer(cpp_engine *engine, unsigned char *text,
                                size_t length, bool from_stage3) {
  input_buffer *buffer = static_cast<input_buffer *>(
      obstack_new_object(&engine->buffer_ob, sizeof(input_buffer)));
  // Zeroing gives the buffer an empty if_stack of its own, so an #endif in an included file cannot
  // close a group of the file that included it. It also leaves notes, to_free and file null for
  // pop_input_buffer.
  memset(buffer, 0, sizeof *buffer);
  buffer->buf = buffer->cur = buffer->next_line = text;
  buffer->rlimit = text + length;
  buffer->need_line = true;
  buffer->from_stage3 = from_stage3;
  buffer->prev = engine->buffer;
  engine->buffer = buffer;
  return buffer;
}

// Reports the groups still open, innermost first, records the main file's guard, then unlinks and
// releases the buffer. The buffer must be the top of the stack.
void pop_input_buffer(cpp_engine *engine) {
  input_buffer *buffer = engine->buffer;
  for (conditional_entry *ifs = buffer->if_stack; ifs; ifs = ifs->next)
    cpp_report_with_line(engine, CPP_DL_ERROR, ifs->line, 0,
                         "unterminated #%s", directive_table[ifs->type].name);
  // An unterminated group may have left skipping on. The buffer below was live when this one was
  // pushed for an #include, since that directive does not run in skipped text.
  engine->state.skipping = 0;
  if (buffer->main_file && engine->mi_valid)
    engine->main_guard = engine->mi_cmacro;
  engine->buffer = buffer->prev;
  free(buffer->notes);
  // Copied out because the obstack release below ends the buffer's life.
  const unsigned char *to_free = buffer->to_free;
  file_record *file = buffer->file;
  obstack_release(&engine->buffer_ob, buffer);
  if (file) {
    // The file code keeps or frees a file's text.
    pop_file_buffer(engine, file, to_free);
    announce_file_change(engine, LC_LEAVE, nullptr, 0, 0);
  } else {
    free(const_cast<unsigned char *>(to_free));
  }
}

void cpp_set_buffer_system_header(cpp_engine *engine, int level) {
  if (engine->buffer)
    engine->buffer->sysp = (unsigned char)level;
}

// Call it after pushing the main buffer and before reading from it: it marks the buffer whose
// guard is recorded and restarts the search. Without a buffer it does nothing.
void cpp_set_main_buffer(cpp_engine *engine) {
  if (engine->buffer) {
    engine->buffer->main_file = true;
    engine->mi_valid = true;
    engine->mi_cmacro = nullptr;
  }
}

// Set when the main buffer is popped, so asking earlier does not give that file's result.
identifier_node *cpp_controlling_macro(cpp_engine *engine) {
  return engine->main_guard;
}
