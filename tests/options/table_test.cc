// The generated option table: its invariants, the driver's rows, the special
// indices, the enumerated-argument tables and the initial option state.
#include "vexel/opts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Doubles as the "none" mark: a back_chain or alias_target equal to N names no row. The special
// indices lie above it, so "< N" asks for a real row and "!= N" for any target at all.
const unsigned N = OPTION_ROW_COUNT;

// Linear search by full spelling, leading dash included. A miss records a failure and returns N,
// which is no row, so callers that index the table with the result must pass a spelling that
// exists.
size_t row_of(const char *text) {
  for (size_t i = 0; i < N; ++i)
    if (strcmp(option_table[i].text(), text) == 0)
      return i;
  ADD_FAILURE() << "no row " << text;
  return N;
}

// The strict comparison rules out duplicates as well as disorder. Byte order puts "--version"
// before "-B", because '-' is smaller than 'B', and upper case before lower case.
TEST(OptionTable, RowsAreSortedInByteOrder) {
  for (size_t i = 0; i + 1 < N; ++i)
    EXPECT_LT(strcmp(option_table[i].text(), option_table[i + 1].text()), 0)
        << option_table[i].text() << " / " << option_table[i + 1].text();
}

// Checks every row against rules that tie its fields to each other and to other rows, so a new row
// is covered without being listed here.
TEST(OptionTable, RowFieldsAreConsistent) {
  for (size_t i = 0; i < N; ++i) {
    const option_descriptor &o = option_table[i];
    SCOPED_TRACE(o.text());
    ASSERT_EQ(o.text()[0], '-');
    // The stored length leaves out the leading dash: "-o" has length 1.
    EXPECT_EQ(o.text_length, strlen(o.text()) - 1);
    // Bits 14, 15 and 26 to 31 must stay clear. Language number l uses bit l, and the highest
    // language used in these tests is bit 13.
    EXPECT_EQ(o.flags & 0xfc00c000u, 0u);
    // The back chain names the longest joined row that is a proper prefix.
    size_t best = N;
    // Recomputes the chain from the spellings alone by trying every other row. Only a strictly
    // shorter joined row counts, and a longer match replaces a shorter one, so "-gdwarf-" leads to
    // "-gdwarf" rather than to any shorter prefix. With no match best stays N, which is what the
    // row must then hold.
    for (size_t j = 0; j < N; ++j) {
      const option_descriptor &p = option_table[j];
      if (j != i && p.joined() && strlen(p.text()) < strlen(o.text()) &&
          strncmp(o.text(), p.text(), strlen(p.text())) == 0 &&
          (best == N || strlen(p.text()) > strlen(option_table[best].text())))
        best = j;
    }
    EXPECT_EQ(o.back_chain, best);
    // An alias target is a row that is no alias, or one of the two specials.
    if (o.alias_target != N) {
      // One step is enough to resolve an alias, because its target may not be an alias in turn.
      if (o.alias_target < N) {
        EXPECT_EQ(option_table[o.alias_target].alias_target, N);
      } else {
        EXPECT_TRUE(o.alias_target == OPTION_IGNORE ||
                    o.alias_target == OPTION_WARN_REMOVED);
      }
    } else {
      // An argument to pass on makes sense only when there is a target to pass it to.
      EXPECT_EQ(o.alias_arg(), nullptr);
    }
    // The argument for the negated form never stands alone. Together with the check above, a row
    // that has one also has an alias target.
    if (o.neg_alias_arg()) {
      EXPECT_NE(o.alias_arg(), nullptr);
    }
    // Cancel rings close.
    bool self_reject = o.reject_negative() && o.neg_index == int(i);
    // A neg_index of -1 means nothing cancels the row, so there is no ring to follow. Joined rows
    // are left out unless they reject the negative form and name themselves.
    if (o.neg_index >= 0 && (!o.joined() || self_reject)) {
      // Follows neg_index from row to row until it is back at row i. A row that names itself, such
      // as "-Wall", starts at its goal and takes no step. The bound of N steps ends the walk when
      // it falls into a loop that does not contain i, and the comparison then fails.
      size_t j = size_t(o.neg_index), steps = 0;
      while (j != i && steps++ < N && option_table[j].neg_index >= 0)
        j = size_t(option_table[j].neg_index);
      EXPECT_EQ(j, i) << "ring does not return";
    }
    if (o.kind == VAR_enum) {
      // An assertion rather than an expectation, because the number is used as an index just
      // below.
      ASSERT_LT(o.enum_index, OPTION_ENUM_COUNT);
      EXPECT_TRUE(o.joined());
      const option_enum_value *v = option_enum_table[o.enum_index].values();
      for (; v->arg(); ++v) {
        // The set number is kept in the upper bits of the value's flags, and zero means the value
        // belongs to no set.
        int set = v->flags >> ENUM_SET_SHIFT;
        // A variable_value of 1 asks for numbered sets, as with "-Wbidi-chars=", whose values must
        // all lie in set 1 or higher. Any other value, such as the 2 of "-fsanitize-coverage=",
        // requires set 0 throughout.
        if (o.variable_value == 1) {
          EXPECT_GE(set, 1) << v->arg();
        } else {
          EXPECT_EQ(set, 0) << v->arg();
        }
      }
    }
    // Kinds that store through the variable need one; a text argument may
    // be kept by its handler alone, and bits go to the target-flags word.
    if (o.kind == VAR_equal || o.kind == VAR_size || o.kind == VAR_enum ||
        o.kind == VAR_deferred) {
      // These four kinds have nowhere else to put their result, so a row without a variable would
      // lose it.
      EXPECT_TRUE(o.has_variable());
    }
    // A row's kind follows from its argument: text unless it is a number.
    if ((o.joined() || o.separate()) && !o.uinteger() && !o.host_wide_int() &&
        o.kind == VAR_integer) {
      // "-Wstrict-aliasing=" may be of integer kind because it is marked uinteger; without that
      // mark or host_wide_int, a row with an argument must have another kind.
      ADD_FAILURE() << "a text argument of integer kind";
    }
  }
}

