// The support library's regular-expression engine through its POSIX layer
// and its lower layer.
#include "support/posix-regex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each pair is a start offset and the offset just past the last byte, so {1, 4} covers bytes 1 to
// 3 of the subject.
typedef std::vector<std::pair<int, int>> Pairs;

const int E = REG_EXTENDED;

// An entry of {-1, -1} in want says that the group took no part in the match. When matches is
// false, want is not looked at.
struct MatchCase {
  const char *pattern;
  int cflags;
  // Handed to the matcher through c_str(), so the subject ends at its first zero byte.
  std::string subject;
  int eflags;
  bool matches;
  Pairs want;  // the whole match, then groups; only these entries are checked
};

std::string label(const MatchCase &c) {
  return std::string("/") + c.pattern + "/ flags " + std::to_string(c.cflags) +
         " on \"" + c.subject + "\"";
}

// Compiles, runs and frees one pattern per case. A pattern that fails to compile ends the whole
// table, because ASSERT_EQ returns from this function; a wrong result only records a failure and
// the loop goes on.
void check_matches(const std::vector<MatchCase> &cases) {
  for (const MatchCase &c : cases) {
    SCOPED_TRACE(label(c));
    regex_pattern re = {};
    ASSERT_EQ(posix_regcomp(&re, c.pattern, c.cflags), 0);
    // Ten entries hold the whole match and nine groups, so a want list must not be longer than
    // ten.
    regex_match_pair m[10];
    // The filler differs from -1, the value for a group without a match, so an entry the matcher
    // never wrote cannot pass for an unset group.
    for (auto &p : m)
      p = {-7, -7};
    int r = posix_regexec(&re, c.subject.c_str(), 10, m, c.eflags);
    EXPECT_EQ(r, c.matches ? 0 : REG_NOMATCH);
    if (r == 0)
      for (size_t i = 0; i < c.want.size(); ++i) {
        EXPECT_EQ(m[i].rm_so, c.want[i].first) << "entry " << i;
        EXPECT_EQ(m[i].rm_eo, c.want[i].second) << "entry " << i;
      }
    posix_regfree(&re);
  }
}

