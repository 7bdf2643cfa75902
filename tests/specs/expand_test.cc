// Expansion of spec texts against a prepared set of switches and inputs:
// the argument vectors of the commands are checked word by word.
#include "vexel/switches.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel-specs.h"
#include "vexel/vexel.h"

#include "common/run_program.h"
#include "common/temp_dir.h"

#include "support/argv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Command = std::vector<std::string>;
using Commands = std::vector<Command>;

Commands executed;
int temp_counter;
std::string temp_dir_for_files;  // when set, temporary names are real files

int record_command() {
  executed.emplace_back(spec_argv.begin(), spec_argv.end());
  return 0;
}

// Takes the next number on each call, whatever the suffix: with the counter at 3, ".s" gives
// /tmp/T3.s. The name is copied with malloc because the hook returns a raw pointer that must
// outlive the local string.
char *numbered_temp_file(const char *suffix) {
  std::string name = (temp_dir_for_files.empty() ? std::string("/tmp")
                                                  : temp_dir_for_files) +
                     "/T" + std::to_string(temp_counter++) + suffix;
  char *out = static_cast<char *>(malloc(name.size() + 1));
  memcpy(out, name.c_str(), name.size() + 1);
  return out;
}

std::string start_file_dir;
// Answers with the full path, or with an empty string when the file is not there. start_file_dir
// must be set before an expansion gets here.
std::string find_in_start_dir(const char *name) {
  std::string path = start_file_dir + "/" + name;
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? path : std::string();
}

std::vector<std::string> walk_dirs;
// Calls back in the order of walk_dirs and hands info through untouched. Directories that do not
// exist are passed on too, so leaving them out is up to the callback.
void walk_test_dirs(prefix_callback cb, void *info) {
  for (const std::string &d : walk_dirs)
    cb(d.c_str(), info);
}

// The text is static so that the pointer still holds after the return; the next call overwrites
// it. Arguments x and y give R_x_y, and an empty argument list gives R.
const char *fn_result(int argc, const char **argv) {
  static std::string joined;
  joined = "R";
  for (int i = 0; i < argc; ++i)
    joined += std::string("_") + argv[i];
  return joined.c_str();
}
// As a condition, a non-null result is true and null is false. The empty string is therefore true
// without adding any text.
const char *fn_true(int, const char **) { return ""; }
const char *fn_false(int, const char **) { return nullptr; }
const spec_function_entry test_functions[] = {
    {"join", fn_result}, {"yes", fn_true}, {"no", fn_false}, {nullptr, nullptr}};

class Expand : public testing::Test {
protected:
  // Runs once, ahead of the first SetUp, because Inputs looks up compilers in the table copied
  // here.
  static void SetUpTestSuite() {
    if (!specs)
      load_builtin_specs();
    copy_builtin_compiler_table();
  }

  void SetUp() override {
    clear_switches();
    // Starting from a fresh environment drops options that an earlier test set, such as save_temps
    // or use_pipes. The hooks have to be installed after it.
    spec_env = spec_environment();
    spec_env.execute = record_command;
    spec_env.make_temp_file = numbered_temp_file;
    spec_function_table = test_functions;
    executed.clear();
    temp_counter = 0;
    temp_dir_for_files.clear();
    // driver_state is not reset as a whole here, so the flags that tests turn on are put back by
    // hand.
    driver_state.combine_inputs = false;
    driver_state.at_file_supplied = false;
    Inputs({"src/x.c"});
  }

  void TearDown() override {
    // The inputs die with the fixture, so the global state must not go on pointing at them.
    // Setting outfiles to null also keeps the next Inputs call from freeing the same array twice.
    free(driver_state.outfiles);
    driver_state.outfiles = nullptr;
    driver_state.infiles = nullptr;
    driver_state.n_infiles = 0;
    clear_switches();
  }

  // Each word is a switch text; a blank separates its argument words.
  void Switches(const std::vector<std::string> &words) {
    clear_switches();
    for (const std::string &w : words) {
      // Without a blank this is npos, so substr takes the whole word as the switch text and args
      // stays null.
      size_t blank = w.find(' ');
      const char *text = keep(w.substr(0, blank));
      const char **args = nullptr;
      if (blank != std::string::npos) {
        arg_lists_.emplace_back();
        std::vector<const char *> &v = arg_lists_.back();
        size_t pos = blank + 1;
        // The bound includes the end, so a trailing blank yields one empty argument. For "o out.o"
        // pos starts at 2 and next becomes 7, out.o is stored, and pos 8 ends the loop.
        while (pos <= w.size()) {
          size_t next = w.find(' ', pos);
          if (next == std::string::npos)
            next = w.size();
          v.push_back(keep(w.substr(pos, next - pos)));
          pos = next + 1;
        }
        // The null ends the list. It has to be added before data() is taken, because a push may
        // move the array.
        v.push_back(nullptr);
        args = v.data();
      }
      add_switch(text, args, true, false);
    }
  }

