// "#pragma VEXEL dependency" searched like an include and compared by
// modification time, and missing headers that a probe met first, run
// through the test client on real files with set times.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Case {
  const char *label;
  std::vector<std::string> options;
  std::string source;
  std::string diagnostics;
  int status;
};

void check(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    testkit::TempDir dir;
    fs::create_directories(dir / "inc");
    testkit::write_file(dir / "inc/dep.h", "int q;\n");
    testkit::write_file(dir / "old.h", "int r;\n");
    testkit::write_file(dir / "t.c", c.source);
    // t.c is a day older than inc/dep.h and a day newer than old.h.
    auto now = fs::last_write_time(dir / "inc/dep.h");
    fs::last_write_time(dir / "t.c", now - std::chrono::hours(24));
    fs::last_write_time(dir / "old.h", now - std::chrono::hours(48));
    std::vector<std::string> argv = {CPP_LEX_HARNESS};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("t.c");
    testkit::RunOptions run;
    run.env["LC_ALL"] = "C";
    run.cwd = dir.path();
    testkit::RunResult r = testkit::run_program(argv, run);
    ASSERT_TRUE(r.exited) << c.label;
    EXPECT_EQ(r.err, c.diagnostics) << c.label;
    EXPECT_EQ(r.status, c.status) << c.label;
  }
}

TEST(CppFileDates, PragmaDependency) {
  check({
      {"missing: the pragma's own warning",
       {"-follow"},
       "#pragma VEXEL dependency \"nope.h\"\n",
       "t.c:1:26: warning: cannot find source file nope.h\n",
       0},
      {"found through the bracket chain and newer",
       {"-I", "inc"},
       "#pragma VEXEL dependency <dep.h>\n",
       "t.c:1:32: warning: current file is older than dep.h\n",
       0},
      {"newer, with the rest of the line repeated",
       {"-follow"},
       "#pragma VEXEL dependency \"inc/dep.h\" rebuild me\n",
       "t.c:1:26: warning: current file is older than inc/dep.h\n"
       "t.c:1:26: warning: rebuild me\n",
       0},
      {"older: nothing to say",
       {"-follow"},
       "#pragma VEXEL dependency \"old.h\"\n",
       "",
       0},
      {"not in the directory of the file without a chain",
       {"-follow"},
       "#pragma VEXEL dependency <dep.h>\n",
       "t.c:1:32: error: no include path in which to search for dep.h\n"
       "t.c:1:32: warning: cannot find source file dep.h\n",
       1},
  });
}

TEST(CppFileDates, MissingHeaderAfterAProbe) {
  // The probe reports nothing; the include of the same name must still be
  // the missing-header error, not silently skipped.
  check({
      {"after __has_include",
       {"-follow", "-standard-macros"},
       "#if __has_include(\"nope.h\")\n#endif\n#include \"nope.h\"\nx\n",
       "t.c:3:10: fatal error: nope.h: No such file or directory\n"
       "compilation terminated.\n",
       1},
      {"after #pragma VEXEL dependency",
       {"-follow"},
       "#pragma VEXEL dependency \"nope.h\"\n#include \"nope.h\"\n",
       "t.c:1:26: warning: cannot find source file nope.h\n"
       "t.c:2:10: fatal error: nope.h: No such file or directory\n"
       "compilation terminated.\n",
       1},
      {"with -MG it becomes a dependency",
       {"-follow", "-standard-macros", "-MG", "-M"},
       "#if __has_include(\"nope.h\")\n#endif\n#include \"nope.h\"\n"
       "#include \"nope.h\"\n",
       "",
       0},
  });
}

}  // namespace
