// String literals and character constants as a front end meets them: the
// test client lexes a snippet and prints, after each literal, the bytes it
// interprets to ("= KIND xx xx ...") or a character constant's value, with
// the diagnostics on standard error.
#include "harness_cases.h"

#include <sstream>

namespace {

using cpptest::Case;
using cpptest::check;
using cpptest::run_harness;

// One table row: what to feed the client and what must come back. The tables below fill it by
// position with nested braces, so the order of the fields is part of their format; moving one
// would silently swap, for instance, the expected bytes and the expected diagnostics.
struct LiteralCase {
  const char *label;
  // Passed after the mode option. An empty list means the client's defaults, which in these tables
  // behave as C with big-endian wide characters and signed plain char.
  std::vector<std::string> options;
  // Written without a final newline, which check_literals adds. A literal that opens the source
  // stands at column 1, which is why so many expected diagnostics begin with "t.c:1:1".
  std::string source;
  std::string interpreted;  // the client's "= ..." lines
  // All of standard error, not an excerpt. An empty string therefore demands silence, and the
  // quiet cases test that no warning appears.
  std::string diagnostics;
};

// Reduces the client's output to the lines that start with "= ", so the tables need not list the
// tokens printed around them. Each kept line gets its newline back, since getline strips it; an
// expected string must therefore end in a newline too. Output without such a line gives an empty
// string.
std::string interpreted_lines(const std::string &out) {
  std::istringstream in(out);
  std::string line, result;
  // A line shorter than two characters is harmless here: compare clips the length to what the line
  // holds, and position 0 is valid even in an empty line.
  while (std::getline(in, line))
    if (line.compare(0, 2, "= ") == 0)
      result += line + "\n";
  return result;
}

// Runs each row through the client once and compares both streams. The default mode interprets
// each literal by itself, so two neighbouring strings give two "= " lines; "-concat" joins them as
// a compiler would and gives one.
void check_literals(const std::vector<LiteralCase> &cases,
                    const char *mode = "-literals") {
  for (const LiteralCase &c : cases) {
    // The mode goes first and the row's own options follow it, in the order in which the row lists
    // them.
    std::vector<std::string> options = {mode};
    options.insert(options.end(), c.options.begin(), c.options.end());
    testkit::RunResult r = run_harness(options, c.source + "\n");
    // A failed ASSERT returns from this helper and skips the remaining rows, but the calling TEST
    // goes on. The EXPECT checks below let the other rows run, so one run can show several
    // mismatches; the label tells which row failed.
    ASSERT_TRUE(r.exited) << c.label;
    EXPECT_EQ(interpreted_lines(r.out), c.interpreted) << c.label;
    EXPECT_EQ(r.err, c.diagnostics) << c.label;
  }
}

// Fixes the bytes for each literal kind, terminator included, whose width follows the character
// type: one byte for narrow and u8, two for u, four for U and default L. U+1F600 shows the
// surrogate arithmetic: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give D83D and lower
// ten bits 0x200 give DE00, printed as d8 3d de 00 or, little-endian, 3d d8 00 de.
TEST(Literals, BytesPerCharacterSet) {
  // Most sources are raw strings so that backslashes reach the client untouched; where a source
  // needs real UTF-8 bytes, an ordinary literal with \xc3\xa9 is used and the client's own
  // backslashes are doubled. In the first row \1234 shows that an octal escape takes at most three
  // digits: \123 is 53 and the 4 stays a character, 34. In the EBCDIC row A becomes c1 and \n
  // becomes 25, while \x41 stays 41 because a numeric escape names a value and not a character.
  check_literals({
      {"simple escapes, octal and hex",
       {},
       R"("\a\b\f\n\r\t\v\\\?\"\x7f\0\12\1234")",
       "= STRING 07 08 0c 0a 0d 09 0b 5c 3f 22 7f 00 0a 53 34 00\n",
       ""},
      {"UTF-8 narrow set",
       {},
       "\"a\\u00e9\xc3\xa9\"",
       "= STRING 61 c3 a9 c3 a9 00\n",
       ""},
      {"wide is UTF-32 big-endian by default",
       {},
       R"(L"a\u00e9\U0001F600")",
       "= WSTRING 00 00 00 61 00 00 00 e9 00 01 f6 00 00 00 00 00\n",
       ""},
      {"wide little-endian",
       {"-little-endian"},
       R"(L"a\U0001F600")",
       "= WSTRING 61 00 00 00 00 f6 01 00 00 00 00 00\n",
       ""},
      {"16-bit wchar gives UTF-16",
       {"-wchar-precision=16", "-little-endian"},
       R"(L"\U0001F600")",
       "= WSTRING 3d d8 00 de 00 00\n",
       ""},
      {"u is UTF-16 with surrogates",
       {},
       R"(u"a\U0001F600")",
       "= STRING16 00 61 d8 3d de 00 00 00\n",
       ""},
      {"u little-endian",
       {"-little-endian"},
       R"(u"a")",
       "= STRING16 61 00 00 00\n",
       ""},
      {"U is UTF-32",
       {},
       R"(U"\u00e9")",
       "= STRING32 00 00 00 e9 00 00 00 00\n",
       ""},
      {"u8 is UTF-8 whatever the narrow set",
       {"-fexec-charset=IBM1047"},
       R"(u8"\u00e9a")",
       "= UTF8STRING c3 a9 61 00\n",
       ""},
      {"Latin-1 execution set",
       {"-fexec-charset=ISO-8859-1"},
       "\"\\u00e9\xc3\xa9\\xe9\"",
       "= STRING e9 e9 e9 00\n",
       ""},
      {"EBCDIC: letters and escapes converted, numeric escapes not",
       {"-fexec-charset=IBM1047"},
       R"("A\n\x41\u00e9")",
       "= STRING c1 25 41 51 00\n",
       ""},
      {"EBCDIC-US",
       {"-fexec-charset=EBCDIC-US"},
       R"("az")",
       "= STRING 81 a9 00\n",
       ""},
      {"wide set named",
       {"-fwide-exec-charset=UTF-32LE"},
       R"(L"a")",
       "= WSTRING 61 00 00 00 00 00 00 00\n",
       ""},
      {"a character the execution set lacks",
       {"-fexec-charset=EBCDIC-US"},
       R"("\u00e9")",
       "= STRING 00\n",
       "t.c:1:1: error: converting UCN to execution character set: Invalid "
       "or incomplete multibyte or wide character\n"},
      {"raw string",
       {"-std=c++11"},
       R"(R"x(a\n)x")",
       "= STRING 61 5c 6e 00\n",
       ""},
      {"prefixed raw string",
       {"-std=c++11"},
       R"t(u8R"(\)")t",
       "= UTF8STRING 5c 00\n",
       ""},
  });
}

