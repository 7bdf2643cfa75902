// clang's messages about the C code as users meet them through the
// installed driver: each one reported through our diagnostics, in text,
// JSON and SARIF, at our locations (include chain, quoting, columns), with
// its warning option, ranges and fix-its, and under our settings
// (-Werror=, -fmax-errors=, -Wfatal-errors, colours, patches).  Every JSON
// document must parse strictly and every SARIF log must pass the schema.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "json/json_reader.h"
#include "json/sarif_check.h"
#include "vexcomp/staged_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using testkit::file_exists;
using testkit::read_file;
using vexcomp_test::run_vexel;

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The first line of TEXT, newline included.
std::string first_line(const std::string &text) {
  return text.substr(0, text.find('\n') + 1);
}

// Adds a failure unless TEXT (one JSON document) parses strictly, then
// parses it for the test's own checks.
jr::Value strict_json(const std::string &text) {
  testkit::TempDir dir;
  testkit::write_file(dir / "doc.json", text);
  testkit::RunResult r = testkit::run_program(
      {"python3", "-c",
       "import json, sys\n"
       "json.loads(open(sys.argv[1], encoding='utf-8').read(), strict=True)\n",
       dir / "doc.json"});
  EXPECT_TRUE(r.exited && r.status == 0)
      << "not strict JSON:\n" << r.err << "document: " << text;
  return jr::parse_line(text);
}

class ClangMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::write_file(dir / "cerr.c",
                        "int main(void) {\n  return undeclared_x;\n}\n");
    testkit::write_file(dir / "fixit.c",
                        "int printf(const char *, ...);\n"
                        "void p(long v) {\n"
                        "  printf(\"%d\\n\", v);\n"
                        "}\n");
    // Diagnostic pragmas only clang reads make the warning an error, or
    // keep it a warning under -Werror.
    for (const char *kind : {"error", "warning"})
      testkit::write_file(dir / ("p" + std::string(kind) + ".c"),
                          "#pragma GCC diagnostic " + std::string(kind) +
                              " \"-Wformat\"\n"
                              "int printf(const char *, ...);\n"
                              "void p(long v) {\n"
                              "  printf(\"%d\\n\", v);\n"
                              "}\n");
    testkit::write_file(dir / "bad.h",
                        "struct s { int a; };\n"
                        "int bad(struct s *p) { return p->b; }\n");
    testkit::write_file(dir / "hdr.c",
                        "int before;\n#include \"bad.h\"\nint after;\n");
    // Columns after a macro expansion, a removed comment and a tab count
    // in the source line, not in the preprocessed text clang read; a
    // place inside an expansion is the macro's name.
    testkit::write_file(dir / "mac.c",
                        "#define ZERO (0)\n"
                        "#define BAD (nope)\n"
                        "int f(int *p) {\n"
                        "\treturn ZERO /* c */ + *p + q1; // end\n"
                        "}\n"
                        "int g(void) { return BAD; }\n");
    // A place after the last token of a header's line.
    testkit::write_file(dir / "semi.h", "int x = 1\nint y;\n");
    testkit::write_file(dir / "semi.c", "#include \"semi.h\"\nint z;\n");
  }

  testkit::RunResult vx(std::vector<std::string> args) {
    return run_vexel(dir.path(), std::move(args));
  }

  testkit::TempDir dir;
};

const char cerr_text[] =
    "cerr.c:2:10: error: use of undeclared identifier 'undeclared_x'\n"
    "    2 |   return undeclared_x;\n"
    "      |          ^\n";
const char fixit_text[] =
    "fixit.c:3:18: warning: format specifies type 'int' but the argument has "
    "type 'long' [-Wformat=]\n"
    "    3 |   printf(\"%d\\n\", v);\n"
    "      |           ~~     ^\n"
    "      |           %ld\n";
const char hdr_text[] =
    "In file included from hdr.c:2:\n"
    "bad.h:2:34: error: no member named 'b' in 'struct s'\n"
    "    2 | int bad(struct s *p) { return p->b; }\n"
    "      |                               ~  ^\n";

