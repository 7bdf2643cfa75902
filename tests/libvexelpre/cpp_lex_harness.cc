// Test client of the preprocessor: runs an engine on one file with the
// callbacks a front end gives and prints one line per token on standard
// output ("LINE:COL KIND SPELLING FLAGS...") and every diagnostic as the
// driver's diagnostics show it on standard error.
//
//   cpp_lex_harness [options] FILE
//     -std=NAME          language (gnu89 ... c2x, c++98 ... c++23, gnu++NN,
//                        asm); default gnu17
//     -pedantic -trigraphs -Wtrigraphs -Wno-trigraphs -Wcomments
//     -Winvalid-utf8[=2] -Wc90-c99-compat -Wc++11-compat -Wno-literal-suffix
//     -Wbidi=N           bidirectional-control level (bits 1, 2, 4)
//     -Wcxx-operator-names  -fno-dollars  -fno-extended-identifiers
//     -Wnormalized=N     warn about identifiers above normalisation level N
//     -fallthrough=N     fall-through comment level
//     -C                 keep comments as tokens
//     -system            the file is a system header
//     -ranges            after each diagnostic, list its further ranges
//     -peek=N            before each token, print the token N places ahead
//     -fexec-charset=NAME -fwide-exec-charset=NAME  execution character sets
//     -little-endian -funsigned-char -fsigned-wchar -Wno-multichar
//     -wchar-precision=N -int-precision=N
//     -literals          after each string or character token, a line
//                        "= KIND BYTES" with its interpreted bytes in hex, or
//                        "= value V chars N signed|unsigned"
//     -concat            as -literals, but adjacent string tokens are
//                        interpreted together when the run ends
//     -spans             with -literals or -concat, also the source column
//                        of each interpreted byte ("= spans C C ...")
//     -count             print only the number of tokens
//     -precision=N -Wundef -Wsign-change -Wtraditional -Wno-endif-labels
//     -Wexpansion-to-defined -preprocessed -fno-deprecated -fmodules
//     -DNAME[=VALUE] -UNAME -APRED=ANSWER -A-PRED=ANSWER
//                        definitions and assertions run before the file
//     -deferred=NAME     register NAME as a deferred pragma (identifier 1)
//     -suggest           offer a directive name as a spelling suggestion
//     -standard-macros   register the built-in and standard macros first
//     -follow            find and stack included files (implied by the
//                        options below); without it includes are only
//                        reported
//     -iquote DIR -I DIR -isystem DIR -idirafter DIR
//                        include chains: quote, bracket, system, after
//     -I-                the quote chain ignores the source's directory
//     -include FILE      a command-line include before the file
//     -remap -H          header-name maps; list included files
//     -finput-charset=NAME  character set of the files read
//     -ftrack-macro-expansion=N  virtual locations of expanded tokens
//                        (0 off, 1 per parameter, 2 per token; default 2)
//     -locations         one line per token with where its location
//                        resolves: "SPELLING exp L:C spell L:C def L:C"
//                        and, for a token of an expansion, "in" and the
//                        macros from the innermost out
//     -traditional-cpp   traditional preprocessing: "LINE: TEXT" per line
//     -fdirectives-only  directives-only scanning: "@print N: TEXT",
//                        "@location LINE", "@token KIND SPELLING"
//     -CC                keep comments, in macro expansions too
//     -M -MM -MD -MMD -MG -MP -MF FILE -MT TARGET -MQ TARGET
//                        dependency rules, written at the end to the -MF
//                        file or to standard output
// Directives' effects are printed as lines starting with "#": defines,
// undefines, includes, idents, file changes, the working directory named
// by preprocessed input, unknown pragmas, and at the
// end the file's controlling macro.
#include "libvexelpre/charset-convert.h"
#include "libvexelpre/cpp-engine.h"
#include "libvexelpre/cpp-files.h"
#include "libvexelpre/cpp-literals.h"
#include "libvexelpre/macro-internal.h"
#include "harness_text_modes.h"
#include "vexel/diagnostic.h"
#include "vexel/intl.h"
#include "vexel/vexel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

bool show_ranges;
const char *kind_label(int kind);

