// The spec functions as specs call them: each case expands a spec text
// against prepared switches, inputs and option values and checks the words
// it produced.
#include "harness.h"

#include "common/temp_dir.h"
#include "common/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

using namespace specfn_test;

namespace {

// The hooks below take no context argument, so their answers live at file scope. A table case is
// copied into these variables before its spec is expanded, and the hooks hand the values to the
// spec functions during the expansion. They are plain shared state: a test that installs a hook
// must also set what it reads.
unsigned sanitize_bits, trap_bits;
int debug_level, dwarf_ver;
std::map<std::string, std::string> fake_env;
// An empty string means no start-file directory, and the lookup then finds nothing. The "not
// found" cases depend on that, so a test that sets it has to clear it again.
std::string start_dir;

unsigned get_sanitize() { return sanitize_bits; }
unsigned get_trap() { return trap_bits; }
int get_debug_level() { return debug_level; }
int get_dwarf_version() { return dwarf_ver; }
// An unset variable gives nullptr, which keeps it distinct from one set to an empty value. The
// returned pointer belongs to the map's string and stays valid only until that entry is changed or
// erased.
const char *get_env(const char *name) {
  auto it = fake_env.find(name);
  return it == fake_env.end() ? nullptr : it->second.c_str();
}
// The result is a heap copy because the joined path is a local string that dies on return.
char *find_in_start_dir(const char *name) {
  std::string path = start_dir + "/" + name;
  // Without the emptiness test, a name such as "plugin" would be looked up as "/plugin" in the
  // root directory. R_OK asks only for readability, so a directory passes as well as a regular
  // file.
  if (start_dir.empty() || access(path.c_str(), R_OK) != 0)
    return nullptr;
  return strdup(path.c_str());
}

// The trailing members have defaults, so a table row can stop after the expected words. Values are
// positional: a row that needs a debug level must also write both sanitizer masks, as in "0, 0,
// 2". Rows that omit the last value run with DWARF version 5.
struct Case {
  const char *title;
  Words switches;
  std::string spec;
  Words expected;
  unsigned sanitize = 0;
  unsigned trap = 0;
  int debug_level = 0;
  int dwarf_version = 5;
};

class SpecFunctions : public testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    // This must come first. It assigns a fresh spec_function_environment, so hooks installed
    // earlier would be lost.
    reset_environment();
    specfn_env.sanitize_flags = get_sanitize;
    specfn_env.sanitize_trap_flags = get_trap;
    specfn_env.debug_info_level = get_debug_level;
    specfn_env.dwarf_version = get_dwarf_version;
    specfn_env.read_env = get_env;
    // start_dir is empty while the table runs, so this hook returns nullptr and the find-file and
    // find-plugindir rows exercise their fallback words.
    specfn_env.find_startfile = find_in_start_dir;
    fake_env = {{"HOME", "/h"}, {"SPACED", "a b"}, {"MID", "mid"}};
  }
  void TearDown() override { clear_switches(); }
};

// All four values are assigned for each row, defaults included, so nothing carries over from the
// row before.
TEST_P(SpecFunctions, ProduceTheirWords) {
  const Case &c = GetParam();
  sanitize_bits = c.sanitize;
  trap_bits = c.trap;
  debug_level = c.debug_level;
  dwarf_ver = c.dwarf_version;
  set_switches(c.switches);
  // A failed expansion comes back as the single word "<fail>". A row that expects an empty list
  // therefore requires success with no words, not just the absence of output.
  EXPECT_EQ(expand(c.spec), c.expected) << c.title;
}

// The function call is the condition of the braces, so the text after the colon appears only when
// the call succeeds. Mask 0x3 produces the word, while 0x5, which has bit 0x4 in place of 0x2,
// does not.
const char kUnwind[] = "%{%:sanitize(address):-funwind-tables}";
// The leak bit counts only on its own: 0x10 gives L, while 0x13 and 0x18 contain the same bit and
// give nothing.
const char kLeak[] = "%{%:sanitize(leak):L}";
const char kUndefined[] = "%{%:sanitize(undefined):U}";
// The inner braces paste the text after "=" as the first argument, so -ftree-parallelize-loops=4
// becomes gt(4 1) and gives T. With 1 the comparison is 1 > 1 and fails. Without the option only
// the "1" remains, which must count as false and not as an error.
const char kGt[] = "%{%:gt(%{ftree-parallelize-loops=*:%*} 1):T}";
// The arguments are the operator, the version to compare with, the switch prefix whose remainder
// is the version under test, and the word to produce. The range operators take two versions in
// place of one.
const char kMacos[] = "%:version-compare(>= 10.5 mmacosx-version-min= -lx)";

