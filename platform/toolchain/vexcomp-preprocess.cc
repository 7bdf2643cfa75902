// vexcomp's preprocessing: the decoded options become the engine's option
// block, include chains, command-line definitions and dependency settings;
// the engine gets the callbacks a C front end gives (diagnostics into our
// diagnostics core, spelling suggestions, the attribute and built-in tests
// answered as clang answers them, the hooks of the text writer); the target's
// predefined macros come from the file the installation tree recorded from
// clang, with the ones that depend on options worked out here.  Our engine's
// own built-in and standard macros are never taken from clang.
#include "platform/toolchain/vexcomp-preprocess.h"

#include "platform/toolchain/vexcomp-text-writer.h"

#include "libvexelpre/cpp-engine.h"
#include "libvexelpre/cpp-files.h"
#include "libvexelpre/cpp-literals.h"
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/opts-cpp-warnings.h"
#include "vexel/opts-handlers.h"
#include "vexel/spellcheck.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <libgen.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const language_standard standards[] = {
    {"c89", CLK_STDC89, "c89"},
    {"c90", CLK_STDC89, "c89"},
    {"iso9899:1990", CLK_STDC89, "c89"},
    {"iso9899:199409", CLK_STDC94, "iso9899:199409"},
    {"c99", CLK_STDC99, "c99"},
    {"c9x", CLK_STDC99, "c99"},
    {"iso9899:1999", CLK_STDC99, "c99"},
    {"c11", CLK_STDC11, "c11"},
    {"c1x", CLK_STDC11, "c11"},
    {"iso9899:2011", CLK_STDC11, "c11"},
    {"c17", CLK_STDC17, "c17"},
    {"c18", CLK_STDC17, "c17"},
    {"iso9899:2017", CLK_STDC17, "c17"},
    {"iso9899:2018", CLK_STDC17, "c17"},
    {"c2x", CLK_STDC2X, "c2x"},
    {"c23", CLK_STDC2X, "c2x"},
    {"c2y", CLK_STDC2X, "c2x"},
    {"iso9899:2024", CLK_STDC2X, "c2x"},
    {"olvat89", CLK_GNUC89, "gnu89"},
    {"olvat90", CLK_GNUC89, "gnu89"},
    {"olvat99", CLK_GNUC99, "gnu99"},
    {"olvat9x", CLK_GNUC99, "gnu99"},
    {"olvat11", CLK_GNUC11, "gnu11"},
    {"olvat1x", CLK_GNUC11, "gnu11"},
    {"olvat17", CLK_GNUC17, "gnu17"},
    {"olvat18", CLK_GNUC17, "gnu17"},
    {"olvat2x", CLK_GNUC2X, "gnu2x"},
    {"olvat23", CLK_GNUC2X, "gnu2x"},
    {"olvat2y", CLK_GNUC2X, "gnu2x"},
};

bool strict_language(int lang) {
  return lang == CLK_STDC89 || lang == CLK_STDC94 || lang == CLK_STDC99 ||
         lang == CLK_STDC11 || lang == CLK_STDC17 || lang == CLK_STDC2X;
}

// What the command line asks of the preprocessor, in the order given where
// the order matters.
struct settings {
  int lang = CLK_GNUC17;
  std::vector<std::pair<int, std::string>> definitions;  // row, text
  std::vector<std::string> quote_dirs, bracket_dirs, system_dirs, after_dirs;
  bool split_quote = false;  // -I- was given
  std::vector<std::string> includes, imacros;
  std::string prefix;        // -iprefix
  bool nostdinc = false, undef = false;
  bool comments = false, comments_in_macros = false, no_line_markers = false;
  bool list_includes = false, traditional = false, directives_only = false;
  bool trigraphs = false, remap = false, hosted = true;
  const char *input_charset = nullptr;
  const char *exec_charset = nullptr, *wide_exec_charset = nullptr;
  // Where expanded tokens are placed: 2 (each at its spelling, through
  // the macro maps) unless the command line says otherwise, the last word
  // on it counting.
  int track_macro_expansion = 2;
  std::string dump_letters;
  // Dependencies.
  unsigned char deps_style = 0;  // 1 user headers, 2 system ones too
  bool deps_with_text = false;   // -MD, -MMD
  bool deps_missing = false, deps_phony = false;
  std::string deps_file, deps_md_file;
  std::vector<std::pair<std::string, bool>> targets;  // name, quote
};

