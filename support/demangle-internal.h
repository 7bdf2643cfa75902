// What the demangler's parser and printer files share: the vocabulary rows,
// the parse state, the printer state and the operations each side offers the
// other.  Not for clients; they use support/demangle.h.
#pragma once

#include "support/demangle.h"

#include <cstddef>
#include <cstdint>

// The texts of the vocabulary rows, each ended by a null byte, in one block:
// the rows keep 32-bit offsets into it, so the tables need no relocation when
// a program starts and stay in read-only, shared pages.
extern const char demangle_table_strings[];
// The offset of a text a row does not have.
#define DEMANGLE_NO_TEXT 0xffffffffu

inline const char *demangle_table_text(uint32_t offset) {
  return offset == DEMANGLE_NO_TEXT ? nullptr : demangle_table_strings + offset;
}

struct demangle_builtin_row {
  uint32_t code_at;
  uint32_t name_at;
  int name_length;
  uint32_t java_name_at;
  int java_length;
  int print_class;

  const char *code() const { return demangle_table_text(code_at); }
  const char *name() const { return demangle_table_text(name_at); }
  const char *java_name() const { return demangle_table_text(java_name_at); }
};

enum {
  DEMANGLE_PRINT_NONE = 0,
  DEMANGLE_PRINT_INT = 1,
  DEMANGLE_PRINT_UNSIGNED = 2,
  DEMANGLE_PRINT_LONG = 3,
  DEMANGLE_PRINT_UNSIGNED_LONG = 4,
  DEMANGLE_PRINT_LONG_LONG = 5,
  DEMANGLE_PRINT_UNSIGNED_LONG_LONG = 6,
  DEMANGLE_PRINT_BOOL = 7,
  DEMANGLE_PRINT_FLOAT = 8,
  DEMANGLE_PRINT_VOID = 9,
};

struct demangle_operator_row {
  uint32_t code_at;
  uint32_t text_at;
  int text_length;
  int operands;

  const char *code() const { return demangle_table_text(code_at); }
  const char *text() const { return demangle_table_text(text_at); }
};

struct demangle_abbrev_row {
  char code;
  uint32_t short_text_at;
  int short_length;
  uint32_t full_text_at;
  int full_length;
  uint32_t ctor_name_at;
  int ctor_length;

  const char *short_text() const { return demangle_table_text(short_text_at); }
  const char *full_text() const { return demangle_table_text(full_text_at); }
  const char *ctor_name() const {  // null when none
    return demangle_table_text(ctor_name_at);
  }
};

extern const demangle_builtin_row demangle_builtin_types[36];
extern const demangle_operator_row demangle_operators[72];
extern const demangle_abbrev_row demangle_std_abbreviations[7];

// Working storage of one demangling; the arrays belong to the caller.
struct demangle_parse_state {
  const char *input;
  const char *input_end;
  int options;
  const char *cursor;
  demangle_component *components;
  int components_used;
  int components_capacity;
  demangle_component **substitutions;
  int substitutions_used;
  int substitutions_capacity;
  demangle_component *last_name;
  int in_expression;
  int in_conversion;
  int unresolved_mode;  // 1 newer reading allowed, -1 taken, 0 older only
  int function_nesting;
  int depth;            // nested parse steps in progress
  long steps;           // parse steps taken
  long step_limit;      // most parse steps allowed (see demangle_init_state)
};

// Sets up STATE over INPUT (of LENGTH bytes) with caller-provided arrays.
void demangle_init_state(demangle_parse_state *state, const char *input, size_t length,
                         int options, demangle_component *components, int capacity,
                         demangle_component **substitutions, int substitution_capacity);

// Component construction (the arena of the state).
demangle_component *demangle_make_component(demangle_parse_state *state,
                                            demangle_comp_kind kind,
                                            demangle_component *left,
                                            demangle_component *right);
demangle_component *demangle_make_name(demangle_parse_state *state, const char *text,
                                       int length);
int demangle_add_substitution(demangle_parse_state *state, demangle_component *component);

// Parser of names and types.
demangle_component *demangle_parse_mangled_name(demangle_parse_state *state, int top_level);
demangle_component *demangle_parse_encoding(demangle_parse_state *state, int top_level);
demangle_component *demangle_parse_name(demangle_parse_state *state, int add_substitution);
demangle_component *demangle_parse_prefix(demangle_parse_state *state, int add_substitution);
demangle_component *demangle_parse_unqualified_name(demangle_parse_state *state,
                                                    demangle_component *scope,
                                                    demangle_component *module);
demangle_component *demangle_parse_source_name(demangle_parse_state *state);
demangle_component *demangle_parse_type(demangle_parse_state *state);
demangle_component *demangle_parse_bare_function_type(demangle_parse_state *state,
                                                     int has_return_type);
