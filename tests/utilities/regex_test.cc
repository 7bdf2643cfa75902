// The utilities' regular-expression engine and the yes/no answers built on
// it, through their interfaces.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "regex-engine.h"
#include "yes-no.h"

namespace {

using tamsel::pattern_compile_with_syntax;
using tamsel::pattern_match;
using tamsel::pattern_search;
using tamsel::pattern_set_syntax;
using tamsel::pattern_registers;
using tamsel::regcomp;
using tamsel::regerror;
using tamsel::regex_t;
using tamsel::regexec;
using tamsel::regfree;
using tamsel::regmatch_t;
using tamsel::syntax_posix_basic;
using tamsel::syntax_posix_extended;

// One row for regcomp: `cflags` of 0 selects the basic syntax and REG_EXTENDED the extended one,
// and `code` is the exact return value expected, with 0 for a pattern that must compile.
struct CompileCase {
  const char *pattern;
  int cflags;
  int code;
};

// The table pairs neighbours that differ by one detail, so that a changed limit or rule shows. A
// count of 32767 compiles while 32768 gives REG_ESIZE; a leading star is an error in the extended
// syntax but an ordinary character in the basic one; a lone "[" gives REG_BADPAT while "[a" gives
// REG_EBRACK.
TEST(Regex, CompileErrors) {
  const int E = REG_EXTENDED;
  const CompileCase cases[] = {
      {"^[yY]", E, 0},
      {"a|", E, 0},
      {"()", E, 0},
      {"a)", E, 0},
      {"*a", E, REG_BADRPT},
      {"a{2,1}", E, REG_BADBR},
      {"a{32768}", E, REG_ESIZE},
      {"a{32767}", E, 0},
      {"a{1", E, REG_EBRACE},
      {"a{x}", E, REG_BADBR},
      {"[a", E, REG_EBRACK},
      {"[", E, REG_BADPAT},
      {"[[:foo:]]", E, REG_ECTYPE},
      {"[[:alpha:]]", E, 0},
      {"[[:alpha:]-z]", E, REG_ERANGE},
      {"[z-a]", E, REG_ERANGE},
      {"[a-c-e]", E, REG_ERANGE},
      {"[[.ab.]]", E, REG_ECOLLATE},
      {"[[=a=]b]", E, 0},
      {"\\1(a)", E, REG_ESUBREG},
      {"(a)\\1", E, 0},
      {"(a)|\\1", E, REG_ESUBREG},
      {"a\\", E, REG_EESCAPE},
      {"(a", E, REG_EPAREN},
      {"a**", E, 0},
      {"*a", 0, 0},
      {"a\\{2\\}", 0, 0},
      {"\\(a\\)*", 0, 0},
      {"\\(a", 0, REG_EPAREN},
      {"a\\)", 0, REG_EPAREN},
      {"a\\{1", 0, REG_EBRACE},
      {"a*\\{2\\}", 0, REG_BADRPT},
      {"\\{1\\}a", 0, REG_BADRPT},
  };
  for (const CompileCase &c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + (c.cflags ? " extended" : " basic"));
    regex_t re;
    int r = regcomp(&re, c.pattern, c.cflags);
    EXPECT_EQ(r, c.code);
    // Released after success alone, since POSIX leaves the contents of the expression undefined
    // when regcomp fails.
    if (r == 0)
      regfree(&re);
  }
}

// One row for regexec. Entry 0 of `positions` is the whole match and entry i is group i. A list
// shorter than the pattern's groups leaves the rest unchecked, and an empty match is written
// "0,0", because an empty list stands for REG_NOMATCH.
struct MatchCase {
  const char *pattern;
  int cflags;
  const char *subject;
  int eflags;
  // Expected positions "start,end" of the match and groups, "-" for none;
  // empty when there is no match.
  std::vector<std::string> positions;
};

// Turns a position into the notation of the tables, so that a failure prints readably: offsets 1
// and 4 become "1,4", and the negative start of a group that took no part becomes "-".
std::string pair(regmatch_t m) {
  if (m.rm_so < 0)
    return "-";
  return std::to_string(m.rm_so) + "," + std::to_string(m.rm_eo);
}

