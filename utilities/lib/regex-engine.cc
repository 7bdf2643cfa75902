// Compilation follows the pattern language of the syntax word (tokenizer,
// recursive-descent grammar, bracket expressions); matching walks the
// parse tree from each candidate start and keeps the longest match, with
// groups chosen leftmost and then longest in group order.

#include "regex-engine.h"

#include <errno.h>
#include <langinfo.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform.h"
#include "translation.h"

namespace tamsel {

namespace {

enum token_kind {
  T_CHARACTER = 1,
  T_END = 2,
  T_SIMPLE_BRACKET = 3,
  T_BACKREF = 4,
  T_PERIOD = 5,
  T_OPEN_GROUP = 8,
  T_CLOSE_GROUP = 9,
  T_ALT = 10,
  T_STAR = 11,
  T_ANCHOR = 12,
  T_CONCAT = 16,
  T_GROUP = 17,
  T_PLUS = 18,
  T_QUESTION = 19,
  T_OPEN_BRACKET = 20,
  T_OPEN_INTERVAL = 23,
  T_CLOSE_INTERVAL = 24,
  T_WORD = 32,
  T_NOTWORD = 33,
  T_SPACE = 34,
  T_NOTSPACE = 35,
  T_BACKSLASH = 36,
  T_EMPTY = 100,    // matches the empty string
  T_REPEAT = 101,   // interval or star, plus, question
};

enum anchor_kind {
  INSIDE_WORD = 0x5,
  WORD_FIRST = 0x6,
  WORD_LAST = 0x9,
  INSIDE_NOTWORD = 0xA,
  LINE_FIRST = 0x10,
  LINE_LAST = 0x20,
  BUF_FIRST = 0x40,
  BUF_LAST = 0x80,
  WORD_DELIM = 0x100,
  NOT_WORD_DELIM = 0x200,
};

constexpr int repetition_max = 32767;

struct bracket {
  bool negated = false;
  std::vector<wchar_t> chars;
  std::vector<std::pair<wchar_t, wchar_t>> ranges;
  std::vector<wctype_t> classes;
};

struct node {
  int kind = T_EMPTY;
  wchar_t ch = 0;
  int number = 0;  // group or back-reference number, anchor kind
  int min = 0, max = 0;  // repetition; max -1 for no limit
  bracket *set = nullptr;
  node *left = nullptr, *right = nullptr;
};

} // namespace

// One step of the node automaton built from the parse tree.
struct instruction {
  int op;
  wchar_t ch;
  const bracket *set;
  int x, y;  // jump targets; the anchor kind for an assertion
};
enum { I_CHAR, I_ANY, I_SET, I_SPLIT, I_JMP, I_ASSERT, I_MATCH };

// A deterministic state: the automaton's nodes it stands for (assertions
// still unresolved, as they depend on the next character) and the context
// of the character before it.  Its transitions are built on first use.
struct dfa_state {
  std::vector<int> nodes;
  int before;  // context bits of the previous character
  struct edge {
    dfa_state *to = nullptr;
    bool match_before = false;  // a match ends just before this character
    bool built = false;
  };
  edge bytes[256];
  std::unordered_map<wchar_t, edge> wide;
  int match_at_end = -1;  // -1 unknown, else 0 or 1
};

struct regex_automaton {
  std::vector<instruction> program;  // empty with back-references
  // States shared by every search with this expression, per pair of
  // NOTBOL/NOTEOL flags.
  std::map<std::pair<int, std::vector<int>>, std::unique_ptr<dfa_state>>
      states;
  std::vector<std::unique_ptr<node>> nodes;
  std::vector<std::unique_ptr<bracket>> brackets;
  node *root = nullptr;
  uint32_t syntax = 0;
  bool icase = false;
  bool has_backrefs = false;
  bool multibyte = false;
};

namespace {

bool build_program(const node *t, std::vector<instruction> *prog);
void compute_fastmap(regex_t *preg);

bool word_char(wchar_t c) { return c == L'_' || iswalnum(c); }

// The pattern as characters, with the syntax word's rules.
struct parser {
  regex_automaton *re;
  std::vector<wchar_t> p;
  size_t at = 0;
  uint32_t syntax;
  int error = 0;
  int groups = 0;
  uint32_t completed = 0;  // groups 1..31 closed so far

  // The current token.
  int kind = 0;
  wchar_t ch = 0;
  int number = 0;
  size_t token_start = 0;

  node *make(int k) {
    re->nodes.emplace_back(new node);
    node *n = re->nodes.back().get();
    n->kind = k;
    return n;
  }
  node *join(int k, node *l, node *r) {
    node *n = make(k);
    n->left = l;
    n->right = r;
    return n;
  }

  bool has(uint32_t bit) const { return (syntax & bit) != 0; }

