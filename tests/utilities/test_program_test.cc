// The real test program over every operator: true, false and error cases,
// the count rules for one to four arguments, integers, file operators on a
// prepared tree, file comparisons and malformed expressions.

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_program.h"
#include "common/temp_dir.h"

namespace {

// One run of the program: its arguments, the exit status (0 true, 1 false, 2 error) and the exact
// text on standard error. Leaving `err` out demands silence there.
struct Case {
  std::vector<std::string> args;
  int status;
  std::string err = "";
};

// Builds the command as prefix, program, arguments, so a prefix such as setpriv is what gets
// started and in turn runs the program with the arguments after it.
testkit::RunResult run_test(const std::vector<std::string> &args,
                            const std::string &cwd = "",
                            const std::vector<std::string> &prefix = {}) {
  std::vector<std::string> argv = prefix;
  argv.push_back(TEST_PROGRAM);
  argv.insert(argv.end(), args.begin(), args.end());
  testkit::RunOptions options;
  // Fixes the language and the quote characters, since the expected messages are compared byte for
  // byte.
  options.env["LC_ALL"] = "C";
  options.cwd = cwd;
  return testkit::run_program(argv, options);
}

// Brackets make empty and blank arguments visible in a failure: "!" followed by an empty string
// gives "test [!] []".
std::string label_of(const std::vector<std::string> &args) {
  std::string label = "test";
  for (const auto &a : args)
    label += " [" + a + "]";
  return label;
}

void check(const std::vector<Case> &cases, const std::string &cwd = "",
           const std::vector<std::string> &prefix = {}) {
  for (const auto &c : cases) {
    auto r = run_test(c.args, cwd, prefix);
    std::string label = label_of(c.args);
    // A run ended by a signal has no exit status to compare, so the rest of the table is dropped.
    ASSERT_TRUE(r.exited) << label << " signal " << r.term_signal;
    EXPECT_EQ(c.status, r.status) << label << "\n" << r.err;
    EXPECT_EQ(c.err, r.err) << label;
    EXPECT_EQ("", r.out) << label << " wrote to standard output";
  }
}

// The number of arguments is weighed before their meaning. A single argument is true when it is
// not empty, so "-f", "!" and even "--help" are plain strings here, and nothing may appear on
// standard output.
TEST(TestCondition, CountRulesAndStrings) {
  // With three arguments a binary operator in the middle comes first: "( = )" compares "(" with
  // ")" and is false, whereas read as a group around the non-empty "=" it would be true.
  check({
      {{}, 1},
      {{""}, 1},
      {{"x"}, 0},
      {{"-n"}, 0},
      {{"!"}, 0},
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{"-f"}, 0},
      {{")"}, 0},
      {{"!", ""}, 0},
      {{"!", "x"}, 1},
      {{"!", "!"}, 1},
      {{"-n", "x"}, 0},
      {{"-n", ""}, 1},
      {{"-z", ""}, 0},
      {{"-z", "x"}, 1},
      {{"!", "-z", ""}, 1},
      {{"!", "-z", "x"}, 0},
      {{"(", "x", ")"}, 0},
      {{"(", "", ")"}, 1},
      {{"x", "=", "x"}, 0},
      {{"x", "=", "y"}, 1},
      {{"x", "==", "x"}, 0},
      {{"x", "==", "y"}, 1},
      {{"x", "!=", "y"}, 0},
      {{"x", "!=", "x"}, 1},
      {{"-n", "=", "-n"}, 0},
      {{"!", "=", "!"}, 0},
      {{"(", "=", ")"}, 1},
      {{"x", "-a", "y"}, 0},
      {{"", "-a", "y"}, 1},
      {{"", "-o", "y"}, 0},
      {{"", "-o", ""}, 1},
      {{"!", "x", "=", "x"}, 1},
      {{"!", "x", "=", "y"}, 0},
      {{"(", "!", "x", ")"}, 1},
      {{"(", "-n", "", ")"}, 1},
      {{"(", "-z", "", ")"}, 0},
      {{"x", "=", "x", "-a", "y"}, 0},
      {{"x", "=", "x", "-a", ""}, 1},
      {{"x", "=", "y", "-o", "y"}, 0},
      {{"!", "x", "-o", ""}, 1},
      {{"!", "(", "x", ")"}, 1},
      {{"(", "a", "=", "a", ")", "-a", "(", "-n", "x", ")"}, 0},
      {{"(", "a", "=", "b", ")", "-o", "(", "-z", "", ")"}, 0},
      // The group ends at the first ")" within four words.
      {{"(", "(", "x", ")", ")"}, 2, "test: missing argument after ')'\n"},
      {{"(", "a", "b", "c", "d", "-o", "e", ")"}, 2,
       "test: ')' expected, found 'b'\n"},
      {{"-l", "abc", "=", "abc"}, 0},
      {{"x", "-o", "-e", "/nonexistent/file"}, 0},
      {{"", "-a", "-e", "/nonexistent/file"}, 1},
  });
}

