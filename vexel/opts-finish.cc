// The defaults of the optimisation levels, the checks and completions of an
// option state once a compiler has read its command line, and the switch
// texts recorded in its output.  The driver links this code but does not
// run it.
#include "vexel/opts-handlers.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Being a macro, it records the line of the check that failed rather than that of a common helper.
// level_kind_holds ends in this call with no return value after it, so the call must not come
// back.
#define FINISH_CHECK_FAILED(fn) internal_check_failed("vexel/opts", __LINE__, fn)

// Where the option pages of the manual live.
#ifndef VEXEL_DOCUMENTATION_ROOT_URL
#define VEXEL_DOCUMENTATION_ROOT_URL "https://docs.pelmora.org/"
#endif

namespace {

// One default and the condition under which it applies. A level_kind of 0 ends the common table,
// so no real row may use it. Rows are applied from top to bottom: at level 3 OPT_fvect_cost_model_
// is first handled with -3 and then with -1, so the order of those two rows matters.
struct level_default {
  int level_kind;
  unsigned short row;
  int value;
};

// Level kinds: 1 every level; 2 only -O0; 3 level 1 and up; 4 level 1 and
// up, not for size or debugging; 5 level 1 and up, not for debugging; 6
// level 2 and up; 7 level 2 and up, not for size or debugging; 8 level 3
// and up; 9 level 3 and up or for size; 10 for size only; 11 only -Ofast.
const level_default common_level_defaults[] = {
    {3, OPT_fcombine_stack_adjustments, 1},
    {3, OPT_fcompare_elim, 1},
    {3, OPT_fcprop_registers, 1},
    {3, OPT_fdefer_pop, 1},
    {3, OPT_fforward_propagate, 1},
    {3, OPT_fguess_branch_probability, 1},
    {3, OPT_fipa_profile, 1},
    {3, OPT_fipa_pure_const, 1},
    {3, OPT_fipa_reference, 1},
    {3, OPT_fipa_reference_addressable, 1},
    {3, OPT_fmerge_constants, 1},
    {3, OPT_fomit_frame_pointer, 1},
    {3, OPT_freorder_blocks, 1},
    {3, OPT_fshrink_wrap, 1},
    {3, OPT_fsplit_wide_types, 1},
    {3, OPT_fthread_jumps, 1},
    {3, OPT_ftree_builtin_call_dce, 1},
    {3, OPT_ftree_ccp, 1},
    {3, OPT_ftree_ch, 1},
    {3, OPT_ftree_coalesce_vars, 1},
    {3, OPT_ftree_copy_prop, 1},
    {3, OPT_ftree_dce, 1},
    {3, OPT_ftree_dominator_opts, 1},
    {3, OPT_ftree_fre, 1},
    {3, OPT_ftree_sink, 1},
    {3, OPT_ftree_slsr, 1},
    {3, OPT_ftree_ter, 1},
    {3, OPT_fvar_tracking, 1},
    {5, OPT_fbranch_count_reg, 1},
    {5, OPT_fdse, 1},
    {5, OPT_fif_conversion, 1},
    {5, OPT_fif_conversion2, 1},
    {5, OPT_finline_functions_called_once, 1},
    {5, OPT_fmove_loop_invariants, 1},
    {5, OPT_fmove_loop_stores, 1},
    {5, OPT_fssa_phiopt, 1},
    {5, OPT_fipa_modref, 1},
    {5, OPT_ftree_bit_ccp, 1},
    {5, OPT_ftree_dse, 1},
    {5, OPT_ftree_pta, 1},
    {5, OPT_ftree_sra, 1},
    {6, OPT_fcaller_saves, 1},
    {6, OPT_fcode_hoisting, 1},
    {6, OPT_fcrossjumping, 1},
    {6, OPT_fcse_follow_jumps, 1},
    {6, OPT_fdevirtualize, 1},
    {6, OPT_fdevirtualize_speculatively, 1},
    {6, OPT_fexpensive_optimizations, 1},
    {6, OPT_fgcse, 1},
    {6, OPT_fhoist_adjacent_loads, 1},
    {6, OPT_findirect_inlining, 1},
    {6, OPT_finline_small_functions, 1},
    {6, OPT_fipa_bit_cp, 1},
    {6, OPT_fipa_cp, 1},
    {6, OPT_fipa_icf, 1},
    {6, OPT_fipa_ra, 1},
    {6, OPT_fipa_sra, 1},
    {6, OPT_fipa_vrp, 1},
    {6, OPT_fisolate_erroneous_paths_dereference, 1},
    {6, OPT_flra_remat, 1},
    {6, OPT_foptimize_sibling_calls, 1},
    {6, OPT_fpartial_inlining, 1},
    {6, OPT_fpeephole2, 1},
    {6, OPT_freorder_functions, 1},
    {6, OPT_frerun_cse_after_loop, 1},
    {6, OPT_fschedule_insns2, 1},
    {6, OPT_fstrict_aliasing, 1},
    {6, OPT_fstore_merging, 1},
    {6, OPT_ftree_pre, 1},
    {6, OPT_ftree_switch_conversion, 1},
    {6, OPT_ftree_tail_merge, 1},
    {6, OPT_ftree_vrp, 1},
    {6, OPT_fvect_cost_model_, -3},
    {6, OPT_finline_functions, 1},
    {6, OPT_ftree_loop_distribute_patterns, 1},
    {7, OPT_falign_functions, 1},
    {7, OPT_falign_jumps, 1},
    {7, OPT_falign_labels, 1},
    {7, OPT_falign_loops, 1},
    {7, OPT_foptimize_strlen, 1},
    {7, OPT_freorder_blocks_algorithm_, 1},
    {7, OPT_ftree_loop_vectorize, 1},
    {7, OPT_ftree_slp_vectorize, 1},
    {7, OPT_fopenmp_target_simd_clone_, 2},
    {7, OPT_fschedule_insns, 1},
    {8, OPT_fgcse_after_reload, 1},
    {8, OPT_fipa_cp_clone, 1},
    {8, OPT_floop_interchange, 1},
    {8, OPT_floop_unroll_and_jam, 1},
    {8, OPT_fpeel_loops, 1},
    {8, OPT_fpredictive_commoning, 1},
    {8, OPT_fsplit_loops, 1},
    {8, OPT_fsplit_paths, 1},
    {8, OPT_ftree_loop_distribution, 1},
    {8, OPT_ftree_partial_pre, 1},
    {8, OPT_funswitch_loops, 1},
    {8, OPT_fvect_cost_model_, -1},
    {8, OPT_fversion_loops_for_strides, 1},
    {8, OPT__param_max_inline_insns_auto_, 30},
    {8, OPT__param_early_inlining_insns_, 14},
    {8, OPT__param_inline_heuristics_hint_percent_, 600},
    {8, OPT__param_inline_min_speedup_, 15},
    {8, OPT__param_max_inline_insns_single_, 200},
    {11, OPT_ffast_math, 1},
    {11, OPT_fallow_store_data_races, 1},
    {11, OPT_fsemantic_interposition, 0},
    {0, 0, 0}};

// Reads a row's variable through the type its descriptor calls for. A row without a variable reads
// as 0, which callers cannot tell from an option that is off.
int64_t var_of(const option_state *opts, size_t row) {
  const void *v = option_variable_address(row, opts);
  if (!v)
    return 0;
  const option_descriptor &o = option_table[row];
  // For these kinds the variable is a pointer, so the result is 1 or 0 for set or null, not the
  // text itself.
  if (o.kind == VAR_string || o.kind == VAR_deferred)
    return *static_cast<const void *const *>(v) != nullptr;
  return o.host_wide_int() ? *static_cast<const int64_t *>(v)
                           : *static_cast<const int *>(v);
}

// Stores directly into the row's variable, without running an option handler or marking the option
// as given. A row without a variable is silently ignored.
void put_var(option_state *opts, size_t row, int64_t value) {
  void *v = option_variable_address(row, opts);
  if (!v)
    return;
  const option_descriptor &o = option_table[row];
  // An integer written over a pointer variable would corrupt it, so this is treated as an internal
  // error. var_of accepts such rows, but put_var does not.
  if (o.kind == VAR_string || o.kind == VAR_deferred)
    FINISH_CHECK_FAILED("put_var");
  if (o.host_wide_int())
    *static_cast<int64_t *>(v) = value;
  else
    *static_cast<int *>(v) = static_cast<int>(value);
}

// The opts_set state has the same layout as the options but records which were given: nonzero
// means set. A null opts_set counts as nothing given, so put_if_unset then writes unconditionally.
bool given(size_t row, const option_state *opts_set) {
  return opts_set && var_of(opts_set, row) != 0;
}

// Supplies a default that yields to the user. Code that must win over an explicit setting calls
// put_var instead.
void put_if_unset(option_state *opts, const option_state *opts_set,
                  size_t row, int64_t value) {
  if (!given(row, opts_set))
    put_var(opts, row, value);
}

// Decides whether a table row applies to the chosen level. -Os and -Oz also run at level 2, so
// they pass kind 6 but fail kind 7, whose test excludes a nonzero size; -O3 passes both. A kind
// outside 1 to 11 is an internal error.
bool level_kind_holds(int kind, int level, int size, bool fast, bool debug) {
  switch (kind) {
  case 1:
    return true;
  case 2:
    return level == 0;
  case 3:
    return level >= 1;
  case 4:
    return level >= 1 && !size && !debug;
  case 5:
    return level >= 1 && !debug;
  case 6:
    return level >= 2;
  case 7:
    return level >= 2 && !size && !debug;
  case 8:
    return level >= 3;
  case 9:
    return level >= 3 || size;
  case 10:
    return size != 0;
  case 11:
    return fast;
  default:
    FINISH_CHECK_FAILED("maybe_default_option");
  }
}

}  // namespace

