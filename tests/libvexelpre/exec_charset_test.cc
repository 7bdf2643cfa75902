// The engine's execution character sets through the library's interface:
// which converter each literal kind gets, the default wide set, numeric
// escapes in the target's byte order and the execution character of a
// basic source character.
#include "libvexelpre/cpp-literals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks which converter the engine picks for a token kind, how numeric values are laid out in the
// target's byte order, and what is reported when a character or a set cannot be converted. A test
// builds an Engine, sets any options before the converters are set up, either by
// cpp_init_converters or on first use, and then compares results. Diagnostics pass through record
// into this shared list, which the Engine constructor empties, so a test sees only what was
// reported since its latest Engine was built.
std::vector<std::string> messages;

// Stores each message as its level, a space and the formatted text, which is the form the tests
// compare against. Text beyond 255 characters is cut.
bool record(cpp_engine *, int level, int, annotated_location *,
            const char *message, va_list *args) {
  char text[256];
  va_list copy;
  // Formatting uses up an argument list, so it works on a copy and the caller's list stays usable.
  va_copy(copy, *args);
  vsnprintf(text, sizeof text, message, copy);
  va_end(copy);
  messages.push_back(std::to_string(level) + " " + text);
  return true;
}

// Owns the engine and its line maps. It must not be copied, since both copies would destroy the
// same engine, and only one should live at a time because the constructor points the global
// line_table at its own set.
struct Engine {
  line_map_set set;
  cpp_engine *engine;
  cpp_engine_options *options;
  explicit Engine(int lang = CLK_GNUC17) {
    line_map_set_init(&set, BUILTINS_LOCATION);
    line_table = &set;
    engine = cpp_create_engine(lang, nullptr, &set);
    options = cpp_engine_get_options(engine);
    cpp_engine_get_callbacks(engine)->diagnostic_hook = record;
    messages.clear();
  }
  ~Engine() {
    // The engine was created with a pointer to the set, so it goes first and the set's arrays are
    // freed after it.
    cpp_destroy_engine(engine);
    line_table = nullptr;
    free(set.info_ordinary.maps);
    free(set.info_macro.maps);
    free(set.location_adhoc_data_map.data);
  }
};

TEST(ExecCharset, ConverterPerKind) {
  struct Row {
    int kind;
    const char *to;
    int width;
  } rows[] = {
      {CPP_CHAR, "UTF-8", 8},
      {CPP_STRING, "UTF-8", 8},
      {CPP_UTF8CHAR, "UTF-8", 8},
      {CPP_UTF8STRING, "UTF-8", 8},
      {CPP_CHAR16, "UTF-16BE", 16},
      {CPP_STRING16, "UTF-16BE", 16},
      {CPP_CHAR32, "UTF-32BE", 32},
      {CPP_STRING32, "UTF-32BE", 32},
      {CPP_WCHAR, "UTF-32BE", 32},
      {CPP_WSTRING, "UTF-32BE", 32},
      // User-defined literals have no converter of their own.
      {CPP_WSTRING_USERDEF, "ISO-8859-1", 8},
      {CPP_STRING16_USERDEF, "ISO-8859-1", 8},
  };
  Engine e;
  // A narrow set other than UTF-8 separates the plain literals, which follow this option, from the
  // u8 ones, which stay UTF-8.
  e.options->narrow_charset = "ISO-8859-1";
  cpp_init_converters(e.engine);
  for (const Row &r : rows) {
    const charset_converter *cvt =
        charset_converter_for_token_kind(e.engine, r.kind);
    // The table lists UTF-8 for the plain kinds; the set chosen above takes its place.
    std::string expected_to =
        r.kind == CPP_CHAR || r.kind == CPP_STRING ? "ISO-8859-1" : r.to;
    EXPECT_EQ(cvt->to, expected_to) << r.kind;
    EXPECT_EQ(cvt->width, r.width) << r.kind;
  }
  EXPECT_TRUE(messages.empty());
}

// The wide set follows wchar_precision and the byte order, while char16_t text stays UTF-16
// whatever the precision. Each row needs a fresh engine, as the first lookup sets the converters
// up from the options in force.
TEST(ExecCharset, DefaultWideSet) {
  struct Row {
    unsigned precision;
    bool big;
    const char *wide, *utf16;
  } rows[] = {
      {32, true, "UTF-32BE", "UTF-16BE"}, {32, false, "UTF-32LE", "UTF-16LE"},
      {16, true, "UTF-16BE", "UTF-16BE"}, {16, false, "UTF-16LE", "UTF-16LE"},
      {8, false, "UTF-8", "UTF-16LE"},
  };
  for (const Row &r : rows) {
    Engine e;
    e.options->wchar_precision = r.precision;
    e.options->bytes_big_endian = r.big;
    // Set up on first use when the client has not.
    const charset_converter *wide =
        charset_converter_for_token_kind(e.engine, CPP_WCHAR);
    EXPECT_STREQ(wide->to, r.wide) << r.precision << r.big;
    EXPECT_EQ(wide->width, (int)r.precision);
    EXPECT_STREQ(charset_converter_for_token_kind(e.engine, CPP_CHAR16)->to,
                 r.utf16);
  }
}

