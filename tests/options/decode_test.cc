// Decoding of words and argument vectors against the option table, and the
// storing of values into the option state.
#include "vexel/diagnostic.h"
#include "vexel/opts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the option decoder and the option state, mostly from tables of cases. Single words go
// through decode_cmdline_option and whole argument vectors through decode_option_vector, which
// also joins, prunes and reorders; the Store tests then put values into an option state and its
// twin and look at the variables. Every test sets up the option obstack first, in a fixture or by
// hand. Cases name rows by their spelling and not by index, so they do not depend on the order of
// the table.
const unsigned N = OPTION_ROW_COUNT;
const unsigned C = 1u << 3, CXX = 1u << 4;

// Searches for the exact spelling. A missing row fails the test and gives N, one past the last
// row, which must not be used as an index into the table.
unsigned row_of(const char *text) {
  for (unsigned i = 0; i < N; ++i)
    if (strcmp(option_table[i].text(), text) == 0)
      return i;
  ADD_FAILURE() << "no row " << text;
  return N;
}

// Gives an index the form used in the case tables. The special indexes get names in angle
// brackets, and any other index from N upwards becomes "<bad>" without a read beyond the table.
std::string index_name(unsigned index) {
  switch (index) {
  case OPTION_UNRECOGNIZED: return "<unrecognized>";
  case OPTION_IGNORE: return "<ignore>";
  case OPTION_WARN_REMOVED: return "<removed>";
  case OPTION_PROGRAM_NAME: return "<program>";
  case OPTION_INPUT_FILE: return "<input>";
  }
  return index < N ? option_table[index].text() : "<bad>";
}

class Decode : public ::testing::Test {
protected:
  void SetUp() override { init_option_obstack(); }
};

struct WordCase {
  std::vector<const char *> words;
  // The languages and option classes that the caller accepts. A row outside them is still decoded,
  // but with ERR_WRONG_LANG: "-marm" with only the driver bit gives its own row and that error.
  unsigned mask;
  const char *row;  // a spelling, or one of the "<...>" names above
  const char *arg;  // null: no argument
  // 1 for a plain positive form and 0 for a "no-" form. Numbers and enumerated arguments give
  // their own value, and -1 is the signed view of all ones.
  int64_t value;
  // The exact set of error bits, so an unexpected extra error fails the case too.
  int errors;
  // Words taken from the vector: 2 when the argument is a word of its own, 1 when it is joined,
  // absent or missing.
  unsigned consumed;
  const char *canonical;  // first canonical word, or null to skip
};

// Here D is the driver's bit; the D language has DLANG below.
const unsigned D = FLAG_DRIVER, M = FLAG_COMMON;
const unsigned DLANG = 1u << 5, FORTRAN = 1u << 6, GO = 1u << 7;

