// The preprocessor engine: creation with the option defaults and the
// per-language table, option settling after the command line, the special
// built-in names, and destruction.
#include "libvexelpre/cpp-files.h"
#include "libvexelpre/cpp-internal.h"
#include "libvexelpre/macro-internal.h"

#include "support/must-alloc.h"

#include <cstdlib>
#include <cstring>
#include <libintl.h>

// Indexed by the third character of a trigraph and giving its replacement; 0 means that the
// character ends no trigraph. Filled by init_library, so it holds zeros until the first engine is
// created.
unsigned char cpp_trigraph_map[256];

namespace {

// The order of the fields must match the order of the columns in language-defaults.def, because
// the rows are filled by position. With unsigned char fields throughout, the size of the struct
// equals the number of columns.
struct language_row {
  unsigned char c99, cplusplus, extended_numbers, extended_identifiers,
      c11_identifiers, xid_identifiers, std, digraphs, uliterals, rliterals,
      user_literals, binary_constants, digit_separators, trigraphs,
      utf8_char_literals, va_opt, scope, dfp_constants, size_t_literals,
      elifdef, warning_directive, delimited_escape_seqs, true_false;
};

// LANG drops the name and keeps the values, so a row is found by its position alone, which has to
// equal the language code used in cpp_set_language.
const language_row language_defaults[] = {
#define LANG(name, ...) {__VA_ARGS__},
#include "libvexelpre/language-defaults.def"
#undef LANG
};
// This catches a missing or extra row, but not two rows that have changed places.
static_assert(sizeof language_defaults / sizeof language_defaults[0] == 24,
              "one row per language code");
static_assert(sizeof(language_row) == 23, "23 columns per language row");

struct builtin_row {
  const char *name;
  unsigned char length;
  unsigned char kind;
  bool warn;
};

// sizeof n - 1 is the length without the final NUL. It holds for string literals; a pointer would
// give the size of the pointer.
#define B(n, k, w) {n, sizeof n - 1, k, w}
// The order matters at the end: builtin_row_wanted picks out _Pragma and __STDC__ as the last two
// rows, so new rows belong before them. __has_attribute and __has_cpp_attribute share kind 11.
const builtin_row builtin_macro_table[] = {
    B("__TIMESTAMP__", 9, false),     B("__TIME__", 6, false),
    B("__DATE__", 1, false),          B("__FILE__", 2, false),
    B("__FILE_NAME__", 3, false),     B("__BASE_FILE__", 4, false),
    B("__LINE__", 0, true),           B("__INCLUDE_LEVEL__", 5, true),
    B("__COUNTER__", 10, true),       B("__has_attribute", 11, true),
    B("__has_c_attribute", 12, true), B("__has_cpp_attribute", 11, true),
    B("__has_builtin", 13, true),     B("__has_include", 14, true),
    B("__has_include_next", 15, true), B("_Pragma", 8, true),
    B("__STDC__", 7, true),
};
#undef B
const unsigned builtin_count =
    sizeof builtin_macro_table / sizeof builtin_macro_table[0];
static_assert(sizeof builtin_macro_table / sizeof builtin_macro_table[0] == 17,
              "17 built-in macros");

struct named_operator_row {
  const char *name;
  unsigned char length;
  unsigned char kind;
};

#define N(s, k) {s, sizeof s - 1, k}
const named_operator_row named_operator_table[] = {
    N("and", CPP_AND_AND),   N("and_eq", CPP_AND_EQ), N("bitand", CPP_AND),
    N("bitor", CPP_OR),      N("compl", CPP_COMPL),   N("not", CPP_NOT),
    N("not_eq", CPP_NOT_EQ), N("or", CPP_OR_OR),      N("or_eq", CPP_OR_EQ),
    N("xor", CPP_XOR),       N("xor_eq", CPP_XOR_EQ),
};
#undef N
static_assert(sizeof named_operator_table / sizeof named_operator_table[0] ==
                  11,
              "11 named operators");

bool library_initialised;

// The trigraph map and the message domain serve the whole process, so engines after the first skip
// this work.
void init_library() {
  if (library_initialised)
    return;
  library_initialised = true;
  static const char from[] = "=)!'(>/<-";
  static const char to[] = "#]|^[}\\{~";
  for (unsigned i = 0; from[i]; i++)
    cpp_trigraph_map[(unsigned char)from[i]] = (unsigned char)to[i];
  bindtextdomain("vexelpre", "/usr/share/locale");
}

}  // namespace

