/*
 * Checks the path, stream, working-directory and stack-limit helpers against tables of inputs and
 * small trees built in a temporary directory. String helpers, relocation and stream opening are
 * called directly in the test process. The working-directory and stack-limit tests start
 * PATHS_CHILD instead, since a cached directory and a resource limit belong to a whole process and
 * would carry over from one case to the next. Several tests change the current directory or PATH,
 * so they put them back before the next test relies on them.
 */
#include "support/paths.h"

#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Only "/" separates in the POSIX form, while the DOS form also cuts at a backslash and after a
// drive letter. "C:name" therefore gives "name" in the DOS form, but "1:name" stays whole because
// a digit is no drive letter. A trailing separator leaves an empty name, and base_name must agree
// with the POSIX form.
TEST(Paths, BaseNames) {
  struct Case {
    const char *path, *posix, *dos;
  } cases[] = {
      {"/usr/bin/", "", ""},
      {"vexel", "vexel", "vexel"},
      {"/usr/bin/vexel", "vexel", "vexel"},
      {"c:\\dir/x.c", &"c:\\dir/x.c"[7], "x.c"},
      {"a\\b", "a\\b", "b"},
      {"C:name", "C:name", "name"},
      {"1:name", "1:name", "1:name"},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(base_name(c.path), c.posix) << c.path;
    EXPECT_STREQ(base_name_posix(c.path), c.posix) << c.path;
    EXPECT_STREQ(base_name_dos(c.path), c.dos) << c.path;
  }
  const char *p = "/a/b";
  EXPECT_EQ(base_name(p), p + 3);  // a pointer into the path, not a copy
}

// The hash folds letter case and the two slashes although equality here does not. That keeps the
// needed rule, that equal names hash alike, but "A\b" and "a/b" share a hash without being equal,
// so a match must still be compared.
TEST(Paths, ComparisonAndHash) {
  EXPECT_EQ(file_name_compare("a", "b"), strcmp("a", "b"));
  EXPECT_EQ(file_name_compare("A", "a") == 0, false);  // byte for byte
  EXPECT_EQ(file_name_compare_n("abc", "abd", 2), 0);
  EXPECT_EQ(file_name_equal("x/y", "x/y"), 1);
  EXPECT_EQ(file_name_equal("x/y", "x\\y"), 0);
  EXPECT_EQ(file_name_hash("A\\b"), file_name_hash("a/b"));
  EXPECT_EQ(file_name_hash(""), 0u);
  // The unsigned subtraction wraps: 97 - 113 is -16, which becomes 4294967280 with a 32-bit
  // unsigned type.
  EXPECT_EQ(file_name_hash("a"), 97u - 113u);
  EXPECT_NE(file_name_hash("ab"), file_name_hash("ba"));
}

// A path that resolves comes back without links, "." or ".."; one that does not comes back
// unchanged. Either way the result is heap memory that the caller frees.
TEST(Paths, CanonicalNames) {
  testkit::TempDir dir;
  std::string real = dir / "real";
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  testkit::write_file(real + "/f", "x");
  std::string link = dir / "link";
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  char resolved[4096];
  // The expected name comes from realpath as well, because the temporary directory may itself lie
  // behind a link.
  ASSERT_NE(realpath((real + "/f").c_str(), resolved), nullptr);
  char *c = canonical_path((link + "/../real/./f").c_str());
  EXPECT_STREQ(c, resolved);
  free(c);
  c = canonical_path("/no/such/thing/..");  // kept as given
  EXPECT_STREQ(c, "/no/such/thing/..");
  free(c);
  EXPECT_EQ(canonical_file_name_equal((link + "/f").c_str(), (real + "//f").c_str()), 1);
  EXPECT_EQ(canonical_file_name_equal((link + "/f").c_str(), real.c_str()), 0);
}

// Copies the pieces into strings before the C array is freed, so the result outlives it. The loop
// stops at the array's null entry and also copes with a null array.
std::vector<std::string> components(const char *path, int *count) {
  std::vector<std::string> out;
  char **v = split_path_components(path, count);
  for (char **p = v; p && *p; ++p)
    out.push_back(*p);
  free_path_components(v);
  return out;
}