TEST(Regex, ExtendedSyntax) {
  // Position beats length: a* on "xaaay" gives the empty match at 0, not the three letters at 1.
  // For (a|ab)(c|bcd)(d*) on "abcd", both a+bcd and ab+c+d reach offset 4; the first is found
  // first, so group 1 ends at 1 and group 3 is empty at 4.
  check_matches({
      {"abc", E, "xabcy", 0, true, {{1, 4}}},
      {"abc", E, "xabx", 0, false, {}},
      {"", E, "abc", 0, true, {{0, 0}}},
      // Leftmost first, then longest.
      {"a*", E, "xaaay", 0, true, {{0, 0}}},
      {"a+", E, "xaaay", 0, true, {{1, 4}}},
      {"a|ab|abc", E, "abcd", 0, true, {{0, 3}}},
      {"b+|a", E, "ab", 0, true, {{0, 1}}},
      {"x*", E, "xxxy", 0, true, {{0, 3}}},
      {"a?b", E, "caab", 0, true, {{2, 4}}},
      // Groups: the last iteration counts, a group outside the match is -1.
      {"(a*)(b*)", E, "aabbb", 0, true, {{0, 5}, {0, 2}, {2, 5}}},
      {"(a)|b", E, "b", 0, true, {{0, 1}, {-1, -1}}},
      {"x(a|b)*y", E, "xababy", 0, true, {{0, 6}, {4, 5}}},
      {"(ab){1,2}c", E, "ababc", 0, true, {{0, 5}, {2, 4}}},
      {"(a{2}){2}", E, "aaaaa", 0, true, {{0, 4}, {2, 4}}},
      {"()", E, "x", 0, true, {{0, 0}, {0, 0}}},
      {"(a*)*", E, "aaa", 0, true, {{0, 3}}},
      {"(a*)+b", E, "aab", 0, true, {{0, 3}}},
      {"(|a)+", E, "aa", 0, true, {{0, 2}}},
      // The first longest match found keeps its groups.
      {"(a|ab)(c|bcd)(d*)", E, "abcd", 0, true, {{0, 4}, {0, 1}, {1, 4}, {4, 4}}},
      // Intervals.
      {"a{2}", E, "aaa", 0, true, {{0, 2}}},
      {"a{2,}", E, "aaaaa", 0, true, {{0, 5}}},
      {"a{,2}", E, "aaa", 0, true, {{0, 2}}},
      {"a{2,3}", E, "aaaa", 0, true, {{0, 3}}},
      {"a{3}", E, "aa", 0, false, {}},
      {"a{0}b", E, "ab", 0, true, {{1, 2}}},
      {"x{1}{2}", E, "xxx", 0, true, {{0, 2}}},
      {"(a?){3}b", E, "ab", 0, true, {{0, 2}}},
      {"a{1,32767}", E, "aaa", 0, true, {{0, 3}}},
      // An operator after a run of literals repeats only its last byte.
      {"ab{2}c", E, "xabbc", 0, true, {{1, 5}}},
      {"ab*", E, "abbbc", 0, true, {{0, 4}}},
      {"abc?d", E, "abd", 0, true, {{0, 3}}},
      {"ba{0}c", E, "bac bc", 0, true, {{4, 6}}},
      // Repetition operators in a row merge.
      {"a+?", E, "aaa", 0, true, {{0, 3}}},
      {"ba?+", E, "b", 0, true, {{0, 1}}},
      // Back-references.
      {"(a+)b\\1", E, "aaabaa", 0, true, {{1, 6}, {1, 3}}},
      {"(a)\\1", E, "ab", 0, false, {}},
      // Anchors.
      {"^abc$", E, "abc", 0, true, {{0, 3}}},
      {"abc$", E, "abcd", 0, false, {}},
      {"a^b", E, "a^b", 0, false, {}},
      {"(^a|b)c", E, "bc", 0, true, {{0, 2}}},
      {"a)", E, "xa)", 0, true, {{1, 3}}},
      // Bracket expressions.
      {"[[:digit:]]+", E, "ab123c", 0, true, {{2, 5}}},
      {"[^a-c]+", E, "abcdef", 0, true, {{3, 6}}},
      {"[]a]+", E, "]a]b", 0, true, {{0, 3}}},
      {"[a-]+", E, "-a-b", 0, true, {{0, 3}}},
      {"[[:alpha:][:digit:]_]+", E, "!a1_b!", 0, true, {{1, 5}}},
      {"[[:space:]]", E, "a\tb", 0, true, {{1, 2}}},
      {"[[:punct:]]+", E, "ab!?c", 0, true, {{2, 4}}},
      {"[[.-.]a]+", E, "x-a-", 0, true, {{1, 4}}},
      {"[[=a=]]", E, "ba", 0, true, {{1, 2}}},
      {"[\\]+", E, "a\\\\", 0, true, {{1, 3}}},
      // Word operators.
      {"\\bfoo\\b", E, "a foo b", 0, true, {{2, 5}}},
      {"\\bfoo\\b", E, "afoo", 0, false, {}},
      {"\\<b", E, "ab b", 0, true, {{3, 4}}},
      {"o\\>", E, "oo o", 0, true, {{1, 2}}},
      {"\\w+", E, "!ab_c!", 0, true, {{1, 5}}},
      {"\\W", E, "ab!", 0, true, {{2, 3}}},
      {"\\Boo", E, "foo", 0, true, {{1, 3}}},
      {"\\`a", E, "aa", 0, true, {{0, 1}}},
      {"a\\'", E, "aa", 0, true, {{1, 2}}},
  });
}

