// The driver with the stand-in phase programs: what the sanitizer choice,
// the debug level and the warning options change in the commands it runs.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "vexel/kit/kit_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Looks up in the phase log which words a phase program was given. A test must call vexel() first,
// since the log is filled by that run.
class CommonOptionsDriver : public testkit::KitDriverTest {
protected:

  // The words of the first run of PROGRAM, or nothing.
  std::vector<std::string> words_of(const std::string &program) {
    for (const testkit::PhaseRun &r : testkit::read_phase_log(log)) {
      // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is compared.
      std::string base = r.program.substr(r.program.rfind('/') + 1);
      if (base == program)
        return r.args;
    }
    // The failure is recorded but does not end the test; the empty list lets the caller's
    // remaining checks run.
    ADD_FAILURE() << program << " did not run";
    return {};
  }
};

bool has(const std::vector<std::string> &words, const std::string &w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

// Used for the start files, which may appear in the link command with a directory in front. The
// size test comes first because the subtraction would wrap for a shorter word.
bool has_suffix(const std::vector<std::string> &words, const std::string &s) {
  for (const std::string &w : words)
    if (w.size() >= s.size() && w.compare(w.size() - s.size(), s.size(), s) == 0)
      return true;
  return false;
}

// One set of sanitizer options and what it must add to the compiler and link commands. An empty
// string equals no name in the lists of the test, so it demands that all of them are absent.
struct SanitizerCase {
  std::vector<std::string> options;
  bool unwind_tables;
  const char *runtime_object;  // start file the link adds, or ""
  const char *library;         // runtime library word, or ""
};

class SanitizerLink : public CommonOptionsDriver,
                      public ::testing::WithParamInterface<SanitizerCase> {};

TEST_P(SanitizerLink, CompilerAndLinkWords) {
  const SanitizerCase &c = GetParam();
  std::vector<std::string> args = c.options;
  args.push_back("x.c");
  testkit::RunResult r = vexel(args);
  // A failed run may have started no phase at all, so the test stops here and shows the driver's
  // own message.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> cc = words_of("vexcomp");
  std::vector<std::string> ld = words_of("linkgather");
  EXPECT_EQ(has(cc, "-funwind-tables"), c.unwind_tables);
  static const char *const all_objects[] = {
      "libasan_preinit.o", "liblsan_preinit.o", "libtsan_preinit.o"};
  // Each known name is checked for presence or absence. For -fsanitize=leak, liblsan_preinit.o
  // must be there and the other two must not, so a surplus runtime fails the test just as a
  // missing one does.
  for (const char *o : all_objects)
    EXPECT_EQ(has_suffix(ld, o), std::string(o) == c.runtime_object) << o;
  static const char *const all_libraries[] = {"-lasan", "-llsan", "-ltsan",
                                              "-lubsan"};
  for (const char *l : all_libraries)
    EXPECT_EQ(has(ld, l), std::string(l) == c.library) << l;
}

// Where a row has two options, the second modifies the first: -fno-sanitize=address takes back the
// unwind tables, the start file and the library that -fsanitize=address alone would bring.
const SanitizerCase sanitizer_cases[] = {
    {{}, false, "", ""},
    {{"-fsanitize=address"}, true, "libasan_preinit.o", "-lasan"},
    // The address sanitizer brings its own leak checking.
    {{"-fsanitize=address,leak"}, true, "libasan_preinit.o", "-lasan"},
    {{"-fsanitize=leak"}, false, "liblsan_preinit.o", "-llsan"},
    {{"-fsanitize=thread"}, false, "libtsan_preinit.o", "-ltsan"},
    {{"-fsanitize=undefined"}, false, "", "-lubsan"},
    // Trapping sanitizers need no runtime.
    {{"-fsanitize=undefined", "-fsanitize-trap=undefined"}, false, "", ""},
    {{"-fsanitize=undefined", "-fsanitize-trap"}, false, "", ""},
    {{"-fsanitize=address", "-fno-sanitize=address"}, false, "", ""},
    {{"-fsanitize=address", "-fno-sanitize=all"}, false, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, SanitizerLink,
                         ::testing::ValuesIn(sanitizer_cases));

struct DebugCase {
  std::vector<std::string> options;
  const char *assembler_word;  // "" for none
};

class AssemblerDebug : public CommonOptionsDriver,
                       public ::testing::WithParamInterface<DebugCase> {};

// An assembly source with -c is enough to make the assembler run, and its words are then checked
// against every spelling of the DWARF option.
TEST_P(AssemblerDebug, DwarfWordOfTheAssembler) {
  const DebugCase &c = GetParam();
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"-c", "y.s"});
  testkit::RunResult r = vexel(args);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> as = words_of("as");
  // The version 2 word has no dash before its number, unlike the others, and has() compares whole
  // words.
  static const char *const words[] = {"--gdwarf-5", "--gdwarf-4",
                                      "--gdwarf-3", "--gdwarf2"};
  for (const char *w : words)
    EXPECT_EQ(has(as, w), std::string(w) == c.assembler_word) << w;
}

// The last level wins, so -g0 cancels an earlier -g. -gtoggle inverts the state reached: alone it
// turns version 5 on, and after -g it leaves the assembler without any debug word.
const DebugCase debug_cases[] = {
    {{}, ""},
    {{"-g"}, "--gdwarf-5"},
    {{"-g3"}, "--gdwarf-5"},
    {{"-g0"}, ""},
    {{"-g", "-g0"}, ""},
    {{"-gdwarf-4"}, "--gdwarf-4"},
    {{"-g", "-gdwarf-3"}, "--gdwarf-3"},
    {{"-gdwarf-2"}, "--gdwarf2"},
    {{"-gtoggle"}, "--gdwarf-5"},
    {{"-g", "-gtoggle"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, AssemblerDebug,
                         ::testing::ValuesIn(debug_cases));

struct ErrorCase {
  std::vector<std::string> options;
  const char *message;
};

// Each row must end the driver with status 1 and exactly the given text on standard error, so a
// second message or a missing newline also fails.
TEST_F(CommonOptionsDriver, OptionArgumentErrorsStopTheRun) {
  const ErrorCase cases[] = {
      {{"-fsanitize=addres"},
       "vexel: error: unrecognized argument to '-fsanitize=' option: "
       "'addres'; did you mean 'address'?\n"},
      {{"-fsanitize=all"}, "vexel: error: '-fsanitize=all' option is not valid\n"},
      {{"-fsanitize-trap=vptr"},
       "vexel: error: '-fsanitize-trap=vptr' is not supported\n"},
      {{"-g4"}, "vexel: error: debug output level '4' is too high\n"},
      {{"-gdwarf-6"}, "vexel: error: dwarf version 6 is not supported\n"},
      {{"-gvms", "-gbtf"},
       "vexel: error: debug format 'btf' conflicts with prior selection\n"},
  };
  for (const ErrorCase &c : cases) {
    // Names a failing row by its first option; the row for the conflicting formats shows up as
    // -gvms.
    SCOPED_TRACE(c.options[0]);
    std::vector<std::string> args = c.options;
    args.push_back("x.c");
    testkit::RunResult r = vexel(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
  }
}

// The driver leaves -Werror= to the compiler proper, which gets the word.
TEST_F(CommonOptionsDriver, WerrorOfAnUnknownWarningGoesToTheCompiler) {
  // -c leaves out the link, so the run needs nothing beyond the compile steps.
  testkit::RunResult r = vexel({"-Werror=no-such-warning", "-c", "x.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(has(words_of("vexcomp"), "-Werror=no-such-warning"));
}

}  // namespace
