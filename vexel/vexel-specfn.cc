// Spec functions: environment values, file tests, the sanitizer selection,
// version tests, spec-file inclusion, dump names, compare-debug options and
// the ARM target's choices, called from specs as %:name(arguments).
#include "vexel/vexel-specfn.h"

#include "support/must-alloc.h"
#include "support/paths.h"
#include "support/posix-regex.h"
#include "vexel/common/config/arm/arm-common.h"
#include "vexel/common/config/arm/arm-native.h"
#include "vexel/diagnostic-core.h"
#include "vexel/intl.h"
#include "vexel/opts.h"
#include "vexel/switches.h"
#include "vexel/vexel-specfile.h"
#include "vexel/vexel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

// Implements the handlers that specs call as %:name(arguments) and the table that maps names to
// them. A handler reads driver state through specfn_env, spec_env or driver_state and returns null
// for false or a text for the engine to expand; texts built here go through keep() so that they
// outlive the call. Some handlers work by side effect: the outfile pair edits
// driver_state.outfiles, include reads another spec file, and the compare-debug dump handler
// leaves a dump name and a random seed behind, which ties the first run of a pair to the second.
spec_function_environment specfn_env;
char *compare_debug_dump_name[2];

const spec_function_entry driver_spec_functions[] = {
    {"getenv", getenv_spec_function},
    {"if-exists", if_exists_spec_function},
    {"if-exists-else", if_exists_else_spec_function},
    {"if-exists-then-else", if_exists_then_else_spec_function},
    {"sanitize", sanitize_spec_function},
    {"replace-outfile", replace_outfile_spec_function},
    {"remove-outfile", remove_outfile_spec_function},
    {"version-compare", version_compare_spec_function},
    {"include", include_spec_function},
    {"find-file", find_file_spec_function},
    {"find-plugindir", find_plugindir_spec_function},
    {"print-asm-header", print_asm_header_spec_function},
    {"compare-debug-dump-opt", compare_debug_dump_opt_spec_function},
    {"compare-debug-self-opt", compare_debug_self_opt_spec_function},
    {"pass-through-libs", pass_through_libs_spec_func},
    {"dumps", dumps_spec_func},
    {"gt", greater_than_spec_func},
    {"debug-level-gt", debug_level_greater_than_spec_func},
    {"dwarf-version-gt", dwarf_version_greater_than_spec_func},
    {"fortran-preinclude-file", find_fortran_preinclude_file},
    {"local_cpu_detect", native_cpu_spec_function},
    {"rewrite_mcpu", arm_rewrite_mcpu},
    {"rewrite_march", arm_rewrite_march},
    {"asm_auto_mfpu", arm_asm_auto_mfpu},
    {"canon_arch", arm_canon_arch_option},
    {"canon_arch_multilib", arm_canon_arch_multilib_option},
    {"target_mode_check", arm_target_mode},
    {"be8_linkopt", arm_be8_option},
    {nullptr, nullptr},
};

void install_spec_functions() { spec_function_table = driver_spec_functions; }

// The detection hands out a new text per call; like every spec-function
// result it stays for the run.
const char *native_cpu_spec_function(int argc, const char **argv) {
  // Held through a pointer that is never deleted, so no destructor runs at exit and the recorded
  // texts stay reachable. The pointers are stored as they come, without a copy.
  static std::vector<const char *> *detected = new std::vector<const char *>;
  const char *result = local_cpu_detect(argc, argv);
  if (result)
    detected->push_back(result);
  return result;
}

namespace {

// Results are expanded by the caller right away, but an expansion may call
// the same function again before it is done with the text: every result
// lives for the run.
std::deque<std::string> results;

// Takes over the text and returns a pointer into the stored string. The container must be a deque:
// push_back there leaves existing elements in place, whereas a growing vector would move them and
// break pointers to short strings held inside the string object.
const char *keep(std::string text) {
  results.push_back(std::move(text));
  return results.back().c_str();
}

// A macro, so that __LINE__ gives the line of the failed check. Handlers go on to use the checked
// arguments right after it, so they count on it not returning.
#define SPECFN_CHECK_FAILED(fn) internal_check_failed("vexel/vexel", __LINE__, fn)

// Once the hook is set its answer is final: null from it means unset, with no second look in the
// process environment.
const char *read_env(const char *name) {
  if (specfn_env.read_env)
    return specfn_env.read_env(name);
  return ::getenv(name);
}

}  // namespace

