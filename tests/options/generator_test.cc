// The table generator refuses option definitions that break an invariant the
// decoder relies on, so that such a table never reaches the build.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Result {
  int status;
  std::string err;
  std::string header;
};

Result generate(const std::string &definitions) {
  testkit::TempDir dir;
  testkit::write_file(dir / "options.def", definitions);
  auto r = testkit::run_program({PYTHON3, OPTGEN, dir / "options.def",
                                 dir / "out.h", dir / "out.cc"});
  Result res{r.exited ? r.status : -1, r.err, ""};
  if (testkit::file_exists(dir / "out.h"))
    res.header = testkit::read_file(dir / "out.h");
  return res;
}

const char *const base =
    "@enum colour values=\"always:1 auto:2 never:0\"\n"
    "@mask THUMB 0x10\n"
    "-marm target reject-negative kind=bit_clear mask=THUMB neg=-mthumb\n"
    "-mthumb target reject-negative mask=THUMB neg=-marm\n"
    "-fcolour= common joined reject-negative enum=colour var=colour\n"
    "-Wall common warning\n"
    "-Whole common warning alias=-Wall\n";

TEST(OptionGenerator, GoodDefinitionsGenerate) {
  Result r = generate(base);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.header.find("#define OPTION_ROW_COUNT 5"), std::string::npos);
  // Rows come out sorted whatever their order in the file.
  EXPECT_LT(r.header.find("OPT_Wall"), r.header.find("OPT_fcolour_"));
  EXPECT_LT(r.header.find("OPT_fcolour_"), r.header.find("OPT_marm"));
  // Counts that hold let the table through.
  r = generate(std::string(base) +
               "@count rows 5\n@count aliases 1\n@count kind-string 0\n"
               "@count kind-enum 1\n@count lang-C 0\n@count warning 2\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(OptionGenerator, BrokenInvariantsFailTheBuild) {
  struct Case {
    const char *extra;
    const char *message;
  } cases[] = {
      {"-Wchain common warning alias=-Whole\n", "is itself an alias"},
      {"-mbe8 target reject-negative neg=-marm\n", "does not close"},
      {"-Wall common warning\n", "already defined"},
      {"-fnowhere common alias=-fmissing\n", "is not a row"},
      {"-fbad= common joined enum=nosuch var=bad\n", "unknown enum"},
      {"-flist= common joined enum=colour value=1 var=list\n",
       "outside any set"},
      {"-fcount common kind=deferred\n", "needs a variable"},
      {"-fodd common var=odd frobnicate\n", "unknown attribute"},
      {"-fmsg= common joined var=msg missing=\"no argument\"\n",
       "one %qs"},
      {"-fx common var=shared\n-fy common joined var=shared\n",
       "used as int and const char *"},
      {"-fnever common alias=-fcolour= alias-arg=never\n",
       "has an alias argument but a \"no-\" form"},
      {"-fnoarg common alias=-fcolour=\n", "disagree about taking an argument"},
      {"-fhue= common joined enum=colour var=hue\n",
       "single-value enum option needs reject-negative"},
      {"@implies C -Wall -Wnothing\n", "unknown implied option -Wnothing"},
      {"@implies C -Wall -Whole\n", "implied option -Whole is an alias"},
      // A family count that does not hold stops the build.
      {"@count rows 6\n", "5 rows of family rows, the table needs 6"},
      {"@count reject-negative 2\n",
       "3 rows of family reject-negative, the table needs 2"},
      {"@count kind-bit_clear 2\n",
       "1 rows of family kind-bit_clear, the table needs 2"},
      {"@count nothing 1\n", "unknown family nothing"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.extra);
    Result r = generate(std::string(base) + c.extra);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.header, "");
  }
}

}  // namespace
