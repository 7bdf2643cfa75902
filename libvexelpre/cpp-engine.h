// The preprocessor engine as its clients see it: the engine's option block
// and callback block, tokens, identifier nodes, and the calls that create an
// engine, feed it text and pull tokens from it.  Everything else the engine
// keeps is private to libvexelpre.
#pragma once

#include "libvexelpre/line-map.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct cpp_engine;
struct string_hash_table;
struct input_buffer;
struct macro_record;
struct dependency_record;
struct comment_table;

// Levels of the diagnostic callback.
enum cpp_diagnostic_level {
  CPP_DL_WARNING = 0,
  CPP_DL_WARNING_SYSHDR = 1,
  CPP_DL_PEDWARN = 2,
  CPP_DL_ERROR = 3,
  CPP_DL_ICE = 4,
  CPP_DL_NOTE = 5,
  CPP_DL_FATAL = 6
};

// Warning reasons: the option that controls a message (0 for none).
enum cpp_warning_reason {
  CPP_W_NONE = 0,
  CPP_W_DEPRECATED = 1,
  CPP_W_COMMENTS = 2,
  CPP_W_TRIGRAPHS = 4,
  CPP_W_MULTICHAR = 5,
  CPP_W_TRADITIONAL = 6,
  CPP_W_LONG_LONG = 7,
  CPP_W_ENDIF_LABELS = 8,
  CPP_W_VARIADIC_MACROS = 10,
  CPP_W_BUILTIN_MACRO_REDEFINED = 11,
  CPP_W_UNDEF = 13,
  CPP_W_UNUSED_MACROS = 14,
  CPP_W_CXX_OPERATOR_NAMES = 15,
  CPP_W_NORMALIZE = 16,
  CPP_W_WARNING_DIRECTIVE = 18,
  CPP_W_LITERAL_SUFFIX = 19,
  CPP_W_SIZE_T_LITERALS = 20,
  CPP_W_DATE_TIME = 21,
  CPP_W_PEDANTIC = 22,
  CPP_W_C90_C99_COMPAT = 23,
  CPP_W_C11_C2X_COMPAT = 24,
  CPP_W_CXX11_COMPAT = 25,
  CPP_W_EXPANSION_TO_DEFINED = 27,
  CPP_W_BIDIRECTIONAL = 28,
  CPP_W_INVALID_UTF8 = 29,
  CPP_W_UNICODE = 30
};

// Token kinds, numbered 0 to 84.
enum cpp_token_kind : uint8_t {
#define TOKEN_OP(name, spelling) CPP_##name,
#define TOKEN_KIND(name, category) CPP_##name,
#include "libvexelpre/token-kinds.def"
#undef TOKEN_OP
#undef TOKEN_KIND
  CPP_TOKEN_KIND_COUNT
};
static_assert(CPP_TOKEN_KIND_COUNT == 85, "85 token kinds");
static_assert(CPP_EOF == 22 && CPP_NAME == 54 && CPP_PADDING == 84,
              "token kinds in their numeric order");

// Token flags.
enum {
  PREV_WHITE = 0x1,
  DIGRAPH = 0x2,
  STRINGIFY_ARG = 0x4,
  PASTE_LEFT = 0x8,
  NAMED_OP = 0x10,
  PREV_FALLTHROUGH = 0x20,
  COLON_SCOPE = 0x80,
  SP_DIGRAPH = 0x100,
  SP_PREV_WHITE = 0x200,
  NO_EXPAND = 0x400,
  PRAGMA_OP = 0x800,
  BOL = 0x1000,
  // The PREV_WHITE of a line's first token stands for the line break inside
  // a macro's arguments only: nothing stood before it on its own line.
  ARGS_LINE_BREAK = 0x2000
};

// Identifier-node flags.
enum {
  NODE_OPERATOR = 0x1,
  NODE_POISONED = 0x2,
  NODE_DIAGNOSTIC = 0x4,
  NODE_WARN = 0x8,
  NODE_DISABLED = 0x10,
  NODE_USED = 0x20,
  NODE_CONDITIONAL = 0x40,
  NODE_WARN_OPERATOR = 0x80,
  NODE_MODULE = 0x100
};

// Node kinds.
enum { NT_VOID = 0, NT_MACRO_ARG = 1, NT_USER_MACRO = 2, NT_BUILTIN_MACRO = 3 };