// Each component keeps the separators that follow it, so joining the pieces gives back the path:
// "/usr//bin/x" splits into "/", "usr//", "bin/" and "x". The count, 4 here, leaves out the
// terminating null.
TEST(Paths, SplitComponents) {
  struct Case {
    const char *path;
    std::vector<std::string> want;
  } cases[] = {
      {"/usr//bin/x", {"/", "usr//", "bin/", "x"}},
      {"/usr/bin/", {"/", "usr/", "bin/"}},
      {"rel/dir", {"rel/", "dir"}},
      {"x", {"x"}},
      {"///", {"///"}},
      {"a//", {"a//"}},
  };
  for (const Case &c : cases) {
    int count = -1;
    EXPECT_EQ(components(c.path, &count), c.want) << c.path;
    EXPECT_EQ(count, static_cast<int>(c.want.size())) << c.path;
  }
  int count = 7;
  EXPECT_EQ(split_path_components("", &count), nullptr);
}

// Installation trees in a temporary directory: a program in DIR/opt/tc/bin
// configured as /usr/bin with the prefix /usr/lib/vexel/.
class Relocation : public ::testing::Test {
protected:
  // The root is resolved first because relocate_prefix resolves links too, and the expected
  // strings are built from this spelling. The program needs its execute bits for the PATH lookup
  // tests.
  void SetUp() override {
    char resolved[4096];
    ASSERT_NE(realpath(dir.path().c_str(), resolved), nullptr);
    root = resolved;
    bin = root + "/opt/tc/bin";
    ASSERT_EQ(system(("mkdir -p " + bin).c_str()), 0);
    program = bin + "/vexel";
    testkit::write_file(program, "#!/bin/sh\n", 0755);
    const char *path = getenv("PATH");
    saved_path = path ? path : "";
  }
  // Runs even when an assertion ended the test early, so a changed PATH or directory does not
  // reach the next test. Leaving for "/" also keeps the process out of the tree that is about to
  // be removed.
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    ASSERT_EQ(chdir("/"), 0);
  }
  std::string saved_path;
  // Takes ownership of the result and frees it. Null becomes "(null)", so that a refusal can be
  // compared like any other answer.
  static std::string str(char *p) {
    std::string s = p ? p : "(null)";
    free(p);
    return s;
  }
  testkit::TempDir dir;
  std::string root, bin, program;
};

// The result climbs one ".." for each part of the configured bin directory beyond what it shares
// with the prefix, then appends the rest of the prefix. "/usr/bin/" and "/usr/lib/vexel/" share
// "/usr/", leaving "bin/" and so one step up; "/usr/local/bin/" leaves two.
TEST_F(Relocation, MovesThePrefixBesideTheProgram) {
  EXPECT_EQ(str(relocate_prefix(program.c_str(), "/usr/bin/", "/usr/lib/vexel/")),
            bin + "/../lib/vexel/");
  EXPECT_EQ(str(relocate_prefix(program.c_str(), "/usr/local/bin/", "/usr/lib/vexel/")),
            bin + "/../../lib/vexel/");
  // Nothing in common between the bin directory and the prefix.
  EXPECT_EQ(str(relocate_prefix(program.c_str(), "usr/bin/", "/usr/lib/")), "(null)");
  EXPECT_EQ(str(relocate_prefix(nullptr, "/usr/bin/", "/usr/lib/")), "(null)");
  EXPECT_EQ(str(relocate_prefix(program.c_str(), nullptr, "/usr/lib/")), "(null)");
}

TEST_F(Relocation, NothingToDoAtTheConfiguredPlace) {
  std::string configured = bin + "/";
  EXPECT_EQ(str(relocate_prefix(program.c_str(), configured.c_str(),
                                (root + "/opt/tc/lib/").c_str())),
            "(null)");
  // Without its trailing "/" the bin directory never matches.
  EXPECT_EQ(str(relocate_prefix(program.c_str(), bin.c_str(), (root + "/opt/tc/lib/").c_str())),
            bin + "/../lib/");
}

TEST_F(Relocation, LinksAreResolvedOnlyByTheFirstForm) {
  std::string other = root + "/links";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  std::string link = other + "/vexel";
  ASSERT_EQ(symlink(program.c_str(), link.c_str()), 0);
  EXPECT_EQ(str(relocate_prefix(link.c_str(), "/usr/bin/", "/usr/lib/vexel/")),
            bin + "/../lib/vexel/");
  EXPECT_EQ(str(relocate_prefix_keep_links(link.c_str(), "/usr/bin/", "/usr/lib/vexel/")),
            other + "/../lib/vexel/");
}

