// The option-argument parsers on their own: sanitizer lists with their
// messages and hints, debug-format sets, register-zeroing modes, alignment
// values, patchable-entry counts and comma lists.
#include "fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using commonopt::OptionStateTest;

// One row is one parser call: it starts from the flag word in before, applies text under the
// option that row selects, with value 1 for the positive form and 0 for the negative, and must
// return after. Giving before a nonzero value shows which earlier bits survive a removal.
struct SanitizerCase {
  unsigned row;
  int value;
  unsigned before;
  const char *text;
  unsigned after;
  const char *message;  // all that is written, "" for nothing
};

// The expected words add up from the items: "address" is 0x3, "thread" 0x8 and "leak" 0x10, so
// "address,leak" gives 0x13, and ",address,,thread," gives 0xb because empty items are skipped.
// Removing "address" from 0x3 leaves 0, but from 0x7 it leaves 0x5, since 0x1 is still needed
// beside 0x4. A bad item loses only itself: "addres,leak" reports the first and still sets 0x10.
// Under the recover option "undefined" yields 0x37e76e0, which is the plain 0x37e7fe0 without
// 0x900.
const SanitizerCase sanitizer_cases[] = {
    {OPT_fsanitize_, 1, 0, "address,leak", 0x13, ""},
    {OPT_fsanitize_, 1, 0, ",address,,thread,", 0xb, ""},
    {OPT_fsanitize_, 1, 0, "undefined", 0x37e7fe0, ""},
    {OPT_fsanitize_, 0, 0xffffffffu, "all", 0, ""},
    // Taking the kernel kind away keeps the shared address bit for the
    // user-space kind.
    {OPT_fsanitize_, 0, 0x3, "kernel-address", 0x3, ""},
    {OPT_fsanitize_, 0, 0x7, "address", 0x5, ""},
    {OPT_fsanitize_, 0, 0x3, "address", 0x0, ""},
    {OPT_fsanitize_, 1, 0, "all", 0,
     "vexel: error: '-fsanitize=all' option is not valid\n"},
    {OPT_fsanitize_, 1, 0, "addres,leak", 0x10,
     "vexel: error: unrecognized argument to '-fsanitize=' option: 'addres'; "
     "did you mean 'address'?\n"},
    {OPT_fsanitize_, 1, 0, "qqqqqqqqqqqq", 0,
     "vexel: error: unrecognized argument to '-fsanitize=' option: "
     "'qqqqqqqqqqqq'\n"},
    // "all" is offered only to the negative form.
    {OPT_fsanitize_, 0, 0x8, "alll", 0x8,
     "vexel: error: unrecognized argument to '-fno-sanitize=' option: "
     "'alll'; did you mean 'all'?\n"},
    {OPT_fsanitize_, 1, 0, "alll", 0,
     "vexel: error: unrecognized argument to '-fsanitize=' option: "
     "'alll'\n"},
    {OPT_fsanitize_recover_, 1, 0, "undefined", 0x37e76e0, ""},
    {OPT_fsanitize_recover_, 1, 0, "all", 0x7ffff6e7, ""},
    // The kernel address bit keeps the shared one.
    {OPT_fsanitize_recover_, 0, 0x7ffff6e7, "address", 0x7ffff6e5, ""},
    // "thread" cannot recover, so it is not offered to the positive form.
    {OPT_fsanitize_recover_, 1, 0, "thraed", 0,
     "vexel: error: unrecognized argument to '-fsanitize-recover=' option: "
     "'thraed'\n"},
    {OPT_fsanitize_recover_, 0, 0, "thraed", 0,
     "vexel: error: unrecognized argument to '-fno-sanitize-recover=' "
     "option: 'thraed'; did you mean 'thread'?\n"},
    {OPT_fsanitize_trap_, 1, 0, "all", 0x3ffffe0, ""},
    {OPT_fsanitize_trap_, 1, 0, "vptr,null", 0x400,
     "vexel: error: '-fsanitize-trap=vptr' is not supported\n"},
    {OPT_fsanitize_trap_, 1, 0, "retrun", 0,
     "vexel: error: unrecognized argument to '-fsanitize-trap=' option: "
     "'retrun'; did you mean 'return'?\n"},
};