// Sizes are computed exactly before they are cut to the range: 15EiB is 15 * 2^60 and still fits
// 64 bits, while 16EiB is 2^64, the first value that does not, and becomes all ones. The mask
// takes part in finding the row: "-fcheck=bounds" is an alias for "-fbounds-check=on" under DLANG
// but a joined argument under FORTRAN. A "no-" form of a row that refuses it comes back as
// unrecognized with ERR_NEGATIVE, and the whole word becomes the argument.
const WordCase word_cases[] = {
    // "no-" forms through the prefix map.
    {{"-Wno-switch"}, C, "-Wswitch", nullptr, 0, 0, 1, "-Wno-switch"},
    {{"-Wno-error=format"}, C | M, "-Werror=", "format", 0, 0, 1, nullptr},
    {{"-fno-diagnostics-color=always"}, D, "<unrecognized>",
     "-fno-diagnostics-color=always", 0, ERR_NEGATIVE, 1, nullptr},
    {{"-mno-thumb"}, FLAG_TARGET, "<unrecognized>", "-mno-thumb", 0,
     ERR_NEGATIVE, 1, nullptr},
    {{"--no-exceptions"}, M, "-fexceptions", nullptr, 0, 0, 1,
     "-fno-exceptions"},
    // The "-gno-" row only makes a "-gno-" word go through the prefix map.
    {{"-gno-column-info"}, D, "-gcolumn-info", nullptr, 0, 0, 1,
     "-gno-column-info"},
    {{"-gno-pubnames"}, D, "-gno-pubnames", nullptr, 1, 0, 1, "-gno-pubnames"},
    {{"-gno-frobnicate"}, D, "-g", "frobnicate", 0, 0, 1, nullptr},
    // Long forms.
    {{"--optimize=2"}, C | M, "-O", "2", 1, 0, 1, "-O2"},
    {{"--std", "c99"}, C, "-std=c99", nullptr, 1, 0, 2, "-std=c99"},
    {{"--warn-all"}, C, "-Wall", nullptr, 1, 0, 1, "-Wall"},
    {{"--machine", "thumb-interwork"}, FLAG_TARGET, "-mthumb-interwork",
     nullptr, 1, 0, 2, "-mthumb-interwork"},
    {{"--machine-thumb"}, FLAG_TARGET, "-mthumb", nullptr, 1, 0, 1, "-mthumb"},
    // Abbreviations of long options.
    {{"--ent", "main"}, D, "-e", "main", 1, 0, 2, nullptr},
    {{"--he"}, D, "--help", nullptr, 1, 0, 1, "--help"},
    {{"--ver"}, D, "<unrecognized>", "--ver", 1, 0, 1, nullptr},
    {{"--outp", "x"}, D, "<unrecognized>", "--outp", 1, 0, 1, nullptr},
    {{"--compl"}, D, "<unrecognized>", "--compl", 1, 0, 1, nullptr},
    // Joined and separate arguments.
    {{"-o"}, D, "-o", nullptr, 1, ERR_MISSING_ARG, 1, nullptr},
    {{"-ofile"}, D, "-o", "file", 1, 0, 1, "-o"},
    {{"-o", "file"}, D, "-o", "file", 1, 0, 2, "-o"},
    {{"-O"}, C | M, "-O", "", 1, 0, 1, "-O"},
    {{"-Wa,"}, D, "-Wa,", "", 1, 0, 1, nullptr},
    {{"-Wl,-rpath,/x"}, D, "-Wl,", "-rpath,/x", 1, 0, 1, nullptr},
    {{"-x", "c"}, D, "-x", "c", 1, 0, 2, "-x"},
    {{"-MD", "dep"}, D, "-MD", nullptr, 1, ERR_WRONG_LANG, 1, nullptr},
    {{"-MD", "dep"}, C, "-MD", "dep", 1, 0, 2, nullptr},
    {{"-frobnicate"}, D, "<unrecognized>", "-frobnicate", 1, 0, 1, nullptr},
    // Integers, sizes and ranges.
    {{"-Wframe-larger-than=1KiB"}, M, "-Wframe-larger-than=", "1KiB", 1024, 0,
     1, nullptr},
    {{"-Wframe-larger-than=1kB"}, M, "-Wframe-larger-than=", "1kB", 1000, 0, 1,
     nullptr},
    {{"-Wframe-larger-than=1kb"}, M, "-Wframe-larger-than=", "1kb", -1,
     ERR_UINT_ARG, 1, nullptr},
    // Beyond the range: all ones, no error (no limit).  The overflow is
    // exact: 17EiB does not wrap to 1EiB.
    {{"-Wframe-larger-than=17EiB"}, M, "-Wframe-larger-than=", "17EiB", -1,
     0, 1, nullptr},
    {{"-Wframe-larger-than=16EiB"}, M, "-Wframe-larger-than=", "16EiB", -1,
     0, 1, nullptr},
    {{"-Wframe-larger-than=15EiB"}, M, "-Wframe-larger-than=", "15EiB",
     int64_t(15ULL << 60), 0, 1, nullptr},
    {{"-Wframe-larger-than=99999999999999999999"}, M, "-Wframe-larger-than=",
     "99999999999999999999", -1, 0, 1, nullptr},
    {{"-Walloc-size-larger-than=18446744073709551615EiB"}, C,
     "-Walloc-size-larger-than=", "18446744073709551615EiB", -1, 0, 1,
     nullptr},
    {{"-Wno-alloc-size-larger-than"}, C, "-Walloc-size-larger-than=",
     "18446744073709551615EiB", -1, 0, 1, nullptr},
    {{"-Wstrict-aliasing=4"}, C, "-Wstrict-aliasing=", "4", 4,
     ERR_INT_RANGE_ARG, 1, nullptr},
    {{"-fmax-errors=0x10"}, M, "-fmax-errors=", "0x10", 16, 0, 1, nullptr},
    {{"-fmax-errors=-1"}, M, "-fmax-errors=", "-1", -1, ERR_UINT_ARG, 1,
     nullptr},
    {{"--param=max-inline-insns-auto=10"}, M, "--param=max-inline-insns-auto=",
     "10", 10, 0, 1, nullptr},
    {{"-gdwarf-4"}, D, "-gdwarf-", "4", 4, 0, 1, nullptr},
    // A 64-bit limit keeps a value an int cannot hold.
    {{"-fconstexpr-ops-limit=8589934592"}, CXX, "-fconstexpr-ops-limit=",
     "8589934592", int64_t(1) << 33, 0, 1, nullptr},
    // Enumerated arguments.
    {{"-fdiagnostics-color=nevr"}, D, "-fdiagnostics-color=", "nevr", 1,
     ERR_ENUM_ARG, 1, nullptr},
    {{"-fdiagnostics-format=json-stderr"}, D, "-fdiagnostics-format=",
     "json-stderr", 1, 0, 1, nullptr},
    {{"-ffp-contract=on"}, M, "-ffp-contract=", "on", 0, 0, 1, nullptr},
    {{"-Wbidi-chars=any,ucn"}, C, "-Wbidi-chars=", "any,ucn", 6, 0, 1, nullptr},
    {{"-Wbidi-chars=any,none"}, C, "-Wbidi-chars=", "any,none", 1,
     ERR_ENUM_SET_ARG, 1, nullptr},
    {{"-Wbidi-chars=any,"}, C, "-Wbidi-chars=", "any,", 1, ERR_ENUM_SET_ARG, 1,
     nullptr},
    {{"-fsanitize-coverage=trace-pc,trace-cmp"}, M, "-fsanitize-coverage=",
     "trace-pc,trace-cmp", 3, 0, 1, nullptr},
    {{"-fno-sanitize-coverage=trace-pc"}, M, "-fsanitize-coverage=",
     "trace-pc", 0, 0, 1, "-fno-sanitize-coverage=trace-pc"},
    {{"-mfpu=vfpv3d16"}, D, "-mfpu=", "vfpv3d16", 1,
     ERR_WRONG_LANG | ERR_ENUM_ARG, 1, nullptr},
    {{"-mcpu=Cortex-A9"}, FLAG_TARGET, "-mcpu=", "cortex-a9", 1, 0, 1,
     "-mcpu=cortex-a9"},
    // Aliases, removed and ignored options.
    {{"-fmudflap"}, D, "<removed>", nullptr, 1, 0, 1, nullptr},
    {{"-fno-mudflap"}, D, "<removed>", nullptr, 0, 0, 1, nullptr},
    {{"-fstrength-reduce"}, M, "<ignore>", nullptr, 1, 0, 1, nullptr},
    {{"-Waligned-new"}, CXX, "-Waligned-new=", "global", 1, 0, 1,
     "-Waligned-new=global"},
    {{"-Wno-aligned-new"}, CXX, "-Waligned-new=", "none", 0, 0, 1, nullptr},
    {{"--output", "a.out"}, D, "-o", "a.out", 1, 0, 2, "-o"},
    {{"-fkeep-inline-dllexport"}, M, "-fkeep-inline-dllexport", nullptr, 1,
     ERR_DISABLED, 1, nullptr},
    // Language mask.
    {{"-marm"}, D, "-marm", nullptr, 1, ERR_WRONG_LANG, 1, "-marm"},
    {{"-Wall"}, C, "-Wall", nullptr, 1, 0, 1, "-Wall"},
    {{"-Werror=pointer-sign"}, CXX | M, "-Werror=", "pointer-sign", 1,
     ERR_WRONG_LANG, 1, nullptr},
    {{"-Werror=pointer-sign"}, C | M, "-Werror=", "pointer-sign", 1, 0, 1,
     nullptr},
    // Front-end rows: a value with a row of its own is that row, which
    // refuses its "no-" form (-fno-preview=dip1000 below).
    {{"-fpreview=dip1000"}, DLANG, "-fpreview=dip1000", nullptr, 1, 0, 1,
     "-fpreview=dip1000"},
    // A value the compiler has no row for is no option.
    {{"-fpreview=dip9999"}, DLANG, "<unrecognized>", "-fpreview=dip9999", 1, 0,
     1, nullptr},
    // D's spelling of a run-time check is its own row, an alias with an
    // argument; for Fortran the same words are the joined "-fcheck=".
    {{"-fcheck=bounds"}, DLANG, "-fbounds-check=", "on", 2, 0, 1,
     "-fbounds-check=on"},
    {{"-fcheck=bounds"}, FORTRAN, "-fcheck=", "bounds", 1, 0, 1, nullptr},
    {{"-fno-preview=dip1000"}, DLANG, "<unrecognized>", "-fno-preview=dip1000",
     0, ERR_NEGATIVE, 1, nullptr},
    {{"-fno-go-optimize-allocs"}, GO, "-fgo-optimize-", "allocs", 0, 0, 1,
     "-fno-go-optimize-allocs"},
    {{"-fgo-pkgpath=example.com/x"}, GO, "-fgo-pkgpath=", "example.com/x", 1,
     0, 1, nullptr},
    {{"--param=lazy-modules=8"}, C | M, "--param=lazy-modules=", "8", 8,
     ERR_WRONG_LANG, 1, nullptr},
    {{"--param=lazy-modules=8"}, CXX, "--param=lazy-modules=", "8", 8, 0, 1,
     nullptr},
    {{"--param=ipa-cp-recursion-penalty=101"}, M,
     "--param=ipa-cp-recursion-penalty=", "101", 101, ERR_INT_RANGE_ARG, 1,
     nullptr},
    {{"-ftail-call-workaround"}, FORTRAN, "-ftail-call-workaround=", "1", 1, 0,
     1, "-ftail-call-workaround=1"},
    {{"-fno-tail-call-workaround"}, FORTRAN, "-ftail-call-workaround=", "0", 0,
     0, 1, "-ftail-call-workaround=0"},
    {{"-finline-limit-100"}, M, "-finline-limit=", "100", 100, 0, 1,
     "-finline-limit=100"},
    {{"-fthis-is-variable"}, CXX, "<removed>", nullptr, 1, 0, 1, nullptr},
    {{"-ffor-scope"}, CXX, "<removed>", nullptr, 1, 0, 1, nullptr},
    {{"-static-libmpx"}, D, "<removed>", nullptr, 1, 0, 1, nullptr},
    {{"-fprofile-info-section=.prof"}, M, "-fprofile-info-section=", ".prof",
     1, 0, 1, nullptr},
    // Dependency options of the other front ends take their file name too.
    {{"-MD", "dep"}, FORTRAN, "-MD", "dep", 1, 0, 2, nullptr},
    {{"-MF", "dep"}, DLANG, "-MF", "dep", 1, 0, 2, nullptr},
    {{"-std=olvat"}, FORTRAN, "-std=olvat", nullptr, 1, 0, 1, "-std=olvat"},
    {{"-std=olvat"}, C, "-std=olvat", nullptr, 1, ERR_WRONG_LANG, 1, nullptr},
    // Other names of a dialect decode to the dialect's own row.
    {{"-std=c89"}, C, "-std=c90", nullptr, 1, 0, 1, "-std=c90"},
    {{"-std=iso9899:2018"}, C, "-std=c17", nullptr, 1, 0, 1, "-std=c17"},
    {{"-std=c2x"}, C, "-std=c23", nullptr, 1, 0, 1, "-std=c23"},
    {{"-std=olvat9x"}, C, "-std=olvat99", nullptr, 1, 0, 1, "-std=olvat99"},
    {{"-std=c++0x"}, CXX, "-std=c++11", nullptr, 1, 0, 1, "-std=c++11"},
    {{"-std=olvat++2c"}, CXX, "-std=olvat++26", nullptr, 1, 0, 1,
     "-std=olvat++26"},
    {{"-std=c++2b"}, C, "-std=c++23", nullptr, 1, ERR_WRONG_LANG, 1, nullptr},
    // The Fortran kind promotions have no "no-" form.
    {{"-freal-8-real-16"}, FORTRAN, "-freal-8-real-16", nullptr, 1, 0, 1,
     "-freal-8-real-16"},
    {{"-fno-real-4-real-8"}, FORTRAN, "<unrecognized>", "-fno-real-4-real-8",
     0, ERR_NEGATIVE, 1, nullptr},
    {{"-fno-integer-4-integer-8"}, FORTRAN, "<unrecognized>",
     "-fno-integer-4-integer-8", 0, ERR_NEGATIVE, 1, nullptr},
    // Options whose "no-" form means nothing.
    {{"-fno-profile-use=/p"}, M, "<unrecognized>", "-fno-profile-use=/p", 0,
     ERR_NEGATIVE, 1, nullptr},
    {{"-fprofile-use=/p"}, M, "-fprofile-use=", "/p", 1, 0, 1, nullptr},
    {{"-fno-next-runtime"}, 1u << 11, "<unrecognized>", "-fno-next-runtime", 0,
     ERR_NEGATIVE, 1, nullptr},
    {{"-fno-fixed-form"}, FORTRAN, "<unrecognized>", "-fno-fixed-form", 0,
     ERR_NEGATIVE, 1, nullptr},
    // A deprecated dump name stands for the dump it was renamed to.
    {{"-fdump-parse-tree"}, FORTRAN, "-fdump-fortran-original", nullptr, 1, 0,
     1, "-fdump-fortran-original"},
    {{"-fno-dump-parse-tree"}, FORTRAN, "-fdump-fortran-original", nullptr, 0,
     0, 1, "-fno-dump-fortran-original"},
    // The old cost-model switch in both forms.
    {{"-fvect-cost-model"}, M, "-fvect-cost-model=", "dynamic", -1, 0, 1,
     "-fvect-cost-model=dynamic"},
    {{"-fno-vect-cost-model"}, M, "-fvect-cost-model=", "unlimited", 0, 0, 1,
     "-fvect-cost-model=unlimited"},
    // The back end's ABI warnings are given at link time too.
    {{"-Wno-psabi"}, 1u << 8, "-Wpsabi", nullptr, 0, 0, 1, "-Wno-psabi"},
    {{"-Wabi"}, 1u << 8, "-Wabi", nullptr, 1, 0, 1, "-Wabi"},
    {{"-Wabi=11"}, 1u << 8, "-Wabi=", "11", 11, ERR_WRONG_LANG, 1, nullptr},
    // An empty list of floating-point traps or run-time checks is a list.
    {{"-ffpe-trap="}, FORTRAN, "-ffpe-trap=", "", 1, 0, 1, nullptr},
    {{"-fcheck="}, FORTRAN, "-fcheck=", "", 1, 0, 1, nullptr},
    {{"-fcheck=bounds,do"}, FORTRAN, "-fcheck=", "bounds,do", 1, 0, 1,
     nullptr},
    {{"-finit-integer="}, FORTRAN, "-finit-integer=", nullptr, 1,
     ERR_MISSING_ARG, 1, nullptr},
    // Parameters with a documented range.
    {{"--param=sms-min-sc=3"}, M, "--param=sms-min-sc=", "3", 3,
     ERR_INT_RANGE_ARG, 1, nullptr},
    {{"--param=stack-clash-protection-guard-size=11"}, M,
     "--param=stack-clash-protection-guard-size=", "11", 11,
     ERR_INT_RANGE_ARG, 1, nullptr},
    {{"--param=stack-clash-protection-guard-size=30"}, M,
     "--param=stack-clash-protection-guard-size=", "30", 30, 0, 1, nullptr},
    // Text arguments of rows that keep no variable.
    {{"-fmacro-prefix-map=/a=/b"}, C, "-fmacro-prefix-map=", "/a=/b", 1, 0, 1,
     nullptr},
    {{"-fmacro-prefix-map=/a=/b"}, FORTRAN, "-fmacro-prefix-map=", "/a=/b", 1,
     ERR_WRONG_LANG, 1, nullptr},
};

