// The Unicode table generators stop the build when the Unicode data does
// not give the tables the lookups expect.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the Python table generators as child processes and judges them by exit status and error
// text. The installed Unicode data has to give a table, while a copy with one line appended has to
// end the run with status 1 and a message naming the reason. Each changed case edits its own
// temporary copy, so the installed data stays as it was.
const char *const data_files[] = {"UnicodeData.txt", "EastAsianWidth.txt",
                                  "PropList.txt", "HangulSyllableType.txt"};

testkit::RunResult generate(const std::string &dir, const std::string &out) {
  return testkit::run_program({PYTHON, WIDTH_GENERATOR, dir, out});
}

TEST(WidthGenerator, InstalledDataGivesTheTable) {
  testkit::TempDir tmp;
  std::string out = tmp.path() + "/table.inc";
  testkit::RunResult r = generate(UNICODE_DIR, out);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = testkit::read_file(out);
  // The changed-data cases name the same 957 as the expected count, so both tests have to follow
  // when the table grows.
  EXPECT_NE(text.find("width_range_count = 957;"), std::string::npos);
}

TEST(WidthGenerator, ChangedDataStopsTheBuild) {
  struct Case {
    const char *what;
    const char *file;
    const char *append;
    const char *message;
  } cases[] = {
      {"one more wide range", "EastAsianWidth.txt", "0E01..0E02;W\n",
       "959 ranges, expected 957"},
      {"a new mark after the last range", "UnicodeData.txt",
       "E0200;VARIATION TEST;Mn;0;NSM;;;;;N;;;;;\n",
       "959 ranges, expected 957"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir tmp;
    for (const char *name : data_files)
      fs::copy_file(fs::path(UNICODE_DIR) / name, fs::path(tmp.path()) / name);
    {
      // The inner scope closes the stream, which writes the appended line out before the generator
      // reads the file.
      std::ofstream f(fs::path(tmp.path()) / c.file, std::ios::app);
      f << c.append;
    }
    testkit::RunResult r = generate(tmp.path(), tmp.path() + "/table.inc");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// Each message tells which guard stopped the run. In the last case the hyphen makes the alias
// differ from the exact name of 0041, but both reduce to the same loose key.
TEST(NamesGenerator, ChangedDataStopsTheBuild) {
  const char *const name_files[] = {"UnicodeData.txt", "NameAliases.txt",
                                    "Jamo.txt"};
  struct Case {
    const char *what;
    const char *file;
    const char *append;
    const char *message;
  } cases[] = {
      {"none", "Jamo.txt", "", ""},
      {"an alias naming two characters", "NameAliases.txt",
       "0042;LATIN CAPITAL LETTER A;correction\n", "names two characters"},
      {"a new ideograph range", "UnicodeData.txt",
       "E0300;CJK UNIFIED IDEOGRAPH-E0300;Lo;0;L;;;;;N;;;;;\n",
       "range lists start at"},
      {"one more vowel", "Jamo.txt", "11A7; OO\n", "Jamo groups of"},
      {"two names with one loose key", "NameAliases.txt",
       "E0300;LATIN CAPITAL-LETTER A;alternate\n", "loose key"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir tmp;
    for (const char *name : name_files)
      fs::copy_file(fs::path(UNICODE_DIR) / name, fs::path(tmp.path()) / name);
    {
      std::ofstream f(fs::path(tmp.path()) / c.file, std::ios::app);
      f << c.append;
    }
    testkit::RunResult r = testkit::run_program(
        {PYTHON, NAMES_GENERATOR, tmp.path(), tmp.path() + "/names.inc"});
    // An empty message marks the control case: nothing is appended and the run has to succeed, so
    // the other failures come from the added lines and not from the copying.
    if (!*c.message) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
