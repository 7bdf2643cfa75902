// How a compile hands our preprocessed text to clang, as users meet it
// through the installed driver: clang starts while our preprocessor still
// works and reads the text from a pipe as it is written.  A preprocessing
// that fails must leave no clang message and no output, however much text
// clang was handed already; a clang that cannot start is reported after
// our own messages; a text far larger than the pipe arrives whole.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "vexcomp/staged_driver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testkit::file_exists;
using vexcomp_test::run_target;
using vexcomp_test::run_vexel;

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// About 1 MiB of definitions: many times what a pipe holds before its
// reader takes anything.
std::string filler(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i)
    text += "static const int v" + std::to_string(i) + " = " +
            std::to_string(i) + "; /* a comment to make the line longer */\n";
  return text;
}

class CompileRoad : public ::testing::Test {
 protected:
  testkit::RunResult vx(std::vector<std::string> args,
                        std::map<std::string, std::string> env = {},
                        const std::string &input = "") {
    return run_vexel(dir.path(), std::move(args), input, std::move(env));
  }

  // The names in the test's directory (also the compile's TMPDIR).
  std::string listing() {
    return testkit::run_program({"ls", "-A", dir.path()}).out;
  }

  testkit::TempDir dir;
};

// A preprocessing error, a fatal missing header, the error limit and
// -Wfatal-errors, each after a line clang would reject and after text that
// fills the pipe: only our messages, no clang message, no output file, no
// temporary left, status 1.
TEST_F(CompileRoad, FailedPreprocessingLeavesNoClangMessageOrOutput) {
  const std::string clang_error = "int f(void) { return undeclared_q; }\n";
  const std::string big = filler(15000);
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> args;
    const char *ours;  // in our messages
  } cases[] = {
      {"#error", clang_error + "#error stop\n", {"-c"}, "error: #error stop"},
      {"#error after a big text", big + clang_error + "#error stop\n",
       {"-c"}, "error: #error stop"},
      {"missing header", big + clang_error + "#include \"absent.h\"\n",
       {"-c"}, "absent.h: No such file or directory"},
      {"error limit", big + clang_error + "#error one\n#error two\n",
       {"-c", "-fmax-errors=1"}, "compilation terminated due to -fmax-errors=1."},
      {"fatal errors", big + clang_error + "#error one\n#error two\n",
       {"-c", "-Wfatal-errors"}, "compilation terminated due to -Wfatal-errors."},
      {"assembly to standard output", big + clang_error + "#error stop\n",
       {"-S", "-o", "-"}, "error: #error stop"},
      {"object and debug information", big + clang_error + "#error stop\n",
       {"-c", "-g", "-o", "t.o"}, "error: #error stop"},
      // Text clang would translate without complaint, up to the error.
      {"clean text, assembly to standard output", big + "#error stop\n",
       {"-S", "-o", "-"}, "error: #error stop"},
      {"clean text, assembly file", big + "#error stop\n",
       {"-S", "-o", "t.s"}, "error: #error stop"},
  };
  for (const Case &c : cases) {
    testkit::write_file(dir / "t.c", c.text);
    std::vector<std::string> args = c.args;
    args.push_back("t.c");
    auto r = vx(args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_TRUE(contains(r.err, c.ours)) << c.name << ":\n" << r.err;
    EXPECT_FALSE(contains(r.err, "undeclared_q")) << c.name << ":\n" << r.err;
    EXPECT_FALSE(contains(r.err, "#error two")) << c.name << ":\n" << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(listing(), "t.c\n") << c.name;
  }
}