// The result is the caller's to free. A set hook decides alone, even when it finds nothing;
// otherwise the string from spec_env, where empty means not found, is copied to the heap so that
// both routes give the same ownership.
char *find_startfile_for_specs(const char *name) {
  if (specfn_env.find_startfile)
    return specfn_env.find_startfile(name);
  if (spec_env.find_start_file) {
    std::string path = spec_env.find_start_file(name);
    if (!path.empty())
      return must_strdup(path.c_str());
  }
  return nullptr;
}

namespace {

// A relative or empty name is false without a look at the file system, so the answer does not
// depend on the working directory.
bool readable_absolute(const char *name) {
  return name[0] == '/' && access(name, R_OK) == 0;
}

unsigned sanitizers() {
  return specfn_env.sanitize_flags ? specfn_env.sanitize_flags() : 0;
}

unsigned trapping_sanitizers() {
  return specfn_env.sanitize_trap_flags ? specfn_env.sanitize_trap_flags()
                                        : 0;
}

int debug_info_level() {
  return specfn_env.debug_info_level ? specfn_env.debug_info_level() : 0;
}

int dwarf_version() {
  return specfn_env.dwarf_version ? specfn_env.dwarf_version()
                                  : global_options.dwarf_version;
}

// Reads a decimal number at the start of `text`; false when there is none.
bool leading_number(const char *text, long *value) {
  // Text after the digits is ignored, so "12abc" gives 12. A number out of range comes back as
  // LONG_MAX or LONG_MIN and still counts as a number.
  char *end;
  errno = 0;
  *value = strtol(text, &end, 10);
  return end != text;
}

// The current input's name, as the compilation loop made it current.
const char *current_input_name() {
  // Yields the empty text rather than null when no input is current, so that callers can search
  // and measure the result directly.
  const driver_run_state &s = driver_state;
  int i = s.input_file_number;
  if (s.infiles && i >= 0 && i < s.n_infiles)
    return s.infiles[i].name;
  return "";
}

}  // namespace

std::string quote_spec_text(const char *text) {
  if (!*text)
    return "%\"";
  std::string out;
  for (const char *p = text; *p; ++p) {
    switch (*p) {
    case ' ':
    case '\t':
    case '\n':
    case '|':
    case '%':
    case '\\':
      out += '\\';
      break;
    default:
      break;
    }
    out += *p;
  }
  return out;
}

void forget_compare_debug_dump_names() {
  // The loop variable is a reference to the array slot, so the null lands in the array and a later
  // free of the same slot does nothing.
  for (char *&name : compare_debug_dump_name) {
    free(name);
    name = nullptr;
  }
}

// %:getenv(NAME SUFFIX): the variable's value, taken literally, then SUFFIX.
const char *getenv_spec_function(int argc, const char **argv) {
  if (argc != 2)
    return nullptr;
  const char *name = argv[0];
  const char *value = read_env(name);
  if (!value) {
    // The made-up result is a slash and the variable's name, without the suffix: an unset FOO with
    // suffix /lib gives /FOO.
    if (specfn_env.allow_undefined_env)
      return keep(std::string("/") + name);
    fatal_error(UNKNOWN_LOCATION, "environment variable %qs not defined",
                name);
  }
  // Every character escaped, so that the expansion of the result takes the
  // value as it stands.
  std::string out;
  for (const char *p = value; *p; ++p) {
    out += '\\';
    out += *p;
  }
  // The suffix is added unescaped, so spec directives in it still take effect. A value of a%b with
  // suffix /x gives \a\%\b/x.
  out += argv[1];
  return keep(std::move(out));
}

// Returns the argument pointer itself, not a kept copy, so the result lives only as long as the
// caller's argument words. A wrong count is simply false.
const char *if_exists_spec_function(int argc, const char **argv) {
  if (argc == 1 && readable_absolute(argv[0]))
    return argv[0];
  return nullptr;
}

// A relative first name always selects the second argument, because readable_absolute rejects it
// even when the file exists.
const char *if_exists_else_spec_function(int argc, const char **argv) {
  if (argc != 2)
    return nullptr;
  return readable_absolute(argv[0]) ? argv[0] : argv[1];
}