// LANG is used as an index without a range check and must be from 0 to 23. The call overwrites the
// options that depend on the language, trigraphs among them, so individual choices have to be made
// after it.
void cpp_set_language(cpp_engine *engine, int lang) {
  const language_row &l = language_defaults[lang];
  cpp_engine_options &o = engine->opts;
  o.lang = lang;
  o.c99 = l.c99;
  o.cplusplus = l.cplusplus;
  o.extended_numbers = l.extended_numbers;
  o.extended_identifiers = l.extended_identifiers;
  o.c11_identifiers = l.c11_identifiers;
  o.xid_identifiers = l.xid_identifiers;
  o.std = l.std;
  o.digraphs = l.digraphs;
  o.uliterals = l.uliterals;
  o.rliterals = l.rliterals;
  o.user_literals = l.user_literals;
  o.binary_constants = l.binary_constants;
  o.digit_separators = l.digit_separators;
  o.trigraphs = l.trigraphs;
  o.utf8_char_literals = l.utf8_char_literals;
  o.va_opt = l.va_opt;
  o.scope = l.scope;
  o.dfp_constants = l.dfp_constants;
  o.size_t_literals = l.size_t_literals;
  o.elifdef = l.elifdef;
  o.warning_directive = l.warning_directive;
  o.delimited_escape_seqs = l.delimited_escape_seqs;
  o.true_false = l.true_false;
}

// Sets none of the fields that cpp_set_language writes, so neither call undoes the other. Options
// not listed keep the zero they got when the engine was allocated.
static void set_option_defaults(cpp_engine_options &o) {
  o.discard_comments = 1;
  o.discard_comments_in_macro_exp = 1;
  o.cpp_warn_deprecated = 1;
  // 2 means undecided; cpp_apply_post_options turns it into 0 or 1 once the trigraph option is
  // final.
  o.warn_trigraphs = 2;
  o.warn_multichar = 1;
  o.warn_endif_labels = 1;
  o.cpp_warn_variadic_macros = 1;
  o.warn_builtin_macro_redefined = 1;
  o.dollars_in_ident = 1;
  o.warn_dollars = 1;
  o.track_macro_expansion = 2;
  o.operator_names = 1;
  o.warn_literal_suffix = 1;
  o.ext_numeric_literals = 1;
  o.warn_normalize = 1;
  o.cpp_warn_c90_c99_compat = -1;
  o.cpp_warn_c11_c2x_compat = -1;
  o.cpp_warn_bidirectional = BIDI_WARN_UNPAIRED;
  o.cpp_warn_unicode = true;
  o.precision = 32;
  o.char_precision = 8;
  o.int_precision = 32;
  o.wchar_precision = 32;
  o.unsigned_wchar = true;
  o.unsigned_utf8char = true;
  o.bytes_big_endian = true;
  o.canonical_system_headers = true;
  o.max_include_depth = 200;
}

// Builds an engine that is ready for its options and callbacks. The caller then adjusts those,
// calls cpp_apply_post_options, and registers the special built-ins, whose choice depends on both.
// SET is stored as a pointer and has to stay valid while the engine uses it.
cpp_engine *cpp_create_engine(int lang, string_hash_table *table,
                              line_map_set *set) {
  init_library();
  cpp_engine *engine =
      static_cast<cpp_engine *>(must_calloc(1, sizeof(cpp_engine)));
  cpp_set_language(engine, lang);
  set_option_defaults(engine->opts);
  engine->opts.narrow_charset = _cpp_default_input_charset();
  engine->opts.input_charset = _cpp_default_input_charset();
  engine->opts.wide_charset = nullptr;

  engine->line_table = set;
  // A first value taken from the defaults; cpp_apply_post_options computes it again from the final
  // option.
  engine->state.save_comments = !CPP_OPTION(engine, discard_comments);

  engine->avoid_paste.kind = CPP_PADDING;
  engine->avoid_paste.val.source = nullptr;
  engine->endarg.kind = CPP_EOF;
  engine->endarg.flags = 0;

  init_token_run(&engine->base_run, 250);
  // The first run and the first context are members of the engine, not separate allocations, so
  // cpp_destroy_engine starts freeing both chains at their next pointers.
  engine->cur_run = &engine->base_run;
  engine->cur_token = engine->base_run.base;
  engine->context = &engine->base_context;

  engine->a_buff = get_memory_buffer(engine, 0);
  engine->u_buff = get_memory_buffer(engine, 0);
  engine->time_stamp = -1;
  engine->time_stamp_kind = 0;

  init_expression_stack(engine);
  obstack_init_sized(&engine->buffer_ob, 0, 0, must_malloc, free);
  init_file_tables(engine);
  cpp_init_identifiers(engine, table);
  register_builtin_pragmas(engine);
  return engine;
}

void cpp_set_line_map_set(cpp_engine *engine, line_map_set *set) {
  engine->line_table = set;
}

