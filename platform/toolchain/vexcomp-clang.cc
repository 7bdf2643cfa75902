// The mapping policy: every option row vexcomp decodes has a record in
// clang-map.def, which maps it to clang's spelling, drops it (with the
// reason it cannot change the code clang makes), refuses it with our
// "unsupported option", or leaves it to our preprocessor, to the finished
// option state or to one of the small rules below.
// The preprocessor's options (-D, -I, -include, -M..., -C, -P, -d letters
// and the rest) go to our preprocessor, which writes the text clang reads
// as preprocessed input ("-x cpp-output"): clang never preprocesses.
// The optimisation level, the debug level (after -gtoggle), position
// independence and the target flags come from the finished option state;
// under -grecord-vexel-switches (the default) the recorded switches go into
// the debug information's producer.
#include "platform/toolchain/vexcomp-clang.h"

#include "clang-map-generated.h"

#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/opts-handlers.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libgen.h>
#include <unistd.h>

namespace {

const char *const target_args[] = {"--target=armv7a-linux-musleabihf",
                                   "-mfloat-abi=hard", "-fno-addrsig",
                                   "-nostdinc"};

bool starts(const char *s, const char *p) {
  return strncmp(s, p, strlen(p)) == 0;
}

// The sysroot lies at the root of the installation tree this program sits
// in: <root>/usr/libexec/vexel/<machine>/<version>/vexcomp.
std::string sysroot_dir(const char *argv0) {
  if (const char *env = getenv("VEXCOMP_SYSROOT"))
    return env;
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    if (!realpath(argv0, self))
      return "/";
  } else {
    self[n] = '\0';
  }
  std::string dir = dirname(self);
  for (int i = 0; i < 5; ++i)
    dir = dir.substr(0, dir.rfind('/'));
  return dir.empty() ? "/" : dir;
}

// Coverage files take the object's dump name (DUMPDIR + DUMPBASE without
// its extension), not the name of the temporary assembly file clang writes:
// NAME.gcno now, NAME.gcda (an absolute name) when the program runs.
void add_coverage_files(std::vector<std::string> &out,
                        const std::string &dumpdir, const std::string &dumpbase,
                        const std::string &dumpbase_ext) {
  std::string stem = dumpdir + dumpbase;
  if (!dumpbase_ext.empty() && stem.size() > dumpbase_ext.size() &&
      stem.compare(stem.size() - dumpbase_ext.size(), std::string::npos,
                   dumpbase_ext) == 0)
    stem.erase(stem.size() - dumpbase_ext.size());
  std::string absolute = stem;
  if (absolute[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd))
      absolute = std::string(cwd) + "/" + stem;
  }
  out.insert(out.end(),
             {"-Xclang", "-coverage-notes-file", "-Xclang", stem + ".gcno",
              "-Xclang", "-coverage-data-file", "-Xclang", absolute + ".gcda"});
}

bool refused;

void refuse(const decoded_option &d) {
  error_at_location(UNKNOWN_LOCATION, "unsupported option %qs", d.as_written);
  refused = true;
}

void pass_canonical(std::vector<std::string> &out, const decoded_option &d) {
  for (int i = 0; i < d.canonical_count; ++i)
    if (d.canonical[i])
      out.push_back(d.canonical[i]);
}

// Dialect options ("-std=olvat11", "-folvat89-inline") in the spelling
// clang takes.
void pass_in_clang_spelling(std::vector<std::string> &out,
                            const decoded_option &d) {
  for (int i = 0; i < d.canonical_count; ++i) {
    if (!d.canonical[i])
      continue;
    std::string word = d.canonical[i];
    size_t at = word.find("olvat");
    if (i == 0 && at != std::string::npos)
      word.replace(at, 5, "gnu");
    out.push_back(word);
  }
}

bool is_one_of(unsigned row, std::initializer_list<unsigned> rows) {
  for (unsigned r : rows)
    if (r == row)
      return true;
  return false;
}

// The record of clang-map.def for the form D was written in.
const clang_mapping_form &mapping_form(const decoded_option &d) {
  static std::vector<const clang_mapping *> by_row;
  if (by_row.empty()) {
    by_row.assign(OPTION_ROW_COUNT, nullptr);
    for (const clang_mapping &m : clang_mappings)
      by_row[m.row] = &m;
  }
  const clang_mapping *m = by_row[d.option_index];
  if (!m)
    internal_error("no mapping onto clang for %qs", d.as_written);
  const option_descriptor &desc = option_table[d.option_index];
  bool negative = d.value == 0 &&
                  !(desc.flags & (FLAG_JOINED | FLAG_SEPARATE)) &&
                  desc.neg_index == (int)d.option_index;
  return negative ? m->negative : m->positive;
}