const char *if_exists_then_else_spec_function(int argc, const char **argv) {
  if (argc != 2 && argc != 3)
    return nullptr;
  if (readable_absolute(argv[0]))
    return argv[1];
  return argc == 3 ? argv[2] : nullptr;
}

const char *sanitize_spec_function(int argc, const char **argv) {
  if (argc != 1)
    return nullptr;
  // An unknown kind gives null, just like one that is not selected. For "undefined", at least one
  // selected check must not trap: bits 0x60 with trap bits 0x20 leave 0x40 and hold, while trap
  // bits 0x60 leave nothing. For "leak", bits 0x10 alone hold, but 0x11 do not.
  unsigned bits = sanitizers();
  const char *kind = argv[0];
  bool selected;
  if (strcmp(kind, "address") == 0)
    selected = bits & SANITIZE_USER_ADDRESS;
  else if (strcmp(kind, "hwaddress") == 0)
    selected = bits & SANITIZE_USER_HWADDRESS;
  else if (strcmp(kind, "kernel-address") == 0)
    selected = bits & SANITIZE_KERNEL_ADDRESS;
  else if (strcmp(kind, "kernel-hwaddress") == 0)
    selected = bits & SANITIZE_KERNEL_HWADDRESS;
  else if (strcmp(kind, "thread") == 0)
    selected = bits & SANITIZE_THREAD;
  else if (strcmp(kind, "undefined") == 0)
    selected = (bits & SANITIZE_UNDEFINED_BITS & ~trapping_sanitizers()) != 0;
  else if (strcmp(kind, "leak") == 0)
    // The address and thread sanitizers bring their own leak checking.
    selected = (bits & (SANITIZE_ADDRESS | SANITIZE_THREAD | SANITIZE_LEAK)) ==
               SANITIZE_LEAK;
  else
    return nullptr;
  return selected ? "" : nullptr;
}

const char *replace_outfile_spec_function(int argc, const char **argv) {
  if (argc != 2)
    SPECFN_CHECK_FAILED("replace_outfile_spec_function");
  driver_run_state &s = driver_state;
  // Replaces all matching entries, not just the first, and skips slots that are already null. The
  // null result means the call adds no text to the command.
  for (int i = 0; i < s.n_infiles; ++i)
    if (s.outfiles && s.outfiles[i] &&
        file_name_compare(s.outfiles[i], argv[0]) == 0)
      s.outfiles[i] = keep(argv[1]);
  return nullptr;
}

const char *remove_outfile_spec_function(int argc, const char **argv) {
  if (argc != 1)
    SPECFN_CHECK_FAILED("remove_outfile_spec_function");
  driver_run_state &s = driver_state;
  // The slot is set to null instead of being closed up, so that outfiles keeps the same indices as
  // infiles.
  for (int i = 0; i < s.n_infiles; ++i)
    if (s.outfiles && s.outfiles[i] &&
        file_name_compare(s.outfiles[i], argv[0]) == 0)
      s.outfiles[i] = nullptr;
  return nullptr;
}

namespace {

// Whether `text` is a dotted decimal version without leading zeros, by the
// support library's own POSIX extended regular expression.  Returns 1 for a
// match, 0 for none and -1 when the pattern does not compile.
int version_text_matches(const char *text) {
  // Compiled on the first call and reused after that; a failed compilation is not recorded, so the
  // next call tries again. The pattern accepts "13.3.0" and "0", and rejects "", "07", "4." and
  // "1..2".
  static regex_pattern pattern;
  static bool compiled;
  if (!compiled) {
    if (posix_regcomp(&pattern, "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$",
                      REG_EXTENDED | REG_NOSUB) != 0)
      return -1;
    compiled = true;
  }
  return posix_regexec(&pattern, text, 0, nullptr, 0) == 0 ? 1 : 0;
}

// Separates the two failures: a pattern that does not compile is an internal error, while text
// that does not match is reported as a bad version number.
void check_version_text(const char *text) {
  int r = version_text_matches(text);
  if (r < 0)
    SPECFN_CHECK_FAILED("compare_version_strings");
  if (r == 0)
    fatal_error(UNKNOWN_LOCATION, "invalid version number %qs", text);
}

}  // namespace

// strverscmp compares runs of digits as numbers, so 10.9 sorts before 10.10, and 10.4 sorts before
// 10.4.0 instead of equal to it. It treats digits after a leading zero as a fraction, which is why
// both texts are checked for leading zeros first.
int compare_version_strings(const char *a, const char *b) {
  check_version_text(a);
  check_version_text(b);
  return strverscmp(a, b);
}