// Applies one default row. When the level qualifies, the row gets its value; otherwise the option
// is explicitly set to the opposite, so a row with value 1 yields 0 at -O0, and the -Ofast row
// with value 0 yields 1 at every other level. The opposite is skipped for rows that have an
// argument, reject a negative form or are parameters, since these have no meaningful negation.
void maybe_default_option(option_state *opts, option_state *opts_set,
                          size_t row, const char *arg, int value,
                          int level_kind, int level, int size, bool fast,
                          bool debug, unsigned lang_mask,
                          const option_handler_set *handlers, location_t loc,
                          diagnostic_state *dc) {
  // These combinations cannot come out of apply_level_defaults, which pairs size with level 2,
  // fast with level 3 and debug with level 1. A new -O form must keep to the same pairs.
  if ((size && level < 2) || (fast && level < 3) || (debug && level < 1))
    FINISH_CHECK_FAILED("maybe_default_option");
  const option_descriptor &o = option_table[row];
  if (level_kind_holds(level_kind, level, size, fast, debug))
    handle_implied_option(opts, opts_set, row, arg, value, lang_mask,
                          OPTION_KIND_UNSPECIFIED, loc, handlers, true, dc);
  else if (!arg && !o.reject_negative() && !(o.flags & FLAG_PARAMS))
    handle_implied_option(opts, opts_set, row, nullptr, value ? 0 : 1,
                          lang_mask, OPTION_KIND_UNSPECIFIED, loc, handlers,
                          true, dc);
}

