// vexcomp, the compiler proper for C, as the driver and its users meet it:
// installed in its tree, it reads its command line with the collection's
// option machinery, prints option help, reports option problems in the
// diagnostics' words and writes the final-insns dump that -fcompare-debug
// compares.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include "vexel/opts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string stage = STAGE_DIR;
const std::string vexel = stage + "/usr/bin/vexel";
const std::string vexcomp =
    stage + "/usr/libexec/vexel/armv7-sorvik-linux-musleabihf/13.3.0/vexcomp";
const std::string sample = SAMPLE_DIR;

class Vexcomp : public ::testing::Test {
 protected:
  testkit::RunResult run(std::vector<std::string> args,
                         std::map<std::string, std::string> env = {}) {
    testkit::RunOptions o;
    o.cwd = dir.path();
    o.env = env;
    o.env["TMPDIR"] = dir.path();
    if (!o.env.count("COLUMNS"))
      o.env["COLUMNS"] = "80";
    return testkit::run_program(args, o);
  }
  testkit::TempDir dir;
};

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The lines of TEXT that begin with PREFIX.
std::vector<std::string> lines_starting(const std::string &text,
                                        const std::string &prefix) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.compare(0, prefix.size(), prefix) == 0)
      out.push_back(line);
    at = end + 1;
  }
  return out;
}

// The help requests through the installed driver all succeed and print
// what they ask for on standard output.
TEST_F(Vexcomp, HelpThroughTheDriver) {
  struct Case {
    std::vector<std::string> args;
    std::string heading;
    std::string line;  // a line that must be present
  } cases[] = {
      {{"--help=warnings"},
       "The following options control compiler warning messages:\n",
       "  -Wall                       Enable most warning messages."},
      {{"--target-help"},
       "The following options are target specific:\n",
       "  Known ARM FPUs (for use with the -mfpu= option):"},
      {{"-Q", "-O2", "--help=optimizers"},
       "The following options control optimizations:\n",
       "  -fgcse                      \t\t[enabled]"},
      {{"-Q", "-O0", "--help=optimizers"},
       "The following options control optimizations:\n",
       "  -fgcse                      \t\t[disabled]"},
      {{"--help=params"},
       "The following options control parameters:\n",
       "  --param=align-threshold=<1,65536>"},
      {{"--help=params"},
       "The following options control parameters:\n",
       "  --param=sms-min-sc=<1,2>    The minimum value of stage count that swing\n"
       "                              modulo scheduler will generate."},
      // An alias without its own help names its target in both forms.
      {{"--help=common"},
       "The following options are language-independent:\n",
       "  -fvect-cost-model           Same as -fvect-cost-model=dynamic (or, in "
       "negated\n                              form, "
       "-fvect-cost-model=unlimited)."},
  };
  for (const auto &c : cases) {
    std::vector<std::string> argv = {vexel};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = run(argv);
    std::string label = c.args.back();
    EXPECT_TRUE(r.exited && r.status == 0) << label << "\n" << r.err;
    EXPECT_EQ(r.out.compare(0, c.heading.size(), c.heading), 0)
        << label << "\n"
        << r.out.substr(0, 200);
    EXPECT_TRUE(contains(r.out, c.line + "\n") || contains(r.out, c.line + " "))
        << label << ": missing " << c.line;
    EXPECT_EQ(r.err, "") << label;
  }
}

// The expected text of "--help=target" at 80 columns, built from the
// table by the printer's rules: a heading, each target row with its
// spelling in a 27-column left column and its description wrapped at
// blanks and after "-" or "/" that follow a letter, a blank line, then the
// heading and spellings of every enumerated list those rows use.
std::string wrap(std::string item, std::string help, unsigned columns) {
  std::string out;
  do {
    size_t wide = std::max<size_t>(27, item.size());
    size_t room = columns >= wide + 3 ? columns - 3 - wide : 0;
    size_t len = help.size();
    if (room < len) {
      for (size_t i = 0; i < help.size(); ++i) {
        if (i >= room && len != help.size())
          break;
        if (help[i] == ' ')
          len = i;
        else if ((help[i] == '-' || help[i] == '/') &&
                 (i + 1 >= help.size() || help[i + 1] != ' ') && i > 0 &&
                 isalpha(static_cast<unsigned char>(help[i - 1])))
          len = i + 1;
      }
    }
    std::string left = item;
    left.resize(std::max<size_t>(27, item.size()), ' ');
    out += "  " + left + " " + help.substr(0, len) + "\n";
    item.clear();
    while (len < help.size() && help[len] == ' ')
      ++len;
    help.erase(0, len);
  } while (!help.empty());
  return out;
}

