// The identifier-character table and its checks through the calls the
// lexer makes: which characters each standard allows, where they may
// stand, and how they move an identifier's normalisation state.
#include "libvexelpre/cpp-engine.h"
#include "libvexelpre/identifier-char-table.h"
#include "libvexelpre/identifier-chars.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct engine_fixture {
  line_map_set set;
  cpp_engine *engine;

  static std::vector<std::string> &messages() {
    static std::vector<std::string> m;
    return m;
  }
  static bool record(cpp_engine *, int level, int, annotated_location *,
                     const char *message, va_list *ap) {
    char text[256];
    vsnprintf(text, sizeof text, message, *ap);
    messages().push_back(std::to_string(level) + " " + text);
    return true;
  }

  explicit engine_fixture(int lang, bool pedantic = false) {
    line_map_set_init(&set, BUILTINS_LOCATION);
    line_table = &set;
    engine = cpp_create_engine(lang, nullptr, &set);
    cpp_engine_get_callbacks(engine)->diagnostic_hook = record;
    cpp_engine_get_options(engine)->cpp_pedantic = pedantic;
    messages().clear();
  }
  ~engine_fixture() {
    cpp_destroy_engine(engine);
    line_table = nullptr;
    free(set.info_ordinary.maps);
    free(set.info_macro.maps);
    free(set.location_adhoc_data_map.data);
  }
};

TEST(IdentifierChars, TableShape) {
  ASSERT_EQ(identifier_char_row_count(), 2766u);
  const identifier_char_range *first = identifier_char_row(0);
  EXPECT_EQ(first->flags, 0x380);
  EXPECT_EQ(first->last, 0xA7u);
  EXPECT_EQ(identifier_char_row(0xA7), first);
  EXPECT_NE(identifier_char_row(0xA8), first);

  const identifier_char_range *vs = identifier_char_row(0xE0100);
  EXPECT_EQ(vs->flags, 0x3E8);
  EXPECT_EQ(vs->last, 0xE01EFu);
  EXPECT_EQ(identifier_char_row(0xE00FF)->last, 0xE00FFu);

  const identifier_char_range *last = identifier_char_row(0x10FFFF);
  EXPECT_EQ(last->last, 0x10FFFFu);
  EXPECT_EQ(identifier_char_row(0x110000), last);
  EXPECT_EQ(identifier_char_row(0xFFFFFFFFu), last);

  // Rows ascend, so the search always finds the row that covers a point.
  uint32_t previous = 0;
  for (uint32_t c = 0; c <= 0x10FFFF; c += 0x101) {
    const identifier_char_range *row = identifier_char_row(c);
    ASSERT_GE(row->last, c);
    if (row != first) {
      ASSERT_LT(row[-1].last, c);
    }
    ASSERT_GE(row->last, previous);
    previous = row->last;
  }
}