// Interpreted literals (-literals, -concat, -spans).
bool show_literals, concat_literals, show_spans;
std::vector<preprocessing_token> string_run;

bool is_string_kind(int kind) {
  return kind >= CPP_STRING && kind <= CPP_UTF8STRING;
}

bool is_char_kind(int kind) {
  return kind >= CPP_CHAR && kind <= CPP_UTF8CHAR;
}

void print_spans(cpp_engine *engine, const preprocessing_token *tokens,
                 size_t count, int kind) {
  std::vector<literal_location_reader> readers;
  std::vector<cpp_counted_string> texts;
  for (size_t i = 0; i < count; i++) {
    readers.emplace_back(tokens[i].location, line_table);
    texts.push_back(tokens[i].val.str);
  }
  substring_range_list ranges;
  if (const char *error = cpp_string_literal_ranges(
          engine, texts.data(), readers.data(), count, &ranges, kind)) {
    printf("= spans: %s\n", error);
    return;
  }
  printf("= spans");
  for (int i = 0; i < ranges.count(); i++) {
    source_span r = ranges.range(i);
    expanded_location a = expand_at_spelling_point(r.start,
                                                   LOCATION_ASPECT_CARET);
    expanded_location b = expand_at_spelling_point(r.finish,
                                                   LOCATION_ASPECT_CARET);
    if (a.column == b.column)
      printf(" %d", a.column);
    else
      printf(" %d-%d", a.column, b.column);
  }
  putchar('\n');
}

// Interprets COUNT adjacent string tokens as one literal: the kind of the
// first prefixed one, as a front end joins them.
void print_strings(cpp_engine *engine, const preprocessing_token *tokens,
                   size_t count) {
  int kind = CPP_STRING;
  for (size_t i = 0; i < count; i++)
    if (tokens[i].kind != CPP_STRING) {
      kind = tokens[i].kind;
      break;
    }
  std::vector<cpp_counted_string> texts;
  for (size_t i = 0; i < count; i++)
    texts.push_back(tokens[i].val.str);
  cpp_counted_string out = {0, nullptr};
  if (!cpp_interpret_string(engine, texts.data(), count, &out, kind)) {
    printf("= failed\n");
    return;
  }
  printf("= %s", kind_label(kind));
  for (unsigned i = 0; i < out.length; i++)
    printf(" %02x", out.text[i]);
  putchar('\n');
  free(const_cast<unsigned char *>(out.text));
  if (show_spans)
    print_spans(engine, tokens, count, kind);
}

void flush_string_run(cpp_engine *engine) {
  if (!string_run.empty())
    print_strings(engine, string_run.data(), string_run.size());
  string_run.clear();
}

void print_literal(cpp_engine *engine, const preprocessing_token *token) {
  if (token->kind == CPP_PADDING)
    return;
  if (concat_literals && !is_string_kind(token->kind))
    flush_string_run(engine);
  if (is_string_kind(token->kind)) {
    if (concat_literals)
      string_run.push_back(*token);
    else
      print_strings(engine, token, 1);
  } else if (is_char_kind(token->kind)) {
    unsigned chars;
    int unsignedp;
    cppchar_t value =
        cpp_character_constant_value(engine, token, &chars, &unsignedp);
    printf("= value %ld chars %u %s\n",
           unsignedp ? (long)value : (long)(int32_t)value, chars,
           unsignedp ? "unsigned" : "signed");
  }
}

expanded_location where(location_t loc) {
  return expand_at_spelling_point(loc, LOCATION_ASPECT_CARET);
}

void on_define(cpp_engine *, location_t loc, identifier_node *node) {
  printf("# %d define %s\n", where(loc).line, node->spelling);
}

void on_undef(cpp_engine *, location_t loc, identifier_node *node) {
  printf("# %d undef %s\n", where(loc).line, node->spelling);
}

void on_include(cpp_engine *, location_t loc, const unsigned char *dir,
                const char *name, int angle, const preprocessing_token **) {
  printf("# %d %s %c%s%c\n", where(loc).line, dir, angle ? '<' : '"', name,
         angle ? '>' : '"');
}

void on_ident(cpp_engine *, location_t loc, const cpp_counted_string *s) {
  printf("# %d ident %.*s\n", where(loc).line, (int)s->length, s->text);
}

