// Translation set-up, quote marks and identifier conversion as programs
// meet them: each case runs a child in its own locale.
#include "common/run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the command as a child with its own locale. LC_ALL overrides LANG and the other LC_
// variables, so the machine's settings for those do not change the outcome.
testkit::RunResult run_in(const char *locale,
                          const std::vector<std::string> &argv) {
  testkit::RunOptions options;
  options.env["LC_ALL"] = locale;
  return testkit::run_program(argv, options);
}

TEST(Locale, QuoteMarksFollowTheLocale) {
  // The option text is the same in the three cases and only the marks differ: ASCII apostrophes,
  // or U+2018 and U+2019 as three bytes each where the locale's character set is UTF-8.
  struct Case {
    const char *locale;
    const char *expected;
  } cases[] = {
      {"C", "vexel: error: unrecognized command-line option '-fzzz'\n"},
      {"POSIX", "vexel: error: unrecognized command-line option '-fzzz'\n"},
      {"C.UTF-8", "vexel: error: unrecognized command-line option "
                  "\xe2\x80\x98-fzzz\xe2\x80\x99\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.locale);
    auto r = run_in(c.locale, {DIAG_CHILD, "quote"});
    // The exit status means something only if the child ended by itself, so the test stops here
    // otherwise.
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.expected);
  }
}

TEST(Locale, FatalErrorWithQuotes) {
  auto r = run_in("C.UTF-8", {DIAG_CHILD, "fatal-quote"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vexel: fatal error: cannot specify \xe2\x80\x98-o\xe2\x80\x99"
                   " with \xe2\x80\x98-c\xe2\x80\x99, \xe2\x80\x98-S\xe2\x80\x99"
                   " or \xe2\x80\x98-E\xe2\x80\x99 with multiple files\n"
                   "compilation terminated.\n");
  // The same message with other marks; both runs must keep the final "compilation terminated."
  // line.
  r = run_in("C", {DIAG_CHILD, "fatal-quote"});
  EXPECT_EQ(r.err, "vexel: fatal error: cannot specify '-o' with '-c', '-S' "
                   "or '-E' with multiple files\ncompilation terminated.\n");
}

TEST(Locale, IdentifierConversion) {
  // In these cases "(copy)" follows where the text had to be changed, and is absent where it came
  // back as it was. The literal "a\x01" "b" is split because a hex escape would otherwise take in
  // the b as a further digit.
  struct Case {
    const char *locale;
    const char *ident;
    const char *expected;
  } cases[] = {
      {"C", "plain_name", "plain_name\n"},
      {"C", "a\x01" "b", "a\\001b (copy)\n"},
      {"C.UTF-8", "a\x01" "b", "a\\001b (copy)\n"},
      {"C.UTF-8", "caf\xc3\xa9", "caf\xc3\xa9\n"},
      // No exact ASCII form: the code point is spelled out.
      {"C", "caf\xc3\xa9", "caf\\U000000e9 (copy)\n"},
      // Not valid UTF-8: every byte outside printable ASCII in octal.
      {"C.UTF-8", "x\xff", "x\\377 (copy)\n"},
      {"C.UTF-8", "\xc2\x85", "\\302\\205 (copy)\n"},  // a C1 control
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.ident);
    auto r = run_in(c.locale, {DIAG_CHILD, "ident", c.ident});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected);
  }
}

TEST(Locale, DisplayWidthOfText) {
  // The child prints the width and then that many blanks in brackets. Two ideographs of two
  // columns each give 4, while a letter with a combining accent gives 1.
  struct Case {
    const char *locale;
    const char *text;
    const char *expected;
  } cases[] = {
      {"C", "abc", "3 [   ]\n"},
      {"C.UTF-8", "\xe6\x97\xa5\xe6\x9c\xac", "4 [    ]\n"},
      {"C.UTF-8", "e\xcc\x81", "1 [ ]\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.text);
    auto r = run_in(c.locale, {DIAG_CHILD, "width", c.text});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected);
  }
}

TEST(Locale, TheDriverWithoutInputsInEveryLocale) {
  for (const char *locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    auto r = run_in(locale, {VEXEL_BIN});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    // This message has no quoted words, so both locales must give identical bytes.
    EXPECT_EQ(r.err, "vexel: fatal error: no input files\n"
                     "compilation terminated.\n");
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