  // Inputs with an optional language after a blank; the first is current.
  void Inputs(const std::vector<std::string> &names) {
    // A test may call this again after SetUp did, so the array from the earlier call is released
    // first.
    free(driver_state.outfiles);
    inputs_.clear();
    for (const std::string &n : names) {
      size_t blank = n.find(' ');
      input_file_entry e = {};
      e.name = keep(n.substr(0, blank));
      e.language = blank == std::string::npos ? nullptr
                                              : keep(n.substr(blank + 1));
      // The row is looked up from the name and the optional language, so "x.i c" is treated as C
      // although its suffix is .i.
      e.incompiler = find_compiler_for_input(e.name, strlen(e.name), e.language);
      inputs_.push_back(e);
    }
    // Taken after the loop, because push_back can move the entries while the vector grows.
    driver_state.infiles = inputs_.data();
    driver_state.n_infiles = static_cast<int>(inputs_.size());
    // One slot more than there are inputs, for a link step numbered after them. calloc leaves the
    // slots null, which stands for no output yet.
    driver_state.outfiles = static_cast<const char **>(
        calloc(inputs_.size() + 1, sizeof(const char *)));
    driver_state.input_file_number = 0;
    // Reads the first entry, so the list of names must not be empty.
    driver_state.input_file_compiler = inputs_[0].incompiler;
    set_current_input(inputs_[0].name);
  }

  // Forgets the commands of earlier runs, so the result holds just those of this spec. The status
  // stays in status_ for tests that check failure.
  Commands Run(const char *spec) {
    executed.clear();
    status_ = run_spec(spec);
    return executed;
  }

  // Adding at the end of a deque does not move its elements, so pointers handed out earlier stay
  // valid. A growing vector would move short strings together with their characters.
  const char *keep(const std::string &s) {
    strings_.push_back(s);
    return strings_.back().c_str();
  }

  int status_ = 0;
  std::deque<std::string> strings_;
  std::deque<std::vector<const char *>> arg_lists_;
  std::vector<input_file_entry> inputs_;
};

// One row of the table test. The text in what names the row when it fails, and an empty want means
// that no command ran.
struct Case {
  const char *what;
  std::vector<std::string> switches;
  const char *input;
  const char *spec;
  Commands want;
};

