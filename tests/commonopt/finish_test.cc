// Optimisation-level defaults, option finishing, and the names, addresses
// and switch texts recorded for an option state.
#include "fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The same mask is used for decoding, for the level defaults and for handling, so all three judge
// an option for the same language and classes.
const unsigned C_MASK = (1u << 3) | FLAG_COMMON | FLAG_TARGET;

// These callbacks print nothing, so the text that a test captures comes from the option code
// itself.
bool report_unknown(const decoded_option *) { return true; }
void report_wrong_language(const decoded_option *, unsigned) {}

// Takes a command line through the stages of option processing: decode() fills the decoded array,
// levels() applies the defaults and then the options, and finish() completes the state on top of
// that. The array belongs to the fixture and is released before the next decode and at the end of
// the test.
class Finish : public commonopt::OptionStateTest {
protected:
  option_handler_set handlers{};
  decoded_option *decoded = nullptr;
  unsigned count = 0;

  // Tests with several command lines call this again to get fresh option states. It leaves the
  // decoded array alone, since the next decode() frees it.
  void SetUp() override {
    OptionStateTest::SetUp();
    handlers.unrecognized_callback = report_unknown;
    handlers.wrong_language_callback = report_wrong_language;
    handlers.handler_count = 1;
    handlers.handlers[0] = {common_handle_option, FLAG_COMMON};
  }
  void TearDown() override {
    free(decoded);
    OptionStateTest::TearDown();
  }

  void decode(std::vector<const char *> words) {
    // Slot 0 is the program's name, which is why the loops over the decoded options start at 1.
    words.insert(words.begin(), "vexel");
    free(decoded);
    decode_option_vector(static_cast<unsigned>(words.size()), words.data(),
                         C_MASK, &decoded, &count);
  }

  // Level defaults first, then the options themselves, as a compiler reads
  // its command line; returns what the reporters wrote.
  std::string levels(std::vector<const char *> words) {
    decode(words);
    begin_capture();
    apply_level_defaults(&opts, &set, decoded, count, 0, C_MASK, &handlers,
                         global_diagnostic_state);
    for (unsigned i = 1; i < count; ++i)
      read_cmdline_option(&opts, &set, &decoded[i], 0, C_MASK, &handlers,
                          global_diagnostic_state);
    return end_capture();
  }

  // Joins the text of two captures in order: first what reading the options reported, then what
  // completing the state reported.
  std::string finish(std::vector<const char *> words) {
    std::string out = levels(words);
    begin_capture();
    complete_option_state(&opts, &set, 0);
    return out + end_capture();
  }
};

// A command line and the option values expected after it, before the state is completed. The
// members cover defaults that begin at different levels and some that -Os, -Oz or -Og hold back.
struct LevelCase {
  std::vector<const char *> words;
  int level;
  int omit_frame_pointer;  // level 1 and up
  int dse;                 // level 1 and up, not for debugging
  int tree_pre;            // level 2 and up
  int loop_vectorize;      // level 2 and up, not for size or debugging
  int vect_cost_model;
  int max_inline_insns_auto;
  int section_anchors;     // the target's level-1 default
};

class Levels : public Finish, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(Levels, DefaultsOfTheLevel) {
  const LevelCase &c = GetParam();
  EXPECT_EQ(levels(c.words), "");
  EXPECT_EQ(x().optimize_level, c.level);
  EXPECT_EQ(opts.flag_omit_frame_pointer, c.omit_frame_pointer);
  EXPECT_EQ(opts.flag_dse, c.dse);
  EXPECT_EQ(opts.flag_tree_pre, c.tree_pre);
  EXPECT_EQ(opts.flag_tree_loop_vectorize, c.loop_vectorize);
  EXPECT_EQ(opts.flag_vect_cost_model, c.vect_cost_model);
  EXPECT_EQ(opts.param_max_inline_insns_auto, c.max_inline_insns_auto);
  EXPECT_EQ(opts.flag_section_anchors, c.section_anchors);
}

// Read from the option table's initial image, so rows whose level leaves this parameter alone
// follow a changed default by themselves. It has to stand above the table, because objects in one
// source file are initialised from top to bottom.
const int inline_auto_default = option_state_image.param_max_inline_insns_auto;