line_map_set *cpp_engine_get_line_map_set(cpp_engine *engine) {
  return engine->line_table;
}

// The pointer leads into the engine itself, so changes made through it take effect directly and it
// is valid until the engine is destroyed.
cpp_engine_options *cpp_engine_get_options(cpp_engine *engine) {
  return &engine->opts;
}

cpp_engine_callbacks *cpp_engine_get_callbacks(cpp_engine *engine) {
  return &engine->cb;
}

// Copies the whole structure, replacing hooks set earlier. Do this before registering the special
// built-ins, because has_attribute_hook decides whether some of them exist.
void cpp_engine_set_callbacks(cpp_engine *engine,
                              const cpp_engine_callbacks *callbacks) {
  engine->cb = *callbacks;
}

location_t cpp_main_location(cpp_engine *engine) { return engine->main_loc; }

// Gives the spelling for an operator kind, or null when the kind has no named form.
const char *cpp_named_operator_name(int kind) {
  for (const named_operator_row &row : named_operator_table)
    if (row.kind == kind)
      return row.name;
  return nullptr;
}

// Flags are added to those the identifier already has. directive_index is reused to hold the
// operator's kind, so is_directive is cleared to keep the node from being taken for a directive.
static void mark_named_operators(cpp_engine *engine, unsigned flags) {
  for (const named_operator_row &row : named_operator_table) {
    identifier_node *node = cpp_identifier_lookup(
        engine, (const unsigned char *)row.name, row.length);
    node->flags |= flags;
    node->is_directive = 0;
    node->directive_index = row.kind;
  }
}

// Settles options that depend on one another, and so has to run after the last option is set. The
// order of the steps counts, since later ones read what earlier ones have changed.
void cpp_apply_post_options(cpp_engine *engine) {
  cpp_engine_options &o = engine->opts;
  // The comment option may have changed since the engine was created.
  engine->state.save_comments = !o.discard_comments;
  if (o.cplusplus)
    o.cpp_warn_traditional = 0;

  // Preprocessed input has had its macros expanded already, so expansion is turned off, except
  // with directives_only, where it is still to be done. Traditional mode is dropped in both cases.
  if (o.preprocessed) {
    if (!o.directives_only)
      engine->state.prevent_expansion = 1;
    o.traditional = 0;
  }
  // Undecided becomes the opposite of the trigraph option: warn when trigraphs are ignored, stay
  // quiet when they are replaced.
  if (o.warn_trigraphs == 2)
    o.warn_trigraphs = !o.trigraphs;
  // Comes after the step above so that traditional mode overrides its result and switches off both
  // the trigraphs and their warning.
  if (!o.preprocessed && o.traditional) {
    o.trigraphs = 0;
    o.warn_trigraphs = 0;
  }

  if (o.module_directives) {
    // The trailing blank makes a spelling that no ordinary identifier can have. For "export " the
    // full 7 characters give the node passed on, and the first 6 give the node recognised in the
    // source. "__import" has no blank, so one node serves as both.
    static const char *const names[] = {"export ", "module ", "import ",
                                        "__import"};
    for (unsigned i = 0; i < 4; i++) {
      size_t len = strlen(names[i]);
      const unsigned char *s = (const unsigned char *)names[i];
      identifier_node *passed = cpp_identifier_lookup(engine, s, len);
      identifier_node *recognised =
          i == 3 ? passed : cpp_identifier_lookup(engine, s, len - 1);
      recognised->flags |= NODE_MODULE;
      engine->spec_nodes.n_modules[i][0] = recognised;
      engine->spec_nodes.n_modules[i][1] = passed;
    }
  }

  // With operator names active the words become operators, and the warning flags are added on
  // request. Without them the words stay identifiers and get the warning flags alone.
  if (o.cplusplus && o.operator_names) {
    mark_named_operators(engine,
                         NODE_OPERATOR | (o.warn_cxx_operator_names
                                              ? NODE_DIAGNOSTIC | NODE_WARN_OPERATOR
                                              : 0));
  } else if (o.warn_cxx_operator_names) {
    mark_named_operators(engine, NODE_DIAGNOSTIC | NODE_WARN_OPERATOR);
  }
}

// Looking up the name creates or finds its node, which then becomes a built-in macro whatever it
// was before. This is why the same function can restore a built-in.
static void register_builtin_row(cpp_engine *engine, const builtin_row &row) {
  identifier_node *node = cpp_identifier_lookup(
      engine, (const unsigned char *)row.name, row.length);
  node->type = NT_BUILTIN_MACRO;
  node->value.builtin = row.kind;
  if (row.warn)
    node->flags |= NODE_WARN;
}