// clang is started before our options are read, its words following
// through a pipe it reads as a response file: names with blanks, quotes
// and backslashes reach it as written, and a run that turns out to need
// no clang (a refused option) ends the one started without a word read.
TEST_F(CompileRoad, ClangStartedAheadGetsTheWordsAsWritten) {
  const std::string odd = "a b'c\"d\\e.c";
  testkit::write_file(dir / odd, "int twice(int a) { return 2 * a; }\n");
  auto r = vx({"-S", odd, "-o", "o u t.s"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(testkit::read_file(dir / "o u t.s"),
                       "\t.file\t\"a b'c\\\"d\\\\e.c\"\n"));

  // A stand-in first on PATH keeps the words of each clang started, then
  // runs the real one on them.
  testkit::TempDir logs;
  auto real = testkit::run_program({"sh", "-c", "command -v clang"});
  ASSERT_EQ(real.status, 0);
  std::string clang = real.out.substr(0, real.out.find('\n'));
  testkit::write_file(logs / "clang",
                      "#!/bin/sh\n"
                      "n=$(ls '" + logs.path() + "' | wc -l)\n"
                      "w='" + logs.path() + "'/words.$n\n"
                      "cat \"${1#@}\" > \"$w\"\n"
                      "exec " + clang + " \"@$w\"\n",
                      0755);
  const char *path = getenv("PATH");
  std::map<std::string, std::string> env = {
      {"PATH", logs.path() + ":" + (path ? path : "")}};
  testkit::write_file(dir / "t.c", "int t;\n");
  r = vx({"-c", "t.c", "-o", "t.o"}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(dir / "t.o"));
  std::string words = testkit::read_file(logs / "words.1");
  EXPECT_TRUE(contains(words, "-main-file-name\n-Xclang\nt.c\n")) << words;

  r = vx({"-c", "-F/tmp", "t.c", "-o", "u.o"}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vexcomp: error: unsupported option '-F/tmp'\n");
  EXPECT_FALSE(file_exists(dir / "u.o"));
  // Killed before it read a word (or before its shell got that far).
  EXPECT_TRUE(!file_exists(logs / "words.2") ||
              testkit::read_file(logs / "words.2").empty());
}

// An output that is an empty file of ours with one name (what the driver
// makes for a temporary assembly) is filled in place with what clang
// writes: the same bytes as a new file, the debug information's checksums
// too, and no output left when clang fails.
TEST_F(CompileRoad, EmptyOutputOfOursIsFilledInPlace) {
  testkit::write_file(dir / "t.c", "int twice(int a) { return 2 * a; }\n");
  testkit::write_file(dir / "bad.c", "int f(void) { return undeclared_q; }\n");
  struct Case {
    const char *name;
    std::vector<std::string> args;
    const char *source;
  } cases[] = {
      {"assembly", {"-S"}, "t.c"},
      {"assembly with debug information", {"-S", "-g"}, "t.c"},
      {"clang fails", {"-S"}, "bad.c"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> fresh = c.args, in_place = c.args;
    fresh.insert(fresh.end(), {c.source, "-o", "new.s"});
    in_place.insert(in_place.end(), {c.source, "-o", "kept.s"});
    testkit::run_program({"rm", "-f", dir / "new.s"});
    testkit::write_file(dir / "kept.s", "", 0600);
    auto a = vx(fresh);
    auto b = vx(in_place);
    EXPECT_EQ(a.status, b.status) << c.name;
    EXPECT_EQ(a.err, b.err) << c.name;
    if (a.status == 0)
      EXPECT_EQ(testkit::read_file(dir / "kept.s"),
                testkit::read_file(dir / "new.s"))
          << c.name;
    else  // the driver removes a failed compile's output, as a new one's
      EXPECT_FALSE(file_exists(dir / "kept.s") || file_exists(dir / "new.s"))
          << c.name;
  }
}

// clang missing from PATH: our own warnings first, then the one line that
// says clang cannot run; after a preprocessing error only that error.
TEST_F(CompileRoad, MissingClangIsReportedAfterOurMessages) {
  const std::string cannot_run =
      "vexcomp: error: cannot run clang: No such file or directory\n";
  struct Case {
    const char *name;
    const char *text;
    std::string err;
  } cases[] = {
      {"clean", "int x;\n", cannot_run},
      {"warning", "int x;\n#warning careful\n",
       "t.c:2:2: warning: #warning careful [-Wcpp]\n"
       "    2 | #warning careful\n"
       "      |  ^~~~~~~\n" +
           cannot_run},
      {"error", "int x;\n#error stop\n",
       "t.c:2:2: error: #error stop\n"
       "    2 | #error stop\n"
       "      |  ^~~~~\n"},
  };
  for (const Case &c : cases) {
    testkit::write_file(dir / "t.c", c.text);
    auto r = vx({"-c", "t.c", "-o", "t.o"}, {{"PATH", "/nonexistent"}});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(listing(), "t.c\n") << c.name;
  }
}

// A text many times the pipe's size reaches clang whole, from a file and
// from standard input: the program built from it runs, and clang's message
// about its last line is placed on that line.
TEST_F(CompileRoad, BigTextArrivesWhole) {
  const int lines = 15000;
  const std::string text =
      filler(lines) + "int main(void) { int unused_u; return v0 + v" +
      std::to_string(lines - 1) + " == " + std::to_string(lines - 1) +
      " ? 0 : 1; }\n";
  testkit::write_file(dir / "big.c", text);
  const std::string last = std::to_string(lines + 1);
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    std::string where;  // the place clang's warning names
  } cases[] = {
      {"file", {"-Wall", "big.c", "-o", "big"}, "", "big.c:" + last + ":22:"},
      {"file with debug information",
       {"-Wall", "-g", "-O1", "big.c", "-o", "big"},
       "",
       "big.c:" + last + ":22:"},
      {"standard input",
       {"-Wall", "-x", "c", "-", "-o", "big"},
       text,
       "<stdin>:" + last + ":22:"},
  };
  for (const Case &c : cases) {
    auto r = vx(c.args, {}, c.input);
    ASSERT_EQ(r.status, 0) << c.name << ":\n" << r.err;
    EXPECT_TRUE(contains(r.err, c.where + " warning: unused variable "
                                          "'unused_u' [-Wunused-variable]"))
        << c.name << ":\n" << r.err;
    ASSERT_TRUE(file_exists(dir / "big")) << c.name;
    auto run = run_target(dir / "big");
    EXPECT_EQ(run.status, 0) << c.name << ":\n" << run.err;
  }
}

// The driver starts vexcomp (and vexcomp clang) before it has worked out
// the compile.  A run that ends before its compile leaves neither running
// and nothing written; one whose compile another program takes runs that
// program with the whole command line.
TEST_F(CompileRoad, CompilerStartedAheadEndsWhenItGetsNoCommand) {
  testkit::TempDir other;
  // A vexcomp of another installation, where the driver looks for its
  // programs when told that its own lie there.
  const std::string programs =
      other / "usr/libexec/vexel/armv7-sorvik-linux-musleabihf/13.3.0";
  testkit::run_program({"mkdir", "-p", programs, other / "usr/lib/vexel"});
  testkit::write_file(programs + "/vexcomp",
                      "#!/bin/sh\n"
                      "printf '%s\\n' \"$@\" > '" + other.path() + "/words'\n"
                      "echo 'vexcomp: stand-in' >&2\n"
                      "exit 1\n",
                      0755);
  testkit::write_file(dir / "t.c", "int t;\n");
  // No process is left working in the test's directory once the driver
  // has returned.
  auto none_left = [&] {
    testkit::RunResult r = testkit::run_program(
        {"sh", "-c",
         "for p in /proc/[0-9]*; do "
         "[ \"$(readlink $p/cwd 2>/dev/null)\" = \"$0\" ] && echo $p; "
         "done; true",
         dir.path()});
    return r.out;
  };

  auto r = vx({"-c", "t.c", "-o", "t.o", "-fno-such-option-here"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "vexel: error: unrecognized command-line option "
            "'-fno-such-option-here'\n");
  EXPECT_EQ(none_left(), "");
  EXPECT_EQ(listing(), "t.c\n");

  r = vx({"-c", "t.c", "-o", "t.o"},
         {{"VEXEL_EXEC_PREFIX", other / "usr/lib/vexel/"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vexcomp: stand-in\n");
  ASSERT_TRUE(file_exists(other / "words"));
  std::string words = testkit::read_file(other / "words");
  EXPECT_TRUE(contains(words, "\nt.c\n")) << words;
  EXPECT_TRUE(contains(words, "-march=armv7-a+fp\n")) << words;
  EXPECT_EQ(none_left(), "");
  EXPECT_EQ(listing(), "t.c\n");
}

// vexcomp started ahead reads its words and environment from the driver
// ("vexcomp --command-fd N"): the environment of the command holds, not
// the one it was started with, and a command cut short or missing ends it
// silently, leaving nothing.
TEST_F(CompileRoad, CompilerStartedAheadTakesTheCommandsEnvironment) {
  const std::string vexcomp =
      vexcomp_test::stage +
      "/usr/libexec/vexel/armv7-sorvik-linux-musleabihf/13.3.0/vexcomp";
  testkit::write_file(dir / "t.c", "const char day[] = __DATE__;\n");
  auto message = [&](const std::vector<std::string> &words,
                     const std::vector<std::string> &entries) {
    std::string m = std::to_string(words.size()) + " " +
                    std::to_string(entries.size()) + "\n";
    for (const auto &w : words)
      m += w + '\0';
    for (const auto &e : entries)
      m += e + '\0';
    return m;
  };
  const char *path = getenv("PATH");
  const std::string whole =
      message({vexcomp, "-quiet", "t.c", "-o", "t.s"},
              {"PATH=" + std::string(path ? path : ""), "LC_ALL=C",
               "TMPDIR=" + dir.path(), "SOURCE_DATE_EPOCH=0"});
  // A process that is no child of vexcomp's, named as its clang.
  pid_t other = -1;
  char sleep_word[] = "sleep", seconds[] = "60";
  char *sleep_args[] = {sleep_word, seconds, nullptr};
  ASSERT_EQ(posix_spawnp(&other, "sleep", nullptr, nullptr, sleep_args,
                         environ),
            0);
  const std::string not_ours = std::to_string(other) + ":0:1:2:3";
  struct Case {
    const char *name;
    std::string command;
    std::string clang;  // the clang it is told the driver started
    bool compiled;
  } cases[] = {
      {"whole", whole, "", true},
      {"a clang that is no child of its", whole, not_ours, true},
      {"cut short", whole.substr(0, whole.size() - 3), "", false},
      {"a word too many", whole + "extra", "", false},
      {"none", "", "", false},
  };
  for (const Case &c : cases) {
    testkit::write_file(dir / "command", c.command);
    testkit::RunOptions o;
    o.cwd = dir.path();
    o.env["TMPDIR"] = dir.path();
    o.unset = {"SOURCE_DATE_EPOCH"};
    std::vector<std::string> args = {
        "sh", "-c", "exec \"$0\" --command-fd 3 \"$@\" 3<command", vexcomp};
    if (!c.clang.empty())
      args.insert(args.end(), {"--clang", c.clang});
    auto r = testkit::run_program(args, o);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    if (c.compiled) {
      ASSERT_TRUE(file_exists(dir / "t.s")) << c.name;
      EXPECT_TRUE(contains(testkit::read_file(dir / "t.s"), "Jan  1 1970"))
          << c.name;
      testkit::run_program({"rm", dir / "t.s"});
    }
    EXPECT_EQ(listing(), "command\nt.c\n") << c.name;
  }
  EXPECT_EQ(kill(other, 0), 0) << "the process named was killed";
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
}

}  // namespace