// Scans the decoded switches for the final optimisation choice, stores it in the state, then
// applies the common rows, a few single defaults and the target's rows, in that order. The scan
// must finish first, because a later -O form may overturn an earlier one.
void apply_level_defaults(option_state *opts, option_state *opts_set,
                          const decoded_option *options, unsigned count,
                          location_t loc, unsigned lang_mask,
                          const option_handler_set *handlers,
                          diagnostic_state *dc) {
  // Without any -O switch the level already in the state stands, with size, speed and debugging
  // choices off. The scan starts at index 1 and so passes over the first decoded entry.
  int level = option_extras(opts)->optimize_level;
  int size = 0;
  bool fast = false, debug = false, openacc = false;
  // Each -O form replaces what an earlier one chose, so that the level
  // always agrees with the size, speed and debugging choices.
  for (unsigned i = 1; i < count; ++i) {
    const decoded_option &d = options[i];
    switch (d.option_index) {
    case OPT_O:
      // A bare -O means level 1.
      if (!d.arg || !*d.arg) {
        level = 1;
      } else {
        int error = 0;
        // A malformed number reports an error and leaves the level as it was; a large one is
        // capped, so -O300 gives 255. The other three choices are reset in either case.
        uint64_t n = parse_integral_argument(d.arg, &error, false);
        if (error)
          error_at_location(loc,
                            "argument to %<-O%> should be a non-negative "
                            "integer, %<g%>, %<s%>, %<z%> or %<fast%>");
        else
          level = n > 255 ? 255 : static_cast<int>(n);
      }
      size = 0;
      fast = debug = false;
      break;
    case OPT_Ofast:
      level = 3;
      fast = true;
      size = 0;
      debug = false;
      break;
    case OPT_Og:
      level = 1;
      debug = true;
      size = 0;
      fast = false;
      break;
    // -Os and -Oz share level 2 and differ only in size, 1 against 2. The level kinds test size
    // merely for being nonzero, so they treat both alike.
    case OPT_Os:
      level = 2;
      size = 1;
      fast = debug = false;
      break;
    case OPT_Oz:
      level = 2;
      size = 2;
      fast = debug = false;
      break;
    case OPT_fopenacc:
      if (d.value > 0)
        openacc = true;
      break;
    default:
      break;
    }
  }
  // Later code reads the choice from the state: complete_option_state takes the level from here
  // and also looks at the OPT_Og variable.
  option_extras(opts)->optimize_level = level;
  put_var(opts, OPT_Os, size);
  put_var(opts, OPT_Ofast, fast);
  put_var(opts, OPT_Og, debug);

  for (const level_default *r = common_level_defaults; r->level_kind; ++r)
    maybe_default_option(opts, opts_set, r->row, nullptr, r->value,
                         r->level_kind, level, size, fast, debug, lang_mask,
                         handlers, loc, dc);
  // These single defaults depend on something a level kind cannot express or concern one parameter
  // only. They go through put_if_unset, so a value given by the user stays.
  if (openacc)
    put_if_unset(opts, opts_set, OPT_fipa_pta, 1);
  if (level > 1)
    put_if_unset(opts, opts_set, OPT__param_max_fields_for_field_sensitive_,
                 100);
  if (size)
    put_if_unset(opts, opts_set, OPT__param_min_crossjump_insns_, 1);
  if (debug)
    put_if_unset(opts, opts_set, OPT__param_max_combine_insns_, 2);
  // The target's table is optional and ends at a negative option number, unlike the common table,
  // which ends at level kind 0. Its rows may carry an argument and are applied after the common
  // ones.
  if (const target_option_optimization_row *t =
          targetm_common.optimization_table)
    for (; t->option >= 0; ++t)
      maybe_default_option(opts, opts_set, static_cast<size_t>(t->option),
                           t->arg, t->value, t->level, level, size, fast,
                           debug, lang_mask, handlers, loc, dc);
}

// True only when every listed component has its fast-math setting, so turning a single one back,
// such as signed zeros, makes the result false. It looks at the component flags and not at
// OPT_ffast_math itself.
bool fast_math_flags_enabled(const option_state *opts) {
  return !opts->flag_trapping_math && opts->flag_unsafe_math_optimizations &&
         opts->flag_finite_math_only && !opts->flag_signed_zeros &&
         !opts->flag_math_errno && opts->flag_excess_precision == 1;
}