// The two decoy directories stand before bin in PATH, so an answer built on bin shows that both
// were passed over. The directory named vexel has its execute bits set, hence a permission check
// alone would accept it.
TEST_F(Relocation, BareNamesAreFoundInPath) {
  std::string not_exec = root + "/plain";
  ASSERT_EQ(mkdir(not_exec.c_str(), 0755), 0);
  testkit::write_file(not_exec + "/vexel", "", 0644);  // not executable
  std::string subdir = root + "/dirs";
  ASSERT_EQ(mkdir(subdir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((subdir + "/vexel").c_str(), 0755), 0);  // not a file
  setenv("PATH", (not_exec + ":" + subdir + "/:" + bin + ":/usr/bin").c_str(), 1);
  EXPECT_EQ(str(relocate_prefix("vexel", "/usr/bin/", "/usr/lib/vexel/")),
            bin + "/../lib/vexel/");
  // An empty element is the current directory.
  ASSERT_EQ(chdir(bin.c_str()), 0);
  setenv("PATH", ":/nonexistent", 1);
  // The form that keeps links is used so that the "./" from the empty element remains visible in
  // the answer.
  EXPECT_EQ(str(relocate_prefix_keep_links("vexel", "/usr/bin/", "/usr/lib/vexel/")),
            "./../lib/vexel/");
  // Leaves bin, where the bare name in the last case would match an existing file.
  ASSERT_EQ(chdir("/"), 0);
  // A PATH element longer than the candidate buffer on the stack.
  std::string long_dir = root + "/";
  // The added "./" steps lengthen the path without changing where it leads. The full candidate
  // ends up 4070 or 4071 characters long, still under the 4096 that Linux accepts.
  while (long_dir.size() + strlen("opt/tc/bin/vexel") < 4070)
    long_dir += "./";
  long_dir += "opt/tc/bin";
  setenv("PATH", ("/nonexistent:" + long_dir).c_str(), 1);
  EXPECT_EQ(str(relocate_prefix("vexel", "/usr/bin/", "/usr/lib/vexel/")),
            bin + "/../lib/vexel/");
  // Not found anywhere: the bare name is used as given.
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(str(relocate_prefix("vexel", "/usr/bin/", "/usr/lib/vexel/")),
            "../lib/vexel/");
}

// The query call reports the locking mode without changing it, and the mode must hold for a stream
// opened by name, from a descriptor or by reopening.
TEST(Paths, StreamsUseCallerSideLocking) {
  testkit::TempDir dir;
  std::string f = dir / "s";
  FILE *w = open_stream_unlocked(f.c_str(), "w");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(__fsetlocking(w, FSETLOCKING_QUERY), FSETLOCKING_BYCALLER);
  fputs("data", w);
  fclose(w);
  EXPECT_EQ(open_stream_unlocked((dir / "missing/x").c_str(), "r"), nullptr);
  int fd = open(f.c_str(), O_RDONLY);
  FILE *r = open_fd_stream_unlocked(fd, "r");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(__fsetlocking(r, FSETLOCKING_QUERY), FSETLOCKING_BYCALLER);
  r = reopen_stream_unlocked(f.c_str(), "r", r);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(__fsetlocking(r, FSETLOCKING_QUERY), FSETLOCKING_BYCALLER);
  char buf[8] = {};
  EXPECT_EQ(fread(buf, 1, 4, r), 4u);
  EXPECT_STREQ(buf, "data");
  fclose(r);
  // Null must be accepted; the check is that the call returns.
  set_stream_unlocked(nullptr);
}

TEST(Paths, DescriptorValidity) {
  EXPECT_EQ(fd_is_valid(0) || fd_is_valid(1) || fd_is_valid(2), 1);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(fd_is_valid(fds[0]), 1);
  close(fds[0]);
  close(fds[1]);
  // Nothing opens a descriptor between the close and this check, so the number cannot have been
  // reused.
  EXPECT_EQ(fd_is_valid(fds[0]), 0);
  EXPECT_EQ(fd_is_valid(-1), 0);
}

// Splits at newlines and drops text after the last one, so "a\nb\n" gives two entries and no empty
// third.
std::vector<std::string> lines(const std::string &s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(s.substr(start, nl - start));
  return out;
}

// PWD is used only when it is absolute and names the current directory; otherwise the child
// reports the physical path in its own copy.
TEST(WorkingDir, PwdSpellingOrGetcwd) {
  testkit::TempDir dir;
  char resolved[4096];
  ASSERT_NE(realpath(dir.path().c_str(), resolved), nullptr);
  std::string real = std::string(resolved) + "/real";
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  std::string link = std::string(resolved) + "/link";
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);

  struct Case {
    const char *pwd;  // null: unset
    std::string want;
    const char *source;
  } cases[] = {
      {nullptr, real, "own-copy"},
      {"link", real, "own-copy"},    // must begin with "/"
      {"/", real, "own-copy"},       // another directory
      {"", real, "own-copy"},
  };
  std::string link_pwd = link;
  for (const Case &c : cases) {
    testkit::RunOptions o;
    o.cwd = real;
    if (c.pwd)
      o.env["PWD"] = c.pwd;
    else
      o.unset.push_back("PWD");
    auto r = testkit::run_program({PATHS_CHILD, "cwd"}, o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{c.want, "cached", c.source}))
        << (c.pwd ? c.pwd : "(unset)");
  }
  testkit::RunOptions o;
  o.cwd = real;
  // The link leads to the directory the child runs in, so its spelling wins over the physical one.
  o.env["PWD"] = link_pwd;
  auto r = testkit::run_program({PATHS_CHILD, "cwd"}, o);
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{link, "cached", "is-pwd"}));
}

