// Bidirectional control characters in comments, literals and identifiers:
// the open embeddings and isolates are tracked on one process-wide stack,
// and problematic, unopened or unpaired controls are reported.
#include "libvexelpre/cpp-internal.h"

#include "support/must-alloc.h"

#include <cstdlib>
#include <cstring>
#include <libintl.h>

namespace {

// One open embedding, override or isolate. Only openers become entries: a closing control removes
// entries and the two marks leave the stack alone, so the entries present are exactly the contexts
// still open.
struct bidi_context {
  location_t location;
  bidi_kind kind;
  bool pdf;  // closed by PDF (else by PDI)
  bool ucn;  // written as an escape
};

// Sixteen contexts inline, then a heap part of 16 that doubles.
class bidi_context_stack {
public:
  ~bidi_context_stack() { release(); }
  unsigned count() const { return count_; }
  unsigned heap_capacity() const { return heap_capacity_; }
  // Index 15 is the last inline slot and index 16 is heap_[0]. The index is not checked against
  // count_, so callers stay below count(). A reference into the heap part ends with the next push
  // that reallocates it.
  bidi_context &operator[](unsigned i) {
    return i < 16 ? inline_[i] : heap_[i - 16];
  }
  void push(const bidi_context &c) {
    // The heap part grows only when it is full: the push at count_ 16 allocates 16 slots, the push
    // at count_ 32 doubles them to 32. The inline slots never move.
    if (count_ >= 16 && count_ - 16 >= heap_capacity_) {
      heap_capacity_ = heap_capacity_ ? heap_capacity_ * 2 : 16;
      heap_ = static_cast<bidi_context *>(
          must_realloc(heap_, heap_capacity_ * sizeof(bidi_context)));
    }
    (*this)[count_++] = c;
  }
  // The stack must not be empty, since count_ is unsigned and would wrap; on_char tests count()
  // first.
  void pop() { count_--; }
  void truncate(unsigned n) { count_ = n; }
  // Keeps the heap part for later pushes, unlike release(), which gives the memory back and leaves
  // a stack that can be used again.
  void clear() { count_ = 0; }
  void release() {
    free(heap_);
    heap_ = nullptr;
    heap_capacity_ = 0;
    count_ = 0;
  }

private:
  unsigned count_ = 0;
  bidi_context inline_[16] = {};
  unsigned heap_capacity_ = 0;
  bidi_context *heap_ = nullptr;
};

// Shared by every engine in the process. on_char changes it, bidi_warn_on_close empties it, and
// the label class reads it while a warning is being written.
bidi_context_stack stack;

const char *to_str(bidi_kind kind) {
  switch (kind) {
  case BIDI_LRE: return "U+202A (LEFT-TO-RIGHT EMBEDDING)";
  case BIDI_RLE: return "U+202B (RIGHT-TO-LEFT EMBEDDING)";
  case BIDI_LRO: return "U+202D (LEFT-TO-RIGHT OVERRIDE)";
  case BIDI_RLO: return "U+202E (RIGHT-TO-LEFT OVERRIDE)";
  case BIDI_LRI: return "U+2066 (LEFT-TO-RIGHT ISOLATE)";
  case BIDI_RLI: return "U+2067 (RIGHT-TO-LEFT ISOLATE)";
  case BIDI_FSI: return "U+2068 (FIRST STRONG ISOLATE)";
  case BIDI_PDF: return "U+202C (POP DIRECTIONAL FORMATTING)";
  case BIDI_PDI: return "U+2069 (POP DIRECTIONAL ISOLATE)";
  case BIDI_LRM: return "U+200E (LEFT-TO-RIGHT MARK)";
  case BIDI_RLM: return "U+200F (RIGHT-TO-LEFT MARK)";
  // BIDI_NONE would end here too; bidi_warn_on_char returns before using it, and the label passes
  // only kinds taken from the stack.
  default: LINEMAP_CHECK_FAILED("to_str");
  }
}

// Range 0 is the place where the text ends and range i + 1 is stack entry i, so range 1 names
// stack[0]. The texts are looked up on demand, which is why the stack must stay untouched until
// the report is done.
class bidi_context_label : public range_label {
public:
  range_label_text text_for_range(unsigned range_index) const override {
    if (range_index == 0)
      return {const_cast<char *>(
                  dgettext("vexelpre", "end of bidirectional context")),
              false};
    return {const_cast<char *>(to_str(stack[range_index - 1].kind)), false};
  }
};

// The control that would close the innermost context, or BIDI_NONE when nothing is open. Outer
// contexts are not considered.
bidi_kind current_pop_kind() {
  if (!stack.count())
    return BIDI_NONE;
  return stack[stack.count() - 1].pdf ? BIDI_PDF : BIDI_PDI;
}

void on_char(bidi_kind kind, bool ucn, location_t loc) {
  switch (kind) {
  case BIDI_LRE:
  case BIDI_RLE:
  case BIDI_LRO:
  case BIDI_RLO:
    stack.push({loc, kind, true, ucn});
    break;
  case BIDI_LRI:
  case BIDI_RLI:
  case BIDI_FSI:
    stack.push({loc, kind, false, ucn});
    break;
  // PDF closes only an embedding or override that is innermost. After LRE and LRI it changes
  // nothing, because the isolate on top shields the embedding below it.
  case BIDI_PDF:
    if (stack.count() && stack[stack.count() - 1].pdf)
      stack.pop();
    break;
  // PDI closes the innermost isolate together with all embeddings opened inside it. With LRE, LRI,
  // RLE open, the search passes RLE at 2, finds LRI at 1 and truncates to 1, leaving LRE. Without
  // an open isolate the loop runs out and the stack is unchanged.
  case BIDI_PDI:
    for (unsigned i = stack.count(); i-- > 0;) {
      if (!stack[i].pdf) {
        stack.truncate(i);
        break;
      }
    }
    break;
  case BIDI_NONE:
  case BIDI_LRM:
  case BIDI_RLM:
    break;
  default:
    LINEMAP_CHECK_FAILED("on_char");
  }
}

}  // namespace

