// The regular-expression compiler: one pass from pattern text to byte code,
// with an explicit stack of open groups (no recursion, so nesting depth is
// bounded only by memory), and the POSIX compile, error and free functions.
#include "support/posix-regex.h"
#include "support/regex-code.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Translates pattern text into byte code stored in the pattern's own growable buffer.
// posix_regcomp and regex_compile_pattern set up the pattern and hand over to regex_compile_code,
// whose compiler reads one token at a time and appends an item for it. Repetition and alternation
// are recognised only after their operand has been emitted, so they open a gap in front of
// finished code and patch relative jumps. For that, the compiler tracks where the last item and
// the current alternative start and whether they can match empty. The first error stops the
// compile and leaves a program of length zero; on success the header at the start of the buffer is
// filled in last.
const char *const regex_error_messages[17] = {
    "Success",
    "No match",
    "Invalid regular expression",
    "Invalid collation character",
    "Invalid character class name",
    "Trailing backslash",
    "Invalid back reference",
    "Unmatched [ or [^",
    "Unmatched ( or \\(",
    "Unmatched \\{",
    "Invalid content of \\{\\}",
    "Invalid range end",
    "Memory exhausted",
    "Invalid preceding regular expression",
    "Premature end of regular expression",
    "Regular expression too big",
    "Unmatched ) or \\)",
};

namespace regex_internal {

// Syntax bits used by regex_compile_pattern. posix_regcomp picks its own syntax from the flags and
// does not read this.
unsigned regex_default_syntax = 0;

unsigned char word_chars[256];
bool word_chars_built;

// Fills the table on the first compile; later calls return at once. isalnum follows the locale in
// force at that moment, so a later locale change does not alter what counts as a word character.
void build_word_chars() {
  if (word_chars_built)
    return;
  for (int c = 0; c < 256; ++c)
    word_chars[c] = isalnum(c) || c == '_';
  word_chars_built = true;
}

}  // namespace regex_internal

using namespace regex_internal;

namespace {

// ---- compiler -------------------------------------------------------------

enum token_kind {
  tk_end,
  tk_char,
  tk_any,
  tk_bracket,
  tk_caret,
  tk_dollar,
  tk_star,
  tk_plus,
  tk_question,
  tk_brace_open,
  // Has meaning only as the end of an interval, which interval() reads for itself. When the main
  // loop meets this token it compiles the byte as a literal.
  tk_brace_close,
  tk_group_open,
  tk_group_close,
  tk_alt,
  tk_backref,
  tk_word_char,
  tk_not_word_char,
  tk_word_start,
  tk_word_end,
  tk_word_bound,
  tk_not_word_bound,
  tk_buf_start,
  tk_buf_end,
};

struct token {
  token_kind kind;
  unsigned char c;  // the byte of tk_char, the number of tk_backref
};

// One open group (the outermost level is group 0, which emits no group
// operations).
struct open_group {
  unsigned item_start;       // where the group begins as an item
  unsigned outer_alt_start;  // the enclosing alternative's start
  unsigned pending;          // chain of jumps to the group's end (operand + 1)
  unsigned group;
  bool outer_prefix_nullable;  // the enclosing alternative so far matches empty
  bool any_alt_nullable;
};

// The alternative being compiled.
struct alt_state {
  bool prefix_nullable = true;  // every item before the last one can match empty
  // An empty alternative matches the empty string, so both flags start out true and each item can
  // only narrow them.
  bool last_nullable = true;
  int last_start = -1;          // start of the last repeatable item
  int run_start = -1;           // literal run that holds the last byte
  bool at_start = true;         // nothing compiled in this alternative yet
};

// The state of one compile. Positions are kept as offsets into pat->code, not as pointers, because
// reserve() may move the buffer. regex_compile_code allocates the group stack and frees it after
// compile(), whatever the result.
struct compiler {
  regex_pattern *pat;
  const unsigned char *p, *end;
  unsigned syntax;
  // May be null, meaning no case folding; otherwise a 256-entry table applied to pattern bytes.
  const unsigned char *fold;
  // Loop slots handed out so far; finish() stores the total in the header.
  unsigned slots = 0;
  bool backrefs = false;
  int error = 0;
  open_group *stack = nullptr;
  // depth counts group 0 too, so a value of 1 means that no parenthesis is open.
  unsigned depth = 0, stack_size = 0;
  alt_state st;
  // Offset where the current alternative's code begins; alternative() inserts its op_push_fail
  // here.
  unsigned alt_start = code_start;

  unsigned char *code() { return pat->code; }
  unsigned used() const { return pat->code_used; }

  // Keeps the first error if several are reported, and returns false so that callers can write
  // "return fail(...)".
  bool fail(int code) {
    if (!error)
      error = code;
    return false;
  }

  // Room for N more bytes; the buffer doubles up to the largest program.
  bool reserve(unsigned n) {
    unsigned need = pat->code_used + n;
    if (need > max_code_size)
      return fail(REG_TOO_BIG);
    if (need <= pat->code_allocated)
      return true;
    unsigned size = pat->code_allocated ? pat->code_allocated : 32;
    while (size < need)
      size *= 2;
    if (size > max_code_size)
      size = max_code_size;
    // If realloc fails, the old block stays valid and still belongs to the pattern, so pat->code
    // is replaced only after success.
    unsigned char *grown = static_cast<unsigned char *>(realloc(pat->code, size));
    if (!grown)
      return fail(REG_ESPACE);
    pat->code = grown;
    pat->code_allocated = size;
    return true;
  }