std::string expected_target_help(unsigned columns) {
  std::string out = "The following options are target specific:\n";
  std::vector<bool> lists(OPTION_ENUM_COUNT);
  for (size_t i = 0; i < OPTION_ROW_COUNT; ++i) {
    const option_descriptor &o = option_table[i];
    if (!(o.flags & FLAG_TARGET) || (o.flags & FLAG_PARAMS))
      continue;
    std::string help = o.help() ? o.help() : "This option lacks documentation.";
    if (o.alias_target < OPTION_ROW_COUNT &&
        option_table[o.alias_target].help()) {
      std::string target = option_table[o.alias_target].text();
      if (o.help())
        help += "  Same as " + target + ".";
      else if (o.alias_arg() && o.neg_alias_arg())
        help = "Same as " + target + o.alias_arg() + " (or, in negated form, " +
               target + o.neg_alias_arg() + ").";
      else if (o.alias_arg())
        help = "Same as " + target + o.alias_arg() + ".";
      else
        help = "Same as " + target + ".";
    }
    std::string item = o.text();
    size_t tab = help.find('\t');
    if (tab != std::string::npos) {
      item = help.substr(0, tab);
      help.erase(0, tab + 1);
    } else if (o.range_max != -1) {
      item += "<" + std::to_string(o.range_min) + "," +
              std::to_string(o.range_max) + ">";
    }
    out += wrap(item, help, columns);
    if (o.kind == VAR_enum)
      lists[o.enum_index] = true;
  }
  out += "\n";
  for (unsigned e = 0; e < OPTION_ENUM_COUNT; ++e) {
    if (!lists[e] || !option_enum_table[e].help())
      continue;
    out += std::string("  ") + option_enum_table[e].help() + "\n    ";
    size_t pos = 4;
    for (const option_enum_value *v = option_enum_table[e].values(); v->arg();
         ++v) {
      size_t len = strlen(v->arg());
      if (pos > 4 && pos + 1 + len <= columns) {
        out += std::string(" ") + v->arg();
        pos += len + 1;
      } else {
        if (pos > 4) {
          out += "\n    ";
          pos = 4;
        }
        out += v->arg();
        pos += len;
      }
    }
    out += "\n\n";
  }
  return out;
}

TEST_F(Vexcomp, TargetClassByTheRules) {
  for (unsigned columns : {80u, 50u}) {
    auto r =
        run({vexel, "--help=target"}, {{"COLUMNS", std::to_string(columns)}});
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_EQ(r.out, expected_target_help(columns)) << "width " << columns;
  }
}