// Builds the option name shown beside a diagnostic, or returns null when there is none to show. A
// non-null result is newly allocated and belongs to the caller. Row 0 and rows outside the table
// mean that no option controls the diagnostic. A warning turned into an error by -Wundef's row is
// shown as "-Werror=undef"; a name without "-W" loses only its dash, so "-pedantic" gives
// "-Werror=pedantic".
char *option_name_for_diagnostic(diagnostic_state *dc, int row,
                                 int first_kind, int final_kind) {
  bool warning = first_kind == DK_WARNING || first_kind == DK_PEDWARN;
  if (row > 0 && static_cast<size_t>(row) < OPTION_ROW_COUNT) {
    const char *text = option_table[row].text();
    // "-Werror=" takes the warning's name without its "-W", so that the
    // name shown is one the user can give back.
    if (warning && final_kind == DK_ERROR)
      return must_asprintf("-Werror=%s",
                           text + (strncmp(text, "-W", 2) == 0 ? 2 : 1));
    return must_strdup(text);
  }
  // With no row to name, a warning can still have been affected by a general -Werror, so that
  // switch is named if it was requested.
  if ((warning || final_kind == DK_WARNING) && dc &&
      dc->warning_as_error_requested)
    return must_strdup("-Werror");
  return nullptr;
}

// Picks a manual page from the option's text and languages and appends the option as an anchor, so
// -Wundef ends in "#index-Wundef". The tests run in order, so an analyzer option never reaches the
// later ones. The caller owns the result, which is null for a row outside the table or row 0.
char *option_url_for(diagnostic_state *, int row) {
  if (row <= 0 || static_cast<size_t>(row) >= OPTION_ROW_COUNT)
    return nullptr;
  const option_descriptor &o = option_table[row];
  // The comparison below keeps just these three language bits and requires the Fortran one alone,
  // so an option shared with C or C++ goes to the general warning page.
  const unsigned c_bit = 1u << 3, cxx_bit = 1u << 4, fortran_bit = 1u << 6;
  const char *page;
  if (strstr(o.text(), "analyzer-"))
    page = "vexel/Static-Analyzer-Options.html";
  else if (strstr(o.text(), "flto"))
    page = "vexel/Optimize-Options.html";
  else if ((o.flags & (c_bit | cxx_bit | fortran_bit)) == fortran_bit)
    page = "ofortran/Error-and-Warning-Options.html";
  else
    page = "vexel/Warning-Options.html";
  return must_asprintf("%s%s#index%s", VEXEL_DOCUMENTATION_ROOT_URL, page,
                       o.text());
}

namespace {

// Decides whether a switch belongs in the recorded command line. The pseudo indices are rejected
// first, because they are not table rows and the text lookup further down would read outside
// option_table.
bool recorded_switch(const decoded_option &d) {
  switch (d.option_index) {
  case OPTION_UNRECOGNIZED:
  case OPTION_IGNORE:
  case OPTION_WARN_REMOVED:
  case OPTION_PROGRAM_NAME:
  case OPTION_INPUT_FILE:
    return false;
  default:
    break;
  }
  if (d.option_index >= OPTION_ROW_COUNT)
    return false;
  // These names are compared in full, so listing "-d" does not drop other options that begin with
  // it. Whole families are handled by the prefix tests after the loop instead.
  static const char *const left_out[] = {
      "-###", "--output-pch", "-U", "-d", "-dumpbase", "-dumpbase-ext",
      "-dumpdir", "-fcanon-prefix-map", "-fchecking", "-fchecking=",
      "-fcompare-debug", "-fdebug-prefix-map=", "-ffile-prefix-map=",
      "-fltrans-output-list=", "-fmacro-prefix-map=", "-fpreprocessed",
      "-fprofile-prefix-map=", "-frecord-vexel-switches", "-fresolution=",
      "-fverbose-asm", "-grecord-vexel-switches", "-v", "-version", "-w",
      "--sysroot=", "-D", "-I", "-L", "-nostdinc", "-nostdinc++", "-o",
      "-quiet", "-fdiagnostics-color=", "-fdiagnostics-format=",
      "-fdiagnostics-show-caret", "-fdiagnostics-show-labels",
      "-fdiagnostics-show-line-numbers", "-fdiagnostics-show-location=",
      "-fdiagnostics-show-option"};
  const option_descriptor &o = option_table[d.option_index];
  for (const char *name : left_out)
    if (strcmp(o.text(), name) == 0)
      return false;
  if (o.flags & FLAG_NO_RECORD)
    return false;
  // Character 0 is the dash, so character 1 selects the family: "-MD", "-Wundef" and "-include"
  // are all dropped here. The strncmp does the same for anything starting with "-fdump".
  if (o.text()[1] == 'M' || o.text()[1] == 'W' || o.text()[1] == 'i' ||
      strncmp(o.text(), "-fdump", 6) == 0)
    return false;
  return true;
}

}  // namespace

// Joins the recorded switches with single spaces, putting a space only before a word that follows
// another. The scan can start at index 0 because recorded_switch rejects the program name. With
// nothing to record the result is an empty allocated string, not null.
char *build_command_line_text(const decoded_option *options, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) {
    const decoded_option &d = options[i];
    if (!recorded_switch(d))
      continue;
    // The argument of -flto= is dropped, so "-flto=8" and "-flto=4" both record as "-flto" and the
    // recorded text does not vary with it.
    const char *word =
        d.option_index == OPT_flto_ ? "-flto" : d.as_written;
    if (!word)
      continue;
    if (!text.empty())
      text += ' ';
    text += word;
  }
  return must_strdup(text.c_str());
}

// Prefixes the recorded switches with the language and version. The intermediate text is copied by
// must_asprintf and freed here; the caller owns the returned string.
char *build_producer_text(const char *language, const decoded_option *options,
                          unsigned count) {
  char *switches = build_command_line_text(options, count);
  char *text = must_asprintf("%s 13.3.0 %s", language, switches);
  free(switches);
  return text;
}

