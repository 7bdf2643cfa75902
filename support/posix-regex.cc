// The regular-expression engine: a one-pass compiler from pattern text to
// byte code, the first-byte analysis, and a backtracking matcher that keeps
// searching for a longer match while alternatives remain.
//
// Byte code: a header of two bytes (little-endian) giving the number of
// counter slots the matcher needs and one byte of flags (1: the pattern has
// back-references), then the operations.  Slots come in pairs per counted
// loop: the even one counts iterations, the odd one holds the position where
// the current iteration began.  Jump operands are signed 32-bit
// offsets from the end of their operation, little-endian; slot numbers and
// repetition bounds are 16-bit.  Reaching the end of the code (or a succeed
// operation) is a match.
#include "support/posix-regex.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Indexed directly by the REG_ error codes, so the order of the strings is part of the interface.
// posix_regerror rejects codes outside 0 to 16 with a fixed bound that has to move if a message is
// added.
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

namespace {

// Read by regex_compile_pattern and regex_comp_static. The POSIX layer passes its own syntax bits
// to regex_compile_code and ignores this value.
unsigned regex_default_syntax = 0;

// match_at and regex_compile_fastmap each hard-code the byte length of these operations when they
// step over them. A new operation, or a changed operand, has to be handled in both switches as
// well as where the compiler emits it.
enum opcode : unsigned char {
  op_succeed = 1,
  op_literal,       // count, bytes
  op_any,
  op_set,           // bitmap length, bitmap
  op_not_set,       // bitmap length, bitmap
  op_group_start,   // group
  op_group_end,     // group
  op_backref,       // group
  op_line_start,
  op_line_end,
  op_buf_start,
  op_buf_end,
  op_jump,          // offset
  op_push_fail,     // offset: resume there on failure
  op_slot_zero,     // slot
  // Eleven bytes in all: the opcode, three 16-bit operands and a 32-bit offset at byte 7. repeat,
  // match_at and the fastmap walk all rely on this layout.
  op_repeat_test,   // slot, min, max (0xFFFF unbounded), offset past the loop
  op_repeat_inc,    // slot, cap: count up to cap (min for unbounded loops)
  op_save_pos,      // slot
  op_if_empty,      // slot, offset: leave the loop when nothing was consumed
  op_word_char,
  op_not_word_char,
  op_word_start,
  op_word_end,
  op_word_bound,
  op_not_word_bound,
};

// Length of the header: slot count in bytes 0 and 1, flags in byte 2. The first operation sits at
// offset 3, and a code_used below that marks a pattern that cannot be run.
constexpr unsigned code_start = 3;
constexpr unsigned char has_backrefs = 1;
constexpr unsigned max_code_size = 65536;
// Stays below the 0xFFFF marker, so a bound written in a pattern cannot be mistaken for
// "unbounded" once it is stored in 16 bits.
constexpr int max_repeat = 32767;
constexpr unsigned unbounded = 0xFFFF;
// Group numbers travel in a single operand byte. Groups beyond 255 are still counted, but they
// compile to no group operations and are reported as -1.
constexpr int max_recorded_group = 255;
// Shared by the matcher's failure stack and the work list of the fastmap walk. Both double from 64
// entries, so the largest size reached is the last doubling that does not pass this figure.
constexpr size_t max_stack_entries = static_cast<size_t>(regex_failure_limit) * 19;

unsigned read16(const unsigned char *p) { return p[0] | (p[1] << 8); }
void write16(unsigned char *p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
// The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more does not shift
// into the sign bit of an int. Backward jumps depend on this, since their offsets are negative.
int32_t read32(const unsigned char *p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}
void write32(unsigned char *p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
  p[2] = static_cast<unsigned char>(u >> 16);
  p[3] = static_cast<unsigned char>(u >> 24);
}

// Bytes the word operators take as word characters: what isalnum accepts
// when the first pattern is compiled, and "_".
unsigned char word_chars[256];
bool word_chars_built;

void build_word_chars() {
  if (word_chars_built)
    return;
  for (int c = 0; c < 256; ++c)
    word_chars[c] = isalnum(c) || c == '_';
  word_chars_built = true;
}

// The compiler cuts trailing zero bytes off the bitmap, so a byte past its end is simply not a
// member. For [0-9] the highest member is 57, in bitmap byte 7, so 8 bytes are stored; testing "a"
// (97) asks for byte 12 and yields false.
bool set_has(const unsigned char *op, unsigned c) {
  unsigned len = op[1];
  return c / 8 < len && (op[2 + c / 8] >> (c % 8) & 1);
}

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
  // Taken before the group-start operation is emitted, so that a repetition applied to the closed
  // group wraps its start and end operations too.
  unsigned item_start;       // where the group begins as an item
  unsigned outer_alt_start;  // the enclosing alternative's start
  // The chain is threaded through the operands of the unpatched jumps themselves. Each holds the
  // previous link, and 0 ends the chain, which is why links are stored plus one.
  unsigned pending;          // chain of jumps to the group's end (operand + 1)
  unsigned group;
  bool outer_prefix_nullable;  // the enclosing alternative so far matches empty
  bool any_alt_nullable;
};

// The alternative being compiled.
struct alt_state {
  // Kept apart from last_nullable because a repetition changes the last item only. After "xa*" the
  // last item can be empty but the prefix "x" cannot, so the alternative as a whole cannot either.
  bool prefix_nullable = true;  // every item before the last one can match empty
  bool last_nullable = true;
  // -1 when there is nothing to repeat: at the start of an alternative, or just after an anchor or
  // word-boundary operation. compile tests this to detect misplaced operators.
  int last_start = -1;          // start of the last repeatable item
  int run_start = -1;           // literal run that holds the last byte
  bool at_start = true;         // nothing compiled in this alternative yet
};

// State of a single compilation. compile reads tokens and emits code at once, without a syntax
// tree; an operator that affects earlier text opens a gap with insert at the start of the last
// item or of the alternative. Methods return false on failure and leave the reason in error.
struct compiler {
  regex_pattern *pat;
  const unsigned char *p, *end;
  unsigned syntax;
  const unsigned char *fold;
  unsigned slots = 0;
  bool backrefs = false;
  int error = 0;
  open_group *stack = nullptr;
  unsigned depth = 0, stack_size = 0;
  alt_state st;
  unsigned alt_start = code_start;

  unsigned char *code() { return pat->code; }
  unsigned used() const { return pat->code_used; }