void collect_settings(const vexcomp_command_line &line, settings *s) {
  for (unsigned i = 1; i < line.count; ++i) {
    const decoded_option &d = line.options[i];
    const char *arg = d.arg ? d.arg : "";
    switch (d.option_index) {
      case OPT_D:
      case OPT_U:
      case OPT_A:
        s->definitions.push_back({(int)d.option_index, arg});
        break;
      case OPT_I:
        // "-I -" (also what "--include-barrier" stands for) is the barrier.
        if (strcmp(arg, "-") != 0) {
          s->bracket_dirs.push_back(arg);
          break;
        }
        [[fallthrough]];
      case OPT_I_:
        // The directories so far search only quoted names, and a quoted
        // name no longer starts in the directory of the including file.
        s->quote_dirs.insert(s->quote_dirs.end(), s->bracket_dirs.begin(),
                             s->bracket_dirs.end());
        s->bracket_dirs.clear();
        s->split_quote = true;
        break;
      case OPT_iquote:
        s->quote_dirs.push_back(arg);
        break;
      case OPT_isystem:
        s->system_dirs.push_back(arg);
        break;
      case OPT_idirafter:
        s->after_dirs.push_back(arg);
        break;
      case OPT_iprefix:
        s->prefix = arg;
        break;
      case OPT_iwithprefix:
        s->after_dirs.push_back(s->prefix + arg);
        break;
      case OPT_iwithprefixbefore:
        s->bracket_dirs.push_back(s->prefix + arg);
        break;
      case OPT_include:
        s->includes.push_back(arg);
        break;
      case OPT_imacros:
        s->imacros.push_back(arg);
        break;
      case OPT_nostdinc:
        s->nostdinc = true;
        break;
      case OPT_undef:
        s->undef = true;
        break;
      case OPT_C:
        s->comments = true;
        break;
      case OPT_CC:
        s->comments = s->comments_in_macros = true;
        break;
      case OPT_P:
        s->no_line_markers = true;
        break;
      case OPT_H:
        s->list_includes = true;
        break;
      case OPT_traditional_cpp:
        s->traditional = true;
        break;
      case OPT_fdirectives_only:
        s->directives_only = d.value != 0;
        break;
      case OPT_trigraphs:
        s->trigraphs = true;
        break;
      case OPT_remap:
        s->remap = true;
        break;
      case OPT_ffreestanding:
        s->hosted = false;
        break;
      case OPT_fhosted:
        s->hosted = true;
        break;
      case OPT_finput_charset_:
        s->input_charset = d.arg;
        break;
      case OPT_fexec_charset_:
        s->exec_charset = d.arg;
        break;
      case OPT_fwide_exec_charset_:
        s->wide_exec_charset = d.arg;
        break;
      case OPT_ftrack_macro_expansion:
        s->track_macro_expansion = d.value ? 2 : 0;
        break;
      case OPT_ftrack_macro_expansion_:
        // An empty level is the full tracking of the bare option.
        s->track_macro_expansion = *arg ? (int)d.value : 2;
        break;
      case OPT_d:
        s->dump_letters += arg;
        break;
      case OPT_ansi:
        s->lang = CLK_STDC89;
        break;
      case OPT_M:
      case OPT_MM:
        s->deps_style = d.option_index == OPT_M ? 2 : 1;
        break;
      case OPT_MD:
      case OPT_MMD:
        s->deps_style = d.option_index == OPT_MD ? 2 : 1;
        s->deps_with_text = true;
        s->deps_md_file = arg;
        break;
      case OPT_MF:
        s->deps_file = arg;
        break;
      case OPT_MG:
        s->deps_missing = true;
        break;
      case OPT_MP:
        s->deps_phony = true;
        break;
      case OPT_MT:
      case OPT_MQ:
        s->targets.push_back({arg, d.option_index == OPT_MQ});
        break;
      default:
        if (d.option_index < OPTION_ROW_COUNT &&
            !strncmp(option_table[d.option_index].text(), "-std=", 5))
          if (const language_standard *l = find_language_standard(
                  option_table[d.option_index].text() + 5))
            s->lang = l->lang;
        break;
    }
  }
}

// Diagnostics.

diagnostic_kind kind_of_level(int level) {
  switch (level) {
    case CPP_DL_WARNING:
    case CPP_DL_WARNING_SYSHDR:
      return DK_WARNING;
    case CPP_DL_PEDWARN:
      return DK_PEDWARN;
    case CPP_DL_ERROR:
      return DK_ERROR;
    case CPP_DL_ICE:
      return DK_ICE;
    case CPP_DL_NOTE:
      return DK_NOTE;
    default:
      return DK_FATAL;
  }
}

