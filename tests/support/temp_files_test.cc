/*
 * Checks the temporary-file functions from outside, by running a small helper program and judging
 * its output, its way of ending and the files it leaves. The chosen directory is kept for the life
 * of a process, so each environment gets a new one. The fixture prepares a directory open to
 * everybody, one that only its owner may write and a plain file, and run() starts the helper with
 * just the variables a test names. Some cases switch to another user or mount file systems, which
 * needs root.
 */
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Goes in front of the helper's command line; setpriv changes the user and then starts the rest.
// Root passes permission checks, so a directory closed to others can only be tested this way.
const char *const unprivileged[] = {"setpriv", "--reuid=65534", "--regid=65534",
                                    "--clear-groups"};

// Without a newline, find() returns npos and the whole string comes back.
std::string first_line(const std::string &s) { return s.substr(0, s.find('\n')); }

class TempFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // User 65534 must be able to pass through this directory to reach the ones below it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    open_dir = dir / "open";
    ASSERT_EQ(mkdir(open_dir.c_str(), 0777), 0);
    // mkdir() applies the umask, so 0777 may have become 0755; chmod() sets the exact mode.
    ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
    closed_dir = dir / "closed";
    ASSERT_EQ(mkdir(closed_dir.c_str(), 0755), 0);  // not writable for others
    plain_file = dir / "file";
    testkit::write_file(plain_file, "");
  }
  testkit::RunResult run(std::vector<std::string> args,
                         const std::map<std::string, std::string> &env,
                         bool as_nobody = false) {
    std::vector<std::string> argv;
    if (as_nobody)
      argv.assign(std::begin(unprivileged), std::end(unprivileged));
    argv.push_back(TEMP_FILES_CHILD);
    argv.insert(argv.end(), args.begin(), args.end());
    testkit::RunOptions o;
    o.env = env;
    // Inherited values would change the choice, so all three are removed, except those the case
    // sets itself, which the loop takes off the list.
    o.unset = {"TMPDIR", "TMP", "TEMP"};
    for (auto &kv : env)
      o.unset.erase(std::remove(o.unset.begin(), o.unset.end(), kv.first), o.unset.end());
    o.cwd = open_dir;
    return testkit::run_program(argv, o);
  }
  testkit::TempDir dir;
  std::string open_dir, closed_dir, plain_file;
};

TEST_F(TempFiles, DirectoryChoice) {
  // DIR, FILE and CLOSED stand for paths known only at run time. A slash is added even after an
  // existing one, hence "DIR//".
  struct Case {
    std::map<std::string, std::string> env;
    bool as_nobody;
    std::string want;
  } cases[] = {
      {{}, false, "/tmp/"},
      {{{"TMPDIR", "DIR"}}, false, "DIR/"},
      {{{"TMPDIR", "DIR/"}}, false, "DIR//"},
      {{{"TMPDIR", "FILE"}, {"TMP", "DIR"}}, false, "DIR/"},
      {{{"TMPDIR", "/nonexistent"}, {"TEMP", "DIR"}}, false, "DIR/"},
      {{{"TMP", "CLOSED"}, {"TEMP", "DIR"}}, true, "DIR/"},
      {{{"TMP", "CLOSED"}}, false, "CLOSED/"},  // root may write there
      {{{"TMPDIR", ""}}, false, "/tmp/"},
  };
  for (Case &c : cases) {
    for (auto &kv : c.env) {
      // substr(3) keeps what follows the placeholder, so "DIR/" keeps its slash.
      if (kv.second == "DIR" || kv.second == "DIR/")
        kv.second = open_dir + kv.second.substr(3);
      else if (kv.second == "FILE")
        kv.second = plain_file;
      else if (kv.second == "CLOSED")
        kv.second = closed_dir;
    }
    std::string want = c.want;
    if (want.rfind("DIR", 0) == 0)
      want = open_dir + want.substr(3);
    else if (want.rfind("CLOSED", 0) == 0)
      want = closed_dir + want.substr(6);
    auto r = run({"dir"}, c.env, c.as_nobody);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want + "\n");
  }
}