// Numbers are compared at any length, with blanks around them, a sign and leading zeros allowed.
// "-l" before a string stands for its length, so "-l abc" equals 3 on either side. When both
// operands are invalid, the message names the left one.
TEST(TestCondition, Integers) {
  // Both values lie beyond 64 bits and differ in the last digit alone, so a comparison in floating
  // point would find them equal. With a minus sign in front their order turns round.
  const std::string a23 = "10000000000000000000001";
  const std::string b23 = "10000000000000000000002";
  // For "-t" a number too large for a descriptor, or a negative one, is simply false, while text
  // that is no number is an error. The row for descriptor 0 also needs run_program to give the
  // program a standard input that is not a terminal.
  check({
      {{"1", "-eq", "1"}, 0},
      {{"1", "-eq", "2"}, 1},
      {{"1", "-ne", "2"}, 0},
      {{"5", "-ne", "5"}, 1},
      {{"1", "-lt", "2"}, 0},
      {{"2", "-lt", "2"}, 1},
      {{"2", "-le", "2"}, 0},
      {{"3", "-le", "2"}, 1},
      {{"3", "-gt", "2"}, 0},
      {{"2", "-gt", "2"}, 1},
      {{"2", "-ge", "2"}, 0},
      {{"1", "-ge", "2"}, 1},
      {{"007", "-eq", "7"}, 0},
      {{"-0", "-eq", "0"}, 0},
      {{"-00", "-eq", "000"}, 0},
      {{"0", "-le", "-0"}, 0},
      {{"-0", "-lt", "0"}, 1},
      {{" 5 ", "-eq", "+5"}, 0},
      {{"\t-3", "-lt", "2\t"}, 0},
      {{"-3", "-lt", "-2"}, 0},
      {{"-3", "-gt", "-2"}, 1},
      {{"-10", "-lt", "-9"}, 0},
      {{"-1", "-lt", "0"}, 0},
      {{"0", "-gt", "-1"}, 0},
      {{"10", "-gt", "9"}, 0},
      {{"9", "-gt", "10"}, 1},
      {{b23, "-gt", a23}, 0},
      {{a23, "-gt", b23}, 1},
      {{"-" + b23, "-lt", "-" + a23}, 0},
      {{"99999999999999999999999999", "-gt", "18446744073709551615"}, 0},
      {{"-l", "abc", "-eq", "3"}, 0},
      {{"-l", "", "-eq", "0"}, 0},
      {{"3", "-eq", "-l", "abc"}, 0},
      {{"2", "-lt", "-l", "abc"}, 0},
      {{"-l", "abcd", "-gt", "-l", "abc"}, 0},
      {{"1.0", "-eq", "1"}, 2, "test: invalid integer '1.0'\n"},
      {{"abc", "-lt", "1"}, 2, "test: invalid integer 'abc'\n"},
      {{"1", "-lt", ""}, 2, "test: invalid integer ''\n"},
      {{"5 x", "-eq", "5"}, 2, "test: invalid integer '5 x'\n"},
      {{"+", "-eq", "0"}, 2, "test: invalid integer '+'\n"},
      {{"--5", "-eq", "5"}, 2, "test: invalid integer '--5'\n"},
      {{"1", "-gt", "0x10"}, 2, "test: invalid integer '0x10'\n"},
      {{"1", "-gt", "1e3"}, 2, "test: invalid integer '1e3'\n"},
      {{"x", "-eq", "y"}, 2, "test: invalid integer 'x'\n"},
      {{"-t", "abc"}, 2, "test: invalid integer 'abc'\n"},
      {{"-t", "99999999999999999999"}, 1},
      {{"-t", "-1"}, 1},
      {{"-t", "0"}, 1},
      {{"-t", "87"}, 1},
  });
}

