// The format directives and their two phases.
#include "vexel/diagnostic.h"
#include "vexel/pretty-print.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

namespace {

// Holds one formatting call and the text it should produce. The call is wrapped in a function
// because its arguments are variadic and differ in number and type from case to case, so they
// cannot be stored as plain data. A null expected marks a case whose text is not compared through
// this field.
struct FormatCase {
  const char *name;
  std::function<void(text_printer *)> print;
  const char *expected;
};

// Builds a new printer for each call, so no text, colour or link setting carries over between
// cases. Both settings are made before the print call because the directives consult them while
// formatting. The returned string is a copy made while the printer still exists.
std::string printed(const FormatCase &c, bool colour = false,
                    diagnostic_link_format url = URL_FORMAT_NONE) {
  text_printer pp(0);
  pp.show_color = colour;
  pp.url_format = url;
  c.print(&pp);
  return pp_text_so_far(&pp);
}

// Q and S are string literals so that they join with their neighbours into one constant: "'" Q "w"
// S "'" puts the quote marks outside the coloured part.
#define Q "\033[01m\033[K"   // colour start of "quote"
#define S "\033[m\033[K"     // colour stop

TEST(FormatDirectives, EveryDirective) {
  static int values[] = {1, 2, 3};
  // The printed number is one higher than the stored one, so 4 is expected as (5). Both variables
  // are static because the lambdas capture nothing and may still name statics.
  static path_event_id event(4);
  // Each argument must have exactly the type its directive reads from the variadic list, hence the
  // casts to long long and the ul suffixes. In "%2$.*1$s" argument 1 is the precision and argument
  // 2 the text, so 2 and "abcdef" give "ab". A precision of -1 counts as none and prints the whole
  // string.
  const FormatCase cases[] = {
      {"literal percent", [](text_printer *pp) { pp_printf_text(pp, "100%%"); },
       "100%"},
      {"quote brackets", [](text_printer *pp) { pp_printf_text(pp, "%<word%>"); },
       "'word'"},
      {"closing quote alone", [](text_printer *pp) { pp_printf_text(pp, "it%'s"); },
       "it's"},
      {"colour stop without colour", [](text_printer *pp) { pp_printf_text(pp, "a%Rb"); },
       "ab"},
      {"char", [](text_printer *pp) { pp_printf_text(pp, "%c", 'x'); }, "x"},
      {"quoted control char",
       [](text_printer *pp) { pp_printf_text(pp, "%qc", 1); }, "'\\x01'"},
      {"int", [](text_printer *pp) { pp_printf_text(pp, "%d %i", -5, 7); },
       "-5 7"},
      {"long", [](text_printer *pp) { pp_printf_text(pp, "%ld", -123456789L); },
       "-123456789"},
      {"long long",
       [](text_printer *pp) { pp_printf_text(pp, "%lld", (long long)INT64_MIN); },
       "-9223372036854775808"},
      {"wide signed",
       [](text_printer *pp) { pp_printf_text(pp, "%wd", (long long)-1); }, "-1"},
      {"octal", [](text_printer *pp) { pp_printf_text(pp, "%o %lo", 8u, 9ul); },
       "10 11"},
      {"unsigned",
       [](text_printer *pp) { pp_printf_text(pp, "%u %lu", 4294967295u, 1ul); },
       "4294967295 1"},
      {"wide unsigned prints unsigned",
       [](text_printer *pp) { pp_printf_text(pp, "%wu", (unsigned long long)UINT64_MAX); },
       "18446744073709551615"},
      {"hex", [](text_printer *pp) { pp_printf_text(pp, "%x", 255u); }, "ff"},
      {"wide hex has 0x",
       [](text_printer *pp) { pp_printf_text(pp, "%wx", (unsigned long long)255); },
       "0xff"},
      {"long long hex has none",
       [](text_printer *pp) { pp_printf_text(pp, "%llx", (unsigned long long)255); },
       "ff"},
      {"double", [](text_printer *pp) { pp_printf_text(pp, "%f", 1.5); },
       "1.500000"},
      {"pointer", [](text_printer *pp) { pp_printf_text(pp, "%p", (void *)0x10); },
       "0x10"},
      {"string", [](text_printer *pp) { pp_printf_text(pp, "[%s]", "a b"); },
       "[a b]"},
      {"quoted string with a control byte",
       [](text_printer *pp) { pp_printf_text(pp, "%qs", "a\033b"); },
       "'a\\x1bb'"},
      {"precision in the format",
       [](text_printer *pp) { pp_printf_text(pp, "%.3s", "abcdef"); }, "abc"},
      {"precision argument",
       [](text_printer *pp) { pp_printf_text(pp, "%.*s|", 3, "abcdef"); },
       "abc|"},
      {"negative precision argument",
       [](text_printer *pp) { pp_printf_text(pp, "%.*s", -1, "abcdef"); },
       "abcdef"},
      {"numbered precision argument",
       [](text_printer *pp) { pp_printf_text(pp, "%2$.*1$s", 2, "abcdef"); },
       "ab"},
      {"named colour without colour",
       [](text_printer *pp) { pp_printf_text(pp, "%rx%R", "error"); }, "x"},
      {"int array, empty",
       [](text_printer *pp) { pp_printf_text(pp, "[%Z]", values, 0u); }, "[]"},
      {"int array",
       [](text_printer *pp) { pp_printf_text(pp, "[%Z]", values, 3u); },
       "[1, 2, 3]"},
      {"event id",
       [](text_printer *pp) { pp_printf_text(pp, "%@", &event); }, "(5)"},
      {"hyperlink without a link format",
       [](text_printer *pp) { pp_printf_text(pp, "%{x%}", "http://u"); }, "x"},
      {"numbered arguments in another order",
       [](text_printer *pp) { pp_printf_text(pp, "%2$s=%1$d", 42, "answer"); },
       "answer=42"},
      {"many plain chunks",
       [](text_printer *pp) {
         // Ten directives with no text between them: a lost, doubled or swapped piece would show
         // up as a break in the run of digits.
         pp_printf_text(pp, "%s%s%s%s%s%s%s%s%s%s", "0", "1", "2", "3", "4",
                        "5", "6", "7", "8", "9");
       },
       "0123456789"},
  };
  for (const FormatCase &c : cases) {
    // The cases share one assertion line, so the trace is what tells which of them failed.
    SCOPED_TRACE(c.name);
    // The left side is a std::string, so this compares characters and not pointers.
    EXPECT_EQ(printed(c), c.expected);
  }
}

TEST(FormatDirectives, ColoursAndLinksTravelWithTheText) {
  // Starting and stopping a colour are independent: an unknown name writes no start sequence, but
  // %R still writes its stop, which leaves "x" followed by S.
  const FormatCase cases[] = {
      {"quote brackets", [](text_printer *pp) { pp_printf_text(pp, "%<w%>"); },
       "'" Q "w" S "'"},
      {"quoted string", [](text_printer *pp) { pp_printf_text(pp, "%qs", "w"); },
       "'" Q "w" S "'"},
      {"named colour", [](text_printer *pp) { pp_printf_text(pp, "%rx%R", "error"); },
       "\033[01;31m\033[Kx" S},
      {"unknown colour name",
       [](text_printer *pp) { pp_printf_text(pp, "%rx%R", "nope"); }, "x" S},
  };
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printed(c, true), c.expected);
  }
  // Kept out of the table because one call has two right answers, one for each link format. Its
  // expected field therefore stays null.
  FormatCase link = {"link",
                     [](text_printer *pp) { pp_printf_text(pp, "%{x%}", "http://u"); },
                     nullptr};
  // A link is opened by a sequence carrying the address and closed by the same sequence with an
  // empty address. Here each sequence ends in the bell character; the x after the first \a is the
  // link text.
  EXPECT_EQ(printed(link, false, URL_FORMAT_BEL),
            "\033]8;;http://u\ax\033]8;;\a");
  // Same layout, but each sequence ends in escape and backslash instead of the bell.
  EXPECT_EQ(printed(link, false, URL_FORMAT_ST),
            "\033]8;;http://u\033\\x\033]8;;\033\\");
}