TEST_F(Expand, DirectivesAndSwitchTests) {
  // Two rows show how %.d works. With "o dir/out.o", %* stands for dir/out.o and its suffix is
  // replaced, giving dir/out.d. With "o dir.x/out", the dot belongs to the directory, so .d is
  // appended and gives dir.x/out.d. The -O rows differ on purpose: %{O2:X} counts just the last -O
  // switch, while %{O*} passes them all on.
  const Case cases[] = {
      // Words, commands and quoting.
      {"blanks end words", {}, "x.c", "a  b\tc", {{"a", "b", "c"}}},
      {"newline runs the command so far", {}, "x.c", "a\nb c\n",
       {{"a"}, {"b", "c"}}},
      {"percent sign", {}, "x.c", "a%%b", {{"a%b"}}},
      {"empty argument", {}, "x.c", "x %\" y", {{"x", "", "y"}}},
      {"backslash quotes a blank", {}, "x.c", "a\\ b c", {{"a b", "c"}}},
      {"final backslash is dropped", {}, "x.c", "ab\\", {{"ab"}}},
      {"bar is its own word", {}, "x.c", "a | b", {{"a", "|", "b"}}},
      {"bar starts a word", {}, "x.c", "a|b", {{"a", "|b"}}},
      {"trailing bar dropped without -pipe", {}, "x.c", "a |\nb",
       {{"a"}, {"b"}}},
      {"empty spec", {}, "x.c", "", {}},

      // Named specs and the built-in text variables.
      {"missing named spec", {}, "x.c", "a %(no_such_spec) b", {{"a", "b"}}},
      {"unterminated name ends the text", {}, "x.c", "a %(unterminated b",
       {{"a"}}},
      {"linker spec", {}, "x.c", "%(linker) x", {{"linkgather", "x"}}},

      // Switch tests.
      {"later -O overrides", {"O2", "O1"}, "x.c", "%{O2:X}", {}},
      {"last -O counts", {"O1", "O2"}, "x.c", "%{O2:X}", {{"X"}}},
      {"one-letter prefix takes all", {"O1", "O2"}, "x.c", "%{O*}",
       {{"-O1", "-O2"}}},
      {"negative form given last", {"ffoo", "fno-foo"}, "x.c",
       "%{fno-foo:X}", {{"X"}}},
      {"positive form given last", {"fno-foo", "ffoo"}, "x.c",
       "%{fno-foo:X}", {}},
      {"positive form overridden", {"ffoo", "fno-foo"}, "x.c", "%{ffoo:X}",
       {}},
      {"nested negations", {}, "x.c", "%{!E:%{!S:X}}", {{"X"}}},
      {"nested negation fails", {"S"}, "x.c", "%{!E:%{!S:X}}", {}},
      {"spec order", {"w", "v"}, "x.c", "%{v} %{w}", {{"-v", "-w"}}},
      {"command-line order", {"w", "v"}, "x.c", "%{v&w}", {{"-w", "-v"}}},
      {"ordered starred", {"Ib", "Da", "Ic"}, "x.c", "%{I*&D*}",
       {{"-Ib", "-Da", "-Ic"}}},
      {"absent switch", {}, "x.c", "%{v}", {}},
      {"alternatives", {"T"}, "x.c", "%{S|T:X}", {{"X"}}},
      {"negated alternative", {"S"}, "x.c", "%{!S|T:X}", {}},
      {"first matching choice", {"b", "a"}, "x.c", "%{a:A;b:B;:C}", {{"A"}}},
      {"fallback choice", {}, "x.c", "%{a:A;b:B;:C}", {{"C"}}},
      {"empty body", {"a"}, "x.c", "x%{a:}y", {{"xy"}}},
      {"body keeps inner blanks, not trailing ones", {"a"}, "x.c",
       "[%{a:p q  }]", {{"[p", "q]"}}},
      {"nested groups", {"a", "b"}, "x.c", "%{a:%{b:X%{c:Y}}}", {{"X"}}},
      {"escaped atom", {"a:b"}, "x.c", "%{a\\:b:X}", {{"X"}}},
      {"-D with a separate word", {"D FOO"}, "x.c", "%{DFOO:X}", {{"X"}}},
      {"-D prefix", {"D FOOBAR"}, "x.c", "%{DFOO*:X}", {{"X"}}},
      {"-D exact", {"D FOOBAR"}, "x.c", "%{DFOO:X}", {}},
      {"switch with its words", {"o out.o"}, "x.c", "%{o}",
       {{"-o", "out.o"}}},

      // Suffix and language tests.
      {"suffix c", {}, "x.c", "%{.c:X;.h:Y;:Z}", {{"X"}}},
      {"suffix h", {}, "x.h", "%{.c:X;.h:Y;:Z}", {{"Y"}}},
      {"other suffix", {}, "x.s", "%{.c:X;.h:Y;:Z}", {{"Z"}}},
      {"language c", {}, "x.c", "%{,c:X}", {{"X"}}},
      {"language of .i", {}, "x.i", "%{,c:X}", {}},
      {"language by -x", {}, "x.i c", "%{,c:X}", {{"X"}}},

      // Star substitution.
      {"remainder of each switch", {"foobar", "foo"}, "x.c", "%{foo*:%*}",
       {{"bar"}}},
      {"remainder joined", {"Wl,x"}, "x.c", "%{Wl,*:-z%*}", {{"-zx"}}},
      {"each switch once", {"fa=1", "fa=2"}, "x.c", "%{fa=*:<%*>}",
       {{"<1>", "<2>"}}},
      {"suffix substitution on words", {"o dir/out.o"}, "x.c",
       "%{o*:%.d%*}", {{"dir/out.d"}}},
      {"substitution without a dot", {"o dir.x/out"}, "x.c", "%.d%{o}",
       {{"-o", "dir.x/out.d"}}},

      // Removing switches.
      {"removed switch no longer tests", {"fmultiflags", "fpic"}, "x.c",
       "%<fmultiflags %{fmultiflags:X} %{f*}", {{"-fpic"}}},
      {"removed by prefix", {"MD", "MF x", "MT y"}, "x.c", "%<M* %{M*}", {}},
      {"kept for the driver", {"foo"}, "x.c", "%>foo %{foo:X} %{foo}", {}},

      // %x{...}: once only, and the rest of the spec still counts.
      {"repeated linker option", {}, "x.c", "%x{-z} a %x{-z} b %X",
       {{"a", "b", "-z"}}},

      // Inputs and outputs.
      {"input name", {}, "src/x.c", "-c %i", {{"-c", "src/x.c"}}},
      {"base names", {}, "src/x.c", "%b.o %B", {{"x.o", "x.c"}}},
      {"base name without suffix", {}, "src/README", "%b | %B",
       {{"README", "|", "README"}}},
      {"dot file has no suffix", {}, ".profile", "%b %{.profile:X}",
       {{".profile"}}},
      {"object suffix", {}, "x.c", "x%O", {{"x.o"}}},
      {"multilib OS directory default", {}, "x.c", "-L%M", {{"-L."}}},
      {"no system root", {}, "x.c", "--sysroot=%R", {{"--sysroot="}}},
      {"library and script marks alone", {}, "x.c", "%s%T", {}},
      {"error text", {}, "x.c", "a %{!c:%ebad} b", {}},

      // Directives that are not defined are reported; expansion goes on.
      {"unknown directive", {}, "x.c", "a%qb", {{"ab"}}},
      {"star without a pattern", {}, "x.c", "a%*b", {{"ab"}}},

      // Spec functions.
      // The result ends the argument it joined: texts expanded for a spec
      // function finish their last argument.
      {"function result joins the argument", {}, "x.c", "pre%:join(x y)post",
       {{"preR_x_y", "post"}}},
      {"function inside a command", {"v"}, "x.c", "a %:join(%{v}) b",
       {{"a", "R_-v", "b"}}},
      {"true function condition", {}, "x.c", "%{%:yes():Y}", {{"Y"}}},
      {"false function condition", {}, "x.c", "%{%:no():Y;:N}", {{"N"}}},
      {"negated function condition", {}, "x.c", "%{!%:no():Y}", {{"Y"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Both lists are rebuilt for each row, because directives such as %< change the state of the
    // switches and would affect the rows that follow.
    Inputs({c.input});
    Switches(c.switches);
    // Some rows make the expansion report a problem. The captured text is shown only when the
    // comparison fails.
    testing::internal::CaptureStderr();
    Commands got = Run(c.spec);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, c.want) << "spec: " << c.spec << "\nstderr: " << err;
  }
}

TEST_F(Expand, ReportedProblemsKeepTheirMessages) {
  // An undefined directive prints its message but leaves the status at 0, whereas %e turns it into
  // -1. The messages are matched as plain substrings, not as patterns.
  struct Report {
    const char *spec;
    int status;
    const char *message;
  } reports[] = {
      {"a %{!c:%ebad thing\n} b", -1, "error: bad thing"},
      {"a%qb", 0, "spec failure: unrecognized spec option 'q'"},
      {"a%*b", 0, "spec failure: '%*' has not been initialized by pattern "
                  "match"},
      {"%nheads up\na", 0, "note: heads up"},
  };
  for (const Report &r : reports) {
    SCOPED_TRACE(r.spec);
    testing::internal::CaptureStderr();
    Run(r.spec);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status_, r.status);
    EXPECT_NE(err.find(r.message), std::string::npos) << err;
  }
}

TEST_F(Expand, NoteEndsTheTextWithoutANewline) {
  testing::internal::CaptureStderr();
  // With no newline to end it, the note takes the rest of the text. The words after %n never
  // become arguments, and the command collected before it still runs.
  Commands got = Run("a %nlast words");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(got, (Commands{{"a"}}));
}

TEST_F(Expand, SwitchesNamedBySpecsAreValidated) {
  // Passing a switch on validates it; %< only validates known ones.
  Switches({"foo", "barx", "fpic", "Wall"});
  // Clearing known sets up the difference tested below: barx is unknown but gets passed on by
  // %{bar*}, while Wall is unknown and merely removed by %<.
  switches[1].known = false;
  switches[3].known = false;
  Run("%{foo:X} %{foo} %{bar*} %<Wall %{.fpic:no}");
  EXPECT_TRUE(switches[0].validated);
  EXPECT_TRUE(switches[1].validated);
  EXPECT_FALSE(switches[2].validated);  // a suffix test names no switch
  EXPECT_FALSE(switches[3].validated);

  clear_switches();
  Switches({"foo", "barx", "fpic", "Wall", "q"});
  // This time only barx is unknown. Wall stays known, so the %<Wall that left it unvalidated above
  // now validates it.
  switches[1].known = false;
  const char *spec =
      "%{foo:%{fpic:x}} %<Wall %W{bar*} %{!q|zz:y;:%{.fpic:z}}";
  // This call checks the text without expanding it. The pointer must stand just past the opener,
  // which is two characters for "%{" and "%<" and three for "%W{". The last argument is true for a
  // braced body and false for the bare name after %<.
  validate_spec_switches(spec + 2, false, true);
  validate_spec_switches(strstr(spec, "%<") + 2, false, false);
  validate_spec_switches(strstr(spec, "%W{") + 3, false, true);
  validate_spec_switches(strstr(spec, "%{!q") + 2, false, true);
  EXPECT_TRUE(switches[0].validated);
  EXPECT_FALSE(switches[1].validated);  // unknown and not a user spec
  EXPECT_TRUE(switches[2].validated);   // nested in the body
  EXPECT_TRUE(switches[3].validated);
  EXPECT_TRUE(switches[4].validated);   // after "!"
  // Same text as before, but the second argument now marks it as a user spec, and that alone
  // changes the outcome for barx.
  validate_spec_switches(strstr(spec, "%W{") + 3, true, true);
  EXPECT_TRUE(switches[1].validated);   // a user spec validates anything
}

TEST_F(Expand, OverriddenSwitchesAreValidated) {
  // Two ways to be overridden: O1 by the later O2, and fno-x by the later fx. The losers are not
  // live, yet they must still count as validated.
  Switches({"O1", "O2", "fno-x", "fx"});
  EXPECT_FALSE(switch_is_live(0, -1));
  EXPECT_TRUE(switches[0].validated);
  EXPECT_TRUE(switch_is_live(1, -1));
  EXPECT_FALSE(switch_is_live(2, -1));
  EXPECT_TRUE(switches[2].validated);
  EXPECT_TRUE(switch_is_live(3, -1));
  // The cached state stands for later tests.
  EXPECT_EQ(switches[0].live_state, SWITCH_FALSE);
  EXPECT_EQ(switches[1].live_state, SWITCH_LIVE);
}

TEST_F(Expand, PipesJoinCommands) {
  spec_env.use_pipes = true;
  // With pipes on, %|.s becomes "-" and %m.s becomes nothing. The newline after the bar does not
  // end the command, so a and b share one argument vector; the next plain newline does, which puts
  // d in its own.
  Commands got = Run("a -o %|.s |\n b %m.s c\nd");
  EXPECT_EQ(got, (Commands{{"a", "-o", "-", "|", "b", "c"}, {"d"}}));
}

TEST_F(Expand, TemporaryNames) {
  // %g reuses the name of its suffix, %u makes a new one, %U reuses the
  // last %u name.
  Commands got = Run("%g.q1 %g.q1 %u.q1 %U.q1 %u.q1 %U.q1 %g%O");
  // The size checks are assertions because the lines below index into the result and must not run
  // when words are missing.
  ASSERT_EQ(got.size(), 1u);
  const Command &w = got[0];
  ASSERT_EQ(w.size(), 7u);
  EXPECT_EQ(w[0], "/tmp/T0.q1");
  EXPECT_EQ(w[1], w[0]);
  EXPECT_EQ(w[2], "/tmp/T1.q1");
  EXPECT_EQ(w[3], w[2]);
  EXPECT_EQ(w[4], "/tmp/T2.q1");
  EXPECT_EQ(w[5], w[4]);
  // The object suffix has not been used with %g in this spec, so a fourth name is made: T0 came
  // from %g, and T1 and T2 from the two %u.
  EXPECT_EQ(w[6], "/tmp/T3.o");

  // %j is the null device unless temporaries are kept.
  EXPECT_EQ(Run("-o %j"), (Commands{{"-o", "/dev/null"}}));

  // Kept temporaries are named after the input.
  spec_env.save_temps = 2;
  // The directory is put straight in front of the name, so it needs its final slash. The input
  // src/x.c loses its own directory: out/ and x.s give out/x.s, and %b gets the same prefix.
  spec_env.dump_dir = "out/";
  EXPECT_EQ(Run("%g.s %b.i"), (Commands{{"out/x.s", "out/x.i"}}));
}

TEST_F(Expand, KeptTemporaryNeverOverwritesTheInput) {
  testkit::TempDir dir;
  std::string input = dir / "x.c";
  // The file has to exist, because the kept name for %g.c would be this very path. The expansion
  // must then fall back on the hook's numbered name.
  testkit::write_file(input, "int x;\n");
  Inputs({input});
  spec_env.save_temps = 2;
  // The slash is part of the value, as the kept name is built by plain joining. keep holds the
  // text, since the environment gets only a pointer.
  spec_env.dump_dir = keep(dir.path() + "/");
  Commands got = Run("%g.c");
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 1u);
  EXPECT_NE(got[0][0], input);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(got[0][0].rfind("/tmp/T", 0), 0u) << got[0][0];
}

