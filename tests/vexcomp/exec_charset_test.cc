// The execution character sets through the installed driver: with
// -fexec-charset= and -fwide-exec-charset= a compile puts the sets' bytes
// in the object (the program, run under qemu-arm, writes them out), the
// literals that are not data (asm labels, attribute operands) keep their
// spelling, -E text keeps the literals as written, preprocessed input is
// converted as well, and a set iconv does not know is the engine's error.
#include "common/run_program.h"
#include "vexcomp/staged_driver.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vexcomp_test::run_target;
using vexcomp_test::run_vexel;
using vexcomp_test::stage;
using vexcomp_test::vexel;

class ExecCharset : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writes its strings and characters as raw bytes (printf's format
    // would itself be in the execution set).
    testkit::write_file(dir / "e.c",
                        "#include <unistd.h>\n"
                        "#include <wchar.h>\n"
                        "#define HELLO \"Hi\"\n"
                        "static const char s[] = HELLO \" z9\\n\";\n"
                        "static const wchar_t w[] = L\"b\" \"c\";\n"
                        "static int data __attribute__((section(\".mine\"))) "
                        "= 'a';\n"
                        "int twice(int) __asm__(\"real_twice\");\n"
                        "int real_twice(int x) { return 2 * x; }\n"
                        "int main(void) {\n"
                        "  char c[2] = {'a', '\\x41'};\n"
                        "  write(1, s, sizeof s - 1);\n"
                        "  write(1, c, 2);\n"
                        "  write(1, &data, 1);\n"
                        "  write(1, w, sizeof w - sizeof w[0]);\n"
                        "  return twice(21) == 42 ? 0 : 1;\n"
                        "}\n");
  }

  testkit::RunResult vx(std::vector<std::string> args) {
    return run_vexel(dir.path(), std::move(args));
  }

  std::string run_bytes(const std::string &program) {
    auto run = run_target(dir / program);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }

  testkit::TempDir dir;
};

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list)
    s += (char)b;
  return s;
}

TEST_F(ExecCharset, ObjectHoldsTheSetsBytes) {
  // Default: UTF-8 and UTF-32 (little-endian, the target's order).
  auto r = vx({"e.c", "-o", "plain"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run_bytes("plain"),
            "Hi z9\naAa" + bytes({'b', 0, 0, 0, 'c', 0, 0, 0}));

  // EBCDIC narrow strings and characters, a hexadecimal escape kept as its
  // value, the macro's literal joined to the next; the wide string and the
  // narrow one joined to it in UTF-32BE, wide units in the target's order.
  r = vx({"-fexec-charset=IBM1047", "-fwide-exec-charset=UTF-32BE", "e.c",
          "-o", "ebcdic"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run_bytes("ebcdic"),
            bytes({0xc8, 0x89, 0x40, 0xa9, 0xf9, 0x25, 0x81, 0x41, 0x81}) +
                bytes({0, 0, 0, 'b', 0, 0, 0, 'c'}));

  // The object itself: EBCDIC bytes in .rodata, the section and the asm
  // label named as written.
  r = vx({"-fexec-charset=IBM1047", "-c", "e.c", "-o", "e.o"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto dump = testkit::run_program(
      {"arm-linux-gnueabihf-readelf", "-x", ".rodata", "-S", "-s", dir / "e.o"});
  EXPECT_NE(dump.out.find("c889 40a9f925"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find(" .mine "), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find(" real_twice"), std::string::npos) << dump.out;
}

TEST_F(ExecCharset, TextAndErrors) {
  // -E text keeps the literals as written.
  auto r = vx({"-E", "-P", "-fexec-charset=IBM1047", "e.c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("static const char s[] = \"Hi\" \" z9\\n\";"),
            std::string::npos);
  // A set iconv cannot convert to: the engine's message, status 1, for -E
  // and for a compile.
  for (const char *option : {"-fexec-charset=NO-SUCH-SET",
                             "-fwide-exec-charset=NO-SUCH-SET"}) {
    for (const char *mode : {"-E", "-c"}) {
      r = vx({mode, option, "e.c", "-o", "out"});
      EXPECT_EQ(r.status, 1) << option << " " << mode;
      EXPECT_NE(r.err.find("error: conversion from UTF-8 to NO-SUCH-SET not "
                           "supported by iconv"),
                std::string::npos)
          << r.err;
    }
  }
}

// Preprocessed text (a .i file, -save-temps, -traditional-cpp, which
// compile the text of a first step) is read by our engine once more for
// its literals: the same bytes as a direct compile.
TEST_F(ExecCharset, PreprocessedInputIsConvertedToo) {
  const std::string expected =
      bytes({0xc8, 0x89, 0x40, 0xa9, 0xf9, 0x25, 0x81, 0x41, 0x81}) +
      bytes({'b', 0, 0, 0, 'c', 0, 0, 0});
  auto r = vx({"-E", "e.c", "-o", "e.i"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::vector<std::string>> compiles = {
      {"e.i", "-o", "from_i"},
      {"-save-temps", "e.c", "-o", "saved"},
      {"-traditional-cpp", "e.c", "-o", "traditional"},
  };
  for (const auto &words : compiles) {
    std::vector<std::string> args = {"-fexec-charset=IBM1047"};
    args.insert(args.end(), words.begin(), words.end());
    r = vx(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run_bytes(words.back()), expected) << words.back();
  }
}

}  // namespace
