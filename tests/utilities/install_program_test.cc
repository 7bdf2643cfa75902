// The install program as users meet it: real runs on temporary trees, as
// root and as an unprivileged user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <errno.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/temp_dir.h"

namespace {

using testkit::RunOptions;
using testkit::RunResult;

const std::string install_program = INSTALL_PROGRAM;
// The same number is written out in the setpriv arguments, in the owner tests and in their
// expected results, so all of them must change together.
constexpr uid_t nobody = 65534;

const char usage_hint[] = "Try 'install --help' for more information.\n";

// A work directory for one run; owned by the unprivileged user when the
// program runs as that user.
class Workspace {
public:
  // Handing the directory to another user takes privilege, so the tests have to be started as
  // root. Without the chown, the unprivileged runs could create nothing in it.
  explicit Workspace(bool unprivileged) : unprivileged_(unprivileged) {
    dir_ = tmp_ / "w";
    mkdir(dir_.c_str(), 0755);
    if (unprivileged_)
      chown(dir_.c_str(), nobody, nobody);
  }
  const std::string &dir() const { return dir_; }
  std::string operator/(const std::string &name) const {
    return dir_ + "/" + name;
  }
  // Serves as both the expected owner and the expected group, since the two ids have the same
  // number in either kind of run.
  uid_t user() const { return unprivileged_ ? nobody : 0; }

  void file(const std::string &name, const std::string &content,
            mode_t mode = 0644) {
    testkit::write_file(*this / name, content, mode);
    own(name);
    // Comes after the change of owner, which can clear set-ID bits, and it also restores bits that
    // the umask took away at creation.
    chmod((*this / name).c_str(), mode);
  }
  void directory(const std::string &name, mode_t mode = 0755) {
    mkdir((*this / name).c_str(), mode);
    own(name);
    // mkdir masks its mode with the umask and may not honour the set-group-ID bit, so a mode such
    // as 02700 is certain only after this call.
    chmod((*this / name).c_str(), mode);
  }
  void own(const std::string &name) {
    if (unprivileged_)
      lchown((*this / name).c_str(), nobody, nobody);
  }

  // Runs install in the workspace, so tests can pass relative names and expect them unchanged in
  // messages. options is a copy; its cwd is always overwritten here, and a test that needs another
  // start directory must call run_program itself.
  RunResult run(const std::vector<std::string> &args, RunOptions options = {}) {
    std::vector<std::string> argv;
    if (unprivileged_) {
      // setpriv switches the ids and then starts install. --clear-groups also drops root's
      // supplementary groups, which could otherwise still grant access.
      argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
              install_program};
    } else {
      argv = {install_program};
      // Set only here, because in the other branch the program started first is setpriv, not
      // install.
      options.argv0 = "install";
    }
    argv.insert(argv.end(), args.begin(), args.end());
    options.cwd = dir_;
    return testkit::run_program(argv, options);
  }

private:
  testkit::TempDir tmp_;
  std::string dir_;
  bool unprivileged_;
};

// State of one path after a run. The mode is compared over all of 07777, so a stray set-ID or
// sticky bit fails too. A null content skips the content check.
struct Expected {
  const char *path;
  bool is_directory;
  mode_t mode;
  const char *content;  // files only
};

struct FormCase {
  const char *title;
  std::vector<std::string> args;
  std::vector<Expected> expected;
};

// The parameter is true for the unprivileged run and goes straight to the Workspace constructor.
class InstallForms : public testing::TestWithParam<bool> {};

