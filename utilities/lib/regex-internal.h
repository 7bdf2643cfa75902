// What the parts of the utilities' regular-expression engine share: the
// parse tree, the node automaton, its deterministic states and the input
// string that compilation and matching read through.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>
#include <wctype.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "regex-engine.h"

namespace tamsel {

// Token kinds, shared by the parse tree and the automaton's nodes.  The
// kinds 8 to 15 are the epsilon kinds: they consume no input.
enum re_token_type : uint8_t {
  CHARACTER = 1,
  END_OF_RE = 2,
  SIMPLE_BRACKET = 3,
  OP_BACK_REF = 4,
  OP_PERIOD = 5,
  COMPLEX_BRACKET = 6,
  OP_UTF8_PERIOD = 7,
  OP_OPEN_SUBEXP = 8,
  OP_CLOSE_SUBEXP = 9,
  OP_ALT = 10,
  OP_DUP_ASTERISK = 11,
  ANCHOR = 12,
  CONCAT = 16,
  SUBEXP = 17,
  OP_DUP_PLUS = 18,
  OP_DUP_QUESTION = 19,
  OP_OPEN_BRACKET = 20,
  OP_CLOSE_BRACKET = 21,
  OP_CHARSET_RANGE = 22,
  OP_OPEN_DUP_NUM = 23,
  OP_CLOSE_DUP_NUM = 24,
  OP_NON_MATCH_LIST = 25,
  OP_OPEN_COLL_ELEM = 26,
  OP_CLOSE_COLL_ELEM = 27,
  OP_OPEN_EQUIV_CLASS = 28,
  OP_CLOSE_EQUIV_CLASS = 29,
  OP_OPEN_CHAR_CLASS = 30,
  OP_CLOSE_CHAR_CLASS = 31,
  OP_WORD = 32,
  OP_NOTWORD = 33,
  OP_SPACE = 34,
  OP_NOTSPACE = 35,
  BACK_SLASH = 36,
};

inline bool is_epsilon_kind(unsigned type) { return (type & 0xF8) == 8; }

// Constraint bits of anchors and of the nodes reached behind them.
enum : unsigned {
  PREV_WORD_CONSTRAINT = 0x1,
  PREV_NOTWORD_CONSTRAINT = 0x2,
  NEXT_WORD_CONSTRAINT = 0x4,
  NEXT_NOTWORD_CONSTRAINT = 0x8,
  PREV_NEWLINE_CONSTRAINT = 0x10,
  NEXT_NEWLINE_CONSTRAINT = 0x20,
  PREV_BEGBUF_CONSTRAINT = 0x40,
  NEXT_ENDBUF_CONSTRAINT = 0x80,
  WORD_DELIM_CONSTRAINT = 0x100,
  NOT_WORD_DELIM_CONSTRAINT = 0x200,
};
enum : unsigned {
  INSIDE_WORD = PREV_WORD_CONSTRAINT | NEXT_WORD_CONSTRAINT,
  WORD_FIRST = PREV_NOTWORD_CONSTRAINT | NEXT_WORD_CONSTRAINT,
  WORD_LAST = PREV_WORD_CONSTRAINT | NEXT_NOTWORD_CONSTRAINT,
  INSIDE_NOTWORD = PREV_NOTWORD_CONSTRAINT | NEXT_NOTWORD_CONSTRAINT,
  LINE_FIRST = PREV_NEWLINE_CONSTRAINT,
  LINE_LAST = NEXT_NEWLINE_CONSTRAINT,
  BUF_FIRST = PREV_BEGBUF_CONSTRAINT,
  BUF_LAST = NEXT_ENDBUF_CONSTRAINT,
  WORD_DELIM = WORD_DELIM_CONSTRAINT,
  NOT_WORD_DELIM = NOT_WORD_DELIM_CONSTRAINT,
};

// Contexts of a position: what the character before it is.
enum : unsigned {
  CONTEXT_WORD = 1,
  CONTEXT_NEWLINE = 2,
  CONTEXT_BEGBUF = 4,
  CONTEXT_ENDBUF = 8,
};

inline bool prev_constraint_fails(unsigned constraint, unsigned context) {
  return ((constraint & PREV_WORD_CONSTRAINT) && !(context & CONTEXT_WORD)) ||
         ((constraint & PREV_NOTWORD_CONSTRAINT) &&
          (context & CONTEXT_WORD)) ||
         ((constraint & PREV_NEWLINE_CONSTRAINT) &&
          !(context & CONTEXT_NEWLINE)) ||
         ((constraint & PREV_BEGBUF_CONSTRAINT) &&
          !(context & CONTEXT_BEGBUF));
}
inline bool next_constraint_fails(unsigned constraint, unsigned context) {
  return ((constraint & NEXT_WORD_CONSTRAINT) && !(context & CONTEXT_WORD)) ||
         ((constraint & NEXT_NOTWORD_CONSTRAINT) &&
          (context & CONTEXT_WORD)) ||
         ((constraint & NEXT_NEWLINE_CONSTRAINT) &&
          !(context & CONTEXT_NEWLINE)) ||
         ((constraint & NEXT_ENDBUF_CONSTRAINT) &&
          !(context & CONTEXT_ENDBUF));
}

// A set of bytes.
struct byte_set {
  uint32_t w[8] = {};
  bool test(unsigned b) const { return (w[b >> 5] >> (b & 31)) & 1; }
  void set(unsigned b) { w[b >> 5] |= 1u << (b & 31); }
  void reset(unsigned b) { w[b >> 5] &= ~(1u << (b & 31)); }
  void invert() {
    for (uint32_t &x : w)
      x = ~x;
  }
  void intersect(const byte_set &o) {
    for (int i = 0; i < 8; ++i)
      w[i] &= o.w[i];
  }
  void unite(const byte_set &o) {
    for (int i = 0; i < 8; ++i)
      w[i] |= o.w[i];
  }
  bool empty() const {
    for (uint32_t x : w)
      if (x)
        return false;
    return true;
  }
  bool operator==(const byte_set &o) const {
    for (int i = 0; i < 8; ++i)
      if (w[i] != o.w[i])
        return false;
    return true;
  }
};

// What a bracket expression leaves for wide characters.
struct complex_bracket {
  std::vector<wchar_t> chars;  // also equivalence classes, collating symbols
  std::vector<std::pair<wchar_t, wchar_t>> ranges;
  std::vector<wctype_t> classes;
  bool non_match = false;
};

// A sorted set of distinct node indexes.
struct node_set {
  std::vector<int> elems;