// Each row must end with status 2 and exactly one message. Which message depends on the shape of
// the words: "a b" runs out of arguments, while "-q x" begins with something that looks like an
// operator and is refused as one.
TEST(TestCondition, MalformedExpressions) {
  // The last row checks that a control character in an argument reaches the message as the octal
  // text \033 and not as a raw byte.
  check({
      {{"a", "b"}, 2, "test: missing argument after 'b'\n"},
      {{"x", "-a"}, 2, "test: missing argument after '-a'\n"},
      {{"(", ")"}, 2, "test: missing argument after ')'\n"},
      {{"(", "a"}, 2, "test: missing argument after 'a'\n"},
      {{"x", "-eq"}, 2, "test: missing argument after '-eq'\n"},
      {{"a", "b", "c"}, 2, "test: 'b': binary operator expected\n"},
      {{"-n", "a", "b"}, 2, "test: 'a': binary operator expected\n"},
      {{"!", "a", "b"}, 2, "test: missing argument after 'b'\n"},
      {{"x", "-a", "y", "-o"}, 2, "test: missing argument after '-o'\n"},
      {{"-f", "x", "-o", "-d"}, 2, "test: missing argument after '-d'\n"},
      {{"!", "!", "!", "!", "!"}, 2, "test: missing argument after '!'\n"},
      {{"(", "a", "-a", "b"}, 2, "test: ')' expected\n"},
      {{"(", "a", "b", "c", "d", "e"}, 2, "test: ')' expected, found 'b'\n"},
      {{"(", "x", "-a", "y", "-a", "z"}, 2, "test: ')' expected\n"},
      {{"a", "=", "a", "b"}, 2, "test: extra argument 'b'\n"},
      {{"x", ")", "y", "z", "w"}, 2, "test: extra argument ')'\n"},
      {{"-q", "x"}, 2, "test: '-q': unary operator expected\n"},
      {{"--", "x"}, 2, "test: '--': unary operator expected\n"},
      {{"x", "-o", "-q", "y"}, 2, "test: '-q': unary operator expected\n"},
      {{"-l", "abc", "-nt", "x"}, 2, "test: -nt does not accept -l\n"},
      {{"x", "-ot", "-l", "abc"}, 2, "test: -ot does not accept -l\n"},
      {{"-l", "a", "-ef", "b"}, 2, "test: -ef does not accept -l\n"},
      {{"a\nb", "c", "d"}, 2, "test: 'c': binary operator expected\n"},
      {{"a", "b\x1b[2J"}, 2, "test: missing argument after 'b\\033[2J'\n"},
  });
}