TEST_P(InstallForms, FilesModesAndOwners) {
  // The -m mode reaches only the final target. With "-d -m 700 x/y", "x" gets the default 0755 and
  // "x/y" gets 0700; with -D, "p/q" stays 0755 while the files in it get 0600. Files installed
  // without -m get 0755.
  const FormCase cases[] = {
      {"mode 644", {"-m", "644", "a", "b"}, {{"b", false, 0644, "A"}}},
      {"symbolic mode", {"-m", "u=rw,go=r", "a", "b"}, {{"b", false, 0644, "A"}}},
      {"sources into a directory",
       {"a", "b", "c", "DIR"},
       {{"DIR/a", false, 0755, "A"},
        {"DIR/b", false, 0755, "B"},
        {"DIR/c", false, 0755, "C"}}},
      {"target directory option",
       {"-t", "DIR", "a", "b"},
       {{"DIR/a", false, 0755, "A"}, {"DIR/b", false, 0755, "B"}}},
      {"directories", {"-d", "-m", "700", "x/y"},
       {{"x", true, 0755, nullptr}, {"x/y", true, 0700, nullptr}}},
      {"dot and dot-dot components", {"-d", "./x//../y", "z/./w"},
       {{"x", true, 0755, nullptr},
        {"y", true, 0755, nullptr},
        {"z/w", true, 0755, nullptr}}},
      {"existing directory gets the mode", {"-d", "old"},
       {{"old", true, 0755, nullptr}}},
      // Set-group-ID of a directory stays unless the mode names it.
      {"four-digit mode keeps set-group-ID", {"-d", "-m", "755", "sgid"},
       {{"sgid", true, 02755, nullptr}}},
      {"five-digit mode clears it", {"-d", "-m", "00750", "sgid"},
       {{"sgid", true, 0750, nullptr}}},
      {"set-group-ID named", {"-d", "-m", "2750", "new"},
       {{"new", true, 02750, nullptr}}},
      {"leading directories",
       {"-D", "a", "p/q/r"},
       {{"p", true, 0755, nullptr},
        {"p/q", true, 0755, nullptr},
        {"p/q/r", false, 0755, "A"}}},
      {"leading directories of a target",
       {"-D", "-m", "600", "-t", "p/q", "a", "b"},
       {{"p/q", true, 0755, nullptr},
        {"p/q/a", false, 0600, "A"},
        {"p/q/b", false, 0600, "B"}}},
      {"existing destination replaced", {"a", "old/f"},
       {{"old/f", false, 0755, "A"}}},
  };
  for (const FormCase &c : cases) {
    SCOPED_TRACE(c.title);
    // Every row starts from a fresh tree, so rows can reuse names and may be reordered.
    Workspace ws(GetParam());
    ws.file("a", "A");
    ws.file("b", "B");
    ws.file("c", "C");
    ws.directory("DIR");
    ws.directory("old", 0700);
    ws.directory("sgid", 02700);
    // Content and mode both differ from what the replacing row expects, so an untouched file
    // cannot pass for a replaced one.
    ws.file("old/f", "previous content", 0600);
    RunResult r = ws.run(c.args);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const Expected &e : c.expected) {
      SCOPED_TRACE(e.path);
      struct stat st;
      // lstat looks at the entry itself, so a symbolic link would not pass as the file or
      // directory it points to.
      ASSERT_EQ(lstat((ws / e.path).c_str(), &st), 0);
      EXPECT_EQ(S_ISDIR(st.st_mode), e.is_directory);
      if (!e.is_directory) {
        EXPECT_TRUE(S_ISREG(st.st_mode));
      }
      EXPECT_EQ(st.st_mode & 07777, e.mode);
      EXPECT_EQ(st.st_uid, ws.user());
      EXPECT_EQ(st.st_gid, ws.user());
      if (e.content) {
        EXPECT_EQ(testkit::read_file(ws / e.path), e.content);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AsRootAndUnprivileged, InstallForms,
                         testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                           // Becomes part of the test name, where GoogleTest accepts only letters,
                           // digits and underscores.
                           return info.param ? "unprivileged" : "root";
                         });

// One refused command line and the complete text expected on standard error; the status must be 1
// in each case.
struct ErrorCase {
  std::vector<std::string> args;
  std::string err;
};

TEST(InstallErrors, MessagesAndStatus) {
  const std::string hint = usage_hint;
  // "4294967296" is 2^32, one more than a 32-bit user id can hold, and no user name either. "-d
  // a/x" is reported against "a", the component that cannot serve as a directory. "--backup=n"
  // fits "none", "never", "nil" and "numbered", so it is ambiguous, while "x" fits nothing.
  const ErrorCase cases[] = {
      {{}, "install: missing file operand\n" + hint},
      {{"a"}, "install: missing destination file operand after 'a'\n" + hint},
      {{"-d"}, "install: missing file operand\n" + hint},
      {{"missing", "new"},
       "install: cannot stat 'missing': No such file or directory\n"},
      {{"-d", "-t", "DIR", "x"},
       "install: target directory not allowed when installing a directory\n"},
      {{"-d", "-s", "x"},
       "install: the strip option may not be used when installing a "
       "directory\n"},
      {{"-m", "75a", "a", "new"}, "install: invalid mode '75a'\n"},
      {{"-m", "u+5", "a", "new"}, "install: invalid mode 'u+5'\n"},
      {{"-o", "no_such_user_zq", "a", "new"},
       "install: invalid user 'no_such_user_zq'\n"},
      {{"-o", "12x", "a", "new"}, "install: invalid user '12x'\n"},
      {{"-o", "4294967296", "a", "new"}, "install: invalid user '4294967296'\n"},
      {{"-g", "no_such_group_zq", "a", "new"},
       "install: invalid group 'no_such_group_zq'\n"},
      {{"a", "b", "notdir"}, "install: target 'notdir': Not a directory\n"},
      {{"a", "b", "nothere"},
       "install: target 'nothere': No such file or directory\n"},
      {{"-t", "notdir", "a"},
       "install: failed to access 'notdir': Not a directory\n"},
      {{"-T", "a", "b", "c"}, "install: extra operand 'c'\n" + hint},
      {{"-T", "-t", "DIR", "a", "b"},
       "install: cannot combine --target-directory (-t) and "
       "--no-target-directory (-T)\n"},
      {{"-C", "-p", "a", "new"},
       "install: options --compare (-C) and --preserve-timestamps are "
       "mutually exclusive\n" + hint},
      {{"-C", "-s", "a", "new"},
       "install: options --compare (-C) and --strip are mutually exclusive\n" +
           hint},
      {{"DIR", "new"}, "install: omitting directory 'DIR'\n"},
      {{"-d", "a"}, "install: cannot create directory 'a': File exists\n"},
      {{"-d", "a/x"},
       "install: cannot create directory 'a': Not a directory\n"},
      {{"a", "a"}, "install: 'a' and 'a' are the same file\n"},
      {{"a", "./a"}, "install: 'a' and './a' are the same file\n"},
      {{"--backup=x", "a", "new"},
       "install: invalid argument 'x' for 'backup type'\n"
       "Valid arguments are:\n"
       "  - 'none', 'off'\n"
       "  - 'simple', 'never'\n"
       "  - 'existing', 'nil'\n"
       "  - 'numbered', 't'\n" + hint},
      {{"--backup=n", "a", "new"},
       "install: ambiguous argument 'n' for 'backup type'\n"
       "Valid arguments are:\n"
       "  - 'none', 'off'\n"
       "  - 'simple', 'never'\n"
       "  - 'existing', 'nil'\n"
       "  - 'numbered', 't'\n" + hint},
      {{"--bogus", "a", "new"}, "install: unrecognized option '--bogus'\n" + hint},
  };
  for (const ErrorCase &c : cases) {
    // The joined arguments identify the row in a failure message; the first row has none and
    // leaves it empty.
    std::string title;
    for (const std::string &a : c.args)
      title += a + " ";
    SCOPED_TRACE(title);
    Workspace ws(false);
    ws.file("a", "A");
    ws.file("b", "B");
    ws.file("c", "C");
    ws.file("notdir", "N");
    ws.directory("DIR");
    RunResult r = ws.run(c.args);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    // "new" and "x" are the names that the rows give to things not yet there, so finding either
    // means that something was made before the error.
    EXPECT_FALSE(testkit::file_exists(ws / "new")) << "nothing is installed";
    EXPECT_FALSE(testkit::file_exists(ws / "x"));
    EXPECT_EQ(testkit::read_file(ws / "a"), "A");
  }
}

TEST(InstallDirectories, UnreadableStartDirectory) {
  // The start directory cannot be reopened, so each relative operand is
  // made in a child process; later operands still start from it.
  RunOptions o;
  Workspace inside(true);
  // 0311 gives the owner write and search permission but not read: entries can be made inside, yet
  // the directory cannot be opened for reading.
  inside.directory("s", 0311);
  // Built by hand because Workspace::run would set the start directory to the workspace itself,
  // not to "s".
  std::vector<std::string> argv = {"setpriv", "--reuid=65534",
                                   "--regid=65534", "--clear-groups",
                                   install_program, "-v", "-d", "a/b",
                                   "c", inside / "abs"};
  o.cwd = inside / "s";
  RunResult r = testkit::run_program(argv, o);
  EXPECT_EQ(r.status, 0) << r.err;
  // The child's announcements arrive, and the parent's only once.
  EXPECT_EQ(r.out, "install: creating directory 'a'\n"
                   "install: creating directory 'a/b'\n"
                   "install: creating directory 'c'\n"
                   "install: creating directory '" + inside / "abs" + "'\n");
  // "a/b" and "c" must both lie directly under "s": making the first must not move the starting
  // point of the second. "abs" was given as an absolute name and lies beside "s".
  for (const char *d : {"s/a", "s/a/b", "s/c", "abs"}) {
    struct stat st;
    EXPECT_EQ(stat((inside / d).c_str(), &st), 0) << d;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << d;
  }
}

TEST(InstallDirectories, FailedLeadingDirectoriesFailEverySource) {
  Workspace ws(true);
  ws.file("a", "A");
  ws.file("b", "B");
  // Needs an unprivileged run, since root may write to a directory whatever its mode.
  ws.directory("locked", 0555);
  RunResult r = ws.run({"-D", "-t", "locked/p/q", "a", "b"});
  EXPECT_EQ(r.status, 1);
  // Nine characters are the length of "install: ", so the message must follow the prefix directly.
  EXPECT_EQ(r.err.find("cannot create directory"), 9u) << r.err;
  EXPECT_FALSE(testkit::file_exists(ws / "locked/p"));
}

TEST(InstallErrors, SecondSourceWithTheSameNameIsRefused) {
  Workspace ws(false);
  ws.file("a", "first");
  ws.directory("sub");
  ws.file("sub/a", "second");
  ws.directory("DIR");
  // Both sources would become "DIR/a". The first is copied and kept, and the second is refused
  // although the file it would replace is only a regular one.
  RunResult r = ws.run({"a", "sub/a", "DIR"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "install: will not overwrite just-created 'DIR/a' with 'sub/a'\n");
  EXPECT_EQ(testkit::read_file(ws / "DIR/a"), "first");
}

TEST(InstallText, HelpAndVersion) {
  Workspace ws(false);
  RunResult help = ws.run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(help.out.rfind("Usage: install [OPTION]... [-T] SOURCE DEST\n"
                           "  or:  install [OPTION]... SOURCE... DIRECTORY\n"
                           "  or:  install [OPTION]... -t DIRECTORY SOURCE...\n"
                           "  or:  install [OPTION]... -d DIRECTORY...\n",
                           0),
            0u);
  // Every option is described, in the documented order.
  size_t at = 0;
  for (const char *option :
       {"--backup[=CONTROL]", "  -b ", "  -c ", "--compare", "--directory",
        "  -D ", "--debug", "--group=GROUP", "--mode=MODE", "--owner=OWNER",
        "--preserve-timestamps", "--strip ", "--strip-program=PROGRAM",
        "--suffix=SUFFIX", "--target-directory=DIRECTORY",
        "--no-target-directory", "--verbose", "--preserve-context", "  -Z ",
        "--context[=CTX]", "--help", "--version", "none, off", "numbered, t",
        "existing, nil", "simple, never", "Full documentation <",
        "info '(tamsel) install invocation'\n"}) {
    // The search begins at the previous match, so an option described too early is not found.
    // After a miss, "at" stays where it was and the remaining options are still checked.
    size_t found = help.out.find(option, at);
    EXPECT_NE(found, std::string::npos) << option;
    if (found != std::string::npos)
      at = found;
  }

  RunResult version = ws.run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("install (Olvat tamsel) 9.4\n", 0), 0u)
      << version.out;
}

// Follows symbolic links. On failure it records the error and returns an all-zero structure, so
// the caller carries on; EXPECT is used because ASSERT cannot leave a function that returns a
// value.
struct stat stat_of(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

// Sets access and modification time to second 1000000000, far enough back that a freshly written
// file cannot have the same times. ASSERT leaves only this helper, not the calling test.
void set_old_times(const std::string &path) {
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(InstallCompare, IdenticalDestinationIsLeftAlone) {
  for (bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "unprivileged" : "root");
    Workspace ws(unprivileged);
    ws.file("a", "same content");
    // Creates "b" through install itself, so that its content, mode and owner are just what the
    // next run asks for.
    ASSERT_EQ(ws.run({"-m", "644", "a", "b"}).status, 0);
    set_old_times(ws / "b");
    sleep(0);  // status-change times below are compared exactly
    // Taken after set_old_times, because setting the times also moves the status-change time.
    struct stat before = stat_of(ws / "b");

    RunResult r = ws.run({"-C", "-m", "644", "a", "b"});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat after = stat_of(ws / "b");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // The status-change time moves with any change of mode, owner or times. Equal values show that
    // the second run did not even set the same attributes again.
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);

    // Any one difference makes a new copy.
    struct Change {
      // The rows build on one another. The first differs only in letter case, so both texts have
      // 12 bytes and the size alone cannot tell them apart. From the second row on, the content
      // already matches and only the mode differs: 0644 to 0600, then 0600 to 04755.
      const char *title;
      std::vector<std::string> args;
      std::string content;
      mode_t mode;
    } changes[] = {
        {"content", {"-C", "-m", "644", "a", "b"}, "SAME content", 0644},
        {"mode", {"-C", "-m", "600", "a", "b"}, "SAME content", 0600},
        {"set-user-ID mode", {"-C", "-m", "4755", "a", "b"}, "SAME content",
         04755},
    };
    for (const Change &c : changes) {
      SCOPED_TRACE(c.title);
      ws.file("a", c.content);
      struct stat old = stat_of(ws / "b");
      RunResult rr = ws.run(c.args);
      EXPECT_EQ(rr.status, 0) << rr.err;
      struct stat now = stat_of(ws / "b");
      // The old file is replaced rather than rewritten in place, which shows as a new inode
      // number.
      EXPECT_NE(now.st_ino, old.st_ino);
      EXPECT_EQ(now.st_mode & 07777, c.mode);
      EXPECT_EQ(testkit::read_file(ws / "b"), c.content);
      // Only the set-user-ID row must print this warning; the copy is made all the same, with
      // status 0.
      if (c.mode & S_ISUID) {
        EXPECT_EQ(rr.err, "install: the --compare (-C) option is ignored when "
                          "you specify a mode with non-permission bits\n");
      }
    }
  }
}

TEST(InstallCompare, DifferentOwnerIsRecopied) {
  Workspace ws(false);
  ws.file("a", "x");
  ASSERT_EQ(ws.run({"a", "b"}).status, 0);
  // Content and mode still match the source and the default 0755, which leaves the owner as the
  // only difference for -C to notice.
  ASSERT_EQ(chown((ws / "b").c_str(), nobody, nobody), 0);
  struct stat old = stat_of(ws / "b");
  EXPECT_EQ(ws.run({"-C", "a", "b"}).status, 0);
  struct stat now = stat_of(ws / "b");
  EXPECT_NE(now.st_ino, old.st_ino);
  EXPECT_EQ(now.st_uid, 0u);
}

TEST(InstallOwner, NumericAndNamedIds) {
  Workspace ws(false);
  ws.file("a", "x");
  // Ids follow the C prefixes: "0x10" is 16 and "010" is 8. An id that is not named stays that of
  // the running user, 0 here.
  struct Case {
    std::vector<std::string> args;
    uid_t uid;
    gid_t gid;
  } cases[] = {
      {{"-o", "65534", "-g", "65534", "a", "b"}, 65534, 65534},
      {{"-o", "0x10", "a", "b"}, 16, 0},
      {{"-g", "010", "a", "b"}, 0, 8},
      {{"--owner=root", "--group=root", "a", "b"}, 0, 0},
  };
  // All rows install over the same "b", so from the second row on the ids must replace those left
  // by the row before.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[1]);
    RunResult r = ws.run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st = stat_of(ws / "b");
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
  }
}

