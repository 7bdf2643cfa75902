// What the files of the preprocessor share: the engine record, input
// buffers with their line notes, token runs, memory buffers, the reporting
// family and the lexer's internal entry points.
#pragma once

#include "libvexelpre/charset-convert.h"
#include "libvexelpre/cpp-engine.h"
#include "libvexelpre/diagnostic-services.h"
#include "libvexelpre/string-table.h"
#include "support/obstack.h"

#include <cstdarg>
#include <cstdint>

// Holds the state of a preprocessing run in one cpp_engine and declares the calls through which
// its stages work on it. Source text sits in a stack of input_buffer records, whose cleaned lines
// carry notes on what was changed; tokens are stored in chained runs and handed out through a
// stack of contexts. Directive handlers take the engine alone, learn from it which directive they
// serve, and steer the lexer by setting fields of lexer_state before they ask for tokens. Reports,
// line locations and client hooks go through the same engine.
struct directive_entry;
struct conditional_entry;
struct file_record;
struct search_dir;
struct pragma_entry;
struct pushed_macro;
struct expression_operator;

// Modes that change how the next tokens are read, so a handler has to set them before it asks for
// a token: include_directive_common sets save_comments and in_directive before it reads the header
// name.
struct lexer_state {
  unsigned char in_directive;  // 1 in a directive, 2 in an include-like one
  unsigned char directive_wants_padding;
  unsigned char skipping;
  unsigned char angled_headers;
  unsigned char in_expression;
  unsigned char save_comments;
  unsigned char va_args_ok;
  unsigned char poisoned_ok;
  // A depth and not a flag: error_or_warning adds one before it reads the message text and takes
  // one away afterwards, so an outer caller that had expansion off still has it off.
  unsigned char prevent_expansion;
  unsigned char parsing_args;  // 0 none, 1 looking for '(', 2 collecting
  unsigned char discarding_output;
  unsigned int skip_eval;
  unsigned char in_deferred_pragma;
  unsigned char directive_file_token;  // header-name token count
  unsigned char pragma_allow_expansion;
};

// A spot in a cleaned line that changed: '\\' escaped newline, ' ' escaped
// newline after blanks, a trigraph's third character, '\n' the end of the
// line, 0 already handled.
struct line_note {
  const unsigned char *pos;
  unsigned int type;
};

// One text being read, linked through prev to the one below it in the stack. Conditionals and
// flags are kept per buffer, apart from those of the text below.
struct input_buffer {
  const unsigned char *cur;
  // Start of the current line, from which cpp_buffer_column counts.
  const unsigned char *line_base;
  const unsigned char *next_line;
  const unsigned char *buf;
  const unsigned char *rlimit;
  const unsigned char *to_free;
  // Array of notes_cap entries of which the first notes_used are filled; cur_note is an index, so
  // it stays good when the array moves to grow.
  line_note *notes;
  unsigned int cur_note;
  unsigned int notes_used;
  unsigned int notes_cap;
  input_buffer *prev;
  file_record *file;
  const unsigned char *timestamp;
  conditional_entry *if_stack;
  bool need_line : 1;
  bool warned_cplusplus_comments : 1;
  bool from_stage3 : 1;
  bool return_at_eof : 1;
  bool main_file : 1;
  // 0 for ordinary text; directive_linemarker stores 1 after flag 3 and 2 after flags 3 and 4.
  // CPP_IN_SYSTEM_HEADER takes either nonzero value as a system header.
  unsigned char sysp;
};

// An array of tokens in a chain of such arrays. Linking in another run, in place of enlarging this
// one, leaves the addresses of tokens already handed out unchanged.
struct token_run {
  token_run *next;
  token_run *prev;
  preprocessing_token *base;
  preprocessing_token *limit;
};

// Bytes from base up to cur are taken and those from cur up to limit are free: with cur 40 and
// limit 100 bytes past base, 60 are left.
struct memory_buffer {
  memory_buffer *next;
  unsigned char *base;
  unsigned char *cur;
  unsigned char *limit;
};

