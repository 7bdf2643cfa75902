// Tests of the backtrace symbolizer through the programs that use it: the
// self-symbolizing test program under each DWARF version, with its debug
// information in separate files, and the probe over fixtures made and
// damaged at test time.
#include "elf_fixture.h"

#include "common/run_program.h"
#include "common/temp_dir.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using backtrace_test::ElfLayout;
using backtrace_test::marker_lines;
using backtrace_test::parse_elf;
using testkit::RunResult;
using testkit::TempDir;
using testkit::read_file;
using testkit::run_program;
using testkit::write_file;

namespace {

struct Frame {
  std::string function, file;
  int line = 0;
  bool operator==(const Frame &o) const {
    return function == o.function && file == o.file && line == o.line;
  }
};

std::ostream &operator<<(std::ostream &os, const Frame &f) {
  return os << f.function << "|" << f.file << "|" << f.line;
}

std::vector<Frame> parse_frames(const std::string &out) {
  std::vector<Frame> frames;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("FRAME ", 0) != 0)
      continue;
    std::string rest = line.substr(6);
    if (rest.rfind("0x", 0) == 0)  // the probe prints the pc first
      rest = rest.substr(rest.find(' ') + 1);
    size_t a = rest.find('|'), b = rest.rfind('|');
    Frame f;
    f.function = rest.substr(0, a);
    f.file = rest.substr(a + 1, b - a - 1);
    f.line = std::stoi(rest.substr(b + 1));
    frames.push_back(f);
  }
  return frames;
}

std::vector<std::string> error_lines(const std::string &out) {
  std::vector<std::string> errors;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("ERROR ", 0) == 0)
      errors.push_back(line);
  return errors;
}

const std::string kSource = std::string(SOURCE_DIR) + "/frames.cc";
const std::string kLibSource = std::string(SOURCE_DIR) + "/frames_lib.cc";

// The frames the test program must report, innermost first, from the
// markers of its sources.
std::vector<Frame> expected_frames() {
  auto main_lines = marker_lines(kSource, "frame");
  auto lib_lines = marker_lines(kLibSource, "frame");
  std::vector<Frame> want;
  for (const char *name : {"frames_leaf", "frames_lib_bounce", "_ZL12frames_inneri",
                           "_ZL12frames_outeri", "_ZN5probe6middleEi", "main"}) {
    bool in_lib = lib_lines.count(name) != 0;
    Frame f{name, in_lib ? kLibSource : kSource,
            in_lib ? lib_lines[name] : main_lines[name]};
    EXPECT_NE(f.line, 0) << "no marker for " << name;
    want.push_back(f);
  }
  return want;
}

// The version field of the first unit of a file's .debug_info, read from
// the raw bytes that objcopy dumps.
int dwarf_version(const std::string &program) {
  TempDir dir;
  RunResult r = run_program({"objcopy", "--dump-section",
                             ".debug_info=" + (dir / "info"), program,
                             dir / "copy"});
  if (r.status != 0 || !testkit::file_exists(dir / "info"))
    return 0;
  std::string info = read_file(dir / "info");
  if (info.size() < 6)
    return 0;
  return static_cast<unsigned char>(info[4]) |
         (static_cast<unsigned char>(info[5]) << 8);
}

void run_ok(const std::vector<std::string> &argv) {
  RunResult r = run_program(argv);
  ASSERT_TRUE(r.exited && r.status == 0)
      << argv[0] << " failed: " << r.out << r.err;
}

TEST(BacktraceSelf, EachDwarfVersionGivesFunctionFileAndLine) {
  struct Case {
    const char *program;
    int version;
  } cases[] = {
      {FRAMES_DWARF2, 2}, {FRAMES_DWARF3, 3}, {FRAMES_DWARF4, 4},
      {FRAMES_DWARF5, 5}, {FRAMES_NOPIE, 4},
  };
  const std::vector<Frame> want = expected_frames();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(dwarf_version(c.program), c.version);
    RunResult r = run_program({c.program});
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_EQ(parse_frames(r.out), want) << r.out;
    EXPECT_EQ(error_lines(r.out), std::vector<std::string>{}) << r.out;
  }
}

TEST(BacktraceSelf, ExecutableFoundByGivenNameOrProc) {
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{FRAMES_DWARF5, FRAMES_DWARF5}},
      {{FRAMES_DWARF5, "/nonexistent/frames"}},  // /proc/self/exe follows
  };
  const std::vector<Frame> want = expected_frames();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[1]);
    RunResult r = run_program(c.args);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_EQ(parse_frames(r.out), want) << r.out;
  }
}

