// Quoting the source lines of a diagnostic: the layout that decides which
// lines and columns are shown, and the printing of source lines with their
// caret, underlines, labels and fix-it hints.
#include "vexel/diagnostic.h"

#include "support/merge-sort.h"
#include "support/must-alloc.h"
#include "vexel/diagnostic-color.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Prints the source lines a diagnostic refers to. diagnostic_quote_source builds a locus_layout,
// whose constructor keeps the ranges and fix-its lying in the primary location's file, merges
// their lines into sorted spans, and from these derives the line number width and then the
// horizontal scroll offset. Printing goes span by span and row by row: whole-line insertions,
// source text, underlines, labels, then the remaining fix-its. These rows share display columns
// counted from the scroll offset, which is what keeps them aligned. add_range_if_in_spans builds a
// layout merely to test a range.
#define LOCUS_SOURCE "vexel/diagnostic-show-locus"
#define locus_check_failed(function) \
  internal_check_failed(LOCUS_SOURCE, __LINE__, function)

namespace {

// Writes one decoded character of a source line.
typedef void (*print_codepoint_fn)(text_printer *pp, const decoded_codepoint &cp);

// Pairs the printing function with the width callback it has to match. Columns are computed from
// the widths, so a character printed wider or narrower than its stated width would shift the
// carets and labels after it.
struct quote_policy : display_column_policy {
  explicit quote_policy(int tabstop) : display_column_policy(tabstop) {}
  print_codepoint_fn print = nullptr;
};

static bool printable_ascii(cppchar_t c) { return c >= 0x20 && c <= 0x7E; }

static void print_normal(text_printer *pp, const decoded_codepoint &cp) {
  // A carriage return would send the terminal's cursor back to the start of the row, and a NUL has
  // no visible form, so a blank holds their column. Other characters, and bytes that could not be
  // decoded, go out byte for byte.
  if (cp.valid && (cp.ch == '\r' || cp.ch == 0)) {
    pp_put_char(pp, ' ');
    return;
  }
  for (const char *p = cp.start; p < cp.next; ++p)
    pp_put_char(pp, *p);
}

// U+00E9 prints as <U+00E9>, and an undecodable byte ff as <ff>. The longest form, <U+10FFFF>, has
// ten characters and fits the buffer.
static void print_escaped_unicode(text_printer *pp,
                                  const decoded_codepoint &cp) {
  char buf[16];
  if (!cp.valid)
    snprintf(buf, sizeof buf, "<%02x>", (unsigned)(unsigned char)cp.ch);
  else if (printable_ascii(cp.ch))
    snprintf(buf, sizeof buf, "%c", (int)cp.ch);
  else
    snprintf(buf, sizeof buf, "<U+%04X>", (unsigned)cp.ch);
  pp_put_string(pp, buf);
}

// Works on the encoded bytes, so U+00E9 prints as <c3><a9>. An undecodable byte takes the same
// form.
static void print_escaped_bytes(text_printer *pp, const decoded_codepoint &cp) {
  if (cp.valid && printable_ascii(cp.ch)) {
    pp_put_char(pp, (int)cp.ch);
    return;
  }
  char buf[8];
  for (const char *p = cp.start; p < cp.next; ++p) {
    snprintf(buf, sizeof buf, "<%02x>", (unsigned)(unsigned char)*p);
    pp_put_string(pp, buf);
  }
}

// Must equal the length of what print_escaped_unicode writes. At least four hex digits are
// printed, so <U+0009> and <U+20AC> take 8 columns; <U+1F600> takes 9 and a six-digit value 10.
static int width_escaped_unicode(cppchar_t c) {
  if (printable_ascii(c))
    return 1;
  if (c < 0x80)
    return 8;
  if (c <= 0xFFFF)
    return 8;
  if (c <= 0xFFFFF)
    return 9;
  return 10;
}

// Four columns for each byte of the UTF-8 encoding, matching print_escaped_bytes: U+00E9 has two
// bytes and takes 8, U+20AC three and 12, U+1F600 four and 16.
static int width_escaped_bytes(cppchar_t c) {
  if (printable_ascii(c))
    return 1;
  if (c < 0x80)
    return 4;
  if (c <= 0x7FF)
    return 8;
  if (c <= 0xFFFF)
    return 12;
  return 16;
}

quote_policy make_policy(const diagnostic_state *context,
                         const annotated_location *loc) {
  quote_policy policy(context->tabstop);
  policy.print = print_normal;
  if (loc->escape_source) {
    // Both escape formats write an undecodable byte as two hex digits in angle brackets.
    policy.undecoded_byte_width = 4;
    switch (context->escape_format) {
    case 0:
      policy.width_cb = width_escaped_unicode;
      policy.print = print_escaped_unicode;
      break;
    case 1:
      policy.width_cb = width_escaped_bytes;
      policy.print = print_escaped_bytes;
      break;
    default:
      locus_check_failed("make_policy");
    }
  }
  return policy;
}

// Byte columns index the source text and decide its colouring; display columns place carets,
// underlines and labels. The two differ after a tab or a character of several bytes.
struct point {
  int line = 0;
  int column = 0;          // bytes
  int display_column = 0;  // display columns
};

// original_index is the position in the annotated location. It differs from the position in the
// layout once an earlier range was rejected, and it is the one handed to the label when its text
// is asked for.
struct locus_range {
  point start, finish;
  int display_kind;
  point caret;
  unsigned original_index;
  const range_label *label;
};

struct line_span {
  int first, last;
};

// next lies just past the replaced text, so a hint whose start equals its next replaces nothing
// and is an insertion.
struct kept_fixit {
  const fixit_hint *hint;
  expanded_location start, next;
};

// States from 0 up are range indexes, so the special ones are negative. The deletion state must
// stay the lowest, because begin_state rejects whatever lies below it.
enum { STATE_PLAIN = -1, STATE_FIXIT_INSERT = -2, STATE_FIXIT_DELETE = -3 };

// Remembers the current state so that colour sequences are written on a change and not for each
// character. Callers go back to the plain state before a newline, which keeps colour out of the
// following prefix and margin.
class locus_colorizer {
public:
  locus_colorizer(text_printer *pp, diagnostic_kind kind)
      : pp_(pp), kind_(kind) {
    bool c = pp->show_color;
    range1_ = color_start_sequence(c, "range1");
    range2_ = color_start_sequence(c, "range2");
    insert_ = color_start_sequence(c, "fixit-insert");
    delete_ = color_start_sequence(c, "fixit-delete");
    stop_ = color_stop_sequence(c);
  }
  void begin_state(int state) {
    if (state == state_)
      return;
    if (state < STATE_FIXIT_DELETE)
      locus_check_failed("begin_state");
    // The old colour is closed before the next one opens. The plain state has no sequence to
    // close.
    if (state_ != STATE_PLAIN)
      pp_put_string(pp_, stop_);
    state_ = state;
    switch (state) {
    case STATE_PLAIN:
      break;
    case STATE_FIXIT_INSERT:
      pp_put_string(pp_, insert_);
      break;
    case STATE_FIXIT_DELETE:
      pp_put_string(pp_, delete_);
      break;
    // The first range takes the colour of the diagnostic's kind. Later ones alternate: 1 and 3 use
    // range1, 2 and 4 use range2.
    case 0: {
      const char *name = kind_color_name_of(kind_);
      if (name)
        pp_put_string(pp_, color_start_sequence(pp_->show_color, name));
      break;
    }
    default:
      pp_put_string(pp_, state % 2 ? range1_ : range2_);
      break;
    }
  }
  void end() { begin_state(STATE_PLAIN); }

private:
  text_printer *pp_;
  diagnostic_kind kind_;
  int state_ = STATE_PLAIN;
  const char *range1_, *range2_, *insert_, *delete_, *stop_;
};

// The constructor does all the measuring. The print methods then read the ranges, fix-its, spans
// and offset without altering them, and change just the colour state and the printer.
class locus_layout {
public:
  locus_layout(diagnostic_state *context, annotated_location *loc,
               diagnostic_kind kind);

