// Self specs and option-default specs: the driver expands them before any
// phase runs and takes the options they produce as if the user had given
// them, so that every later spec sees the settled target options.
#include "vexel/vexel-selfspec.h"

#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/opts.h"
#include "vexel/switches.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel-specs.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

self_spec_environment selfspec_env;

const option_default_spec option_default_specs[OPTION_DEFAULT_SPEC_COUNT] = {
    {"arch", "%{!march=*:%{!mcpu=*:-march=%(VALUE)}}"},
    {"cpu", "%{!march=*:%{!mcpu=*:-mcpu=%(VALUE)}}"},
    {"tune", "%{!mcpu=*:%{!mtune=*:-mtune=%(VALUE)}}"},
    {"float", "%{!mfloat-abi=*:-mfloat-abi=%(VALUE)}"},
    {"fpu", "%{!mfpu=*:-mfpu=%(VALUE)}"},
    {"abi", "%{!mabi=*:-mabi=%(VALUE)}"},
    {"tls", "%{!mtls-dialect=*:-mtls-dialect=%(VALUE)}"},
};

const char *const driver_self_specs[DRIVER_SELF_SPEC_COUNT] = {
    "%{fdump-final-insns:-fdump-final-insns=.} %<fdump-final-insns",
    " %{march=native:%<march=native %:local_cpu_detect(arch)} "
    "%{mcpu=native:%<mcpu=native %:local_cpu_detect(cpu)} "
    "%{mtune=native:%<mtune=native %:local_cpu_detect(tune)}",
    " %{!marm:%{!mthumb:%:target_mode_check(%{march=*:arch %*;mcpu=*:cpu "
    "%*;:})}}",
    "-mlibarch=%:canon_arch_multilib(%{mcpu=*: cpu %*} \t\t\t\t   "
    "%{march=*: arch %*} \t\t\t\t   %{mfpu=*: fpu %*} \t\t\t\t   "
    "%{mfloat-abi=*: abi %*}\t\t\t\t   %<mlibarch=*) ",
    " -march=%:canon_arch(%{mcpu=*: cpu %*}                      "
    "%{march=*: arch %*}                      %{mfpu=*: fpu %*}       "
    "               %{mfloat-abi=*: abi %*}                     "
    "%<march=*) ",
    "",
    "%{fopenacc|fopenmp|%:gt(%{ftree-parallelize-loops=*:%*} 1): -pthread}",
    "%{folvat-tm: -pthread}",
    "%<fmultiflags",
};

namespace {

// Plain recording of a produced switch, for a driver that has no switch
// recorder of its own installed.
void record_plain_switch(const char *text, int n_words,
                         const char *const *words, bool validated,
                         bool known) {
  // The switch array keeps pointers to the word lists for the whole run.
  static std::deque<std::vector<const char *>> word_lists;
  const char **args = nullptr;
  if (n_words > 0) {
    word_lists.emplace_back(words, words + n_words);
    word_lists.back().push_back(nullptr);
    args = word_lists.back().data();
  }
  add_switch(text[0] == '-' ? text + 1 : text, args, known, validated);
}

void record(const char *text, int n_words, const char *const *words,
            bool validated, bool known) {
  if (selfspec_env.record_switch)
    selfspec_env.record_switch(text, n_words, words, validated, known);
  else
    record_plain_switch(text, n_words, words, validated, known);
}

void record_decoded(const decoded_option *decoded) {
  record(decoded->canonical[0], decoded->canonical_count - 1,
         decoded->canonical + 1, false, true);
}

// The handler set used when none is installed: every option is kept as a
// switch for the specs to test and pass on.
bool keep_as_switch(option_state *, option_state *,
                    const decoded_option *decoded, unsigned, int, location_t,
                    const option_handler_set *, diagnostic_state *,
                    void (*)()) {
  record_decoded(decoded);
  return true;
}

bool keep_unknown(const decoded_option *decoded) {
  record(decoded->canonical[0], decoded->canonical_count - 1,
         decoded->canonical + 1, false, false);
  return false;
}

void keep_other_language(const decoded_option *decoded, unsigned) {
  record_decoded(decoded);
}

const option_handler_set *handler_set() {
  if (selfspec_env.handlers)
    return selfspec_env.handlers;
  static option_handler_set plain;
  if (!plain.handler_count) {
    plain.unrecognized_callback = keep_unknown;
    plain.wrong_language_callback = keep_other_language;
    plain.handler_count = 3;
    plain.handlers[0] = {keep_as_switch, FLAG_DRIVER};
    plain.handlers[1] = {keep_as_switch, FLAG_COMMON};
    plain.handlers[2] = {target_handle_option, FLAG_TARGET};
  }
  return &plain;
}

}  // namespace