TEST_F(Expand, OutputsAndCombinedInputs) {
  Inputs({"a.go", "b.go", "c.c", "-lm *"});
  // Slot 1 is left null on purpose, so %o has to skip b.go and list the other three.
  driver_state.outfiles[0] = "a.o";
  driver_state.outfiles[2] = "c.o";
  driver_state.outfiles[3] = "-lm";
  EXPECT_EQ(Run("ld %o"), (Commands{{"ld", "a.o", "c.o", "-lm"}}));

  // %w makes the argument the current input's output; %V drops it.
  driver_state.input_file_number = 1;
  // The current input is still a.go although the number is now 1. %b therefore gives a, and the
  // finished word a.o lands in the slot of the second input.
  Run("-o %w%b.o");
  EXPECT_STREQ(driver_state.outfiles[1], "a.o");
  Run("%V");
  EXPECT_EQ(driver_state.outfiles[1], nullptr);

  // %i now lists the inputs that share the current compiler row and marks them compiled. c.c
  // belongs to another row, so it stays out and unmarked.
  driver_state.combine_inputs = true;
  EXPECT_EQ(Run("gocomp %i"), (Commands{{"gocomp", "a.go", "b.go"}}));
  EXPECT_TRUE(inputs_[0].compiled);
  EXPECT_TRUE(inputs_[1].compiled);
  EXPECT_FALSE(inputs_[2].compiled);
}

