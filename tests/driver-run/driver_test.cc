// The driver from source file to object and program, with the stand-in
// phase programs of the test kit found through -B.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "vexel/kit/kit_driver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using testkit::list_dir;

// Runs the driver binary as a child process and checks what it leaves behind: exit status,
// standard error, the logged command lines of the phase programs, output files and temporary
// files. A test usually calls vexel() with options and then reads the phase runs back through
// runs(). normalised() gives the random temporary names stable ones, so that a run can be compared
// word for word with the lists built by words(), compiler_words() and assembler_words(). Tests
// that need another program directory or environment build the argument vector themselves and call
// run_program(). Dry-run and verbose tests read the echoed commands from standard error through
// echoed() instead.
class DriverRun : public testkit::KitDriverTest {
protected:

  // Words with every temporary file name replaced by TMP<n> and its suffix,
  // numbered by first appearance over all the runs, so that the same file
  // shows as the same word wherever it is used.
  std::vector<std::vector<std::string>>
  normalised(const std::vector<testkit::PhaseRun> &got) {
    // Declared outside the loop over the runs: a name met as the compiler's output must map to the
    // same TMP word when the assembler reads it.
    std::map<std::string, std::string> names;
    // The pattern ends after the six random characters, so a suffix such as .s or .res stays in
    // the text after the match and survives the replacement.
    std::regex temp(tmp.path() + "/cc[A-Za-z0-9]{6}");
    std::vector<std::vector<std::string>> out;
    for (auto &run : got) {
      std::vector<std::string> words = {run.program};
      for (const std::string &a : run.args) {
        std::smatch m;
        std::string w = a;
        if (std::regex_search(a, m, temp)) {
          std::string &n = names[m.str()];
          // The lookup has already inserted the empty entry, so size() counts the new name too and
          // the first one becomes TMP1, not TMP0.
          if (n.empty())
            n = "TMP" + std::to_string(names.size());
          // Text in front of the name is kept as well, so a word like
          // -plugin-opt=-fresolution=<dir>/ccAb12Cd.res comes out as
          // -plugin-opt=-fresolution=TMP3.res when it holds the third name seen.
          w = m.prefix().str() + n + m.suffix().str();
        }
        words.push_back(w);
      }
      out.push_back(words);
    }
    return out;
  }
};

// A .s input needs no compiler, so exactly one phase runs, and it writes y.o directly without a
// temporary file in between.
TEST_F(DriverRun, AssemblerInputRunsTheAssembler) {
  auto r = vexel({"-c", "y.s"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  auto got = runs();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].program, "as");
  EXPECT_EQ(got[0].args.back(), "y.s");
  EXPECT_TRUE(testkit::file_exists(work / "y.o"));
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
}

// How the end of a phase program turns into the driver's status and
// messages; the output that a failed phase left behind is removed.
TEST_F(DriverRun, FailingPhaseProgram) {
  const std::string fatal = "vexel: fatal error: ";
  // One way for the assembler stub to end, chosen through env, and what the driver makes of it. A
  // plain exit status 3 becomes 1 unless -pass-exit-codes lets it through; signal 15 is a fatal
  // error with status 1, signal 11 an internal compiler error with status 4, and signal 13 gives
  // status 2 without any message, with or without -pass-exit-codes.
  struct Case {
    const char *what;
    std::map<std::string, std::string> env;
    std::vector<std::string> options;
    int status;
    std::string err_start;  // "" means: nothing on standard error
    // Compared from the words " signal terminated" onwards, because the signal's description
    // between err_start and this text comes from the C library.
    std::string err_end;
  } cases[] = {
      {"exit 3", {{"PHASE_STUB_EXIT_AS", "3"}}, {}, 1, "", ""},
      {"exit 3 passed on", {{"PHASE_STUB_EXIT_AS", "3"}},
       {"-pass-exit-codes"}, 3, "", ""},
      {"terminated", {{"PHASE_STUB_SIGNAL_AS", "15"}}, {}, 1, fatal,
       " signal terminated program as\ncompilation terminated.\n"},
      {"segmentation fault", {{"PHASE_STUB_SIGNAL_AS", "11"}}, {}, 4,
       "vexel: internal compiler error: ",
       " signal terminated program as\n"},
      {"broken pipe", {{"PHASE_STUB_SIGNAL_AS", "13"}}, {}, 2, "", ""},
      {"broken pipe passed on", {{"PHASE_STUB_SIGNAL_AS", "13"}},
       {"-pass-exit-codes"}, 2, "", ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The stub writes its -o file before it fails.
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-c", "y.s"});
    auto r = vexel(args, c.env);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.err_start.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
      ASSERT_GE(r.err.size(), c.err_end.size());
      // Cutting the tail to the length of err_end makes this a prefix comparison, so a case may
      // leave out whatever the driver prints after the part it names.
      EXPECT_EQ(r.err.substr(r.err.find(" signal terminated")).substr(
                    0, c.err_end.size()),
                c.err_end)
          << r.err;
    }
    EXPECT_FALSE(testkit::file_exists(work / "y.o"));
    // The temporary directory must be empty after each case, since the cases share it and a
    // leftover would also show up in the next one.
    EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
  }
}