TEST_F(Decode, Words) {
  for (const WordCase &c : word_cases) {
    std::vector<const char *> argv(c.words);
    // The null pointer ends the vector as in main. It is what "-o" without a file name meets,
    // giving ERR_MISSING_ARG.
    argv.push_back(nullptr);
    std::string where = c.words[0];
    if (c.words.size() > 1)
      where += std::string(" ") + c.words[1];
    SCOPED_TRACE(where);
    decoded_option d;
    unsigned consumed = decode_cmdline_option(argv.data(), c.mask, &d);
    EXPECT_EQ(index_name(d.option_index), c.row);
    // No argument and an empty one are different results: "-Wall" gives a null pointer, "-O" an
    // empty string.
    if (c.arg) {
      EXPECT_STREQ(d.arg, c.arg);
    } else {
      EXPECT_EQ(d.arg, nullptr);
    }
    EXPECT_EQ(d.value, c.value);
    EXPECT_EQ(d.errors, c.errors);
    EXPECT_EQ(consumed, c.consumed);
    // Only the first canonical word is compared here; the next test looks at an option that has
    // two.
    if (c.canonical) {
      EXPECT_STREQ(d.canonical[0], c.canonical);
    }
  }
}

TEST_F(Decode, AsWrittenAndCanonicalWords) {
  // An empty word is a full argument: both words are consumed, and the text as written shows it in
  // quotes, since it would vanish otherwise.
  const char *argv[] = {"-o", "", nullptr};
  decoded_option d;
  EXPECT_EQ(decode_cmdline_option(argv, FLAG_DRIVER, &d), 2u);
  EXPECT_STREQ(d.as_written, "-o \"\"");
  const char *argv2[] = {"--output", "a.out", nullptr};
  decode_cmdline_option(argv2, FLAG_DRIVER, &d);
  // The text as written keeps the alias that was given, while the canonical words use the option
  // it stands for.
  EXPECT_STREQ(d.as_written, "--output a.out");
  ASSERT_EQ(d.canonical_count, 2);
  EXPECT_STREQ(d.canonical[0], "-o");
  EXPECT_STREQ(d.canonical[1], "a.out");
  const char *argv3[] = {"-Wbidi-chars=any,ucn", nullptr};
  decode_cmdline_option(argv3, C, &d);
  EXPECT_EQ(d.mask, 7);  // every value of both sets that were named
}

