// Every byte of the locale-independent class table, the case maps and the
// hexadecimal values against the definitions of the classes.
#include "support/char-class.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// strchr also finds the terminating null, so without the test for 0 that byte would belong to
// every list.
bool in(const char *members, int c) {
  return c != 0 && strchr(members, c) != nullptr;
}

const char upper[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char lower[] = "abcdefghijklmnopqrstuvwxyz";
const char digits[] = "0123456789";
const char punct[] = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

// Builds the mask of byte C from the definitions alone, without the table under test. Classes
// overlap: a tab gets CHAR_BLANK, CHAR_CONTROL, CHAR_SPACE and CHAR_OTHER_SPACE.
uint16_t expected(int c) {
  bool letter = in(upper, c) || in(lower, c);
  uint16_t m = 0;
  if (c == ' ' || c == '\t') m |= CHAR_BLANK;
  if ((c >= 0 && c <= 31) || c == 127) m |= CHAR_CONTROL;
  if (in(digits, c)) m |= CHAR_DIGIT;
  if (in(lower, c)) m |= CHAR_LOWER;
  if (c >= 32 && c <= 126) m |= CHAR_PRINT;
  if (in(punct, c)) m |= CHAR_PUNCT;
  if (in(" \t\n\v\f\r", c)) m |= CHAR_SPACE;
  if (in(upper, c)) m |= CHAR_UPPER;
  if (in("0123456789abcdefABCDEF", c)) m |= CHAR_XDIGIT;
  if (letter || c == '_') m |= CHAR_IDENT_START;
  if (c == '\n' || c == '\r') m |= CHAR_VSPACE;
  // The null byte is other space although it is not CHAR_SPACE, and it is tested apart because
  // in() rejects it.
  if (c == 0 || in("\t\v\f ", c)) m |= CHAR_OTHER_SPACE;
  return m;
}

TEST(CharClass, EveryByteHasItsClasses) {
  EXPECT_EQ(strlen(punct), 32u);
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(char_class_table[c], expected(c)) << "byte " << c;
    // Bytes beyond ASCII have no class at all.
    if (c >= 0x80) {
      EXPECT_EQ(char_class_table[c], 0) << "byte " << c;
    }
  }
  // The masks are the documented bits.
  const uint16_t bits[] = {CHAR_BLANK, CHAR_CONTROL, CHAR_DIGIT, CHAR_LOWER,
                           CHAR_PRINT, CHAR_PUNCT, CHAR_SPACE, CHAR_UPPER,
                           CHAR_XDIGIT, CHAR_IDENT_START, CHAR_VSPACE, CHAR_OTHER_SPACE};
  // The order of the list matters: CHAR_BLANK is 1, CHAR_CONTROL 2, and so on up to 2048 for
  // CHAR_OTHER_SPACE.
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(bits[i], 1 << i);
}

TEST(CharClass, CombinedMasksThePreprocessorUses) {
  std::string ident, white;
  int graphic = 0;
  for (int c = 0; c < 256; ++c) {
    if (char_has_class(static_cast<unsigned char>(c), CHAR_IDENT_START | CHAR_DIGIT))
      ident += static_cast<char>(c);
    if (char_has_class(static_cast<unsigned char>(c), CHAR_VSPACE | CHAR_OTHER_SPACE))
      white += static_cast<char>(c);
    if (char_has_class(static_cast<unsigned char>(c), CHAR_PRINT) && c != ' ')
      ++graphic;
  }
  // The loop collects in byte order, so the expected text follows ASCII: digits, capitals,
  // underscore, small letters.
  EXPECT_EQ(ident, std::string(digits) + upper + "_" + lower);
  // The length is given because the text starts with a null byte, which would otherwise end it at
  // once.
  EXPECT_EQ(white, std::string("\0\t\n\v\f\r ", 7));
  // Bytes 33 to 126.
  EXPECT_EQ(graphic, 94);
}

TEST(CharClass, CaseMapsChangeOnlyAsciiLetters) {
  for (int c = 0; c < 256; ++c) {
    // Both alphabets have the same order, so a letter's position in one finds its partner in the
    // other.
    int up = in(lower, c) ? upper[strchr(lower, c) - lower] : c;
    int down = in(upper, c) ? lower[strchr(upper, c) - upper] : c;
    EXPECT_EQ(char_to_upper_table[c], up) << "byte " << c;
    EXPECT_EQ(char_to_lower_table[c], down) << "byte " << c;
  }
}

TEST(CharClass, HexValues) {
  const char hex_lower[] = "0123456789abcdef", hex_upper[] = "0123456789ABCDEF";
  for (int c = 0; c < 256; ++c) {
    // The table's value for a byte that is no hexadecimal digit.
    int want = 99;
    if (in(hex_lower, c))
      want = static_cast<int>(strchr(hex_lower, c) - hex_lower);
    else if (in(hex_upper, c))
      want = static_cast<int>(strchr(hex_upper, c) - hex_upper);
    EXPECT_EQ(hex_value_table[c], want) << "byte " << c;
  }
}

}  // namespace
