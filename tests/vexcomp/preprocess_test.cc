// Our preprocessor on the compiler's road: the installed driver runs
// vexcomp, which preprocesses with libvexelpre and writes the text itself
// (-E), lists macros (-dM), writes dependency rules (-M, -MD) and reports
// preprocessor problems through our diagnostics; a compile hands clang the
// preprocessed text only.
#include "common/run_program.h"
#include "vexcomp/staged_driver.h"
#include "common/temp_dir.h"
#include "json/json_reader.h"
#include "json/sarif_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vexcomp_test::run_target;
using vexcomp_test::run_vexel;
using vexcomp_test::stage;
using vexcomp_test::vexel;

class Preprocess : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::run_program({"mkdir", "-p", dir / "sys"});
    testkit::write_file(dir / "local.h", "int from_local;\n");
    testkit::write_file(dir / "sys/sys.h",
                        "#pragma once\nint from_system;\n");
    testkit::write_file(dir / "main.c",
                        "#include \"local.h\"\n"
                        "#include <sys.h>\n"
                        "#define CAT(a, b) a##b\n"
                        "#define NEG -\n"
                        "int CAT(x, 1) = NEG-1;\n"
                        "    int deep;\n"
                        "#pragma weak deep\n"
                        "\n\n\n"
                        "int later = __LINE__;\n"
                        "#include <sys.h>\n"
                        "\n\n\n\n\n\n\n\n\n\n\n"
                        "int far;\n");
  }

  testkit::RunResult vx(std::vector<std::string> args,
                        const std::string &input = "",
                        std::map<std::string, std::string> env = {}) {
    return run_vexel(dir.path(), std::move(args), input, std::move(env));
  }

  testkit::TempDir dir;
};

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The text keeps the source's lines: line markers with their flags for
// entering (1) and leaving (2) files and for system headers (3), blank
// lines for short gaps, a marker after a long one, indentation, a blank
// where "-" "-" would paste, and the pragma the compiler must see.
TEST_F(Preprocess, TextWithLineMarkers) {
  auto r = vx({"-E", "-isystem", "sys", "main.c"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "# 1 \"main.c\"\n"
            "# 1 \"local.h\" 1\n"
            "int from_local;\n"
            "# 2 \"main.c\" 2\n"
            "# 1 \"sys/sys.h\" 1 3\n"
            "\n"
            "int from_system;\n"
            "# 3 \"main.c\" 2\n"
            "\n"
            "\n"
            "int x1 = - -1;\n"
            "    int deep;\n"
            "#pragma weak deep\n"
            "\n"
            "\n"
            "\n"
            "int later = 11;\n"
            "# 24 \"main.c\"\n"
            "int far;\n");
  // -P: no markers and no blank lines; -o names the output file.
  r = vx({"-E", "-P", "-isystem", "sys", "main.c", "-o", "main.i"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(testkit::read_file(dir / "main.i"),
            "int from_local;\n"
            "int from_system;\n"
            "int x1 = - -1;\n"
            "    int deep;\n"
            "#pragma weak deep\n"
            "int later = 11;\n"
            "int far;\n");
}

// Spacing and the operators a front end needs: expansions keep tokens
// apart only where they would run together, # and ## work, comments stay
// with -C, _Pragma becomes a pragma line and the line after it goes on at
// its own line, arguments over several lines keep the lines after them,
// #ident goes on to the compiler.
TEST_F(Preprocess, ExpansionsPragmasAndComments) {
  testkit::write_file(dir / "x.c",
                      "#define STR(x) #x\n"
                      "#define ID(x) x\n"
                      "#define PLUS +\n"
                      "int a = ID(+)PLUS 1; const char *s = STR( a  \"b\" );\n"
                      "_Pragma(\"GCC diagnostic push\") int b; /* c */\n"
                      "int c = ID(1\n"
                      "  + 2);\n"
                      "int d;\n"
                      "#ident \"v1\"\n");
  auto r = vx({"-E", "-P", "x.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "int a = + + 1; const char *s = \"a \\\"b\\\"\";\n"
            "#pragma GCC diagnostic push\n"
            " int b;\n"
            "int c = 1 + 2;\n"
            "int d;\n"
            "#ident \"v1\"\n");
  r = vx({"-E", "-P", "-C", "x.c"});
  EXPECT_TRUE(contains(r.out, " int b; /* c */\n")) << r.out;
  // A kept comment over three lines takes three output lines; #line renames
  // the file in a marker without flags.
  testkit::write_file(dir / "cm.c",
                      "int a; /* one\ntwo\nthree */ int b;\n"
                      "int c = __LINE__;\n"
                      "#line 100 \"other.c\"\n"
                      "int d = __LINE__;\n");
  r = vx({"-E", "-C", "cm.c"});
  EXPECT_EQ(r.out,
            "# 1 \"cm.c\"\n"
            "int a; /* one\ntwo\nthree */ int b;\n"
            "int c = 4;\n"
            "# 100 \"other.c\"\n"
            "int d = 100;\n");
  // Standard input, named as such in the markers.
  r = vx({"-E", "-x", "c", "-"}, "int l = __LINE__;\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "# 1 \"<stdin>\"\nint l = 1;\n");
}

// -H lists each header as it is entered, one dot per level; the input's
// character set is converted (-finput-charset=) to UTF-8.
TEST_F(Preprocess, HeaderListAndInputCharset) {
  testkit::write_file(dir / "outer.h", "#include \"local.h\"\n");
  testkit::write_file(dir / "h.c", "#include \"outer.h\"\nint main;\n");
  auto r = vx({"-E", "-H", "h.c", "-o", "/dev/null"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            ". outer.h\n"
            ".. local.h\n"
            "Multiple include guards may be useful for:\n"
            "local.h\n"
            "outer.h\n");
  testkit::write_file(dir / "latin1.c", "const char *s = \"caf\xe9\";\n");
  r = vx({"-E", "-P", "-finput-charset=ISO-8859-1", "latin1.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "const char *s = \"caf\xc3\xa9\";\n");
}

// Command-line macros, assertions, -imacros (definitions without text)
// and -include (text first), in the order given.
TEST_F(Preprocess, CommandLineDefinitionsAndIncludes) {
  testkit::write_file(dir / "defs.h", "#define FROM_DEFS 7\nint unseen;\n");
  testkit::write_file(dir / "first.h", "int first;\n");
  testkit::write_file(dir / "u.c",
                      "int v = FROM_DEFS + A + B;\n"
                      "#if #machine(arm) && !defined(C)\n"
                      "int asserted;\n"
                      "#endif\n");
  auto r = vx({"-E", "-P", "-DA=1", "-DB", "-DC", "-UC", "-Amachine=arm",
               "-imacros", "defs.h", "-include", "first.h", "u.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "int first;\nint v = 7 + 1 + 1;\nint asserted;\n");
}

// The include barrier, in each of its spellings: the directories before it
// serve quoted names only, those after it serve both.
TEST_F(Preprocess, IncludeBarrierSpellings) {
  testkit::run_program({"mkdir", "-p", dir / "q", dir / "b"});
  testkit::write_file(dir / "q/h.h", "int from_q;\n");
  testkit::write_file(dir / "b/h.h", "int from_b;\n");
  testkit::write_file(dir / "bar.c", "#include \"h.h\"\n#include <h.h>\n");
  const std::vector<std::vector<std::string>> barriers = {
      {"-I-"}, {"-I", "-"}, {"--include-barrier"}};
  for (const auto &barrier : barriers) {
    std::vector<std::string> args = {"-E", "-P", "-Iq"};
    args.insert(args.end(), barrier.begin(), barrier.end());
    args.insert(args.end(), {"-Ib", "bar.c"});
    auto r = vx(args);
    EXPECT_EQ(r.status, 0) << barrier[0] << ": " << r.err;
    EXPECT_EQ(r.out, "int from_q;\nint from_b;\n") << barrier[0];
  }
  auto plain = vx({"-E", "-P", "-Iq", "-Ib", "bar.c"});
  EXPECT_EQ(plain.out, "int from_q;\nint from_q;\n");
}

// -dM lists every macro at the end, sorted; without -undef the target's
// predefined macros come with our own standard ones, and the
// option-dependent ones follow the options.
TEST_F(Preprocess, MacroLists) {
  testkit::write_file(dir / "m.c", "#define A 1\n#define F(x) ((x) + A)\n");
  auto r = vx({"-dM", "-E", "-undef", "m.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "#define A 1\n"
            "#define F(x) ((x) + A)\n"
            "#define __STDC_HOSTED__ 1\n"
            "#define __STDC_UTF_16__ 1\n"
            "#define __STDC_UTF_32__ 1\n"
            "#define __STDC_VERSION__ 201710L\n"
            "#define __STDC__ 1\n");

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> present, absent;
  } cases[] = {
      {{},
       {"#define __arm__ 1\n", "#define __ARM_ARCH 7\n",
        "#define __ARM_PCS_VFP 1\n", "#define __thumb2__ 1\n",
        "#define __SIZEOF_POINTER__ 4\n", "#define __CHAR_UNSIGNED__ 1\n",
        "#define __GNUC__ 13\n", "#define __NO_INLINE__ 1\n",
        "#define linux 1\n", "#define __GNUC_STDC_INLINE__ 1\n",
        "#define __PIE__ 2\n"},
       {"__clang__", "__OPTIMIZE__", "__STRICT_ANSI__", "__llvm__"}},
      {{"-O2", "-fPIC", "-std=c11", "-marm", "-fsigned-char"},
       {"#define __OPTIMIZE__ 1\n", "#define __PIC__ 2\n",
        "#define __STRICT_ANSI__ 1\n", "#define __STDC_VERSION__ 201112L\n",
        "#define __arm__ 1\n"},
       {"__NO_INLINE__", "define linux", "__thumb__", "__CHAR_UNSIGNED__",
        "__PIE__"}},
      {{"-std=olvat89", "-Os"},
       {"#define __GNUC_GNU_INLINE__ 1\n", "#define __OPTIMIZE_SIZE__ 1\n"},
       {"__STDC_VERSION__"}},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"-dM", "-E", "m.c"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string label;
    for (const auto &a : c.args)
      label += a + " ";
    SCOPED_TRACE(label);
    r = vx(args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto &p : c.present)
      EXPECT_TRUE(contains(r.out, p)) << p;
    for (const auto &a : c.absent)
      EXPECT_FALSE(contains(r.out, a)) << a;
  }
  // -dD keeps the definitions in the text.
  r = vx({"-E", "-P", "-dD", "m.c"});
  EXPECT_EQ(r.out, "#define A 1\n#define F(x) ((x) + A)\n");
}

// The feature tests answer as clang, which translates the text, would.
TEST_F(Preprocess, FeatureTestsAnswerForClang) {
  testkit::write_file(
      dir / "f.c",
      "#if __has_attribute(packed) && __has_attribute(__noinline__) && "
      "__has_builtin(__builtin_expect) && !__has_attribute(no_such) && "
      "!__has_builtin(__builtin_no_such) && __has_c_attribute(nodiscard)\n"
      "int yes;\n"
      "#endif\n"
      "#if __has_include(<stdio.h>) && !__has_include(\"none.h\")\n"
      "int headers;\n"
      "#endif\n");
  auto r = vx({"-E", "-P", "f.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "int yes;\nint headers;\n");
}

// Dependency rules: -M and -MM print them instead of the text, -MT names
// the target, -MD and -MMD write them beside a compile (the object's
// name), -MF and -MP as make expects.
TEST_F(Preprocess, DependencyRules) {
  auto r = vx({"-M", "-isystem", "sys", "main.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "main.o: main.c local.h sys/sys.h\n");
  r = vx({"-MM", "-MT", "all objs", "-isystem", "sys", "main.c"});
  EXPECT_EQ(r.out, "all objs: main.c local.h\n");
  r = vx({"-MD", "-isystem", "sys", "-c", "main.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testkit::file_exists(dir / "main.o"));
  EXPECT_EQ(testkit::read_file(dir / "main.d"),
            "main.o: main.c local.h sys/sys.h\n");
  r = vx({"-MMD", "-MP", "-MF", "deps/m.d", "-isystem", "sys", "-c",
          "main.c", "-o", "out.o"},
         "", {});
  EXPECT_NE(r.status, 0);  // deps/ does not exist
  testkit::run_program({"mkdir", dir / "deps"});
  r = vx({"-MMD", "-MP", "-MF", "deps/m.d", "-isystem", "sys", "-c",
          "main.c", "-o", "out.o"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testkit::read_file(dir / "deps/m.d"),
            "out.o: main.c local.h\nlocal.h:\n");
}

// A preprocessor error through the real driver: its place, the quoted
// line with its caret, the suggestion's fix-it, and status 1; a missing
// header ends the compile.
TEST_F(Preprocess, ErrorsCarryPlacesAndSource) {
  testkit::write_file(dir / "bad.c",
                      "int x;\n"
                      "#inclde <stdio.h>\n"
                      " #error this is bad\n"
                      "#warning careful\n");
  auto r = vx({"-c", "bad.c"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "bad.c:2:2: error: invalid preprocessing directive #inclde; did "
            "you mean #include?\n"
            "    2 | #inclde <stdio.h>\n"
            "      |  ^~~~~~\n"
            "      |  include\n"
            "bad.c:3:3: error: #error this is bad\n"
            "    3 |  #error this is bad\n"
            "      |   ^~~~~\n"
            "bad.c:4:2: warning: #warning careful [-Wcpp]\n"
            "    4 | #warning careful\n"
            "      |  ^~~~~~~\n");
  EXPECT_FALSE(testkit::file_exists(dir / "bad.o"));
  r = vx({"-c", "bad.c", "-fno-diagnostics-show-caret", "-Wno-cpp"});
  EXPECT_EQ(r.err,
            "bad.c:2:2: error: invalid preprocessing directive #inclde; did "
            "you mean #include?\n"
            "bad.c:3:3: error: #error this is bad\n");
  r = vx({"-c", "bad.c", "-fno-diagnostics-show-caret", "-w"});
  EXPECT_EQ(r.err,
            "bad.c:2:2: error: invalid preprocessing directive #inclde; did "
            "you mean #include?\n"
            "bad.c:3:3: error: #error this is bad\n");

  testkit::write_file(dir / "miss.c", "#include \"nope.h\"\nint after;\n");
  r = vx({"-c", "miss.c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "miss.c:1:10: fatal error: nope.h: No such file or directory\n"
            "    1 | #include \"nope.h\"\n"
            "      |          ^~~~~~~~\n"
            "compilation terminated.\n");
  // The fatal error left no preprocessed text behind in TMPDIR.
  testkit::RunOptions o;
  o.cwd = dir.path();
  auto left = testkit::run_program(
      {"sh", "-c", "ls -a | grep -v '^\\.' | grep -v -x -e '.*\\.[ch]' -e sys"}, o);
  EXPECT_EQ(left.out, "");

  // A warning the command line makes an error.
  testkit::write_file(dir / "u.c", "#if UNDEFINED\n#endif\nint u;\n");
  r = vx({"-c", "u.c", "-Werror=undef", "-fno-diagnostics-show-caret"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "u.c:1:5: error: \"UNDEFINED\" is not defined, evaluates to 0 "
            "[-Werror=undef]\n"
            "vexcomp: some warnings being treated as errors\n");
  // The engine warns of each unused macro once, tagged with its option.
  testkit::write_file(dir / "um.c",
                      "#define UNUSED 1\n#define USED 2\nint v = USED;\n");
  r = vx({"-c", "um.c", "-Wunused-macros", "-fno-diagnostics-show-caret"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "um.c:1: warning: macro \"UNUSED\" is not used [-Wunused-macros]\n");
  r = vx({"-c", "um.c", "-Werror=unused-macros", "-fno-diagnostics-show-caret"});
  EXPECT_EQ(r.status, 1);
}

// -fdiagnostics-generate-patch on a real compile: the suggestion's fix-it
// as a unified diff that patch applies, after which the file compiles.
TEST_F(Preprocess, FixItPatchApplies) {
  testkit::write_file(dir / "fix.c",
                      "#inclde <stdio.h>\nint main(void) { return 0; }\n");
  auto r = vx({"-c", "fix.c", "-fdiagnostics-generate-patch",
               "-fno-diagnostics-show-caret"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "fix.c:1:2: error: invalid preprocessing directive #inclde; did "
            "you mean #include?\n"
            "--- fix.c\n"
            "+++ fix.c\n"
            "@@ -1,2 +1,2 @@\n"
            "-#inclde <stdio.h>\n"
            "+#include <stdio.h>\n"
            " int main(void) { return 0; }\n");
  std::string diff = r.err.substr(r.err.find("--- "));
  testkit::RunOptions o;
  o.cwd = dir.path();
  o.stdin_data = diff;
  auto patched = testkit::run_program({"patch", "-p0"}, o);
  EXPECT_EQ(patched.status, 0) << patched.out << patched.err;
  r = vx({"-c", "fix.c"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// Errors inside included headers name the include chain; an unterminated
// #if is reported at its line; a missing header ends the compile.  The
// SARIF log of the same run passes the schema (a whole-line location has
// no columns there).
TEST_F(Preprocess, IncludeChainsInMessages) {
  testkit::write_file(dir / "unterm.h", "#if 1\nint h;\n");
  testkit::write_file(dir / "outer.h", "#include \"inner.h\"\n");
  testkit::write_file(dir / "inner.h", "#error deep\n");
  testkit::write_file(dir / "chain.c",
                      "int a;\n#include \"outer.h\"\n#include \"unterm.h\"\n"
                      "#include <missing.h>\n");
  auto r = vx({"-c", "chain.c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "In file included from outer.h:1,\n"
            "                 from chain.c:2:\n"
            "inner.h:1:2: error: #error deep\n"
            "    1 | #error deep\n"
            "      |  ^~~~~\n"
            "In file included from chain.c:3:\n"
            "unterm.h:1: error: unterminated #if\n"
            "    1 | #if 1\n"
            "      | \n"
            "chain.c:4:10: fatal error: missing.h: No such file or directory\n"
            "    4 | #include <missing.h>\n"
            "      |          ^~~~~~~~~~~\n"
            "compilation terminated.\n");
  r = vx({"-c", "chain.c", "-fdiagnostics-format=sarif-stderr"});
  EXPECT_EQ(r.status, 1);
  jr::Value log = sarif_check::log(r.err.substr(0, r.err.find('\n') + 1));
  const jr::Value &results = log["runs"][0]["results"];
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1]["message"]["text"].text, "unterminated #if");
  EXPECT_FALSE(results[1]["locations"][0]["physicalLocation"]["region"].has(
      "startColumn"));
}

// vexcomp killed while it preprocesses (here blocked reading a header
// that is a FIFO held open by a writer that never writes, seen open among
// its descriptors) leaves no
// temporary text behind, with its text in memory for the pipe to clang
// and with the file the text takes without line markers (-P).
TEST_F(Preprocess, KilledCompileLeavesNoText) {
  testkit::run_program({"mkfifo", dir / "fifo.h"});
  testkit::write_file(dir / "f.c", "#include \"fifo.h\"\nint x;\n");
  const std::string vexcomp =
      stage + "/usr/libexec/vexel/armv7-sorvik-linux-musleabihf/13.3.0/vexcomp";
  testkit::RunOptions o;
  o.cwd = dir.path();
  o.env["TMPDIR"] = dir.path();
  o.env["VEXCOMP"] = vexcomp;
  for (const char *flags : {"", "-P"}) {
    o.env["FLAGS"] = flags;
    auto r = testkit::run_program(
        {"sh", "-c",
         "exec 3<>fifo.h\n"
         "\"$VEXCOMP\" $FLAGS f.c -o f.s 3>&- & pid=$!; n=0\n"
         "reading() { ls -l /proc/$pid/fd 2>/dev/null | grep -q fifo.h; }\n"
         "while [ $n -lt 400 ]; do\n"
         "  if reading; then echo started; break; fi\n"
         "  sleep 0.05; n=$((n + 1)); done\n"
         "kill -TERM $pid; wait $pid; echo \"status $?\"\n"
         "ls ./*.i ./*.s 2>/dev/null; true"},
        o);
    EXPECT_EQ(r.out, "started\nstatus 143\n") << flags;
  }
}

// The same error as JSON and as SARIF: one result per message, with the
// line and the columns of the text form; the SARIF log passes the schema.
TEST_F(Preprocess, ErrorsAsJsonAndSarif) {
  testkit::write_file(dir / "bad.c", "int x;\n\t#error tabbed\n");
  auto r = vx({"-c", "bad.c", "-fdiagnostics-format=json"});
  EXPECT_EQ(r.status, 1);
  // vexcomp's document comes first, then the driver's own.
  std::string first = r.err.substr(0, r.err.find('\n') + 1);
  jr::Value doc = jr::parse_line(first);
  ASSERT_EQ(doc.size(), 1u) << first;
  EXPECT_EQ(doc[0]["kind"].text, "error");
  EXPECT_EQ(doc[0]["message"].text, "#error tabbed");
  const jr::Value &caret = doc[0]["locations"][0]["caret"];
  EXPECT_EQ(caret["file"].text, "bad.c");
  EXPECT_EQ(caret["line"].text, "2");
  EXPECT_EQ(caret["byte-column"].text, "3");
  EXPECT_EQ(caret["display-column"].text, "10");

  r = vx({"-c", "bad.c", "-fdiagnostics-format=sarif-stderr"});
  EXPECT_EQ(r.status, 1);
  first = r.err.substr(0, r.err.find('\n') + 1);
  jr::Value log = sarif_check::log(first);
  const jr::Value &run = log["runs"][0];
  EXPECT_EQ(run["tool"]["driver"]["name"].text, "vexcomp");
  ASSERT_EQ(run["results"].size(), 1u);
  const jr::Value &result = run["results"][0];
  EXPECT_EQ(result["level"].text, "error");
  EXPECT_EQ(result["message"]["text"].text, "#error tabbed");
  const jr::Value &region =
      result["locations"][0]["physicalLocation"]["region"];
  EXPECT_EQ(region["startLine"].text, "2");
  EXPECT_EQ(region["startColumn"].text, "10");
}

// A compile: clang reads our preprocessed text ("-x cpp-output") and gets
// no preprocessor option; the program built from real headers runs.
TEST_F(Preprocess, ClangOnlyTranslates) {
  testkit::write_file(dir / "p.c",
                      "#include <stdio.h>\n"
                      "#include <stdarg.h>\n"
                      "#include <stddef.h>\n"
                      "#include <stdint.h>\n"
                      "#include <limits.h>\n"
                      "#include <float.h>\n"
                      "#include <math.h>\n"
                      "#include <string.h>\n"
                      "#include <stdlib.h>\n"
                      "#include <setjmp.h>\n"
                      "#include \"local.h\"\n"
                      "static int sum(int n, ...) {\n"
                      "  va_list ap; va_start(ap, n); int s = 0;\n"
                      "  while (n--) s += va_arg(ap, int);\n"
                      "  va_end(ap); return s; }\n"
                      "int main(void) { jmp_buf j; if (setjmp(j) == 0) "
                      "longjmp(j, 1);\n"
                      "  printf(\"%d %d %zu %.1f %s\\n\", sum(3, 1, 2, 3), "
                      "INT_MAX == INT32_MAX, offsetof(struct { char c; "
                      "double d; }, d), sqrt(16.0), strchr(\"ab\", 'b'));\n"
                      "  return DBL_DIG == 15 ? 0 : 1; }\n");
  auto r = vx({"-v", "-O1", "-DUNUSED=1", "-I.", "p.c", "-o", "p", "-lm"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string clang_line;
  size_t at = r.err.find("\nclang ");
  ASSERT_NE(at, std::string::npos) << r.err;
  clang_line = r.err.substr(at + 1, r.err.find('\n', at + 1) - at - 1);
  EXPECT_TRUE(contains(clang_line, " -x cpp-output ")) << clang_line;
  for (const char *word : {" -I", " -D", " -isystem", " -include"})
    EXPECT_FALSE(contains(clang_line, word)) << clang_line;
  auto run = testkit::run_program({"qemu-arm-static", "-L", stage, dir / "p"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "6 1 8 4.0 b\n");
}

// An assembler source is preprocessed by our engine in its assembler mode
// and then assembled.
TEST_F(Preprocess, AssemblerSourcesArePreprocessedByUs) {
  testkit::write_file(dir / "a.S",
                      "#define NAME twice\n"
                      "#ifdef __ASSEMBLER__\n"
                      "\t.text\n\t.globl NAME\n\t.type NAME, %function\n"
                      "NAME:\tadd r0, r0, r0 @ doubled\n\tbx lr\n"
                      "#endif\n");
  testkit::write_file(dir / "m.c",
                      "int twice(int);\n"
                      "int main(void) { return twice(21) == 42 ? 0 : 1; }\n");
  auto r = vx({"-E", "-P", "a.S"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            " .text\n .globl twice\n .type twice, %function\n"
            "twice: add r0, r0, r0 @ doubled\n bx lr\n");
  r = vx({"m.c", "a.S", "-o", "m"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto run = testkit::run_program({"qemu-arm-static", "-L", stage, dir / "m"});
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