// %:version-compare(OP FIRST [SECOND] SWITCH RESULT): RESULT when the
// version that SWITCH was given with satisfies OP.
const char *version_compare_spec_function(int argc, const char **argv) {
  if (argc < 3)
    fatal_error(UNKNOWN_LOCATION, "too few arguments to %%:version-compare");
  const char *op = argv[0];
  if (op[0] == '\0')
    SPECFN_CHECK_FAILED("version_compare_spec_function");
  // Only "><" and "<>" take two versions; ">=", "<", "!<" and "!>" take one. With the operator,
  // the switch and the result added, argc must be 4 or 5. Reading op[1] relies on the check above
  // that op is not empty.
  int versions = (op[1] == '<' || op[1] == '>') && op[0] != '!' ? 2 : 1;
  if (argc != versions + 3)
    fatal_error(UNKNOWN_LOCATION, "too many arguments to %%:version-compare");

  // The switch follows the versions: argv[2] with one version, argv[3] with two.
  const char *switch_text = argv[versions + 1];
  size_t switch_len = strlen(switch_text);
  const char *version = nullptr;
  // There is no break, so the last live switch with this prefix wins. With the prefix foo= and the
  // switch foo=10.4, version points at 10.4 inside the switch text.
  for (int i = 0; i < n_switches; ++i)
    if (strncmp(switches[i].text, switch_text, switch_len) == 0 &&
        switch_is_live(i, static_cast<int>(switch_len)))
      version = switches[i].text + switch_len;

  // These starting values decide the outcome when the switch was not given: "<" and "<>" hold,
  // while ">=" and "><" fail. The "!" operators hold without the switch, and for "!<" that takes
  // the explicit test of version, since d1 is -1.
  int d1 = -1, d2 = -1;
  if (version) {
    d1 = compare_version_strings(version, argv[1]);
    if (versions == 2)
      d2 = compare_version_strings(version, argv[2]);
  }

  // The two-version operators use a half-open range. With 10.4 and 10.6, "><" holds for 10.4 and
  // 10.5 but not for 10.6, and "<>" holds for exactly the versions that "><" rejects.
  bool holds;
  if (strcmp(op, ">=") == 0)
    holds = d1 >= 0;
  else if (strcmp(op, "<") == 0)
    holds = d1 < 0;
  else if (strcmp(op, "!<") == 0)
    holds = !version || d1 >= 0;
  else if (strcmp(op, "!>") == 0)
    holds = !version || d1 < 0;
  else if (strcmp(op, "><") == 0)
    holds = d1 >= 0 && d2 < 0;
  else if (strcmp(op, "<>") == 0)
    holds = d1 < 0 || d2 >= 0;
  else
    fatal_error(UNKNOWN_LOCATION, "unknown operator %qs in %%:version-compare",
                op);
  return holds ? argv[argc - 1] : nullptr;
}

const char *include_spec_function(int argc, const char **argv) {
  if (argc != 1)
    SPECFN_CHECK_FAILED("include_spec_function");
  char *path = find_startfile_for_specs(argv[0]);
  // A file not found in the prefixes is read under the name as given, so a missing file ends in
  // the reader's fatal error. The two false flags mean that commands are accepted in the file and
  // its specs are not marked as user-defined.
  read_spec_file(path ? path : argv[0], false, false);
  free(path);
  return nullptr;
}

const char *find_file_spec_function(int argc, const char **argv) {
  if (argc != 1)
    SPECFN_CHECK_FAILED("find_file_spec_function");
  const char *name = argv[0];
  // An absolute name comes back without a check that the file exists. As a name that is not found
  // is also returned unchanged, this function never gives null.
  if (name[0] == '/')
    return name;
  char *path = find_startfile_for_specs(name);
  if (!path)
    return name;
  const char *out = keep(path);
  free(path);
  return out;
}

const char *find_plugindir_spec_function(int argc, const char **) {
  if (argc != 0)
    SPECFN_CHECK_FAILED("find_plugindir_spec_function");
  // When nothing is found, the plain relative name "plugin" is used, so the option is produced
  // either way.
  char *path = find_startfile_for_specs("plugin");
  std::string out = std::string("-iplugindir=") + (path ? path : "plugin");
  free(path);
  return keep(std::move(out));
}