// Parameter types up to the end of the input, ".", "E", "RE" or "OE".
demangle_component *demangle_parse_parameter_list(demangle_parse_state *state);
demangle_component *demangle_parse_template_args(demangle_parse_state *state);
demangle_component *demangle_parse_template_arg(demangle_parse_state *state);
// Template arguments up to "E" without the leading "I".
demangle_component *demangle_parse_template_arg_run(demangle_parse_state *state);
demangle_component *demangle_parse_template_param(demangle_parse_state *state);
demangle_component *demangle_parse_literal(demangle_parse_state *state);
demangle_component *demangle_parse_operator_name(demangle_parse_state *state);
int demangle_parse_number(demangle_parse_state *state);

// Expression parser.
demangle_component *demangle_parse_expression(demangle_parse_state *state);
demangle_component *demangle_parse_expression_list(demangle_parse_state *state,
                                                   char terminator);

// Parse steps nest through these guards; a step past the depth limit fails.
struct demangle_depth_guard {
  demangle_parse_state *state;
  bool ok;
  explicit demangle_depth_guard(demangle_parse_state *s)
      : state(s),
        ok(++s->depth <= DEMANGLE_PARSE_DEPTH_LIMIT && ++s->steps <= s->step_limit) {}
  ~demangle_depth_guard() { --state->depth; }
};

inline char demangle_peek(const demangle_parse_state *state) { return *state->cursor; }
inline char demangle_peek_next(const demangle_parse_state *state) {
  return state->cursor[0] ? state->cursor[1] : '\0';
}
inline void demangle_advance(demangle_parse_state *state, int n) {
  while (n-- > 0 && *state->cursor) ++state->cursor;
}
inline bool demangle_check_char(demangle_parse_state *state, char c) {
  if (*state->cursor != c) return false;
  ++state->cursor;
  return true;
}
inline bool demangle_is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool demangle_is_lower(char c) { return c >= 'a' && c <= 'z'; }
inline bool demangle_is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// True for the qualifiers of a member function's object and its exception
// and transaction specifications.
bool demangle_is_member_fn_qualifier(const demangle_component *component);
// True for the kinds that hold two operands (left and right).
bool demangle_has_operands(demangle_comp_kind kind);
// False when a component lacks an operand its kind requires (only trees
// built by hand can, the parser never builds them).
bool demangle_operands_present(const demangle_component *component);

// ---------------------------------------------------------------------------
// Printer.

struct demangle_template_entry {
  demangle_template_entry *next;
  const demangle_component *tmpl;
};

struct demangle_modifier_entry {
  demangle_modifier_entry *next;
  const demangle_component *mod;
  int printed;
  demangle_template_entry *templates;
};

struct demangle_print_link {
  const demangle_component *component;
  demangle_print_link *parent;
};

struct demangle_saved_scope {
  const demangle_component *container;
  demangle_template_entry *templates;
};

struct demangle_printer {
  char buffer[256];
  size_t length;
  char last_char;
  demangle_sink sink;
  void *sink_arg;
  demangle_template_entry *templates;
  demangle_modifier_entry *modifiers;
  int failed;
  int depth;
  int lambda_template_parms;
  int pack_index;
  unsigned long flush_count;
  demangle_print_link *component_stack;
  demangle_saved_scope *saved_scopes;
  int saved_scopes_used;
  int saved_scopes_capacity;
  demangle_template_entry *template_copies;
  int template_copies_used;
  int template_copies_capacity;
  const demangle_component *current_template;
  // Bounds on the work of one printing: characters produced and print
  // steps taken.  Once either runs out the printer stops (and fails).
  size_t output_total;
  long steps;
  int stopped;
};

// Most print steps (component printings and pack searches) of one printing.
constexpr long DEMANGLE_PRINT_STEP_LIMIT = 1L << 18;
// Nested print calls allowed, and levels walked by the counting pass.
constexpr int DEMANGLE_PRINT_DEPTH_LIMIT = 1025;

int demangle_print(int options, demangle_component *tree, demangle_sink sink, void *sink_arg);

void demangle_print_component(demangle_printer *p, int options, const demangle_component *dc);
void demangle_print_subexpression(demangle_printer *p, int options,
                                  const demangle_component *dc);
void demangle_print_operator(demangle_printer *p, int options, const demangle_component *dc);
void demangle_append_char(demangle_printer *p, char c);
void demangle_append_string(demangle_printer *p, const char *text);
void demangle_append_buffer(demangle_printer *p, const char *text, size_t length);
void demangle_append_number(demangle_printer *p, long value);
inline void demangle_print_fail(demangle_printer *p) { p->failed = 1; }

// Pack support shared by the expression printer.
const demangle_component *demangle_find_pack(demangle_printer *p,
                                             const demangle_component *dc, int depth);
int demangle_pack_length(const demangle_component *pack);

// Expression printer.
void demangle_print_unary_expr(demangle_printer *p, int options, const demangle_component *dc);
void demangle_print_binary_expr(demangle_printer *p, int options, const demangle_component *dc);
void demangle_print_ternary_expr(demangle_printer *p, int options, const demangle_component *dc);
int demangle_print_fold(demangle_printer *p, int options, const demangle_component *dc);
int demangle_print_member_init(demangle_printer *p, int options, const demangle_component *dc);
