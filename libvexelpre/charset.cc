/*
 * Measures the display width of UTF-8 text and tests whether text is well formed. Both jobs rest
 * on one strict decoder, utf8_sequence, which answers 0 for truncated, malformed or overlong
 * input. The width cursor takes one character at a time and keeps running totals of bytes and
 * columns, because the width of a tab depends on the columns before it. The column conversion runs
 * such a cursor over the start of a line.
 */
#include "libvexelpre/charset.h"

namespace {

// Both ends are inclusive. The tables below must stay sorted and free of overlaps, since in_ranges
// searches them by halving.
struct char_range {
  cppchar_t first, last;
};

// Zero-width characters: combining marks, format controls and variation
// selectors.
const char_range zero_width[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},
    {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},
    {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
    {0xE0100, 0xE01EF},
};

// Characters two columns wide.
const char_range double_width[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},
    {0x23E9, 0x23EC},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <size_t N>
bool in_ranges(const char_range (&table)[N], cppchar_t c) {
  // The candidates are the rows from lo up to but not including hi. For 0x0301 in the 25 rows of
  // zero_width, mid goes 12, 6, 3, 1, 0 and row 0 matches.
  size_t lo = 0, hi = N;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (c < table[mid].first)
      hi = mid;
    else if (c > table[mid].last)
      lo = mid + 1;
    else
      return true;
  }
  return false;
}

// Length of the well-formed UTF-8 sequence at P (at most LEN bytes), or 0.
int utf8_sequence(const unsigned char *p, size_t len, cppchar_t *out) {
  if (len == 0)
    return 0;
  unsigned char c = p[0];
  if (c < 0x80) {
    *out = c;
    return 1;
  }
  int n;
  cppchar_t value;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    value = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    value = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    value = c & 0x07;
  } else {
    return 0;
  }
  // Checked before the loop so that a sequence cut off by the end of the text is refused without
  // reading past it.
  if ((size_t)n > len)
    return 0;
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
    // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (p[i] & 0x3F);
  }
  // Indexed by sequence length: the smallest value that needs that many bytes. C0 80 decodes to 0,
  // below least[2], so this overlong form is refused.
  static const cppchar_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < least[n] || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  *out = value;
  return n;
}

}  // namespace

int cpp_char_display_width(cppchar_t c) {
  if (in_ranges(zero_width, c))
    return 0;
  if (in_ranges(double_width, c))
    return 2;
  return 1;
}

cpp_display_width_computation::cpp_display_width_computation(
    const char *data, int data_length, const display_column_policy &policy)
    : begin_(data), bytes_left_(data_length), policy_(policy) {}

// The caller must test done() first, because the byte at the cursor is read before any length is
// checked.
int cpp_display_width_computation::advance_codepoint(cpp_decoded_char *out) {
  const unsigned char *p =
      reinterpret_cast<const unsigned char *>(begin_ + offset_);
  int width;
  int used;
  cppchar_t c = 0;
  bool valid = true;
  if (*p == '\t') {
    used = 1;
    // With a tab stop of 8 and 10 columns used, the tab takes 8 - 2 = 6 and ends at column 16.
    width = policy_.tabstop - display_cols_ % policy_.tabstop;
    c = '\t';
  } else {
    used = utf8_sequence(p, bytes_left_, &c);
    if (used == 0) {
      // Stepping over a single byte lets decoding resume at the next one, which may start a valid
      // character.
      used = 1;
      valid = false;
      c = *p;
      width = policy_.undecoded_byte_width;
    } else {
      width = policy_.width_cb(c);
    }
  }
  if (out) {
    out->start = begin_ + offset_;
    out->next = begin_ + offset_ + used;
    out->valid = valid;
    out->ch = c;
  }
  offset_ += used;
  bytes_left_ -= used;
  display_cols_ += width;
  return width;
}

int cpp_display_width_computation::advance_display_columns(int n) {
  int start = display_cols_;
  while (display_cols_ - start < n && !done())
    advance_codepoint();
  return display_cols_ - start;
}

int cpp_byte_to_display_column(const char *data, int data_length, int column,
                               const display_column_policy &policy) {
  int bytes = column - 1;
  int in_line = bytes < data_length ? bytes : data_length;
  if (in_line < 0)
    in_line = 0;
  cpp_display_width_computation dw(data, in_line, policy);
  while (!dw.done())
    dw.advance_codepoint();
  // With 3 bytes of data and COLUMN 6, bytes is 5, the cursor measures 3 and past_end is 2.
  int past_end = bytes > data_length ? bytes - data_length : 0;
  return dw.display_cols_processed() + past_end + 1;
}

bool cpp_is_valid_utf8(const char *data, size_t length) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
  while (length > 0) {
    cppchar_t c;
    int n = utf8_sequence(p, length, &c);
    if (n == 0)
      return false;
    p += n;
    length -= n;
  }
  return true;
}

int cpp_utf8_bom_length(const char *data, size_t length) {
  // Plain char may be signed, and then 0xEF would compare unequal without the casts.
  if (length >= 3 && (unsigned char)data[0] == 0xEF &&
      (unsigned char)data[1] == 0xBB && (unsigned char)data[2] == 0xBF)
    return 3;
  return 0;
}