TEST_F(Decode, FindOptionWalksTheBackChain) {
  // The word is passed without its leading dash.
  EXPECT_EQ(index_name(unsigned(find_option("Wall", C))), "-Wall");
  EXPECT_EQ(index_name(unsigned(find_option("gdwarf-4", FLAG_DRIVER))),
            "-gdwarf-");
  // No row spells the whole word, so the search falls back to a shorter row that begins it. For
  // "gdwarf-4" the longer "-gdwarf-" fits and wins over "-gdwarf".
  EXPECT_EQ(index_name(unsigned(find_option("gdwarfish", FLAG_DRIVER))),
            "-gdwarf");
  // A row of another language is still found, as the wrong-language match.
  EXPECT_EQ(index_name(unsigned(find_option("Wpointer-sign", FLAG_DRIVER))),
            "-Wpointer-sign");
}

struct VectorCase {
  std::vector<const char *> words;
  unsigned mask;
  // Only rows are listed. Neither arguments nor the sign of an option are compared, so "-Wno-all"
  // appears as "-Wall".
  std::vector<std::string> rows;  // after the program name
};

// On a ring of options that cancel each other the last one given remains: "-marm -mthumb" leaves
// "-mthumb", and "-fPIE -fpic -fno-pie" leaves the row "-fpie", which is the negated last word.
// The two forms of one option cancel in the same way. The last case shows one word that expands
// into five options.
const VectorCase vector_cases[] = {
    {{"-marm", "-mthumb"}, FLAG_TARGET, {"-mthumb"}},
    {{"-mthumb", "-marm", "-mthumb"}, FLAG_TARGET, {"-mthumb"}},
    {{"-fpic", "-fPIE"}, M, {"-fPIE"}},
    {{"-fPIE", "-fpic", "-fno-pie"}, M, {"-fpie"}},
    {{"-Wall", "-Wno-all"}, C, {"-Wall"}},
    {{"-pie", "-shared"}, D, {"-shared"}},
    {{"-march=armv7-a", "-march=armv8-a"}, FLAG_TARGET, {"-march="}},
    // A joined option that is not on a ring stays as often as it was given.
    {{"-Wl,a", "-Wl,b"}, D, {"-Wl,", "-Wl,"}},
    // An option with an error is never pruned.
    {{"-Wall", "-Wstrict-aliasing=9", "-Wno-all"}, C,
     {"-Wstrict-aliasing=", "-Wall"}},
    // The colour rule moves to the front; only its last instance is kept.
    {{"-fdiagnostics-color=never", "x.c", "-fdiagnostics-color=always"}, D,
     {"-fdiagnostics-color=", "<input>"}},
    {{"-o", "a", "-Wcomplain-wrong-lang", "-fdiagnostics-color=auto"}, D | M,
     {"-Wcomplain-wrong-lang", "-fdiagnostics-color=", "-o"}},
    {{"-"}, D, {"<input>"}},
    // Rows of a ring cancel each other; the two record-marker sizes set one
    // variable and are no ring, so both stay and the last one counts.
    {{"-fuse-ld=bfd", "-fuse-ld=gold"}, D, {"-fuse-ld=gold"}},
    {{"-fuse-ld=lld", "-fuse-ld=mold"}, D, {"-fuse-ld=lld", "-fuse-ld=mold"}},
    {{"-frecord-marker=4", "-frecord-marker=8"}, FORTRAN,
     {"-frecord-marker=4", "-frecord-marker=8"}},
    {{"--param", "max-inline-insns-auto=10"}, M,
     {"--param=max-inline-insns-auto="}},
    {{"-fdiagnostics-plain-output"}, D | M,
     {"-fdiagnostics-color=", "-fdiagnostics-show-caret",
      "-fdiagnostics-show-line-numbers", "-fdiagnostics-urls=",
      "-fdiagnostics-path-format="}},
};

