/*
 * Tests splitting text into argument vectors, writing vectors back as text, expanding "@file"
 * arguments and joining strings. The vectors are null-terminated arrays of C strings, and two
 * helpers convert them from and to std::vector so that cases compare by value. The writing tests
 * feed the written text back to the splitter and expect the same words. The expansion tests use a
 * fixture whose temporary directory holds the argument files.
 */
#include "support/argv.h"
#include "support/concat.h"

#include "common/temp_dir.h"
#include "common/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> words;

// A null ARGV gives an empty list, the same as a vector without words.
words to_words(char **argv) {
  words w;
  for (char **p = argv; p && *p; ++p)
    w.push_back(*p);
  return w;
}

// A heap vector (as the caller of expand_at_files owns it).
char **make_argv(const words &w) {
  // One slot more than there are words, for the terminating null.
  char **v = static_cast<char **>(malloc((w.size() + 1) * sizeof(char *)));
  for (size_t i = 0; i < w.size(); ++i)
    v[i] = strdup(w[i].c_str());
  v[w.size()] = nullptr;
  return v;
}

// Text of nothing but white space still gives one empty word, not an empty vector. A quoted part
// joins whatever touches it, so 'a'"b"c is one word. A backslash escapes inside single quotes too,
// which makes 'a\'b' into a'b. An unclosed quote runs to the end of the text, and a lone backslash
// at the end is dropped.
TEST(SplitArgv, Words) {
  struct Case {
    const char *text;
    words want;
  } cases[] = {
      {"", {""}},
      {"   ", {""}},
      {"\n\n", {""}},
      {"a", {"a"}},
      {"  a \t b\n", {"a", "b"}},
      {"a 'b c' \"d e\" f\\ g", {"a", "b c", "d e", "f g"}},
      {"'a\\'b'", {"a'b"}},
      {"\"a\\\"b\"", {"a\"b"}},
      {"x\\", {"x"}},
      {"'it''s'", {"its"}},
      {"'a'\"b\"c", {"abc"}},
      {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
      {"'unterminated word", {"unterminated word"}},
      {"\"\" x", {"", "x"}},
      {"a\\\\b", {"a\\b"}},
      {"\v\f\ra\r", {"a"}},
      {"\xc3\xa9t\xc3\xa9 \xa0z", {"\xc3\xa9t\xc3\xa9", "\xa0z"}},
      {"one\\\ntwo", {"one\ntwo"}},
  };
  for (const Case &c : cases) {
    char **v = split_argv(c.text);
    EXPECT_EQ(to_words(v), c.want) << "text: " << c.text;
    free_argv(v);
  }
  // Null text gives a null vector, unlike empty text.
  EXPECT_EQ(split_argv(nullptr), nullptr);
}

TEST(SplitArgv, GrowsPastEightSlots) {
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "w" + std::to_string(i) + " ";
  char **v = split_argv(text.c_str());
  ASSERT_EQ(count_argv(v), 40);
  // The last word and the null behind it show that growing loses neither.
  EXPECT_STREQ(v[39], "w39");
  EXPECT_EQ(v[40], nullptr);
  free_argv(v);
}

std::string written(const words &w) {
  char **v = make_argv(w);
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  EXPECT_EQ(write_argv(v, f), 0);
  // open_memstream only guarantees buf and len after a flush or close, so the stream is closed
  // before they are read.
  fclose(f);
  std::string out(buf, len);
  free(buf);
  free_argv(v);
  return out;
}

// Each word is followed by a newline. White space, quotes and backslashes get a backslash in
// front, and an empty word is written as "" because it would otherwise leave nothing to read back.
// Bytes from 0x80 up pass unchanged.
TEST(WriteArgv, EscapesAndRoundTrips) {
  struct Case {
    words args;
    std::string want;
  } cases[] = {
      {{"a b", "", "q\"r"}, "a\\ b\n\"\"\nq\\\"r\n"},
      {{"it's", "back\\slash"}, "it\\'s\nback\\\\slash\n"},
      {{"tab\there", "nl\nx", "cr\r"}, "tab\\\there\nnl\\\nx\ncr\\\r\n"},
      {{"\xff\x80z"}, "\xff\x80z\n"},
      {{}, ""},
  };
  for (const Case &c : cases) {
    std::string text = written(c.args);
    EXPECT_EQ(text, c.want);
    // No words give empty text, which split_argv reads as one empty word, so this case cannot
    // round trip.
    if (c.args.empty())
      continue;
    char **back = split_argv(text.c_str());
    EXPECT_EQ(to_words(back), c.args);
    free_argv(back);
  }
}

// Random vectors over an alphabet rich in the characters that need care.
TEST(WriteArgv, RandomVectorsRoundTrip) {
  const char alphabet[] = "ab \t\n\v\f\r'\"\\@\x80\xfe";
  // A fixed seed makes a failing round repeatable.
  std::mt19937 rng(11);
  for (int round = 0; round < 500; ++round) {
    // At least one word, for an empty vector does not round trip. The words themselves may be
    // empty.
    words args(1 + rng() % 6);
    for (std::string &a : args) {
      size_t n = rng() % 8;
      // sizeof counts the terminating null of the alphabet; drawing it would cut the word short
      // when make_argv copies it.
      for (size_t k = 0; k < n; ++k)
        a += alphabet[rng() % (sizeof alphabet - 1)];
    }
    std::string text = written(args);
    char **back = split_argv(text.c_str());
    ASSERT_EQ(to_words(back), args) << text;
    free_argv(back);
  }
}

TEST(WriteArgv, ReportsFailedWrites) {
  char *args[] = {const_cast<char *>("x"), nullptr};
  EXPECT_EQ(write_argv(args, nullptr), 1);
  FILE *full = fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Unbuffered, so the write fails inside write_argv. With a buffer the error could stay hidden
  // until fclose.
  setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_EQ(write_argv(args, full), 1);
  fclose(full);
}

TEST(ArgvValue, DuplicateFreeCount) {
  EXPECT_EQ(duplicate_argv(nullptr), nullptr);
  EXPECT_EQ(count_argv(nullptr), 0);
  free_argv(nullptr);
  char **v = make_argv({"p", "", "q"});
  char **d = duplicate_argv(v);
  EXPECT_EQ(count_argv(d), 3);
  EXPECT_EQ(to_words(d), to_words(v));
  // The strings are copied as well as the array, so each vector is freed on its own.
  EXPECT_NE(d[0], v[0]);
  free_argv(v);
  free_argv(d);
}

class ExpandAtFiles : public ::testing::Test {
protected:
  std::string file(const std::string &name, const std::string &content) {
    testkit::write_file(dir / name, content);
    return dir / name;
  }
  // Expands a copy of W and checks that the caller's vector is untouched.
  words expand(const words &w, bool *replaced = nullptr) {
    char **v = make_argv(w);
    int argc = static_cast<int>(w.size());
    char **argv = v;
    expand_at_files(&argc, &argv);
    EXPECT_EQ(to_words(v), w);
    // The count has to follow the vector, whether or not it was replaced.
    EXPECT_EQ(argc, count_argv(argv));
    words out = to_words(argv);
    if (replaced)
      *replaced = argv != v;
    // When nothing was expanded argv is still v, and freeing both would free the same vector
    // twice.
    if (argv != v)
      free_argv(argv);
    free_argv(v);
    return out;
  }
  testkit::TempDir dir;
};

// The words of a file take the place of its argument, also when one file names another, and an
// empty file just removes the argument. A file that does not exist leaves its argument as it was,
// as does a bare "@". The first word is the program name and is not expanded: of two equal "@"
// words only the second is replaced.
TEST_F(ExpandAtFiles, ReplacesArguments) {
  std::string opts = file("opts", "-c  x.c\n");
  std::string empty = file("empty", "");
  std::string newlines = file("newlines", "\n\n\n");
  std::string inner = file("inner", "-O2 '-DX=a b'");
  std::string outer = file("outer", "-g @" + inner + " -Wall");
  std::string missing = dir / "missing";
  struct Case {
    words in;
    words want;
    bool replaced;
  } cases[] = {
      {{"prog", "@" + opts, "y.c"}, {"prog", "-c", "x.c", "y.c"}, true},
      {{"prog", "@" + empty}, {"prog"}, true},
      {{"prog", "a", "@" + newlines, "b"}, {"prog", "a", "b"}, true},
      {{"prog", "@" + outer, "z"}, {"prog", "-g", "-O2", "-DX=a b", "-Wall", "z"}, true},
      {{"prog", "@" + missing, "@"}, {"prog", "@" + missing, "@"}, false},
      {{"@" + opts}, {"@" + opts}, false},
      {{"@" + opts, "@" + opts}, {"@" + opts, "-c", "x.c"}, true},
      {{"prog", "x@" + opts}, {"prog", "x@" + opts}, false},
  };
  for (const Case &c : cases) {
    bool replaced = false;
    // The index picks the second word for the failure message, or the first if there is no other.
    EXPECT_EQ(expand(c.in, &replaced), c.want) << c.in[1 % c.in.size()];
    EXPECT_EQ(replaced, c.replaced) << c.in[1 % c.in.size()];
  }
}

TEST_F(ExpandAtFiles, NothingHappensForOneArgument) {
  char *only[] = {const_cast<char *>("@whatever"), nullptr};
  char **argv = only;
  int argc = 1;
  expand_at_files(&argc, &argv);
  EXPECT_EQ(argv, only);
  EXPECT_EQ(argc, 1);
}

TEST_F(ExpandAtFiles, BudgetAllowsJustUnder2000) {
  // 1999 "@" arguments that name nothing are fine; the 2000th is too many.
  words w{"prog"};
  for (int i = 0; i < 1999; ++i)
    w.push_back("@" + dir / "none");
  EXPECT_EQ(expand(w), w);
  w.push_back("@" + dir / "none");
  // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program.
  // The message starts with the first word of the vector.
  EXPECT_EXIT(expand(w), ::testing::ExitedWithCode(1),
              "^prog: error: too many @-files encountered\n$");
}

TEST_F(ExpandAtFiles, SelfReferenceAndDirectoryEndTheProgram) {
  // The path is needed before the file exists, since the content names the file itself. Each
  // expansion then yields another "@" argument until the limit is hit.
  std::string self = dir / "self";
  file("self", "-x @" + self + "\n");
  EXPECT_EXIT(expand({"tool", "@" + self}), ::testing::ExitedWithCode(1),
              "^tool: error: too many @-files encountered\n$");
  EXPECT_EXIT(expand({"tool", "a", "@" + dir.path()}), ::testing::ExitedWithCode(1),
              "^tool: error: @-file refers to a directory\n$");
}

TEST(Concat, JoinsLists) {
  char *s = concat_strings("a", "bc", "", "d", nullptr);
  EXPECT_STREQ(s, "abcd");
  free(s);
  // The list ends at its first null, so an empty list is a leading null.
  s = concat_strings(nullptr, nullptr);
  EXPECT_STREQ(s, "");
  free(s);
  EXPECT_EQ(concat_length(nullptr, nullptr), 0u);
  EXPECT_EQ(concat_length("ab", "", "cde", nullptr), 5u);

  char buf[16];
  memset(buf, 'z', sizeof buf);
  EXPECT_EQ(concat_copy(buf, nullptr, nullptr), buf);
  EXPECT_EQ(buf[0], '\0');
  // An empty list writes the terminating null and nothing more.
  EXPECT_EQ(buf[1], 'z');
  EXPECT_STREQ(concat_copy(buf, "x/", "y", ".o", nullptr), "x/y.o");

  char shared[8];
  // concat_copy_static writes to wherever this pointer leads, so it is set before the call and
  // cleared before the local buffer goes away.
  concat_static_buffer = shared;
  EXPECT_EQ(concat_copy_static("1", "23", nullptr), shared);
  EXPECT_STREQ(shared, "123");
  concat_static_buffer = nullptr;
}

// The old string may also be among the parts, so it must stay readable until the result is built.
// The call takes over the old string, which is why only the final results are freed here; a null
// old string is accepted.
TEST(Concat, ReplaceMayUseTheOldString) {
  char *old = strdup("base");
  char *s = concat_strings_replace(old, old, "/", old, nullptr);
  EXPECT_STREQ(s, "base/base");
  s = concat_strings_replace(s, "new", nullptr);
  EXPECT_STREQ(s, "new");
  char *t = concat_strings_replace(nullptr, "only", nullptr);
  EXPECT_STREQ(t, "only");
  free(s);
  free(t);
}

}  // namespace
