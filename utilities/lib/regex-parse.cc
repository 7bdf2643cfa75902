// The pattern language of the utilities' regular expressions: the
// tokenizer over the syntax word, the recursive-descent grammar and
// bracket expressions, building the parse tree the automaton is made from.

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <string>
#include <vector>

#include "regex-internal.h"

namespace tamsel {

// Turns a pattern into a parse tree whose nodes live in blocks owned by the automaton. The pattern
// is first decoded into characters, then read by a one-token-lookahead tokenizer, whose current
// token drives the descent from alternation through concatenation to single expressions with their
// postfix repetitions. Brackets and intervals read characters directly, so the next token is
// fetched after they finish. Along the way the automaton's flags, character sets and
// back-reference maps are filled in. An error code stored in the parser makes the callers unwind,
// because a null tree by itself just means an empty match.
bin_tree *create_token_tree(regex_automaton *dfa, bin_tree *left,
                            bin_tree *right, const re_token &token) {
  // The index counts used nodes in the newest block, so an automaton without a block must start
  // with it at tree_block_nodes. Full blocks stay where they are in the list, which keeps the
  // pointers between nodes valid.
  if (dfa->str_tree_storage_idx == tree_block_nodes) {
    tree_block *block = new tree_block;
    block->next = dfa->str_tree_storage;
    dfa->str_tree_storage = block;
    dfa->str_tree_storage_idx = 0;
  }
  bin_tree *tree = &dfa->str_tree_storage->data[dfa->str_tree_storage_idx++];
  tree->parent = nullptr;
  tree->left = left;
  tree->right = right;
  tree->first = nullptr;
  tree->next = nullptr;
  tree->node_idx = -1;
  tree->token = token;
  // Parent links are set here, so building a tree bottom-up is enough to make it walkable upwards,
  // as duplicate_tree needs. Passing a node as a child again replaces its earlier parent.
  if (left)
    left->parent = tree;
  if (right)
    right->parent = tree;
  return tree;
}

bin_tree *create_tree(regex_automaton *dfa, bin_tree *left, bin_tree *right,
                      uint8_t type) {
  re_token token;
  token.type = type;
  return create_token_tree(dfa, left, right, token);
}

namespace {

// The largest count an interval may give; anything above it ends in REG_ESIZE.
constexpr int repetition_max = 32767;

// One character of the pattern: as written and as matched (case-folded
// when ignoring case), with its working bytes.
struct pattern_char {
  wchar_t raw;
  wchar_t wc;
  std::string bytes;
};

// The answer follows the current locale. C must be in the range of an unsigned char, and an
// unknown name yields false, so bracket_expression checks names itself to report REG_ECTYPE.
bool class_byte(const char *name, int c) {
  if (!strcmp(name, "alpha")) return isalpha(c);
  if (!strcmp(name, "upper")) return isupper(c);
  if (!strcmp(name, "lower")) return islower(c);
  if (!strcmp(name, "alnum")) return isalnum(c);
  if (!strcmp(name, "cntrl")) return iscntrl(c);
  if (!strcmp(name, "space")) return isspace(c);
  if (!strcmp(name, "digit")) return isdigit(c);
  if (!strcmp(name, "print")) return isprint(c);
  if (!strcmp(name, "blank")) return isblank(c);
  if (!strcmp(name, "graph")) return isgraph(c);
  if (!strcmp(name, "punct")) return ispunct(c);
  if (!strcmp(name, "xdigit")) return isxdigit(c);
  return false;
}

// Builds the word-character table the first time a word operator is met.
void init_word_char(regex_automaton *dfa) {
  // The flag makes repeated calls free and also records that the pattern uses a word operator.
  if (dfa->word_ops_used)
    return;
  dfa->word_ops_used = true;
  for (int c = 0; c < 128; ++c)
    if (isalnum(c) || c == '_')
      dfa->word_char.set(c);
  // In UTF-8 a byte from 128 up is just a piece of a longer character, so it says nothing about
  // words by itself. In other encodings the locale decides.
  if (!dfa->is_utf8)
    for (int c = 128; c < 256; ++c)
      if (isalnum(c))
        dfa->word_char.set(c);
}

// Recursive-descent parser over the decoded pattern. The grammar methods expect the current token
// to be loaded already and leave the first token they did not use as the current one.
struct parser {
  regex_automaton *dfa;
  std::vector<pattern_char> p;
  // Index of the next unread character; while a token is current it already points past that
  // token.
  size_t at = 0;
  uint32_t syntax;
  // Zero while parsing goes well, otherwise a REG_ code. Callers must test it after a null result,
  // since null is also the tree of an empty branch or group.
  int error = 0;
  // Groups opened so far, which is also the number of the latest one.
  int groups = 0;
  bool multibyte;

