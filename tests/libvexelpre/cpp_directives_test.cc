// Directive lines as a front end meets them: the test client prints the
// tokens that remain, the directives' effects ("# LINE define NAME", file
// changes, the controlling macro) and the diagnostics.
#include "harness_cases.h"

#include <string>

namespace {

using cpptest::Case;
using cpptest::check;
using cpptest::run_harness;

TEST(CppDirectives, ConditionalGroups) {
  // Columns tell the kinds of error apart. A misplaced directive is reported at its name (column
  // 2, after the '#'), a missing operand just past the name (column 4 for `#if`, 7 for `#ifdef`),
  // and junk at the junk itself. Reports about where a group began give only the line. The silent
  // rows prove what is not looked at: `1/` would be an error if the #elif after a taken branch
  // were evaluated. An #elifdef that strict C11 does not know is quiet inside `#if 0` but an error
  // outside a group.
  check({
      {"null directive", {}, "#\nx\n", "2:1 NAME x BOL\n3:0 EOF BOL\n", ""},
      {"taken and skipped branches", {},
       "#if 0\na\n#elif 1\nb\n#else\nc\n#endif\n",
       "4:1 NAME b BOL\n8:0 EOF BOL\n", ""},
      {"if with no expression", {}, "#if\n#endif\n", "3:0 EOF BOL\n",
       "t.c:1:4: error: #if with no expression\n"},
      {"elif with no expression", {}, "#if 0\n#elif\n#endif\n",
       "4:0 EOF BOL\n", "t.c:2:6: error: #elif with no expression\n"},
      {"elif without if", {}, "#elif 1\n", "2:0 EOF BOL\n",
       "t.c:1:2: error: #elif without #if\n"},
      {"endif without if", {}, "#endif\n", "2:0 EOF BOL\n",
       "t.c:1:2: error: #endif without #if\n"},
      {"else after else", {}, "#if 1\n#else\n#else\n#endif\n",
       "5:0 EOF BOL\n",
       "t.c:3:2: error: #else after #else\n"
       "t.c:1: error: the conditional began here\n"},
      {"unterminated group", {}, "#if 1\nx\n",
       "2:1 NAME x BOL\n3:0 EOF BOL\n", "t.c:1: error: unterminated #if\n"},
      {"extra tokens after else", {}, "#if 0\n#else junk\n#endif\n",
       "4:0 EOF BOL\n",
       "t.c:2:7: warning: extra tokens at end of #else directive\n"},
      {"no end-if labels warning when asked", {"-Wno-endif-labels"},
       "#if 0\n#else junk\n#endif\n", "4:0 EOF BOL\n", ""},
      {"no end-if labels warning inside a skipped group", {},
       "#if 0\n#if 1\n#else junk\n#endif junk\n#endif\n", "6:0 EOF BOL\n",
       ""},
      {"skipped groups run only conditionals", {},
       "#if 0\n#foo\n#include <x>\n#if 1\n#else\n#endif\nx\n#endif\ny\n",
       "9:1 NAME y BOL\n10:0 EOF BOL\n", ""},
      {"elif after a taken branch is not evaluated", {},
       "#if 1\na\n#elif 1/\n#endif\n", "2:1 NAME a BOL\n5:0 EOF BOL\n", ""},
      {"ifdef and ifndef", {"-DX"},
       "#ifdef X\na\n#endif\n#ifndef X\nb\n#endif\n#ifdef Y\nc\n#endif\n",
       "# 1 define X\n2:1 NAME a BOL\n10:0 EOF BOL\n", ""},
      {"ifdef without a name", {}, "#ifdef\n#endif\n", "3:0 EOF BOL\n",
       "t.c:1:7: error: no macro name given in #ifdef directive\n"},
      {"ifdef of a number", {}, "#ifdef 3\n#endif\n", "3:0 EOF BOL\n",
       "t.c:1:8: error: macro names must be identifiers\n"},
      {"ifdef with extra tokens", {}, "#ifdef X Y\n#endif\n", "3:0 EOF BOL\n",
       "t.c:1:10: warning: extra tokens at end of #ifdef directive\n"},
      {"ifdef defined is fine", {}, "#ifdef defined\n#endif\n",
       "3:0 EOF BOL\n", ""},
      {"elifdef in C2X", {"-std=c2x", "-DX"},
       "#if 0\n#elifdef X\na\n#endif\n",
       "# 1 define X\n3:1 NAME a BOL\n5:0 EOF BOL\n", ""},
      {"elifdef unknown in strict C11", {"-std=c11"},
       "#if 0\n#elifdef X\n#endif\n", "4:0 EOF BOL\n", ""},
      {"elifdef unknown in strict C11 outside a group", {"-std=c11"},
       "#elifdef X\n", "2:0 EOF BOL\n",
       "t.c:1:2: error: invalid preprocessing directive #elifdef\n"},
      {"elifdef before C2X is pedantic", {"-pedantic", "-DX"},
       "#if 0\n#elifdef X\n#endif\n", "# 1 define X\n4:0 EOF BOL\n",
       "t.c:2:11: warning: #elifdef before C2X is a VEXEL extension\n"},
  });
}

// What a directive line does depends on its name, the language and the input mode. Where the line
// is not taken as a directive, its '#' and the words after it come out as ordinary tokens, so the
// expected output lists them one by one. Where it is taken, only its effect line or a diagnostic
// shows.
TEST(CppDirectives, Dispatch) {
  // In assembler mode even `# 12 "f.c"` stays text: there is no "# file" line, and the next line
  // is still 2. In preprocessed mode a `#define` in column 1 is acted on, while an indented one
  // and an #include are passed through. With a plain `# 5` the marker renumbers what follows, so
  // `x` is at 5:1 and EOF at 6:0. The traditional warning for `  #define X` is at column 4, the
  // directive's name, not at the '#' in column 3.
  check({
      {"unknown directive", {}, "#foo\n", "2:0 EOF BOL\n",
       "t.c:1:2: error: invalid preprocessing directive #foo\n"},
      {"unknown directive with a suggestion", {"-suggest"}, "#inclde <x>\n",
       "2:0 EOF BOL\n",
       "t.c:1:2: error: invalid preprocessing directive #inclde; did you mean "
       "#include?\n"},
      {"assembler passes unknown lines through", {"-std=asm"},
       "# 12 \"f.c\"\n#foo\n",
       "1:1 OP # BOL\n1:3 NUMBER 12 WS\n1:6 STRING \"f.c\" WS\n2:1 OP # BOL\n"
       "2:2 NAME foo\n3:0 EOF BOL\n",
       ""},
      {"preprocessed input", {"-preprocessed"},
       " #define X\n#include <x>\n#define Y\n",
       "1:2 OP # WS BOL\n1:3 NAME define\n1:10 NAME X WS\n2:1 OP # BOL\n"
       "2:2 NAME include\n2:10 OP < WS\n2:11 NAME x\n2:12 OP >\n"
       "# 3 define Y\n4:0 EOF BOL\n",
       ""},
      {"extensions under pedantic", {"-pedantic"}, "#ident \"v1\"\n",
       "# 1 ident \"v1\"\n2:0 EOF BOL\n",
       "t.c:1:2: warning: #ident is a VEXEL extension\n"},
      {"deprecated import", {}, "#import <x.h>\n",
       "# 1 import <x.h>\n3:0 EOF BOL\n",
       "t.c:1:2: warning: #import is a deprecated VEXEL extension\n"
       "t.c:1:14: error: no include path in which to search for x.h\n"},
      {"traditional warnings", {"-Wtraditional"},
       "#if 1\n#elif 0\n#endif\n  #define X\n",
       "# 4 define X\n5:0 EOF BOL\n",
       "t.c:2:2: warning: suggest not using #elif in traditional C\n"
       "t.c:4:4: warning: traditional C ignores #define with the # "
       "indented\n"},
      {"line marker style under pedantic", {"-pedantic"}, "# 5\nx\n",
       "# file t.c line 5 sysp 0 reason 3\n5:1 NAME x BOL\n6:0 EOF BOL\n",
       "t.c:1:3: warning: style of line directive is a VEXEL extension\n"},
  });
}

// A line break inside a macro's arguments spaces the next token apart, but
// it does not indent a directive that begins the following line.
TEST(CppDirectives, TraditionalIndentInsideMacroArguments) {
  const std::string define = "#define f(x) x\n";
  check({
      {"# in column 1 is not indented", {"-Wtraditional"},
       define + "f(1\n#if 1\n2\n#endif\n)\n",
       "# 1 define f\n2:1 PADDING\n2:3 NUMBER 1\n4:1 NUMBER 2 WS BOL\n"
       "0:0 PADDING\n0:0 PADDING\n7:0 EOF BOL\n",
       ""},
      {"blanks before the # indent it", {"-Wtraditional"},
       define + "f(1\n  #if 1\n2\n#endif\n)\n",
       "# 1 define f\n2:1 PADDING\n2:3 NUMBER 1\n4:1 NUMBER 2 WS BOL\n"
       "0:0 PADDING\n0:0 PADDING\n7:0 EOF BOL\n",
       "t.c:3:4: warning: traditional C ignores #if with the # indented\n"},
      {"a comment before the # indents it", {"-Wtraditional"},
       define + "f(1\n/**/#if 1\n2\n#endif\n)\n",
       "# 1 define f\n2:1 PADDING\n2:3 NUMBER 1\n4:1 NUMBER 2 WS BOL\n"
       "0:0 PADDING\n0:0 PADDING\n7:0 EOF BOL\n",
       "t.c:3:6: warning: traditional C ignores #if with the # indented\n"},
      {"a newer directive in column 1 is worth hiding", {"-Wtraditional"},
       define + "f(1\n#ident \"a\"\n)\nf(2\n #ident \"b\"\n)\n",
       "# 1 define f\n# 3 ident \"a\"\n2:1 PADDING\n2:3 NUMBER 1\n"
       "0:0 PADDING\n0:0 PADDING\n# 6 ident \"b\"\n5:1 PADDING\n"
       "5:3 NUMBER 2\n0:0 PADDING\n0:0 PADDING\n8:0 EOF BOL\n",
       "t.c:3:2: warning: suggest hiding #ident from traditional C with an "
       "indented #\n"},
  });
}

// The "# guard NAME" line comes after EOF, because only then is it known that nothing stood
// outside the group. A wrong guard would be harmful: a front end may use it to skip a repeated
// include, and would then lose whatever lay outside.
TEST(CppDirectives, ControllingMacro) {
  // A token or directive before the group, a token after it, or an #else inside it each suppresses
  // the guard. The form of the condition counts, not its value: `!defined(X)` names a guard, while
  // `!defined X && 1` has the same value and names none. The macro need not be defined inside the
  // group, as the `!defined(X)` row shows.
  check({
      {"include guard", {}, "#ifndef G\n#define G\nint x;\n#endif\n",
       "# 2 define G\n3:1 NAME int BOL\n3:5 NAME x WS\n3:6 OP ;\n"
       "5:0 EOF BOL\n# guard G\n",
       ""},
      {"token after the group", {}, "#ifndef G\n#endif\ny\n",
       "3:1 NAME y BOL\n4:0 EOF BOL\n", ""},
      {"token before the group", {}, "x\n#ifndef G\n#endif\n",
       "1:1 NAME x BOL\n4:0 EOF BOL\n", ""},
      {"directive before the group", {}, "#define A\n#ifndef G\n#endif\n",
       "# 1 define A\n4:0 EOF BOL\n", ""},
      {"if not defined", {}, "#if !defined(X)\n#endif\n",
       "3:0 EOF BOL\n# guard X\n", ""},
      {"if not defined and more", {}, "#if !defined X && 1\n#endif\n",
       "3:0 EOF BOL\n", ""},
      {"else clears the guard", {}, "#ifndef G\n#else\n#endif\n",
       "4:0 EOF BOL\n", ""},
  });
}

// These rows test the value of a condition through the group it controls: a true expression lets
// the token `yes` through, a false one leaves only EOF. A warning or error may come with either
// result, so output and diagnostics are checked separately.
TEST(CppDirectives, Expressions) {
  // Rows about overflow and shifts need a fixed width. With 64 bits, 0x7fffffffffffffff is the
  // largest signed value and a shift by 64 is just out of range. The row `0xffffffff == -1u` runs
  // without this option and is true only with 32-bit arithmetic.
  const std::vector<std::string> p64 = {"-precision=64"};
  // The argument is the number of input lines, and EOF is expected one line later: yes(3) gives
  // `yes` at 2:1 and EOF at 4:0.
  auto yes = [](int lines) {
    return "2:1 NAME yes BOL\n" + std::to_string(lines + 1) + ":0 EOF BOL\n";
  };
  // The same three-line input when the condition is false: `yes` is dropped, but EOF stays at 4:0.
  const std::string no = "4:0 EOF BOL\n";
  // "#if " takes four columns, so an expression starts at column 5. The columns in the diagnostics
  // below are counted from there.
  auto in_if = [](const std::string &e) { return "#if " + e + "\nyes\n#endif\n"; };
  // Some values by hand: 8 >> 1 | 1 is 4 | 1 = 5; a negative count shifts the other way, so 4 >>
  // -1 is 4 << 1 = 8; 'ab' is 97 * 256 + 98 = 24930; 'abcde' keeps its last four bytes,
  // 0x62636465. Against an unsigned operand -1 becomes the largest value, which makes `-1 > 0u`
  // true. The signed overflow row expects `yes` because the wrapped sum is not zero. Operands that
  // are not selected, such as the 1/0 in `0 ? 1/0 : 2`, must raise no error, though they are still
  // parsed.
  check({
      {"precedence", {}, in_if("1 + 2 * 3 == 7 && (8 >> 1 | 1) == 5"), yes(3),
       ""},
      {"conditional operator", {}, in_if("0 ? 1/0 : 2"), yes(3), ""},
      {"short circuits skip division", {},
       in_if("(1 || (1/0)) && !(0 && (1/0))"), yes(3), ""},
      {"division by zero", {}, in_if("1/0"), yes(3),
       "t.c:1:6: error: division by zero in #if\n"},
      {"comma", {}, in_if("2, 3"), yes(3), ""},
      {"comma when pedantic", {"-pedantic"}, in_if("(2, 0)"), no,
       "t.c:1:10: warning: comma operator in operand of #if\n"},
      {"negative against unsigned", {}, in_if("-1 > 0u"), yes(3), ""},
      {"sign change", {"-Wsign-change"}, in_if("-1 > 0u"), yes(3),
       "t.c:1:5: warning: the left operand of \">\" changes sign when "
       "promoted\n"},
      {"signed overflow", p64, in_if("0x7fffffffffffffff + 1"), yes(3),
       "t.c:1:27: warning: integer overflow in preprocessor expression\n"},
      {"unsigned wraps quietly", p64, in_if("0x7fffffffffffffffu + 1 > 0"),
       yes(3), ""},
      {"shift out of range", p64, in_if("1 << 64"), no,
       "t.c:1:12: warning: integer overflow in preprocessor expression\n"},
      {"negative shift count", p64, in_if("(1 << -1) == 0 && (4 >> -1) == 8"),
       yes(3), ""},
      {"right shift of a negative value", p64, in_if("(-8 >> 1) == -4"),
       yes(3), ""},
      {"most negative divided by minus one", p64,
       in_if("(-0x7fffffffffffffff - 1) / -1"), yes(3),
       "t.c:1:35: warning: integer overflow in preprocessor expression\n"},
      {"remainder takes the left sign", p64, in_if("-7 % 2 == -1"), yes(3),
       ""},
      {"precision 32", {}, in_if("0xffffffff == -1u"), yes(3), ""},
      {"floating constant", {}, in_if("1.0"), no,
       "t.c:1:5: error: floating constant in preprocessor expression\n"},
      {"imaginary number", {}, in_if("10i"), no,
       "t.c:1:5: error: imaginary number in preprocessor expression\n"},
      {"true in C++", {"-std=c++17"}, in_if("true"), yes(3), ""},
      {"true in C90", {"-std=c89", "-Wundef"}, in_if("true"), no,
       "t.c:1:5: warning: \"true\" is not defined, evaluates to 0\n"},
      {"character constants", {}, in_if("'a' == 97 && '\\n' == 10 && '\\377' < 0"),
       yes(3), ""},
      {"multi-character constant", {}, in_if("'ab' == 24930"), yes(3),
       "t.c:1:5: warning: multi-character character constant\n"},
      {"empty character constant", {}, in_if("''"), no,
       "t.c:1:5: error: empty character constant\n"},
      {"character constant too long", {}, in_if("'abcde' == 0x62636465"),
       yes(3), "t.c:1:5: warning: character constant too long for its type\n"},
      {"defined forms", {"-DX"}, in_if("defined X && defined(X) && !defined Y"),
       "# 1 define X\n" + yes(3), ""},
      {"defined without identifier", {}, in_if("defined"), no,
       "t.c:1:12: error: operator \"defined\" requires an identifier\n"},
      {"defined without close paren", {}, in_if("defined(X"), no,
       "t.c:1:14: error: missing ')' after \"defined\"\n"},
      {"defined of an alternative token", {"-std=c++11"}, in_if("defined and"),
       no,
       "t.c:1:13: error: operator \"defined\" requires an identifier\n"
       "t.c:1:13: error: (\"and\" is an alternative token for \"&&\" in "
       "C++)\n"},
  });
}

// The groups here are empty, so the output is the same whether a condition counts as true or
// false. What is tested is the text and column of the diagnostic, and that a malformed expression
// does not keep the run from reaching EOF.
TEST(CppDirectives, ExpressionErrors) {
  auto in_if = [](const std::string &e) { return "#if " + e + "\n#endif\n"; };
  const std::string none = "3:0 EOF BOL\n";
  // The column shows which token is blamed. An unclosed paren is reported where it opens (column 5
  // for `(1`), a stray one at itself (6 for `1)`), and something missing at the end just past the
  // last token (8 for `1 +`). Messages quote a token as it is spelled, so a string shows doubled
  // quotes, and the two blanks before "':' without" belong to the expected text.
  // 18446744073709551616 is 2^64 and does not fit at all; one less fits only as unsigned and warns
  // when decimal, while the hexadecimal form of that value is quiet.
  check({
      {"no right operand", {}, in_if("1 +"), none,
       "t.c:1:8: error: operator '+' has no right operand\n"},
      {"no left operand", {}, in_if("* 2"), none,
       "t.c:1:5: error: operator '*' has no left operand\n"},
      {"missing binary operator", {}, in_if("1 2"), none,
       "t.c:1:7: error: missing binary operator before token \"2\"\n"},
      {"missing binary operator before a paren", {}, in_if("1 (2)"), none,
       "t.c:1:7: error: missing binary operator before token \"(\"\n"},
      {"invalid token", {}, in_if("1 = 2"), none,
       "t.c:1:7: error: token \"=\" is not valid in preprocessor "
       "expressions\n"},
      {"string", {}, in_if("\"s\""), none,
       "t.c:1:5: error: token \"\"s\"\" is not valid in preprocessor "
       "expressions\n"},
      {"missing close paren", {}, in_if("(1"), none,
       "t.c:1:5: error: missing ')' in expression\n"},
      {"missing open paren", {}, in_if("1)"), none,
       "t.c:1:6: error: missing '(' in expression\n"},
      {"empty parens", {}, in_if("()"), none,
       "t.c:1:6: error: missing expression between '(' and ')'\n"},
      {"question without colon", {}, in_if("1 ? 2"), none,
       "t.c:1:10: error: '?' without following ':'\n"},
      {"colon without question", {}, in_if("1 : 2"), none,
       "t.c:1:7: error:  ':' without preceding '?'\n"},
      {"integer too large", {"-precision=64"}, in_if("18446744073709551616"),
       none, "t.c:1:5: warning: integer constant is too large for its type\n"},
      {"so large that it is unsigned", {"-precision=64"},
       in_if("18446744073709551615"), none,
       "t.c:1:5: warning: integer constant is so large that it is "
       "unsigned\n"},
      {"hexadecimal becomes unsigned silently", {"-precision=64"},
       in_if("0xffffffffffffffff == -1"), none, ""},
  });
}

// Each row puts a number's spelling in a condition, which exercises the classifier without a
// compiler behind it. The message tells how far classification got: "floating constant in
// preprocessor expression" means the number was well formed but is not allowed here, whereas
// "invalid suffix" means it was rejected as a number.
TEST(CppDirectives, NumberClassification) {
  auto in_if = [](const std::string &e) { return "#if " + e + "\n#endif\n"; };
  const std::string none = "3:0 EOF BOL\n";
  // The whole spelling decides the kind. `08` has a bad octal digit, but `08.5` is decimal because
  // of the point. `1.0f16` is a valid float, while `1f16` has neither point nor exponent and so is
  // an integer with a bad suffix. Case matters as well: `LL` and `ll` pass, `lL` and `dD` do not.
  // In the float suffix row the errors at columns 5, 13 and 22 show that the first bad operand
  // does not end the checking of the others. `10i` is a user-defined literal in C++14, though in
  // the default language it is an imaginary number.
  check({
      {"invalid octal digit", {}, in_if("08"), none,
       "t.c:1:5: error: invalid digit \"8\" in octal constant\n"},
      {"decimal float from an octal start", {}, in_if("08.5"), none,
       "t.c:1:5: error: floating constant in preprocessor expression\n"},
      {"binary with a bad digit", {}, in_if("0b2"), none,
       "t.c:1:5: error: invalid suffix \"b2\" on integer constant\n"},
      {"hex prefix alone", {}, in_if("0x"), none,
       "t.c:1:5: error: invalid suffix \"x\" on integer constant\n"},
      {"hex float without digits", {}, in_if("0x.p1"), none,
       "t.c:1:5: error: no digits in hexadecimal floating constant\n"},
      {"hex float needs an exponent", {}, in_if("0x1.8"), none,
       "t.c:1:5: error: hexadecimal floating constants require an "
       "exponent\n"},
      {"exponent without digits", {}, in_if("1e+"), none,
       "t.c:1:5: error: exponent has no digits\n"},
      {"two decimal points", {}, in_if("1.2.3"), none,
       "t.c:1:5: error: too many decimal points in number\n"},
      {"separators", {"-std=c2x"}, in_if("1'000 == 1000 && 0x1'0 == 16"),
       none, ""},
      {"separator after base", {"-std=c2x"}, in_if("0x'1"), none,
       "t.c:1:5: error: digit separator after base indicator\n"},
      {"separator before exponent", {"-std=c2x"}, in_if("1'e5"), none,
       "t.c:1:5: error: digit separator adjacent to exponent\n"},
      {"size_t suffix in C", {}, in_if("1uz"), none,
       "t.c:1:5: error: invalid suffix \"uz\" on integer constant\n"},
      {"mixed long long", {}, in_if("1lL"), none,
       "t.c:1:5: error: invalid suffix \"lL\" on integer constant\n"},
      {"long long", {}, in_if("1LL + 1ll + 1ull"), none, ""},
      {"binary constants before C2X", {"-pedantic"}, in_if("0b101 == 5"),
       none,
       "t.c:1:5: warning: binary constants are a C2X feature or VEXEL "
       "extension\n"},
      {"imaginary when pedantic", {"-pedantic"}, in_if("2i"), none,
       "t.c:1:5: warning: imaginary constants are a VEXEL extension\n"
       "t.c:1:5: error: imaginary number in preprocessor expression\n"},
      {"user-defined suffix in C++14", {"-std=c++14"}, in_if("10i"), none,
       "t.c:1:5: error: user-defined literal in preprocessor expression\n"},
      {"float suffixes", {}, in_if("1.0dd + 1.0f16 + 1.0f32x"), none,
       "t.c:1:5: error: floating constant in preprocessor expression\n"
       "t.c:1:13: error: floating constant in preprocessor expression\n"
       "t.c:1:22: error: floating constant in preprocessor expression\n"},
      {"integer spelling with a float suffix", {}, in_if("1f16"), none,
       "t.c:1:5: error: invalid suffix \"f16\" on integer constant\n"},
      {"bad float suffixes", {}, in_if("1.0dD"), none,
       "t.c:1:5: error: invalid suffix \"dD\" on floating constant\n"},
      {"decimal float with hex", {}, in_if("0x1.0p0df"), none,
       "t.c:1:5: error: invalid suffix \"df\" with hexadecimal floating "
       "constant\n"},
      {"float widths", {}, in_if("1.0f96 + 1.0f24"), none,
       "t.c:1:5: error: invalid suffix \"f96\" on floating constant\n"
       "t.c:1:14: error: invalid suffix \"f24\" on floating constant\n"},
  });
}

// An accepted directive prints a "# file" line and sets the number of the next input line, so
// later positions show the new count. A rejected one prints no such line and leaves the count
// alone, which is why those rows still end at 2:0.
TEST(CppDirectives, LineDirectives) {
  // Zero is quiet unless pedantic, but 4294967296 is 2^32, wraps to 0 and warns in any case. In
  // the markers, flag 1 enters a file (reason 0), flag 2 returns to the includer (reason 1) and
  // flag 3 marks a system header (sysp 1); a plain change has reason 3. Flag 2 with no file to
  // return to makes the whole marker ignored, whereas a bad second flag is reported and the first
  // still takes effect. `1''0` gets two errors at the same column, one for the separators and one
  // because the operand is then not a number.
  check({
      {"line with a file name", {}, "#line 10 \"a.c\"\nx\n",
       "# file a.c line 10 sysp 0 reason 3\n10:1 NAME x BOL\n11:0 EOF BOL\n",
       ""},
      {"line zero is quiet", {}, "#line 0\nx\n",
       "# file t.c line 0 sysp 0 reason 3\n0:1 NAME x BOL\n1:0 EOF BOL\n", ""},
      {"line zero when pedantic", {"-pedantic"}, "#line 0\n",
       "# file t.c line 0 sysp 0 reason 3\n1:0 EOF BOL\n",
       "t.c:1:7: warning: line number out of range\n"},
      {"line number wraps", {}, "#line 4294967296\n",
       "# file t.c line 0 sysp 0 reason 3\n1:0 EOF BOL\n",
       "t.c:1:7: warning: line number out of range\n"},
      {"line without number", {}, "#line\n", "2:0 EOF BOL\n",
       "t.c:1:6: error: unexpected end of file after #line\n"},
      {"line with a name", {}, "#line x\n", "2:0 EOF BOL\n",
       "t.c:1:7: error: \"x\" after #line is not a positive integer\n"},
      {"line with a bad file name", {}, "#line 5 foo\n", "2:0 EOF BOL\n",
       "t.c:1:9: error: \"foo\" is not a valid filename\n"},
      {"line with separators", {"-std=c2x"}, "#line 1'000\nx\n",
       "# file t.c line 1000 sysp 0 reason 3\n1000:1 NAME x BOL\n"
       "1001:0 EOF BOL\n",
       ""},
      {"line with adjacent separators", {"-std=c2x"}, "#line 1''0\n",
       "2:0 EOF BOL\n",
       "t.c:1:7: error: adjacent digit separators\n"
       "t.c:1:7: error: \"1''0\" after #line is not a positive integer\n"},
      {"line marker into a system header", {}, "# 7 \"y.c\" 3\nb\n",
       "# file y.c line 7 sysp 1 reason 3\n7:1 NAME b BOL\n8:0 EOF BOL\n", ""},
      {"line marker leaving without an includer", {}, "# 5 \"x.c\" 2\n",
       "2:0 EOF BOL\n",
       "t.c:1:12: warning: file \"x.c\" linemarker ignored due to incorrect "
       "nesting\n"},
      {"line marker entering and leaving", {},
       "# 1 \"h.h\" 1\na\n# 3 \"t.c\" 2\nb\n",
       "# file h.h line 1 sysp 0 reason 0\n1:1 NAME a BOL\n"
       "# file t.c line 3 sysp 0 reason 1\n3:1 NAME b BOL\n4:0 EOF BOL\n",
       ""},
      {"invalid flag", {}, "# 1 \"a.c\" 1 1\n",
       "# file a.c line 1 sysp 0 reason 0\n2:0 EOF BOL\n",
       "t.c:1:13: error: invalid flag \"1\" in line directive\n"},
  });
}

// A definition or include that is refused for its name prints no effect line; one whose name is
// well formed prints it even when the file cannot be found. So "# 1 include <x.h>" appears beside
// the lookup error, but not for an empty name or for `#include x`.
TEST(CppDirectives, DefineIncludeAndMessages) {
  check({
      {"define and undef", {}, "#define A 1\n#undef A\n#ifdef A\nx\n#endif\n",
       "# 1 define A\n# 2 undef A\n6:0 EOF BOL\n", ""},
      {"defined is no macro name", {}, "#define defined\n#undef defined\n",
       "3:0 EOF BOL\n",
       "t.c:1:9: error: \"defined\" cannot be used as a macro name\n"
       "t.c:2:8: error: \"defined\" cannot be used as a macro name\n"},
      {"operator names are no macro names", {"-std=c++11"}, "#define and\n",
       "2:0 EOF BOL\n",
       "t.c:1:9: error: \"and\" cannot be used as a macro name as it is an "
       "operator in C++\n"},
      {"undef with extra tokens", {}, "#undef A B\n", "# 1 undef A\n2:0 EOF BOL\n",
       "t.c:1:10: warning: extra tokens at end of #undef directive\n"},
      {"command-line definitions", {"-DX", "-DY=2", "-UX"},
       "#ifdef X\nx\n#endif\n#ifdef Y\ny\n#endif\n",
       "# 1 define X\n# 1 define Y\n# 1 undef X\n5:1 NAME y BOL\n7:0 EOF BOL\n",
       ""},
      // Without include chains an angled name has nowhere to be looked
      // for; a quoted one is looked for next to t.c, and a missing file
      // ends the run.
      {"angled include", {}, "#include <a b.h>\n",
       "# 1 include <a b.h>\n3:0 EOF BOL\n",
       "t.c:1:17: error: no include path in which to search for a b.h\n"},
      {"quoted include", {}, "#include \"x.h\"\n", "# 1 include \"x.h\"\n",
       "t.c:1:10: fatal error: x.h: No such file or directory\n"
       "compilation terminated.\n"},
      {"empty file name", {}, "#include \"\"\n", "3:0 EOF BOL\n",
       "t.c:1:10: error: empty filename in #include\n"},
      {"include without a name", {}, "#include x\n", "3:0 EOF BOL\n",
       "t.c:1:10: error: #include expects \"FILENAME\" or <FILENAME>\n"},
      {"include with extra tokens", {}, "#include <x.h> y\n",
       "# 1 include <x.h>\n3:0 EOF BOL\n",
       "t.c:1:16: warning: extra tokens at end of #include directive\n"
       "t.c:1:17: error: no include path in which to search for x.h\n"},
      {"unterminated angled name", {}, "#include <x.h\n",
       "# 1 include <x.h>\n3:0 EOF BOL\n",
       "t.c:1:14: error: missing terminating > character\n"
       "t.c:1:14: error: no include path in which to search for x.h\n"},
      {"include_next in the main file", {}, "#include_next <x.h>\n",
       "# 1 include_next <x.h>\n3:0 EOF BOL\n",
       "t.c:1:2: warning: #include_next in primary source file\n"
       "t.c:1:20: error: no include path in which to search for x.h\n"},
      {"error and warning", {}, "#error a   b\n#warning c\n", "3:0 EOF BOL\n",
       "t.c:1:2: error: #error a b\nt.c:2:2: warning: #warning c\n"},
      {"warning when pedantic before C2X", {"-pedantic"}, "#warning c\n",
       "2:0 EOF BOL\n",
       "t.c:1:2: warning: #warning before C2X is a VEXEL extension\n"
       "t.c:1:2: warning: #warning c\n"},
      {"ident", {}, "#ident \"v\"\n#ident x\n", "# 1 ident \"v\"\n3:0 EOF BOL\n",
       "t.c:2:8: error: invalid #ident directive\n"},
  });
}

TEST(CppDirectives, Pragmas) {
  // Using a poisoned name is an error, yet the token itself still comes out. Poisoning a macro
  // also ends its definition, so the #ifdef after it skips `y`. A push saves the absence of a
  // macro as well as its definition: popping M then undefines the newer one, shown as "# 3 undef
  // M". In the nested row the first pop brings back "undefined" and skips `a`; the second brings
  // back the command-line definition and keeps `b`. That return of the definition prints no define
  // line.
  check({
      {"once in the main file", {}, "#pragma once\n", "2:0 EOF BOL\n",
       "t.c:1:9: warning: #pragma once in main file\n"},
      {"poison", {}, "#pragma VEXEL poison bad\nbad\n",
       "2:1 NAME bad BOL\n3:0 EOF BOL\n",
       "t.c:2:1: error: attempt to use poisoned \"bad\"\n"},
      {"poisoning a macro", {}, "#define X\n#pragma VEXEL poison X\n#ifdef X\ny\n#endif\n",
       "# 1 define X\n6:0 EOF BOL\n",
       "t.c:2:22: warning: poisoning existing macro \"X\"\n"
       "t.c:3:8: error: attempt to use poisoned \"X\"\n"},
      {"poison of a number", {}, "#pragma VEXEL poison 1\n", "2:0 EOF BOL\n",
       "t.c:1:22: error: invalid #pragma VEXEL poison directive\n"},
      {"warning and error pragmas", {},
       "#pragma VEXEL warning \"hi\"\n#pragma VEXEL error \"no\"\n",
       "3:0 EOF BOL\n", "t.c:1:23: warning: hi\nt.c:2:21: error: no\n"},
      {"error pragma without a string", {}, "#pragma VEXEL error 42\n",
       "2:0 EOF BOL\n",
       "t.c:1:21: error: invalid \"#pragma VEXEL error\" directive\n"},
      {"system header in the main file", {}, "#pragma VEXEL system_header\n",
       "2:0 EOF BOL\n",
       "t.c:1:15: warning: #pragma system_header ignored outside include "
       "file\n"},
      {"unknown pragma", {}, "#pragma foo bar\nx\n",
       "# 1 unknown pragma\n2:1 NAME x BOL\n3:0 EOF BOL\n", ""},
      {"deferred pragma", {"-deferred=omp"}, "#pragma omp parallel\nx\n",
       "1:9 PRAGMA 1 WS\n1:13 NAME parallel WS\n1:21 PRAGMA_EOL\n"
       "2:1 NAME x BOL\n3:0 EOF BOL\n",
       ""},
      {"push and pop an undefined macro", {},
       "#pragma push_macro(\"M\")\n#define M 2\n#pragma pop_macro(\"M\")\n"
       "#ifdef M\nyes\n#endif\n",
       "# 2 define M\n# 3 undef M\n7:0 EOF BOL\n", ""},
      {"pushes pop newest first", {"-DM"},
       "#pragma push_macro(\"M\")\n#undef M\n#pragma push_macro(\"M\")\n"
       "#pragma pop_macro(\"M\")\n#ifdef M\na\n#endif\n"
       "#pragma pop_macro(\"M\")\n#ifdef M\nb\n#endif\n",
       "# 1 define M\n# 2 undef M\n10:1 NAME b BOL\n12:0 EOF BOL\n", ""},
      {"push without a string", {}, "#pragma push_macro(M)\n", "2:0 EOF BOL\n",
       "t.c:1:9: error: invalid #pragma push_macro directive\n"
       "t.c:1:21: warning: extra tokens at end of #pragma directive\n"},
  });
}

// The _Pragma operator, run by the test client where the built-in macro
// code will run it.
TEST(CppDirectives, PragmaOperator) {
  // The standard macros must be registered, since _Pragma is one of the names that come with them;
  // their five define lines therefore open each output. The poison has to act before the next
  // token is read, because `q` at column 29 is on the same line. Tokens made from a string take
  // the position of the operator, 1:1, and are marked against expansion. Destringizing drops the L
  // prefix and turns \" into a plain quote. With a wrong operand, `_Pragma` remains a name and
  // only the `)` follows.
  check({
      {"handled pragma leaves padding", {"-standard-macros"},
       "a _Pragma(\"VEXEL poison q\") q\n",
       "# 1 define __STDC__\n# 1 define __STDC_VERSION__\n"
       "# 1 define __STDC_UTF_16__\n# 1 define __STDC_UTF_32__\n"
       "# 1 define __STDC_HOSTED__\n1:1 NAME a BOL\n1:3 PADDING\n"
       "0:0 PADDING\n0:0 PADDING\n1:29 NAME q WS\n2:0 EOF BOL\n",
       "t.c:1:29: error: attempt to use poisoned \"q\"\n"},
      {"deferred pragma from a string", {"-standard-macros", "-deferred=omp"},
       "_Pragma(\"omp for\") e\n",
       "# 1 define __STDC__\n# 1 define __STDC_VERSION__\n"
       "# 1 define __STDC_UTF_16__\n# 1 define __STDC_UTF_32__\n"
       "# 1 define __STDC_HOSTED__\n1:1 PADDING\n1:1 PRAGMA 1 PRAGMA_OP\n"
       "1:1 NAME for WS NO_EXPAND\n1:1 PRAGMA_EOL NO_EXPAND\n0:0 PADDING\n"
       "1:20 NAME e WS\n"
       "2:0 EOF BOL\n",
       ""},
      {"wide string loses its prefix", {"-standard-macros"},
       "_Pragma(L\"VEXEL warning \\\"w\\\"\")\n",
       "# 1 define __STDC__\n# 1 define __STDC_VERSION__\n"
       "# 1 define __STDC_UTF_16__\n# 1 define __STDC_UTF_32__\n"
       "# 1 define __STDC_HOSTED__\n1:1 PADDING\n0:0 PADDING\n0:0 PADDING\n"
       "2:0 EOF BOL\n",
       "t.c:1:15: warning: w\n"},
      {"operand must be a string", {"-standard-macros"}, "_Pragma(x)\n",
       "# 1 define __STDC__\n# 1 define __STDC_VERSION__\n"
       "# 1 define __STDC_UTF_16__\n# 1 define __STDC_UTF_32__\n"
       "# 1 define __STDC_HOSTED__\n1:1 NAME _Pragma BOL\n1:10 OP )\n"
       "2:0 EOF BOL\n",
       "t.c:1:9: error: _Pragma takes a parenthesized string literal\n"},
  });
}

TEST(CppDirectives, Assertions) {
  // Assertions are deprecated, and their warning would appear in each row. It is silenced here,
  // and the last two rows leave the option out to test the warning itself.
  const std::vector<std::string> quiet = {"-fno-deprecated"};
  // Assertions print no effect line, so they are observed through `#if #name(answer)`. A name
  // holds several answers: after `m(a)` and `m(b)`, removing `m(a)` leaves `m(b)`, and removing
  // `m(c)`, which was not asserted, is quiet. Without an answer #unassert removes them all, and
  // `#m` is then false. Answers are compared as tokens, so `a b` and `a  b` are the same and give
  // the re-asserted warning.
  check({
      {"assert and test", quiet,
       "#assert machine(arm)\n#if #machine(arm) && #machine && !#cpu && "
       "!#machine(x86)\nyes\n#endif\n",
       "3:1 NAME yes BOL\n5:0 EOF BOL\n", ""},
      {"re-asserted", quiet, "#assert p(a b)\n#assert p(a  b)\n",
       "3:0 EOF BOL\n", "t.c:2:15: warning: \"p\" re-asserted\n"},
      {"unassert all", quiet,
       "#assert m(a)\n#assert m(b)\n#unassert m\n#if #m\nno\n#endif\n",
       "7:0 EOF BOL\n", ""},
      {"unassert one", quiet,
       "#assert m(a)\n#assert m(b)\n#unassert m(a)\n#unassert m(c)\n"
       "#if #m(b) && !#m(a)\nyes\n#endif\n",
       "6:1 NAME yes BOL\n8:0 EOF BOL\n", ""},
      {"assert without answer", quiet, "#assert machine\n", "2:0 EOF BOL\n",
       "t.c:1:9: error: missing '(' after predicate\n"},
      {"unassert with junk", quiet, "#unassert machine junk\n",
       "2:0 EOF BOL\n", "t.c:1:11: error: missing '(' after predicate\n"},
      {"empty answer", quiet, "#assert m()\n", "2:0 EOF BOL\n",
       "t.c:1:11: error: predicate's answer is empty\n"},
      {"unclosed answer", quiet, "#assert m(a\n", "2:0 EOF BOL\n",
       "t.c:1:12: error: missing ')' to complete answer\n"},
      {"no predicate", quiet, "#assert\n", "2:0 EOF BOL\n",
       "t.c:1:8: error: assertion without predicate\n"},
      {"predicate must be a name", quiet, "#assert 1(a)\n", "2:0 EOF BOL\n",
       "t.c:1:9: error: predicate must be an identifier\n"},
      {"command-line assertion", {"-Acpu=arm", "-A-cpu=x86"},
       "#if #cpu(arm)\nyes\n#endif\n", "2:1 NAME yes BOL\n4:0 EOF BOL\n",
       "t.c:1:5: warning: assertions are a deprecated extension\n"},
      {"deprecated directive", {}, "#assert m(a)\n", "2:0 EOF BOL\n",
       "t.c:1:2: warning: #assert is a deprecated VEXEL extension\n"},
  });
}

TEST(CppDirectives, StandardMacros) {
  const std::string probe =
      "#ifdef __LINE__\nline\n#endif\n#ifdef __has_attribute\nattr\n"
      "#endif\n#ifdef _Pragma\npragma\n#endif\n";
  // The define lines vary with the language: C++98 and assembler have no __STDC_VERSION__ and no
  // UTF macros, but __cplusplus or __ASSEMBLER__ instead. The order of the lines is part of the
  // expectation. An empty input ends at 2:0, as if it had one empty line.
  check({
      {"C17", {"-standard-macros"}, probe,
       "# 1 define __STDC__\n# 1 define __STDC_VERSION__\n"
       "# 1 define __STDC_UTF_16__\n# 1 define __STDC_UTF_32__\n"
       "# 1 define __STDC_HOSTED__\n2:1 NAME line BOL\n8:1 NAME pragma BOL\n"
       "10:0 EOF BOL\n",
       ""},
      {"C++98", {"-std=c++98", "-standard-macros"}, "",
       "# 1 define __STDC__\n# 1 define __cplusplus\n"
       "# 1 define __STDC_HOSTED__\n2:0 EOF BOL\n",
       ""},
      {"assembler", {"-std=asm", "-standard-macros"}, "",
       "# 1 define __STDC__\n# 1 define __ASSEMBLER__\n"
       "# 1 define __STDC_HOSTED__\n2:0 EOF BOL\n",
       ""},
  });
}

// Ten thousand nested groups and a long expression are handled without
// recursion: the groups live on the buffer's stack and the operators on a
// growing operator stack.
TEST(CppDirectives, DeepNestingAndLongExpressions) {
  // A single token at the innermost level shows that the 10000 conditions were taken, and the
  // empty diagnostics show that each #endif found its #if.
  std::string nested;
  for (int i = 0; i < 10000; i++)
    nested += "#if 1\n";
  nested += "x\n";
  for (int i = 0; i < 10000; i++)
    nested += "#endif\n";
  // With -count the client prints the number of tokens instead of listing them; EOF is not
  // included, so `x` alone gives 1.
  testkit::RunResult r = run_harness({"-count"}, nested);
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(r.err, "");

  // The loop writes 100000 ones and the tail adds one more, so the sum is 100001. Since '+' binds
  // tighter than '==', the whole sum is compared, and a single lost term would drop `yes` and make
  // the count 0.
  std::string sum = "#if ";
  for (int i = 0; i < 100000; i++)
    sum += "1+";
  sum += "1 == 100001\nyes\n#endif\n";
  r = run_harness({"-count"}, sum);
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(r.err, "");

  // Here the parens stay open until the middle of the line, so 50000 entries are pending at the
  // same time. In the sum, each '+' can be reduced as soon as the next one arrives.
  std::string parens = "#if ";
  parens += std::string(50000, '(') + "1" + std::string(50000, ')');
  parens += "\nyes\n#endif\n";
  r = run_harness({"-count"}, parens);
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(r.err, "");

  // X is not defined, so the first group is skipped and the others are nested inside skipped text.
  // They must still be tracked, because each one that is left open gets its own report.
  std::string unterminated;
  for (int i = 0; i < 10000; i++)
    unterminated += "#ifdef X\n";
  r = run_harness({"-count"}, unterminated);
  EXPECT_EQ(r.out, "0\n");
  // One diagnostic takes one line, so counting newlines counts the unterminated groups without
  // comparing the long text.
  size_t lines = 0;
  for (char c : r.err)
    lines += c == '\n';
  EXPECT_EQ(lines, 10000u);
}

}  // namespace