// A tree with one file of every kind the operators tell apart.
class TestFileTree : public ::testing::Test {
protected:
  // Runs before each test of the fixture, so each one gets a fresh tree. Files get their contents
  // first and their times last, because writing would reset the times.
  void SetUp() override {
    // Lets another user pass through the directory, which AccessAsUnprivilegedUser needs to reach
    // the files.
    chmod(dir_.path().c_str(), 0755);
    make("reg", "data", 0644);
    make("empty", "", 0644);
    make("exec", "#!/bin/sh\n", 0755);
    make("private", "secret", 0600);
    make("setuid", "x", 0644);
    // The special bits go on after the content, since on Linux writing to a file can clear its
    // set-user-ID and set-group-ID bits.
    chmod(p("setuid").c_str(), 04755);
    make("setgid", "x", 0644);
    chmod(p("setgid").c_str(), 02755);
    make("sticky", "x", 0644);
    chmod(p("sticky").c_str(), 01644);
    ASSERT_EQ(0, mkdir(p("dir").c_str(), 0755));
    ASSERT_EQ(0, mkdir(p("stickydir").c_str(), 0755));
    chmod(p("stickydir").c_str(), 01777);
    // The target is relative to the directory of the link, so it resolves from any working
    // directory.
    ASSERT_EQ(0, symlink("reg", p("link").c_str()));
    // The target is never created: following this link fails, so "-e" is false, while "-h" sees
    // the link itself and is true.
    ASSERT_EQ(0, symlink("missing-target", p("dangling").c_str()));
    ASSERT_EQ(0, link(p("reg").c_str(), p("reg_hard").c_str()));
    ASSERT_EQ(0, mkfifo(p("fifo").c_str(), 0644));

    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock = p("sock");
    // The path field of a socket address is short, and the strict comparison leaves room for the
    // terminator that strcpy adds.
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    strcpy(addr.sun_path, sock.c_str());
    // Binding creates the file of the socket, and closing the descriptor afterwards leaves that
    // file in place.
    ASSERT_EQ(0, bind(s, (sockaddr *)&addr, sizeof addr));
    close(s);

    // Creating a device node normally needs privilege, so a failure is remembered rather than
    // reported, and UnaryFileOperators leaves out the rows that use it.
    have_block_ = mknod(p("block").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0;

    make("old", "o", 0644);
    make("new", "n", 0644);
    make("early_ns", "a", 0644);
    make("late_ns", "b", 0644);
    // Fixed times make the order independent of how fast the files were written and how finely the
    // clock ticks.
    set_times("old", {1000, 0}, {1000, 0});
    set_times("new", {2000, 0}, {2000, 0});
    // These two share the second 1500 and differ in nanoseconds, so a comparison of whole seconds
    // would call them equally old.
    set_times("early_ns", {1500, 100}, {1500, 100});
    set_times("late_ns", {1500, 900}, {1500, 900});
    make("modified", "m", 0644);
    // "-N" is true when the modification is later than the last access: 3000 against 1000 here,
    // and the reverse for the next file. Reading this file before the check could move its access
    // time and change the answer.
    set_times("modified", {1000, 0}, {3000, 0});  // atime, mtime
    make("read_since", "r", 0644);
    set_times("read_since", {3000, 0}, {1000, 0});
  }

  std::string p(const std::string &name) { return dir_ / name; }
  // The chmod gives the file exactly this mode, because a mode passed at creation is reduced by
  // the umask.
  void make(const std::string &name, const std::string &content, unsigned mode) {
    testkit::write_file(p(name), content, mode);
    chmod(p(name).c_str(), mode);
  }
  // utimensat takes the access time first and the modification time second; swapping them would
  // reverse the "-N" rows.
  void set_times(const std::string &name, timespec atime, timespec mtime) {
    timespec times[2] = {atime, mtime};
    ASSERT_EQ(0, utimensat(AT_FDCWD, p(name).c_str(), times, 0));
  }

  testkit::TempDir dir_;
  bool have_block_ = false;
};

// Apart from "-h" and "-L", the operators follow a symbolic link: "link" passes "-f" and "-s"
// through its target. A missing file is false with no message, not an error.
TEST_F(TestFileTree, UnaryFileOperators) {
  std::vector<Case> cases = {
      {{"-e", "reg"}, 0}, {{"-e", "missing"}, 1}, {{"-e", "dangling"}, 1},
      {{"-e", "link"}, 0}, {{"-e", ""}, 1},
      {{"-f", "reg"}, 0}, {{"-f", "dir"}, 1}, {{"-f", "link"}, 0},
      {{"-f", "fifo"}, 1}, {{"-f", "dangling"}, 1},
      {{"-d", "dir"}, 0}, {{"-d", "reg"}, 1}, {{"-d", "missing"}, 1},
      {{"-h", "link"}, 0}, {{"-L", "link"}, 0}, {{"-h", "dangling"}, 0},
      {{"-L", "dangling"}, 0}, {{"-h", "reg"}, 1}, {{"-L", "missing"}, 1},
      {{"-p", "fifo"}, 0}, {{"-p", "reg"}, 1},
      {{"-S", "sock"}, 0}, {{"-S", "reg"}, 1},
      {{"-c", "/dev/null"}, 0}, {{"-c", "reg"}, 1}, {{"-b", "/dev/null"}, 1},
      {{"-b", "reg"}, 1},
      {{"-s", "reg"}, 0}, {{"-s", "empty"}, 1}, {{"-s", "missing"}, 1},
      {{"-s", "link"}, 0},
      {{"-u", "setuid"}, 0}, {{"-u", "reg"}, 1}, {{"-u", "setgid"}, 1},
      {{"-g", "setgid"}, 0}, {{"-g", "reg"}, 1}, {{"-g", "setuid"}, 1},
      {{"-k", "sticky"}, 0}, {{"-k", "stickydir"}, 0}, {{"-k", "dir"}, 1},
      {{"-k", "reg"}, 1},
      {{"-r", "reg"}, 0}, {{"-r", "missing"}, 1},
      {{"-w", "reg"}, 0}, {{"-w", "missing"}, 1},
      {{"-x", "exec"}, 0}, {{"-x", "reg"}, 1}, {{"-x", "dir"}, 0},
      {{"-O", "reg"}, 0}, {{"-O", "missing"}, 1},
      {{"-G", "reg"}, 0}, {{"-G", "missing"}, 1},
      {{"-N", "modified"}, 0}, {{"-N", "read_since"}, 1}, {{"-N", "missing"}, 1},
      {{"!", "-e", "missing"}, 0},
      {{"-f", "reg", "-a", "-d", "dir"}, 0},
      {{"-f", "reg", "-a", "-d", "reg"}, 1},
      {{"-d", "reg", "-o", "-p", "fifo"}, 0},
  };
  if (have_block_) {
    cases.push_back({{"-b", "block"}, 0});
    cases.push_back({{"-c", "block"}, 1});
  }
  // The program runs inside the tree, which is why the rows can use bare names.
  check(cases, dir_.path());
}

// A missing file counts as older than an existing one: "new -nt missing" and "missing -ot new" are
// true, but two missing files are neither newer nor older. "-ef" asks for the same file behind
// both names, so a hard link and a symbolic link match, while two names that lead nowhere do not.
TEST_F(TestFileTree, FileComparisons) {
  check({
      {{"new", "-nt", "old"}, 0}, {{"old", "-nt", "new"}, 1},
      {{"old", "-nt", "old"}, 1}, {{"new", "-nt", "missing"}, 0},
      {{"missing", "-nt", "new"}, 1}, {{"missing", "-nt", "missing"}, 1},
      {{"late_ns", "-nt", "early_ns"}, 0}, {{"early_ns", "-nt", "late_ns"}, 1},
      {{"old", "-ot", "new"}, 0}, {{"new", "-ot", "old"}, 1},
      {{"missing", "-ot", "new"}, 0}, {{"new", "-ot", "missing"}, 1},
      {{"missing", "-ot", "missing"}, 1}, {{"early_ns", "-ot", "late_ns"}, 0},
      {{"reg", "-ef", "reg_hard"}, 0}, {{"reg", "-ef", "link"}, 0},
      {{"reg", "-ef", "reg"}, 0}, {{"reg", "-ef", "empty"}, 1},
      {{"missing", "-ef", "missing"}, 1}, {{"dangling", "-ef", "dangling"}, 1},
      {{"!", "new", "-nt", "old"}, 1},
      {{"(", "new", "-nt", "old", ")"}, 0},
  }, dir_.path());
}

// Changing to user and group 65534 needs privilege, and clearing the other groups keeps them from
// granting access. For "reg" with mode 0644 that user may read but not write. The file "private"
// still passes "-e" and "-s", because looking up its status needs no permission on the file
// itself.
TEST_F(TestFileTree, AccessAsUnprivilegedUser) {
  const std::vector<std::string> nobody = {
      "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  check({
      {{"-r", "reg"}, 0},
      {{"-r", "private"}, 1},
      {{"-w", "reg"}, 1},
      {{"-w", "private"}, 1},
      {{"-x", "exec"}, 0},
      {{"-x", "reg"}, 1},
      {{"-O", "reg"}, 1},
      {{"-G", "reg"}, 1},
      {{"-e", "private"}, 0},
      {{"-s", "private"}, 0},
  }, dir_.path(), nobody);
}