unsigned bidi_open_count() { return stack.count(); }
void bidi_clear() { stack.clear(); }

bidi_kind bidi_kind_of_utf8(cpp_engine *engine, const unsigned char *p,
                            location_t *out) {
  bidi_kind kind = BIDI_NONE;
  // All the controls looked for are three bytes long and begin with E2; a second byte of 80 covers
  // U+2000 to U+203F and 81 covers U+2040 to U+207F. E2 80 AE is 0x2000 + 0x2E, U+202E. Each byte
  // is read only after the one before it matched.
  if (p[0] == 0xE2) {
    if (p[1] == 0x80) {
      switch (p[2]) {
      case 0xAA: kind = BIDI_LRE; break;
      case 0xAB: kind = BIDI_RLE; break;
      case 0xAC: kind = BIDI_PDF; break;
      case 0xAD: kind = BIDI_LRO; break;
      case 0xAE: kind = BIDI_RLO; break;
      case 0x8E: kind = BIDI_LRM; break;
      case 0x8F: kind = BIDI_RLM; break;
      default: break;
      }
    } else if (p[1] == 0x81) {
      switch (p[2]) {
      case 0xA6: kind = BIDI_LRI; break;
      case 0xA7: kind = BIDI_RLI; break;
      case 0xA8: kind = BIDI_FSI; break;
      case 0xA9: kind = BIDI_PDI; break;
      default: break;
      }
    }
  }
  *out = kind == BIDI_NONE ? 0 : bidi_byte_range_location(engine, p, 3);
  return kind;
}