  // Keeps the first error reported and returns false, so callers can write "return fail(...)" and
  // later failures cannot replace the original cause.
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
    // Doubling need not land on the limit exactly. A buffer that began with 200 bytes goes from
    // 51200 to 102400 and is cut back to 65536, which still covers the need checked above.
    if (size > max_code_size)
      size = max_code_size;
    // Held in a separate variable because a failed realloc leaves the old block allocated; the
    // pattern goes on owning it.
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

  // TARGET is an absolute code position and may lie beyond the code emitted so far. The stored
  // offset counts from the end of the five-byte operation: a jump at 20 to position 10 stores 10 -
  // 25 = -15.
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
    // Keeps slot numbers, and the total written to the header, within 16 bits.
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

  // Consecutive bytes share one literal operation: a byte joins the open run if the run ends
  // exactly at the end of the code and holds fewer than 255 bytes, since the count is a single
  // byte. Otherwise a new three-byte operation is started.
  bool literal(unsigned char c) {
    if (fold)
      c = fold[c];
    int run = st.run_start;
    if (run >= 0 && st.last_start >= 0 && pat->code[run + 1] < 255 &&
        static_cast<unsigned>(run) + 2 + pat->code[run + 1] == pat->code_used) {
      if (!emit(c))
        return false;
      ++pat->code[run + 1];
      // The item starts at the byte itself, not at the run's opcode. That difference between
      // last_start and run_start tells repeat that it has to split the run. item has just cleared
      // run_start, so it is set again below.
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

  bool simple(unsigned char op, bool nullable, bool repeatable) {
    unsigned start = used();
    if (!emit(op))
      return false;
    item(start, nullable, repeatable);
    return true;
  }

  // Saves what the enclosing alternative needs after the group closes, then starts a fresh
  // alternative. alt_start is taken after the group-start operation, so a later "|" inserts its
  // code inside the group and not in front of it.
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
    g.outer_prefix_nullable = st.prefix_nullable && st.last_nullable;
    g.any_alt_nullable = false;
    if (group >= 1 && group <= max_recorded_group && !emit2(op_group_start, static_cast<unsigned char>(group)))
      return false;
    alt_start = used();
    st = alt_state();
    return true;
  }

  // compile uses this for back-references: inside "(a\1)" group 1 has not ended yet, and the "\1"
  // is taken as the literal digit.
  bool group_is_open(unsigned group) const {
    for (unsigned i = 0; i < depth; ++i)
      if (stack[i].group == group)
        return true;
    return false;
  }

  // Points the finished alternatives' jumps at the current end of the code. The next link has to
  // be read before the operand is overwritten with the real offset, because both occupy the same
  // four bytes.
  void patch_pending(open_group &g) {
    for (unsigned at = g.pending; at;) {
      unsigned operand = at - 1;
      at = static_cast<unsigned>(read32(pat->code + operand));
      write32(pat->code + operand,
              static_cast<int32_t>(used()) - static_cast<int32_t>(operand + 4));
    }
    g.pending = 0;
  }

  // Ends an alternative at "|": a failure point goes in front of it and a jump to the group's end
  // behind it. For "a|b" the code is push_fail at 3 with offset 8, "a" at 8, a jump at 11 and "b"
  // at 16. When "a" fails, matching resumes at 16; when it matches, the jump, patched later to
  // offset 3, goes to 19.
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
    // Stores the previous chain link where the offset will go, since the end of the group is not
    // known until it closes.
    write32(pat->code + jump + 1, static_cast<int32_t>(g.pending));
    g.pending = jump + 1 + 1;
    pat->code_used += 5;
    write32(pat->code + alt_start + 1,
            static_cast<int32_t>(used()) - static_cast<int32_t>(alt_start + 5));
    alt_start = used();
    st = alt_state();
    return true;
  }

  // Turns the finished group into the last item of the enclosing alternative. The pending jumps
  // are patched before the group-end operation is emitted, so whichever alternative matched still
  // records the group's end. alt_start must go back to the outer value, or a following "|" would
  // insert in the wrong place.
  bool close_group() {
    open_group g = stack[depth - 1];
    bool nullable = g.any_alt_nullable || (st.prefix_nullable && st.last_nullable);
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
    // In "abc*" the run holds three bytes but the star covers "c" alone. The run shrinks to "ab",
    // and two bytes inserted before "c" give it a literal operation of its own.
    if (st.run_start >= 0 && st.run_start != st.last_start) {
      // Only the run's last byte repeats: split it off.
      --pat->code[st.run_start + 1];
      if (!insert(s, 2))
        return false;
      pat->code[s] = op_literal;
      pat->code[s + 1] = 1;
    }
    // Without this, a following byte would be appended to the literal inside the repeated code and
    // be repeated along with it.
    st.run_start = -1;
    bool nullable = st.last_nullable;
    unsigned length = used() - s;
    // Bounds such as {0} drop the item's code. A group inside it stays in group_count and reports
    // -1, as no operation is left to record it.
    if (max == 0) {
      pat->code_used = s;
      nullable = true;
    } else if (min == 1 && max == 1) {
      // unchanged
    } else if (min == 0 && max == 1) {
      if (!insert(s, 5))
        return false;
      pat->code[s] = op_push_fail;
      write32(pat->code + s + 1, static_cast<int32_t>(length));
    } else if (max < 0 && !nullable && min == 0) {
      // The skip offset covers the item plus the five-byte jump added behind it. For "a*" at 3:
      // push_fail at 3 with offset 8 leads to 16, the literal is at 8, and the jump at 11 goes
      // back to 3, so a new failure point is set before each iteration.
      if (!insert(s, 5))
        return false;
      pat->code[s] = op_push_fail;
      write32(pat->code + s + 1, static_cast<int32_t>(length + 5));
      if (!emit_jump(op_jump, s))
        return false;
    } else if (max < 0 && !nullable && min == 1) {
      // The item runs once unconditionally, then a failure point that leaves the loop is pushed
      // before jumping back. The exit lies past both five-byte operations, hence the 10.
      unsigned after = used() + 10;
      if (!emit_jump(op_push_fail, after) || !emit_jump(op_jump, s))
        return false;
    } else {
      unsigned count, pos;
      // Counted loop: zero the counter, test it, run the item, count, jump back to the test. For
      // "a{2,3}" at 3 the test is at 6, the item at 17, the increment at 20, the jump at 25 and
      // the exit at 30, so the test's offset is 30 - 17 = 13. A nullable item also gets a position
      // save before it and an emptiness check after it.
      if (!new_slots(&count, &pos))
        return false;
      unsigned prefix = 3 + 11 + (nullable ? 3 : 0);
      if (!insert(s, prefix))
        return false;
      // Fetched after insert, which may have moved the buffer; the emit calls further down may
      // move it again, so later writes go through pat->code.
      unsigned char *c = pat->code;
      c[s] = op_slot_zero;
      write16(c + s + 1, count);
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
      write16(pat->code + pat->code_used, max < 0 ? static_cast<unsigned>(min)
                                                  : static_cast<unsigned>(max));
      pat->code_used += 2;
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
      // The exit position is known only now that the trailing operations are in place, so the test
      // and the emptiness check get their offsets last.
      unsigned after = used();
      write32(pat->code + head + 7,
              static_cast<int32_t>(after) - static_cast<int32_t>(head + 11));
      if (nullable)
        write32(pat->code + check + 3,
                static_cast<int32_t>(after) - static_cast<int32_t>(check + 7));
    }
    st.last_nullable = nullable || min == 0;
    // The whole construct becomes the last item, so a second repetition as in "a{2}{3}" wraps it.
    // The inner counter is zeroed inside the outer loop and thus starts afresh in each outer
    // iteration.
    st.last_start = static_cast<int>(s);
    return true;
  }