// The last level given counts: -O3 -O0 ends with everything at level 0. A level that is too large
// is cut to 255, as -O999 shows, and gets the same defaults as -O3. -Os and -Oz count as level 2
// and -Og as level 1, each without some of that level's passes.
const LevelCase level_cases[] = {
    {{}, 0, 0, 0, 0, 0, 0, inline_auto_default, 0},
    {{"-O"}, 1, 1, 1, 0, 0, 0, inline_auto_default, 1},
    {{"-O1"}, 1, 1, 1, 0, 0, 0, inline_auto_default, 1},
    {{"-O2"}, 2, 1, 1, 1, 1, -3, inline_auto_default, 1},
    {{"-O3"}, 3, 1, 1, 1, 1, -1, 30, 1},
    {{"-O999"}, 255, 1, 1, 1, 1, -1, 30, 1},
    {{"-O3", "-O0"}, 0, 0, 0, 0, 0, 0, inline_auto_default, 0},
    {{"-Os"}, 2, 1, 1, 1, 0, -3, inline_auto_default, 1},
    {{"-Oz"}, 2, 1, 1, 1, 0, -3, inline_auto_default, 1},
    {{"-Og"}, 1, 1, 0, 0, 0, 0, inline_auto_default, 1},
    {{"-Ofast"}, 3, 1, 1, 1, 1, -1, 30, 1},
    // A later form replaces an earlier one whole.
    {{"-Ofast", "-Os"}, 2, 1, 1, 1, 0, -3, inline_auto_default, 1},
    {{"-Os", "-Og"}, 1, 1, 0, 0, 0, 0, inline_auto_default, 1},
    // Explicit options win over the level.
    {{"-O2", "-fno-tree-pre"}, 2, 1, 1, 0, 1, -3, inline_auto_default, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, Levels, ::testing::ValuesIn(level_cases));

TEST_F(Finish, LevelParametersAndFastMath) {
  levels({"-Os"});
  EXPECT_EQ(opts.param_min_crossjump_insns, 1);
  EXPECT_EQ(opts.param_max_fields_for_field_sensitive, 100);
  EXPECT_EQ(opts.optimize_size, 1);
  // A fresh state is needed here, or values left by the previous level could make the next checks
  // pass.
  SetUp();
  levels({"-Og"});
  EXPECT_EQ(opts.param_max_combine_insns, 2);
  EXPECT_EQ(opts.optimize_debug, 1);
  SetUp();
  levels({"-Ofast"});
  EXPECT_TRUE(fast_math_flags_enabled(&opts));
  EXPECT_EQ(opts.flag_semantic_interposition, 0);
}

// Both the defaults pass and the option pass see the bad word, yet the message must appear once.
// The level of the earlier -O2 stays in force.
TEST_F(Finish, LevelThatIsNoNumberIsReported) {
  EXPECT_EQ(levels({"-O2", "-Ox"}),
            "vexel: error: argument to '-O' should be a non-negative integer, "
            "'g', 's', 'z' or 'fast'\n");
  EXPECT_EQ(x().optimize_level, 2);
}

struct FinishCase {
  std::vector<const char *> words;
  const char *message;
};

// Compares the complete text from reading and finishing each command line; an empty message means
// that the combination is accepted. Some rejected combinations have an accepted neighbour, such as
// pointer-compare alone and together with address, which shows that the missing partner is what
// causes the error.
TEST_F(Finish, MessagesOfFinishing) {
  const FinishCase cases[] = {
      {{"-O2"}, ""},
      {{"-fsanitize=pointer-compare"},
       "vexel: error: '-fsanitize=pointer-compare' must be combined with "
       "'-fsanitize=address' or '-fsanitize=kernel-address'\n"},
      {{"-fsanitize=address,pointer-compare"}, ""},
      {{"-fsanitize=thread,address"},
       "vexel: error: '-fsanitize=thread' is incompatible with "
       "'-fsanitize=address'\n"},
      {{"-fsanitize=leak,thread"},
       "vexel: error: '-fsanitize=leak' is incompatible with "
       "'-fsanitize=thread'\n"},
      {{"-fsanitize=address,kernel-address"},
       "vexel: error: '-fsanitize=address' is incompatible with "
       "'-fsanitize=kernel-address'\n"},
      {{"-fsanitize=thread", "-fsanitize-recover=thread"},
       "vexel: error: '-fsanitize-recover=thread' is not supported\n"},
      {{"-fsanitize=address", "-fsanitize-trap=address"},
       "vexel: error: '-fsanitize-trap=address' is not supported\n"},
      {{"-fsanitize=address", "-fstack-reuse=all"},
       "vexel: error: '-fsanitize-address-use-after-scope' requires "
       "'-fstack-reuse=none' option\n"},
      {{"-fsplit-stack"},
       "vexel: error: '-fsplit-stack' is not supported by this compiler "
       "configuration\n"},
      {{"-fvar-tracking"},
       "vexel: warning: variable tracking requested, but useless unless "
       "producing debug info\n"},
      {{"-g", "-fvar-tracking"}, ""},
      {{"-Wstrict-flex-arrays"},
       "vexel: warning: '-Wstrict-flex-arrays' is ignored when "
       "'-fstrict-flex-arrays' is not present\n"},
      {{"-flive-patching=inline-only-static", "-fipa-cp"},
       "vexel: error: '-fipa-cp' is incompatible with "
       "'-flive-patching=inline-only-static'\n"},
      {{"-flto", "-fno-use-linker-plugin", "-fno-fat-lto-objects"},
       "vexel: error: '-fno-fat-lto-objects' are supported only with linker "
       "plugin\n"},
  };
  for (const FinishCase &c : cases) {
    SCOPED_TRACE(c.words.back());
    // Options accumulate in the state, so without the reset a sanitizer from one row would
    // conflict with those of the next.
    SetUp();
    EXPECT_EQ(finish(c.words), c.message);
  }
}

// One command line covers independent effects of finishing: those of the sanitizers, of -gtoggle,
// and of options that were not given at all.
TEST_F(Finish, CompletedState) {
  finish({"-fsanitize=address,null", "-gtoggle"});
  EXPECT_EQ(opts.flag_sanitize_address_use_after_scope, 1);
  EXPECT_EQ(opts.flag_stack_reuse, 0);
  EXPECT_EQ(opts.flag_delete_null_pointer_checks, 0);
  EXPECT_EQ(opts.flag_aggressive_loop_optimizations, 0);
  // -gtoggle without -g turns DWARF debug information on.
  EXPECT_EQ(opts.flag_gtoggle, 0);
  EXPECT_EQ(x().debug_info_level, 2);
  EXPECT_EQ(x().write_symbols, static_cast<unsigned>(DWARF2_DEBUG));
  // Neither -fpie nor -fpic decided: both large-model position independence.
  EXPECT_EQ(opts.flag_pie, 2);
  EXPECT_EQ(opts.flag_pic, 2);
  // Position independence by default does not make the output a shared library, although flag_pic
  // is set.
  EXPECT_FALSE(x().flag_shlib);
  EXPECT_EQ(opts.flag_stack_protect, 3);
  // At -O0 top-level reordering and section anchors are off.
  EXPECT_EQ(opts.flag_toplevel_reorder, 0);
}

// flag_pic alone does not tell a library from an executable: -fpic and -fpie both leave it at 1,
// and only flag_shlib differs. The capital form gives 2 instead of 1, and either negative form
// keeps the default of 2 from being applied.
TEST_F(Finish, PositionIndependence) {
  struct {
    std::vector<const char *> words;
    int pie, pic;
    bool shlib;
  } cases[] = {{{"-fpic"}, 0, 1, true},
               {{"-fno-pic"}, 0, 0, false},
               {{"-fpie"}, 1, 1, false},
               {{"-fPIE"}, 2, 2, false},
               {{"-fno-pie"}, 0, 0, false}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.words[0]);
    SetUp();
    finish(c.words);
    EXPECT_EQ(opts.flag_pie, c.pie);
    EXPECT_EQ(opts.flag_pic, c.pic);
    EXPECT_EQ(x().flag_shlib, c.shlib);
  }
}