  // Reads the next token outside brackets; CARET_HERE tells whether a "^"
  // here is an anchor.
  void next(bool caret_here) {
    token_start = at;
    if (at >= p.size()) {
      kind = T_END;
      return;
    }
    wchar_t c = p[at++];
    ch = c;
    kind = T_CHARACTER;
    if (c == L'\\') {
      if (at >= p.size()) {
        kind = T_BACKSLASH;
        return;
      }
      wchar_t e = p[at++];
      ch = e;
      if (e == L'|' && !has(RE_LIMITED_OPS) && !has(RE_NO_BK_VBAR))
        kind = T_ALT;
      else if (e >= L'1' && e <= L'9' && !has(RE_NO_BK_REFS)) {
        kind = T_BACKREF;
        number = e - L'0';
      } else if (e == L'<' && !has(RE_NO_GNU_OPS)) {
        kind = T_ANCHOR;
        number = WORD_FIRST;
      } else if (e == L'>' && !has(RE_NO_GNU_OPS)) {
        kind = T_ANCHOR;
        number = WORD_LAST;
      } else if (e == L'b' && !has(RE_NO_GNU_OPS)) {
        kind = T_ANCHOR;
        number = WORD_DELIM;
      } else if (e == L'B' && !has(RE_NO_GNU_OPS)) {
        kind = T_ANCHOR;
        number = NOT_WORD_DELIM;
      } else if (e == L'w' && !has(RE_NO_GNU_OPS))
        kind = T_WORD;
      else if (e == L'W' && !has(RE_NO_GNU_OPS))
        kind = T_NOTWORD;
      else if (e == L's' && !has(RE_NO_GNU_OPS))
        kind = T_SPACE;
      else if (e == L'S' && !has(RE_NO_GNU_OPS))
        kind = T_NOTSPACE;
      else if (e == L'`' && !has(RE_NO_GNU_OPS)) {
        kind = T_ANCHOR;
        number = BUF_FIRST;
      } else if (e == L'\'' && !has(RE_NO_GNU_OPS)) {
        kind = T_ANCHOR;
        number = BUF_LAST;
      } else if (e == L'(' && !has(RE_NO_BK_PARENS))
        kind = T_OPEN_GROUP;
      else if (e == L')' && !has(RE_NO_BK_PARENS))
        kind = T_CLOSE_GROUP;
      else if (e == L'+' && !has(RE_LIMITED_OPS) && has(RE_BK_PLUS_QM))
        kind = T_PLUS;
      else if (e == L'?' && !has(RE_LIMITED_OPS) && has(RE_BK_PLUS_QM))
        kind = T_QUESTION;
      else if (e == L'{' && has(RE_INTERVALS) && !has(RE_NO_BK_BRACES))
        kind = T_OPEN_INTERVAL;
      else if (e == L'}' && has(RE_INTERVALS) && !has(RE_NO_BK_BRACES))
        kind = T_CLOSE_INTERVAL;
      return;
    }
    switch (c) {
    case L'\n':
      if (has(RE_NEWLINE_ALT))
        kind = T_ALT;
      break;
    case L'|':
      if (!has(RE_LIMITED_OPS) && has(RE_NO_BK_VBAR))
        kind = T_ALT;
      break;
    case L'*':
      kind = T_STAR;
      break;
    case L'+':
      if (!has(RE_LIMITED_OPS) && !has(RE_BK_PLUS_QM))
        kind = T_PLUS;
      break;
    case L'?':
      if (!has(RE_LIMITED_OPS) && !has(RE_BK_PLUS_QM))
        kind = T_QUESTION;
      break;
    case L'{':
      if (has(RE_INTERVALS) && has(RE_NO_BK_BRACES))
        kind = T_OPEN_INTERVAL;
      break;
    case L'}':
      if (has(RE_INTERVALS) && has(RE_NO_BK_BRACES))
        kind = T_CLOSE_INTERVAL;
      break;
    case L'(':
      if (has(RE_NO_BK_PARENS))
        kind = T_OPEN_GROUP;
      break;
    case L')':
      if (has(RE_NO_BK_PARENS))
        kind = T_CLOSE_GROUP;
      break;
    case L'[':
      kind = T_OPEN_BRACKET;
      break;
    case L'.':
      kind = T_PERIOD;
      break;
    case L'^':
      if (has(RE_CONTEXT_INDEP_ANCHORS) || caret_here || at == 1 ||
          (has(RE_NEWLINE_ALT) && at >= 2 && p[at - 2] == L'\n')) {
        kind = T_ANCHOR;
        number = LINE_FIRST;
      }
      break;
    case L'$':
      if (has(RE_CONTEXT_INDEP_ANCHORS) || at == p.size() || dollar_ends()) {
        kind = T_ANCHOR;
        number = LINE_LAST;
      }
      break;
    default:
      break;
    }
  }

  // Whether the token after a "$" closes a group or starts an alternative.
  bool dollar_ends() {
    size_t save_at = at;
    int save_kind = kind;
    wchar_t save_ch = ch;
    int save_number = number;
    size_t save_start = token_start;
    next(false);
    bool ends = kind == T_CLOSE_GROUP || kind == T_ALT;
    at = save_at;
    kind = save_kind;
    ch = save_ch;
    number = save_number;
    token_start = save_start;
    return ends;
  }

  node *character(wchar_t c) {
    node *n = make(T_CHARACTER);
    n->ch = c;
    return n;
  }

  node *class_node(const char *name, bool negated) {
    re->brackets.emplace_back(new bracket);
    bracket *b = re->brackets.back().get();
    b->classes.push_back(wctype(name));
    if (strcmp(name, "alnum") == 0)
      b->chars.push_back(L'_');
    b->negated = negated;
    node *n = make(T_SIMPLE_BRACKET);
    n->set = b;
    return n;
  }

  // One element of a bracket: a character, or a [:class:], [=c=] or [.c.]
  // item.  Kind 0 character, 1 class, 2 equivalence, 3 collating symbol.
  bool bracket_element(int *element_kind, wchar_t *c, std::string *name) {
    if (at >= p.size()) {
      error = REG_EBRACK;
      return false;
    }
    wchar_t first = p[at];
    if (first == L'[' && at + 1 < p.size() &&
        (p[at + 1] == L':' || p[at + 1] == L'=' || p[at + 1] == L'.') &&
        (p[at + 1] != L':' || has(RE_CHAR_CLASSES))) {
      wchar_t delim = p[at + 1];
      size_t i = at + 2;
      std::wstring text;
      while (i + 1 < p.size() && !(p[i] == delim && p[i + 1] == L']')) {
        text += p[i++];
        if (text.size() > 31) {
          error = REG_EBRACK;
          return false;
        }
      }
      if (i + 1 >= p.size()) {
        error = REG_EBRACK;
        return false;
      }
      at = i + 2;
      if (delim == L':') {
        *element_kind = 1;
        name->clear();
        for (wchar_t w : text)
          *name += (char)w;
        return true;
      }
      if (text.size() != 1) {
        error = REG_ECOLLATE;
        return false;
      }
      *element_kind = delim == L'=' ? 2 : 3;
      *c = text[0];
      return true;
    }
    if (first == L'\\' && has(RE_BACKSLASH_ESCAPE_IN_LISTS) &&
        at + 1 < p.size()) {
      *c = p[at + 1];
      at += 2;
      *element_kind = 0;
      return true;
    }
    *c = first;
    ++at;
    *element_kind = 0;
    return true;
  }

  node *bracket_expression() {
    if (at >= p.size()) {
      error = REG_BADPAT;
      return nullptr;
    }
    re->brackets.emplace_back(new bracket);
    bracket *b = re->brackets.back().get();
    if (p[at] == L'^') {
      b->negated = true;
      ++at;
      if (has(RE_HAT_LISTS_NOT_NEWLINE))
        b->chars.push_back(L'\n');
    }
    bool first = true;
    for (;;) {
      if (at >= p.size()) {
        error = REG_EBRACK;
        return nullptr;
      }
      if (p[at] == L']' && !first) {
        ++at;
        break;
      }
      first = false;
      // Three hyphens in a row are one hyphen.
      if (p[at] == L'-' && at + 2 < p.size() && p[at + 1] == L'-' &&
          p[at + 2] == L'-') {
        b->chars.push_back(L'-');
        at += 3;
        continue;
      }
      int k;
      wchar_t c = 0;
      std::string name;
      if (!bracket_element(&k, &c, &name))
        return nullptr;
      if (k == 1) {
        std::string cls = name;
        if (re->icase && (cls == "upper" || cls == "lower"))
          cls = "alpha";
        static const char *const names[] = {
            "alpha", "upper", "lower", "alnum", "cntrl", "space",
            "digit", "print", "blank", "graph", "punct", "xdigit"};
        bool known = false;
        for (const char *n : names)
          known |= cls == n;
        if (!known) {
          error = REG_ECTYPE;
          return nullptr;
        }
        b->classes.push_back(wctype(cls.c_str()));
        if (at < p.size() && p[at] == L'-' && at + 1 < p.size() &&
            p[at + 1] != L']') {
          error = REG_ERANGE;
          return nullptr;
        }
        continue;
      }
      // A range?
      if (at + 1 < p.size() && p[at] == L'-' && p[at + 1] != L']') {
        ++at;
        int k2;
        wchar_t c2 = 0;
        std::string name2;
        if (!bracket_element(&k2, &c2, &name2))
          return nullptr;
        if (k == 2 || k2 == 1 || k2 == 2) {
          error = REG_ERANGE;
          return nullptr;
        }
        if (c2 < c) {
          if (has(RE_NO_EMPTY_RANGES)) {
            error = REG_ERANGE;
            return nullptr;
          }
          continue;
        }
        b->ranges.push_back({c, c2});
        continue;
      }
      if (k == 0 && c == L'-' && !(at < p.size() && p[at] == L']') &&
          at >= 2 && p[at - 2] != L'[' && !(p[at - 2] == L'^' && at >= 3 &&
                                            p[at - 3] == L'[')) {
        error = REG_ERANGE;
        return nullptr;
      }
      b->chars.push_back(c);
    }
    node *n = make(T_SIMPLE_BRACKET);
    n->set = b;
    return n;
  }