  // Classifies the next token under the syntax bits and advances Q alone. It emits nothing and
  // touches no compiler state except error, which lets simple_repeat and dollar_is_anchor use it
  // to look ahead from a copy of the position.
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
      // Switches on the byte as written, not the folded one; otherwise "\W" and "\w" would become
      // the same operator when case is ignored. The folded byte is kept for the case where the
      // escape means a plain character.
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
    // A failed look-ahead, such as on a trailing backslash, must not leave its error behind. The
    // main loop will read the same token and report it there.
    int saved = error;
    bool ok = read_token(q, t);
    error = saved;
    return ok && (t.kind == tk_end || t.kind == tk_alt || t.kind == tk_group_close);
  }

  // An operator with nothing to repeat: error, ignored, or a literal
  // (false from the caller's point of view means "take it literally").
  enum misplaced { misplaced_literal, misplaced_ignore, misplaced_error };
  // With syntax_ops_anywhere unset the operator is plain text. The bit for invalid misplaced
  // operators matters only once that one is set.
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
      if (syntax & syntax_bad_interval_literal) {
        *literal = true;
        return true;
      }
      return fail(code);
    }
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
      // "[.x.]" and "[=x=]" accept a single byte and yield it; longer names are rejected because
      // no multi-byte collating elements are supported.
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

  // The name comes from the pattern and has no terminating zero, so lengths are compared before
  // memcmp. Some classes use fixed ASCII ranges while alnum, cntrl, punct, space and xdigit ask
  // the C library, whose answer depends on the locale in force at compile time.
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

  // Collects the members in a 32-byte bitmap and emits it once the closing bracket is found.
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
      // A "]" in first place, also right after "^", is a member: "[]a]" matches "]" or "a".
      if (*p == ']' && !first) {
        ++p;
        break;
      }
      first = false;
      int lo = 0;
      bool is_class;
      if (!bracket_element(&lo, set, &is_class))
        return false;
      // A "-" just before the closing bracket is not a range operator, so in "[a-]" it becomes an
      // ordinary member on the next round.
      bool range = p + 1 < end && p[0] == '-' && p[1] != ']';
      if (is_class) {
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
    // match_at folds text bytes before testing them, so the folded form of each member has to be
    // in the set. With upper case folded to lower, "[A-Z]" gains a to z. This comes before any
    // negation, so "[^A]" also rejects "a".
    if (fold)
      for (int c = 0; c < 256; ++c)
        if (set[c / 8] >> (c % 8) & 1)
          set[fold[c] / 8] |= static_cast<unsigned char>(1 << (fold[c] % 8));
    // Trailing zero bytes are dropped to save code. An empty set is stored with length 0, for
    // which set_has is false for all bytes.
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

  // Main loop: reads a token, emits its code, stops at the first failure. The header is skipped at
  // first because its contents are known only in finish. Opening group 0 lets top-level
  // alternatives go through the same code as those inside parentheses.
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
        // A "^" is an anchor at the start of an alternative or group, or anywhere if the syntax
        // says so. The "^" of "a^" is otherwise a literal.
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
        // With an item to repeat, misplaced_ignore is just a filler value. With nothing to repeat
        // and operators ignored, the interval is still parsed below, so its text is consumed and
        // bad contents are reported.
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
        // Groups are numbered by their opening parenthesis, so the count goes up here and not at
        // the close. The back-reference check below relies on this: a number above the count names
        // a group that has not been opened yet.
        ok = push_group(static_cast<unsigned>(++pat->group_count));
        break;
      case tk_group_close:
        // Depth 1 means that only the implicit group 0 is open, so this parenthesis has no
        // partner.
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
        if (t.c > pat->group_count)
          return fail(REG_ESUBREG);
        if (group_is_open(t.c)) {
          ok = literal(static_cast<unsigned char>('0' + t.c));
        } else {
          unsigned start = used();
          ok = emit2(op_backref, t.c);
          backrefs = true;
          // The group may have matched nothing, so the item counts as nullable. A loop over it
          // then gets the emptiness check it needs to end.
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

  // The top-level jumps are patched before the optional succeed operation is added, so all
  // alternatives arrive at it. That operation makes match_at stop at the first complete match
  // instead of looking for a longer one.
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

// ---- matcher --------------------------------------------------------------

// The subject: two pieces seen as one text that ends at END.
struct subject {
  const unsigned char *s1;
  int n1;
  const unsigned char *s2;
  int end;
  // Does no bounds check; callers compare the index with end first.
  unsigned char at(int i) const { return i < n1 ? s1[i] : s2[i - n1]; }
};

// entry_fail marks a point where matching can resume. The other kinds are undo records holding the
// old value of a group bound or slot changed after such a point.
enum entry_kind { entry_fail, entry_start, entry_end, entry_slot };

struct stack_entry {
  int kind;
  int a;  // code position, group or slot
  int b;  // text position or old value
};

// The failure stack: a few entries in the matcher's frame, growing on the
// heap up to the failure limit.
struct fail_stack {
  stack_entry local[64];
  stack_entry *items = local;
  size_t size = 0, capacity = 64;
  ~fail_stack() {
    if (items != local)
      free(items);
  }
  // Returns false when the limit is reached or memory runs out, which match_at reports as -2
  // rather than as no match. The first growth copies the local array, since that cannot be passed
  // to realloc.
  bool push(int kind, int a, int b) {
    if (size == capacity) {
      size_t grown = capacity * 2;
      if (grown > max_stack_entries)
        return false;
      stack_entry *n = static_cast<stack_entry *>(
          items == local ? malloc(grown * sizeof(stack_entry))
                         : realloc(items, grown * sizeof(stack_entry)));
      if (!n)
        return false;
      if (items == local)
        memcpy(n, local, sizeof local);
      items = n;
      capacity = grown;
    }
    items[size++] = {kind, a, b};
    return true;
  }
};

// States of the matcher from which every continuation has already been
// tried.  Without back-references, what can still happen from a failure
// point depends only on the code position, the text position, the loop
// counters and whether each loop iteration has consumed anything yet; group
// positions only decide what is reported, and the first path to the longest
// end was found before any repeat of its state.  So a failure point whose
// state was met before can be dropped: it reaches no end that was not
// reached already.  This keeps nested loops such as (a*)*b from trying
// every way of splitting the text.  The table is only built once a match
// has backtracked a while, and stops growing at a fixed size.
struct state_memo {
  unsigned width = 0;         // words per state
  uint32_t *keys = nullptr;   // states, WIDTH words each
  uint32_t *table = nullptr;  // open addressing: state index + 1, or 0
  size_t count = 0, table_size = 0;
  bool full = false;
  static constexpr size_t max_words = size_t(1) << 22;

  ~state_memo() {
    free(keys);
    free(table);
  }

  static uint32_t hash(const uint32_t *key, unsigned width) {
    uint32_t h = 2166136261u;
    for (unsigned i = 0; i < width; ++i) {
      h ^= key[i];
      h *= 16777619u;
      h ^= h >> 15;
    }
    return h;
  }

  // Doubles the table and makes room for half as many states as it has places. All states are
  // entered again because a state's place depends on the table size. If an allocation fails, the
  // old table and the stored states remain usable.
  bool grow() {
    size_t size = table_size ? table_size * 2 : 1024;
    if ((size / 2) * width > max_words)
      return false;
    uint32_t *k = static_cast<uint32_t *>(realloc(keys, (size / 2) * width * sizeof(uint32_t)));
    if (!k)
      return false;
    keys = k;
    uint32_t *t = static_cast<uint32_t *>(calloc(size, sizeof(uint32_t)));
    if (!t)
      return false;
    free(table);
    table = t;
    table_size = size;
    for (size_t i = 0; i < count; ++i) {
      size_t at = hash(keys + i * width, width) & (size - 1);
      while (table[at])
        at = (at + 1) & (size - 1);
      table[at] = static_cast<uint32_t>(i + 1);
    }
    return true;
  }

  // True when KEY was met before; otherwise it is remembered (while there
  // is room).
  bool seen(const uint32_t *key) {
    if (table_size) {
      size_t at = hash(key, width) & (table_size - 1);
      while (table[at]) {
        if (memcmp(keys + (table[at] - 1) * width, key, width * sizeof(uint32_t)) == 0)
          return true;
        at = (at + 1) & (table_size - 1);
      }
    }
    if (full)
      return false;
    // Growing beyond half load guarantees an empty place, which is what ends the probe loops. The
    // first call creates 1024 places, and the 513th state doubles them.
    if (count + 1 > table_size / 2 && !grow()) {
      full = true;
      return false;
    }
    memcpy(keys + count * width, key, width * sizeof(uint32_t));
    size_t at = hash(key, width) & (table_size - 1);
    while (table[at])
      at = (at + 1) & (table_size - 1);
    table[at] = static_cast<uint32_t>(++count);
    return false;
  }
};

// Backtracking steps after which a match starts remembering states.
constexpr unsigned memo_after = 256;

// The match at POS: its length, -1, or -2 when the stack or memory ran out.
// On success the group positions are copied to START_OUT and END_OUT.
int match_at(const regex_pattern *pat, const subject &t, int pos, int *start_out,
             int *end_out) {
  const unsigned char *code = pat->code;
  const unsigned used = pat->code_used;
  const unsigned char *fold = pat->fold_table;
  const unsigned syntax = pat->syntax_word;
  unsigned nslots = read16(code);
  int local_slots[16];
  int *slots = local_slots;
  if (nslots > 16) {
    slots = static_cast<int *>(malloc(nslots * sizeof(int)));
    if (!slots)
      return -2;
  }
  for (unsigned i = 0; i < nslots; ++i)
    slots[i] = 0;
  int groups = pat->group_count < static_cast<size_t>(max_recorded_group)
                   ? static_cast<int>(pat->group_count)
                   : max_recorded_group;
  int gstart[max_recorded_group + 1], gend[max_recorded_group + 1];
  int best_start[max_recorded_group + 1], best_end[max_recorded_group + 1];
  for (int g = 0; g <= groups; ++g)
    gstart[g] = gend[g] = -1;
  int best = -1;
  fail_stack stack;
  // Number of entry_fail entries now on the stack. At zero there is nothing to go back to, so save
  // skips its undo records and a completed match can be returned at once.
  size_t fail_points = 0;
  unsigned pc = code_start;
  int p = pos;
  int result = -1;
  bool overflow = false;
  // With back-references the outcome also depends on the text the groups hold, which is not part
  // of a state's key, so states must not be treated as equal.
  bool memo_usable = !(code[2] & has_backrefs) && nslots <= 4096;
  unsigned backtracks = 0;
  state_memo memo;
  uint32_t local_key[64];
  uint32_t *key = local_key;

  auto folded = [&](int i) -> unsigned char {
    unsigned char c = t.at(i);
    return fold ? fold[c] : c;
  };
  // Positions before the start and at the end count as non-word, so the boundary operations can
  // ask about p - 1 at position 0 and about p at the end.
  auto is_word = [&](int i) { return i >= 0 && i < t.end && word_chars[folded(i)]; };
  // Remembers a value for backtracking; nothing to remember without
  // failure points.
  auto save = [&](int kind, int a, int old) {
    if (fail_points && !stack.push(kind, a, old))
      overflow = true;
  };

  for (;;) {
    bool failed = false;
    if (pc >= used || code[pc] == op_succeed) {
      bool first = pc < used;
      // Three reasons to stop: the code asks for the first match, no match can go beyond the end
      // of the text, or no alternative remains. In the last case an earlier, longer match may be
      // waiting in best.
      if (first || p == t.end || fail_points == 0) {
        if (!first && best > p) {
          result = best;
          memcpy(gstart, best_start, (groups + 1) * sizeof(int));
          memcpy(gend, best_end, (groups + 1) * sizeof(int));
        } else {
          result = p;
        }
        break;
      }
      if (p > best) {
        best = p;
        memcpy(best_start, gstart, (groups + 1) * sizeof(int));
        memcpy(best_end, gend, (groups + 1) * sizeof(int));
      }
      failed = true;
    } else {
      const unsigned char *op = code + pc;
      switch (op[0]) {
      case op_literal: {
        int n = op[1];
        if (p + n > t.end) {
          failed = true;
          break;
        }
        for (int k = 0; k < n && !failed; ++k)
          failed = folded(p + k) != op[2 + k];
        // Both positions advance even when the comparison failed. That does no harm, because
        // resuming at a failure point replaces them.
        p += n;
        pc += 2 + n;
        break;
      }
      case op_any: {
        if (p >= t.end) {
          failed = true;
          break;
        }
        unsigned char c = folded(p);
        failed = (c == '\n' && !(syntax & syntax_dot_matches_newline)) ||
                 (c == 0 && (syntax & syntax_dot_not_nul));
        ++p;
        ++pc;
        break;
      }
      case op_set:
      case op_not_set: {
        if (p >= t.end) {
          failed = true;
          break;
        }
        unsigned char c = folded(p);
        bool in = set_has(op, c);
        if (op[0] == op_not_set)
          in = !in && !(c == '\n' && (syntax & syntax_negated_brackets_skip_newline));
        failed = !in;
        ++p;
        pc += 2 + op[1];
        break;
      }
      case op_group_start: {
        int g = op[1];
        save(entry_start, g, gstart[g]);
        save(entry_end, g, gend[g]);
        gstart[g] = p;
        // Clearing the end means a group entered again but not finished is not reported with the
        // end of its previous pass; the old bounds are on the stack if this pass is undone.
        gend[g] = -1;
        pc += 2;
        break;
      }
      case op_group_end: {
        int g = op[1];
        save(entry_end, g, gend[g]);
        gend[g] = p;
        pc += 2;
        break;
      }
      case op_backref: {
        int g = op[1];
        // A back-reference to a group that took no part fails; it does not match the empty string.
        if (g > groups || gstart[g] < 0 || gend[g] < 0) {
          failed = true;
          break;
        }
        int n = gend[g] - gstart[g];
        if (p + n > t.end) {
          failed = true;
          break;
        }
        for (int k = 0; k < n && !failed; ++k)
          failed = folded(gstart[g] + k) != folded(p + k);
        p += n;
        pc += 2;
        break;
      }
      case op_line_start:
        // Position 0 means the start of the whole text, not of the search. no_line_start switches
        // off that case alone; the position after a newline still counts when anchors_at_newlines
        // is set.
        failed = !((p == 0 && !pat->no_line_start) ||
                   (p > 0 && pat->anchors_at_newlines && t.at(p - 1) == '\n'));
        ++pc;
        break;
      case op_line_end:
        failed = !((p == t.end && !pat->no_line_end) ||
                   (p < t.end && pat->anchors_at_newlines && t.at(p) == '\n'));
        ++pc;
        break;
      case op_buf_start:
        failed = p != 0;
        ++pc;
        break;
      case op_buf_end:
        failed = p != t.end;
        ++pc;
        break;
      case op_jump:
        pc = static_cast<unsigned>(static_cast<int>(pc) + 5 + read32(op + 1));
        break;
      case op_push_fail:
        if (!stack.push(entry_fail, static_cast<int>(pc) + 5 + read32(op + 1), p))
          overflow = true;
        ++fail_points;
        pc += 5;
        break;
      case op_slot_zero: {
        unsigned s = read16(op + 1);
        save(entry_slot, static_cast<int>(s), slots[s]);
        slots[s] = 0;
        pc += 3;
        break;
      }
      case op_repeat_test: {
        int count = slots[read16(op + 1)];
        int min = static_cast<int>(read16(op + 3));
        unsigned max = read16(op + 5);
        int after = static_cast<int>(pc) + 11 + read32(op + 7);
        // For "{2,3}": with a count of 0 or 1 the body is entered without a failure point, with 2
        // the exit is pushed and the body is tried first, and with 3 the loop is left.
        if (count < min) {
          pc += 11;
        } else if (max != unbounded && count >= static_cast<int>(max)) {
          pc = static_cast<unsigned>(after);
        } else {
          if (!stack.push(entry_fail, after, p))
            overflow = true;
          ++fail_points;
          pc += 11;
        }
        break;
      }
      case op_repeat_inc: {
        unsigned s = read16(op + 1);
        if (slots[s] < static_cast<int>(read16(op + 3))) {
          save(entry_slot, static_cast<int>(s), slots[s]);
          ++slots[s];
        }
        pc += 5;
        break;
      }
      case op_save_pos: {
        unsigned s = read16(op + 1);
        save(entry_slot, static_cast<int>(s), slots[s]);
        slots[s] = p;
        pc += 3;
        break;
      }
      // Ends a loop whose last iteration consumed nothing; "(a*)*" would otherwise go round
      // forever at the same position. The loop is left even when the count is still below the
      // minimum, as though the remaining iterations were empty too.
      case op_if_empty:
        if (slots[read16(op + 1)] == p)
          pc = static_cast<unsigned>(static_cast<int>(pc) + 7 + read32(op + 3));
        else
          pc += 7;
        break;
      case op_word_char:
      case op_not_word_char:
        failed = p >= t.end || is_word(p) != (op[0] == op_word_char);
        ++p;
        ++pc;
        break;
      case op_word_start:
        failed = !(!is_word(p - 1) && is_word(p));
        ++pc;
        break;
      case op_word_end:
        failed = !(is_word(p - 1) && !is_word(p));
        ++pc;
        break;
      case op_word_bound:
        failed = is_word(p - 1) == is_word(p);
        ++pc;
        break;
      case op_not_word_bound:
        failed = is_word(p - 1) != is_word(p);
        ++pc;
        break;
      default:
        failed = true;
        break;
      }
    }
    // Tested before the failure handling, so that running out of stack ends the match with -2 and
    // does not look like an ordinary mismatch.
    if (overflow) {
      result = -2;
      break;
    }
    if (!failed)
      continue;
    // Back to the newest failure point, undoing what was changed since.
    bool resumed = false;
    // Entries are popped newest first, so by the time a failure point is reached the undo records
    // above it have restored the groups and slots to their values when it was pushed. The memo key
    // below depends on that.
    while (stack.size > 0) {
      const stack_entry &e = stack.items[--stack.size];
      if (e.kind == entry_fail) {
        --fail_points;
        pc = static_cast<unsigned>(e.a);
        p = e.b;
        if (memo_usable && ++backtracks > memo_after) {
          if (!memo.width) {
            memo.width = 2 + nslots;
            if (memo.width > 64) {
              key = static_cast<uint32_t *>(malloc(memo.width * sizeof(uint32_t)));
              if (!key) {
                key = local_key;
                memo_usable = false;
              }
            }
          }
          if (memo_usable) {
            key[0] = pc;
            key[1] = static_cast<uint32_t>(p);
            // Counters go into the key as they are. For a position slot only its equality with the
            // current position matters, because op_if_empty tests nothing else; storing the exact
            // position would make equivalent states look different.
            for (unsigned i = 0; i < nslots; ++i)
              key[2 + i] = i % 2 ? slots[i] == p : static_cast<uint32_t>(slots[i]);
            if (memo.seen(key))
              continue;  // explored already: on to the next failure point
          }
        }
        resumed = true;
        break;
      }
      if (e.kind == entry_start)
        gstart[e.a] = e.b;
      else if (e.kind == entry_end)
        gend[e.a] = e.b;
      else
        slots[e.a] = e.b;
    }
    // The stack is empty: the longest match noted on the way is the result, or -1 if none was
    // completed.
    if (!resumed) {
      if (best >= 0) {
        result = best;
        memcpy(gstart, best_start, (groups + 1) * sizeof(int));
        memcpy(gend, best_end, (groups + 1) * sizeof(int));
      }
      break;
    }
  }
  if (slots != local_slots)
    free(slots);
  if (key != local_key)
    free(key);
  // A group is reported if both its bounds were set. Positions count from the start of the whole
  // text, while the return value is a length measured from pos.
  if (result >= 0) {
    for (int g = 1; g <= groups; ++g) {
      bool took_part = gstart[g] >= 0 && gend[g] >= 0;
      start_out[g] = took_part ? gstart[g] : -1;
      end_out[g] = took_part ? gend[g] : -1;
    }
    start_out[0] = pos;
    end_out[0] = result;
    return result - pos;
  }
  return result;
}

// Stores a match into the caller's registers, sized by the pattern's
// register mode.  False when memory runs out.
bool fill_registers(regex_pattern *pat, match_registers *regs, const int *starts,
                    const int *ends) {
  unsigned need = static_cast<unsigned>(pat->group_count) + 2;
  if (pat->register_mode == 0) {
    unsigned n = need > 30 ? need : 30;
    regex_offset *s = static_cast<regex_offset *>(malloc(n * sizeof(regex_offset)));
    regex_offset *e = static_cast<regex_offset *>(malloc(n * sizeof(regex_offset)));
    if (!s || !e) {
      free(s);
      free(e);
      return false;
    }
    regs->start = s;
    regs->end = e;
    regs->count = n;
    pat->register_mode = 1;
  } else if (pat->register_mode == 1 && regs->count < need) {
    regex_offset *s =
        static_cast<regex_offset *>(realloc(regs->start, need * sizeof(regex_offset)));
    if (!s)
      return false;
    // Stored at once because realloc may have released the old block. The count changes only after
    // both arrays have grown, so it never exceeds either of them.
    regs->start = s;
    regex_offset *e =
        static_cast<regex_offset *>(realloc(regs->end, need * sizeof(regex_offset)));
    if (!e)
      return false;
    regs->end = e;
    regs->count = need;
  }
  int recorded = pat->group_count < static_cast<size_t>(max_recorded_group)
                     ? static_cast<int>(pat->group_count)
                     : max_recorded_group;
  for (unsigned i = 0; i < regs->count; ++i) {
    bool known = static_cast<int>(i) <= recorded;
    regs->start[i] = known ? starts[i] : -1;
    regs->end[i] = known ? ends[i] : -1;
  }
  return true;
}

// A null piece becomes an empty one with length 0, whatever length was passed. The end is clamped
// between 0 and the total length, so text beyond STOP counts as absent.
subject make_subject(const char *text1, regex_offset length1, const char *text2,
                     regex_offset length2, regex_offset stop) {
  static const unsigned char empty[1] = {0};
  subject t;
  t.s1 = text1 ? reinterpret_cast<const unsigned char *>(text1) : empty;
  t.n1 = text1 ? length1 : 0;
  t.s2 = text2 ? reinterpret_cast<const unsigned char *>(text2) : empty;
  int total = t.n1 + (text2 ? length2 : 0);
  t.end = stop < 0 ? 0 : stop > total ? total : stop;
  return t;
}

regex_offset match_with(regex_pattern *pat, const subject &t, regex_offset pos,
                        match_registers *regs) {
  // A failed compilation leaves code_used at 0 and is turned away here, as are positions beyond
  // the end of the subject.
  if (!pat->code || pat->code_used < code_start || pos < 0 || pos > t.end)
    return -1;
  int starts[max_recorded_group + 1], ends[max_recorded_group + 1];
  int r = match_at(pat, t, pos, starts, ends);
  if (r >= 0 && regs && !pat->skip_groups && !fill_registers(pat, regs, starts, ends))
    return -2;
  return r;
}

// Shared by regex_comp_static and regex_exec_static. Having static storage, it starts zeroed, and
// a null code pointer means nothing was compiled yet. Its buffers are kept and reused by later
// compilations.
regex_pattern one_shot;

}  // namespace

// ---- lower layer ----------------------------------------------------------

unsigned regex_set_syntax(unsigned syntax) {
  unsigned old = regex_default_syntax;
  regex_default_syntax = syntax;
  return old;
}

// Expects code, code_allocated and fold_table to be set up already: an existing code buffer is
// reused and may be reallocated, and the fold table is applied to the pattern as well as to the
// text later. Returns 0 or a REG_ code.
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
  // Freed through the compiler object because push_group may have moved the stack.
  free(c.stack);
  if (!ok) {
    // A half-built program must never run.
    pattern->code_used = 0;
    return c.error ? c.error : REG_ESPACE;
  }
  return REG_NOERROR;
}