TEST(InstallOwner, UnprivilegedCannotGiveFilesAway) {
  Workspace ws(true);
  ws.file("a", "x");
  // User 65534 asks for owner 0. The kernel refuses that change, and install has to report it and
  // fail, not leave a file with the wrong owner unmentioned.
  RunResult r = ws.run({"-o", "0", "a", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot change ownership of 'b': Operation not "
                       "permitted\n"),
            std::string::npos)
      << r.err;
}

TEST(InstallData, FailedCopyKeepsTheOldDestination) {
  Workspace ws(false);
  ws.file("b", "good old content");
  // Reading this file fails part-way (at its first byte).
  RunResult r = ws.run({"/proc/self/mem", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("install: error ", 0), 0u) << r.err;
  EXPECT_EQ(testkit::read_file(ws / "b"), "good old content");
  // No temporary file is left behind.
  std::string listing = testkit::run_program({"ls", "-A", ws.dir()}).out;
  EXPECT_EQ(listing, "b\n");
}

TEST(InstallData, ReplacingDestinationsSafely) {
  Workspace ws(false);
  ws.file("a", "source");
  // A link to the source is replaced by a copy, not written through.
  ASSERT_EQ(symlink("a", (ws / "link").c_str()), 0);
  // Writing through the link would open "a" for output while it is also the input, and so destroy
  // the source.
  RunResult r = ws.run({"a", "link"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  // lstat is needed because stat would follow a remaining link to "a" and report a regular file
  // either way.
  ASSERT_EQ(lstat((ws / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(testkit::read_file(ws / "a"), "source");

  // A failed copy puts the backup back in place.
  ws.file("b", "keep me");
  // With -b the old "b" is first renamed to "b~". After the failed read it must be back under its
  // own name, and "b~" must be gone.
  r = ws.run({"-b", "/proc/self/mem", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(testkit::read_file(ws / "b"), "keep me");
  EXPECT_FALSE(testkit::file_exists(ws / "b~"));

  // The backup would replace the source itself.
  ws.file("b~", "the source");
  // "b~" is the source and also the name that the backup of "b" would take, so the run has to stop
  // before any rename. "b" still holds its text from the step above.
  r = ws.run({"-b", "b~", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "install: backing up 'b' might destroy source;  'b~' not "
                   "copied\n");
  EXPECT_EQ(testkit::read_file(ws / "b~"), "the source");
  EXPECT_EQ(testkit::read_file(ws / "b"), "keep me");
}

// A default ACL on the target directory giving user 65534 full access, in
// the kernel's extended-attribute form.
bool set_default_acl(const std::string &dir) {
  struct entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  // Passed to the kernel as raw bytes: a 4-byte version followed by five 8-byte entries, 44 bytes
  // without padding. Entries that name no particular user carry the id 0xffffffff.
  struct {
    uint32_t version = 2;
    entry e[5] = {{0x01, 7, 0xffffffff},  // owner
                  {0x02, 7, nobody},      // named user
                  {0x04, 5, 0xffffffff},  // owning group
                  {0x10, 7, 0xffffffff},  // mask
                  {0x20, 5, 0xffffffff}}; // others
  } acl;
  return setxattr(dir.c_str(), "system.posix_acl_default", &acl, sizeof acl,
                  0) == 0;
}

TEST(InstallData, InheritedAccessListIsDropped) {
  Workspace ws(false);
  ws.file("a", "x");
  ws.directory("shared");
  if (!set_default_acl(ws / "shared"))
    GTEST_SKIP() << "no POSIX ACLs on this file system";
  // Any file created in "shared" inherits an access list from the default one, so install has to
  // remove it from the new file.
  RunResult r = ws.run({"-m", "640", "a", "shared"});
  ASSERT_EQ(r.status, 0) << r.err;
  char buffer[256];
  EXPECT_LT(getxattr((ws / "shared/a").c_str(), "system.posix_acl_access",
                     buffer, sizeof buffer),
            0)
      << "the installed file keeps no access list beside its mode";
  // Tells a missing attribute from other failures of getxattr, such as a buffer that is too small.
  EXPECT_EQ(errno, ENODATA);
  // With an access list in place, the group bits of a mode show the list's mask instead of the
  // group's own rights; an exact 0640 excludes that.
  EXPECT_EQ(stat_of(ws / "shared/a").st_mode & 07777, 0640u);
}

TEST(InstallBackups, SimpleAndNumbered) {
  Workspace ws(false);
  ws.file("a", "new");
  // The order matters, since all rows share one directory. "numbered" makes number 1 and "t"
  // number 2; "existing" then finds numbered backups and goes on with 3 instead of using "b~". -S
  // asks for a backup even without -b.
  struct Case {
    std::vector<std::string> args;
    const char *backup;
  } cases[] = {
      {{"-b", "a", "b"}, "b~"},
      {{"-S", ".old", "a", "b"}, "b.old"},
      {{"--backup=numbered", "a", "b"}, "b.~1~"},
      {{"--backup=t", "a", "b"}, "b.~2~"},
      {{"--backup=existing", "a", "b"}, "b.~3~"},
  };
  int round = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.backup);
    // Differs in each round ("old 0" to "old 4"), so a backup left by an earlier round cannot pass
    // for this one.
    std::string previous = "old " + std::to_string(round++);
    ws.file("b", previous);
    RunResult r = ws.run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testkit::read_file(ws / c.backup), previous);
    EXPECT_EQ(testkit::read_file(ws / "b"), "new");
  }
  RunOptions numbered;
  numbered.env["VERSION_CONTROL"] = "nu";  // abbreviates "numbered"
  ws.file("c", "older");
  // -b names no backup type, so the environment variable decides it.
  RunResult env = ws.run({"-b", "a", "c"}, numbered);
  EXPECT_EQ(env.status, 0) << env.err;
  EXPECT_EQ(testkit::read_file(ws / "c.~1~"), "older");
}

TEST(InstallBackups, NextNumberAndSuffixRules) {
  // present lists files made before the run. Numbers are compared by value, so "f.~10~" counts
  // above "f.~2~" and the next is 11. Zero, a leading zero, a letter, trailing text or another
  // base name do not count. A suffix that is empty or holds a slash gives way to "~".
  struct Case {
    const char *title;
    std::vector<const char *> present;
    std::map<std::string, std::string> env;
    const char *backup;
  } cases[] = {
      {"after nine", {"f.~9~"}, {}, "f.~10~"},
      {"highest counts", {"f.~2~", "f.~10~"}, {}, "f.~11~"},
      {"other names ignored",
       {"f.~0~", "f.~3x~", "f.~4~x", "g.~7~", "f.~05~"}, {}, "f.~1~"},
      {"slash in the suffix", {}, {{"SIMPLE_BACKUP_SUFFIX", "a/b"}}, "f~"},
      {"empty suffix", {}, {{"SIMPLE_BACKUP_SUFFIX", ""}}, "f~"},
      {"suffix from the environment", {}, {{"SIMPLE_BACKUP_SUFFIX", ".bak"}},
       "f.bak"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    Workspace ws(false);
    ws.file("a", "new");
    ws.file("f", "old");
    for (const char *p : c.present)
      ws.file(p, "x");
    RunOptions o;
    o.env = c.env;
    // The expected name also picks the option: one with ".~" in it needs --backup=numbered, the
    // others get the simple backup of -b.
    bool numbered = std::string(c.backup).find(".~") != std::string::npos;
    RunResult r = ws.run({numbered ? "--backup=numbered" : "-b", "a", "f"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testkit::read_file(ws / c.backup), "old");
  }

  Workspace ws(false);
  ws.file("a", "new");
  RunOptions ambiguous;
  ambiguous.env["VERSION_CONTROL"] = "n";
  RunResult r = ws.run({"-b", "a", "f"}, ambiguous);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("install: ambiguous argument 'n' for "
                        "'$VERSION_CONTROL'\nValid arguments are:",
                        0),
            0u)
      << r.err;
  // "f" did not exist before, so its absence shows that the bad variable stopped the run before
  // any copying.
  EXPECT_FALSE(testkit::file_exists(ws / "f"));
}

TEST(InstallVerbose, AnnouncesCopiesAndDirectories) {
  Workspace ws(false);
  ws.file("a", "x");
  // Each missing directory is announced on its own, parents first, followed by the copy.
  RunResult r = ws.run({"-v", "-D", "a", "p/q/r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "install: creating directory 'p'\n"
            "install: creating directory 'p/q'\n"
            "'a' -> 'p/q/r'\n");
  // "p" exists from the first run, so nothing is announced for it.
  r = ws.run({"-v", "-d", "x/y", "p"});
  EXPECT_EQ(r.out,
            "install: creating directory 'x'\n"
            "install: creating directory 'x/y'\n");
  // The old file is renamed to the backup, not removed, so the one line names the backup and no
  // removal is reported.
  r = ws.run({"-v", "-b", "a", "p/q/r"});
  EXPECT_EQ(r.out, "'a' -> 'p/q/r' (backup: 'p/q/r~')\n");
}

TEST(InstallTimes, PreserveTimestamps) {
  Workspace ws(false);
  ws.file("a", "x");
  set_old_times(ws / "a");
  EXPECT_EQ(ws.run({"-p", "a", "b"}).status, 0);
  EXPECT_EQ(stat_of(ws / "b").st_mtim.tv_sec, 1000000000);
  // Reading "a" can itself move its access time, so the value has to be taken before the copy
  // starts.
  EXPECT_EQ(stat_of(ws / "b").st_atim.tv_sec, 1000000000);
}

// Puts a shell script named "strip" at the front of the PATH, so the tests control what stripping
// does and can see how it was called.
class InstallStrip : public testing::Test {
protected:
  // Runs before each test, so every test begins with the standard script and no record.
  void SetUp() override {
    bin_ = tools_ / "bin";
    mkdir(bin_.c_str(), 0755);
    record_ = tools_ / "record";
    // Records its arguments; exits with $STRIP_STATUS; with $STRIP_SWAP
    // replaces the file by a symbolic link to that path.
    testkit::write_file(bin_ + "/strip",
                        "#!/bin/sh\n"
                        "echo \"$@\" >> " + record_ + "\n"
                        "touch \"$1\"\n"
                        "if [ -n \"$STRIP_SWAP\" ]; then rm -f \"$1\"; "
                        "ln -s \"$STRIP_SWAP\" \"$1\"; fi\n"
                        "exit ${STRIP_STATUS:-0}\n",
                        0755);
  }
  // PATH is set last and so replaces one given in extra. The system directories stay in it because
  // the script needs touch, rm and ln, and unprivileged runs need setpriv.
  RunOptions with_path(std::map<std::string, std::string> extra = {}) {
    RunOptions o;
    o.env = extra;
    o.env["PATH"] = bin_ + ":/usr/bin:/bin";
    return o;
  }
  testkit::TempDir tools_;
  std::string bin_, record_;
};

TEST_F(InstallStrip, RunsTheStripProgramFromThePath) {
  Workspace ws(false);
  ws.file("a", "x");
  set_old_times(ws / "a");
  // The script touches the file, so the old time on "b" survives only if install sets it after
  // stripping.
  RunResult r = ws.run({"-s", "-p", "-m", "700", "a", "b"}, with_path());
  EXPECT_EQ(r.status, 0) << r.err;
  // The destination is a file named "-x". It reaches strip as "./-x", as the second line of the
  // record shows, so strip cannot take it for an option.
  r = ws.run({"-s", "a", "--", "-x"}, with_path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testkit::read_file(record_), "b\n./-x\n");
  struct stat st = stat_of(ws / "b");
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << "times are set after stripping";
}

TEST_F(InstallStrip, FailureRemovesTheDestination) {
  Workspace ws(false);
  ws.file("a", "x");
  // The script inherits STRIP_STATUS from install and exits with it. The copy has succeeded by
  // then, so "b" exists and has to be deleted again.
  RunResult r = ws.run({"-s", "a", "b"}, with_path({{"STRIP_STATUS", "1"}}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "install: strip process terminated abnormally\n");
  EXPECT_FALSE(testkit::file_exists(ws / "b"));

  r = ws.run({"-s", "--strip-program=no-such-strip-zq", "a", "b"}, with_path());
  EXPECT_EQ(r.status, 1);
  // Two messages: the first says why the program could not be started, the second reports the
  // failed strip step as in the run above.
  EXPECT_EQ(r.err,
            "install: cannot run 'no-such-strip-zq': No such file or directory\n"
            "install: strip process terminated abnormally\n");
  EXPECT_FALSE(testkit::file_exists(ws / "b"));

  // Without -s the named program is never started, so it does not matter whether "x" exists; the
  // run only warns and succeeds.
  r = ws.run({"--strip-program=x", "a", "b"}, with_path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "install: WARNING: ignoring --strip-program option as -s "
                   "option was not specified\n");
}

TEST_F(InstallStrip, ModeIsNotAppliedThroughASwappedName) {
  Workspace ws(false);
  ws.file("a", "x");
  ws.file("victim", "precious", 0600);
  // After the script, "b" is a symbolic link to "victim". Setting the mode by name would follow it
  // and give "victim" 04755, so its mode must still be 0600.
  RunResult r = ws.run({"-s", "-m", "4755", "a", "b"},
                       with_path({{"STRIP_SWAP", ws / "victim"}}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(stat_of(ws / "victim").st_mode & 07777, 0600u);
}

TEST_F(InstallStrip, SecondLinkLeftByTheStripProgramIsAccepted) {
  // A strip program that keeps a hard link to what it wrote: the file is
  // still the one installed, and gets its mode and owner.
  testkit::write_file(bin_ + "/strip",
                      "#!/bin/sh\nln -f \"$1\" \"$1.keep\"\n", 0755);
  for (bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "unprivileged" : "root");
    Workspace ws(unprivileged);
    ws.file("a", "x");
    RunResult r = ws.run({"-s", "-m", "644", "a", "b"}, with_path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    struct stat st = stat_of(ws / "b");
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // "b" and "b.keep" are two names of one file, which makes the link count 2.
    EXPECT_EQ(st.st_nlink, 2u);
  }
}

// The C library's text for ELOOP; the target build's tests give musl's.
#ifndef ELOOP_TEXT
#define ELOOP_TEXT "Too many levels of symbolic links"
#endif
TEST_F(InstallStrip, SwappedInLinkIsReportedWithItsRealError) {
  Workspace ws(false);
  ws.file("a", "x");
  ws.file("victim", "precious", 0600);
  // The same swap with an ordinary mode. Here the wording counts too: the reason given must be
  // that of a refused symbolic link, ELOOP, under the name the user gave.
  RunResult r = ws.run({"-s", "-m", "755", "a", "b"},
                       with_path({{"STRIP_SWAP", ws / "victim"}}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("install: cannot change permissions of 'b': ") +
                       ELOOP_TEXT + "\n");
  EXPECT_EQ(stat_of(ws / "victim").st_mode & 07777, 0600u);
}

TEST(InstallBackups, NumberedBackupInADirectoryThatCannotBeRead) {
  // Searchable and writable, not readable: the numbers cannot be counted
  // and are tried in turn.
  Workspace ws(true);
  ws.file("a", "new");
  ws.directory("d");
  ws.file("d/f", "old");
  ws.file("d/f.~1~", "first");
  ws.file("d/f.~2~", "second");
  // Done last, when the files are in place. Only the unprivileged user is held back by it, as root
  // may read the directory anyway.
  chmod((ws / "d").c_str(), 0300);
  RunOptions o;
  // Limits the run, so that a search for a free number that never ends fails the test instead of
  // hanging it.
  o.timeout_seconds = 20;
  RunResult r = ws.run({"--backup=numbered", "a", "d/f"}, o);
  // Restores the usual mode before the results are looked at.
  chmod((ws / "d").c_str(), 0755);
  EXPECT_TRUE(r.exited) << "killed after the time-out";
  EXPECT_EQ(r.status, 0) << r.err;
  // Numbers 1 and 2 are taken, so the old file becomes number 3; the existing backups must not be
  // overwritten while numbers are tried.
  EXPECT_EQ(testkit::read_file(ws / "d/f.~3~"), "old");
  EXPECT_EQ(testkit::read_file(ws / "d/f.~1~"), "first");
  EXPECT_EQ(testkit::read_file(ws / "d/f"), "new");
}

TEST(InstallVerbose, RemovalIsReportedWhenItHappened) {
  Workspace ws(true);
  ws.file("a", "new");
  ws.file("bb", "old");
  // The removal line comes after the copy line, once the old "bb" has really gone.
  RunResult r = ws.run({"-v", "a", "bb"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "'a' -> 'bb'\nremoved 'bb'\n");

  // The copy fails: the old file stays, and nothing says it was removed.
  ws.file("bb", "old");
  // The copy is announced before the read fails, so that one line is all the output there is.
  r = ws.run({"-v", "/proc/self/mem", "bb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "'/proc/self/mem' -> 'bb'\n");
  EXPECT_EQ(testkit::read_file(ws / "bb"), "old");

  // In a directory the user cannot write, the old file cannot be removed.
  ws.directory("ro");
  ws.file("ro/bb", "old");
  // Removing a name needs write permission on its directory, not on the file. The user owns
  // "ro/bb" and may write to it, yet cannot unlink it from a directory with mode 0555.
  chmod((ws / "ro").c_str(), 0555);
  r = ws.run({"a", "ro/bb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "install: cannot remove 'ro/bb': Permission denied\n");
  EXPECT_EQ(testkit::read_file(ws / "ro/bb"), "old");
}

TEST_F(InstallStrip, FileLeftUnreadableByTheStripProgramGetsItsMode) {
  // Replaces the standard script. Mode 0200 leaves the owner only write permission, so opening the
  // stripped file for reading fails for the unprivileged user, while root would not notice.
  testkit::write_file(bin_ + "/strip", "#!/bin/sh\nchmod 0200 \"$1\"\n",
                      0755);
  Workspace ws(true);
  ws.file("a", "x");
  set_old_times(ws / "a");
  // Both steps after stripping are asked for, the times by -p and the mode by -m, and both must
  // still work on a file that cannot be read.
  RunResult r = ws.run({"-s", "-p", "-m", "640", "a", "b"}, with_path());
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st = stat_of(ws / "b");
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

} // namespace