// Text: our layout, our include chain and quoting, our option tag; the
// status follows our error count.
TEST_F(ClangMessages, Text) {
  struct Case {
    const char *file;
    const char *err;
    int status;
  } cases[] = {
      {"cerr.c", cerr_text, 1},
      {"fixit.c", fixit_text, 0},
      {"hdr.c", hdr_text, 1},
      {"mac.c",
       "mac.c:4:36: error: use of undeclared identifier 'q1'\n"
       "    4 |         return ZERO /* c */ + *p + q1; // end\n"
       "      |                                    ^\n"
       "mac.c:6:22: error: use of undeclared identifier 'nope'\n"
       "    6 | int g(void) { return BAD; }\n"
       "      |                      ^\n",
       1},
      {"semi.c",
       "In file included from semi.c:1:\n"
       "semi.h:1:10: error: expected ';' after top level declarator\n"
       "    1 | int x = 1\n"
       "      |          ^\n"
       "      |          ;\n",
       1},
  };
  for (const Case &c : cases) {
    auto r = vx({"-c", c.file, "-o", "out.o"});
    EXPECT_EQ(r.err, c.err) << c.file;
    EXPECT_EQ(r.status, c.status) << c.file;
    // Compiled from the kept preprocessed text, the messages are the same:
    // its line markers give the chain and the files to quote.
    r = vx({"-c", c.file, "-o", "out.o", "-save-temps"});
    EXPECT_EQ(r.err, c.err) << c.file << " -save-temps";
  }
}

// JSON on the error stream and in the file: the messages with their kinds,
// options, URLs, ranges and fix-its, in documents that parse strictly.
TEST_F(ClangMessages, Json) {
  for (const char *format : {"json", "json-file"}) {
    SCOPED_TRACE(format);
    auto document = [&](const char *file) {
      auto r = vx({"-c", file, std::string("-fdiagnostics-format=") + format});
      std::string text =
          format == std::string("json")
              ? first_line(r.err)
              : read_file(dir / (std::string(file) + ".vexel.json"));
      if (format == std::string("json-file"))
        EXPECT_EQ(r.err, "") << file;
      return std::make_pair(r.status, strict_json(text));
    };

    auto [status, doc] = document("cerr.c");
    EXPECT_EQ(status, 1);
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc[0]["kind"].text, "error");
    EXPECT_EQ(doc[0]["message"].text,
              "use of undeclared identifier 'undeclared_x'");
    EXPECT_FALSE(doc[0].has("option"));
    const jr::Value &caret = doc[0]["locations"][0]["caret"];
    EXPECT_EQ(caret["file"].text, "cerr.c");
    EXPECT_EQ(caret["line"].text, "2");
    EXPECT_EQ(caret["column"].text, "10");

    std::tie(status, doc) = document("fixit.c");
    EXPECT_EQ(status, 0);
    ASSERT_EQ(doc.size(), 1u);
    const jr::Value &w = doc[0];
    EXPECT_EQ(w["kind"].text, "warning");
    EXPECT_EQ(w["option"].text, "-Wformat=");
    EXPECT_TRUE(contains(w["option_url"].text, "#index-Wformat="))
        << w["option_url"].text;
    const jr::Value &location = w["locations"][0];
    EXPECT_EQ(location["caret"]["column"].text, "18");
    const jr::Value &range = w["locations"][1];
    EXPECT_EQ(range["caret"]["column"].text, "11");
    // The conversion's range ends with it, where its fix-it ends.
    EXPECT_EQ(range["finish"]["column"].text, "12");
    ASSERT_EQ(w["fixits"].size(), 1u);
    EXPECT_EQ(w["fixits"][0]["string"].text, "%ld");
    EXPECT_EQ(w["fixits"][0]["start"]["column"].text, "11");
    EXPECT_EQ(w["fixits"][0]["next"]["column"].text, "13");

    std::tie(status, doc) = document("hdr.c");
    EXPECT_EQ(status, 1);
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc[0]["message"].text, "no member named 'b' in 'struct s'");
    EXPECT_EQ(doc[0]["locations"][0]["caret"]["file"].text, "bad.h");
    EXPECT_EQ(doc[0]["locations"][0]["caret"]["line"].text, "2");
    EXPECT_EQ(doc[0]["locations"][0]["caret"]["column"].text, "34");
  }
}

