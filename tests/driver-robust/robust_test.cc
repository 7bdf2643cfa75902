// The driver on inputs that once crashed it: every case ends with an exit
// status (never a signal or an internal error) and the expected words.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

class Robust : public ::testing::Test {
protected:
  void SetUp() override { testkit::write_file(dir / "x.c", "int x;\n"); }

  testkit::RunResult vexel(std::vector<std::string> args) {
    std::vector<std::string> argv = {VEXEL_BIN,
                                     std::string("-B") + PHASE_KIT_DIR + "/"};
    argv.insert(argv.end(), args.begin(), args.end());
    testkit::RunOptions o;
    o.cwd = dir.path();
    return testkit::run_program(argv, o);
  }

  // The compiler proper's words of a -### run, from its echoed command.
  std::string compiler_line(const testkit::RunResult &r) {
    size_t at = r.err.find("vexcomp\"");
    if (at == std::string::npos)
      at = r.err.find("vexcomp ");
    if (at == std::string::npos)
      return "";
    return r.err.substr(at, r.err.find('\n', at) - at);
  }

  testkit::TempDir dir;
};

// Long forms and negatives of rows that the driver decodes with its own
// mask: no internal error, and the long dependency forms mean -MD / -MMD.
TEST_F(Robust, UnusualSpellingsDecode) {
  struct Case {
    const char *option;
    const char *compiler_word;  // expected among vexcomp's words, or null
  } cases[] = {
      {"--write-dependencies", " -MD "},
      {"--write-user-dependencies", " -MMD "},
      {"--write-dep", " -MD "},
      {"--write-user", " -MMD "},
      {"-fno-diagnostics-plain-output", nullptr},
      {"--diagnostics-plain-output", nullptr},
      {"--no-diagnostics-plain-output", nullptr},
      {"-fdiagnostics-plain-output", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.option);
    auto r = vexel({"-###", c.option, "-c", "x.c"});
    ASSERT_TRUE(r.exited) << "signal " << r.term_signal;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has(r.err, "internal compiler error")) << r.err;
    if (c.compiler_word)
      EXPECT_TRUE(has(compiler_line(r) + " ", c.compiler_word)) << r.err;
  }
}

// A spec that refers to itself, directly or through a spec file that
// includes itself, ends with a fatal error naming it.
TEST_F(Robust, SelfReferenceIsAFatalError) {
  struct Case {
    const char *name;
    std::string spec_file;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"cpp names itself", "*cpp:\n%(cpp)\n\n", {"-c", "x.c"},
       "vexel: fatal error: spec 'cpp' nested too deeply\n"},
      {"lib through %L", "*lib:\n%L\n\n", {"x.c"},
       "vexel: fatal error: spec 'lib' nested too deeply\n"},
      {"asm_final through %A", "*asm_final:\n%A\n\n", {"-c", "x.c"},
       "vexel: fatal error: spec 'asm_final' nested too deeply\n"},
      {"cpp through %C", "*subtarget_cpp_spec:\n%C\n\n", {"-c", "x.c"},
       "vexel: fatal error: spec 'cpp' nested too deeply\n"},
      {"two specs in a ring", "*one:\n%(two)\n\n*two:\n%(one)\n\n*cpp:\n%(one)\n\n",
       {"-c", "x.c"}, "nested too deeply\n"},
      {"file includes itself", "%include <self.spec>\n", {"-c", "x.c"},
       "vexel: fatal error: specs file 'self.spec' included too deeply\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    testkit::write_file(dir / "self.spec", c.spec_file);
    std::vector<std::string> args = {"-###", "-specs=self.spec",
                                     "-B" + dir.path() + "/"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = vexel(args);
    ASSERT_TRUE(r.exited) << "signal " << r.term_signal;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_TRUE(has(r.err, "compilation terminated.\n")) << r.err;
  }
}

// Deep nesting of groups or of function calls is refused as soon as it
// passes the depth limit, so neither time nor memory grows with the square
// of the spec's size; nesting within the limit still expands.
TEST_F(Robust, DeepNestingIsBounded) {
  auto nested = [](int depth, const std::string &open,
                   const std::string &close) {
    std::string text = "*cpp:\n";
    for (int i = 0; i < depth; ++i)
      text += open;
    text += "-DDEEP";
    for (int i = 0; i < depth; ++i)
      text += close;
    return text + "\n\n";
  };
  struct Case {
    const char *name;
    std::string spec_file;
    int status;
  } cases[] = {
      {"40000 groups", nested(40000, "%{!E:", "}"), 1},
      {"40000 calls", nested(40000, "%:getenv(HOME ", ")"), 1},
      {"400000 groups", nested(400000, "%{!E:", "}"), 1},
      {"50 groups", nested(50, "%{!E:", "}"), 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    testkit::write_file(dir / "deep.spec", c.spec_file);
    auto r = vexel({"-###", "-specs=deep.spec", "-c", "x.c"});
    ASSERT_TRUE(r.exited) << "signal " << r.term_signal;
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 400);
    if (c.status)
      EXPECT_TRUE(has(r.err, "vexel: fatal error: spec 'cpp' nested too deeply\n"))
          << r.err.substr(0, 400);
    else
      EXPECT_TRUE(has(compiler_line(r), "-DDEEP")) << r.err;
  }
}

}  // namespace
