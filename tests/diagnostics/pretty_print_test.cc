// The text printer: wrapping, line prefixes, indentation, escaping and the
// flush.
#include "vexel/pretty-print.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Feeds text to printers and compares what has gathered in their buffers, along with the maximum
// length, indentation and pending space that steer the layout. Prefix, indentation and line length
// carry over between calls, so the tables that print build a fresh printer for each case. Tests of
// real output attach a memory stream to the printer's buffer and read it back after a flush or an
// escaping writer has emptied that buffer. Decoding UTF-8 is checked directly, without a printer.
std::string text_of(text_printer &pp) { return pp_text_so_far(&pp); }

struct WrapCase {
  const char *name;
  int cutoff;
  prefixing_rule rule;
  const char *prefix;  // null for none
  const char *input;
  const char *expected;
};

TEST(PrettyPrinter, WrapsWordsAtTheCutoff) {
  // A word wraps when its length reaches the room left, not just when it exceeds it: at cutoff 10,
  // "aaaa " takes 5 columns, so the 5 of "bbbbb" move down. The space before the break is already
  // written and stays. A space that itself comes at or past the maximum is replaced by the
  // newline, as after the overlong word.
  const WrapCase cases[] = {
      {"no wrapping without a cutoff", 0, PREFIX_ONCE, nullptr,
       "aaaa bbbb cccc dddd eeee", "aaaa bbbb cccc dddd eeee"},
      {"words move to the next line", 12, PREFIX_ONCE, nullptr,
       "aaaa bbbb cccc dddd", "aaaa bbbb \ncccc dddd"},
      {"a word that would fill the line exactly wraps", 10, PREFIX_ONCE,
       nullptr, "aaaa bbbbb", "aaaa \nbbbbb"},
      {"a word longer than the cutoff stays whole", 8, PREFIX_ONCE, nullptr,
       "ab abcdefghijkl cd", "ab \nabcdefghijkl\ncd"},
      {"a word as long as the room left wraps even at the start of a line",
       4, PREFIX_ONCE, nullptr, "abcd", "\nabcd"},
      {"prefix once, then three more columns of indentation", 16,
       PREFIX_ONCE, "p: ", "aaaa bbbb cccc dddd",
       "p: aaaa bbbb \n   cccc dddd"},
      {"prefix on every line", 16, PREFIX_EVERY_LINE, "p: ",
       "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll",
       "p: aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii \n"
       "p: jjjj kkkk llll"},
      {"no prefix with the never rule", 16, PREFIX_NEVER, "p: ",
       "aaaa bbbb cccc dddd", "aaaa bbbb cccc \ndddd"},
      {"tabs become single spaces", 40, PREFIX_ONCE, nullptr, "a\tb",
       "a b"},
      {"a newline starts the next line with the indentation", 40,
       PREFIX_ONCE, "p: ", "one\ntwo", "p: one\n   two"},
  };
  for (const WrapCase &c : cases) {
    SCOPED_TRACE(c.name);
    text_printer pp(c.cutoff);
    // Set before the prefix, because the maximum length is worked out from the rule when a prefix
    // or cutoff is set, not when this field changes.
    pp.rule = c.rule;
    pp_replace_prefix(&pp, c.prefix ? strdup(c.prefix) : nullptr);
    pp_put_string(&pp, c.input);
    EXPECT_EQ(text_of(pp), c.expected);
  }
}

TEST(PrettyPrinter, MaximumLengthFollowsTheCutoffAndPrefix) {
  struct Case {
    int cutoff;
    prefixing_rule rule;
    size_t prefix_length;
    // The boundary is exact: 40 - 8 leaves 32 columns and the maximum stays 40, while 40 - 20
    // leaves 20 and gives 40 + 32 = 72. A cutoff of 0 stays 0, meaning no wrapping.
    int maximum;
  } cases[] = {
      // Below 32 columns of room, every-line prefixing adds 32 columns.
      {40, PREFIX_EVERY_LINE, 30, 72},
      {40, PREFIX_EVERY_LINE, 20, 72},
      {40, PREFIX_EVERY_LINE, 8, 40},
      {40, PREFIX_EVERY_LINE, 0, 40},
      {40, PREFIX_ONCE, 30, 40},
      {0, PREFIX_EVERY_LINE, 30, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.cutoff << " " << c.rule << " "
                                    << c.prefix_length);
    text_printer pp(0);
    pp.rule = c.rule;
    pp_replace_prefix(&pp, strdup(std::string(c.prefix_length, 'x').c_str()));
    pp_set_line_cutoff(&pp, c.cutoff);
    EXPECT_EQ(pp.maximum_length, c.maximum);
  }
}