// The option that controls a message of each warning reason, so that
// -Werror=NAME, -Wno-error=NAME and the option tag work.
int option_of_reason(int reason) {
  static const struct {
    int reason;
    int row;
  } rows[] = {
      {CPP_W_DEPRECATED, OPT_Wdeprecated},
      {CPP_W_COMMENTS, OPT_Wcomment},
      {CPP_W_TRIGRAPHS, OPT_Wtrigraphs},
      {CPP_W_MULTICHAR, OPT_Wmultichar},
      {CPP_W_TRADITIONAL, OPT_Wtraditional},
      {CPP_W_LONG_LONG, OPT_Wlong_long},
      {CPP_W_ENDIF_LABELS, OPT_Wendif_labels},
      {CPP_W_BUILTIN_MACRO_REDEFINED, OPT_Wbuiltin_macro_redefined},
      {CPP_W_UNDEF, OPT_Wundef},
      {CPP_W_NORMALIZE, OPT_Wnormalized_},
      {CPP_W_WARNING_DIRECTIVE, OPT_Wcpp},
      {CPP_W_LITERAL_SUFFIX, OPT_Wliteral_suffix},
      {CPP_W_PEDANTIC, OPT_Wpedantic},
      {CPP_W_C11_C2X_COMPAT, OPT_Wc11_c2x_compat},
      {CPP_W_EXPANSION_TO_DEFINED, OPT_Wexpansion_to_defined},
      {CPP_W_BIDIRECTIONAL, OPT_Wbidi_chars_},
      {CPP_W_INVALID_UTF8, OPT_Winvalid_utf8},
      {CPP_W_UNICODE, OPT_Wunicode},
      {CPP_W_DATE_TIME, OPT_Wdate_time},
      {CPP_W_VARIADIC_MACROS, OPT_Wvariadic_macros},
      {CPP_W_UNUSED_MACROS, OPT_Wunused_macros},
      {CPP_W_C90_C99_COMPAT, OPT_Wc90_c99_compat},
  };
  for (const auto &r : rows)
    if (r.reason == reason)
      return r.row;
  return 0;
}

bool report(cpp_engine *, int level, int reason, annotated_location *loc,
            const char *message, va_list *args) {
  diagnostic_record record;
  diagnostic_set_info_translated(&record, message, args, loc,
                                 kind_of_level(level));
  record.option_index = option_of_reason(reason);
  // A warning of this level (#warning) is shown in system headers too.
  bool &in_system_headers = global_diagnostic_state->warn_in_system_headers;
  bool saved = in_system_headers;
  if (level == CPP_DL_WARNING_SYSHDR)
    in_system_headers = true;
  // Each message is a group of its own, so that the structured formats
  // make it a result of its own.
  diagnostic_group_begin(global_diagnostic_state);
  bool shown = diagnostic_report(global_diagnostic_state, &record);
  diagnostic_group_end(global_diagnostic_state);
  in_system_headers = saved;
  return shown;
}

// "#inclde" -> "include": the closest directive name, by the distance the
// option hints use.
const char *suggest(cpp_engine *, const char *name,
                    const char *const *candidates) {
  size_t count = 0;
  while (candidates[count])
    ++count;
  return find_closest_string(name, candidates, count);
}

// What clang answers for __has_attribute, __has_c_attribute and
// __has_builtin, recorded by the installation tree.
struct feature_answers {
  std::map<std::string, int> attributes, c_attributes, builtins;
  bool loaded = false;
};
feature_answers features;

void load_features() {
  if (features.loaded)
    return;
  features.loaded = true;
  std::ifstream in(vexcomp_data_file("clang-features"));
  std::string kind, name;
  int value;
  while (in >> kind >> name >> value) {
    if (kind == "attribute")
      features.attributes[name] = value;
    else if (kind == "c-attribute")
      features.c_attributes[name] = value;
    else if (kind == "builtin")
      features.builtins[name] = value;
  }
}

const preprocessing_token *next_real_token(cpp_engine *engine) {
  const preprocessing_token *t;
  do
    t = cpp_next_token(engine);
  while (t->kind == CPP_PADDING);
  return t;
}

std::string token_spelling(cpp_engine *engine,
                           const preprocessing_token *token) {
  return reinterpret_cast<const char *>(token_text(engine, token));
}

// "__name__" is the same attribute as "name".
std::string attribute_base(std::string name) {
  if (name.size() > 4 && !name.compare(0, 2, "__") &&
      !name.compare(name.size() - 2, 2, "__"))
    return name.substr(2, name.size() - 4);
  return name;
}

// The operand "( NAME )" or "( SCOPE :: NAME )"; a malformed operand is
// reported and answers 0.
int has_attribute(cpp_engine *engine, bool standard_syntax) {
  load_features();
  const preprocessing_token *t = next_real_token(engine);
  if (t->kind != CPP_OPEN_PAREN) {
    error_at_location(t->location, "missing %<(%> after %<__has_attribute%>");
    return 0;
  }
  t = next_real_token(engine);
  if (t->kind != CPP_NAME) {
    error_at_location(t->location,
                      "macro %<__has_attribute%> requires an identifier");
    return 0;
  }
  std::string name = attribute_base(token_spelling(engine, t));
  std::string scope;
  t = next_real_token(engine);
  if (t->kind == CPP_SCOPE || t->kind == CPP_COLON) {
    if (t->kind == CPP_COLON)
      next_real_token(engine);  // the second ':'
    scope = name;
    t = next_real_token(engine);
    if (t->kind == CPP_NAME)
      name = attribute_base(token_spelling(engine, t));
    t = next_real_token(engine);
  }
  if (t->kind != CPP_CLOSE_PAREN)
    error_at_location(t->location, "missing %<)%> after %<__has_attribute%> "
                                   "operand");
  if (!scope.empty()) {
    if (attribute_base(scope) != "gnu" && scope != "clang")
      return 0;
    auto it = features.attributes.find(name);
    return it == features.attributes.end() ? 0 : 1;
  }
  const std::map<std::string, int> &table =
      standard_syntax ? features.c_attributes : features.attributes;
  auto it = table.find(name);
  return it == table.end() ? 0 : it->second;
}