// Finds the bytes a match can start with by walking the code from its beginning, through
// operations that consume nothing and along both sides of each branch. The map may hold too many
// bytes but must not miss one, or regex_search_2 would skip a real match. Returns -2 when memory
// or the work-list limit runs out.
int regex_compile_fastmap(regex_pattern *pattern) {
  char *map = pattern->first_bytes;
  if (!map || !pattern->code || pattern->code_used < code_start)
    return 0;
  memset(map, 0, 256);
  pattern->may_match_empty = 0;
  const unsigned char *code = pattern->code;
  unsigned used = pattern->code_used;
  unsigned syntax = pattern->syntax_word;
  // One bit per code position already visited. Backward jumps would otherwise keep the walk in a
  // loop.
  unsigned char *seen = static_cast<unsigned char *>(calloc(used / 8 + 1, 1));
  if (!seen)
    return -2;
  unsigned local[64];
  unsigned *work = local;
  size_t size = 0, capacity = 64;
  bool overflow = false;
  auto push = [&](unsigned pc) {
    if (size == capacity) {
      size_t grown = capacity * 2;
      unsigned *n = grown > max_stack_entries
                        ? nullptr
                        : static_cast<unsigned *>(work == local
                                                      ? malloc(grown * sizeof(unsigned))
                                                      : realloc(work, grown * sizeof(unsigned)));
      if (!n) {
        overflow = true;
        return;
      }
      if (work == local)
        memcpy(n, local, sizeof local);
      work = n;
      capacity = grown;
    }
    work[size++] = pc;
  };
  auto mark_if = [&](auto in) {
    for (int c = 0; c < 256; ++c)
      if (in(c))
        map[c] = 1;
  };
  auto target = [&](unsigned pc, unsigned length, unsigned operand) {
    return static_cast<unsigned>(static_cast<int>(pc + length) + read32(code + pc + operand));
  };
  push(code_start);
  while (size > 0 && !overflow) {
    unsigned pc = work[--size];
    for (;;) {
      if (pc >= used || code[pc] == op_succeed) {
        // The end was reached without consuming a byte, so no first byte can be demanded and the
        // search must not skip positions.
        pattern->may_match_empty = 1;
        break;
      }
      if (seen[pc / 8] >> (pc % 8) & 1)
        break;
      seen[pc / 8] |= static_cast<unsigned char>(1 << (pc % 8));
      const unsigned char *op = code + pc;
      bool stop = true;
      switch (op[0]) {
      case op_literal:
        // A literal holds at least one byte, and its first decides. It was folded when compiled,
        // and the search folds the text byte before looking it up.
        map[op[2]] = 1;
        break;
      case op_any:
        mark_if([&](int c) {
          return !(c == '\n' && !(syntax & syntax_dot_matches_newline)) &&
                 !(c == 0 && (syntax & syntax_dot_not_nul));
        });
        break;
      case op_set:
        mark_if([&](int c) { return set_has(op, static_cast<unsigned>(c)); });
        break;
      case op_not_set:
        mark_if([&](int c) {
          return !set_has(op, static_cast<unsigned>(c)) &&
                 !(c == '\n' && (syntax & syntax_negated_brackets_skip_newline));
        });
        break;
      case op_word_char:
        mark_if([&](int c) { return word_chars[c] != 0; });
        break;
      case op_not_word_char:
        mark_if([&](int c) { return word_chars[c] == 0; });
        break;
      case op_backref:
        // Whatever the group took, possibly nothing.
        mark_if([](int) { return true; });
        pc += 2;
        stop = false;
        break;
      case op_group_start:
      case op_group_end:
        pc += 2;
        stop = false;
        break;
      // Conditions are assumed to hold, which can only widen the map.
      case op_line_start:
      case op_line_end:
      case op_buf_start:
      case op_buf_end:
      case op_word_start:
      case op_word_end:
      case op_word_bound:
      case op_not_word_bound:
        pc += 1;
        stop = false;
        break;
      case op_repeat_inc:
        pc += 5;
        stop = false;
        break;
      case op_slot_zero:
      case op_save_pos:
        pc += 3;
        stop = false;
        break;
      case op_jump:
        pc = target(pc, 5, 1);
        stop = false;
        break;
      case op_push_fail:
        push(target(pc, 5, 1));
        pc += 5;
        stop = false;
        break;
      // The counter is unknown here, so leaving at once is considered along with entering the
      // body. For "a{2}" the walk therefore reaches the end and sets may_match_empty; the price is
      // that the search tries all positions.
      case op_repeat_test:
        push(target(pc, 11, 7));
        pc += 11;
        stop = false;
        break;
      case op_if_empty:
        push(target(pc, 7, 3));
        pc += 7;
        stop = false;
        break;
      default:
        break;
      }
      if (stop || overflow)
        break;
    }
  }
  if (work != local)
    free(work);
  free(seen);
  if (overflow)
    return -2;
  // Set only after a complete walk, so a partly filled map is not used for skipping.
  pattern->first_bytes_ready = 1;
  return 0;
}