  bool emit(unsigned char b) {
    if (!reserve(1))
      return false;
    pat->code[pat->code_used++] = b;
    return true;
  }

  bool emit2(unsigned char op, unsigned char arg) { return emit(op) && emit(arg); }

  // Jump operands count from the byte after the 5-byte instruction. A jump at 18 back to 10 stores
  // 10 - 23 = -13. Being relative, it stays correct when insert() moves the jump and its target
  // together.
  bool emit_jump(unsigned char op, unsigned target) {
    if (!reserve(5))
      return false;
    unsigned at = pat->code_used;
    pat->code[at] = op;
    write32(pat->code + at + 1, static_cast<int32_t>(target) - static_cast<int32_t>(at + 5));
    pat->code_used += 5;
    return true;
  }

  bool emit_slot(unsigned char op, unsigned slot) {
    if (!reserve(3))
      return false;
    pat->code[pat->code_used] = op;
    write16(pat->code + pat->code_used + 1, slot);
    pat->code_used += 3;
    return true;
  }

  // Opens a gap of N bytes at AT.
  bool insert(unsigned at, unsigned n) {
    if (!reserve(n))
      return false;
    memmove(pat->code + at + n, pat->code + at, pat->code_used - at);
    pat->code_used += n;
    return true;
  }

  // A counter slot (even) and a position slot (odd) for one loop.
  bool new_slots(unsigned *count, unsigned *pos) {
    // Slots are taken in pairs, so the last pair allowed is 0xFFFC and 0xFFFD. The total then is
    // 0xFFFE, which still fits the header's 16-bit field.
    if (slots >= 0xFFFE)
      return fail(REG_TOO_BIG);
    *count = slots++;
    *pos = slots++;
    return true;
  }

  // A new item of the alternative.
  void item(unsigned start, bool nullable, bool repeatable) {
    st.prefix_nullable = st.prefix_nullable && st.last_nullable;
    st.last_nullable = nullable;
    st.last_start = repeatable ? static_cast<int>(start) : -1;
    st.run_start = -1;
    st.at_start = false;
  }

  bool literal(unsigned char c) {
    if (fold)
      c = fold[c];
    // Adjacent bytes share one op_literal, laid out as opcode, count, bytes. A run is extended
    // only while its one-byte count is below 255 and it still ends exactly at the end of the
    // program.
    int run = st.run_start;
    if (run >= 0 && st.last_start >= 0 && pat->code[run + 1] < 255 &&
        static_cast<unsigned>(run) + 2 + pat->code[run + 1] == pat->code_used) {
      if (!emit(c))
        return false;
      ++pat->code[run + 1];
      // The last item is the newest byte alone, not the whole run, so that in "abc*" only the "c"
      // repeats. repeat() splits it off when needed.
      item(pat->code_used - 1, false, true);
      st.run_start = run;
      return true;
    }
    unsigned start = used();
    if (!emit2(op_literal, 1) || !emit(c))
      return false;
    item(start, false, true);
    st.run_start = static_cast<int>(start);
    return true;
  }

  // Compiles a one-byte instruction. Anchors and word boundaries pass nullable true, since they
  // consume nothing, and repeatable false, so a "*" after them has no operand.
  bool simple(unsigned char op, bool nullable, bool repeatable) {
    unsigned start = used();
    if (!emit(op))
      return false;
    item(start, nullable, repeatable);
    return true;
  }

  // Saves the enclosing alternative's state and starts a fresh one. Group numbers above
  // max_recorded_group get no start and end operations, but they still need a stack entry for
  // alternatives and nesting.
  bool push_group(unsigned group) {
    if (depth == stack_size) {
      unsigned size = stack_size ? stack_size * 2 : 32;
      open_group *grown =
          static_cast<open_group *>(realloc(stack, size * sizeof(open_group)));
      if (!grown)
        return fail(REG_ESPACE);
      stack = grown;
      stack_size = size;
    }
    open_group &g = stack[depth++];
    g.item_start = used();
    g.outer_alt_start = alt_start;
    g.pending = 0;
    g.group = group;
    // Folds the enclosing last item into the prefix, because the group itself is about to become
    // the last item.
    g.outer_prefix_nullable = st.prefix_nullable && st.last_nullable;
    g.any_alt_nullable = false;
    if (group >= 1 && group <= max_recorded_group && !emit2(op_group_start, static_cast<unsigned char>(group)))
      return false;
    // Taken after op_group_start is emitted, so an op_push_fail inserted for "|" lands inside the
    // group and the group start runs once for all its alternatives.
    alt_start = used();
    st = alt_state();
    return true;
  }

  bool group_is_open(unsigned group) const {
    for (unsigned i = 0; i < depth; ++i)
      if (stack[i].group == group)
        return true;
    return false;
  }

