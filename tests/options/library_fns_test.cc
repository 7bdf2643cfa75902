// Option-library functions that the driver carries for the compilers
// proper: the collected-options parser, the warnings shared with the
// preprocessor and the generic default hooks.
#include "support/must-alloc.h"
#include "support/obstack.h"
#include "vexel/collect-options.h"
#include "vexel/hooks.h"
#include "vexel/opts-cpp-warnings.h"
#include "vexel/opts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Ties an obstack to a scope. The destructor releases it with a null object, so a test copies what
// it needs into a std::string before the arena goes.
struct Arena {
  Arena() { obstack_init_sized(&ob, 0, 0, must_malloc, free); }
  ~Arena() { obstack_release(&ob, nullptr); }
  obstack ob;
};

// Returns copies, so the result points neither into the arena nor into the buffer freed below.
std::vector<std::string> parse(const char *text) {
  Arena a;
  // Starts at -1, which no vector size equals, so a parser that never stored the count would fail
  // the comparison.
  int count = -1;
  char **args = parse_collected_options(text, &a.ob, &count);
  std::vector<std::string> out;
  // Walks to the null terminator and leaves count alone, which makes the two independent witnesses
  // of the length.
  for (int i = 0; args[i]; ++i)
    out.push_back(args[i]);
  EXPECT_EQ(count, int(out.size())) << text;
  // The first argument sits at the start of that copy, so freeing it ends the life of all of them.
  // With no arguments there is only the terminator and nothing to free.
  if (count)
    free(args[0]);  // the arguments share one copy of the text
  return out;
}

// Each argument is wrapped in single quotes, and a literal quote is written by closing, escaping
// and reopening: 'a'\''b' reads as a, then a quote, then b, giving a'b. Blank text yields no
// argument, while '' yields one empty argument.
TEST(CollectedOptions, Parse) {
  struct Case {
    const char *text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"'-c'", {"-c"}},
      {"'-c' '-O2'  '-o' 'out file.o'", {"-c", "-O2", "-o", "out file.o"}},
      {"'a'\\''b'", {"a'b"}},
      {"''", {""}},
      {"'-DX='\\'''\\''' '-g'", {"-DX=''", "-g"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.text), c.args) << c.text;
}

// The fatal path ends the process, so the parse runs in a child whose exit status and error text
// are matched.
TEST(CollectedOptions, UnclosedQuoteIsFatal) {
  EXPECT_EXIT(parse("'-c' '-O2"), ::testing::ExitedWithCode(1),
              "malformed .COLLECT_VEXEL_OPTIONS.");
}

TEST(CollectedOptions, PrependXassembler) {
  Arena a;
  prepend_xassembler_options("'-mfpu=neon' 'a'\\''b'", &a.ob);
  // The function leaves an open, unterminated object on the obstack; the zero byte must go in
  // before the object is closed and read as a C string.
  obstack_append_byte(&a.ob, '\0');
  std::string text = static_cast<char *>(obstack_close_object(&a.ob));
  EXPECT_EQ(text, " '-Xassembler' '-mfpu=neon' '-Xassembler' 'a'b'");

  // Empty input adds nothing, not even the leading space or the marker.
  Arena empty;
  prepend_xassembler_options("", &empty.ob);
  EXPECT_EQ(obstack_object_size(&empty.ob), 0u);
}