void on_file_change(cpp_engine *, const ordinary_line_map *map) {
  if (map)
    printf("# file %s line %u sysp %d reason %d\n", map->to_file,
           map->to_line, map->sysp, map->reason);
}

void on_dir_change(cpp_engine *, const char *dir) {
  printf("# dir %s\n", dir);
}

void on_unknown_pragma(cpp_engine *, location_t loc) {
  printf("# %d unknown pragma\n", where(loc).line);
}

const char *suggest(cpp_engine *, const char *name,
                    const char *const *candidates) {
  // The first candidate that differs from NAME by one inserted letter.
  size_t n = strlen(name);
  for (; *candidates; candidates++) {
    const char *c = *candidates;
    if (strlen(c) != n + 1)
      continue;
    size_t i = 0;
    while (i < n && c[i] == name[i])
      i++;
    if (!strcmp(c + i + 1, name + i))
      return c;
  }
  return nullptr;
}

struct language_name {
  const char *name;
  int code;
};

const language_name languages[] = {
    {"gnu89", CLK_GNUC89},   {"gnu99", CLK_GNUC99},   {"gnu11", CLK_GNUC11},
    {"gnu17", CLK_GNUC17},   {"gnu2x", CLK_GNUC2X},   {"c89", CLK_STDC89},
    {"c94", CLK_STDC94},     {"c99", CLK_STDC99},     {"c11", CLK_STDC11},
    {"c17", CLK_STDC17},     {"c2x", CLK_STDC2X},     {"gnu++98", CLK_GNUCXX},
    {"c++98", CLK_CXX98},    {"gnu++11", CLK_GNUCXX11}, {"c++11", CLK_CXX11},
    {"gnu++14", CLK_GNUCXX14}, {"c++14", CLK_CXX14}, {"gnu++17", CLK_GNUCXX17},
    {"c++17", CLK_CXX17},    {"gnu++20", CLK_GNUCXX20}, {"c++20", CLK_CXX20},
    {"gnu++23", CLK_GNUCXX23}, {"c++23", CLK_CXX23}, {"asm", CLK_ASM},
};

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

bool report(cpp_engine *, int level, int reason, annotated_location *loc,
            const char *message, va_list *args) {
  diagnostic_record record;
  diagnostic_set_info_translated(&record, message, args, loc,
                                 kind_of_level(level));
  bool shown = diagnostic_report(global_diagnostic_state, &record);
  if (shown && show_ranges) {
    fflush(stderr);
    if (reason)
      fprintf(stderr, "  reason %d\n", reason);
    for (unsigned i = 0; i < loc->range_count(); i++) {
      const location_range *r = loc->range_at(i);
      expanded_location x = loc->expand_range(i);
      fprintf(stderr, "  range %u: %d:%d", i, x.line, x.column);
      if (r->label) {
        range_label_text t = r->label->text_for_range(i);
        fprintf(stderr, " \"%s\"", t.text);
        if (t.owned)
          free(t.text);
      }
      fputc('\n', stderr);
    }
  }
  return shown;
}

struct flag_name {
  unsigned bit;
  const char *name;
};

const flag_name flag_names[] = {
    {PREV_WHITE, "WS"},        {DIGRAPH, "DIGRAPH"},
    {PRAGMA_OP, "PRAGMA_OP"},
    {NAMED_OP, "NAMED_OP"},    {PREV_FALLTHROUGH, "FALLTHROUGH"},
    {COLON_SCOPE, "COLON_SCOPE"}, {NO_EXPAND, "NO_EXPAND"},
    {BOL, "BOL"},
};

const char *kind_label(int kind) {
  static const char *const names[] = {
#define TOKEN_OP(name, spelling) "OP",
#define TOKEN_KIND(name, category) #name,
#include "libvexelpre/token-kinds.def"
#undef TOKEN_OP
#undef TOKEN_KIND
  };
  return names[kind];
}