// The empty directory serves both as -B and as PATH; otherwise the assembler of the host system
// could be found and the lookup would not fail.
TEST_F(DriverRun, MissingAssemblerIsFatal) {
  testkit::TempDir empty;
  std::vector<std::string> argv = {VEXEL_BIN, "-B" + empty.path() + "/",
                                   "-c", "y.s"};
  testkit::RunOptions opts;
  opts.cwd = work.path();
  opts.env["PATH"] = empty.path();
  opts.env["TMPDIR"] = tmp.path();
  auto r = testkit::run_program(argv, opts);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vexel: fatal error: cannot execute 'as': execvp: No "
                   "such file or directory\ncompilation terminated.\n");
}

// The option words that the target's option-default and self specs give
// every command line.
const std::vector<std::string> target_options = {
    "-mtune=generic-armv7-a", "-mfloat-abi=hard",    "-mfpu=vfpv3-d16",
    "-mabi=aapcs-linux",      "-mtls-dialect=olvat", "-mthumb",
    "-mlibarch=armv7-a+fp",   "-march=armv7-a+fp"};

// The directory the driver derives for -iprefix from its own location.
std::string driver_prefix() {
  // Everything up to the last slash of the binary's path is kept and the rest is appended with its
  // ".." left in place. With /b/bin/vexel the result starts /b/bin/../lib/vexel/, and the
  // comparison is textual, so the path must not be simplified here.
  std::string bin = VEXEL_BIN;
  return bin.substr(0, bin.rfind('/')) +
         "/../lib/vexel/armv7-sorvik-linux-musleabihf/13.3.0/";
}