namespace {

// An #include at include depth 200 (the main file counting 1) is refused
// with the default maximum; one level less still reaches the client.
TEST(CppDirectives, IncludeDepthLimit) {
  auto nested = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; i++)
      s += "# 1 \"h" + std::to_string(i) + ".h\" 1\n";
    return s + "#include </dev/null>\n";
  };
  // The files h0.h to h198.h are 199 levels, and with t.c the depth is 200.
  testkit::RunResult r = run_harness({}, nested(199));
  // The report follows the chain of the files that led there.
  std::string chain = "In file included from h197.h:1,\n";
  // The list starts at h197.h, which includes the file with the error, and goes outward to h0.h
  // and then t.c. Its first and last lines differ in wording or punctuation and are added apart
  // from the loop.
  for (int i = 196; i >= 0; --i)
    chain += "                 from h" + std::to_string(i) + ".h:1,\n";
  chain += "                 from t.c:1:\n";
  EXPECT_EQ(r.err,
            chain +
                "h198.h:1:21: error: #include nested depth 200 exceeds "
                "maximum of 200 (use -fmax-include-depth=DEPTH to increase "
                "the maximum)\n");
  // The refusal comes before the client is told of the include, so no effect line may appear.
  EXPECT_EQ(r.out.find("include </dev/null>"), std::string::npos);
  // With 198 markers the depth is 199 and the include goes ahead. /dev/null can be opened and is
  // empty, so the run adds no diagnostics.
  r = run_harness({}, nested(198));
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("# 1 include </dev/null>"), std::string::npos);
}

}  // namespace