void apply_self_spec(const char *text) {
  expand_spec(text, nullptr);
  do_spec_1(" ", 0, nullptr);

  // What a self spec removed stays removed for every later spec; the
  // switches it produces take the removed ones' place.
  for (int i = 0; i < n_switches; ++i)
    if (switches[i].live_state & SWITCH_IGNORE)
      switches[i].live_state |= SWITCH_IGNORE_PERMANENTLY;

  if (spec_argv.empty())
    return;

  // The expansion's words stay valid for the whole run; decoding may keep
  // pointers into them.
  std::vector<const char *> argv;
  argv.push_back("");
  argv.insert(argv.end(), spec_argv.begin(), spec_argv.end());
  argv.push_back(nullptr);

  decoded_option *decoded = nullptr;
  unsigned count = 0;
  decode_option_vector(static_cast<unsigned>(argv.size() - 1), argv.data(),
                       FLAG_DRIVER, &decoded, &count);

  const option_handler_set *handlers = handler_set();
  for (unsigned j = 1; j < count; ++j) {
    const decoded_option &d = decoded[j];
    switch (d.option_index) {
    case OPTION_INPUT_FILE:
      if (strcmp(d.arg, "-") == 0)
        fatal_error(UNKNOWN_LOCATION, "spec-generated switch is just %<-%>");
      fatal_error(UNKNOWN_LOCATION, "switch %qs does not start with %<-%>",
                  d.arg);
    case OPT_fcompare_debug:
    case OPT_fcompare_debug_second:
    case OPT_fcompare_debug_:
    case OPT_o:
      // Their command-line handling has run already; taking them again
      // would set the compare-debug state or the output a second time.
      record_decoded(&d);
      break;
    default:
      read_cmdline_option(&global_options, &global_options_set, &d,
                          UNKNOWN_LOCATION, FLAG_DRIVER, handlers,
                          global_diagnostic_state);
      break;
    }
  }
  free(decoded);
}

void apply_option_default_spec(const char *name, const char *spec) {
  const char *value = nullptr;
  for (const configure_default &d : configure_defaults)
    if (strcmp(d.name, name) == 0) {
      value = d.value;
      break;
    }
  if (!value)
    return;

  static const char placeholder[] = "%(VALUE)";
  const size_t placeholder_len = sizeof placeholder - 1;
  const size_t value_len = strlen(value);
  size_t size = strlen(spec);
  for (const char *p = strstr(spec, placeholder); p;
       p = strstr(p + placeholder_len, placeholder))
    size += value_len - placeholder_len;

  std::string text;
  text.reserve(size);
  for (const char *p = spec; *p;) {
    if (strncmp(p, placeholder, placeholder_len) == 0) {
      text += value;
      p += placeholder_len;
    } else {
      text += *p++;
    }
  }
  apply_self_spec(text.c_str());
}

void apply_option_default_specs() {
  for (const option_default_spec &s : option_default_specs)
    apply_option_default_spec(s.name, s.spec);
}

void apply_driver_self_specs() {
  for (const char *spec : driver_self_specs)
    apply_self_spec(spec);
}

void driver_get_configure_time_options(void (*callback)(const char *text,
                                                        void *data),
                                       void *data) {
  init_option_obstack();
  clear_switches();
  self_spec_environment saved = selfspec_env;
  selfspec_env = self_spec_environment();
  apply_option_default_specs();
  selfspec_env = saved;
  for (int i = 0; i < n_switches; ++i) {
    if (!switches[i].text)
      internal_check_failed("vexel/vexel", __LINE__,
                            "driver_get_configure_time_options");
    callback(switches[i].text, data);
  }
  clear_switches();
}