TEST(FormatDirectives, SavedErrnoIsUsedForM) {
  text_printer pp(0);
  // %m takes no argument from the list, so a null list pointer is enough here.
  va_list *none = nullptr;
  message_args msg = {"open: %m", none, ENOENT, nullptr, nullptr};
  // A value different from the saved one makes the test fail if the formatter reads the global
  // errno instead of the message's own copy.
  errno = EACCES;  // the current value does not matter
  // Formatting alone is not enough: the pieces reach the printer's text through the output call
  // that follows, so the two must run in this order before the text is read.
  pp_format(&pp, &msg);
  pp_output_formatted_text(&pp);
  // The wording of strerror depends on the system, so the expected text is built at run time.
  EXPECT_EQ(std::string(pp_text_so_far(&pp)),
            std::string("open: ") + strerror(ENOENT));
}

TEST(FormatDirectives, ChunksArePrintedWithWrappingAndPrefix) {
  // Phase 2 runs without wrapping; the prefix and wrapping apply when the
  // chunks are printed.
  text_printer pp(20);
  pp_replace_prefix(&pp, strdup("p: "));
  pp_printf_text(&pp, "%s and %s", "aaaaaa bbbbbb", "cccccc");
  // The prefix and the first two words take 3 + 13 = 16 characters, and the space makes 17. Adding
  // "and" would reach the limit of 20, so the line breaks first and the space stays at its end.
  // The prefix is printed once; the next line gets three blanks, its width, instead.
  EXPECT_STREQ(pp_text_so_far(&pp), "p: aaaaaa bbbbbb \n   and cccccc");
  // Formatting switches wrapping off for a time, so the width and the prefix rule must both be
  // back afterwards.
  EXPECT_EQ(pp.line_cutoff, 20);
  EXPECT_EQ(pp.rule, PREFIX_ONCE);
}