// Ambiguous nested loops that can split a long text in very many ways
// still answer: with a match, and without one.
TEST(Regex, AmbiguousLoopsAnswer) {
  // Forty letters can be cut into non-empty runs in 2^39 ways, so a matcher that tried each split
  // for (a*)*b would not finish in reasonable time.
  const std::string run(40, 'a');
  // In the last case the loop takes bytes 0 to 37, a{2} takes 38 and 39, and b stands at 40. Group
  // 1 reports {38, 38} because its last iteration is an empty one at the place where the loop
  // stops.
  check_matches({
      {"(a*)*b", E, run, 0, false, {}},
      {"(a*)*b", E, run + "b", 0, true, {{0, 41}}},
      {"(a|a)*b", E, run, 0, false, {}},
      {"(a|aa)+$", E, run + "b", 0, false, {}},
      {"((a*)*)*c|(a?)*", E, run, 0, true, {{0, 40}}},
      {"(a*){2,5}(a*)*b", E, run, 0, false, {}},
      {"(a*|b)*c", E, run + "bc", 0, true, {{0, 42}}},
      {"(x|a*)*(a{2})b", E, run + "b", 0, true, {{0, 41}, {38, 38}, {38, 40}}},
  });
}

TEST(Regex, BasicSyntax) {
  // Without REG_EXTENDED the backslash turns operators on instead of off: a{2} is four literal
  // bytes, while a\{2,3\} is an interval. A star with nothing before it is literal, also after ^.
  // In \(\1\) group 1 is still open when \1 is read, so it stands for the digit and matches the 1
  // of "x1".
  check_matches({
      {"a\\(b*\\)c", 0, "abbbc", 0, true, {{0, 5}, {1, 4}}},
      {"\\(a\\)\\1", 0, "xaa", 0, true, {{1, 3}, {1, 2}}},
      {"\\(\\1\\)", 0, "x1", 0, true, {{1, 2}, {1, 2}}},
      {"*a", 0, "x*a", 0, true, {{1, 3}}},
      {"^*", 0, "*", 0, true, {{0, 1}}},
      {"a**", 0, "aaa", 0, true, {{0, 3}}},
      {"a\\{2,3\\}", 0, "aaaa", 0, true, {{0, 3}}},
      {"a{2}", 0, "a{2}", 0, true, {{0, 4}}},
      {"a+?", 0, "a+?", 0, true, {{0, 3}}},
      {"a\\+", 0, "aaa", 0, true, {{0, 3}}},
      {"ab\\?c", 0, "ac", 0, true, {{0, 2}}},
      {"(a)", 0, "(a)", 0, true, {{0, 3}}},
      {"a|b", 0, "a|b", 0, true, {{0, 3}}},
      {"a^", 0, "a^", 0, true, {{0, 2}}},
      {"$a", 0, "$a", 0, true, {{0, 2}}},
      {"\\(^a\\)", 0, "a", 0, true, {{0, 1}, {0, 1}}},
      {"a$", 0, "ba", 0, true, {{1, 2}}},
  });
}

TEST(Regex, NewlineCaseAndExecutionFlags) {
  const int N = REG_NEWLINE, I = REG_ICASE;
  // REG_NEWLINE does two things: dot and negated lists stop matching a newline, and the anchors
  // also match beside one. REG_NOTBOL denies only the start of the text, so ^a still matches at 2
  // in "b\na". With REG_ICASE, [^A] rejects both cases of the letter, which leaves the b at 1 in
  // "ab".
  check_matches({
      {"a.b", E, "a\nb", 0, true, {{0, 3}}},
      {"a.b", E | N, "a\nb", 0, false, {}},
      {"a[^x]b", E | N, "a\nb", 0, false, {}},
      {"a[^x]b", E, "a\nb", 0, true, {{0, 3}}},
      {"^b", E | N, "a\nb", 0, true, {{2, 3}}},
      {"^b", E, "a\nb", 0, false, {}},
      {"a$", E | N, "a\nb", 0, true, {{0, 1}}},
      {"^a", E, "a", REG_NOTBOL, false, {}},
      {"^a", E | N, "b\na", REG_NOTBOL, true, {{2, 3}}},
      {"a$", E, "a", REG_NOTEOL, false, {}},
      {"abc", E | I, "xABC", 0, true, {{1, 4}}},
      {"A[B]C", E | I, "abc", 0, true, {{0, 3}}},
      {"[[:upper:]]+", E | I, "ab", 0, true, {{0, 2}}},
      {"(a)\\1", E | I, "aA", 0, true, {{0, 2}}},
      {"[^A]", E | I, "ab", 0, true, {{1, 2}}},
  });
}

