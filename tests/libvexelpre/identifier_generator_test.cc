// The identifier-character generator stops the build when the Unicode data
// or the standards' character lists do not give the table the lookup
// expects.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The generator takes one directory for its data, so a case that changes one of these files needs
// copies of the other three beside it.
const char *const data_files[] = {
    "UnicodeData.txt", "DerivedCoreProperties.txt",
    "DerivedNormalizationProps.txt", "CompositionExclusions.txt"};

testkit::RunResult run_generator(const std::string &dir, const std::string &def,
                                 const std::string &out) {
  // The arguments are the data directory, the standards' character lists and the output file, in
  // that order. The result gives the exit status and the error text the tests match.
  return testkit::run_program({PYTHON, IDENTIFIER_GENERATOR, dir, def, out});
}

TEST(IdentifierGenerator, InstalledDataGivesTheTable) {
  testkit::TempDir tmp;
  std::string out = tmp.path() + "/table.inc";
  testkit::RunResult r = run_generator(UNICODE_DIR, ANNEXES_DEF, out);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = testkit::read_file(out);
  const std::string head = "identifier_char_ranges[] = {\n";
  size_t rows = text.find(head);
  // This has to stop the test: adding the length of the heading to npos would wrap round to a
  // small offset in the next check.
  ASSERT_NE(rows, std::string::npos);
  // 27 is the length of the expected row with its two leading blanks and its newline, so this pins
  // the first row of the table.
  EXPECT_EQ(text.substr(rows + head.size(), 27),
            "  {0x0380,   0, 0x0000a7},\n");
  EXPECT_NE(text.find("{0x03e8,   0, 0x0e01ef},"), std::string::npos);
  // A grave is A followed by the combining grave.
  EXPECT_NE(text.find("{0x00300, 0x00041},"), std::string::npos);
}

TEST(IdentifierGenerator, ChangedSourcesStopTheBuild) {
  struct Case {
    const char *what;
    const char *file;  // appended to: a data file, or "" for the lists
    const char *append;
    // The row totals are part of the text, so a change to the expected 2766 has to be made here
    // too.
    const char *message;
  } cases[] = {
      {"one more C99 character", "", "[C99]\n2200\n",
       "2768 identifier-character rows instead of 2766"},
      {"a not-start character outside its list", "", "[C11_NOT_START]\n00D7\n",
       "U+00D7 is not to start a C11 identifier but is not in the C11 list"},
      {"a bad range", "", "[C11]\n0300-02FF\n", "bad range 0300-02FF"},
      {"a context character without a pair", "DerivedNormalizationProps.txt",
       "0041 ; NFC_QC; M\n",
       "U+0041 may follow a character it composes with but has no "
       "composition pair"},
      {"the combining class of the first row changes", "UnicodeData.txt",
       "0378;TEST MARK;Mn;230;NSM;;;;;N;;;;;\n",
       "2767 identifier-character rows instead of 2766"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case keeps the text appended by one case out of the next.
    testkit::TempDir tmp;
    for (const char *name : data_files)
      fs::copy_file(fs::path(UNICODE_DIR) / name, fs::path(tmp.path()) / name);
    std::string def = tmp.path() + "/annexes.def";
    fs::copy_file(ANNEXES_DEF, def);
    {
      // The inner block closes the stream, so the appended text is on disk before the generator
      // starts. An empty file name selects the copied lists.
      std::ofstream f(*c.file ? tmp.path() + "/" + c.file : def, std::ios::app);
      f << c.append;
    }
    testkit::RunResult r =
        run_generator(tmp.path(), def, tmp.path() + "/t.inc");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(IdentifierGenerator, MissingListStopsTheBuild) {
  testkit::TempDir tmp;
  std::string def = tmp.path() + "/annexes.def";
  // Both sections present are well formed and the Unicode data is the installed one, which leaves
  // the absent section as the reason to stop.
  testkit::write_file(def, "[C99]\n00C0-00D6\n[C11]\n00C0-00D6\n");
  testkit::RunResult r = run_generator(UNICODE_DIR, def, tmp.path() + "/t.inc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("section [C99_DIGITS] missing"), std::string::npos)
      << r.err;
}

}  // namespace
