// Identifiers with universal character names and UTF-8 letters as a front
// end meets them: the test client lexes a file and prints its tokens and
// diagnostics.  Each table gives snippets per language standard.
#include "harness_cases.h"

namespace {

using cpptest::check;

// The same characters, as escapes, under each standard's list.
TEST(CppIdentifierChars, EscapesPerStandard) {
  check({
      {"A grave in C99", {"-std=c99", "-pedantic"}, "\\u00c0\n",
       "1:1 NAME \\u00c0 BOL\n2:0 EOF BOL\n", ""},
      {"A grave in C++98", {"-std=c++98", "-pedantic"}, "\\u00C0\n",
       "1:1 NAME \\u00C0 BOL\n2:0 EOF BOL\n", ""},
      {"combining grave not in C99", {"-std=c99", "-pedantic"},
       "x\\u0300\n", "1:1 NAME x\\u0300 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: universal character \\u0300 is not valid in an "
       "identifier\n"},
      {"combining grave inside a C11 identifier", {"-std=c11", "-pedantic"},
       "x\\u0300\n", "1:1 NAME x\\u0300 BOL\n2:0 EOF BOL\n", ""},
      {"combining grave cannot start a C11 identifier",
       {"-std=c11", "-pedantic"}, "\\u0300x\n",
       "1:1 NAME \\u0300x BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: universal character \\u0300 is not valid at the start "
       "of an identifier\n"},
      {"combining grave cannot start a C23 identifier",
       {"-std=c2x", "-pedantic"}, "\\u0300x\n",
       "1:1 NAME \\u0300x BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: universal character \\u0300 is not valid at the start "
       "of an identifier\n"},
      {"a C99 digit cannot start a C99 identifier", {"-std=c99", "-pedantic"},
       "\\u0660x\n", "1:1 NAME \\u0660x BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: universal character \\u0660 is not valid at the start "
       "of an identifier\n"},
      {"but may start a C11 one", {"-std=c11", "-pedantic"}, "\\u0660x\n",
       "1:1 NAME \\u0660x BOL\n2:0 EOF BOL\n", ""},
      {"diaeresis in C11", {"-std=c11", "-pedantic"}, "x\\u00a8\n",
       "1:1 NAME x\\u00a8 BOL\n2:0 EOF BOL\n", ""},
      {"diaeresis is not XID", {"-std=c2x", "-pedantic"}, "x\\u00a8\n",
       "1:1 NAME x\\u00a8 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: universal character \\u00a8 is not valid in an "
       "identifier\n"},
      {"tonos is in the C++98 list", {"-std=c++98"}, "x\\u0384\n",
       "1:1 NAME x\\u0384 BOL\n2:0 EOF BOL\n", ""},
      {"tonos is not XID", {"-std=c++98", "-pedantic"}, "x\\u0384\n",
       "1:1 NAME x\\u0384 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: universal character \\u0384 is not valid in an "
       "identifier\n"},
      {"without pedantic any list will do", {"-std=c99"}, "x\\u0384\\u00a8\n",
       "1:1 NAME x\\u0384\\u00a8 BOL\n2:0 EOF BOL\n", ""},
      {"without pedantic a C11 mark still cannot start", {"-std=gnu17"},
       "\\u0300\n", "1:1 NAME \\u0300 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: universal character \\u0300 is not valid at the start "
       "of an identifier\n"},
      {"multiplication sign in no list", {}, "\\u00d7\n",
       "1:1 NAME \\u00d7 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: universal character \\u00d7 is not valid in an "
       "identifier\n"},
      {"past the code space", {}, "x\\U00110000\n",
       "1:1 NAME x\\U00110000 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: universal character \\U00110000 is not valid in an "
       "identifier\n"},
      {"a basic letter in C", {}, "x\\u0041\n",
       "1:1 NAME x\\u0041 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: \\u0041 is not a valid universal character\n"},
      {"a surrogate", {}, "x\\ud800\n", "1:1 NAME x\\ud800 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: \\ud800 is not a valid universal character\n"},
      {"a basic letter in C++", {"-std=c++11"}, "x\\u0041\n",
       "1:1 NAME x\\u0041 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: universal character \\u0041 is not valid in an "
       "identifier\n"},
      {"dollar sign as an escape", {"-pedantic"}, "x\\u0024\n",
       "1:1 NAME x\\u0024 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: '$' in identifier or number\n"},
      {"dollar sign as an escape without dollars", {"-fno-dollars"},
       "x\\u0024\n", "1:1 NAME x\\u0024 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: universal character \\u0024 is not valid in an "
       "identifier\n"},
      {"named character", {"-std=c++23", "-pedantic"},
       "x\\N{COMBINING GRAVE ACCENT}\n",
       "1:1 NAME x\\N{COMBINING GRAVE ACCENT} BOL\n2:0 EOF BOL\n", ""},
      {"named character at the start", {"-std=c++23", "-pedantic"},
       "\\N{COMBINING GRAVE ACCENT}x\n",
       "1:1 NAME \\N{COMBINING GRAVE ACCENT}x BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: universal character \\N{COMBINING GRAVE ACCENT} is "
       "not valid at the start of an identifier\n"},
  });
}

// UTF-8 letters: in C a character no list allows ends the identifier; in
// C++ it stays in it after an error.
TEST(CppIdentifierChars, Utf8PerStandard) {
  // Columns count bytes: in the C case for U+00D7, the letter a is at column 1, the two-byte sign
  // is an OTHER token at column 2, and b follows at column 4. The literals are split before b
  // because a hex escape takes every hex digit after it, so \x97b would be read as one escape too
  // large for a char; x and q are not hex digits and need no split. A mark that the C11 list
  // allows, but not in first place, stays in the NAME and gives an error instead of ending the
  // identifier.
  check({
      {"A grave in C99", {"-std=c99", "-pedantic"}, "\xc3\x80x\n",
       "1:1 NAME \xc3\x80x BOL\n2:0 EOF BOL\n", ""},
      {"multiplication sign ends a C identifier", {}, "a\xc3\x97" "b\n",
       "1:1 NAME a BOL\n1:2 OTHER \xc3\x97\n1:4 NAME b\n2:0 EOF BOL\n", ""},
      {"multiplication sign stays in a C++ identifier", {"-std=c++17"},
       "a\xc3\x97" "b\n", "1:1 NAME a\xc3\x97" "b BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: extended character \xc3\x97 is not valid in an "
       "identifier\n"},
      {"a C++ identifier may not start with it either", {"-std=c++17"},
       "\xc3\x97" "b\n", "1:1 NAME \xc3\x97" "b BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: extended character \xc3\x97 is not valid in an "
       "identifier\n"},
      {"combining grave inside a C11 identifier", {"-std=c11", "-pedantic"},
       "q\xcc\x80\n", "1:1 NAME q\xcc\x80 BOL\n2:0 EOF BOL\n", ""},
      {"combining grave not in C99: the C identifier ends",
       {"-std=c99", "-pedantic"}, "q\xcc\x80\n",
       "1:1 NAME q BOL\n1:2 OTHER \xcc\x80\n2:0 EOF BOL\n", ""},
      {"combining grave at the start", {"-std=c11", "-pedantic"},
       "\xcc\x80q\n", "1:1 NAME \xcc\x80q BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: extended character \xcc\x80 is not valid at the start "
       "of an identifier\n"},
      {"tonos only in C++98", {"-std=c++98"}, "x\xce\x84\n",
       "1:1 NAME x\xce\x84 BOL\n2:0 EOF BOL\n", ""},
      {"tonos refused in pedantic C++98", {"-std=c++98", "-pedantic"},
       "x\xce\x84\n", "1:1 NAME x\xce\x84 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: extended character \xce\x84 is not valid in an "
       "identifier\n"},
      {"Hangul syllable in C99", {"-std=c99", "-pedantic"}, "\xea\xb0\x80\n",
       "1:1 NAME \xea\xb0\x80 BOL\n2:0 EOF BOL\n", ""},
      {"no-break space is no identifier character", {}, "a\xc2\xa0" "b\n",
       "1:1 NAME a BOL\n1:2 OTHER \xc2\xa0\n1:4 NAME b\n2:0 EOF BOL\n", ""},
  });
}

// The normalisation warnings, with the identifier spelled in escapes.
TEST(CppIdentifierChars, NormalisationWarnings) {
  // The warning shows each extended character of an identifier as \U and eight digits, whether the
  // source had an escape or UTF-8. The default level asks for NFC, 0 asks for NFKC, 2 accepts what
  // is NFC for identifiers, and 3 is silent. A with U+0300 composes to U+00C0 and so warns, while
  // Q has no composed form and passes. Marks must stand in order of combining class: U+0323 has
  // 220 and U+0301 has 230, so U+0323 goes first. In the UTF-8 case, A and its mark fill bytes 1
  // to 3 and the blank byte 4, which puts x at column 5.
  check({
      {"letter and combining grave are not NFC", {}, "A\\u0300\n",
       "1:1 NAME A\\u0300 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: `A\\U00000300' is not in NFC\n"},
      {"the same in UTF-8", {}, "A\xcc\x80 x\n",
       "1:1 NAME A\xcc\x80 BOL\n1:5 NAME x WS\n2:0 EOF BOL\n",
       "t.c:1:1: warning: `A\\U00000300' is not in NFC\n"},
      {"after a longer plain run", {}, "abcE\\u0300\n",
       "1:1 NAME abcE\\u0300 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: `abcE\\U00000300' is not in NFC\n"},
      {"a letter that does not compose", {}, "Q\\u0300\n",
       "1:1 NAME Q\\u0300 BOL\n2:0 EOF BOL\n", ""},
      {"precomposed letter", {}, "\\u00c0\n",
       "1:1 NAME \\u00c0 BOL\n2:0 EOF BOL\n", ""},
      {"marks out of order", {}, "q\\u0301\\u0323\n",
       "1:1 NAME q\\u0301\\u0323 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: `q\\U00000301\\U00000323' is not in NFC\n"},
      {"marks in order", {}, "q\\u0323\\u0301\n",
       "1:1 NAME q\\u0323\\u0301 BOL\n2:0 EOF BOL\n", ""},
      {"NFC but not NFKC is quiet by default", {}, "x\\u00aa\n",
       "1:1 NAME x\\u00aa BOL\n2:0 EOF BOL\n", ""},
      {"NFC but not NFKC", {"-Wnormalized=0"}, "x\\u00aa\n",
       "1:1 NAME x\\u00aa BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: `x\\U000000aa' is not in NFKC\n"},
      {"ohm sign", {}, "x\xe2\x84\xa6\n",
       "1:1 NAME x\xe2\x84\xa6 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: `x\\U00002126' is not in NFC\n"},
      // Its NFC form would be ';': not NFC, yet NFC for identifiers.
      {"Greek question mark", {"-std=c11"}, "x\\u037e\n",
       "1:1 NAME x\\u037e BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: `x\\U0000037e' is not in NFC\n"},
      {"Greek question mark at identifier level", {"-std=c11",
                                                   "-Wnormalized=2"},
       "x\\u037e\n", "1:1 NAME x\\u037e BOL\n2:0 EOF BOL\n", ""},
      {"no warnings at level 3", {"-Wnormalized=3"}, "A\\u0300\n",
       "1:1 NAME A\\u0300 BOL\n2:0 EOF BOL\n", ""},
      {"jamo that would compose", {"-std=c++23"},
       "\xe1\x84\x80\xe1\x85\xa1\n",
       "1:1 NAME \xe1\x84\x80\xe1\x85\xa1 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: `\\U00001100\\U00001161' is not in NFC\n"},
      {"a number", {}, "1e\\u0300\n", "1:1 NUMBER 1e\\u0300 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: `1e\\u0300' is not in NFC\n"},
      // A number is spelled as its text.
      {"a number in UTF-8", {}, "1e\xcc\x80\n",
       "1:1 NUMBER 1e\xcc\x80 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: `1e\xcc\x80' is not in NFC\n"},
      {"a pedantic warning with XID identifiers", {"-std=c++23", "-pedantic"},
       "A\\u0300\n", "1:1 NAME A\\u0300 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: `A\\U00000300' is not in NFC\n"},
      {"skipped groups are quiet", {}, "#if 0\nA\\u0300\n#endif\n",
       "4:0 EOF BOL\n", ""},
  });
}

}  // namespace