const char *print_asm_header_spec_function(int, const char **) {
  fputs(_("Assembler options\n=================\n\n"), stdout);
  fputs(_("Use \"-Wa,OPTION\" to pass \"OPTION\" to the assembler.\n\n"),
        stdout);
  // Flushed so that the heading comes out before anything a process started later writes to the
  // same output.
  fflush(stdout);
  return nullptr;
}

namespace {

// The -frandom-seed of a compare-debug pair: both compilations must get the
// same one, or their dumps differ.
std::string random_seed;

// Never returns an empty text, which matters because an empty random_seed means that there is no
// seed.
std::string make_random_seed() {
  unsigned long long value = 0;
  int fd = open("/dev/urandom", O_RDONLY);
  if (fd >= 0) {
    if (read(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value))
      value = 0;
    close(fd);
  }
  // Zero stands for a failed open or a short read; the time in milliseconds mixed with the process
  // id then takes its place.
  if (value == 0) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    value = static_cast<unsigned long long>(tv.tv_sec) * 1000 +
            static_cast<unsigned long long>(tv.tv_usec) / 1000;
    value ^= static_cast<unsigned long long>(getpid());
  }
  char text[32];
  snprintf(text, sizeof text, "%#llx", value);
  return text;
}

// Expands a small spec of our own; the last word it produced, or null.
const char *last_word_of(const char *spec) {
  if (expand_spec(spec, nullptr) < 0 || spec_argv.empty())
    return nullptr;
  return spec_argv.back();
}

}  // namespace

const char *compare_debug_dump_opt_spec_function(int argc, const char **) {
  if (argc != 0)
    fatal_error(UNKNOWN_LOCATION,
                "too many arguments to %%:compare-debug-dump-opt");

  // Negative means the second run of a pair, positive the first, and zero that no comparison was
  // asked for.
  const int compare_debug = spec_env.compare_debug;
  std::string result;
  bool have_result = false;
  char *name;

  // Three cases follow. An explicit file name is only remembered, and only when comparing. The
  // name "." makes a name from %B, even when not comparing. With no option at all, a name is made
  // only when comparing: from %g, or from %B under -save-temps.
  const char *given = last_word_of("%{fdump-final-insns=*:%*} ");
  if (given && strcmp(given, ".") != 0) {
    if (!compare_debug)
      return nullptr;
    name = must_strdup(given);
  } else {
    const char *made;
    if (given)
      made = last_word_of("%B.gkd ");
    else if (!compare_debug)
      return nullptr;
    else
      made = last_word_of("%{!save-temps*:%g.gkd}%{save-temps*:%B.gkd} ");
    if (!made)
      SPECFN_CHECK_FAILED("compare_debug_dump_opt_spec_function");
    // The remembered name is the plain file name; only the copy inside the option is quoted,
    // because that one is expanded again as a spec.
    name = must_strdup(made);
    result = "-fdump-final-insns=" + quote_spec_text(name);
    have_result = true;
  }

  int which = compare_debug < 0 ? 1 : 0;
  // Releases the name left in this slot by an earlier compilation.
  free(compare_debug_dump_name[which]);
  compare_debug_dump_name[which] = name;

  // The first run draws the seed and the second reuses it, so the order matters: a second run
  // without a first one has no seed and adds no seed option.
  if (which == 0)
    random_seed = make_random_seed();
  if (!random_seed.empty()) {
    // The seed option is wrapped in a condition, so a -frandom-seed given by the user takes
    // precedence. It applies even when the dump name was explicit and result is still empty.
    result = "%{!frandom-seed=*:-frandom-seed=" + random_seed + "} " +
             (have_result ? result : std::string());
    have_result = true;
  }
  // Cleared once used, so that the seed cannot carry over to the next pair.
  if (which == 1)
    random_seed.clear();

  return have_result ? keep(std::move(result)) : nullptr;
}