// With REG_NOSUB the array must keep its filler after a successful search as well as after a
// failed one, even though its size, 3, is passed in.
TEST(Regex, NoSubLeavesTheMatchArrayAlone) {
  regex_pattern re = {};
  ASSERT_EQ(posix_regcomp(&re, "(a)(b)", REG_EXTENDED | REG_NOSUB), 0);
  // The groups are still counted at compile time, although their offsets are not reported.
  EXPECT_EQ(re.group_count, 2u);
  regex_match_pair m[3] = {{-5, -5}, {-5, -5}, {-5, -5}};
  EXPECT_EQ(posix_regexec(&re, "xab", 3, m, 0), 0);
  EXPECT_EQ(posix_regexec(&re, "xa", 3, m, 0), REG_NOMATCH);
  for (const auto &p : m) {
    EXPECT_EQ(p.rm_so, -5);
    EXPECT_EQ(p.rm_eo, -5);
  }
  posix_regfree(&re);
  // Freeing also resets the fields, so the struct holds no dangling pointers. The Limits test
  // compiles into the same struct again after a free without clearing it.
  EXPECT_EQ(re.code, nullptr);
  EXPECT_EQ(re.first_bytes, nullptr);
  EXPECT_EQ(re.code_used, 0u);
}

// The driver's version check.
TEST(Regex, VersionPattern) {
  regex_pattern re = {};
  // Each number is a lone 0 or starts with a nonzero digit. In "1.02" the second number can only
  // be 0, after which neither a dot nor the end follows, so the text is refused.
  ASSERT_EQ(posix_regcomp(&re, "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$",
                          REG_EXTENDED | REG_NOSUB),
            0);
  // A count of zero with a null array is a valid call when only the yes or no answer is wanted.
  for (const char *good : {"13.3.0", "10.0.1", "0", "1.0.0.0", "9"})
    EXPECT_EQ(posix_regexec(&re, good, 0, nullptr, 0), 0) << good;
  for (const char *bad : {"01.2", "1..2", "1.", "", "v1", "1.02", ".1", "1.2 "})
    EXPECT_EQ(posix_regexec(&re, bad, 0, nullptr, 0), REG_NOMATCH) << bad;
  posix_regfree(&re);
}

TEST(Regex, CompileErrors) {
  // For a{2,1} and a{40000} the code depends on what follows: REG_EBRACE when the pattern ends
  // there, REG_BADBR when another byte comes after. An upper bound of 32768 gives REG_BADBR even
  // at the end, one above the 32767 that ExtendedSyntax accepts.
  struct Case {
    const char *pattern;
    int cflags;
    int code;
  } cases[] = {
      {"a{1,32768}", E, REG_BADBR},
      {"a{2,1}", E, REG_EBRACE},
      {"a{2,1}b", E, REG_BADBR},
      {"a{1", E, REG_EBRACE},
      {"a{1,", E, REG_EBRACE},
      {"a{40000}", E, REG_EBRACE},
      {"a{40000}b", E, REG_BADBR},
      {"a{x}", E, REG_BADBR},
      {"a{}", E, REG_BADBR},
      {"(a", E, REG_EPAREN},
      {"((a)", E, REG_EPAREN},
      {"a)", E, 0},
      {"[[:foo:]]", E, REG_ECTYPE},
      {"[[:alphabet:]]", E, REG_ECTYPE},
      {"[[:alpha:]-z]", E, REG_ERANGE},
      {"[[.ab.]]", E, REG_ECOLLATE},
      {"a\\", E, REG_EESCAPE},
      {"[a", E, REG_EBRACK},
      {"[[:alpha:]", E, REG_EBRACK},
      {"[z-a]", E, REG_ERANGE},
      {"\\1", E, REG_ESUBREG},
      {"(a)\\2", E, REG_ESUBREG},
      {"*a", E, REG_BADRPT},
      {"a|*b", E, REG_BADRPT},
      {"(+a)", E, REG_BADRPT},
      {"^*", E, REG_BADRPT},
      {"{1}a", E, REG_BADRPT},
      {"a\\{1,32768\\}", 0, REG_BADBR},
      {"a\\{2,1\\}", 0, REG_EBRACE},
      {"a\\{1", 0, REG_EBRACE},
      {"\\(a", 0, REG_EPAREN},
      {"a\\)", 0, REG_EPAREN},  // an unmatched close comes back as 8
      {"[b-a]", 0, REG_ERANGE},
      {"a\\", 0, REG_EESCAPE},
  };
  for (const Case &c : cases) {
    regex_pattern re = {};
    EXPECT_EQ(posix_regcomp(&re, c.pattern, c.cflags), c.code)
        << c.pattern << " flags " << c.cflags;
    // Runs after failed compiles too, so freeing must cope with a pattern that was never
    // completed.
    posix_regfree(&re);
  }
}

