// The driver as its users meet it: a misspelled option gets a "did you mean"
// error, and --completion= lists the spellings that begin with a text.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

bool has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

TEST(UnrecognizedOptionHints, ErrorsWithAndWithoutHint) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // the messages before the end of the run
  } cases[] = {
      {{"-fno-builtinn"},
       "vexel: error: unrecognized command-line option '-fno-builtinn'; did "
       "you mean '-fno-builtin'?\n"},
      {{"-Wmisleading-indentaton"},
       "vexel: error: unrecognized command-line option "
       "'-Wmisleading-indentaton'; did you mean '-Wmisleading-indentation'?\n"},
      // Values of an enumerated option are spellings too.
      {{"-fdiagnostics-colour=never"},
       "vexel: error: unrecognized command-line option "
       "'-fdiagnostics-colour=never'; did you mean "
       "'-fdiagnostics-color=never'?\n"},
      // Long forms are suggested in their long spelling.
      {{"--warn-unused-varible"},
       "vexel: error: unrecognized command-line option "
       "'--warn-unused-varible'; did you mean '--warn-unused-variable'?\n"},
      // Arguments of -fsanitize= get their hint from the sanitizer names.
      {{"-fsanitize=addres"},
       "vexel: error: unrecognized argument to '-fsanitize=' option: "
       "'addres'; did you mean 'address'?\n"},
      // Nothing close: the plain message.
      {{"-fzzz"}, "vexel: error: unrecognized command-line option '-fzzz'\n"},
      // Every unknown option is reported, in order, each with its own hint.
      {{"-fzzz", "-fno-builtinn"},
       "vexel: error: unrecognized command-line option '-fzzz'\n"
       "vexel: error: unrecognized command-line option '-fno-builtinn'; did "
       "you mean '-fno-builtin'?\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    testkit::TempDir dir;
    testkit::write_file(dir.path() + "/x.c", "int main(void) { return 0; }\n");
    std::vector<std::string> argv = {VEXEL_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"-c", "x.c"});
    testkit::RunOptions opts;
    opts.cwd = dir.path();
    auto r = testkit::run_program(argv, opts);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    // The errors stop the run before anything is compiled.
    EXPECT_FALSE(testkit::file_exists(dir.path() + "/x.o"));
  }
}

TEST(Completion, PrintsMatchingSpellings) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;  // exactly these lines, or
    std::vector<std::string> in_order;  // at least these, in this order
    std::vector<std::string> absent;    // and none of these
  } cases[] = {
      {"-fdiagnostics-color=",
       {"-fdiagnostics-color=always", "-fdiagnostics-color=auto",
        "-fdiagnostics-color=never", "-fdiagnostics-color="},
       {},
       {}},
      {"-fno-bui", {}, {"-fno-builtin"}, {}},
      {"--warn-a", {}, {"--warn-abi", "--warn-address", "--warn-all"}, {}},
      {"--param al", {}, {"--param align-threshold="}, {}},
      {"--param=align-t", {"--param=align-threshold="}, {}, {}},
      {"-zzzzqq", {}, {}, {}},
      // The two-word prefix forms, as one text.
      {"--machinethu",
       {"--machinethumb", "--machinethumb-interwork",
        "--machinethumb-interwork"},
       {},
       {}},
      {"--stdc9", {}, {"--stdc90", "--stdc99"}, {}},
      // Sanitizer names; "all" is only for turning sanitizers off.
      {"-fsanitize=ad", {"-fsanitize=address"}, {}, {}},
      {"-fsanitize=al", {}, {"-fsanitize=alignment"}, {"-fsanitize=all"}},
      {"-fno-sanitize=al", {}, {"-fno-sanitize=alignment", "-fno-sanitize=all"}, {}},
      {"-fsanitize-recover=al", {}, {"-fsanitize-recover=all"}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    auto r = testkit::run_program({VEXEL_BIN, "--completion=" + c.text});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = lines_of(r.out);
    if (!c.in_order.empty()) {
      for (const auto &line : lines)
        EXPECT_EQ(line.compare(0, c.text.size(), c.text), 0) << line;
      auto at = lines.begin();
      for (const auto &want : c.in_order) {
        at = std::find(at, lines.end(), want);
        EXPECT_NE(at, lines.end()) << want << " in\n" << r.out;
      }
    } else {
      EXPECT_EQ(lines, c.expected) << r.out;
    }
    for (const auto &line : c.absent)
      EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end())
          << line;
  }
}

TEST(Completion, EndsTheRunWithoutCompiling) {
  testkit::TempDir dir;
  testkit::write_file(dir.path() + "/x.c", "int main(void) { return 0; }\n");
  testkit::RunOptions opts;
  opts.cwd = dir.path();
  auto r = testkit::run_program({VEXEL_BIN, "--completion=-fno-", "x.c"}, opts);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.out, "-fno-builtin\n")) << r.out;
  EXPECT_FALSE(testkit::file_exists(dir.path() + "/x.o"));
  EXPECT_FALSE(testkit::file_exists(dir.path() + "/a.out"));

  // Unknown options are still reported first, yet the answer ends the run
  // with status 0.
  r = testkit::run_program({VEXEL_BIN, "-fno-builtinn", "--completion=-Wal"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "vexel: error: unrecognized command-line option '-fno-builtinn'; "
            "did you mean '-fno-builtin'?\n");
  EXPECT_TRUE(has(r.out, "-Wall\n")) << r.out;
}

}  // namespace