TEST(BacktraceSelf, SplitDwarfSkeletonsGiveFilesAndLines) {
  // The entries naming the functions are in the .dwo files, which are not
  // read: the program's frames keep their files and lines (from the
  // skeleton units' line tables), without names or inlined levels.
  std::vector<Frame> all = expected_frames();
  std::vector<Frame> want = {{"", kSource, all[0].line}, all[1],
                             {"", kSource, all[2].line},
                             {"", kSource, all[5].line}};
  RunResult r = run_program({FRAMES_SPLIT});
  ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
  std::vector<Frame> frames = parse_frames(r.out);
  ASSERT_GE(frames.size(), want.size()) << r.out;
  frames.resize(want.size());
  EXPECT_EQ(frames, want) << r.out;
  EXPECT_EQ(error_lines(r.out), std::vector<std::string>{}) << r.out;
}

TEST(BacktraceSelf, UnreadableExecutableFailsOnceAndStaysFailed) {
  // The given name is a text file: the first frame reports why it cannot be
  // read, every later one only that reading failed before.
  RunResult r = run_program({FRAMES_DWARF5, kSource});
  ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
  std::vector<std::string> errors = error_lines(r.out);
  ASSERT_GE(errors.size(), 3u) << r.out;
  EXPECT_EQ(errors[0], "ERROR 0 executable file is not ELF");
  for (size_t i = 1; i < errors.size(); ++i)
    EXPECT_EQ(errors[i], "ERROR -1 failed to read executable information");
  EXPECT_EQ(parse_frames(r.out), std::vector<Frame>{}) << r.out;
}

TEST(BacktraceSelf, ThreadsShareOneState) {
  std::vector<Frame> want = expected_frames();
  want.back() = Frame{"frames_thread", kSource,
                      marker_lines(kSource, "frame")["frames_thread"]};
  RunResult r = run_program({FRAMES_DWARF5, "--threads"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
  std::vector<std::string> blocks;
  size_t at = 0;
  while ((at = r.out.find("THREAD\n", at)) != std::string::npos) {
    at += 7;
    size_t end = r.out.find("THREAD\n", at);
    blocks.push_back(r.out.substr(at, end == std::string::npos ? end : end - at));
  }
  ASSERT_EQ(blocks.size(), 4u) << r.out;
  for (const std::string &b : blocks) {
    EXPECT_EQ(parse_frames(b), want) << b;
    EXPECT_EQ(error_lines(b), std::vector<std::string>{}) << b;
  }
}

TEST(BacktraceSelf, CompressedDebugSections) {
  // objcopy's forms: sections with the compressed flag (zlib and
  // Zstandard), and the old ".zdebug" sections.
  struct Case {
    const char *method;
    const char *section;  // the name .debug_info then has
    bool flagged;
  } cases[] = {{"zlib", ".debug_info", true},
               {"zlib-gnu", ".zdebug_info", false},
               {"zstd", ".debug_info", true}};
  const std::vector<Frame> want = expected_frames();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.method);
    TempDir dir;
    std::string program = dir / "frames";
    run_ok({"objcopy", std::string("--compress-debug-sections=") + c.method,
            FRAMES_DWARF5, program});
    ElfLayout layout = parse_elf(read_file(program));
    const backtrace_test::Section *s = layout.find(c.section);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((s->flags & 0x800) != 0, c.flagged);
    RunResult r = run_program({program});
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_EQ(parse_frames(r.out), want) << r.out;
    EXPECT_EQ(error_lines(r.out), std::vector<std::string>{}) << r.out;
  }
}

// A stripped copy of the dwarf-5 program and its debug information in a
// separate file, linked by name and CRC-32.
struct SplitProgram {
  TempDir dir;
  std::string program, debug;
  explicit SplitProgram(bool with_link) {
    program = dir / "frames";
    debug = dir / "frames.debug";
    run_ok({"cp", FRAMES_DWARF5, program});
    run_ok({"objcopy", "--only-keep-debug", program, debug});
    run_ok({"objcopy", "--strip-debug", program});
    if (with_link)
      run_ok({"objcopy", "--add-gnu-debuglink=" + debug, program});
    EXPECT_EQ(dwarf_version(program), 0) << "the copy still has DWARF";
  }
};

// Without the program's debug file, only the library has DWARF data: the
// pcs of the program are then claimed by no unit and come out bare, while
// the library's frame keeps its function, file and line.
void expect_program_without_dwarf(const std::string &out) {
  std::vector<Frame> frames = parse_frames(out);
  ASSERT_GE(frames.size(), 2u) << out;
  EXPECT_EQ(frames[0], (Frame{"", "", 0})) << out;
  EXPECT_EQ(frames[1], expected_frames()[1]) << out;
  for (const Frame &f : frames)
    EXPECT_NE(f.file, kSource) << out;
}

