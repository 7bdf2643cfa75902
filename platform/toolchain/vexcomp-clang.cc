// The mapping policy: every option that changes the generated code is
// either mapped to clang's equivalent or refused; options that only name
// dump files, tune scheduling or select libraries are dropped, listed here:
//   -quiet, -version           : clang is always quiet; -version prints ours
//   -v                         : echoes the clang command
//   -dumpdir/-dumpbase/-dumpbase-ext/-auxbase*: names of auxiliary outputs
//   -iprefix DIR               : prefix for -iwithprefix (our preprocessor
//                                reads it)
//   -mlibarch=                 : multilib selection, handled by the driver
//   -mtune=                    : scheduling only, never changes semantics
//   -mtls-dialect=olvat        : the traditional TLS dialect, clang's only one
//                                for this target
//   -fworking-directory, -fpch-preprocess: preprocessor bookkeeping without
//                                effect on code
// The preprocessor's options (-D, -I, -include, -M..., -C, -P, -d letters
// and the rest) go to our preprocessor, which writes the text clang reads
// as preprocessed input ("-x cpp-output"): clang never preprocesses.
//   -fident/-fno-ident         : only the .ident line, which names clang
//   -frecord-vexel-switches    : no section of recorded switches is written
//   -frandom-seed=, -fcompare-debug=, -fcompare-debug-second: the driver's
//                                compare-debug bookkeeping
//   -fdiagnostics-color=, -fdiagnostics-urls=: our own diagnostics only
// The optimisation level, the debug level (after -gtoggle), position
// independence and the target flags come from the finished option state;
// under -grecord-vexel-switches (the default) the recorded switches go into
// the debug information's producer.
#include "platform/toolchain/vexcomp-clang.h"

#include "vexel/diagnostic-core.h"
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

// Options that name auxiliary outputs or keep books, without effect on the
// generated code.
bool dropped(unsigned row) {
  return is_one_of(row, {OPT_quiet,
                         OPT_version,
                         OPT_v,
                         OPT_dumpdir,
                         OPT_dumpbase,
                         OPT_dumpbase_ext,
                         OPT_iprefix,
                         OPT_mlibarch_,
                         OPT_mtune_,
                         OPT_fworking_directory,
                         OPT_fpch_preprocess,
                         OPT_fdirectives_only,
                         OPT_fident,
                         OPT_frecord_vexel_switches,
                         OPT_grecord_vexel_switches,
                         OPT_frandom_seed,
                         OPT_frandom_seed_,
                         OPT_fcompare_debug_,
                         OPT_fcompare_debug_second,
                         OPT_fdiagnostics_color_,
                         OPT_fdiagnostics_urls_,
                         OPT__help,
                         OPT__help_,
                         OPT__target_help,
                         OPT__version});
}

// Options that set the debug level or format, read back from the state.
bool debug_level_option(unsigned row) {
  return is_one_of(row, {OPT_g, OPT_gdwarf, OPT_gdwarf_, OPT_gtoggle});
}

// Words clang takes under the same spelling.  The preprocessor's options
// are ours alone: clang only ever reads preprocessed text.
bool passed_as_written(unsigned row) {
  return is_one_of(row, {OPT_ansi, OPT_w, OPT_p, OPT_pthread,
                         OPT_pedantic_errors, OPT_Werror, OPT_Werror_,
                         OPT_Wfatal_errors});
}

// Options our preprocessor reads (vexcomp-preprocess.cc).
bool preprocessor_option(unsigned row) {
  return is_one_of(
      row, {OPT_D,          OPT_U,          OPT_A,           OPT_I,
            OPT_I_,         OPT_iquote,     OPT_isystem,     OPT_idirafter,
            OPT_iwithprefix, OPT_iwithprefixbefore, OPT_include, OPT_imacros,
            OPT_nostdinc,   OPT_undef,      OPT_C,           OPT_CC,
            OPT_P,          OPT_H,          OPT_M,           OPT_MM,
            OPT_MD,         OPT_MMD,        OPT_MF,          OPT_MG,
            OPT_MP,         OPT_MT,         OPT_MQ,          OPT_trigraphs,
            OPT_remap,      OPT_traditional_cpp, OPT_fdirectives_only,
            OPT_finput_charset_, OPT_d,     OPT_ftrack_macro_expansion_,
            OPT_ftrack_macro_expansion, OPT_fexec_charset_,
            OPT_fwide_exec_charset_,
            OPT_fdollars_in_identifiers, OPT_fmax_include_depth_});
}

