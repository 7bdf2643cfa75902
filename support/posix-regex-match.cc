// The regular-expression matcher: the first-byte analysis, a backtracking
// interpreter of the byte code that keeps looking for a longer match while
// failure points remain, the searches over one or two texts, the one-shot
// pattern and posix_regexec.
#include "support/posix-regex.h"
#include "support/regex-code.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace regex_internal;

namespace {

// ---- matcher --------------------------------------------------------------

// The subject: two pieces seen as one text that ends at END.
struct subject {
  // S1 holds positions 0 to N1 - 1 and S2 the rest; with N1 = 3, position 4 is s2[1]. at() does
  // not check its index, so callers compare with END or the total length first.
  const unsigned char *s1;
  int n1;
  const unsigned char *s2;
  int end;
  unsigned char at(int i) const { return i < n1 ? s1[i] : s2[i - n1]; }
};

// entry_fail is a place to resume from; the other three are undo records holding the value a group
// start, group end or slot had before it was overwritten.
enum entry_kind { entry_fail, entry_start, entry_end, entry_slot };

// For entry_fail, A is the code position to go on from and B the text position. For the undo
// kinds, A is the index and B the old value.
struct stack_entry {
  int kind;
  int a;  // code position, group or slot
  int b;  // text position or old value
};

// The failure stack: a few entries in the matcher's frame, growing on the
// heap up to the failure limit.
struct fail_stack {
  stack_entry local[64];
  // ITEMS points into the object itself until the first growth, so a fail_stack must not be copied
  // or moved.
  stack_entry *items = local;
  size_t size = 0, capacity = 64;
  ~fail_stack() {
    if (items != local)
      free(items);
  }
  // Returns false at the limit or when memory runs out. The entries pushed so far stay valid then,
  // since a failed realloc leaves the old block alone and the destructor still frees it.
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
      // realloc carries the entries over by itself; only the move out of the local array needs a
      // copy.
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
  // Room for table_size / 2 states. The table refers to them by index, not by pointer, because
  // growing may move this block.
  uint32_t *keys = nullptr;   // states, WIDTH words each
  uint32_t *table = nullptr;  // open addressing: state index + 1, or 0
  // COUNT never exceeds half of table_size, so there is an empty cell for every probe loop to stop
  // at.
  size_t count = 0, table_size = 0;
  // Set once growing has failed. Lookups still work afterwards, but no new states are added.
  bool full = false;
  static constexpr size_t max_words = size_t(1) << 22;

  ~state_memo() {
    free(keys);
    free(table);
  }

  // FNV-style mixing, a word at a time. The shift brings high bits down, because callers keep only
  // the low bits of the result as the table index.
  static uint32_t hash(const uint32_t *key, unsigned width) {
    uint32_t h = 2166136261u;
    for (unsigned i = 0; i < width; ++i) {
      h ^= key[i];
      h *= 16777619u;
      h ^= h >> 15;
    }
    return h;
  }