struct identifier_node {
  const unsigned char *spelling;  // NUL-terminated, owned by the table
  uint32_t length;
  uint32_t hash;
  uint32_t is_directive : 1;
  uint32_t directive_index : 7;  // or the token kind of a named operator
  uint32_t rid_code : 8;
  uint32_t flags : 9;
  uint32_t type : 2;
  uint32_t padding : 5;
  uint32_t deferred;
  union {
    macro_record *macro;
    unsigned short arg_index;
    int builtin;
    void *answers;
  } value;
};

struct cpp_counted_string {
  unsigned int length;
  const unsigned char *text;
};

struct preprocessing_token {
  location_t location;
  uint8_t kind;
  uint16_t flags;
  union {
    struct {
      identifier_node *node;
      identifier_node *spelling;
    } ident;
    cpp_counted_string str;
    struct {
      unsigned arg_no;
      identifier_node *spelling;
    } macro_arg;
    unsigned token_no;
    unsigned pragma;
    const preprocessing_token *source;
  } val;
};

// What dependency output is asked for; the dependency code gives the rest
// of its block meaning.
struct cpp_dependency_options {
  // 0 none; 1 user headers only; 2 system headers too.
  unsigned char style;
  bool missing_files;      // a missing header is a dependency (-MG)
  bool phony_targets;      // a rule without commands per dependency (-MP)
  bool modules;
  bool ignore_main_file;
  bool need_preprocessor_output;
};

// Language codes, rows of the per-language defaults.
enum cpp_language {
#define LANG(name, ...) CLK_##name,
#include "libvexelpre/language-defaults.def"
#undef LANG
  CLK_COUNT
};
static_assert(CLK_COUNT == 24, "24 language rows");

struct cpp_engine_options {
  int lang;
  unsigned char cplusplus;
  unsigned char cplusplus_comments;
  unsigned char objc;
  unsigned char discard_comments;
  unsigned char discard_comments_in_macro_exp;
  unsigned char trigraphs;
  unsigned char digraphs;
  unsigned char extended_numbers;
  unsigned char uliterals;
  unsigned char utf8_char_literals;
  unsigned char rliterals;
  unsigned char print_include_names;
  unsigned char cpp_warn_deprecated;
  unsigned char warn_comments;
  unsigned char warn_date_time;
  unsigned char warn_missing_include_dirs;
  unsigned char warn_trigraphs;
  unsigned char warn_multichar;
  unsigned char cpp_warn_traditional;
  unsigned char cpp_warn_long_long;
  unsigned char warn_endif_labels;
  unsigned char warn_num_sign_change;
  unsigned char cpp_warn_variadic_macros;
  unsigned char warn_builtin_macro_redefined;
  unsigned char cpp_warn_implicit_fallthrough;
  unsigned char remap;
  unsigned char dollars_in_ident;
  unsigned char extended_identifiers;
  unsigned char warn_dollars;
  unsigned char warn_undef;
  unsigned char warn_expansion_to_defined;
  unsigned char warn_unused_macros;
  unsigned char c99;
  unsigned char std;
  unsigned char cpp_pedantic;
  unsigned char preprocessed;
  unsigned char debug;
  unsigned char track_macro_expansion;
  unsigned char operator_names;
  unsigned char warn_cxx_operator_names;
  unsigned char traditional;
  unsigned char user_literals;
  unsigned char warn_literal_suffix;
  unsigned char ext_numeric_literals;
  unsigned char c11_identifiers;
  unsigned char xid_identifiers;
  unsigned char binary_constants;
  unsigned char digit_separators;
  unsigned char dfp_constants;
  unsigned char va_opt;
  unsigned char scope;
  unsigned char elifdef;
  unsigned char warning_directive;
  unsigned char module_directives;
  unsigned char size_t_literals;
  unsigned char delimited_escape_seqs;
  unsigned char true_false;
  const char *narrow_charset;
  const char *wide_charset;
  const char *input_charset;
  int warn_normalize;
  bool warn_invalid_pch;
  bool restore_pch_deps;
  signed char cpp_warn_c90_c99_compat;
  signed char cpp_warn_c11_c2x_compat;
  bool cpp_warn_cxx11_compat;
  bool cpp_warn_cxx20_compat;
  unsigned char cpp_warn_bidirectional;
  unsigned char cpp_warn_invalid_utf8;
  bool cpp_warn_unicode;
  bool cpp_input_charset_explicit;
  cpp_dependency_options deps;
  unsigned precision;
  unsigned char_precision;
  unsigned int_precision;
  unsigned wchar_precision;
  bool unsigned_char;
  bool unsigned_wchar;
  bool unsigned_utf8char;
  bool bytes_big_endian;
  unsigned char stdc_0_in_system_headers;
  bool directives_only;
  bool canonical_system_headers;
  unsigned max_include_depth;
  unsigned char main_search;
};

