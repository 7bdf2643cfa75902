// The table generator refuses option definitions that break an invariant the
// decoder relies on, so that such a table never reaches the build.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds small option definition texts to the generator script and checks its status, messages and
// header; the last test also compiles the output and runs it. The first two tests go through
// generate, which reports status -1 when the script did not exit normally and an empty header when
// out.h is absent. They use base, a valid set of rows, alone or with lines added, so a refusal is
// due to the added lines.
struct Result {
  int status;
  std::string err;
  std::string header;
};

// Each call has its own directory, so an out.h found afterwards cannot stem from an earlier run.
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

// These are five rows; the @ lines are not counted. -marm and -mthumb name each other in neg,
// which closes the ring, and -Whole is the one alias. The counts expected below depend on this, so
// change them together.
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
  // In base, -Whole is the alias, -fcolour= the enum row, and -Wall and -Whole the two warnings; a
  // family without rows takes a count of 0.
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(OptionGenerator, BrokenInvariantsFailTheBuild) {
  // From -mbe8 the neg links run to -marm, -mthumb and back to -marm, never to -mbe8, so that ring
  // stays open. -Wchain points at -Whole, which already points at -Wall.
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
    // A refusal must leave no header text for a later build step to pick up.
    EXPECT_EQ(r.header, "");
  }
}

// The rows keep their strings as offsets into one block: a program built
// from the generated table must read back every string as written, byte for
// byte (escapes, a tab, multi-byte characters), tell a missing string from an
// empty one, and find each enum table's own values.
TEST(OptionGenerator, StringsReadBackThroughTheBuiltTable) {
  testkit::TempDir dir;
  // Escapes pass two levels: \\t here is a backslash and a t in the file and must come back as a
  // tab. The backslash in ?\?= keeps a trigraph out of this source; the file gets plain question
  // marks.
  testkit::write_file(
      dir / "options.def",
      "@enum colour heading=\"Colours \\\"q\\\":\" values=\"always:1 auto:2 "
      "never:0\"\n"
      "@enum shade message=\"no shade %qs\" values=\"dark:0 light:1\"\n"
      "-fcolour= common joined reject-negative enum=colour var=colour "
      "help=\"-fcolour=<when>\\tIn caf\xc3\xa9 \\\"colour\\\" a\\\\b ?\?=\"\n"
      "-fshade= common joined reject-negative enum=shade var=shade\n"
      "-fempty common reject-negative alias=-fcolour= alias-arg=\"\"\n"
      "-fnone common alias=-fcolour= alias-arg=never neg-alias-arg=\"\"\n"
      "-fmsg= common joined var=msg missing=\"no argument to %qs\"\n"
      "-Wall common warning help=\"Enable most warnings.\"\n"
      "-Whole common warning alias=-Wall warn=\"%<-Whole%> is %<-Wall%>\"\n");
  // The checker prints a string in brackets and a null pointer as a dash, so an empty string shows
  // as []. The value loop has no count and stops at the entry whose arg() is null. Only the
  // generated source is linked with this program, so it defines apply_option_implications itself.
  testkit::write_file(dir / "check.cc", R"(
#include <cstdio>
#include "vexel/opts.h"
bool apply_option_implications(unsigned, option_state *, option_state *,
                               size_t, int64_t, unsigned, int, location_t,
                               const option_handler_set *, diagnostic_state *) {
  return false;
}
static void show(const char *s) {
  if (s) printf(" [%s]", s); else printf(" -");
}
int main() {
  for (const option_descriptor &o : option_table) {
    printf("%s", o.text());
    show(o.help()); show(o.missing_argument_message());
    show(o.warn_message()); show(o.alias_arg()); show(o.neg_alias_arg());
    printf("\n");
  }
  for (const option_enum_descriptor &e : option_enum_table) {
    show(e.help()); show(e.unrecognized_message());
    for (const option_enum_value *v = e.values(); v->arg(); ++v)
      printf(" %s=%d", v->arg(), v->value);
    printf("\n");
  }
}
)");
  auto gen = testkit::run_program({PYTHON3, OPTGEN, dir / "options.def",
                                   dir / "options-generated.h",
                                   dir / "options-generated.cc"});
  ASSERT_EQ(gen.status, 0) << gen.err;
  auto cc = testkit::run_program(
      {CXX, "-std=c++17", "-Wall", "-Wextra", "-I", dir.path(), "-I",
       SOURCE_DIR, dir / "options-generated.cc", dir / "check.cc", "-o",
       dir / "check"});
  ASSERT_EQ(cc.status, 0) << cc.err;
  // Warnings leave the compiler's status at 0, so the empty output is what proves that none came
  // up.
  EXPECT_EQ(cc.err, "");
  auto run = testkit::run_program({dir / "check"});
  ASSERT_EQ(run.status, 0) << run.err;
  // -fempty has [] as its alias argument and -fnone as the negative one, while -fshade= has dashes
  // there. Enum lines carry no name and start with the space that show prints.
  EXPECT_EQ(run.out,
            "-Wall [Enable most warnings.] - - - -\n"
            "-Whole - - [%<-Whole%> is %<-Wall%>] - -\n"
            "-fcolour= [-fcolour=<when>\tIn caf\xc3\xa9 \"colour\" a\\b ?\?=]"
            " - - - -\n"
            "-fempty - - - [] -\n"
            "-fmsg= - [no argument to %qs] - - -\n"
            "-fnone - - - [never] []\n"
            "-fshade= - - - - -\n"
            " [Colours \"q\":] - always=1 auto=2 never=0\n"
            " - [no shade %qs] dark=0 light=1\n");
}

}  // namespace
