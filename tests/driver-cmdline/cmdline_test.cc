// The driver's own options as a user meets them: answers given while the
// command line is read, query answers, option errors and warnings, and
// what the phase programs get through the environment and their words.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "vexel/kit/phase_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Runs the driver binary VEXEL_BIN as a child process and compares its exit status, standard
// output and standard error with fixed text. Where the work of the phases matters, -B
// PHASE_KIT_DIR makes the driver start programs from that directory, and PHASE_STUB_LOG names the
// file in which they leave their words and environment; read_phase_log returns these runs in
// order, a compiler run first and the link last. Other tests use -### and look at the command
// lines the driver prints. The helpers has and vexel are shared: one searches text, the other puts
// the binary in front of the given words.
bool has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The binary's path is argv[0]; the driver exports it as COLLECT_VEXEL, which later tests compare
// with VEXEL_BIN.
testkit::RunResult vexel(const std::vector<std::string> &args,
                         testkit::RunOptions opts = {}) {
  std::vector<std::string> argv = {VEXEL_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return testkit::run_program(argv, opts);
}

TEST(DriverOptions, ImmediateAndQueryAnswers) {
  // An unset system root prints nothing at all, while an empty multiarch name still prints its
  // newline. Standard error has to stay empty in these rows.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-dumpversion"}, "13.3.0\n"},
      {{"-dumpfullversion"}, "13.3.0\n"},
      {{"-dumpmachine"}, "armv7-sorvik-linux-musleabihf\n"},
      // Answered at once: later words are not even looked at.
      {{"-dumpversion", "-save-temps=foo", "x.c"}, "13.3.0\n"},
      {{"-print-multi-directory"}, ".\n"},
      {{"-print-multi-os-directory"}, ".\n"},
      {{"-print-multi-lib"}, ".;\n"},
      {{"-print-multiarch"}, "\n"},
      {{"-print-sysroot"}, ""},
      {{"--sysroot=/opt/sr", "-print-sysroot"}, "/opt/sr\n"},
      {{"-print-libvexel-file-name", "-B/nonexistent/"}, "libvexel.a\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto r = vexel(c.args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(DriverOptions, DumpspecsListsTheSpecs) {
  auto r = vexel({"-dumpspecs"});
  EXPECT_EQ(r.status, 0) << r.err;
  // rfind with position 0 can match only at the start, so this is a prefix test; the same form is
  // used further down.
  EXPECT_EQ(r.out.rfind("*", 0), 0u);
  EXPECT_TRUE(has(r.out, "\n*link_command:\n")) << r.out.substr(0, 200);
}

TEST(DriverOptions, FatalOptionErrors) {
  testkit::TempDir t;
  testkit::write_file(t / "x.c", "int x;\n");
  testkit::RunOptions opts;
  opts.cwd = t.path();
  // Fatal errors end the run at once, so standard error is compared as a whole. The ./x.c row
  // shows that input and output are not compared by spelling, and that the message repeats the
  // name given to -o.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-save-temps=foo", "x.c"},
       "vexel: fatal error: '-save-temps=foo' is an unknown '-save-temps' "
       "option\ncompilation terminated.\n"},
      {{"x.c", "-o", "x.c"},
       "vexel: fatal error: input file 'x.c' is the same as output file\n"
       "compilation terminated.\n"},
      {{"x.c", "-o", "./x.c"},
       "vexel: fatal error: input file './x.c' is the same as output file\n"
       "compilation terminated.\n"},
      {{"x.c", "-o", ""},
       "vexel: fatal error: output filename may not be empty\n"
       "compilation terminated.\n"},
      {{"-print-sysroot-headers-suffix"},
       "vexel: fatal error: not configured with sysroot headers suffix\n"
       "compilation terminated.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    auto r = vexel(c.args, opts);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(DriverOptions, ReportedErrors) {
  // Unlike the fatal errors above, these leave the driver running, so the missing input is
  // reported as well. The row with no messages is an accepted option; there the missing input
  // alone accounts for status 1.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> messages;
  } cases[] = {
      {{"-foffload=nvptx-none"},
       {"vexel: error: VEXEL is not configured to support 'nvptx-none' as "
        "'-foffload=' argument\n"
        "vexel: note: valid '-foffload=' arguments are: default disable\n"}},
      {{"-foffload=disabel"},
       {"vexel: error: VEXEL is not configured to support 'disabel' as "
        "'-foffload=' argument\n"
        "vexel: note: valid '-foffload=' arguments are: default disable; "
        "did you mean 'disable'?\n"}},
      // Names after a rejected one are not checked.
      {{"-foffload=default,amdgcn,nvptx"},
       {"support 'amdgcn' as"}},
      {{"-foffload-options=nvptx-none=-O3"},
       {"vexel: error: VEXEL is not configured to support 'nvptx-none' as "
        "'-foffload=' argument\n"}},
      {{"-foffload-options=-O3"}, {}},
      {{"-foffload-options=nvptx-none"},
       {"vexel: error: '='options missing after "
        "'-foffload-options='target\n"}},
      {{"--xyzzy"},
       {"vexel: error: unrecognized command-line option '--xyzzy'\n"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto r = vexel(c.args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    for (const auto &m : c.messages)
      EXPECT_TRUE(has(r.err, m)) << r.err;
    // The closing quote keeps this text from matching the nvptx-none messages of other rows; it
    // could appear only if checking went on past amdgcn in the three-name row.
    EXPECT_FALSE(has(r.err, "support 'nvptx' as")) << r.err;
    // Every run here ends on the missing input.
    EXPECT_TRUE(has(r.err, "fatal error: no input files")) << r.err;
  }
}

TEST(DriverOptions, Warnings) {
  testkit::TempDir t;
  testkit::write_file(t / "x.c", "int x;\n");
  testkit::RunOptions opts;
  opts.cwd = t.path();
  // -### makes the driver print the commands instead of running them, so no phase program is
  // needed. Rows with a null warning are near misses of the rows that warn: -x none after the
  // input and -x c before it stay silent, and so does -pipe without -save-temps.
  struct Case {
    std::vector<std::string> args;
    const char *warning;  // null: none
  } cases[] = {
      {{"-###", "x.c", "-x", "c"},
       "vexel: warning: '-x c' after last input file has no effect\n"},
      {{"-###", "-x", "c", "x.c", "-x", "none"}, nullptr},
      {{"-###", "-x", "c", "x.c"}, nullptr},
      {{"-###", "-pipe", "-save-temps", "-c", "x.c"},
       "vexel: warning: '-pipe' ignored because '-save-temps' specified\n"},
      {{"-###", "-pipe", "-c", "x.c"}, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    auto r = vexel(c.args, opts);
    ASSERT_TRUE(r.exited);
    if (c.warning)
      EXPECT_TRUE(has(r.err, c.warning)) << r.err;
    else
      EXPECT_FALSE(has(r.err, "warning:")) << r.err;
  }
}

TEST(DriverOptions, HelpAndVersion) {
  auto help = vexel({"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.rfind("Usage: vexel [options] file...\nOptions:\n", 0), 0u);
  EXPECT_TRUE(has(help.out,
                  "  -pass-exit-codes         Exit with highest error code "
                  "from a phase.\n"));
  EXPECT_TRUE(has(help.out, "  (Use '-v --help' to display command line "
                            "options of sub-processes).\n"));
  const std::string bug_lines =
      "\nFor bug reporting instructions, please see:\n"
      "<https://bugs.pelmora.org/>";
  ASSERT_GT(help.out.size(), bug_lines.size());
  // Plain --help ends with a full stop and a newline after the address, hence 2 more characters;
  // with -v the address is followed by a newline alone, hence 1 below.
  EXPECT_EQ(help.out.substr(help.out.size() - bug_lines.size() - 2),
            bug_lines + ".\n");

  // With -v the sub-processes show their options too (through a real
  // compilation and link of the stand-ins), and the address still ends it.
  testkit::TempDir t;
  testkit::RunOptions in_dir;
  in_dir.cwd = t.path();
  auto vhelp = vexel({"-B", PHASE_KIT_DIR, "-v", "--help"}, in_dir);
  EXPECT_EQ(vhelp.status, 0) << vhelp.err;
  EXPECT_EQ(vhelp.out.rfind("Usage: vexel [options] file...\n", 0), 0u);
  ASSERT_GT(vhelp.out.size(), bug_lines.size());
  EXPECT_EQ(vhelp.out.substr(vhelp.out.size() - bug_lines.size() - 1),
            bug_lines + "\n");
  // -v prints the commands, so the name of the link program shows that the link step was reached.
  EXPECT_TRUE(has(vhelp.err, "linkgather")) << vhelp.err;

  auto version = vexel({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out.rfind("vexel (Pelmora 13.3.0) 13.3.0\n", 0), 0u);

  // Usage and then stop: the banner needs -v as well.
  auto both = vexel({"--help", "--version"});
  EXPECT_EQ(both.status, 0);
  EXPECT_FALSE(has(both.out, "(Pelmora 13.3.0) 13.3.0"));

  // -v alone: the configuration block on standard error, status 0.
  auto v = vexel({"-v"});
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_TRUE(has(v.err, "Target: armv7-sorvik-linux-musleabihf\n"));
  EXPECT_TRUE(has(v.err, "Thread model: posix\n"));
  EXPECT_TRUE(has(v.err, "vexel version 13.3.0 (Pelmora 13.3.0) \n"));
  // Exports are echoed when they are made, before the queries answer.
  size_t export_line = v.err.find("COLLECT_VEXEL=" VEXEL_BIN "\n");
  EXPECT_NE(export_line, std::string::npos) << v.err;
  EXPECT_LT(export_line, v.err.find("Target: "));
}

// What the phase programs learn: the environment exports and the words of
// -Wa, and -Wl,.
TEST(DriverOptions, ExportsAndWordsReachThePhases) {
  testkit::TempDir t;
  testkit::write_file(t / "x.c", "int x;\n");
  testkit::RunOptions opts;
  opts.cwd = t.path();
  opts.env["PHASE_STUB_LOG"] = t / "log";
  auto r = vexel({"-B", PHASE_KIT_DIR, "-Wa,-a,,-b", "-Xassembler", "it's",
                  "-DX=don't", "-c", "x.c"},
                 opts);
  ASSERT_EQ(r.status, 0) << r.err;
  auto runs = testkit::read_phase_log(t / "log");
  // With -c there are two runs: the compiler at index 0 and the assembler at index 1.
  ASSERT_EQ(runs.size(), 2u);
  const auto &as = runs[1];
  EXPECT_EQ(as.program, "as");
  // -Wa,-a,,-b splits at its commas into -a, an empty word and -b. The word it's is written as
  // 'it', an escaped quote and 's', so a shell reads it back as one word.
  EXPECT_EQ(as.env.at("COLLECT_AS_OPTIONS"), "'-a' '' '-b' 'it'\\''s'");
  EXPECT_EQ(as.env.at("COLLECT_VEXEL"), VEXEL_BIN);
  const std::string &options = runs[0].env.at("COLLECT_VEXEL_OPTIONS");
  EXPECT_EQ(options.rfind("'-B' '" + std::string(PHASE_KIT_DIR) + "'", 0), 0u)
      << options;
  // A quote inside a word is closed, escaped and reopened.
  EXPECT_TRUE(has(options, "X=don'\\''t'")) << options;
  EXPECT_TRUE(has(options, " '-c' ")) << options;
  // Compile only: no link-time wrapper, no link paths.
  EXPECT_EQ(runs[0].env.count("COLLECT_LTO_WRAPPER"), 0u);
  EXPECT_EQ(runs[0].env.count("LIBRARY_PATH"), 0u);
  // Every -Wa, piece, the empty one too, reaches the assembler.
  std::vector<std::string> a = as.args;
  auto at = std::find(a.begin(), a.end(), "-a");
  ASSERT_NE(at, a.end());
  // at[1] and at[2] are read below, so at least three words must remain from -a on.
  ASSERT_GE(a.end() - at, 3);
  EXPECT_EQ(at[1], "");
  EXPECT_EQ(at[2], "-b");
}

TEST(DriverOptions, LinkerWordsStayInPlace) {
  testkit::TempDir t;
  testkit::write_file(t / "x.c", "int x;\n");
  testkit::RunOptions opts;
  opts.cwd = t.path();
  opts.env["PHASE_STUB_LOG"] = t / "log";
  auto r = vexel({"-B", PHASE_KIT_DIR, "x.c", "-Wl,-rpath,/x", "-lm",
                  "-Xlinker", "--as-needed", "-o", "prog"},
                 opts);
  ASSERT_EQ(r.status, 0) << r.err;
  auto runs = testkit::read_phase_log(t / "log");
  ASSERT_FALSE(runs.empty());
  const auto &link = runs.back();
  EXPECT_EQ(link.program, "linkgather");
  // The words have to be adjacent and in this order: -Wl, is split at its comma, -Xlinker passes
  // its next word on without itself, and -lm keeps its place between them.
  std::vector<std::string> want = {"-rpath", "/x", "-lm", "--as-needed"};
  auto at = std::search(link.args.begin(), link.args.end(), want.begin(),
                        want.end());
  EXPECT_NE(at, link.args.end());
  EXPECT_EQ(std::count(link.args.begin(), link.args.end(), "--sysroot=/opt/sr"),
            0);
  // A link gets the two variables that the compile-only run above must not have.
  EXPECT_TRUE(link.env.count("COLLECT_LTO_WRAPPER"));
  EXPECT_TRUE(link.env.count("LIBRARY_PATH"));
  EXPECT_TRUE(has(link.env.at("COMPILER_PATH"), PHASE_KIT_DIR));
}

TEST(DriverOptions, SystemRootReachesTheLinker) {
  testkit::TempDir t;
  testkit::write_file(t / "x.c", "int x;\n");
  testkit::RunOptions opts;
  opts.cwd = t.path();
  opts.env["PHASE_STUB_LOG"] = t / "log";
  auto r = vexel({"-B", PHASE_KIT_DIR, "--sysroot=/opt/sr/", "x.c", "-o", "prog"},
                 opts);
  ASSERT_EQ(r.status, 0) << r.err;
  auto runs = testkit::read_phase_log(t / "log");
  ASSERT_FALSE(runs.empty());
  const auto &link = runs.back();
  EXPECT_EQ(link.program, "linkgather");
  // The value is passed on as written, trailing slash included, and is not repeated.
  EXPECT_EQ(std::count(link.args.begin(), link.args.end(), "--sysroot=/opt/sr/"),
            1);
}

// -fcompare-debug and VEXEL_COMPARE_DEBUG leave one switch that names the
// second run's options; an explicit option wins over the variable.
TEST(DriverOptions, CompareDebugSwitch) {
  // The rows cover three readings of the variable: a value starting with a dash is used as the
  // options, 0 or empty turns it off, and 1 selects -gtoggle. An explicit -fno-compare-debug is
  // not the same as no option: it leaves the switch with an empty value, which overrides the
  // variable.
  struct Case {
    std::vector<std::string> args;
    const char *env;  // VEXEL_COMPARE_DEBUG, or null
    const char *word; // expected switch, or null for none
  } cases[] = {
      {{"-fcompare-debug"}, nullptr, "'-fcompare-debug=-gtoggle'"},
      {{"-fcompare-debug=-O1"}, nullptr, "'-fcompare-debug=-O1'"},
      {{}, "1", "'-fcompare-debug=-gtoggle'"},
      {{}, "-O0", "'-fcompare-debug=-O0'"},
      {{}, "0", nullptr},
      {{}, "", nullptr},
      {{"-fno-compare-debug"}, "1", "'-fcompare-debug='"},
      {{"-fcompare-debug=-O2"}, "1", "'-fcompare-debug=-O2'"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.env ? c.env : "(unset)") + " " +
                 (c.args.empty() ? "" : c.args[0]));
    // A new directory per row gives a new log, so runs[0] belongs to this row and not to an
    // earlier one.
    testkit::TempDir t;
    testkit::write_file(t / "x.c", "int x;\n");
    testkit::RunOptions opts;
    opts.cwd = t.path();
    opts.env["PHASE_STUB_LOG"] = t / "log";
    if (c.env)
      opts.env["VEXEL_COMPARE_DEBUG"] = c.env;
    std::vector<std::string> args = {"-B", PHASE_KIT_DIR, "-c", "x.c"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = vexel(args, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    auto runs = testkit::read_phase_log(t / "log");
    ASSERT_FALSE(runs.empty());
    const std::string &o = runs[0].env.at("COLLECT_VEXEL_OPTIONS");
    size_t first = o.find("'-fcompare-debug=");
    if (!c.word) {
      EXPECT_EQ(first, std::string::npos) << o;
      continue;
    }
    ASSERT_NE(first, std::string::npos) << o;
    // The quoted word has to end where the next space is, which rules out a longer value that
    // merely starts as expected; the last search rules out a second copy of the switch.
    EXPECT_EQ(o.find(" ", first), first + strlen(c.word)) << o;
    EXPECT_EQ(o.compare(first, strlen(c.word), c.word), 0) << o;
    EXPECT_EQ(o.find("'-fcompare-debug=", first + 1), std::string::npos) << o;
  }
}

// Inputs of a combinable language (Go) go to one compiler run when -o or
// -fwpa is given, and to one run each otherwise.
TEST(DriverOptions, CombinableInputsShareOneCompilerRun) {
  testkit::TempDir t;
  testkit::write_file(t / "a.go", "package a\n");
  testkit::write_file(t / "b.go", "package b\n");
  testkit::RunOptions opts;
  opts.cwd = t.path();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> runs;  // the input words of each gocomp run
  } cases[] = {
      {{"-S", "a.go", "b.go"}, {"a.go", "b.go"}},
      {{"-fwpa", "-S", "a.go", "b.go"}, {"a.go b.go"}},
      {{"-S", "a.go", "b.go", "-o", "x.s"}, {"a.go b.go"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = {"-###"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = vexel(args, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> runs;
    size_t at = 0;
    // A printed command starts on its own line with a blank. The text between gocomp and -quiet is
    // the list of inputs: from " gocomp a.go b.go -quiet" the loop takes "a.go b.go". The position
    // moves past the match first, or find would return the same place again.
    while ((at = r.err.find("\n gocomp ", at)) != std::string::npos) {
      at += strlen("\n gocomp ");
      size_t end = r.err.find(" -quiet", at);
      runs.push_back(r.err.substr(at, end - at));
    }
    EXPECT_EQ(runs, c.runs) << r.err;
  }
}

// The dump names of every compilation (its -dumpdir, -dumpbase and
// -dumpbase-ext words) and the dump directory that the link gets in
// COLLECT_VEXEL_OPTIONS follow from -o, -dumpdir, -dumpbase, -dumpbase-ext,
// -save-temps=, -c/-S and the number of inputs.
TEST(DriverOptions, DumpNamesOfEachPhase) {
  struct Case {
    // A -dumpbase takes the place of the output name in the link-time prefix, so -dumpbase b with
    // -o prog gives b- and b. instead. Of -dumpdir and -save-temps=obj the later one decides the
    // directory, as the two rows with both orders show. A base name that contains a slash sets the
    // directory aside.
    std::vector<std::string> args;
    // Per compilation "DIR BASE EXT" ("" for an absent word), in input order.
    std::vector<std::string> compile;
    std::string link;  // dump directory of the link ("" none, "-" no link)
  } cases[] = {
      {{"-c", "a.c", "-o", "out/a.o"}, {"out/ a.c .c"}, "-"},
      {{"-S", "a.c", "-o", "out/x.s"}, {"out/ x.c .c"}, "-"},
      {{"a.c", "b.c", "-o", "prog"}, {"prog- a.c .c", "prog- b.c .c"}, "prog."},
      {{"a.c", "-o", "prog"}, {"prog- a.c .c"}, "prog."},
      {{"a.c", "-o", "a"}, {" a.c .c"}, "a."},
      {{"a.c", "-o", "a.out"}, {" a.c .c"}, "a."},
      {{"b.c"}, {"a- b.c .c"}, "a."},
      {{"a.c", "-o", "out/prog.exe"}, {"out/prog- a.c .c"}, "out/prog."},
      // An extension without a base name: it only shapes the link name.
      {{"-c", "a.c", "-dumpbase-ext", ".c"}, {" a.c .c"}, "-"},
      {{"-dumpdir", "d/", "-c", "a.c", "-dumpbase-ext", ".c"},
       {"d/ a.c .c"}, "-"},
      {{"-dumpdir", "d/", "a.c", "-dumpbase-ext", ".c"}, {"d/ a.c .c"}, "d/"},
      {{"a.c", "-o", "prog", "-dumpbase-ext", ".c"}, {"prog- a.c .c"},
       "prog."},
      {{"a.c", "-o", "out/prog.x", "-dumpbase-ext", ".x"},
       {"out/prog- a.c .c"}, "out/prog."},
      // A base name with its extension.
      {{"-dumpbase", "x.c", "-dumpbase-ext", ".c", "-c", "a.c"},
       {" x.c .c"}, "-"},
      {{"-dumpbase", "x.c", "-dumpbase-ext", ".c", "a.c", "-o", "p"},
       {"x- a.c .c"}, "x."},
      {{"-dumpdir", "d/", "-dumpbase", "b", "-c", "a.c"}, {"d/ b "}, "-"},
      {{"-dumpbase", "b", "-c", "a.c", "b.c"}, {"b- a.c .c", "b- b.c .c"},
       "-"},
      {{"-dumpbase", "b", "a.c", "-o", "prog"}, {"b- a.c .c"}, "b."},
      {{"-dumpbase", "", "a.c", "-o", "prog"}, {" prog.c .c"}, "prog."},
      {{"-dumpdir", "d/", "a.c", "b.c"}, {"d/ a.c .c", "d/ b.c .c"}, "d/"},
      {{"-save-temps=cwd", "-c", "a.c", "-o", "out/x.o"}, {" x.c .c"}, "-"},
      {{"-dumpdir", "d/", "-save-temps=obj", "-c", "a.c", "-o", "out/x.o"},
       {"out/ x.c .c"}, "-"},
      {{"-save-temps=obj", "-dumpdir", "d/", "-c", "a.c", "-o", "out/x.o"},
       {"d/ x.c .c"}, "-"},
      {{"-dumpbase", "sub/b", "-dumpdir", "d/", "-c", "a.c"},
       {" sub/b "}, "-"},
  };
  for (const auto &c : cases) {
    std::string line;
    for (const auto &a : c.args)
      line += a + " ";
    SCOPED_TRACE(line);
    testkit::TempDir t;
    testkit::write_file(t / "a.c", "int a;\n");
    testkit::write_file(t / "b.c", "int b;\n");
    // Rows name outputs and dumps under out/, d/ and sub/, so these directories exist before the
    // driver runs.
    mkdir((t / "out").c_str(), 0755);
    mkdir((t / "d").c_str(), 0755);
    mkdir((t / "sub").c_str(), 0755);
    testkit::RunOptions opts;
    opts.cwd = t.path();
    opts.env["PHASE_STUB_LOG"] = t / "log";
    std::vector<std::string> args = {"-B", PHASE_KIT_DIR};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = vexel(args, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto dumpdir = [](const testkit::PhaseRun &run) {
      const std::string &o = run.env.at("COLLECT_VEXEL_OPTIONS");
      const std::string key = "'-dumpdir' '";
      // The last match is taken because the user's own -dumpdir may appear earlier in the same
      // string. The value is expected to end the string: from '-dumpdir' 'prog.' at the end, the
      // final - 1 drops the closing quote and leaves prog.
      size_t at = o.rfind(key);
      if (at == std::string::npos)
        return std::string();
      return o.substr(at + key.size(), o.size() - at - key.size() - 1);
    };
    auto word_after = [](const std::vector<std::string> &words,
                         const std::string &option) {
      auto at = std::find(words.begin(), words.end(), option);
      // An absent option, or one with no word after it, gives an empty string, which is how a
      // missing directory or extension shows up in the joined names.
      return at != words.end() && at + 1 != words.end() ? *(at + 1)
                                                         : std::string();
    };
    bool linked = false;
    std::vector<std::string> compiled;
    for (const auto &run : testkit::read_phase_log(t / "log")) {
      if (run.program == "linkgather") {
        linked = true;
        EXPECT_EQ(dumpdir(run), c.link);
      } else if (run.program == "vexcomp" &&
                 std::count(run.args.begin(), run.args.end(), "-dumpbase")) {
        // (under -save-temps the separate preprocessing run has none)
        compiled.push_back(word_after(run.args, "-dumpdir") + " " +
                           word_after(run.args, "-dumpbase") + " " +
                           word_after(run.args, "-dumpbase-ext"));
      }
    }
    EXPECT_EQ(compiled, c.compile);
    // Rows marked "-" must not link; for the others this catches a link that did not happen, which
    // the check inside the loop would miss.
    EXPECT_EQ(linked, c.link != "-");
  }
}

}  // namespace