// Bits of the bidirectional-control warning level.
enum {
  BIDI_WARN_UNPAIRED = 1,
  BIDI_WARN_ANY = 2,
  BIDI_WARN_UCN = 4
};

// The client's callbacks; a null slot is not called.
struct cpp_engine_callbacks {
  void (*line_change_hook)(cpp_engine *, const preprocessing_token *, int);
  void (*file_change_hook)(cpp_engine *, const ordinary_line_map *);
  void (*dir_change_hook)(cpp_engine *, const char *);
  void (*include_hook)(cpp_engine *, location_t, const unsigned char *,
                       const char *, int, const preprocessing_token **);
  void (*define_hook)(cpp_engine *, location_t, identifier_node *);
  void (*undef_hook)(cpp_engine *, location_t, identifier_node *);
  void (*ident_hook)(cpp_engine *, location_t, const cpp_counted_string *);
  void (*unknown_pragma_hook)(cpp_engine *, location_t);
  int (*valid_pch_hook)(cpp_engine *, const char *, int);
  void (*read_pch_hook)(cpp_engine *, const char *, int, const char *);
  const char *(*missing_header_hook)(cpp_engine *, const char *, void **);
  identifier_node *(*macro_to_expand_hook)(cpp_engine *,
                                           const preprocessing_token *);
  // Level, warning reason, where, translated message and its arguments;
  // answers whether the message was emitted.
  bool (*diagnostic_hook)(cpp_engine *, int level, int reason,
                          annotated_location *, const char *message,
                          va_list *args);
  void (*used_define_hook)(cpp_engine *, location_t, identifier_node *);
  void (*used_undef_hook)(cpp_engine *, location_t, identifier_node *);
  void (*before_define_hook)(cpp_engine *);
  void (*used_hook)(cpp_engine *, location_t, identifier_node *);
  int (*has_attribute_hook)(cpp_engine *, bool);
  int (*has_builtin_hook)(cpp_engine *);
  void (*lazy_macro_hook)(cpp_engine *, macro_record *, unsigned);
  macro_record *(*deferred_macro_hook)(cpp_engine *, location_t,
                                       identifier_node *);
  int64_t (*source_date_epoch_hook)(cpp_engine *);
  const char *(*suggestion_hook)(cpp_engine *, const char *,
                                 const char *const *);
  void (*comment_hook)(cpp_engine *, location_t, const unsigned char *,
                       size_t);
  const char *(*remap_filename_hook)(const char *);
  char *(*translate_include_hook)(cpp_engine *, line_map_set *, location_t,
                                  const char *);
};

// Creating and configuring an engine.  TABLE may be null: the engine then
// owns a table of its own.  SET is not owned.
cpp_engine *cpp_create_engine(int lang, string_hash_table *table,
                              line_map_set *set);
void cpp_set_language(cpp_engine *engine, int lang);
void cpp_set_line_map_set(cpp_engine *engine, line_map_set *set);
cpp_engine_options *cpp_engine_get_options(cpp_engine *engine);
cpp_engine_callbacks *cpp_engine_get_callbacks(cpp_engine *engine);
void cpp_engine_set_callbacks(cpp_engine *engine,
                              const cpp_engine_callbacks *callbacks);
line_map_set *cpp_engine_get_line_map_set(cpp_engine *engine);
// Settles options that depend on each other; once, after the client has set
// them.
void cpp_apply_post_options(cpp_engine *engine);
const char *cpp_named_operator_name(int kind);
void cpp_register_special_builtins(cpp_engine *engine);
void cpp_restore_special_builtin(cpp_engine *engine, const char *name);
// Defines the standard macros (__STDC__, the version macros, ...).
void cpp_register_standard_macros(cpp_engine *engine, bool hosted);
location_t cpp_main_location(cpp_engine *engine);
// Ends the unit: every buffer still open is popped (with its unterminated
// groups reported).
void cpp_finish(cpp_engine *engine, FILE *deps_stream);
void cpp_destroy_engine(cpp_engine *engine);

// Input: LENGTH bytes at TEXT, followed by the sentinel the converting file
// reader leaves ('\r' when the text ends with one, else '\n'); lines are
// cleaned in place.  The text is not copied and must outlive the buffer.
input_buffer *push_input_buffer(cpp_engine *engine, unsigned char *text,
                                size_t length, bool from_stage3);