  // Points every waiting jump at the current end of the program. Each unpatched operand holds the
  // link to the previous one, so the link must be read before the offset is written over it. Links
  // are stored as operand + 1, which leaves 0 free to mark the end of the chain.
  void patch_pending(open_group &g) {
    for (unsigned at = g.pending; at;) {
      unsigned operand = at - 1;
      at = static_cast<unsigned>(read32(pat->code + operand));
      write32(pat->code + operand,
              static_cast<int32_t>(used()) - static_cast<int32_t>(operand + 4));
    }
    g.pending = 0;
  }

  // Called on "|", when the alternative before it is complete. That one becomes op_push_fail to
  // the next alternative, its body, then a jump to the group's end. For "ab|cd" starting at S, the
  // 4-byte literal moves to S+5, the jump sits at S+9 and the next alternative starts at S+14, so
  // op_push_fail stores 9. The last alternative gets neither instruction.
  bool alternative() {
    open_group &g = stack[depth - 1];
    g.any_alt_nullable = g.any_alt_nullable || (st.prefix_nullable && st.last_nullable);
    if (!insert(alt_start, 5))
      return false;
    pat->code[alt_start] = op_push_fail;
    if (!reserve(5))
      return false;
    unsigned jump = used();
    pat->code[jump] = op_jump;
    // The group's end is not known yet, so the operand temporarily holds the chain link.
    write32(pat->code + jump + 1, static_cast<int32_t>(g.pending));
    g.pending = jump + 1 + 1;
    pat->code_used += 5;
    write32(pat->code + alt_start + 1,
            static_cast<int32_t>(used()) - static_cast<int32_t>(alt_start + 5));
    alt_start = used();
    st = alt_state();
    return true;
  }

  // Turns the whole group into one repeatable item of the enclosing alternative. It is nullable if
  // any of its alternatives is, the last one included.
  bool close_group() {
    open_group g = stack[depth - 1];
    bool nullable = g.any_alt_nullable || (st.prefix_nullable && st.last_nullable);
    // Must come before op_group_end is emitted, so that the jump from each alternative lands on
    // that instruction instead of skipping it.
    patch_pending(stack[depth - 1]);
    if (g.group >= 1 && g.group <= max_recorded_group &&
        !emit2(op_group_end, static_cast<unsigned char>(g.group)))
      return false;
    --depth;
    alt_start = g.outer_alt_start;
    st.prefix_nullable = g.outer_prefix_nullable;
    st.last_nullable = nullable;
    st.last_start = static_cast<int>(g.item_start);
    st.run_start = -1;
    st.at_start = false;
    return true;
  }

  // Repeats the last item MIN to MAX times (MAX unbounded for -1).
  bool repeat(int min, int max) {
    unsigned s = static_cast<unsigned>(st.last_start);
    // For "abc*" the run has count 3 and the last item is the "c" byte. The count drops to 2 and a
    // new op_literal with count 1 is inserted before "c", so s then points at a complete
    // instruction.
    if (st.run_start >= 0 && st.run_start != st.last_start) {
      // Only the run's last byte repeats: split it off.
      --pat->code[st.run_start + 1];
      if (!insert(s, 2))
        return false;
      pat->code[s] = op_literal;
      pat->code[s + 1] = 1;
    }
    st.run_start = -1;
    bool nullable = st.last_nullable;
    unsigned length = used() - s;
    // Zero repetitions remove the item's code, leaving an empty item that matches empty. A group
    // removed this way keeps its number.
    if (max == 0) {
      pat->code_used = s;
      nullable = true;
    } else if (min == 1 && max == 1) {
      // unchanged
    } else if (min == 0 && max == 1) {
      if (!insert(s, 5))
        return false;
      pat->code[s] = op_push_fail;
      // The offset counts from the end of op_push_fail, so the item's length leads just past the
      // item.
      write32(pat->code + s + 1, static_cast<int32_t>(length));
    } else if (max < 0 && !nullable && min == 0) {
      if (!insert(s, 5))
        return false;
      pat->code[s] = op_push_fail;
      // Skips the item and the 5-byte jump behind it. With a 3-byte item and s = 10, op_push_fail
      // sits at 10, the item at 15 and the jump at 18; the exit is 10 + 5 + 8 = 23.
      write32(pat->code + s + 1, static_cast<int32_t>(length + 5));
      if (!emit_jump(op_jump, s))
        return false;
    } else if (max < 0 && !nullable && min == 1) {
      // The item runs once before the choice, so nothing is inserted in front of it. The exit lies
      // past the two 5-byte jumps: for a 3-byte item at 20, op_push_fail at 23 leads to 33 and the
      // jump at 28 returns to 20.
      unsigned after = used() + 10;
      if (!emit_jump(op_push_fail, after) || !emit_jump(op_jump, s))
        return false;
    } else {
      // Everything else, such as "a{2,5}" or an unbounded repeat of an item that can match empty.
      // The loop is: zero the counter, test it, save the position if nullable, run the item,
      // increment, leave if the pass was empty, jump back to the test.
      unsigned count, pos;
      if (!new_slots(&count, &pos))
        return false;
      // op_slot_zero takes 3 bytes, op_repeat_test 11 and op_save_pos 3, so the item moves by 14
      // bytes, or 17 when it can match empty.
      unsigned prefix = 3 + 11 + (nullable ? 3 : 0);
      if (!insert(s, prefix))
        return false;
      unsigned char *c = pat->code;
      c[s] = op_slot_zero;
      write16(c + s + 1, count);
      // The loop returns here and not to s, since going back to s would reset the counter on each
      // pass.
      unsigned head = s + 3;
      c[head] = op_repeat_test;
      write16(c + head + 1, count);
      write16(c + head + 3, static_cast<unsigned>(min));
      write16(c + head + 5, max < 0 ? unbounded : static_cast<unsigned>(max));
      if (nullable) {
        c[head + 11] = op_save_pos;
        write16(c + head + 12, pos);
      }
      // The count of an unbounded loop only matters up to its minimum;
      // stopping there keeps equal matcher states equal.
      if (!emit_slot(op_repeat_inc, count) || !reserve(2))
        return false;
      // The highest value the counter needs: "a{2,5}" stores 5, while "(a*)+" stores its minimum,
      // 1.
      write16(pat->code + pat->code_used, max < 0 ? static_cast<unsigned>(min)
                                                  : static_cast<unsigned>(max));
      pat->code_used += 2;
      // Space for op_if_empty is taken now, but its offset is written at the end, once the exit is
      // known. Without this exit, an unbounded loop over something like "(a*)" could go round
      // without consuming input.
      unsigned check = used();
      if (nullable) {
        if (!reserve(7))
          return false;
        pat->code[check] = op_if_empty;
        write16(pat->code + check + 1, pos);
        pat->code_used += 7;
      }
      if (!emit_jump(op_jump, head))
        return false;
      unsigned after = used();
      // Both exits lead behind the closing jump. Each offset counts from the end of its own
      // instruction: 11 bytes for the test, 7 for op_if_empty.
      write32(pat->code + head + 7,
              static_cast<int32_t>(after) - static_cast<int32_t>(head + 11));
      if (nullable)
        write32(pat->code + check + 3,
                static_cast<int32_t>(after) - static_cast<int32_t>(check + 7));
    }
    st.last_nullable = nullable || min == 0;
    st.last_start = static_cast<int>(s);
    return true;
  }