  // Reads "m,n}" after an open interval into N.  False with the position
  // back at the token when the interval is to be taken literally.
  bool interval(node *n) {
    size_t start = at;
    auto number_at = [&](int *value) {
      bool any = false;
      long v = 0;
      while (at < p.size() && p[at] >= L'0' && p[at] <= L'9') {
        v = v * 10 + (p[at] - L'0');
        if (v > 32768)
          v = 32768;
        ++at;
        any = true;
      }
      *value = (int)v;
      return any;
    };
    int lo = 0, hi = 0;
    bool has_lo = number_at(&lo);
    bool has_hi;
    if (at < p.size() && p[at] == L',') {
      ++at;
      has_hi = number_at(&hi);
      if (!has_hi)
        hi = -1;
    } else {
      hi = lo;
      has_hi = has_lo;
    }
    bool closed;
    if (has(RE_NO_BK_BRACES))
      closed = at < p.size() && p[at] == L'}' && (++at, true);
    else
      closed = at + 1 < p.size() && p[at] == L'\\' && p[at + 1] == L'}' &&
               (at += 2, true);
    if (!closed || (!has_lo && !has_hi && hi != -1)) {
      if (has(RE_INVALID_INTERVAL_ORD)) {
        at = start;
        return false;
      }
      error = at >= p.size() ? REG_EBRACE : REG_BADBR;
      return false;
    }
    if (!has_lo)
      lo = 0;
    if (hi != -1 && lo > hi) {
      error = REG_BADBR;
      return false;
    }
    if (lo > repetition_max || hi > repetition_max) {
      error = REG_ESIZE;
      return false;
    }
    n->min = lo;
    n->max = hi;
    return true;
  }

  node *expression_list(bool in_group) {
    uint32_t before = completed;
    uint32_t all = completed;
    node *tree = branch(in_group);
    if (error)
      return nullptr;
    all |= completed;
    while (kind == T_ALT) {
      completed = before;
      next(true);
      node *other = branch(in_group);
      if (error)
        return nullptr;
      all |= completed;
      tree = join(T_ALT, tree, other);
    }
    completed = all;
    return tree;
  }

  node *branch(bool in_group) {
    node *tree = nullptr;
    while (kind != T_ALT && kind != T_END &&
           !(in_group && kind == T_CLOSE_GROUP)) {
      node *e = expression(in_group);
      if (error)
        return nullptr;
      if (e)
        tree = tree ? join(T_CONCAT, tree, e) : e;
    }
    return tree ? tree : make(T_EMPTY);
  }

  node *expression(bool in_group) {
    node *tree = nullptr;
    switch (kind) {
    case T_CHARACTER:
      tree = character(ch);
      next(false);
      break;
    case T_BACKREF:
      if (!(completed & (1u << number))) {
        error = REG_ESUBREG;
        return nullptr;
      }
      tree = make(T_BACKREF);
      tree->number = number;
      re->has_backrefs = true;
      next(false);
      break;
    case T_PERIOD:
      tree = make(T_PERIOD);
      next(false);
      break;
    case T_OPEN_GROUP: {
      int n = ++groups;
      next(true);
      node *content = kind == T_CLOSE_GROUP ? make(T_EMPTY)
                                            : expression_list(true);
      if (error)
        return nullptr;
      if (kind != T_CLOSE_GROUP) {
        error = REG_EPAREN;
        return nullptr;
      }
      if (n < 32)
        completed |= 1u << n;
      tree = make(T_GROUP);
      tree->number = n;
      tree->left = content;
      next(false);
      break;
    }
    case T_CLOSE_GROUP:
      if (!has(RE_UNMATCHED_RIGHT_PAREN_ORD) || in_group) {
        error = REG_ERPAREN;
        return nullptr;
      }
      tree = character(L')');
      next(false);
      break;
    case T_ANCHOR: {
      int a = number;
      if (a == WORD_DELIM || a == NOT_WORD_DELIM) {
        node *x = make(T_ANCHOR), *y = make(T_ANCHOR);
        x->number = a == WORD_DELIM ? WORD_FIRST : INSIDE_WORD;
        y->number = a == WORD_DELIM ? WORD_LAST : INSIDE_NOTWORD;
        tree = join(T_ALT, x, y);
      } else {
        tree = make(T_ANCHOR);
        tree->number = a;
      }
      // An anchor is never repeated: what follows starts afresh.
      next(true);
      return tree;
    }
    case T_OPEN_BRACKET:
      tree = bracket_expression();
      if (error)
        return nullptr;
      next(false);
      break;
    case T_STAR:
    case T_PLUS:
    case T_QUESTION:
    case T_OPEN_INTERVAL:
      if ((has(RE_CONTEXT_INVALID_OPS) && kind != T_OPEN_INTERVAL) ||
          (has(RE_CONTEXT_INVALID_DUP) && kind == T_OPEN_INTERVAL)) {
        error = REG_BADRPT;
        return nullptr;
      }
      if (has(RE_CONTEXT_INDEP_OPS)) {
        next(false);
        return nullptr;
      }
      tree = character(ch);
      next(false);
      break;
    case T_CLOSE_INTERVAL:
      tree = character(ch);
      next(false);
      break;
    case T_WORD:
    case T_NOTWORD:
      tree = class_node("alnum", kind == T_NOTWORD);
      next(false);
      break;
    case T_SPACE:
    case T_NOTSPACE:
      tree = class_node("space", kind == T_NOTSPACE);
      next(false);
      break;
    case T_BACKSLASH:
      error = REG_EESCAPE;
      return nullptr;
    default:
      next(false);
      return nullptr;
    }
    // Postfix repetition.
    while (kind == T_STAR || kind == T_PLUS || kind == T_QUESTION ||
           kind == T_OPEN_INTERVAL) {
      node *r = make(T_REPEAT);
      int k = kind;
      if (k == T_OPEN_INTERVAL) {
        size_t literal_at = token_start;
        if (!interval(r)) {
          if (error)
            return nullptr;
          // Taken literally: the "{" is a character.
          at = literal_at;
          ++at;
          if (p[literal_at] == L'\\')
            ++at;
          node *brace = character(L'{');
          tree = join(T_CONCAT, tree, brace);
          next(false);
          continue;
        }
      } else {
        r->min = k == T_PLUS ? 1 : 0;
        r->max = k == T_QUESTION ? 1 : -1;
      }
      next(false);
      if (r->min == 0 && r->max == 0) {
        tree = make(T_EMPTY);
      } else {
        r->left = tree;
        tree = r;
      }
      if (has(RE_CONTEXT_INVALID_DUP) &&
          (kind == T_STAR || kind == T_OPEN_INTERVAL)) {
        error = REG_BADRPT;
        return nullptr;
      }
    }
    return tree;
  }
};

// Characters of a subject with their byte offsets.
struct subject {
  std::vector<wchar_t> chars;
  std::vector<regoff_t> offsets;  // one more than chars
};

void decode(const char *bytes, size_t length, bool multibyte,
            std::vector<wchar_t> *chars, std::vector<regoff_t> *offsets) {
  chars->clear();
  if (offsets)
    offsets->clear();
  mbstate_t state;
  memset(&state, 0, sizeof state);
  size_t i = 0;
  while (i < length) {
    if (offsets)
      offsets->push_back((regoff_t)i);
    unsigned char b = (unsigned char)bytes[i];
    if (!multibyte || b < 0x80) {
      chars->push_back(multibyte ? (wchar_t)b : (wchar_t)b);
      ++i;
      continue;
    }
    wchar_t w;
    size_t n = mbrtowc(&w, bytes + i, length - i, &state);
    if (n == (size_t)-1 || n == (size_t)-2 || n == 0) {
      // Invalid or incomplete: taken byte by byte.
      memset(&state, 0, sizeof state);
      chars->push_back((wchar_t)b);
      ++i;
      continue;
    }
    chars->push_back(w);
    i += n;
  }
  if (offsets)
    offsets->push_back((regoff_t)length);
}

struct matcher {
  const regex_automaton *re;
  const wchar_t *s;
  int n;
  int eflags;
  bool newline_anchor;
  bool first_suffices;
  std::vector<int> caps;  // 2 per group, group 0 included
  std::vector<int> best;
  bool found = false;
  long steps = 0;
  bool exhausted = false;