bool row_given(const vexcomp_command_line &line, unsigned row) {
  for (unsigned i = 1; i < line.count; ++i)
    if (line.options[i].option_index == row)
      return true;
  return false;
}

// What the options leave for the rest of the mapping.
struct mapping_run {
  std::string input;
  bool preprocess_only = false, preprocessed_input = false;
  bool coverage = false;
  std::string dumpdir, dumpbase, dumpbase_ext;
  std::vector<std::string> pass, debug_words;
  std::vector<std::string> coverage_words;  // only under coverage
  const char *optimize = nullptr;
  bool thumb_chosen = false;
  bool assembler_source = false;
  bool frame_limit_given = false;
  std::string sysroot, dump_letters;
  const char *clang_standard = nullptr;
};

// The options our preprocessor or vexcomp itself reads.
void read_own_option(const decoded_option &d, mapping_run &m,
                     clang_job *job) {
  switch (d.option_index) {
    case OPT_dumpdir:
      m.dumpdir = d.arg;
      break;
    case OPT_dumpbase:
      m.dumpbase = d.arg;
      break;
    case OPT_dumpbase_ext:
      m.dumpbase_ext = d.arg;
      break;
    case OPT_isysroot:
      m.sysroot = d.arg;
      break;
    case OPT_lang_asm:
      m.assembler_source = true;
      break;
    case OPT_d:
      m.dump_letters += d.arg;
      break;
    case OPT_fdump_final_insns_:
      job->final_insns_dump = d.arg;
      break;
    case OPT_E:
      m.preprocess_only = true;
      break;
    case OPT_fpreprocessed:
      m.preprocessed_input = true;
      break;
    default:
      break;  // read by our preprocessor (vexcomp-preprocess.cc)
  }
}

// Options whose value the finished state gives; the optimisation level
// keeps the word that chose it.
void read_state_option(const decoded_option &d, mapping_run &m) {
  unsigned row = d.option_index;
  if (is_one_of(row, {OPT_O, OPT_Os, OPT_Oz, OPT_Og, OPT_Ofast}))
    m.optimize = d.canonical[0];
  else if (row == OPT_mthumb || row == OPT_marm)
    m.thumb_chosen = true;
}

// The rows whose value decides what clang gets.
void apply_rule(const decoded_option &d, mapping_run &m, clang_job *job) {
  const option_state &o = global_options;
  std::vector<std::string> &out = m.pass;
  std::string arg = d.arg ? d.arg : "";
  switch (d.option_index) {
    case OPT_o:
      job->output = arg;
      break;
    case OPT_flto:
    case OPT_flto_:
      error_at_location(UNKNOWN_LOCATION,
                        "%qs is not supported: this tool set has no "
                        "link-time optimiser",
                        d.as_written);
      refused = true;
      break;
    case OPT_march_:
      // The driver's canonical form may carry extension words that only
      // name the FPU, which -mfpu= states separately; clang checks the
      // architecture itself.
      out.push_back("-march=" + arg.substr(0, arg.find('+')));
      break;
    case OPT_mcpu_:
      out.push_back("-mcpu=" + arg.substr(0, arg.find('+')));
      break;
    case OPT_mfpu_:
      // "auto" takes the FPU from the architecture or processor, as clang
      // does without the option.
      if (arg != "auto")
        pass_canonical(out, d);
      break;
    case OPT_mtp_:
      if (arg != "auto")
        pass_canonical(out, d);
      break;
    case OPT_mfloat_abi_:
      if (o.arm_float_abi != 2)
        refuse(d);
      break;
    case OPT_mabi_:
      if (o.arm_abi != 4)
        refuse(d);
      break;
    case OPT_mtls_dialect_:
      if (o.target_tls_dialect != 0)
        refuse(d);
      break;
    case OPT_ftabstop_:
      // Values outside 1..100 were ignored; clang gets the width in force.
      out.push_back("-ftabstop=" +
                    std::to_string(global_diagnostic_state->tabstop));
      break;
    case OPT_Wframe_larger_than_:
      m.frame_limit_given = true;  // the last value, from the state
      break;
    case OPT_fstack_check_:
      // "no" is clang's own behaviour; an unknown word was warned about.
      if (arg == "generic" || arg == "specific")
        refuse(d);
      break;
    case OPT_fcf_protection_:
      if (arg != "none")
        refuse(d);
      break;
    case OPT_fdebug_prefix_map_:
    case OPT_ffile_prefix_map_:
      if (arg.find('=') == std::string::npos)
        refuse(d);
      else
        pass_canonical(out, d);
      break;
    case OPT_fprofile_exclude_files_:
    case OPT_fprofile_filter_files_:
      pass_canonical(m.coverage_words, d);
      break;
    case OPT_fprofile_arcs:
    case OPT_ftest_coverage:
      if (d.value)
        m.coverage = true;
      pass_canonical(out, d);
      break;
    default: {
      const char *text = option_table[d.option_index].text();
      if (starts(text, "-std=")) {
        if (const language_standard *l = find_language_standard(text + 5))
          m.clang_standard = l->clang_name;
        else
          refuse(d);
        break;
      }
      internal_error("no rule maps %qs onto clang", d.as_written);
    }
  }
}

}  // namespace