// Each row runs twice, with positions and without, and both calls must return the same code. In
// "(a*)\1" on "aaaa" the longest match wins: the group takes 0,2 and the back reference repeats it
// over 2,4, giving 0,4 in total.
TEST(Regex, MatchesAndSubMatches) {
  const int E = REG_EXTENDED;
  const MatchCase cases[] = {
      {"^[yY]", E, "yes", 0, {"0,1"}},
      {"^[yY]", E, "Y", 0, {"0,1"}},
      {"^[yY]", E, " y", 0, {}},
      {"a|", E, "", 0, {"0,0"}},
      {"x*", E, "", 0, {"0,0"}},
      // The match is the longest; along it, the walk through the pruned
      // states takes the first alternative that leads on.
      {"(a|ab)(c|bcd)(d*)", E, "abcd", 0, {"0,4", "0,1", "1,4", "4,4"}},
      {"(a*)\\1", E, "aaaa", 0, {"0,4", "0,2"}},
      {"(a)\\1", E, "xaay", 0, {"1,3", "1,2"}},
      {"(a)\\1", E, "ab", 0, {}},
      {"a\\{2\\}", 0, "caab", 0, {"1,3"}},
      {"*a", 0, "x*a", 0, {"1,3"}},
      {"\\(a\\)*", 0, "aab", 0, {"0,2", "1,2"}},
      {"a+", 0, "aa+", 0, {"1,3"}},
      {"a\\+", 0, "xaa", 0, {"1,3"}},
      {"a{2,3}", E, "aaaa", 0, {"0,3"}},
      {"a{,2}b", E, "aab", 0, {"0,3"}},
      {"a{0}b", E, "ab", 0, {"1,2"}},
      {"(x)?y", E, "y", 0, {"0,1", "-"}},
      {"a)", E, "a)", 0, {"0,2"}},
      {"[---]", E, "a-b", 0, {"1,2"}},
      {"[]a]", E, "]", 0, {"0,1"}},
      {"[^a]", E, "ab", 0, {"1,2"}},
      {"[[:digit:]]+", E, "ab123c", 0, {"2,5"}},
      {"a.c", E, "a\nc", 0, {"0,3"}},
      {"a.c", E | REG_NEWLINE, "a\nc", 0, {}},
      {"[^x]", E | REG_NEWLINE, "\n", 0, {}},
      {"^a", E, "a", REG_NOTBOL, {}},
      {"^a", E | REG_NEWLINE, "b\na", REG_NOTBOL, {"2,3"}},
      {"b$", E | REG_NEWLINE, "b\na", 0, {"0,1"}},
      {"b$", E, "b\na", 0, {}},
      {"a$", E, "a", REG_NOTEOL, {}},
      {"ABC", E | REG_ICASE, "xabcx", 0, {"1,4"}},
      {"[[:upper:]]", E | REG_ICASE, "q", 0, {"0,1"}},
      {"\\<is\\>", E, "this is", 0, {"5,7"}},
      {"\\bx", E, "ax x", 0, {"3,4"}},
      {"\\Bx", E, "ax x", 0, {"1,2"}},
      {"\\w+", E, "  ab_1 ", 0, {"2,6"}},
      {"\\S+", E, "  ab ", 0, {"2,4"}},
      {"\\`a", E, "aa", 0, {"0,1"}},
      {"a\\'", E, "aa", 0, {"1,2"}},
      {"(()|a)*b", E, "aab", 0, {"0,3", "1,2", "-"}},
  };
  for (const MatchCase &c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
    regex_t re;
    ASSERT_EQ(regcomp(&re, c.pattern, c.cflags), 0);
    // Room for the whole match and three groups, the most a row lists. A row with more positions
    // needs a larger array and a larger count in the call below, or the loop reads past the end.
    regmatch_t m[4];
    int r = regexec(&re, c.subject, 4, m, c.eflags);
    // Without positions the deterministic states answer: the same way.
    EXPECT_EQ(regexec(&re, c.subject, 0, nullptr, c.eflags), r);
    if (c.positions.empty()) {
      EXPECT_EQ(r, REG_NOMATCH);
    } else {
      // Stops here on a failed match, because the positions compared next would hold nothing
      // meaningful.
      ASSERT_EQ(r, 0);
      for (size_t i = 0; i < c.positions.size(); ++i)
        EXPECT_EQ(pair(m[i]), c.positions[i]) << "position " << i;
    }
    regfree(&re);
  }
}

TEST(Regex, FlagsNoSubAndStartEnd) {
  regex_t re;
  ASSERT_EQ(regcomp(&re, "b+", REG_EXTENDED | REG_NOSUB), 0);
  // 77 is a marker that the subject "abbc" could not produce as an offset, so a write by regexec
  // would be noticed.
  regmatch_t m[1] = {{77, 77}};
  EXPECT_EQ(regexec(&re, "abbc", 1, m, 0), 0);
  EXPECT_EQ(m[0].rm_so, 77) << "no positions with REG_NOSUB";
  EXPECT_EQ(regexec(&re, "abbc", 0, nullptr, 8), REG_BADPAT);
  regfree(&re);

  ASSERT_EQ(regcomp(&re, "^b", REG_EXTENDED), 0);
  // With REG_STARTEND the first entry is input as well as output. It limits the search to bytes 1
  // up to 3 of "abbc", where "^" matches at the start of the range, yet the result 1,2 still
  // counts from the start of the string.
  m[0] = {1, 3};
  EXPECT_EQ(regexec(&re, "abbc", 1, m, REG_STARTEND), 0);
  EXPECT_EQ(pair(m[0]), "1,2");
  regfree(&re);

  // Two searches with one expression give the same answers.
  ASSERT_EQ(regcomp(&re, "(ab)+", REG_EXTENDED), 0);
  // The group repeats over 1,3 and then 3,5, and the last repetition is the one reported.
  for (int i = 0; i < 2; ++i) {
    regmatch_t g[2];
    ASSERT_EQ(regexec(&re, "xababy", 2, g, 0), 0);
    EXPECT_EQ(pair(g[0]), "1,5");
    EXPECT_EQ(pair(g[1]), "3,5");
  }
  regfree(&re);
}