TEST(OptionTable, DriverRowsInTableOrder) {
  // Written out in the table's own byte order, so a new driver row must be inserted at its sorted
  // place, not appended.
  const char *const expected[] = {
    "-###", "--assemble", "--compile", "--completion=", "--coverage",
    "--dumpbase", "--dumpbase-ext", "--dumpdir", "--entry", "--entry=",
    "--for-assembler", "--for-assembler=", "--for-linker", "--for-linker=",
    "--force-link", "--force-link=", "--help", "--help=", "--language",
    "--language=", "--library-directory", "--library-directory=",
    "--no-canonical-prefixes", "--no-integrated-cpp",
    "--no-standard-libraries", "--no-sysroot-suffix", "--output", "--output=",
    "--pass-exit-codes", "--pie", "--pipe", "--prefix", "--prefix=",
    "--preprocess", "--print-file-name", "--print-file-name=",
    "--print-libvexel-file-name", "--print-multi-directory",
    "--print-multi-lib", "--print-multi-os-directory", "--print-multiarch",
    "--print-prog-name", "--print-prog-name=", "--print-search-dirs",
    "--print-sysroot", "--print-sysroot-headers-suffix", "--save-temps",
    "--shared", "--specs", "--specs=", "--static", "--static-pie",
    "--symbolic", "--sysroot", "--sysroot=", "--target-help", "--time",
    "--traditional", "--verbose", "--version", "-B", "-E", "-F", "-L", "-N",
    "-Q", "-Qn", "-Qy", "-R", "-S", "-T", "-Tbss", "-Tbss=", "-Tdata",
    "-Tdata=", "-Ttext", "-Ttext=", "-Wa,", "-Wl,", "-Wp,", "-Xassembler",
    "-Xlinker", "-Xpreprocessor", "-Z", "-c", "-coverage", "-debuglib=",
    "-defaultlib=", "-dstartfiles", "-dumpbase", "-dumpbase-ext", "-dumpdir",
    "-dumpfullversion", "-dumpmachine", "-dumpspecs", "-dumpversion", "-e",
    "-export-dynamic", "-fcompare-debug", "-fcompare-debug-second",
    "-fcompare-debug=", "-fdiagnostics-color=",
    // The output format of the driver's own messages is chosen by the driver.
    "-fdiagnostics-format=", "-fdiagnostics-plain-output",
    "-fdiagnostics-urls=", "-fdump-final-insns", "-fhelp", "-fhelp=",
    "-flinker-output=", "-fmultiflags", "-foffload-options=", "-foffload=",
    "-freport-bug", "-fsanitize-address-use-after-scope", "-fsanitize-trap",
    "-fsanitize-trap=", "-fsanitize-undefined-trap-on-error", "-fsanitize=",
    "-ftarget-help", "-fuse-ld=bfd", "-fuse-ld=gold", "-fuse-ld=lld",
    "-fuse-ld=mold", "-fversion", "-fwpa", "-fwpa=", "-g", "-gant",
    "-gas-loc-support", "-gas-locview-support", "-gbtf", "-gcoff", "-gcoff1",
    "-gcoff2", "-gcoff3", "-gcolumn-info", "-gctf", "-gdescribe-dies",
    "-gdwarf", "-gdwarf-", "-gdwarf32", "-gdwarf64", "-gen-decls",
    "-ginline-points", "-ginternal-reset-location-views", "-gno-pubnames",
    "-godbg", "-golvat-pubnames", "-gpubnames", "-grecord-vexel-switches",
    "-gsplit-dwarf", "-gstabs", "-gstabs+", "-gstatement-frontiers",
    "-gstrict-dwarf", "-gtoggle", "-gvariable-location-views",
    "-gvariable-location-views=incompat5", "-gvms", "-gxcoff", "-gxcoff+",
    "-gz", "-gz=", "-h", "-k8", "-l", "-n", "-no-canonical-prefixes",
    "-no-integrated-cpp", "-no-pie", "-nodefaultlibs", "-nolibc",
    "-nophoboslib", "-nostartfiles", "-nostdlib", "-nostdlib++", "-o",
    "-pass-exit-codes", "-pg", "-pie", "-pipe", "-posix", "-print-file-name=",
    "-print-libvexel-file-name", "-print-multi-directory", "-print-multi-lib",
    "-print-multi-os-directory", "-print-multiarch", "-print-prog-name=",
    "-print-search-dirs", "-print-sysroot", "-print-sysroot-headers-suffix",
    "-profile", "-pthread", "-r", "-rdynamic", "-s", "-save-temps",
    "-save-temps=", "-shared", "-shared-libphobos", "-shared-libvexel",
    "-specs", "-specs=", "-static", "-static-libasan", "-static-libhwasan",
    "-static-libkvarrun", "-static-liblsan", "-static-libmpx",
    "-static-libmpxwrappers", "-static-libofortran", "-static-libom2",
    "-static-libphobos", "-static-libq128math", "-static-libtsan",
    "-static-libubsan", "-static-libvexel", "-static-libvexstd++",
    "-static-pie", "-symbolic", "-t", "-tallis", "-tallisO", "-time", "-time=",
    "-tno-android-cc", "-tno-android-ld", "-traditional", "-u", "-undef", "-v",
    "-wrapper", "-x", "-z",
  };
  // Gathers the spellings in index order, which is already sorted, so the two lists can be
  // compared position by position.
  std::vector<std::string> driver;
  for (size_t i = 0; i < N; ++i)
    if (option_table[i].flags & FLAG_DRIVER)
      driver.push_back(option_table[i].text());
  // Must hold before the loop below, which indexes expected by the positions of driver. A row
  // swapped for another keeps the count equal and is then found by its position.
  ASSERT_EQ(driver.size(), sizeof expected / sizeof *expected);
  for (size_t i = 0; i < driver.size(); ++i)
    EXPECT_EQ(driver[i], expected[i]) << "position " << i;
}