bool row_given(const vexcomp_command_line &line, unsigned row) {
  for (unsigned i = 1; i < line.count; ++i)
    if (line.options[i].option_index == row)
      return true;
  return false;
}

bool target_option_mapped(const decoded_option &d,
                          std::vector<std::string> &out) {
  const option_state &o = global_options;
  switch (d.option_index) {
    case OPT_march_: {
      // The driver's canonical form may carry extension words that only
      // name the FPU, which -mfpu= states separately; clang checks the
      // architecture itself.
      std::string arch = d.arg ? d.arg : "";
      out.push_back("-march=" + arch.substr(0, arch.find('+')));
      return true;
    }
    case OPT_mcpu_: {
      std::string cpu = d.arg ? d.arg : "";
      out.push_back("-mcpu=" + cpu.substr(0, cpu.find('+')));
      return true;
    }
    case OPT_mfloat_abi_:
      return o.arm_float_abi == 2;
    case OPT_mabi_:
      return o.arm_abi == 4;
    case OPT_mtls_dialect_:
      return o.target_tls_dialect == 0;
    case OPT_mfpu_:
    case OPT_mlittle_endian:
    case OPT_munaligned_access:
      pass_canonical(out, d);
      return true;
    case OPT_mthumb:
    case OPT_marm:
      return true;  // from the target flags below
    default:
      return false;
  }
}

}  // namespace