class SanitizerList : public OptionStateTest,
                      public ::testing::WithParamInterface<SanitizerCase> {};

TEST_P(SanitizerList, BitsAndMessages) {
  const SanitizerCase &c = GetParam();
  begin_capture();
  // The final true asks for messages. Only this call lies between the start and end of the
  // capture, so an empty expected message really means that the parser wrote nothing.
  unsigned bits = parse_sanitizer_list(c.text, 0, c.row, c.before, c.value,
                                       true);
  std::string out = end_capture();
  EXPECT_EQ(bits, c.after);
  EXPECT_EQ(out, c.message);
}

INSTANTIATE_TEST_SUITE_P(Table, SanitizerList,
                         ::testing::ValuesIn(sanitizer_cases));

TEST_F(OptionStateTest, QuietSanitizerParseReportsNothing) {
  begin_capture();
  // With false as the last argument the misspelt "addres" and the refused "all" are dropped
  // silently, and parsing still goes on to "thread", which leaves 0x8.
  unsigned bits = parse_sanitizer_list("addres,all,thread", 0, OPT_fsanitize_,
                                       0, 1, false);
  EXPECT_EQ(end_capture(), "");
  EXPECT_EQ(bits, 0x8u);
}

TEST_F(OptionStateTest, ConflictingSanitizersAreNamedByTheirRows) {
  x().flag_sanitize = 0x3 | 0x8;  // address and thread
  begin_capture();
  // A conflict needs bits from both masks in flag_sanitize. Here 0x8 and 0x3 are both present, and
  // the message names them in the order of the arguments.
  report_conflicting_sanitizer_options(&opts, 0, 0x8, 0x3);
  // The mask 0x10 has no bit in 0xb, so this second call must add nothing to the captured text.
  report_conflicting_sanitizer_options(&opts, 0, 0x10, 0x8);  // no leak
  EXPECT_EQ(end_capture(),
            "vexel: error: '-fsanitize=thread' is incompatible with "
            "'-fsanitize=address'\n");
  // One bit is enough to find the name: 0x2 is just part of the 0x3 that "address" sets. The next
  // check asks for 0x400, which flag_sanitize does not hold, and gets null.
  EXPECT_STREQ(sanitizer_name_of(&opts, 0x2), "address");
  EXPECT_EQ(sanitizer_name_of(&opts, 0x400), nullptr);
}

TEST_F(OptionStateTest, SanitizerAttributeList) {
  begin_capture();
  unsigned bits = parse_sanitizer_attribute_list("thread,undefined,bogus");
  std::string out = end_capture();
  // In the attribute form "undefined" brings in 0x818000 on top of the 0x37e7fe0 it means on the
  // command line. Together they make 0x3ffffe0, the same word that "all" gives for the trap
  // option; "thread" adds 0x8, and "bogus" adds no bit.
  EXPECT_EQ(bits, 0x8u | 0x37e7fe0u | 0x818000u);
  // A substring search leaves the rest of the warning's wording free to change.
  EXPECT_NE(out.find("'bogus' attribute directive ignored"), std::string::npos)
      << out;
}

TEST(DebugSets, FormatsCountsAndNames) {
  EXPECT_EQ(debug_set_to_format(0), 0);
  EXPECT_EQ(debug_set_to_format(DWARF2_DEBUG), 1);
  // The result is a small format number and not the bit itself, so the argument has to be a single
  // format bit or 0. Sets of several bits go through debug_set_count and debug_set_names instead.
  EXPECT_EQ(debug_set_to_format(BTF_DEBUG), 4);
  EXPECT_EQ(debug_set_count(DWARF2_DEBUG | CTF_DEBUG | BTF_DEBUG), 3);
  EXPECT_STREQ(debug_set_names(0), "none");
  EXPECT_STREQ(debug_set_names(DWARF2_DEBUG | CTF_DEBUG), "dwarf-2 ctf");
  EXPECT_STREQ(debug_set_names(DWARF2_DEBUG | VMS_DEBUG | CTF_DEBUG | BTF_DEBUG),
               "dwarf-2 vms ctf btf");
}

