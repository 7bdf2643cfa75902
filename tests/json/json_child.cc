// Reports a chosen set of diagnostics through the driver's diagnostics with a
// chosen output format, so that each run has its own process-wide state and
// the fatal and internal-error exits can be watched from outside.
//   json_child FORMAT BASE SCENARIO
// FORMAT is the -fdiagnostics-format= value (0-4), BASE the base file name
// of the file variants ("-" for none).
#include "vexel/diagnostic.h"
#include "vexel/intl.h"
#include "vexel/vexel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int option_foo = 5;
const int option_bar = 6;

char *option_name(diagnostic_state *, int option_index, diagnostic_kind,
                  diagnostic_kind) {
  if (option_index == option_foo)
    return strdup("-Wfoo");
  if (option_index == option_bar)
    return strdup("-Wbar");
  return nullptr;
}

char *option_url(diagnostic_state *, int option_index) {
  if (option_index == option_foo)
    return strdup("https://example.org/Wfoo");
  return nullptr;
}

// A one-line file for the fix-it of the built-in scenarios: a fix-it needs
// a line and a column, which the built-in location does not have.
line_map_set fix_maps;

location_t fix_location() {
  line_map_set_init(&fix_maps, BUILTINS_LOCATION);
  linemap_add_ordinary_map(&fix_maps, LC_ENTER, 0, "fix.c", 1);
  linemap_start_line(&fix_maps, 1, 80);
  line_table = &fix_maps;
  return linemap_column_location(&fix_maps, 3);
}

class fixed_label : public range_label {
public:
  range_label_text text_for_range(unsigned) const override {
    return {strdup("here"), true};
  }
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4)
    return 2;
  progname = "vexel";
  localization_init();
  diagnostic_state *dc = global_diagnostic_state;
  diagnostic_state_init(dc, 10);
  const char *base = strcmp(argv[2], "-") ? argv[2] : nullptr;
  const char *scenario = argv[3];
  if (!strcmp(scenario, "named")) {
    dc->option_name = option_name;
    dc->get_option_url = option_url;
  }
  if (!strcmp(scenario, "origin"))
    dc->column_origin = 0;
  diagnostic_output_format_init(dc, base, atoi(argv[1]));

  if (!strcmp(scenario, "none")) {
  } else if (!strcmp(scenario, "two")) {
    error_at_location(UNKNOWN_LOCATION, "first %s", "a\tb\"c");
    warning_at_location(UNKNOWN_LOCATION, 0, "second");
  } else if (!strcmp(scenario, "named")) {
    warning_at_location(UNKNOWN_LOCATION, option_foo, "foo one");
    warning_at_location(UNKNOWN_LOCATION, option_bar, "bar");
    warning_at_location(UNKNOWN_LOCATION, option_foo, "foo two");
    error_at_location(UNKNOWN_LOCATION, "plain");
  } else if (!strcmp(scenario, "group")) {
    diagnostic_group_begin(dc);
    error_at_location(UNKNOWN_LOCATION, "outer");
    inform_at_location(UNKNOWN_LOCATION, "inner note");
    diagnostic_group_end(dc);
    warning_at_location(UNKNOWN_LOCATION, 0, "after");
  } else if (!strcmp(scenario, "werror")) {
    dc->warning_as_error_requested = true;
    warning_at_location(UNKNOWN_LOCATION, 0, "made an error");
  } else if (!strcmp(scenario, "cwe")) {
    diagnostic_tags tags;
    tags.cwe = 476;
    annotated_location where(nullptr, UNKNOWN_LOCATION);
    warning_meta(&where, tags, 0, "null dereference");
    warning_meta(&where, tags, 0, "again");
  } else if (!strcmp(scenario, "builtin") || !strcmp(scenario, "origin")) {
    fixed_label label;
    annotated_location where(nullptr, BUILTINS_LOCATION, &label);
    where.add_range(UNKNOWN_LOCATION, SHOW_RANGE_WITH_CARET, nullptr);
    location_t fix_at = fix_location();
    where.add_fixit(fix_at, fix_at, "fix\"me");
    where.escape_source = true;
    error_at(&where, "at the built-in location");
  } else if (!strcmp(scenario, "fatal")) {
    warning_at_location(UNKNOWN_LOCATION, 0, "before the end");
    fatal_error(UNKNOWN_LOCATION, "no input files");
  } else if (!strcmp(scenario, "error-ice")) {
    error_at_location(UNKNOWN_LOCATION, "earlier");
    internal_error("in %s, broken", "step");
  } else if (!strcmp(scenario, "warning-check")) {
    warning_at_location(UNKNOWN_LOCATION, 0, "kept");
    internal_check_failed("vexel/step.cc", 12, "step");
  } else if (!strcmp(scenario, "ice")) {
    warning_at_location(UNKNOWN_LOCATION, 0, "kept");
    internal_error("in %s, broken", "step");
  } else {
    return 2;
  }
  int status = errors_seen() ? 1 : 0;
  diagnostic_state_finish(dc);
  return status;
}