// Because the two classes exclude each other, a target row such as "-marm" can never turn up in
// the driver list above.
TEST(OptionTable, DriverRowsThatOthersShare) {
  // The diagnostics output format reaches the driver.
  EXPECT_TRUE(option_table[row_of("-fdiagnostics-format=")].flags & FLAG_DRIVER);
  // No row is both a driver and a target row.
  for (size_t i = 0; i < N; ++i)
    EXPECT_FALSE((option_table[i].flags & FLAG_DRIVER) &&
                 (option_table[i].flags & FLAG_TARGET))
        << option_table[i].text();
}

TEST(OptionTable, SpecialIndicesFollowTheRows) {
  // The literal numbers pin the table's size, so adding a row means changing this one and the five
  // that follow. The relative checks further down hold for any size.
  ASSERT_EQ(N, 2098u);
  EXPECT_EQ(unsigned(OPTION_UNRECOGNIZED), 2099u);
  EXPECT_EQ(unsigned(OPTION_IGNORE), 2100u);
  EXPECT_EQ(unsigned(OPTION_WARN_REMOVED), 2101u);
  EXPECT_EQ(unsigned(OPTION_PROGRAM_NAME), 2102u);
  EXPECT_EQ(unsigned(OPTION_INPUT_FILE), 2103u);
  // Numbering starts at N + 1 because N itself is taken as the mark for "none".
  EXPECT_EQ(unsigned(OPTION_UNRECOGNIZED), N + 1);
  EXPECT_EQ(unsigned(OPTION_IGNORE), N + 2);
  EXPECT_EQ(unsigned(OPTION_WARN_REMOVED), N + 3);
  EXPECT_EQ(unsigned(OPTION_PROGRAM_NAME), N + 4);
  EXPECT_EQ(unsigned(OPTION_INPUT_FILE), N + 5);
  // One example for each special target: the first option maps to the index for ignored options,
  // the second to the one for removed options that warn.
  EXPECT_EQ(option_table[row_of("-fstrength-reduce")].alias_target,
            OPTION_IGNORE);
  EXPECT_EQ(option_table[row_of("-fmudflap")].alias_target,
            OPTION_WARN_REMOVED);
}

// Rows per class bit and per language; a row counts once in every family
// whose bit it carries.
TEST(OptionTable, FamilyTotals) {
  // The families overlap, so their totals do not add up to the number of rows: "-Wbidi-chars="
  // counts as a warning and again for each of its languages. The same figures stand in
  // EveryFamilyCount, and a change to the table has to reach both places.
  struct Case {
    const char *family;
    uint32_t bit;
    unsigned rows;
  } cases[] = {
      {"params", FLAG_PARAMS, 281},     {"warnings", FLAG_WARNING, 430},
      {"optimizers", FLAG_OPTIMIZATION, 512},
      {"Go", 1u << 7, 18},              {"LTODump", 1u << 9, 16},
      {"Rust", 1u << 13, 19},
  };
  for (const auto &c : cases) {
    unsigned rows = 0;
    for (size_t i = 0; i < N; ++i)
      if (option_table[i].flags & c.bit)
        ++rows;
    EXPECT_EQ(rows, c.rows) << c.family;
  }
  // Options only the driver understands: no language and not common.
  unsigned driver_only = 0;
  // "-o" carries the driver bit but is also common, so it is not counted here. Of the 235 driver
  // rows, 92 drop out this way or through a language bit.
  for (size_t i = 0; i < N; ++i) {
    uint32_t f = option_table[i].flags;
    if ((f & FLAG_DRIVER) && !(f & (LANG_ALL | FLAG_COMMON)))
      ++driver_only;
  }
  EXPECT_EQ(driver_only, 143u);
  // Attributes whose rows are all known.
  struct Attr {
    const char *name;
    // Which of the attribute bytes holds the bit. The same bit position can mean something else in
    // the other byte.
    int byte;
    unsigned bit;
    unsigned rows;
  } attrs[] = {
      {"uinteger", 1, ATTR_UINTEGER, 340},
      {"byte_size", 1, ATTR_BYTE_SIZE, 6},
      {"tolower", 1, ATTR_TOLOWER, 4},
      {"no_driver_arg", 0, ATTR_NO_DRIVER_ARG, 4},
      {"reject_driver", 0, ATTR_REJECT_DRIVER, 4},
      {"disabled", 0, ATTR_DISABLED, 2},
  };
  for (const auto &a : attrs) {
    unsigned rows = 0;
    for (size_t i = 0; i < N; ++i)
      if (option_table[i].attributes[a.byte] & a.bit)
        ++rows;
    EXPECT_EQ(rows, a.rows) << a.name;
  }
}