// A run of tokens the lexer or a macro expansion hands out.
struct token_context {
  token_context *next;
  token_context *prev;
  // tokens_kind tells which token member is live: direct walks an array of tokens, indirect an
  // array of pointers to tokens. Reading through the wrong one would take tokens for pointers, or
  // pointers for tokens.
  union {
    struct {
      const preprocessing_token *first;
      const preprocessing_token *last;
    } direct;
    struct {
      const preprocessing_token **first;
      const preprocessing_token **last;
    } indirect;
    // Traditional mode: the unread text of a macro or of the base line.
    struct {
      const unsigned char *first;
      const unsigned char *last;
    } text;
  } u;
  memory_buffer *buff;
  void *c;  // the macro node, or the macro context
  int tokens_kind;  // 0 indirect, 1 direct, 2 extended indirect
  preprocessing_token *owned;  // token array freed when the context ends
  // Virtual location of each unread token of a direct array, moving with
  // u.direct.first; null when the context's tokens keep their own.
  location_t *virt_locs;
};
void pop_all_token_contexts(cpp_engine *);
// Pushes a context over COUNT tokens at FIRST (OWNED is freed with it).
void push_token_context(cpp_engine *, const preprocessing_token *first,
                        unsigned count, preprocessing_token *owned);

// Nodes looked up once and kept, so that a name is recognised by comparing pointers, as
// read_macro_name does with n_defined. This relies on the hash table having a single node per
// spelling.
struct special_nodes {
  identifier_node *n_defined;
  identifier_node *n_true;
  identifier_node *n_false;
  identifier_node *n__VA_ARGS__;
  identifier_node *n__VA_OPT__;
  // Module names: the form recognised while lexing, the form passed on.
  identifier_node *n_modules[4][2];
};

struct cpp_engine {
  // Top of the stack of texts. It can be null, which CPP_IN_SYSTEM_HEADER allows for and
  // cpp_buffer_column does not.
  input_buffer *buffer;
  input_buffer *overlaid_buffer;
  lexer_state state;
  // May be null: cpp_highest_line then gives 0 and announce_file_change does nothing.
  line_map_set *line_table;
  // Location the define, undef, include and ident hooks receive as the place of the directive.
  location_t directive_line;

  memory_buffer *a_buff;
  memory_buffer *u_buff;
  memory_buffer *free_buffs;

  // The bottom context is part of the engine and needs no allocation of its own; context points to
  // the one in use.
  token_context base_context;
  token_context *context;

  // Has to point into directive_table while a handler runs: parse_include_operand compares its
  // address with the T_PRAGMA entry, and messages print its name.
  const directive_entry *directive;
  preprocessing_token directive_result;
  location_t invocation_location;
  identifier_node *top_most_macro_node;
  bool about_to_expand_macro_p;

  search_dir *quote_include;
  search_dir *bracket_include;
  search_dir *no_search_path;
  file_record *all_files;
  file_record *main_file;
  void *file_hash;
  void *dir_hash;
  void *file_hash_entries;
  void *nonexistent_file_hash;
  obstack nonexistent_file_ob;
  bool quote_ignores_source_dir;
  bool seen_once_only;
  identifier_node *mi_cmacro;
  identifier_node *mi_ind_cmacro;
  bool mi_valid;

  // One past the token read last, which is why error_or_warning finds the directive's name at
  // cur_token[-1].
  preprocessing_token *cur_token;
  token_run base_run;
  token_run *cur_run;
  unsigned int lookaheads;
  unsigned int keep_tokens;

  unsigned char *macro_buffer;
  unsigned int macro_buffer_len;

  charset_converter narrow_cset_desc;
  charset_converter utf8_cset_desc;
  charset_converter char16_cset_desc;
  charset_converter char32_cset_desc;
  charset_converter wide_cset_desc;

  const unsigned char *date;
  const unsigned char *time;
  int64_t time_stamp;
  int time_stamp_kind;

  preprocessing_token avoid_paste;
  preprocessing_token endarg;

  dependency_record *deps;
  obstack hash_ob;
  obstack buffer_ob;
  pragma_entry *pragmas;