void pop_input_buffer(cpp_engine *engine);
// Marks the top buffer as a system header of LEVEL (0 user code).
void cpp_set_buffer_system_header(cpp_engine *engine, int level);

// Identifiers.
identifier_node *cpp_identifier_lookup(cpp_engine *engine,
                                       const unsigned char *text,
                                       size_t length);
bool cpp_identifier_is_macro(cpp_engine *engine, const unsigned char *text,
                             size_t length);
typedef int (*cpp_identifier_callback)(cpp_engine *, identifier_node *,
                                       void *);
void cpp_for_each_identifier(cpp_engine *engine,
                             cpp_identifier_callback callback, void *data);

// Tokens.
const preprocessing_token *_cpp_lex_token(cpp_engine *engine);
const preprocessing_token *lex_peek_token(cpp_engine *engine, int index);
const char *token_kind_name(int kind, int flags);
// 0 operator, 1 identifier, 2 literal, 3 none.
int token_spelling_category(int kind);
unsigned token_spelling_size(const preprocessing_token *token);
unsigned char *spell_token(cpp_engine *engine,
                           const preprocessing_token *token,
                           unsigned char *buffer, bool for_string);
unsigned char *spell_identifier_ucns(unsigned char *buffer,
                                     identifier_node *node);
unsigned char *token_text(cpp_engine *engine,
                          const preprocessing_token *token);
void write_token(const preprocessing_token *token, FILE *stream);
// Writes the rest of the line's tokens, blanks where white space was, and
// a newline.
void write_rest_of_line(cpp_engine *engine, FILE *stream);
char *rest_of_line_text(cpp_engine *engine, const char *directive_name);
bool tokens_equivalent(const preprocessing_token *a,
                       const preprocessing_token *b);
bool tokens_would_paste(cpp_engine *engine, const preprocessing_token *a,
                        const preprocessing_token *b);
void force_token_locations(cpp_engine *engine, location_t loc);
void stop_forcing_token_locations(cpp_engine *engine);
bool token_is_identifier(const preprocessing_token *token, const char *text);

struct saved_comment {
  char *text;
  location_t location;
};
struct comment_table {
  saved_comment *entries;
  int count;
  int allocated;
};
comment_table *saved_comments(cpp_engine *engine);

// Number classification: the word a client reads the type of a numeric
// literal from.
enum {
  CPP_N_CATEGORY = 0x000F,
  CPP_N_INVALID = 0x0000,
  CPP_N_INTEGER = 0x0001,
  CPP_N_FLOATING = 0x0002,
  CPP_N_WIDTH = 0x00F0,
  CPP_N_SMALL = 0x0010,
  CPP_N_MEDIUM = 0x0020,
  CPP_N_LARGE = 0x0040,
  CPP_N_RADIX = 0x0F00,
  CPP_N_DECIMAL = 0x0100,
  CPP_N_HEX = 0x0200,
  CPP_N_OCTAL = 0x0400,
  CPP_N_BINARY = 0x0800,
  CPP_N_UNSIGNED = 0x1000,
  CPP_N_IMAGINARY = 0x2000,
  CPP_N_DFLOAT = 0x4000,
  CPP_N_DEFAULT = 0x8000,
  CPP_N_MD_W = 0x10000,
  CPP_N_MD_Q = 0x20000,
  CPP_N_FRACT = 0x100000,
  CPP_N_ACCUM = 0x200000,
  CPP_N_FLOATN = 0x400000,
  CPP_N_FLOATNX = 0x800000,
  CPP_N_USERDEF = 0x1000000,
  CPP_N_SIZE_T = 0x2000000,
  CPP_N_BFLOAT16 = 0x4000000
};
#define CPP_FLOATN_SHIFT 24

// A value of #if arithmetic: at most 128 bits, trimmed to the engine's
// precision.
struct expression_value {
  uint64_t high;
  uint64_t low;
  bool unsignedp;
  bool overflow;
};

// SUFFIX_START, when not null, gets the start of a user-defined suffix.
unsigned classify_number_token(cpp_engine *engine,
                               const preprocessing_token *token,
                               const char **suffix_start, location_t loc);
expression_value interpret_integer_token(cpp_engine *engine,
                                         const preprocessing_token *token,
                                         unsigned classification);
unsigned cpp_float_suffix_flags(cpp_engine *engine, const unsigned char *s,
                                size_t length);
unsigned cpp_int_suffix_flags(cpp_engine *engine, const unsigned char *s,
                              size_t length);
