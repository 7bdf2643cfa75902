// The search of the utilities' regular expressions: match and group
// positions for basic and extended syntax, back-references, anchors and
// flags, bracket expressions, multibyte subjects, patterns that would
// explode a backtracking matcher, and the reuse of the automaton's states.
#include <gtest/gtest.h>

#include <locale.h>
#include <string.h>

#include <string>
#include <vector>

#include "regex-engine.h"
#include "regex-internal.h"

namespace {

using tamsel::regcomp;
using tamsel::regex_t;
using tamsel::regexec;
using tamsel::regfree;
using tamsel::regmatch_t;

constexpr int E = REG_EXTENDED;
constexpr int NL = REG_NEWLINE;
constexpr int IC = REG_ICASE;

struct SearchCase {
  const char *pattern;
  int cflags;
  std::string subject;
  int eflags;
  // "start,end" of the match and of each group ("-" for a group that took
  // no part); empty when nothing matches.
  std::vector<std::string> positions;
};

std::string pair(regmatch_t m) {
  if (m.rm_so < 0)
    return m.rm_eo < 0 ? "-" : "?," + std::to_string(m.rm_eo);
  return std::to_string(m.rm_so) + "," + std::to_string(m.rm_eo);
}

std::string describe(const SearchCase &c) {
  std::string text = std::string(c.pattern) + " on \"" + c.subject + "\"";
  if (c.cflags & E)
    text += " extended";
  if (c.cflags & NL)
    text += " newline";
  if (c.cflags & IC)
    text += " icase";
  if (c.eflags & REG_NOTBOL)
    text += " notbol";
  if (c.eflags & REG_NOTEOL)
    text += " noteol";
  return text;
}

// Runs each case with positions, with the match position only, and with
// no positions at all: the three must agree.
void check(const std::vector<SearchCase> &cases) {
  for (const SearchCase &c : cases) {
    SCOPED_TRACE(describe(c));
    regex_t re;
    ASSERT_EQ(regcomp(&re, c.pattern, c.cflags), 0);
    regmatch_t m[6];
    for (regmatch_t &x : m)
      x = {-7, -7};
    int r = regexec(&re, c.subject.c_str(), 6, m, c.eflags);
    regmatch_t whole[1];
    int r1 = regexec(&re, c.subject.c_str(), 1, whole, c.eflags);
    int r0 = regexec(&re, c.subject.c_str(), 0, nullptr, c.eflags);
    EXPECT_EQ(r1, r);
    EXPECT_EQ(r0, r);
    if (c.positions.empty()) {
      EXPECT_EQ(r, REG_NOMATCH);
    } else {
      ASSERT_EQ(r, 0);
      EXPECT_EQ(pair(whole[0]), c.positions[0]);
      for (size_t i = 0; i < c.positions.size(); ++i)
        EXPECT_EQ(pair(m[i]), c.positions[i]) << "position " << i;
      for (size_t i = re.re_nsub + 1; i < 6; ++i)
        EXPECT_EQ(pair(m[i]), "-") << "beyond the groups: " << i;
    }
    regfree(&re);
  }
}

TEST(RegexSearch, AlternationAndRepetitionTakeTheLongestMatch) {
  check({
      {"a|ab|abc", E, "xabcd", 0, {"1,4"}},
      {"(wee|week)(knights|night)", E, "weeknights", 0,
       {"0,10", "0,3", "3,10"}},
      {"(a+)(b+)?", E, "aab", 0, {"0,3", "0,2", "2,3"}},
      {"(a*)+", E, "b", 0, {"0,0", "0,0"}},
      {"(a|b)*c", E, "abac", 0, {"0,4", "2,3"}},
      {"x(a|b)*", E, "xab", 0, {"0,3", "2,3"}},
      {"(a)|b", E, "b", 0, {"0,1", "-"}},
      // A later pass that skips an inner group leaves its last match.
      {"((a)|b)+", E, "ab", 0, {"0,2", "1,2", "0,1"}},
      {"(.*)c(.*)", E, "abcdcx", 0, {"0,6", "0,4", "5,6"}},
      {"(ab){2,3}", E, "abababab", 0, {"0,6", "4,6"}},
      {"a{0,2}b", E, "aaab", 0, {"1,4"}},
      {"(a){0}b", E, "ab", 0, {"1,2", "-"}},
      {"((a))", E, "a", 0, {"0,1", "0,1", "0,1"}},
      {"\\(ab\\)*c", 0, "ababc", 0, {"0,5", "2,4"}},
      {"a\\{1,2\\}\\(b\\)\\{0,1\\}", 0, "aab", 0, {"0,3", "2,3"}},
      {"a|", E, "b", 0, {"0,0"}},
      // Empty passes through nested stars never loop the position walk.
      {"((|a)*)*x", E, "ax", 0, {"0,2", "0,1", "0,1"}},
      {"(a*)*", E, "aa", 0, {"0,2", "0,2"}},
      {"(a*|b)*c", E, "abac", 0, {"0,4", "2,3"}},
  });
}

TEST(RegexSearch, BackReferences) {
  check({
      {"(a*)\\1", E, "aaaa", 0, {"0,4", "0,2"}},
      {"(a)(b)\\2\\1", E, "xabbay", 0, {"1,5", "1,2", "2,3"}},
      {"(.)\\1", E, "xyzzy", 0, {"2,4", "2,3"}},
      {"^(a*)b\\1$", E, "aabaa", 0, {"0,5", "0,2"}},
      {"^(a*)b\\1$", E, "aaba", 0, {}},
      // The reference repeats the group's last pass.
      {"(a|b)*\\1", E, "abb", 0, {"0,3", "1,2"}},
      {"(a|b)*\\1", E, "aba", 0, {}},
      {"(a*)b\\1c", E, "bc", 0, {"0,2", "0,0"}},
      // An optional group that matched empty still took part.
      {"(a*)b\\1(a*)?\\2c", E, "bblbbblc\nbcc", 0, {"9,11", "9,9", "10,10"}},
      {"(a)\\1*", E, "aaaa", 0, {"0,4", "0,1"}},
      {"\\(ab\\)*\\1", 0, "ababab", 0, {"0,6", "2,4"}},
      {"\\(x\\)\\1\\{2\\}", 0, "axxxb", 0, {"1,4", "1,2"}},
      {"\\(a\\)\\1", IC, "aA", 0, {"0,2", "0,1"}},
      {"([ab]+)=\\1", E, "ba=ab=ab", 0, {"1,4", "1,2"}},
      {"([ab]+)=\\1", E, "ba=ba", 0, {"0,5", "0,2"}},
      {"([ab]+)=\\1", E, "bb=ab", 0, {}},
      {"^([ab]+)=\\1$", E, "ab=ab", 0, {"0,5", "0,2"}},
  });
}

TEST(RegexSearch, AnchorsAndExecuteFlags) {
  check({
      {"^$", E, "", 0, {"0,0"}},
      {"^$", E | NL, "a\n\nb", 0, {"2,2"}},
      {"$", E, "ab", 0, {"2,2"}},
      {"a$", E | NL, "a\nb", REG_NOTEOL, {"0,1"}},
      {"b$", E, "ab", REG_NOTEOL, {}},
      {"^b", E | NL, "a\nb", REG_NOTBOL, {"2,3"}},
      {"^a", E, "a", REG_NOTBOL, {}},
      {"^a", E | NL, "a", REG_NOTBOL, {}},
      {"x^", E, "x^", 0, {}},
      {"x^", 0, "x^", 0, {"0,2"}},
      {"a$b", 0, "a$b", 0, {"0,3"}},
      {"a$b", E, "a$b", 0, {}},
      {"$|.c", E, "b", 0, {"1,1"}},
      {"(^|x)b", E, "xb", 0, {"0,2", "0,1"}},
      {"(^|x)b", E, "b", 0, {"0,1", "0,0"}},
      {"\\bfoo\\b", E, "a foo.", 0, {"2,5"}},
      {"\\bfoo\\b", E, "afoo", 0, {}},
      {"\\Boo", E, "foo", 0, {"1,3"}},
      {"\\<b", E, "ab b", 0, {"3,4"}},
      {"o\\>", E, "oo o", 0, {"1,2"}},
      {"\\`a", E | NL, "b\na", 0, {}},
      // REG_NOTBOL says the subject starts no line, not that it is no
      // buffer start.
      {"\\`a*a", E | NL, "aaa", REG_NOTBOL, {"0,3"}},
      {"\\`a|^b", E, "ab", REG_NOTBOL, {"0,1"}},
      {"a\\'", E | NL, "a\nb", 0, {}},
      {"a.b", E | NL, "a\nb", 0, {}},
      {"a.b", E, "a\nb", 0, {"0,3"}},
      {"[^x]+", E | NL, "ab\ncd", 0, {"0,2"}},
  });
}

TEST(RegexSearch, BracketExpressionsInTheCLocale) {
  check({
      {"[[:alpha:]]+", E, "12abC3", 0, {"2,5"}},
      {"[[:digit:][:upper:]]+", E, "abC12d", 0, {"2,5"}},
      {"[[:xdigit:]]+", E, "xyzBEEFg", 0, {"3,7"}},
      {"[[:punct:][:blank:]]+", E, "ab, .c", 0, {"2,5"}},
      {"[[=e=]]", E, "xe", 0, {"1,2"}},
      {"[[.-.]a]+", E, "x-a-", 0, {"1,4"}},
      {"[[.a.]-c]+", E, "dcba", 0, {"1,4"}},
      {"[]a-]+", E, "x]-a", 0, {"1,4"}},
      {"[^[:space:]]+", E, "  ab ", 0, {"2,4"}},
      {"[a\\]]", E, "x\\]", 0, {"1,3"}},
      {"[a-c]+", E | IC, "xAbC", 0, {"1,4"}},
      {"[[:lower:]]+", E | IC, "1aB2", 0, {"1,3"}},
      // Ranges are read as written, also when ignoring case.
      {"[_-z]+", E | IC, "-A_z", 0, {"1,4"}},
      {"[^a-c]+", E | IC, "AbCdE", 0, {"3,5"}},
      {"[---]+", E, "a--b", 0, {"1,3"}},
      {"\\W+", E, "ab.,c", 0, {"2,4"}},
  });
}

TEST(RegexSearch, PatternsThatWouldExplodeABacktrackerFinish) {
  std::string as(40, 'a'), xs(40, 'x');
  check({
      {"(a*)*b", E, as, 0, {}},
      {"(a|aa)*b", E, as + "b", 0, {"0,41", "39,40"}},
      {"(x+x+)+y", E, xs, 0, {}},
      {"((a|b|ab)*)*c", E, "ab" + as, 0, {}},
      {"^(a+)\\1*$", E, std::string(30, 'a'), 0, {"0,30", "0,30"}},
  });
  // The positions of a very ambiguous match are found too.
  regex_t re;
  ASSERT_EQ(regcomp(&re, "(x+x+)+y", E), 0);
  regmatch_t m[2];
  std::string subject = xs + "y";
  ASSERT_EQ(regexec(&re, subject.c_str(), 2, m, 0), 0);
  EXPECT_EQ(pair(m[0]), "0,41");
  EXPECT_EQ(m[1].rm_eo, 40);
  regfree(&re);
}

TEST(RegexSearch, MultibyteSubjectsInAUtf8Locale) {
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  check({
      {"\xc3\xa9+", E, "x\xc3\xa9\xc3\xa9y", 0, {"1,5"}},
      {"[\xc3\xa9]", E, "x\xc3\xa9", 0, {"1,3"}},
      {"[^a]", E, "a\xc3\xa9", 0, {"1,3"}},
      {"[\xc3\xa0-\xc3\xbc]+", E, "x\xc3\xa9\xc3\xbc", 0, {"1,5"}},
      {"a.b", E, "a\xe2\x82\xac" "b", 0, {"0,5"}},
      {"^.$", E, "\xc3\xa9", 0, {"0,2"}},
      {"^..$", E, "\xc3\xa9", 0, {}},
      {"(\xc3\xa9)\\1", E, "\xc3\xa9\xc3\xa9", 0, {"0,4", "0,2"}},
      {"\xc3\x89", E | IC, "\xc3\xa9", 0, {"0,2"}},
      // A match never starts inside a character.
      {"\xa9", E, "\xc3\xa9", 0, {}},
      {"x[^b]y", E, "x\xe2\x82\xacy", 0, {"0,5"}},
      // Word operators take a multibyte character's class as a whole.
      {"\\<\xc3\xa9t\xc3\xa9\\>", E, "un \xc3\xa9t\xc3\xa9.", 0, {"3,8"}},
      {"\\<\xc3\xa9", E, "a\xc3\xa9", 0, {}},
      {"\\bx", E, "\xc3\xa9x", 0, {}},
      {"\\Bx", E, "\xc3\xa9x", 0, {"2,3"}},
      {"\\w+", E, ".\xc3\xa9t\xc3\xa9.", 0, {"1,6"}},
  });
  setlocale(LC_ALL, "C");
}

// Ignoring case folds to upper case; where that changes a character's
// byte length the positions still count the subject's own bytes.
TEST(RegexSearch, CaseFoldingThatChangesByteLengths) {
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  const std::string dotless_i = "\xc4\xb1";   // U+0131, upper case I
  const std::string dotted_I = "\xc4\xb0";    // U+0130, its own upper case
  const std::string long_s = "\xc5\xbf";      // U+017F, upper case S
  const std::string kelvin = "\xe2\x84\xaa";  // U+212A, its own upper case
  const std::string sharp_S = "\xe1\xba\x9e"; // U+1E9E, its own upper case
  const std::string turned_a = "\xc9\x90";    // U+0250, upper case 3 bytes
  const std::string iota_sub = "\xe1\xbe\xbe";  // U+1FBE, upper case 2 bytes
  check({
      {"i", E | IC, "x" + dotless_i + "y", 0, {"1,3"}},
      {"(s+)(t)", E | IC, "a" + long_s + "s" + long_s + "t", 0,
       {"1,7", "1,6", "6,7"}},
      {"\xc4\xb1+", E | IC, "xIi" + dotless_i + "z", 0, {"1,5"}},
      {"a.b", E | IC, "a" + dotless_i + "b", 0, {"0,4"}},
      {"(i)\\1", E | IC, dotless_i + "I", 0, {"0,3", "0,2"}},
      {"(\xc5\xbf)x\\1", E | IC, "sX" + long_s, 0, {"0,4", "0,1"}},
      // The fold may make the working string longer, too.
      {"(\xc9\x90)(b)", E | IC, "a" + turned_a + "B", 0,
       {"1,4", "1,3", "3,4"}},
      {"\xc9\x90+", E | IC, "x\xe2\xb1\xaf" + turned_a + "y", 0, {"1,6"}},
      {"(\xce\xb9)x", E | IC, iota_sub + "X", 0, {"0,4", "0,3"}},
      // A start inside a folded character keeps the rest of its fold.
      {"((a|x)\xce\xb9)q+$", E | IC, "a" + iota_sub + "aA\xce\xb9q", 0,
       {"5,9", "5,8", "5,6"}},
      // Characters that are their own upper case stay apart from the
      // letters whose lower case they are.
      {"k", E | IC, kelvin, 0, {}},
      {"i", E | IC, dotted_I, 0, {}},
      {"\xc3\x9f", E | IC, sharp_S, 0, {}},
      {"\xe2\x84\xaa(x)", E | IC, dotless_i + dotless_i + kelvin + "X", 0,
       {"4,8", "7,8"}},
      {"(\xe1\xba\x9e)+", E | IC, long_s + sharp_S + sharp_S, 0,
       {"2,8", "5,8"}},
      {dotted_I.c_str(), E | IC, "x" + long_s + dotted_I, 0, {"3,5"}},
      // Contexts before a start and after a folded character.
      {"\\<\xc4\xb1", E | IC, "a" + dotless_i + " " + dotless_i, 0,
       {"4,6"}},
      {"^(i)", E | IC | NL, "a" + long_s + "\n" + dotless_i, 0,
       {"4,6", "4,6"}},
      {"i$", E | IC, long_s + dotless_i, 0, {"2,4"}},
      {"(s)(i)?$", E | IC, "x" + long_s + dotless_i + "x" + long_s, 0,
       {"6,8", "6,8", "-"}},
  });
  setlocale(LC_ALL, "C");
}

// Each candidate start moves the input window along the subject; what
// was converted ahead of it is kept, and positions stay the subject's.
TEST(RegexSearch, CandidateStartsFarIntoALongSubject) {
  std::string plain, folded, accented;
  for (int i = 0; i < 1500; ++i) {
    plain += "abc";
    folded += "a\xc4\xb1" "b";
    accented += "a\xc3\xa9" "b";
  }
  check({
      {"((a|x)b)+q", E | IC, plain + "ABq", 0,
       {"4500,4503", "4500,4502", "4500,4501"}},
      {"(a)(b)\\2q", E | IC, plain + "aBbq", 0,
       {"4500,4504", "4500,4501", "4501,4502"}},
  });
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  check({
      {"((a|x)i)+q", E | IC, folded + "a\xc4\xb1q", 0,
       {"6000,6004", "6000,6003", "6000,6001"}},
      {"(ai)\\1q", E | IC, folded + "a\xc4\xb1" "AIq", 0,
       {"6000,6006", "6000,6003"}},
      {"(a(\xc3\x89))+q", E | IC, accented + "A\xc3\xa9q", 0,
       {"6000,6004", "6000,6003", "6001,6003"}},
      {"\\<(a)(\xc4\xb1)", E | IC, "x" + folded + " a\xc4\xb1", 0,
       {"6002,6005", "6002,6003", "6003,6005"}},
  });
  setlocale(LC_ALL, "C");
  // Backwards, each start before the window starts the input over.
  uint32_t old = tamsel::pattern_set_syntax(tamsel::syntax_posix_extended |
                                            0x400000);  // ignore case
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  regex_t re = {};
  ASSERT_EQ(tamsel::pattern_compile_with_syntax("\\<i", 3, &re), nullptr);
  std::string subject = "\xc4\xb1 a\xc4\xb1 \xc4\xb1x" + folded;
  EXPECT_EQ(tamsel::pattern_search(&re, subject.c_str(), (int)subject.size(),
                                   (int)subject.size() - 1,
                                   -((int)subject.size() - 1)),
            7);
  EXPECT_EQ(tamsel::pattern_search(&re, subject.c_str(), (int)subject.size(),
                                   5, -5),
            0);
  regfree(&re);
  setlocale(LC_ALL, "C");
  tamsel::pattern_set_syntax(old);
}

TEST(RegexSearch, AsciiPatternsRunBytewiseInAUtf8Locale) {
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  struct Case {
    const char *pattern;
    bool bytewise;
  } cases[] = {{"^a.b$", true}, {"a[bc]d|x*", true}, {"[\xc3\xa9]", false},
               {"a\\>", false}, {"[^a]", false}};
  for (const Case &c : cases) {
    regex_t re;
    ASSERT_EQ(regcomp(&re, c.pattern, E), 0) << c.pattern;
    EXPECT_EQ(re.automaton->mb_cur_max == 1, c.bytewise) << c.pattern;
    regfree(&re);
  }
  setlocale(LC_ALL, "C");
}

TEST(RegexSearch, LongSubjectsGrowTheBuffers) {
  std::string subject(5000, 'a');
  subject += "zzz";
  check({
      {"Z+$", E | IC, subject, 0, {"5000,5003"}},
      {"(a)(z+)$", E, subject, 0, {"4999,5003", "4999,5000", "5000,5003"}},
  });
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  std::string wide(3000, 'x');
  wide += "\xc3\xa9\xc3\xa9";
  check({{"[\xc3\xa9]+$", E, wide, 0, {"3000,3004"}}});
  setlocale(LC_ALL, "C");
}

TEST(RegexSearch, SyntaxWordSearchesRunBothWays) {
  uint32_t old = tamsel::pattern_set_syntax(tamsel::syntax_posix_extended);
  regex_t re = {};
  ASSERT_EQ(tamsel::pattern_compile_with_syntax("b+", 2, &re), nullptr);
  // Backwards, the first start tried that matches wins.
  EXPECT_EQ(tamsel::pattern_search(&re, "abbcb", 5, 4, -4), 4);
  EXPECT_EQ(tamsel::pattern_search(&re, "abbcb", 5, 3, -3), 2);
  EXPECT_EQ(tamsel::pattern_search(&re, "abbcb", 5, 0, 0), -1);
  // A start inside the subject sees the character before it.
  regfree(&re);
  re = {};
  ASSERT_EQ(tamsel::pattern_compile_with_syntax("\\<b", 3, &re), nullptr);
  EXPECT_EQ(tamsel::pattern_search(&re, "ab b", 4, 1, 3), 3);
  regfree(&re);
  // Without the unmatched-")" bit the syntax-word compile names the ")".
  tamsel::pattern_set_syntax(tamsel::syntax_posix_extended &
                             ~(uint32_t)0x20000);
  re = {};
  EXPECT_STREQ(tamsel::pattern_compile_with_syntax("a)", 2, &re),
               "Unmatched ) or \\)");
  EXPECT_EQ(regcomp(&re, "a\\)", 0), REG_EPAREN) << "regcomp says (";
  tamsel::pattern_set_syntax(old);
}

TEST(RegexSearch, LaterSearchesReuseTheStates) {
  regex_t re;
  ASSERT_EQ(regcomp(&re, "(ab|a)(c|bcd)", E), 0);
  regmatch_t m[3];
  ASSERT_EQ(regexec(&re, "xxabcd", 3, m, 0), 0);
  size_t states = re.automaton->all_states.size();
  EXPECT_GT(states, 1u);
  ASSERT_EQ(regexec(&re, "xxabcd", 3, m, 0), 0);
  EXPECT_EQ(re.automaton->all_states.size(), states)
      << "the second search builds nothing new";
  EXPECT_EQ(pair(m[0]), "2,6");
  regfree(&re);
}

} // namespace