// With a nonzero COUNT the caller's arrays are used, but mode 1 lets fill_registers reallocate
// them when they are too small, so they must come from malloc. A zero COUNT makes the next
// successful match that stores registers allocate its own.
void regex_set_registers(regex_pattern *pattern, match_registers *regs, unsigned count,
                         regex_offset *starts, regex_offset *ends) {
  if (count) {
    pattern->register_mode = 1;
    regs->count = count;
    regs->start = starts;
    regs->end = ends;
  } else {
    pattern->register_mode = 0;
    regs->count = 0;
    regs->start = nullptr;
    regs->end = nullptr;
  }
}

regex_offset regex_match_2(regex_pattern *pattern, const char *text1, regex_offset length1,
                           const char *text2, regex_offset length2, regex_offset pos,
                           match_registers *regs, regex_offset stop) {
  return match_with(pattern, make_subject(text1, length1, text2, length2, stop), pos, regs);
}

regex_offset regex_match(regex_pattern *pattern, const char *text, regex_offset length,
                         regex_offset pos, match_registers *regs) {
  // A single text goes in as the second piece with the first one empty, so positions need no
  // adjustment.
  return regex_match_2(pattern, nullptr, 0, text, length, pos, regs, length);
}

// Tries start, then moves one position at a time toward start + range, backward when range is
// negative. Returns the position where a match begins, not its length; -1 means none and -2 means
// resources ran out.
regex_offset regex_search_2(regex_pattern *pattern, const char *text1, regex_offset length1,
                            const char *text2, regex_offset length2, regex_offset start,
                            regex_offset range, match_registers *regs, regex_offset stop) {
  subject t = make_subject(text1, length1, text2, length2, stop);
  int total = (text1 ? length1 : 0) + (text2 ? length2 : 0);
  if (start < 0 || start > total || !pattern->code || pattern->code_used < code_start)
    return -1;
  if (start + range > total)
    range = total - start;
  else if (start + range < 0)
    range = -start;
  // If the first operation is a start anchor, every match has to pass it; a pattern with top-level
  // alternatives begins with op_push_fail and is not caught here. A forward search then needs to
  // look at position 0 only.
  unsigned char first = pattern->code_used > code_start ? pattern->code[code_start] : 0;
  if ((first == op_buf_start || (first == op_line_start && !pattern->anchors_at_newlines)) &&
      range >= 0) {
    if (start > 0)
      return -1;
    range = 0;
  }
  if (pattern->first_bytes && !pattern->first_bytes_ready &&
      regex_compile_fastmap(pattern) == -2)
    return -2;
  const char *map = pattern->first_bytes_ready ? pattern->first_bytes : nullptr;
  // A pattern that may match empty can match in front of any byte, or at the end of the text, so
  // the map cannot rule out positions.
  bool skip = map && !pattern->may_match_empty;
  const unsigned char *fold = pattern->fold_table;
  auto in_map = [&](int pos) {
    unsigned char c = t.at(pos);
    return map[fold ? fold[c] : c] != 0;
  };
  int pos = start;
  for (;;) {
    if (skip) {
      if (range > 0)
        while (range > 0 && pos < total && !in_map(pos)) {
          ++pos;
          --range;
        }
      else
        while (range < 0 && pos < total && !in_map(pos)) {
          --pos;
          ++range;
        }
    }
    bool try_here = true;
    if (skip) {
      // No byte is left here, and a match needs at least one. A forward search is finished, while
      // a backward one still has lower positions to visit.
      if (pos >= total) {
        if (range >= 0)
          return -1;
        try_here = false;
      } else if (!in_map(pos)) {
        try_here = false;
      }
    }
    if (try_here) {
      regex_offset r = match_with(pattern, t, pos, regs);
      if (r >= 0)
        return pos;
      if (r == -2)
        return -2;
    }
    // range counts the moves still allowed, so a range of 0 tries exactly one position, and n
    // tries up to n + 1.
    if (range == 0)
      break;
    if (range > 0) {
      ++pos;
      --range;
    } else {
      --pos;
      ++range;
    }
  }
  return -1;
}

