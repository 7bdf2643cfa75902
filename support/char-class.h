// Character classes independent of the locale: one 16-bit mask per byte
// value, case maps that change ASCII letters only, and the value of each
// hexadecimal digit.  Bytes 0x80-0xFF belong to no class.
#pragma once

#include <cstdint>

enum char_class_bits : uint16_t {
  CHAR_BLANK = 0x1,         // blank, tab
  CHAR_CONTROL = 0x2,       // 0-31 and 127
  CHAR_DIGIT = 0x4,
  CHAR_LOWER = 0x8,
  CHAR_PRINT = 0x10,        // 32-126
  CHAR_PUNCT = 0x20,        // printable, not a letter, digit or blank
  CHAR_SPACE = 0x40,        // blank, tab, newline, vertical tab, form feed, return
  CHAR_UPPER = 0x80,
  CHAR_XDIGIT = 0x100,
  CHAR_IDENT_START = 0x200, // letters and "_"
  CHAR_VSPACE = 0x400,      // newline, carriage return
  CHAR_OTHER_SPACE = 0x800, // NUL, tab, vertical tab, form feed, blank
};

extern const uint16_t char_class_table[256];
extern const unsigned char char_to_upper_table[256];
extern const unsigned char char_to_lower_table[256];
// 0-15 for a hexadecimal digit, 99 for every other byte.
extern const unsigned char hex_value_table[256];

inline bool char_has_class(unsigned char c, unsigned mask) {
  return (char_class_table[c] & mask) != 0;
}
inline bool char_is_space(unsigned char c) { return char_has_class(c, CHAR_SPACE); }