// Several version rows sit on a boundary. 10.10 passes >= 10.5 because 10 is greater than 5 as a
// number, although the text sorts lower. For the range 2 to 3, 2.1 is inside and 3 is already
// outside. An absent switch fails >= but satisfies the negated !< and !>. The unknown sanitizer
// name is tried with every bit set, so no mask can make it match.
INSTANTIATE_TEST_SUITE_P(
    Table, SpecFunctions,
    testing::Values(
        Case{"address selected", {}, kUnwind, {"-funwind-tables"}, 0x3},
        Case{"no sanitizer", {}, kUnwind, {}, 0},
        Case{"kernel address is not user address", {}, kUnwind, {}, 0x5},
        Case{"leak alone", {}, kLeak, {"L"}, 0x10},
        Case{"leak with address", {}, kLeak, {}, 0x13},
        Case{"leak with thread", {}, kLeak, {}, 0x18},
        Case{"undefined", {}, kUndefined, {"U"}, 0x40},
        Case{"undefined that traps", {}, kUndefined, {}, 0x40, 0x40},
        Case{"thread", {}, "%{%:sanitize(thread):T}", {"T"}, 0x8},
        Case{"hwaddress", {}, "%{%:sanitize(hwaddress):H}", {"H"},
             0x20000000},
        Case{"unknown sanitizer name", {}, "%{%:sanitize(foo):X}", {}, ~0u},

        Case{"gt without the option", {}, kGt, {}},
        Case{"gt with 4", {"ftree-parallelize-loops=4"}, kGt, {"T"}},
        Case{"gt with 1", {"ftree-parallelize-loops=1"}, kGt, {}},

        Case{"version newer", {"mmacosx-version-min=10.6"}, kMacos, {"-lx"}},
        Case{"version equal", {"mmacosx-version-min=10.5"}, kMacos, {"-lx"}},
        Case{"version older", {"mmacosx-version-min=10.4.9"}, kMacos, {}},
        Case{"version numeric runs", {"mmacosx-version-min=10.10"}, kMacos,
             {"-lx"}},
        Case{"version absent", {}, kMacos, {}},
        Case{"not-older absent",
         {},
         "%:version-compare(!< 10.5 mmacosx-version-min= -lx)",
         {"-lx"}},
        Case{"not-older older",
         {"mmacosx-version-min=10.4"},
         "%:version-compare(!< 10.5 mmacosx-version-min= -lx)",
         {}},
        Case{"not-newer absent",
         {},
         "%:version-compare(!> 10.5 mmacosx-version-min= -lx)",
         {"-lx"}},
        Case{"in range",
         {"mfoo=2.1"},
         "%:version-compare(>< 2 3 mfoo= in)",
         {"in"}},
        Case{"range upper end is outside",
         {"mfoo=3"},
         "%:version-compare(>< 2 3 mfoo= in)",
         {}},
        Case{"outside range",
         {"mfoo=3.1"},
         "%:version-compare(<> 2 3 mfoo= out)",
         {"out"}},
        Case{"last switch wins",
         {"mfoo=1", "mfoo=4"},
         "%:version-compare(>= 3 mfoo= new)",
         {"new"}},
        Case{"absent switch skips the check",
         {},
         "%:version-compare(>= 1.02 mfoo= x)",
         {}},

        Case{"getenv", {}, "%:getenv(HOME /lib)", {"/h/lib"}},
        Case{"getenv keeps a blank in the value",
         {},
         "%:getenv(SPACED /x)",
         {"a b/x"}},
        Case{"getenv wrong count", {}, "%:getenv(HOME)", {}},
        // The result ends the argument it joined: the expansion finishes
        // arguments at the end of every text a spec function hands it.
        Case{"half-built argument", {}, "pre%:getenv(MID x)post",
             {"premidx", "post"}},

        Case{"pass-through-libs",
         {},
         "%:pass-through-libs(-lm -l pthread x.a x.o)",
         {"-plugin-opt=-pass-through=-lm",
          "-plugin-opt=-pass-through=-lpthread",
          "-plugin-opt=-pass-through=x.a"}},
        Case{"pass-through-libs final -l",
         {},
         "%:pass-through-libs(libz.a -l)",
         {"-plugin-opt=-pass-through=libz.a"}},

        Case{"debug level above 0", {}, "%{%:debug-level-gt(0):G}", {"G"},
             0, 0, 2},
        Case{"debug level 0", {}, "%{%:debug-level-gt(0):G}", {}, 0, 0, 0},
        Case{"dwarf 5 above 4", {}, "%{%:dwarf-version-gt(4):D}", {"D"}},
        Case{"dwarf 5 not above 5", {}, "%{%:dwarf-version-gt(5):D}", {}},

        Case{"if-exists relative", {}, "%:if-exists(tmp)", {}},
        Case{"if-exists missing", {}, "%:if-exists(/no/such/file)", {}},
        Case{"if-exists readable", {}, "%:if-exists(/dev/null)",
             {"/dev/null"}},
        Case{"if-exists-else",
         {},
         "%:if-exists-else(/no/such/file other)",
         {"other"}},
        Case{"if-exists-then-else two arguments",
         {},
         "%:if-exists-then-else(/no/such/file then)",
         {}},
        Case{"if-exists-then-else",
         {},
         "%:if-exists-then-else(/dev/null then else)",
         {"then"}},

        Case{"find-plugindir not found", {}, "%:find-plugindir()",
             {"-iplugindir=plugin"}},
        Case{"find-file not found", {}, "%:find-file(crt9.o)", {"crt9.o"}},
        Case{"compare-debug-self-opt outside the second run",
         {},
         "%{%:compare-debug-self-opt():X}",
         {}},
        Case{"compare-debug-dump-opt without compare-debug",
         {},
         "%:compare-debug-dump-opt()",
         {}}),
    [](const testing::TestParamInfo<Case> &info) {
      // Titles contain blanks and hyphens, which gtest does not accept in test names, so the index
      // is used and the title appears in the failure message. Inserting a row renumbers the ones
      // after it.
      return "case" + std::to_string(info.index);
    });