  bool same(wchar_t a, wchar_t b) const {
    return a == b || (re->icase && towlower(a) == towlower(b));
  }

  bool in_set(const bracket *b, wchar_t c) const {
    auto test = [&](wchar_t x) {
      for (wchar_t y : b->chars)
        if (x == y)
          return true;
      for (const auto &r : b->ranges)
        if (x >= r.first && x <= r.second)
          return true;
      for (wctype_t t : b->classes)
        if (iswctype(x, t))
          return true;
      return false;
    };
    bool hit = test(c) ||
               (re->icase && (test(towlower(c)) || test(towupper(c))));
    return hit != b->negated;
  }

  bool word_at(int pos) const { return pos >= 0 && pos < n && word_char(s[pos]); }

  bool anchor_holds(int kind, int pos) const {
    switch (kind) {
    case LINE_FIRST:
      return pos == 0 ? !(eflags & REG_NOTBOL)
                      : newline_anchor && s[pos - 1] == L'\n';
    case LINE_LAST:
      return pos == n ? !(eflags & REG_NOTEOL)
                      : newline_anchor && s[pos] == L'\n';
    case BUF_FIRST:
      return pos == 0;
    case BUF_LAST:
      return pos == n;
    case WORD_FIRST:
      return !word_at(pos - 1) && word_at(pos);
    case WORD_LAST:
      return word_at(pos - 1) && !word_at(pos);
    case INSIDE_WORD:
      return word_at(pos - 1) && word_at(pos);
    case INSIDE_NOTWORD:
      return !word_at(pos - 1) && !word_at(pos);
    default:
      return false;
    }
  }

  bool better(const std::vector<int> &a, const std::vector<int> &b) const {
    if (a[1] != b[1])
      return a[1] > b[1];
    for (size_t g = 2; g + 1 < a.size(); g += 2) {
      int as = a[g], bs = b[g];
      if (as != bs) {
        if (as < 0 || bs < 0)
          return as >= 0;
        return as < bs;
      }
      if (a[g + 1] != b[g + 1])
        return a[g + 1] > b[g + 1];
    }
    return false;
  }

  typedef std::function<bool(int)> continuation;

  // True stops the whole search.
  bool walk(const node *t, int pos, const continuation &k) {
    if (++steps > step_limit) {
      exhausted = true;
      return true;
    }
    switch (t->kind) {
    case T_EMPTY:
      return k(pos);
    case T_CHARACTER:
      return pos < n && same(s[pos], t->ch) && k(pos + 1);
    case T_PERIOD: {
      if (pos >= n)
        return false;
      wchar_t c = s[pos];
      if (c == L'\n' && !(re->syntax & RE_DOT_NEWLINE))
        return false;
      if (c == 0 && (re->syntax & RE_DOT_NOT_NULL))
        return false;
      return k(pos + 1);
    }
    case T_SIMPLE_BRACKET:
      return pos < n && in_set(t->set, s[pos]) && k(pos + 1);
    case T_CONCAT:
      return walk(t->left, pos,
                  [&](int p) { return walk(t->right, p, k); });
    case T_ALT:
      return walk(t->left, pos, k) || walk(t->right, pos, k);
    case T_ANCHOR:
      return anchor_holds(t->number, pos) && k(pos);
    case T_GROUP: {
      size_t g = 2 * (size_t)t->number;
      int old_start = caps[g], old_end = caps[g + 1];
      caps[g] = pos;
      caps[g + 1] = -1;
      bool r = walk(t->left, pos, [&](int p) {
        int inner_end = caps[g + 1];
        caps[g + 1] = p;
        bool stop = k(p);
        caps[g + 1] = inner_end;
        return stop;
      });
      caps[g] = old_start;
      caps[g + 1] = old_end;
      return r;
    }
    case T_BACKREF: {
      size_t g = 2 * (size_t)t->number;
      int start = caps[g], end = caps[g + 1];
      if (start < 0 || end < 0)
        return false;
      int len = end - start;
      if (pos + len > n)
        return false;
      for (int i = 0; i < len; ++i)
        if (!same(s[start + i], s[pos + i]))
          return false;
      return k(pos + len);
    }
    case T_REPEAT:
      return repeat(t, 0, pos, k);
    default:
      return false;
    }
  }