  // The current token.
  int kind = 0;
  // For an escaped token this is the character after the backslash, so "\." yields the dot when
  // taken literally.
  size_t char_at = 0;  // the pattern character it stands for
  // The digit of a back reference or the context of an anchor; for other tokens it keeps an old
  // value.
  int number = 0;
  // Where the token begins, including a backslash. An interval that turns out to be literal is
  // reread from here.
  size_t token_start = 0;

  bool has(uint32_t bit) const { return (syntax & bit) != 0; }

  bin_tree *make(uint8_t type) { return create_tree(dfa, nullptr, nullptr, type); }
  // Alternations and stars must be built through here rather than with create_tree, or
  // has_plural_match would stay unset.
  bin_tree *join(uint8_t type, bin_tree *l, bin_tree *r) {
    if (type == OP_ALT || type == OP_DUP_ASTERISK)
      dfa->has_plural_match = true;
    return create_tree(dfa, l, r, type);
  }

  // Reads the next token outside brackets; CARET_HERE tells whether a "^"
  // here is an anchor.
  void next(bool caret_here) {
    token_start = at;
    if (at >= p.size()) {
      kind = END_OF_RE;
      return;
    }
    char_at = at;
    // Operators are recognized from the raw character. With case ignored, the folded one would
    // turn "\w" into "\W" and "\b" into "\B".
    wchar_t c = p[at++].raw;
    // A character stays literal unless a case below claims it, so an operator disabled by the
    // syntax word falls back to plain text.
    kind = CHARACTER;
    if (c == L'\\') {
      if (at >= p.size()) {
        // A backslash at the very end has nothing to escape; expression reports it as REG_EESCAPE.
        kind = BACK_SLASH;
        return;
      }
      char_at = at;
      wchar_t e = p[at++].raw;
      bool gnu = !has(RE_NO_GNU_OPS);
      if (e == L'|' && !has(RE_LIMITED_OPS) && !has(RE_NO_BK_VBAR))
        kind = OP_ALT;
      else if (e >= L'1' && e <= L'9' && !has(RE_NO_BK_REFS)) {
        kind = OP_BACK_REF;
        number = e - L'0';
      } else if (gnu && e == L'<') {
        kind = ANCHOR;
        number = WORD_FIRST;
      } else if (gnu && e == L'>') {
        kind = ANCHOR;
        number = WORD_LAST;
      } else if (gnu && e == L'b') {
        kind = ANCHOR;
        number = WORD_DELIM;
      } else if (gnu && e == L'B') {
        kind = ANCHOR;
        number = NOT_WORD_DELIM;
      } else if (gnu && e == L'w')
        kind = OP_WORD;
      else if (gnu && e == L'W')
        kind = OP_NOTWORD;
      else if (gnu && e == L's')
        kind = OP_SPACE;
      else if (gnu && e == L'S')
        kind = OP_NOTSPACE;
      else if (gnu && e == L'`') {
        kind = ANCHOR;
        number = BUF_FIRST;
      } else if (gnu && e == L'\'') {
        kind = ANCHOR;
        number = BUF_LAST;
      } else if (e == L'(' && !has(RE_NO_BK_PARENS))
        kind = OP_OPEN_SUBEXP;
      else if (e == L')' && !has(RE_NO_BK_PARENS))
        kind = OP_CLOSE_SUBEXP;
      else if (e == L'+' && !has(RE_LIMITED_OPS) && has(RE_BK_PLUS_QM))
        kind = OP_DUP_PLUS;
      else if (e == L'?' && !has(RE_LIMITED_OPS) && has(RE_BK_PLUS_QM))
        kind = OP_DUP_QUESTION;
      else if (e == L'{' && has(RE_INTERVALS) && !has(RE_NO_BK_BRACES))
        kind = OP_OPEN_DUP_NUM;
      else if (e == L'}' && has(RE_INTERVALS) && !has(RE_NO_BK_BRACES))
        kind = OP_CLOSE_DUP_NUM;
      return;
    }
    switch (c) {
    case L'\n':
      if (has(RE_NEWLINE_ALT))
        kind = OP_ALT;
      break;
    case L'|':
      if (!has(RE_LIMITED_OPS) && has(RE_NO_BK_VBAR))
        kind = OP_ALT;
      break;
    case L'*':
      // A star is an operator token wherever it stands; expression decides what it means when
      // nothing precedes it.
      kind = OP_DUP_ASTERISK;
      break;
    case L'+':
      if (!has(RE_LIMITED_OPS) && !has(RE_BK_PLUS_QM))
        kind = OP_DUP_PLUS;
      break;
    case L'?':
      if (!has(RE_LIMITED_OPS) && !has(RE_BK_PLUS_QM))
        kind = OP_DUP_QUESTION;
      break;
    case L'{':
      if (has(RE_INTERVALS) && has(RE_NO_BK_BRACES))
        kind = OP_OPEN_DUP_NUM;
      break;
    case L'}':
      if (has(RE_INTERVALS) && has(RE_NO_BK_BRACES))
        kind = OP_CLOSE_DUP_NUM;
      break;
    case L'(':
      if (has(RE_NO_BK_PARENS))
        kind = OP_OPEN_SUBEXP;
      break;
    case L')':
      if (has(RE_NO_BK_PARENS))
        kind = OP_CLOSE_SUBEXP;
      break;
    case L'[':
      kind = OP_OPEN_BRACKET;
      break;
    case L'.':
      kind = OP_PERIOD;
      break;
    case L'^':
      // The position has already moved past the "^", so 1 means it opens the pattern and at - 2 is
      // the character before it. In "a^b", without context-independent anchors, it stays a
      // literal.
      if (has(RE_CONTEXT_INDEP_ANCHORS) || caret_here || at == 1 ||
          (has(RE_NEWLINE_ALT) && at >= 2 && p[at - 2].raw == L'\n')) {
        kind = ANCHOR;
        number = LINE_FIRST;
      }
      break;
    case L'$':
      // Without context-independent anchors, the "$" in "a$b" is literal, while in "a$" or before
      // a closing group or an alternation it is an anchor.
      if (has(RE_CONTEXT_INDEP_ANCHORS) || at == p.size() || dollar_ends()) {
        kind = ANCHOR;
        number = LINE_LAST;
      }
      break;
    default:
      break;
    }
  }