TEST_F(Finish, DumpBaseTakesTheDumpDirectoryOnce) {
  decode({"-dumpdir", "out/", "-dumpbase", "x.c"});
  for (unsigned i = 1; i < count; ++i)
    read_cmdline_option(&opts, &set, &decoded[i], 0, C_MASK, &handlers,
                        global_diagnostic_state);
  complete_option_state(&opts, &set, 0);
  // Completing twice must not add the directory again, which would give out/out/x.c.
  complete_option_state(&opts, &set, 0);
  EXPECT_STREQ(opts.dump_base_name, "out/x.c");
}

// Checks how a diagnostic's option is spelled. A warning turned into an error is named by its
// -Werror= form, and a pedwarn is treated alike. Row 0 means that no option controls the message:
// it is called -Werror only if it began as a warning and -Werror was requested, and otherwise has
// no name.
TEST(OptionNames, NameAndAddressForADiagnostic) {
  struct {
    int row, first, final_kind;
    bool werror;
    const char *name;
  } cases[] = {
      {OPT_Wunused_variable, DK_WARNING, DK_WARNING, false, "-Wunused-variable"},
      {OPT_Wunused_variable, DK_WARNING, DK_ERROR, false,
       "-Werror=unused-variable"},
      {OPT_Wpedantic, DK_PEDWARN, DK_ERROR, false, "-Werror=pedantic"},
      {0, DK_WARNING, DK_ERROR, true, "-Werror"},
      {0, DK_WARNING, DK_ERROR, false, nullptr},
      {0, DK_ERROR, DK_ERROR, true, nullptr},
  };
  for (auto &c : cases) {
    global_diagnostic_state->warning_as_error_requested = c.werror;
    char *name = option_name_for_diagnostic(global_diagnostic_state, c.row,
                                            c.first, c.final_kind);
    if (c.name)
      EXPECT_STREQ(name, c.name);
    else
      EXPECT_EQ(name, nullptr);
    // The name is allocated for the caller, and free accepts the null result of the rows without
    // one.
    free(name);
  }
  // This state is global and outlives the test, so the request must not leak into later ones.
  global_diagnostic_state->warning_as_error_requested = false;

  struct {
    int row;
    const char *page;
  } urls[] = {{OPT_Wunused_variable, "vexel/Warning-Options.html#index-Wunused-variable"},
              {OPT_flto_, "vexel/Optimize-Options.html#index-flto="},
              {OPT_Wanalyzer_malloc_leak,
               "vexel/Static-Analyzer-Options.html#index-Wanalyzer-malloc-leak"},
              {OPT_Wampersand,
               "ofortran/Error-and-Warning-Options.html#index-Wampersand"}};
  for (auto &u : urls) {
    char *url = option_url_for(global_diagnostic_state, u.row);
    // Fatal, because building a string from a null pointer below is undefined.
    ASSERT_NE(url, nullptr);
    std::string text = url;
    // Compares only the tail, so the check does not depend on the base address in front of the
    // manual's page.
    EXPECT_EQ(text.substr(text.size() - strlen(u.page)), u.page);
    free(url);
  }
  EXPECT_EQ(option_url_for(global_diagnostic_state, 0), nullptr);
}

// The options are only decoded here, not applied. The text keeps command-line order, and -flto=4
// is recorded as plain -flto, without its job count. Separate arguments such as inc and x.o vanish
// together with their options.
TEST_F(Finish, RecordedSwitchesLeaveOutPathsWarningsAndDiagnostics) {
  decode({"-O2", "-Wall", "-I", "inc", "-DX=1", "-o", "x.o", "-flto=4",
          "-fno-omit-frame-pointer", "-g", "-fdiagnostics-color=never",
          "-fdump-tree-all", "-mthumb", "-v"});
  char *text = build_command_line_text(decoded, count);
  EXPECT_STREQ(text, "-O2 -flto -fno-omit-frame-pointer -g -mthumb");
  free(text);
  char *producer = build_producer_text("Olvat C17", decoded, count);
  // The producer text is the given language name, the compiler's version and then the same switch
  // text as above.
  EXPECT_STREQ(producer, "Olvat C17 13.3.0 -O2 -flto -fno-omit-frame-pointer -g -mthumb");
  free(producer);
}

}  // namespace