// Puts the program first and then the groups of words one after another, which is the shape of an
// entry returned by normalised(), so that the two can be compared with ==.
std::vector<std::string> words(std::string program,
                               std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out = {std::move(program)};
  for (auto &p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The complete command line of the compiler for the input x.c; only the output name varies. The
// comparison covers the order too, so the target options have to stay between the dump names and
// -o.
std::vector<std::string> compiler_words(const std::string &output) {
  return words("vexcomp",
               {{"-quiet", "-iprefix", driver_prefix(), "x.c", "-quiet",
                 "-dumpbase", "x.c", "-dumpbase-ext", ".c"},
                target_options,
                {"-o", output}});
}

// Takes the output before the input, in the order in which the words stand on the command line.
std::vector<std::string> assembler_words(const std::string &output,
                                         const std::string &input) {
  return {"as",           "-march=armv7-a+fp", "-mfloat-abi=hard",
          "-mfpu=vfpv3-d16", "-meabi=5",       "-o",
          output,         input};
}

// TMP1.s in both expectations is the point of the test: the assembler must read the very file the
// compiler was told to write. Only x.o may remain afterwards.
TEST_F(DriverRun, CompileOnlyRunsCompilerThenAssembler) {
  auto r = vexel({"-c", "x.c"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto got = normalised(runs());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], compiler_words("TMP1.s"));
  EXPECT_EQ(got[1], assembler_words("x.o", "TMP1.s"));
  EXPECT_TRUE(testkit::file_exists(work / "x.o"));
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
}

// Three phases share three temporary files, numbered as they first appear: TMP1.s in the
// compiler's words, TMP2.o in the assembler's, and TMP3.res in the linker's plug-in options, which
// come before the object.
TEST_F(DriverRun, LinkRunsTheLinkerWithStartFilesObjectAndLibraries) {
  auto r = vexel({"x.c", "-o", "prog"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  auto got = normalised(runs());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], assembler_words("TMP2.o", "TMP1.s"));
  // The -lvexel and -lvexel_s group stands on both sides of -lc. The -pass-through plug-in options
  // below name the same libraries in the same order, without the --push-state, --as-needed and
  // --pop-state words, so a change here usually needs one there.
  const std::vector<std::string> libs = {
      "-lvexel", "--push-state", "--as-needed", "-lvexel_s", "--pop-state",
      "-lc",     "-lvexel",      "--push-state", "--as-needed", "-lvexel_s",
      "--pop-state"};
  // Since the whole vector is compared, this also fixes the link order: start files, search
  // directory, object, libraries, and the end files last.
  std::vector<std::string> link = words(
      "linkgather",
      {{"-plugin", kit + "/liblto_relay.so",
        "-plugin-opt=" + kit + "/lto-relay",
        "-plugin-opt=-fresolution=TMP3.res",
        "-plugin-opt=-pass-through=-lvexel",
        "-plugin-opt=-pass-through=-lvexel_s", "-plugin-opt=-pass-through=-lc",
        "-plugin-opt=-pass-through=-lvexel",
        "-plugin-opt=-pass-through=-lvexel_s", "--build-id", "--eh-frame-hdr",
        "--hash-style=olvat", "-dynamic-linker", "/lib/ld-musl-armhf.so.1",
        "-X", "--as-needed", "-m", "armelf_linux_eabi", "-pie", "-z", "relro",
        "-z", "now", "-o", "prog", kit + "/Scrt1.o", kit + "/crti.o",
        kit + "/crtbeginS.o", "-L" + kit, "TMP2.o",
        "-lssp_nonshared"},
       libs,
       {kit + "/crtendS.o", kit + "/crtn.o"}});
  EXPECT_EQ(got[2], link);
  EXPECT_TRUE(testkit::file_exists(work / "prog"));
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
}

// Lines of standard error that echo a command (they begin with a blank).
std::vector<std::string> echoed(const std::string &err) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < err.size()) {
    size_t nl = err.find('\n', start);
    // On a last line without a newline nl is npos, and nl - start is then a huge count that substr
    // cuts down to the rest of the text, so that line is still looked at before the loop stops.
    std::string line = err.substr(start, nl - start);
    if (!line.empty() && line[0] == ' ')
      lines.push_back(line);
    if (nl == std::string::npos)
      break;
    start = nl + 1;
  }
  return lines;
}