// %:dumps() for the current input under the dump-name state.
struct DumpsCase {
  // A null pointer means the driver has no value for that name. The function must then derive the
  // dump base from the input, or from output_base when that is set.
  const char *title;
  std::string input;
  const char *dump_dir;
  const char *dump_base;
  const char *dump_base_ext;
  const char *output_base;
  // The tests use 1 for the first compare-debug run, -1 for the second and 0 when the comparison
  // is off.
  int compare_debug;
  std::string spec;
  Words expected;
};

class Dumps : public testing::TestWithParam<DumpsCase> {
protected:
  void SetUp() override { reset_environment(); }
};

// The state is split over two structures: the extension belongs to specfn_env and the other names
// to spec_env. All of it has to be in place before the expansion, as does the input, whose suffix
// supplies the default extension.
TEST_P(Dumps, NameTheAuxiliaryOutputs) {
  const DumpsCase &c = GetParam();
  set_input(c.input);
  spec_env.dump_dir = c.dump_dir;
  spec_env.dump_base = c.dump_base;
  spec_env.output_base = c.output_base;
  spec_env.compare_debug = c.compare_debug;
  specfn_env.dump_base_ext = c.dump_base_ext;
  EXPECT_EQ(expand(c.spec), c.expected) << c.title;
}

// With input a.c and output base "prog", the suffix .c is added to give prog.c; the second
// compare-debug run inserts .gk and gives a.gk.c. An explicit dump base b.x is passed on as it
// stands, and -dumpbase-ext follows only if an extension was given. In the Ada row the nested
// conditions yield .ada only for inputs that are neither .adb nor .ads, so p.adb keeps its own
// suffix, while an explicit .adb argument turns p.ada into p.adb.
INSTANTIATE_TEST_SUITE_P(
    Table, Dumps,
    testing::Values(
        DumpsCase{"plain input", "src/a.c", nullptr, nullptr, nullptr,
                  nullptr, 0, "%:dumps()",
                  {"-dumpbase", "a.c", "-dumpbase-ext", ".c"}},
        DumpsCase{"dump directory", "a.c", "out/", nullptr, nullptr, nullptr,
                  0, "%:dumps()",
                  {"-dumpdir", "out/", "-dumpbase", "a.c", "-dumpbase-ext",
                   ".c"}},
        DumpsCase{"output base", "src/a.c", "out/", nullptr, nullptr, "a", 0,
                  "%:dumps()",
                  {"-dumpdir", "out/", "-dumpbase", "a.c", "-dumpbase-ext",
                   ".c"}},
        DumpsCase{"output base differs", "a.c", nullptr, nullptr, nullptr,
                  "prog", 0, "%:dumps()",
                  {"-dumpbase", "prog.c", "-dumpbase-ext", ".c"}},
        DumpsCase{"second compare-debug run", "a.c", nullptr, nullptr,
                  nullptr, nullptr, -1, "%:dumps()",
                  {"-dumpbase", "a.gk.c", "-dumpbase-ext", ".c"}},
        DumpsCase{"dump base without extension", "a.c", nullptr, "b.x",
                  nullptr, "b.x", 0, "%:dumps()", {"-dumpbase", "b.x"}},
        DumpsCase{"dump base with extension", "a.c", nullptr, "b.x", ".x",
                  "b", 0, "%:dumps()",
                  {"-dumpbase", "b.x", "-dumpbase-ext", ".x"}},
        DumpsCase{"extension argument", "p.adb", nullptr, nullptr, nullptr,
                  nullptr, 0, "%:dumps(%{!.adb:%{!.ads:.ada}})",
                  {"-dumpbase", "p.adb", "-dumpbase-ext", ".adb"}},
        DumpsCase{"extension argument replaces", "p.ada", nullptr, nullptr,
                  nullptr, nullptr, 0, "%:dumps(.adb)",
                  {"-dumpbase", "p.adb", "-dumpbase-ext", ".adb"}},
        DumpsCase{"input without suffix", "src/x", nullptr, nullptr, nullptr,
                  nullptr, 0, "%:dumps()", {"-dumpbase", "x"}},
        DumpsCase{"blank in the directory stays one word", "a.c", "my dir/",
                  nullptr, nullptr, nullptr, 0, "%:dumps()",
                  {"-dumpdir", "my dir/", "-dumpbase", "a.c",
                   "-dumpbase-ext", ".c"}}),
    [](const testing::TestParamInfo<DumpsCase> &info) {
      return "case" + std::to_string(info.index);
    });

