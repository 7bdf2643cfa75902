// The class, case and hexadecimal tables, computed at compile time from the
// definitions of the classes so that no byte's row is written out by hand.
#include "support/char-class.h"

namespace {

// Small constexpr predicates define the character ranges, and classes_of, the case maps and
// hex_value_of build on them to give one table entry per byte value. The static assertions recount
// the classes over all 256 values, so a wrong range stops the build. The ROW and ROWS macros then
// expand each function into a full table initialiser.
constexpr bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_print(int c) { return c >= 32 && c <= 126; }

constexpr uint16_t classes_of(int c) {
  uint16_t m = 0;
  if (c == ' ' || c == '\t')
    m |= CHAR_BLANK;
  if (c < 32 || c == 127)
    m |= CHAR_CONTROL;
  if (is_digit(c))
    m |= CHAR_DIGIT;
  if (is_lower(c))
    m |= CHAR_LOWER;
  if (is_print(c))
    m |= CHAR_PRINT;
  // Of the 95 printable characters, taking away the blank, 52 letters and 10 digits leaves the 32
  // counted below.
  if (is_print(c) && c != ' ' && !is_upper(c) && !is_lower(c) && !is_digit(c))
    m |= CHAR_PUNCT;
  // Tab to return is the run 9 to 13, five characters; the blank makes six.
  if (c == ' ' || (c >= '\t' && c <= '\r'))
    m |= CHAR_SPACE;
  if (is_upper(c))
    m |= CHAR_UPPER;
  if (is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
    m |= CHAR_XDIGIT;
  if (is_upper(c) || is_lower(c) || c == '_')
    m |= CHAR_IDENT_START;
  if (c == '\n' || c == '\r')
    m |= CHAR_VSPACE;
  // Unlike CHAR_SPACE this takes in NUL and leaves out newline and return, which have CHAR_VSPACE
  // instead.
  if (c == 0 || c == '\t' || c == '\v' || c == '\f' || c == ' ')
    m |= CHAR_OTHER_SPACE;
  return m;
}

// For example 'f' gives 102 - 97 + 10 = 15. The filler 99 lies above any digit value, so a single
// comparison with 16 tells digits from other bytes.
constexpr unsigned char hex_value_of(int c) {
  return is_digit(c) ? static_cast<unsigned char>(c - '0')
         : (c >= 'a' && c <= 'f') ? static_cast<unsigned char>(c - 'a' + 10)
         : (c >= 'A' && c <= 'F') ? static_cast<unsigned char>(c - 'A' + 10)
                                  : 99;
}

// Bytes outside a-z, including 128-255, map to themselves; 'q' gives 113 - 97 + 65 = 81, which is
// 'Q'.
constexpr unsigned char upper_of(int c) {
  return static_cast<unsigned char>(is_lower(c) ? c - 'a' + 'A' : c);
}
constexpr unsigned char lower_of(int c) {
  return static_cast<unsigned char>(is_upper(c) ? c - 'A' + 'a' : c);
}

// The counts the classes must come to.
constexpr int count(uint16_t mask) {
  // A byte matching several bits of the mask is still counted once.
  int n = 0;
  for (int c = 0; c < 256; ++c)
    n += (classes_of(c) & mask) != 0;
  return n;
}
static_assert(count(CHAR_PUNCT) == 32, "32 punctuation characters");
static_assert(count(CHAR_PRINT) == 95, "95 printable characters");
static_assert(count(CHAR_CONTROL) == 33, "33 control characters");
static_assert(count(CHAR_SPACE) == 6, "6 space characters");
static_assert(count(CHAR_XDIGIT) == 22, "22 hexadecimal digits");
static_assert(count(CHAR_IDENT_START) == 53, "52 letters and the underscore");

}  // namespace

// Every entry is a constant expression, so the tables are ready before any
// code runs.
#define ROW(f, b)                                                              \
  f(b), f(b + 1), f(b + 2), f(b + 3), f(b + 4), f(b + 5), f(b + 6), f(b + 7),  \
      f(b + 8), f(b + 9), f(b + 10), f(b + 11), f(b + 12), f(b + 13),          \
      f(b + 14), f(b + 15)
// Sixteen rows of sixteen entries, starting at 0, 16 and so on up to 240, cover indexes 0 to 255
// in order.
#define ROWS(f)                                                                \
  ROW(f, 0), ROW(f, 16), ROW(f, 32), ROW(f, 48), ROW(f, 64), ROW(f, 80),       \
      ROW(f, 96), ROW(f, 112), ROW(f, 128), ROW(f, 144), ROW(f, 160),          \
      ROW(f, 176), ROW(f, 192), ROW(f, 208), ROW(f, 224), ROW(f, 240)

const uint16_t char_class_table[256] = {ROWS(classes_of)};
const unsigned char char_to_upper_table[256] = {ROWS(upper_of)};
const unsigned char char_to_lower_table[256] = {ROWS(lower_of)};
const unsigned char hex_value_table[256] = {ROWS(hex_value_of)};
