// Character names: strict and loose lookups, names derived by rule and the
// aliases that count as names.
#include "libvexelpre/unicode-names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks unicode_name_lookup in its two modes, which the last argument selects. With a null
// pointer a name has to match exactly; with a buffer the name comes in reduced form, is matched
// loosely, and its canonical spelling is written to the buffer. Both tests walk a table of cases
// and compare the returned code point, with NONE standing for no match.
const cppchar_t NONE = UNICODE_NAME_NONE;

// Names derived by rule end in upper-case hexadecimal: 4E00 and 04E00 both give 0x4E00, while 4E0,
// 004E00 and 4e00 find nothing. A Hangul syllable is computed from its parts, so GAG lies one
// after GA, at 0xAC00 + 1 = 0xAC01.
TEST(UnicodeNames, StrictLookup) {
  struct Case {
    const char *name;
    cppchar_t code;
  } cases[] = {
      {"LATIN CAPITAL LETTER A", 0x41},
      {"LATIN CAPITAL LETTER", NONE},  // a prefix of several names
      {"LATIN CAPITAL LETTER AB", NONE},
      {"latin capital letter a", NONE},
      {"GRINNING FACE", 0x1F600},
      {"NULL", 0x0},                        // control alias
      {"LINE FEED", 0xA},                   // control alias
      {"LATIN CAPITAL LETTER GHA", 0x1A2},  // correction alias
      {"LATIN CAPITAL LETTER OI", 0x1A2},   // the name itself
      {"NBSP", NONE},                       // abbreviations are not names
      {"HANGUL JUNGSEONG O-E", 0x1180},
      {"HANGUL JUNGSEONG OE", 0x116C},
      {"CJK UNIFIED IDEOGRAPH-4E00", 0x4E00},
      {"CJK UNIFIED IDEOGRAPH-04E00", 0x4E00},
      {"CJK UNIFIED IDEOGRAPH-20000", 0x20000},
      {"CJK UNIFIED IDEOGRAPH-4E0", NONE},
      {"CJK UNIFIED IDEOGRAPH-004E00", NONE},
      {"CJK UNIFIED IDEOGRAPH-4DC0", NONE},  // between two ranges
      {"CJK UNIFIED IDEOGRAPH-4e00", NONE},
      {"CJK COMPATIBILITY IDEOGRAPH-F900", 0xF900},
      {"CJK COMPATIBILITY IDEOGRAPH-FA6E", NONE},
      {"TANGUT IDEOGRAPH-17000", 0x17000},
      {"KHITAN SMALL SCRIPT CHARACTER-18CD5", 0x18CD5},
      {"NUSHU CHARACTER-1B170", 0x1B170},
      {"HANGUL SYLLABLE GAG", 0xAC01},
      {"HANGUL SYLLABLE GA", 0xAC00},
      {"HANGUL SYLLABLE A", 0xC544},  // the silent leading consonant
      {"HANGUL SYLLABLE HIH", 0xD7A3},
      {"HANGUL SYLLABLE GAGX", NONE},
      {"HANGUL SYLLABLE G", NONE},
      {"", NONE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unicode_name_lookup(c.name, strlen(c.name), unicode_name_tree,
                                  nullptr),
              c.code);
  }
  // The length bounds the name.
  EXPECT_EQ(unicode_name_lookup("LATIN CAPITAL LETTER AB", 22,
                                unicode_name_tree, nullptr),
            0x41u);
}

// Without spaces and hyphens, O-E and OE share one key; the loose lookup answers 0x1180, and
// 0x116C is reached by the strict one. A name that still has its spaces finds nothing, since the
// lookup does not reduce it.
TEST(UnicodeNames, LooseLookupGivesTheCanonicalName) {
  struct Case {
    const char *reduced;  // as the caller reduces it
    cppchar_t code;
    const char *canonical;
  } cases[] = {
      {"LATINCAPITALLETTERA", 0x41, "LATIN CAPITAL LETTER A"},
      {"LATINSMALLLETTERSHARPS", 0xDF, "LATIN SMALL LETTER SHARP S"},
      {"NOBREAKSPACE", 0xA0, "NO-BREAK SPACE"},
      {"HANGULJUNGSEONGOE", 0x1180, "HANGUL JUNGSEONG O-E"},
      {"CJKUNIFIEDIDEOGRAPH4E00", 0x4E00, "CJK UNIFIED IDEOGRAPH-4E00"},
      {"HANGULSYLLABLEGAG", 0xAC01, "HANGUL SYLLABLE GAG"},
      {"LATINCAPITALLETTER", NONE, ""},
      {"LATIN CAPITAL LETTER A", NONE, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reduced);
    // Starts as an empty string because the cases without a match compare it with "".
    char canonical[UNICODE_NAME_MAX_LENGTH + 1] = "";
    EXPECT_EQ(unicode_name_lookup(c.reduced, strlen(c.reduced),
                                  unicode_name_tree, canonical),
              c.code);
    EXPECT_STREQ(canonical, c.canonical);
  }
}

}  // namespace
