// File-name quoting: every style over names with blanks, apostrophes,
// newlines, control bytes and bytes that are invalid in the locale.

#include <errno.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quote.h"

namespace {

// Switches the process locale for one test and back.
class LocaleScope {
public:
  explicit LocaleScope(const char *name) {
    // Copied into a string before the switch, since a later setlocale call may overwrite the text
    // that the returned pointer refers to.
    saved_ = setlocale(LC_ALL, nullptr);
    // A failed call leaves the locale unchanged, so a test that depends on the named locale has to
    // look at ok() first.
    ok_ = setlocale(LC_ALL, name) != nullptr;
  }
  // Runs also when a failed ASSERT leaves the test early, so the locale does not leak into the
  // next test.
  ~LocaleScope() { setlocale(LC_ALL, saved_.c_str()); }
  bool ok() const { return ok_; }

private:
  std::string saved_;
  bool ok_;
};

struct Row {
  quote_style style;
  std::string input;
  std::string expected;
};

// Passes the length explicitly, so that a name with a NUL inside goes in whole. The result lives
// in slot 0, which the next call reuses, and is therefore copied into a string at once.
std::string quoted(quote_style style, const std::string &input) {
  return quote_with_style_n_length(0, style, input.data(), input.size());
}

void check(const std::vector<Row> &rows) {
  for (const auto &row : rows)
    EXPECT_EQ(row.expected, quoted(row.style, row.input))
        << "style " << row.style << " input [" << row.input << "]";
}

// No byte below 0x20 and no DEL reaches the output.
bool free_of_control_bytes(const std::string &s) {
  // The bytes are read as unsigned; with a signed char, 0xff would be negative and count as a
  // control byte.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f)
      return false;
  return true;
}

TEST(UtilQuoting, ShellStylesInPosixLocale) {
  LocaleScope locale("C");
  // An apostrophe closes the quotes, adds \' and opens them again, which gives 'it'\''s'. The
  // escape styles put a run of unprintable bytes into one $'...' part, so tab and carriage return
  // share it; shell_quoting_style keeps a newline raw inside the quotes. Some characters force
  // quotes only by position: # and ~ at the start, and { when it is the whole name.
  check({
      {shell_escape_always_quoting_style, "abc", "'abc'"},
      {shell_escape_always_quoting_style, "a b", "'a b'"},
      {shell_escape_always_quoting_style, "it's", "'it'\\''s'"},
      {shell_escape_always_quoting_style, "a\nb", "'a'$'\\n''b'"},
      {shell_escape_always_quoting_style, "\xff", "''$'\\377'"},
      {shell_escape_always_quoting_style, "a\x1b[31m", "'a'$'\\033''[31m'"},
      {shell_escape_always_quoting_style, "x\t\ry", "'x'$'\\t\\r''y'"},
      {shell_escape_always_quoting_style, "", "''"},
      {shell_escape_quoting_style, "abc", "abc"},
      {shell_escape_quoting_style, "dir/f-1.2_x,y%z+:]", "dir/f-1.2_x,y%z+:]"},
      {shell_escape_quoting_style, "a b", "'a b'"},
      {shell_escape_quoting_style, "it's", "'it'\\''s'"},
      {shell_escape_quoting_style, "a\nb", "'a'$'\\n''b'"},
      {shell_escape_quoting_style, "", "''"},
      {shell_escape_quoting_style, "#x", "'#x'"},
      {shell_escape_quoting_style, "x#", "x#"},
      {shell_escape_quoting_style, "~", "'~'"},
      {shell_escape_quoting_style, "a~", "a~"},
      {shell_escape_quoting_style, "{", "'{'"},
      {shell_escape_quoting_style, "{}", "{}"},
      {shell_escape_quoting_style, "a$b", "'a$b'"},
      {shell_escape_quoting_style, "a\\b", "'a\\b'"},
      {shell_escape_quoting_style, "a*", "'a*'"},
      {shell_quoting_style, "abc", "abc"},
      {shell_quoting_style, "a b", "'a b'"},
      {shell_quoting_style, "a\nb", "'a\nb'"},
      {shell_always_quoting_style, "abc", "'abc'"},
      {shell_always_quoting_style, "it's", "'it'\\''s'"},
      {literal_quoting_style, "a b\n'", "a b\n'"},
  });
}

TEST(UtilQuoting, BackslashStylesInPosixLocale) {
  LocaleScope locale("C");
  // In the C locale the two bytes of an accented letter are escaped one by one in octal. An
  // apostrophe is escaped only where it is also the closing mark: locale_quoting_style uses ' here
  // and writes it as \', while clocale_quoting_style uses double quotes and leaves it alone.
  // c_maybe_quoting_style adds its quotes only once something needs an escape.
  check({
      {c_quoting_style, "a b", "\"a b\""},
      {c_quoting_style, "it's", "\"it's\""},
      {c_quoting_style, "a\nb", "\"a\\nb\""},
      {c_quoting_style, "\a\b\t\n\v\f\r", "\"\\a\\b\\t\\n\\v\\f\\r\""},
      {c_quoting_style, "say \"hi\"", "\"say \\\"hi\\\"\""},
      {c_quoting_style, "a\\b", "\"a\\\\b\""},
      {c_quoting_style, "\xff\x7f\x01", "\"\\377\\177\\001\""},
      {c_maybe_quoting_style, "a b", "a b"},
      {c_maybe_quoting_style, "a\nb", "\"a\\nb\""},
      {escape_quoting_style, "a b", "a b"},
      {escape_quoting_style, "a\nb\\", "a\\nb\\\\"},
      {locale_quoting_style, "abc", "'abc'"},
      {locale_quoting_style, "a b", "'a b'"},
      {locale_quoting_style, "it's", "'it\\'s'"},
      {locale_quoting_style, "a\nb", "'a\\nb'"},
      {locale_quoting_style, "\xff", "'\\377'"},
      {locale_quoting_style, "caf\xc3\xa9", "'caf\\303\\251'"},
      {clocale_quoting_style, "abc", "\"abc\""},
      {clocale_quoting_style, "it's", "\"it's\""},
  });
}

TEST(UtilQuoting, LocaleStyleInUtf8Locale) {
  LocaleScope locale("C.UTF-8");
  // The expected marks and the unescaped accented letters below hold only if the switch worked.
  ASSERT_TRUE(locale.ok());
  // The UTF-8 forms of U+2018 and U+2019. As the marks differ from the ASCII apostrophe, "it's"
  // needs no backslash here.
  const std::string open = "\xe2\x80\x98", close = "\xe2\x80\x99";
  check({
      {locale_quoting_style, "abc", open + "abc" + close},
      {locale_quoting_style, "it's", open + "it's" + close},
      {locale_quoting_style, "caf\xc3\xa9", open + "caf\xc3\xa9" + close},
      {locale_quoting_style, "a\nb", open + "a\\nb" + close},
      // An invalid byte, an incomplete sequence and a C1 control character.
      {locale_quoting_style, "x\xffy", open + "x\\377y" + close},
      {locale_quoting_style, "x\xe2\x82", open + "x\\342\\202" + close},
      {locale_quoting_style, "\xc2\x85", open + "\\302\\205" + close},
      {clocale_quoting_style, "abc", open + "abc" + close},
      {shell_escape_always_quoting_style, "caf\xc3\xa9", "'caf\xc3\xa9'"},
      {shell_escape_always_quoting_style, "x\xffy", "'x'$'\\377''y'"},
      {shell_escape_quoting_style, "caf\xc3\xa9", "caf\xc3\xa9"},
  });
  EXPECT_EQ(open + "name" + close, std::string(quote_name("name")));
}

TEST(UtilQuoting, DiagnosticStylesNeverPassControlBytes) {
  // The name with a NUL needs its length given, or the string would end after x. The literals with
  // \x9b are split because the hex escape would otherwise take in the digits 31.
  std::vector<std::string> names = {"a\nb", "\x1b]0;title\x07", "\r\x7f",
                                    std::string("x\0y", 3), "\x9b" "31m",
                                    "\xc2\x9b" "31m", "tab\there"};
  // literal_quoting_style and shell_quoting_style are left out, since the rows above expect them
  // to pass a newline through unchanged.
  const quote_style styles[] = {shell_escape_quoting_style,
                                shell_escape_always_quoting_style,
                                c_quoting_style, escape_quoting_style,
                                locale_quoting_style, clocale_quoting_style};
  for (const char *loc : {"C", "C.UTF-8"}) {
    LocaleScope locale(loc);
    for (quote_style style : styles)
      for (const auto &name : names) {
        std::string out = quoted(style, name);
        EXPECT_TRUE(free_of_control_bytes(out))
            << loc << " style " << style << ": " << out;
        // In UTF-8 the bytes C2 9B form the control character U+009B. Both lie above 0x7f, so
        // free_of_control_bytes does not notice them and they need a search of their own.
        if (strcmp(loc, "C.UTF-8") == 0) {
          EXPECT_EQ(std::string::npos, out.find("\xc2\x9b"))
              << "C1 control passed in style " << style;
        }
      }
  }
}

TEST(UtilQuoting, ColonAndExtraCharacters) {
  LocaleScope locale("C");
  EXPECT_STREQ("a:b", quote_colon("a:b"));  // the default style is literal
  // c-maybe starts again in the c style, which drops the extra characters.
  EXPECT_STREQ("\"a:b\"", quote_with_style_colon_n(0, c_maybe_quoting_style, "a:b"));
  EXPECT_STREQ("a\\:b", quote_with_style_colon_n(0, escape_quoting_style, "a:b"));
  // The single quotes already cover the colon, so this style quotes the whole name where the
  // escape style puts a backslash.
  EXPECT_STREQ("'a:b'", quote_with_style_colon_n(0, shell_escape_quoting_style, "a:b"));
  EXPECT_STREQ("\"a\\:b\"", quote_with_style_colon_n(0, c_quoting_style, "a:b"));

  // The options are a heap block that belongs to the test, which frees it below.
  quote_options *o = copy_quoting_options(nullptr);
  set_quoting_style_of(o, escape_quoting_style);
  // The call returns the previous setting of the character, so the first gives 0 and the second
  // the 1 just stored.
  EXPECT_EQ(0, set_char_quoting(o, 'x', 1));
  EXPECT_EQ(1, set_char_quoting(o, 'x', 1));
  char buffer[32];
  EXPECT_EQ(6u, quote_into_buffer(buffer, sizeof buffer, "axbx", (size_t)-1, o));
  EXPECT_STREQ("a\\xb\\x", buffer);
  free(o);
}

TEST(UtilQuoting, CustomMarksAndTrigraphs) {
  LocaleScope locale("C");
  // Only the closing mark is escaped inside the name, with a single backslash before its first
  // character.
  EXPECT_STREQ("<<a\\>>b>>", quote_custom("<<", ">>", "a>>b"));
  quote_options o{};
  set_quoting_style_of(&o, c_quoting_style);
  set_quoting_flags(&o, QA_SPLIT_TRIGRAPHS);
  char buffer[64];
  quote_into_buffer(buffer, sizeof buffer, "?\?=x", (size_t)-1, &o);
  EXPECT_STREQ("\"?\"\"?=x\"", buffer);
  // Returns the flags that were in force before. With the outer quotes elided, "ab" comes out bare
  // below.
  EXPECT_EQ(QA_SPLIT_TRIGRAPHS,
            set_quoting_flags(&o, QA_SPLIT_TRIGRAPHS | QA_ELIDE_OUTER_QUOTES));
  quote_into_buffer(buffer, sizeof buffer, "ab", (size_t)-1, &o);
  EXPECT_STREQ("ab", buffer);
}

TEST(UtilQuoting, NulBytes) {
  LocaleScope locale("C");
  char buffer[32];
  // Kept and escaped by the core, followed by "00" before a digit.
  size_t n = quote_into_buffer_styled(buffer, sizeof buffer, "a\0" "1\0b", 5,
                                      c_quoting_style, 0, nullptr, nullptr,
                                      nullptr);
  // The first NUL stands before the digit 1 and takes the full \000, because \01 would read as
  // byte 1. The second stands before b, where \0 is enough.
  EXPECT_EQ(std::string("\"a\\0001\\0b\""), std::string(buffer, n));
  // The slot entry points drop them.
  EXPECT_EQ(std::string("'a1'"),
            std::string(quote_name_length("a\0" "1", 3)));
}

TEST(UtilQuoting, CoreReportsFullLengthAndWritesWithinBound) {
  char buffer[4];
  memset(buffer, 'X', sizeof buffer);
  // The size is given as 3 although the buffer has 4 bytes, so the X in the last one shows any
  // write past the bound. The result is the length of the full output, 6 letters and 2 quotes,
  // from which a caller can tell that it was cut.
  size_t n = quote_into_buffer_styled(buffer, 3, "abcdef", (size_t)-1,
                                      shell_always_quoting_style, 0, nullptr,
                                      nullptr, nullptr);
  EXPECT_EQ(8u, n);
  EXPECT_EQ('X', buffer[3]) << "wrote past the given size";
  size_t size = 0;
  // The size comes back without the terminator, 3 for "a b", and the caller owns the copy.
  char *copy = quote_alloc_length("a b", (size_t)-1, &size, nullptr);
  EXPECT_STREQ("a b", copy);
  EXPECT_EQ(3u, size);
  free(copy);
}

TEST(UtilQuoting, SlotsAreIndependentAndGrow) {
  LocaleScope locale("C");
  const char *first = quote_name_n(0, "one");
  const char *second = quote_name_n(1, "two");
  // Compared only after slot 1 was filled, to show that the second call left slot 0 alone.
  EXPECT_STREQ("'one'", first);
  EXPECT_STREQ("'two'", second);
  std::string long_name(300, 'n');
  // With its quotes the name takes 302 bytes, far more than slot 0 held before. The pointer in
  // first must not be read after this call, which rewrites the slot.
  const char *grown = quote_name_n(0, long_name.c_str());
  EXPECT_EQ("'" + long_name + "'", std::string(grown));
  EXPECT_STREQ("'two'", quote_name_n(1, "two"));
  // Slot 5 is asked for while slots 2 to 4 have not been used yet.
  EXPECT_STREQ("'five'", quote_name_n(5, "five"));
  errno = EXDEV;
  quote_name_n(2, "keeps errno");
  EXPECT_EQ(EXDEV, errno);
  // The pointers taken from the slots above are not read after this; the next call has to set up
  // its slot afresh.
  quote_slots_free();
  EXPECT_STREQ("'again'", quote_name("again"));
}

TEST(UtilQuoting, StyleKeywordsInOrder) {
  // The keyword and value tables run in parallel, and a style's number is also its index. A style
  // added in the middle of one table shifts the later rows and fails here. The null entry after
  // the ten keywords ends the loop.
  for (int i = 0; quoting_style_args[i]; ++i)
    EXPECT_EQ(i, (int)quoting_style_vals[i]) << quoting_style_args[i];
  EXPECT_STREQ("shell-escape-always", quoting_style_args[4]);
  EXPECT_STREQ("clocale", quoting_style_args[9]);
  EXPECT_EQ(nullptr, quoting_style_args[10]);
}

}  // namespace