TEST(IdentifierChars, SetsPerStandard) {
  struct Row {
    const char *label;
    int lang;
    bool pedantic;
    cppchar_t c;
    int expected;
  };
  const Row rows[] = {
      // LATIN CAPITAL LETTER A WITH GRAVE is in every list.
      {"A grave, C99", CLK_STDC99, true, 0xC0, 1},
      {"A grave, C11", CLK_STDC11, true, 0xC0, 1},
      {"A grave, C23", CLK_STDC2X, true, 0xC0, 1},
      {"A grave, C++98", CLK_CXX98, true, 0xC0, 1},
      {"A grave, gnu17", CLK_GNUC17, false, 0xC0, 1},
      // COMBINING GRAVE ACCENT: C11 and XID, never first; not in C99.
      {"grave, C11", CLK_STDC11, true, 0x300, 2},
      {"grave, C23", CLK_STDC2X, true, 0x300, 2},
      {"grave, C99", CLK_STDC99, true, 0x300, 0},
      {"grave, gnu17", CLK_GNUC17, false, 0x300, 2},
      // ARABIC-INDIC DIGIT ZERO: a C99 digit, a C11 character.
      {"Arabic zero, C99", CLK_STDC99, true, 0x660, 2},
      {"Arabic zero, C11", CLK_STDC11, true, 0x660, 1},
      {"Arabic zero, C23", CLK_STDC2X, true, 0x660, 2},
      {"Arabic zero, gnu17", CLK_GNUC17, false, 0x660, 1},
      // DIAERESIS: C11 only.
      {"diaeresis, C11", CLK_STDC11, true, 0xA8, 1},
      {"diaeresis, C23", CLK_STDC2X, true, 0xA8, 0},
      {"diaeresis, C99", CLK_STDC99, true, 0xA8, 0},
      {"diaeresis, gnu2x", CLK_GNUC2X, false, 0xA8, 1},
      // GREEK TONOS: in the C++98 list alone.
      {"tonos, C++98", CLK_CXX98, false, 0x384, 1},
      {"tonos, C++98 pedantic", CLK_CXX98, true, 0x384, 0},
      {"tonos, C99", CLK_STDC99, true, 0x384, 0},
      {"tonos, gnu17", CLK_GNUC17, false, 0x384, 1},
      // HANGUL CHOSEONG KIYEOK: C++98, C11 and XID, not C99.
      {"kiyeok, C99", CLK_STDC99, true, 0x1100, 0},
      {"kiyeok, C++11", CLK_CXX11, true, 0x1100, 1},
      // MODIFIER LETTER SMALL H: a C99 special character.
      {"small h, C99", CLK_STDC99, true, 0x2B0, 1},
      // MIDDLE DOT: XID_Continue only.
      {"middle dot, C23", CLK_STDC2X, true, 0xB7, 2},
      {"middle dot, C99", CLK_STDC99, true, 0xB7, 1},
      // Never: MULTIPLICATION SIGN, '$', the basic letters, a C11
      // non-character and anything past the code space.
      {"times", CLK_GNUC17, false, 0xD7, 0},
      {"dollar", CLK_GNUC17, false, 0x24, 0},
      {"letter A", CLK_GNUC17, false, 0x41, 0},
      {"U+FFFE", CLK_STDC11, true, 0xFFFE, 0},
      {"U+10FFFF", CLK_GNUC17, false, 0x10FFFF, 0},
      {"U+110000", CLK_GNUC17, false, 0x110000, 0},
      // A variation selector continues C11 and XID identifiers.
      {"variation selector, C11", CLK_STDC11, true, 0xE0100, 1},
      {"variation selector, C++23", CLK_CXX23, true, 0xE0100, 2},
  };
  for (const Row &r : rows) {
    engine_fixture f(r.lang, r.pedantic);
    normalize_state nst = INITIAL_NORMALIZE_STATE;
    EXPECT_EQ(ucn_valid_in_identifier(f.engine, r.c, &nst), r.expected)
        << r.label;
    EXPECT_TRUE(engine_fixture::messages().empty()) << r.label;
  }
}