TEST(Regex, ErrorMessages) {
  // The index is the error code, so the order of the strings is part of what is checked.
  const char *const want[17] = {
      "Success",
      "No match",
      "Invalid regular expression",
      "Invalid collation character",
      "Invalid character class name",
      "Trailing backslash",
      "Invalid back reference",
      "Unmatched [ or [^",
      "Unmatched ( or \\(",
      "Unmatched \\{",
      "Invalid content of \\{\\}",
      "Invalid range end",
      "Memory exhausted",
      "Invalid preceding regular expression",
      "Premature end of regular expression",
      "Regular expression too big",
      "Unmatched ) or \\)",
  };
  for (int code = 0; code < 17; ++code) {
    char buffer[64];
    // Filling the buffer first makes a missing terminator show up as trailing x characters in the
    // comparison.
    memset(buffer, 'x', sizeof buffer);
    // The result is the size needed for the whole message with its terminator, whatever the size
    // of the buffer.
    EXPECT_EQ(posix_regerror(code, nullptr, buffer, sizeof buffer), strlen(want[code]) + 1);
    EXPECT_STREQ(buffer, want[code]) << code;
  }
  char small[8];
  // "Memory exhausted" needs 16 bytes and a terminator, hence 17. The 8-byte buffer receives the
  // first 7 characters and a terminator.
  EXPECT_EQ(posix_regerror(REG_ESPACE, nullptr, small, sizeof small), 17u);
  EXPECT_STREQ(small, "Memory ");
  char untouched[4] = {'q', 'q', 'q', 'q'};
  // With a buffer size of 0 nothing may be written, not even a terminator, but the needed size is
  // still returned.
  EXPECT_EQ(posix_regerror(REG_NOMATCH, nullptr, untouched, 0), 9u);
  EXPECT_EQ(untouched[0], 'q');
  // Code 17 is one past the last message and ends the process instead of returning a text. The
  // empty pattern accepts whatever the dying child prints.
  EXPECT_DEATH(posix_regerror(17, nullptr, small, sizeof small), "");
}

TEST(Regex, Limits) {
  // 65536 bytes of program at most.
  std::string fits(60000, 'a'), too_big(70000, 'a');
  regex_pattern re = {};
  EXPECT_EQ(posix_regcomp(&re, fits.c_str(), E), 0);
  EXPECT_EQ(posix_regexec(&re, (fits + "b").c_str(), 0, nullptr, 0), 0);
  posix_regfree(&re);
  // One byte of program per literal would already pass the limit here, while the 60000 letters
  // above still fit with their overhead.
  EXPECT_EQ(posix_regcomp(&re, too_big.c_str(), E), REG_TOO_BIG);
  posix_regfree(&re);

  // Groups nest without a depth limit; those above 255 record nothing.
  std::string nested = std::string(300, '(') + "a" + std::string(300, ')');
  ASSERT_EQ(posix_regcomp(&re, nested.c_str(), E), 0);
  EXPECT_EQ(re.group_count, 300u);
  // Entry 0 is the whole match, 1 to 300 are the groups, and 301 lies past the last group. The
  // matcher must set that extra entry to -1 as well.
  std::vector<regex_match_pair> m(302, regex_match_pair{-7, -7});
  ASSERT_EQ(posix_regexec(&re, "xa", m.size(), m.data(), 0), 0);
  EXPECT_EQ(m[0].rm_so, 1);
  // Group 255 is the last one with offsets; 256 and up read as unset although they enclose the
  // same letter.
  EXPECT_EQ(m[255].rm_so, 1);
  EXPECT_EQ(m[255].rm_eo, 2);
  EXPECT_EQ(m[256].rm_so, -1);
  EXPECT_EQ(m[300].rm_eo, -1);
  EXPECT_EQ(m[301].rm_so, -1);
  posix_regfree(&re);
  std::string deep = std::string(20000, '(') + "a" + std::string(20000, ')');
  ASSERT_EQ(posix_regcomp(&re, deep.c_str(), E), 0);
  EXPECT_EQ(posix_regexec(&re, "a", 0, nullptr, 0), 0);
  posix_regfree(&re);

  // The failure stack is bounded: a greedy loop over a very long run runs
  // out and reads as no match, while a shorter run matches.
  ASSERT_EQ(posix_regcomp(&re, "a*b", E), 0);
  EXPECT_EQ(posix_regexec(&re, (std::string(1000, 'a') + "b").c_str(), 0, nullptr, 0), 0);
  std::string run(200000, 'a');
  EXPECT_EQ(posix_regexec(&re, (run + "b").c_str(), 0, nullptr, 0), REG_NOMATCH);
  // The lower layer tells the two outcomes apart: -2 means the stack ran out, -1 means no match.
  // The POSIX layer turns both into REG_NOMATCH.
  EXPECT_EQ(regex_search(&re, run.c_str(), static_cast<int>(run.size()), 0,
                         static_cast<int>(run.size()), nullptr),
            -2);
  posix_regfree(&re);
}