int has_builtin(cpp_engine *engine) {
  load_features();
  const preprocessing_token *t = next_real_token(engine);
  if (t->kind != CPP_OPEN_PAREN) {
    error_at_location(t->location, "missing %<(%> after %<__has_builtin%>");
    return 0;
  }
  t = next_real_token(engine);
  std::string name;
  if (t->kind == CPP_NAME) {
    name = token_spelling(engine, t);
    t = next_real_token(engine);
  } else {
    error_at_location(t->location,
                      "macro %<__has_builtin%> requires an identifier");
  }
  if (t->kind != CPP_CLOSE_PAREN)
    error_at_location(t->location,
                      "missing %<)%> after %<__has_builtin%> operand");
  auto it = features.builtins.find(name);
  return it == features.builtins.end() ? 0 : it->second;
}

// SOURCE_DATE_EPOCH fixes __DATE__ and __TIME__ for reproducible builds.
int64_t source_date_epoch(cpp_engine *) {
  const char *text = getenv("SOURCE_DATE_EPOCH");
  if (!text || !*text)
    return -1;
  errno = 0;
  char *end;
  long long value = strtoll(text, &end, 10);
  if (errno || *end || value < 0 || value > 253402300799LL) {
    error_at_location(UNKNOWN_LOCATION,
                      "environment variable %qs must expand to a non-negative "
                      "integer less than or equal to %wd",
                      "SOURCE_DATE_EPOCH", (long long)253402300799LL);
    return -1;
  }
  return value;
}

// Predefined macros.

// Macros of clang's list that vexcomp does not take: our engine's own
// standard macros, clang's name and version (the compiler is this tool
// set's, 13.3.0, and clang's other feature-test operators are not ours),
// and those that follow options, set below.
bool taken_from_clang(const std::string &name) {
  static const std::set<std::string> left_out = {
      "__STDC__",           "__STDC_VERSION__",    "__STDC_HOSTED__",
      "__STDC_UTF_16__",    "__STDC_UTF_32__",     "__llvm__",
      "__OPTIMIZE__",       "__OPTIMIZE_SIZE__",   "__NO_INLINE__",
      "__PIC__",            "__pic__",             "__PIE__",
      "__pie__",            "__CHAR_UNSIGNED__",   "__FAST_MATH__",
      "__FINITE_MATH_ONLY__", "__GNUC_GNU_INLINE__", "__GNUC_STDC_INLINE__",
      "__STRICT_ANSI__",    "_REENTRANT",          "__SSP__",
      "__SSP_STRONG__",     "__SSP_ALL__",         "__EXCEPTIONS",
      "__ASSEMBLER__",      "__GNUC__",            "__GNUC_MINOR__",
      "__GNUC_PATCHLEVEL__", "__VERSION__"};
  if (!name.compare(0, 7, "__clang"))
    return false;
  return !left_out.count(name);
}

// The "#define" lines of clang's list for the target words; the installed
// list when the words are the defaults it was made with, else clang is
// asked now.
std::string clang_macro_list(const preprocess_job &job) {
  std::string file =
      vexcomp_data_file(job.thumb ? "target-macros-thumb" : "target-macros-arm");
  std::ifstream in(file);
  std::string first, text;
  if (in && std::getline(in, first)) {
    std::string words;
    for (const std::string &w : job.target_words)
      words += " " + w;
    if (first == "// target words:" + words) {
      std::ostringstream s;
      s << in.rdbuf();
      return s.str();
    }
  }
  std::string command = "clang --target=armv7a-linux-musleabihf "
                        "-mfloat-abi=hard -fno-pic -nostdinc";
  for (const std::string &w : job.target_words) {
    command += " '";
    for (char c : w)
      command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "'";
  }
  command += job.thumb ? " -mthumb" : " -marm";
  command += " -dM -E -x c /dev/null 2>/dev/null";
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
      text.append(buf, n);
    pclose(p);
  }
  return text;
}

