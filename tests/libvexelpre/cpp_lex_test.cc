// The preprocessor's lexer as a front end meets it: the test client runs an
// engine on a file and prints its tokens and diagnostics.  Each table gives
// source snippets with their token lines and messages.
#include "harness_cases.h"

namespace {

using cpptest::Case;
using cpptest::check;
using cpptest::run_harness;

// Feeds short source snippets to a lexer test client and compares the tokens and diagnostics it
// prints with expected text. Most tests hand a table to check, whose rows hold a title,
// command-line options, the source, the expected token lines and the expected messages, in that
// order. A token line reads as line:column, kind, spelling and flags, with WS for white space
// before the token and BOL for the first on its line. Two tests start the client directly and
// search its output, because they need only fragments of it. No test depends on state left by
// another.
TEST(CppLex, SplicesAndTrigraphs) {
  check({
      {"splice joins an identifier", {}, "a\\\nb c\n",
       "1:1 NAME ab BOL\n2:3 NAME c WS\n4:0 EOF BOL\n", ""},
      {"splice after CR LF", {}, "a\\\r\nb\n",
       "1:1 NAME ab BOL\n4:0 EOF BOL\n", ""},
      {"blank between backslash and newline", {}, "a\\ \nb\n",
       "1:1 NAME ab BOL\n4:0 EOF BOL\n",
       "t.c:1:2: warning: backslash and newline separated by space\n"},
      {"backslash-newline at end of file", {}, "a\\\n",
       "1:1 NAME a BOL\n4:0 EOF BOL\n",
       "t.c:1:2: warning: backslash-newline at end of file\n"},
      {"no final newline", {}, "a", "1:1 NAME a BOL\n2:0 EOF BOL\n", ""},
      {"backslash trigraph at end of file", {"-trigraphs", "-Wtrigraphs"},
       "a?\?/\n", "1:1 NAME a BOL\n4:0 EOF BOL\n",
       "t.c:1:2: warning: trigraph ?\?/ converted to \\\n"
       "t.c:1:2: warning: backslash-newline at end of file\n"},
      {"question marks at end of file", {}, "a?\?",
       "1:1 NAME a BOL\n1:2 OP ?\n1:3 OP ?\n2:0 EOF BOL\n", ""},
      {"backslash at end of file without newline", {}, "x\\",
       "1:1 NAME x BOL\n1:2 OTHER \\\n2:0 EOF BOL\n", ""},
      {"trigraph ignored", {}, "?\?=x\n",
       "1:1 OP ? BOL\n1:2 OP ?\n1:3 OP =\n1:4 NAME x\n2:0 EOF BOL\n",
       "t.c:1:1: warning: trigraph ?\?= ignored, use -trigraphs to enable\n"},
      {"trigraph converted without a warning", {"-trigraphs"}, "x ?\?=y\n",
       "1:1 NAME x BOL\n1:3 OP # WS\n1:4 NAME y\n3:0 EOF BOL\n", ""},
      {"trigraph converted with a warning", {"-trigraphs", "-Wtrigraphs"},
       "a ?\?( b\n", "1:1 NAME a BOL\n1:3 OP [ WS\n1:5 NAME b WS\n3:0 EOF BOL\n",
       "t.c:1:3: warning: trigraph ?\?( converted to [\n"},
      {"trigraph in a comment is quiet", {}, "/* ?\?= */ x\n",
       "1:11 NAME x WS BOL\n2:0 EOF BOL\n", ""},
      {"backslash trigraph ending a comment line warns", {},
       "/* ?\?/\n*/ x\n", "2:4 NAME x WS BOL\n3:0 EOF BOL\n",
       "t.c:1:4: warning: trigraph ?\?/ ignored, use -trigraphs to enable\n"},
      {"backslash trigraph splices with trigraphs on", {"-trigraphs"},
       "a?\?/\nb\n", "1:1 NAME ab BOL\n4:0 EOF BOL\n", ""},
      {"carriage returns end lines", {}, "a\r\nb\r\n",
       "1:1 NAME a BOL\n2:1 NAME b BOL\n4:0 EOF BOL\n", ""},
  });
}

// A comment counts as white space, so a token after a block comment on the same line gets WS as
// well as BOL, while a token on the line after a line comment gets only BOL. With -C the comment
// becomes a token of its own and the next token still carries WS.
TEST(CppLex, CommentsAndWhiteSpace) {
  check({
      {"unterminated comment", {}, "/* abc\n", "2:0 EOF BOL\n",
       "t.c:1:1: error: unterminated comment\n"},
      {"comments kept", {"-C"}, "/* c */ x // d\n",
       "1:1 COMMENT /* c */ BOL\n1:9 NAME x WS\n1:11 COMMENT // d WS\n"
       "2:0 EOF BOL\n",
       ""},
      {"comment inside a comment", {"-Wcomments"}, "/* a /* b */ x\n",
       "1:14 NAME x WS BOL\n2:0 EOF BOL\n",
       "t.c:1:6: warning: \"/*\" within comment\n"},
      {"multi-line line comment", {"-Wcomments"}, "// a \\\n b\nx\n",
       "3:1 NAME x BOL\n4:0 EOF BOL\n",
       "t.c:1:1: warning: multi-line comment\n"},
      {"line comments in strict C90", {"-std=c89"}, "// one\n// two\nx\n",
       "3:1 NAME x BOL\n4:0 EOF BOL\n",
       "t.c:1:1: error: C++ style comments are not allowed in ISO C90\n"
       "t.c:1:1: note: (this will be reported only once per input file)\n"},
      {"slash slash star in strict C90", {"-std=c89"}, "a //* x */ b\n",
       "1:1 NAME a BOL\n1:3 OP / WS\n1:12 NAME b WS\n2:0 EOF BOL\n", ""},
      {"line comments in a C90 system header", {"-std=c89", "-system"},
       "// one\nx\n", "2:1 NAME x BOL\n3:0 EOF BOL\n", ""},
      {"pedantic gnu89", {"-std=gnu89", "-pedantic"}, "x // one\n// two\n",
       "1:1 NAME x BOL\n3:0 EOF BOL\n",
       "t.c:1:3: warning: C++ style comments are not allowed in ISO C90\n"
       "t.c:1:3: note: (this will be reported only once per input file)\n"},
      {"null characters", {}, std::string("a\0\0 b\n", 6),
       "1:1 NAME a BOL\n1:5 NAME b WS\n2:0 EOF BOL\n",
       "t.c:1:2: warning: null character(s) ignored\n"},
  });
}

// A comment accepted as a fall-through marker leaves no token; it shows up only as the FALLTHROUGH
// flag on the token that follows, even when that token is on the next line.
TEST(CppLex, FallThroughComments) {
  // This source serves levels 0 to 5, so only the flag can differ between the rows. The comment
  // takes 14 columns and a blank follows, which puts x at 1:16.
  const std::string caps = "/* FALLTHRU */ x\n";
  const std::string with = "1:16 NAME x WS FALLTHROUGH BOL\n2:0 EOF BOL\n";
  const std::string without = "1:16 NAME x WS BOL\n2:0 EOF BOL\n";
  // Levels 1 to 4 accept the capital spelling; 0 and 5 ignore it. From 1 to 4 the matching gets
  // stricter: level 1 takes any text, level 2 finds the words anywhere in any case with blanks or
  // a dash between them, level 3 takes "Else FALLTHRU" but not "else Fallthru", and level 4
  // refuses lower-case "fallthrough" while it still takes the lint form.
  check({
      {"level 0", {"-fallthrough=0"}, caps, without, ""},
      {"level 1", {"-fallthrough=1"}, caps, with, ""},
      {"level 2", {"-fallthrough=2"}, caps, with, ""},
      {"level 3", {"-fallthrough=3"}, caps, with, ""},
      {"level 4", {"-fallthrough=4"}, caps, with, ""},
      {"level 5", {"-fallthrough=5"}, caps, without, ""},
      {"level 1 takes any comment", {"-fallthrough=1"}, "/* hello */ x\n",
       "1:13 NAME x WS FALLTHROUGH BOL\n2:0 EOF BOL\n", ""},
      {"level 2 anywhere in any case", {"-fallthrough=2"},
       "/* it Falls -through here */ x\n",
       "1:30 NAME x WS FALLTHROUGH BOL\n2:0 EOF BOL\n", ""},
      {"level 3 Else FALLTHRU", {"-fallthrough=3"}, "/* Else FALLTHRU */ x\n",
       "1:21 NAME x WS FALLTHROUGH BOL\n2:0 EOF BOL\n", ""},
      {"level 3 refuses else Fallthru", {"-fallthrough=3"},
       "/* else Fallthru */ x\n", "1:21 NAME x WS BOL\n2:0 EOF BOL\n", ""},
      {"level 3 line comment with a dash", {"-fallthrough=3"},
       "// fall through - to the next case\nx\n",
       "2:1 NAME x FALLTHROUGH BOL\n3:0 EOF BOL\n", ""},
      {"level 4 refuses lower case", {"-fallthrough=4"},
       "/* fallthrough */ x\n", "1:19 NAME x WS BOL\n2:0 EOF BOL\n", ""},
      {"lint form", {"-fallthrough=4"}, "/*lint -fallthrough */ x\n",
       "1:24 NAME x WS FALLTHROUGH BOL\n2:0 EOF BOL\n", ""},
  });
}

// Numbers here are preprocessing numbers, which may be longer or odder than valid constants.
// Without p exponents the sign ends the number, so "0x1p-3" splits into 0x1p, - and 3. A doubled
// digit separator stays inside the number and is an error, whereas a trailing one is left out of
// it and starts an unterminated character constant that takes the rest of the line.
TEST(CppLex, NumbersAndOperators) {
  // Operators take the longest match, so "a+++b" gives ++ and then +. The exception is C++11
  // "<::", which is read as < and :: unless another colon follows, as in "<:::", where the digraph
  // wins. Digraphs keep their spelling and are told apart by a flag. Strict C has no :: token, but
  // the first of two adjacent colons is flagged COLON_SCOPE. The word "and" is an operator in C++
  // and stays a name in C, where the option only adds a warning.
  check({
      {"hex float with a signed exponent", {}, "0x1p-3 1e+5\n",
       "1:1 NUMBER 0x1p-3 BOL\n1:8 NUMBER 1e+5 WS\n2:0 EOF BOL\n", ""},
      {"no p exponents in C90", {"-std=c89"}, "0x1p-3\n",
       "1:1 NUMBER 0x1p BOL\n1:5 OP -\n1:6 NUMBER 3\n2:0 EOF BOL\n", ""},
      {"adjacent digit separators", {"-std=c2x"}, "1''2\n",
       "1:1 NUMBER 1''2 BOL\n2:0 EOF BOL\n",
       "t.c:1:1: error: adjacent digit separators\n"},
      {"trailing separator", {"-std=c2x"}, "1'2' x\n",
       "1:1 NUMBER 1'2 BOL\n1:4 OTHER ' x\n2:0 EOF BOL\n",
       "t.c:1:4: warning: missing terminating ' character\n"},
      {"greedy operators", {}, "a+++b->c>>=d...\n",
       "1:1 NAME a BOL\n1:2 OP ++\n1:4 OP +\n1:5 NAME b\n1:6 OP ->\n"
       "1:8 NAME c\n1:9 OP >>=\n1:12 NAME d\n1:13 OP ...\n2:0 EOF BOL\n",
       ""},
      {"digraphs", {}, "<: :> <% %> %: %:%:\n",
       "1:1 OP <: DIGRAPH BOL\n1:4 OP :> WS DIGRAPH\n1:7 OP <% WS DIGRAPH\n"
       "1:10 OP %> WS DIGRAPH\n1:13 OP %: WS DIGRAPH\n"
       "1:16 OP %:%: WS DIGRAPH\n2:0 EOF BOL\n",
       ""},
      {"no digraphs in C89", {"-std=c89"}, "<:\n",
       "1:1 OP < BOL\n1:2 OP :\n2:0 EOF BOL\n", ""},
      {"C++11 less than scope", {"-std=c++11"}, "a<::b\n",
       "1:1 NAME a BOL\n1:2 OP <\n1:3 OP ::\n1:5 NAME b\n2:0 EOF BOL\n", ""},
      {"C++11 digraph before scope", {"-std=c++11"}, "a<:::b\n",
       "1:1 NAME a BOL\n1:2 OP <: DIGRAPH\n1:4 OP ::\n1:6 NAME b\n"
       "2:0 EOF BOL\n",
       ""},
      {"colon colon in strict C", {"-std=c17"}, "a::b\n",
       "1:1 NAME a BOL\n1:2 OP : COLON_SCOPE\n1:3 OP :\n1:4 NAME b\n"
       "2:0 EOF BOL\n",
       ""},
      {"spaceship only from C++20", {"-std=c++20"}, "a<=>b\n",
       "1:1 NAME a BOL\n1:2 OP <=>\n1:5 NAME b\n2:0 EOF BOL\n", ""},
      {"no spaceship in C++17", {"-std=c++17"}, "a<=>b\n",
       "1:1 NAME a BOL\n1:2 OP <=\n1:4 OP >\n1:5 NAME b\n2:0 EOF BOL\n", ""},
      {"C++ member pointers", {"-std=c++11"}, "a->*b .*c\n",
       "1:1 NAME a BOL\n1:2 OP ->*\n1:5 NAME b\n1:7 OP .* WS\n1:9 NAME c\n"
       "2:0 EOF BOL\n",
       ""},
      {"named operators in C++", {"-std=c++11"}, "a and b\n",
       "1:1 NAME a BOL\n1:3 OP and WS NAMED_OP\n1:7 NAME b WS\n2:0 EOF BOL\n",
       ""},
      {"operator names warned about in C", {"-Wcxx-operator-names"},
       "a and b\n",
       "1:1 NAME a BOL\n1:3 NAME and WS\n1:7 NAME b WS\n2:0 EOF BOL\n",
       "t.c:1:3: warning: identifier \"and\" is a special operator name in "
       "C++\n"},
  });
}

// A prefix that the chosen standard does not know is not an error: it becomes a separate name
// followed by an ordinary literal. The same holds for a suffix such as _x, which joins the literal
// in C++11 and is a token of its own in C.
TEST(CppLex, Literals) {
  // An unterminated literal becomes one OTHER token that runs up to the newline, and lexing goes
  // on normally on the next line; assembler mode gives the same token without the warning. In the
  // row with a preserved null both strings need explicit lengths. The source has 6 bytes, and the
  // expected output has 21 for the first line and 12 for the EOF line, 33 together. Change the
  // number whenever that text changes, or the comparison text is cut short or runs past the
  // literal.
  check({
      {"prefixes", {}, "\"s\" L\"w\" u\"x\" U\"y\" u8\"z\" 'c' L'c' u'c' U'c'\n",
       "1:1 STRING \"s\" BOL\n1:5 WSTRING L\"w\" WS\n1:10 STRING16 u\"x\" WS\n"
       "1:15 STRING32 U\"y\" WS\n1:20 UTF8STRING u8\"z\" WS\n1:26 CHAR 'c' WS\n"
       "1:30 WCHAR L'c' WS\n1:35 CHAR16 u'c' WS\n1:40 CHAR32 U'c' WS\n"
       "2:0 EOF BOL\n",
       ""},
      {"u8 characters need the option", {"-std=c11"}, "u8'c'\n",
       "1:1 NAME u8 BOL\n1:3 CHAR 'c'\n2:0 EOF BOL\n", ""},
      {"u8 characters in C++17", {"-std=c++17"}, "u8'c'\n",
       "1:1 UTF8CHAR u8'c' BOL\n2:0 EOF BOL\n", ""},
      {"no u literals in C89", {"-std=c89"}, "u\"x\"\n",
       "1:1 NAME u BOL\n1:2 STRING \"x\"\n2:0 EOF BOL\n", ""},
      {"escaped quote", {}, "\"a\\\"b\"\n",
       "1:1 STRING \"a\\\"b\" BOL\n2:0 EOF BOL\n", ""},
      {"unterminated string", {}, "\"abc\nx\n",
       "1:1 OTHER \"abc BOL\n2:1 NAME x BOL\n3:0 EOF BOL\n",
       "t.c:1:1: warning: missing terminating \" character\n"},
      {"unterminated character constant", {}, "'a\n",
       "1:1 OTHER 'a BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: missing terminating ' character\n"},
      {"unterminated constant in assembler", {"-std=asm"}, "'a\n",
       "1:1 OTHER 'a BOL\n2:0 EOF BOL\n", ""},
      {"null preserved", {}, std::string("\"a\0b\"\n", 6),
       std::string("1:1 STRING \"a\0b\" BOL\n2:0 EOF BOL\n", 33),
       "t.c:1:1: warning: null character(s) preserved in literal\n"},
      {"user-defined literal", {"-std=c++11"}, "\"abc\"_x 'c'_y\n",
       "1:1 STRING_USERDEF \"abc\"_x BOL\n1:9 CHAR_USERDEF 'c'_y WS\n"
       "2:0 EOF BOL\n",
       ""},
      {"no suffix in C", {}, "\"abc\"_x\n",
       "1:1 STRING \"abc\" BOL\n1:6 NAME _x\n2:0 EOF BOL\n", ""},
  });
}

TEST(CppLex, RawStrings) {
  // The longest delimiter allowed is 16 characters, so these two strings sit on either side of the
  // limit. With d17, the R and the quote take columns 1 and 2 and the delimiter 3 to 19, and the
  // error is expected at 1:20, the column after the last d.
  const std::string d16(16, 'd'), d17(17, 'd');
  // Splices and trigraphs are not applied inside a raw string, so its spelling keeps them. The
  // client prints a newline within a token as \n, which keeps a token on one output line; a
  // backslash in the source is printed as it is. After a bad delimiter, R alone becomes OTHER and
  // lexing resumes at the quote as for an ordinary string, hence the second message when a newline
  // broke the delimiter. A raw string that never ends yields no token but EOF.
  check({
      {"raw string across lines", {}, "R\"x(a\nb)x\" y\n",
       "1:1 STRING R\"x(a\\nb)x\" BOL\n2:6 NAME y WS\n3:0 EOF BOL\n", ""},
      {"splice kept inside a raw string", {}, "R\"(a\\\nb)\" y\n",
       "1:1 STRING R\"(a\\\\nb)\" BOL\n2:5 NAME y WS\n4:0 EOF BOL\n", ""},
      {"trigraph kept inside a raw string", {"-trigraphs", "-Wtrigraphs"},
       "R\"(?\?=)\"\n", "1:1 STRING R\"(?\?=)\" BOL\n3:0 EOF BOL\n", ""},
      {"prefixed raw strings", {}, "LR\"(a)\" u8R\"(b)\"\n",
       "1:1 WSTRING LR\"(a)\" BOL\n1:9 UTF8STRING u8R\"(b)\" WS\n2:0 EOF BOL\n",
       ""},
      {"close paren without delimiter", {}, "R\"x()\")x\"\n",
       "1:1 STRING R\"x()\")x\" BOL\n2:0 EOF BOL\n", ""},
      {"sixteen delimiter characters", {}, "R\"" + d16 + "(a)" + d16 + "\"\n",
       "1:1 STRING R\"" + d16 + "(a)" + d16 + "\" BOL\n2:0 EOF BOL\n", ""},
      {"seventeen delimiter characters", {},
       "R\"" + d17 + "(a)" + d17 + "\"\n",
       "1:1 OTHER R BOL\n1:2 STRING \"" + d17 + "(a)" + d17 +
           "\"\n2:0 EOF BOL\n",
       "t.c:1:20: error: raw string delimiter longer than 16 characters\n"},
      {"blank in the delimiter", {}, "R\"a b(x)a b\"\n",
       "1:1 OTHER R BOL\n1:2 STRING \"a b(x)a b\"\n2:0 EOF BOL\n",
       "t.c:1:5: error: invalid character ' ' in raw string delimiter\n"},
      {"newline in the delimiter", {}, "R\"ab\ncd\n",
       "1:1 OTHER R BOL\n1:2 OTHER \"ab\n2:1 NAME cd BOL\n3:0 EOF BOL\n",
       "t.c:1:6: error: invalid new-line in raw string delimiter\n"
       "t.c:1:2: warning: missing terminating \" character\n"},
      {"unterminated raw string", {}, "R\"(abc\n", "1:0 EOF BOL\n",
       "t.c:1: error: unterminated raw string\n"},
      {"no raw strings in C89", {"-std=c89"}, "R\"(a)\"\n",
       "1:1 NAME R BOL\n1:2 STRING \"(a)\"\n2:0 EOF BOL\n", ""},
  });
}

TEST(CppLex, Identifiers) {
  // Misplaced __VA_ARGS__ and __VA_OPT__ still come out as names; only a message is added. With
  // extended identifiers off, a valid two-byte character is one OTHER token, while invalid UTF-8
  // gives one OTHER token per byte. The warnings group those bytes differently: e2 82 is reported
  // once as a broken sequence, and the lone 80 separately. The dollar warning appears once
  // although two identifiers contain the sign.
  check({
      {"UTF-8 identifier", {}, "int caf\xc3\xa9 = 1;\n",
       "1:1 NAME int BOL\n1:5 NAME caf\xc3\xa9 WS\n1:11 OP = WS\n"
       "1:13 NUMBER 1 WS\n1:14 OP ;\n2:0 EOF BOL\n",
       ""},
      {"identifier starting with UTF-8", {}, "\xc3\xa9t\xc3\xa9\n",
       "1:1 NAME \xc3\xa9t\xc3\xa9 BOL\n2:0 EOF BOL\n", ""},
      {"UCN identifier spelled as written", {}, "\\u00e9t\\U000000E9 x\n",
       "1:1 NAME \\u00e9t\\U000000E9 BOL\n1:19 NAME x WS\n2:0 EOF BOL\n", ""},
      {"no extended identifiers", {"-fno-extended-identifiers"},
       "a\xc3\xa9\n",
       "1:1 NAME a BOL\n1:2 OTHER \xc3\xa9\n2:0 EOF BOL\n", ""},
      {"dollar warned once", {"-pedantic"}, "a$b c$d\n",
       "1:1 NAME a$b BOL\n1:5 NAME c$d WS\n2:0 EOF BOL\n",
       "t.c:1:1: warning: '$' in identifier or number\n"},
      {"no dollars", {"-fno-dollars"}, "a$b\n",
       "1:1 NAME a BOL\n1:2 OTHER $\n1:3 NAME b\n2:0 EOF BOL\n", ""},
      {"__VA_ARGS__ outside a macro", {}, "__VA_ARGS__\n",
       "1:1 NAME __VA_ARGS__ BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: __VA_ARGS__ can only appear in the expansion of a "
       "C99 variadic macro\n"},
      {"__VA_OPT__ outside a macro in C++20", {"-std=c++20"}, "__VA_OPT__\n",
       "1:1 NAME __VA_OPT__ BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: __VA_OPT__ can only appear in the expansion of a "
       "C++20 variadic macro\n"},
      {"__VA_OPT__ before C2X", {"-std=c11", "-pedantic"}, "__VA_OPT__\n",
       "1:1 NAME __VA_OPT__ BOL\n2:0 EOF BOL\n",
       "t.c:1:1: warning: __VA_OPT__ is not available until C2X\n"},
      {"stray bytes", {}, "@ ` \\ x\n",
       "1:1 OP @ BOL\n1:3 OTHER ` WS\n1:5 OTHER \\ WS\n1:7 NAME x WS\n"
       "2:0 EOF BOL\n",
       ""},
      {"invalid UTF-8 reported once per sequence", {"-Winvalid-utf8"},
       "x \xe2\x82 \x80\n",
       "1:1 NAME x BOL\n1:3 OTHER \xe2 WS\n1:4 OTHER \x82\n1:6 OTHER \x80 WS\n"
       "2:0 EOF BOL\n",
       "t.c:1:2: warning: invalid UTF-8 character <e2><82>\n"
       "t.c:1:5: warning: invalid UTF-8 character <80>\n"},
  });
}

// Every case of the bidirectional-control checks.  The level is the
// option's value: 1 unpaired, 2 any, 4 also escapes.  Diagnostics show
// display columns: the controls themselves take no column.
TEST(CppLex, BidirectionalControls) {
  // The embedding lre and the override rlo are closed by pdf, and the isolate lri by pdi; the mark
  // lrm opens nothing. They are spelled as bytes so that no invisible control stands in this
  // source. Each takes three bytes, which matters for the expected positions, because token and
  // range columns count bytes.
  const std::string lre = "\xe2\x80\xaa", rlo = "\xe2\x80\xae",
                    pdf = "\xe2\x80\xac", lri = "\xe2\x81\xa6",
                    pdi = "\xe2\x81\xa9", lrm = "\xe2\x80\x8e";
  // Levels add up: 3 is 1 + 2, 5 is 1 + 4, and rows without -Wbidi behave as level 1. In the first
  // row the control starts at byte 4 and the comment ends at byte 11, which are the ranges; the
  // warning says 1:8 because three bytes take no display column. A context must close before its
  // comment, literal or identifier ends. In the level 6 row \U0000202C pairs with the escape
  // before it and is not reported, and no unpaired check applies as 1 is not included.
  check({
      {"unclosed override in a comment", {"-ranges"},
       "/* " + rlo + " x */ y\n", "1:13 NAME y WS BOL\n2:0 EOF BOL\n",
       "t.c:1:8: warning: unpaired UTF-8 bidirectional control character "
       "detected\n  reason 28\n  range 0: 1:11 \"end of bidirectional "
       "context\"\n  range 1: 1:4 \"U+202E (RIGHT-TO-LEFT OVERRIDE)\"\n"},
      {"closed override is fine", {}, "/* " + rlo + pdf + " */\n",
       "2:0 EOF BOL\n", ""},
      {"isolate closes embeddings inside it", {},
       "/* " + lri + lre + pdi + pdf + " */\n", "2:0 EOF BOL\n", ""},
      {"unopened closer with level 2", {"-Wbidi=3"},
       "/* " + lri + lre + pdi + pdf + " */\n", "2:0 EOF BOL\n",
       "t.c:1:4: warning: found problematic Unicode character \"U+2066 "
       "(LEFT-TO-RIGHT ISOLATE)\"\n"
       "t.c:1:4: warning: found problematic Unicode character \"U+202A "
       "(LEFT-TO-RIGHT EMBEDDING)\"\n"
       "t.c:1:4: warning: \"U+2069 (POP DIRECTIONAL ISOLATE)\" is closing "
       "an unopened context\n"
       "t.c:1:4: warning: \"U+202C (POP DIRECTIONAL FORMATTING)\" is "
       "closing an unopened context\n"},
      {"UTF-8 closed by an escape at level 5", {"-Wbidi=5", "-ranges"},
       "\"" + lre + " x \\u202c\"\n", "1:1 STRING \"" + lre +
           " x \\u202c\" BOL\n2:0 EOF BOL\n",
       "t.c:1:5: warning: UTF-8 vs UCN mismatch when closing a context by "
       "\"U+202C (POP DIRECTIONAL FORMATTING)\"\n  reason 28\n"
       "  range 0: 1:8\n  range 1: 1:2\n"},
      {"mark alone at level 1", {}, "/* " + lrm + " */\n", "2:0 EOF BOL\n",
       ""},
      {"mark alone at level 2", {"-Wbidi=2"}, "/* " + lrm + " */\n",
       "2:0 EOF BOL\n",
       "t.c:1:4: warning: found problematic Unicode character \"U+200E "
       "(LEFT-TO-RIGHT MARK)\"\n"},
      {"escape opened context at level 1", {}, "\"\\u202e\"\n",
       "1:1 STRING \"\\u202e\" BOL\n2:0 EOF BOL\n", ""},
      {"escape opened context at level 5", {"-Wbidi=5"}, "\"\\u202e\"\n",
       "1:1 STRING \"\\u202e\" BOL\n2:0 EOF BOL\n",
       "t.c:1:8: warning: unpaired UTF-8 bidirectional control character "
       "detected\n"},
      {"braced and long escapes", {"-Wbidi=6"},
       "\"\\u{0202e}\\U0000202C\\N{LEFT-TO-RIGHT MARK}\"\n",
       "1:1 STRING \"\\u{0202e}\\U0000202C\\N{LEFT-TO-RIGHT MARK}\" BOL\n"
       "2:0 EOF BOL\n",
       "t.c:1:2: warning: found problematic Unicode character \"U+202E "
       "(RIGHT-TO-LEFT OVERRIDE)\"\n"
       "t.c:1:21: warning: found problematic Unicode character \"U+200E "
       "(LEFT-TO-RIGHT MARK)\"\n"},
      {"character constant", {}, "'" + rlo + "'\n",
       "1:1 CHAR '" + rlo + "' BOL\n2:0 EOF BOL\n",
       "t.c:1:2: warning: unpaired UTF-8 bidirectional control character "
       "detected\n"},
      {"line comment", {}, "// " + lre + lri + "\nx\n",
       "2:1 NAME x BOL\n3:0 EOF BOL\n",
       "t.c:1:3: warning: unpaired UTF-8 bidirectional control characters "
       "detected\n"},
      {"identifier", {}, "a" + rlo + "b\n",
       "1:1 NAME a" + rlo + "b BOL\n2:0 EOF BOL\n",
       "t.c:1:2: warning: unpaired UTF-8 bidirectional control character "
       "detected\n"},
      {"no checks at level 0", {"-Wbidi=0"}, "/* " + rlo + " */\n",
       "2:0 EOF BOL\n", ""},
  });
}

// Checks that a long run of open contexts is reported in full, in the order of opening, with
// nothing dropped or added.
TEST(CppLex, SeventeenEmbeddingsAreAllListed) {
  std::string source = "/* ";
  for (int i = 0; i < 17; i++)
    source += "\xe2\x80\xaa";
  // The comment ends with all seventeen embeddings still open, which triggers the unpaired warning
  // in its plural form.
  source += " */\n";
  testkit::RunResult r = run_harness({"-ranges"}, source);
  EXPECT_NE(r.err.find("unpaired UTF-8 bidirectional control characters "
                       "detected"),
            std::string::npos)
      << r.err;
  // Range 0 marks the end of the context, so the openings are numbered 1 to 17. The first control
  // starts at byte 4 and each takes three bytes, which puts the seventeenth at 4 + 16 * 3 = 52.
  EXPECT_NE(r.err.find("range 17: 1:52 \"U+202A (LEFT-TO-RIGHT EMBEDDING)\""),
            std::string::npos)
      << r.err;
  // One range more would mean that an opening was listed twice or that a stray entry was added.
  EXPECT_EQ(r.err.find("range 18"), std::string::npos) << r.err;
}

// With -peek=N the client prints the token N places ahead before it prints the current one. The
// peeked b shows the same position and WS flag as when it is read later, so looking ahead neither
// consumes nor alters it.
TEST(CppLex, PeekingLeavesTokensInPlace) {
  // Peeking beyond the last token keeps giving EOF: with two places ahead and a single name in the
  // source, both peeks show 2:0.
  check({
      {"peek one ahead", {"-peek=1"}, "a b\n",
       "peek 1:3 NAME b WS\n1:1 NAME a BOL\npeek 2:0 EOF BOL\n1:3 NAME b WS\n"
       "peek 2:0 EOF BOL\n2:0 EOF BOL\n",
       ""},
      {"peek two at the end", {"-peek=2"}, "a\n",
       "peek 2:0 EOF BOL\n1:1 NAME a BOL\npeek 2:0 EOF BOL\n2:0 EOF BOL\n",
       ""},
  });
}

TEST(CppLex, ModuleControlLines) {
  // Both options are needed: the last row drops -fmodules, and "module m;" is then lexed as plain
  // names.
  const std::vector<std::string> modules = {"-std=c++20", "-fmodules"};
  check({
      {"export module", modules, "export module m;\n",
       "1:1 NAME export NO_EXPAND BOL\n1:8 NAME module WS NO_EXPAND\n"
       "1:15 NAME m WS\n1:16 OP ;\n1:17 PRAGMA_EOL\n2:0 EOF BOL\n",
       ""},
      {"export and a number is no module line", modules, "export 1;\n",
       "1:1 NAME export BOL\n1:8 NUMBER 1 WS\n1:9 OP ;\n2:0 EOF BOL\n", ""},
      {"import of a header name", modules, "import <x.h>;\n",
       "1:1 NAME import NO_EXPAND BOL\n1:8 HEADER_NAME <x.h> WS\n"
       "1:13 OP ;\n1:14 PRAGMA_EOL\n2:0 EOF BOL\n",
       ""},
      {"global module fragment", modules, "module;\nx\n",
       "1:1 NAME module NO_EXPAND BOL\n1:7 OP ;\n1:8 PRAGMA_EOL\n"
       "2:1 NAME x BOL\n3:0 EOF BOL\n",
       ""},
      {"module line in an included file", modules,
       "# 1 \"h.h\" 1\nmodule q;\n",
       "# file h.h line 1 sysp 0 reason 0\n1:1 NAME module NO_EXPAND BOL\n"
       "1:8 NAME q WS\n1:9 OP ;\n1:10 PRAGMA_EOL\n2:0 EOF BOL\n",
       "In file included from t.c:1:\n"
       "h.h:1:1: error: module control-line cannot be in included file\n"},
      {"no module lines without the option", {"-std=c++20"}, "module m;\n",
       "1:1 NAME module BOL\n1:8 NAME m WS\n1:9 OP ;\n2:0 EOF BOL\n", ""},
  });
}

// A real C header of the target's C library lexes without a message.
TEST(CppLex, SysrootHeader) {
  // The header is lexed with pedantic, UTF-8 and all three bidirectional levels (7 is 1 + 2 + 4)
  // switched on, so that a false warning on ordinary library text would show. Its path and that of
  // the client come from macros.
  testkit::RunResult r = testkit::run_program(
      {CPP_LEX_HARNESS, "-pedantic", "-Winvalid-utf8", "-Wbidi=7", "-isystem",
       SYSROOT_INCLUDE, SYSROOT_STDIO});
  // The checks below mean little unless the client ended by itself, so the test stops here
  // otherwise.
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The full token list depends on the installed header, so only two landmarks are sought: a
  // well-known declaration, and the EOF line that shows the lexer got to the end.
  EXPECT_NE(r.out.find("NAME printf"), std::string::npos);
  EXPECT_NE(r.out.find("EOF BOL"), std::string::npos);
}

}  // namespace