// SARIF on the error stream and in the file: one result per message, with
// its level, rule, region, fix and the file's contents; every log passes
// the schema.
TEST_F(ClangMessages, Sarif) {
  for (const char *format : {"sarif-stderr", "sarif-file"}) {
    SCOPED_TRACE(format);
    auto result_of = [&](const char *file, int status) {
      auto r = vx({"-c", file, std::string("-fdiagnostics-format=") + format});
      EXPECT_EQ(r.status, status) << file;
      std::string text = format == std::string("sarif-stderr")
                             ? first_line(r.err)
                             : read_file(dir / (std::string(file) + ".sarif"));
      jr::Value log = sarif_check::log(text);
      const jr::Value &run = log["runs"][0];
      EXPECT_EQ(run["results"].size(), 1u) << text;
      EXPECT_TRUE(run["artifacts"][0].has("contents")) << text;
      return run;
    };

    jr::Value run = result_of("cerr.c", 1);
    const jr::Value &e = run["results"][0];
    EXPECT_EQ(e["level"].text, "error");
    EXPECT_EQ(e["message"]["text"].text,
              "use of undeclared identifier 'undeclared_x'");
    const jr::Value &region = e["locations"][0]["physicalLocation"]["region"];
    EXPECT_EQ(region["startLine"].text, "2");
    EXPECT_EQ(region["startColumn"].text, "10");

    run = result_of("fixit.c", 0);
    const jr::Value &w = run["results"][0];
    EXPECT_EQ(w["level"].text, "warning");
    EXPECT_EQ(w["ruleId"].text, "-Wformat=");
    const jr::Value &fix =
        w["fixes"][0]["artifactChanges"][0]["replacements"][0];
    EXPECT_EQ(fix["insertedContent"]["text"].text, "%ld");
    EXPECT_EQ(fix["deletedRegion"]["startColumn"].text, "11");
    EXPECT_EQ(fix["deletedRegion"]["endColumn"].text, "13");

    run = result_of("hdr.c", 1);
    const jr::Value &h = run["results"][0];
    EXPECT_EQ(h["level"].text, "error");
    EXPECT_EQ(h["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
                  .text,
              "bad.h");
  }
}

// A range clang gives inside a format string ends with its conversion,
// whatever follows it in the literal.
TEST_F(ClangMessages, FormatConversionRanges) {
  struct Case {
    const char *call;    // a printf or scanf call of q(long v, int n)
    const char *quoted;  // our quote of it, caret line included
  } cases[] = {
      {"printf(\"%d\", v);",
       "    4 |   printf(\"%d\", v);\n"
       "      |           ~~   ^\n"},
      {"printf(\"%s|%d\\n\", v, n);",
       "    4 |   printf(\"%s|%d\\n\", v, n);\n"
       "      |           ~~        ^\n"},
      {"printf(\"%-8.3ld items\\n\", n);",
       "    4 |   printf(\"%-8.3ld items\\n\", n);\n"
       "      |           ~~~~~~~           ^\n"},
      // A scanf set: up to its "]", as clang's fix-it.
      {"scanf(\"%[ab]|\", &n);",
       "    4 |   scanf(\"%[ab]|\", &n);\n"
       "      |          ~~~~     ^~\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    testkit::write_file(dir / "conv.c",
                        std::string("int printf(const char *, ...);\n"
                                    "int scanf(const char *, ...);\n"
                                    "void q(long v, int n) {\n  ") +
                            c.call + "\n}\n");
    auto r = vx({"-c", "conv.c", "-o", "out.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, c.quoted)) << r.err;
  }
}

// Our settings act on clang's messages as on our own.
TEST_F(ClangMessages, OurSettingsApply) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"-Werror= makes the warning an error",
       {"-c", "fixit.c", "-Werror=format"},
       1,
       {"fixit.c:3:18: error: format specifies", "[-Werror=format=]"},
       {"warning:"}},
      {"-Werror",
       {"-c", "fixit.c", "-Werror"},
       1,
       {"error: format specifies", "[-Werror=format=]",
        "all warnings being treated as errors"},
       {}},
      {"-Wno-error= undoes -Werror",
       {"-c", "fixit.c", "-Werror", "-Wno-error=format"},
       0,
       {"warning: format specifies", "[-Wformat=]"},
       {"error"}},
      {"-w silences it", {"-c", "fixit.c", "-w"}, 0, {}, {"warning"}},
      {"a diagnostic pragma's error stays an error",
       {"-c", "perror.c"},
       1,
       {"perror.c:4:18: error: format specifies", "[-Werror=format=]",
        "some warnings being treated as errors"},
       {"warning:"}},
      {"a diagnostic pragma's warning stays a warning under -Werror",
       {"-c", "pwarning.c", "-Werror"},
       0,
       {"pwarning.c:4:18: warning: format specifies", "[-Wformat=]"},
       {"error"}},
      {"parseable fix-its",
       {"-c", "fixit.c", "-fdiagnostics-parseable-fixits"},
       0,
       {"fix-it:\"fixit.c\":{3:11-3:13}:\"%ld\"\n"},
       {}},
      {"the patch",
       {"-c", "fixit.c", "-fdiagnostics-generate-patch"},
       0,
       {"--- fixit.c\n+++ fixit.c\n", "-  printf(\"%d\\n\", v);\n",
        "+  printf(\"%ld\\n\", v);\n"},
       {}},
      {"colours",
       {"-c", "cerr.c", "-fdiagnostics-color=always"},
       1,
       {"\033[01;31m\033[Kerror: \033[m\033[K"},
       {}},
      {"no line numbers",
       {"-c", "cerr.c", "-fno-diagnostics-show-line-numbers"},
       1,
       {"\n   return undeclared_x;\n"},
       {"    2 |"}},
      {"no caret",
       {"-c", "hdr.c", "-fno-diagnostics-show-caret"},
       1,
       {"In file included from hdr.c:2:\nbad.h:2:34: error: no member named "
        "'b' in 'struct s'\n"},
       {"    2 |"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "out.o"});
    auto r = vx(args);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    for (const std::string &p : c.present)
      EXPECT_TRUE(contains(r.err, p)) << c.name << ": no " << p << " in\n"
                                      << r.err;
    for (const std::string &a : c.absent)
      EXPECT_FALSE(contains(r.err, a)) << c.name << ": " << a << " in\n"
                                       << r.err;
  }
}