  // Reads one token at q and advances q, not p, so it also serves for lookahead. Which characters
  // are operators, plain or after a backslash, depends on the syntax bits; the others come back as
  // tk_char. It fails only on a backslash that ends the pattern.
  bool read_token(const unsigned char *&q, token &t) {
    t.c = 0;
    if (q >= end) {
      t.kind = tk_end;
      return true;
    }
    unsigned char c = *q++;
    if (fold)
      c = fold[c];
    t.kind = tk_char;
    t.c = c;
    bool limited = syntax & syntax_limited_ops;
    switch (c) {
    case '\\': {
      if (q >= end)
        return fail(REG_EESCAPE);
      unsigned char d = *q++;
      unsigned char folded = fold ? fold[d] : d;
      t.c = folded;
      // Switches on the byte before folding. With a lower-case fold table, "\W" and "\B" would
      // otherwise turn into "\w" and "\b".
      switch (d) {
      case '(':
        if (!(syntax & syntax_plain_parens))
          t.kind = tk_group_open;
        break;
      case ')':
        if (!(syntax & syntax_plain_parens))
          t.kind = tk_group_close;
        break;
      case '|':
        if (!limited && !(syntax & syntax_plain_bar))
          t.kind = tk_alt;
        break;
      case '{':
        if ((syntax & syntax_intervals) && !(syntax & syntax_plain_braces))
          t.kind = tk_brace_open;
        break;
      case '}':
        if ((syntax & syntax_intervals) && !(syntax & syntax_plain_braces))
          t.kind = tk_brace_close;
        break;
      case '+':
      case '?':
        if (!limited && (syntax & syntax_backslash_plus_question))
          t.kind = d == '+' ? tk_plus : tk_question;
        break;
      case '1': case '2': case '3': case '4': case '5':
      case '6': case '7': case '8': case '9':
        if (!(syntax & syntax_no_backrefs)) {
          t.kind = tk_backref;
          t.c = static_cast<unsigned char>(d - '0');
        }
        break;
      case 'w': case 'W': case '<': case '>': case 'b': case 'B': case '`': case '\'':
        if (!(syntax & syntax_no_word_ops)) {
          switch (d) {
          case 'w': t.kind = tk_word_char; break;
          case 'W': t.kind = tk_not_word_char; break;
          case '<': t.kind = tk_word_start; break;
          case '>': t.kind = tk_word_end; break;
          case 'b': t.kind = tk_word_bound; break;
          case 'B': t.kind = tk_not_word_bound; break;
          case '`': t.kind = tk_buf_start; break;
          default: t.kind = tk_buf_end; break;
          }
        }
        break;
      default:
        break;
      }
      return true;
    }
    case '(':
      if (syntax & syntax_plain_parens)
        t.kind = tk_group_open;
      break;
    case ')':
      if (syntax & syntax_plain_parens)
        t.kind = tk_group_close;
      break;
    case '|':
      if (!limited && (syntax & syntax_plain_bar))
        t.kind = tk_alt;
      break;
    case '\n':
      if (syntax & syntax_newline_alternates)
        t.kind = tk_alt;
      break;
    case '{':
      if ((syntax & syntax_intervals) && (syntax & syntax_plain_braces))
        t.kind = tk_brace_open;
      break;
    case '}':
      if ((syntax & syntax_intervals) && (syntax & syntax_plain_braces))
        t.kind = tk_brace_close;
      break;
    case '+':
    case '?':
      if (!limited && !(syntax & syntax_backslash_plus_question))
        t.kind = c == '+' ? tk_plus : tk_question;
      break;
    case '*': t.kind = tk_star; break;
    case '.': t.kind = tk_any; break;
    case '[': t.kind = tk_bracket; break;
    case '^': t.kind = tk_caret; break;
    case '$': t.kind = tk_dollar; break;
    default: break;
    }
    return true;
  }