const char *compare_debug_self_opt_spec_function(int argc, const char **) {
  if (argc != 0)
    fatal_error(UNKNOWN_LOCATION,
                "too many arguments to %%:compare-debug-self-opt");
  // Adds options only for the second run, marked by a negative value.
  if (spec_env.compare_debug >= 0)
    return nullptr;
  // The %< directives remove the first run's output, dependency and dump switches before the
  // replacements are added; otherwise both sets would reach the second compilation.
  std::string out =
      "%<o %<MD %<MMD %<MF* %<MG %<MP %<MQ* %<MT* %<fdump-final-insns=* -w "
      "-S -o %j %{!fcompare-debug-second:-fcompare-debug-second} ";
  if (specfn_env.compare_debug_opt)
    out += specfn_env.compare_debug_opt;
  return keep(std::move(out));
}

// %:pass-through-libs(WORDS): the libraries among the words, for the
// linker plug-in.
const char *pass_through_libs_spec_func(int argc, const char **argv) {
  // For example, the words -lm -l c x.o libz.a give pass-through options for -lm, -lc and libz.a;
  // x.o is neither a -l word nor an archive and is dropped.
  std::string out = " ";
  for (int i = 0; i < argc; ++i) {
    const char *word = argv[i];
    if (strncmp(word, "-l", 2) == 0) {
      const char *lib = word + 2;
      // A bare -l takes the following word as its library name and consumes it; at the end of the
      // list it is dropped.
      if (!*lib) {
        if (++i >= argc)
          break;
        lib = argv[i];
      }
      out += "-plugin-opt=-pass-through=-l";
      out += lib;
      out += ' ';
    } else {
      size_t len = strlen(word);
      // The length test keeps word + len - 2 from pointing before the start of a one-letter word.
      if (len >= 2 && strcmp(word + len - 2, ".a") == 0) {
        out += "-plugin-opt=-pass-through=";
        out += word;
        out += ' ';
      }
    }
  }
  return keep(std::move(out));
}

// %:dumps([EXTENSION]): the -dumpdir, -dumpbase and -dumpbase-ext options
// of one compilation.
const char *dumps_spec_func(int argc, const char **argv) {
  if (argc > 1)
    fatal_error(UNKNOWN_LOCATION, "too many arguments for %%:dumps");

  const char *input = current_input_name();
  const char *input_base = base_name(input);
  const char *dot = strrchr(input_base, '.');
  // A dot in first position does not start an extension: .c has the stem .c and no extension,
  // while foo.tar.c has the stem foo.tar, of length 7.
  size_t input_stem = dot && dot != input_base
                          ? static_cast<size_t>(dot - input_base)
                          : strlen(input_base);

  // The extension is taken from the first source that applies: the explicit -dumpbase-ext text,
  // nothing when a dump base was given, the function's argument, then the input's own extension.
  const char *dump_base = spec_env.dump_base;
  const char *ext;
  if (specfn_env.dump_base_ext)
    ext = specfn_env.dump_base_ext;
  else if (dump_base && *dump_base)
    ext = "";
  else if (argc == 1)
    ext = argv[0];
  else
    ext = input_base + input_stem;

  std::string out;
  if (spec_env.dump_dir) {
    out += " -dumpdir ";
    out += quote_spec_text(spec_env.dump_dir);
  }

  const bool second_run = spec_env.compare_debug < 0;
  const char *output_base = spec_env.output_base;
  std::string base;
  size_t stem;
  if (dump_base && *dump_base) {
    base = dump_base;
    // Only the length of output_base is used, as the length of the stem within dump_base: with
    // foo.c and foo the stem is 3. The cap is needed because compare and erase throw when the
    // position lies beyond the end of the string.
    stem = output_base ? strlen(output_base) : base.size();
    if (stem > base.size())
      stem = base.size();
  } else if (output_base && *output_base) {
    base = output_base;
    stem = base.size();
  } else {
    base = input_base;
    stem = input_stem;
  }
  // A base that already ends in the extension after its stem is left alone. Otherwise the tail is
  // replaced: foo.c with extension .x becomes foo.x. The second run always rebuilds it, giving
  // foo.gk.c, so that its dumps do not overwrite those of the first.
  if (second_run || base.compare(stem, std::string::npos, ext) != 0) {
    base.erase(stem);
    if (second_run)
      base += ".gk";
    base += ext;
  }
  out += " -dumpbase ";
  // An empty base is quoted as an empty argument, so -dumpbase does not swallow the next option as
  // its value.
  out += quote_spec_text(base.c_str());

  if (*ext) {
    out += " -dumpbase-ext ";
    out += quote_spec_text(ext);
  }
  return keep(std::move(out));
}