int userdef_string_base_kind(int kind);
int userdef_string_kind(int kind);
int userdef_char_base_kind(int kind);
int userdef_char_kind(int kind);
bool is_userdef_string_kind(int kind);
bool is_userdef_char_kind(int kind);
const unsigned char *userdef_suffix_start(const preprocessing_token *token);
expression_value cpp_sign_extend(expression_value value, unsigned precision);

// Pragmas the client registers: a handler run inside the preprocessor, or
// a deferred pragma handed out as a PRAGMA token with identifier IDENT.
void cpp_register_pragma_handler(cpp_engine *engine, const char *space,
                                 const char *name,
                                 void (*handler)(cpp_engine *),
                                 bool allow_expansion);
void cpp_register_deferred_pragma(cpp_engine *engine, const char *space,
                                  const char *name, unsigned ident,
                                  bool allow_expansion,
                                  bool allow_name_expansion);
// The _Pragma operator after its name: reads "( string )" and runs the
// string as a #pragma line; 1 when it was consumed, 0 after an error.  The
// built-in macro code calls it at the operator's expansion.
int do_pragma_operator(cpp_engine *engine, location_t expansion_loc);
// The macro-expanded token stream; the second form also gives the token's
// location (the invocation's while expansion tracking is off).
const preprocessing_token *cpp_next_token(cpp_engine *engine);
const preprocessing_token *cpp_next_token_with_location(cpp_engine *engine,
                                                        location_t *loc);
// Whether the current token comes from a built-in macro or a macro defined
// in a system header.
bool in_system_macro_expansion(cpp_engine *engine);
// Reads the current buffer to its end without output or expansion.
void cpp_scan_no_output(cpp_engine *engine);
// "macro \"%s\" is not used" for a macro of the main file never expanded
// or tested; 1, so that it can walk the identifiers.
int warn_if_unused_macro(cpp_engine *engine, identifier_node *node, void *);
// NAME's definition as "NAME(PARAMS) REPLACEMENT" (valid until the next
// call), or null when it is not a macro.
const unsigned char *cpp_macro_definition_text(cpp_engine *engine,
                                               identifier_node *node);
// The registered pragma names as texts (the caller hands the array back to
// cpp_restore_pragma_names) around a precompiled-header load.
char **cpp_save_pragma_names(cpp_engine *engine);
void cpp_restore_pragma_names(cpp_engine *engine, char **saved);

// Command-line definitions and assertions: "NAME", "NAME=VALUE",
// "NAME(PARAMS)=VALUE"; "PRED=ANSWER" or "PRED(ANSWER)".
void cpp_define_macro(cpp_engine *engine, const char *text);
void cpp_define_macro_quietly(cpp_engine *engine, const char *text);
void cpp_define_formatted(cpp_engine *engine, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void cpp_define_formatted_quietly(cpp_engine *engine, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void cpp_define_builtin_text(cpp_engine *engine, const char *text);
void cpp_undefine_macro(cpp_engine *engine, const char *name);
void cpp_assert_answer(cpp_engine *engine, const char *text);
void cpp_unassert_answer(cpp_engine *engine, const char *text);
void cpp_undefine_all(cpp_engine *engine);

// Traditional mode: the next logical line of text, after running the
// directives before it; false at the end of the input.  The line (without
// its newline) stays valid until the next call.
bool cpp_read_logical_line_traditional(cpp_engine *engine);
const unsigned char *cpp_traditional_line(cpp_engine *engine, size_t *length,
                                          location_t *first_line);

// Directives-only scanning: runs the directives (and module control lines)
// of every buffer and hands the rest of the text, unexpanded, to CB:
// CPP_DO_PRINT (unsigned line count, const unsigned char *start, size_t
// length) for a run of text, CPP_DO_LOCATION (location_t) for the line
// where copying resumes, CPP_DO_TOKEN (const preprocessing_token *,
// location_t spelling) for each token of a module control line.
enum directives_only_task {
  CPP_DO_PRINT = 0,
  CPP_DO_LOCATION = 1,
  CPP_DO_TOKEN = 2
};
typedef void (*directives_only_callback)(cpp_engine *, int task, void *data,
                                         ...);
void cpp_directive_only_process(cpp_engine *engine, void *data,
                                directives_only_callback cb);

// Until files are stacked by the file code: marks the top buffer as the
// main file (its controlling-macro detection starts), and the macro that
// guards it once its end is reached, or null.
void cpp_set_main_buffer(cpp_engine *engine);
identifier_node *cpp_controlling_macro(cpp_engine *engine);
// The header name after "<" up to ">" (the caller frees it).
char *cpp_read_angled_header(cpp_engine *engine);
