// Where the driver looks for its programs and start files: the exec prefix
// from VEXEL_EXEC_PREFIX or from the driver's own place (found through
// PATH), re-rooting through VEXEL_ROOT, -B directories, the environment's
// lists and the machine directories, as a user sees it through
// -print-prog-name=, -print-file-name= and -print-search-dirs.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Machine and version directory that the expected paths append to a prefix. It ends in a slash so
// that a file name can follow directly, and it has to match the configuration of the driver under
// test.
const std::string M = "armv7-sorvik-linux-musleabihf/13.3.0/";

// Resolves symbolic links and ".." steps, so two spellings of one file compare equal. A path that
// cannot be resolved comes back marked, which makes the failure message say what was missing.
std::string real(const std::string &path) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf))
    return "(missing) " + path;
  return buf;
}

void make_file(const std::string &path, unsigned mode) {
  fs::create_directories(fs::path(path).parent_path());
  testkit::write_file(path, "#!/bin/sh\nexit 0\n", mode);
  // Sets the exact permission bits afterwards, since the umask can remove bits from a mode given
  // at creation. The lookup rows depend on the difference between 0755 and 0644.
  chmod(path.c_str(), mode);
}

std::string first_line(const std::string &text) {
  // Without a newline, find() returns npos and substr() yields the whole text.
  return text.substr(0, text.find('\n'));
}

// One lookup: the tree to build, the environment and arguments to run the driver with, and the
// single path it should print. Rows about precedence also create the candidate that should lose,
// so a wrong search order prints a different path instead of merely failing to find anything.
struct LookupCase {
  const char *name;
  // Files below the test directory: executable (0755) or not (0644).
  std::vector<std::pair<std::string, unsigned>> files;
  // Directories made without any file in them: one row needs the version directory to exist,
  // another puts a directory where a program is expected.
  std::vector<std::string> dirs;
  // Environment; "@" in a value stands for the test directory.
  std::map<std::string, std::string> env;
  // Driver arguments; "@" as above.
  std::vector<std::string> args;
  // Run the copy of the driver at @/root/usr/bin/vexel through PATH.
  bool installed_copy;
  // What must be printed: a path below the test directory (compared after
  // resolving), or, starting with "=", the exact text.
  std::string expect;
};

// Replaces each "@" and has no escape for it, so a literal "@" cannot appear in a row's values or
// arguments.
std::string at(const std::string &text, const std::string &dir) {
  std::string out;
  for (char c : text) {
    if (c == '@')
      out += dir;
    else
      out += c;
  }
  return out;
}

