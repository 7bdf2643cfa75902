// Every ARM CPU and architecture row as a user names it: the canonical
// -march= (and the multilib's -mlibarch=) that the compiler gets from
// `vexel -###`, and the -mfpu= word that the assembler gets.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the compiler driver with -### on an empty-bodied job, so that commands are printed and not
// run, and compares words cut from them with tables of expected values. run_driver turns one
// option list into a Words, last_value cuts out the single values, and check_row compares the
// result with a Row. The two table tests also collect their row names and hold them against the
// list that offered_names draws from the driver's own error note, so a name missing on either side
// is noticed. The last two tests go past the tables, to option combinations and to the report for
// an unknown CPU.
struct Words {
  std::string march, mlibarch, as_mfpu, err;
  // -1 stands for a driver that did not exit by itself; check_row wants 0, so that counts as a
  // failure too.
  int status = -1;
};

// The value of the last quoted "-OPTION=..." word on LINE.
std::string last_value(const std::string &line, const std::string &option) {
  // The opening quote ties the match to the start of a word: "-march=armv7-a+fp" in quotes
  // matches, while the same letters in the middle of another word do not.
  std::string key = "\"" + option + "=";
  // The search runs from the end because an option may occur more than once on a command line, and
  // the last one is the one wanted here.
  size_t at = line.rfind(key);
  if (at == std::string::npos)
    return "<none>";
  at += key.size();
  // The value ends before the closing quote. Without a closing quote the length becomes huge and
  // substr cuts it to the rest of the line.
  return line.substr(at, line.find('"', at) - at);
}

Words run_driver(const std::vector<std::string> &options) {
  // Static, so the runs for all the table rows share one directory, which is removed at process
  // exit; a.c is simply rewritten with the same text on each call.
  static testkit::TempDir dir;
  testkit::write_file(dir / "a.c", "int a;\n");
  std::vector<std::string> argv = {VEXEL_BIN, "-###"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {"-c", "a.c"});
  testkit::RunOptions opts;
  opts.cwd = dir.path();
  // The callers search for English message text and plain ASCII quotes, which another locale could
  // change.
  opts.env["LC_ALL"] = "C";
  testkit::RunResult r = testkit::run_program(argv, opts);
  Words w;
  w.status = r.exited ? r.status : -1;
  w.err = r.err;
  // With -### the driver prints its commands on stderr, mixed with its diagnostics, so the lines
  // are picked out of the same text that is kept in err.
  std::istringstream lines(r.err);
  std::string line;
  while (std::getline(lines, line)) {
    // The match may lie anywhere, so a directory in front of the program name does no harm. If
    // several lines match, the last one sets the values.
    if (line.find("vexcomp ") != std::string::npos) {
      w.march = last_value(line, "-march");
      w.mlibarch = last_value(line, "-mlibarch");
    } else if (line.rfind(" as ", 0) == 0) {
      // The assembler's line is recognised only by its start: rfind with position 0 is a prefix
      // test, so " as " inside another command or a message does not count.
      w.as_mfpu = last_value(line, "-mfpu");
    }
  }
  return w;
}

// The names that the note after an unknown value offers, "native" left out.
std::set<std::string> offered_names(const std::string &option) {
  // A made-up value makes the driver list its names. It should stay unlike any real name, since a
  // near miss such as cortex-a99 also draws a "did you mean" hint.
  Words w = run_driver({option + "=zz-unknown"});
  std::string key = "note: valid arguments are: ";
  size_t at = w.err.find(key);
  std::set<std::string> names;
  // Without the note the set is empty, which makes the callers' comparisons fail instead of
  // passing unnoticed.
  if (at == std::string::npos)
    return names;
  // Takes the text between the end of the key and the end of that line, so that words of later
  // messages are not read as names.
  std::istringstream list(w.err.substr(at + key.size(),
                                       w.err.find('\n', at) - at - key.size()));
  std::string name;
  while (list >> name)
    if (name != "native")
      names.insert(name);
  return names;
}

// march is the expected value of both -march= and -mlibarch=. check_row never reads name, which
// only serves to build the option in the table tests, so other callers may leave it empty.
struct Row {
  const char *name;
  const char *march;  // canonical architecture
  const char *mfpu;   // what the assembler gets
};

