// Preprocessor inputs that used to end in an internal error, a crash, a
// sanitizer report or a wrong text, through the installed driver as a user
// meets them: each gives its right text, or one error at a valid place.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "vexcomp/staged_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using vexcomp_test::run_vexel;

size_t count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1))
    n++;
  return n;
}

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

class PreprocessFaults : public ::testing::Test {
 protected:
  // Writes FILES (name, text) into the test's directory and runs the
  // driver there.
  testkit::RunResult vx(const std::map<std::string, std::string> &files,
                        std::vector<std::string> args,
                        std::map<std::string, std::string> env = {}) {
    for (const auto &f : files) {
      if (f.first.find('/') != std::string::npos)
        testkit::run_program(
            {"mkdir", "-p", dir / f.first.substr(0, f.first.rfind('/'))});
      testkit::write_file(dir / f.first, f.second);
    }
    testkit::RunResult r = run_vexel(dir.path(), std::move(args), "", env);
    // A sanitizer report in vexcomp reaches the user only as status 1.
    EXPECT_FALSE(contains(r.err, "Sanitizer")) << r.err;
    EXPECT_FALSE(contains(r.err, "runtime error:")) << r.err;
    EXPECT_FALSE(contains(r.err, "internal compiler error")) << r.err;
    EXPECT_FALSE(contains(r.err, "confused by earlier errors")) << r.err;
    return r;
  }

  testkit::TempDir dir;
};