TEST(BacktraceDebugFiles, DebugLinkBesideAndInDebugDirectory) {
  const std::vector<Frame> want = expected_frames();
  for (bool in_subdir : {false, true}) {
    SCOPED_TRACE(in_subdir ? ".debug/" : "beside");
    SplitProgram p(true);
    if (in_subdir) {
      run_ok({"mkdir", p.dir / ".debug"});
      run_ok({"mv", p.debug, p.dir / ".debug/frames.debug"});
    }
    RunResult r = run_program({p.program});
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_EQ(parse_frames(r.out), want) << r.out;
  }
}

TEST(BacktraceDebugFiles, WrongCrcIsSkipped) {
  SplitProgram p(true);
  std::string bytes = read_file(p.debug);
  write_file(p.debug, bytes + "x");  // same contents, another CRC-32
  RunResult r = run_program({p.program});
  ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
  expect_program_without_dwarf(r.out);
}

// Runs the program in a private mount namespace with an empty tmpfs over
// /usr/lib/debug, into which setup (a shell snippet) puts the debug file.
bool have_mount_namespaces() {
  RunResult r = run_program({"unshare", "--mount", "true"});
  return r.exited && r.status == 0;
}

RunResult run_with_system_debug_dir(const SplitProgram &p,
                                    const std::string &setup) {
  std::string script = "set -e; mount -t tmpfs tmpfs /usr/lib/debug; " +
                       setup + "; exec \"$0\"";
  return run_program(
      {"unshare", "--mount", "--propagation", "private", "sh", "-c", script,
       p.program});
}

TEST(BacktraceDebugFiles, BuildIdDirectory) {
  if (!have_mount_namespaces())
    GTEST_SKIP() << "no private mount namespaces here (unshare --mount fails)";
  SplitProgram p(false);
  TempDir dump;
  run_ok({"objcopy", "--dump-section",
          ".note.gnu.build-id=" + (dump / "note"), p.program, dump / "copy"});
  std::string note = read_file(dump / "note");
  ASSERT_GT(note.size(), 17u);
  std::string hex;
  for (size_t i = 16; i < note.size(); ++i) {
    char b[3];
    snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(note[i]));
    hex += b;
  }
  std::string dir = "/usr/lib/debug/.build-id/" + hex.substr(0, 2);
  std::string file = dir + "/" + hex.substr(2) + ".debug";
  RunResult r = run_with_system_debug_dir(
      p, "mkdir -p " + dir + "; cp " + p.debug + " " + file);
  ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
  EXPECT_EQ(parse_frames(r.out), expected_frames()) << r.out;
}

TEST(BacktraceDebugFiles, DebugLinkUnderSystemDebugDirectory) {
  if (!have_mount_namespaces())
    GTEST_SKIP() << "no private mount namespaces here (unshare --mount fails)";
  SplitProgram p(true);
  std::string dir = "/usr/lib/debug" + p.dir.path();
  RunResult r = run_with_system_debug_dir(
      p, "mkdir -p " + dir + "; mv " + p.debug + " " + dir + "/frames.debug");
  ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
  EXPECT_EQ(parse_frames(r.out), expected_frames()) << r.out;
}

TEST(BacktraceDebugFiles, MissingDebugFileIsNotReported) {
  SplitProgram p(true);
  run_ok({"rm", p.debug});
  RunResult r = run_program({p.program});
  ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
  expect_program_without_dwarf(r.out);
  EXPECT_EQ(error_lines(r.out), std::vector<std::string>{}) << r.out;
}

// ------------------------------------------------------------------ probe

// The fixture shared object, compiled now with the given DWARF version.
// It is compiled in DIR, which is not above the source, as out-of-tree
// builds do: DWARF 5 then names the source by its absolute path.
std::string build_fixture(const TempDir &dir, int version) {
  std::string out = dir / ("fixture" + std::to_string(version) + ".so");
  testkit::RunOptions in_dir;
  in_dir.cwd = dir.path();
  RunResult r = run_program({C_COMPILER, "-O1", "-gdwarf-" + std::to_string(version),
                             "-shared", "-fPIC", "-nostdlib", "-o", out,
                             std::string(SOURCE_DIR) + "/fixture.c"},
                            in_dir);
  EXPECT_TRUE(r.exited && r.status == 0) << r.err;
  return out;
}