  // Whether the token after a "$" closes a group or starts an alternative.
  bool dollar_ends() {
    // Looking ahead runs the real tokenizer, so every field that next changes has to be saved and
    // restored here. A field added to the token must be added to this list too.
    size_t save_at = at, save_char = char_at, save_start = token_start;
    int save_kind = kind, save_number = number;
    next(false);
    bool ends = kind == OP_CLOSE_SUBEXP || kind == OP_ALT;
    at = save_at;
    char_at = save_char;
    token_start = save_start;
    kind = save_kind;
    number = save_number;
    return ends;
  }

  // The character nodes of pattern character I: one per byte, the bytes
  // after the first marked as continuing the character.
  bin_tree *character(size_t i) {
    // The bytes used are the folded ones when case is ignored. A two-byte character becomes a
    // CONCAT of two CHARACTER nodes, the second with mb_partial set, and both carry the word flag
    // of the whole character.
    const pattern_char &pc = p[i];
    bin_tree *tree = nullptr;
    bool word = pc.wc == L'_' || iswalnum(pc.wc);
    for (size_t k = 0; k < pc.bytes.size(); ++k) {
      re_token token;
      token.type = CHARACTER;
      token.opr.c = (unsigned char)pc.bytes[k];
      token.mb_partial = k > 0;
      token.word_char = word;
      bin_tree *n = create_token_tree(dfa, nullptr, nullptr, token);
      tree = tree ? create_tree(dfa, tree, n, CONCAT) : n;
    }
    return tree;
  }

  // A single-byte node for a character known in advance, used for an unmatched ")" that the syntax
  // allows as text.
  bin_tree *literal_byte(unsigned char c) {
    re_token token;
    token.type = CHARACTER;
    token.opr.c = c;
    return create_token_tree(dfa, nullptr, nullptr, token);
  }

  // The bracket being built.
  struct bracket_build {
    byte_set sb;
    complex_bracket mb;
  };

  // Brackets read the pattern as written: a range valid without ignoring
  // case stays valid with it.  The set is folded as a whole at the end.
  void add_char(bracket_build *b, size_t i) {
    const pattern_char &pc = p[i];
    // In a multibyte locale the byte set may hold just those values that are complete characters
    // as one byte; others go to the wide list, with the folded form added so that a folded subject
    // matches too.
    if (pc.raw >= 0 && pc.raw < 256 &&
        (!multibyte || dfa->sb_char.test((unsigned)pc.raw))) {
      b->sb.set((unsigned)pc.raw);
    } else {
      b->mb.chars.push_back(pc.raw);
      if (pc.wc != pc.raw)
        b->mb.chars.push_back(pc.wc);
    }
  }

  // The byte set answers for single bytes; in a multibyte locale the class is also recorded by its
  // wctype handle for wide characters. The name must be one that class_byte knows.
  bool add_class(bracket_build *b, const char *name) {
    for (int c = 0; c < 256; ++c)
      if (class_byte(name, c))
        b->sb.set(c);
    if (multibyte)
      b->mb.classes.push_back(wctype(name));
    return true;
  }