// %:gt(... VALUE LIMIT): true when VALUE is greater than LIMIT.
const char *greater_than_spec_func(int argc, const char **argv) {
  // A single word means that only the limit is there and no value came before it, which counts as
  // false and not as an error.
  if (argc == 1)
    return nullptr;
  if (argc == 0)
    SPECFN_CHECK_FAILED("greater_than_spec_func");
  // Only the last two words count, so when a switch was given several times its last value is
  // compared: 5 4 3 tests 4 > 3.
  long value, limit;
  if (!leading_number(argv[argc - 2], &value))
    SPECFN_CHECK_FAILED("greater_than_spec_func");
  if (!leading_number(argv[argc - 1], &limit))
    SPECFN_CHECK_FAILED("greater_than_spec_func");
  return value > limit ? "" : nullptr;
}

const char *debug_level_greater_than_spec_func(int argc, const char **argv) {
  if (argc != 1)
    fatal_error(UNKNOWN_LOCATION,
                "wrong number of arguments to %%:debug-level-gt");
  long level;
  if (!leading_number(argv[0], &level))
    SPECFN_CHECK_FAILED("debug_level_greater_than_spec_func");
  // Strictly greater: level 2 passes the argument 1 but not 2.
  return debug_info_level() > level ? "" : nullptr;
}

const char *dwarf_version_greater_than_spec_func(int argc, const char **argv) {
  if (argc != 1)
    fatal_error(UNKNOWN_LOCATION,
                "wrong number of arguments to %%:dwarf-version-gt");
  long version;
  if (!leading_number(argv[0], &version))
    SPECFN_CHECK_FAILED("dwarf_version_greater_than_spec_func");
  // With DWARF version 5, the argument 4 holds and 5 does not.
  return dwarf_version() > version ? "" : nullptr;
}

// %:fortran-preinclude-file(OPTION FILE DIRECTORY): OPTION followed by the
// path of FILE in the include prefixes or the pre-include directories.
const char *find_fortran_preinclude_file(int argc, const char **argv) {
  if (argc != 3)
    return nullptr;
  const char *option = argv[0];
  const char *file = argv[1];

  // The include prefixes come first; the directories below are tried only when the hook is unset
  // or finds nothing.
  char *found = specfn_env.find_include ? specfn_env.find_include(file)
                                        : nullptr;
  if (!found) {
    // The temporary "preinclude" list: the given directory (a full path
    // already when the spec found it with %s), then the installation's and
    // the system's Fortran header directories, those two under the system
    // root when one is set.
    std::string root;
    if (spec_env.target_system_root) {
      root = spec_env.target_system_root;
      // Drops one trailing slash because the paths below start with their own: /sys/ gives
      // /sys/usr/include/finclude/.
      if (!root.empty() && root.back() == '/')
        root.pop_back();
      if (spec_env.target_sysroot_hdrs_suffix)
        root += spec_env.target_sysroot_hdrs_suffix;
    }
    const std::string dirs[] = {
        argv[2],
        root + "/usr/lib/vexel/armv7-sorvik-linux-musleabihf/13.3.0/../../../"
               "../armv7-sorvik-linux-musleabihf/include/finclude/",
        root + "/usr/include/finclude/",
    };
    // The order of the directories is the order of preference, and the first readable file ends
    // the search. An empty directory text stays empty, which leaves the name relative to the
    // working directory.
    for (const std::string &dir : dirs) {
      std::string candidate = dir;
      if (!candidate.empty() && candidate.back() != '/')
        candidate += '/';
      std::string tries[2];
      int n = 0;
      // Within each directory the multiarch subdirectory goes first: for /inc, m and f.h, the
      // tries are /inc/m/f.h and then /inc/f.h.
      if (spec_env.multiarch_dir)
        tries[n++] =
            candidate + spec_env.multiarch_dir + "/" + file;
      tries[n++] = candidate + file;
      for (int k = 0; k < n && !found; ++k)
        if (access(tries[k].c_str(), R_OK) == 0)
          found = must_strdup(tries[k].c_str());
      if (found)
        break;
    }
  }
  if (!found)
    return nullptr;
  // The option and the path are joined without a blank, so any separator has to be part of OPTION.
  // The path is copied here, which allows found to be freed on the next line.
  std::string out = std::string(option) + found;
  free(found);
  return keep(std::move(out));
}