bool map_onto_clang(const vexcomp_command_line &line, const char *argv0,
                    clang_job *job) {
  refused = false;
  std::vector<std::string> &out = job->words;
  out = {"clang"};
  out.insert(out.end(), std::begin(target_args), std::end(target_args));
  std::string input;
  bool preprocess_only = false, preprocessed_input = false;
  bool syntax_only = global_options.flag_syntax_only != 0;
  bool coverage = false;
  std::string dumpdir, dumpbase, dumpbase_ext;
  std::vector<std::string> pass, debug_words;
  const char *optimize = nullptr;
  bool thumb_chosen = false;
  bool assembler_source = false;
  std::string sysroot, dump_letters;
  const char *clang_standard = nullptr;

  for (unsigned i = 1; i < line.count; ++i) {
    const decoded_option &d = line.options[i];
    unsigned row = d.option_index;
    if (row == OPTION_INPUT_FILE) {
      if (!input.empty()) {
        error_at_location(UNKNOWN_LOCATION, "more than one input file");
        return false;
      }
      input = d.arg;
      continue;
    }
    if (row >= OPTION_ROW_COUNT)
      continue;  // ignored and removed options were reported already
    const option_descriptor &desc = option_table[row];
    if (row == OPT_dumpdir)
      dumpdir = d.arg;
    else if (row == OPT_dumpbase)
      dumpbase = d.arg;
    else if (row == OPT_dumpbase_ext)
      dumpbase_ext = d.arg;
    // Our diagnostics' settings are ours; clang's messages keep its own.
    if (dropped(row) || starts(desc.text, "-fdiagnostics-"))
      continue;
    if (row == OPT_o) {
      job->output = d.arg;
    } else if (row == OPT_flto || row == OPT_flto_) {
      error_at_location(UNKNOWN_LOCATION,
                        "%qs is not supported: this tool set has no "
                        "link-time optimiser",
                        d.as_written);
      refused = true;
    } else if (row == OPT_isysroot) {
      sysroot = d.arg;
    } else if (row == OPT_lang_asm) {
      assembler_source = true;
    } else if (preprocessor_option(row)) {
      // read by our preprocessor
      if (row == OPT_d)
        dump_letters += d.arg;
    } else if (row == OPT_fdump_final_insns_) {
      job->final_insns_dump = d.arg;
    } else if (row == OPT_E) {
      preprocess_only = true;
    } else if (row == OPT_fpreprocessed) {
      preprocessed_input = true;
    } else if (row == OPT_fsyntax_only) {
      // from the state
    } else if (is_one_of(row, {OPT_O, OPT_Os, OPT_Oz, OPT_Og, OPT_Ofast})) {
      optimize = d.canonical[0];
    } else if (debug_level_option(row)) {
      // from the state
    } else if (starts(desc.text, "-g")) {
      if (is_one_of(row, {OPT_gbtf, OPT_gctf, OPT_gvms}))
        refuse(d);
      else
        pass_canonical(debug_words, d);
    } else if (desc.flags & FLAG_TARGET) {
      if (row == OPT_mthumb || row == OPT_marm)
        thumb_chosen = true;
      size_t before = pass.size();
      if (!target_option_mapped(d, pass))
        refuse(d);
      // The words that change clang's predefined macros.
      job->pp.target_words.insert(job->pp.target_words.end(),
                                  pass.begin() + (long)before, pass.end());
    } else if (is_one_of(row, {OPT_fpic, OPT_fPIC, OPT_fpie, OPT_fPIE})) {
      // from the state
    } else if (passed_as_written(row) || (desc.flags & FLAG_WARNING)) {
      pass_canonical(pass, d);
    } else if (starts(desc.text, "-std=")) {
      if (const language_standard *l = find_language_standard(desc.text + 5))
        clang_standard = l->clang_name;
      else
        refuse(d);
    } else if (starts(desc.text, "-f")) {
      if (row == OPT_fprofile_arcs || row == OPT_ftest_coverage)
        coverage = true;
      // clang implements the code-generation flags of the collection's
      // command line under the same spelling; it rejects those it lacks,
      // which keeps an unknown flag from being silently dropped.
      pass_in_clang_spelling(pass, d);
    } else {
      refuse(d);
    }
  }
  if (refused)
    return false;
  if (input.empty()) {
    error_at_location(UNKNOWN_LOCATION, "no input file");
    return false;
  }

  if (row_given(line, OPT_ansi))
    clang_standard = "c89";
  if (clang_standard)
    out.push_back(std::string("-std=") + clang_standard);

  // Position independence as settled by option finishing: executables are
  // position-independent unless the command line chose otherwise.
  const option_state &o = global_options;
  if (o.flag_pie > 0)
    out.push_back(o.flag_pie == 2 ? "-fPIE" : "-fpie");
  else if (o.flag_pic > 0)
    out.push_back(o.flag_pic == 2 ? "-fPIC" : "-fpic");
  else
    out.push_back("-fno-pic");
  if (thumb_chosen)
    out.push_back(o.target_flags & ARM_MASK_THUMB ? "-mthumb" : "-marm");
  if (optimize)
    out.push_back(optimize);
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
    out.insert(out.end(), debug_words.begin(), debug_words.end());
  }
  out.insert(out.end(), pass.begin(), pass.end());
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
  if (preprocess_only)
    for (char letter : dump_letters)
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
  bool reread = preprocessed_input &&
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
  job->writes_assembly = !syntax_only && !preprocess_only;
  job->preprocess_only = preprocess_only;
  // Our preprocessor reads every C and assembler source; clang gets the
  // preprocessed text.  Input that is preprocessed already goes to clang
  // as it stands.
  job->preprocess = !preprocessed_input || reread;
  job->pp.preprocessed = reread;
  out.push_back("-x");
  out.push_back("cpp-output");
  if (coverage && !dumpbase.empty())
    add_coverage_files(out, dumpdir, dumpbase, dumpbase_ext);
  if (!job->preprocess)
    out.push_back(input);
  preprocess_job &pp = job->pp;
  pp.input = input;
  pp.assembler = assembler_source;
  pp.sysroot = sysroot.empty() ? sysroot_dir(argv0) : sysroot;
  pp.dumpbase = dumpbase;
  pp.dumpbase_ext = dumpbase_ext;
  pp.thumb = (o.target_flags & ARM_MASK_THUMB) != 0;
  std::sort(pp.target_words.begin(), pp.target_words.end());
  if (assembler_source && !preprocess_only) {
    error_at_location(UNKNOWN_LOCATION,
                      "%<-lang-asm%> is only for preprocessing (%<-E%>)");
    return false;
  }
  if (syntax_only)
    job->output.clear();
  return true;
}
