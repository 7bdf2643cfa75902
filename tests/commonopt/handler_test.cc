// The common handler as the option machinery reaches it: words decoded
// against the option table and dispatched with a handler set, for the
// driver's language mask and for a compiler of C.
#include "fixture.h"

#include <sys/resource.h>

#include <string>
#include <vector>

namespace {

// Tests that pass this mask act as a compiler proper; those that pass FLAG_DRIVER see how the same
// words are treated by the driver.
const unsigned C_MASK = (1u << 3) | FLAG_COMMON | FLAG_TARGET;

// Silent callbacks: what run() returns was written by the option code, not by them.
bool report_unknown(const decoded_option *) { return true; }
void report_wrong_language(const decoded_option *, unsigned) {}

// Sends command lines through decoding and the common handler. The states persist between calls of
// run() within a test, so a second call continues from the first unless SetUp() is called in
// between.
class Handler : public commonopt::OptionStateTest {
protected:
  option_handler_set handlers{};

  void SetUp() override {
    OptionStateTest::SetUp();
    handlers.unrecognized_callback = report_unknown;
    handlers.wrong_language_callback = report_wrong_language;
    handlers.handler_count = 1;
    handlers.handlers[0] = {common_handle_option, FLAG_COMMON};
  }

  // Decodes and handles the words; returns what the reporters wrote.
  std::string run(std::vector<const char *> words, unsigned mask) {
    words.insert(words.begin(), "vexel");
    decoded_option *decoded = nullptr;
    unsigned count = 0;
    decode_option_vector(static_cast<unsigned>(words.size()), words.data(),
                         mask, &decoded, &count);
    // Capturing begins after decoding, so the returned text covers only the handling of the
    // options.
    begin_capture();
    // Entry 0 is the program name inserted above.
    for (unsigned i = 1; i < count; ++i)
      read_cmdline_option(&opts, &set, &decoded[i], 0, mask, &handlers,
                          global_diagnostic_state);
    free(decoded);
    return end_capture();
  }
};

// The expected debug state after a command line. The formats are a bit set, since DWARF and CTF
// can be active together, and CTF has a level of its own.
struct DebugCase {
  std::vector<const char *> words;
  unsigned formats;
  int level;
  int ctf_level;
  int dwarf_version;
  const char *message;
};

class DebugLevels : public Handler,
                    public ::testing::WithParamInterface<DebugCase> {};

TEST_P(DebugLevels, FormatsLevelsAndMessages) {
  const DebugCase &c = GetParam();
  // Uses the driver's mask, so these checks hold for options as the driver itself handles them.
  std::string out = run(c.words, FLAG_DRIVER);
  EXPECT_EQ(out, c.message);
  EXPECT_EQ(x().write_symbols, c.formats);
  EXPECT_EQ(x().debug_info_level, c.level);
  EXPECT_EQ(x().ctf_debug_info_level, c.ctf_level);
  EXPECT_EQ(opts.dwarf_version, c.dwarf_version);
}

// A plain -g does not lower an earlier -g3, and -g with -gctf gives both formats in either order.
// An error does not always leave the state untouched: -gdwarf-7 is rejected but still records
// version 7 and level 2, and -g4 selects DWARF while the level stays 0. The ambiguous -gdwarf4
// changes nothing.
const DebugCase debug_cases[] = {
    {{"-g"}, DWARF2_DEBUG, 2, 0, 5, ""},
    {{"-g3"}, DWARF2_DEBUG, 3, 0, 5, ""},
    {{"-g1"}, DWARF2_DEBUG, 1, 0, 5, ""},
    {{"-g3", "-g"}, DWARF2_DEBUG, 3, 0, 5, ""},
    {{"-g0"}, DWARF2_DEBUG, 0, 0, 5, ""},
    {{"-godbg"}, DWARF2_DEBUG, 2, 0, 5, ""},
    {{"-g4"}, DWARF2_DEBUG, 0, 0, 5,
     "vexel: error: debug output level '4' is too high\n"},
    {{"-gx"}, DWARF2_DEBUG, 0, 0, 5,
     "vexel: error: unrecognized debug output level 'x'\n"},
    {{"-g", "-gctf"}, DWARF2_DEBUG | CTF_DEBUG, 2, 2, 5, ""},
    {{"-gctf", "-g"}, DWARF2_DEBUG | CTF_DEBUG, 2, 2, 5, ""},
    {{"-gctf1"}, CTF_DEBUG, 2, 1, 5, ""},
    {{"-gctf0"}, CTF_DEBUG, 0, 0, 5, ""},
    {{"-gbtf"}, BTF_DEBUG, 2, 0, 5, ""},
    {{"-gbtf1"}, BTF_DEBUG, 2, 0, 5,
     "vexel: error: unrecognized btf debug output level '1'\n"},
    {{"-gvms", "-gbtf"}, BTF_DEBUG, 2, 0, 5,
     "vexel: error: debug format 'btf' conflicts with prior selection\n"},
    {{"-gdwarf-4"}, DWARF2_DEBUG, 2, 0, 4, ""},
    {{"-gdwarf"}, DWARF2_DEBUG, 2, 0, 5, ""},
    {{"-gdwarf-7"}, DWARF2_DEBUG, 2, 0, 7,
     "vexel: error: dwarf version 7 is not supported\n"},
    {{"-gdwarf4"}, 0, 0, 0, 5,
     "vexel: error: '-gdwarf4' is ambiguous; use '-gdwarf-4' for DWARF "
     "version or '-gdwarf' '-g4' for debug level\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, DebugLevels, ::testing::ValuesIn(debug_cases));

TEST_F(Handler, SanitizerOptionsKeepTheirBitsAndTheTwin) {
  EXPECT_EQ(run({"-fsanitize=address,undefined", "-fno-sanitize=shift",
                 "-fsanitize-trap=null", "-fsanitize-trap"},
                FLAG_DRIVER),
            "");
  // Address gives 0x3 and undefined 0x37e7fe0; removing shift clears 0x60, which leaves 0x37e7f83.
  EXPECT_EQ(x().flag_sanitize, (0x3u | 0x37e7fe0u) & ~0x60u);
  // The twin holds 1 rather than a copy of the mask: it marks the option as given.
  EXPECT_EQ(xs().flag_sanitize, 1u);
  // The bare -fsanitize-trap widens the earlier null choice to a whole group. The low five bits
  // stay clear, and with them the two bits of address.
  EXPECT_EQ(x().flag_sanitize_trap, 0x3ffffe0u);
  // Runs on the same state, so the bare negative form has to clear all the bits set above.
  run({"-fno-sanitize-trap"}, FLAG_DRIVER);
  EXPECT_EQ(x().flag_sanitize_trap, 0u);
}

// The parameter given by hand keeps its 1, while the two that were not given are switched off by
// the kernel sanitizer.
TEST_F(Handler, KernelAddressTurnsOffAddressParametersNotSetByHand) {
  run({"--param=asan-stack=1", "-fsanitize=kernel-address"}, C_MASK);
  EXPECT_EQ(opts.param_asan_stack, 1);
  EXPECT_EQ(opts.param_asan_globals, 0);
  EXPECT_EQ(opts.param_asan_instrument_allocas, 0);
}

TEST_F(Handler, HelpInTheDriverOnlyRecordsHelpClasses) {
  // The list of help classes is global and may already hold entries, so the checks below are
  // relative to its length at this point.
  unsigned before = vec_length(help_option_arguments);
  // In the driver the plain help options neither print anything nor ask for an early exit; only
  // the form with a class does.
  EXPECT_EQ(run({"--help", "--version", "--target-help"}, FLAG_DRIVER), "");
  EXPECT_EQ(opts.exit_after_options, 0);
  run({"--help=optimizers"}, FLAG_DRIVER);
  EXPECT_EQ(opts.exit_after_options, 1);
  ASSERT_EQ(vec_length(help_option_arguments), before + 1);
  EXPECT_STREQ((*help_option_arguments)[before], "optimizers");
}

struct MessageCase {
  std::vector<const char *> words;
  const char *message;
};

// Each row must produce exactly its message, and an empty one means silence. A misspelling close
// to a real warning, unused-varible, gets a suggestion, while zzqqxxvvkk resembles nothing and
// gets none.
TEST_F(Handler, MessagesOfACompilerProper) {
  const MessageCase cases[] = {
      {{"-fpack-struct=3"},
       "vexel: error: structure alignment must be a small power of two, not "
       "3\n"},
      {{"-fpack-struct=8"}, ""},
      {{"-fstack-limit"},
       "vexel: error: unrecognized command-line option '-fstack-limit'\n"},
      {{"-fno-stack-limit"}, ""},
      {{"-Werror=zzqqxxvvkk"},
       "vexel: error: '-Werror=zzqqxxvvkk': no option '-Wzzqqxxvvkk'\n"},
      {{"-Wno-error=zzqqxxvvkk"},
       "vexel: error: '-Wno-error=zzqqxxvvkk': no option '-Wzzqqxxvvkk'\n"},
      {{"-Werror=unused-varible"},
       "vexel: error: '-Werror=unused-varible': no option "
       "'-Wunused-varible'; did you mean '-Wunused-variable'?\n"},
      {{"-Werror=error"},
       "vexel: error: '-Werror=error': '-Werror' is not an option that "
       "controls warnings\n"},
      {{"-fstack-check=maybe"},
       "vexel: warning: unknown stack check parameter 'maybe'\n"},
      {{"-fcallgraph-info=su,zz"},
       "vexel: error: unrecognized command-line option "
       "'-fcallgraph-info=su,zz'\n"},
      {{"-flto=many"},
       "vexel: error: unrecognized argument to '-flto=' option: 'many'\n"},
      {{"-flto=4"}, ""},
      {{"-flto=auto"}, ""},
      {{"-falign-loops=1:2:3:4:5"},
       "vexel: error: invalid number of arguments for '-falign-loops' "
       "option: '1:2:3:4:5'\n"},
      {{"-fpatchable-function-entry=2,3"},
       "vexel: error: invalid arguments for '-fpatchable-function-entry'\n"},
      {{"-Wattributes=foo"},
       "vexel: error: arguments ignored for '-Wattributes='; use "
       "'-Wno-attributes=' instead\n"},
      {{"-Wno-attributes=foo,"},
       "vexel: error: trailing ',' in arguments for '-Wno-attributes='\n"},
      {{"-foffload-abi=lp64"},
       "vexel: error: '-foffload-abi' option can be specified only for "
       "offload compiler\n"},
      {{"-ftabstop=101"}, ""},
  };
  for (const MessageCase &c : cases) {
    SCOPED_TRACE(c.words[0]);
    // Starts each row from fresh states, so no option of an earlier row can influence the next
    // message.
    SetUp();
    EXPECT_EQ(run(c.words, C_MASK), c.message);
  }
}

// The same word is an error in the table for the compiler proper; here it must pass in silence.
TEST_F(Handler, WerrorInTheDriverIsLeftToTheCompilers) {
  EXPECT_EQ(run({"-Werror=zzqqxxvvkk"}, FLAG_DRIVER), "");
}

// Turning a warning into an error also enables it. The later -Wno-error= changes its class back to
// a warning.
TEST_F(Handler, WerrorMakesTheWarningAnError) {
  run({"-Werror=unused-variable"}, C_MASK);
  EXPECT_EQ(global_diagnostic_state->classify_diagnostic[OPT_Wunused_variable],
            DK_ERROR);
  EXPECT_EQ(opts.warn_unused_variable, 1);
  run({"-Wno-error=unused-variable"}, C_MASK);
  EXPECT_EQ(global_diagnostic_state->classify_diagnostic[OPT_Wunused_variable],
            DK_WARNING);
}

// The tab stop lives in the global diagnostic state, which SetUp() initialises only once, so the
// test sets a known 8 first and puts it back at the end. 101 leaves the 8 alone, and 3 replaces
// it.
TEST_F(Handler, TabStopOutsideOneToHundredIsIgnored) {
  global_diagnostic_state->tabstop = 8;
  run({"-ftabstop=101"}, C_MASK);
  EXPECT_EQ(global_diagnostic_state->tabstop, 8);
  run({"-ftabstop=3"}, C_MASK);
  EXPECT_EQ(global_diagnostic_state->tabstop, 3);
  global_diagnostic_state->tabstop = 8;
}

TEST_F(Handler, ExtraImpliesWarningsNotGivenExplicitly) {
  // -Wno-sign-compare comes before -Wextra and still wins, so the implied warnings must respect
  // what was given explicitly, whatever the order.
  run({"-Wno-sign-compare", "-Wextra"}, C_MASK);
  EXPECT_EQ(opts.warn_sign_compare, 0);
  EXPECT_EQ(opts.warn_type_limits, 1);
  // Through -Wuninitialized to -Wmaybe-uninitialized.
  EXPECT_EQ(opts.warn_uninitialized, 1);
  EXPECT_EQ(opts.warn_maybe_uninitialized, 1);
  // Unused parameters need -Wunused as well.
  EXPECT_EQ(opts.warn_unused_parameter, 0);
  SetUp();
  run({"-Wunused", "-Wextra"}, C_MASK);
  EXPECT_EQ(opts.warn_unused_parameter, 1);
  EXPECT_EQ(opts.warn_unused_variable, 1);
}

// A zero argument sets the flag and leaves no alignment text. A real value does the reverse: "16"
// is kept as text and the flag stays 0.
TEST_F(Handler, AlignmentZeroTurnsTheFlagOn) {
  run({"-falign-loops=0"}, C_MASK);
  EXPECT_EQ(opts.flag_align_loops, 1);
  EXPECT_EQ(opts.str_align_loops, nullptr);
  run({"-falign-jumps=16"}, C_MASK);
  EXPECT_STREQ(opts.str_align_jumps, "16");
  EXPECT_EQ(opts.flag_align_jumps, 0);
}

// Handles several unrelated options in one run and checks what each changes beyond its own value.
TEST_F(Handler, CodeGenerationSideEffects) {
  run({"-fcallgraph-info=su,da", "-fstack-check=specific", "-Wstrict-aliasing",
       "-finline-limit=101", "-fsched-stalled-insns=0", "-ftrapv",
       "-fno-strict-overflow"},
      C_MASK);
  // 6 has two bits set, for the two words su and da.
  EXPECT_EQ(opts.flag_callgraph_info, 6);
  EXPECT_TRUE(x().flag_stack_usage_info);
  EXPECT_EQ(x().flag_stack_check, 2);
  EXPECT_EQ(opts.warn_strict_aliasing, 3);
  // The limit is halved with integer division for both parameters: 101 / 2 = 50.
  EXPECT_EQ(opts.param_max_inline_insns_single, 50);
  EXPECT_EQ(opts.param_max_inline_insns_auto, 50);
  // An explicit 0 is stored as -1.
  EXPECT_EQ(opts.flag_sched_stalled_insns, -1);
  // -fno-strict-overflow: wrapping on, trapping off.
  EXPECT_EQ(opts.flag_wrapv, 1);
  EXPECT_EQ(opts.flag_wrapv_pointer, 1);
  // -ftrapv came earlier on the line and had turned trapping on; the later option undoes it.
  EXPECT_EQ(opts.flag_trapv, 0);
}

// The option moves flags in both directions, unsafe assumptions to 1 and strict guarantees to 0,
// and fast_math_flags_enabled() judges the combination.
TEST_F(Handler, FastMathSetsTheMathFlags) {
  run({"-ffast-math"}, C_MASK);
  EXPECT_EQ(opts.flag_unsafe_math_optimizations, 1);
  EXPECT_EQ(opts.flag_trapping_math, 0);
  EXPECT_EQ(opts.flag_signed_zeros, 0);
  EXPECT_EQ(opts.flag_finite_math_only, 1);
  EXPECT_EQ(opts.flag_math_errno, 0);
  EXPECT_EQ(opts.flag_cx_limited_range, 1);
  EXPECT_TRUE(fast_math_flags_enabled(&opts));
  // Works on the state left by the first run, so the negative form must take the combination apart
  // again.
  run({"-fno-fast-math"}, C_MASK);
  EXPECT_FALSE(fast_math_flags_enabled(&opts));
}

// -fno-tracer was given by hand and stays off, while the other feedback optimisations are turned
// on. The argument of -fprofile-use= is also kept as the prefix for the profile data.
TEST_F(Handler, ProfileUseTurnsOnFeedbackOptimisations) {
  run({"-fno-tracer", "-fprofile-use=/tmp/prof"}, C_MASK);
  EXPECT_STREQ(opts.profile_data_prefix, "/tmp/prof");
  EXPECT_EQ(opts.flag_branch_probabilities, 1);
  EXPECT_EQ(opts.flag_tracer, 0);
  EXPECT_EQ(opts.flag_ipa_cp_clone, 1);
  EXPECT_EQ(opts.flag_vect_cost_model, -1);
}

// The letters after -d are handled one by one: x sets its dump flag, H makes errors abort, and the
// unknown q only draws a warning. The flag for aborting is global, so it is cleared before and
// after.
TEST_F(Handler, DumpLettersAndAbortOnError) {
  global_diagnostic_state->abort_on_error = false;
  std::string out = run({"-dxHq"}, C_MASK);
  EXPECT_EQ(out, "vexel: warning: unrecognized vexel debugging option: q\n");
  EXPECT_EQ(x().dump_flags, static_cast<unsigned>(DUMP_FLAG_X));
  EXPECT_TRUE(global_diagnostic_state->abort_on_error);
  struct rlimit core;
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  // Asking for an abort on errors also raises the soft core-size limit of this process to its hard
  // limit, so that a core file can be written.
  EXPECT_EQ(core.rlim_cur, core.rlim_max);
  global_diagnostic_state->abort_on_error = false;
}

}  // namespace