regex_offset regex_search(regex_pattern *pattern, const char *text, regex_offset length,
                          regex_offset start, regex_offset range, match_registers *regs) {
  return regex_search_2(pattern, nullptr, 0, text, length, start, range, regs, length);
}

// Returns null on success, otherwise a message. Resetting register_mode makes the next match that
// stores registers allocate fresh arrays.
const char *regex_compile_pattern(const char *text, size_t length, regex_pattern *pattern) {
  pattern->anchors_at_newlines = 1;
  pattern->skip_groups = 0;
  pattern->register_mode = 0;
  int r = regex_compile_code(text, length, regex_default_syntax, pattern);
  return r ? regex_error_messages[r] : nullptr;
}

const char *regex_comp_static(const char *text) {
  // A null text keeps the previously compiled pattern and succeeds if there has been one.
  if (!text)
    return one_shot.code ? nullptr : "No previous regular expression";
  if (!one_shot.code) {
    one_shot.code = static_cast<unsigned char *>(malloc(200));
    if (!one_shot.code)
      return regex_error_messages[REG_ESPACE];
    one_shot.code_allocated = 200;
    one_shot.first_bytes = static_cast<char *>(malloc(256));
    if (!one_shot.first_bytes)
      return regex_error_messages[REG_ESPACE];
  }
  one_shot.anchors_at_newlines = 1;
  int r = regex_compile_code(text, strlen(text), regex_default_syntax, &one_shot);
  return r ? regex_error_messages[r] : nullptr;
}