// ---------------------------------------------------------------------------
// Finishing.

namespace {

// Some of these are masks over several bits. SAN_ADDRESS, 0x7, covers both the user bit 0x2 and
// the kernel bit 0x4, so a nonzero test against it accepts either variant; SAN_HWADDRESS works the
// same way. The values are compared with the flags in sanitizer_opts and must agree with them.
const unsigned SAN_ADDRESS = 0x7, SAN_USER_ADDRESS = 0x2,
               SAN_KERNEL_ADDRESS = 0x4, SAN_THREAD = 0x8, SAN_LEAK = 0x10,
               SAN_UNREACHABLE = 0x100, SAN_NULL = 0x400,
               SAN_NONNULL_ATTRIBUTE = 0x80000,
               SAN_RETURNS_NONNULL_ATTRIBUTE = 0x100000,
               SAN_VPTR = 0x400000, SAN_POINTER_COMPARE = 0x4000000,
               SAN_POINTER_SUBTRACT = 0x8000000, SAN_HWADDRESS = 0x70000000,
               SAN_USER_HWADDRESS = 0x20000000,
               SAN_KERNEL_HWADDRESS = 0x40000000;

// Unwind-information kinds of the target.
const int UNWIND_NONE = 0, UNWIND_TABLE = 4;

// Many variables start at -1 for undecided. This test counts that as off, whereas a plain var_of
// test counts it as true, so the two are not interchangeable.
bool on(const option_state *opts, size_t row) { return var_of(opts, row) > 0; }

// Turns a pass off for live patching. Only a pass the user explicitly enabled is an error; one
// enabled by an optimisation level is switched off without a message.
void forbid_for_live_patching(option_state *opts, option_state *opts_set,
                              location_t loc, size_t row,
                              const char *setting) {
  if (given(row, opts_set) && var_of(opts, row))
    error_at_location(loc, "%qs is incompatible with %qs",
                      option_table[row].text(), setting);
  else
    put_var(opts, row, 0);
}

// Level 1, inline-only-static, is the stricter setting: it disables the four passes in the first
// list and then also everything level 2, inline-clone, disables. Any other level is an internal
// error, so the caller must filter out 0.
void control_options_for_live_patching(option_state *opts,
                                       option_state *opts_set, int level,
                                       location_t loc) {
  if (level != 1 && level != 2)
    FINISH_CHECK_FAILED("control_options_for_live_patching");
  if (level == 1) {
    static const unsigned short rows[] = {OPT_fipa_cp_clone, OPT_fipa_sra,
                                          OPT_fpartial_inlining, OPT_fipa_cp};
    for (unsigned short r : rows)
      forbid_for_live_patching(opts, opts_set, loc, r,
                               "-flive-patching=inline-only-static");
  }
  static const unsigned short both[] = {
      OPT_fwhole_program,      OPT_fipa_pta,          OPT_fipa_reference,
      OPT_fipa_ra,             OPT_fipa_icf,          OPT_fipa_icf_functions,
      OPT_fipa_icf_variables,  OPT_fipa_bit_cp,       OPT_fipa_vrp,
      OPT_fipa_pure_const,     OPT_fipa_reference_addressable,
      OPT_fipa_stack_alignment};
  for (unsigned short r : both)
    forbid_for_live_patching(opts, opts_set, loc, r,
                             "-flive-patching=inline-only-static|inline-clone");
  if (given(OPT_fipa_modref, opts_set) && var_of(opts, OPT_fipa_modref))
    error_at_location(loc, "%<-fipa-modref%> is incompatible with %qs",
                      "-flive-patching=inline-only-static|inline-clone");
  else
    put_var(opts, OPT_fipa_modref, 0);
}

// Checks the chosen sanitizers against each other, then adjusts the options that depend on them.
// The combination checks report errors but do not clear bits, so the adjustments below still act
// on the set as the user requested it.
void finish_sanitizers(option_state *opts, option_state *opts_set,
                       location_t loc) {
  option_extra_state *x = option_extras(opts);
  unsigned s = x->flag_sanitize;
  if ((s & SAN_POINTER_COMPARE) && !(s & SAN_ADDRESS))
    error_at_location(loc,
                      "%<-fsanitize=pointer-compare%> must be combined with "
                      "%<-fsanitize=address%> or "
                      "%<-fsanitize=kernel-address%>");
  if ((s & SAN_POINTER_SUBTRACT) && !(s & SAN_ADDRESS))
    error_at_location(loc,
                      "%<-fsanitize=pointer-subtract%> must be combined with "
                      "%<-fsanitize=address%> or "
                      "%<-fsanitize=kernel-address%>");
  report_conflicting_sanitizer_options(opts, loc, SAN_THREAD, SAN_ADDRESS);
  report_conflicting_sanitizer_options(opts, loc, SAN_THREAD, SAN_HWADDRESS);
  report_conflicting_sanitizer_options(opts, loc, SAN_LEAK, SAN_THREAD);
  report_conflicting_sanitizer_options(opts, loc, SAN_HWADDRESS, SAN_ADDRESS);
  report_conflicting_sanitizer_options(opts, loc, SAN_USER_HWADDRESS,
                                       SAN_KERNEL_HWADDRESS);
  report_conflicting_sanitizer_options(opts, loc, SAN_USER_ADDRESS,
                                       SAN_KERNEL_ADDRESS);
  // The row with all bits set is skipped. For the others the whole mask must be present: a row
  // with flag 0x6 is not reported when only 0x2 was requested, so asking for part of a group does
  // not blame the group.
  for (const sanitizer_option_row *r = sanitizer_opts; r->name; ++r) {
    if (r->flag == 0xffffffffu)
      continue;
    if (!r->can_recover && (x->flag_sanitize_recover & r->flag) == r->flag)
      error_at_location(loc, "%<-fsanitize-recover=%s%> is not supported",
                        r->name);
    // The vptr sanitizer is exempt from this error even though its row may not support trapping.
    if (!r->can_trap && r->flag != SAN_VPTR &&
        (x->flag_sanitize_trap & r->flag) == r->flag)
      error_at_location(loc, "%<-fsanitize-trap=%s%> is not supported",
                        r->name);
  }
  // These sanitizers rely on null tests remaining in the code, so the optimisation that deletes
  // them is turned off. put_var is used so that this also overrides an explicit request.
  if (s & (SAN_NULL | SAN_NONNULL_ATTRIBUTE | SAN_RETURNS_NONNULL_ATTRIBUTE))
    put_var(opts, OPT_fdelete_null_pointer_checks, 0);
  // Leak and unreachable checking alone leave the loop optimisation as it is; any other bit turns
  // it off. With 0x10 nothing changes, while 0x12 clears it.
  if (s & ~(SAN_LEAK | SAN_UNREACHABLE))
    put_var(opts, OPT_faggressive_loop_optimizations, 0);
  // Use-after-scope checking becomes the default for the user-space variants only; the kernel ones
  // have to ask for it.
  if (s & (SAN_USER_ADDRESS | SAN_USER_HWADDRESS))
    put_if_unset(opts, opts_set, OPT_fsanitize_address_use_after_scope, 1);
  // This must follow the default above, so that a check enabled by default also stops stack slot
  // sharing. Reuse is forced to 0 in every case, but an error appears only if the user asked for a
  // nonzero setting.
  if (var_of(opts, OPT_fsanitize_address_use_after_scope)) {
    if (given(OPT_fstack_reuse_, opts_set) && var_of(opts, OPT_fstack_reuse_))
      error_at_location(loc,
                        "%<-fsanitize-address-use-after-scope%> requires "
                        "%<-fstack-reuse=none%> option");
    put_var(opts, OPT_fstack_reuse_, 0);
  }
  if (var_of(opts, OPT_folvat_tm)) {
    if (s & SAN_USER_ADDRESS)
      sorry_at_location(loc, "transactional memory is not supported with "
                             "%<-fsanitize=address%>");
    if (s & SAN_KERNEL_ADDRESS)
      sorry_at_location(loc, "transactional memory is not supported with "
                             "%<-fsanitize=kernel-address%>");
  }
}

// Settles the debug level first, then the variable tracking options, each of which depends on the
// values decided before it.
void finish_debug_info(option_state *opts, option_state *opts_set,
                       location_t loc) {
  option_extra_state *x = option_extras(opts);
  if (var_of(opts, OPT_gtoggle)) {
    // The request is cleared as it is carried out; otherwise a second run over the same state
    // would toggle the level back.
    put_var(opts, OPT_gtoggle, 0);
    // From level 0 the toggle goes to 2 and picks DWARF if no format was chosen. From any other
    // level it goes to 0, so the original level is not remembered.
    if (x->debug_info_level == 0) {
      x->debug_info_level = 2;
      if (x->write_symbols == NO_DEBUG)
        x->write_symbols = DWARF2_DEBUG;
    } else {
      x->debug_info_level = 0;
    }
  }
  bool dwarf = (x->write_symbols & DWARF2_DEBUG) != 0;
  bool selective = on(opts, OPT_fselective_scheduling) ||
                   on(opts, OPT_fselective_scheduling2);
  // By default statement frontiers need DWARF, a debug level of at least 2, optimisation and no
  // selective scheduling. An explicit setting is left alone.
  if (!given(OPT_gstatement_frontiers, opts_set))
    put_var(opts, OPT_gstatement_frontiers,
            dwarf && x->debug_info_level > 1 && x->optimize_level > 0 &&
                !selective);

  // Only a request by the user deserves the warning below. Tracking that an optimisation level
  // switched on is dropped quietly.
  bool explicit_tracking =
      (given(OPT_fvar_tracking, opts_set) &&
       var_of(opts, OPT_fvar_tracking) == 1) ||
      (given(OPT_fvar_tracking_uninit, opts_set) &&
       var_of(opts, OPT_fvar_tracking_uninit) == 1);
  const char *why = nullptr;
  if (x->debug_info_level < 2)
    why = "variable tracking requested, but useless unless producing debug "
          "info";
  else if (x->write_symbols != DWARF2_DEBUG &&
           !(x->write_symbols & DWARF2_DEBUG))
    why = "variable tracking requested, but not supported by this debug "
          "format";
  // All three tracking options are cleared, explicit or not. The return matters: the toggle
  // further down would otherwise turn the cleared assignments option back on.
  if (why) {
    if (explicit_tracking)
      warning_at_location(loc, 0, "%s", why);
    put_var(opts, OPT_fvar_tracking, 0);
    put_var(opts, OPT_fvar_tracking_uninit, 0);
    put_var(opts, OPT_fvar_tracking_assignments, 0);
    return;
  }
  put_if_unset(opts, opts_set, OPT_fvar_tracking_uninit,
               var_of(opts, OPT_fvar_tracking));
  if (!given(OPT_fvar_tracking_assignments, opts_set))
    put_var(opts, OPT_fvar_tracking_assignments,
            var_of(opts, OPT_fvar_tracking) > 0 && !selective);
  // The toggle inverts whatever was decided above, whether default or explicit, so it has to come
  // after the default. The warning follows it in order to judge the final value.
  if (on(opts, OPT_fvar_tracking_assignments_toggle))
    put_var(opts, OPT_fvar_tracking_assignments,
            !var_of(opts, OPT_fvar_tracking_assignments));
  if (var_of(opts, OPT_fvar_tracking_assignments) > 0 && selective)
    warning_at_location(loc, 0,
                        "var-tracking-assignments changes selective "
                        "scheduling");
}

}  // namespace