// Every shared warning travels to the preprocessor's block and back, as a
// truth value where the block keeps one.
TEST(PreprocessorWarnings, CopyBothWays) {
  // Has to come before init_options_struct, which stops with an internal error otherwise.
  init_option_obstack();
  option_state opts;
  init_options_struct(&opts, nullptr);
  struct Case {
    size_t row;
    int value;
    const void *field;  // inside cpp below
    // Selects the type the field is read with: bool when true, int when false. An int field keeps
    // its exact value, so 2 or -1 must survive, while 5 in a bool field reads as 1.
    bool truth;
  };
  preprocessor_warning_options cpp = {};
  std::vector<Case> cases = {
      {OPT_Wpedantic, 5, &cpp.cpp_pedantic, true},
      {OPT_Wtraditional, 1, &cpp.warn_traditional, true},
      {OPT_Wtrigraphs, 2, &cpp.warn_trigraphs, false},
      {OPT_Wundef, 1, &cpp.warn_undef, true},
      {OPT_Wunicode, 0, &cpp.warn_unicode, true},
      {OPT_Wvariadic_macros, -1, &cpp.warn_variadic_macros, false},
      {OPT_Winvalid_pch, 1, &cpp.warn_invalid_pch, true},
      {OPT_Winvalid_utf8, -1, &cpp.cpp_warn_invalid_utf8, false},
      {OPT_Wliteral_suffix, 1, &cpp.warn_literal_suffix, true},
      {OPT_Wlong_long, -1, &cpp.cpp_warn_long_long, false},
      {OPT_Wmissing_include_dirs, 1, &cpp.warn_missing_include_dirs, true},
      {OPT_Wmultichar, 1, &cpp.warn_multichar, true},
      {OPT_Wnormalized_, 3, &cpp.warn_normalize, false},
      {OPT_Wbidi_chars_, 6, &cpp.cpp_warn_bidirectional, false},
      {OPT_Wbuiltin_macro_redefined, 1, &cpp.warn_builtin_macro_redefined,
       true},
      {OPT_Wc___compat, 1, &cpp.cpp_warn_cxx_compat, true},
      {OPT_Wc__11_compat, 1, &cpp.cpp_warn_cxx11_compat, true},
      {OPT_Wc__20_compat, 1, &cpp.cpp_warn_cxx20_compat, true},
      {OPT_Wc11_c2x_compat, -1, &cpp.cpp_warn_c11_c2x_compat, false},
      {OPT_Wc90_c99_compat, 1, &cpp.cpp_warn_c90_c99_compat, false},
      {OPT_Wcomment, 1, &cpp.warn_comments, true},
      {OPT_Wdate_time, 1, &cpp.warn_date_time, true},
      {OPT_Wdeprecated, 0, &cpp.cpp_warn_deprecated, true},
      {OPT_Wendif_labels, 1, &cpp.warn_endif_labels, true},
      {OPT_Wexpansion_to_defined, 2, &cpp.warn_expansion_to_defined, false},
  };
  // Stops the test when a shared warning is added to or dropped from the list without updating the
  // count.
  ASSERT_EQ(cases.size(), 25u);
  for (const auto &c : cases) {
    *static_cast<int *>(option_variable_address(c.row, &opts)) = c.value;
    copy_warning_to_preprocessor(&opts, c.row, &cpp);
    int seen = c.truth ? *static_cast<const bool *>(c.field)
                       : *static_cast<const int *>(c.field);
    EXPECT_EQ(seen, c.truth ? c.value != 0 : c.value)
        << option_table[c.row].text();
  }
  // A row the preprocessor does not share changes nothing.
  preprocessor_warning_options before = cpp;
  // Non-zero, so that a mistaken copy would show up in the comparison.
  opts.warn_cxx14_compat = 1;
  copy_warning_to_preprocessor(&opts, OPT_Wc__14_compat, &cpp);
  EXPECT_EQ(memcmp(&before, &cpp, sizeof cpp), 0);

  // A fresh state for the return trip, so the values written into opts cannot make the check pass.
  // Pedantic left as 5 and comes back as 1.
  option_state back;
  init_options_struct(&back, nullptr);
  init_warnings_from_preprocessor(&back, &cpp);
  for (const auto &c : cases)
    EXPECT_EQ(*static_cast<int *>(option_variable_address(c.row, &back)),
              c.truth ? c.value != 0 : c.value)
        << option_table[c.row].text();
}

TEST(DefaultHooks, Values) {
  EXPECT_FALSE(hook_bool_void_false());
  EXPECT_FALSE(hook_bool_tree_tree_false(nullptr, nullptr));
  EXPECT_TRUE(hook_bool_void_true());
  EXPECT_TRUE(hook_bool_int_int_true(3, 4));
  EXPECT_TRUE(hook_bool_int64_zero_p(0));
  EXPECT_FALSE(hook_bool_int64_zero_p(-1));
  // The low 32 bits of this value are all zero, so a hook that narrowed its argument to int would
  // answer true.
  EXPECT_FALSE(hook_bool_int64_zero_p(int64_t(1) << 40));
  EXPECT_EQ(hook_int64_void_0(), 0);
  EXPECT_EQ(hook_unwind_info_void_dwarf2(), 2);
  EXPECT_EQ(hook_unwind_info_const_options_dwarf2(nullptr), 2);
  const char *dir = "thumb/hard";
  // Pointers are compared here, not text: the hook must hand back the very argument it was given.
  EXPECT_EQ(hook_constcharptr_multilib_third_arg(nullptr, 0, dir, "a", "b",
                                                 "c", "d", "e"),
            dir);
  EXPECT_EQ(hook_constcharptrptr_int_constcharptr_null(0, "x"), nullptr);
  const char *text = "same";
  EXPECT_EQ(hook_constcharptr_constcharptr_identity(text), text);
}

// The target's record is built from the defaults.
TEST(DefaultHooks, TargetRecord) {
  // Comparing addresses shows that the default itself is installed, not a function that happens to
  // give the same answer.
  EXPECT_EQ(targetm_common.handle_option, &hook_bool_handle_option_true);
  EXPECT_EQ(targetm_common.init_struct, &hook_void_options);
  EXPECT_EQ(targetm_common.supports_split_stack,
            &hook_bool_bool_const_options_false);
  EXPECT_EQ(targetm_common.compute_multilib,
            &hook_constcharptr_multilib_third_arg);
  EXPECT_EQ(targetm_common.get_valid_option_values(0, ""), nullptr);
  // The same mask that init_options_struct is expected to leave in target_flags.
  EXPECT_EQ(targetm_common.default_target_flags, 0xa000);
  EXPECT_FALSE(targetm_common.unwind_tables_default);
  EXPECT_TRUE(targetm_common.have_named_sections);
  EXPECT_FALSE(targetm_common.always_strip_dotdot);
}

// The message has to name the hook, so the pattern changes if the function is renamed.
TEST(DefaultHooks, UnreachableIsAnInternalError) {
  EXPECT_DEATH(hook_int_rtx_insn_unreachable(nullptr),
               "internal compiler error: in hook_int_rtx_insn_unreachable, "
               "at vexel/hooks");
}

}  // namespace