  bool maybe_add_location_range(const location_range *range, unsigned index,
                                bool restrict_to_spans);
  void print_ruler();
  void print_spans();
  bool contains_point(int row, int column, int lower, int upper,
                      bool display_unit, int *range_index) const;

  int range_count() const { return (int)ranges_.size(); }

private:
  int display_column_of(const expanded_location &x, int byte_column) const {
    expanded_location l = x;
    l.column = byte_column;
    return location_display_column(l, policy_);
  }
  // A tab or wide character covers several display columns, and the first of them follows the last
  // column of the byte before it. With a tab at byte 1 that ends at display column 8, byte 2
  // begins at column 9.
  int first_display_column_of(const expanded_location &x) const {
    return x.column > 0 ? display_column_of(x, x.column - 1) + 1
                        : display_column_of(x, x.column);
  }
  point make_point(const expanded_location &x, bool first_column) const {
    point p;
    p.line = x.line;
    p.column = x.column;
    p.display_column =
        first_column ? first_display_column_of(x) : display_column_of(x, x.column);
    return p;
  }
  bool locations_compatible(location_t a, location_t b) const;
  void calculate_line_spans();
  void calculate_linenum_width();
  void calculate_x_offset();
  // The ranges of a path all share state 0 and so the colour of the kind, instead of alternating.
  int range_state(int layout_index) const {
    return is_path_ ? 0 : layout_index;
  }

  void print_margin(char fill);
  void advance_to_column(int *column, int target, bool with_margin);
  void print_span_heading(const line_span &span);
  void print_line(int row);
  void print_leading_fixits(int row);
  bool print_source_line(int row, int *first_non_ws, int *last_non_ws);
  void print_annotation_line(int row, int first_non_ws, int last_non_ws);
  void print_any_labels(int row);
  void print_trailing_fixits(int row, const char *line, int line_bytes);