// The heading goes straight to standard output and contributes no words, so both results are
// checked. The expansion has to happen between starting the capture and fetching it.
TEST(PrintAsmHeader, PrintsTheAssemblerHeading) {
  reset_environment();
  testing::internal::CaptureStdout();
  EXPECT_EQ(expand("%:print-asm-header()"), Words{});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Assembler options\n=================\n\n"
            "Use \"-Wa,OPTION\" to pass \"OPTION\" to the assembler.\n\n");
}

TEST(QuoteSpecText, EscapesTheSpecLanguage) {
  EXPECT_EQ(quote_spec_text("a b\tc|d%e\\f\ng"),
            "a\\ b\\\tc\\|d\\%e\\\\f\\\ng");
  EXPECT_EQ(quote_spec_text(""), "%\"");
}

// Only the sign of the result is promised. 1.10 is above 1.9 because 10 is compared with 9 as a
// number. When one text runs out first it is the lower one, so 2 is below 2.0 and the two are not
// equal.
TEST(CompareVersionStrings, OrdersByNumericRuns) {
  EXPECT_GT(compare_version_strings("10.6", "10.5"), 0);
  EXPECT_GT(compare_version_strings("1.10", "1.9"), 0);
  EXPECT_EQ(compare_version_strings("2.0", "2.0"), 0);
  EXPECT_LT(compare_version_strings("2", "2.0"), 0);
  EXPECT_LT(compare_version_strings("0", "1"), 0);
}