TEST_F(Expand, OptionListsAndBuiltInTexts) {
  spec_env.linker_options = {"-rpath", "/x"};
  // Options are passed as whole arguments: the empty one stays an empty word, and the blank inside
  // -DX=1 2 below does not split it.
  spec_env.assembler_options = {"-a", ""};
  spec_env.preprocessor_options = {"-DX=1 2"};
  EXPECT_EQ(Run("%X | %Y | %Z"),
            (Commands{{"-rpath", "/x", "|", "-a", "", "|", "-DX=1 2"}}));

  const static_spec_id ids[] = {SPEC_VEXCOMP, SPEC_VEXCOMPXX, SPEC_ASM,
                                SPEC_ASM_FINAL, SPEC_ENDFILE, SPEC_LIBVEXEL,
                                SPEC_LIB, SPEC_STARTFILE, SPEC_LINK, SPEC_CPP};
  // ids, saved and texts run in parallel, so entry i of each belongs to the same text. A new entry
  // needs its place in all three and a larger count in the loops.
  const char *saved[10];
  const char *texts[10] = {"one", "two", "a", "A", "E", "G",
                           "L", "S", "l", "cpp"};
  for (int i = 0; i < 10; ++i) {
    saved[i] = static_spec_text[ids[i]];
    // These texts are global and the later tests expand them too, so each old pointer is saved
    // first and put back after the last run.
    static_spec_text[ids[i]] = texts[i];
  }
  Commands got = Run("%1 %2 %a %A %E %G %L %S %l %C");
  Inputs({"x.cc"});  // a row with its own preprocessing spec
  // Must come before the loop that restores the texts, since the row's own spec still has to pick
  // up the replaced "cpp" after its define.
  Commands cxx = Run("%C");
  for (int i = 0; i < 10; ++i)
    static_spec_text[ids[i]] = saved[i];
  EXPECT_EQ(got, (Commands{{"one", "two", "a", "A", "E", "G", "L", "S", "l",
                            "cpp"}}));
  EXPECT_EQ(cxx, (Commands{{"-D_OLVAT_SOURCE", "cpp"}}));
}