TEST_F(Decode, Vectors) {
  for (const VectorCase &c : vector_cases) {
    std::vector<const char *> argv = {"vexel"};
    std::string where;
    for (const char *w : c.words) {
      argv.push_back(w);
      where += std::string(w) + " ";
    }
    SCOPED_TRACE(where);
    argv.push_back(nullptr);
    decoded_option *opts = nullptr;
    unsigned count = 0;
    // The count leaves out the closing null pointer, as argc does.
    decode_option_vector(unsigned(argv.size() - 1), argv.data(), c.mask, &opts,
                         &count);
    // Fatal on failure, because the next line reads the first element.
    ASSERT_GE(count, 1u);
    EXPECT_EQ(opts[0].option_index, unsigned(OPTION_PROGRAM_NAME));
    std::vector<std::string> got;
    // Starts at 1 because element 0 is the program name, which the case tables leave out.
    for (unsigned i = 1; i < count; ++i)
      got.push_back(index_name(opts[i].option_index));
    EXPECT_EQ(got, c.rows);
    // The decoded array belongs to the caller and has to be freed for each case.
    free(opts);
  }
}

TEST_F(Decode, ColourRuleKeepsTheLastArgument) {
  const char *argv[] = {"vexel", "-fdiagnostics-color=never", "x.c",
                        "-fdiagnostics-color=always", nullptr};
  decoded_option *opts;
  unsigned count;
  decode_option_vector(4, argv, FLAG_DRIVER, &opts, &count);
  // Three of four remain: the program name, the later colour rule and the input. The earlier
  // "never" is gone, and the survivor stands before x.c although it was given after it.
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(opts[1].arg, "always");
  EXPECT_EQ(opts[1].value, 1);
  EXPECT_STREQ(opts[2].arg, "x.c");
  free(opts);
}