TEST(FormatDirectives, UnwrappedFormatting) {
  text_printer pp(10);
  pp_replace_prefix(&pp, strdup("p: "));
  pp_printf_unwrapped(&pp, "%s", "one two three four five");
  // The text is 23 characters long against a limit of 10, yet it has no line break and no prefix.
  EXPECT_STREQ(pp_text_so_far(&pp), "one two three four five");
  EXPECT_EQ(pp.line_cutoff, 10);
  EXPECT_EQ(pp.rule, PREFIX_ONCE);
}

// Handles the letter K for the formatter. The return value tells the caller whether the letter was
// taken, and the flags are ignored: the quotes around <y> in the test below come from the
// formatter, not from here.
bool letter_k_decoder(text_printer *pp, message_args *msg, const char *spec,
                      int, bool, bool, bool, bool *, const char **) {
  // Refuse before touching the argument list, so that no argument is used up for a letter not
  // handled here.
  if (*spec != 'K')
    return false;
  pp_put_string(pp, "<");
  // Reading through the pointer advances the caller's own list. That is why the later %d in the
  // test finds 3 and not a string.
  pp_put_string(pp, va_arg(*msg->args, const char *));
  pp_put_string(pp, ">");
  return true;
}

TEST(FormatDirectives, ClientDecoderHandlesUnknownLetters) {
  text_printer pp(0);
  pp.format_decoder = letter_k_decoder;
  pp_printf_text(&pp, "%K and %qK and %d", "x", "y", 3);
  EXPECT_STREQ(pp_text_so_far(&pp), "<x> and '<y>' and 3");
}

// Malformed formats are programming errors: an internal error, exit 4.
class FormatChecks : public testing::Test {
protected:
  void SetUp() override {
    // In this style the death test starts the test program again for the child instead of going on
    // from a bare fork, so this set-up also runs in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    diagnostic_state_init(global_diagnostic_state, 0);
  }
  void TearDown() override { diagnostic_state_finish(global_diagnostic_state); }
};

TEST_F(FormatChecks, MalformedFormatsEndInAnInternalCheck) {
  const FormatCase cases[] = {
      {"lone percent at the end",
       [](text_printer *pp) { pp_printf_text(pp, "50%"); }, nullptr},
      {"numbered and unnumbered mixed",
       [](text_printer *pp) { pp_printf_text(pp, "%1$s %s", "a", "b"); }, nullptr},
      {"argument number above 30",
       [](text_printer *pp) { pp_printf_text(pp, "%31$s", "a"); }, nullptr},
      {"argument number used twice",
       [](text_printer *pp) { pp_printf_text(pp, "%1$s %1$s", "a"); }, nullptr},
      {"number without dollar",
       [](text_printer *pp) { pp_printf_text(pp, "%1s", "a"); }, nullptr},
      {"repeated quote flag",
       [](text_printer *pp) { pp_printf_text(pp, "%qqs", "a"); }, nullptr},
      {"three l flags",
       [](text_printer *pp) { pp_printf_text(pp, "%llld", 1LL); }, nullptr},
      {"wide with l",
       [](text_printer *pp) { pp_printf_text(pp, "%wld", 1LL); }, nullptr},
      {"unknown letter without a decoder",
       [](text_printer *pp) { pp_printf_text(pp, "%k", 1); }, nullptr},
      {"precision on an int",
       [](text_printer *pp) { pp_printf_text(pp, "%.3d", 1); }, nullptr},
      {"star number not one below",
       [](text_printer *pp) { pp_printf_text(pp, "%3$.*1$s", 1, 2, "a"); }, nullptr},
      {"unset event id",
       [](text_printer *pp) {
         // A default-constructed id has no event number, which %@ refuses.
         path_event_id unset;
         pp_printf_text(pp, "%@", &unset);
       },
       nullptr},
      {"too many chunks",
       [](text_printer *pp) {
         // Thirty rounds of "x%s" and the final "y" make 31 pieces of text and 30 directives. The
         // arguments stay within the limit of 30, so it is the number of pieces that trips the
         // check.
         std::string f;
         for (int i = 0; i < 30; ++i)
           f += "x%s";
         f += "y";
         const char *s = "";
         pp_printf_text(pp, f.c_str(), s, s, s, s, s, s, s, s, s, s, s, s, s,
                        s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s);
       },
       nullptr},
  };
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The block runs in a child process, so the exit does not end the test run. Code 4 tells the
    // internal check from a crash or an ordinary error, and the pattern accepts any line number so
    // that edits to the formatter do not break the test.
    EXPECT_EXIT(
        {
          text_printer pp(0);
          c.print(&pp);
        },
        testing::ExitedWithCode(4),
        "internal compiler error: in pp_format, at vexel/pretty-print:[0-9]+");
  }
}

}  // namespace