TEST(DriverPrefixes, ProgramAndFileLookup) {
  // The exec prefix given in the environment names x/lib/vexel/, yet programs are expected in the
  // libexec directory beside lib. Hence each tree has two names, one for programs and one for
  // start files.
  const std::string X = "x/libexec/vexel/" + M;    // programs, exec prefix
  const std::string XL = "x/lib/vexel/" + M;       // start files, exec prefix
  const std::string R = "root/usr/libexec/vexel/" + M;
  const std::string RL = "root/usr/lib/vexel/" + M;
  // Keeps the "@" because the test directory does not exist until the loop below makes one for the
  // row; at() fills it in then.
  const std::string EP = "@/x/lib/vexel/";
  LookupCase cases[] = {
      {"exec prefix from the environment: programs",
       {{X + "vexcomp", 0755}}, {}, {{"VEXEL_EXEC_PREFIX", EP}},
       {"-print-prog-name=vexcomp"}, false, X + "vexcomp"},
      {"exec prefix from the environment: start files",
       {{XL + "crtbeginS.o", 0644}}, {}, {{"VEXEL_EXEC_PREFIX", EP}},
       {"-print-file-name=crtbeginS.o"}, false, XL + "crtbeginS.o"},
      {"driver found through PATH: programs beside it",
       {{R + "vexcomp", 0755}}, {}, {}, {"-print-prog-name=vexcomp"}, true,
       R + "vexcomp"},
      {"driver found through PATH: version start files",
       {{RL + "crtbeginS.o", 0644}}, {}, {}, {"-print-file-name=crtbeginS.o"},
       true, RL + "crtbeginS.o"},
      {"driver found through PATH: system start files",
       {{"root/usr/lib/crt1.o", 0644}}, {RL}, {}, {"-print-file-name=crt1.o"},
       true, "root/usr/lib/crt1.o"},
      {"VEXEL_ROOT re-roots the compiler's own directories",
       {{X + "vexcomp", 0755}, {"alt/libexec/vexel/" + M + "vexcomp", 0755}},
       {}, {{"VEXEL_EXEC_PREFIX", EP}, {"VEXEL_ROOT", "@/alt"}},
       {"-print-prog-name=vexcomp"}, false,
       "alt/libexec/vexel/" + M + "vexcomp"},
      {"VEXEL_ROOT also moves the exec prefix's start files",
       {{XL + "crtbeginS.o", 0644}, {"alt/lib/vexel/" + M + "crtbeginS.o", 0644}},
       {}, {{"VEXEL_EXEC_PREFIX", EP}, {"VEXEL_ROOT", "@/alt"}},
       {"-print-file-name=crtbeginS.o"}, false,
       "alt/lib/vexel/" + M + "crtbeginS.o"},
      {"-B comes before every other directory",
       {{X + "vexcomp", 0755}, {"b/vexcomp", 0755}}, {},
       {{"VEXEL_EXEC_PREFIX", EP}}, {"-B@/b", "-print-prog-name=vexcomp"},
       false, "b/vexcomp"},
      {"-B: the machine directory inside it is tried first",
       {{"b/vexcomp", 0755}, {"b/" + M + "vexcomp", 0755}}, {},
       {{"VEXEL_EXEC_PREFIX", EP}}, {"-B@/b/", "-print-prog-name=vexcomp"},
       false, "b/" + M + "vexcomp"},
      {"-B naming a file-name prefix rather than a directory",
       {{"b/pfx-vexcomp", 0755}, {X + "vexcomp", 0755}}, {},
       {{"VEXEL_EXEC_PREFIX", EP}}, {"-B@/b/pfx-", "-print-prog-name=vexcomp"},
       false, "b/pfx-vexcomp"},
      {"programs that cannot be executed, and directories, are skipped",
       {{"b/vexcomp", 0644}, {X + "vexcomp", 0755}}, {"b/" + M + "vexcomp"},
       {{"VEXEL_EXEC_PREFIX", EP}}, {"-B@/b/", "-print-prog-name=vexcomp"},
       false, X + "vexcomp"},
      {"COMPILER_PATH without a trailing slash",
       {{"cp/vexcomp", 0755}}, {}, {{"VEXEL_EXEC_PREFIX", EP}, {"COMPILER_PATH", "@/cp"}},
       {"-print-prog-name=vexcomp"}, false, "cp/vexcomp"},
      {"an empty COMPILER_PATH piece is the working directory",
       {{"vexcomp", 0755}, {"cp/vexcomp", 0755}}, {},
       {{"VEXEL_EXEC_PREFIX", EP}, {"COMPILER_PATH", ":@/cp"}},
       {"-print-prog-name=vexcomp"}, false, "=./vexcomp"},
      {"LIBRARY_PATH holds libraries",
       {{"lp/libfoo.a", 0644}}, {}, {{"VEXEL_EXEC_PREFIX", EP}, {"LIBRARY_PATH", "@/lp"}},
       {"-print-file-name=libfoo.a"}, false, "lp/libfoo.a"},
      {"LPATH holds libraries too",
       {{"lp2/libfoo.a", 0644}}, {}, {{"VEXEL_EXEC_PREFIX", EP}, {"LPATH", "@/lp2"}},
       {"-print-file-name=libfoo.a"}, false, "lp2/libfoo.a"},
      {"a missing program prints its name",
       {}, {}, {{"VEXEL_EXEC_PREFIX", EP}}, {"-print-prog-name=vexcomp"},
       false, "=vexcomp"},
      {"a missing file prints its name",
       {}, {}, {{"VEXEL_EXEC_PREFIX", EP}}, {"-print-file-name=libfoo.a"},
       false, "=libfoo.a"},
      {"-fuse-ld=gold looks for ld.gold",
       {{"b/ld.gold", 0755}, {"b/ld", 0755}}, {}, {{"VEXEL_EXEC_PREFIX", EP}},
       {"-fuse-ld=gold", "-B@/b/", "-print-prog-name=ld"}, false, "b/ld.gold"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each row, so files left by an earlier row cannot satisfy a later lookup.
    testkit::TempDir t;
    for (const auto &f : c.files)
      make_file(t / f.first, f.second);
    for (const auto &d : c.dirs)
      fs::create_directories(t / d);
    testkit::RunOptions opts;
    // Needed by the row with an empty COMPILER_PATH piece, where the driver must find ./vexcomp in
    // its working directory.
    opts.cwd = t.path();
    for (const auto &e : c.env)
      opts.env[e.first] = at(e.second, t.path());
    std::vector<std::string> argv;
    // The copy is started by its bare name, so argv[0] tells it nothing about its directory and it
    // has to search PATH itself. The copy's directory comes first there, ahead of the system ones.
    if (c.installed_copy) {
      fs::create_directories(t / "root/usr/bin");
      fs::copy_file(VEXEL_BIN, t / "root/usr/bin/vexel");
      opts.env["PATH"] = t / "root/usr/bin" + ":/usr/bin:/bin";
      argv.push_back("vexel");
    } else {
      argv.push_back(VEXEL_BIN);
    }
    for (const auto &a : c.args)
      argv.push_back(at(a, t.path()));
    auto r = testkit::run_program(argv, opts);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.back(), '\n');
    std::string printed = first_line(r.out);
    // Exact text is compared without real(), which would resolve a relative name against this
    // test's working directory, not the driver's. For example "=./vexcomp" requires the output
    // "./vexcomp" as printed.
    if (c.expect[0] == '=')
      EXPECT_EQ(printed, c.expect.substr(1));
    else
      EXPECT_EQ(real(printed), real(t / c.expect)) << printed;
  }
}