TEST(IdentifierChars, NormalisationLevel) {
  struct Row {
    const char *label;
    cppchar_t starter;  // the plain letter before them
    std::vector<cppchar_t> chars;
    int level;
  };
  const Row rows[] = {
      {"combining grave after A composes", 'A', {0x300}, 3},
      {"A grave is NFC and NFKC", 'x', {0xC0}, 0},
      {"grave after a letter it does not compose with", 'Q', {0x300}, 0},
      {"feminine ordinal is NFC but not NFKC", 'x', {0xAA}, 1},
      {"ohm sign decomposes to an identifier character", 'x', {0x2126}, 3},
      // Its NFC form is ';', which no identifier may hold.
      {"Greek question mark", 'x', {0x37E}, 2},
      {"combining marks out of canonical order", 'Q', {0x301, 0x323}, 3},
      {"combining marks in canonical order", 'Q', {0x323, 0x301}, 0},
      {"dot below composes with A", 'A', {0x323}, 3},
      // The grave passes the macron below and composes with the E.
      {"a mark in between keeps the starter", 'E', {0x331, 0x300}, 3},
      {"leading then vowel jamo", 'x', {0x1100, 0x1161}, 2},
      {"vowel jamo without a leading one", 'x', {0x1161}, 0},
      {"syllable without a trailing jamo, then one", 'x', {0xAC00, 0x11A8}, 2},
      {"syllable with a trailing jamo, then another", 'x', {0xAC01, 0x11A8}, 0},
      {"the worst level stays", 'A', {0x300, 0xAA}, 3},
  };
  for (const Row &r : rows) {
    engine_fixture f(CLK_GNUC17);
    normalize_state nst = {r.starter, 0, 0};
    for (cppchar_t c : r.chars)
      ASSERT_NE(ucn_valid_in_identifier(f.engine, c, &nst), 0) << r.label;
    EXPECT_EQ(nst.level, r.level) << r.label;
    EXPECT_TRUE(engine_fixture::messages().empty()) << r.label;
  }
}

TEST(IdentifierChars, StateFollowsStarters) {
  engine_fixture f(CLK_GNUC17);
  normalize_state nst = INITIAL_NORMALIZE_STATE;
  ASSERT_EQ(ucn_valid_in_identifier(f.engine, 0xC0, &nst), 1);
  EXPECT_EQ(nst.previous, 0xC0u);
  EXPECT_EQ(nst.prev_class, 0);
  ASSERT_EQ(ucn_valid_in_identifier(f.engine, 0x323, &nst), 2);
  EXPECT_EQ(nst.previous, 0xC0u);  // a mark is not a starter
  EXPECT_EQ(nst.prev_class, 220);
  // An invalid character leaves the state alone.
  ASSERT_EQ(ucn_valid_in_identifier(f.engine, 0xD7, &nst), 0);
  EXPECT_EQ(nst.prev_class, 220);
}

TEST(IdentifierChars, CheckNfcPair) {
  struct Row {
    const char *label;
    cppchar_t c, previous;
    int level;
  };
  const Row rows[] = {
      {"grave after A", 0x300, 'A', 3},
      {"grave after B", 0x300, 'B', 0},
      {"cedilla after C", 0x327, 'C', 3},
      {"vowel after the last leading jamo", 0x1175, 0x1112, 2},
      {"vowel after a non-leading jamo", 0x1161, 0x1113, 0},
      {"trailing jamo after GA", 0x11C2, 0xAC00, 2},
      {"trailing jamo after GAG", 0x11A8, 0xAC01, 0},
      {"trailing jamo after the last plain syllable", 0x11A8, 0xD788, 2},
      {"trailing jamo after a non-syllable", 0x11A8, 0x1100, 0},
  };
  for (const Row &r : rows) {
    engine_fixture f(CLK_GNUC17);
    normalize_state nst = {r.previous, 0, 0};
    check_nfc_pair(f.engine, r.c, r.previous, &nst);
    EXPECT_EQ(nst.level, r.level) << r.label;
    EXPECT_TRUE(engine_fixture::messages().empty()) << r.label;
  }

  // A jamo rule never lowers the level.
  engine_fixture f(CLK_GNUC17);
  normalize_state nst = {0x1100, 0, 3};
  check_nfc_pair(f.engine, 0x1161, 0x1100, &nst);
  EXPECT_EQ(nst.level, 3);

  // A character that composes with nothing has no business here.
  nst = {'A', 0, 0};
  check_nfc_pair(f.engine, 'B', 'A', &nst);
  EXPECT_EQ(nst.level, 0);
  ASSERT_EQ(engine_fixture::messages().size(), 1u);
  EXPECT_EQ(engine_fixture::messages()[0], "4 Character 42 might not be NFKC");
}

}  // namespace
