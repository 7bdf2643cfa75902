// Macro records, the expander's private state and the calls the macro
// files share with the directives and pragmas.
#pragma once

#include "libvexelpre/cpp-internal.h"

#include <vector>

struct macro_record {
  union {
    identifier_node **parameters;
    macro_record *next;  // assertion answers
  } parm;
  location_t line;
  unsigned count;
  uint16_t paramc;
  uint8_t lazy;
  unsigned kind : 2;  // 0 token-based, 1 assertion answer, 2 traditional
  unsigned fun_like : 1;
  unsigned variadic : 1;
  unsigned syshdr : 1;
  unsigned used : 1;
  unsigned extra_tokens : 1;
  unsigned imported : 1;
  preprocessing_token *expansion;
};

// Storage of the macro code: permanent blocks (records, which live until
// the engine is destroyed) and expansion blocks (tokens of expansions in
// progress, released once the lexer is read again outside any expansion).
struct macro_state {
  std::vector<void *> permanent;
  std::vector<void *> expansion;
  size_t expansion_bytes = 0;
  // Small expansion blocks are carved from chunks (one malloc for many
  // tokens); a release makes every chunk free again, and they are kept.
  std::vector<void *> chunks;
  size_t chunks_used = 0;  // chunks in use, from the front
  unsigned char *chunk_next = nullptr;
  unsigned char *chunk_end = nullptr;
  // Expansions stop growing past this many bytes of expansion storage
  // (exponentially growing macros would otherwise exhaust memory).
  size_t expansion_limit = (size_t)256 << 20;
  bool limit_reported = false;
  unsigned ignore_pragma_operator = 0;
  // Parameters being read: node, its previous payload and kind.
  struct saved_parameter {
    identifier_node *node;
    decltype(identifier_node::value) value;
    unsigned type;
  };
  std::vector<saved_parameter> parameters;
  std::vector<char> definition_text;
};

macro_state *cpp_macro_state(cpp_engine *);
void cpp_free_macro_state(cpp_engine *);
void *macro_permanent_alloc(cpp_engine *, size_t n);
void *macro_expansion_alloc(cpp_engine *, size_t n);
// Frees every expansion block at once (the chunks are kept for reuse).
void macro_expansion_release(macro_state *s);

bool create_macro_definition(cpp_engine *, identifier_node *node);
bool save_macro_parameter(cpp_engine *, unsigned index, identifier_node *node,
                          identifier_node *spelling);
void restore_macro_parameters(cpp_engine *, unsigned count);
macro_record *new_macro_record(cpp_engine *, int kind);
bool _cpp_notify_macro_use(cpp_engine *, identifier_node *node,
                           location_t loc);
macro_record *macro_record_of(cpp_engine *, identifier_node *node,
                              location_t loc);
void cpp_define_lazily(cpp_engine *, identifier_node *node, unsigned n);
macro_record *cpp_get_deferred_macro(cpp_engine *, identifier_node *node,
                                     location_t loc);
int warn_if_unused_macro(cpp_engine *, identifier_node *node, void *);
const unsigned char *cpp_macro_definition_text(cpp_engine *,
                                               identifier_node *node);
unsigned macro_real_token_count(const macro_record *m);

// __VA_OPT__ tracking while defining (ARG null) and while expanding.
struct macro_argument;
struct vaopt_tracker {
  enum { ERROR = 0, DROP = 1, INCLUDE = 2, BEGIN = 3, END = 4 };
  cpp_engine *engine;
  bool variadic;
  macro_argument *arg;
  int state = 0;
  location_t location = 0;
  bool stringify = false;
  bool last_was_paste = false;
  location_t paste_location = 0;
  int cached = 0;  // 0 unknown, else DROP or INCLUDE
  vaopt_tracker(cpp_engine *e, bool v, macro_argument *a)
      : engine(e), variadic(v), arg(a) {}
  int update(const preprocessing_token *token);
  bool completed();
};

// Expansion (macro-expand.cc).
struct macro_argument {
  preprocessing_token *first;  // COUNT tokens and the end-of-argument token
  preprocessing_token *expanded;
  preprocessing_token *stringified;
  unsigned count;
  unsigned expanded_count;
  bool omitted;  // the variadic argument was left out
  // With expansion tracking: the virtual location of each token of FIRST
  // (COUNT + 1 entries) and of EXPANDED, as read in the caller.
  location_t *virt_locs;
  location_t *expanded_virt_locs;
};
void expand_argument(cpp_engine *, macro_argument *arg);
void _cpp_pop_context(cpp_engine *);
void push_macro_token_context(cpp_engine *, identifier_node *macro,
                              const preprocessing_token *first,
                              unsigned count);
// Pushes the one token a built-in macro gave; inside a tracked expansion
// it gets a macro map of its own at LOC.
void push_builtin_result(cpp_engine *, identifier_node *node,
                         const preprocessing_token *token, location_t loc);
preprocessing_token *macro_temp_token(cpp_engine *,
                                      const preprocessing_token *from);
bool is_end_of_argument(cpp_engine *, const preprocessing_token *t);

// Built-in macros (builtin-macros.cc).
int expand_builtin_macro(cpp_engine *, identifier_node *node, location_t loc,
                         location_t expansion_loc);
const unsigned char *_cpp_builtin_macro_text(cpp_engine *,
                                             identifier_node *node,
                                             location_t loc);
int cpp_time_stamp(cpp_engine *, int64_t *out);
unsigned char *cpp_quote_string(unsigned char *dest, const unsigned char *src,
                                size_t length);
// Whether a header can be found (the file search answers it).
bool has_header(cpp_engine *, const char *name, bool angle, int type);
// The expansion statistics are the line table's process-wide totals
// (linemap_num_expanded_macros, linemap_num_macro_tokens).