// The variable map is emptied and the hook installed, so the undefined-variable tests do not
// depend on the environment of the machine running them.
class SpecFunctionErrors : public testing::Test {
protected:
  void SetUp() override {
    reset_environment();
    fake_env.clear();
    specfn_env.read_env = get_env;
  }
};

// EXPECT_EXIT runs the expansion in a child process, so the exit with status 1 does not end the
// test program. The message is a regular expression searched for in the child's error output, so a
// row may give just the telling part of it.
TEST_F(SpecFunctionErrors, FatalErrorsEndTheRun) {
  struct {
    Words switches;
    const char *spec;
    const char *message;
  } cases[] = {
      {{"mfoo=1.2"}, "%:version-compare(>= 1.02 mfoo= x)",
       "fatal error: invalid version number '1.02'"},
      {{"mfoo=01"}, "%:version-compare(>= 1 mfoo= x)",
       "fatal error: invalid version number '01'"},
      {{}, "%:version-compare(>= 1)",
       "too few arguments to %:version-compare"},
      {{}, "%:version-compare(>< 1 mfoo= x)",
       "too many arguments to %:version-compare"},
      {{}, "%:version-compare(>= 1 2 mfoo= x)",
       "too many arguments to %:version-compare"},
      {{}, "%:version-compare(== 1 mfoo= x)",
       "unknown operator '==' in %:version-compare"},
      {{}, "%:dumps(a b)", "too many arguments for %:dumps"},
      {{}, "%:debug-level-gt()",
       "wrong number of arguments to %:debug-level-gt"},
      {{}, "%:dwarf-version-gt(1 2)",
       "wrong number of arguments to %:dwarf-version-gt"},
      {{}, "%:compare-debug-dump-opt(x)",
       "too many arguments to %:compare-debug-dump-opt"},
      {{}, "%:compare-debug-self-opt(x)",
       "too many arguments to %:compare-debug-self-opt"},
      {{}, "%:getenv(NOT_SET_ANYWHERE /x)",
       "environment variable 'NOT_SET_ANYWHERE' not defined"},
      {{}, "%:no-such-function()", "unknown spec function 'no-such-function'"},
  };
  for (const auto &c : cases) {
    // Switches are set in the parent before the child starts, and again for each row, because the
    // version rows need a switch value while the others must not inherit one.
    set_switches(c.switches);
    EXPECT_EXIT(expand(c.spec), testing::ExitedWithCode(1), c.message)
        << c.spec;
  }
}

// The version texts the comparison takes: dotted decimal numbers without
// leading zeros; anything else ends the run.
TEST_F(SpecFunctionErrors, VersionTextsMustBeDottedNumbers) {
  // Comparing a text with itself must give 0 and must return at all, since a rejected text would
  // end the whole test program here. A lone "0" and "1.0" are accepted: the leading-zero rule
  // concerns runs of more than one digit.
  for (const char *good : {"13.3.0", "10.0.1", "0", "1.0", "100.20.3"})
    EXPECT_EQ(compare_version_strings(good, good), 0) << good;
  // The list covers a leading zero, an empty run in the middle, at the end and at the start, an
  // empty text, letters before and after digits, and a sign. Validation applies even when the
  // other operand is good.
  for (const char *bad : {"01.2", "1..2", "1.", "", "v1", ".1", "1.2a", "1.-2"})
    EXPECT_EXIT(compare_version_strings(bad, "1"), testing::ExitedWithCode(1),
                std::string("invalid version number '") + bad + "'")
        << bad;
}