  diagnostic_state *context_;
  text_printer *pp_;
  quote_policy policy_;
  location_t primary_loc_;
  expanded_location primary_;
  int primary_display_column_;
  locus_colorizer colorizer_;
  bool colorize_source_, show_labels_, show_line_numbers_, is_path_;
  line_map_set *set_;
  std::vector<locus_range> ranges_;
  std::vector<kept_fixit> fixits_;
  std::vector<line_span> spans_;
  int linenum_width_ = 0;
  int x_offset_ = 0;

public:
  void end_colour() { colorizer_.end(); }
};

locus_layout::locus_layout(diagnostic_state *context, annotated_location *loc,
                           diagnostic_kind kind)
    : context_(context), pp_(context->printer),
      policy_(make_policy(context, loc)),
      primary_loc_(loc->range_location(0)), primary_(loc->expand_range(0)),
      primary_display_column_(0), colorizer_(context->printer, kind),
      colorize_source_(context->colorize_source),
      show_labels_(context->show_labels),
      show_line_numbers_(context->show_line_numbers),
      is_path_(kind == DK_PATH), set_(line_table) {
  primary_display_column_ = first_display_column_of(primary_);
  // Range 0 has to go first: while ranges_ is empty an incompatible range is cut down to its
  // caret, whereas later ones are dropped. No spans exist yet, so the restriction to them is off.
  for (unsigned i = 0; i < loc->range_count(); ++i)
    maybe_add_location_range(loc->range_at(i), i, false);
  for (unsigned i = 0; i < loc->fixit_count(); ++i) {
    const fixit_hint *hint = loc->fixit_at(i);
    expanded_location s = expand_location(hint->start);
    expanded_location n = expand_location(hint->next);
    // Rows are read from the primary file alone, so a hint with an end elsewhere has no row to
    // appear on.
    if (s.file == primary_.file && n.file == primary_.file)
      fixits_.push_back({hint, s, n});
  }
  // Ordering by start lets print_trailing_fixits work from left to right and join a hint with the
  // one before it.
  if (!fixits_.empty())
    merge_qsort(fixits_.data(), fixits_.size(), sizeof(kept_fixit),
                [](const void *a, const void *b) {
                  location_t x = static_cast<const kept_fixit *>(a)->hint->start;
                  location_t y = static_cast<const kept_fixit *>(b)->hint->start;
                  return x < y ? -1 : x > y ? 1 : 0;
                });
  calculate_line_spans();
  calculate_linenum_width();
  calculate_x_offset();
}

// Tells whether two locations can be shown as parts of one stretch of source. Ordinary locations
// must come from the same file. Inside macros both must lie in the same expansion and on the same
// side of it, definition or argument; each pass then steps out by one level of expansion.
bool locus_layout::locations_compatible(location_t a, location_t b) const {
  for (;;) {
    // Repeated on each pass, since stepping out of a macro may yield a location that carries
    // ad-hoc data again. The map lookups below need the plain locus.
    if (IS_ADHOC_LOC(a))
      a = linemap_adhoc_locus(set_, a);
    if (IS_ADHOC_LOC(b))
      b = linemap_adhoc_locus(set_, b);
    if (a < RESERVED_LOCATION_COUNT || b < RESERVED_LOCATION_COUNT || !set_)
      return a == b;
    const line_map *ma = linemap_find_map(set_, a);
    const line_map *mb = linemap_find_map(set_, b);
    if (!ma || !mb)
      return a == b;
    if (ma != mb) {
      if (linemap_is_macro_map(ma) || linemap_is_macro_map(mb))
        return false;
      return static_cast<const ordinary_line_map *>(ma)->to_file ==
             static_cast<const ordinary_line_map *>(mb)->to_file;
    }
    if (!linemap_is_macro_map(ma))
      return true;
    if (linemap_from_macro_definition(set_, a) !=
        linemap_from_macro_definition(set_, b))
      return false;
    // Both tokens move to the place they came from one level further out, and the comparison
    // starts again there.
    const macro_line_map *mm = static_cast<const macro_line_map *>(ma);
    a = linemap_macro_token_x_location(set_, mm, a);
    b = linemap_macro_token_x_location(set_, mm, b);
  }
}

// Appends the range, or returns false and leaves ranges_ as it was. A range is turned down when it
// touches another file, does not fit with the primary location or, if asked, lies outside the
// spans.
bool locus_layout::maybe_add_location_range(const location_range *range,
                                            unsigned index,
                                            bool restrict_to_spans) {
  if (!range)
    locus_check_failed("maybe_add_location_range");
  source_span span = linemap_location_range(set_, range->location);
  expanded_location start =
      expand_location_1(span.start, true, LOCATION_ASPECT_START);
  expanded_location finish =
      expand_location_1(span.finish, true, LOCATION_ASPECT_FINISH);
  expanded_location caret =
      expand_location_1(range->location, true, LOCATION_ASPECT_CARET);
  // Line numbers of another file would be applied to the text of the primary one.
  if (start.file != primary_.file || finish.file != primary_.file)
    return false;
  if (range->display_kind == SHOW_RANGE_WITH_CARET) {
    if (caret.file != primary_.file)
      return false;
    // A further caret must itself be compatible with the primary location. The first range is
    // exempt, as it is what the others are measured against.
    if (!ranges_.empty() && !locations_compatible(range->location, primary_loc_))
      return false;
  }
  locus_range r;
  // Start and caret take the first display column of their character and the finish takes the
  // last, so a wide character is underlined over its whole width.
  r.start = make_point(start, true);
  r.finish = make_point(finish, false);
  r.caret = make_point(caret, true);
  r.display_kind = range->display_kind;
  r.original_index = index;
  r.label = range->label;
  if (!(finish.line >= start.line &&
        locations_compatible(span.start, primary_loc_) &&
        locations_compatible(span.finish, primary_loc_))) {
    // Ends that run backwards or come from different expansions cannot be underlined. The first
    // range shrinks to its caret so that the diagnostic still points somewhere.
    if (!ranges_.empty())
      return false;
    r.start = r.caret;
    r.finish = r.caret;
  }
  // The spans must have been calculated by now. Both end lines, and the caret line if a caret is
  // shown, have to fall within one of them.
  if (restrict_to_spans) {
    auto in_spans = [this](int line) {
      for (const line_span &s : spans_)
        if (s.first <= line && line <= s.last)
          return true;
      return false;
    };
    if (!in_spans(r.start.line) || !in_spans(r.finish.line))
      return false;
    if (r.display_kind == SHOW_RANGE_WITH_CARET && !in_spans(r.caret.line))
      return false;
  }
  ranges_.push_back(r);
  return true;
}

// Collects the lines to show as intervals, sorts them and joins those that overlap or touch.
// Afterwards spans_ is not empty, is ascending and has at least one hidden line between
// neighbours, which the closing loop checks.
void locus_layout::calculate_line_spans() {
  if (!spans_.empty())
    locus_check_failed("calculate_line_spans");
  std::vector<line_span> candidates;
  // The primary line counts even when no range was kept, and it guarantees that candidates[0]
  // exists.
  candidates.push_back({primary_.line, primary_.line});
  for (const locus_range &r : ranges_) {
    if (r.finish.line < r.start.line)
      locus_check_failed("calculate_line_spans");
    candidates.push_back({r.start.line, r.finish.line});
  }
  for (const kept_fixit &f : fixits_) {
    int first = f.start.line, last = f.next.line;
    if (f.hint->ends_with_newline() && first > 1)
      --first;
    if (last < first)
      locus_check_failed("line_span");
    candidates.push_back({first, last});
  }
  merge_qsort(candidates.data(), candidates.size(), sizeof(line_span),
              [](const void *a, const void *b) {
                const line_span *x = static_cast<const line_span *>(a);
                const line_span *y = static_cast<const line_span *>(b);
                if (x->first != y->first)
                  return x->first < y->first ? -1 : 1;
                return x->last < y->last ? -1 : x->last > y->last ? 1 : 0;
              });
  line_span current = candidates[0];
  int gap = show_line_numbers_ ? 1 : 0;
  for (size_t i = 1; i < candidates.size(); ++i) {
    const line_span &c = candidates[i];
    // Wide sums: a span may end at the last line number there is.
    if ((long long)c.first > (long long)current.last + 1 + gap) {
      spans_.push_back(current);
      current = c;
    } else if (c.last > current.last) {
      current.last = c.last;
    }
  }
  spans_.push_back(current);
  for (size_t i = 1; i < spans_.size(); ++i)
    if ((long long)spans_[i].first <= (long long)spans_[i - 1].last + 1)
      locus_check_failed("calculate_line_spans");
}

void locus_layout::calculate_linenum_width() {
  if (spans_.empty())
    locus_check_failed("calculate_linenum_width");
  // The spans are ascending, so the last line of the last span is the largest number to print.
  int last = spans_.back().last;
  int width = last < 0 ? 0 : num_digits(last);
  if (spans_.size() > 1 && width < 3)
    width = 3;
  // With a minimum margin of 6 and a last line of 42, the width goes from 2 to 5: one column of
  // the margin is the blank after the number.
  if (width < context_->min_margin_width)
    width = context_->min_margin_width - 1;
  linenum_width_ = width;
}

// Length of LINE without trailing blanks, tabs and carriage returns.
int get_line_bytes_without_trailing_whitespace(const char *line, int length) {
  if (length < 0)
    locus_check_failed("get_line_bytes_without_trailing_whitespace");
  while (length > 0) {
    char c = line[length - 1];
    if (c != ' ' && c != '\t' && c != '\r')
      break;
    --length;
  }
  return length;
}

// Measures with the layout's policy, so that labels and fix-its count columns in the same way as
// the source text above them.
static int display_width_of(const char *text, int length,
                            const display_column_policy &policy) {
  cpp_display_width_computation dw(text, length, policy);
  while (!dw.done())
    dw.advance_codepoint();
  return dw.display_cols_processed();
}

// Finds how many display columns to cut off on the left so that the primary caret fits the
// permitted width. The offset stays 0 when the line cannot be read, the caret lies outside its
// text or the whole line fits.
void locus_layout::calculate_x_offset() {
  x_offset_ = 0;
  char_span line = source_line_at(primary_.file, primary_.line);
  if (!line.data)
    return;
  int bytes =
      get_line_bytes_without_trailing_whitespace(line.data, (int)line.length);
  int w = display_width_of(line.data, bytes, policy_);
  int c = primary_display_column_;
  if (c == 0 || c > w)
    return;
  int W = context_->caret_max_width;
  // The columns before the text: the number, a blank, the bar and a blank with line numbers,
  // otherwise one blank.
  int m = show_line_numbers_ ? linenum_width_ + 3 : 1;
  if ((long long)w + m <= W)
    return;
  // Keeps up to 10 columns visible to the right of the caret, fewer if the text ends sooner. For a
  // line of 200 columns, caret at 100, width 80 and margin 1, r is 10 and the offset 101 - 70 =
  // 31, which puts the caret in output column 70.
  int r = w - c < 10 ? w - c : 10;
  if ((long long)W > (long long)m + r && c + m > W - r) {
    int offset = c + m - (W - r);
    // Scrolling is given up if fewer than two columns of text would remain.
    if (w - offset > 1)
      x_offset_ = offset;
  }
}

// The first range that covers the point decides, so earlier ranges win where several overlap.
// lower and upper clip the answer to part of the row, and display_unit selects which kind of
// column is compared. range_index may be set even when the result is false.
bool locus_layout::contains_point(int row, int column, int lower, int upper,
                                  bool display_unit, int *range_index) const {
  for (size_t i = 0; i < ranges_.size(); ++i) {
    const locus_range &r = ranges_[i];
    if (r.display_kind == SHOW_LINES_WITHOUT_RANGE)
      continue;
    if (r.finish.line < r.start.line)
      locus_check_failed("contains_point");
    if (row < r.start.line || row > r.finish.line)
      continue;
    int start = display_unit ? r.start.display_column : r.start.column;
    int finish = display_unit ? r.finish.display_column : r.finish.column;
    // The start column matters on the first row of a range and the finish column on the last; rows
    // between them are covered in full.
    if (row == r.start.line && column < start)
      continue;
    if (row == r.finish.line && column > finish)
      continue;
    *range_index = (int)i;
    int caret = display_unit ? r.caret.display_column : r.caret.column;
    // The caret counts even outside lower to upper, so it still shows when it sits on a blank or
    // past the end of the text.
    if (r.display_kind == SHOW_RANGE_WITH_CARET && row == r.caret.line &&
        column == caret)
      return true;
    return lower <= column && column <= upper;
  }
  return false;
}

// Printing.

void locus_layout::print_margin(char fill) {
  // At most three fill characters are written, at the right of the number's place. A width of 5
  // with '+' gives two blanks, then "+++" and the bar.
  int n = linenum_width_;
  int i = 0;
  if (n >= 4)
    for (; i < n - 3; ++i)
      pp_put_char(pp_, ' ');
  for (; i < n; ++i)
    pp_put_char(pp_, fill);
  pp_put_string(pp_, " |");
}

// Moves right by writing blanks. A target to the left of the current column starts a new row
// instead, which is how a replacement text gets below its dashes. print_any_labels checks its
// columns beforehand and does not reach that branch.
void locus_layout::advance_to_column(int *column, int target,
                                     bool with_margin) {
  if (target < *column) {
    end_colour();
    pp_put_newline(pp_);
    if (with_margin) {
      pp_emit_line_prefix(pp_);
      if (show_line_numbers_)
        print_margin(' ');
    }
    *column = x_offset_;
  }
  while (*column < target) {
    pp_put_char(pp_, ' ');
    ++*column;
  }
}

void locus_layout::print_ruler() {
  if (!context_->show_ruler)
    return;
  // An unlimited width gives no sensible ruler.
  if (context_->caret_max_width == INT_MAX)
    return;
  // The ruler numbers source columns, so it starts behind the part that was scrolled away.
  int first = x_offset_ + 1;
  int last = x_offset_ + context_->caret_max_width;
  auto begin_line = [this]() {
    pp_emit_line_prefix(pp_);
    if (show_line_numbers_)
      print_margin(' ');
    pp_put_char(pp_, ' ');
  };
  // Digits are stacked from hundreds down to units, so column 120 reads 1, 2, 0. The hundreds row
  // is left out while no column reaches 100.
  if (last > 99) {
    begin_line();
    for (int c = first; c <= last; ++c)
      pp_put_char(pp_, c % 10 == 0 ? '0' + (c / 100) % 10 : ' ');
    pp_put_newline(pp_);
  }
  begin_line();
  for (int c = first; c <= last; ++c)
    pp_put_char(pp_, c % 10 == 0 ? '0' + (c / 10) % 10 : ' ');
  pp_put_newline(pp_);
  begin_line();
  for (int c = first; c <= last; ++c)
    pp_put_char(pp_, '0' + c % 10);
  pp_put_newline(pp_);
}

void locus_layout::print_span_heading(const line_span &span) {
  expanded_location where = primary_;
  // The heading names the primary location if it is in this span, otherwise the first range and
  // then the first fix-it starting there. Spans are built from just these lines, so finding none
  // means the layout is inconsistent.
  if (!(span.first <= primary_.line && primary_.line <= span.last)) {
    bool found = false;
    for (const locus_range &r : ranges_)
      if (span.first <= r.start.line && r.start.line <= span.last) {
        where.line = r.start.line;
        where.column = r.start.column;
        found = true;
        break;
      }
    if (!found)
      for (const kept_fixit &f : fixits_)
        if (span.first <= f.start.line && f.start.line <= span.last) {
          where = f.start;
          found = true;
          break;
        }
    if (!found)
      locus_check_failed("get_expanded_location");
  }
  context_->start_span(context_, where);
}

void locus_layout::print_spans() {
  for (size_t i = 0; i < spans_.size(); ++i) {
    const line_span &span = spans_[i];
    // With line numbers a row of dots marks a gap, as the numbers show where the text goes on.
    // Without them each later span needs a heading, and the first one gets it when the primary
    // line comes after that span.
    if (show_line_numbers_) {
      if (i > 0) {
        pp_emit_line_prefix(pp_);
        for (int k = 0; k < linenum_width_ + 1; ++k)
          pp_put_char(pp_, '.');
        pp_put_newline(pp_);
      }
    } else if (i > 0 || primary_.line > span.last) {
      print_span_heading(span);
    }
    // The wider counter lets the loop end when the span's last line is INT_MAX.
    for (long long row = span.first; row <= span.last; ++row)
      print_line((int)row);
  }
}

void locus_layout::print_line(int row) {
  char_span line = source_line_at(primary_.file, row);
  if (!line.data)
    return;
  print_leading_fixits(row);
  // Starts as an empty interval that print_source_line narrows to the first and last non-blank
  // columns. On a blank row it stays empty, so nothing but a caret can be marked there.
  int first_non_ws = INT_MAX, last_non_ws = 0;
  print_source_line(row, &first_non_ws, &last_non_ws);
  print_annotation_line(row, first_non_ws, last_non_ws);
  if (show_labels_ && !ranges_.empty())
    print_any_labels(row);
  // The line may have moved in the cache while labels were measured.
  line = source_line_at(primary_.file, row);
  print_trailing_fixits(row, line.data, (int)line.length);
}

void locus_layout::print_leading_fixits(int row) {
  for (const kept_fixit &f : fixits_) {
    const fixit_hint *hint = f.hint;
    if (!hint->ends_with_newline() || !hint->affects_line(primary_.file, row))
      continue;
    // A hint shown as whole added lines has no way to mark replaced text, so it must be a pure
    // insertion.
    if (hint->start != hint->next)
      locus_check_failed("print_leading_fixits");
    end_colour();
    pp_emit_line_prefix(pp_);
    if (show_line_numbers_)
      print_margin('+');
    pp_put_char(pp_, '+');
    colorizer_.begin_state(STATE_FIXIT_INSERT);
    // The hint's own final newline is left out, because the colour has to be closed before the row
    // ends.
    pp_append_run(pp_, hint->text, hint->text + hint->length - 1);
    end_colour();
    pp_put_newline(pp_);
  }
}

bool locus_layout::print_source_line(int row, int *first_non_ws,
                                     int *last_non_ws) {
  char_span line = source_line_at(primary_.file, row);
  end_colour();
  pp_emit_line_prefix(pp_);
  if (show_line_numbers_) {
    for (int k = num_digits(row); k < linenum_width_; ++k)
      pp_put_char(pp_, ' ');
    char buf[24];
    snprintf(buf, sizeof buf, "%i | ", row);
    pp_put_string(pp_, buf);
  } else {
    pp_put_char(pp_, ' ');
  }
  int bytes =
      get_line_bytes_without_trailing_whitespace(line.data, (int)line.length);
  cpp_display_width_computation dw(line.data, bytes, policy_);
  // The offset may fall inside a tab or wide character, which is then skipped whole. Blanks stand
  // in for its visible rest: with offset 5 and a character that reaches column 8, three are
  // written.
  int skipped = dw.advance_display_columns(x_offset_);
  for (int k = x_offset_; k < skipped; ++k)
    pp_put_char(pp_, ' ');
  while (!dw.done()) {
    // Both columns are taken before the character is consumed, since they must name where it
    // begins.
    int byte_column = dw.bytes_processed() + 1;
    int start_column = dw.display_cols_processed() + 1;
    if (colorize_source_) {
      int index;
      int state = STATE_PLAIN;
      // The open bounds switch the clipping off, so blanks inside a range are coloured along with
      // the text.
      if (contains_point(row, byte_column, 0, INT_MAX, false, &index))
        state = range_state(index);
      colorizer_.begin_state(state);
    }
    decoded_codepoint cp;
    int width = dw.advance_codepoint(&cp);
    bool tab = cp.valid && cp.ch == '\t';
    if (tab) {
      // Expanded to the width that the policy computed. A raw tab would follow the terminal's own
      // tab stops, which the prefix and margin shift.
      for (int k = 0; k < width; ++k)
        pp_put_char(pp_, ' ');
    } else {
      policy_.print(pp_, cp);
    }
    if (!tab && !(cp.valid && cp.ch == ' ')) {
      *last_non_ws = dw.display_cols_processed();
      if (*first_non_ws == INT_MAX)
        *first_non_ws = start_column;
    }
  }
  end_colour();
  pp_put_newline(pp_);
  return true;
}

void locus_layout::print_annotation_line(int row, int first_non_ws,
                                         int last_non_ws) {
  bool covered = false;
  for (const locus_range &r : ranges_) {
    if (r.display_kind == SHOW_LINES_WITHOUT_RANGE)
      break;
    if (r.start.line <= row && row <= r.finish.line) {
      covered = true;
      break;
    }
  }
  if (!covered)
    return;
  // bound is the column at which the row stops, itself not printed. It reaches past the primary
  // caret's column, the finish of ranges ending on this row, and the last non-blank for ranges
  // that go on below.
  int bound = primary_display_column_ + 1;
  for (const locus_range &r : ranges_) {
    if (r.finish.line == row && r.start.line <= row &&
        r.finish.display_column + 1 > bound)
      bound = r.finish.display_column + 1;
    if (r.start.line <= row && r.finish.line > row && last_non_ws + 1 > bound)
      bound = last_non_ws + 1;
  }
  pp_emit_line_prefix(pp_);
  if (show_line_numbers_)
    print_margin(' ');
  pp_put_char(pp_, ' ');
  for (int column = x_offset_ + 1; column < bound; ++column) {
    int index;
    if (contains_point(row, column, first_non_ws, last_non_ws, true, &index)) {
      colorizer_.begin_state(range_state(index));
      const locus_range &r = ranges_[index];
      bool at_caret = r.display_kind == SHOW_RANGE_WITH_CARET &&
                      r.caret.line == row && r.caret.display_column == column;
      // The context supplies caret characters for the first three ranges; later ones use '^'.
      if (at_caret)
        pp_put_char(pp_, index < 3 ? context_->caret_chars[index] : '^');
      else
        pp_put_char(pp_, '~');
    } else {
      end_colour();
      pp_put_char(pp_, ' ');
    }
  }
  end_colour();
  pp_put_newline(pp_);
}

// label_line is the row that holds the text, counted from 1, as row 0 has just bars. has_bar is
// false when the label to the right starts in the same column, because one bar then serves both.
struct locus_label {
  int range_index;
  int column;
  range_label_text text;
  int width;
  int label_line;
  bool has_bar;
};

// Writes the labels below the row, each under its caret. The rightmost goes on the first text row,
// and a label that would run into its right neighbour moves down one row and hangs from a bar.
void locus_layout::print_any_labels(int row) {
  std::vector<locus_label> labels;
  for (size_t i = 0; i < ranges_.size(); ++i) {
    const locus_range &r = ranges_[i];
    // A label belongs to the row of its caret. One whose caret was scrolled off to the left has no
    // column to hang from.
    if (!r.label || r.caret.line != row || r.caret.display_column <= x_offset_)
      continue;
    range_label_text text = r.label->text_for_range(r.original_index);
    if (!text.text)
      continue;
    int width = display_width_of(text.text, (int)strlen(text.text), policy_);
    labels.push_back({(int)i, r.caret.display_column, text, width, 0, true});
  }
  if (labels.empty())
    return;
  merge_qsort(labels.data(), labels.size(), sizeof(locus_label),
              [](const void *a, const void *b) {
                const locus_label *x = static_cast<const locus_label *>(a);
                const locus_label *y = static_cast<const locus_label *>(b);
                if (x->column != y->column)
                  return x->column < y->column ? -1 : 1;
                return x->range_index < y->range_index ? -1
                       : x->range_index > y->range_index ? 1 : 0;
              });
  int line = 1;
  int highest = 1;
  // Walks from right to left without lowering line, so a label further left sits on the same row
  // or a deeper one. The printing loop depends on this order.
  for (size_t i = labels.size(); i-- > 0;) {
    locus_label &l = labels[i];
    if (i + 1 < labels.size()) {
      const locus_label &right = labels[i + 1];
      // At least one blank must remain between two labels on a row. A label of width 3 at column 5
      // fits beside one at column 9, but moves down for one at column 8.
      if (l.column + l.width >= right.column) {
        ++line;
        if (l.column == right.column)
          l.has_bar = false;
      }
    }
    l.label_line = line;
    if (line > highest)
      highest = line;
  }
  for (int current = 0; current <= highest; ++current) {
    pp_emit_line_prefix(pp_);
    if (show_line_numbers_)
      print_margin(' ');
    pp_put_char(pp_, ' ');
    int column = x_offset_ + 1;
    for (const locus_label &l : labels) {
      // This label was finished on an earlier row, and so were those to its right.
      if (l.label_line < current)
        break;
      if (l.label_line == current) {
        if (l.column < column)
          locus_check_failed("print_any_labels");
        advance_to_column(&column, l.column, true);
        if (!is_path_)
          colorizer_.begin_state(range_state(l.range_index));
        pp_put_string(pp_, l.text.text);
        end_colour();
        column += l.width;
      } else if (l.has_bar) {
        if (l.column < column)
          locus_check_failed("print_any_labels");
        advance_to_column(&column, l.column, true);
        colorizer_.begin_state(range_state(l.range_index));
        pp_put_char(pp_, '|');
        end_colour();
        ++column;
      }
    }
    end_colour();
    pp_put_newline(pp_);
  }
  // Freed after the last row, as the texts are still needed while the rows are printed.
  for (locus_label &l : labels)
    if (l.text.owned)
      free(l.text.text);
}

// The byte_ and disp_ pairs give the replaced source text in bytes and display columns; the print_
// pair gives the columns taken by the dashes or the new text, whichever is wider. Both ends are
// inclusive, so an insertion has byte_last one below byte_first.
struct fixit_correction {
  int byte_first, byte_last;
  int disp_first, disp_last;
  int print_first, print_last;
  std::vector<char> text;  // without terminator
  int width;
};

// Gathers the row's hints into corrections, joining those whose output would collide, and then
// prints them. An insertion shows its text in place; a replacement shows dashes under the old text
// and the new text on a row below.
void locus_layout::print_trailing_fixits(int row, const char *line,
                                         int line_bytes) {
  std::vector<fixit_correction> corrections;
  for (const kept_fixit &f : fixits_) {
    const fixit_hint *hint = f.hint;
    if (hint->ends_with_newline() || !hint->affects_line(primary_.file, row))
      continue;
    fixit_correction c;
    c.byte_first = f.start.column;
    c.byte_last = f.next.column - 1;
    c.disp_first = display_column_of(f.start, f.start.column);
    if (hint->start == hint->next)
      c.disp_last = c.disp_first - 1;
    else
      c.disp_last = display_column_of(f.next, f.next.column - 1);
    c.width = display_width_of(hint->text, (int)hint->length, policy_);
    c.print_first = c.disp_first;
    c.print_last = c.print_first + c.width - 1;
    // The dashes may be longer than the new text, and the next correction has to keep clear of
    // them as well.
    if (hint->start != hint->next && c.disp_last > c.print_last)
      c.print_last = c.disp_last;
    c.text.assign(hint->text, hint->text + hint->length);
    if (!corrections.empty()) {
      fixit_correction &prev = corrections.back();
      // Relies on the constructor having sorted the fix-its by start.
      if (prev.byte_first > c.byte_first || prev.print_first > c.print_first)
        locus_check_failed("add_hint");
      int gap_first = prev.byte_last + 1, gap_last = c.byte_first - 1;
      // Joins overlapping corrections by copying the source between them. Inserting "foo(" before
      // column 5 and ")" before column 8 would print at 5 to 8 and at 8, so with "abc" in columns
      // 5 to 7 they become one replacement of those columns by "foo(abc)".
      if (prev.print_last >= c.print_first && prev.byte_last <= gap_last &&
          gap_first >= 1 && gap_last <= line_bytes) {
        if (gap_last + 1 < gap_first)
          locus_check_failed("subspan");
        int old_width = prev.width;
        prev.text.insert(prev.text.end(), line + gap_first - 1,
                         line + gap_last);
        prev.text.insert(prev.text.end(), c.text.begin(), c.text.end());
        prev.byte_last = c.byte_last;
        prev.disp_last = c.disp_last;
        prev.width =
            display_width_of(prev.text.data(), (int)prev.text.size(), policy_);
        // Adds the growth of the text instead of computing the end anew, which keeps any columns
        // the dashes had claimed beyond it.
        prev.print_last = prev.print_last + prev.width - old_width;
        continue;
      }
    }
    corrections.push_back(std::move(c));
  }

  // Starts one lower than in print_any_labels, which writes the blank after the margin itself.
  // Here advance_to_column supplies that blank, so the text still lands under its source column.
  int column = x_offset_;
  if (!corrections.empty()) {
    pp_emit_line_prefix(pp_);
    if (show_line_numbers_)
      print_margin(' ');
    for (const fixit_correction &c : corrections) {
      std::string text(c.text.begin(), c.text.end());
      if (c.byte_first == c.byte_last + 1) {
        advance_to_column(&column, c.print_first, true);
        colorizer_.begin_state(STATE_FIXIT_INSERT);
        pp_put_string(pp_, text.c_str());
        end_colour();
        column += c.width;
        continue;
      }
      // A range that underlines exactly the replaced text already marks it, so the dashes can go.
      // A deletion keeps them, as it has no new text to show.
      bool underlined = false;
      for (const locus_range &r : ranges_)
        if (r.start.line == row && r.finish.line == row &&
            r.start.display_column == c.disp_first &&
            r.finish.display_column == c.disp_last)
          underlined = true;
      if (!(underlined && !text.empty())) {
        advance_to_column(&column, c.disp_first, true);
        colorizer_.begin_state(STATE_FIXIT_DELETE);
        for (; column <= c.disp_last; ++column)
          pp_put_char(pp_, '-');
        end_colour();
      }
      if (!text.empty()) {
        // After the dashes column is past the start of the correction, so this moves to a new row
        // below them. Without dashes the text stays on the current row if there is room.
        advance_to_column(&column, c.disp_first, true);
        colorizer_.begin_state(STATE_FIXIT_INSERT);
        pp_put_string(pp_, text.c_str());
        end_colour();
        column += c.width;
      }
    }
  }
  if (column > 0) {
    end_colour();
    pp_put_newline(pp_);
  }
}

}  // namespace