std::string hex(uint64_t v) {
  char b[32];
  snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(v));
  return b;
}

TEST(BacktraceProbe, FixtureFunctionsUnderEachDwarfVersion) {
  TempDir dir;
  const std::string source = std::string(SOURCE_DIR) + "/fixture.c";
  auto lines = marker_lines(source, "fixture");
  for (int version : {2, 3, 4, 5}) {
    SCOPED_TRACE(version);
    std::string so = build_fixture(dir, version);
    std::string bytes = read_file(so);
    std::vector<std::string> argv = {PROBE, "pc", so};
    std::vector<Frame> want;
    for (const char *name : {"fixture_add", "fixture_entry"}) {
      uint64_t addr = backtrace_test::symbol_value(bytes, name);
      ASSERT_NE(addr, 0u) << name;
      argv.push_back(hex(addr));
      want.push_back(Frame{name, source, lines[name]});
    }
    RunResult r = run_program(argv);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_NE(r.out.find("RESULT 1 sym=1 dwarf=1"), std::string::npos) << r.out;
    EXPECT_EQ(parse_frames(r.out), want) << r.out;
    EXPECT_EQ(error_lines(r.out), std::vector<std::string>{}) << r.out;
  }
}

// A shared object assembled now from SOURCE, whose debug entries are
// written out with data directives (the line table comes from the .loc
// directives).
std::string assemble_fixture(const TempDir &dir, const std::string &name,
                             const std::string &source) {
  write_file(dir / (name + ".s"), source);
  std::string so = dir / (name + ".so");
  RunResult as = run_program({C_COMPILER, "-c", "-o", dir / (name + ".o"),
                              dir / (name + ".s")});
  EXPECT_TRUE(as.exited && as.status == 0) << as.err;
  RunResult ld = run_program({C_COMPILER, "-shared", "-nostdlib", "-o", so,
                              dir / (name + ".o")});
  EXPECT_TRUE(ld.exited && ld.status == 0) << ld.err;
  return so;
}

// The common head of the fixtures' DWARF 5 entries: abbreviation 1 is the
// unit (name, directory, line table, low and high pc); 2 a subprogram with
// children, 4 one without (name, low and high pc); 3 an inlined call (name,
// low and high pc, call file and line), 5 one with a range list.
const char dwarf5_abbrevs[] = R"(	.section .debug_abbrev,"",@progbits
	.uleb128 1, 0x11
	.byte 1
	.uleb128 0x03, 0x08, 0x1b, 0x08, 0x10, 0x17, 0x11, 0x01, 0x12, 0x06
	.byte 0, 0
	.uleb128 2, 0x2e
	.byte 1
	.uleb128 0x03, 0x08, 0x11, 0x01, 0x12, 0x06
	.byte 0, 0
	.uleb128 3, 0x1d
	.byte 0
	.uleb128 0x03, 0x08, 0x11, 0x01, 0x12, 0x06, 0x58, 0x0b, 0x59, 0x0b
	.byte 0, 0
	.uleb128 4, 0x2e
	.byte 0
	.uleb128 0x03, 0x08, 0x11, 0x01, 0x12, 0x06
	.byte 0, 0
	.uleb128 5, 0x1d
	.byte 0
	.uleb128 0x03, 0x08, 0x55, 0x17, 0x58, 0x0b, 0x59, 0x0b
	.byte 0, 0
	.byte 0
)";