  // A hook may be null, so it is tested before each call in the directive handlers.
  cpp_engine_callbacks cb;

  // Its stack also stores the file names given in line directives, so it has to live as long as
  // the line maps that point to them.
  string_hash_table *hash_table;
  expression_operator *op_stack;
  expression_operator *op_limit;

  cpp_engine_options opts;

  special_nodes spec_nodes;

  bool our_hashtable;

  struct {
    unsigned char *base;
    unsigned char *limit;
    unsigned char *cur;
    location_t first_line;
  } out;
  const unsigned char *saved_cur;
  const unsigned char *saved_rlimit;
  const unsigned char *saved_line_base;

  void *savedstate;
  unsigned int counter;
  comment_table comments;
  pushed_macro *pushed_macros;
  location_t forced_token_location;
  location_t main_loc;

  // The guard of the main buffer, recorded when it is popped (until file
  // records keep their own).
  identifier_node *main_guard;

  // Macro records and expansion storage (macro-definitions.cc).
  struct macro_state *macros;

};

// Expands to the member itself, so it can be assigned to as well as read; the second argument is a
// bare field name, not an expression.
#define CPP_OPTION(engine, field) ((engine)->opts.field)
#define CPP_BUFFER(engine) ((engine)->buffer)
#define CPP_PEDANTIC(engine) CPP_OPTION(engine, cpp_pedantic)
#define CPP_WTRADITIONAL(engine) CPP_OPTION(engine, cpp_warn_traditional)
// False when no buffer is open. The engine argument is evaluated twice, so it must have no side
// effects.
#define CPP_IN_SYSTEM_HEADER(engine) \
  ((engine)->buffer && (engine)->buffer->sysp)

extern unsigned char cpp_trigraph_map[256];

// Reporting (messages are message ids of the "vexelpre" catalogue).
bool cpp_report(cpp_engine *, int level, const char *msgid, ...);
// The warning calls take a reason, such as CPP_W_WARNING_DIRECTIVE, where cpp_report takes a
// level. msgid is a format, so text from the source has to be passed as an argument to "%s"; a '%'
// in it would otherwise be read as a conversion.
bool cpp_report_warning(cpp_engine *, int reason, const char *msgid, ...);
bool cpp_report_pedwarning(cpp_engine *, int reason, const char *msgid, ...);
bool cpp_report_warning_syshdr(cpp_engine *, int reason, const char *msgid,
                               ...);
bool cpp_report_warning_at(cpp_engine *, int reason, annotated_location *,
                           const char *msgid, ...);
bool cpp_report_pedwarning_at(cpp_engine *, int reason, annotated_location *,
                              const char *msgid, ...);
bool cpp_report_with_line(cpp_engine *, int level, location_t, unsigned col,
                          const char *msgid, ...);
bool cpp_report_warning_with_line(cpp_engine *, int reason, location_t,
                                  unsigned col, const char *msgid, ...);
bool cpp_report_pedwarning_with_line(cpp_engine *, int reason, location_t,
                                     unsigned col, const char *msgid, ...);
bool cpp_report_warning_with_line_syshdr(cpp_engine *, int reason,
                                         location_t, unsigned col,
                                         const char *msgid, ...);
bool cpp_report_at(cpp_engine *, int level, location_t, const char *msgid,
                   ...);
bool cpp_report_at_annotated(cpp_engine *, int level, annotated_location *,
                             const char *msgid, ...);
bool cpp_report_errno(cpp_engine *, int level, const char *msgid);
bool cpp_report_errno_filename(cpp_engine *, int level, const char *filename,
                               location_t loc);
location_t cpp_diagnostic_location(cpp_engine *);

// Lines and buffers.
void clean_logical_line(cpp_engine *);
bool fetch_fresh_line(cpp_engine *);
bool cpp_fetch_fresh_line(cpp_engine *);
// Advances the line table by one line; HINT is the next line's length.
void cpp_increment_line(cpp_engine *, unsigned hint);
void _cpp_process_line_notes(cpp_engine *, bool in_comment);
void init_token_run(token_run *run, unsigned count);
token_run *next_token_run(token_run *run);
preprocessing_token *insert_temp_token(cpp_engine *);
memory_buffer *get_memory_buffer(cpp_engine *, size_t min_size);
void release_memory_buffers(cpp_engine *, memory_buffer *chain);
memory_buffer *extend_memory_buffer(cpp_engine *, memory_buffer *buff,
                                    size_t extra);