// Returns 1 if the pattern matches anywhere in the text and 0 otherwise, including when nothing
// usable has been compiled.
int regex_exec_static(const char *text) {
  if (!one_shot.code || one_shot.code_used < code_start)
    return 0;
  regex_offset length = static_cast<regex_offset>(strlen(text));
  return regex_search(&one_shot, text, length, 0, length, nullptr) >= 0;
}

// ---- POSIX layer ----------------------------------------------------------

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
    for (int c = 0; c < 256; ++c)
      pattern->fold_table[c] =
          static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  pattern->anchors_at_newlines = (cflags & REG_NEWLINE) != 0;
  pattern->skip_groups = (cflags & REG_NOSUB) != 0;
  unsigned syntax = (cflags & REG_EXTENDED) ? syntax_posix_extended : syntax_posix_basic;
  // REG_NEWLINE confines matches of "." and negated brackets to a line; anchors_at_newlines above
  // does the matching part for "^" and "$".
  if (cflags & REG_NEWLINE) {
    syntax &= ~syntax_dot_matches_newline;
    syntax |= syntax_negated_brackets_skip_newline;
  }
  int r = regex_compile_code(text, strlen(text), syntax, pattern);
  // The separate code for a stray ")" belongs to the lower layer; POSIX callers get the general
  // parenthesis error.
  if (r == REG_UNMATCHED_CLOSE)
    r = REG_EPAREN;
  // The map is built now because posix_regexec works on a copy of a const pattern. If that fails
  // the map is dropped, since a search would otherwise try to build it again on each call;
  // matching still works, only without skipping.
  if (r == REG_NOERROR && pattern->first_bytes && regex_compile_fastmap(pattern) == -2) {
    free(pattern->first_bytes);
    pattern->first_bytes = nullptr;
  }
  return r;
}