// Pasting with an empty argument gives the other operand (a placemarker),
// in text and in #if alike; a compile sees the same.
TEST_F(PreprocessFaults, PastingEmptyArguments) {
  std::map<std::string, std::string> files = {
      {"p.c",
       "#define CAT3(a,b,c) int a##b##c;\n"
       "CAT3(,,v)\n"
       "#define C2(a,b) [a##b]\n"
       "C2(,) C2(x,) C2(,y)\n"
       "#define SUM(a,b,c) 1 + a##b##c\n"
       "#if SUM(,,2) == 3\n"
       "yes\n"
       "#endif\n"}};
  testkit::RunResult r = vx(files, {"-E", "-P", "p.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "int v;\n[] [x] [y]\nyes\n");
  EXPECT_EQ(r.err, "");
  r = vx({{"q.c", "#define CAT3(a,b,c) int a##b##c;\nCAT3(,,v)\n"}},
         {"-c", "q.c", "-o", "q.o"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// An argument list cut off by the end of the file, after another
// expansion, across directives or at the end of a header, is one error at
// the macro's name, in text and in SARIF.
TEST_F(PreprocessFaults, UnterminatedArgumentLists) {
  struct Case {
    const char *what;
    std::map<std::string, std::string> files;
    std::string where;  // the error's place
  } cases[] = {
      {"after another expansion",
       {{"u.c", "#define B M\nB\n#define C()\nC(\n#define Z\n"}},
       "u.c:4:1: error: unterminated argument list invoking macro \"C\""},
      {"across a conditional",
       {{"u.c", "#define C(x)\nC(\n#if 1\n#endif\n"}},
       "u.c:2:1: error: unterminated argument list invoking macro \"C\""},
      {"at the end of a header",
       {{"u.c", "#include \"h.h\"\nafter\n"},
        {"h.h", "#define F(x) x\nF(1,\n"}},
       "h.h:2:1: error: unterminated argument list invoking macro \"F\""},
      {"a name from an expansion",
       {{"u.c", "#define F(x) x\n#define G F\nG(1,\n"}},
       "error: unterminated argument list invoking macro \"F\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testkit::run_program({"rm", "-f", dir / "h.h"});
    testkit::RunResult r = vx(c.files, {"-E", "u.c", "-o", "u.i"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, c.where)) << r.err;
    EXPECT_EQ(count(r.err, "error:"), 1u) << r.err;
    r = vx(c.files, {"-E", "u.c", "-o", "u.i",
                     "-fdiagnostics-format=sarif-stderr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.err, "\"level\": \"error\""), 1u) << r.err;
    EXPECT_TRUE(contains(r.err, "\"startColumn\": 1")) << r.err;
    // The traditional-C warning that follows is at the name too (the
    // end-of-file token after the list has no place of its own).
    r = vx(c.files, {"-E", "u.c", "-o", "u.i", "-Wtraditional"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "must be used with arguments in traditional C"))
        << r.err;
  }
}

// Lines at the top of the range #line accepts, and the lines after them:
// messages name them, SARIF carries them and the -E text marks them once.
TEST_F(PreprocessFaults, LineNumbersNearTheTop) {
  testkit::RunResult r =
      vx({{"l.c", "#line 2147483646\n#warning w\nint x;\n"}}, {"-E", "l.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.err, "l.c:2147483646:2: warning: #warning w"))
      << r.err;
  EXPECT_FALSE(contains(r.err, "..")) << r.err;
  r = vx({}, {"-c", "l.c", "-o", "l.o"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "l.c:2147483646:2: warning: #warning w"))
      << r.err;

  r = vx({{"m.c", "#line 2147483647\n#warning w\n\n#warning past\n"}},
         {"-E", "m.c", "-o", "m.i"});
  EXPECT_TRUE(contains(r.err, "m.c:2147483647:2: warning: #warning w"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "m.c:2147483649:2: warning: #warning past"))
      << r.err;
  EXPECT_FALSE(contains(r.err, "..")) << r.err;
  r = vx({}, {"-E", "m.c", "-o", "m.i", "-fdiagnostics-format=sarif-stderr"});
  EXPECT_TRUE(contains(r.err, "\"startLine\": 2147483647")) << r.err;
  EXPECT_TRUE(contains(r.err, "\"startLine\": 2147483649")) << r.err;

  r = vx({{"n.c", "#line 2147483647\nint x;\n#include \"h.h\"\nint y;\n"},
          {"h.h", "int in_h;\n"}},
         {"-E", "n.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "# 2147483647 \"n.c\"\nint x;\n# 1 \"h.h\" 1\n"
                              "int in_h;\n# 2147483649 \"n.c\" 2\nint y;\n"))
      << r.out;
  EXPECT_EQ(count(r.out, "# 2147483649 "), 1u) << r.out;
}

// __TIMESTAMP__ is the file's modification time.
TEST_F(PreprocessFaults, TimestampIsTheFileTime) {
  testkit::write_file(dir / "t.c", "const char t[] = __TIMESTAMP__;\n");
  testkit::run_program({"touch", "-d", "2020-02-03 04:05:06Z", dir / "t.c"});
  testkit::RunResult r = vx({}, {"-E", "-P", "t.c"}, {{"TZ", "UTC"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "const char t[] = \"Mon Feb  3 04:05:06 2020\";\n");
  EXPECT_EQ(r.err, "");
}

// A macro that #ifdef, #ifndef, #elifdef or defined tests is used.
TEST_F(PreprocessFaults, TestedMacrosAreUsed) {
  testkit::RunResult r = vx(
      {{"m.c",
        "#define HAVE_FOO 1\n#ifdef HAVE_FOO\n#endif\n"
        "#define B 1\n#ifndef B\n#endif\n"
        "#define E\n#if 0\n#elifdef E\n#endif\n"
        "#define D 1\n#if defined D\n#endif\n"
        "#define UNUSED\n"}},
      {"-E", "-std=c2x", "-Wunused-macros", "m.c", "-o", "m.i"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.err, "is not used"), 1u) << r.err;
  EXPECT_TRUE(contains(r.err, "macro \"UNUSED\" is not used")) << r.err;
}

// C23's example: an empty __VA_OPT__ between two pastes is a placemarker.
TEST_F(PreprocessFaults, EmptyVaOptBetweenPastes) {
  testkit::RunResult r = vx(
      {{"v.c",
        "#define H(...) a ## __VA_OPT__(b c) ## d\n"
        "H() H(1)\n"
        "#define H2(x, ...) x ## __VA_OPT__() ## d\n"
        "H2(a) H2(,1) H2(a,1)\n"}},
      {"-E", "-P", "v.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ad ab cd\nad d ad\n");
}

// A call with the wrong number of arguments: the error and the note at the
// definition (also on the first line), and in traditional mode the call
// stays as written.
TEST_F(PreprocessFaults, WrongArgumentCounts) {
  std::map<std::string, std::string> files = {
      {"w.c", "#define f(x) [x]\nf(1,2) end\n"}};
  for (bool traditional : {false, true}) {
    SCOPED_TRACE(traditional ? "traditional" : "standard");
    std::vector<std::string> args = {"-E", "-P", "w.c"};
    if (traditional)
      args.push_back("-traditional-cpp");
    testkit::RunResult r = vx(files, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "macro \"f\" passed 2 arguments, but takes "
                                "just 1"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "w.c:1: note: macro \"f\" defined here"))
        << r.err;
    if (traditional)
      EXPECT_EQ(r.out, "f(1,2) end\n");
  }
}

// A universal character above U+10FFFF in an identifier is an error, and
// the identifier keeps it: its five- and six-byte forms spell back as
// written (they were misread as four-byte ones, ending in an internal
// error and a wrong spelling), in the text and in a macro's name.
TEST_F(PreprocessFaults, IdentifierUcnsBeyondTheCodespace) {
  std::map<std::string, std::string> files = {
      {"u.c", "a\\U02110000 b\\U7FFFFFFF\\u00e9 c\n"
              "#define m\\U00110000 1\n"}};
  testkit::RunResult r = vx(files, {"-E", "-P", "u.c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a\\U02110000 b\\U7fffffff\\U000000e9 c\n");
  for (const char *e :
       {"u.c:1:1: error: universal character \\U02110000 is not valid in an "
        "identifier",
        "u.c:1:13: error: universal character \\U7FFFFFFF is not valid in an "
        "identifier",
        "u.c:2:9: error: universal character \\U00110000 is not valid in an "
        "identifier"})
    EXPECT_TRUE(contains(r.err, e)) << r.err;
  r = vx(files, {"-E", "-dM", "u.c"});
  EXPECT_TRUE(contains(r.out, "#define m\\U00110000 1\n")) << r.out;
  r = vx(files, {"-c", "u.c", "-o", "u.o"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(count(r.err, "error:"), 3u) << r.err;
}

// #warning is shown in a header found through -isystem.
TEST_F(PreprocessFaults, WarningDirectiveInSystemHeader) {
  testkit::RunResult r =
      vx({{"s.c", "#include <s.h>\n#include \"q.h\"\n"},
          {"sys/s.h", "#warning from a system header\n"},
          {"q.h", "#pragma GCC system_header\n#warning from a marked one\n"}},
         {"-E", "-isystem", "sys", "-I.", "s.c", "-o", "s.i"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.err, "sys/s.h:1:2: warning: #warning from a system "
                              "header"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "warning: #warning from a marked one")) << r.err;
}

// Inside a macro's arguments a directive whose # is in column 1 is not
// indented for -Wtraditional; one after blanks is, in -E and in a compile.
TEST_F(PreprocessFaults, TraditionalIndentInsideMacroArguments) {
  std::map<std::string, std::string> files = {
      {"t.c", "#define f(x) x\n"
              "int a = f(1\n#if 1\n+2\n#endif\n);\n"
              "int b = f(3\n  #if 1\n+4\n#endif\n);\n"}};
  for (const char *mode : {"-E", "-c"}) {
    SCOPED_TRACE(mode);
    testkit::RunResult r = vx(files, {mode, "-Wtraditional", "t.c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.err, "with the # indented"), 1u) << r.err;
    EXPECT_TRUE(contains(r.err, "t.c:8:4: warning: traditional C ignores #if "
                                "with the # indented [-Wtraditional]"))
        << r.err;
    if (std::string(mode) == "-E")
      EXPECT_TRUE(contains(r.out, "int a = 1 +2")) << r.out;
  }
}

}  // namespace