void define_target_macros(cpp_engine *engine, const preprocess_job &job,
                          int lang) {
  // Every run reads the whole list (some 380 lines): it is walked in
  // place, and the name and body strings keep their room from line to
  // line, instead of a stream and fresh copies of every line.
  const std::string list = clang_macro_list(job);
  std::string name, body;
  bool strict = strict_language(lang);
  const char *p = list.data(), *end = p + list.size();
  while (p < end) {
    const char *eol = static_cast<const char *>(memchr(p, '\n', end - p));
    if (!eol)
      eol = end;
    const char *line = p;
    p = eol + 1;
    if (eol - line < 8 || memcmp(line, "#define ", 8))
      continue;
    const char *b = line + 8, *n = b;
    while (n < eol && *n != ' ' && *n != '(')
      ++n;
    name.assign(b, n);
    if (!taken_from_clang(name))
      continue;
    // Names outside the reserved space are for the dialects with
    // extensions only.
    if (strict && name[0] != '_')
      continue;
    body.assign(b, eol);
    cpp_define_builtin_text(engine, body.c_str());
  }

  cpp_define_builtin_text(engine, "__GNUC__ 13");
  cpp_define_builtin_text(engine, "__GNUC_MINOR__ 3");
  cpp_define_builtin_text(engine, "__GNUC_PATCHLEVEL__ 0");
  cpp_define_builtin_text(engine, "__VERSION__ \"13.3.0 (Pelmora)\"");
  const option_state &o = global_options;
  const option_extra_state *x = option_extras(&global_options);
  if (x->optimize_level > 0 || o.optimize_size)
    cpp_define_builtin_text(engine, "__OPTIMIZE__ 1");
  else
    cpp_define_builtin_text(engine, "__NO_INLINE__ 1");
  if (o.optimize_size)
    cpp_define_builtin_text(engine, "__OPTIMIZE_SIZE__ 1");
  if (o.flag_pie > 0 || o.flag_pic > 0) {
    int level = o.flag_pie > 0 ? o.flag_pie : o.flag_pic;
    cpp_define_formatted(engine, "__PIC__=%d", level);
    cpp_define_formatted(engine, "__pic__=%d", level);
    if (o.flag_pie > 0) {
      cpp_define_formatted(engine, "__PIE__=%d", level);
      cpp_define_formatted(engine, "__pie__=%d", level);
    }
  }
  // char is unsigned on the target unless -fsigned-char says otherwise.
  if (!(global_options_set.flag_signed_char && o.flag_signed_char))
    cpp_define_builtin_text(engine, "__CHAR_UNSIGNED__ 1");
  if (o.flag_fast_math)
    cpp_define_builtin_text(engine, "__FAST_MATH__ 1");
  cpp_define_builtin_text(engine, o.flag_finite_math_only
                                      ? "__FINITE_MATH_ONLY__ 1"
                                      : "__FINITE_MATH_ONLY__ 0");
  if (lang == CLK_GNUC89 || lang == CLK_STDC89 || lang == CLK_STDC94 ||
      o.flag_olvat89_inline > 0)
    cpp_define_builtin_text(engine, "__GNUC_GNU_INLINE__ 1");
  else
    cpp_define_builtin_text(engine, "__GNUC_STDC_INLINE__ 1");
  if (strict)
    cpp_define_builtin_text(engine, "__STRICT_ANSI__ 1");
  // _REENTRANT comes from the driver's "-pthread" (-D_REENTRANT by the
  // specs), not from a state of our own.
  switch (o.flag_stack_protect) {
    case 1:
      cpp_define_builtin_text(engine, "__SSP__ 1");
      break;
    case 2:
      cpp_define_builtin_text(engine, "__SSP_ALL__ 3");
      break;
    case 3:
      cpp_define_builtin_text(engine, "__SSP_STRONG__ 2");
      break;
    default:
      break;
  }
  if (o.flag_exceptions > 0)
    cpp_define_builtin_text(engine, "__EXCEPTIONS 1");
}

// Include chains: quote (-iquote, and -I before -I-), bracket (-I), system
// (-isystem, then the sysroot's headers unless -nostdinc) and after
// (-idirafter).  A directory named twice is searched where it first
// appears, except that a system directory also given with -I stays a
// system directory (as the later place).
struct chains {
  std::vector<std::string> names;
  std::vector<int> sysp;
  std::vector<search_dir> dirs;
  size_t bracket_start = 0;
};
chains chain_storage;

// The engine lives until the diagnostics are finished: the structured
// formats name its files at the end of the run.
cpp_engine *live_engine;

std::string canonical(const std::string &dir) {
  char buf[PATH_MAX];
  if (realpath(dir.c_str(), buf))
    return buf;
  return dir;
}

void ignore_macro_pragma(cpp_engine *) {}

// The headers the compiler itself provides (<stdatomic.h>, the ARM
// intrinsics), searched before the C library's: "include" under the
// driver's -iprefix, the compiler's library directory of the tree.
std::string compiler_include_dir(const settings &s) {
  if (!s.prefix.empty())
    return s.prefix + "include";
  std::string dir = vexcomp_data_file("include");
  size_t at = dir.rfind("/libexec/vexel/");
  if (at != std::string::npos)
    dir.replace(at, 9, "/lib/");
  return dir;
}

