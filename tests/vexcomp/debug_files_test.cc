// The debug line table of a compile through the installed driver: clang
// reads only vexcomp's preprocessed text, yet every file entry of the
// DWARF 5 table carries the MD5 of the real file it names (the main
// source, a header in a subdirectory, a system header), never the
// temporary text's; without readable files (standard input) there are
// none, and DWARF 4 has none.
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

class DebugFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::run_program({"mkdir", "-p", dir / "sub", dir / "sys"});
    testkit::write_file(dir / "sub/s.h",
                        "static int in_sub(int x) {\n  return x + 1;\n}\n");
    testkit::write_file(dir / "sys/t.h",
                        "static inline int in_sys(int x) {\n"
                        "  return x * 2;\n}\n");
    testkit::write_file(dir / "m.c",
                        "#include \"sub/s.h\"\n"
                        "#include <t.h>\n"
                        "#define ONE 1\n"
                        "int main(void) {\n"
                        "  return in_sub(ONE) + in_sys(ONE) - 4;\n"
                        "}\n");
  }

  testkit::RunResult vx(std::vector<std::string> args,
                        const std::string &input = "") {
    return run_vexel(dir.path(), std::move(args), input);
  }

  // The digest of a file, as its 16 bytes.
  std::string digest_of(const std::string &path) {
    auto r = testkit::run_program({"md5sum", path});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string bytes;
    for (size_t i = 0; i + 1 < 32 && i + 1 < r.out.size(); i += 2)
      bytes += (char)std::stoi(r.out.substr(i, 2), nullptr, 16);
    return bytes;
  }

  std::string line_section(const std::string &object) {
    auto r = testkit::run_program(
        {"arm-linux-gnueabihf-objcopy",
         "--dump-section=.debug_line=" + (dir / "line.bin"), dir / object,
         dir / "copy.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    return testkit::read_file(dir / "line.bin");
  }

  std::string file_table(const std::string &object) {
    auto r = testkit::run_program(
        {"arm-linux-gnueabihf-readelf", "--debug-dump=line", dir / object});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t at = r.out.find("The File Name Table");
    return at == std::string::npos
               ? ""
               : r.out.substr(at, r.out.find("\n\n", at) - at);
  }

  testkit::TempDir dir;
};

size_t occurrences(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1))
    ++n;
  return n;
}

TEST_F(DebugFiles, EntriesCarryTheRealFilesChecksums) {
  auto r = vx({"-g", "-O0", "-isystem", "sys", "-c", "m.c", "-o", "m.o"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string table = file_table("m.o");
  for (const char *name : {"m.c", "s.h", "t.h"})
    EXPECT_NE(table.find(name), std::string::npos) << table;
  EXPECT_NE(table.find("MD5"), std::string::npos) << table;
  std::string section = line_section("m.o");
  // The main file stands twice (entry 0 and its own entry).
  EXPECT_EQ(occurrences(section, digest_of(dir / "m.c")), 2u);
  EXPECT_EQ(occurrences(section, digest_of(dir / "sub/s.h")), 1u);
  EXPECT_EQ(occurrences(section, digest_of(dir / "sys/t.h")), 1u);
  // Never the preprocessed text's digest.
  r = vx({"-E", "-isystem", "sys", "m.c", "-o", "m.i"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(occurrences(section, digest_of(dir / "m.i")), 0u);
  // The same when the text was preprocessed in a step of its own.
  r = vx({"-g", "-save-temps", "-isystem", "sys", "-c", "m.c", "-o",
          "saved.o"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string saved = line_section("saved.o");
  EXPECT_EQ(occurrences(saved, digest_of(dir / "m.c")), 2u);
  EXPECT_EQ(occurrences(saved, digest_of(dir / "sub/s.h")), 1u);
  EXPECT_EQ(occurrences(saved, digest_of(dir / "m.i")), 0u);
  // And the program still runs.
  r = vx({"-g", "-isystem", "sys", "m.c", "-o", "m"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto run = run_target(dir / "m");
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(DebugFiles, NoChecksumsWithoutFilesOrInDwarf4) {
  // Standard input cannot be read again: no entry has a checksum.
  auto r = vx({"-g", "-x", "c", "-c", "-", "-o", "s.o"}, "int v = 1;\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string table = file_table("s.o");
  EXPECT_NE(table.find("<stdin>"), std::string::npos) << table;
  EXPECT_EQ(table.find("MD5"), std::string::npos) << table;
  // DWARF 4 line tables have no checksums, and gain none.
  r = vx({"-gdwarf-4", "-isystem", "sys", "-c", "m.c", "-o", "m4.o"});
  ASSERT_EQ(r.status, 0) << r.err;
  table = file_table("m4.o");
  EXPECT_NE(table.find("m.c"), std::string::npos) << table;
  EXPECT_EQ(table.find("MD5"), std::string::npos) << table;
  // -S to standard output gets the same directives as a file.
  r = vx({"-g", "-isystem", "sys", "-S", "m.c", "-o", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"s.h\" md5 0x"), std::string::npos) << r.out;
}

}  // namespace