TEST(ZeroCallUsedRegs, ModesAndRefusal) {
  struct {
    const char *text;
    // The values are built from bits: 0x10 is common to the modes other than "skip", "used" adds
    // 0x2, "gpr" adds 0x4 and "arg" adds 0x8. So "used-gpr-arg" is 0x10 + 0x2 + 0x4 + 0x8 = 0x1e,
    // and plain "all" is 0x10.
    int value;
  } cases[] = {{"skip", 1},      {"used-gpr-arg", 0x1e}, {"used-gpr", 0x16},
               {"used-arg", 0x1a}, {"used", 0x12},       {"all-gpr-arg", 0x1c},
               {"all-gpr", 0x14}, {"all-arg", 0x18},     {"all", 0x10}};
  for (auto &c : cases)
    EXPECT_EQ(parse_zero_call_used_regs(c.text), c.value) << c.text;
  ::testing::internal::CaptureStderr();
  // A prefix of a valid mode is no match. The refusal value 0 differs from the value of every mode
  // in the table, so a caller can tell the two apart.
  EXPECT_EQ(parse_zero_call_used_regs("al"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vexel: error: unrecognized argument to '-fzero-call-used-regs=': "
            "'al'\n");
}

struct AlignCase {
  const char *text;
  bool ok;
  // What the vector holds after the call, which on failure need not be empty: numbers read before
  // the error was found stay in it.
  std::vector<int> values;
  const char *message;
};

TEST_F(OptionStateTest, AlignmentValues) {
  // Up to four values are accepted, and 65536 is the inclusive upper bound. The count and range
  // errors are found after storing, so "1:2:3:4:5" leaves five values and 65537 is kept. "8:x"
  // keeps the 8 that came before the bad part, while "-4" fails as malformed text and stores
  // nothing.
  const AlignCase cases[] = {
      {"16", true, {16}, ""},
      {"8:4:2:1", true, {8, 4, 2, 1}, ""},
      {"0", true, {0}, ""},
      {"65536", true, {65536}, ""},
      {"1:2:3:4:5", false, {1, 2, 3, 4, 5},
       "vexel: error: invalid number of arguments for '-falign-loops' "
       "option: '1:2:3:4:5'\n"},
      {"8:x", false, {8},
       "vexel: error: invalid arguments for '-falign-loops' option: '8:x'\n"},
      {"-4", false, {},
       "vexel: error: invalid arguments for '-falign-loops' option: '-4'\n"},
      {"65537", false, {65537},
       "vexel: error: '-falign-loops' is not between 0 and 65536\n"},
  };
  for (const AlignCase &c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from a null vector in each round keeps one case's values out of the next
    // comparison.
    vec<int> *values = nullptr;
    begin_capture();
    bool ok = parse_alignment_values(c.text, "loops", &values, true, 0);
    EXPECT_EQ(end_capture(), c.message);
    EXPECT_EQ(ok, c.ok);
    std::vector<int> got;
    for (unsigned i = 0; i < vec_length(values); ++i)
      got.push_back((*values)[i]);
    EXPECT_EQ(got, c.values);
    vec_free(values);
  }
}

TEST_F(OptionStateTest, PatchableEntryCounts) {
  struct {
    const char *text;
    // The outputs are checked for refused cases too. "2,3" is refused because the start exceeds
    // the count, yet both numbers are stored; "5,x" stores UINT64_MAX for the unreadable start.
    uint64_t count, start;
    bool refused;
  } cases[] = {{"3", 3, 0, false},       {"3,2", 3, 2, false},
               {"2,3", 2, 3, true},      {"65536", 65536, 0, true},
               {"5,x", 5, UINT64_MAX, true}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    // The 9s match no expected result, so an output that the parser failed to write would show up.
    uint64_t count = 9, start = 9;
    begin_capture();
    parse_patchable_entry_argument(c.text, true, &count, &start);
    std::string out = end_capture();
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(out, c.refused ? "vexel: error: invalid arguments for "
                               "'-fpatchable-function-entry'\n"
                             : "");
  }
  uint64_t count = 9, start = 9;
  // A null argument takes the place of "0,0": both outputs are overwritten with 0.
  parse_patchable_entry_argument(nullptr, true, &count, &start);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(start, 0u);
}

TEST(CommaLists, EscapesAndEmptyItems) {
  struct {
    const char *text;
    // A backslash keeps the comma inside the item and is itself removed. An empty item counts when
    // a comma ends it, so "," gives one empty string and "a,,b," gives three items, with nothing
    // after the last comma.
    std::vector<std::string> items;
  } cases[] = {{"a,b", {"a", "b"}},
               {"a\\,b,c", {"a,b", "c"}},
               {"a,,b,", {"a", "", "b"}},
               {",", {""}},
               {"", {}}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    vec<const char *> *v = nullptr;
    add_comma_separated_to_vector(&v, c.text);
    std::vector<std::string> got;
    for (unsigned i = 0; i < vec_length(v); ++i)
      got.push_back((*v)[i]);
    EXPECT_EQ(got, c.items);
    // The element at index 0 exists only in a nonempty list, and it is the one pointer handed to
    // free. Its characters were copied into got beforehand, so the comparison does not depend on
    // them.
    if (vec_length(v))
      free(const_cast<char *>((*v)[0]));
    vec_free(v);
  }
}

}  // namespace