static bool hex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// P points just after the u or U of the escape. *end is written only when a control is found, so
// callers must look at the result first.
bidi_kind bidi_kind_of_ucn(const unsigned char *p, bool is_U,
                           const unsigned char **end) {
  bool braced = false;
  if (is_U) {
    // The eight-digit form must begin with four zeros; the other four digits are then checked like
    // the short form, so 0000202E continues as 202E.
    if (p[0] != '0' || p[1] != '0' || p[2] != '0' || p[3] != '0')
      return BIDI_NONE;
    p += 4;
  } else if (p[0] == '{') {
    p++;
    // Leading zeros are allowed between braces, so {0202e} means the same as {202e}.
    while (*p == '0')
      p++;
    // The closing brace is demanded right after four digits; otherwise {202ee} would be taken for
    // 202e.
    if (!(p[0] == '2' && p[1] == '0' && hex(p[2]) && hex(p[3]) && p[4] == '}'))
      return BIDI_NONE;
    braced = true;
  }
  if (p[0] != '2' || p[1] != '0')
    return BIDI_NONE;
  bidi_kind kind = BIDI_NONE;
  unsigned char d = p[3];
  if (p[2] == '2') {
    switch (d) {
    case 'a': case 'A': kind = BIDI_LRE; break;
    case 'b': case 'B': kind = BIDI_RLE; break;
    case 'c': case 'C': kind = BIDI_PDF; break;
    case 'd': case 'D': kind = BIDI_LRO; break;
    case 'e': case 'E': kind = BIDI_RLO; break;
    default: break;
    }
  } else if (p[2] == '6') {
    switch (d) {
    case '6': kind = BIDI_LRI; break;
    case '7': kind = BIDI_RLI; break;
    case '8': kind = BIDI_FSI; break;
    case '9': kind = BIDI_PDI; break;
    default: break;
    }
  } else if (p[2] == '0') {
    if (d == 'e' || d == 'E')
      kind = BIDI_LRM;
    else if (d == 'f' || d == 'F')
      kind = BIDI_RLM;
  }
  if (kind != BIDI_NONE)
    *end = p + 4 + (braced ? 1 : 0);
  return kind;
}

// P points at the brace after the N. The names in the table include their closing brace, so a name
// that merely begins like one of them does not match. Letter case matters.
bidi_kind bidi_kind_of_name(cpp_engine *engine, const unsigned char *p,
                            location_t *out) {
  static const struct {
    const char *name;
    bidi_kind kind;
  } names[] = {
      {"LEFT-TO-RIGHT MARK}", BIDI_LRM},
      {"RIGHT-TO-LEFT MARK}", BIDI_RLM},
      {"LEFT-TO-RIGHT EMBEDDING}", BIDI_LRE},
      {"RIGHT-TO-LEFT EMBEDDING}", BIDI_RLE},
      {"LEFT-TO-RIGHT OVERRIDE}", BIDI_LRO},
      {"RIGHT-TO-LEFT OVERRIDE}", BIDI_RLO},
      {"LEFT-TO-RIGHT ISOLATE}", BIDI_LRI},
      {"RIGHT-TO-LEFT ISOLATE}", BIDI_RLI},
      {"POP DIRECTIONAL FORMATTING}", BIDI_PDF},
      {"POP DIRECTIONAL ISOLATE}", BIDI_PDI},
      {"FIRST STRONG ISOLATE}", BIDI_FSI},
  };
  *out = 0;
  if (*p != '{')
    return BIDI_NONE;
  p++;
  for (const auto &n : names) {
    size_t i = 0;
    // Stops at the first difference, so the text is not read beyond the byte that fails to match.
    while (n.name[i] && p[i] == (unsigned char)n.name[i])
      i++;
    if (!n.name[i]) {
      // From the backslash before "N{" to the closing brace.
      *out = bidi_byte_range_location(engine, p - 3, (unsigned)(i + 3));
      return n.kind;
    }
  }
  return BIDI_NONE;
}

