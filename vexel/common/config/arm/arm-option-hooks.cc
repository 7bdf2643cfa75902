// The ARM target's option hooks: its option handler, its defaults for the
// option state and the choice of unwind information.  Most members are
// generic default hooks.
#include "vexel/diagnostic.h"
#include "vexel/hooks.h"
#include "vexel/opts.h"

// A macro, so that __LINE__ is the line of the check that failed; that line alone tells the two
// checks in target_handle_option apart.
#define HOOKS_CHECK_FAILED(fn) \
  internal_check_failed("vexel/opts", __LINE__, fn)

// Unwind-information kinds.
enum { UNWIND_INFO_NONE = 0, UNWIND_INFO_TARGET = 4 };

// New rows go above the last one, whose option -1 marks the end: targetm_common gets this table
// without a count.
static const target_option_optimization_row arm_option_optimization_table[] = {
    {3, OPT_fsection_anchors, nullptr, 1},
    {3, OPT_fsched_pressure, nullptr, 1},
    {0, -1, nullptr, 0},
};

// Either flag alone is enough, so exceptions bring the target's unwind information even when
// flag_unwind_tables is off.
int arm_unwind_info_kind(const option_state *opts) {
  if (opts->flag_exceptions || opts->flag_unwind_tables)
    return UNWIND_INFO_TARGET;
  return UNWIND_INFO_NONE;
}

// Filled by position, so the order here must follow the members of target_option_hooks.
const target_option_hooks targetm_common = {
    hook_bool_handle_option_true,
    hook_void_options,
    arm_option_optimization_table,
    ARM_DEFAULT_TARGET_FLAGS,
    arm_unwind_info_kind,
    hook_bool_bool_const_options_false,
    hook_constcharptrptr_int_constcharptr_null,
    hook_constcharptr_multilib_third_arg,
    false,
    true,
    false,
};

// Expects the global diagnostic state and an unspecified option kind; the result is that of the
// handle_option hook.
bool target_handle_option(option_state *opts, option_state *opts_set,
                          const decoded_option *decoded, unsigned lang_mask,
                          int kind, location_t loc,
                          const option_handler_set *handlers,
                          diagnostic_state *dc,
                          void (*target_override_hook)()) {
  if (dc != global_diagnostic_state)
    HOOKS_CHECK_FAILED("target_handle_option");
  if (kind != OPTION_KIND_UNSPECIFIED)
    HOOKS_CHECK_FAILED("target_handle_option");
  return targetm_common.handle_option(opts, opts_set, decoded, lang_mask, kind,
                                      loc, handlers, dc, target_override_hook);
}