TEST(PrettyPrinter, PutCharWrapsBeforePassingTheMaximum) {
  text_printer pp(4);
  // The second pointer is one past the end. A run goes in without a wrap check, whereas
  // pp_put_string at this cutoff would start with a newline.
  pp_append_run(&pp, "abcd", &"abcd"[4]);
  pp_put_char(&pp, ' ');  // exactly at the maximum: newline, no space
  pp_put_char(&pp, 'e');
  EXPECT_EQ(text_of(pp), "abcd\ne");

  // The second byte of a two-byte character is never split off.
  text_printer utf(4);
  pp_put_string(&utf, "abc");
  // This byte fills the fourth column, so the next one arrives at a full line and must still
  // follow without a newline.
  pp_put_char(&utf, 0xC3);
  pp_put_char(&utf, 0xA9);
  EXPECT_EQ(text_of(utf), "abc\xc3\xa9");
}

TEST(PrettyPrinter, NewlineIndentAndSeparators) {
  text_printer pp(0);
  pp_put_string(&pp, "a");
  // Besides breaking the line, this raises the indentation by 2, and the new line starts with
  // those two spaces.
  pp_newline_indent(&pp, 2);
  pp_put_separator(&pp, ',');
  // The separator has already written a space after the comma, so the pending one makes two before
  // "b".
  pp.space_pending = 1;
  pp_space_if_pending(&pp);
  pp_put_string(&pp, "b");
  EXPECT_EQ(text_of(pp), "a\n  ,  b");
  EXPECT_EQ(pp.space_pending, 0);
  EXPECT_EQ(pp.indentation, 2);
}

TEST(PrettyPrinter, FlushWritesToTheStreamOnlyWhenEnabled) {
  char *data = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&data, &size);
  ASSERT_NE(stream, nullptr);

  // The prefix and "one two three " take 3 + 14 = 17 of 20 columns; "four" needs 4 and only 3 are
  // left, so it wraps.
  text_printer pp(20);
  pp.buffer->stream = stream;
  pp_replace_prefix(&pp, strdup("x: "));
  pp_put_string(&pp, "one two three four five");
  EXPECT_GT(pp.indentation, 0);

  pp.buffer->flush_enabled = false;
  pp_flush_if_enabled(&pp);
  // A memory stream brings data and size up to date only on fflush or fclose, so size means
  // nothing before this.
  fflush(stream);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(text_of(pp), "x: one two three \n   four five");
  // The flush forgets the prefix and indentation even when it writes nothing.
  EXPECT_FALSE(pp.prefix_emitted);
  EXPECT_EQ(pp.indentation, 0);

  // No fflush follows, so the check of data also proves that the printer flushes the stream
  // itself.
  pp_flush_always(&pp);
  EXPECT_EQ(std::string(data, size), "x: one two three \n   four five");
  EXPECT_EQ(text_of(pp), "");
  EXPECT_EQ(pp.buffer->line_length, 0);

  // After the flush the next message starts with the prefix again.
  pp.buffer->flush_enabled = true;
  pp_put_string(&pp, "six");
  // Unlike pp_flush_always, this obeys flush_enabled, which is why it was switched back on.
  pp_newline_flush(&pp);
  EXPECT_EQ(std::string(data, size),
            "x: one two three \n   four fivex: six\n");
  // Closing may still move the buffer, so data is freed only afterwards.
  fclose(stream);
  free(data);
}

TEST(PrettyPrinter, LongTextGrowsPastOneChunk) {
  // Far more text than one arena chunk holds stays intact.
  text_printer pp(0);
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    pp_put_string(&pp, "0123456789");
    expected += "0123456789";
  }
  EXPECT_EQ(text_of(pp), expected);
  EXPECT_EQ(*pp_last_char_position(&pp), '9');
  // An emptied buffer has no last character, so the position becomes null.
  pp_discard_output(&pp);
  EXPECT_EQ(pp_last_char_position(&pp), nullptr);
}