// Gets the address of the caller's pointer because the buffer may be replaced; pointers into the
// old one should be worked out afresh afterwards.
void append_extend_buffer(cpp_engine *, memory_buffer **buff, size_t extra);
void free_memory_buffers(memory_buffer *chain);
unsigned char *unaligned_alloc(cpp_engine *, size_t n);
unsigned char *copy_to_unaligned(cpp_engine *, const unsigned char *bytes,
                                 size_t n);
unsigned char *aligned_alloc(cpp_engine *, size_t n);
unsigned char *commit_aligned(cpp_engine *, size_t n);
// cur must not be past limit: the negative difference would turn into a huge size_t.
#define MEMORY_BUFFER_ROOM(b) ((size_t)((b)->limit - (b)->cur))

// Lexing.
preprocessing_token *lex_direct_token(cpp_engine *);
identifier_node *lex_identifier_text(cpp_engine *, const unsigned char *text);
const unsigned char *warn_invalid_utf8(cpp_engine *, const unsigned char *p);
int handle_directive_line(cpp_engine *, bool indented);
const preprocessing_token *cpp_next_token(cpp_engine *);
// Makes the last COUNT tokens be read again; directive_linemarker gives back the line number this
// way.
void _cpp_backup_tokens(cpp_engine *, unsigned count);
void cpp_init_identifiers(cpp_engine *, string_hash_table *table);
void cpp_destroy_identifiers(cpp_engine *);
identifier_node *identifier_node_alloc(string_hash_table *table);

// Identifier characters and escapes the lexer accepts (see
// lex-identifier-chars.cc).
struct normalize_state {
  uint32_t previous;
  unsigned char prev_class;
  int level;  // 0 NFKC, 1 NFC, 2 NFC for identifiers, 3 not normalised
};
// Filled by position, so it has to follow the order of the fields; the level starts at 0, NFKC.
#define INITIAL_NORMALIZE_STATE {0, 0, 0}
bool lex_accept_ucn(cpp_engine *, const unsigned char **pstr,
                    const unsigned char *limit, int identifier_pos,
                    normalize_state *nst, uint32_t *cp);
bool lex_accept_utf8(cpp_engine *, const unsigned char **pstr,
                     const unsigned char *limit, int identifier_pos,
                     normalize_state *nst, uint32_t *cp);
identifier_node *lex_identifier_from_spelling(cpp_engine *,
                                              const unsigned char *spelling,
                                              size_t length);

// Bidirectional controls.
enum bidi_kind {
  BIDI_NONE = 0,
  // Embeddings and overrides are closed by PDF, the isolates on the next line by PDI, so a closing
  // control must be matched against the kind that was opened. LRM and RLM are single marks that
  // open nothing.
  BIDI_LRE, BIDI_RLE, BIDI_LRO, BIDI_RLO,
  BIDI_LRI, BIDI_RLI, BIDI_FSI,
  BIDI_PDF, BIDI_PDI,
  BIDI_LRM, BIDI_RLM
};
bidi_kind bidi_kind_of_utf8(cpp_engine *, const unsigned char *p,
                            location_t *out);
bidi_kind bidi_kind_of_ucn(const unsigned char *p, bool is_U,
                           const unsigned char **end);
bidi_kind bidi_kind_of_name(cpp_engine *, const unsigned char *p,
                            location_t *out);
location_t bidi_byte_range_location(cpp_engine *, const unsigned char *p,
                                    unsigned n);
void bidi_warn_on_char(cpp_engine *, bidi_kind kind, bool ucn,
                       location_t loc);
void bidi_warn_on_close(cpp_engine *, const unsigned char *p);
// The number of open contexts (for the tests of the stack).
unsigned bidi_open_count();
// Takes no engine, so the stack of open contexts is shared by all engines in the process.
void bidi_clear();