// Deep nesting is refused with one message, never a stack overflow; nesting
// within the limit still evaluates.
TEST(TestCondition, DeeplyNestedGroups) {
  // Gives `depth` opening words, "x" and as many closing ones; nested(2) is "( ( x ) )".
  auto nested = [](int depth) {
    std::vector<std::string> args(depth, "(");
    args.push_back("x");
    args.insert(args.end(), depth, ")");
    return args;
  };
  // With no closing word at all the answer is still about depth, so the limit must act on the way
  // in, before the missing ")" is noticed. The size has a ceiling too: the balanced case passes
  // about 160000 arguments, and much larger lists can exceed what the system accepts for one
  // command.
  std::vector<std::string> open_only(80000, "(");
  check({
      {nested(80000), 2, "test: expression nested too deeply\n"},
      {open_only, 2, "test: expression nested too deeply\n"},
  });
  // Within the limit the group rules apply as usual: five or more levels
  // reach the general parser, whose group ends at the first ")".
  auto r = run_test(nested(1000));
  ASSERT_TRUE(r.exited);
  // An error is expected here as well, so the status alone does not tell the two apart; the search
  // for the depth message does.
  EXPECT_EQ(2, r.status) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("nested too deeply")) << r.err;
  // Four words stand between the outer "(" and the first ")", so the short group rule does not
  // apply and both pairs close properly.
  check({{{"(", "(", "x", "-a", "y", ")", ")"}, 0}});
}