int posix_regexec(const regex_pattern *pattern, const char *text, size_t nmatch,
                  regex_match_pair *match, int eflags) {
  // A shallow copy: the code, map and fold table are shared, while the per-call flags are set on
  // the copy and the caller's pattern stays unchanged. Mode 2 makes fill_registers use the arrays
  // below at exactly nmatch entries, with -1 in those beyond the last group.
  regex_pattern copy = *pattern;
  copy.no_line_start = (eflags & REG_NOTBOL) != 0;
  copy.no_line_end = (eflags & REG_NOTEOL) != 0;
  copy.register_mode = 2;
  regex_offset length = static_cast<regex_offset>(strlen(text));
  bool want = nmatch > 0 && !copy.skip_groups;
  match_registers regs = {0, nullptr, nullptr};
  if (want) {
    regs.count = static_cast<unsigned>(nmatch);
    regs.start = static_cast<regex_offset *>(malloc(nmatch * sizeof(regex_offset)));
    regs.end = static_cast<regex_offset *>(malloc(nmatch * sizeof(regex_offset)));
    if (!regs.start || !regs.end) {
      free(regs.start);
      free(regs.end);
      return REG_NOMATCH;
    }
  }
  regex_offset r = regex_search(&copy, text, length, 0, length, want ? &regs : nullptr);
  if (r >= 0 && want)
    for (size_t i = 0; i < nmatch; ++i) {
      match[i].rm_so = regs.start[i];
      match[i].rm_eo = regs.end[i];
    }
  free(regs.start);
  free(regs.end);
  return r >= 0 ? REG_NOERROR : REG_NOMATCH;
}

// Returns the size needed for the whole message with its terminating zero, whatever fits. For "No
// match" that is 9; a buffer of 4 receives "No " and a zero, and a size of 0 writes nothing.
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

// Frees what the pattern owns but not the pattern structure itself. With the pointers cleared, a
// second call frees only null pointers, and a later match finds no code and reports no match.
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