// The map is read straight after regcomp, so compiling alone must fill it. Ignoring case, a match
// can begin with "A", "a" or a digit from 0 to 2; the loop collects the bytes in ascending order,
// hence "012Aa".
TEST(Regex, FastmapOfFirstBytes) {
  regex_t re;
  ASSERT_EQ(regcomp(&re, "(Ab|[0-2])c", REG_EXTENDED | REG_ICASE), 0);
  std::string first;
  for (int c = 0; c < 256; ++c)
    if (re.fastmap[c])
      first += (char)c;
  EXPECT_EQ(first, "012Aa");
  EXPECT_FALSE(re.can_be_null);
  regfree(&re);
  // An expression that can match nothing sets `can_be_null`, so the map of first bytes cannot rule
  // out an empty subject.
  ASSERT_EQ(regcomp(&re, "^x*", REG_EXTENDED), 0);
  EXPECT_TRUE(re.can_be_null);
  regmatch_t m[1];
  EXPECT_EQ(regexec(&re, "", 1, m, 0), 0) << "the empty subject matches";
  EXPECT_EQ(pair(m[0]), "0,0");
  regfree(&re);
}

TEST(Regex, ErrorTexts) {
  const regex_t *none = nullptr;
  char buffer[4];
  // The result is the size of the full text with its terminator, 8 + 1 for "No match", even when
  // the buffer is smaller. Four bytes then receive three characters and the terminator, and a null
  // buffer of size 0 just asks for the size.
  EXPECT_EQ(regerror(REG_NOMATCH, none, buffer, sizeof buffer), 9u);
  EXPECT_STREQ(buffer, "No ");
  EXPECT_EQ(regerror(REG_NOMATCH, none, nullptr, 0), 9u);
  char big[64];
  const char *texts[] = {"Success",
                         "No match",
                         "Invalid regular expression",
                         "Invalid collation character",
                         "Invalid character class name",
                         "Trailing backslash",
                         "Invalid back reference",
                         "Unmatched [, [^, [:, [., or [=",
                         "Unmatched ( or \\(",
                         "Unmatched \\{",
                         "Invalid content of \\{\\}",
                         "Invalid range end",
                         "Memory exhausted",
                         "Invalid preceding regular expression",
                         "Premature end of regular expression",
                         "Regular expression too big",
                         "Unmatched ) or \\)"};
  // The code is the index into `texts`, so the order of that array is tied to the numeric values
  // of the error codes.
  for (int code = 0; code <= 16; ++code) {
    EXPECT_EQ(regerror(code, none, big, sizeof big), strlen(texts[code]) + 1);
    EXPECT_STREQ(big, texts[code]);
  }
  // A code past the table ends the process. The call runs in a child process, and the empty
  // pattern accepts whatever it prints.
  EXPECT_DEATH(regerror(17, none, big, sizeof big), "");
}