// The value is cut to the converter's width before it is stored, so 0x1FF in a plain character
// leaves the single byte 0xFF.
TEST(ExecCharset, NumericValuesInTargetByteOrder) {
  struct Row {
    int kind;
    bool big;
    cppchar_t value;
    std::vector<unsigned char> bytes;
  } rows[] = {
      {CPP_CHAR, true, 0x1FF, {0xFF}},  // one byte of the char precision
      {CPP_CHAR16, true, 0x1234, {0x12, 0x34}},
      {CPP_CHAR16, false, 0x1234, {0x34, 0x12}},
      {CPP_WCHAR, true, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
      {CPP_WCHAR, false, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
  };
  for (const Row &r : rows) {
    Engine e;
    e.options->bytes_big_endian = r.big;
    // An empty buffer with no storage is valid input; the call allocates, and the test frees the
    // result.
    conversion_buffer out = {nullptr, 0, 0};
    emit_numeric_value(e.engine, r.value, &out,
                       charset_converter_for_token_kind(e.engine, r.kind));
    EXPECT_EQ(std::vector<unsigned char>(out.text, out.text + out.len), r.bytes)
        << r.kind << r.big;
    EXPECT_GE(out.asize, out.len);
    free(out.text);
  }
  // A full buffer grows.
  Engine e;
  // Two bytes are allocated and one is in use, so the four bytes of a wide character do not fit.
  // The length ends at 1 + 4 = 5 and the value starts at index 1. Byte 0 was not initialised and
  // is not checked.
  conversion_buffer out = {static_cast<unsigned char *>(malloc(2)), 2, 1};
  emit_numeric_value(e.engine, 0x41424344, &out,
                     charset_converter_for_token_kind(e.engine, CPP_WCHAR));
  ASSERT_EQ(out.len, 5u);
  EXPECT_EQ(out.text[1], 0x41);
  EXPECT_EQ(out.text[4], 0x44);
  free(out.text);
}

TEST(ExecCharset, HostToExecutionCharacter) {
  {
    Engine e;
    EXPECT_EQ(cpp_host_to_exec_char(e.engine, 'A'), 0x41u);
    // Zero is the failure result, with the reason given in a diagnostic.
    EXPECT_EQ(cpp_host_to_exec_char(e.engine, 0x7F), 0u);
    EXPECT_EQ(messages, std::vector<std::string>{
                            "4 character 0x7f is not in the basic source "
                            "character set\n"});
  }
  {
    Engine e;
    e.options->narrow_charset = "IBM1047";
    EXPECT_EQ(cpp_host_to_exec_char(e.engine, 'A'), 0xC1u);
    EXPECT_EQ(cpp_host_to_exec_char(e.engine, '\n'), 0x25u);
    EXPECT_TRUE(messages.empty());
  }
  {
    // A narrow set of two-byte characters.
    Engine e;
    e.options->narrow_charset = "UTF-16LE";
    // In this set A becomes the two bytes 41 00, and an execution character has to fit in one.
    EXPECT_EQ(cpp_host_to_exec_char(e.engine, 'A'), 0u);
    EXPECT_EQ(messages, std::vector<std::string>{
                            "4 character 0x41 is not unibyte in execution "
                            "character set"});
  }
}

TEST(ExecCharset, UnsupportedSetCopiesBytes) {
  Engine e;
  e.options->narrow_charset = "NO-SUCH-SET";
  cpp_init_converters(e.engine);
  EXPECT_EQ(messages, std::vector<std::string>{
                          "3 conversion from UTF-8 to NO-SUCH-SET not "
                          "supported by iconv"});
  // The failed set-up still leaves a usable converter that passes bytes through unchanged.
  EXPECT_EQ(cpp_host_to_exec_char(e.engine, 'A'), 0x41u);
  // Setting the converters up again replaces them.
  e.options->narrow_charset = "ISO-8859-1";
  cpp_init_converters(e.engine);
  EXPECT_STREQ(charset_converter_for_token_kind(e.engine, CPP_STRING)->to,
               "ISO-8859-1");
}

TEST(ExecCharset, SpansOfTextsThatAreNotLiterals) {
  // The diagnostics re-read literal texts from the source; a text that is
  // not a literal fails quietly instead of being read past its end.
  Engine e;
  // The texts end where a literal would have to go on: after a prefix with no quote, or inside a
  // raw string's delimiter before its parenthesis. The length is passed separately, so reading
  // must stop there.
  for (const char *text : {"", "R", "R\"abc", "abc", "u8", "L"}) {
    cpp_counted_string s = {(unsigned)strlen(text),
                            reinterpret_cast<const unsigned char *>(text)};
    literal_location_reader reader(0, &e.set);
    substring_range_list ranges;
    EXPECT_STREQ(cpp_string_literal_ranges(e.engine, &s, &reader, 1, &ranges,
                                           CPP_STRING),
                 "cpp_interpret_string_1 failed")
        << text;
  }
  EXPECT_TRUE(messages.empty());
}

}  // namespace