  // The bracket's node: a simple set, a complex bracket, or both joined
  // by alternation.
  bin_tree *bracket_tree(bracket_build *b, bool non_match) {
    // Folding has to come before inversion. Ignoring case, "[^a]" first becomes the set of "a" and
    // "A" and then excludes both; done the other way round, "A" would be let back in.
    if (dfa->icase)
      for (unsigned c = 0; c < 256; ++c)
        if (b->sb.test(c) && (!multibyte || c < 0x80))
          b->sb.set((unsigned)toupper((int)c));
    if (non_match) {
      b->sb.invert();
      if (multibyte) {
        // Inverting also sets bytes that are not characters by themselves; the intersection
        // removes them, so a negated bracket cannot match a fragment of a multibyte character.
        b->sb.intersect(dfa->sb_char);
        b->mb.non_match = true;
      }
    }
    bool complex = multibyte && (!b->mb.chars.empty() || !b->mb.ranges.empty() ||
                                 !b->mb.classes.empty() || b->mb.non_match);
    bin_tree *simple = nullptr;
    // An empty byte set still gets a node when there is no complex part, giving a bracket that
    // matches nothing rather than a null tree, which would match the empty string.
    if (!complex || !b->sb.empty()) {
      // The automaton owns the copied set and the token just points to it, so duplicated nodes
      // share one set.
      dfa->sbcsets.emplace_back(new byte_set(b->sb));
      re_token token;
      token.type = SIMPLE_BRACKET;
      token.opr.sbcset = dfa->sbcsets.back().get();
      simple = create_token_tree(dfa, nullptr, nullptr, token);
    }
    if (!complex)
      return simple;
    dfa->mbcsets.emplace_back(new complex_bracket(b->mb));
    re_token token;
    token.type = COMPLEX_BRACKET;
    token.opr.mbcset = dfa->mbcsets.back().get();
    bin_tree *mbc = create_token_tree(dfa, nullptr, nullptr, token);
    dfa->has_mb_node = true;
    return simple ? join(OP_ALT, simple, mbc) : mbc;
  }

  // "\w", "\W", "\s" and "\S".
  bin_tree *class_op(const char *name, bool with_underscore, bool non_match) {
    bracket_build b;
    add_class(&b, name);
    if (with_underscore)
      b.sb.set('_');
    return bracket_tree(&b, non_match);
  }

  // One element of a bracket: a character, or a [:class:], [=c=] or [.c.]
  // item.  Kind 0 character, 1 class, 2 equivalence, 3 collating symbol.
  bool bracket_element(int *element_kind, size_t *char_index,
                       std::string *name) {
    if (at >= p.size()) {
      error = REG_EBRACK;
      return false;
    }
    wchar_t first = p[at].raw;
    // "[:" opens a class only if the syntax has RE_CHAR_CLASSES, while "[=" and "[." are accepted
    // regardless. Without that bit, the "[" of "[:" is an ordinary element.
    if (first == L'[' && at + 1 < p.size() &&
        (p[at + 1].raw == L':' || p[at + 1].raw == L'=' ||
         p[at + 1].raw == L'.') &&
        (p[at + 1].raw != L':' || has(RE_CHAR_CLASSES))) {
      wchar_t delim = p[at + 1].raw;
      size_t i = at + 2;
      std::vector<size_t> text;
      while (i + 1 < p.size() && !(p[i].raw == delim && p[i + 1].raw == L']')) {
        text.push_back(i++);
        // Names are limited to 31 characters; a longer one is reported as an unclosed bracket.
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
        for (size_t k : text)
          *name += (char)p[k].raw;
        return true;
      }
      // An equivalence class or collating symbol must hold exactly one character; multi-character
      // collating elements are rejected.
      if (text.size() != 1) {
        error = REG_ECOLLATE;
        return false;
      }
      *element_kind = delim == L'=' ? 2 : 3;
      *char_index = text[0];
      return true;
    }
    if (first == L'\\' && has(RE_BACKSLASH_ESCAPE_IN_LISTS) &&
        at + 1 < p.size()) {
      *char_index = at + 1;
      at += 2;
      *element_kind = 0;
      return true;
    }
    *char_index = at++;
    *element_kind = 0;
    return true;
  }

