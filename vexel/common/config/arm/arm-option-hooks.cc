// The ARM target's option hooks: its option handler, its defaults for the
// option state and the choice of unwind information.
#include "vexel/diagnostic.h"
#include "vexel/opts.h"

#define HOOKS_CHECK_FAILED(fn) \
  internal_check_failed("vexel/opts", __LINE__, fn)

// Unwind-information kinds.
enum { UNWIND_INFO_NONE = 0, UNWIND_INFO_TARGET = 4 };

static bool arm_handle_option(option_state *, option_state *,
                              const decoded_option *, unsigned, int,
                              location_t, const option_handler_set *,
                              diagnostic_state *, void (*)()) {
  return true;
}

static void arm_option_init_struct(option_state *) {}

static bool arm_supports_split_stack(bool, const option_state *) {
  return false;
}

static const char **arm_valid_option_values(int, const char *) {
  static const char *none[] = {nullptr};
  return none;
}

static const char *arm_compute_multilib(const void *, int,
                                        const char *multilib_dir,
                                        const char *, const char *,
                                        const char *, const char *,
                                        const char *) {
  return multilib_dir;
}

static const target_option_optimization_row arm_option_optimization_table[] = {
    {3, OPT_fsection_anchors, nullptr, 1},
    {3, OPT_fsched_pressure, nullptr, 1},
    {0, -1, nullptr, 0},
};

int arm_unwind_info_kind(const option_state *opts) {
  if (opts->flag_exceptions || opts->flag_unwind_tables)
    return UNWIND_INFO_TARGET;
  return UNWIND_INFO_NONE;
}

const target_option_hooks targetm_common = {
    arm_handle_option,
    arm_option_init_struct,
    arm_option_optimization_table,
    ARM_DEFAULT_TARGET_FLAGS,
    arm_unwind_info_kind,
    arm_supports_split_stack,
    arm_valid_option_values,
    arm_compute_multilib,
    false,
    true,
    false,
};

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