TEST(Literals, ConcatenationAndSpans) {
  // Joining needs the "-concat" mode passed at the end of this call. One prefixed literal decides
  // the kind of the whole: "a" L"b" becomes a wide string, so the unprefixed a is widened as well.
  // When the narrow set differs from the source set, spans are refused with a "= spans:" line on
  // standard output, not with a diagnostic; a u8 literal keeps its spans because that set does not
  // apply to it.
  check_literals(
      {
          {"adjacent literals joined, prefix decides",
           {"-spans"},
           R"("x" "y" u8"z";)",
           "= UTF8STRING 78 79 7a 00\n= spans 2 6 12 13\n",
           ""},
          {"wide join",
           {},
           R"("a" L"b")",
           "= WSTRING 00 00 00 61 00 00 00 62 00 00 00 00\n",
           ""},
          {"two-byte character gives two spans",
           {"-spans"},
           "\"a\xc3\xa9\"",
           "= STRING 61 c3 a9 00\n= spans 2 3 4 5\n",
           ""},
          {"escapes span their characters",
           {"-spans"},
           R"("\x41\101\u00e9\n")",
           "= STRING 41 41 c3 a9 0a 00\n= spans 2-5 6-9 10-15 10-15 16-17 18\n",
           ""},
          {"raw string spans",
           {"-std=c++11", "-spans"},
           R"(R"d(ab)d")",
           "= STRING 61 62 00\n= spans 5 6 9\n",
           ""},
          {"no spans in another execution set",
           {"-spans", "-fexec-charset=ISO-8859-1"},
           R"("a")",
           "= STRING 61 00\n= spans: execution character set != source "
           "character set\n",
           ""},
          {"spans of a u8 literal under another narrow set",
           {"-spans", "-fexec-charset=ISO-8859-1"},
           R"(u8"a")",
           "= UTF8STRING 61 00\n= spans 4 5\n",
           ""},
      },
      "-concat");
}