TEST(OptionTable, TellingRows) {
  struct Case {
    const char *text;
    // Bits that must be present. A row may carry more than these, so an entry lists only what
    // matters about it.
    uint32_t flags_set;
    // Bits that must be absent; zero asks for nothing. "-O" uses it to state that it is not a
    // driver row.
    uint32_t flags_clear;
    // Required bits of attribute bytes 0 and 1, also as a minimum: a zero here does not claim that
    // the byte is empty.
    unsigned attr0, attr1;
    variable_kind kind;
    // Compared exactly, and read according to the kind: a mask for "-marm", the set mode for
    // enumerated rows.
    int64_t value;
  } cases[] = {
      {"-O", FLAG_COMMON | FLAG_OPTIMIZATION | FLAG_JOINED, FLAG_DRIVER, 0,
       ATTR_MISSING_OK, VAR_string, 0},
      {"-Wframe-larger-than=", FLAG_WARNING | FLAG_COMMON | FLAG_JOINED, 0,
       ATTR_REJECT_NEGATIVE, ATTR_HOST_WIDE_INT | ATTR_BYTE_SIZE, VAR_size, 0},
      {"-fdiagnostics-color=", FLAG_DRIVER | FLAG_COMMON | FLAG_JOINED, 0,
       ATTR_REJECT_NEGATIVE, 0, VAR_enum, 0},
      {"-fsanitize-coverage=", FLAG_COMMON | FLAG_JOINED, 0, 0, 0, VAR_enum, 2},
      {"-Wbidi-chars=", FLAG_WARNING | FLAG_JOINED, 0, ATTR_REJECT_NEGATIVE, 0,
       VAR_enum, 1},
      {"-fPIC", FLAG_COMMON, 0, 0, 0, VAR_equal, 2},
      {"-marm", FLAG_TARGET, 0, ATTR_REJECT_NEGATIVE, 0, VAR_bit_clear,
       ARM_MASK_THUMB},
      {"-fstack-limit", FLAG_COMMON, 0, 0, 0, VAR_deferred, 0},
      {"-Wa,", FLAG_DRIVER | FLAG_JOINED, 0, ATTR_REJECT_NEGATIVE,
       ATTR_MISSING_OK, VAR_string, 0},
      {"-o", FLAG_DRIVER | FLAG_COMMON | FLAG_JOINED | FLAG_SEPARATE, 0, 0, 0,
       VAR_string, 0},
      {"-x", FLAG_DRIVER | FLAG_JOINED | FLAG_SEPARATE, 0, 0, 0, VAR_string, 0},
      {"-Werror=", FLAG_COMMON | FLAG_JOINED, 0, 0, 0, VAR_string, 0},
      {"--help=", FLAG_DRIVER | FLAG_COMMON | FLAG_JOINED, 0, 0, 0, VAR_string,
       0},
      {"-mcpu=", FLAG_TARGET | FLAG_JOINED, 0,
       ATTR_REJECT_NEGATIVE, ATTR_TOLOWER, VAR_string, 0},
      {"-Wstrict-aliasing=", FLAG_WARNING | FLAG_COMMON | FLAG_JOINED, 0,
       ATTR_REJECT_NEGATIVE, ATTR_UINTEGER, VAR_integer, 0},
      {"-mlibarch=", FLAG_TARGET | FLAG_JOINED, 0, ATTR_REJECT_NEGATIVE, 0,
       VAR_string, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const option_descriptor &o = option_table[row_of(c.text)];
    // Comparing with the whole mask demands every listed bit; a plain non-zero test would accept
    // any one of them.
    EXPECT_EQ(o.flags & c.flags_set, c.flags_set);
    EXPECT_EQ(o.flags & c.flags_clear, 0u);
    EXPECT_EQ(o.attributes[0] & c.attr0, c.attr0);
    EXPECT_EQ(o.attributes[1] & c.attr1, c.attr1);
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.variable_value, c.value);
  }
  // The languages of the telling rows: none for the language-independent
  // ones, and the lists given for the others.
  const uint32_t C = 1u << 3, CXX = 1u << 4, FORTRAN = 1u << 6, GO = 1u << 7,
                 LTO = 1u << 8, LTODUMP = 1u << 9, OBJC = 1u << 11,
                 OBJCXX = 1u << 12, RUST = 1u << 13;
  // Unlike flags_set above, these lists are exact. A zero says the row carries no language bit at
  // all, and a language missing from a list must be missing from the row.
  const struct {
    const char *text;
    uint32_t languages;
  } languages[] = {
      {"-O", 0},
      {"-Wall", LANG_ALL & ~(LTO | LTODUMP)},
      {"-Werror=", 0},
      {"-Wframe-larger-than=", 0},
      {"-Wno-alloc-size-larger-than", C | CXX | LTO | OBJC | OBJCXX},
      {"-Wstrict-aliasing=", C | CXX | OBJC | OBJCXX},
      {"-fdiagnostics-color=", 0},
      {"-fsanitize-coverage=", 0},
      {"-Wbidi-chars=", C | CXX | OBJC | OBJCXX},
      {"-fPIC", 0},
      {"-marm", 0},
      {"-fstack-limit", 0},
      {"-fhandle-exceptions", CXX | OBJCXX},
      {"-Wa,", 0},
      {"-o", C | CXX | FORTRAN | GO | OBJC | OBJCXX | RUST},
      {"-x", 0},
      {"-mcpu=", 0},
      {"--help=", 0},
  };
  for (const auto &l : languages)
    EXPECT_EQ(option_table[row_of(l.text)].flags & LANG_ALL, l.languages)
        << l.text;
  // Kept as a format string: %qs is still in place and is filled in only when the message is
  // issued.
  EXPECT_STREQ(option_table[row_of("-o")].missing_argument_message(),
               "missing filename after %qs");
  // Aliases the table describes by their arguments and messages.
  const option_descriptor &handle = option_table[row_of("-fhandle-exceptions")];
  // The target is itself a plain row, as the consistency test demands of every alias that leads to
  // a row.
  EXPECT_EQ(handle.alias_target, row_of("-fexceptions"));
  // The mask covers all languages and the optimization bit, so one comparison proves that C++ and
  // Objective-C++ are set and that no other language is.
  EXPECT_EQ(handle.flags & (LANG_ALL | FLAG_OPTIMIZATION),
            (1u << 4) | (1u << 12) | FLAG_OPTIMIZATION);
  // The only warning text in the table; EveryFamilyCount expects exactly one.
  EXPECT_STREQ(handle.warn_message(),
               "%<-fhandle-exceptions%> has been renamed %<-fexceptions%> "
               "(and is now on by default)");
  // The six size limits share one pair of alias arguments, compared here as plain text. The first
  // is 2^64 - 1 with an exbibyte suffix, a product larger than any 64-bit size; the second,
  // "none", belongs to the negated form.
  for (const char *text :
       {"-Wno-alloc-size-larger-than", "-Wno-alloca-larger-than",
        "-Wno-frame-larger-than", "-Wno-larger-than", "-Wno-stack-usage",
        "-Wno-vla-larger-than"}) {
    SCOPED_TRACE(text);
    const option_descriptor &o = option_table[row_of(text)];
    EXPECT_STREQ(o.alias_arg(), "18446744073709551615EiB");
    EXPECT_STREQ(o.neg_alias_arg(), "none");
  }
  EXPECT_EQ(option_table[row_of("-Wno-alloc-size-larger-than")].flags &
                LANG_ALL,
            (1u << 3) | (1u << 4) | (1u << 8) | (1u << 11) | (1u << 12));
  EXPECT_EQ(option_table[row_of("-Wall")].flags & LANG_ALL,
            LANG_ALL & ~((1u << 8) | (1u << 9)));
  // Both ends are stored in the row. A range_max of -1 marks a row without a range, which is how
  // the range count below tells them apart.
  EXPECT_EQ(option_table[row_of("-Wstrict-aliasing=")].range_min, 0);
  EXPECT_EQ(option_table[row_of("-Wstrict-aliasing=")].range_max, 3);
  EXPECT_EQ(option_table[row_of("--param=align-threshold=")].range_max, 65536);
  EXPECT_EQ(option_table[row_of("-gdwarf-")].back_chain, row_of("-gdwarf"));
  // Two kinds of cancelling: "-marm" is cancelled by a different row, "-Wall" by itself.
  EXPECT_EQ(option_table[row_of("-marm")].neg_index, int(row_of("-mthumb")));
  EXPECT_EQ(option_table[row_of("-Wall")].neg_index, int(row_of("-Wall")));
}