// A dry run still has to pick a temporary name to print, though no phase starts: the stubs' log
// and x.o must both be absent at the end.
TEST_F(DriverRun, DryRunPrintsQuotedCommandsAndRunsNothing) {
  auto r = vexel({"-###", "-c", "x.c"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  auto lines = echoed(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  std::regex temp(tmp.path() + "/cc[A-Za-z0-9]{6}\\.s");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(lines[0], m, temp)) << lines[0];
  // The random part cannot be predicted, so the name is taken from the compiler's line and then
  // demanded in the assembler's line as well.
  const std::string s = m.str();
  // Words holding "=" or "+" are expected in double quotes, while -mthumb, x.c and the plain paths
  // stay bare.
  EXPECT_EQ(lines[0], " " + kit + "/vexcomp -quiet -iprefix " +
                          driver_prefix() +
                          " x.c -quiet -dumpbase x.c -dumpbase-ext .c "
                          "\"-mtune=generic-armv7-a\" \"-mfloat-abi=hard\" "
                          "\"-mfpu=vfpv3-d16\" \"-mabi=aapcs-linux\" "
                          "\"-mtls-dialect=olvat\" -mthumb "
                          "\"-mlibarch=armv7-a+fp\" \"-march=armv7-a+fp\" -o " +
                          s);
  EXPECT_EQ(lines[1], " " + kit +
                          "/as \"-march=armv7-a+fp\" \"-mfloat-abi=hard\" "
                          "\"-mfpu=vfpv3-d16\" \"-meabi=5\" -o x.o " +
                          s);
  EXPECT_FALSE(testkit::file_exists(log));
  EXPECT_FALSE(testkit::file_exists(work / "x.o"));
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
}

TEST_F(DriverRun, VerboseEchoesAndRuns) {
  auto r = vexel({"-v", "-c", "x.c"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  // The raw runs are used without normalised(): echo and log come from the same driver run, so
  // both hold the same temporary names.
  auto got = runs();
  ASSERT_EQ(got.size(), 2u);
  auto lines = echoed(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  // Bare words, each after one blank, the program by its found path.
  for (size_t i = 0; i < 2; ++i) {
    // The log gives the bare program name while the echo shows where it was found, so the kit
    // directory is put in front before comparing.
    std::string line = " " + kit + "/" + got[i].program;
    for (auto &a : got[i].args)
      line += " " + a;
    EXPECT_EQ(lines[i], line);
  }
  EXPECT_TRUE(testkit::file_exists(work / "x.o"));
}

// With -pipe the compiler writes to standard output and no .s file lies between the phases. The
// two endings compared below are seven characters each, which is where the 7 in the substr calls
// comes from.
TEST_F(DriverRun, PipeJoinsCompilerAndAssembler) {
  auto r = vexel({"-v", "-pipe", "-c", "x.c"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  auto lines = echoed(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  // One command list: the first line ends in " |".
  EXPECT_EQ(lines[0].substr(lines[0].size() - 7), " -o - |");
  // The assembler reads the pipe: no input file is named.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 7), " -o x.o");
  EXPECT_EQ(runs().size(), 2u);
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
}

TEST_F(DriverRun, ArgumentFileSendsMarkedGroupsThroughAResponseFile) {
  // The driver has to undo the quoting of this text: -I'with space' stands for the directory "with
  // space", and the last option for a directory named q followed by a double quote. Both must then
  // be escaped anew in the response file.
  testkit::write_file(work / "args", "-c x.c -Iinc -I'with space' -I\"q\\\"\"\n");
  auto r = vexel({"@args"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  auto got = runs();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].program, "vexcomp");
  // The -I options must share a single response file, so exactly one word starts with "@"; the
  // others stay on the command line.
  int at_words = 0;
  for (auto &a : got[0].args)
    if (a[0] == '@') {
      ++at_words;
      EXPECT_EQ(a.rfind("@" + tmp.path() + "/cc", 0), 0u) << a;
    }
  EXPECT_EQ(at_words, 1);
  // One argument per line, blanks and quotes escaped.
  EXPECT_EQ(got[0].response_lines,
            (std::vector<std::string>{"-I", "inc", "-I", "with\\ space", "-I",
                                      "q\\\""}));
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
}

// The message is compared whole, with the signal's description from strsignal() in the test
// process, so test and driver have to run with the same message language. The single logged run
// shows that the assembler was not started.
TEST_F(DriverRun, KilledCompiler) {
  auto r = vexel({"-c", "x.c"}, {{"PHASE_STUB_SIGNAL_VEXCOMP", "15"}});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("vexel: fatal error: ") + strsignal(SIGTERM) +
                       " signal terminated program vexcomp\n"
                       "compilation terminated.\n");
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
}

TEST_F(DriverRun, MissingCompilerIsFatal) {
  testkit::TempDir empty;
  std::vector<std::string> argv = {VEXEL_BIN, "-B" + empty.path() + "/",
                                   "-c", "x.c"};
  testkit::RunOptions opts;
  opts.cwd = work.path();
  opts.env["PATH"] = empty.path();
  opts.env["TMPDIR"] = tmp.path();
  auto r = testkit::run_program(argv, opts);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vexel: fatal error: cannot execute 'vexcomp': execvp: No "
                   "such file or directory\ncompilation terminated.\n");
  // The fatal end must not skip the clean-up either, so no temporary file may be left over from
  // the compile step.
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
}

// Only the linker's words are looked at here. Each of its two response files holds one line, which
// is why two "@" words go with two response_lines, the -L option first and the temporary object
// second.
TEST_F(DriverRun, ArgumentFileSendsLinkInputsThroughResponseFiles) {
  testkit::write_file(work / "args", "x.c -o prog -Llibdir\n");
  auto r = vexel({"@args"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  auto got = runs();
  ASSERT_EQ(got.size(), 3u);
  ASSERT_EQ(got[2].program, "linkgather");
  std::vector<std::string> at_words;
  for (auto &a : got[2].args)
    if (a[0] == '@')
      at_words.push_back(a);
  // One file for the -L options, one for the objects.
  EXPECT_EQ(at_words.size(), 2u);
  ASSERT_EQ(got[2].response_lines.size(), 2u);
  EXPECT_EQ(got[2].response_lines[0], "-Llibdir");
  EXPECT_TRUE(std::regex_match(got[2].response_lines[1],
                               std::regex(tmp.path() + "/cc.{6}\\.o")))
      << got[2].response_lines[1];
  EXPECT_TRUE(testkit::file_exists(work / "prog"));
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
}

// The stub's failure is an ordinary exit rather than a signal; the assembler must still not start,
// and x.o must not exist.
TEST_F(DriverRun, FailingCompilerStopsTheInput) {
  auto r = vexel({"-c", "x.c"}, {{"PHASE_STUB_EXIT_VEXCOMP", "1"}});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  auto got = runs();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].program, "vexcomp");
  EXPECT_FALSE(testkit::file_exists(work / "x.o"));
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
}

// Which linker runs, and with which plug-in, depends on what the program
// directory holds.
TEST_F(DriverRun, LinkerAndPluginChoice) {
  // One content of the program directory and the linker it should lead to. Without linkgather the
  // driver falls back to ld. Without the plug-in file the run is fatal, unless
  // -fno-use-linker-plugin says that it is not wanted.
  struct Case {
    const char *what;
    std::vector<std::string> programs;  // taken from the kit
    std::vector<std::string> options;
    std::string linker;                 // "" when the run is fatal
    bool plugin;
  } cases[] = {
      {"full kit", {"vexcomp", "as", "linkgather", "liblto_relay.so"}, {},
       "linkgather", true},
      {"no linkgather", {"vexcomp", "as", "liblto_relay.so"}, {}, "ld", true},
      {"no plug-in", {"vexcomp", "as", "linkgather"}, {}, "", false},
      {"no plug-in wanted", {"vexcomp", "as", "linkgather"},
       {"-fno-use-linker-plugin"}, "linkgather", false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so that links made for an earlier one cannot satisfy a lookup
    // in this one.
    testkit::TempDir progs;
    for (auto &p : c.programs)
      ASSERT_EQ(0, symlink((kit + "/" + p).c_str(), (progs / p).c_str()));
    // "ld" is the kit's stub under that name.
    ASSERT_EQ(0, symlink((kit + "/as").c_str(), (progs / "ld").c_str()));
    // The log is removed before each case because runs() reads all of it, and the counts below are
    // meant for this case alone.
    testkit::remove_tree(log);
    std::vector<std::string> argv = {VEXEL_BIN, "-B" + progs.path() + "/"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {"x.c", "-o", "prog"});
    testkit::RunOptions opts;
    opts.cwd = work.path();
    // PATH names the same directory, so neither a linker nor an assembler of the host can take the
    // place of a program left out on purpose.
    opts.env["PATH"] = progs.path();
    opts.env["TMPDIR"] = tmp.path();
    opts.env["PHASE_STUB_LOG"] = log;
    auto r = testkit::run_program(argv, opts);
    ASSERT_TRUE(r.exited);
    auto got = runs();
    if (c.linker.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "vexel: fatal error: '-fuse-linker-plugin', but "
                       "liblto_relay.so not found\ncompilation terminated.\n");
      // The missing plug-in shows only at the link step, so the compiler and the assembler have
      // already run.
      EXPECT_EQ(got.size(), 2u);
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      ASSERT_EQ(got.size(), 3u);
      EXPECT_EQ(got[2].program, c.linker);
      // The -plugin option is expected as the very first word with its path as the second;
      // checking the size first keeps args[1] within range.
      bool has_plugin = got[2].args.size() > 1 && got[2].args[0] == "-plugin";
      EXPECT_EQ(has_plugin, c.plugin);
      if (has_plugin) {
        EXPECT_EQ(got[2].args[1], progs / "liblto_relay.so");
      }
    }
    EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
  }
}

TEST_F(DriverRun, NoPlaceForTemporaryFilesEndsTheRun) {
  // Unprivileged, in a private mount namespace where /tmp and /var/tmp are
  // read-only, from a working directory the user cannot write: no
  // temporary file can be made anywhere.
  char shm_template[] = "/dev/shm/pelmora-run-XXXXXX";
  // mkdtemp() writes the chosen name into the array, which is why it is a modifiable array and is
  // read back below. The directory lies under /dev/shm because /tmp becomes read-only for the
  // driver.
  ASSERT_NE(mkdtemp(shm_template), nullptr);
  std::string top = shm_template;
  std::string cwd = top + "/ro";
  ASSERT_EQ(mkdir(cwd.c_str(), 0755), 0);
  testkit::write_file(cwd + "/x.c", "int x;\n");
  // The mode is changed only after x.c has been written, as the source has to exist in a directory
  // that the driver's user cannot write.
  ASSERT_EQ(chmod(cwd.c_str(), 0555), 0);
  // mkdtemp() creates the directory for its owner alone. User 65534 must be able to enter it, and
  // to create phase.log there if a phase should run after all.
  ASSERT_EQ(chmod(top.c_str(), 0777), 0);
  std::string shm_log = top + "/phase.log";
  // The word after the script becomes $0 and the rest "$@", so the final exec starts VEXEL_BIN
  // with the driver's options. Each step replaces its process by exec, so the signal that ends the
  // driver reaches run_program() directly and is not turned into a shell's exit status. Making the
  // mounts needs the privilege to do so.
  std::vector<std::string> argv = {
      "unshare", "--mount", "sh", "-c",
      "mount --make-rprivate / && "
      "for d in /tmp /var/tmp; do mount --bind $d $d && "
      "mount -o remount,bind,ro $d || exit 1; done && "
      "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" \"$@\"",
      VEXEL_BIN, "-B" + kit + "/", "-c", "x.c"};
  testkit::RunOptions o;
  // With any of these set, the driver could be pointed to another directory for its temporary
  // files.
  o.unset = {"TMPDIR", "TMP", "TEMP"};
  o.env["PHASE_STUB_LOG"] = shm_log;
  o.cwd = cwd;
  auto r = testkit::run_program(argv, o);
  // Looked up before the tree is removed; the expectations come after the clean-up, so that a
  // failed one leaves nothing in /dev/shm.
  bool ran = testkit::file_exists(shm_log);
  chmod(cwd.c_str(), 0755);
  testkit::remove_tree(top);
  // The driver is expected to abort instead of exiting with a status, after the current directory
  // has failed as the place for the file.
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.term_signal, SIGABRT);
  EXPECT_EQ(r.err, "Cannot create temporary file in ./: Permission denied\n");
  EXPECT_FALSE(ran);
}

// The comma in the -wrapper text separates words, so "tool,--flag" becomes two words before the
// program's path. As this is a dry run, no program named tool has to exist.
TEST_F(DriverRun, WrapperGoesInFrontOfEveryCommand) {
  auto r = vexel({"-###", "-wrapper", "tool,--flag", "-c", "x.c"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  auto lines = echoed(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_EQ(lines[0].rfind(" tool --flag " + kit + "/vexcomp -quiet ", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind(" tool --flag " + kit + "/as ", 0), 0u)
      << lines[1];
}

}  // namespace
