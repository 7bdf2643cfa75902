// acct_line_parse through its harness: shadow lines of every field count,
// empty and malformed numbers, and the line-length limit.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/object_limits.h"
#include "common/run_program.h"

namespace {

// The harness prints the flag with %lu, so a missing or empty flag shows as the largest unsigned
// long where the signed fields show -1.
const std::string kAll = std::to_string(testkit::object_ulong_max);  // an empty flag field

struct Case {
  // Borrowed, not copied: the text must outlive the check call that reads it.
  const char *line;
  std::string want;  // fields joined by "|", or "none"
};

// Passes all lines as arguments of a single harness run and splits its output, so result i belongs
// to lines[i]. A non-null err receives what the run wrote to stderr.
std::vector<std::string> parse(const std::vector<std::string> &lines,
                               std::string *err = nullptr) {
  std::vector<std::string> argv = {PARSE_HARNESS};
  argv.insert(argv.end(), lines.begin(), lines.end());
  auto r = testkit::run_program(argv);
  // EXPECT rather than ASSERT, which returns without a value and so does not compile in a function
  // returning a vector.
  EXPECT_TRUE(r.exited && r.status == 0) << r.err;
  if (err)
    *err = r.err;
  std::vector<std::string> out;
  size_t at = 0, nl;
  // For "none\nok|x\n" the first pass finds nl = 4, stores "none" and moves at to 5. Text after
  // the last newline is dropped.
  while ((nl = r.out.find('\n', at)) != std::string::npos) {
    out.push_back(r.out.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

void check(const std::vector<Case> &cases) {
  std::vector<std::string> lines;
  for (const auto &c : cases)
    lines.push_back(c.line);
  // One run parses every line in turn: each call overwrites the last record.
  std::string err;
  auto got = parse(lines, &err);
  // Must stop here on a mismatch, since the loop indexes got by case number.
  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++)
    EXPECT_EQ(got[i], cases[i].want) << "line: \"" << cases[i].line << "\"";
  // Refused lines must be silent too: "none" is their only trace.
  EXPECT_EQ(err, "");
}

// Five, eight or nine fields pass. One colon may follow the fifth or ninth field, but a second
// makes the line invalid.
TEST(AcctLineParse, FieldCounts) {
  check({
      {"alice:$6$salt$hash:19000:0:99999:7:30:20000:5",
       "alice|$6$salt$hash|19000|0|99999|7|30|20000|5"},
      {"bob:!:::::::", "bob|!|-1|-1|-1|-1|-1|-1|" + kAll},
      {"carol:x:1:2:3", "carol|x|1|2|3|-1|-1|-1|" + kAll},
      {"carol:x:1:2:3:", "carol|x|1|2|3|-1|-1|-1|" + kAll},
      {"dave:x:1:2:3:4:5:6", "dave|x|1|2|3|4|5|6|" + kAll},
      {"dave:x:1:2:3:4:5:6:", "dave|x|1|2|3|4|5|6|" + kAll},
      {"dave:x:1:2:3:4:5:6:7:", "dave|x|1|2|3|4|5|6|7"},
      {"::1:2:3", "||1|2|3|-1|-1|-1|" + kAll},
      {"erin:x:1:2:3\n", "erin|x|1|2|3|-1|-1|-1|" + kAll},
      {"erin:x:1:2:3:4", "none"},         // six fields
      {"erin:x:1:2:3::", "none"},         // six, the last one empty
      {"erin:x:1:2:3:4:5", "none"},       // seven
      {"erin:x:1:2:3:4:5:6:7:8", "none"}, // ten
      {"erin:x:1:2:3:4:5:6:7::", "none"}, // text after the ninth field
      {"erin:x:1:2", "none"},
      {"erin", "none"},
      {":", "none"},
      {"", "none"},
      {"\n", "none"},
  });
}

TEST(AcctLineParse, Numbers) {
  const std::string big = std::to_string(testkit::object_long_max);
  // A written -1 is refused although an empty field yields -1. The c_str() pointers stay valid
  // only because their temporary strings live until this whole call ends.
  check({
      {"n:x:-1:2:3", "none"},
      {"n:x:1:-2:3", "none"},
      {"n:x:1:2:-3", "none"},
      {"n:x:1:2:3:-4:5:6:7", "none"},
      {"n:x:1:2:3:4:-5:6:7", "none"},
      {"n:x:1:2:3:4:5:-6:7", "none"},
      {"n:x:1:2:3:4:5:6:-7", "none"},
      {"n:x:1x:2:3", "none"},
      {"n:x:1:2:3:4:5:6:abc", "none"},
      {"n:x:99999999999999999999:2:3", "none"},
      {"n:x:0:0:0:0:0:0:0", "n|x|0|0|0|0|0|0|0"},
      {("n:x:" + big + ":2:3").c_str(),
       "n|x|" + big + "|2|3|-1|-1|-1|" + kAll},
      {("n:x:1:2:3:4:5:6:" + kAll).c_str(), "n|x|1|2|3|4|5|6|" + kAll},
  });
}

TEST(AcctLineParse, LineLengthLimit) {
  const std::string tail = ":x:1:2:3";
  // The tail has 8 characters, so 32759 letters bring the line to exactly 32767; one more is too
  // long.
  const std::string fits = std::string(32767 - tail.size(), 'a') + tail;
  const std::string too_long = "a" + fits;
  ASSERT_EQ(fits.size(), 32767u);
  std::string err;
  auto got = parse({fits}, &err);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::string(32767 - tail.size(), 'a') +
                        "|x|1|2|3|-1|-1|-1|" + kAll);
  EXPECT_EQ(err, "");

  // The short second line shows that parsing still works after a refusal.
  got = parse({too_long, "ok:x:1:2:3"}, &err);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "none");
  EXPECT_EQ(got[1], "ok|x|1|2|3|-1|-1|-1|" + kAll);
  EXPECT_EQ(err,
            "parse-harness: Too long passwd entry encountered, file "
            "corruption?\n");
}

}  // namespace