  bool repeat(const node *t, int count, int pos, const continuation &k) {
    if (t->max == -1 || count < t->max) {
      bool stop = walk(t->left, pos, [&](int p) {
        // An iteration that consumed nothing ends the loop.
        if (p == pos && count >= t->min)
          return false;
        return repeat(t, count + 1, p, k);
      });
      if (stop)
        return true;
    }
    return count >= t->min && k(pos);
  }

  int required_end = -1;  // when known, only paths ending here count
  long step_limit = 5000000;

  bool run_at(int start) {
    std::fill(caps.begin(), caps.end(), -1);
    caps[0] = start;
    walk(re->root, start, [&](int end) {
      if (required_end >= 0 && end != required_end)
        return false;
      caps[1] = end;
      if (!found || better(caps, best)) {
        best = caps;
        found = true;
      }
      return first_suffices;
    });
    return found;
  }
};

const char *const error_texts[] = {
    N_("Success"),
    N_("No match"),
    N_("Invalid regular expression"),
    N_("Invalid collation character"),
    N_("Invalid character class name"),
    N_("Trailing backslash"),
    N_("Invalid back reference"),
    N_("Unmatched [, [^, [:, [., or [="),
    N_("Unmatched ( or \\("),
    N_("Unmatched \\{"),
    N_("Invalid content of \\{\\}"),
    N_("Invalid range end"),
    N_("Memory exhausted"),
    N_("Invalid preceding regular expression"),
    N_("Premature end of regular expression"),
    N_("Regular expression too big"),
    N_("Unmatched ) or \\)"),
};

bool utf8_locale() {
  const char *set = langinfo_mapped(CODESET);
  return set && (ascii_casecmp(set, "UTF-8") == 0 ||
                 ascii_casecmp(set, "UTF8") == 0);
}

int compile(regex_t *preg, const char *pattern, size_t length,
            uint32_t syntax) {
  preg->automaton = nullptr;
  preg->allocated = preg->used = 0;
  preg->syntax = syntax;
  preg->translate = nullptr;
  if (length >= 178956970)
    return REG_ESPACE;
  if (!preg->fastmap)
    preg->fastmap = static_cast<char *>(malloc(256));
  if (!preg->fastmap)
    return REG_ESPACE;
  regex_automaton *re = new regex_automaton;
  re->syntax = syntax;
  re->icase = syntax & RE_ICASE;
  re->multibyte = MB_CUR_MAX > 1 || utf8_locale();
  parser ps{re, {}, 0, syntax | RE_CARET_ANCHORS_HERE};
  decode(pattern, length, re->multibyte, &ps.p, nullptr);
  ps.syntax = syntax;
  ps.next(true);
  node *tree = ps.expression_list(false);
  if (!ps.error && ps.kind != T_END)
    ps.error = ps.kind == T_CLOSE_GROUP ? REG_ERPAREN : REG_BADPAT;
  if (ps.error) {
    delete re;
    free(preg->fastmap);
    preg->fastmap = nullptr;
    return ps.error == REG_ERPAREN ? REG_EPAREN : ps.error;
  }
  re->root = tree;
  if (!re->has_backrefs) {
    if (!build_program(tree, &re->program)) {
      delete re;
      free(preg->fastmap);
      preg->fastmap = nullptr;
      return REG_ESPACE;
    }
    re->program.push_back(instruction{I_MATCH, 0, nullptr, 0, 0});
  }
  preg->automaton = re;
  preg->re_nsub = ps.groups;
  preg->used = preg->allocated = sizeof *re;
  compute_fastmap(preg);
  return REG_NOERROR;
}

// The node automaton of a tree without back-references.  False when it
// would be too large.
bool build_program(const node *t, std::vector<instruction> *prog) {
  if (prog->size() > 4000000)
    return false;
  auto emit = [&](int op) {
    prog->push_back(instruction{op, 0, nullptr, 0, 0});
    return (int)prog->size() - 1;
  };
  switch (t->kind) {
  case T_EMPTY:
    return true;
  case T_CHARACTER: {
    int i = emit(I_CHAR);
    (*prog)[i].ch = t->ch;
    return true;
  }
  case T_PERIOD:
    emit(I_ANY);
    return true;
  case T_SIMPLE_BRACKET: {
    int i = emit(I_SET);
    (*prog)[i].set = t->set;
    return true;
  }
  case T_ANCHOR: {
    int i = emit(I_ASSERT);
    (*prog)[i].x = t->number;
    return true;
  }
  case T_CONCAT:
    return build_program(t->left, prog) && build_program(t->right, prog);
  case T_GROUP:
    return build_program(t->left, prog);
  case T_ALT: {
    int split = emit(I_SPLIT);
    (*prog)[split].x = split + 1;
    if (!build_program(t->left, prog))
      return false;
    int jump = emit(I_JMP);
    (*prog)[split].y = (int)prog->size();
    if (!build_program(t->right, prog))
      return false;
    (*prog)[jump].x = (int)prog->size();
    return true;
  }
  case T_REPEAT: {
    for (int i = 0; i < t->min; ++i)
      if (!build_program(t->left, prog))
        return false;
    if (t->max == -1) {
      int split = emit(I_SPLIT);
      (*prog)[split].x = split + 1;
      if (!build_program(t->left, prog))
        return false;
      int jump = emit(I_JMP);
      (*prog)[jump].x = split;
      (*prog)[split].y = (int)prog->size();
      return true;
    }
    std::vector<int> splits;
    for (int i = t->min; i < t->max; ++i) {
      int split = emit(I_SPLIT);
      (*prog)[split].x = split + 1;
      splits.push_back(split);
      if (!build_program(t->left, prog))
        return false;
    }
    for (int split : splits)
      (*prog)[split].y = (int)prog->size();
    return true;
  }
  default:
    return false;
  }
}

enum { CTX_WORD = 1, CTX_NEWLINE = 2, CTX_BEGIN = 4, CTX_END = 8 };

int context_of(wchar_t c) {
  return (word_char(c) ? CTX_WORD : 0) | (c == L'\n' ? CTX_NEWLINE : 0);
}

bool assertion_holds(int kind, int before, int after, int eflags,
                     bool newline_anchor) {
  bool pw = before & CTX_WORD, nw = after & CTX_WORD;
  switch (kind) {
  case LINE_FIRST:
    return (before & CTX_BEGIN) ? !(eflags & REG_NOTBOL)
                                : newline_anchor && (before & CTX_NEWLINE);
  case LINE_LAST:
    return (after & CTX_END) ? !(eflags & REG_NOTEOL)
                             : newline_anchor && (after & CTX_NEWLINE);
  case BUF_FIRST:
    return before & CTX_BEGIN;
  case BUF_LAST:
    return after & CTX_END;
  case WORD_FIRST:
    return !pw && nw;
  case WORD_LAST:
    return pw && !nw;
  case INSIDE_WORD:
    return pw && nw;
  case INSIDE_NOTWORD:
    return !pw && !nw;
  default:
    return false;
  }
}

// Whether some match exists, by deterministic states built on demand and
// kept in the automaton.  -1 when the state table grew too large (the
// caller then runs the node automaton).
int dfa_search(regex_automaton *re, const matcher &m, int eflags,
               bool newline_anchor) {
  const std::vector<instruction> &prog = re->program;
  int key_flags = eflags & (REG_NOTBOL | REG_NOTEOL);
  std::vector<int> stack;
  std::vector<char> seen(prog.size());

  // Follows jumps and splits (and, with AFTER >= 0, assertions that hold
  // between BEFORE and AFTER); collects the other nodes.
  auto closure = [&](const std::vector<int> &from, int before, int after,
                     std::vector<int> *out, bool *match) {
    std::fill(seen.begin(), seen.end(), 0);
    out->clear();
    stack.assign(from.rbegin(), from.rend());
    while (!stack.empty()) {
      int at = stack.back();
      stack.pop_back();
      if (seen[at])
        continue;
      seen[at] = 1;
      const instruction &in = prog[at];
      if (in.op == I_JMP) {
        stack.push_back(in.x);
      } else if (in.op == I_SPLIT) {
        stack.push_back(in.y);
        stack.push_back(in.x);
      } else if (in.op == I_ASSERT && after >= 0) {
        if (assertion_holds(in.x, before, after, eflags, newline_anchor))
          stack.push_back(at + 1);
      } else if (in.op == I_MATCH && after >= 0) {
        if (match)
          *match = true;
      } else {
        out->push_back(at);
      }
    }
    std::sort(out->begin(), out->end());
  };

  auto acquire = [&](const std::vector<int> &nodes, int before) {
    auto k = std::make_pair(before | key_flags << 4, nodes);
    auto found = re->states.find(k);
    if (found != re->states.end())
      return found->second.get();
    if (re->states.size() > 20000)
      return (dfa_state *)nullptr;
    dfa_state *st = new dfa_state;
    st->nodes = nodes;
    st->before = before;
    re->states.emplace(k, std::unique_ptr<dfa_state>(st));
    return st;
  };

  std::vector<int> start_nodes, resolved, stepped;
  closure({0}, 0, -1, &start_nodes, nullptr);
  dfa_state *state = acquire(start_nodes, CTX_BEGIN);
  if (!state)
    return -1;
  for (int pos = 0;; ++pos) {
    if (pos >= m.n) {
      if (state->match_at_end < 0) {
        bool match = false;
        closure(state->nodes, state->before, CTX_END, &resolved, &match);
        state->match_at_end = match;
      }
      return state->match_at_end;
    }
    wchar_t c = m.s[pos];
    dfa_state::edge &e = (c >= 0 && c < 256) ? state->bytes[c] : state->wide[c];
    if (!e.built) {
      bool match = false;
      closure(state->nodes, state->before, context_of(c), &resolved, &match);
      stepped.clear();
      if (!match) {
        for (int pc : resolved) {
          const instruction &in = prog[pc];
          bool take = false;
          if (in.op == I_CHAR)
            take = m.same(c, in.ch);
          else if (in.op == I_ANY)
            take = !(c == L'\n' && !(re->syntax & RE_DOT_NEWLINE)) &&
                   !(c == 0 && (re->syntax & RE_DOT_NOT_NULL));
          else if (in.op == I_SET)
            take = m.in_set(in.set, c);
          if (take)
            stepped.push_back(pc + 1);
        }
        // A match may also start at the next position.
        stepped.push_back(0);
      }
      std::vector<int> nodes;
      closure(stepped, 0, -1, &nodes, nullptr);
      e.match_before = match;
      e.to = match ? nullptr : acquire(nodes, context_of(c));
      if (!match && !e.to)
        return -1;
      e.built = true;
    }
    if (e.match_before)
      return 1;
    state = e.to;
  }
}

// Runs the node automaton over the subject: every state reached carries
// the earliest start it can be reached from, so the first match found has
// the leftmost start and the run goes on while that start can still give
// a longer match.  False when nothing matches.
bool simulate(const matcher &m, const std::vector<instruction> &prog,
              int *match_start, int *match_end, bool first_suffices,
              bool anchored, const char *fastmap, bool can_be_null) {
  auto may_start = [&](int pos) {
    if (!fastmap)
      return true;
    if (pos >= m.n)
      return can_be_null;
    wchar_t c = m.s[pos];
    return c >= 0x100 ? fastmap[0x80] != 0 : fastmap[(unsigned char)c] != 0;
  };
  size_t count = prog.size();
  std::vector<int> list_a, list_b, start_a(count), start_b(count);
  std::vector<unsigned> mark(count, 0);
  unsigned generation = 0;
  int best_start = -1, best_end = -1;
  std::vector<int> stack;

  auto add = [&](std::vector<int> &list, std::vector<int> &starts, int pc,
                 int start, int pos) {
    stack.clear();
    stack.push_back(pc);
    while (!stack.empty()) {
      int at = stack.back();
      stack.pop_back();
      if (mark[at] == generation)
        continue;
      mark[at] = generation;
      const instruction &in = prog[at];
      switch (in.op) {
      case I_JMP:
        stack.push_back(in.x);
        break;
      case I_SPLIT:
        stack.push_back(in.y);
        stack.push_back(in.x);
        break;
      case I_ASSERT:
        if (m.anchor_holds(in.x, pos))
          stack.push_back(at + 1);
        break;
      case I_MATCH:
        if (best_start < 0 || start < best_start ||
            (start == best_start && pos > best_end)) {
          best_start = start;
          best_end = pos;
        }
        break;
      default:
        list.push_back(at);
        starts[at] = start;
        break;
      }
    }
  };

  std::vector<int> *current = &list_a, *following = &list_b;
  std::vector<int> *cur_start = &start_a, *next_start = &start_b;
  ++generation;
  for (int pos = 0;; ++pos) {
    if (best_start < 0 && (!anchored || pos == 0) && may_start(pos))
      add(*current, *cur_start, 0, pos, pos);
    if (best_start >= 0 && first_suffices)
      break;
    if (current->empty() && (best_start >= 0 || anchored || pos >= m.n))
      break;
    if (pos >= m.n)
      break;
    ++generation;
    following->clear();
    wchar_t c = m.s[pos];
    for (int pc : *current) {
      int start = (*cur_start)[pc];
      if (best_start >= 0 && start > best_start)
        continue;
      const instruction &in = prog[pc];
      bool take = false;
      switch (in.op) {
      case I_CHAR:
        take = m.same(c, in.ch);
        break;
      case I_ANY:
        take = !(c == L'\n' && !(m.re->syntax & RE_DOT_NEWLINE)) &&
               !(c == 0 && (m.re->syntax & RE_DOT_NOT_NULL));
        break;
      case I_SET:
        take = m.in_set(in.set, c);
        break;
      default:
        break;
      }
      if (take)
        add(*following, *next_start, pc + 1, start, pos + 1);
    }
    std::swap(current, following);
    std::swap(cur_start, next_start);
  }
  if (best_start < 0)
    return false;
  *match_start = best_start;
  *match_end = best_end;
  return true;
}

// The bytes that can start a match: from the states reached before the
// first character (assertions passed through).  A match of nothing, or a
// pattern with back-references, allows every byte.
void compute_fastmap(regex_t *preg) {
  regex_automaton *re = preg->automaton;
  char *map = preg->fastmap;
  memset(map, 0, 256);
  preg->can_be_null = 0;
  auto all = [&]() {
    memset(map, 1, 256);
    preg->can_be_null = 1;
  };
  if (re->program.empty()) {
    all();
    preg->fastmap_accurate = 1;
    return;
  }
  auto mark = [&](wchar_t c) {
    wchar_t forms[3] = {c, c, c};
    if (re->icase) {
      forms[1] = towlower(c);
      forms[2] = towupper(c);
    }
    for (wchar_t f : forms) {
      if (f >= 0 && f < (re->multibyte ? 0x80 : 0x100))
        map[f] = 1;
      else
        memset(map + 0x80, 1, 0x80);  // any byte a longer character starts with
    }
  };
  std::vector<bool> seen(re->program.size(), false);
  std::vector<int> stack = {0};
  while (!stack.empty()) {
    int at = stack.back();
    stack.pop_back();
    if (seen[at])
      continue;
    seen[at] = true;
    const instruction &in = re->program[at];
    switch (in.op) {
    case I_JMP:
      stack.push_back(in.x);
      break;
    case I_SPLIT:
      stack.push_back(in.x);
      stack.push_back(in.y);
      break;
    case I_ASSERT:
      stack.push_back(at + 1);
      break;
    case I_MATCH:
      all();
      preg->fastmap_accurate = 1;
      return;
    case I_CHAR:
      mark(in.ch);
      break;
    case I_ANY:
      memset(map, 1, 256);
      break;
    case I_SET: {
      const bracket *b = in.set;
      if (b->negated || !b->classes.empty() || !b->ranges.empty()) {
        for (int c = 0; c < 256; ++c) {
          if (c >= 0x80 && re->multibyte) {
            memset(map + 0x80, 1, 0x80);
            break;
          }
          matcher probe;
          probe.re = re;
          if (probe.in_set(b, (wchar_t)c))
            map[c] = 1;
        }
        if (re->multibyte)
          memset(map + 0x80, 1, 0x80);
      }
      for (wchar_t c : b->chars)
        mark(c);
      break;
    }
    }
  }
  preg->fastmap_accurate = 1;
}

// Searches the byte range [START, END) of STRING from FIRST to LAST start
// (inclusive).  0 and REGS filled on a match, REG_NOMATCH, REG_ESPACE.
int search(const regex_t *preg, const char *string, regoff_t start,
           regoff_t end, size_t nmatch, regmatch_t pmatch[], int eflags,
           regoff_t *match_start = nullptr, bool anchored = false) {
  // A match start is reported through MATCH_START only.
  const regex_automaton *re = preg->automaton;
  if (!re || !re->root)
    return REG_NOMATCH;
  std::vector<wchar_t> chars;
  std::vector<regoff_t> offsets;
  decode(string + start, end - start, re->multibyte, &chars, &offsets);
  matcher m;
  m.re = re;
  m.s = chars.data();
  m.n = (int)chars.size();
  m.eflags = eflags;
  m.newline_anchor = preg->newline_anchor;
  m.first_suffices = !re->has_backrefs && (preg->no_sub || nmatch == 0);
  m.caps.assign(2 * (preg->re_nsub + 1), -1);
  if (!re->program.empty() && m.first_suffices && !match_start &&
      !anchored) {
    int r = dfa_search(const_cast<regex_automaton *>(re), m, eflags,
                       preg->newline_anchor);
    if (r == 0)
      return REG_NOMATCH;
    if (r == 1)
      return REG_NOERROR;
  }
  if (!re->program.empty()) {
    int match_begin, match_end;
    if (!simulate(m, re->program, &match_begin, &match_end,
                  m.first_suffices && !match_start, anchored,
                  preg->fastmap_accurate ? preg->fastmap : nullptr,
                  preg->can_be_null))
      return REG_NOMATCH;
    bool groups_wanted = !preg->no_sub && pmatch && nmatch > 1 &&
                         preg->re_nsub > 0;
    if (groups_wanted) {
      // Among the paths of this extent, the groups of the best one; a
      // walk that takes too long leaves them unset.
      m.required_end = match_end;
      m.step_limit = 2000000;
      m.run_at(match_begin);
    }
    if (!m.found) {
      m.best.assign(m.caps.size(), -1);
      m.found = true;
    }
    m.best[0] = match_begin;
    m.best[1] = match_end;
  } else {
    for (int at = 0; at <= m.n; ++at) {
      if (m.run_at(at) || m.exhausted || anchored)
        break;
    }
    if (m.exhausted)
      return REG_ESPACE;
    if (!m.found)
      return REG_NOMATCH;
  }
  if (match_start)
    *match_start = start + offsets[m.best[0]];
  if (!preg->no_sub && pmatch) {
    for (size_t i = 0; i < nmatch; ++i) {
      if (i <= preg->re_nsub && m.best[2 * i] >= 0 && m.best[2 * i + 1] >= 0) {
        pmatch[i].rm_so = start + offsets[m.best[2 * i]];
        pmatch[i].rm_eo = start + offsets[m.best[2 * i + 1]];
      } else {
        pmatch[i].rm_so = pmatch[i].rm_eo = -1;
      }
    }
  }
  return REG_NOERROR;
}

uint32_t process_syntax;

} // namespace

int regcomp(regex_t *preg, const char *pattern, int cflags) {
  uint32_t syntax = (cflags & REG_EXTENDED) ? syntax_posix_extended
                                            : syntax_posix_basic;
  preg->fastmap = nullptr;
  if (cflags & REG_ICASE)
    syntax |= RE_ICASE;
  preg->newline_anchor = 0;
  if (cflags & REG_NEWLINE) {
    syntax &= ~RE_DOT_NEWLINE;
    syntax |= RE_HAT_LISTS_NOT_NEWLINE;
    preg->newline_anchor = 1;
  }
  preg->no_sub = (cflags & REG_NOSUB) ? 1 : 0;
  preg->not_bol = preg->not_eol = 0;
  preg->regs_allocated = 0;
  return compile(preg, pattern, strlen(pattern), syntax);
}

int regexec(const regex_t *preg, const char *string, size_t nmatch,
            regmatch_t pmatch[], int eflags) {
  if (eflags & ~(REG_NOTBOL | REG_NOTEOL | REG_STARTEND))
    return REG_BADPAT;
  regoff_t start = 0, end;
  if (eflags & REG_STARTEND) {
    start = pmatch[0].rm_so;
    end = pmatch[0].rm_eo;
  } else {
    end = (regoff_t)strlen(string);
  }
  int r = search(preg, string, start, end, preg->no_sub ? 0 : nmatch,
                 preg->no_sub ? nullptr : pmatch, eflags);
  return r == REG_NOERROR ? 0 : REG_NOMATCH;
}

size_t regerror(int errcode, const regex_t *, char *errbuf,
                size_t errbuf_size) {
  if (errcode < 0 || errcode > REG_ERPAREN)
    abort();
  const char *text = _(error_texts[errcode]);
  size_t size = strlen(text) + 1;
  if (errbuf_size != 0) {
    size_t n = size < errbuf_size ? size : errbuf_size;
    memcpy(errbuf, text, n - 1);
    errbuf[n - 1] = '\0';
  }
  return size;
}

void regfree(regex_t *preg) {
  delete preg->automaton;
  preg->automaton = nullptr;
  preg->allocated = preg->used = 0;
  free(preg->fastmap);
  preg->fastmap = nullptr;
  free(preg->translate);
  preg->translate = nullptr;
}

uint32_t pattern_set_syntax(uint32_t syntax) {
  uint32_t old = process_syntax;
  process_syntax = syntax;
  return old;
}

const char *pattern_compile_with_syntax(const char *pattern, size_t length,
                                        regex_t *buffer) {
  buffer->no_sub = (process_syntax & RE_NO_SUB) ? 1 : 0;
  buffer->newline_anchor = 1;
  buffer->fastmap = nullptr;
  int r = compile(buffer, pattern, length, process_syntax);
  return r ? _(error_texts[r]) : nullptr;
}

namespace {

// Fills REGS from the positions of a match, as its allocation mode says.
// False when the arrays could not be had.
bool fill_registers(regex_t *buffer, pattern_registers *regs,
                    const std::vector<regmatch_t> &m) {
  if (!regs || buffer->no_sub)
    return true;
  unsigned need = (unsigned)m.size();
  if (buffer->regs_allocated == regs_unallocated) {
    unsigned n = need > 30 ? need : 30;
    regs->start = static_cast<regoff_t *>(malloc(n * sizeof(regoff_t)));
    regs->end = static_cast<regoff_t *>(malloc(n * sizeof(regoff_t)));
    if (!regs->start || !regs->end)
      return false;
    regs->num_regs = n;
    buffer->regs_allocated = regs_reallocate;
  } else if (buffer->regs_allocated == regs_reallocate &&
             regs->num_regs < need) {
    regoff_t *s2 = static_cast<regoff_t *>(
        realloc(regs->start, need * sizeof(regoff_t)));
    if (!s2)
      return false;
    regs->start = s2;
    regoff_t *e2 = static_cast<regoff_t *>(
        realloc(regs->end, need * sizeof(regoff_t)));
    if (!e2)
      return false;
    regs->end = e2;
    regs->num_regs = need;
  }
  for (unsigned i = 0; i < regs->num_regs; ++i) {
    regs->start[i] = i < need ? m[i].rm_so : -1;
    regs->end[i] = i < need ? m[i].rm_eo : -1;
  }
  return true;
}

} // namespace

void pattern_set_registers(regex_t *buffer, pattern_registers *regs,
                           unsigned num_regs, regoff_t *starts,
                           regoff_t *ends) {
  if (num_regs) {
    buffer->regs_allocated = regs_fixed;
    regs->num_regs = num_regs;
    regs->start = starts;
    regs->end = ends;
  } else {
    buffer->regs_allocated = regs_unallocated;
    regs->num_regs = 0;
    regs->start = regs->end = nullptr;
  }
}

regoff_t pattern_search(regex_t *buffer, const char *string, regoff_t length,
                        regoff_t start, regoff_t range,
                        pattern_registers *regs) {
  if (start < 0 || start > length)
    return -1;
  regoff_t last = start + range;
  if (last > length)
    last = length;
  if (last < start)
    last = start;
  regoff_t found;
  int flags = (buffer->not_bol || start > 0 ? REG_NOTBOL : 0) |
              (buffer->not_eol ? REG_NOTEOL : 0);
  std::vector<regmatch_t> m(buffer->re_nsub + 1);
  int r = search(buffer, string, start, length, regs ? m.size() : 0,
                 regs ? m.data() : nullptr, flags, &found);
  if (r == REG_ESPACE)
    return -2;
  if (r != REG_NOERROR || found > last)
    return -1;
  if (!fill_registers(buffer, regs, m))
    return -2;
  return found;
}

regoff_t pattern_match(regex_t *buffer, const char *string, regoff_t length,
                       regoff_t start, pattern_registers *regs) {
  if (start < 0 || start > length)
    return -1;
  std::vector<regmatch_t> m(buffer->re_nsub + 1);
  regoff_t found;
  bool saved = buffer->no_sub;
  buffer->no_sub = 0;
  int r = search(buffer, string, start, length, m.size(), m.data(),
                 start > 0 ? REG_NOTBOL : 0, &found, true);
  buffer->no_sub = saved;
  if (r == REG_ESPACE)
    return -2;
  if (r != REG_NOERROR || m[0].rm_so != start)
    return -1;
  if (!fill_registers(buffer, regs, m))
    return -2;
  return m[0].rm_eo - m[0].rm_so;
}

regoff_t pattern_search_2(regex_t *buffer, const char *string1,
                          regoff_t length1, const char *string2,
                          regoff_t length2, regoff_t start, regoff_t range,
                          pattern_registers *regs, regoff_t stop) {
  std::string joined(string1 ? string1 : "", length1 > 0 ? length1 : 0);
  joined.append(string2 ? string2 : "", length2 > 0 ? length2 : 0);
  if (stop < 0 || stop > (regoff_t)joined.size())
    return -1;
  joined.resize(stop);
  return pattern_search(buffer, joined.c_str(), stop, start, range, regs);
}

regoff_t pattern_match_2(regex_t *buffer, const char *string1,
                         regoff_t length1, const char *string2,
                         regoff_t length2, regoff_t start,
                         pattern_registers *regs, regoff_t stop) {
  std::string joined(string1 ? string1 : "", length1 > 0 ? length1 : 0);
  joined.append(string2 ? string2 : "", length2 > 0 ? length2 : 0);
  if (stop < 0 || stop > (regoff_t)joined.size())
    return -1;
  joined.resize(stop);
  return pattern_match(buffer, joined.c_str(), stop, start, regs);
}

} // namespace tamsel
