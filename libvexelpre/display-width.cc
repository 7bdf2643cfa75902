// Display widths: the Unicode width table (generated at build time from the
// installed Unicode data) and the cursor that counts display columns.
#include "libvexelpre/charset.h"

#include "libvexelpre/diagnostic-services.h"

#include "width-table.inc"

int cpp_char_display_width(cppchar_t c) {
  // Everything below U+0300 is one column; the first range covers it.
  if (c < 0x300)
    return 1;
  // The first range from 1 on whose end is at or above C.
  unsigned lo = 1, hi = width_range_count;
  while (lo < hi) {
    unsigned mid = lo + (hi - lo) / 2;
    if (width_range_ends[mid] < c)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo >= width_range_count)
    return 1;
  return width_values[lo];
}

cpp_display_width_computation::cpp_display_width_computation(
    const char *data, int data_length, const display_column_policy &policy)
    : begin_(data), next_(data), bytes_left_(data_length), policy_(policy) {
  if (policy.tabstop <= 0 || !policy.width_cb)
    LINEMAP_CHECK_FAILED("cpp_display_width_computation");
}

int cpp_display_width_computation::advance_codepoint(decoded_codepoint *out) {
  if (out)
    out->start = next_;
  int width;
  if (bytes_left_ > 0 && *next_ == '\t') {
    ++next_;
    --bytes_left_;
    width = policy_.tabstop - display_cols_ % policy_.tabstop;
    if (out) {
      out->valid = true;
      out->ch = '\t';
    }
  } else {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(next_);
    size_t left = bytes_left_ > 0 ? (size_t)bytes_left_ : 0;
    cppchar_t c;
    if (utf8_decode_one(&p, &left, &c) != 0) {
      // One byte, even past the end, so that the walk always advances.
      if (out) {
        out->valid = false;
        out->ch = bytes_left_ > 0 ? (unsigned char)*next_ : 0;
      }
      ++next_;
      --bytes_left_;
      width = policy_.undecoded_byte_width;
    } else {
      bytes_left_ -= (int)(reinterpret_cast<const char *>(p) - next_);
      next_ = reinterpret_cast<const char *>(p);
      width = policy_.width_cb(c);
      if (out) {
        out->valid = true;
        out->ch = c;
      }
    }
  }
  if (out)
    out->next = next_;
  display_cols_ += width;
  return width;
}

int cpp_display_width_computation::advance_display_columns(int n) {
  int start = display_cols_;
  int target = start + n;
  while (display_cols_ < target && !done())
    advance_codepoint();
  return display_cols_ - start;
}

int cpp_byte_to_display_column(const char *data, int data_length, int column,
                               const display_column_policy &policy) {
  int offset = column - data_length > 0 ? column - data_length : 0;
  cpp_display_width_computation dw(data, column - offset, policy);
  while (!dw.done())
    dw.advance_codepoint();
  return dw.display_cols_processed() + offset;
}

int cpp_display_to_byte_column(const char *data, int data_length, int column,
                               const display_column_policy &policy) {
  if (column <= 0)
    return 0;
  cpp_display_width_computation dw(data, data_length, policy);
  int reached = dw.advance_display_columns(column);
  int beyond = column - reached > 0 ? column - reached : 0;
  return dw.bytes_processed() + beyond;
}