// Covers escapes that are malformed, out of range or dependent on the language. A value too large
// for the character type is cut to its width with a warning: \x100 is 256, whose low eight bits
// are 00, whereas L"\x100" fits in 32 bits and passes silently. Diagnostics point at the start of
// the literal, not at the escape, so several bad escapes in one string share the position 1:1.
TEST(Literals, Escapes) {
  // The expected bytes also pin the recovery after an error. \x without digits and an unterminated
  // \x{ or \o{ add nothing, leaving just the terminator, while \o41 drops the \o and keeps the
  // digits as characters, 34 31. An unknown escape such as \q yields the character itself, 71; if
  // that character is not printable, the message shows it in octal, as '\001'. Warnings tied to
  // -pedantic or -Wtraditional leave the bytes as they are.
  check_literals({
      {"\\x without digits",
       {},
       R"("\x")",
       "= STRING 00\n",
       "t.c:1:1: error: \\x used with no following hex digits\n"},
      {"hex out of range is masked",
       {},
       R"("\x100")",
       "= STRING 00 00\n",
       "t.c:1:1: warning: hex escape sequence out of range\n"},
      {"hex fits a wide character",
       {},
       R"(L"\x100")",
       "= WSTRING 00 00 01 00 00 00 00 00\n",
       ""},
      {"hex too wide for UTF-16",
       {},
       R"(u"\x10000")",
       "= STRING16 00 00 00 00\n",
       "t.c:1:1: warning: hex escape sequence out of range\n"},
      {"octal out of range",
       {},
       R"("\400")",
       "= STRING 00 00\n",
       "t.c:1:1: warning: octal escape sequence out of range\n"},
      {"unknown escape",
       {},
       R"("\q")",
       "= STRING 71 00\n",
       "t.c:1:1: warning: unknown escape sequence: '\\q'\n"},
      {"unknown non-graphic escape in octal",
       {},
       "\"\\\x01\"",
       "= STRING 01 00\n",
       "t.c:1:1: warning: unknown escape sequence: '\\001'\n"},
      {"\\e and editor escapes quiet without -pedantic",
       {},
       R"("\e\E\(\{\[\%")",
       "= STRING 1b 1b 28 7b 5b 25 00\n",
       ""},
      {"\\e and editor escapes with -pedantic",
       {"-pedantic"},
       R"("\e\(\%")",
       "= STRING 1b 28 25 00\n",
       "t.c:1:1: warning: non-ISO-standard escape sequence, '\\e'\n"
       "t.c:1:1: warning: unknown escape sequence: '\\('\n"
       "t.c:1:1: warning: unknown escape sequence: '\\%'\n"},
      {"traditional-C meanings",
       {"-Wtraditional"},
       R"("\a\x41\u00e9")",
       "= STRING 07 41 c3 a9 00\n",
       "t.c:1:1: warning: the meaning of '\\a' is different in traditional C\n"
       "t.c:1:1: warning: the meaning of '\\x' is different in traditional C\n"
       "t.c:1:1: warning: the meaning of '\\u' is different in traditional "
       "C\n"},
      {"delimited escapes in C++23",
       {"-std=c++23"},
       R"("\x{41}\o{101}\u{41}")",
       "= STRING 41 41 41 00\n",
       ""},
      {"delimited escapes before C++23",
       {"-std=c++20", "-pedantic"},
       R"("\x{41}\o{101}\u{000000041}")",
       "= STRING 41 41 41 00\n",
       "t.c:1:1: warning: delimited escape sequences are only valid in C++23\n"
       "t.c:1:1: warning: delimited escape sequences are only valid in C++23\n"
       "t.c:1:1: warning: delimited escape sequences are only valid in "
       "C++23\n"},
      {"empty delimited escapes",
       {"-std=c++23"},
       R"("\x{}\o{}\u{}")",
       "= STRING 00 00\n",
       "t.c:1:1: error: empty delimited escape sequence\n"
       "t.c:1:1: error: empty delimited escape sequence\n"
       "t.c:1:1: error: empty delimited escape sequence\n"},
      {"unterminated \\x{",
       {"-std=c++23"},
       R"("\x{41")",
       "= STRING 00\n",
       "t.c:1:1: error: '\\x{' not terminated with '}' after \\x{41\n"},
      {"unterminated \\o{",
       {"-std=c++23"},
       R"("\o{41")",
       "= STRING 00\n",
       "t.c:1:1: error: '\\o{' not terminated with '}' after \\o{41\n"},
      {"\\o without a brace",
       {"-std=c++23"},
       R"("\o41")",
       "= STRING 34 31 00\n",
       "t.c:1:1: error: '\\o' not followed by '{'\n"},
  });
}

// Which universal character names are accepted depends on the language, so a row without -std
// tests C and the rows for C++ name a standard. A rejected name still leaves one byte, 01, in the
// string, so the literal stays usable after the error.
TEST(Literals, UniversalCharacterNames) {
  check_literals({
      {"UCNs in C90",
       {"-std=c89"},
       R"("\u00e9")",
       "= STRING c3 a9 00\n",
       "t.c:1:1: warning: universal character names are only valid in C++ "
       "and C99\n"},
      {"C90 compatibility warning",
       {"-std=c99", "-Wc90-c99-compat"},
       R"("\u00e9")",
       "= STRING c3 a9 00\n",
       "t.c:1:1: warning: C99's universal character names are incompatible "
       "with C90\n"},
      {"basic characters in C, except $ @ `",
       {},
       R"("\u0041\u0024\u0040\u0060")",
       "= STRING 01 24 40 60 00\n",
       "t.c:1:1: error: \\u0041 is not a valid universal character\n"},
      {"basic characters in C++",
       {"-std=c++11"},
       R"("\u0041")",
       "= STRING 41 00\n",
       ""},
      {"surrogate",
       {},
       R"("\ud800")",
       "= STRING 01 00\n",
       "t.c:1:1: error: \\ud800 is not a valid universal character\n"},
      {"outside the UCS codespace in C",
       {},
       R"("\U00110000")",
       "= STRING f4 90 80 80 00\n",
       "t.c:1:1: warning: \\U00110000 is outside the UCS codespace\n"},
      {"outside the UCS codespace in C++17",
       {"-std=c++17"},
       R"("\U00110000")",
       "= STRING f4 90 80 80 00\n",
       ""},
      {"outside the UCS codespace in C++20",
       {"-std=c++20"},
       R"("\U00110000")",
       "= STRING f4 90 80 80 00\n",
       "t.c:1:1: warning: \\U00110000 is outside the UCS codespace\n"},
      {"too few digits",
       {},
       R"("\u00e" "\U0001F60")",
       "= STRING 01 00\n"
       "= STRING 01 00\n",
       "t.c:1:1: error: incomplete universal character name \\u00e\n"
       "t.c:1:9: error: incomplete universal character name \\U0001F60\n"},
      {"any number of leading zeros",
       {"-std=c++23"},
       R"("\u{00000000041}")",
       "= STRING 41 00\n",
       ""},
      {"nine significant digits",
       {"-std=c++23"},
       R"("\u{100000041}")",
       "= STRING 01 00\n",
       "t.c:1:1: error: \\u{100000041} is not a valid universal character\n"},
      {"delimited 0x41 in C",
       {},
       R"("\u{41}")",
       "= STRING 01 00\n",
       "t.c:1:1: error: \\u{41} is not a valid universal character\n"},
      {"unterminated \\u{",
       {"-std=c++23"},
       R"("\u{41")",
       "= STRING 01 00\n",
       "t.c:1:1: error: '\\u{' not terminated with '}' after \\u{41\n"},
  });
}

TEST(Literals, NamedCharacters) {
  check_literals({
      {"a name",
       {"-std=c++23"},
       R"("\N{LATIN SMALL LETTER E WITH ACUTE}")",
       "= STRING c3 a9 00\n",
       ""},
      {"a name before C++23",
       {"-std=c++20", "-pedantic"},
       R"("\N{LATIN SMALL LETTER E WITH ACUTE}")",
       "= STRING c3 a9 00\n",
       "t.c:1:1: warning: named universal character escapes are only valid "
       "in C++23\n"},
      {"lower case: error, suggestion and its character",
       {"-std=c++23"},
       R"("\N{latin small letter e with acute}")",
       "= STRING c3 a9 00\n",
       "t.c:1:1: error: \\N{latin small letter e with acute} is not a valid "
       "universal character\n"
       "t.c:1:1: note: did you mean \\N{LATIN SMALL LETTER E WITH ACUTE}?\n"},
      {"no such name",
       {"-std=c++23"},
       R"("\N{NO SUCH NAME AT ALL}")",
       "= STRING c3 80 00\n",
       "t.c:1:1: error: \\N{NO SUCH NAME AT ALL} is not a valid universal "
       "character\n"},
      {"empty name",
       {"-std=c++23"},
       R"("\N{}")",
       "= STRING 40 00\n",
       "t.c:1:1: error: empty named universal character escape sequence\n"},
      {"unterminated name",
       {"-std=c++23"},
       R"("\N{LATIN")",
       "= STRING 01 00\n",
       "t.c:1:1: error: '\\N{' not terminated with '}' after \\N{LATIN\n"},
      {"\\N without a brace reads four digits",
       {"-std=c++23"},
       R"("\N00e9")",
       "= STRING c3 a9 00\n",
       "t.c:1:1: error: '\\N' not followed by '{'\n"},
      {"OE and O-E told apart by the hyphen",
       {"-std=c++23"},
       R"("\N{hangul jungseong o e}\N{hangul jungseong o-e}")",
       "= STRING e1 85 ac e1 86 80 00\n",
       "t.c:1:1: error: \\N{hangul jungseong o e} is not a valid universal "
       "character\n"
       "t.c:1:1: note: did you mean \\N{HANGUL JUNGSEONG OE}?\n"
       "t.c:1:1: error: \\N{hangul jungseong o-e} is not a valid universal "
       "character\n"
       "t.c:1:1: note: did you mean \\N{HANGUL JUNGSEONG O-E}?\n"},
      {"a basic character by name in C",
       {},
       R"("\N{LATIN CAPITAL LETTER A}")",
       "= STRING 01 00\n",
       "t.c:1:1: error: \\N{LATIN CAPITAL LETTER A} is not a valid universal "
       "character\n"},
  });
}

// Outside literals a bad escape may end the identifier instead of spoiling it. The backslash then
// becomes an OTHER token and the rest is lexed afresh. This test uses check, not check_literals,
// so the expected output lists every token with its line, column and original spelling, and the
// sources carry their own newline, which puts EOF at 2:0.
TEST(Literals, EscapesInIdentifiers) {
  // The "separate tokens" warnings come in pairs because the escape is tried twice: once to extend
  // the identifier, reported at its start (1:1), and once to begin a new token at the backslash
  // (1:2). In the UTF-8 rows the source is split before the b, because \x80b would otherwise be
  // read as one longer hex escape. The last row defines the macro by its UTF-8 name and reaches it
  // through three different escapes, so all the spellings must lead to the same identifier.
  check({
      {"delimited and named escapes in C++23",
       {"-std=c++23"},
       "a\\u{e9}b \\N{LATIN SMALL LETTER E WITH ACUTE}x\n",
       "1:1 NAME a\\u{e9}b BOL\n"
       "1:10 NAME \\N{LATIN SMALL LETTER E WITH ACUTE}x WS\n2:0 EOF BOL\n",
       ""},
      {"no delimited escapes in strict C++20",
       {"-std=c++20"},
       "a\\u{e9}\n",
       "1:1 NAME a BOL\n1:2 OTHER \\\n1:3 NAME u\n1:4 OP {\n1:5 NAME e9\n"
       "1:7 OP }\n2:0 EOF BOL\n",
       ""},
      {"delimited escapes in gnu++20",
       {"-std=gnu++20"},
       "a\\u{e9}b\n",
       "1:1 NAME a\\u{e9}b BOL\n2:0 EOF BOL\n",
       ""},
      {"a loose name is separate tokens",
       {"-std=c++23"},
       "b\\N{a b}\n",
       "1:1 NAME b BOL\n1:2 OTHER \\\n1:3 NAME N\n1:4 OP {\n1:5 NAME a\n"
       "1:7 NAME b WS\n1:8 OP }\n2:0 EOF BOL\n",
       "t.c:1:1: warning: \\N{a b} is not a valid universal character; "
       "treating it as separate tokens\n"
       "t.c:1:2: warning: \\N{a b} is not a valid universal character; "
       "treating it as separate tokens\n"},
      {"an unknown strict name with delimited escapes on",
       {"-std=c++23"},
       "c\\N{NO SUCH}\n",
       "1:1 NAME c\\N{NO SUCH} BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: \\N{NO SUCH} is not a valid universal character\n"},
      {"empty forms are separate tokens",
       {"-std=c++23"},
       "d\\N{} e\\u{}\n",
       "1:1 NAME d BOL\n1:2 OTHER \\\n1:3 NAME N\n1:4 OP {\n1:5 OP }\n"
       "1:7 NAME e WS\n1:8 OTHER \\\n1:9 NAME u\n1:10 OP {\n1:11 OP }\n"
       "2:0 EOF BOL\n",
       "t.c:1:1: warning: empty named universal character escape sequence; "
       "treating it as separate tokens\n"
       "t.c:1:2: warning: empty named universal character escape sequence; "
       "treating it as separate tokens\n"
       "t.c:1:7: warning: empty delimited escape sequence; treating it as "
       "separate tokens\n"
       "t.c:1:8: warning: empty delimited escape sequence; treating it as "
       "separate tokens\n"},
      {"unterminated forms are separate tokens",
       {"-std=c++23"},
       "e\\u{e9 f\\N{AB\n",
       "1:1 NAME e BOL\n1:2 OTHER \\\n1:3 NAME u\n1:4 OP {\n1:5 NAME e9\n"
       "1:8 NAME f WS\n1:9 OTHER \\\n1:10 NAME N\n1:11 OP {\n1:12 NAME AB\n"
       "2:0 EOF BOL\n",
       "t.c:1:1: warning: '\\u{' not terminated with '}' after \\u{e9; "
       "treating it as separate tokens\n"
       "t.c:1:2: warning: '\\u{' not terminated with '}' after \\u{e9; "
       "treating it as separate tokens\n"
       "t.c:1:8: warning: '\\N{' not terminated with '}' after \\N{AB; "
       "treating it as separate tokens\n"
       "t.c:1:9: warning: '\\N{' not terminated with '}' after \\N{AB; "
       "treating it as separate tokens\n"},
      {"too few digits end the identifier",
       {"-std=c++23"},
       "a\\u00\n",
       "1:1 NAME a BOL\n1:2 OTHER \\\n1:3 NAME u00\n2:0 EOF BOL\n",
       ""},
      {"invalid values stay in the identifier",
       {},
       "a\\u0041 \\u0024x \\ud800 b\\U00110000\n",
       "1:1 NAME a\\u0041 BOL\n1:9 NAME \\u0024x WS\n1:17 NAME \\ud800 WS\n"
       "1:24 NAME b\\U00110000 WS\n2:0 EOF BOL\n",
       "t.c:1:1: error: \\u0041 is not a valid universal character\n"
       "t.c:1:9: warning: '$' in identifier or number\n"
       "t.c:1:17: error: \\ud800 is not a valid universal character\n"
       "t.c:1:24: error: universal character \\U00110000 is not valid in an "
       "identifier\n"},
      {"$ by escape without dollars",
       {"-fno-dollars"},
       "a\\u0024\n",
       "1:1 NAME a\\u0024 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: universal character \\u0024 is not valid in an "
       "identifier\n"},
      {"UTF-8 beyond U+10FFFF in a C++ identifier",
       {"-std=c++17"},
       "a\xf4\x90\x80\x80"
       "b\n",
       "1:1 NAME a\xf4\x90\x80\x80"
       "b BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: extended character \xf4\x90\x80\x80 is not valid "
       "in an identifier\n"},
      {"UTF-8 beyond U+10FFFF ends a C identifier",
       {},
       "a\xf4\x90\x80\x80"
       "b\n",
       "1:1 NAME a BOL\n1:2 OTHER \xf4\x90\x80\x80\n1:6 NAME b\n"
       "2:0 EOF BOL\n",
       ""},
      {"values too large for a character",
       {},
       "a\\u{123456789} b\\UFFFFFFFF\n",
       "1:1 NAME a\\u{123456789} BOL\n1:16 NAME b\\UFFFFFFFF WS\n"
       "2:0 EOF BOL\n",
       "t.c:1:1: error: \\u{123456789} is not a valid universal character\n"
       "t.c:1:16: error: \\UFFFFFFFF is not a valid universal character\n"},
      {"the node is the UTF-8 spelling",
       {"-DA\xc3\xa9=1", "-E"},
       "A\\u00e9 A\\u{e9} A\\N{LATIN SMALL LETTER E WITH ACUTE}\n",
       "1 1 1\n",
       ""},
  });
}

// Checks value, number of characters counted and signedness. A plain constant is built like a
// base-256 number: 'ab' is 97 * 256 + 98 = 24930. If it has more characters than an int has bytes,
// the early ones are shifted out: 'abcde' keeps bcde, 0x62636465 = 1650680933, and with a 16-bit
// int 'abc' keeps bc, 25187.
TEST(Literals, CharacterConstants) {
  // The sign comes from the type that holds the result. '\xff' is -1 with signed char and 255 with
  // unsigned char, and four characters fill all 32 bits, so '\xff\0\0\1' is 0xff000001, or
  // -16777215. Under IBM1047 the letter A is 0xc1, hence -63. Prefixed constants do not
  // accumulate: L'ab' is its last character, 98, counted as one. Whether that draws a warning or
  // an error depends on the prefix and the standard. Switching off the multichar warning does not
  // silence the one for excess length.
  check_literals({
      {"multi-character constant",
       {},
       "'ab'",
       "= value 24930 chars 2 signed\n",
       "t.c:1:1: warning: multi-character character constant\n"},
      {"multi-character warning off",
       {"-Wno-multichar"},
       "'ab'",
       "= value 24930 chars 2 signed\n",
       ""},
      {"four characters fill an int",
       {"-Wno-multichar"},
       R"('\xff\0\0\1')",
       "= value -16777215 chars 4 signed\n",
       ""},
      {"too long keeps the low bytes",
       {},
       "'abcde'",
       "= value 1650680933 chars 4 signed\n",
       "t.c:1:1: warning: character constant too long for its type\n"},
      {"a 16-bit int holds two characters",
       {"-int-precision=16", "-Wno-multichar"},
       "'abc'",
       "= value 25187 chars 2 signed\n",
       "t.c:1:1: warning: character constant too long for its type\n"},
      {"char is signed by default",
       {},
       R"('\xff')",
       "= value -1 chars 1 signed\n",
       ""},
      {"unsigned char",
       {"-funsigned-char"},
       R"('\xff')",
       "= value 255 chars 1 unsigned\n",
       ""},
      {"execution set applies",
       {"-fexec-charset=IBM1047"},
       "'A'",
       "= value -63 chars 1 signed\n",
       ""},
      {"empty constant",
       {},
       "''",
       "= value 0 chars 0 signed\n",
       "t.c:1:1: error: empty character constant\n"},
      {"empty wide constant",
       {},
       "L''",
       "= value 0 chars 0 signed\n",
       "t.c:1:1: error: empty character constant\n"},
      {"u8 constant too long",
       {"-std=c2x"},
       "u8'ab'",
       "= value 98 chars 1 unsigned\n",
       "t.c:1:1: error: character constant too long for its type\n"},
      {"wide constant is its last character",
       {},
       R"(L'\u00e9')",
       "= value 233 chars 1 unsigned\n",
       ""},
      {"signed wide constant",
       {"-fsigned-wchar"},
       R"(L'\xffffffff')",
       "= value -1 chars 1 signed\n",
       ""},
      {"two wide characters in C",
       {},
       "L'ab'",
       "= value 98 chars 1 unsigned\n",
       "t.c:1:1: warning: character constant too long for its type\n"},
      {"two wide characters in C++20",
       {"-std=c++20"},
       "L'ab'",
       "= value 98 chars 1 unsigned\n",
       "t.c:1:1: warning: character constant too long for its type\n"},
      {"two wide characters in C++23",
       {"-std=c++23"},
       "L'ab'",
       "= value 98 chars 1 unsigned\n",
       "t.c:1:1: error: character constant too long for its type\n"},
      {"two UTF-16 characters in C++11",
       {"-std=c++11"},
       "u'ab'",
       "= value 98 chars 1 unsigned\n",
       "t.c:1:1: error: character constant too long for its type\n"},
      {"UTF-16 constant little-endian",
       {"-little-endian"},
       R"(u'\u20ac')",
       "= value 8364 chars 1 unsigned\n",
       ""},
      {"UTF-32 constant",
       {},
       R"(U'\U0001F600')",
       "= value 128512 chars 1 unsigned\n",
       ""},
  });
}

// A directive needs a string or a character either for the program or for the preprocessor itself.
// Values in #if follow the execution character set, so 'A' equals -63 under IBM1047; file names
// and warning texts stay in the source set, or they would be unreadable to the user.
TEST(Literals, InDirectives) {
  // The first condition holds only if all four parts do: '\377' is sign-extended to -1, while
  // L'\377' is 255 because wide characters are unsigned here. The #line name mixes the escape
  // forms: \x6d is m, \145 is e and \56 is the dot, giving name.c with the character set option in
  // force.
  check({
      {"#if character constants",
       {},
       "#if 'ab' == 24930 && '\\377' < 0 && L'\\377' > 0 && 'A' == 65\n"
       "yes\n#endif\n",
       "2:1 NAME yes BOL\n4:0 EOF BOL\n",
       "t.c:1:5: warning: multi-character character constant\n"},
      {"#if under EBCDIC",
       {"-fexec-charset=IBM1047"},
       "#if 'A' == -63\nyes\n#endif\n",
       "2:1 NAME yes BOL\n4:0 EOF BOL\n",
       ""},
      {"#line names are not translated",
       {"-fexec-charset=IBM1047"},
       "#line 7 \"na\\x6d\\145\\56c\"\nx\n",
       "# file name.c line 7 sysp 0 reason 3\n7:1 NAME x BOL\n8:0 EOF BOL\n",
       ""},
      {"VEXEL warning text is not translated",
       {"-fexec-charset=IBM1047"},
       "#pragma VEXEL warning \"w\\x41rn\\u00e9\"\n",
       "2:0 EOF BOL\n",
       "t.c:1:23: warning: wArn\xc3\xa9\n"},
  });
}

// An unknown character set is reported under the program's name without a file position, since it
// comes from an option and not from the source. Lexing continues without conversion.
TEST(Literals, CharacterSetErrors) {
  // The fallback shows in the wide row: the letter stays the single byte 61, but the terminator
  // still has the width of a wide character, so five bytes come out instead of eight.
  check_literals({
      {"unknown execution set",
       {"-fexec-charset=NO-SUCH-SET"},
       R"("a")",
       "= STRING 61 00\n",
       "cpp_lex_harness: error: conversion from UTF-8 to NO-SUCH-SET not "
       "supported by iconv\n"},
      {"unknown wide execution set",
       {"-fwide-exec-charset=NO-SUCH-SET"},
       R"(L"a")",
       "= WSTRING 61 00 00 00 00\n",
       "cpp_lex_harness: error: conversion from UTF-8 to NO-SUCH-SET not "
       "supported by iconv\n"},
  });
}

TEST(Literals, InputAndExecutionSetsTogether) {
  // A Latin-1 file read as UTF-8 and written back as Latin-1.
  testkit::RunResult r =
      run_harness({"-follow", "-literals", "-finput-charset=ISO-8859-1",
                   "-fexec-charset=ISO-8859-1"},
                  "x = \"\xe9\";\n");
  // The checks below mean nothing unless the client ended normally, so the test stops here
  // otherwise.
  ASSERT_TRUE(r.exited);
  // The byte e9 comes out as it went in. This alone would also hold if neither conversion had
  // taken place, so the next check looks at the state in between.
  EXPECT_EQ(interpreted_lines(r.out), "= STRING e9 00\n");
  // The token's spelling must hold the two UTF-8 bytes c3 a9, which proves that the input was
  // converted before lexing and that the execution set is applied later, when the literal is
  // interpreted.
  EXPECT_NE(r.out.find("STRING \"\xc3\xa9\""), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");

  // An unknown input set must not lose the file: the error is reported and the text is read as it
  // stands, so the plain ASCII name below still appears as a token.
  r = run_harness({"-follow", "-finput-charset=NO-SUCH-SET"}, "abc\n");
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.err, "cpp_lex_harness: error: conversion from NO-SUCH-SET to "
                   "UTF-8 not supported by iconv\n");
  EXPECT_NE(r.out.find("NAME abc"), std::string::npos) << r.out;
}

TEST(Literals, InputThatDoesNotConvert) {
  // An odd number of bytes is not UTF-16: the engine reports it and reads
  // what did convert.
  testkit::RunResult r = run_harness({"-follow", "-finput-charset=UTF-16LE"},
                                     std::string("a\0b\0c", 5));
  // The length 5 was passed explicitly above because the string holds null bytes; built from the
  // pointer alone it would end after the a.
  ASSERT_TRUE(r.exited);
  // The bytes form two complete UTF-16LE units, a and b, and a lone c that lacks its second byte.
  // That last byte causes the failure.
  EXPECT_EQ(r.err,
            "cpp_lex_harness: error: failure to convert UTF-16LE to UTF-8\n");
  // The two complete characters were kept and lexed as a name, so a conversion error at the end
  // does not discard what came before it.
  EXPECT_NE(r.out.find("NAME ab"), std::string::npos) << r.out;
}

}  // namespace
