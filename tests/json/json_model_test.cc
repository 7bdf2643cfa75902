// The JSON value tree: what each kind of value prints, escaping, member
// order and replacement, nesting.
#include "vexel/json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Prints a value into memory. open_memstream sets data and size reliably only after a flush or
// close, so the stream is closed before they are read. The buffer then belongs to the caller,
// which copies it by length, so a stray NUL byte would show up in the comparison, and frees it.
std::string written(const json::element &value) {
  char *data = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&data, &size);
  value.write_to_stream(stream);
  fclose(stream);
  std::string text(data, size);
  free(data);
  return text;
}

// Holds a factory instead of a value, so each value is created only when its case runs and the
// loop can delete it straight after.
struct ScalarCase {
  const char *name;
  std::function<json::element *()> make;
  const char *expected;
};

// Numbers with a fraction keep six significant digits, so 3.14159265 prints as 3.14159. Strings
// given with a count may contain NUL or stop early: "abcdef" with 2 prints "ab". The byte 0x7f is
// escaped too, although JSON does not demand it.
TEST(JsonModel, ScalarsPrintInTheirCompactForms) {
  const ScalarCase cases[] = {
      {"negative integer", [] { return new json::integer_value(-5); }, "-5"},
      {"largest integer", [] { return new json::integer_value(2147483647L); },
       "2147483647"},
      {"half", [] { return new json::float_value(0.5); }, "0.5"},
      {"ten to the twentieth", [] { return new json::float_value(1e20); },
       "1e+20"},
      {"six significant digits",
       [] { return new json::float_value(3.14159265); }, "3.14159"},
      {"true", [] { return new json::literal_value(true); }, "true"},
      {"false", [] { return new json::literal_value(false); }, "false"},
      {"null", [] { return new json::literal_value(json::JSON_NULL); }, "null"},
      {"empty string", [] { return new json::string_value(""); }, "\"\""},
      {"tab and quote", [] { return new json::string_value("a\t\"b"); },
       "\"a\\t\\\"b\""},
      {"named controls",
       [] { return new json::string_value("\b\f\n\r\\"); },
       "\"\\b\\f\\n\\r\\\\\""},
      {"NUL inside keeps the rest",
       [] { return new json::string_value("a\0b", 3); }, "\"a\\u0000b\""},
      // Other control bytes take the six-character escape; UTF-8 and the
      // solidus pass through unchanged.
      {"other controls",
       [] { return new json::string_value("\x01\x0b\x1b\x1f\x7f"); },
       "\"\\u0001\\u000b\\u001b\\u001f\\u007f\""},
      {"utf-8", [] { return new json::string_value("caf\xc3\xa9"); },
       "\"caf\xc3\xa9\""},
      {"solidus", [] { return new json::string_value("a/b"); }, "\"a/b\""},
      {"byte count limits the text",
       [] { return new json::string_value("abcdef", 2); }, "\"ab\""},
  };
  for (const ScalarCase &c : cases) {
    json::element *value = c.make();
    EXPECT_EQ(written(*value), c.expected) << c.name;
    // Deleting through the base pointer needs json::element to have a virtual destructor, since
    // the factories return derived types.
    delete value;
  }
}

TEST(JsonModel, KindsOfValues) {
  json::object_value o;
  json::array_value a;
  // A literal can be built from a bool or from a kind; true and false are separate kinds, not one
  // boolean kind.
  json::literal_value t(true), f(false), n(json::JSON_NULL);
  EXPECT_EQ(o.kind(), json::JSON_OBJECT);
  EXPECT_EQ(a.kind(), json::JSON_ARRAY);
  EXPECT_EQ(t.kind(), json::JSON_TRUE);
  EXPECT_EQ(f.kind(), json::JSON_FALSE);
  EXPECT_EQ(n.kind(), json::JSON_NULL);
}

// The key "b" is set first and again fourth. It must print once, in first place, with the later
// value, even though that value is of another type.
TEST(JsonModel, MembersKeepInsertionOrderAndReplacementKeepsThePlace) {
  json::object_value o;
  o.set("b", new json::integer_value(1));
  o.set("a", new json::integer_value(2));
  o.set("c", new json::array_value);
  o.set("b", new json::string_value("second"));
  o.set("d", new json::object_value);
  EXPECT_EQ(written(o), "{\"b\": \"second\", \"a\": 2, \"c\": [], \"d\": {}}");
  ASSERT_NE(o.get("a"), nullptr);
  EXPECT_EQ(o.get("a")->kind(), json::JSON_INTEGER);
  // Looking up an absent key gives null and must not add a member.
  EXPECT_EQ(o.get("zz"), nullptr);
}