// The highest line's location in the engine's set.
inline location_t cpp_highest_line(cpp_engine *engine) {
  return engine->line_table ? engine->line_table->highest_line : 0;
}
// Counts bytes from 0: a pointer to the first byte of the line gives 0, one five bytes on gives 5.
// P has to lie in the current line of an open buffer.
inline unsigned cpp_buffer_column(cpp_engine *engine,
                                  const unsigned char *p) {
  return (unsigned)(p - engine->buffer->line_base);
}

// #if arithmetic on expression values (expressions.cc).
expression_value value_from_u64(uint64_t v);
bool value_bit(expression_value v, unsigned bit);
expression_value value_trim(expression_value v, unsigned precision);
expression_value value_multiply_unsigned(expression_value a,
                                         expression_value b,
                                         unsigned precision, bool *overflow);
expression_value value_add_unsigned(expression_value a, expression_value b,
                                    unsigned precision, bool *overflow);
bool parse_if_expression(cpp_engine *engine, bool is_if);
void init_expression_stack(cpp_engine *engine);

// Directives (directives.cc and the handler files).
struct directive_entry;
// A handler gets its operands from the lexer and the rest, such as the directive's entry and line,
// from the engine, so these must be set before the call.
typedef void (*directive_handler)(cpp_engine *);
// A wrapped number still counts as success and is flagged through WRAPPED alone, so callers have
// to look at both results.
int parse_line_number(const unsigned char *text, size_t length,
                      uint32_t *value, bool *wrapped);
struct directive_entry {
  directive_handler handler;
  const char *name;
  unsigned short length;
  unsigned char origin;
  unsigned char flags;
};
// Values are indexes into directive_table and must keep its order; T_SCCS is 20, the last of the
// 21 entries.
enum {
  T_DEFINE = 0, T_INCLUDE, T_ENDIF, T_IFDEF, T_IF, T_ELSE, T_IFNDEF,
  T_UNDEF, T_LINE, T_ELIF, T_ELIFDEF, T_ELIFNDEF, T_ERROR, T_PRAGMA,
  T_WARNING, T_INCLUDE_NEXT, T_IDENT, T_IMPORT, T_ASSERT, T_UNASSERT,
  T_SCCS
};
extern const directive_entry directive_table[21];
void register_directive_names(cpp_engine *);
void run_directive_text(cpp_engine *, int directive, const char *text,
                        size_t length);
void end_directive_line(cpp_engine *, bool skip_line);
void check_eol(cpp_engine *, bool expand);
void check_eol_endif_labels(cpp_engine *);
void skip_rest_of_line(cpp_engine *);
// Null means that the caller has no name to work on, not that an error was reported here: a
// poisoned name gives null in silence.
identifier_node *read_macro_name(cpp_engine *, bool is_def_or_undef);
bool node_defined_for_conditional(cpp_engine *, identifier_node *node,
                                  location_t loc, bool *vanished);
// REASON is one of the LC_ values, passed as an int and cast to line_map_reason inside.
void announce_file_change(cpp_engine *, int reason, const char *name,
                          unsigned line, int sysp);
bool test_assertion(cpp_engine *, int *value);
void register_builtin_pragmas(cpp_engine *);

// The directive handlers.
void directive_define(cpp_engine *);
void directive_undef(cpp_engine *);
void directive_include(cpp_engine *);
void directive_import(cpp_engine *);
void directive_include_next(cpp_engine *);
void directive_line(cpp_engine *);
// Serves lines such as # 33 "file.h" 1, which have no name and so no value in the enum above. The
// number must be the token read last, since the handler begins by giving one token back.
void directive_linemarker(cpp_engine *);
void directive_error(cpp_engine *);
void directive_warning(cpp_engine *);
void directive_ident(cpp_engine *);
void directive_pragma(cpp_engine *);
void directive_assert(cpp_engine *);
void directive_unassert(cpp_engine *);
char *interpret_untranslated(cpp_engine *, const preprocessing_token *token);
void cpp_make_system_header(cpp_engine *, int level);