  size_t count() const { return elems.size(); }
  bool empty() const { return elems.empty(); }
  void clear() { elems.clear(); }
  bool contains(int node) const;
  bool insert(int node);  // true when it was not there yet
  void merge(const node_set &other);
  bool operator==(const node_set &o) const { return elems == o.elems; }
};

union re_operand {
  uint32_t c;  // a byte of the pattern
  byte_set *sbcset;
  complex_bracket *mbcset;
  int idx;  // group or back-reference number
  uint32_t ctx_type;  // anchor kind
};

// A token of the pattern (and the operand of a tree node).
struct re_token {
  re_operand opr;
  uint8_t type = 0;
  unsigned mb_partial : 1;  // continues a multibyte character
  unsigned word_char : 1;
  unsigned opt_subexp : 1;  // a group in an optional or starred copy
  unsigned duplicated : 1;
  re_token() : mb_partial(0), word_char(0), opt_subexp(0), duplicated(0) {
    opr.idx = 0;
  }
};

struct bin_tree {
  bin_tree *parent, *left, *right;
  bin_tree *first, *next;
  int node_idx;
  re_token token;
};

// Tree nodes are allocated in blocks chained to the automaton.
constexpr int tree_block_nodes = 31;
struct tree_block {
  tree_block *next;
  bin_tree data[tree_block_nodes];
};

// A node of the automaton: a token with its constraint.
struct regex_node {
  re_operand opr;
  uint8_t type;
  unsigned constraint : 10;
  unsigned duplicated : 1;
  unsigned opt_subexp : 1;
  unsigned accept_mb : 1;
  unsigned mb_partial : 1;
  unsigned word_char : 1;
};

// A deterministic state: a set of automaton nodes, for one context.
struct dfa_state {
  unsigned hash;
  node_set nodes;  // what is active (context filtering applied)
  node_set non_eps_nodes;
  node_set inveclosure;
  node_set entrance_nodes;  // the set it was acquired for
  std::unique_ptr<dfa_state *[]> trtable;       // 256 entries
  std::unique_ptr<dfa_state *[]> word_trtable;  // 512 entries
  unsigned context : 4;
  unsigned halt : 1;
  unsigned accept_mb : 1;
  unsigned has_backref : 1;
  unsigned has_constraint : 1;
  unsigned with_context : 1;
};

struct state_bucket {
  std::vector<dfa_state *> states;
};

struct regex_automaton {
  std::vector<regex_node> nodes;
  size_t nodes_alloc = 0;
  std::vector<int> nexts;
  std::vector<int> org_indices;
  // Destinations without input, the preferred one first.
  std::vector<std::vector<int>> edests;
  std::vector<node_set> eclosures;
  std::vector<node_set> inveclosures;  // empty unless needed
  std::vector<state_bucket> state_table;
  std::vector<std::unique_ptr<dfa_state>> all_states;
  dfa_state *init_state = nullptr;
  dfa_state *init_state_word = nullptr;
  dfa_state *init_state_nl = nullptr;
  dfa_state *init_state_begbuf = nullptr;