TEST(OptionTable, EnumeratedTables) {
  // Asserted first, because the checks below index the tables by fixed numbers up to 42.
  ASSERT_EQ(OPTION_ENUM_COUNT, 61);
  struct Case {
    const char *option;
    // Spelling and value in stored order. Several spellings may share a value: "json" and
    // "json-stderr" both give 1, and "off" and "on" of "-ffp-contract=" both give 0.
    std::vector<std::pair<const char *, int>> values;
    // Null means the message is not checked, not that the table has none.
    const char *message;
  } cases[] = {
      {"-fdiagnostics-color=", {{"always", 1}, {"auto", 2}, {"never", 0}},
       nullptr},
      {"-fdiagnostics-format=",
       {{"json", 1}, {"json-file", 2}, {"json-stderr", 1}, {"sarif-file", 4},
        {"sarif-stderr", 3}, {"text", 0}},
       nullptr},
      {"-ffp-contract=", {{"fast", 2}, {"off", 0}, {"on", 0}},
       "unknown floating point contraction style %qs"},
      {"-mtls-dialect=", {{"olvat", 0}, {"olvat2", 1}}, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.option);
    // Goes through the option's own enum_index, so the test does not depend on how the tables are
    // numbered.
    const option_enum_descriptor &e =
        option_enum_table[option_table[row_of(c.option)].enum_index];
    size_t i = 0;
    for (; e.values()[i].arg(); ++i) {
      // Keeps a table with extra values from running past the expected list. The count compared
      // after the loop catches the opposite case, a table that ends early.
      ASSERT_LT(i, c.values.size());
      EXPECT_STREQ(e.values()[i].arg(), c.values[i].first);
      EXPECT_EQ(e.values()[i].value, c.values[i].second);
    }
    EXPECT_EQ(i, c.values.size());
    if (c.message) {
      EXPECT_STREQ(e.unrecognized_message(), c.message);
    }
    // Four bytes, the size of the int that the setter and getter work on further down.
    EXPECT_EQ(e.variable_size, 4);
  }
  // Rows 1 and 42: architecture and CPU names in byte order, then "native"
  // for the driver only.
  for (int idx : {1, 42}) {
    const option_enum_value *v = option_enum_table[idx].values();
    size_t n = 0;
    // Looks one entry ahead, so n stops on the last entry instead of the terminator; the list must
    // therefore hold at least one value.
    for (; v[n + 1].arg(); ++n) {
      // Looks two ahead to leave the final pair unchecked, since "native" stands outside the byte
      // order. With 35 entries the pairs up to 32 and 33 are compared, and the pair of 33 and 34
      // is skipped.
      if (v[n + 2].arg()) {
        EXPECT_LT(strcmp(v[n].arg(), v[n + 1].arg()), 0) << v[n].arg();
      }
    }
    EXPECT_STREQ(v[n].arg(), "native");
    EXPECT_EQ(v[n].flags, ENUM_DRIVER_ONLY);
    // Counts "native" as well: n is the index of the last entry, so 35 entries end at n = 34.
    EXPECT_EQ(n + 1, idx == 1 ? 35u : 92u);
  }
  // "native" is only for the driver.
  int64_t v = 0;
  // Acceptance shows in the return value, which is -1 for a refused argument; the value itself
  // arrives through v. The two must not be confused, because the value of "native" is also -1. The
  // last argument is the mask of who is asking.
  EXPECT_GE(enum_argument_to_value(option_enum_table[42].values(), "native", 0,
                                   &v, FLAG_DRIVER),
            0);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(enum_argument_to_value(option_enum_table[42].values(), "native", 0,
                                   &v, 1u << 3),
            -1);
  // Asks with the same C mask that was just refused, so the refusal came from "native" being
  // reserved and not from the mask.
  EXPECT_GE(enum_argument_to_value(option_enum_table[42].values(), "cortex-a9",
                                   0, &v, 1u << 3),
            0);
  EXPECT_STREQ(option_enum_table[3].help(),
               "Known ARM FPUs (for use with the -mfpu= option):");
  // The setter and the getter work on the option's int.
  int var = 0;
  option_enum_table[12].set(&var, 2);
  EXPECT_EQ(var, 2);
  EXPECT_EQ(option_enum_table[12].get(&var), 2);
}