namespace {

using commonopt::OptionStateTest;

TEST_F(OptionStateTest, StructDebugLevels) {
  struct {
    const char *text;
    // The first index of struct_debug_levels selects dfn, dir or ind, and the second selects ord
    // or gen. An item without a qualifier sets every level checked here, so "none" gives four
    // zeros, while "ind:ord:sys" moves just one cell from 3 to 2. The levels of "dir:none" are
    // stored although the combination is then refused, and "base:x" applies "base" before it
    // complains about ":x".
    int dfn_ord, dir_ord, ind_ord, ind_gen;
    const char *message;
  } cases[] = {
      {"none", 0, 0, 0, 0, ""},
      {"dfn:base", 1, 3, 3, 3, ""},
      {"ind:ord:sys", 3, 3, 2, 3, ""},
      {"dir:base,ind:none", 3, 1, 0, 0, ""},
      {"ind:none,dir:base,gen:none", 3, 1, 0, 0, ""},
      {"dir:none",
       3, 0, 3, 3,
       "vexel: error: '-femit-struct-debug-detailed=dir:...' must allow at "
       "least as much as '-femit-struct-debug-detailed=ind:...'\n"},
      {"dfn:bogus", 3, 3, 3, 3,
       "vexel: error: argument 'bogus' to '-femit-struct-debug-detailed' not "
       "recognized\n"},
      {"base:x", 1, 1, 1, 1,
       "vexel: error: argument ':x' to '-femit-struct-debug-detailed' "
       "unknown\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    // The levels are global and outlive a case, so they are put back to 3 first. A 3 in the table
    // therefore means that the option left that cell alone.
    for (auto &usage : struct_debug_levels)
      usage[0] = usage[1] = 3;
    begin_capture();
    parse_struct_debug_option(&opts, 0, c.text);
    EXPECT_EQ(end_capture(), c.message);
    EXPECT_EQ(struct_debug_levels[0][0], c.dfn_ord);
    EXPECT_EQ(struct_debug_levels[1][0], c.dir_ord);
    EXPECT_EQ(struct_debug_levels[2][0], c.ind_ord);
    EXPECT_EQ(struct_debug_levels[2][1], c.ind_gen);
  }
}

}  // namespace