TEST(PrettyPrinter, AppendEscapedKeepsValidUtf8AndEscapesTheRest) {
  struct Case {
    const char *input;
    // -1 reads up to the terminating NUL, 0 appends nothing, and an explicit 3 lets the NUL inside
    // "a\0b" through to be escaped.
    int length;
    const char *expected;
  } cases[] = {
      {"A\x01\xc3\xa9\xff", -1, "A\\x01\xc3\xa9\\xff"},
      {"tab\there", -1, "tab\\x09here"},
      {"\xc3", -1, "\\xc3"},           // truncated sequence
      {"\xed\xa0\x80", -1, "\\xed\\xa0\\x80"},  // surrogate
      {"abc", 0, ""},
      {"a\0b", 3, "a\\x00b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    text_printer pp(0);
    pp_append_escaped(&pp, c.input, c.length);
    EXPECT_EQ(text_of(pp), c.expected);
  }
}

TEST(PrettyPrinter, DecodeUtf8Char) {
  struct Case {
    const char *bytes;
    size_t length;
    // Bytes consumed, or 0 for a rejected sequence. For C3 A9 the payload bits give (3 << 6) +
    // 0x29 = 0xE9 from 2 bytes.
    int result;
    unsigned int code;
  } cases[] = {
      {"A", 1, 1, 'A'},
      {"\xc3\xa9", 2, 2, 0xE9},
      {"\xe2\x80\x98", 3, 3, 0x2018},
      {"\xf4\x90\x80\x80", 4, 4, 0x110000},  // above U+10FFFF is accepted
      {"\xc0\x80", 2, 0, 0xFFFFFFFF},        // overlong NUL
      {"\xed\xa0\x80", 3, 0, 0xFFFFFFFF},    // surrogate
      {"\xe2\x80", 2, 0, 0xFFFFFFFF},        // too short
      {"\xc3\x41", 2, 0, 0xFFFFFFFF},        // bad continuation
      {"\x80", 1, 0, 0xFFFFFFFF},            // stray continuation
      {"\xfc\x84\x80\x80\x80\x80", 6, 6, 0x4000000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    // No case expects 1, so the decoder has to store a code even when it rejects the input.
    unsigned int code = 1;
    EXPECT_EQ(decode_utf8_char((const unsigned char *)c.bytes, c.length,
                               &code),
              c.result);
    EXPECT_EQ(code, c.code);
  }
}

TEST(PrettyPrinter, DecimalWriters) {
  text_printer pp(0);
  pp_put_u64_decimal(&pp, UINT64_MAX);
  pp_put_char(&pp, ' ');
  // INT64_MIN has no positive counterpart in 64 bits, so a writer that simply negated it would
  // overflow.
  pp_put_i64_decimal(&pp, INT64_MIN);
  pp_put_char(&pp, ' ');
  pp_put_u16_decimal(&pp, 65535);
  EXPECT_EQ(text_of(pp),
            "18446744073709551615 -9223372036854775808 65535");
}

TEST(PrettyPrinter, CloneCopiesSettingsButNotTextOrPrefix) {
  text_printer pp(30);
  pp.rule = PREFIX_EVERY_LINE;
  pp_replace_prefix(&pp, strdup("a-prefix-of-some-length: "));
  pp.show_color = true;
  pp.url_format = URL_FORMAT_ST;
  pp.space_pending = 1;
  pp_put_string(&pp, "kept in the original");
  // The 25-column prefix leaves 5 of 30 columns, below 32, hence 30 + 32 = 62.
  ASSERT_EQ(pp.maximum_length, 62);

  text_printer *copy = pp.clone();
  EXPECT_EQ(copy->prefix, nullptr);
  EXPECT_EQ(copy->rule, PREFIX_EVERY_LINE);
  // The copy takes the original's maximum as its cutoff, not the 30 it was built with; having no
  // prefix, it adds nothing further.
  EXPECT_EQ(copy->line_cutoff, 62);
  EXPECT_EQ(copy->maximum_length, 62);
  EXPECT_TRUE(copy->show_color);
  EXPECT_EQ(copy->url_format, URL_FORMAT_ST);
  EXPECT_EQ(copy->space_pending, 1);
  EXPECT_STREQ(pp_text_so_far(copy), "");
  // The caller owns the clone.
  delete copy;
}

std::string written_by(void (*writer)(text_printer *, bool), bool flag,
                       const char *text) {
  char *data = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&data, &size);
  text_printer pp(0);
  pp.buffer->stream = stream;
  pp_put_string(&pp, text);
  writer(&pp, flag);
  // Closing flushes the stream and settles data and size, so they are read only after this.
  fclose(stream);
  std::string out(data, size);
  free(data);
  // A writer must also empty the printer's buffer, or the text could be written twice.
  EXPECT_STREQ(pp_text_so_far(&pp), "");
  return out;
}

// Drops the flag so that the HTML writer fits the signature written_by expects.
void html_writer(text_printer *pp, bool) { pp_write_text_escaped_for_html(pp); }

// With the flag false, the dot writer leaves spaces, bars and braces alone; with it true, these
// and angle brackets gain a backslash.
TEST(PrettyPrinter, EscapedWriters) {
  EXPECT_EQ(written_by(pp_write_text_as_dot_label_to_stream, false,
                       "a \"b\"\\c|{d}\n"),
            "a \\\"b\\\"\\\\c|{d}\\l\\\n");
  EXPECT_EQ(written_by(pp_write_text_as_dot_label_to_stream, true,
                       "a <b>|{c}"),
            "a\\ \\<b\\>\\|\\{c\\}");
  EXPECT_EQ(written_by(html_writer, false, "<a href=\"x\">&</a>"),
            "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
}

TEST(PrettyPrinter, Hyperlinks) {
  struct Case {
    diagnostic_link_format format;
    const char *expected;
  } cases[] = {
      {URL_FORMAT_NONE, "text"},
      {URL_FORMAT_ST, "\033]8;;http://x\033\\text\033]8;;\033\\"},
      {URL_FORMAT_BEL, "\033]8;;http://x\atext\033]8;;\a"},
  };
  for (const Case &c : cases) {
    text_printer pp(0);
    // Chosen before the link begins, since the opening and closing sequences both depend on it.
    pp.url_format = c.format;
    pp_begin_url(&pp, "http://x");
    pp_put_string(&pp, "text");
    // Ends the link by writing the same sequence with an empty address; with URL_FORMAT_NONE
    // neither call writes anything.
    pp_finish_url(&pp);
    EXPECT_EQ(text_of(pp), c.expected);
  }
}

}  // namespace
