// Macro definitions, expansion and built-in macros, run through the
// preprocessor's test client: "-E" prints the expanded text, spaced as a
// textual output must be; the diagnostics are compared byte for byte.
#include "harness_cases.h"

#include <gtest/gtest.h>

#include <string>

using cpptest::Case;
using cpptest::check;

namespace {

// The option list shared by the rows that compare expanded text. Rows with an empty list instead
// see the token listing, where each accepted definition is shown as "# line define NAME".
const std::vector<std::string> E = {"-E"};

// The examples of the C standard's section on macro replacement, with the
// results it publishes.
TEST(CppMacros, StandardExamples) {
  // In the first row f(y+1) becomes f(2 * (y+1)): x has its latest definition, and the inner f is
  // not expanded again because it came from f itself. The long runs of directives before the text,
  // 14 and 9 lines, are replaced in the output by a line marker such as # 15, while the short runs
  // in later rows appear as empty lines. In the second row glue pastes its arguments unexpanded
  // into HIGHLOW, but xglue expands LOW first, which adds the ", world".
  check({
      {"rescanning and the painted-blue rule", E,
       "#define x 3\n#define f(a) f(x * (a))\n#undef x\n#define x 2\n"
       "#define g f\n#define z z[0]\n#define h g(~\n#define m(a) a(w)\n"
       "#define w 0,1\n#define t(a) a\n#define p() int\n#define q(x) x\n"
       "#define r(x,y) x ## y\n#define str(x) # x\n"
       "f(y+1) + f(f(z)) % t(t(g)(0) + t)(1);\n"
       "g(x+(3,4)-w) | h 5) & m\n(f)^m(m);\n"
       "p() i[q()] = { q(1), r(2,3), r(4,), r(,5), r(,) };\n"
       "char c[2][6] = { str(hello), str() };\n",
       "\n# 15 \"t.c\"\n"
       "f(2 * (y+1)) + f(2 * (f(2 * (z[0])))) % f(2 * (0)) + t(1);\n"
       "f(2 * (2 +(3,4)-0,1)) | f(2 * (~ 5)) & f(2 * (0,1))\n^m(0,1);\n"
       "int i[] = { 1, 23, 4, 5, };\n"
       "char c[2][6] = { \"hello\", \"\" };\n",
       ""},
      {"# and ## in the order of evaluation", E,
       "#define str(s) # s\n#define xstr(s) str(s)\n"
       "#define debug(s, t) printf(\"x\" # s \"= %d, x\" # t \"= %s\", \\\n"
       " x ## s, x ## t)\n#define INCFILE(n) vers ## n\n"
       "#define glue(a, b) a ## b\n#define xglue(a, b) glue(a, b)\n"
       "#define HIGHLOW \"hello\"\n#define LOW LOW \", world\"\n"
       "debug(1, 2);\n"
       "fputs(str(strncmp(\"abc\\0d\", \"abc\", '\\4') // this goes away\n"
       " == 0) str(: @\\n), s);\n"
       "xstr(INCFILE(2).h)\nglue(HIGH, LOW);\nxglue(HIGH, LOW)\n",
       "\n# 10 \"t.c\"\n"
       "printf(\"x\" \"1\" \"= %d, x\" \"2\" \"= %s\", x1, x2);\n"
       "fputs(\"strncmp(\\\"abc\\\\0d\\\", \\\"abc\\\", '\\\\4') == 0\"\n"
       "\": @\\n\", s);\n"
       "\"vers2.h\"\n\"hello\";\n\"hello\" \", world\"\n",
       ""},
      {"## formed by a paste is an ordinary token", E,
       "#define hash_hash # ## #\n#define mkstr(a) # a\n"
       "#define in_between(a) mkstr(a)\n"
       "#define join(c, d) in_between(c hash_hash d)\n"
       "char p[] = join(x, y);\n",
       "\n\n\n\nchar p[] = \"x ## y\";\n", ""},
      {"placemarkers", E,
       "#define t(x,y,z) x ## y ## z\n"
       "int j[] = { t(1,2,3), t(,4,5), t(6,,7), t(8,9,),\n"
       " t(10,,), t(,11,), t(,,12), t(,,) };\n",
       "\nint j[] = { 123, 45, 67, 89,\n10, 11, 12, };\n", ""},
      {"variable arguments", E,
       "#define debug(...) fprintf(stderr, __VA_ARGS__)\n"
       "#define showlist(...) puts(#__VA_ARGS__)\n"
       "#define report(test, ...) ((test)?puts(#test):\\\n"
       " printf(__VA_ARGS__))\n"
       "debug(\"Flag\");\ndebug(\"X = %d\\n\", x);\n"
       "showlist(The first, second, and third items.);\n"
       "report(x>y, \"x is %d but y is %d\", x, y);\n",
       "\n\n\n\nfprintf(stderr, \"Flag\");\n"
       "fprintf(stderr, \"X = %d\\n\", x);\n"
       "puts(\"The first, second, and third items.\");\n"
       "((x>y)?puts(\"x>y\"): printf(\"x is %d but y is %d\", x, y));\n",
       ""},
      {"__VA_OPT__", E,
       "#define F(...) f(0 __VA_OPT__(,) __VA_ARGS__)\n"
       "#define G(X, ...) f(0, X __VA_OPT__(,) __VA_ARGS__)\n"
       "#define SDEF(sname, ...) S sname __VA_OPT__(= { __VA_ARGS__ })\n"
       "#define EMP\n"
       "F(a,b,c) F() F(EMP) G(a,b,c) G(a,) G(a) SDEF(foo); SDEF(bar, 1, 2);\n",
       "\n\n\n\nf(0 , a,b,c) f(0 ) f(0 ) f(0, a , b,c) f(0, a ) f(0, a ) "
       "S foo ; S bar = { 1, 2 };\n",
       ""},
      {"__VA_OPT__ with ## and #", E,
       "#define H2(X, Y, ...) __VA_OPT__(X ## Y,) __VA_ARGS__\nH2(a, b, c, d)\n"
       "#define H3(X, ...) #__VA_OPT__(X##X X##X)\nH3(, 0)\n"
       "#define H4(X, ...) __VA_OPT__(a X ## X) ## b\nH4(, 1)\n"
       "#define H5A(...) __VA_OPT__()/**/__VA_OPT__()\n"
       "#define H5B(X) a ## X ## b\n#define H5C(X) H5B(X)\nH5C(H5A())\n"
       "#define LPAREN (\n#define RPAREN )\n"
       "#define ELLIP_FUNC(...) __VA_OPT__(__VA_ARGS__)\n"
       "ELLIP_FUNC(F, LPAREN, 'A', 'B', RPAREN);\n",
       "\nab, c, d\n\n\"\"\n\na b\n\n\n\nab\n\n\n\nF, (, 'A', 'B', );\n",
       ""},
  });
}

// Small cases for one rule each, including how the output is spaced. The printed text must lex
// back into the same tokens, so a space is added where two neighbours would otherwise merge.
TEST(CppMacros, ExpansionRules) {
  // After a failed paste both operands stay: + and - print as +-, but the two slashes are kept
  // apart, since // would start a comment. Comma swallowing distinguishes a missing variable
  // argument from an empty one: v(1) drops the comma, v(1,) keeps it. A call with the wrong number
  // of arguments leaves the macro's name and drops its argument list. In the last row + and + or +
  // and = get a space, which prevents ++ and +=, while - followed by + needs none.
  check({
      {"function-like name without arguments", E,
       "#define f(x) x\nf +\nf\n(1)\n", "\nf +\n1\n", ""},
      {"self-reference expands once", E, "#define a a\n#define b a b\na b\n",
       "\n\na a b\n", ""},
      {"paste results and failures", E,
       "#define cat(a,b) a##b\ncat(1,2) cat(+,-) cat(/,/) cat(<,<=) cat(x,)\n",
       "\n12 +- / / <<= x\n",
       "t.c:2:14: error: pasting \"+\" and \"-\" does not give a valid "
       "preprocessing token\n"
       "t.c:2:23: error: pasting \"/\" and \"/\" does not give a valid "
       "preprocessing token\n"},
      {"stringification", E,
       "#define str(x) #x\nstr( a  \"b\\n\" ) str(\\) str('\"') str( )\n",
       "\n\"a \\\"b\\\\n\\\"\" \"\" \"'\\\"'\" \"\"\n",
       "t.c:2:22: warning: invalid string literal, ignoring final '\\'\n"},
      {"comma swallowing", E,
       "#define v(x,...) x , ## __VA_ARGS__\nv(1) v(1,) v(1,2)\n",
       "\n1 1 , 1 ,2\n", ""},
      {"__VA_OPT__ empty and stringified", E,
       "#define g(...) __VA_OPT__(a b)\n#define h(...) #__VA_OPT__(x ## y)\n"
       "[g()] [g(1)] h(1) h()\n",
       "\n\n[] [a b] \"xy\" \"\"\n", ""},
      {"arguments across lines", E,
       "#define f(a,b) a+b\nf(1,\n2) f\n(\n3\n,\n4\n)\n", "\n1 +2\n3 +4\n", ""},
      {"argument count errors", E,
       "\n#define f(a,b) a\n#define g() x\nf(1) f(1,2,3) g(1) g()\n",
       "\n\n\nf f g x\n",
       "t.c:4:4: error: macro \"f\" requires 2 arguments, but only 1 given\n"
       "t.c:2: note: macro \"f\" defined here\n"
       "t.c:4:13: error: macro \"f\" passed 3 arguments, but takes just 2\n"
       "t.c:2: note: macro \"f\" defined here\n"
       "t.c:4:18: error: macro \"g\" passed 1 arguments, but takes just 0\n"
       "t.c:3: note: macro \"g\" defined here\n"},
      {"unterminated argument list", E, "#define f(x) x\nf(1,\n",
       "\nf\n",
       "t.c:2:1: error: unterminated argument list invoking macro \"f\"\n"},
      {"expansion in #if", {"-E"},
       "#define ONE 1\n#define F(x) (x + ONE)\n#if F(ONE) == 2\nyes\n#endif\n",
       "\n\n\nyes\n", ""},
      {"empty and missing arguments, traditional C",
       {"-E", "-std=c89", "-pedantic", "-Wtraditional"},
       "#define f(x) x\n#define v(x,...) x\nf() v(1)\n#define g(x) x\ng\n",
       "\n\n1\n\ng\n",
       "t.c:2:13: warning: anonymous variadic macros were introduced in C99\n"
       "t.c:3:3: warning: invoking macro f argument 1: empty macro arguments "
       "are undefined in ISO C90\n"
       "t.c:3:8: warning: ISO C99 requires at least one argument for the "
       "\"...\" in a variadic macro\n"
       "t.c:5:1: warning: function-like macro \"g\" must be used with "
       "arguments in traditional C\n"},
      {"conditional spacing", E,
       "#define EMPTY\n#define f(x) [x]\nf(EMPTY) f( EMPTY a ) f(a EMPTY)\n",
       "\n\n[] [ a] [a ]\n", ""},
      {"spacing kept apart", E,
       "#define EMPTY\n#define PLUS +\n+EMPTY+ -PLUS x PLUS= y\n",
       "\n\n+ + -+ x + = y\n", ""},
  });
}

// A definition with an error is not recorded: its row has no "# line define" entry, just the end
// of file. A warning, as for a redefinition or missing whitespace, leaves the definition in force,
// and the entry appears.
TEST(CppMacros, DefinitionDiagnostics) {
  check({
      {"# without a parameter", {}, "#define A(x) #y\n", "2:0 EOF BOL\n",
       "t.c:1:15: error: '#' is not followed by a macro parameter\n"},
      {"# in assembler is kept", {"-E", "-std=asm"},
       "#define A(x) #y x\nA(1)\n", "\n#y 1\n", ""},
      {"## at either end", {},
       "#define B ## x\n#define C x ##\n",
       "3:0 EOF BOL\n",
       "t.c:1:11: error: '##' cannot appear at either end of a macro "
       "expansion\n"
       "t.c:2:13: error: '##' cannot appear at either end of a macro "
       "expansion\n"},
      {"parameter list errors", {},
       "#define E(x,x)\n#define F(x y)\n#define G(a\n#define H(...\n"
       "#define I(a... b)\n#define J(\n#define K(,)\n",
       "8:0 EOF BOL\n",
       "t.c:1:13: error: duplicate macro parameter \"x\"\n"
       "t.c:2:13: error: expected ',' or ')', found \"y\"\n"
       "t.c:3:12: error: expected ')' before end of line\n"
       "t.c:4:14: error: expected ')' after \"...\"\n"
       "t.c:5:16: error: expected ')' after \"...\"\n"
       "t.c:6:11: error: expected parameter name before end of line\n"
       "t.c:7:11: error: expected parameter name, found \",\"\n"},
      {"redefinitions", {},
       "#define X 1\n#define X 1\n#define X /**/ 1 \n#define Y a  b\n"
       "#define Y a b\n#define X  2\n#define F(a) a\n#define F(b) b\n",
       "# 1 define X\n# 2 define X\n# 3 define X\n# 4 define Y\n"
       "# 5 define Y\n# 6 define X\n# 7 define F\n# 8 define F\n9:0 EOF BOL\n",
       "t.c:6: warning: \"X\" redefined\n"
       "t.c:3: note: this is the location of the previous definition\n"
       "t.c:8: warning: \"F\" redefined\n"
       "t.c:7: note: this is the location of the previous definition\n"},
      {"__STDC_ names", {},
       "#define __STDC_FOO 1\n#define __STDC_FOO 1\n"
       "#define __STDC_LIMIT_MACROS\n#define __STDC_LIMIT_MACROS\n",
       "# 1 define __STDC_FOO\n# 2 define __STDC_FOO\n"
       "# 3 define __STDC_LIMIT_MACROS\n# 4 define __STDC_LIMIT_MACROS\n"
       "5:0 EOF BOL\n",
       "t.c:2: warning: \"__STDC_FOO\" redefined\n"
       "t.c:1: note: this is the location of the previous definition\n"},
      {"__VA_OPT__ rules", {},
       "#define V(...) __VA_OPT__(a ##)\n#define W(...) __VA_OPT__ x\n"
       "#define U(...) __VA_OPT__(a\n#define N(...) __VA_OPT__(__VA_OPT__())\n"
       "#define P(...) __VA_OPT__(## a)\n",
       "6:0 EOF BOL\n",
       "t.c:1:29: error: '##' cannot appear at either end of __VA_OPT__\n"
       "t.c:2:16: error: __VA_OPT__ must be followed by an open parenthesis\n"
       "t.c:3:16: error: unterminated __VA_OPT__\n"
       "t.c:4:27: error: __VA_OPT__ may not appear in a __VA_OPT__\n"
       "t.c:5:27: error: '##' cannot appear at either end of __VA_OPT__\n"},
      {"missing whitespace", {"-std=c89"}, "#define M+1\n#define N@1\n",
       "# 1 define M\n# 2 define N\n3:0 EOF BOL\n",
       "t.c:1:10: warning: missing whitespace after the macro name\n"
       "t.c:2:10: warning: missing whitespace after the macro name\n"},
      {"stringified in traditional C", {"-Wtraditional"},
       "#define M(a) \"a\"\n", "# 1 define M\n2:0 EOF BOL\n",
       "t.c:1:14: warning: macro argument \"a\" would be stringified in "
       "traditional C\n"},
      {"unused macros", {"-Wunused-macros"},
       "#define USED 1\n#define UNUSED 2\nUSED\n",
       "# 1 define USED\n# 2 define UNUSED\n3:1 PADDING\n1:14 NUMBER 1\n0:0 PADDING\n4:0 EOF BOL\n",
       "t.c:2: warning: macro \"UNUSED\" is not used\n"},
      {"push and pop restore the whole definition", E,
       "#define M(x) x+1\n#pragma push_macro(\"M\")\n#undef M\nM(1)\n"
       "#define M 7\nM\n#pragma pop_macro(\"M\")\nM(2)\n",
       "\n\n\nM(1)\n\n7\n\n2 +1\n", ""},
  });
}

// Built-in macros take their value from the lexer's state, the clock or the client. Each source of
// change is pinned by an option or by the input, so that the results can be compared exactly.
TEST(CppMacros, BuiltinMacros) {
  // The usual options for this test. The fixed epoch replaces the current time; without it the
  // date rows would change from run to run.
  std::vector<std::string> o = {"-E", "-standard-macros", "-epoch=0"};
  check({
      {"line, file, counter, level", o,
       "__LINE__ __FILE__ __COUNTER__ __COUNTER__ __COUNTER__ "
       "__INCLUDE_LEVEL__ __STDC__\n#define L(x) __LINE__ x\nL(\na\n)\n",
       "1 \"t.c\" 0 1 2 0 1\n\n3 a\n", ""},
      {"fixed date and time are in UTC", o, "__DATE__ __TIME__\n",
       "\"Jan  1 1970\" \"00:00:00\"\n", ""},
      {"a date past the year 9999",
       {"-E", "-standard-macros", "-epoch=253402300800"},
       "__DATE__ __TIME__\n", "\"Jan  1 10000\" \"00:00:00\"\n", ""},
      {"a date before 1970", {"-E", "-standard-macros", "-epoch=-86399"},
       "__DATE__ __TIME__\n", "\"Dec 31 1969\" \"00:00:01\"\n", ""},
      {"an impossible date", {"-E", "-standard-macros",
                              "-epoch=99999999999999999"},
       "__DATE__ __TIME__\n", "\"??? ?? ????\" \"??:??:??\"\n",
       "t.c:1:1: warning: could not determine date and time: Value too "
       "large for defined data type\n"},
      {"reproducibility warning", {"-E", "-standard-macros", "-epoch=0",
                                   "-Wdate-time"},
       "__TIME__\n", "\"00:00:00\"\n",
       "t.c:1:1: warning: macro \"__TIME__\" might prevent reproducible "
       "builds\n"},
      {"feature tests through the client",
       {"-E", "-standard-macros", "-has-attribute=5", "-has-builtin=7"},
       "__has_attribute(x) __has_cpp_attribute(y) __has_c_attribute(z) "
       "__has_builtin(b)\n",
       "5 5 1005 7\n", ""},
      {"__has_include", {"-E", "-standard-macros", "-epoch=0", "-I", "."},
       "#if __has_include(\"missing.h\") || __has_include(<missing.h>)\n"
       "yes\n#else\nno\n#endif\n__has_include(<x.h>)\n",
       "\n\n\nno\n\n0\n",
       "t.c:6:1: error: \"__has_include\" used outside of preprocessing "
       "directive\n"},
      {"__has_include operand errors", o,
       "#if __has_include\n#endif\n",
       "\n",
       "t.c:1:5: error: missing '(' before \"__has_include\" operand\n"
       "t.c:1:5: error: operator \"__has_include\" requires a header-name\n"},
      {"_Pragma from a macro", o,
       "#define DO(x) _Pragma(#x) after\nDO(VEXEL warning \"w\")\n",
       "\nafter\n", "t.c:2:15: warning: w\n"},
      {"redefining a built-in", {"-standard-macros",
                                 "-Wbuiltin-macro-redefined"},
       "#define __LINE__ 1\n",
       "# 1 define __STDC__\n# 1 define __STDC_VERSION__\n"
       "# 1 define __STDC_UTF_16__\n# 1 define __STDC_UTF_32__\n"
       "# 1 define __STDC_HOSTED__\n# 1 define __LINE__\n2:0 EOF BOL\n",
       "t.c:1: warning: \"__LINE__\" redefined\n"},
  });
}

// Expansion must neither recurse per token nor blow up silently.
TEST(CppMacros, DeepAndLargeExpansions) {
  // All the stress cases go into one source and one run. The searches at the end therefore look
  // for text that identifies each case, and adding a case in the middle can break a check that
  // relies on neighbouring lines.
  std::string src;
  // A chain of 3000 macros, each expanding to the next.
  for (int i = 0; i < 3000; i++)
    src += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) +
           "\n";
  // The loop defined M0 to M2999, so the chain ends at M3000, which is no macro and stays in the
  // output.
  src += "M0\n";
  // Nested invocations 500 deep.
  src += "#define id(x) x\n";
  // Built from the inside out: each round wraps the text so far in another call, and the innermost
  // argument is z.
  std::string nested = "z";
  for (int i = 0; i < 500; i++)
    nested = "id(" + nested + ")";
  // Reading this line takes 500 open calls at once, whereas the chain above had one macro lead to
  // the next.
  src += nested + "\n";
  // Doubling twelve times: 4096 tokens.
  src += "#define f(x) x x\n#define g(x) f(f(f(f(x))))\n"
         "#define h(x) g(g(g(x)))\nh(1)\n";
  // A definition longer than the lexer's token run.
  src += "#define LONG";
  // Each token has its own name, so a lost or repeated piece at either end would show up in the
  // checks below.
  for (int i = 0; i < 3000; i++)
    src += " t" + std::to_string(i);
  // The newline ends the definition; the next line invokes it. None of the body's tokens is a
  // macro, so the expansion is the body itself.
  src += "\nLONG\n";
  // A long argument list.
  src += "#define va(...) #__VA_ARGS__\nva(";
  // The first number gets no comma in front, or the list would begin with an empty argument.
  for (int i = 0; i < 5000; i++)
    src += (i ? "," : "") + std::to_string(i);
  src += ")\n";
  testkit::RunResult r = cpptest::run_harness({"-E"}, src);
  ASSERT_TRUE(r.exited);
  // Silence is part of the result: expansions of this size must not reach the storage limit that
  // the next test provokes.
  EXPECT_EQ(r.err, "");
  // Checks two cases at once: the end of the chain, then an empty line left by the definition of
  // id, then the z from the nested calls.
  EXPECT_NE(r.out.find("M3000\n\nz\n"), std::string::npos);
  std::string ones;
  // Builds the expected 4096 ones: f doubles, g applies f four times for 16 copies, and h applies
  // g three times, 16 * 16 * 16.
  for (int i = 0; i < 4096; i++)
    ones += i ? " 1" : "1";
  // The newlines on both sides make the count exact. Without them a longer row of ones would match
  // as well.
  EXPECT_NE(r.out.find("\n" + ones + "\n"), std::string::npos);
  // The opening quote ties this to the stringified argument list, whose commas have no space after
  // them because the source had none. The check for 4999 and the closing quote covers the other
  // end.
  EXPECT_NE(r.out.find("\"0,1,2,3,"), std::string::npos);
  EXPECT_NE(r.out.find("t0 t1 t2"), std::string::npos);
  // The final newline makes sure that t2999 is the last token of the expansion.
  EXPECT_NE(r.out.find("t2998 t2999\n"), std::string::npos);
  EXPECT_NE(r.out.find(",4999\""), std::string::npos);
}