TEST(Regex, SyntaxWordInterface) {
  // The syntax is state shared by later compiles, and setting it returns the previous value. The 0
  // expected here holds only while other tests leave it at 0, which is why this test puts it back
  // at its end.
  uint32_t old = pattern_set_syntax(syntax_posix_extended);
  EXPECT_EQ(old, 0u);
  regex_t re = {};
  EXPECT_EQ(pattern_compile_with_syntax("*a", 2, &re),
            std::string("Invalid preceding regular expression"));
  // Every compile through this interface starts from a zeroed expression, and a null result means
  // success, otherwise the error text comes back.
  re = {};
  ASSERT_EQ(pattern_compile_with_syntax("b+", 2, &re), nullptr);
  // The last two numbers are the start and how far it may advance. From 3 with a range of 2 the
  // search reaches the "b" at 4; with a range of 0 it tries position 3 alone, finds "c" and fails.
  // pattern_match below does not advance and returns a length.
  EXPECT_EQ(pattern_search(&re, "abbcb", 5, 0, 5), 1);
  EXPECT_EQ(pattern_search(&re, "abbcb", 5, 3, 2), 4);
  EXPECT_EQ(pattern_search(&re, "abbcb", 5, 3, 0), -1);
  EXPECT_EQ(pattern_match(&re, "abbcb", 5, 1), 2);
  EXPECT_EQ(pattern_match(&re, "abbcb", 5, 0), -1);
  regfree(&re);
  pattern_set_syntax(syntax_posix_basic);
  re = {};
  ASSERT_EQ(pattern_compile_with_syntax("a+", 2, &re), nullptr);
  // In the basic syntax "+" is an ordinary character, so both bytes match; as an operator it would
  // give 1.
  EXPECT_EQ(pattern_match(&re, "a+", 2, 0), 2);
  regfree(&re);

  // Registers, allocated by the engine or attached by the caller, and two
  // strings searched as one.
  pattern_set_syntax(syntax_posix_extended);
  re = {};
  ASSERT_EQ(pattern_compile_with_syntax("(b+)(c)", 7, &re), nullptr);
  // Empty registers make the engine allocate the arrays, which the caller then releases with free.
  pattern_registers regs = {};
  EXPECT_EQ(pattern_search(&re, "abbcb", 5, 0, 5, &regs), 1);
  ASSERT_GE(regs.num_regs, 3u);
  EXPECT_EQ(regs.start[1], 1);
  EXPECT_EQ(regs.end[1], 3);
  EXPECT_EQ(regs.start[2], 3);
  free(regs.start);
  free(regs.end);
  tamsel::regoff_t starts[2], ends[2];
  // From here the registers point at the two local arrays, which must not be freed. They hold the
  // whole match and group 1; group 2 has no slot.
  pattern_set_registers(&re, &regs, 2, starts, ends);
  // The two pieces read as "abbc", and the match "bbc" crosses the border between them, so its
  // positions 1 and 4 count over the joined text. The final argument is where the subject stops.
  EXPECT_EQ(tamsel::pattern_search_2(&re, "ab", 2, "bc", 2, 0, 4, &regs, 4),
            1);
  EXPECT_EQ(starts[0], 1);
  EXPECT_EQ(ends[0], 4);
  EXPECT_EQ(starts[1], 1);
  EXPECT_EQ(tamsel::pattern_match_2(&re, "ab", 2, "bc", 2, 1, &regs, 4), 3);
  EXPECT_EQ(tamsel::pattern_match_2(&re, "ab", 2, "bc", 2, 1, &regs, 3), -1)
      << "the subject stops before the c";
  regfree(&re);
  pattern_set_syntax(0);
}

// Expected answers are 1 for yes, 0 for no and -1 for neither.
struct AnswerCase {
  const char *answer;
  int expected;
};

// The first character decides: "yup" is yes and "ny" is no, while a leading blank or an empty
// answer is neither. A missing locale leaves this helper early, but the calling test goes on.
void check_answers(const char *locale) {
  ASSERT_NE(setlocale(LC_ALL, locale), nullptr) << locale;
  const AnswerCase cases[] = {{"y", 1},   {"Yes", 1}, {"yup", 1},
                              {"n", 0},   {"ny", 0},  {"No", 0},
                              {"x", -1},  {"", -1},   {" y", -1}};
  for (const AnswerCase &c : cases)
    EXPECT_EQ(match_yes_no_answer(c.answer), c.expected)
        << locale << ": " << c.answer;
  setlocale(LC_ALL, "C");
}

TEST(YesNo, AnswersInTheCAndAUtf8Locale) {
  check_answers("C");
  check_answers("C.UTF-8");
  // With the patterns of the locale taken even under POSIXLY_CORRECT.
  setenv("POSIXLY_CORRECT", "", 1);
  check_answers("C");
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  unsetenv("POSIXLY_CORRECT");
  EXPECT_STREQ(localized_answer_pattern("^[yY]", YESEXPR, false), "^[yY]");
}

TEST(Regex, MultibyteCharactersAreOneCharacter) {
  // Set before compiling and matching, so that the bytes c3 a9 are read as one character.
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  regex_t re;
  // The escape \xa9 ends at the "x" because that is no hexadecimal digit; a letter from a to f
  // there would be swallowed into it.
  ASSERT_EQ(regcomp(&re, "^[\xc3\xa9x].$", REG_EXTENDED), 0);
  regmatch_t m[1];
  // A character of two bytes and one of three satisfy the bracket and the dot, giving an end of 5.
  // "xab" below has three characters and fails at "$".
  EXPECT_EQ(regexec(&re, "\xc3\xa9\xe2\x82\xac", 1, m, 0), 0);
  EXPECT_EQ(pair(m[0]), "0,5") << "positions are byte offsets";
  EXPECT_EQ(regexec(&re, "xab", 1, m, 0), REG_NOMATCH);
  regfree(&re);
  setlocale(LC_ALL, "C");
}

} // namespace
