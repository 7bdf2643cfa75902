// Self specs: specs whose expansion rewrites the driver's own command line
// before any phase runs, and the option-default specs that supply the
// configure-time defaults for the target options the user did not give.
#pragma once

struct option_handler_set;

// {configure-default name, spec}; "%(VALUE)" stands for the default's value.
struct option_default_spec {
  const char *name;
  const char *spec;
};
constexpr int OPTION_DEFAULT_SPEC_COUNT = 7;
extern const option_default_spec option_default_specs[OPTION_DEFAULT_SPEC_COUNT];
constexpr int DRIVER_SELF_SPEC_COUNT = 9;
extern const char *const driver_self_specs[DRIVER_SELF_SPEC_COUNT];

// How produced options are recorded: the handler set of the command line and
// the switch recorder of the command-line processing.  Left null, options
// are recorded as plain switches.
struct self_spec_environment {
  const option_handler_set *handlers = nullptr;
  // Text with its dash, the further words, and the flags of the switch.
  void (*record_switch)(const char *text, int n_words,
                        const char *const *words, bool validated,
                        bool known) = nullptr;
};
extern self_spec_environment selfspec_env;

// Expands `text` and decodes the arguments it produced as if they had been
// given on the command line; switches it removed with %< stay removed.
void apply_self_spec(const char *text);

// Applies `spec` with "%(VALUE)" replaced by the configure default `name`;
// nothing when there is no such default.
void apply_option_default_spec(const char *name, const char *spec);

// The seven option-default specs, then the nine built-in self specs.
void apply_option_default_specs();
void apply_driver_self_specs();

// For other programs of the toolchain: calls `callback` with the text of
// every switch that the option-default specs produce on an empty command
// line, with `data`.  The switch array is empty before and after.
void driver_get_configure_time_options(void (*callback)(const char *text,
                                                        void *data),
                                       void *data);