  bin_tree *bracket_expression() {
    if (at >= p.size()) {
      error = REG_BADPAT;
      return nullptr;
    }
    bracket_build b;
    bool non_match = false;
    if (p[at].raw == L'^') {
      // The newline goes into the set before bracket_tree inverts it, so the negated bracket ends
      // up not matching a newline.
      non_match = true;
      ++at;
      if (has(RE_HAT_LISTS_NOT_NEWLINE))
        b.sb.set('\n');
    }
    bool first = true;
    for (;;) {
      if (at >= p.size()) {
        error = REG_EBRACK;
        return nullptr;
      }
      // A "]" in first place, also right after "^", is an ordinary member: "[]a]" holds "]" and
      // "a".
      if (p[at].raw == L']' && !first) {
        ++at;
        break;
      }
      first = false;
      // Three hyphens in a row are one hyphen.
      if (p[at].raw == L'-' && at + 2 < p.size() && p[at + 1].raw == L'-' &&
          p[at + 2].raw == L'-') {
        b.sb.set('-');
        at += 3;
        continue;
      }
      size_t element_start = at;
      int k;
      size_t ci = 0;
      std::string name;
      if (!bracket_element(&k, &ci, &name))
        return nullptr;
      if (k == 1) {
        std::string cls = name;
        // When case is ignored, either class has to accept letters of both cases, so both are
        // widened to "alpha".
        if (dfa->icase && (cls == "upper" || cls == "lower"))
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
        add_class(&b, cls.c_str());
        // A class cannot start a range: "[[:digit:]-z]" is an error, but in "[[:digit:]-]" the
        // hyphen is a literal last member.
        if (at + 1 < p.size() && p[at].raw == L'-' && p[at + 1].raw != L']') {
          error = REG_ERANGE;
          return nullptr;
        }
        continue;
      }
      // A range?
      if (at + 1 < p.size() && p[at].raw == L'-' && p[at + 1].raw != L']') {
        ++at;
        int k2;
        size_t ci2 = 0;
        std::string name2;
        if (!bracket_element(&k2, &ci2, &name2))
          return nullptr;
        // Equivalence classes are refused at both ends and classes at the far end; collating
        // symbols such as "[.a.]" may be endpoints.
        if (k == 2 || k2 == 1 || k2 == 2) {
          error = REG_ERANGE;
          return nullptr;
        }
        wchar_t lo = p[ci].raw, hi = p[ci2].raw;
        // A reversed range such as "z-a" is either an error or adds nothing, depending on the
        // syntax.
        if (hi < lo) {
          if (has(RE_NO_EMPTY_RANGES)) {
            error = REG_ERANGE;
            return nullptr;
          }
          continue;
        }
        for (wchar_t c = lo; c <= hi && c < 256; ++c)
          b.sb.set((unsigned)c);
        if (multibyte) {
          b.mb.ranges.push_back({lo, hi});
          // The loop above set byte values by code; those that are not characters as one byte are
          // taken out again, and the wide range recorded above covers them.
          for (int c = 128; c < 256; ++c)
            if (!dfa->sb_char.test(c))
              b.sb.reset(c);
        }
        continue;
      }
      // A bare hyphen that starts no range must come first or last, so the second one in "[a-c-e]"
      // is an error. Comparing element_start with ci lets an escaped hyphen or "[.-.]" through,
      // because their character lies further on.
      if (k == 0 && p[ci].raw == L'-' && element_start == ci &&
          !(at < p.size() && p[at].raw == L']') && element_start >= 1 &&
          p[element_start - 1].raw != L'[' &&
          !(p[element_start - 1].raw == L'^' && element_start >= 2 &&
            p[element_start - 2].raw == L'[')) {
        error = REG_ERANGE;
        return nullptr;
      }
      add_char(&b, ci);
    }
    return bracket_tree(&b, non_match);
  }