  // A "$" is an anchor at the end of the pattern, of a group or of an
  // alternative (and anywhere with syntax_anchors_anywhere).
  bool dollar_is_anchor() {
    if (syntax & syntax_anchors_anywhere)
      return true;
    const unsigned char *q = p;
    token t;
    // Peeking may hit a trailing backslash and record an error. The old value is put back, and the
    // main loop reports the problem when it really reaches that token.
    int saved = error;
    bool ok = read_token(q, t);
    error = saved;
    return ok && (t.kind == tk_end || t.kind == tk_alt || t.kind == tk_group_close);
  }

  // An operator with nothing to repeat: error, ignored, or a literal
  // (false from the caller's point of view means "take it literally").
  enum misplaced { misplaced_literal, misplaced_ignore, misplaced_error };
  misplaced misplaced_op() const {
    if (!(syntax & syntax_ops_anywhere))
      return misplaced_literal;
    return (syntax & syntax_misplaced_ops_invalid) ? misplaced_error : misplaced_ignore;
  }

  bool simple_repeat(token_kind first) {
    bool zero = first != tk_plus, many = first != tk_question;
    for (;;) {
      const unsigned char *q = p;
      token t;
      if (!read_token(q, t))
        return false;
      if (t.kind != tk_star && t.kind != tk_plus && t.kind != tk_question)
        break;
      // Accepts the token only now that it is known to be a repetition operator; anything else
      // stays unread for the main loop.
      p = q;
      zero = zero || t.kind != tk_plus;
      many = many || t.kind != tk_question;
    }
    return repeat(zero ? 0 : 1, many ? -1 : 1);
  }

  // Reads digits as a bound, saturating above the largest repetition.
  static int read_bound(const unsigned char *&q, const unsigned char *end, bool *any) {
    int v = 0;
    *any = false;
    while (q < end && *q >= '0' && *q <= '9') {
      *any = true;
      v = v * 10 + (*q++ - '0');
      if (v > max_repeat + 1)
        v = max_repeat + 1;
    }
    return v;
  }

  // After "{": the interval's bounds and close.  Sets *LITERAL when an
  // invalid interval is to be taken as text.
  bool interval(int *min, int *max, bool *literal) {
    *literal = false;
    const unsigned char *q = p;
    bool has_min, has_max = false, comma = false;
    int lo = read_bound(q, end, &has_min), hi = -1;
    if (q < end && *q == ',') {
      comma = true;
      ++q;
      hi = read_bound(q, end, &has_max);
    }
    bool closed = false;
    if (syntax & syntax_plain_braces) {
      if (q < end && *q == '}') {
        ++q;
        closed = true;
      }
    } else if (q + 1 < end && q[0] == '\\' && q[1] == '}') {
      q += 2;
      closed = true;
    }
    int code = 0;
    // An interval cut off by the end of the pattern lacks its brace; any other character in the
    // wrong place is bad content. Empty braces are bad content too, but "{,5}" is accepted and
    // means 0 to 5.
    if (!closed)
      code = q >= end ? REG_EBRACE : REG_BADBR;
    else if (!has_min && !comma)
      code = REG_BADBR;
    else {
      if (!has_min)
        lo = 0;
      if (!comma)
        hi = lo;
      else if (!has_max)
        hi = max_repeat;
      // An upper bound written out too large is bad content; a lower bound
      // too large counts like a missing brace.
      if (has_max && hi > max_repeat)
        code = REG_BADBR;
      else if (lo > max_repeat || hi < lo)
        code = q >= end ? REG_EBRACE : REG_BADBR;
    }
    if (code) {
      // p has not moved, so after the caller emits "{" as a literal the text behind it is read
      // again as ordinary pattern.
      if (syntax & syntax_bad_interval_literal) {
        *literal = true;
        return true;
      }
      return fail(code);
    }
    // Committed only once the interval is known to be valid.
    p = q;
    *min = lo;
    *max = hi;
    return true;
  }