TEST_F(Decode, ParamWordsAreJoined) {
  const char *argv[] = {"cc", "--param", "max-inline-insns-auto=10", nullptr};
  decoded_option *opts;
  unsigned count;
  decode_option_vector(3, argv, FLAG_COMMON, &opts, &count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(opts[1].value, 10);
  // The joining is done in the caller's vector: the second of the two words is replaced by the
  // joined one. The array therefore has to be writable, and its pointers may differ after the
  // call.
  EXPECT_STREQ(argv[2], "--param=max-inline-insns-auto=10");
  free(opts);
}

// UINT64_MAX has two meanings that only the error tells apart: with 0 the number was beyond the
// range, with EINVAL the text was no number. The suffixes differ in base, so "2MB" is 2 * 10^6 =
// 2000000 and "2mib" is 2 * 2^20 = 2097152. The range is judged by the product, so "0EiB" stays 0.
TEST_F(Decode, IntegralArguments) {
  struct Case {
    const char *text;
    bool byte_size;
    uint64_t want;
    int error;
  } cases[] = {
      {"0", false, 0, 0},
      {"010", false, 10, 0},  // decimal first
      {"0x1f", false, 31, 0},
      {"12abc", false, UINT64_MAX, EINVAL},
      {"+1", false, UINT64_MAX, EINVAL},
      {" 1", false, UINT64_MAX, EINVAL},
      {"18446744073709551616", false, UINT64_MAX, 0},
      {"99999999999999999999", true, UINT64_MAX, 0},
      {"99999999999999999999KiB", true, UINT64_MAX, 0},
      {"2MB", true, 2000000, 0},
      {"2mib", true, 2097152, 0},
      {"2mb", true, UINT64_MAX, EINVAL},
      {"1EiB", true, 1ULL << 60, 0},
      {"15EiB", true, 15ULL << 60, 0},
      {"16EiB", true, UINT64_MAX, 0},
      {"17EiB", true, UINT64_MAX, 0},
      {"18446744073709551615EiB", true, UINT64_MAX, 0},
      {"0EiB", true, 0, 0},
      {"3xB", true, UINT64_MAX, EINVAL},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // Starts at a value no case expects, so success has to write 0 and not just leave the variable
    // alone.
    int error = -1;
    EXPECT_EQ(parse_integral_argument(c.text, &error, c.byte_size), c.want);
    EXPECT_EQ(error, c.error);
  }
}

// Storing into the state and its twin.
class Store : public ::testing::Test {
protected:
  void SetUp() override {
    init_option_obstack();
    init_options_struct(&opts, &set);
  }
  // Stores by row spelling with kind 0 and no diagnostic state, so the call concerns only the two
  // option states. The mask matters for bit lists, where it names the bits that the argument
  // speaks of.
  void store(const char *row, int64_t value, const char *arg = nullptr,
             int64_t mask = 0) {
    store_option_value(&opts, &set, row_of(row), value, arg, 0, 0, nullptr,
                       mask);
  }
  // opts holds the values in force. The twin, set, records what was given explicitly, and implied
  // values respect that, as LanguageImplications shows.
  option_state opts, set;
};

TEST_F(Store, ByKind) {
  store("-fpic", 1);
  EXPECT_EQ(opts.flag_pic, 1);
  EXPECT_EQ(set.flag_pic, 1);
  store("-fPIC", 0);  // the negative form of an "equal" option
  EXPECT_EQ(opts.flag_pic, 0);

  store("-mthumb", 1);
  EXPECT_EQ(opts.target_flags & ARM_MASK_THUMB, ARM_MASK_THUMB);
  store("-marm", 1);
  // The two rows share one bit of target_flags with opposite sense, so the positive form of
  // "-marm" clears what "-mthumb" has set.
  EXPECT_EQ(opts.target_flags & ARM_MASK_THUMB, 0);
  EXPECT_EQ(opts.target_flags, 0xa000);
  // The twin keeps the bit that opts has just lost: it notes that the bit was given, not which way
  // it went.
  EXPECT_EQ(set.target_flags, ARM_MASK_THUMB);

  store("-Wframe-larger-than=", 0);
  EXPECT_EQ(opts.warn_frame_larger_than_size, 0);
  EXPECT_EQ(set.warn_frame_larger_than_size, 0);  // the twin gets the value
  store("-Wframe-larger-than=", 4096);
  EXPECT_EQ(set.warn_frame_larger_than_size, 4096);

  store("-o", 1, "out");
  EXPECT_STREQ(opts.asm_file_name, "out");
  // The twin holds an empty string here and not the argument, so it cannot be used to read the
  // file name.
  EXPECT_STREQ(set.asm_file_name, "");

  store("-fdiagnostics-color=", 0);
  EXPECT_EQ(opts.flag_diagnostics_color, 0);
  // The stored value is 0, yet the twin has 1, so an explicit choice of 0 can be told from no
  // choice.
  EXPECT_EQ(set.flag_diagnostics_color, 1);

  // Bit lists add to the bits already set.
  store("-fsanitize-coverage=", 1, "trace-pc", 1);
  store("-fsanitize-coverage=", 2, "trace-cmp", 2);
  EXPECT_EQ(opts.flag_sanitize_coverage, 3);
  // Clears just the bits of the mask before adding the value: 3 without 1 leaves 2, and 0 adds
  // nothing, so trace-cmp stays on.
  store("-fsanitize-coverage=", 0, "trace-pc", 1);
  EXPECT_EQ(opts.flag_sanitize_coverage, 2);
}

// Rows that share one variable: each positive form stores its own value,
// and an inverted flag's positive form clears the "no" variable.
TEST_F(Store, SharedVariables) {
  // The default is already 1, so the negative row has to come first for the test to show any
  // change.
  EXPECT_EQ(opts.flag_signed_bitfields, 1);
  store("-funsigned-bitfields", 1);
  EXPECT_EQ(opts.flag_signed_bitfields, 0);
  store("-fsigned-bitfields", 1);
  EXPECT_EQ(opts.flag_signed_bitfields, 1);
  store("-freal-4-real-10", 1);
  EXPECT_EQ(opts.flag_real4_kind, 10);
  // The new value replaces the old one and is not combined with it, which would give 10 | 16 = 26.
  store("-freal-4-real-16", 1);
  EXPECT_EQ(opts.flag_real4_kind, 16);
  EXPECT_EQ(opts.flag_real8_kind, 0);
  // This row and the next are opposites on one variable, so each positive form undoes the other.
  store("-freg-struct-return", 1);
  EXPECT_EQ(opts.flag_pcc_struct_return, 0);
  store("-fpcc-struct-return", 1);
  EXPECT_EQ(opts.flag_pcc_struct_return, 1);
  EXPECT_EQ(opts.flag_no_asm, 0);
  store("-fasm", 0);  // -fno-asm
  EXPECT_EQ(opts.flag_no_asm, 1);
  EXPECT_EQ(set.flag_no_asm, 1);
  store("-fasm", 1);
  EXPECT_EQ(opts.flag_no_asm, 0);
  store("-fbuiltin", 0);
  EXPECT_EQ(opts.flag_no_builtin, 1);
  store("-finline", 0);
  EXPECT_EQ(opts.flag_no_inline, 1);
}

TEST_F(Store, DeferredOptionsKeepTheirOrder) {
  store("-fdump-", 1, "tree-all");
  store("-ffixed-", 1, "r9");
  store("-frandom-seed=", 1, "42");
  // Options of this kind are appended to one growing vector, which the state keeps behind an
  // untyped pointer, hence the cast. The three stores have to come out in the order in which they
  // were made.
  auto *v = static_cast<deferred_option_vector *>(opts.common_deferred_options);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->length, 3u);
  EXPECT_EQ(v->items[0].option_index, row_of("-fdump-"));
  EXPECT_STREQ(v->items[1].arg, "r9");
  EXPECT_EQ(v->items[2].option_index, row_of("-frandom-seed="));
  // Both states point to the same vector, so it is freed once, its items before the vector that
  // refers to them.
  EXPECT_EQ(set.common_deferred_options, v);
  free(v->items);
  free(v);
}