void diagnostic_quote_source(diagnostic_state *context,
                             annotated_location *loc, diagnostic_kind kind) {
  if (!context->show_caret)
    return;
  location_t primary = loc->range_location(0);
  // Reserved locations stand for no place in a source file.
  if (primary < RESERVED_LOCATION_COUNT)
    return;
  // Repeating the place just quoted would add nothing, unless this diagnostic brings a fix-it, a
  // further range or a label.
  if (primary == context->last_location && loc->fixit_count() == 0 &&
      loc->range_count() == 1 && !loc->range_at(0)->label)
    return;
  context->last_location = primary;
  locus_layout layout(context, loc, kind);
  layout.print_ruler();
  layout.print_spans();
  layout.end_colour();
}

// Tries the range on a temporary layout and changes loc just when it was accepted. Nothing is
// printed from that layout, so the kind and the index 0 given to it have no visible effect.
bool add_range_if_in_spans(annotated_location *loc, location_t where,
                           bool restrict_to_spans, const range_label *label) {
  locus_layout layout(global_diagnostic_state, loc, DK_ERROR);
  location_range range = {where, SHOW_RANGE_WITHOUT_CARET, label};
  if (!layout.maybe_add_location_range(&range, 0, restrict_to_spans))
    return false;
  loc->add_range(where, SHOW_RANGE_WITHOUT_CARET, label);
  return true;
}
