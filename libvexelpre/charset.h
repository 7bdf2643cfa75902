// UTF-8 decoding and encoding, validity and byte-order-mark tests, and the
// display width of source text: tabs to the next tab stop, East Asian wide
// characters two cells, combining marks none, undecodable bytes a width the
// caller chooses.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t cppchar_t;

// Decodes one character of 1 to 6 bytes (shortest form, no surrogates, at
// most 0x7FFFFFFF) at *CURSOR and advances *CURSOR and *LEFT past it.
// Returns 0, EINVAL when the sequence is incomplete or EILSEQ when it is
// invalid; on an error *CURSOR and *LEFT are unchanged.
int utf8_decode_one(const unsigned char **cursor, size_t *left,
                    cppchar_t *out);

// Encodes C at *OUT when *ROOM allows; returns 0, E2BIG or EILSEQ for a
// value above 0x7FFFFFFF (nothing written then).
int utf8_encode_one(cppchar_t c, unsigned char **out, size_t *room);

// Well-formed UTF-8 as RFC 3629 defines it (at most U+10FFFF).
bool cpp_is_valid_utf8(const char *data, size_t length);

// 3 when DATA starts with a UTF-8 byte-order mark, else 0.
int cpp_utf8_bom_length(const char *data, size_t length);

// Display width of a code point: 0, 1 or 2.
int cpp_char_display_width(cppchar_t c);

// How columns of a source line are measured.
struct display_column_policy {
  explicit display_column_policy(int tabstop_)
      : tabstop(tabstop_), undecoded_byte_width(1),
        width_cb(cpp_char_display_width) {}
  int tabstop;               // must be positive
  int undecoded_byte_width;  // width of a byte that is not valid UTF-8
  int (*width_cb)(cppchar_t c);  // must be set
};

// One character consumed by the width cursor.
struct decoded_codepoint {
  const char *start;
  const char *next;
  bool valid;
  cppchar_t ch;  // the byte itself when not valid
};

// A cursor over a line that counts display columns.
class cpp_display_width_computation {
public:
  cpp_display_width_computation(const char *data, int data_length,
                                const display_column_policy &policy);
  // Consumes one code point, tab or undecodable byte; returns its width.
  int advance_codepoint(decoded_codepoint *out = nullptr);
  // Consumes code points until N more columns are used or the line ends;
  // returns the columns used (one wide character or tab may overshoot).
  int advance_display_columns(int n);
  bool done() const { return bytes_left_ <= 0; }
  int bytes_left() const { return bytes_left_; }
  int bytes_processed() const { return (int)(next_ - begin_); }
  int display_cols_processed() const { return display_cols_; }

private:
  const char *begin_;
  const char *next_;
  int bytes_left_;
  const display_column_policy &policy_;
  int display_cols_ = 0;
};

// The display column (one-based) at which the byte of byte column COLUMN
// (one-based) ends; bytes past the end of the line count one column each.
int cpp_byte_to_display_column(const char *data, int data_length, int column,
                               const display_column_policy &policy);

// The byte column that display column COLUMN falls in.
int cpp_display_to_byte_column(const char *data, int data_length, int column,
                               const display_column_policy &policy);