void set_include_chains(cpp_engine *engine, const settings &s,
                        const preprocess_job &job) {
  chains &c = chain_storage;
  std::vector<std::pair<std::string, int>> later;  // bracket and beyond
  for (const std::string &d : s.bracket_dirs)
    later.push_back({d, 0});
  for (const std::string &d : s.system_dirs)
    later.push_back({d, 1});
  if (!s.nostdinc) {
    later.push_back({compiler_include_dir(s), 1});
    later.push_back({job.sysroot + "/usr/include", 1});
  }
  for (const std::string &d : s.after_dirs)
    later.push_back({d, 1});
  std::vector<bool> keep(later.size(), true);
  for (size_t i = 0; i < later.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (keep[j] && canonical(later[i].first) == canonical(later[j].first)) {
        if (later[i].second && !later[j].second)
          keep[j] = false;
        else
          keep[i] = false;
        break;
      }
  for (const std::string &d : s.quote_dirs) {
    c.names.push_back(d);
    c.sysp.push_back(0);
  }
  c.bracket_start = c.names.size();
  for (size_t i = 0; i < later.size(); ++i)
    if (keep[i]) {
      c.names.push_back(later[i].first);
      c.sysp.push_back(later[i].second);
    }
  c.dirs.assign(c.names.size(), search_dir());
  for (size_t i = 0; i < c.names.size(); ++i) {
    c.dirs[i].name = const_cast<char *>(c.names[i].c_str());
    c.dirs[i].len = (unsigned)c.names[i].size();
    c.dirs[i].sysp = (unsigned char)c.sysp[i];
    c.dirs[i].next = i + 1 < c.names.size() ? &c.dirs[i + 1] : nullptr;
  }
  search_dir *quote = c.dirs.empty() ? nullptr : &c.dirs[0];
  search_dir *bracket =
      c.bracket_start < c.dirs.size() ? &c.dirs[c.bracket_start] : nullptr;
  cpp_set_include_chains(engine, quote, bracket, s.split_quote);
}

// Warning options shared with the preprocessor: those the command line set
// reach the engine's option block.
void copy_warning_options(cpp_engine_options *o) {
  preprocessor_warning_options w{};
  static const unsigned short shared_rows[] = {
      OPT_Wtraditional,     OPT_Wtrigraphs,
      OPT_Wundef,           OPT_Wvariadic_macros,
      OPT_Winvalid_utf8,    OPT_Wlong_long,
      OPT_Wmissing_include_dirs, OPT_Wmultichar,
      OPT_Wbidi_chars_,     OPT_Wbuiltin_macro_redefined,
      OPT_Wc90_c99_compat,  OPT_Wcomment,
      OPT_Wdate_time,       OPT_Wdeprecated,
      OPT_Wendif_labels,    OPT_Wexpansion_to_defined,
      OPT_Wc11_c2x_compat};
  for (unsigned short row : shared_rows) {
    const int *set = static_cast<const int *>(
        option_variable_address(row, &global_options_set));
    if (!set || !*set)
      continue;
    copy_warning_to_preprocessor(&global_options, row, &w);
    switch (row) {
      case OPT_Wtraditional:
        o->cpp_warn_traditional = w.warn_traditional;
        break;
      case OPT_Wtrigraphs:
        o->warn_trigraphs = w.warn_trigraphs != 0;
        break;
      case OPT_Wundef:
        o->warn_undef = w.warn_undef;
        break;
      case OPT_Wvariadic_macros:
        o->cpp_warn_variadic_macros = w.warn_variadic_macros != 0;
        break;
      case OPT_Winvalid_utf8:
        o->cpp_warn_invalid_utf8 = (unsigned char)w.cpp_warn_invalid_utf8;
        break;
      case OPT_Wlong_long:
        o->cpp_warn_long_long = w.cpp_warn_long_long != 0;
        break;
      case OPT_Wmissing_include_dirs:
        o->warn_missing_include_dirs = w.warn_missing_include_dirs;
        break;
      case OPT_Wmultichar:
        o->warn_multichar = w.warn_multichar;
        break;
      case OPT_Wbidi_chars_:
        o->cpp_warn_bidirectional = (unsigned char)w.cpp_warn_bidirectional;
        break;
      case OPT_Wbuiltin_macro_redefined:
        o->warn_builtin_macro_redefined = w.warn_builtin_macro_redefined;
        break;
      case OPT_Wc90_c99_compat:
        o->cpp_warn_c90_c99_compat = (signed char)w.cpp_warn_c90_c99_compat;
        break;
      case OPT_Wcomment:
        o->warn_comments = w.warn_comments;
        break;
      case OPT_Wdate_time:
        o->warn_date_time = w.warn_date_time;
        break;
      case OPT_Wdeprecated:
        o->cpp_warn_deprecated = w.cpp_warn_deprecated;
        break;
      case OPT_Wendif_labels:
        o->warn_endif_labels = w.warn_endif_labels;
        break;
      case OPT_Wexpansion_to_defined:
        o->warn_expansion_to_defined = (unsigned char)w.warn_expansion_to_defined;
        break;
      case OPT_Wc11_c2x_compat:
        o->cpp_warn_c11_c2x_compat = (signed char)w.cpp_warn_c11_c2x_compat;
        break;
      default:
        break;
    }
  }
  if (global_options_set.cpp_warn_unused_macros)
    o->warn_unused_macros = global_options.cpp_warn_unused_macros != 0;
  o->cpp_pedantic = global_options.pedantic != 0;
}

// The rule's default target: the object the driver makes of the input,
// named after the input.
std::string default_object(const preprocess_job &job) {
  std::string stem = job.dumpbase, ext = job.dumpbase_ext;
  if (stem.empty()) {
    stem = job.input.substr(job.input.rfind('/') + 1);
    ext = stem.substr(std::min(stem.rfind('.'), stem.size()));
  }
  if (!ext.empty() && stem.size() > ext.size() &&
      stem.compare(stem.size() - ext.size(), std::string::npos, ext) == 0)
    stem.erase(stem.size() - ext.size());
  return stem + ".o";
}

FILE *open_output(const std::string &name) {
  if (name.empty() || name == "-")
    return stdout;
  FILE *f = fopen(name.c_str(), "w");
  // Larger blocks than the default: fewer writes for a large text.  The
  // stream needs a buffer of its own for that (without one the size is
  // not taken); a run opens at most the text and the dependency file.
  static char blocks[2][1 << 16];
  static unsigned blocks_used = 0;
  if (f && blocks_used < 2)
    setvbuf(f, blocks[blocks_used++], _IOFBF, sizeof blocks[0]);
  if (!f)
    fatal_error(UNKNOWN_LOCATION, "cannot open %qs for writing: %m",
                name.c_str());
  return f;
}

void close_output(FILE *f, const std::string &name) {
  if (f == stdout) {
    if (fflush(stdout))
      error_at_location(UNKNOWN_LOCATION, "error writing to %qs: %m",
                        "standard output");
    return;
  }
  if (ferror(f) | fclose(f))
    error_at_location(UNKNOWN_LOCATION, "error writing to %qs: %m",
                      name.c_str());
}

}  // namespace