TEST(JsonModel, ManyMembersSurviveTheTableGrowing) {
  json::object_value o;
  std::string expected = "{";
  for (int i = 0; i < 40; ++i) {
    // Keys run downwards, from k39 at i = 0 to k0 at i = 39, so output in sorted order would not
    // pass for insertion order.
    std::string key = "k" + std::to_string(39 - i);
    o.set(key.c_str(), new json::integer_value(i));
    if (i)
      expected += ", ";
    expected += "\"" + key + "\": " + std::to_string(i);
  }
  // Replaces the oldest member once all forty are in, to show that it is still found and keeps its
  // first place.
  o.set("k39", new json::integer_value(-1));
  // The 8 replaced characters are exactly the text "k39": 0 with its quotes, colon and blank.
  expected.replace(expected.find("\"k39\": 0"), 8, "\"k39\": -1");
  EXPECT_EQ(written(o), expected + "}");
}

TEST(JsonModel, NestedArraysAndObjects) {
  json::array_value outer;
  EXPECT_EQ(written(outer), "[]");
  json::object_value *inner = new json::object_value;
  json::array_value *list = new json::array_value;
  for (int i = 0; i < 6; ++i)
    list->append(new json::integer_value(i));
  // Members and elements are handed over as raw pointers and not deleted here; only the outer
  // array is a local variable.
  inner->set("list", list);
  inner->set("empty", new json::object_value);
  outer.append(inner);
  outer.append(new json::literal_value(json::JSON_NULL));
  // The length counts direct elements only, not the six numbers inside the nested list.
  EXPECT_EQ(outer.length(), 2u);
  EXPECT_EQ(written(outer),
            "[{\"list\": [0, 1, 2, 3, 4, 5], \"empty\": {}}, null]");
}

// A line break put inside a string would make the JSON invalid, so 500 characters must come out in
// one piece with nothing added but the quotes.
TEST(JsonModel, LongTextIsNeverWrapped) {
  std::string text(500, 'x');
  json::string_value s(text.c_str());
  EXPECT_EQ(written(s), "\"" + text + "\"");
}

}  // namespace

namespace {

// Reading a document back: text that follows the grammar gives the tree
// that prints as the expected compact text; anything else gives nothing,
// so a damaged document is never taken up.
TEST(JsonModel, ParseAcceptsOnlyStrictText) {
  struct Case {
    const char *name;
    std::string text;
    const char *printed;  // null: refused
  };
  // The surrogate pair d83d, de00 combines to U+1F600, which prints as the four UTF-8 bytes f0 9f
  // 98 80. Printing also normalises: 2e3 becomes 2000 and an escaped solidus loses its backslash.
  // Some refused texts are well-formed JSON, such as the key with an escaped quote and the 100
  // nested arrays, so the parser is narrower than the grammar.
  const Case cases[] = {
      {"empty array with blanks", " [ ]\n", "[]"},
      {"nested values in order",
       "[{\"b\": 1, \"a\": [true, false, null]}, -0.5, 2e3, \"s\"]",
       "[{\"b\": 1, \"a\": [true, false, null]}, -0.5, 2000, \"s\"]"},
      {"escapes and a surrogate pair",
       "\"q\\\" \\\\ \\/ \\n \\t \\u0001 \\u00e9 \\ud83d\\ude00\"",
       "\"q\\\" \\\\ / \\n \\t \\u0001 \xc3\xa9 \xf0\x9f\x98\x80\""},
      {"a NUL byte kept", "\"a\\u0000b\"", "\"a\\u0000b\""},
      {"trailing comma", "[1,]", nullptr},
      {"two documents", "[] []", nullptr},
      {"raw control byte in a string", "\"a\tb\"", nullptr},
      {"lone low surrogate", "\"\\udc00\"", nullptr},
      {"leading zero", "[01]", nullptr},
      {"cut off", "[{\"a\": 1}", nullptr},
      {"bare word", "[nul]", nullptr},
      {"key that would need escaping", "{\"a\\\"b\": 1}", nullptr},
      {"empty text", "", nullptr},
      {"nesting past any document of ours", std::string(100, '[') +
                                                std::string(100, ']'),
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    json::element *value = json::parse(c.text.data(), c.text.size());
    if (!c.printed) {
      // The message is evaluated only when the check fails, that is when value is not null, so the
      // dereference is valid. The delete after it does nothing for the expected null.
      EXPECT_EQ(value, nullptr) << written(*value);
      delete value;
      continue;
    }
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(written(*value), c.printed);
    delete value;
  }
}

// Moving one array's elements after another's keeps both orders and
// leaves the source empty but usable.
TEST(JsonModel, AppendAllOfMovesElements) {
  json::array_value first, second;
  first.append(new json::integer_value(1));
  second.append(new json::integer_value(2));
  second.append(new json::string_value("3"));
  first.append_all_of(&second);
  EXPECT_EQ(written(first), "[1, 2, \"3\"]");
  // The elements must leave the source: if both arrays still held them, each would try to release
  // the same values at the end of the test.
  EXPECT_EQ(second.length(), 0u);
  second.append(new json::literal_value(true));
  EXPECT_EQ(written(second), "[true]");
}

}  // namespace