// These argument shapes must stop with an internal error that names the C++ function, not with a
// message for the user. EXPECT_DEATH accepts any abnormal end, so the exit status is deliberately
// left open.
TEST_F(SpecFunctionErrors, ShapesTheSpecsNeverProduceAreInternalErrors) {
  struct {
    const char *spec;
    const char *function;
  } cases[] = {
      {"%:gt()", "greater_than_spec_func"},
      {"%:gt(x 1)", "greater_than_spec_func"},
      {"%:debug-level-gt(x)", "debug_level_greater_than_spec_func"},
      {"%:dwarf-version-gt(x)", "dwarf_version_greater_than_spec_func"},
      {"%:include()", "include_spec_function"},
      {"%:find-file(a b)", "find_file_spec_function"},
      {"%:find-plugindir(x)", "find_plugindir_spec_function"},
      {"%:remove-outfile()", "remove_outfile_spec_function"},
      {"%:replace-outfile(a)", "replace_outfile_spec_function"},
  };
  for (const auto &c : cases)
    EXPECT_DEATH(expand(c.spec),
                 std::string("internal compiler error: in ") + c.function)
        << c.spec;
}

TEST_F(SpecFunctionErrors, UndefinedVariableAllowedForQueries) {
  // With this flag an unset variable is no longer fatal: the result is a slash and the variable's
  // name. The second argument is not appended, so /x does not show up in the expected word.
  specfn_env.allow_undefined_env = true;
  EXPECT_EQ(expand("%:getenv(NOT_SET_ANYWHERE /x)"),
            Words{"/NOT_SET_ANYWHERE"});
}

TEST(OutputListFunctions, ReplaceAndRemoveMatchingOutputs) {
  reset_environment();
  // The driver reads this local array through driver_state.outfiles, with n_infiles as its length,
  // so the two must agree. The name a.o occurs twice to check that a replacement reaches each
  // match and does not stop at the first.
  const char *outputs[3] = {"a.o", "b.o", "a.o"};
  driver_state.outfiles = outputs;
  driver_state.n_infiles = 3;
  input_file_entry inputs[3] = {};
  driver_state.infiles = inputs;
  inputs[0].name = inputs[1].name = inputs[2].name = "x.c";
  // The produced words are ignored because the effect is on the array entries.
  expand("%:replace-outfile(a.o c.o)");
  EXPECT_STREQ(outputs[0], "c.o");
  EXPECT_STREQ(outputs[1], "b.o");
  EXPECT_STREQ(outputs[2], "c.o");
  expand("%:remove-outfile(b.o)");
  // A removed output leaves a null in its slot. The entries after it do not move up, so each
  // output keeps the index of its input.
  EXPECT_EQ(outputs[1], nullptr);
  EXPECT_STREQ(outputs[0], "c.o");
  // The driver state still points at the local arrays, so both pointers must be replaced before
  // they go out of scope. The reset clears the outputs and installs a static input entry with a
  // count of 1.
  driver_state.outfiles = nullptr;
  reset_environment();
}

TEST(FileFunctions, FindFilesInTheStartFilePrefixes) {
  reset_environment();
  testkit::TempDir dir;
  testkit::write_file(dir / "crt9.o", "");
  // An ordinary file is enough to stand for the plugin directory, because the lookup hook tests
  // only readability.
  testkit::write_file(dir / "plugin", "");
  start_dir = dir.path();
  specfn_env.find_startfile = find_in_start_dir;
  EXPECT_EQ(expand("%:find-file(crt9.o)"), Words{dir / "crt9.o"});
  // An absolute name comes back unchanged, even though no such file exists in the start-file
  // directory.
  EXPECT_EQ(expand("%:find-file(/abs/crt9.o)"), Words{"/abs/crt9.o"});
  EXPECT_EQ(expand("%:find-plugindir()"),
            Words{"-iplugindir=" + (dir / "plugin")});
  // Other tests install the same hook and expect it to find nothing.
  start_dir.clear();
}

TEST(FileFunctions, FortranPreincludeSearchesTheGivenDirectory) {
  reset_environment();
  testkit::TempDir dir;
  testkit::write_file(dir / "math-vector-fortran.h", "");
  // The arguments are the option prefix, the header name and a directory ending in a slash. The
  // path is pasted in unquoted, so a temporary directory whose name contained a blank or a spec
  // character would split or change the arguments.
  std::string spec = "%:fortran-preinclude-file(-fpre-include= "
                     "math-vector-fortran.h " + dir.path() + "/)";
  EXPECT_EQ(expand(spec),
            Words{"-fpre-include=" + (dir / "math-vector-fortran.h")});
  // A header that is not found, and a call with two arguments in place of three, both give no word
  // and no error. The option is thus left out altogether, never passed without a file.
  EXPECT_EQ(expand("%:fortran-preinclude-file(-fpre-include= nosuch.h /x/)"),
            Words{});
  EXPECT_EQ(expand("%:fortran-preinclude-file(a b)"), Words{});
}