// Each CPU with its own FPU (-mfpu=auto) and the hard-float ABI.
const Row cpu_rows[] = {
    {"arm8", "armv4", "softvfp"},
    {"arm810", "armv4", "softvfp"},
    {"strongarm", "armv4", "softvfp"},
    {"fa526", "armv4", "softvfp"},
    {"fa626", "armv4", "softvfp"},
    {"arm7tdmi", "armv4t", "softvfp"},
    {"arm710t", "armv4t", "softvfp"},
    {"arm9", "armv4t", "softvfp"},
    {"arm9tdmi", "armv4t", "softvfp"},
    {"arm920t", "armv4t", "softvfp"},
    {"arm10tdmi", "armv5t", "softvfp"},
    {"arm9e", "armv5te+fp", "vfp"},
    {"arm10e", "armv5te+fp", "vfp"},
    {"xscale", "armv5te", "softvfp"},
    {"iwmmxt", "iwmmxt", "softvfp"},
    {"iwmmxt2", "iwmmxt2", "softvfp"},
    {"fa606te", "armv5te", "softvfp"},
    {"fa626te", "armv5te", "softvfp"},
    {"fmp626", "armv5te", "softvfp"},
    {"fa726te", "armv5te", "softvfp"},
    {"arm926ej-s", "armv5tej+fp", "vfp"},
    {"arm1026ej-s", "armv5tej+fp", "vfp"},
    {"arm1136j-s", "armv6j", "softvfp"},
    {"arm1136jf-s", "armv6j+fp", "vfp"},
    {"arm1176jz-s", "armv6kz", "softvfp"},
    {"arm1176jzf-s", "armv6kz+fp", "vfp"},
    {"mpcorenovfp", "armv6k", "softvfp"},
    {"mpcore", "armv6k+fp", "vfp"},
    {"arm1156t2-s", "armv6t2", "softvfp"},
    {"arm1156t2f-s", "armv6t2+fp", "vfp"},
    {"cortex-m1", "armv6s-m", "softvfp"},
    {"cortex-m0", "armv6s-m", "softvfp"},
    {"cortex-m0plus", "armv6s-m", "softvfp"},
    {"cortex-m1.small-multiply", "armv6s-m", "softvfp"},
    {"cortex-m0.small-multiply", "armv6s-m", "softvfp"},
    {"cortex-m0plus.small-multiply", "armv6s-m", "softvfp"},
    {"generic-armv7-a", "armv7-a+fp", "vfpv3-d16"},
    {"cortex-a5", "armv7-a+mp+sec+neon-fp16", "neon-fp16"},
    {"cortex-a7", "armv7ve+simd", "neon-vfpv4"},
    {"cortex-a8", "armv7-a+sec+simd", "neon"},
    {"cortex-a9", "armv7-a+mp+sec+neon-fp16", "neon-fp16"},
    {"cortex-a12", "armv7ve+simd", "neon-vfpv4"},
    {"cortex-a15", "armv7ve+simd", "neon-vfpv4"},
    {"cortex-a17", "armv7ve+simd", "neon-vfpv4"},
    {"cortex-r4", "armv7-r", "softvfp"},
    {"cortex-r4f", "armv7-r+fp", "vfpv3-d16"},
    {"cortex-r5", "armv7-r+fp+idiv", "vfpv3-d16"},
    {"cortex-r7", "armv7-r+vfpv3-d16-fp16+idiv", "vfpv3-d16-fp16"},
    {"cortex-r8", "armv7-r+vfpv3-d16-fp16+idiv", "vfpv3-d16-fp16"},
    {"cortex-m7", "armv7e-m+fp.dp", "fpv5-d16"},
    {"cortex-m4", "armv7e-m+fp", "fpv4-sp-d16"},
    {"cortex-m3", "armv7-m", "softvfp"},
    {"marvell-pj4", "armv7-a+mp+sec+fp", "vfpv3-d16"},
    {"cortex-a15.cortex-a7", "armv7ve+simd", "neon-vfpv4"},
    {"cortex-a17.cortex-a7", "armv7ve+simd", "neon-vfpv4"},
    {"cortex-a32", "armv8-a+crc+simd", "neon-fp-armv8"},
    {"cortex-a35", "armv8-a+crc+simd", "neon-fp-armv8"},
    {"cortex-a53", "armv8-a+crc+simd", "neon-fp-armv8"},
    {"cortex-a57", "armv8-a+crc+simd", "neon-fp-armv8"},
    {"cortex-a72", "armv8-a+crc+simd", "neon-fp-armv8"},
    {"cortex-a73", "armv8-a+crc+simd", "neon-fp-armv8"},
    {"exynos-m1", "armv8-a+crc+simd", "neon-fp-armv8"},
    {"xgene1", "armv8-a+crc+simd", "neon-fp-armv8"},
    {"cortex-a57.cortex-a53", "armv8-a+crc+simd", "neon-fp-armv8"},
    {"cortex-a72.cortex-a53", "armv8-a+crc+simd", "neon-fp-armv8"},
    {"cortex-a73.cortex-a35", "armv8-a+crc+simd", "neon-fp-armv8"},
    {"cortex-a73.cortex-a53", "armv8-a+crc+simd", "neon-fp-armv8"},
    {"cortex-a55", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"},
    {"cortex-a75", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"},
    {"cortex-a76", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"},
    {"cortex-a76ae", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"},
    {"cortex-a77", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"},
    {"cortex-a78", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"},
    {"cortex-a78ae", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"},
    {"cortex-a78c", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"},
    {"cortex-a710", "armv9-a+fp16+i8mm+bf16", "neon-fp-armv8"},
    {"cortex-x1", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"},
    {"cortex-x1c", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"},
    {"neoverse-n1", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"},
    {"cortex-a75.cortex-a55", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"},
    {"cortex-a76.cortex-a55", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"},
    {"neoverse-v1", "armv8.4-a+fp16+i8mm+bf16", "neon-fp-armv8"},
    {"neoverse-n2", "armv8.5-a+fp16+i8mm+bf16", "neon-fp-armv8"},
    {"cortex-m23", "armv8-m.base", "softvfp"},
    {"cortex-m33", "armv8-m.main+dsp+fp", "fpv5-sp-d16"},
    {"cortex-m35p", "armv8-m.main+dsp+fp", "fpv5-sp-d16"},
    {"cortex-m55", "armv8.1-m.main+fp.dp+mve.fp", "fpv5-d16"},
    {"star-mc1", "armv8-m.main+dsp+fp", "fpv5-sp-d16"},
    {"cortex-m85", "armv8.1-m.main+pacbti+fp.dp+mve.fp", "fpv5-d16"},
    {"cortex-r52", "armv8-r+crc+simd", "neon-fp-armv8"},
    {"cortex-r52plus", "armv8-r+crc+simd", "neon-fp-armv8"},
};

// Each architecture with the configured FPU (vfpv3-d16): the extension
// that covers it is added, or nothing for a row without extensions.
const Row arch_rows[] = {
    {"armv4", "armv4", "vfpv3-d16"},
    {"armv4t", "armv4t", "vfpv3-d16"},
    {"armv5t", "armv5t", "vfpv3-d16"},
    {"armv5te", "armv5te+fp", "vfpv3-d16"},
    {"armv5tej", "armv5tej+fp", "vfpv3-d16"},
    {"armv6", "armv6+fp", "vfpv3-d16"},
    {"armv6j", "armv6j+fp", "vfpv3-d16"},
    {"armv6k", "armv6k+fp", "vfpv3-d16"},
    {"armv6z", "armv6z+fp", "vfpv3-d16"},
    {"armv6kz", "armv6kz+fp", "vfpv3-d16"},
    {"armv6zk", "armv6zk+fp", "vfpv3-d16"},
    {"armv6t2", "armv6t2+fp", "vfpv3-d16"},
    {"armv6-m", "armv6-m", "vfpv3-d16"},
    {"armv6s-m", "armv6s-m", "vfpv3-d16"},
    {"armv7", "armv7+fp", "vfpv3-d16"},
    {"armv7-a", "armv7-a+fp", "vfpv3-d16"},
    {"armv7ve", "armv7ve+vfpv3-d16", "vfpv3-d16"},
    {"armv7-r", "armv7-r+fp", "vfpv3-d16"},
    {"armv7-m", "armv7-m", "vfpv3-d16"},
    {"armv7e-m", "armv7e-m+fp.dp", "vfpv3-d16"},
    {"armv8-a", "armv8-a+simd", "vfpv3-d16"},
    {"armv8.1-a", "armv8.1-a+simd", "vfpv3-d16"},
    {"armv8.2-a", "armv8.2-a+simd", "vfpv3-d16"},
    {"armv8.3-a", "armv8.3-a+simd", "vfpv3-d16"},
    {"armv8.4-a", "armv8.4-a+simd", "vfpv3-d16"},
    {"armv8.5-a", "armv8.5-a+simd", "vfpv3-d16"},
    {"armv8.6-a", "armv8.6-a+simd", "vfpv3-d16"},
    {"armv8-m.base", "armv8-m.base", "vfpv3-d16"},
    {"armv8-m.main", "armv8-m.main+fp.dp", "vfpv3-d16"},
    {"armv8-r", "armv8-r+simd", "vfpv3-d16"},
    {"armv8.1-m.main", "armv8.1-m.main+fp.dp", "vfpv3-d16"},
    {"armv9-a", "armv9-a+simd", "vfpv3-d16"},
    {"iwmmxt", "iwmmxt", "vfpv3-d16"},
    {"iwmmxt2", "iwmmxt2", "vfpv3-d16"},
};

void check_row(const std::vector<std::string> &options, const Row &row) {
  // Failures in the loops all point to the same source lines; the joined options in the trace are
  // what identifies the row.
  std::string line;
  for (const auto &o : options)
    line += o + " ";
  SCOPED_TRACE(line);
  Words w = run_driver(options);
  // ASSERT_EQ returns from this function only, so one row that fails to run does not keep the
  // caller's loop from trying the others.
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(w.err.find("error:"), std::string::npos) << w.err;
  EXPECT_EQ(w.march, row.march);
  EXPECT_EQ(w.mlibarch, row.march);
  EXPECT_EQ(w.as_mfpu, row.mfpu);
}

TEST(ArmTableRows, EveryCpu) {
  std::set<std::string> names;
  for (const Row &row : cpu_rows) {
    // The set swallows duplicates, so the size check after the loop also catches a row entered
    // twice.
    names.insert(row.name);
    // Without -mfpu=auto the configured FPU takes the place of the CPU's own: cortex-r7 then gives
    // armv7-r+fp+idiv, not the armv7-r+vfpv3-d16-fp16+idiv of its row.
    check_row({std::string("-mcpu=") + row.name, "-mfpu=auto"}, row);
  }
  EXPECT_EQ(names.size(), 91u);
  // Every name the driver offers is a row above or a visible alias of one.
  std::set<std::string> offered = offered_names("-mcpu");
  for (const std::string &n : names)
    EXPECT_EQ(offered.count(n), 1u) << n;
  // Names the driver lists beside the rows. Hidden aliases such as strongarm1100 are accepted but
  // must not be added here.
  const std::set<std::string> visible_aliases = {
      "strongarm110", "arm7tdmi-s", "arm720t",   "arm740t",   "arm920",
      "arm922t",      "arm940t",    "ep9312",    "arm1020t",  "arm946e-s",
      "arm966e-s",    "arm968e-s",  "arm1020e",  "arm1022e"};
  // 91 rows and 14 aliases make 105. As the two sets share no name, this size and the membership
  // checks around it prove that nothing else is offered, a leaked hidden alias included.
  EXPECT_EQ(offered.size(), names.size() + visible_aliases.size());
  for (const std::string &n : visible_aliases)
    EXPECT_EQ(offered.count(n), 1u) << n;
}

TEST(ArmTableRows, EveryArchitecture) {
  std::set<std::string> names;
  for (const Row &row : arch_rows) {
    names.insert(row.name);
    // No -mfpu here, so the configured vfpv3-d16 applies: armv7-a becomes armv7-a+fp, while armv4,
    // which takes no extensions, stays as it is.
    check_row({std::string("-march=") + row.name}, row);
  }
  // Sets are compared whole, as no architecture has an alias in the list. A new architecture
  // therefore needs a row here before the test passes again.
  EXPECT_EQ(names, offered_names("-march"));
  EXPECT_EQ(names.size(), 34u);
}

// Feature suffixes, aliases of CPUs and a given FPU against a CPU's own.
TEST(ArmTableRows, SuffixesAliasesAndFpus) {
  // Suffixes work from left to right: +idiv+noidiv cancels out, and the fp left in armv7-r+fp
  // comes from the configured FPU. Removing part of a CPU's FPU picks the next smaller one:
  // cortex-m7 has fp.dp and fpv5-d16, and with +nofp.dp it ends at fpv5 and fpv5-sp-d16.
  const struct {
    std::vector<std::string> options;
    // The name is "" in these rows, because the options are spelled out in full and check_row gets
    // them separately.
    Row row;
  } cases[] = {
      {{"-march=armv7-r+idiv"}, {"", "armv7-r+fp+idiv", "vfpv3-d16"}},
      {{"-march=armv7-r+idiv+noidiv"}, {"", "armv7-r+fp", "vfpv3-d16"}},
      {{"-mcpu=cortex-r7"}, {"", "armv7-r+fp+idiv", "vfpv3-d16"}},
      {{"-mcpu=cortex-a53"}, {"", "armv8-a+crc+simd", "vfpv3-d16"}},
      {{"-mcpu=cortex-a53+crypto", "-mfpu=auto"},
       {"", "armv8-a+crc+crypto", "crypto-neon-fp-armv8"}},
      {{"-mcpu=cortex-a9+nofp", "-mfpu=auto"},
       {"", "armv7-a+mp+sec", "softvfp"}},
      {{"-mcpu=cortex-a9+nosimd", "-mfpu=auto"},
       {"", "armv7-a+mp+sec+vfpv3-d16-fp16", "vfpv3-d16-fp16"}},
      {{"-mcpu=cortex-m7+nofp.dp", "-mfpu=auto"},
       {"", "armv7e-m+fpv5", "fpv5-sp-d16"}},
      {{"-mcpu=cortex-m55+nomve.fp", "-mfpu=auto"},
       {"", "armv8.1-m.main+fp.dp+mve", "fpv5-d16"}},
      {{"-mcpu=strongarm1100", "-mfpu=auto"}, {"", "armv4", "softvfp"}},
      {{"-mcpu=ares", "-mfpu=auto"},
       {"", "armv8.2-a+fp16+dotprod", "neon-fp-armv8"}},
      {{"-march=armv7-a+neon-vfpv4", "-mfpu=auto"},
       {"", "armv7-a+neon-vfpv4", "neon-vfpv4"}},
      {{"-march=armv7-a+neon", "-mfpu=auto"}, {"", "armv7-a+simd", "neon"}},
      {{"-march=armv8.2-a+fp16fml", "-mfpu=auto"},
       {"", "armv8.2-a+fp16fml", "neon-fp-armv8"}},
      {{"-march=armv8.1-m.main+mve.fp", "-mfpu=auto"},
       {"", "armv8.1-m.main+mve.fp", "fpv5-sp-d16"}},
  };
  for (const auto &c : cases)
    check_row(c.options, c.row);
}

// An unknown CPU is reported once, with one note of the valid names.
TEST(ArmTableRows, UnknownCpuIsReportedOnce) {
  Words w = run_driver({"-mcpu=cortex-a99"});
  // Counts occurrences, not just presence: more than one spec function is given the CPU name, so
  // the same complaint could be printed repeatedly.
  auto count = [&](const std::string &what) {
    size_t n = 0;
    for (size_t at = w.err.find(what); at != std::string::npos;
         at = w.err.find(what, at + 1))
      ++n;
    return n;
  };
  // The newline in the searched text makes sure that nothing follows the name on the error line.
  EXPECT_EQ(count("error: unrecognized -mcpu target: cortex-a99\n"), 1u)
      << w.err;
  EXPECT_EQ(count("note: valid arguments are: "), 1u) << w.err;
  EXPECT_EQ(count("did you mean 'cortex-a9'?"), 1u) << w.err;
}

}  // namespace