// An expansion that doubles without end stops at the storage limit with
// one error and leaves the inner macros unexpanded.
TEST(CppMacros, ExponentialExpansionHitsTheLimit) {
  // The same f and g as before, but h now applies g five times: 16 to the fifth power is 1048576
  // copies of one token, far more than one mebibyte can store. The line after the call shows
  // whether the client recovers.
  std::string src =
      "#define f(x) x x\n#define g(x) f(f(f(f(x))))\n"
      "#define h(x) g(g(g(g(g(x)))))\nh(1)\nafter\n";
  // The option gives the limit in MiB, as the message confirms. A low value makes the test reach
  // it quickly.
  testkit::RunResult r =
      cpptest::run_harness({"-E", "-expansion-limit=1"}, src);
  ASSERT_TRUE(r.exited);
  // Comparing the whole stream makes sure that the error comes once. After the limit is hit many
  // calls of f are left, and a message for each would flood the user.
  EXPECT_EQ(r.err,
            "t.c:4:4: error: macro expansion exceeds 1 MiB; \"f\" is not "
            "expanded\n");
  // Calls that were not expanded are printed as they stand, so nested calls of f must be visible
  // in the output.
  EXPECT_NE(r.out.find("f(f(f("), std::string::npos);
  // Text after the failed expansion is still processed, so reaching the limit does not end the
  // run.
  EXPECT_NE(r.out.find("\nafter\n"), std::string::npos);
  // A generous upper bound of 16 MiB. The exact size is left open, but output that kept growing
  // past the limit would fail here.
  EXPECT_LT(r.out.size(), (size_t)16 << 20);
}

}  // namespace