TEST(WorkingDir, LongerThanTheFirstBuffer) {
  testkit::TempDir dir;
  char resolved[4096];
  ASSERT_NE(realpath(dir.path().c_str(), resolved), nullptr);
  // Build the deep tree relative to itself: absolute paths this long do not
  // fit the system's path limit.
  ASSERT_EQ(chdir(resolved), 0);
  std::string deep = resolved;
  std::string piece(200, 'w');
  // Thirty levels of 201 characters, slash included, add 6030 to the starting path.
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(mkdir(piece.c_str(), 0755), 0);
    ASSERT_EQ(chdir(piece.c_str()), 0);
    deep += "/" + piece;
  }
  ASSERT_GT(deep.size(), 4096u);
  testkit::RunOptions o;
  o.unset.push_back("PWD");
  // The child starts in the deep directory by inheriting it.
  o.cwd = "";
  auto r = testkit::run_program({PATHS_CHILD, "cwd"}, o);
  // Leaves the deep tree before the result is checked, so a failed check does not strand the
  // process there.
  ASSERT_EQ(chdir("/"), 0);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{deep, "cached", "own-copy"}));
  // Remove the tree from the inside out, again relative.
  ASSERT_EQ(chdir(resolved), 0);
  ASSERT_EQ(system(("rm -rf " + piece).c_str()), 0);
  ASSERT_EQ(chdir("/"), 0);
}

// The soft limit rises to the smaller of the request and the hard limit and is not lowered: 8 MiB
// under a 32 MiB hard limit becomes 32 MiB, while 128 MiB stays. The hard limit is unchanged.
TEST(StackLimit, RaisedAsFarAsTheHardLimitAllows) {
  const std::string mib64 = "67108864";
  struct Case {
    const char *soft, *hard;
    std::string want;
  } cases[] = {
      {"8388608", "33554432", "33554432 33554432"},
      {"8388608", "inf", "67108864 inf"},
      {"inf", "inf", "inf inf"},
      {"134217728", "inf", "134217728 inf"},
      {"67108864", "67108864", "67108864 67108864"},
      {"16777216", "16777216", "16777216 16777216"},
      {"8388608", "134217728", "67108864 134217728"},
  };
  for (const Case &c : cases) {
    auto r = testkit::run_program({PATHS_CHILD, "stack", c.soft, c.hard, mib64});
    // The child exits with 2 if its starting limits are refused, as when an unprivileged process
    // asks for a hard limit above the one it inherited.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.want + "\n") << c.soft << " " << c.hard;
  }
}

}  // namespace