// The error limit and -Wfatal-errors count clang's errors too, and their
// early end still writes the document.
TEST_F(ClangMessages, ErrorLimitWritesTheDocument) {
  testkit::write_file(dir / "many.c",
                      "int f(void) { return a + b + c; }\n");
  auto r = vx({"-c", "many.c", "-fmax-errors=1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "many.c:1:22: error: use of undeclared identifier 'a'\n"
            "    1 | int f(void) { return a + b + c; }\n"
            "      |                      ^\n"
            "compilation terminated due to -fmax-errors=1.\n");
  r = vx({"-c", "many.c", "-Wfatal-errors"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "identifier 'a'\n")) << r.err;
  EXPECT_FALSE(contains(r.err, "identifier 'b'")) << r.err;
  EXPECT_TRUE(contains(r.err, "compilation terminated due to -Wfatal-errors."))
      << r.err;

  r = vx({"-c", "many.c", "-fmax-errors=2", "-fdiagnostics-format=json"});
  EXPECT_EQ(r.status, 1);
  jr::Value doc = strict_json(first_line(r.err));
  ASSERT_EQ(doc.size(), 2u) << r.err;
  EXPECT_EQ(doc[1]["message"].text, "use of undeclared identifier 'b'");

  r = vx({"-c", "many.c", "-fmax-errors=1", "-fdiagnostics-format=sarif-file"});
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(file_exists(dir / "many.c.sarif"));
  jr::Value log = sarif_check::log(read_file(dir / "many.c.sarif"));
  EXPECT_EQ(log["runs"][0]["results"].size(), 1u);

  // Our preprocessor's errors under the limit, as JSON.
  testkit::write_file(dir / "pp.c", "#error one\n#error two\n");
  r = vx({"-c", "pp.c", "-fmax-errors=1", "-fdiagnostics-format=json"});
  EXPECT_EQ(r.status, 1);
  doc = strict_json(first_line(r.err));
  ASSERT_EQ(doc.size(), 1u) << r.err;
  EXPECT_EQ(doc[0]["message"].text, "#error one");
}

// A message whose warning option only clang has keeps clang's option name
// in its text, and carries no option of ours.
TEST_F(ClangMessages, ClangOnlyOptionStaysInTheText) {
  testkit::write_file(dir / "cmp.c",
                      "int t(unsigned char c) { return c > 300; }\n");
  auto r = vx({"-c", "cmp.c", "-o", "out.o", "-fdiagnostics-format=json"});
  EXPECT_EQ(r.status, 0);
  jr::Value doc = strict_json(first_line(r.err));
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0]["message"].text,
            "result of comparison of constant 300 with expression of type "
            "'unsigned char' is always false "
            "[-Wtautological-constant-out-of-range-compare]");
  EXPECT_FALSE(doc[0].has("option"));
}