TEST_F(Store, IntAboveTheLimitIsRefused) {
  // The error count runs on from test to test, so only its growth can be compared.
  int before = errors_seen();
  opts.flag_max_errors = 7;
  // Above the 2147483647 that an int holds; cut to 32 bits it would become -1294967296. The store
  // is refused as a whole: the old 7 stays, the twin is not marked and one error is counted.
  store("-fmax-errors=", 3000000000LL);
  EXPECT_EQ(opts.flag_max_errors, 7);
  EXPECT_EQ(set.flag_max_errors, 0);
  EXPECT_EQ(errors_seen(), before + 1);
}

TEST_F(Store, KindReclassifiesTheOption) {
  // Sized by the number of rows, since the classification is indexed by the same row number as the
  // option table.
  diagnostic_state_init(global_diagnostic_state, OPTION_ROW_COUNT);
  unsigned row = row_of("-Wunused-variable");
  // A kind other than 0 does two things in one call: it classifies the warning and also stores its
  // value, so an option made an error is switched on as well.
  store_option_value(&opts, &set, row, 1, nullptr, OPTION_KIND_ERROR, 0,
                     global_diagnostic_state, 0);
  EXPECT_EQ(global_diagnostic_state->classify_diagnostic[row], DK_ERROR);
  EXPECT_EQ(opts.warn_unused_variable, 1);
  // Kind 0 stores without touching the classification.
  unsigned other = row_of("-Wunused-label");
  store_option_value(&opts, &set, other, 1, nullptr, 0, 0,
                     global_diagnostic_state, 0);
  EXPECT_EQ(global_diagnostic_state->classify_diagnostic[other],
            DK_UNSPECIFIED);
}

// Dispatch calls the handlers whose mask matches, in order, and stops at
// the first one that refuses.
std::vector<int> calls;
// Notes a 1 and refuses, while handler_b notes a 2 and accepts, so the list shows both which
// handlers ran and in what order.
bool handler_a(option_state *, option_state *, const decoded_option *,
               unsigned, int, location_t, const option_handler_set *,
               diagnostic_state *, void (*)()) {
  calls.push_back(1);
  return false;
}
bool handler_b(option_state *, option_state *, const decoded_option *,
               unsigned, int, location_t, const option_handler_set *,
               diagnostic_state *, void (*)()) {
  calls.push_back(2);
  return true;
}
int wrong_language_calls;
// Just fills the callback slot: every option used in the dispatch test has a row of its own.
bool never_report(const decoded_option *) { return false; }
void count_wrong_language(const decoded_option *, unsigned) {
  ++wrong_language_calls;
}

TEST_F(Store, DispatchOrderAndMasks) {
  option_handler_set h = {};
  h.unrecognized_callback = never_report;
  h.wrong_language_callback = count_wrong_language;
  h.handler_count = 3;
  // Handler 0 listens for target options only, so a common option has to pass it by.
  h.handlers[0] = {handler_b, FLAG_TARGET};
  h.handlers[1] = {handler_a, FLAG_COMMON};
  h.handlers[2] = {handler_b, FLAG_COMMON};
  decoded_option d;
  generate_option(row_of("-fpic"), nullptr, 1, FLAG_COMMON, &d);
  calls.clear();
  // With "-fpic", handler 0 is passed over for its mask, handler 1 refuses, and handler 2 is not
  // reached although its mask matches. The list therefore holds a single 1.
  EXPECT_FALSE(dispatch_option(&opts, &set, &d, FLAG_COMMON, 0, 0, &h, false,
                               nullptr));
  EXPECT_EQ(calls, std::vector<int>{1});
  EXPECT_EQ(opts.flag_pic, 1);  // stored before the handlers run

  // Read from the command line, a refused option is reported as written.
  int errors_before = errors_seen();
  read_cmdline_option(&opts, &set, &d, 0, FLAG_COMMON, &h, nullptr);
  EXPECT_EQ(errors_seen(), errors_before + 1);

  // A generated option leaves the twin alone.
  generate_option(row_of("-fPIE"), nullptr, 1, FLAG_COMMON, &d);
  // Leaves only the target handler. No mask matches the common option now, and a dispatch that
  // calls no handler counts as success.
  h.handler_count = 1;
  calls.clear();
  EXPECT_TRUE(dispatch_option(&opts, &set, &d, FLAG_COMMON, 0, 0, &h, true,
                              nullptr));
  EXPECT_TRUE(calls.empty());
  // The value comes from the row, where "-fPIE" stands for 2; the 1 passed to generate_option only
  // says that the form is positive.
  EXPECT_EQ(opts.flag_pie, 2);
  EXPECT_EQ(set.flag_pie, 0);

  // A missing argument wins over the wrong language: the callback is not
  // called.
  const char *argv[] = {"-MF", nullptr};
  decode_cmdline_option(argv, FLAG_DRIVER, &d);
  EXPECT_EQ(d.errors, ERR_MISSING_ARG | ERR_WRONG_LANG);
  int before = errors_seen();
  wrong_language_calls = 0;
  read_cmdline_option(&opts, &set, &d, 0, FLAG_DRIVER, &h, nullptr);
  EXPECT_EQ(wrong_language_calls, 0);
  EXPECT_EQ(errors_seen(), before + 1);
  const char *argv2[] = {"-Wall", nullptr};
  decode_cmdline_option(argv2, FLAG_DRIVER, &d);
  // A wrong language on its own goes to the callback, which decides what to report. The error
  // count therefore stays where the "-MF" case left it.
  read_cmdline_option(&opts, &set, &d, 0, FLAG_DRIVER, &h, nullptr);
  EXPECT_EQ(wrong_language_calls, 1);
  EXPECT_EQ(errors_seen(), before + 1);
}