TEST(OptionState, InitialValues) {
  init_option_obstack();
  option_state opts, set;
  // Fills the twin with a non-zero pattern first, so that a byte the initializer skipped cannot
  // pass for a cleared one.
  memset(static_cast<void *>(&set), 0x5a, sizeof set);
  init_options_struct(&opts, &set);
  EXPECT_EQ(opts.flag_diagnostics_show_caret, 1);
  EXPECT_EQ(opts.flag_diagnostics_show_option, 1);
  EXPECT_EQ(opts.flag_diagnostics_show_line_numbers, 1);
  EXPECT_EQ(opts.flag_diagnostics_show_labels, 1);
  EXPECT_EQ(opts.flag_diagnostics_show_cwe, 1);
  EXPECT_EQ(opts.diagnostics_minimum_margin_width, 6);
  EXPECT_EQ(opts.flag_diagnostics_path_format, 2);
  EXPECT_EQ(opts.flag_diagnostics_urls, 2);
  // Equal to default_target_flags in the target's record, which the hook test pins to the same
  // mask.
  EXPECT_EQ(opts.target_flags, 0xa000);
  EXPECT_EQ(opts.flag_signed_char, 0);
  EXPECT_EQ(opts.flag_short_enums, 2);
  EXPECT_EQ(opts.flag_unwind_tables, 0);
  // Options that keep text or a deferred list start out as null pointers.
  EXPECT_EQ(opts.asm_file_name, nullptr);
  EXPECT_EQ(opts.common_deferred_options, nullptr);
  // Every byte of the twin is cleared.
  const unsigned char *p = reinterpret_cast<const unsigned char *>(&set);
  for (size_t i = 0; i < sizeof set; ++i)
    ASSERT_EQ(p[i], 0) << "byte " << i;
  // Without a twin only the state is written.
  option_state again;
  init_options_struct(&again, nullptr);
  EXPECT_EQ(again.diagnostics_minimum_margin_width, 6);
}

// The answer has three values: 1 for on, 0 for off and -1 when neither can be said. The second
// argument is a mask of languages, which can turn an option off whatever its variable holds.
TEST(OptionState, OnOffState) {
  init_option_obstack();
  option_state opts;
  init_options_struct(&opts, nullptr);
  const unsigned fortran = 1u << 6, c = 1u << 3;
  size_t pointer_sign = row_of("-Wpointer-sign");  // C and ObjC only
  opts.warn_pointer_sign = 1;
  // The variable is 1, yet the answer is off, because the row does not belong to Fortran. The same
  // state asked for C gives 1.
  EXPECT_EQ(option_state_value(pointer_sign, fortran, &opts), 0);
  EXPECT_EQ(option_state_value(pointer_sign, c, &opts), 1);
  // An "unset" integer reads as unknown, not as on.
  opts.warn_pointer_sign = -1;
  EXPECT_EQ(option_state_value(pointer_sign, c, &opts), -1);
  // Common rows do not depend on the language.
  size_t caret = row_of("-fdiagnostics-show-caret");
  EXPECT_EQ(option_state_value(caret, fortran, &opts), 1);
  // "-marm" is of the kind that is on while its mask bit is clear. The initial target flags leave
  // the Thumb bit clear, so it reads as on and "-mthumb" as off.
  EXPECT_EQ(option_state_value(row_of("-mthumb"), LANG_ALL, &opts), 0);
  EXPECT_EQ(option_state_value(row_of("-marm"), LANG_ALL, &opts), 1);
  EXPECT_EQ(option_state_value(row_of("-fpic"), LANG_ALL, &opts), 0);
  // Neither has a state to report here: "-o" keeps a file name, which is not on or off, so the
  // answer is -1 and not 0.
  EXPECT_EQ(option_state_value(row_of("-Wall"), LANG_ALL, &opts), -1);
  EXPECT_EQ(option_state_value(row_of("-o"), LANG_ALL, &opts), -1);
}