TEST_F(Expand, SearchDirectories) {
  testkit::TempDir dir;
  // mkdir makes a single level, so the parents come first in this list. These are assertions
  // because the searches below depend on the directories.
  ASSERT_EQ(mkdir((dir / "lib").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "inc").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "inc/include").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "inc/include-fixed").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "inc/include-fixed/arm").c_str(), 0755), 0);
  testkit::write_file(dir / "crt1.o", "");
  testkit::write_file(dir / "link.ld", "");

  // The second directory does not exist and must leave no -L word. The final slash of the first
  // one is dropped in the result.
  walk_dirs = {dir.path() + "/lib/", dir.path() + "/missing/"};
  spec_env.walk_startfile_dirs = walk_test_dirs;
  EXPECT_EQ(Run("%D"), (Commands{{"-L" + dir.path() + "/lib"}}));

  walk_dirs = {dir.path() + "/inc/"};
  spec_env.walk_include_dirs = walk_test_dirs;
  // The multilib name shows up only as -imultilib here, while the multiarch name also selects
  // include-fixed/arm, which is listed ahead of the plain include-fixed.
  spec_env.multilib_dir = "thumb";
  spec_env.multiarch_dir = "arm";
  spec_env.program_prefix = "/opt/p/";
  spec_env.target_system_root = "/sr";
  // Joined to the system root for headers, so /sr and /h give /sr/h. %R below uses the other
  // suffix instead and gives /sr/s.
  spec_env.target_sysroot_hdrs_suffix = "/h";
  std::string inc = dir.path() + "/inc/";
  EXPECT_EQ(Run("%I"),
            (Commands{{"-imultilib", "thumb", "-imultiarch", "arm", "-iprefix",
                       "/opt/p/", "-isysroot", "/sr/h", "-isystem",
                       inc + "include", "-isystem", inc + "include-fixed/arm",
                       "-isystem", inc + "include-fixed"}}));

  spec_env.target_sysroot_suffix = "/s";
  // %M stays at "." although multilib_dir is "thumb", so the OS directory is not taken from that
  // field.
  EXPECT_EQ(Run("--sysroot=%R -L%M"), (Commands{{"--sysroot=/sr/s", "-L."}}));

  start_file_dir = dir.path();
  spec_env.find_start_file = find_in_start_dir;
  testing::internal::CaptureStderr();
  // crt1.o is found and replaced by its full path, and crtn.o is not found and keeps its plain
  // name. A script that is found gives two words, --script and the path, while a missing one gives
  // none and an error message.
  Commands got = Run("crt1.o%s crtn.o%s %Tlink.ld %Tnone.ld x");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(got, (Commands{{dir / "crt1.o", "crtn.o", "--script",
                            dir / "link.ld", "x"}}));
  EXPECT_NE(err.find("unable to locate default linker script 'none.ld' in "
                     "the library search paths"),
            std::string::npos)
      << err;
}