// Empty address ranges (start equal to end) hold no pc: an empty inlined
// call inside another's range must not hide it, an empty function inside
// "outer" must not take its pcs, and an inlined call whose range list
// starts with an empty range must not be stretched back to cover it.
TEST(BacktraceProbe, EmptyRangesHoldNoPc) {
  TempDir dir;
  // outer [0, 17): line 10 at 0-1, the inlined "mid" [2, 10) at line 20
  // (called at line 12), line 11 from 10 on; "gone" [4, 4) and "zero"
  // [12, 12) are empty; "split" has the ranges [10, 10) and [11, 14)
  // (called at line 14).
  std::string so = assemble_fixture(dir, "empty", std::string(R"(	.text
	.file 0 "/build" "t.c"
	.globl outer
	.type outer,@function
outer:
	.loc 0 10 0
	.fill 2, 1, 0x90
.Lm0:
	.loc 0 20 0
	.fill 8, 1, 0x90
.Lm1:
	.loc 0 11 0
	.fill 6, 1, 0x90
	ret
.Lfend:
	.size outer, .-outer
)") + dwarf5_abbrevs + R"(	.section .debug_info,"",@progbits
	.long .Linfo_end - .Linfo_start
.Linfo_start:
	.short 5
	.byte 1, 8
	.long 0
	.uleb128 1
	.asciz "t.c"
	.asciz "/build"
	.long 0
	.quad outer
	.long .Lfend - outer
	.uleb128 2
	.asciz "outer"
	.quad outer
	.long .Lfend - outer
	.uleb128 3
	.asciz "mid"
	.quad .Lm0
	.long .Lm1 - .Lm0
	.byte 0, 12
	.uleb128 3
	.asciz "gone"
	.quad outer + 4
	.long 0
	.byte 0, 13
	.uleb128 5
	.asciz "split"
	.long 12
	.byte 0, 14
	.byte 0
	.uleb128 4
	.asciz "zero"
	.quad outer + 12
	.long 0
	.byte 0
.Linfo_end:
	.section .debug_rnglists,"",@progbits
	.long .Lrng_end - .Lrng_start
.Lrng_start:
	.short 5
	.byte 8, 0
	.long 0
	.byte 7
	.quad outer + 10
	.uleb128 0
	.byte 7
	.quad outer + 11
	.uleb128 3
	.byte 0
.Lrng_end:
)");
  uint64_t outer = backtrace_test::symbol_value(read_file(so), "outer");
  ASSERT_NE(outer, 0u);
  struct Case {
    uint64_t offset;
    std::vector<Frame> frames;
  } cases[] = {
      {6, {{"mid", "/build/t.c", 20}, {"outer", "/build/t.c", 12}}},
      {13, {{"split", "/build/t.c", 11}, {"outer", "/build/t.c", 14}}},
      {10, {{"outer", "/build/t.c", 11}}},
      {3, {{"mid", "/build/t.c", 20}, {"outer", "/build/t.c", 12}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.offset);
    RunResult r = run_program({PROBE, "pc", so, hex(outer + c.offset)});
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_EQ(parse_frames(r.out), c.frames) << r.out;
    EXPECT_EQ(error_lines(r.out), std::vector<std::string>{}) << r.out;
  }
}

// DWARF 5 gives a directory other than entry 0 relative to the compilation
// directory: a file in "sub" is "/build/dir/sub/t.c".
TEST(BacktraceProbe, RelativeDwarf5DirectoryJoinsTheCompilationDirectory) {
  TempDir dir;
  std::string so = assemble_fixture(dir, "reldir", std::string(R"(	.text
	.file 0 "/build/dir" "main.c"
	.file 1 "sub" "t.c"
	.globl f
	.type f,@function
f:
	.loc 1 7 0
	nop
	nop
	.loc 1 8 0
	ret
.Lfend:
	.size f, .-f
)") + dwarf5_abbrevs + R"(	.section .debug_info,"",@progbits
	.long .Linfo_end - .Linfo_start
.Linfo_start:
	.short 5
	.byte 1, 8
	.long 0
	.uleb128 1
	.asciz "main.c"
	.asciz "/build/dir"
	.long 0
	.quad f
	.long .Lfend - f
	.uleb128 4
	.asciz "f"
	.quad f
	.long .Lfend - f
	.byte 0
.Linfo_end:
)");
  uint64_t f = backtrace_test::symbol_value(read_file(so), "f");
  ASSERT_NE(f, 0u);
  RunResult r = run_program({PROBE, "pc", so, hex(f), hex(f + 2)});
  ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
  std::vector<Frame> want = {{"f", "/build/dir/sub/t.c", 7},
                             {"f", "/build/dir/sub/t.c", 8}};
  EXPECT_EQ(parse_frames(r.out), want) << r.out;
}

TEST(BacktraceProbe, WithoutDebugInfoSymbolsAnswer) {
  TempDir dir;
  std::string so = dir / "nodebug.so";
  RunResult cc = run_program({C_COMPILER, "-O1", "-g0", "-shared", "-fPIC",
                              "-nostdlib", "-o", so,
                              std::string(SOURCE_DIR) + "/fixture.c"});
  ASSERT_TRUE(cc.exited && cc.status == 0) << cc.err;
  std::string bytes = read_file(so);
  uint64_t add = backtrace_test::symbol_value(bytes, "fixture_add");
  ASSERT_NE(add, 0u);
  // Inside the function, at its first byte, and far outside every symbol.
  RunResult r = run_program({PROBE, "pc", so, hex(add + 1), hex(add),
                             hex(0x7fff0000)});
  ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
  EXPECT_NE(r.out.find("RESULT 1 sym=1 dwarf=0"), std::string::npos) << r.out;
  std::vector<Frame> want = {{"fixture_add", "", 0}, {"fixture_add", "", 0},
                             {"", "", 0}};
  EXPECT_EQ(parse_frames(r.out), want) << r.out;
}

// A Zstandard-compressed section larger than the compressor's window:
// objcopy writes its frame with a window descriptor rather than as a single
// segment, and the section must still be read.  The fixture's string table
// is padded past 2 MiB (the names keep their offsets).
TEST(BacktraceProbe, LargeZstdSectionWithWindowDescriptor) {
  TempDir dir;
  const std::string so = build_fixture(dir, 5);
  const std::string strings = dir / "strings", padded = dir / "padded.so",
                    packed = dir / "packed.so";
  run_ok({"objcopy", "--dump-section", ".debug_str=" + strings, so});
  RunResult py = run_program(
      {"python3", "-c",
       "import random, sys\nrandom.seed(5)\n"
       "words = [b'pad%d' % random.randrange(100000) for _ in range(600000)]\n"
       "open(sys.argv[1], 'ab').write(b'\\0'.join(words))\n",
       strings});
  ASSERT_TRUE(py.exited && py.status == 0) << py.err;
  run_ok({"objcopy", "--update-section", ".debug_str=" + strings, so, padded});
  run_ok({"objcopy", "--compress-debug-sections=zstd", padded, packed});
  const std::string bytes = read_file(packed);
  ElfLayout layout = parse_elf(bytes);
  const backtrace_test::Section *s = layout.find(".debug_str");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->flags & 0x800, 0u);
  const size_t chdr = sizeof(void *) == 8 ? 24 : 12;
  ASSERT_EQ(static_cast<unsigned char>(bytes[s->offset + chdr + 4]) & 0x20, 0)
      << "the frame is a single segment; the padding is too small";
  // The same frames as the fixture as it was built.
  uint64_t add = backtrace_test::symbol_value(bytes, "fixture_add");
  RunResult want = run_program({PROBE, "pc", so, hex(add)});
  RunResult r = run_program({PROBE, "pc", packed, hex(add)});
  ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
  std::vector<Frame> frames = parse_frames(r.out);
  ASSERT_EQ(frames.size(), 1u) << r.out;
  EXPECT_EQ(frames[0].function, "fixture_add") << r.out;
  EXPECT_NE(frames[0].line, 0) << r.out;
  EXPECT_EQ(frames, parse_frames(want.out)) << r.out;
  EXPECT_EQ(error_lines(r.out), std::vector<std::string>{}) << r.out;
}

TEST(BacktraceProbe, MiniDebugInformationNamesHiddenFunctions) {
  // A fully stripped object keeps only its exported symbols; the xz-
  // compressed symbol table in ".gnu_debugdata" names the rest.  A mini
  // file without symbols of its own leaves the exported ones working.
  TempDir dir;
  std::string so = dir / "full.so";
  RunResult cc = run_program({C_COMPILER, "-O1", "-g0", "-shared", "-fPIC",
                              "-nostdlib", "-o", so,
                              std::string(SOURCE_DIR) + "/fixture.c"});
  ASSERT_TRUE(cc.exited && cc.status == 0) << cc.err;
  const std::string full_bytes = read_file(so);
  uint64_t hidden = backtrace_test::symbol_value(full_bytes, "fixture_hidden");
  uint64_t exported = backtrace_test::symbol_value(full_bytes, "fixture_add");
  ASSERT_NE(hidden, 0u);
  ASSERT_NE(exported, 0u);
  std::string stripped = dir / "stripped.so", mini = dir / "mini",
              bare = dir / "bare";
  run_ok({"objcopy", "--strip-all", so, stripped});
  run_ok({"objcopy", "--strip-debug", so, mini});
  run_ok({"xz", "--check=crc32", mini});
  run_ok({"objcopy", "--strip-all", "-R", ".dynsym", "-R", ".dynstr", "-R",
          ".gnu.hash", "-R", ".hash", so, bare});
  run_ok({"xz", "--check=crc32", bare});
  struct Case {
    const char *mini;  // the compressed file added, or null
    uint64_t pc;
    const char *want;
  } cases[] = {{nullptr, hidden + 1, ""},
               {"mini", hidden + 1, "fixture_hidden"},
               {"mini", exported + 1, "fixture_add"},
               {"bare", exported + 1, "fixture_add"},
               {"bare", hidden + 1, ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mini ? c.mini : "no mini file") + " " +
                 hex(c.pc));
    std::string file = stripped;
    if (c.mini != nullptr) {
      file = dir / (std::string(c.mini) + "-debug.so");
      run_ok({"objcopy", "--add-section",
              ".gnu_debugdata=" + (dir / c.mini) + ".xz", stripped, file});
    }
    RunResult r = run_program({PROBE, "pc", file, hex(c.pc)});
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_EQ(parse_frames(r.out), (std::vector<Frame>{{c.want, "", 0}})) << r.out;
    EXPECT_EQ(error_lines(r.out), std::vector<std::string>{}) << r.out;
  }
}

void put32(std::string &b, uint64_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[off + i] = static_cast<char>(v >> (8 * i));
}
void put16(std::string &b, uint64_t off, uint16_t v) {
  b[off] = static_cast<char>(v);
  b[off + 1] = static_cast<char>(v >> 8);
}
void put_word(std::string &b, uint64_t off, uint64_t v) {
  for (size_t i = 0; i < sizeof(uintptr_t); ++i)
    b[off + i] = static_cast<char>(v >> (8 * i));
}

TEST(BacktraceProbe, DamagedFilesGiveMessagesNotCrashes) {
  TempDir dir;
  struct Case {
    const char *what;
    int version;
    // Damages the bytes, given their layout.
    void (*damage)(std::string &b, const ElfLayout &l);
    const char *message;  // the start of the expected ERROR line's text
  } cases[] = {
      {"truncated header", 5, [](std::string &b, const ElfLayout &) { b.resize(20); },
       "ERROR 0 out of range for file"},
      {"truncated before section headers", 5,
       [](std::string &b, const ElfLayout &l) { b.resize(l.shoff + 10); },
       "ERROR 0 out of range for file"},
      {"truncated inside debug info", 5,
       [](std::string &b, const ElfLayout &l) {
         b.resize(l.find(".debug_info")->offset + 8);
       },
       "ERROR 0 out of range for file"},
      {"not ELF", 5, [](std::string &b, const ElfLayout &) { b[1] = 'X'; },
       "ERROR 0 executable file is not ELF"},
      {"other class", 5,
       [](std::string &b, const ElfLayout &) { b[4] = b[4] == 1 ? 2 : 1; },
       "ERROR 0 executable file is unexpected ELF class"},
      {"bad endianness", 5, [](std::string &b, const ElfLayout &) { b[5] = 7; },
       "ERROR 0 executable file has unknown endianness"},
      {"name table index", 5,
       [](std::string &b, const ElfLayout &l) {
         put16(b, ElfLayout::shstrndx_field(), l.shnum + 3);
       },
       "ERROR 0 ELF section name out of range"},
      {"section offset past the end", 5,
       [](std::string &b, const ElfLayout &l) {
         put_word(b, l.find(".debug_info")->header_offset + ElfLayout::offset_field(),
                  uint64_t{1} << 40);
       },
       "ERROR 0 out of range for file"},
      {"section size past the end", 5,
       [](std::string &b, const ElfLayout &l) {
         put_word(b, l.find(".debug_line")->header_offset + ElfLayout::size_field(),
                  b.size() * 4);
       },
       "ERROR 0 out of range for file"},
      {"symbol string table link", 5,
       [](std::string &b, const ElfLayout &l) {
         put32(b, l.find(".symtab")->header_offset + ElfLayout::link_field(), 9999);
       },
       "ERROR 0 ELF symbol table strtab link out of range"},
      {"symbol names cut short", 5,
       [](std::string &b, const ElfLayout &l) {
         put_word(b, l.find(".strtab")->header_offset + ElfLayout::size_field(), 2);
       },
       "ERROR 0 symbol string index out of range"},
      {"unit length", 5,
       [](std::string &b, const ElfLayout &l) {
         put32(b, l.find(".debug_info")->offset, 0xfffffff0);
       },
       "ERROR 0 DWARF underflow in .debug_info at 4"},
      {"unit version", 4,
       [](std::string &b, const ElfLayout &l) {
         put16(b, l.find(".debug_info")->offset + 4, 9);
       },
       "ERROR -1 unrecognized DWARF version in .debug_info at 6"},
      {"abbreviation offset", 4,
       [](std::string &b, const ElfLayout &l) {
         put32(b, l.find(".debug_info")->offset + 6, 0x7fffffff);
       },
       "ERROR 0 abbrev offset out of range"},
      {"string offset", 4,
       [](std::string &b, const ElfLayout &l) {
         put_word(b, l.find(".debug_str")->header_offset + ElfLayout::size_field(), 1);
       },
       "ERROR 0 DW_FORM_strp out of range in .debug_info"},
      {"string index", 5,
       [](std::string &b, const ElfLayout &l) {
         put_word(b, l.find(".debug_str_offsets")->header_offset + ElfLayout::size_field(),
                  4);
       },
       "ERROR 0 DW_FORM_strx value out of range"},
      {"line program version", 5,
       [](std::string &b, const ElfLayout &l) {
         put16(b, l.find(".debug_line")->offset + 4, 77);
       },
       "ERROR -1 unsupported line number version in .debug_line at 6"},
      {"line program length", 4,
       [](std::string &b, const ElfLayout &l) {
         put32(b, l.find(".debug_line")->offset, 0x7ffffff0);
       },
       "ERROR 0 DWARF underflow in .debug_line at 4"},
      {"line range zero", 4,
       [](std::string &b, const ElfLayout &l) {
         b[l.find(".debug_line")->offset + 14] = 0;
       },
       "ERROR 0 zero line_range"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string so = build_fixture(dir, c.version);
    std::string bytes = read_file(so);
    ElfLayout layout = parse_elf(bytes);
    ASSERT_NE(layout.find(".debug_info"), nullptr);
    c.damage(bytes, layout);
    std::string damaged = dir / "damaged.so";
    write_file(damaged, bytes);
    RunResult r = run_program({PROBE, "lookup", damaged});
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

TEST(BacktraceProbe, RandomDamageNeverCrashes) {
  TempDir dir;
  for (int version : {2, 4, 5}) {
    SCOPED_TRACE(version);
    std::string so = build_fixture(dir, version);
    RunResult r = run_program({PROBE, "mutate", so, std::to_string(version * 7919), "400"});
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_NE(r.out.find("MUTATED 400"), std::string::npos) << r.out;
  }
}

}  // namespace

namespace {

const std::string kIceSource = std::string(SOURCE_DIR) + "/ice_child.cc";

// "0xPC FUNCTION" / "\tFILE:LINE" pairs of an internal-error report.
std::vector<Frame> trace_lines(const std::string &err) {
  std::vector<Frame> frames;
  std::istringstream in(err);
  std::string line, where;
  while (std::getline(in, line)) {
    if (line.rfind("0x", 0) != 0 || !std::getline(in, where) || where[0] != '\t')
      continue;
    size_t colon = where.rfind(':');
    frames.push_back(Frame{line.substr(line.find(' ') + 1),
                           where.substr(1, colon - 1),
                           std::stoi(where.substr(colon + 1))});
  }
  return frames;
}

TEST(BacktraceInternalError, ReportShowsDemangledFramesAndStopsAtMain) {
  auto lines = marker_lines(kIceSource, "ice");
  RunResult r = run_program({ICE_CHILD, "report"});
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 4);
  std::vector<Frame> want = {
      {"ice_probe::Checker::check(int)", kIceSource, lines["Checker::check"]},
      {"ice_probe::run(int)", kIceSource, lines["run"]}};
  EXPECT_EQ(trace_lines(r.err), want) << r.err;
  EXPECT_EQ(r.err.rfind("vexel: internal compiler error: in check, at "
                        "vexel/ice-probe:7\n0x",
                        0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find("\nPlease submit a full bug report, with preprocessed "
                       "source (by using -freport-bug).\nPlease include the "
                       "complete backtrace with any bug report.\nSee <"),
            std::string::npos)
      << r.err;
  // The trace stops before main: no frame line names it (file names may
  // hold the word, as the checkout's own path can).
  EXPECT_EQ(r.err.find(" main\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(" main("), std::string::npos) << r.err;
}

TEST(BacktraceInternalError, FallbackAndNoBacktraceForms) {
  // Before the diagnostics exist: the bare texts, the trace, then abort.
  RunResult fallback = run_program({ICE_CHILD, "fallback"});
  EXPECT_EQ(fallback.term_signal, SIGABRT) << fallback.err;
  EXPECT_EQ(fallback.err.rfind("internal compiler error: in check, at "
                               "vexel/ice-probe:7\n0x",
                               0),
            0u)
      << fallback.err;
  std::vector<Frame> frames = trace_lines(fallback.err);
  ASSERT_FALSE(frames.empty()) << fallback.err;
  EXPECT_EQ(frames.back().function, "ice_probe::run(int)") << fallback.err;

  RunResult plain = run_program({ICE_CHILD, "no-trace"});
  ASSERT_TRUE(plain.exited) << plain.err;
  EXPECT_EQ(plain.status, 4);
  EXPECT_EQ(trace_lines(plain.err), std::vector<Frame>{}) << plain.err;
  EXPECT_EQ(plain.err.find("complete backtrace"), std::string::npos) << plain.err;
}

}  // namespace