  bin_tree *str_tree = nullptr;
  tree_block *str_tree_storage = nullptr;
  int str_tree_storage_idx = tree_block_nodes;

  byte_set sb_char;  // bytes that are whole characters
  unsigned state_hash_mask = 0;
  int init_node = 0;
  int nbackref = 0;
  uint32_t used_bkref_map = 0;
  uint32_t completed_bkref_map = 0;

  bool has_plural_match = false;
  bool has_mb_node = false;
  bool is_utf8 = false;
  bool map_notascii = false;
  bool word_ops_used = false;
  bool newline_anchor = false;
  bool no_sub = false;
  bool icase = false;
  int mb_cur_max = 1;
  byte_set word_char;
  uint32_t syntax = 0;
  std::vector<int> subexp_map;  // empty when it is the identity
  size_t re_nsub = 0;
  std::mutex lock;

  // Storage of the bracket sets the nodes point to.
  std::vector<std::unique_ptr<byte_set>> sbcsets;
  std::vector<std::unique_ptr<complex_bracket>> mbcsets;

  ~regex_automaton();
};

// The subject (or pattern) as the engine reads it.
struct regex_input {
  const unsigned char *raw_mbs = nullptr;
  const unsigned char *mbs = nullptr;  // working bytes
  std::vector<unsigned char> mbs_buf;  // when they differ from the raw ones
  std::vector<wint_t> wcs;  // multibyte only; WEOF continues a character
  // Working position to raw position (from the window's start), kept only
  // when case folding changed the byte length of some character.
  std::vector<int> offsets;
  // Where in the subject folding changes a character's byte length, and
  // by how much all such characters from there to the end change it.
  std::vector<int> fold_pos;
  std::vector<int> fold_delta_from;
  mbstate_t cur_state;
  int raw_mbs_idx = 0;
  int valid_len = 0;
  int valid_raw_len = 0;
  int bufs_len = 0;
  int cur_idx = 0;
  int raw_len = 0;
  int len = 0;
  int raw_stop = 0;
  int stop = 0;
  unsigned tip_context = 0;
  const unsigned char *trans = nullptr;
  const byte_set *word_char = nullptr;
  bool icase = false;
  bool is_utf8 = false;
  bool map_notascii = false;
  bool mbs_allocated = false;
  bool offsets_needed = false;
  bool newline_anchor = false;
  bool word_ops_used = false;
  int mb_cur_max = 1;
  int eflags = 0;
};

// Input.  Working positions count from the window's start, RAW_MBS_IDX
// bytes into the subject.
int input_init(regex_input *input, const char *str, int len, int init_len,
               const regex_automaton *dfa, int eflags);
// Makes at least NEED bytes valid (bounded by the length); REG_ESPACE when
// the buffers cannot grow.
int input_extend(regex_input *input, int need);
// Moves the window to start at the subject's byte IDX.
int input_reconstruct(regex_input *input, int idx);
// The raw position (from the window's start) of working position IDX.
int input_raw_offset(const regex_input *input, int idx);
unsigned input_context_at(const regex_input *input, int idx, int eflags);
// Length in bytes of the character starting at IDX (1 in a single-byte
// input); 0 when IDX continues a character.
int input_char_len(const regex_input *input, int idx);
bool input_first_byte(const regex_input *input, int idx);

// Automaton.
int compile_automaton(regex_t *preg, const char *pattern, size_t length,
                      uint32_t syntax);
void free_automaton(regex_automaton *dfa);
void compute_fastmap(regex_t *preg);
dfa_state *acquire_state_context(regex_automaton *dfa, const node_set &nodes,
                                 unsigned context);
dfa_state *acquire_state(regex_automaton *dfa, const node_set &nodes);
// The transition table of STATE; false on memory exhaustion.
bool build_trtable(regex_automaton *dfa, dfa_state *state);
// Whether NODE accepts the single byte B as a whole character (its
// next-character constraint aside).
bool node_accepts_byte(const regex_automaton *dfa, const regex_node &node,
                       unsigned b);

// Parser.
int parse_pattern(regex_automaton *dfa, const char *pattern, size_t length,
                  uint32_t syntax, size_t *nsub, bin_tree **tree);
bin_tree *create_tree(regex_automaton *dfa, bin_tree *left, bin_tree *right,
                      uint8_t type);
bin_tree *create_token_tree(regex_automaton *dfa, bin_tree *left,
                            bin_tree *right, const re_token &token);

// Search.
int search_internal(const regex_t *preg, const char *string, int length,
                    int start, int last_start, int stop, size_t nmatch,
                    regmatch_t pmatch[], int eflags);

} // namespace tamsel