bool map_onto_clang(const vexcomp_command_line &line, const char *argv0,
                    clang_job *job) {
  refused = false;
  std::vector<std::string> &out = job->words;
  out = {"clang"};
  out.insert(out.end(), std::begin(target_args), std::end(target_args));
  mapping_run m;
  bool syntax_only = global_options.flag_syntax_only != 0;

  for (unsigned i = 1; i < line.count; ++i) {
    const decoded_option &d = line.options[i];
    unsigned row = d.option_index;
    if (row == OPTION_INPUT_FILE) {
      if (!m.input.empty()) {
        error_at_location(UNKNOWN_LOCATION, "more than one input file");
        return false;
      }
      m.input = d.arg;
      continue;
    }
    if (row >= OPTION_ROW_COUNT)
      continue;  // ignored and removed options were reported already
    if (d.errors & ERR_WRONG_LANG)
      continue;  // another front end's option, left alone when decoded
    const clang_mapping_form &form = mapping_form(d);
    size_t before = m.pass.size();
    switch (form.action) {
      case CLANG_CLANG:
        pass_in_clang_spelling(m.pass, d);
        break;
      case CLANG_RENAME:
        m.pass.push_back(std::string(form.text()) +
                         (option_table[row].flags & FLAG_JOINED && d.arg
                              ? d.arg
                              : ""));
        break;
      case CLANG_DROP:
        break;
      case CLANG_REFUSE:
        refuse(d);
        break;
      case CLANG_OURS:
        read_own_option(d, m, job);
        break;
      case CLANG_STATE:
        read_state_option(d, m);
        break;
      case CLANG_DEBUG:
        pass_canonical(m.debug_words, d);
        break;
      case CLANG_RULE:
        apply_rule(d, m, job);
        break;
    }
    // The target words that change clang's predefined macros.
    if (option_table[row].flags & FLAG_TARGET)
      job->pp.target_words.insert(job->pp.target_words.end(),
                                  m.pass.begin() + (long)before, m.pass.end());
  }
  if (refused)
    return false;
  if (m.input.empty()) {
    error_at_location(UNKNOWN_LOCATION, "no input file");
    return false;
  }

  if (row_given(line, OPT_ansi))
    m.clang_standard = "c89";
  if (m.clang_standard)
    out.push_back(std::string("-std=") + m.clang_standard);

  // Position independence as settled by option finishing: executables are
  // position-independent unless the command line chose otherwise.
  const option_state &o = global_options;
  if (o.flag_pie > 0)
    out.push_back(o.flag_pie == 2 ? "-fPIE" : "-fpie");
  else if (o.flag_pic > 0)
    out.push_back(o.flag_pic == 2 ? "-fPIC" : "-fpic");
  else
    out.push_back("-fno-pic");
  if (m.thumb_chosen)
    out.push_back(o.target_flags & ARM_MASK_THUMB ? "-mthumb" : "-marm");
  if (m.optimize)
    out.push_back(m.optimize);
  const option_extra_state *x = option_extras(&global_options);
  if (x->debug_info_level > 0) {
    job->debug_info = true;
    out.push_back("-g" + std::to_string(x->debug_info_level));
    if (global_options_set.dwarf_version) {
      out.push_back("-gdwarf-" + std::to_string(o.dwarf_version));
      // Before version 5 the assembler takes only the one-name form of
      // the file directives.
      if (o.dwarf_version < 5)
        out.push_back("-fno-dwarf-directory-asm");
    }
    // The switches go into the producer of the debug information, after
    // clang's own name.
    if (o.dwarf_record_vexel_switches) {
      char *switches = build_command_line_text(line.options, line.count);
      if (*switches)
        out.insert(out.end(),
                   {"-Xclang", "-dwarf-debug-flags", "-Xclang", switches});
      free(switches);
    }
    out.insert(out.end(), m.debug_words.begin(), m.debug_words.end());
  }
  out.insert(out.end(), m.pass.begin(), m.pass.end());
  if (m.coverage)
    out.insert(out.end(), m.coverage_words.begin(), m.coverage_words.end());
  // clang takes a frame limit below 4 GiB; a larger one can never be
  // exceeded on this target.
  if (m.frame_limit_given && o.warn_frame_larger_than_size >= 0 &&
      o.warn_frame_larger_than_size <= UINT32_MAX)
    out.push_back("-Wframe-larger-than=" +
                  std::to_string(o.warn_frame_larger_than_size));
  // Every warning option was checked against our table already; the ones
  // only our table knows are no error for clang, also under -Werror.
  out.push_back("-Wno-unknown-warning-option");
  // clang keeps this warning out of macro expansions ("if ((x == 0))" from
  // a macro that brackets its argument), which preprocessed text no longer
  // shows it; on real code it then fires on every such macro.
  out.push_back("-Wno-parentheses-equality");
  // -d letters other than the macro-listing ones our preprocessor writes
  // name compiler dumps (-g3 adds -dD to a compilation), which clang does
  // not write; under -E they are refused.
  if (m.preprocess_only)
    for (char letter : m.dump_letters)
      if (!strchr("DMNI", letter)) {
        error_at_location(UNKNOWN_LOCATION, "unsupported option %qs",
                          ("-d" + std::string(1, letter)).c_str());
        return false;
      }
  // The execution character sets are applied where our preprocessor hands
  // clang the text; text that is preprocessed already (-fpreprocessed,
  // also the second step of -save-temps and -traditional-cpp) is then read
  // by our engine once more, as preprocessed input (no expansion, no
  // directives but line markers), for its literals.
  bool reread = m.preprocessed_input &&
                (row_given(line, OPT_fexec_charset_) ||
                 row_given(line, OPT_fwide_exec_charset_));
  // The address, hardware-address, thread and leak sanitizers need run-time
  // libraries that exist for another C library than musl only; say so at
  // once rather than let the link fail on missing files.
  static const struct {
    unsigned bits;
    const char *name;
  } runtime_only[] = {{0x2, "address"},
                      {0x20000000, "hwaddress"},
                      {0x8, "thread"},
                      {0x10, "leak"}};
  for (const auto &r : runtime_only)
    if (x->flag_sanitize & r.bits) {
      error_at_location(UNKNOWN_LOCATION,
                        "%<-fsanitize=%s%> needs a run-time library that "
                        "this tool set does not have for the target",
                        r.name);
      return false;
    }
  // Undefined-behaviour checks that do not trap report through the
  // sanitizer's minimal runtime, the one the tree has for musl (libubsan).
  const unsigned undefined_checks = 0x37fffe0;  // shift ... builtin
  if ((x->flag_sanitize & undefined_checks & ~x->flag_sanitize_trap) != 0)
    out.push_back("-fsanitize-minimal-runtime");
  if (syntax_only)
    out.push_back("-fsyntax-only");
  else
    out.push_back("-S");
  job->writes_assembly = !syntax_only && !m.preprocess_only;
  job->preprocess_only = m.preprocess_only;
  // Our preprocessor reads every C and assembler source; clang gets the
  // preprocessed text.  Input that is preprocessed already goes to clang
  // as it stands.
  job->preprocess = !m.preprocessed_input || reread;
  job->pp.preprocessed = reread;
  out.push_back("-x");
  out.push_back("cpp-output");
  if (m.coverage && !m.dumpbase.empty())
    add_coverage_files(out, m.dumpdir, m.dumpbase, m.dumpbase_ext);
  if (!job->preprocess)
    out.push_back(m.input);
  preprocess_job &pp = job->pp;
  pp.input = m.input;
  pp.assembler = m.assembler_source;
  pp.sysroot = m.sysroot.empty() ? sysroot_dir(argv0) : m.sysroot;
  pp.dumpbase = m.dumpbase;
  pp.dumpbase_ext = m.dumpbase_ext;
  pp.thumb = (o.target_flags & ARM_MASK_THUMB) != 0;
  std::sort(pp.target_words.begin(), pp.target_words.end());
  if (m.assembler_source && !m.preprocess_only) {
    error_at_location(UNKNOWN_LOCATION,
                      "%<-lang-asm%> is only for preprocessing (%<-E%>)");
    return false;
  }
  if (syntax_only)
    job->output.clear();
  return true;
}