// Several classes and qualifiers in one request; the same class asked for
// twice prints its rows once.
TEST_F(Vexcomp, HelpClassesAndQualifiers) {
  auto r = run({vexcomp, "-quiet", "--help=warnings,^joined",
                "--help=warnings,^joined"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_TRUE(contains(r.out, "  -Wall "));
  EXPECT_FALSE(contains(r.out, "  -Wformat= ")) << "a joined warning";
  EXPECT_TRUE(contains(r.out, " All options with the desired characteristics "
                              "have already been displayed\n"));

  r = run({vexcomp, "-quiet", "--help=c"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::string heading =
      "The following options are supported by the language C:\n";
  EXPECT_EQ(r.out.substr(0, heading.size()), heading);

  // The state of every option of another language is its languages.
  r = run({vexcomp, "--help=warnings"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_EQ(lines_starting(r.out, "  -Waliasing ").at(0),
            "  -Waliasing                  \t\t[available in Fortran]");
}

// Problems with the command line are reported in the option machinery's
// words, every one of them, before anything is compiled.
TEST_F(Vexcomp, OptionProblems) {
  testkit::write_file(dir / "x.c", "int x;\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"-fno-such-flag", "x.c"},
       1,
       "vexcomp: error: unrecognized command-line option '-fno-such-flag'\n"},
      {{"x.c", "-o"}, 1, "vexcomp: error: missing filename after '-o'\n"},
      {{"-mfpu=vfp9", "x.c"},
       1,
       "vexcomp: error: unrecognized argument in option '-mfpu=vfp9'\n"},
      {{"--param=align-threshold=0", "x.c"},
       1,
       "vexcomp: error: argument to '--param=align-threshold=' is not between "
       "1 and 65536\n"},
      {{"-mbig-endian", "x.c"},
       1,
       "vexcomp: error: unsupported option '-mbig-endian'\n"},
      {{"-fnot-a", "-Wnot-b", "x.c"},
       1,
       "vexcomp: error: unrecognized command-line option '-fnot-a'\n"
       "vexcomp: error: unrecognized command-line option '-Wnot-b'\n"},
      {{"-quiet", "--help=^"},
       1,
       "vexcomp: error: missing argument to '--help=^'\n"},
      {{"-quiet", "--help=o"},
       0,
       "vexcomp: warning: '--help' argument 'o' is ambiguous, please be more "
       "specific\n"},
      {{"-quiet", "--help=zzz"},
       0,
       "vexcomp: warning: unrecognized argument to '--help=' option: 'zzz'\n"},
      {{"x.c", "y.c"}, 1, "vexcomp: error: more than one input file\n"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> argv = {vexcomp};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = run(argv);
    std::string label = c.args[0] + " " + c.args.back();
    EXPECT_TRUE(r.exited) << label;
    EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
    // The value list of an enumerated argument follows as a note.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << label;
    EXPECT_FALSE(testkit::file_exists(dir / "x.s")) << label;
  }
}

// Arguments may come from files, also for the compiler proper itself.
TEST_F(Vexcomp, ArgumentFiles) {
  testkit::write_file(dir / "v.c", "int v = VALUE;\n");
  testkit::write_file(dir / "args", "-E '-DVALUE=41 + 1'\n-o v.i\n");
  auto r = run({vexcomp, "-quiet", "@args", "v.c"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_TRUE(contains(testkit::read_file(dir / "v.i"), "int v = 41 + 1;"));

  // Through the driver the same words reach the compiler.
  testkit::write_file(dir / "opts.rsp", "-c -O2\n");
  r = run({vexel, "@opts.rsp", sample + "/average.c", "-o", "a.o"});
  EXPECT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_TRUE(testkit::file_exists(dir / "a.o"));
}

// -gtoggle, applied by option finishing, decides whether debug
// information is produced.
TEST_F(Vexcomp, DebugLevelFromTheFinishedState) {
  struct Case {
    std::vector<std::string> args;
    bool debug;
  } cases[] = {
      {{"-g"}, true},
      {{"-g", "-gtoggle"}, false},
      {{"-gtoggle"}, true},
      {{}, false},
  };
  for (const auto &c : cases) {
    std::vector<std::string> argv = {vexcomp, "-quiet", sample + "/average.c",
                                     "-o", "a.s"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = run(argv);
    std::string label = c.args.empty() ? "none" : c.args.back();
    ASSERT_TRUE(r.exited && r.status == 0) << label << "\n" << r.err;
    EXPECT_EQ(contains(testkit::read_file(dir / "a.s"), ".debug_info"), c.debug)
        << label;
  }
}

// The final-insns dump leaves the debug information out, so that builds
// with and without -g give the same dump for the same code.
TEST_F(Vexcomp, FinalInsnsDumpWithoutDebugInformation) {
  for (std::string level : {"-O0", "-O2", "-Os"}) {
    for (std::string file : {"hello.c", "average.c"}) {
      auto plain = run({vexcomp, "-quiet", level, sample + "/" + file, "-o",
                        "p.s", "-fdump-final-insns=p.gkd"});
      auto debug = run({vexcomp, "-quiet", level, "-g", sample + "/" + file,
                        "-o", "/dev/null", "-fdump-final-insns=d.gkd"});
      ASSERT_TRUE(plain.exited && plain.status == 0) << plain.err;
      ASSERT_TRUE(debug.exited && debug.status == 0) << debug.err;
      std::string p = testkit::read_file(dir / "p.gkd");
      std::string d = testkit::read_file(dir / "d.gkd");
      EXPECT_EQ(p, d) << level << " " << file;
      EXPECT_TRUE(contains(p, "main:") || contains(p, "average:")) << p;
      EXPECT_FALSE(contains(d, ".loc")) << level << " " << file;
      EXPECT_FALSE(contains(d, ".debug_")) << level << " " << file;
      // The assembly itself is untouched.
      EXPECT_TRUE(contains(testkit::read_file(dir / "p.s"), ".size"));
    }
  }
}

TEST_F(Vexcomp, CompareDebugEndToEnd) {
  auto r = run({vexel, "-fcompare-debug", "-c", sample + "/hello.c"});
  EXPECT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(testkit::file_exists(dir / "hello.o"));

  r = run({vexel, "-fcompare-debug", "-g", "-O2", "-c", sample + "/average.c"});
  EXPECT_TRUE(r.exited && r.status == 0) << r.err;

  // A second compilation whose dump differs fails the comparison.
  r = run({vexel, "-fcompare-debug", "-c", sample + "/hello.c", "-o", "bad.o"},
          {{"VEXCOMP_TEST_ALTER_SECOND_DUMP", "1"}});
  EXPECT_TRUE(r.exited && r.status == 1) << r.err;
  EXPECT_TRUE(contains(r.err, "hello.c: '-fcompare-debug' failure\n")) << r.err;
  EXPECT_FALSE(testkit::file_exists(dir / "bad.o"));
  // No dump or assembly file is left behind.
  auto left = testkit::run_program(
      {"find", dir.path(), "-name", "*.gkd", "-o", "-name", "*.s"});
  EXPECT_EQ(left.out, "");
}

// Dependency output: here -MD and -MMD name their file.
TEST_F(Vexcomp, DependencyFiles) {
  testkit::write_file(dir / "d.c", "#include \"d.h\"\nint d;\n");
  testkit::write_file(dir / "d.h", "\n");
  auto r = run({vexel, "-MD", "-c", "d.c"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::string deps = testkit::read_file(dir / "d.d");
  EXPECT_TRUE(contains(deps, "d.o:")) << deps;
  EXPECT_TRUE(contains(deps, "d.h")) << deps;
}

}  // namespace

namespace {

// Under -v the driver passes -v and -version: the compiler names itself
// and shows the command that does the work.
TEST_F(Vexcomp, VerboseAndVersion) {
  testkit::write_file(dir / "x.c", "int x;\n");
  auto r = run({vexcomp, "-quiet", "-v", "-version", "x.c", "-o", "x.s"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_TRUE(contains(
      r.err, "vexcomp (Pelmora) 13.3.0 for armv7-sorvik-linux-musleabihf\n"));
  EXPECT_TRUE(contains(r.err, "clang --target=armv7a-linux-musleabihf"))
      << r.err;

  r = run({vexcomp, "--version"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_EQ(r.out,
            "vexcomp (Pelmora) 13.3.0 for armv7-sorvik-linux-musleabihf\n");
}

}  // namespace

namespace {

// The dialects with extensions reach clang under its own names.
TEST_F(Vexcomp, DialectsWithExtensions) {
  testkit::write_file(dir / "s.c",
                      "#if __STDC_VERSION__ != 201112L || __STRICT_ANSI__\n"
                      "#error wrong dialect\n"
                      "#endif\n"
                      "extern inline int f(void) { return 1; }\n");
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-std=olvat11"},
        std::vector<std::string>{"-std=olvat11", "-folvat89-inline"}}) {
    args.insert(args.begin(), vexel);
    args.insert(args.end(), {"-c", "s.c"});
    auto r = run(args);
    EXPECT_TRUE(r.exited && r.status == 0) << args[1] << "\n" << r.err;
  }
}

// _REENTRANT is defined for -pthread, through the driver's specs, and not
// otherwise.
TEST_F(Vexcomp, ReentrantOnlyWithPthread) {
  testkit::write_file(dir / "r.c", "int x;\n");
  auto r = run({vexel, "-E", "-dM", "r.c"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_FALSE(contains(r.out, "#define _REENTRANT")) << "defined without -pthread";
  r = run({vexel, "-pthread", "-E", "-dM", "r.c"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_TRUE(contains(r.out, "#define _REENTRANT 1\n"));
}

// Other names of a dialect are decoded to the dialect's own row, which is
// what reaches clang.
TEST_F(Vexcomp, DialectSynonyms) {
  struct Case {
    const char *option;
    const char *check;  // a condition the dialect makes true
  } cases[] = {
      {"-std=c89", "!defined __STDC_VERSION__ && __STRICT_ANSI__"},
      {"-std=iso9899:1999", "__STDC_VERSION__ == 199901L && __STRICT_ANSI__"},
      {"-std=iso9899:2018", "__STDC_VERSION__ == 201710L && __STRICT_ANSI__"},
      {"-std=c1x", "__STDC_VERSION__ == 201112L && __STRICT_ANSI__"},
      {"-std=c2x", "__STDC_VERSION__ > 201710L && __STRICT_ANSI__"},
      {"-std=olvat9x", "__STDC_VERSION__ == 199901L && !__STRICT_ANSI__"},
      {"-std=olvat2x", "__STDC_VERSION__ > 201710L && !__STRICT_ANSI__"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option);
    testkit::write_file(dir / "d.c", std::string("#if !(") + c.check +
                                         ")\n#error wrong dialect\n#endif\n"
                                         "int x;\n");
    auto r = run({vexel, c.option, "-c", "d.c"});
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
  }
}

}  // namespace

namespace {

// The switches are recorded in the producer of the debug information,
// without the ones that only name files or set diagnostics.
TEST_F(Vexcomp, RecordedSwitches) {
  testkit::write_file(dir / "x.c", "int x;\n");
  auto r = run({vexcomp, "-quiet", "x.c", "-g", "-O2", "-DNAME=1", "-o", "x.s",
                "-dumpbase", "x.c"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::string s = testkit::read_file(dir / "x.s");
  size_t producer = s.find(" -g -O2\"");
  EXPECT_NE(producer, std::string::npos) << "no recorded switches";
  EXPECT_FALSE(contains(s, "-DNAME")) << "a -D switch was recorded";
  EXPECT_FALSE(contains(s, "-dumpbase"));

  r = run({vexcomp, "-quiet", "x.c", "-g", "-O2", "-gno-record-vexel-switches",
           "-o", "y.s"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_FALSE(contains(testkit::read_file(dir / "y.s"), " -g -O2"));
}

}  // namespace