  // Reads "m,n}" after an open interval.  False with the position back at
  // the token when the interval is to be taken literally (no error set).
  bool interval(int *min, int *max) {
    size_t start = at;
    auto number_at = [&](int *value) {
      bool any = false;
      long v = 0;
      while (at < p.size() && p[at].raw >= L'0' && p[at].raw <= L'9') {
        v = v * 10 + (p[at].raw - L'0');
        // Saturating one above repetition_max keeps long digit strings from overflowing while
        // still failing the size check: "99999" ends as 32768.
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
    if (at < p.size() && p[at].raw == L',') {
      ++at;
      has_hi = number_at(&hi);
      // A comma without a second number means no upper limit: "{3,}" gives 3 and -1.
      if (!has_hi)
        hi = -1;
    } else {
      // A single number is both limits: "{3}" gives 3 and 3.
      hi = lo;
      has_hi = has_lo;
    }
    bool closed;
    if (has(RE_NO_BK_BRACES))
      closed = at < p.size() && p[at].raw == L'}' && (++at, true);
    else
      closed = at + 1 < p.size() && p[at].raw == L'\\' &&
               p[at + 1].raw == L'}' && (at += 2, true);
    // "{,5}" passes as 0 to 5 and "{,}" as 0 without limit, but "{}" has no number and no comma
    // and is refused.
    if (!closed || (!has_lo && !has_hi && hi != -1)) {
      if (has(RE_INVALID_INTERVAL_ORD)) {
        // The characters read are given back with no error set, which tells expression to treat
        // the brace as text.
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
    *min = lo;
    *max = hi;
    return true;
  }

  // A copy of TREE; groups numbered MARK_GROUP (when not 0) are marked
  // optional in it.
  bin_tree *duplicate_tree(const bin_tree *root) {
    bin_tree *copy_root = nullptr;
    bin_tree **slot = &copy_root;
    bin_tree *dup_parent = nullptr;
    const bin_tree *node = root;
    for (;;) {
      *slot = create_token_tree(dfa, nullptr, nullptr, node->token);
      (*slot)->parent = dup_parent;
      (*slot)->token.duplicated = 1;
      dup_parent = *slot;
      if (node->left) {
        node = node->left;
        slot = &dup_parent->left;
        continue;
      }
      if (node->right) {
        node = node->right;
        slot = &dup_parent->right;
        continue;
      }
      // Up until a node whose right child is still to be copied.
      const bin_tree *prev = nullptr;
      for (;;) {
        prev = node;
        // Comparing with the root, not testing for a null parent, ends the walk, because repeat
        // copies an element that may already hang in a larger tree.
        if (node == root)
          return copy_root;
        node = node->parent;
        dup_parent = dup_parent->parent;
        if (node->right && node->right != prev)
          break;
      }
      node = node->right;
      slot = &dup_parent->right;
    }
  }

  // Marks the nodes of group IDX below ROOT as possibly not taking part in a match. Groups nested
  // inside have other numbers and are left alone.
  static void mark_opt_subexp(bin_tree *root, int idx) {
    std::vector<bin_tree *> stack = {root};
    while (!stack.empty()) {
      bin_tree *t = stack.back();
      stack.pop_back();
      if (t->token.type == SUBEXP && t->token.opr.idx == idx)
        t->token.opt_subexp = 1;
      if (t->left)
        stack.push_back(t->left);
      if (t->right)
        stack.push_back(t->right);
    }
  }

  // ELEM repeated MIN to MAX (-1: no limit) times.
  bin_tree *repeat(bin_tree *elem, int min, int max) {
    if (!elem)
      return nullptr;
    // Repeated zero times, the element disappears and leaves an empty match.
    if (min == 0 && max == 0)
      return nullptr;
    bin_tree *tree = nullptr;
    // The required copies are concatenated first, the original serving as the first one. "a+" thus
    // becomes "a" followed by a starred copy of it.
    if (min > 0) {
      tree = elem;
      for (int i = 2; i <= min; ++i)
        tree = create_tree(dfa, tree, duplicate_tree(elem), CONCAT);
      if (min == max)
        return tree;
      elem = duplicate_tree(elem);
    }
    // Marking comes before the optional copies are made, so they inherit the mark with the token.
    // The required copies were made earlier and stay unmarked.
    if (elem->token.type == SUBEXP)
      mark_opt_subexp(elem, elem->token.opr.idx);
    bin_tree *rest;
    if (max == -1) {
      rest = join(OP_DUP_ASTERISK, elem, nullptr);
    } else {
      // (max - min) optional copies nested inside each other.
      int k = max - min;
      // At least one copy is needed here: equal limits returned above, and interval refuses a
      // minimum above the maximum.
      std::vector<bin_tree *> copies(k);
      copies[0] = elem;
      for (int i = 1; i < k; ++i)
        copies[i] = duplicate_tree(elem);
      // An alternation with a null right side means "this or nothing". For "a{2,4}" the result is
      // aa(a(a)?)?, so the fourth "a" can match only after the third.
      rest = join(OP_ALT, copies[k - 1], nullptr);
      for (int i = k - 2; i >= 0; --i)
        rest = join(OP_ALT, create_tree(dfa, copies[i], rest, CONCAT), nullptr);
    }
    return tree ? create_tree(dfa, tree, rest, CONCAT) : rest;
  }

  bin_tree *expression_list(bool in_group) {
    // Each alternative starts with the groups completed before the alternation, since a group in
    // one alternative is not set in another: "(a)|\1" fails with REG_ESUBREG. Afterwards the
    // groups of all alternatives count as completed.
    uint32_t before = dfa->completed_bkref_map;
    uint32_t all = before;
    bin_tree *tree = branch(in_group);
    if (error)
      return nullptr;
    all |= dfa->completed_bkref_map;
    while (kind == OP_ALT) {
      dfa->completed_bkref_map = before;
      next(true);
      bin_tree *other = branch(in_group);
      if (error)
        return nullptr;
      all |= dfa->completed_bkref_map;
      tree = join(OP_ALT, tree, other);
    }
    dfa->completed_bkref_map = all;
    return tree;
  }

  bin_tree *branch(bool in_group) {
    bin_tree *tree = nullptr;
    // A closing parenthesis outside a group does not end the branch; it goes to expression, which
    // takes it as text or reports it.
    while (kind != OP_ALT && kind != END_OF_RE &&
           !(in_group && kind == OP_CLOSE_SUBEXP)) {
      bin_tree *e = expression(in_group);
      if (error)
        return nullptr;
      // A null expression without an error, such as an ignored operator, adds nothing and the
      // branch goes on.
      if (e)
        tree = tree ? create_tree(dfa, tree, e, CONCAT) : e;
    }
    return tree;
  }

  bin_tree *expression(bool in_group) {
    bin_tree *tree = nullptr;
    switch (kind) {
    case CHARACTER:
      tree = character(char_at);
      next(false);
      break;
    case OP_BACK_REF: {
      // A reference is valid only after its group has closed, so "(a\1)" is rejected as well as a
      // reference to a group that comes later.
      if (!(dfa->completed_bkref_map & (1u << number))) {
        error = REG_ESUBREG;
        return nullptr;
      }
      re_token token;
      token.type = OP_BACK_REF;
      token.opr.idx = number;
      tree = create_token_tree(dfa, nullptr, nullptr, token);
      dfa->used_bkref_map |= 1u << number;
      ++dfa->nbackref;
      dfa->has_mb_node = true;
      next(false);
      break;
    }
    case OP_PERIOD:
      tree = make(OP_PERIOD);
      if (multibyte)
        dfa->has_mb_node = true;
      next(false);
      break;
    case OP_OPEN_SUBEXP: {
      // The number is taken before the content is parsed, so groups count by their opening
      // parentheses: in "((a)b)" the outer one is 1.
      int n = ++groups;
      next(true);
      bin_tree *content = nullptr;
      if (kind != OP_CLOSE_SUBEXP) {
        content = expression_list(true);
        if (error)
          return nullptr;
      }
      if (kind != OP_CLOSE_SUBEXP) {
        error = REG_EPAREN;
        return nullptr;
      }
      // The map has 32 bits and a larger shift would be undefined; back references reach only 9,
      // so higher groups need no bit.
      if (n < 32)
        dfa->completed_bkref_map |= 1u << n;
      re_token token;
      token.type = SUBEXP;
      token.opr.idx = n;
      tree = create_token_tree(dfa, content, nullptr, token);
      next(false);
      break;
    }
    case OP_CLOSE_SUBEXP:
      if (!has(RE_UNMATCHED_RIGHT_PAREN_ORD) || in_group) {
        error = REG_ERPAREN;
        return nullptr;
      }
      tree = literal_byte(')');
      next(false);
      break;
    case ANCHOR: {
      int a = number;
      if (a & (WORD_DELIM | NOT_WORD_DELIM | WORD_FIRST | WORD_LAST))
        init_word_char(dfa);
      // A word boundary is either the start or the end of a word, and its negation lies inside a
      // word or inside non-word text, so each becomes an alternation of two simpler anchors.
      if (a == (int)WORD_DELIM || a == (int)NOT_WORD_DELIM) {
        re_token x, y;
        x.type = y.type = ANCHOR;
        x.opr.ctx_type = a == (int)WORD_DELIM ? WORD_FIRST : INSIDE_WORD;
        y.opr.ctx_type = a == (int)WORD_DELIM ? WORD_LAST : INSIDE_NOTWORD;
        tree = join(OP_ALT, create_token_tree(dfa, nullptr, nullptr, x),
                    create_token_tree(dfa, nullptr, nullptr, y));
      } else {
        re_token token;
        token.type = ANCHOR;
        token.opr.ctx_type = a;
        tree = create_token_tree(dfa, nullptr, nullptr, token);
      }
      // An anchor is never repeated: what follows starts afresh.
      next(true);
      return tree;
    }
    case OP_OPEN_BRACKET:
      tree = bracket_expression();
      if (error)
        return nullptr;
      next(false);
      break;
    case OP_DUP_ASTERISK:
    case OP_DUP_PLUS:
    case OP_DUP_QUESTION:
    case OP_OPEN_DUP_NUM:
      // A repetition operator with nothing to repeat is, depending on the syntax, an error,
      // skipped, or a literal. As a literal it can itself be repeated: in "**" the second star
      // repeats the first.
      if ((has(RE_CONTEXT_INVALID_OPS) && kind != OP_OPEN_DUP_NUM) ||
          (has(RE_CONTEXT_INVALID_DUP) && kind == OP_OPEN_DUP_NUM)) {
        error = REG_BADRPT;
        return nullptr;
      }
      if (has(RE_CONTEXT_INDEP_OPS)) {
        next(false);
        return nullptr;
      }
      tree = character(char_at);
      next(false);
      break;
    case OP_CLOSE_DUP_NUM:
      // A closing brace met here belongs to no interval and stands for itself.
      tree = character(char_at);
      next(false);
      break;
    case OP_WORD:
    case OP_NOTWORD:
      tree = class_op("alnum", true, kind == OP_NOTWORD);
      next(false);
      break;
    case OP_SPACE:
    case OP_NOTSPACE:
      tree = class_op("space", false, kind == OP_NOTSPACE);
      next(false);
      break;
    case BACK_SLASH:
      error = REG_EESCAPE;
      return nullptr;
    default:
      next(false);
      return nullptr;
    }
    // Postfix repetition.
    while (kind == OP_DUP_ASTERISK || kind == OP_DUP_PLUS ||
           kind == OP_DUP_QUESTION || kind == OP_OPEN_DUP_NUM) {
      int k = kind;
      int min, max;
      if (k == OP_OPEN_DUP_NUM) {
        size_t literal_at = token_start;
        if (!interval(&min, &max)) {
          if (error)
            return nullptr;
          // Taken literally: the "{" is a character.
          at = literal_at;
          // In syntaxes that write the interval as "\{", the token starts at the backslash, which
          // is skipped so that the brace itself becomes the literal.
          if (p[at].raw == L'\\')
            ++at;
          size_t brace = at++;
          bin_tree *b = character(brace);
          tree = tree ? create_tree(dfa, tree, b, CONCAT) : b;
          next(false);
          continue;
        }
      } else {
        min = k == OP_DUP_PLUS ? 1 : 0;
        max = k == OP_DUP_QUESTION ? 1 : -1;
      }
      next(false);
      tree = repeat(tree, min, max);
      // Checked after the next token is read, so this syntax rejects "a**" and a star followed by
      // an interval.
      if (has(RE_CONTEXT_INVALID_DUP) &&
          (kind == OP_DUP_ASTERISK || kind == OP_OPEN_DUP_NUM)) {
        error = REG_BADRPT;
        return nullptr;
      }
    }
    return tree;
  }
};

// The pattern as characters: in a multibyte locale each character with
// its bytes (invalid sequences byte by byte), case-folded to upper case
// when ignoring case.
void prepare_pattern(const char *pattern, size_t length, bool multibyte,
                     bool icase, std::vector<pattern_char> *out) {
  mbstate_t state;
  memset(&state, 0, sizeof state);
  size_t i = 0;
  while (i < length) {
    unsigned char b = (unsigned char)pattern[i];
    pattern_char pc;
    // Bytes below 0x80 are taken as characters directly. The raw value keeps the case as written,
    // which ranges in brackets depend on, while wc and the bytes are folded.
    if (!multibyte || b < 0x80) {
      int c = icase ? toupper(b) : b;
      pc.raw = b;
      pc.wc = (wchar_t)c;
      pc.bytes.assign(1, (char)c);
      out->push_back(pc);
      ++i;
      continue;
    }
    wchar_t w;
    size_t n = mbrtowc(&w, pattern + i, length - i, &state);
    // After a failed or incomplete conversion the shift state cannot be relied on, so it is
    // cleared, the byte stands alone, and decoding resumes at the next one.
    if (n == (size_t)-1 || n == (size_t)-2 || n == 0) {
      memset(&state, 0, sizeof state);
      pc.raw = pc.wc = (wchar_t)b;
      pc.bytes.assign(1, (char)b);
      out->push_back(pc);
      ++i;
      continue;
    }
    pc.raw = pc.wc = w;
    pc.bytes.assign(pattern + i, n);
    if (icase) {
      wchar_t upper = (wchar_t)towupper((wint_t)w);
      char buf[MB_LEN_MAX];
      mbstate_t s2;
      memset(&s2, 0, sizeof s2);
      size_t m = wcrtomb(buf, upper, &s2);
      // The subject is folded the same way; where that changes its byte
      // lengths, positions are mapped back to its own bytes.
      if (upper != w && m != (size_t)-1) {
        pc.wc = upper;
        pc.bytes.assign(buf, m);
      }
    }
    out->push_back(pc);
    i += n;
  }
}

} // namespace

// The automaton's locale fields, sb_char and icase must be set beforehand, since they steer both
// decoding and bracket building. On failure the REG_ code is returned and NSUB and TREE are left
// untouched; on success the tree may be null, as for an empty pattern.
int parse_pattern(regex_automaton *dfa, const char *pattern, size_t length,
                  uint32_t syntax, size_t *nsub, bin_tree **tree) {
  parser ps;
  ps.dfa = dfa;
  ps.syntax = syntax;
  ps.multibyte = dfa->mb_cur_max > 1;
  prepare_pattern(pattern, length, ps.multibyte, dfa->icase, &ps.p);
  // The first token must be loaded before the grammar starts.
  ps.next(true);
  bin_tree *t = ps.expression_list(false);
  if (!ps.error && ps.kind != END_OF_RE)
    ps.error = ps.kind == OP_CLOSE_SUBEXP ? REG_ERPAREN : REG_BADPAT;
  if (ps.error)
    return ps.error;
  *nsub = ps.groups;
  *tree = t;
  return REG_NOERROR;
}

} // namespace tamsel