  // Doubles the table, starting from 1024 cells and 512 states. Growth is refused once the keys
  // would pass max_words: with WIDTH 4 the last size allowed is 1048576 states.
  bool grow() {
    size_t size = table_size ? table_size * 2 : 1024;
    if ((size / 2) * width > max_words)
      return false;
    uint32_t *k = static_cast<uint32_t *>(realloc(keys, (size / 2) * width * sizeof(uint32_t)));
    if (!k)
      return false;
    // Stored at once, because the old block may be gone. If the calloc below fails, the old table
    // still fits the enlarged key array.
    keys = k;
    uint32_t *t = static_cast<uint32_t *>(calloc(size, sizeof(uint32_t)));
    if (!t)
      return false;
    free(table);
    table = t;
    table_size = size;
    // A cell depends on the table size through the mask, so every state has to be placed again.
    // Their indexes do not change, and the keys need no comparing since they are all different.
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
        // Cells hold index + 1 so that 0 can mean empty; hence the - 1 here.
        if (memcmp(keys + (table[at] - 1) * width, key, width * sizeof(uint32_t)) == 0)
          return true;
        at = (at + 1) & (table_size - 1);
      }
    }
    if (full)
      return false;
    // Also true for the very first key, when table_size is 0, so the table comes into being here.
    if (count + 1 > table_size / 2 && !grow()) {
      full = true;
      return false;
    }
    memcpy(keys + count * width, key, width * sizeof(uint32_t));
    // Probed afresh rather than reusing the cell found above, because grow() may have changed the
    // mask and moved everything.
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
  // The code begins with a header: the slot count in the first two bytes and flags in byte 2.
  // Instructions start at code_start.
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
  // START_OUT and END_OUT are written only up to this bound. fill_registers works out the same
  // bound to know which entries it may read, so the two must stay in step.
  int groups = pat->group_count < static_cast<size_t>(max_recorded_group)
                   ? static_cast<int>(pat->group_count)
                   : max_recorded_group;
  int gstart[max_recorded_group + 1], gend[max_recorded_group + 1];
  int best_start[max_recorded_group + 1], best_end[max_recorded_group + 1];
  for (int g = 0; g <= groups; ++g)
    gstart[g] = gend[g] = -1;
  int best = -1;
  fail_stack stack;
  // Number of entry_fail entries now on the stack. At zero there is no other path left, and the
  // stack is empty.
  size_t fail_points = 0;
  unsigned pc = code_start;
  int p = pos;
  int result = -1;
  bool overflow = false;
  // With back-references, group positions affect what can still match, and the key leaves them
  // out. The slot limit keeps the keys to a bounded size.
  bool memo_usable = !(code[2] & has_backrefs) && nslots <= 4096;
  unsigned backtracks = 0;
  state_memo memo;
  uint32_t local_key[64];
  uint32_t *key = local_key;

  auto folded = [&](int i) -> unsigned char {
    unsigned char c = t.at(i);
    return fold ? fold[c] : c;
  };
  // Positions before the text and from its end on count as non-word, so the boundary tests may ask
  // about p - 1 at 0 and about p at the end.
  auto is_word = [&](int i) { return i >= 0 && i < t.end && word_chars[folded(i)]; };
  // Remembers a value for backtracking; nothing to remember without
  // failure points.
  auto save = [&](int kind, int a, int old) {
    if (fail_points && !stack.push(kind, a, old))
      overflow = true;
  };