  // One element of a bracket expression: a byte, or (in *CLASS) a class.
  bool bracket_element(int *byte, unsigned char *set, bool *is_class) {
    *is_class = false;
    if (p >= end)
      return fail(REG_EBRACK);
    unsigned char c = *p;
    if (c == '[' && p + 1 < end &&
        ((p[1] == ':' && (syntax & syntax_char_classes)) || p[1] == '.' || p[1] == '=')) {
      unsigned char kind = p[1];
      const unsigned char *name = p + 2, *q = name;
      // Looks for the matching two-byte close, such as ":]", and stops while two bytes can still
      // be read. Reaching the end means that the bracket was never closed.
      while (q + 1 < end && !(q[0] == kind && q[1] == ']'))
        ++q;
      if (q + 1 >= end)
        return fail(REG_EBRACK);
      size_t length = static_cast<size_t>(q - name);
      p = q + 2;
      if (kind == ':') {
        *is_class = true;
        return add_class(reinterpret_cast<const char *>(name), length, set);
      }
      // Collating symbols and equivalence classes are supported for single bytes only: "[.-.]"
      // gives "-", and a longer name is an error.
      if (length != 1)
        return fail(REG_ECOLLATE);
      *byte = name[0];
      return true;
    }
    if (c == '\\' && (syntax & syntax_backslash_in_brackets)) {
      if (p + 1 >= end)
        return fail(REG_EBRACK);
      *byte = p[1];
      p += 2;
      return true;
    }
    *byte = c;
    ++p;
    return true;
  }

  // Adds the members of a named class to the 256-bit set. The name points into the pattern and has
  // no terminator, hence the length check before memcmp; 6 is the length of the longest name,
  // "xdigit". Some classes are fixed ASCII ranges, while those using the ctype functions follow
  // the locale.
  bool add_class(const char *name, size_t length, unsigned char *set) {
    static const char *const names[] = {"alnum", "alpha", "blank", "cntrl",
                                        "digit", "graph", "lower", "print",
                                        "punct", "space", "upper", "xdigit"};
    int which = -1;
    if (length <= 6)
      for (int i = 0; i < 12; ++i)
        if (strlen(names[i]) == length && memcmp(names[i], name, length) == 0)
          which = i;
    if (which < 0)
      return fail(REG_ECTYPE);
    for (int c = 0; c < 256; ++c) {
      bool in = false;
      switch (which) {
      case 0: in = isalnum(c); break;
      case 1: in = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); break;
      case 2: in = c == ' ' || c == '\t'; break;
      case 3: in = iscntrl(c); break;
      case 4: in = c >= '0' && c <= '9'; break;
      case 5: in = c >= 33 && c <= 126; break;
      case 6: in = c >= 'a' && c <= 'z'; break;
      case 7: in = c >= 32 && c <= 126; break;
      case 8: in = ispunct(c); break;
      case 9: in = isspace(c); break;
      case 10: in = c >= 'A' && c <= 'Z'; break;
      default: in = isxdigit(c); break;
      }
      if (in)
        set[c / 8] |= static_cast<unsigned char>(1 << (c % 8));
    }
    return true;
  }

  // Compiles a bracket expression, with p just past the "[", to an opcode, a length and a bitmap.
  // Negation is kept in the opcode, so the bitmap lists the bytes as written.
  bool bracket() {
    unsigned char set[32] = {};
    bool negate = false;
    if (p < end && *p == '^') {
      negate = true;
      ++p;
    }
    bool first = true;
    for (;;) {
      if (p >= end)
        return fail(REG_EBRACK);
      // A "]" straight after "[" or "[^" is an ordinary member, so "[]a]" holds "]" and "a".
      if (*p == ']' && !first) {
        ++p;
        break;
      }
      first = false;
      int lo = 0;
      bool is_class;
      if (!bracket_element(&lo, set, &is_class))
        return false;
      // A "-" just before the closing "]" is a plain member: "[a-]" holds "a" and "-".
      bool range = p + 1 < end && p[0] == '-' && p[1] != ']';
      if (is_class) {
        // A class has no single byte value, so it can be neither end of a range.
        if (range)
          return fail(REG_ERANGE);
        continue;
      }
      if (!range) {
        set[lo / 8] |= static_cast<unsigned char>(1 << (lo % 8));
        continue;
      }
      ++p;
      int hi = 0;
      if (!bracket_element(&hi, set, &is_class))
        return false;
      if (is_class)
        return fail(REG_ERANGE);
      if (hi < lo) {
        if (syntax & syntax_no_empty_ranges)
          return fail(REG_ERANGE);
        // A reversed range such as "z-a" adds nothing when the syntax permits it.
        continue;
      }
      for (int c = lo; c <= hi; ++c)
        set[c / 8] |= static_cast<unsigned char>(1 << (c % 8));
    }
    // Adds the folded form of each member, so with a lower-case table "[A-C]" also contains "a" to
    // "c". The original members stay in the set.
    if (fold)
      for (int c = 0; c < 256; ++c)
        if (set[c / 8] >> (c % 8) & 1)
          set[fold[c] / 8] |= static_cast<unsigned char>(1 << (fold[c] % 8));
    // Trailing zero bytes are not stored. "[a]" needs set[0] to set[12], so it takes 13 bitmap
    // bytes instead of 32; bytes beyond the stored length are not listed.
    unsigned length = 32;
    while (length > 0 && set[length - 1] == 0)
      --length;
    unsigned start = used();
    if (!emit2(negate ? op_not_set : op_set, static_cast<unsigned char>(length)))
      return false;
    for (unsigned i = 0; i < length; ++i)
      if (!emit(set[i]))
        return false;
    item(start, false, true);
    return true;
  }

