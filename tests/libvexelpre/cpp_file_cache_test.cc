// The file cache with many names: entries come in blocks, names share
// hash slots' chains, and the second include of every header is answered
// from the cache (once-only by record).  Run through the test client.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

TEST(CppFileCache, ManyHeadersThroughTwoChains) {
  testkit::TempDir dir;
  std::filesystem::create_directories(dir / "inc");
  // 400 headers: several blocks of cache entries, and the table grows.
  const int n = 400;
  std::string main, expected;
  for (int i = 0; i < n; i++) {
    std::string h = "h" + std::to_string(i) + ".h";
    testkit::write_file(dir / ("inc/" + h),
                        "#pragma once\nint v" + std::to_string(i) + ";\n");
    // Quoted from the main file's directory (not found there, then the
    // bracket chain), and again angled: the second must come from the
    // cache entry made for the chain head.
    main += "#include \"" + h + "\"\n#include <" + h + ">\n";
    expected += "int v" + std::to_string(i) + " ; ";
  }
  main += "#include \"missing.h\"\n";
  testkit::write_file(dir / "t.c", main);
  testkit::RunOptions run;
  run.env["LC_ALL"] = "C";
  run.cwd = dir.path();
  testkit::RunResult r = testkit::run_program(
      {CPP_LEX_HARNESS, "-I", "inc", "-E", "t.c"}, run);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "t.c:801:10: fatal error: missing.h: No such file or "
                   "directory\ncompilation terminated.\n");
  // The declarations, in order, each once.
  std::string words;
  std::regex decl("int (v[0-9]+) ?;");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), decl);
       it != std::sregex_iterator(); ++it)
    words += "int " + (*it)[1].str() + " ; ";
  EXPECT_EQ(words, expected);
}

}  // namespace