TEST(Regex, LowerLayer) {
  // The call returns the setting it replaces, which the next line confirms. The setting outlives
  // the test, so the old value is put back at the end.
  unsigned old = regex_set_syntax(syntax_posix_extended);
  EXPECT_EQ(regex_set_syntax(syntax_posix_extended), syntax_posix_extended);
  regex_set_syntax(old);
  regex_set_syntax(syntax_posix_extended);

  // Registers allocated by the engine: at least 30 entries.
  regex_pattern re = {};
  // Success is a null result; the length is passed explicitly.
  ASSERT_EQ(regex_compile_pattern("(a+)(x)?", 8, &re), nullptr);
  EXPECT_EQ(re.anchors_at_newlines, 1);
  // Empty registers let the engine allocate both arrays on the first match. The caller then owns
  // them and releases them with free().
  match_registers regs = {0, nullptr, nullptr};
  EXPECT_EQ(regex_search(&re, "baab", 4, 0, 4, &regs), 1);
  ASSERT_GE(regs.count, 30u);
  EXPECT_EQ(regs.start[0], 1);
  EXPECT_EQ(regs.end[0], 3);
  EXPECT_EQ(regs.start[1], 1);
  EXPECT_EQ(regs.end[1], 3);
  // Group 2, the optional x, took no part, and entry 3 belongs to no group; both read -1.
  EXPECT_EQ(regs.start[2], -1);
  EXPECT_EQ(regs.start[3], -1);
  EXPECT_EQ(re.register_mode, 1);
  free(regs.start);
  free(regs.end);

  // Searching backwards, over two pieces, and matching at a position.
  EXPECT_EQ(regex_search(&re, "aba", 3, 2, -2, nullptr), 2);
  EXPECT_EQ(regex_search(&re, "bbb", 3, 2, -2, nullptr), -1);
  EXPECT_EQ(regex_search(&re, "abc", 3, 5, 1, nullptr), -1);
  // Matching at a position returns the length matched, not an offset: "aa" gives 2.
  EXPECT_EQ(regex_match(&re, "aab", 3, 0, nullptr), 2);
  EXPECT_EQ(regex_match(&re, "aab", 3, 2, nullptr), -1);
  posix_regfree(&re);

  re = {};
  ASSERT_EQ(regex_compile_pattern("ab+c", 4, &re), nullptr);
  // The pieces read as one text, "xabbcy". The match starts at 1 and spans the join at 3; the next
  // call gives its length, 4.
  EXPECT_EQ(regex_search_2(&re, "xab", 3, "bcy", 3, 0, 6, nullptr, 6), 1);
  EXPECT_EQ(regex_match_2(&re, "xab", 3, "bcy", 3, 1, nullptr, 6), 4);
  // The text ends at the stop position.
  EXPECT_EQ(regex_match_2(&re, "xab", 3, "bcy", 3, 1, nullptr, 4), -1);

  // Caller-supplied registers.
  regex_offset starts[2], ends[2];
  // A nonzero count makes the engine use the caller's arrays; a count of 0 goes back to the mode
  // in which it allocates its own.
  regex_set_registers(&re, &regs, 2, starts, ends);
  EXPECT_EQ(re.register_mode, 1);
  EXPECT_EQ(regs.start, starts);
  regex_set_registers(&re, &regs, 0, nullptr, nullptr);
  EXPECT_EQ(re.register_mode, 0);
  EXPECT_EQ(regs.count, 0u);
  posix_regfree(&re);

  // The first match found, without looking for a longer one.
  re = {};
  // With syntax_first_match the first alternative wins and one byte is matched; compiled without
  // it, the same pattern takes both bytes of "ab".
  ASSERT_EQ(regex_compile_code("a|ab", 4, syntax_posix_extended | syntax_first_match, &re), 0);
  EXPECT_EQ(regex_match(&re, "ab", 2, 0, nullptr), 1);
  ASSERT_EQ(regex_compile_code("a|ab", 4, syntax_posix_extended, &re), 0);
  EXPECT_EQ(regex_match(&re, "ab", 2, 0, nullptr), 2);
  EXPECT_EQ(regex_compile_code("(a", 2, syntax_posix_extended, &re), REG_EPAREN);
  // Here the unmatched close has a code of its own, while posix_regcomp reports REG_EPAREN for it.
  EXPECT_EQ(regex_compile_code("a)", 2, syntax_posix_basic | syntax_plain_parens, &re),
            REG_UNMATCHED_CLOSE);
  posix_regfree(&re);
  regex_set_syntax(old);
}