// The location of N bytes from P, which must lie on the buffer's current line because columns are
// counted from line_base. Columns start at 1: three bytes at offset 4 cover columns 5 to 7.
location_t bidi_byte_range_location(cpp_engine *engine,
                                    const unsigned char *p, unsigned n) {
  unsigned col = (unsigned)(p - engine->buffer->line_base);
  location_t start = linemap_column_location(engine->line_table, col + 1);
  location_t end = linemap_column_location(engine->line_table, col + n);
  if (start == end)
    return start;
  return linemap_combine_location(engine->line_table, start, start, end,
                                  nullptr, 0);
}

void bidi_warn_on_char(cpp_engine *engine, bidi_kind kind, bool ucn,
                       location_t loc) {
  if (kind == BIDI_NONE)
    return;
  unsigned level = CPP_OPTION(engine, cpp_warn_bidirectional);
  if (level & (BIDI_WARN_UNPAIRED | BIDI_WARN_ANY)) {
    annotated_location rich(engine->line_table, loc);
    rich.escape_source = true;
    // BIDI_NONE has already returned, so equality here means that a context is open and the top
    // entry can be read.
    if (kind == current_pop_kind()) {
      const bidi_context &inner = stack[stack.count() - 1];
      // The level is compared as a whole, not bit by bit: with BIDI_WARN_ANY also set, a mismatch
      // between the two spellings is not reported.
      if (level == (BIDI_WARN_UNPAIRED | BIDI_WARN_UCN) && ucn != inner.ucn) {
        rich.add_range(inner.location, SHOW_RANGE_WITHOUT_CARET, nullptr);
        cpp_report_warning_at(engine, CPP_W_BIDIRECTIONAL, &rich,
                              "UTF-8 vs UCN mismatch when closing a context "
                              "by \"%s\"",
                              to_str(kind));
      }
    } else if ((level & BIDI_WARN_ANY) && (!ucn || (level & BIDI_WARN_UCN))) {
      if (kind == BIDI_PDF || kind == BIDI_PDI)
        cpp_report_warning_at(engine, CPP_W_BIDIRECTIONAL, &rich,
                              "\"%s\" is closing an unopened context",
                              to_str(kind));
      else
        cpp_report_warning_at(engine, CPP_W_BIDIRECTIONAL, &rich,
                              "found problematic Unicode character \"%s\"",
                              to_str(kind));
    }
  }
  // Runs whatever the warning level, and last, because the tests above need the stack as it was
  // before this character.
  on_char(kind, ucn, loc);
}

void bidi_warn_on_close(cpp_engine *engine, const unsigned char *p) {
  unsigned level = CPP_OPTION(engine, cpp_warn_bidirectional);
  unsigned n = stack.count();
  // The innermost context alone decides whether escapes keep the report back; once it is made, all
  // open contexts are shown.
  if (n && (level & BIDI_WARN_UNPAIRED) &&
      (!stack[n - 1].ucn || (level & BIDI_WARN_UCN))) {
    location_t loc = linemap_column_location(
        engine->line_table, (unsigned)(p - engine->buffer->line_base));
    bidi_context_label label;
    annotated_location rich(engine->line_table, loc, &label);
    rich.escape_source = true;
    for (unsigned i = 0; i < n; i++)
      rich.add_range(stack[i].location, SHOW_RANGE_WITHOUT_CARET, &label);
    if (n > 1)
      cpp_report_warning_at(engine, CPP_W_BIDIRECTIONAL, &rich,
                            "unpaired UTF-8 bidirectional control characters "
                            "detected");
    else
      cpp_report_warning_at(engine, CPP_W_BIDIRECTIONAL, &rich,
                            "unpaired UTF-8 bidirectional control character "
                            "detected");
  }
  // Emptied even when nothing was reported, so that open contexts do not carry over into the next
  // text, and only after the report, whose labels read the stack.
  stack.clear();
}