const language_standard *find_language_standard(const char *name) {
  for (const language_standard &l : standards)
    if (!strcmp(l.name, name))
      return &l;
  return nullptr;
}

std::string vexcomp_data_file(const char *name) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return name;
  self[n] = '\0';
  return std::string(dirname(self)) + "/" + name;
}

// The input character set of every source file, for the diagnostics'
// file cache: it reads each file as the preprocessor did, so that columns
// and quotes match.
static std::string source_charset;

static const char *source_charset_of(const char *) {
  return source_charset.empty() ? nullptr : source_charset.c_str();
}

int run_preprocessor(const vexcomp_command_line &line,
                     const preprocess_job &job) {
  settings s;
  collect_settings(line, &s);
  int lang = job.assembler ? CLK_ASM : s.lang;

  static line_map_set set;
  line_map_set_init(&set, BUILTINS_LOCATION);
  line_table = &set;

  cpp_engine *engine = cpp_create_engine(lang, nullptr, &set);
  cpp_engine_options *o = cpp_engine_get_options(engine);
  o->discard_comments = !s.comments;
  o->discard_comments_in_macro_exp = !s.comments_in_macros;
  if (s.trigraphs)
    o->trigraphs = 1;
  o->print_include_names = s.list_includes;
  o->traditional = s.traditional;
  o->directives_only = s.directives_only;
  o->remap = s.remap;
  if (job.preprocessed)
    o->preprocessed = 1;
  if (s.input_charset) {
    o->input_charset = s.input_charset;
    o->cpp_input_charset_explicit = true;
  }
  // The preprocessor skips a UTF-8 byte-order mark; so does the cache.
  source_charset = s.input_charset ? s.input_charset : "";
  diagnostic_set_input_context(global_diagnostic_state, source_charset_of,
                               true);
  if (s.exec_charset)
    o->narrow_charset = s.exec_charset;
  if (s.wide_exec_charset)
    o->wide_charset = s.wide_exec_charset;
  if (global_options_set.flag_dollars_in_identifiers)
    o->dollars_in_ident = global_options.flag_dollars_in_identifiers != 0;
  if (global_options.max_include_depth > 0)
    o->max_include_depth = (unsigned)global_options.max_include_depth;
  o->track_macro_expansion = (unsigned char)s.track_macro_expansion;
  // The target: 64-bit intmax_t, 8-bit char (unsigned unless asked
  // otherwise), 32-bit int and an unsigned 32-bit wchar_t, little-endian.
  o->precision = 64;
  o->char_precision = 8;
  o->int_precision = 32;
  o->wchar_precision = 32;
  o->unsigned_char =
      !(global_options_set.flag_signed_char && global_options.flag_signed_char);
  o->unsigned_wchar = true;
  o->bytes_big_endian = false;
  copy_warning_options(o);
  o->deps.style = s.deps_style;
  o->deps.missing_files = s.deps_missing;
  o->deps.phony_targets = s.deps_phony;
  o->deps.need_preprocessor_output = s.deps_with_text;

  cpp_engine_callbacks *cb = cpp_engine_get_callbacks(engine);
  cb->diagnostic_hook = report;
  cb->suggestion_hook = suggest;
  cb->has_attribute_hook = has_attribute;
  cb->has_builtin_hook = has_builtin;
  cb->source_date_epoch_hook = source_date_epoch;
  cpp_apply_post_options(engine);
  // The execution sets, in the target's byte order and precisions (set
  // above); a set iconv cannot convert to is reported here.
  cpp_init_converters(engine);

  set_include_chains(engine, s, job);
  // clang's pragmas about macros (its <stdatomic.h> marks ATOMIC_VAR_INIT
  // deprecated) concern macros clang never sees in our text: they end here.
  for (const char *name : {"deprecated", "restrict_expansion", "final"})
    cpp_register_pragma_handler(engine, "clang", name, ignore_macro_pragma,
                                false);
  if (s.deps_style) {
    dependency_record *deps = cpp_engine_get_deps(engine);
    for (const auto &t : s.targets)
      deps_add_target(deps, t.first.c_str(), t.second);
    if (s.targets.empty() && s.deps_with_text)
      deps_add_target(deps, default_object(job).c_str(), true);
  }

  cpp_register_standard_macros(engine, s.hosted);
  if (!s.undef)
    define_target_macros(engine, job, lang);
  for (const auto &d : s.definitions) {
    const char *text = d.second.c_str();
    if (d.first == OPT_D)
      cpp_define_macro(engine, text);
    else if (d.first == OPT_U)
      cpp_undefine_macro(engine, text);
    else if (text[0] == '-')
      cpp_unassert_answer(engine, text + 1);
    else
      cpp_assert_answer(engine, text);
  }

  // Standard input has no name of its own; the empty name reads it.
  const char *main_name = job.input == "-" ? "" : job.input.c_str();
  live_engine = engine;
  if (!cpp_read_main_file(engine, main_name, false))
    return 1;
  // -imacros files: their definitions count, their text does not.
  for (const std::string &m : s.imacros)
    if (cpp_push_include(engine, m.c_str()))
      cpp_scan_no_output(engine);

  bool only_dependencies = s.deps_style && !s.deps_with_text;
  bool macro_list = s.dump_letters.find('M') != std::string::npos &&
                    !job.for_compile;
  FILE *out = nullptr;
  std::string out_name = job.output;
  // The text, or under -M and -MM the rules, go to the output.
  if (!only_dependencies || s.deps_file.empty())
    out = job.stream ? job.stream : open_output(out_name);

  text_writer_options wo;
  wo.line_markers = !s.no_line_markers;
  wo.list_includes = s.list_includes;
  // clang knows only UTF-8: in a compile the literals reach it as escapes
  // of the execution sets' bytes.  -E text keeps them as written.
  wo.convert_narrow = job.for_compile && s.exec_charset;
  wo.convert_wide = job.for_compile && s.wide_exec_charset;
  if (!job.for_compile)
    for (char letter : s.dump_letters)
      if (letter == 'D' || letter == 'N' || letter == 'I')
        wo.dump_macros = letter;
  bool write_text = !only_dependencies && !macro_list;
  FILE *null_stream = nullptr;
  if (!write_text && !(null_stream = fopen("/dev/null", "w")))
    fatal_error(UNKNOWN_LOCATION, "cannot open %qs for writing: %m",
                "/dev/null");
  text_writer_attach(engine, write_text ? out : null_stream, wo);
  text_writer_start(engine);
  // Command-line includes are read first, the first named first.
  for (size_t i = s.includes.size(); i-- > 0;)
    cpp_push_include(engine, s.includes[i].c_str());
  // The text modes hand their text over through their own calls.  A
  // compile needs the macros expanded, so directives-only scanning is for
  // -E output only; a traditional compile reaches us as -E already (the
  // driver preprocesses first, then compiles the text).
  if (s.traditional)
    text_writer_run_traditional(engine);
  else if (s.directives_only && !job.for_compile)
    text_writer_run_directives_only(engine);
  else
    text_writer_run(engine);
  if (null_stream)
    fclose(null_stream);
  if (macro_list && !only_dependencies)
    write_macro_definitions(engine, out);

  FILE *deps_out = nullptr;
  std::string deps_name;
  if (s.deps_style) {
    deps_name = !s.deps_file.empty() ? s.deps_file
                : s.deps_with_text   ? s.deps_md_file
                                     : out_name;
    deps_out = deps_name == out_name && out ? out : open_output(deps_name);
  }
  cpp_finish(engine, deps_out);
  if (deps_out && deps_out != out)
    close_output(deps_out, deps_name);
  if (out == job.stream) {
    if (fflush(out))
      error_at_location(UNKNOWN_LOCATION, "error writing to %qs: %m",
                        "memory");
  } else if (out) {
    close_output(out, out_name);
  }
  return errors_seen() ? 1 : 0;
}

void finish_preprocessor() {
  if (!live_engine)
    return;
  cpp_destroy_engine(live_engine);
  live_engine = nullptr;
  line_table = nullptr;
}
