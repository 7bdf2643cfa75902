// Traditional preprocessing, run through the test client: "-traditional-cpp"
// prints each logical line of text as "LINE: TEXT" (a line that took in
// further lines while looking for a macro's arguments is printed once),
// the directives' effects as "# LINE ..." lines; the diagnostics are
// compared byte for byte.
#include "harness_cases.h"

#include "libvexelpre/cpp-engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using cpptest::Case;
using cpptest::check;

namespace {

// Rows that need nothing more than traditional mode pass this list as it stands; with() copies it,
// so a row's extra options never reach the other tests.
const std::vector<std::string> T = {"-traditional-cpp"};

// The extra options go after the base one, so with({"-CC"}) gives {"-traditional-cpp", "-CC"}. The
// arguments come by value and T is const, so each call builds a fresh list.
std::vector<std::string> with(std::vector<std::string> more) {
  std::vector<std::string> o = T;
  o.insert(o.end(), more.begin(), more.end());
  return o;
}

// The escaping depends on which quotes surround the parameter. With q(x) defined as "x" 'x', the
// argument a"b\c"d becomes a\"b\\c\"d in the string but goes into the character constant
// unchanged. The backslash of q(\n) stands outside any quotes of the argument, so it is not
// doubled and gives "\n" and '\n'.
TEST(CppTraditional, ArgumentsInsideLiterals) {
  // A row holds its title, the options, the source, the expected output and the expected
  // diagnostics; an empty last string means that no diagnostic may appear.
  check({
      {"an argument replaces its name inside a string", T,
       "#define str(x) \"x\"\nstr(a) str(\"b\")\n",
       "# 1 define str\n2: \"a\" \"\\\"b\\\"\"\n", ""},
      {"quotes of an argument in a string are escaped, and backslashes "
       "inside its own quotes doubled",
       T, "#define q(x) \"x\" 'x'\nq(a\"b\\c\"d) q(\\n)\n",
       "# 1 define q\n"
       "2: \"a\\\"b\\\\c\\\"d\" 'a\"b\\c\"d' \"\\n\" '\\n'\n",
       ""},
      {"a parameter inside a character constant is replaced too", T,
       "#define CTRL(c) ('c' & 037)\nCTRL(z)\n",
       "# 1 define CTRL\n2: ('z' & 037)\n", ""},
      {"no stringification or pasting operators", T,
       "#define s(x) #x\n#define p(a,b) a ## b\ns(q) p(1,2)\n",
       "# 1 define s\n# 2 define p\n3: #q 1 ## 2\n", ""},
      {"macros are not expanded inside literals of the text", T,
       "#define A 1\n\"A\" 'A' A\n", "# 1 define A\n2: \"A\" 'A' 1\n", ""},
  });
}

TEST(CppTraditional, Comments) {
  check({
      {"a comment in a definition pastes the tokens around it", T,
       "#define cat(a,b) a/**/b\ncat(x,y) cat(1, 2)\n",
       "# 1 define cat\n2: xy 1 2\n", ""},
      {"-CC keeps comments in the macro's text", with({"-CC"}),
       "#define cat(a,b) a/**/b\ncat(x,y)\n", "# 1 define cat\n2: x/**/y\n",
       ""},
      {"comments in the text are removed, or copied with -C", T,
       "a/* one */b /* two\nlines */ c\n", "1: ab  c\n", ""},
      {"-C copies them", with({"-C"}), "a/* one */b\n", "1: a/* one */b\n", ""},
      {"a comment in a #if line is a space", T,
       "#define N 2\n#if N/**/== 2\nyes\n#endif\n", "# 1 define N\n3: yes\n",
       ""},
      {"a comment does not start inside a literal", T, "x = \"/*\" '/*' y;\n",
       "1: x = \"/*\" '/*' y;\n", ""},
      {"an unterminated comment is reported at its line and closed when "
       "copied",
       with({"-C"}), "a\nb /* open\nc\n", "1: a\n2: b /* open\nc*/\n",
       "t.c:2: error: unterminated comment\n"},
  });
}

// An open quote must not leak into the next line. In A "open A the first A stands before the quote
// and becomes 1, the second is protected, and the A on the following line expands again. Within an
// argument list the quotes hide ')' and ',', so f("),") has one argument, the whole string.
TEST(CppTraditional, UnterminatedLiterals) {
  check({
      {"an open quote hides macros to the end of its line only", T,
       "#define A 1\nit's A\nA \"open A\nA\n",
       "# 1 define A\n2: it's A\n3: 1 \"open A\n4: 1\n", ""},
      {"an escaped quote does not close a literal", T,
       "#define A 1\n\"a\\\" A\" A '\\'' A\n",
       "# 1 define A\n2: \"a\\\" A\" 1 '\\'' 1\n", ""},
      {"an open quote in an argument list keeps its ')' and ','", T,
       "#define f(x) [x]\nf(\"),\") f(')')\n",
       "# 1 define f\n2: [\"),\"] [')']\n", ""},
  });
}

TEST(CppTraditional, FunctionLikeNames) {
  check({
      {"a function-like name without '(' stays text", T,
       "#define f(x) [x]\nf + f;\n", "# 1 define f\n2: f + f;\n", ""},
      {"an invocation over two lines becomes one line with a space", T,
       "#define g(x,y) x+y\ng(1,\n2) end\nnext\n",
       "# 1 define g\n2: 1+ 2 end\n4: next\n", ""},
      {"a name at the end of a line looks for '(' on the next", T,
       "#define f(x) [x]\nf\n(1) f\nx\n", "# 1 define f\n2: [1] f\nx\n", ""},
      {"a single empty argument is no argument for f()", T,
       "#define e() E\ne() e( )\n", "# 1 define e\n2: E E\n", ""},
      {"wrong argument counts are reported and leave the call as written", T,
       "#define f(x) [x]\nf(1,2) f()\n#define two(a,b) a b\ntwo(1)\n",
       "# 1 define f\n2: f(1,2) []\n# 3 define two\n4: two(1)\n",
       "t.c:2: error: macro \"f\" passed 2 arguments, but takes just 1\n"
       "t.c:1: note: macro \"f\" defined here\n"
       "t.c:4: error: macro \"two\" requires 2 arguments, but only 1 given\n"
       "t.c:3: note: macro \"two\" defined here\n"},
      {"an argument list open at the end of the input", T,
       "#define f(x) [x]\nf(1,\n", "# 1 define f\n2: 1,\n",
       "t.c:2: error: unterminated argument list invoking macro \"f\"\n"},
      {"arguments are expanded after substitution", T,
       "#define A 1\n#define f(x) (x)\nf(A) f(f(A))\n",
       "# 1 define A\n# 2 define f\n3: (1) ((1))\n", ""},
  });
}

TEST(CppTraditional, DirectivesInsideArguments) {
  check({
      {"a directive line inside an argument list is argument text", T,
       "#define f(x) [x]\nf(a\n#undef f\nb) f(c)\n",
       "# 1 define f\n2: [a #undef f b] [c]\n", ""},
      {"a '#' line after a function-like name at a line's end is text", T,
       "#define f(x) [x]\nf\n#define g 1\n(2) g\n",
       "# 1 define f\n2: f\n#define g 1\n4: (2) g\n", ""},
  });
}

// Names after defined must survive expansion: X is 0 here, so replacing it would leave defined(0).
// The answer in #machine(arm) is kept for the same reason, as x86 would not match the -A option. A
// skipped f( opens no argument list, or it would swallow the #else. In a live #if the search for
// ')' stops at the end of the directive, so "yes" remains a line of text.
TEST(CppTraditional, Conditionals) {
  check({
      {"#if expands function-like macros as text", T,
       "#define ONE 1\n#define PLUS(a,b) a+b\n#if PLUS(ONE,1) == 2\nyes\n"
       "#else\nno\n#endif\n",
       "# 1 define ONE\n# 2 define PLUS\n4: yes\n", ""},
      {"defined is not expanded in #if and #elif", T,
       "#define X 0\n#if defined(X) && defined X\nd\n#endif\n"
       "#if X\n#elif defined X\ne\n#endif\n",
       "# 1 define X\n3: d\n7: e\n", ""},
      {"#ifdef takes its name unexpanded", T,
       "#define A B\n#ifdef A\na\n#endif\n#ifdef B\nb\n#endif\n",
       "# 1 define A\n3: a\n", ""},
      {"skipped groups produce no text and expand nothing", T,
       "#define f(x) x\n#if 0\nf(\n#else\nk\n#endif\n", "# 1 define f\n5: k\n",
       ""},
      {"an argument list left open in #if", T,
       "#define f(x) x\n#if f(1\nyes\n#endif\n", "# 1 define f\n3: yes\n",
       "t.c:2: error: unterminated argument list invoking macro \"f\"\n"},
      {"an assertion's answer is not expanded", with({"-Amachine=arm"}),
       "#define arm x86\n#if #machine(arm)\nyes\n#endif\n",
       "# 1 define arm\n3: yes\n",
       "t.c:2: warning: assertions are a deprecated extension\n"},
  });
}

// An object-like macro that meets itself is reported, while a function-like one is given some
// depth first, because f(f(f(1))) is a legitimate nesting. A rejected parameter list must leave
// the name undefined: no "define" line is printed for g, h or k, and g and k come out as plain
// text. Redefinitions are compared with runs of white space outside quotes treated as equal, but
// quoted text and parameter names must match exactly.
TEST(CppTraditional, DefinitionsAndRecursion) {
  check({
      {"a self-referencing macro is reported and left as text", T,
       "#define a a\na\n", "# 1 define a\n2: a\n",
       "t.c:2: error: detected recursion whilst expanding macro \"a\"\n"},
      {"a function-like macro may recurse through its arguments", T,
       "#define f(x) x\nf(f(f(1)))\n", "# 1 define f\n2: 1\n", ""},
      {"unbounded recursion of a function-like macro is caught", T,
       "#define r(x) r(x)\nr(1)\n", "# 1 define r\n2: r(1)\n",
       "t.c:2: error: detected recursion whilst expanding macro \"r\"\n"},
      {"a bad parameter list gives no definition", T,
       "#define g(\ng\n#define h(a,\n#define k(a b) a\nk\n", "2: g\n5: k\n",
       "t.c:1: error: syntax error in macro parameter list\n"
       "t.c:3: error: syntax error in macro parameter list\n"
       "t.c:4: error: syntax error in macro parameter list\n"},
      {"a duplicate parameter is also a syntax error", T,
       "#define d(x,x) x\nd\n", "2: d\n",
       "t.c:1: error: duplicate macro parameter \"x\"\n"
       "t.c:1: error: syntax error in macro parameter list\n"},
      {"parameters may be surrounded by comments; () has none", T,
       "#define m( /**/ a /**/ , b ) b a\n#define n() N\nm(1,2) n()\n",
       "# 1 define m\n# 2 define n\n3: 2 1 N\n", ""},
      {"white space outside quotes does not make a redefinition", T,
       "#define X a   b\n#define X a b\n#define F(x)  x  +  1\n"
       "#define F(x) x + 1\n",
       "# 1 define X\n# 2 define X\n# 3 define F\n# 4 define F\n", ""},
      {"white space inside quotes does", T,
       "#define X \"a   b\"\n#define X \"a b\"\n",
       "# 1 define X\n# 2 define X\n",
       "t.c:2: warning: \"X\" redefined\n"
       "t.c:1: note: this is the location of the previous definition\n"},
      {"so do other parameter names", T, "#define F(x) x\n#define F(y) y\n",
       "# 1 define F\n# 2 define F\n",
       "t.c:2: warning: \"F\" redefined\n"
       "t.c:1: note: this is the location of the previous definition\n"},
      {"command-line definitions", with({"-DV=7", "-DW(a)=[a]"}), "V W(V)\n",
       "# 1 define V\n# 1 define W\n1: 7 [7]\n", ""},
  });
}

TEST(CppTraditional, OtherDirectives) {
  check({
      {"the null directive and an unknown one", T,
       "#\n# /* c */\n#foo bar\nx\n", "4: x\n",
       "t.c:3: error: invalid preprocessing directive #foo\n"},
      {"a comment left open inside a header name's brackets ends with "
       "the line",
       T, "#include <a /* x\n#define A 1\nA\n",
       "# 1 include <a>\n# 2 define A\n3: 1\n",
       "t.c:1: error: unterminated comment\n"
       "t.c:1: error: missing terminating > character\n"
       "t.c:1: error: no include path in which to search for a\n"},
      {"pragmas, #ident and #error take their operands unexpanded", T,
       "#define X(a) [a]\n#pragma push_macro(\"X\")\n#undef X\n#define X 2\n"
       "X(1)\n#pragma pop_macro(\"X\")\nX(1)\n#pragma foo X\n#ident \"v\"\n"
       "#error stop X(1)\n",
       "# 1 define X\n# 3 undef X\n# 4 define X\n5: 2(1)\n# 6 undef X\n"
       "7: [1]\n# 8 unknown pragma\n# 9 ident \"v\"\n",
       "t.c:10:2: error: #error stop X(1)\n"},
      {"only a '#' in the first column starts a directive", T,
       " #define X 1\nX\n", "1:  #define X 1\n2: X\n", ""},
      {"#undef and #line", T,
       "#define X 1\n#undef X\nX\n#line 40\n__LINE__ X\n",
       "# 1 define X\n# 2 undef X\n3: X\n"
       "# file t.c line 40 sysp 0 reason 3\n40: __LINE__ X\n",
       ""},
      {"assembler text keeps a '#' that starts no directive",
       with({"-std=asm"}), "#define X 1\n# comment X\n#1 x\n",
       "# 1 define X\n2: # comment 1\n3: #1 x\n", ""},
  });
}

TEST(CppTraditional, BuiltinMacros) {
  check({
      {"__LINE__ is the current line, also in a long invocation",
       with({"-standard-macros"}),
       "#define f(x) x __LINE__\n__LINE__\nf(a\n)\n",
       "# 1 define __STDC_VERSION__\n# 1 define __STDC_UTF_16__\n"
       "# 1 define __STDC_UTF_32__\n# 1 define __STDC_HOSTED__\n"
       "# 1 define f\n2: 2\n3: a  4\n",
       ""},
      {"__STDC__ is not built in", with({"-standard-macros"}), "__STDC__\n",
       "# 1 define __STDC_VERSION__\n# 1 define __STDC_UTF_16__\n"
       "# 1 define __STDC_UTF_32__\n# 1 define __STDC_HOSTED__\n"
       "1: __STDC__\n",
       ""},
      {"__has_include in #if and in text",
       with({"-follow", "-standard-macros"}),
       "#if __has_include(\"t.c\") && !__has_include(\"nope.h\")\nyes\n"
       "#endif\nz __has_include(\"t.c\") w\n",
       "# 0 define __STDC_VERSION__\n# 0 define __STDC_UTF_16__\n"
       "# 0 define __STDC_UTF_32__\n# 0 define __STDC_HOSTED__\n"
       "2: yes\n4: z 1 w\n",
       ""},
      {"a function-like built-in reads its scanned argument",
       with({"-standard-macros", "-has-attribute=5"}),
       "#define ATTR packed\n#if __has_attribute(ATTR) == 5\nyes\n#endif\n",
       "# 1 define __STDC_VERSION__\n# 1 define __STDC_UTF_16__\n"
       "# 1 define __STDC_UTF_32__\n# 1 define __STDC_HOSTED__\n"
       "# 1 define ATTR\n3: yes\n",
       ""},
  });
}

// Long chains of macros nest text contexts, not calls: a 3000-macro chain
// and a 300-deep chain of different function-like macros expand fully.
TEST(CppTraditional, DeepExpansions) {
  std::string source;
  // Defines A0 to A2999, each naming the next; A3000 is never defined, so the chain ends there.
  for (int i = 0; i < 3000; i++)
    source +=
        "#define A" + std::to_string(i) + " A" + std::to_string(i + 1) + "\n";
  source += "#define F0(x) x\n";
  // F299(1) unfolds to F298(1)+1 and so on down to F0(1), which gives 1 followed by 299 times
  // "+1".
  for (int i = 1; i < 300; i++)
    source += "#define F" + std::to_string(i) + "(x) F" +
              std::to_string(i - 1) + "(x)+x\n";
  source += "A0 F299(1)\n";
  testkit::RunResult r = cpptest::run_harness(T, source);
  ASSERT_TRUE(r.exited);
  std::string expected = "3301: A3000 1";
  for (int i = 0; i < 299; i++)
    expected += "+1";
  expected += "\n";
  // Without this check a short output would make the subtraction below wrap around and substr
  // throw.
  ASSERT_GE(r.out.size(), expected.size());
  // Compares the tail alone, since the effects of the definitions are printed before it.
  EXPECT_EQ(r.out.substr(r.out.size() - expected.size()), expected);
  EXPECT_EQ(r.err, "");
}

// A function-like macro may recurse 20 deep, so one that calls itself
// three times grows exponentially: past the expansion limit the rest of
// the line is left unexpanded, with one message.
TEST(CppTraditional, ExponentialExpansionStops) {
  testkit::RunResult r = cpptest::run_harness(
      with({"-expansion-limit=1"}),
      "#define X(a) a a a a a a a a X(a)X(a)X(a)\nX(0123456789)\nnext\n");
  ASSERT_TRUE(r.exited);
  // Allows 3 MiB for a 1 MiB limit: the bound is there to catch runaway growth, not to fix the
  // exact size.
  EXPECT_LT(r.out.size(), (size_t)3 << 20);
  ASSERT_GE(r.out.size(), 8u);
  // The last 8 characters are exactly "3: next" and its newline, so the line after the abandoned
  // expansion is processed normally.
  EXPECT_EQ(r.out.substr(r.out.size() - 8), "3: next\n");
  const std::string limit =
      "t.c:2: error: macro expansion exceeds 1 MiB; \"X\" is not expanded\n";
  size_t at = r.err.find(limit);
  ASSERT_NE(at, std::string::npos);
  // Searching again from just past the first match proves that the message is not repeated for the
  // remaining X(a) calls.
  EXPECT_EQ(r.err.find(limit, at + 1), std::string::npos);
}

// Arguments that double at each level grow in the texts being rescanned,
// not in the output: they count towards the limit too, and the invocation
// that would pass it stays text.
TEST(CppTraditional, DoublingArgumentsStop) {
  // Each rescan doubles the argument and adds a space: 16 characters, then 33, then 67. No text is
  // output while this goes on.
  testkit::RunResult r =
      cpptest::run_harness(with({"-expansion-limit=1"}),
                           "#define D(a) D(a a)\nD(xxxxxxxxxxxxxxxx)\nnext\n");
  ASSERT_TRUE(r.exited);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(r.out.rfind("# 1 define D\n2: D(xxxxxxxxxxxxxxxx xxxx", 0), 0u);
  EXPECT_LT(r.out.size(), (size_t)1 << 20);
  // The final "x)" shows that the invocation is written back complete, with its closing
  // parenthesis.
  EXPECT_EQ(r.out.substr(r.out.size() - 11), "x)\n3: next\n");
  EXPECT_EQ(r.err, "t.c:2: error: macro expansion exceeds 1 MiB; \"D\" is not "
                   "expanded\n");
}

// A client of the library: the lines it reads and the definitions it
// asks for, written back with the parameters' spellings.
TEST(CppTraditional, LinesAndDefinitionTexts) {
  line_map_set set;
  line_map_set_init(&set, BUILTINS_LOCATION);
  // The global must point at this set while the engine runs, and is cleared below before the local
  // set goes out of scope.
  line_table = &set;
  cpp_engine *engine = cpp_create_engine(CLK_GNUC17, nullptr, &set);
  // Swallows diagnostics by returning true, so this test judges lines and definitions alone.
  cpp_engine_get_callbacks(engine)->diagnostic_hook =
      [](cpp_engine *, int, int, annotated_location *, const char *,
         va_list *) { return true; };
  // Set before cpp_apply_post_options, as the options have to be in place when they are applied.
  cpp_engine_get_options(engine)->traditional = 1;
  cpp_apply_post_options(engine);
  linemap_add_ordinary_map(&set, LC_ENTER, 0, "t.c", 1);
  linemap_start_line(&set, 1, 80);
  std::string text =
      "#define F(a, b) a + \"b\"/**/ a\n#define O  x  y \n#define E()  \n"
      "F(1,2)\nO E()\n";
  // Taken before the extra newline is appended: the buffer is followed by a newline that its
  // length does not count.
  size_t length = text.size();
  text += '\n';
  push_input_buffer(engine, reinterpret_cast<unsigned char *>(&text[0]), length,
                    false);

  std::vector<std::string> lines;
  // The three #define lines yield no logical line, so the loop collects two entries. Each is given
  // as pointer and length and copied before the next read.
  while (cpp_read_logical_line_traditional(engine)) {
    size_t n;
    const unsigned char *line = cpp_traditional_line(engine, &n, nullptr);
    lines.emplace_back(reinterpret_cast<const char *>(line), n);
  }
  // The trailing space in the second line is the one between O and E(), whose own expansion is
  // empty.
  EXPECT_EQ(lines, (std::vector<std::string>{"1 + \"2\" 1", "x  y "}));

  // Returns "(none)" for a null text, so a missing definition shows as a failed comparison instead
  // of a crash.
  auto definition = [&](const char *name) {
    identifier_node *node = cpp_identifier_lookup(
        engine, reinterpret_cast<const unsigned char *>(name), strlen(name));
    const unsigned char *d = cpp_macro_definition_text(engine, node);
    return std::string(d ? reinterpret_cast<const char *>(d) : "(none)");
  };
  // The parameter list is rebuilt without the space after its comma, and the comment in the body
  // is gone.
  EXPECT_EQ(definition("F"), "F(a,b) a + \"b\" a");
  // White space around the body is dropped, but the two spaces inside it are kept.
  EXPECT_EQ(definition("O"), "O x  y");
  // The space after the parameter list is written even when the body is empty.
  EXPECT_EQ(definition("E"), "E() ");

  // The engine goes first, while the line maps it was created with still exist.
  cpp_destroy_engine(engine);
  line_table = nullptr;
  free(set.info_ordinary.maps);
  // Each macro map's location array belongs to the client too.
  for (unsigned i = 0; i < set.info_macro.used; i++)
    free(set.info_macro.maps[i].macro_locations);
  // Freed after the loop, which reads the location pointers out of this array.
  free(set.info_macro.maps);
  free(set.location_adhoc_data_map.data);
}

}  // namespace