  // The main loop: one token per pass, each handled by a helper that emits code and updates st.
  // Space for the header is set aside first and filled in by finish(). Group 0 is pushed so that
  // top-level alternatives work the same way as those in parentheses.
  bool compile() {
    if (!reserve(code_start))
      return false;
    pat->code_used = code_start;
    if (!push_group(0))
      return false;
    for (;;) {
      token t;
      if (!read_token(p, t))
        return false;
      bool ok = true;
      switch (t.kind) {
      case tk_end:
        return finish();
      case tk_char:
      case tk_brace_close:
        ok = literal(t.c);
        break;
      case tk_any:
        ok = simple(op_any, false, true);
        break;
      case tk_bracket:
        ok = bracket();
        break;
      case tk_caret:
        // Outside syntax_anchors_anywhere, "^" is an anchor only as the first item of an
        // alternative. In "a^b" it is a literal.
        if ((syntax & syntax_anchors_anywhere) || st.at_start)
          ok = simple(op_line_start, true, false);
        else
          ok = literal('^');
        break;
      case tk_dollar:
        if (dollar_is_anchor())
          ok = simple(op_line_end, true, false);
        else
          ok = literal('$');
        break;
      case tk_star:
      case tk_plus:
      case tk_question:
        // Nothing to repeat: the pattern or alternative has just begun, or the last item is an
        // anchor.
        if (st.last_start < 0) {
          misplaced m = misplaced_op();
          if (m == misplaced_error)
            return fail(REG_BADRPT);
          if (m == misplaced_literal)
            ok = literal(t.kind == tk_star ? '*' : t.kind == tk_plus ? '+' : '?');
          break;
        }
        ok = simple_repeat(t.kind);
        break;
      case tk_brace_open: {
        misplaced m = st.last_start < 0 ? misplaced_op() : misplaced_ignore;
        if (st.last_start < 0 && m == misplaced_error)
          return fail(REG_BADRPT);
        if (st.last_start < 0 && m == misplaced_literal) {
          ok = literal('{');
          break;
        }
        int min = 0, max = 0;
        bool as_text;
        if (!interval(&min, &max, &as_text))
          return false;
        if (as_text)
          ok = literal('{');
        else if (st.last_start >= 0)
          ok = repeat(min, max);
        break;
      }
      case tk_group_open:
        // Groups are numbered by their opening parenthesis, from left to right, and the number is
        // taken before the contents are compiled.
        ok = push_group(static_cast<unsigned>(++pat->group_count));
        break;
      case tk_group_close:
        if (depth <= 1) {
          if (!(syntax & syntax_unmatched_close_literal))
            return fail(REG_UNMATCHED_CLOSE);
          ok = literal(')');
        } else {
          ok = close_group();
        }
        break;
      case tk_alt:
        ok = alternative();
        break;
      case tk_backref:
        // A reference is valid only to a group that has already been opened; "\2" after one group
        // is an error.
        if (t.c > pat->group_count)
          return fail(REG_ESUBREG);
        // Inside the group it names, the reference is taken as the literal digit.
        if (group_is_open(t.c)) {
          ok = literal(static_cast<unsigned char>('0' + t.c));
        } else {
          unsigned start = used();
          ok = emit2(op_backref, t.c);
          backrefs = true;
          // Marked nullable because the group referred to may itself have matched the empty
          // string.
          item(start, true, true);
        }
        break;
      case tk_word_char:
        ok = simple(op_word_char, false, true);
        break;
      case tk_not_word_char:
        ok = simple(op_not_word_char, false, true);
        break;
      case tk_word_start:
        ok = simple(op_word_start, true, false);
        break;
      case tk_word_end:
        ok = simple(op_word_end, true, false);
        break;
      case tk_word_bound:
        ok = simple(op_word_bound, true, false);
        break;
      case tk_not_word_bound:
        ok = simple(op_not_word_bound, true, false);
        break;
      case tk_buf_start:
        ok = simple(op_buf_start, true, false);
        break;
      case tk_buf_end:
        ok = simple(op_buf_end, true, false);
        break;
      }
      if (!ok)
        return false;
    }
  }

  // Ends the program. Top-level alternatives are patched before op_succeed is added, so that each
  // of them runs into it. The header holds the slot count in bytes 0 and 1 and the back-reference
  // flag in byte 2.
  bool finish() {
    if (depth > 1)
      return fail(REG_EPAREN);
    patch_pending(stack[0]);
    depth = 0;
    if ((syntax & syntax_first_match) && !emit(op_succeed))
      return false;
    write16(pat->code, slots);
    pat->code[2] = backrefs ? has_backrefs : 0;
    return true;
  }
};

}  // namespace

// Returns the previous bits so that a caller can restore them afterwards.
unsigned regex_set_syntax(unsigned syntax) {
  unsigned old = regex_default_syntax;
  regex_default_syntax = syntax;
  return old;
}