// The lists themselves, with directories that do not exist: every "dir/.."
// whose dir is missing collapses, and -print-search-dirs shows every entry.
TEST(DriverPrefixes, SearchDirectoryLists) {
  testkit::TempDir t;
  // The one directory here that exists. It is passed to -B without a final slash and is still
  // expected as "b/" in the lists, whereas /opt/q/ does not exist and is written with its slash.
  fs::create_directories(t / "b");
  const std::string T = t / "none";
  const std::string tool = T + "/armv7-sorvik-linux-musleabihf/";
  // A prefix usually contributes two entries, the more specific one first: both("/lib/") gives
  // "/lib/armv7-sorvik-linux-musleabihf/13.3.0/:/lib/".
  auto both = [&](const std::string &dir) { return dir + M + ":" + dir; };
  // The ends that most rows share. Rows that move one of these directories spell the list out
  // instead.
  const std::string tail_programs = both(tool + "bin/");
  const std::string tail_libraries = both(tool + "lib/") + ":" + both(T + "/lib/") +
                                     ":" + both("/lib/") + ":" + both("/usr/lib/");
  struct Case {
    const char *name;
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    std::string programs;
    std::string libraries;
  } cases[] = {
      {"exec prefix only", {}, {},
       both(T + "/libexec/vexel/") + ":" + tail_programs,
       both(T + "/lib/vexel/") + ":" + tail_libraries},
      {"VEXEL_ROOT moves only the compiler's own directories",
       {{"VEXEL_ROOT", t / "r"}}, {},
       both(t / "r/libexec/vexel/") + ":" + tail_programs,
       both(t / "r/lib/vexel/") + ":" + tail_libraries},
      {"OBJTOOLS_ROOT moves the binary tools' directories",
       {{"OBJTOOLS_ROOT", t / "o"}}, {},
       both(T + "/libexec/vexel/") + ":" + both(t / "o/armv7-sorvik-linux-musleabihf/bin/"),
       both(T + "/lib/vexel/") + ":" + both(t / "o/armv7-sorvik-linux-musleabihf/lib/") +
           ":" + both(T + "/lib/") + ":" + both("/lib/") + ":" + both("/usr/lib/")},
      {"COMPILER_PATH pieces follow the standard exec prefix",
       {{"COMPILER_PATH", ":/opt/cp"}}, {},
       both(T + "/libexec/vexel/") + ":" + both("./") + ":" + both("/opt/cp/") +
           ":" + tail_programs,
       both(T + "/lib/vexel/") + ":" + tail_libraries},
      {"LIBRARY_PATH pieces follow the exec prefix",
       {{"LIBRARY_PATH", "/opt/l1:/opt/l2/"}}, {},
       both(T + "/libexec/vexel/") + ":" + tail_programs,
       both(T + "/lib/vexel/") + ":" + both("/opt/l1/") + ":" + both("/opt/l2/") +
           ":" + tail_libraries},
      {"--sysroot moves the system directories under it",
       {}, {"--sysroot=/opt/sr/"},
       both(T + "/libexec/vexel/") + ":" + tail_programs,
       both(T + "/lib/vexel/") + ":" + both(tool + "lib/") + ":" + both(T + "/lib/") +
           ":" + both("/opt/sr/lib/") + ":" + both("/opt/sr/usr/lib/")},
      {"-B directories come first, given in any order",
       {{"COMPILER_PATH", "/opt/cp"}}, {"-B", t / "b", "-B/opt/q/"},
       both(t / "b/") + ":" + both("/opt/q/") + ":" + both(T + "/libexec/vexel/") +
           ":" + both("/opt/cp/") + ":" + tail_programs,
       both(t / "b/") + ":" + both("/opt/q/") + ":" + both(T + "/lib/vexel/") + ":" +
           tail_libraries},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    testkit::RunOptions opts;
    opts.env = c.env;
    // Set after the row's environment is copied in, so each row starts from the same exec prefix.
    // Nothing exists below it, which is what lets the ".." steps collapse into the short paths
    // expected above.
    opts.env["VEXEL_EXEC_PREFIX"] = T + "/lib/vexel/";
    std::vector<std::string> argv = {VEXEL_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back("-print-search-dirs");
    auto r = testkit::run_program(argv, opts);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole output is compared, so an extra, missing or reordered entry fails as surely as a
    // wrong path.
    EXPECT_EQ(r.out, "install: " + T + "/lib/vexel/" + M + "\n" +
                         "programs: =" + c.programs + "\n" +
                         "libraries: =" + c.libraries + "\n");
  }
}

// "dir/.." steps collapse only while dir is missing: the first directory
// that exists stops the collapsing, and the file system resolves the rest.
TEST(DriverPrefixes, ParentStepsStopAtAnExistingDirectory) {
  testkit::TempDir t;
  // The machine directory is created but the version directory below it is not, so exactly one
  // "dir/.." pair can collapse.
  fs::create_directories(t / "p/lib/vexel/armv7-sorvik-linux-musleabihf");
  testkit::RunOptions opts;
  opts.env["VEXEL_EXEC_PREFIX"] = t / "p/lib/vexel/";
  auto r = testkit::run_program({VEXEL_BIN, "-print-search-dirs"}, opts);
  ASSERT_EQ(r.status, 0) << r.err;
  // With 13.3.0/.. gone, three steps remain after the machine directory: up to vexel, to lib, and
  // to p. The path therefore still leads to p/armv7-sorvik-linux-musleabihf/bin/, but in its
  // uncollapsed spelling.
  const std::string tool = t / "p/lib/vexel/armv7-sorvik-linux-musleabihf/"
                               "../../../armv7-sorvik-linux-musleabihf/bin/";
  // The leading colon and the final newline pin these two entries to the end of a list, so a match
  // in the middle of a longer path does not count.
  EXPECT_NE(r.out.find(":" + tool + M + ":" + tool + "\n"), std::string::npos)
      << r.out;
}

// An empty piece of LIBRARY_PATH means the working directory for libraries,
// but the installation's "specs" file never comes from there.
TEST(DriverPrefixes, MainSpecsFileNotFromAnEmptyPiece) {
  testkit::TempDir t;
  // A file that, once read as specs, stops the run.
  testkit::write_file(t / "specs", "garbage here\n");
  fs::create_directories(t / "lp");
  testkit::write_file(t / "lp/specs", "garbage here\n");
  // A run that reads neither specs file prints "." and succeeds; one that reads the garbage fails
  // and prints nothing on stdout.
  struct Case {
    const char *library_path;
    int status;
    std::string out;
  } cases[] = {
      {":", 0, ".\n"},
      {"::", 0, ".\n"},
      {"lp", 1, ""},  // a named directory is searched for it
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.library_path);
    testkit::RunOptions opts;
    opts.cwd = t.path();
    opts.env["VEXEL_EXEC_PREFIX"] = t / "none/lib/vexel/";
    // The "lp" row stands for the absolute path of that directory; the other rows are passed on
    // unchanged.
    opts.env["LIBRARY_PATH"] =
        std::string(c.library_path) == "lp" ? t / "lp" : c.library_path;
    auto r = testkit::run_program({VEXEL_BIN, "-print-multi-directory"}, opts);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (c.status) {
      EXPECT_NE(r.err.find("specs file malformed"), std::string::npos) << r.err;
    }
  }
  // Libraries still come from the working directory.
  testkit::RunOptions opts;
  // The same ":" setting as in the first row, with the garbage specs file still in the working
  // directory. Finding ./libfoo.a there shows that the empty piece is searched for libraries even
  // though it is passed over for specs.
  opts.cwd = t.path();
  opts.env["VEXEL_EXEC_PREFIX"] = t / "none/lib/vexel/";
  opts.env["LIBRARY_PATH"] = ":";
  testkit::write_file(t / "libfoo.a", "");
  auto r = testkit::run_program({VEXEL_BIN, "-print-file-name=libfoo.a"}, opts);
  EXPECT_EQ(r.out, "./libfoo.a\n") << r.err;
}