TEST_F(Expand, ResponseFiles) {
  testkit::TempDir dir;
  // The hook now has to give names in a real directory, because the response file is written and
  // read back.
  temp_dir_for_files = dir.path();
  Switches({"Fc", "v"});
  // Added directly, since Switches would split this text at its blank and make b a separate
  // argument word.
  add_switch("Ia b", nullptr, true, false);
  // Without an argument file on the driver's command line, no response file.
  EXPECT_EQ(Run("x %@{I*&F*}"), (Commands{{"x", "-Fc", "-Ia b"}}));

  driver_state.at_file_supplied = true;
  Commands got = Run("x %@{I*&F*} %{v}");
  ASSERT_EQ(got.size(), 1u);
  // The switches picked by %@ shrink to one word, so x, the response file and -v make three.
  ASSERT_EQ(got[0].size(), 3u);
  EXPECT_EQ(got[0][0], "x");
  EXPECT_EQ(got[0][2], "-v");
  ASSERT_EQ(got[0][1][0], '@');
  // The leading @ is cut off to get the file name. The file has one argument per line in
  // command-line order, with the blank inside an argument escaped.
  EXPECT_EQ(testkit::read_file(got[0][1].substr(1)), "-Fc\n-Ia\\ b\n");

  // Quotes, backslashes and every space character are escaped so that the
  // argument-file reader gets each argument back whole.
  add_switch("I'q\"\\\tr\x0bs\xa0", nullptr, true, false);
  // The earlier switches are still there, so I* selects both -I switches and leaves out -Fc and
  // -v.
  got = Run("x %@{I*}");
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 2u);
  std::string text = testkit::read_file(got[0][1].substr(1));
  EXPECT_EQ(text, "-Ia\\ b\n-I\\'q\\\"\\\\\\\tr\\\x0bs\xa0\n");
  // Reading the text back is the real test: the escapes are right if splitting returns the two
  // arguments unchanged.
  char **back = split_argv(text.c_str());
  ASSERT_EQ(count_argv(back), 2);
  EXPECT_STREQ(back[0], "-Ia b");
  EXPECT_STREQ(back[1], "-I'q\"\\\tr\x0bs\xa0");
  free_argv(back);
}

TEST_F(Expand, FailedBodyStopsTheExpansion) {
  testing::internal::CaptureStderr();
  // The newline after a has already run the first command when %e fails. The word b was only
  // collected, so it is dropped, and d is never reached.
  Commands got = Run("a\nb %{!c:%efailed} c\nd");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(status_, -1);
  EXPECT_EQ(got, (Commands{{"a"}}));
}

// Specs that are malformed end the driver with their message.
TEST_F(Expand, MalformedSpecsAreFatal) {
  struct Bad {
    const char *spec;
    const char *message;  // a regular expression; "." stands for quotes
  } bad[] = {
      {"abc%", "spec .abc%. invalid"},
      {"%{a|:b}", "braced spec .a\\|:b. is invalid at .:."},
      {"%{:X}", "braced spec .:X. is invalid at .:."},
      {"%{}", "braced spec .. is invalid at .\\}."},
      {"%{a&b:c}", "braced spec .a&b:c. is invalid at .:."},
      {"%{a:x;b&c}", "braced spec .a:x;b&c. is invalid at .&."},
      {"%{!a}", "braced spec .!a. is invalid at .\\}."},
      {"%{.c*:X}", "braced spec ..c\\*:X. is invalid at .:."},
      {"%{a:x;:y;b:z}", "braced spec .a:x;:y;b:z. is invalid at .;."},
      {"%{a b:x}", "braced spec .a b:x. is invalid at .b."},
      {"%{a|b}", "braced spec .a\\|b. is invalid at .\\}."},
      {"%{a:x", "braced spec body .x. is invalid"},
      {"%{a:%{b:x}", "braced spec body .%\\{b:x\\}. is invalid"},
      {"%{foo:%*}", "braced spec body .%\\*. is invalid"},
      {"%{foo\\", "braced spec .foo\\\\. ends in escape"},
      {"%Wx", "spec .%Wx. has invalid .%Wx."},
      {"%@x", "spec .%@x. has invalid .%@x."},
      {"%xy", "spec .%xy. has invalid .%xy."},
      {"%g.s%Ox", "spec .%g.s%Ox. has invalid .%0x."},
      {"%:no(x", "malformed spec function arguments"},
      {"%:no", "no arguments for spec function"},
      {"%:n o()", "malformed spec function name"},
      {"%:nothing()", "unknown spec function .nothing."},
      {"%:join(%{a)", "braced spec .a. is invalid at"},
  };
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.spec);
    // Each spec runs in a child process, so the exit ends neither the loop nor the test program.
    // The messages are regular expressions, which is why bars, stars and braces are escaped in
    // them. In %{a|:b} a name has to follow the bar, so the report points at the colon.
    EXPECT_EXIT(run_spec(b.spec), testing::ExitedWithCode(1), b.message);
  }
}