TEST(TestCondition, TerminalDescriptor) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  // The slave side can be opened only after grantpt and unlockpt have succeeded on the master.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    GTEST_SKIP() << "no pseudo-terminal";
  // Copied at once, because ptsname returns a buffer that a later call may overwrite.
  std::string slave = ptsname(master);
  testkit::RunOptions options;
  options.env["LC_ALL"] = "C";
  // The descriptor follows the same number rules as the integer operators, blanks and plus sign
  // included.
  for (const char *fd : {"5", " 5 ", "+5"}) {
    // The shell receives the program as $0, the terminal as $1 and the number as $2. It opens the
    // terminal as descriptor 5, then exec replaces the shell, so the status seen is that of the
    // program.
    auto r = testkit::run_program(
        {"/bin/sh", "-c", "exec \"$0\" -t \"$2\" 5<>\"$1\"", TEST_PROGRAM,
         slave, fd},
        options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(0, r.status) << "[" << fd << "] " << r.err;
  }
  // The master stays open until the last run, since closing it hangs up the slave that the program
  // examines.
  close(master);
}

TEST(TestCondition, NothingWrittenSoFullOutputIsFine) {
  testkit::RunOptions options;
  options.env["LC_ALL"] = "C";
  // Writing to /dev/full fails for lack of space, so a status of 0 shows that a result given by
  // exit status alone is not disturbed by unusable output.
  auto r = testkit::run_program(
      {"/bin/sh", "-c", "exec \"$0\" x >/dev/full", TEST_PROGRAM}, options);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  // Here standard output is closed altogether, and the message must still reach standard error
  // with status 2.
  r = testkit::run_program(
      {"/bin/sh", "-c", "exec \"$0\" a b >&-", TEST_PROGRAM}, options);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("test: missing argument after 'b'\n", r.err);
}

// Starts the program directly, because run_test would force the C locale. The bytes around "x" are
// the UTF-8 forms of the curved single quotes, where the other tests expect straight ones.
TEST(TestCondition, Utf8LocaleQuotesTypographically) {
  testkit::RunOptions options;
  options.env["LC_ALL"] = "C.UTF-8";
  auto r = testkit::run_program({TEST_PROGRAM, "x", "-lt", "1"}, options);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("test: invalid integer \xe2\x80\x98x\xe2\x80\x99\n", r.err);
}

}  // namespace