// Installed as /usr/bin/vexel the driver derives no exec prefix and uses the
// standard directories, each with its machine-directory rule and its key:
// VEXEL_ROOT moves the compiler's own directory, OBJTOOLS_ROOT the binary
// tools'.  The driver is put there in a private mount namespace.
TEST(DriverPrefixes, StandardDirectoriesOfAnInstalledDriver) {
  if (getuid() != 0)
    GTEST_SKIP() << "needs root for a private mount namespace";
  struct stat st;
  // An existing tree could change the expected lists, because which ".." steps collapse depends on
  // which directories are missing.
  if (stat("/usr/lib/vexel", &st) == 0 || stat("/usr/libexec/vexel", &st) == 0)
    GTEST_SKIP() << "this machine has an installed vexel tree";
  testkit::TempDir t;
  // The copy gets a directory to itself because that whole directory is later mounted over
  // /usr/bin.
  fs::create_directories(t / "bin");
  fs::copy_file(VEXEL_BIN, t / "bin/vexel");
  const std::string B = "armv7-sorvik-linux-musleabihf/";
  auto both = [&](const std::string &dir) { return dir + M + ":" + dir; };
  // Without relocation /usr/libexec/vexel/ plus the version directory is listed twice. The other
  // rows tell the two entries apart: VEXEL_ROOT moves the first to /r and OBJTOOLS_ROOT the second
  // to /o. The "/usr/lib/../" spelling survives because /usr/lib exists, while under /o the same
  // step collapses.
  struct Case {
    const char *name;
    std::map<std::string, std::string> env;
    std::string programs;
    std::string libraries;
  } cases[] = {
      {"no relocation", {},
       "/usr/libexec/vexel/" + M + ":/usr/libexec/vexel/" + M +
           ":/usr/libexec/vexel/" + B + ":/usr/lib/vexel/" + M +
           ":/usr/lib/vexel/" + B + ":" + both("/usr/lib/../" + B + "bin/"),
       "/usr/lib/vexel/" + M + ":" + both("/usr/lib/../" + B + "lib/") + ":" +
           both("/usr/lib/") + ":" + both("/lib/") + ":" + both("/usr/lib/")},
      {"VEXEL_ROOT", {{"VEXEL_ROOT", "/r"}},
       "/r/libexec/vexel/" + M + ":/usr/libexec/vexel/" + M +
           ":/usr/libexec/vexel/" + B + ":/usr/lib/vexel/" + M +
           ":/usr/lib/vexel/" + B + ":" + both("/usr/lib/../" + B + "bin/"),
       "/usr/lib/vexel/" + M + ":" + both("/usr/lib/../" + B + "lib/") + ":" +
           both("/usr/lib/") + ":" + both("/lib/") + ":" + both("/usr/lib/")},
      {"OBJTOOLS_ROOT", {{"OBJTOOLS_ROOT", "/o"}},
       "/usr/libexec/vexel/" + M + ":/o/libexec/vexel/" + M +
           ":/o/libexec/vexel/" + B + ":/o/lib/vexel/" + M + ":/o/lib/vexel/" +
           B + ":" + both("/o/" + B + "bin/"),
       "/o/lib/vexel/" + M + ":" + both("/o/" + B + "lib/") + ":" +
           both("/usr/lib/") + ":" + both("/lib/") + ":" + both("/o/lib/")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    testkit::RunOptions opts;
    // VEXEL_EXEC_PREFIX is left out here, unlike in the tests above, since setting it would
    // replace the standard directories being tested.
    opts.env = c.env;
    // Private propagation keeps the bind mount from reaching the rest of the system, and it
    // vanishes with the namespace when the driver exits. The argument after the script becomes $0,
    // the directory to mount. Once mounted, /usr/bin holds nothing but the driver, so the script
    // then uses only exec with a full path.
    auto r = testkit::run_program(
        {"unshare", "--mount", "--propagation", "private", "sh", "-c",
         "mount --bind \"$0\" /usr/bin && exec /usr/bin/vexel "
         "-print-search-dirs",
         t / "bin"},
        opts);
    ASSERT_TRUE(r.exited);
    // Stops the row here if unshare or the mount failed, since "&&" passes that status on and
    // there would be no driver output to compare.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "install: /usr/lib/vexel/" + M + "\nprograms: =" +
                         c.programs + "\nlibraries: =" + c.libraries + "\n");
  }
}

}  // namespace