// Decides by position and by kind. Of the 17 rows, traditional mode leaves out indexes 15 and 16,
// _Pragma and __STDC__. Otherwise __STDC__ alone is in question, and it is registered when
// stdc_0_in_system_headers is set and std is not.
static bool builtin_row_wanted(cpp_engine *engine, unsigned i) {
  const builtin_row &row = builtin_macro_table[i];
  if (CPP_OPTION(engine, traditional)) {
    if (i >= builtin_count - 2)
      return false;
  } else if (i == builtin_count - 1 &&
             !(CPP_OPTION(engine, stdc_0_in_system_headers) &&
               !CPP_OPTION(engine, std))) {
    return false;
  }
  // Kinds 11 to 13 cover the attribute tests and __has_builtin. They are left out for assembler
  // and when there is no hook to answer them.
  if (row.kind >= 11 && row.kind <= 13 &&
      (CPP_OPTION(engine, lang) == CLK_ASM || !engine->cb.has_attribute_hook))
    return false;
  return true;
}

void cpp_register_special_builtins(cpp_engine *engine) {
  for (unsigned i = 0; i < builtin_count; i++)
    if (builtin_row_wanted(engine, i))
      register_builtin_row(engine, builtin_macro_table[i]);
}

// Does nothing for a name that is not in the table, or one that the current options leave out.
void cpp_restore_special_builtin(cpp_engine *engine, const char *name) {
  size_t len = strlen(name);
  for (unsigned i = 0; i < builtin_count; i++) {
    const builtin_row &row = builtin_macro_table[i];
    // Comparing len + 1 bytes includes the final NUL; the length test before it keeps memcmp
    // inside both strings.
    if (row.length == len && !memcmp(row.name, name, len + 1) &&
        builtin_row_wanted(engine, i))
      register_builtin_row(engine, row);
  }
}

// Ends the run but leaves the engine allocated, so its options and results can still be read until
// cpp_destroy_engine. A null DEPS_STREAM means that no dependency rules are written.
void cpp_finish(cpp_engine *engine, FILE *deps_stream) {
  if (CPP_OPTION(engine, warn_unused_macros))
    cpp_for_each_identifier(engine, warn_if_unused_macro, nullptr);
  while (engine->buffer)
    pop_input_buffer(engine);
  if (deps_stream)
    deps_write_rules(engine, deps_stream, 72);
  if (CPP_OPTION(engine, print_include_names))
    report_missing_guards(engine);
}

void cpp_free_pushed_macros(cpp_engine *engine);
void cpp_free_assertions(cpp_engine *engine);

// Releases what the engine owns and then the engine itself, so pointers from the option and
// callback getters are invalid afterwards. The line map set came from the caller and is not freed
// here.
void cpp_destroy_engine(cpp_engine *engine) {
  free(engine->op_stack);
  cpp_free_pushed_macros(engine);
  cpp_free_assertions(engine);
  // Does nothing after cpp_finish, which has emptied the stack; it serves an engine that is
  // destroyed without being finished.
  while (engine->buffer)
    pop_input_buffer(engine);
  free(engine->macro_buffer);
  deps_free(engine->deps);
  engine->deps = nullptr;
  free_file_tables(engine);
  if (engine->no_search_path) {
    free(engine->no_search_path->name);
    free(engine->no_search_path);
  }
  obstack_release(&engine->buffer_ob, nullptr);
  cpp_destroy_identifiers(engine);
  charset_converter_close(&engine->narrow_cset_desc);
  charset_converter_close(&engine->utf8_cset_desc);
  charset_converter_close(&engine->char16_cset_desc);
  charset_converter_close(&engine->char32_cset_desc);
  charset_converter_close(&engine->wide_cset_desc);
  free_memory_buffers(engine->a_buff);
  free_memory_buffers(engine->u_buff);
  free_memory_buffers(engine->free_buffs);
  // The next pointer is read before the run that holds it is freed. The first run's tokens are
  // freed separately after the loop, because that run is part of the engine.
  for (token_run *run = engine->base_run.next; run;) {
    token_run *next = run->next;
    free(run->base);
    free(run);
    run = next;
  }
  free(engine->base_run.base);
  free(engine->out.base);
  // As with the runs, the base context is skipped because it lies inside the engine.
  for (token_context *c = engine->base_context.next; c;) {
    token_context *next = c->next;
    free(c->owned);
    free(c);
    c = next;
  }
  // The texts are separate allocations and have to go before the array that points to them.
  for (int i = 0; i < engine->comments.count; i++)
    free(engine->comments.entries[i].text);
  free(engine->comments.entries);
  cpp_free_macro_state(engine);
  free(engine);
}