void print_token(cpp_engine *engine, const preprocessing_token *token) {
  expanded_location x = expand_at_spelling_point(token->location,
                                                 LOCATION_ASPECT_CARET);
  printf("%d:%d %s", x.line, x.column, kind_label(token->kind));
  if (token->kind == CPP_PRAGMA)
    printf(" %u", token->val.pragma);
  if (token_spelling_category(token->kind) != 3) {
    std::string text(token_spelling_size(token) + 1, '\0');
    unsigned char *start = reinterpret_cast<unsigned char *>(&text[0]);
    unsigned char *end = spell_token(engine, token, start, true);
    text.resize((size_t)(end - start));
    std::string shown;
    for (char c : text) {
      if (c == '\n')
        shown += "\\n";
      else
        shown += c;
    }
    putchar(' ');
    fwrite(shown.data(), 1, shown.size(), stdout);
  }
  for (const flag_name &f : flag_names)
    if (token->flags & f.bit)
      printf(" %s", f.name);
  putchar('\n');
}

bool use_epoch, use_attribute, use_builtin;
size_t expansion_limit_mib;
int64_t fixed_epoch;
int attribute_answer, builtin_answer;

// The feature-test hooks read their operand, "( tokens )", as a client
// does.
void skip_operand(cpp_engine *engine) {
  const preprocessing_token *t;
  do
    t = cpp_next_token(engine);
  while (t->kind == CPP_PADDING);
  if (t->kind != CPP_OPEN_PAREN)
    return;
  for (int depth = 1; depth > 0;) {
    t = cpp_next_token(engine);
    if (t->kind == CPP_EOF)
      break;
    if (t->kind == CPP_OPEN_PAREN)
      depth++;
    else if (t->kind == CPP_CLOSE_PAREN)
      depth--;
  }
}

// The expanded text, spaced as a textual output must be: a blank where the
// source had one or where two tokens would otherwise run together, a new
// line for each source line and a line marker after a longer jump.
void print_expanded(cpp_engine *engine) {
  const preprocessing_token *source = nullptr;
  preprocessing_token prev = {};
  bool have_prev = false, avoid_paste = false;
  int line = 1;
  for (;;) {
    location_t loc;
    const preprocessing_token *token =
        cpp_next_token_with_location(engine, &loc);
    if (token->kind == CPP_PADDING) {
      avoid_paste = true;
      if (!source ||
          (!(source->flags & PREV_WHITE) && token->val.source == nullptr))
        source = token->val.source;
      continue;
    }
    if (token->kind == CPP_EOF)
      break;
    // Lines follow the expansion point: a macro's tokens belong to the
    // line that invoked it.
    expanded_location x = expand_location(loc);
    if (x.line > line) {
      if (x.line - line > 8) {
        printf("\n# %d \"%s\"\n", x.line, x.file ? x.file : "");
      } else {
        while (line < x.line) {
          putchar('\n');
          line++;
        }
      }
      line = x.line;
      have_prev = false;
      avoid_paste = false;
      source = nullptr;
    }
    if (have_prev) {
      if (avoid_paste) {
        const preprocessing_token *s = source ? source : token;
        if ((s->flags & PREV_WHITE) || tokens_would_paste(engine, &prev, token))
          putchar(' ');
      } else if (token->flags & PREV_WHITE) {
        putchar(' ');
      }
    }
    avoid_paste = false;
    source = nullptr;
    write_token(token, stdout);
    prev = *token;
    have_prev = true;
  }
  putchar('\n');
}

// The three points a location resolves to, and the macros whose
// expansions hold it, innermost first.
void print_token_locations(cpp_engine *engine, const preprocessing_token *token,
                           location_t loc) {
  std::string text = "EOF";
  if (token->kind != CPP_EOF) {
    text.assign(token_spelling_size(token) + 1, '\0');
    unsigned char *start = reinterpret_cast<unsigned char *>(&text[0]);
    text.resize((size_t)(spell_token(engine, token, start, true) - start));
  }
  printf("%s", text.c_str());
  static const char *const names[3] = {"exp", "spell", "def"};
  for (int kind = 0; kind < 3; kind++) {
    location_t r = linemap_resolve_location(
        line_table, loc, static_cast<location_resolve_kind>(kind), nullptr);
    expanded_location x = expand_at_spelling_point(r, LOCATION_ASPECT_CARET);
    printf(" %s %d:%d", names[kind], x.line, x.column);
  }
  if (linemap_from_macro_expansion(line_table, loc)) {
    printf(" in");
    while (linemap_from_macro_expansion(line_table, loc)) {
      const macro_line_map *map = static_cast<const macro_line_map *>(
          linemap_find_map(line_table, loc));
      printf(" %s", linemap_macro_map_name(map));
      loc = map->expansion;
    }
  }
  putchar('\n');
}

}  // namespace