// Compiles length bytes, so the text may contain zero bytes. An existing code buffer is reused and
// grown, in which case code_allocated must give its true size. fold_table is read as the caller
// left it, and null means no folding. Returns REG_NOERROR or an error code.
int regex_compile_code(const char *text, size_t length, unsigned syntax,
                       regex_pattern *pattern) {
  pattern->first_bytes_ready = 0;
  pattern->no_line_start = 0;
  pattern->no_line_end = 0;
  pattern->may_match_empty = 0;
  pattern->syntax_word = syntax;
  pattern->group_count = 0;
  pattern->code_used = 0;
  build_word_chars();
  if (!pattern->code) {
    pattern->code = static_cast<unsigned char *>(malloc(32));
    if (!pattern->code) {
      pattern->code_allocated = 0;
      return REG_ESPACE;
    }
    pattern->code_allocated = 32;
  }
  compiler c;
  c.pat = pattern;
  c.p = reinterpret_cast<const unsigned char *>(text);
  c.end = c.p + length;
  c.syntax = syntax;
  c.fold = pattern->fold_table;
  c.stack_size = 32;
  c.stack = static_cast<open_group *>(malloc(c.stack_size * sizeof(open_group)));
  if (!c.stack)
    return REG_ESPACE;
  bool ok = c.compile();
  free(c.stack);
  if (!ok) {
    // A half-built program must never run.
    pattern->code_used = 0;
    return c.error ? c.error : REG_ESPACE;
  }
  return REG_NOERROR;
}

// Returns null on success, otherwise a static message that must not be freed. The pattern's buffer
// and fold table are taken as they are, so the caller has to initialise them before the first use.
const char *regex_compile_pattern(const char *text, size_t length, regex_pattern *pattern) {
  pattern->anchors_at_newlines = 1;
  pattern->skip_groups = 0;
  pattern->register_mode = 0;
  int r = regex_compile_code(text, length, regex_default_syntax, pattern);
  return r ? regex_error_messages[r] : nullptr;
}

// Overwrites the pattern's pointers without freeing them, so a pattern that was compiled before
// has to go through posix_regfree first.
int posix_regcomp(regex_pattern *pattern, const char *text, int cflags) {
  pattern->code = nullptr;
  pattern->code_allocated = 0;
  pattern->code_used = 0;
  pattern->group_count = 0;
  pattern->register_mode = 0;
  pattern->may_match_empty = 0;
  pattern->first_bytes = static_cast<char *>(malloc(256));
  pattern->fold_table = nullptr;
  if (cflags & REG_ICASE) {
    pattern->fold_table = static_cast<unsigned char *>(malloc(256));
    if (!pattern->fold_table)
      return REG_ESPACE;
    // Folds only ASCII "A" to "Z", so "Q" becomes "q" and bytes above 127 stay unchanged in any
    // locale.
    for (int c = 0; c < 256; ++c)
      pattern->fold_table[c] =
          static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  pattern->anchors_at_newlines = (cflags & REG_NEWLINE) != 0;
  pattern->skip_groups = (cflags & REG_NOSUB) != 0;
  unsigned syntax = (cflags & REG_EXTENDED) ? syntax_posix_extended : syntax_posix_basic;
  if (cflags & REG_NEWLINE) {
    // Neither bit changes the byte code emitted here; "." and negated sets compile the same way,
    // and the bits are passed on in syntax_word.
    syntax &= ~syntax_dot_matches_newline;
    syntax |= syntax_negated_brackets_skip_newline;
  }
  int r = regex_compile_code(text, strlen(text), syntax, pattern);
  // The separate code for a stray ")" is reported to callers of this function as the general
  // parenthesis error.
  if (r == REG_UNMATCHED_CLOSE)
    r = REG_EPAREN;
  // The first-byte table is optional. If its allocation failed or building it returns -2, the
  // pattern is kept without it and the compile still succeeds.
  if (r == REG_NOERROR && pattern->first_bytes && regex_compile_fastmap(pattern) == -2) {
    free(pattern->first_bytes);
    pattern->first_bytes = nullptr;
  }
  return r;
}

// Returns the full message size with its terminator, even when the copy is cut short, so a call
// with size 0 tells how large a buffer is needed and writes nothing. With size 5, "No match"
// becomes "No m" and the return value is 9. A code outside the message table aborts.
size_t posix_regerror(int code, const regex_pattern *, char *buffer, size_t size) {
  if (code < 0 || code > 16)
    abort();
  const char *message = regex_error_messages[code];
  size_t length = strlen(message) + 1;
  if (size > 0) {
    if (length > size) {
      memcpy(buffer, message, size - 1);
      buffer[size - 1] = '\0';
    } else {
      memcpy(buffer, message, length);
    }
  }
  return length;
}

// Frees what the pattern owns, not the pattern itself. The pointers are cleared, so a second call
// does nothing harmful and the structure can be compiled into again.
void posix_regfree(regex_pattern *pattern) {
  free(pattern->code);
  pattern->code = nullptr;
  pattern->code_allocated = 0;
  pattern->code_used = 0;
  free(pattern->first_bytes);
  pattern->first_bytes = nullptr;
  pattern->first_bytes_ready = 0;
  free(pattern->fold_table);
  pattern->fold_table = nullptr;
}