// The driver never writes the compiler's document file: with -dumpbase
// before or after the format, D/bb's document keeps the compiler's result
// and no hidden document appears in the working directory.
TEST_F(ClangMessages, DriverKeepsTheCompilersDocument) {
  testkit::run_program({"mkdir", "-p", dir / "D"});
  struct Case {
    const char *format;
    const char *suffix;
  } cases[] = {{"json-file", ".vexel.json"}, {"sarif-file", ".sarif"}};
  for (const Case &c : cases)
    for (bool dumpbase_first : {true, false}) {
      SCOPED_TRACE(std::string(c.format) + (dumpbase_first ? " after" : " before"));
      std::string format = std::string("-fdiagnostics-format=") + c.format;
      std::vector<std::string> args = {"-c", "cerr.c", "-o", "out.o"};
      if (dumpbase_first)
        args.insert(args.end(), {"-dumpbase", "D/bb", format});
      else
        args.insert(args.end(), {format, "-dumpbase", "D/bb"});
      testkit::run_program({"rm", "-f", dir / ("D/bb" + std::string(c.suffix))});
      auto r = vx(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_FALSE(file_exists(dir / c.suffix));
      std::string text = read_file(dir / ("D/bb" + std::string(c.suffix)));
      EXPECT_TRUE(contains(text, "undeclared_x")) << text;
      if (c.suffix == std::string(".sarif"))
        sarif_check::log(text);
      else
        strict_json(text);
    }
}

// Messages the driver reports after a compile that wrote a document file
// with the same -dumpbase (or without one, the same input) join that
// document: the compiler's come first (in SARIF its run, then the
// driver's run), each format stays valid, no hidden document appears, and
// a document left by an earlier run is not taken up again.
TEST_F(ClangMessages, DriversMessagesJoinTheCompilersDocument) {
  testkit::write_file(dir / "w.c", "int main(void) { int unused_v; return 0; }\n");
  testkit::write_file(dir / "x.o", "");
  testkit::run_program({"mkdir", "-p", dir / "fake"});
  // Assemblers that are killed as soon as they start.
  testkit::write_file(dir / "fake/as", "#!/bin/sh\nkill -TERM $$\n");
  testkit::run_program({"chmod", "+x", dir / "fake/as"});
  testkit::run_program({"mkdir", "-p", dir / "crash"});
  testkit::write_file(dir / "crash/as",
                      "#!/bin/sh\nulimit -c 0\nkill -SEGV $$\n", 0755);
  struct Case {
    const char *name;
    std::vector<std::string> extra;
    const char *kind;
    const char *message;
    int status;
  } cases[] = {
      {"driver warning", {"x.o"}, "warning",
       "x.o: linker input file unused because linking not done", 0},
      {"driver fatal error", {"-B", "fake/"}, "fatal error",
       "Terminated signal terminated program as", 1},
      // The driver's internal error is written too (a SARIF notification).
      {"driver internal error", {"-B", "crash/"}, "internal compiler error",
       "Segmentation fault signal terminated program as", 4},
  };
  for (const Case &c : cases)
    for (const char *format : {"json-file", "sarif-file"})
    for (bool dumpbase : {true, false}) {
      bool sarif = format == std::string("sarif-file");
      std::string file = dir / (sarif ? "w.c.sarif" : "w.c.vexel.json");
      testkit::run_program({"rm", "-f", file});
      for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(std::string(c.name) + ", " + format +
                     (dumpbase ? ", -dumpbase" : "") + ", run " +
                     std::to_string(run));
        std::vector<std::string> args = {
            "-c", "-Wall", "w.c", std::string("-fdiagnostics-format=") + format};
        if (dumpbase)
          args.insert(args.end(), {"-dumpbase", "w.c"});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = vx(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_FALSE(file_exists(dir / ".vexel.json"));
        EXPECT_FALSE(file_exists(dir / ".sarif"));
        std::string text = read_file(file);
        if (sarif) {
          jr::Value log = sarif_check::log(text);
          ASSERT_EQ(log["runs"].size(), 2u) << text;
          const jr::Value &compiler = log["runs"][0];
          const jr::Value &driver = log["runs"][1];
          EXPECT_EQ(compiler["tool"]["driver"]["name"].text, "vexcomp");
          ASSERT_EQ(compiler["results"].size(), 1u) << text;
          EXPECT_EQ(compiler["results"][0]["message"]["text"].text,
                    "unused variable 'unused_v'");
          EXPECT_EQ(driver["tool"]["driver"]["name"].text, "vexel");
          const jr::Value &notes =
              driver["invocations"][0]["toolExecutionNotifications"];
          if (c.status == 4) {
            EXPECT_EQ(driver["results"].size(), 0u) << text;
            ASSERT_EQ(notes.size(), 1u) << text;
            EXPECT_EQ(notes[0]["message"]["text"].text, c.message);
            continue;
          }
          EXPECT_EQ(notes.size(), 0u) << text;
          ASSERT_EQ(driver["results"].size(), 1u) << text;
          EXPECT_EQ(driver["results"][0]["ruleId"].text, c.kind);
          EXPECT_EQ(driver["results"][0]["message"]["text"].text, c.message);
        } else {
          jr::Value doc = strict_json(text);
          ASSERT_EQ(doc.size(), 2u) << text;
          EXPECT_EQ(doc[0]["message"].text, "unused variable 'unused_v'");
          EXPECT_EQ(doc[1]["kind"].text, c.kind);
          EXPECT_EQ(doc[1]["message"].text, c.message);
          EXPECT_EQ(doc[1]["locations"].size(), 0u);
        }
      }
    }
}

// Under -save-temps the preprocessing step and the compile write the same
// document file in turn: it ends up with both steps' messages, with or
// without -dumpbase, and no hidden document appears; a second run gives
// the same document, not one with the first run's messages again.
TEST_F(ClangMessages, SaveTempsStepsShareTheDocument) {
  testkit::write_file(dir / "st.c", "#warning from the preprocessor\n"
                                    "int f(void) { int unused_v; return 0; }\n");
  for (const char *format : {"json-file", "sarif-file"})
    for (bool dumpbase : {false, true}) {
      bool sarif = format == std::string("sarif-file");
      std::string file = dir / (sarif ? "st.c.sarif" : "st.c.vexel.json");
      testkit::run_program({"rm", "-f", file});
      for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(std::string(format) + (dumpbase ? ", -dumpbase" : "") +
                     ", run " + std::to_string(run));
        std::vector<std::string> args = {
            "-c", "-Wall", "-save-temps", "st.c",
            std::string("-fdiagnostics-format=") + format};
        if (dumpbase)
          args.insert(args.end(), {"-dumpbase", "st.c"});
        auto r = vx(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(file_exists(dir / ".vexel.json"));
        EXPECT_FALSE(file_exists(dir / ".sarif"));
        std::string text = read_file(file);
        std::vector<std::string> messages;
        if (sarif) {
          jr::Value log = sarif_check::log(text);
          for (size_t i = 0; i < log["runs"].size(); ++i) {
            EXPECT_EQ(log["runs"][i]["tool"]["driver"]["name"].text,
                      "vexcomp");
            const jr::Value &results = log["runs"][i]["results"];
            for (size_t k = 0; k < results.size(); ++k)
              messages.push_back(results[k]["message"]["text"].text);
          }
        } else {
          jr::Value doc = strict_json(text);
          for (size_t i = 0; i < doc.size(); ++i)
            messages.push_back(doc[i]["message"].text);
        }
        EXPECT_EQ(messages,
                  (std::vector<std::string>{"#warning from the preprocessor",
                                            "unused variable 'unused_v'"}))
            << text;
      }
    }
}

// A clang that crashes, is killed or fails without a message we can read:
// its lines are carried in our internal error, at the place clang was at
// when it says one, in every format (the JSON documents are written too),
// and the run ends as our internal errors do (4 under -pass-exit-codes).
// The real clang crashes on request; stand-ins first on PATH do the rest.
TEST_F(ClangMessages, CrashingClangIsOurInternalError) {
  testkit::write_file(dir / "crash.c",
                      "int big = 1 << 40;\n"
                      "int f(void) {\n"
                      "#pragma clang __debug crash\n"
                      "  return 0;\n"
                      "}\n");
  testkit::write_file(dir / "fine.c", "int fine;\n");
  testkit::run_program({"mkdir", "-p", dir / "killed", dir / "silent"});
  testkit::write_file(dir / "killed/clang",
                      "#!/bin/sh\nulimit -c 0\necho 'garbage one' >&2\n"
                      "printf 'half a line' >&2\nkill -SEGV $$\n",
                      0755);
  testkit::write_file(dir / "silent/clang", "#!/bin/sh\nexit 3\n", 0755);
  const char *path = getenv("PATH");
  struct Case {
    const char *name;
    const char *stand_in;  // the folder of a stand-in clang, or null
    const char *source;
    const char *place;     // "FILE:LINE:COL" of the report, or null
    const char *head;
    std::vector<std::string> carried;
    const char *earlier;   // a message of clang's before the crash, or null
  } cases[] = {
      {"clang crashes", nullptr, "crash.c", "crash.c:3:2", "clang crashed:",
       {"Stack dump:", "current parser token 'pragma'",
        "clang frontend command failed"},
       "shift count >= width of type"},
      {"clang is killed", "killed", "fine.c", nullptr,
       "clang ended with signal 11 (Segmentation fault):",
       {"\ngarbage one\nhalf a line"}, nullptr},
      {"clang fails silently", "silent", "fine.c", nullptr,
       "clang exited with status 3 without a message", {}, nullptr},
  };
  for (const Case &c : cases)
    for (const char *format : {"text", "json", "sarif-file"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + format);
      std::map<std::string, std::string> env;
      if (c.stand_in)
        env["PATH"] = (dir / c.stand_in) + ":" + (path ? path : "");
      std::string sarif_file = dir / (std::string(c.source) + ".sarif");
      testkit::run_program({"rm", "-f", sarif_file});
      auto r = run_vexel(dir.path(),
                         {"-c", "-pass-exit-codes", c.source,
                          std::string("-fdiagnostics-format=") + format},
                         "", env);
      EXPECT_EQ(r.status, 4) << r.err;
      std::string message;
      if (format == std::string("text")) {
        std::string head = std::string(c.place ? c.place : "vexcomp") +
                           ": internal compiler error: " + c.head;
        EXPECT_TRUE(contains(r.err, head)) << r.err;
        message = r.err;
        if (c.earlier)
          EXPECT_TRUE(contains(r.err, c.earlier)) << r.err;
      } else if (format == std::string("json")) {
        jr::Value doc = strict_json(first_line(r.err));
        ASSERT_GE(doc.size(), 1u);
        const jr::Value &ice = doc[doc.size() - 1];
        EXPECT_EQ(ice["kind"].text, "internal compiler error");
        message = ice["message"].text;
        EXPECT_EQ(message.compare(0, strlen(c.head), c.head), 0) << message;
        if (c.place) {
          ASSERT_EQ(ice["locations"].size(), 1u);
          EXPECT_EQ(ice["locations"][0]["caret"]["line"].integer(), 3);
        } else {
          EXPECT_EQ(ice["locations"].size(), 0u);
        }
        if (c.earlier) {
          ASSERT_EQ(doc.size(), 2u);
          EXPECT_TRUE(contains(doc[0]["message"].text, c.earlier));
        }
      } else {
        jr::Value log = sarif_check::log(read_file(sarif_file));
        const jr::Value &run = log["runs"][0];
        EXPECT_FALSE(run["invocations"][0]["executionSuccessful"].boolean);
        const jr::Value &notes =
            run["invocations"][0]["toolExecutionNotifications"];
        ASSERT_EQ(notes.size(), 1u);
        message = notes[0]["message"]["text"].text;
        EXPECT_EQ(message.compare(0, strlen(c.head), c.head), 0) << message;
        EXPECT_EQ(run["results"].size(), c.earlier ? 1u : 0u);
      }
      for (const std::string &line : c.carried)
        EXPECT_TRUE(contains(message, line)) << message;
      // Nothing of clang's is left outside the document.
      if (format != std::string("text")) {
        std::string outside = r.err;
        if (format == std::string("json"))
          outside.erase(0, first_line(r.err).size());
        for (const char *line :
             {"Stack dump:", "garbage one", "frontend command failed"})
          EXPECT_FALSE(contains(outside, line)) << outside;
      }
    }
}

// Control bytes in messages and quoted source keep the documents valid;
// a fatal error is an error in SARIF.
TEST_F(ClangMessages, DocumentsStayValid) {
  testkit::write_file(dir / "ctl.c", "#error a\001b\033c\n");
  auto r = vx({"-c", "ctl.c", "-fdiagnostics-format=json"});
  jr::Value doc = strict_json(first_line(r.err));
  EXPECT_EQ(doc[0]["message"].text, "#error a\001b\033c");
  r = vx({"-c", "ctl.c", "-fdiagnostics-format=sarif-stderr"});
  sarif_check::log(first_line(r.err));

  testkit::write_file(dir / "vt.c", "int x = /* \v */ y;\n");
  r = vx({"-c", "vt.c", "-fdiagnostics-format=sarif-stderr"});
  EXPECT_EQ(r.status, 1);
  jr::Value log = sarif_check::log(first_line(r.err));
  EXPECT_EQ(log["runs"][0]["results"][0]["locations"][0]["physicalLocation"]
               ["contextRegion"]["snippet"]["text"]
                   .text,
            "int x = /* \v */ y;\n");

  testkit::write_file(dir / "gone.c", "#include <missing.h>\n");
  r = vx({"-c", "gone.c", "-fdiagnostics-format=sarif-stderr"});
  EXPECT_EQ(r.status, 1);
  log = sarif_check::log(first_line(r.err));
  EXPECT_EQ(log["runs"][0]["results"][0]["level"].text, "error");
}

// The diagnostics read a source as the preprocessor did: a Latin-1 file
// under -finput-charset= is quoted and counted as its UTF-8 twin, and a
// byte-order mark is passed over.
TEST_F(ClangMessages, InputCharsetAndByteOrderMark) {
  testkit::write_file(dir / "lat.c",
                      "const char *s = \"\xe9\xe9\"; int v = zz;\n");
  testkit::write_file(dir / "utf.c",
                      "const char *s = \"\xc3\xa9\xc3\xa9\"; int v = zz;\n");
  auto latin = vx({"-c", "lat.c", "-o", "out.o", "-finput-charset=ISO-8859-1"});
  auto utf = vx({"-c", "utf.c", "-o", "out.o"});
  EXPECT_EQ(latin.status, 1);
  std::string expected = utf.err;
  expected.replace(0, 5, "lat.c");
  EXPECT_EQ(latin.err, expected);
  EXPECT_TRUE(contains(utf.err, "utf.c:1:31: error:")) << utf.err;

  auto r = vx({"-c", "lat.c", "-o", "out.o", "-finput-charset=ISO-8859-1",
               "-fdiagnostics-format=sarif-stderr"});
  jr::Value log = sarif_check::log(first_line(r.err));
  const jr::Value &run = log["runs"][0];
  EXPECT_EQ(run["artifacts"][0]["contents"]["text"].text,
            "const char *s = \"\xc3\xa9\xc3\xa9\"; int v = zz;\n");
  EXPECT_EQ(run["results"][0]["locations"][0]["physicalLocation"]
               ["contextRegion"]["snippet"]["text"]
                   .text,
            "const char *s = \"\xc3\xa9\xc3\xa9\"; int v = zz;\n");

  testkit::write_file(dir / "bom.c", "\xef\xbb\xbfint v = zz;\n");
  r = vx({"-c", "bom.c", "-o", "out.o"});
  EXPECT_EQ(r.err,
            "bom.c:1:9: error: use of undeclared identifier 'zz'\n"
            "    1 | int v = zz;\n"
            "      |         ^\n");
}

}  // namespace
