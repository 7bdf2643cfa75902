// Display widths and UTF-8 checks for text that the diagnostics show.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t cppchar_t;

// Display width of a code point: 0 (combining and other zero-width
// characters), 2 (wide East Asian characters and emoji) or 1.
int cpp_char_display_width(cppchar_t c);

// How columns of a source line are measured.
struct display_column_policy {
  explicit display_column_policy(int tabstop_)
      : tabstop(tabstop_), undecoded_byte_width(1),
        width_cb(cpp_char_display_width) {}
  int tabstop;               // positive
  int undecoded_byte_width;  // width of a byte that is not valid UTF-8
  int (*width_cb)(cppchar_t c);
};

// One decoded character of a line.
struct cpp_decoded_char {
  const char *start;
  const char *next;
  bool valid;
  cppchar_t ch;
};

// A cursor that walks a line and measures its display columns.
class cpp_display_width_computation {
public:
  cpp_display_width_computation(const char *data, int data_length,
                                const display_column_policy &policy);
  int advance_codepoint(cpp_decoded_char *out = nullptr);
  int advance_display_columns(int n);
  bool done() const { return bytes_left_ <= 0; }
  int bytes_left() const { return bytes_left_; }
  int bytes_processed() const { return offset_; }
  int display_cols_processed() const { return display_cols_; }

private:
  const char *begin_;
  int bytes_left_;
  int offset_ = 0;
  int display_cols_ = 0;
  const display_column_policy &policy_;
};

// One-based display column of the one-based byte column COLUMN of a line;
// bytes past the end of the line count one column each.
int cpp_byte_to_display_column(const char *data, int data_length, int column,
                               const display_column_policy &policy);

bool cpp_is_valid_utf8(const char *data, size_t length);

// 3 when DATA starts with a UTF-8 byte-order mark, else 0.
int cpp_utf8_bom_length(const char *data, size_t length);