int main(int argc, char **argv) {
  progname = "cpp_lex_harness";
  localization_init();
  diagnostic_state_init(global_diagnostic_state, 0);
  diagnostic_setup_colors(global_diagnostic_state, -1);
  diagnostic_url_format_init(global_diagnostic_state, -1);
  global_diagnostic_state->show_column = true;

  int lang = CLK_GNUC17;
  const char *path = nullptr;
  bool system = false, count_only = false, expanded_text = false;
  int text_mode = 0;  // 1 traditional, 2 directives only
  bool locations = false;
  int peek = -1;
  const char *settings[64];
  int nsettings = 0;
  bool follow = false, ignore_source_dir = false;
  std::vector<std::pair<std::string, int>> chains[4];  // quote bracket system after
  std::vector<std::pair<std::string, bool>> targets;
  std::vector<std::string> cmdline_includes;
  const char *deps_file = nullptr;
  cpp_dependency_options deps{};
  bool remap = false, list_includes = false;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    static const char *const chain_options[4] = {"-iquote", "-I", "-isystem",
                                                 "-idirafter"};
    bool chain_option = false;
    for (int c = 0; c < 4; c++)
      if (!strcmp(a, chain_options[c]) && i + 1 < argc) {
        chains[c].push_back({argv[++i], c >= 2 ? 1 : 0});
        follow = chain_option = true;
      }
    if (chain_option)
      continue;
    if (!strcmp(a, "-follow")) {
      follow = true;
    } else if (!strcmp(a, "-I-")) {
      ignore_source_dir = follow = true;
    } else if (!strcmp(a, "-include") && i + 1 < argc) {
      cmdline_includes.push_back(argv[++i]);
      follow = true;
    } else if (!strcmp(a, "-remap")) {
      remap = true;
    } else if (!strcmp(a, "-H")) {
      list_includes = true;
    } else if (!strcmp(a, "-M") || !strcmp(a, "-MD")) {
      deps.style = 2;
      deps.need_preprocessor_output = a[2] == 'D';
      follow = true;
    } else if (!strcmp(a, "-MM") || !strcmp(a, "-MMD")) {
      deps.style = 1;
      deps.need_preprocessor_output = a[3] == 'D';
      follow = true;
    } else if (!strcmp(a, "-MG")) {
      deps.missing_files = true;
    } else if (!strcmp(a, "-MP")) {
      deps.phony_targets = true;
    } else if (!strcmp(a, "-MF") && i + 1 < argc) {
      deps_file = argv[++i];
    } else if ((!strcmp(a, "-MT") || !strcmp(a, "-MQ")) && i + 1 < argc) {
      targets.push_back({argv[i + 1], a[2] == 'Q'});
      i++;
    } else if (!strncmp(a, "-std=", 5)) {
      bool found = false;
      for (const language_name &l : languages)
        if (!strcmp(a + 5, l.name))
          lang = l.code, found = true;
      if (!found) {
        fprintf(stderr, "unknown language %s\n", a + 5);
        return 2;
      }
    } else if (!strcmp(a, "-system")) {
      system = true;
    } else if (!strcmp(a, "-ranges")) {
      show_ranges = true;
    } else if (!strcmp(a, "-literals")) {
      show_literals = true;
    } else if (!strcmp(a, "-concat")) {
      show_literals = concat_literals = true;
    } else if (!strcmp(a, "-spans")) {
      show_spans = true;
    } else if (!strcmp(a, "-E")) {
      expanded_text = true;
    } else if (!strcmp(a, "-traditional-cpp")) {
      text_mode = 1;
    } else if (!strcmp(a, "-fdirectives-only")) {
      text_mode = 2;
    } else if (!strcmp(a, "-locations")) {
      locations = true;
    } else if (!strcmp(a, "-count")) {
      count_only = true;
    } else if (!strncmp(a, "-peek=", 6)) {
      peek = atoi(a + 6);
    } else if (a[0] == '-' && a[1]) {
      if (nsettings == 64)
        return 2;
      settings[nsettings++] = a;
    } else {
      path = a;
    }
  }
  if (!path)
    return 2;

  converted_source src = {nullptr, nullptr, 0};
  if (!follow)
    src = cpp_read_converted_source(path, nullptr);
  if (!follow && !src.data) {
    fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }

  static line_map_set set;
  line_map_set_init(&set, BUILTINS_LOCATION);
  line_table = &set;

  cpp_engine *engine = cpp_create_engine(lang, nullptr, &set);
  cpp_engine_options *o = cpp_engine_get_options(engine);
  for (int i = 0; i < nsettings; i++) {
    const char *a = settings[i];
    if (!strcmp(a, "-pedantic"))
      o->cpp_pedantic = 1;
    else if (!strcmp(a, "-trigraphs"))
      o->trigraphs = 1;
    else if (!strcmp(a, "-Wtrigraphs"))
      o->warn_trigraphs = 1;
    else if (!strcmp(a, "-Wno-trigraphs"))
      o->warn_trigraphs = 0;
    else if (!strcmp(a, "-Wcomments"))
      o->warn_comments = 1;
    else if (!strcmp(a, "-Winvalid-utf8"))
      o->cpp_warn_invalid_utf8 = 1;
    else if (!strcmp(a, "-Winvalid-utf8=2"))
      o->cpp_warn_invalid_utf8 = 2;
    else if (!strcmp(a, "-Wc90-c99-compat"))
      o->cpp_warn_c90_c99_compat = 1;
    else if (!strcmp(a, "-Wc++11-compat"))
      o->cpp_warn_cxx11_compat = true;
    else if (!strcmp(a, "-Wno-literal-suffix"))
      o->warn_literal_suffix = 0;
    else if (!strncmp(a, "-Wbidi=", 7))
      o->cpp_warn_bidirectional = (unsigned char)atoi(a + 7);
    else if (!strcmp(a, "-Wcxx-operator-names"))
      o->warn_cxx_operator_names = 1;
    else if (!strcmp(a, "-fno-dollars"))
      o->dollars_in_ident = 0;
    else if (!strcmp(a, "-fno-extended-identifiers"))
      o->extended_identifiers = 0;
    else if (!strncmp(a, "-Wnormalized=", 13))
      o->warn_normalize = atoi(a + 13);
    else if (!strncmp(a, "-fallthrough=", 13))
      o->cpp_warn_implicit_fallthrough = (unsigned char)atoi(a + 13);
    else if (!strcmp(a, "-C"))
      o->discard_comments = 0;
    else if (!strcmp(a, "-CC"))
      o->discard_comments = o->discard_comments_in_macro_exp = 0;
    else if (!strncmp(a, "-precision=", 11))
      o->precision = (unsigned)atoi(a + 11);
    else if (!strcmp(a, "-Wundef"))
      o->warn_undef = 1;
    else if (!strcmp(a, "-Wsign-change"))
      o->warn_num_sign_change = 1;
    else if (!strcmp(a, "-Wtraditional"))
      o->cpp_warn_traditional = 1;
    else if (!strcmp(a, "-Wno-endif-labels"))
      o->warn_endif_labels = 0;
    else if (!strcmp(a, "-Wexpansion-to-defined"))
      o->warn_expansion_to_defined = 1;
    else if (!strcmp(a, "-preprocessed"))
      o->preprocessed = 1;
    else if (!strcmp(a, "-fno-deprecated"))
      o->cpp_warn_deprecated = 0;
    else if (!strcmp(a, "-Wunused-macros"))
      o->warn_unused_macros = 1;
    else if (!strcmp(a, "-Wdate-time"))
      o->warn_date_time = 1;
    else if (!strcmp(a, "-Wbuiltin-macro-redefined"))
      o->warn_builtin_macro_redefined = 1;
    else if (!strcmp(a, "-Wno-builtin-macro-redefined"))
      o->warn_builtin_macro_redefined = 0;
    else if (!strcmp(a, "-Wno-variadic-macros"))
      o->cpp_warn_variadic_macros = 0;
    else if (!strcmp(a, "-std-conforming"))
      o->std = 1;
    else if (!strncmp(a, "-expansion-limit=", 17))
      expansion_limit_mib = (size_t)atol(a + 17);
    else if (!strncmp(a, "-epoch=", 7))
      fixed_epoch = strtoll(a + 7, nullptr, 10), use_epoch = true;
    else if (!strncmp(a, "-has-attribute=", 15))
      attribute_answer = atoi(a + 15), use_attribute = true;
    else if (!strncmp(a, "-has-builtin=", 13))
      builtin_answer = atoi(a + 13), use_builtin = true;
    else if (!strncmp(a, "-ftrack-macro-expansion=", 24))
      o->track_macro_expansion = (unsigned char)atoi(a + 24);
    else if (!strcmp(a, "-fmodules"))
      o->module_directives = 1;
    else if (!strncmp(a, "-finput-charset=", 16))
      o->input_charset = a + 16;
    else if (!strncmp(a, "-fexec-charset=", 15))
      o->narrow_charset = a + 15;
    else if (!strncmp(a, "-fwide-exec-charset=", 20))
      o->wide_charset = a + 20;
    else if (!strcmp(a, "-little-endian"))
      o->bytes_big_endian = false;
    else if (!strcmp(a, "-funsigned-char"))
      o->unsigned_char = true;
    else if (!strcmp(a, "-fsigned-wchar"))
      o->unsigned_wchar = false;
    else if (!strcmp(a, "-Wno-multichar"))
      o->warn_multichar = 0;
    else if (!strncmp(a, "-wchar-precision=", 17))
      o->wchar_precision = (unsigned)atoi(a + 17);
    else if (!strncmp(a, "-int-precision=", 15))
      o->int_precision = (unsigned)atoi(a + 15);
    else if (!strncmp(a, "-D", 2) || !strncmp(a, "-U", 2) ||
             !strncmp(a, "-A", 2) || !strncmp(a, "-deferred=", 10) ||
             !strcmp(a, "-suggest") || !strcmp(a, "-standard-macros"))
      ;  // after the options are settled
    else {
      fprintf(stderr, "unknown option %s\n", a);
      return 2;
    }
  }
  if (text_mode == 1)
    o->traditional = 1;
  if (text_mode == 2)
    o->directives_only = true;
  cpp_engine_callbacks *cb = cpp_engine_get_callbacks(engine);
  cb->diagnostic_hook = report;
  if (!expanded_text) {
    cb->define_hook = on_define;
    cb->undef_hook = on_undef;
  }
  cb->include_hook = on_include;
  cb->ident_hook = on_ident;
  cb->unknown_pragma_hook = on_unknown_pragma;
  cb->dir_change_hook = on_dir_change;
  o->deps = deps;
  o->remap = remap;
  o->print_include_names = list_includes;
  if (expansion_limit_mib)
    cpp_macro_state(engine)->expansion_limit = expansion_limit_mib << 20;
  if (use_epoch)
    cb->source_date_epoch_hook = [](cpp_engine *) { return fixed_epoch; };
  if (use_attribute)
    cb->has_attribute_hook = [](cpp_engine *e, bool c) {
      skip_operand(e);
      return attribute_answer + (c ? 1000 : 0);
    };
  if (use_builtin)
    cb->has_builtin_hook = [](cpp_engine *e) {
      skip_operand(e);
      return builtin_answer;
    };
  cpp_apply_post_options(engine);
  cpp_init_converters(engine);

  // The chains are linked quote -> bracket -> system -> after; the bracket
  // chain starts at the first directory after the quote directories.
  std::vector<search_dir> dirs;
  size_t total = 0;
  for (auto &c : chains)
    total += c.size();
  dirs.resize(total);
  size_t n = 0;
  search_dir *bracket = nullptr;
  for (int c = 0; c < 4; c++)
    for (auto &d : c == 0 ? chains[0] : chains[c]) {
      search_dir &sd = dirs[n];
      sd = search_dir();
      sd.name = const_cast<char *>(d.first.c_str());
      sd.sysp = (unsigned char)d.second;
      if (n)
        dirs[n - 1].next = &sd;
      if (c >= 1 && !bracket)
        bracket = &sd;
      n++;
    }
  if (follow)
    cpp_set_include_chains(engine, n ? &dirs[0] : nullptr, bracket,
                           ignore_source_dir);
  if (follow) {
    if (dependency_record *d = cpp_engine_get_deps(engine))
      for (auto &t : targets)
        deps_add_target(d, t.first.c_str(), t.second);
  }

  if (!follow) {
    linemap_add_ordinary_map(&set, LC_ENTER, system ? 1 : 0, path, 1);
    linemap_start_line(&set, 1, 80);
  }
  for (int i = 0; i < nsettings; i++) {
    const char *a = settings[i];
    if (!strcmp(a, "-standard-macros"))
      cpp_register_standard_macros(engine, true);
    else if (!strncmp(a, "-D", 2))
      cpp_define_macro(engine, a + 2);
    else if (!strncmp(a, "-U", 2))
      cpp_undefine_macro(engine, a + 2);
    else if (!strncmp(a, "-A-", 3))
      cpp_unassert_answer(engine, a + 3);
    else if (!strncmp(a, "-A", 2))
      cpp_assert_answer(engine, a + 2);
    else if (!strncmp(a, "-deferred=", 10))
      cpp_register_deferred_pragma(engine, nullptr, a + 10, 1, false, false);
    else if (!strcmp(a, "-suggest"))
      cb->suggestion_hook = suggest;
  }
  if (follow) {
    if (!cpp_read_main_file(engine, path, false)) {
      cpp_destroy_engine(engine);
      line_table = nullptr;
      diagnostic_state_finish(global_diagnostic_state);
      return 1;
    }
    if (system)
      cpp_set_buffer_system_header(engine, 1);
    cb->file_change_hook = on_file_change;
    // Command-line includes are stacked above the main file and read first.
    for (size_t i = cmdline_includes.size(); i-- > 0;)
      cpp_push_include(engine, cmdline_includes[i].c_str());
  } else {
    cb->file_change_hook = on_file_change;
    push_input_buffer(engine, reinterpret_cast<unsigned char *>(src.data),
                      src.len, false);
    cpp_set_main_buffer(engine);
    if (system)
      cpp_set_buffer_system_header(engine, 1);
  }

  unsigned long tokens = 0;
  if (text_mode == 1) {
    print_traditional(engine);
    goto finished;
  }
  if (text_mode == 2) {
    cpp_directive_only_process(engine, nullptr, print_directives_only_task);
    goto finished;
  }
  if (expanded_text) {
    print_expanded(engine);
    goto finished;
  }
  while (locations) {
    location_t loc;
    const preprocessing_token *token =
        cpp_next_token_with_location(engine, &loc);
    if (token->kind != CPP_PADDING)
      print_token_locations(engine, token, loc);
    if (token->kind == CPP_EOF)
      goto finished;
  }
  for (;;) {
    if (peek >= 0) {
      const preprocessing_token *ahead = lex_peek_token(engine, peek);
      printf("peek ");
      print_token(engine, ahead);
    }
    const preprocessing_token *token = cpp_next_token(engine);
    if (!count_only)
      print_token(engine, token);
    if (show_literals)
      print_literal(engine, token);
    if (token->kind == CPP_EOF)
      break;
    tokens++;
  }
  if (count_only)
    printf("%lu\n", tokens);
finished:
  if (follow) {
    if (const identifier_node *guard =
            cpp_file_controlling_macro(cpp_main_file(engine)))
      printf("# guard %s\n", guard->spelling);
    FILE *out = stdout;
    if (deps.style && deps_file && !(out = fopen(deps_file, "w"))) {
      fprintf(stderr, "cannot write %s\n", deps_file);
      return 1;
    }
    cpp_finish(engine, deps.style ? out : nullptr);
    if (out != stdout)
      fclose(out);
  } else {
    if (identifier_node *guard = cpp_controlling_macro(engine))
      printf("# guard %s\n", guard->spelling);
    cpp_finish(engine, nullptr);
  }

  cpp_destroy_engine(engine);
  free(src.to_free);
  line_table = nullptr;
  int status = errors_seen() ? 1 : 0;
  diagnostic_state_finish(global_diagnostic_state);
  return status;
}