// Drops hot and cold partitioning where the target's exception unwinding does not support it,
// falling back to plain block reordering. Kinds UNWIND_NONE and UNWIND_TABLE are accepted, and a
// target without the hook counts as UNWIND_NONE. The user is told only if partitioning was asked
// for explicitly.
void finish_reorder_partition(option_state *opts, option_state *opts_set,
                              location_t loc) {
  if (!on(opts, OPT_freorder_blocks_and_partition))
    return;
  int kind = targetm_common.except_unwind_info
                 ? targetm_common.except_unwind_info(opts)
                 : UNWIND_NONE;
  if (on(opts, OPT_fexceptions) && kind != UNWIND_NONE &&
      kind != UNWIND_TABLE) {
    if (given(OPT_freorder_blocks_and_partition, opts_set))
      inform_at_location(loc,
                         "%<-freorder-blocks-and-partition%> does not work "
                         "with exceptions on this architecture");
    put_var(opts, OPT_freorder_blocks_and_partition, 0);
    put_var(opts, OPT_freorder_blocks, 1);
  }
}

// Brings the option state into agreement with itself, in numbered steps whose order matters
// because later steps read what earlier ones changed. It expects the optimisation level and its
// defaults to be in place already.
void complete_option_state(option_state *opts, option_state *opts_set,
                           location_t loc) {
  option_extra_state *x = option_extras(opts);
  int level = x->optimize_level;

  // 1.
  if (opts->dump_base_name && !strchr(opts->dump_base_name, '/') &&
      opts->dump_dir_name && !x->dump_base_joined) {
    // The flag guards against prefixing the directory twice. The slash test alone would not do so,
    // since the directory text need not contain a slash.
    opts->dump_base_name = option_concat(opts->dump_dir_name,
                                         opts->dump_base_name, nullptr);
    x->dump_base_joined = true;
  }
  // 2.
  if (!var_of(opts, OPT_funit_at_a_time)) {
    if (given(OPT_fsection_anchors, opts_set) &&
        var_of(opts, OPT_fsection_anchors)) {
      error_at_location(loc, "section anchors must be disabled when "
                             "unit-at-a-time is disabled");
      put_var(opts, OPT_fsection_anchors, 0);
    }
    if (var_of(opts, OPT_ftoplevel_reorder) == 1) {
      error_at_location(loc, "toplevel reorder must be disabled when "
                             "unit-at-a-time is disabled");
      put_var(opts, OPT_ftoplevel_reorder, 0);
    }
  }
  // 3.
  if (opts->flag_self_test)
    put_var(opts, OPT_fsyntax_only, 1);
  // 4.
  if (var_of(opts, OPT_folvat_tm) && on(opts, OPT_fnon_call_exceptions))
    sorry_at_input_location("transactional memory is not supported with "
                            "non-call exceptions");
  // 5.
  bool anchors_explicit = var_of(opts, OPT_fsection_anchors) &&
                          given(OPT_fsection_anchors, opts_set);
  // Step 2 may already have cleared the anchors, in which case they no longer count as explicit.
  // At level 0 a reorder value of 2 turns both options off; if the user asked for anchors, 2
  // matches neither branch and both stay. A reorder value of 0 with explicit anchors is the
  // conflict that gets reported.
  if (level == 0 && var_of(opts, OPT_ftoplevel_reorder) == 2 &&
      !anchors_explicit) {
    put_var(opts, OPT_ftoplevel_reorder, 0);
    put_var(opts, OPT_fsection_anchors, 0);
  } else if (var_of(opts, OPT_ftoplevel_reorder) == 0 && anchors_explicit) {
    error_at_location(loc, "section anchors must be disabled when toplevel "
                           "reorder is disabled");
    put_var(opts, OPT_fsection_anchors, 0);
  }
  // Resolves the -1 markers once per state. With both undecided, pie and pic become 2. With pie
  // undecided and pic 1, pie becomes 0 and flag_shlib is set. With pie 1, pic becomes 1 whatever
  // it was, and flag_shlib is not touched. With pie 0 and pic undecided, pic becomes 0.
  if (!x->pic_reconciled) {
    x->pic_reconciled = true;
    if (opts->flag_pie == -1 && opts->flag_pic == -1) {
      opts->flag_pie = opts->flag_pic = 2;
    } else if (opts->flag_pie == -1) {
      opts->flag_pie = 0;
      if (opts->flag_pic)
        x->flag_shlib = true;
    }
    if (opts->flag_pie) {
      opts->flag_pic = opts->flag_pie;
    } else if (opts->flag_pic == -1) {
      opts->flag_pic = 0;
    } else if (opts->flag_pic) {
      x->flag_shlib = true;
    }
  }
  if (opts->flag_stack_protect == -1)
    opts->flag_stack_protect = 3;
  if (level == 0) {
    put_var(opts, OPT_Winline, 0);
    put_var(opts, OPT_finline, 1);
    put_if_unset(opts, opts_set, OPT_funreachable_traps, 1);
  }
  // -Og runs at level 1 and so misses the level 0 case above; it needs its own test to get the
  // same default.
  if (var_of(opts, OPT_Og))
    put_if_unset(opts, opts_set, OPT_funreachable_traps, 1);
  // 6.
  if (!var_of(opts, OPT_fsel_sched_pipelining))
    put_var(opts, OPT_fsel_sched_pipelining_outer_loops, 0);
  // Both parameters limit stack growth and are only defaults here: a value given on the command
  // line survives -fconserve-stack.
  if (on(opts, OPT_fconserve_stack)) {
    put_if_unset(opts, opts_set, OPT__param_large_stack_frame_, 100);
    put_if_unset(opts, opts_set, OPT__param_large_stack_frame_growth_, 40);
  }
  // 7.
  bool lto = opts->flag_lto != nullptr;
  if (lto) {
    x->lto_in_use = true;
    put_var(opts, OPT_fwhole_program, 0);
    // Objects without regular code depend on the linker plugin, so with the plugin explicitly off,
    // fat objects are forced on. It is an error only if the user had also settled
    // -ffat-lto-objects; an undecided plugin changes nothing.
    if (!var_of(opts, OPT_ffat_lto_objects) &&
        given(OPT_fuse_linker_plugin, opts_set) &&
        !var_of(opts, OPT_fuse_linker_plugin)) {
      if (given(OPT_ffat_lto_objects, opts_set))
        error_at_location(loc, "%<-fno-fat-lto-objects%> are supported only "
                               "with linker plugin");
      put_var(opts, OPT_ffat_lto_objects, 1);
    }
    // Clearing split DWARF here, before step 8, also keeps that step from raising
    // debug_generate_pub_sections for it.
    if (on(opts, OPT_gsplit_dwarf)) {
      inform_at_location(loc, "%<-gsplit-dwarf%> is not supported with LTO, "
                              "disabling");
      put_var(opts, OPT_gsplit_dwarf, 0);
    }
  }
  // 8.
  if (var_of(opts, OPT_fsplit_stack) > 0 &&
      !(targetm_common.supports_split_stack &&
        targetm_common.supports_split_stack(false, opts))) {
    error_at_location(loc, "%<-fsplit-stack%> is not supported by this "
                           "compiler configuration");
    put_var(opts, OPT_fsplit_stack, 0);
  }
  if (on(opts, OPT_freorder_blocks_and_partition))
    put_if_unset(opts, opts_set, OPT_freorder_functions, 1);
  if (on(opts, OPT_gsplit_dwarf))
    opts->debug_generate_pub_sections = 2;
  // 9.
  finish_sanitizers(opts, opts_set, loc);
  // 10.
  int live = static_cast<int>(var_of(opts, OPT_flive_patching_));
  // Only setting 1 is rejected with LTO; setting 2 passes. The restrictions below are still
  // applied after the message.
  if (lto && live == 1)
    sorry_at_location(loc, "live patching (with %qs) is not supported with LTO",
                      "inline-only-static");
  if (lto && var_of(opts, OPT_fvtable_verify_))
    sorry_at_location(loc, "vtable verification is not supported with LTO");
  if (live)
    control_options_for_live_patching(opts, opts_set, live, loc);
  // 11.
  if (!given(OPT_funroll_completely_grow_size, opts_set) &&
      (on(opts, OPT_funroll_loops) || on(opts, OPT_fpeel_loops) || level > 2))
    put_var(opts, OPT_funroll_completely_grow_size, 1);
  // Keeps the method as it stood on entry, so that an explicit negative form can return to it. The
  // Fortran rules are tested second and win: with both options on, the method becomes 0 and then
  // 1.
  int language_method = x->complex_method;
  if (on(opts, OPT_fcx_limited_range))
    x->complex_method = 0;
  else if (given(OPT_fcx_limited_range, opts_set))
    x->complex_method = language_method;
  if (on(opts, OPT_fcx_fortran_rules))
    x->complex_method = 1;
  else if (given(OPT_fcx_fortran_rules, opts_set))
    x->complex_method = language_method;
  // 12.
  if (level == 2 && (given(OPT_ftree_loop_vectorize, opts_set) ||
                     given(OPT_ftree_vectorize, opts_set)))
    put_if_unset(opts, opts_set, OPT_fvect_cost_model_, -2);
  finish_debug_info(opts, opts_set, loc);
  // 13.
  if (on(opts, OPT_fsyntax_only)) {
    x->write_symbols = NO_DEBUG;
    put_var(opts, OPT_fprofile, 0);
  }
  // 14.
  if (on(opts, OPT_Wstrict_flex_arrays) &&
      !given(OPT_fstrict_flex_arrays_, opts_set)) {
    warning_at_location(loc, OPT_Wstrict_flex_arrays,
                        "%<-Wstrict-flex-arrays%> is ignored when "
                        "%<-fstrict-flex-arrays%> is not present");
    put_var(opts, OPT_Wstrict_flex_arrays, 0);
  }
  // 15.
  finish_reorder_partition(opts, opts_set, loc);
}