TEST(OptionState, InitBeforeObstackIsAnInternalError) {
  // This style runs the test afresh in a newly started process. A plain fork would inherit the
  // obstack that earlier tests have already set up, and the expected error would not occur.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        option_state opts;
        init_options_struct(&opts, nullptr);
      },
      "init_options_struct");
}

}  // namespace

namespace {

// Every family count the table is built to: each row counts once in every
// family it belongs to.
struct FamilyCount {
  // Only borrowed: the characters must outlive the record, so names are either literals or kept in
  // static storage below.
  const char *family;
  unsigned expected;
  unsigned actual;
};

// Builds the whole list of expected and actual figures and leaves the comparing to the caller.
// Several figures check each other: the eight kinds add up to all 2098 rows.
std::vector<FamilyCount> family_counts() {
  // The one counting loop behind the helpers below. The predicate also receives the row's index,
  // which is needed to see whether a row names itself.
  auto rows = [](auto pred) {
    unsigned n = 0;
    for (size_t i = 0; i < N; ++i)
      if (pred(option_table[i], i))
        ++n;
    return n;
  };
  auto flag = [&](uint32_t bit) {
    return rows([bit](const option_descriptor &o, size_t) {
      return (o.flags & bit) != 0;
    });
  };
  // The byte has to match the attribute: the reject and disabled bits are in byte 0, the argument
  // properties in byte 1.
  auto attr = [&](int byte, unsigned bit) {
    return rows([byte, bit](const option_descriptor &o, size_t) {
      return (o.attributes[byte] & bit) != 0;
    });
  };
  // Every row has a kind, also one without a variable: an argument that is
  // no number is text ("-x", "-Werror=").
  auto kind = [&](variable_kind k) {
    return rows([k](const option_descriptor &o, size_t) { return o.kind == k; });
  };
  std::vector<FamilyCount> c = {
      {"rows", 2098, N},
      {"reject_negative", 337, attr(0, ATTR_REJECT_NEGATIVE)},
      {"uinteger", 340, attr(1, ATTR_UINTEGER)},
      {"missing_ok", 31, attr(1, ATTR_MISSING_OK)},
      {"host_wide_int", 7, attr(1, ATTR_HOST_WIDE_INT)},
      {"byte_size", 6, attr(1, ATTR_BYTE_SIZE)},
      {"tolower", 4, attr(1, ATTR_TOLOWER)},
      {"no_driver_arg", 4, attr(0, ATTR_NO_DRIVER_ARG)},
      {"reject_driver", 4, attr(0, ATTR_REJECT_DRIVER)},
      {"disabled", 2, attr(0, ATTR_DISABLED)},
      {"kind integer", 1685, kind(VAR_integer)},
      {"kind equal", 57, kind(VAR_equal)},
      {"kind bit_clear", 4, kind(VAR_bit_clear)},
      {"kind bit_set", 21, kind(VAR_bit_set)},
      {"kind size", 6, kind(VAR_size)},
      {"kind string", 243, kind(VAR_string)},
      {"kind enum", 61, kind(VAR_enum)},
      {"kind deferred", 21, kind(VAR_deferred)},
      {"missing-argument messages", 41,
       rows([](const option_descriptor &o, size_t) {
         return o.missing_argument_message() != nullptr;
       })},
      {"warning messages", 1,
       rows([](const option_descriptor &o, size_t) {
         // The one row is "-fhandle-exceptions", whose text TellingRows compares.
         return o.warn_message() != nullptr;
       })},
      {"alias arguments", 37,
       rows([](const option_descriptor &o, size_t) {
         return o.alias_arg() != nullptr;
       })},
      {"negative alias arguments", 31,
       rows([](const option_descriptor &o, size_t) {
         // Cannot exceed the 37 alias arguments, since a row with a negative argument must have
         // the positive one too.
         return o.neg_alias_arg() != nullptr;
       })},
      {"aliases", 294,
       rows([](const option_descriptor &o, size_t) {
         // The sum of the three counts that follow: 193 aliases of rows, 45 of the ignore index
         // and 56 of the removed index make 294.
         return o.alias_target != N;
       })},
      {"aliases of rows", 193,
       rows([](const option_descriptor &o, size_t) {
         return o.alias_target < N;
       })},
      {"aliases of OPTION_IGNORE", 45,
       rows([](const option_descriptor &o, size_t) {
         return o.alias_target == OPTION_IGNORE;
       })},
      {"aliases of OPTION_WARN_REMOVED", 56,
       rows([](const option_descriptor &o, size_t) {
         return o.alias_target == OPTION_WARN_REMOVED;
       })},
      {"back chains", 117,
       rows([](const option_descriptor &o, size_t) {
         return o.back_chain != N;
       })},
      {"cancelled by themselves", 1137,
       rows([](const option_descriptor &o, size_t i) {
         // These 1137 and the 933 cancelled by nothing leave 28 rows that are cancelled by a
         // different row.
         return o.neg_index == int(i);
       })},
      {"cancelled by nothing", 933,
       rows([](const option_descriptor &o, size_t) {
         return o.neg_index == -1;
       })},
      // "-ftabstop=" keeps no range: its handler ignores widths outside
      // 1..100 without a message.
      {"ranges", 125,
       rows([](const option_descriptor &o, size_t) {
         return o.range_max != -1;
       })},
      {"common", 984, flag(FLAG_COMMON)},
      // The collection's 234 driver rows and "-fdiagnostics-format=", which
      // the driver must read to write its own messages in the chosen format
      // (DriverRowsInTableOrder lists them).
      {"driver", 234 + 1, flag(FLAG_DRIVER)},
      {"driver only", 143,
       rows([](const option_descriptor &o, size_t) {
         return (o.flags & FLAG_DRIVER) &&
                !(o.flags & (LANG_ALL | FLAG_COMMON));
       })},
      {"target", 62, flag(FLAG_TARGET)},
      {"params", 281, flag(FLAG_PARAMS)},
      {"warnings", 430, flag(FLAG_WARNING)},
      {"optimizers", 512, flag(FLAG_OPTIMIZATION)},
      {"joined", 620, flag(FLAG_JOINED)},
      {"separate", 80, flag(FLAG_SEPARATE)},
      {"joined or separate", 34,
       rows([](const option_descriptor &o, size_t) {
         // Both bits are required, despite the family's name. With 620 joined and 80 separate
         // rows, 34 of them both, 666 rows take an argument.
         return (o.flags & (FLAG_JOINED | FLAG_SEPARATE)) ==
                (FLAG_JOINED | FLAG_SEPARATE);
       })},
      {"undocumented", 48, flag(FLAG_UNDOCUMENTED)},
      {"help texts", 1816,
       rows([](const option_descriptor &o, size_t) {
         return o.help() != nullptr;
       })},
      {"enumerated-argument rows", 61, OPTION_ENUM_COUNT},
  };
  // The position is the language's bit number: entry 3 is C with 380 rows, entry 4 C++ with 520,
  // entry 13 Rust with 19.
  const unsigned per_language[LANG_COUNT] = {19,  17, 17, 380, 520, 107, 212,
                                             18,  64, 16, 99,  397, 516, 19};
  // Static because the returned records point into these strings. A later call clears them, so the
  // names in an earlier result are good only until then.
  static std::vector<std::string> names;
  names.clear();
  for (unsigned l = 0; l < LANG_COUNT; ++l)
    names.push_back(std::string("language ") + lang_names[l]);
  // A separate loop, run once names is complete: a push_back can move the strings, and pointers
  // taken while it grows would dangle.
  for (unsigned l = 0; l < LANG_COUNT; ++l)
    c.push_back({names[l].c_str(), per_language[l], flag(1u << l)});

  // The state record: one field per distinct variable, and the non-zero
  // words of its initial image.
  std::set<unsigned short> offsets;
  unsigned non_zero = 0;
  for (size_t i = 0; i < N; ++i) {
    const option_descriptor &o = option_table[i];
    // Several rows can share one variable, and insert reports whether the offset is new. Each
    // field is thus counted once, through the first row that names it.
    if (!o.has_variable() || !offsets.insert(o.variable_offset).second)
      continue;
    // The offset is in bytes from the start of the record, hence the char pointer. The value is
    // then copied out with memcpy in the width its kind calls for.
    const char *at =
        reinterpret_cast<const char *>(&option_state_image) + o.variable_offset;
    bool set = false;
    // The width matters: text and deferred options hold a pointer, host_wide_int options 64 bits
    // and the rest an int. Reading too few bytes could miss a set half, and too many would take in
    // the neighbouring field.
    if (o.kind == VAR_string || o.kind == VAR_deferred) {
      const void *p;
      memcpy(&p, at, sizeof p);
      set = p != nullptr;
    } else if (o.host_wide_int()) {
      int64_t v;
      memcpy(&v, at, sizeof v);
      set = v != 0;
    } else {
      int v;
      memcpy(&v, at, sizeof v);
      // An initial -1 counts as non-zero too, so the total covers more than the options that start
      // switched on.
      set = v != 0;
    }
    non_zero += set;
  }
  c.push_back({"option state fields", 1329, unsigned(offsets.size())});
  c.push_back({"non-zero initial words", 605, non_zero});
  return c;
}

// Uses expectations, not assertions, so one run reports every family that is off after a change to
// the table.
TEST(OptionTable, EveryFamilyCount) {
  for (const FamilyCount &c : family_counts())
    EXPECT_EQ(c.actual, c.expected) << c.family;
}

// A tab in a help text separates the spelling shown in help output from
// the description; the definition file writes it as "\t".
TEST(OptionTable, HelpTabsAreTabs) {
  const char *help = option_table[row_of("-o")].help();
  ASSERT_NE(help, nullptr);
  // Between the two parts there is a single tab character, which this literal contains as well.
  EXPECT_STREQ(help, "-o <file>\tPlace the output into <file>.");
  // The pattern is two characters, a backslash and a t, which would be left if the escape were
  // carried over undecoded. Rows without help are passed over, since strstr needs a string.
  for (size_t i = 0; i < N; ++i)
    if (option_table[i].help())
      EXPECT_EQ(strstr(option_table[i].help(), "\\t"), nullptr)
          << option_table[i].text();
}

}  // namespace