TEST_F(Expand, ErrorInFunctionArgumentsIsFatal) {
  // Elsewhere %e makes the run return -1. Inside the arguments of a function it ends the driver
  // instead.
  EXPECT_EXIT(run_spec("%:join(%{!c:%eno})"), testing::ExitedWithCode(1),
              "error in arguments to spec function .join.");
}

TEST_F(Expand, UnknownFunctionWithTheBuiltInTable) {
  static const spec_function_entry none[] = {{nullptr, nullptr}};
  // The table holds nothing but its end mark, so even a name that built-in specs call is unknown.
  spec_function_table = none;
  EXPECT_EXIT(run_spec("%:getenv(HOME /x)"), testing::ExitedWithCode(1),
              "unknown spec function .getenv.");
}

}  // namespace

namespace {

// Every function name the built-in specs call; none of them answers here.
const char *answer_nothing(int, const char **) { return nullptr; }
// A function name that is not in the table ends the driver, so this list has to grow with the
// built-in specs. The null answers make conditions false and add no text.
const spec_function_entry silent_functions[] = {
    {"getenv", answer_nothing},
    {"if-exists", answer_nothing},
    {"if-exists-else", answer_nothing},
    {"if-exists-then-else", answer_nothing},
    {"sanitize", answer_nothing},
    {"replace-outfile", answer_nothing},
    {"remove-outfile", answer_nothing},
    {"version-compare", answer_nothing},
    {"include", answer_nothing},
    {"find-file", answer_nothing},
    {"find-plugindir", answer_nothing},
    {"print-asm-header", answer_nothing},
    {"compare-debug-dump-opt", answer_nothing},
    {"compare-debug-self-opt", answer_nothing},
    {"pass-through-libs", answer_nothing},
    {"dumps", answer_nothing},
    {"gt", answer_nothing},
    {"debug-level-gt", answer_nothing},
    {"dwarf-version-gt", answer_nothing},
    {"fortran-preinclude-file", answer_nothing},
    {"local_cpu_detect", answer_nothing},
    {"rewrite_mcpu", answer_nothing},
    {"rewrite_march", answer_nothing},
    {"asm_auto_mfpu", answer_nothing},
    {"canon_arch", answer_nothing},
    {"canon_arch_multilib", answer_nothing},
    {"target_mode_check", answer_nothing},
    {"be8_linkopt", answer_nothing},
    {nullptr, nullptr},
};

}  // namespace

// The built-in texts are well formed: every row, named spec and the link
// command expand under common switch sets without a fatal error.
TEST_F(Expand, BuiltInTextsAreWellFormed) {
  // Replaces the table that SetUp installed. The test passes by getting to its end without a fatal
  // exit, so there are no expectations on the commands.
  spec_function_table = silent_functions;
  const std::vector<std::vector<std::string>> switch_sets = {
      {}, {"c"}, {"E"}, {"S"}, {"save-temps"}, {"c", "g", "O2", "v"},
      {"shared", "static", "pthread", "fopenmp"}};
  testing::internal::CaptureStderr();
  for (const auto &sw : switch_sets) {
    Switches(sw);
    for (int i = 0; i < n_compilers; ++i) {
      const compiler_entry &c = compilers[i];
      // Keeps the rows for languages, marked by a leading @, and the one for "-"; the other rows
      // are passed over.
      if (c.suffix[0] != '@' && strcmp(c.suffix, "-") != 0)
        continue;
      // The blank splits name and language again in Inputs. A row "@c" gives the input dir/in.x
      // with language c, and the "-" row is given c as well.
      Inputs({std::string("dir/in.x ") +
              (c.suffix[0] == '@' ? c.suffix + 1 : "c")});
      // Set by hand so that the row under test is the current one, whatever row the lookup in
      // Inputs returned.
      driver_state.input_file_compiler = &c;
      Run(c.spec);
    }
    for (spec_entry *e = specs; e; e = e->next)
      Run(*e->holder);
    Inputs({"in.o"});
    // The link step has no current input, so the base name left by Inputs is cleared before the
    // link command expands.
    clear_current_input_basename();
    Run(link_command_spec);
  }
  testing::internal::GetCapturedStderr();
  // Goes over the specs without expanding them, with the last switch set still in place. Like the
  // runs above, it only has to return.
  validate_all_switches();
}