TEST_F(Store, ValueBytes) {
  option_value_bytes_result r;
  // A row that stands for a bit gives one byte telling whether the option is in effect. In fresh
  // options the Thumb bit is clear, so "-marm" gives 1.
  EXPECT_TRUE(option_value_bytes(&opts, row_of("-marm"), &r));
  EXPECT_EQ(r.size, 1u);
  EXPECT_EQ(*static_cast<const unsigned char *>(r.data), 1);
  EXPECT_TRUE(option_value_bytes(&opts, row_of("-o"), &r));
  EXPECT_STREQ(static_cast<const char *>(r.data), "");
  // The size of a string includes its terminator, so the empty one takes 1 byte.
  EXPECT_EQ(r.size, 1u);
  EXPECT_TRUE(option_value_bytes(&opts, row_of("-Wframe-larger-than="), &r));
  // The size follows the variable behind the row: 8 bytes for this 64-bit limit, 4 for the
  // enumerated colour rule below.
  EXPECT_EQ(r.size, 8u);
  EXPECT_TRUE(option_value_bytes(&opts, row_of("-fdiagnostics-color="), &r));
  EXPECT_EQ(r.size, 4u);
  // A deferred option such as "-fdump-" has no plain value to copy, and "-Wall" works through the
  // other warnings it turns on, so both give false.
  EXPECT_FALSE(option_value_bytes(&opts, row_of("-fdump-"), &r));
  EXPECT_FALSE(option_value_bytes(&opts, row_of("-Wall"), &r));
}

TEST_F(Store, LanguageImplications) {
  option_handler_set none = {};
  opts.warn_switch = 0;
  set.warn_switch = 1;  // given explicitly: left alone
  // The index into the handler array is the number of the language's mask bit: 3 goes with 1u <<
  // 3, and 6 and 0 are used in the same way below.
  EXPECT_TRUE(language_handle_option_auto[3](&opts, &set, row_of("-Wall"), 1,
                                             C, 0, 0, &none, nullptr));
  EXPECT_EQ(opts.warn_address, 1);
  EXPECT_EQ(opts.warn_format, 1);
  // A warning with levels gets a fixed level from the list, not the 1 that was passed for "-Wall".
  EXPECT_EQ(opts.warn_strict_aliasing, 3);
  EXPECT_EQ(opts.warn_switch, 0);
  EXPECT_EQ(set.warn_address, 0);  // implied values leave the twin alone
  // -Wno-all turns them off again, with 0 for the fixed levels.
  language_handle_option_auto[3](&opts, &set, row_of("-Wall"), 0, C, 0, 0,
                                 &none, nullptr);
  EXPECT_EQ(opts.warn_address, 0);
  EXPECT_EQ(opts.warn_strict_aliasing, 0);
  // Each language has its own list.
  opts.warn_address = 0;
  language_handle_option_auto[6](&opts, &set, row_of("-Wall"), 1,
                                 1u << 6, 0, 0, &none, nullptr);
  // The same row was given, but this language's list turns on warn_aliasing and leaves
  // warn_address alone.
  EXPECT_EQ(opts.warn_address, 0);
  EXPECT_EQ(opts.warn_aliasing, 1);
  // Languages without implications only say yes.
  EXPECT_TRUE(language_handle_option_auto[0](&opts, &set, row_of("-Wall"), 1,
                                             1u, 0, 0, &none, nullptr));
}

// An input ending in ".m" or ".mi" adds "-shared-libvexel", unless a static option stands anywhere
// on the line, before or after the input. A bare ".m" has nothing in front of the suffix and does
// not count as such an input.
TEST(LanguageHooks, ObjectiveCInputsGetTheSharedLibrary) {
  init_option_obstack();
  struct Case {
    std::vector<const char *> words;
    bool added;
  } cases[] = {
      {{"x.m"}, true},
      {{"x.mi"}, true},
      {{"-static", "x.m"}, false},
      {{"x.m", "-static-libvexel"}, false},
      {{".m"}, false},
      {{"x.c"}, false},
  };
  for (const auto &c : cases) {
    std::vector<const char *> argv = {"vexel"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    argv.push_back(nullptr);
    decoded_option *opts;
    unsigned count;
    decode_option_vector(unsigned(argv.size() - 1), argv.data(), FLAG_DRIVER,
                         &opts, &count);
    // The hook changes the count in place, and it takes the address of the array pointer as well,
    // so the old count has to be kept for the comparison.
    unsigned before = count;
    int added_libraries = 0;
    adjust_language_arguments(&opts, &count, &added_libraries);
    SCOPED_TRACE(c.words.back());
    EXPECT_EQ(count, before + (c.added ? 1 : 0));
    if (c.added) {
      // The new option goes to the end, behind everything the user gave.
      EXPECT_EQ(opts[count - 1].option_index, row_of("-shared-libvexel"));
    }
    // What is added is an option and no library, so this counter stays at 0 even when the vector
    // grows.
    EXPECT_EQ(added_libraries, 0);
    free(opts);
  }
  EXPECT_EQ(language_pre_link_hook(), 0);
}

TEST(TargetHooks, UnwindInfoKind) {
  init_option_obstack();
  option_state opts;
  // The twin may be left out when only the values matter.
  init_options_struct(&opts, nullptr);
  EXPECT_EQ(arm_unwind_info_kind(&opts), 0);
  // Each flag is tried with the other at 0, because either of them alone is enough for a result of
  // 4 and would hide the other.
  opts.flag_exceptions = 0;
  opts.flag_unwind_tables = 1;
  EXPECT_EQ(arm_unwind_info_kind(&opts), 4);
  opts.flag_unwind_tables = 0;
  opts.flag_exceptions = 1;
  EXPECT_EQ(arm_unwind_info_kind(&opts), 4);
  // The same 0xa000 that the Store test finds in target_flags once the Thumb bit is clear.
  EXPECT_EQ(targetm_common.default_target_flags, 0xa000);
}

}  // namespace