TEST(CompareDebugFunctions, DumpOptionNamesTheDumpOfEachRun) {
  reset_environment();
  set_input("a.c");
  // The runs follow one another without a reset in between, because the test is about what carries
  // over from the first run: the random seed and the recorded dump name.
  spec_env.compare_debug = 1;
  set_switches({"fcompare-debug=-gtoggle"});
  Words first = expand("%:compare-debug-dump-opt()");
  ASSERT_EQ(first.size(), 2u);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
  // digits of the seed are not fixed and can be checked only against the second run.
  EXPECT_EQ(first[0].rfind("-frandom-seed=0x", 0), 0u) << first[0];
  EXPECT_EQ(first[1].rfind("-fdump-final-insns=", 0), 0u) << first[1];
  // Index 0 holds the dump name of the first run and index 1 that of the second. The null check
  // must precede the string constructions below, which need a valid pointer.
  ASSERT_NE(compare_debug_dump_name[0], nullptr);
  EXPECT_EQ(first[1], std::string("-fdump-final-insns=") +
                          compare_debug_dump_name[0]);
  EXPECT_NE(std::string(compare_debug_dump_name[0]).find(".gkd"),
            std::string::npos);

  // The second run takes the same seed and records its own dump.
  spec_env.compare_debug = -1;
  Words second = expand("%:compare-debug-dump-opt()");
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0], first[0]);
  ASSERT_NE(compare_debug_dump_name[1], nullptr);

  // A name the user gave is recorded and passed on unchanged.
  spec_env.compare_debug = 1;
  // set_switches clears the old list first, so -fcompare-debug is gone as well. Only the seed is
  // produced, because the user's own switch already carries the dump name.
  set_switches({"fdump-final-insns=mine.d"});
  Words given = expand("%:compare-debug-dump-opt()");
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].rfind("-frandom-seed=0x", 0), 0u);
  EXPECT_STREQ(compare_debug_dump_name[0], "mine.d");

  // "." asks for the dump beside the input even without -fcompare-debug.
  spec_env.compare_debug = 0;
  set_switches({"fdump-final-insns=."});
  Words dot = expand("%:compare-debug-dump-opt()");
  ASSERT_FALSE(dot.empty());
  // The dump option is looked for in last place, so the check holds whether or not a seed comes
  // before it. The name is the input a.c with .gkd added after its suffix.
  EXPECT_EQ(dot.back(), "-fdump-final-insns=a.c.gkd");
  // The recorded names are global and would otherwise remain for later tests.
  forget_compare_debug_dump_names();
  spec_env.compare_debug = 0;
}

TEST(CompareDebugFunctions, SelfOptionsOfTheSecondRun) {
  reset_environment();
  spec_env.compare_debug = -1;
  specfn_env.compare_debug_opt = "-gtoggle";
  // The blank splits the first text into the switch "o" and its separate argument "a.o", the form
  // in which the driver stores an output option.
  set_switches({"o a.o", "O2"});
  Words words = expand("%:compare-debug-self-opt()");
  // The size is asserted first because the indexed checks below reach element 4. Element 3, the
  // output name after -o, is left unchecked, and the extra compare-debug option must come last.
  ASSERT_GE(words.size(), 5u);
  EXPECT_EQ(words[0], "-w");
  EXPECT_EQ(words[1], "-S");
  EXPECT_EQ(words[2], "-o");
  EXPECT_EQ(words[4], "-fcompare-debug-second");
  EXPECT_EQ(words.back(), "-gtoggle");
  EXPECT_EQ(live_switch_texts(), Words{"O2"});  // %<o removed -o
  spec_env.compare_debug = 0;
}

}  // namespace