TEST_F(TempFiles, NothingUsableMeansTheWorkingDirectory) {
  // Run unprivileged in a private mount namespace where /tmp and /var/tmp are
  // read-only.  They stay visible (the build tree may live below /tmp), and
  // the working directory is one outside both.
  char shm_template[] = "/dev/shm/pelmora-cwd-XXXXXX";
  ASSERT_NE(mkdtemp(shm_template), nullptr);
  std::string cwd = shm_template;
  // mkdtemp() creates the directory for its owner alone, but the helper runs as user 65534 and has
  // to create a file in it.
  ASSERT_EQ(chmod(cwd.c_str(), 0777), 0);
  // The mounts need root, so privileges are dropped only in the last step. Each directory is first
  // bound onto itself, because only a mount point can be remounted read-only. The helper's path
  // reaches the script as $0.
  std::vector<std::string> argv = {
      "unshare", "--mount", "sh", "-c",
      "mount --make-rprivate / && "
      "for d in /tmp /var/tmp; do mount --bind $d $d && "
      "mount -o remount,bind,ro $d || exit 1; done && "
      "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" file - .c",
      TEMP_FILES_CHILD};
  testkit::RunOptions o;
  o.unset = {"TMPDIR", "TMP", "TEMP"};
  o.cwd = cwd;
  auto r = testkit::run_program(argv, o);
  std::string name = first_line(r.out);
  // Looked up before the directory is removed. The name starts with "./", which substr(2) drops;
  // the length test keeps an empty output from throwing.
  bool created = name.size() > 2 && testkit::file_exists(cwd + "/" + name.substr(2));
  testkit::remove_tree(cwd);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(name, std::regex("\\./cc[A-Za-z0-9]{6}\\.c"))) << name;
  EXPECT_TRUE(created);
}

TEST_F(TempFiles, FilesAreNewEmptyAndPrivate) {
  // "-" passes null, which gives the default prefix cc and no suffix; an empty string really means
  // no prefix.
  struct Case {
    std::string prefix, suffix, pattern;
  } cases[] = {
      {"-", "-", "cc[A-Za-z0-9]{6}"},
      {"-", ".s", "cc[A-Za-z0-9]{6}\\.s"},
      {"vexel-", ".rsp", "vexel-[A-Za-z0-9]{6}\\.rsp"},
      {"", "", "[A-Za-z0-9]{6}"},
  };
  std::set<std::string> names;
  for (const Case &c : cases)
    for (int i = 0; i < 3; ++i) {
      auto r = run({"file", c.prefix, c.suffix}, {{"TMPDIR", open_dir}});
      ASSERT_EQ(r.status, 0) << r.err;
      std::string name = first_line(r.out);
      EXPECT_TRUE(std::regex_match(name, std::regex(open_dir + "/" + c.pattern))) << name;
      struct stat st;
      ASSERT_EQ(stat(name.c_str(), &st), 0) << name;
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      EXPECT_EQ(st.st_size, 0);
      EXPECT_TRUE(names.insert(name).second) << "name reused: " << name;
    }
}

TEST_F(TempFiles, DirectoryIsChosenOnce) {
  auto r = run({"twice"}, {{"TMPDIR", open_dir}});
  ASSERT_EQ(r.status, 0) << r.err;
  // The helper sets TMPDIR to "/" before this second line, yet the file must still land in the
  // first directory.
  std::string second = r.out.substr(r.out.find('\n') + 1);
  EXPECT_EQ(first_line(r.out), open_dir + "/");
  EXPECT_EQ(second.rfind(open_dir + "/cc", 0), 0u) << second;
}

TEST_F(TempFiles, FailedCreationEndsTheProgram) {
  std::string gone = dir / "gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0777), 0);
  auto r = run({"vanish"}, {{"TMPDIR", gone}});
  // Ending by SIGABRT also rules out the helper's own exit status 3, its sign that the directory
  // could not be removed.
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.term_signal, SIGABRT);
  EXPECT_EQ(r.err.rfind("Cannot create temporary file in " + gone +
                            "/: No such file or directory\n", 0),
            0u)
      << r.err;
}

}  // namespace