  for (;;) {
    bool failed = false;
    // Two ways to finish. op_succeed accepts the current path at once, even if a longer one was
    // recorded. Running off the end of the code accepts only when nothing longer is possible: the
    // text is used up or no failure point is left.
    if (pc >= used || code[pc] == op_succeed) {
      bool first = pc < used;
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
      // Other paths remain, so note this end with its groups and fail on purpose to try them. If
      // one path ends at 1 and the resumed one ends at 2 with no failure points left, the result
      // is 2.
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
        // op[1] is the byte count and the bytes follow. Only the text is folded here, so with a
        // fold table the stored bytes must be in folded form already.
        int n = op[1];
        if (p + n > t.end) {
          failed = true;
          break;
        }
        for (int k = 0; k < n && !failed; ++k)
          failed = folded(p + k) != op[2 + k];
        // P and PC move even after a mismatch; that does no harm, because resuming loads both from
        // the failure point.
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
        // The syntax bit keeps a newline out of negated sets even when the set does not list it.
        if (op[0] == op_not_set)
          in = !in && !(c == '\n' && (syntax & syntax_negated_brackets_skip_newline));
        failed = !in;
        ++p;
        // op[1] is the length of the set's data, which varies from one set to another.
        pc += 2 + op[1];
        break;
      }
      case op_group_start: {
        // Both old positions are saved since both change. Clearing the end marks the group as
        // open: a back-reference to it fails, and it is reported as -1 if it never closes.
        int g = op[1];
        save(entry_start, g, gstart[g]);
        save(entry_end, g, gend[g]);
        gstart[g] = p;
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
        // A group that is unset or still open fails, whereas one that matched the empty string
        // gives n = 0 and succeeds without moving.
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
        // no_line_start turns off only the match at position 0; a position after a newline still
        // counts when anchors_at_newlines is set. op_line_end mirrors this at the end of the text.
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
        // Offsets are signed and count from the end of the instruction: at PC 10 an offset of -8
        // leads to 10 + 5 - 8 = 7.
        pc = static_cast<unsigned>(static_cast<int>(pc) + 5 + read32(op + 1));
        break;
      case op_push_fail:
        // Queues the jump target for later and goes straight on, so the code that follows directly
        // is tried first.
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
        // Operands: counter slot, minimum, maximum and the offset of the way out. For {2,3},
        // counts 0 and 1 must go round again, count 2 goes round but leaves the exit as a failure
        // point, and count 3 exits.
        int count = slots[read16(op + 1)];
        int min = static_cast<int>(read16(op + 3));
        unsigned max = read16(op + 5);
        int after = static_cast<int>(pc) + 11 + read32(op + 7);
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
        // The counter stops at the limit in the operand. A long unbounded repeat therefore cannot
        // overflow it, and its later rounds look alike to the state memo.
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
      case op_if_empty:
        // Jumps when P has not moved since op_save_pos filled this slot, which lets a loop get out
        // of a round that consumed nothing instead of repeating it forever.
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
        // On the text "ab" this holds at 0 and op_word_end holds at 2, since both edges count as
        // non-word.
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
    // Checked here because save() has no way to stop the switch. A lost undo entry would make
    // later backtracking restore wrong values, so the whole match is given up.
    if (overflow) {
      result = -2;
      break;
    }
    if (!failed)
      continue;
    // Back to the newest failure point, undoing what was changed since.
    bool resumed = false;
    while (stack.size > 0) {
      // Popping newest first means that a value changed several times ends up as it was when the
      // failure point was pushed.
      const stack_entry &e = stack.items[--stack.size];
      if (e.kind == entry_fail) {
        --fail_points;
        pc = static_cast<unsigned>(e.a);
        p = e.b;
        // Counts resumptions, so short matches never pay for the table. By now the slots are back
        // to their state at the push, which the key relies on.
        if (memo_usable && ++backtracks > memo_after) {
          if (!memo.width) {
            memo.width = 2 + nslots;
            if (memo.width > 64) {
              key = static_cast<uint32_t *>(malloc(memo.width * sizeof(uint32_t)));
              if (!key) {
                // Pointing back at the local array keeps the free at the end correct; the match
                // goes on without the memo.
                key = local_key;
                memo_usable = false;
              }
            }
          }
          if (memo_usable) {
            key[0] = pc;
            key[1] = static_cast<uint32_t>(p);
            // Even slots go in as counters. Odd slots hold saved positions, and only whether they
            // equal P matters to op_if_empty, so states that differ just in where a round began
            // are treated as one.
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
    // Every path has been tried. The recorded longest end wins if there is one; otherwise RESULT
    // is still -1.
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
  if (result >= 0) {
    for (int g = 1; g <= groups; ++g) {
      // A group needs both ends to be reported; one that was entered but not closed gives -1 for
      // both.
      bool took_part = gstart[g] >= 0 && gend[g] >= 0;
      start_out[g] = took_part ? gstart[g] : -1;
      end_out[g] = took_part ? gend[g] : -1;
    }
    // Entry 0 is the whole match and is set here, since the code's own group instructions do not
    // supply it.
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
  // One entry for the whole match, one for each group and one extra that is filled with -1. With 3
  // groups that makes 5, though a first allocation has at least 30.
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
    // From now on the arrays are kept and only enlarged when too small. They come from malloc and
    // belong to the caller's registers.
    pat->register_mode = 1;
  } else if (pat->register_mode == 1 && regs->count < need) {
    // Each pointer is stored as soon as its realloc succeeds, so REGS holds no stale pointer if
    // the second one fails; COUNT changes only after both.
    regex_offset *s =
        static_cast<regex_offset *>(realloc(regs->start, need * sizeof(regex_offset)));
    if (!s)
      return false;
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
  // In modes other than 0 and 1 the arrays are used at the size given, so groups beyond COUNT are
  // left out. Entries past the recorded groups get -1.
  for (unsigned i = 0; i < regs->count; ++i) {
    bool known = static_cast<int>(i) <= recorded;
    regs->start[i] = known ? starts[i] : -1;
    regs->end[i] = known ? ends[i] : -1;
  }
  return true;
}

// A null piece counts as empty whatever its length says. STOP is brought into 0 to the total:
// pieces of 3 and 4 bytes with a STOP of 9 give END = 7.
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

// POS may equal END, where an empty match is still possible. A match whose registers cannot be
// allocated is reported as -2, not as a success.
regex_offset match_with(regex_pattern *pat, const subject &t, regex_offset pos,
                        match_registers *regs) {
  if (!pat->code || pat->code_used < code_start || pos < 0 || pos > t.end)
    return -1;
  int starts[max_recorded_group + 1], ends[max_recorded_group + 1];
  int r = match_at(pat, t, pos, starts, ends);
  if (r >= 0 && regs && !pat->skip_groups && !fill_registers(pat, regs, starts, ends))
    return -2;
  return r;
}

// Shared by regex_comp_static and regex_exec_static: each compile replaces the pattern before it,
// and use from several threads needs a lock around both.
regex_pattern one_shot;

}  // namespace

// Follows every path from the start of the code up to its first consuming instruction and marks
// the bytes accepted there. For a*b that is a on the way into the loop and b on the way past it.
// The map may hold too many bytes but must not lack one, since the search skips whatever is
// unmarked. Without a map or code it returns 0 and leaves first_bytes_ready alone.
int regex_compile_fastmap(regex_pattern *pattern) {
  char *map = pattern->first_bytes;
  if (!map || !pattern->code || pattern->code_used < code_start)
    return 0;
  memset(map, 0, 256);
  pattern->may_match_empty = 0;
  const unsigned char *code = pattern->code;
  unsigned used = pattern->code_used;
  unsigned syntax = pattern->syntax_word;
  // One bit for each code position. It ends walks round loops that consume nothing and keeps
  // shared code from being walked twice.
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
  // The same rule as in match_at: LENGTH is the instruction's size and OPERAND is where the offset
  // sits within it.
  auto target = [&](unsigned pc, unsigned length, unsigned operand) {
    return static_cast<unsigned>(static_cast<int>(pc + length) + read32(code + pc + operand));
  };
  push(code_start);
  while (size > 0 && !overflow) {
    unsigned pc = work[--size];
    for (;;) {
      if (pc >= used || code[pc] == op_succeed) {
        // The end was reached without consuming a byte, so an empty match is possible and the
        // search must not skip any position.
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
        // Just the first byte counts. It is in folded form when a fold table is used, which is why
        // the search folds the text byte before its lookup.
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
        // The walk also goes on past it, because an empty group lets the next instruction decide
        // the first byte.
        pc += 2;
        stop = false;
        break;
      case op_group_start:
      case op_group_end:
        pc += 2;
        stop = false;
        break;
      case op_line_start:
      case op_line_end:
      case op_buf_start:
      case op_buf_end:
      case op_word_start:
      case op_word_end:
      case op_word_bound:
      case op_not_word_bound:
        // Assertions are taken to hold. That can only add bytes to the map; the matcher does the
        // real test.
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
      case op_repeat_test:
        // Both ways are followed whatever the minimum or maximum, since counters are not tracked
        // here.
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
  pattern->first_bytes_ready = 1;
  return 0;
}

// Arrays passed in must come from malloc, because mode 1 lets a later match enlarge them with
// realloc. With COUNT zero the next match that fills registers allocates its own.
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
  // The text goes in as the second piece with an empty first one, so positions need no adjusting.
  return regex_match_2(pattern, nullptr, 0, text, length, pos, regs, length);
}

// Returns the position of the first match met, -1 for none or -2 when memory or the stack runs
// out. RANGE is how many further positions to try after START, going backwards when negative.
regex_offset regex_search_2(regex_pattern *pattern, const char *text1, regex_offset length1,
                            const char *text2, regex_offset length2, regex_offset start,
                            regex_offset range, match_registers *regs, regex_offset stop) {
  subject t = make_subject(text1, length1, text2, length2, stop);
  int total = (text1 ? length1 : 0) + (text2 ? length2 : 0);
  if (start < 0 || start > total || !pattern->code || pattern->code_used < code_start)
    return -1;
  // Keeps the last position tried within 0 to TOTAL. With START 2, RANGE 10 and TOTAL 5, RANGE
  // becomes 3 and positions 2, 3, 4 and 5 are tried.
  if (start + range > total)
    range = total - start;
  else if (start + range < 0)
    range = -start;
  unsigned char first = pattern->code_used > code_start ? pattern->code[code_start] : 0;
  // Such a pattern can match only at 0, so a forward search needs one try there or none at all. A
  // backward search may still reach 0 and is left as it is.
  if ((first == op_buf_start || (first == op_line_start && !pattern->anchors_at_newlines)) &&
      range >= 0) {
    if (start > 0)
      return -1;
    range = 0;
  }
  // Built at the first search that needs it. A result of 0 may still leave the map unready, so the
  // flag is tested again below.
  if (pattern->first_bytes && !pattern->first_bytes_ready &&
      regex_compile_fastmap(pattern) == -2)
    return -2;
  const char *map = pattern->first_bytes_ready ? pattern->first_bytes : nullptr;
  bool skip = map && !pattern->may_match_empty;
  const unsigned char *fold = pattern->fold_table;
  auto in_map = [&](int pos) {
    unsigned char c = t.at(pos);
    return map[fold ? fold[c] : c] != 0;
  };
  int pos = start;
  for (;;) {
    if (skip) {
      // Each step moves POS and RANGE together, so their sum, the last position to try, stays the
      // same. Both loops stop at RANGE 0 even if that byte is not in the map, which is why it is
      // tested again below.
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
      // There is no byte here to start a match that cannot be empty. A forward search is over, but
      // a backward one still has to step down into the text.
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
      // Only -1 means that this position does not match; -2 ends the search rather than moving on.
      if (r == -2)
        return -2;
    }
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

// Returns null on success and a message otherwise. A null TEXT compiles nothing and only asks
// whether there is an earlier pattern to use.
const char *regex_comp_static(const char *text) {
  if (!text)
    return one_shot.code ? nullptr : "No previous regular expression";
  if (!one_shot.code) {
    // Allocated once and kept for later patterns; code_allocated tells the compiler how much room
    // it has.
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

// Returns 1 when the pattern matches anywhere in TEXT, else 0, which also covers the case where
// nothing has been compiled.
int regex_exec_static(const char *text) {
  if (!one_shot.code || one_shot.code_used < code_start)
    return 0;
  regex_offset length = static_cast<regex_offset>(strlen(text));
  return regex_search(&one_shot, text, length, 0, length, nullptr) >= 0;
}

int posix_regexec(const regex_pattern *pattern, const char *text, size_t nmatch,
                  regex_match_pair *match, int eflags) {
  // The caller's pattern is const, so the flags for this call go into a copy. The copy is shallow
  // and shares the code and the map, so they must not be freed here.
  regex_pattern copy = *pattern;
  copy.no_line_start = (eflags & REG_NOTBOL) != 0;
  copy.no_line_end = (eflags & REG_NOTEOL) != 0;
  // Makes fill_registers use the arrays below at exactly NMATCH entries instead of allocating or
  // enlarging them.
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
  // MATCH is written only on success. Entries beyond the pattern's groups are already -1 from
  // fill_registers.
  if (r >= 0 && want)
    for (size_t i = 0; i < nmatch; ++i) {
      match[i].rm_so = regs.start[i];
      match[i].rm_eo = regs.end[i];
    }
  // Both are still null when no positions were wanted, and free accepts that.
  free(regs.start);
  free(regs.end);
  return r >= 0 ? REG_NOERROR : REG_NOMATCH;
}