TEST(Regex, FirstByteMap) {
  // The string must list its bytes in ascending order, because the loop below collects them from 0
  // to 255. In a*b the star may match nothing, so b can begin a match too.
  struct Case {
    const char *pattern;
    const char *first;  // every byte that may begin a match
    bool empty;
  } cases[] = {
      {"ab|cd", "ac", false},
      {"a*b", "ab", false},
      {"x?", "x", true},
      {"(^|q)z", "qz", false},
      {"[0-2]k", "012", false},
      {"\\<w", "w", false},
  };
  for (const Case &c : cases) {
    regex_pattern re = {};
    ASSERT_EQ(posix_regcomp(&re, c.pattern, E), 0) << c.pattern;
    ASSERT_NE(re.first_bytes, nullptr);
    // The map is already built when posix_regcomp returns; no search has run yet.
    EXPECT_EQ(re.first_bytes_ready, 1);
    EXPECT_EQ(re.may_match_empty, c.empty) << c.pattern;
    std::string got;
    for (int b = 0; b < 256; ++b)
      if (re.first_bytes[b])
        got += static_cast<char>(b);
    EXPECT_EQ(got, c.first) << c.pattern;
    posix_regfree(&re);
  }
}

// The one-shot pattern keeps its state between calls, so one test walks it.
TEST(Regex, OneShotPattern) {
  // Must run before any one-shot pattern is compiled in this process, since a null argument then
  // reports that there is none.
  EXPECT_STREQ(regex_comp_static(nullptr), "No previous regular expression");
  EXPECT_EQ(regex_exec_static("anything"), 0);
  // The one-shot compile takes no syntax argument and follows the global setting; \{2\} is an
  // interval only in the basic syntax.
  unsigned old = regex_set_syntax(syntax_posix_basic);
  EXPECT_EQ(regex_comp_static("a\\{2\\}b"), nullptr);
  // Once a pattern is set, null succeeds and keeps it, as the two searches below show.
  EXPECT_EQ(regex_comp_static(nullptr), nullptr);
  EXPECT_EQ(regex_exec_static("xaab"), 1);
  EXPECT_EQ(regex_exec_static("xab"), 0);
  EXPECT_STREQ(regex_comp_static("\\(a"), "Unmatched ( or \\(");
  EXPECT_EQ(regex_exec_static("a"), 0);
  regex_set_syntax(old);
}

}  // namespace
