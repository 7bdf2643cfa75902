// Option-name suggestions and completions over every spelling of every row
// of the option table.
#include "vexel/opt-suggestions.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/opts-handlers.h"
#include "vexel/opts.h"
#include "vexel/spellcheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds a flat list of the ways options can be spelled and answers two questions from it: which
// spelling is closest to a mistyped one, and which ones begin with a prefix.
// build_option_suggestions walks the option table, expands rows with known arguments into one
// spelling per argument, and hands them to add_misspelling_candidates, which adds negated and long
// forms. The list is built on the first question and then reused, and the suggester owns its
// strings until it is destroyed. Candidates lack their first dash, which get_completions puts
// back.
#define SUGGEST_CHECK_FAILED(fn) \
  internal_check_failed("vexel/opt-suggestions", __LINE__, fn)

static bool starts_with(const char *text, const char *prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

static void push_candidate(vec<char *> **candidates, const char *first,
                           const char *second = "") {
  char *candidate = must_asprintf("%s%s", first, second);
  vec_push(*candidates, candidate);
}

void add_misspelling_candidates(vec<char *> **candidates,
                                const option_descriptor *row,
                                const char *spelling) {
  if (!candidates || !row || !spelling)
    SUGGEST_CHECK_FAILED("add_misspelling_candidates");

  // The "-gno-" guard row only keeps "-gno-" words from reaching "-g".
  const uint32_t considered = LANG_ALL | FLAG_DRIVER | FLAG_TARGET |
                              FLAG_COMMON | FLAG_JOINED | FLAG_UNDOCUMENTED;
  if ((row->flags & considered) == (FLAG_JOINED | FLAG_UNDOCUMENTED))
    return;

  push_candidate(candidates, spelling + 1);

  // Runs the prefix map backwards: decoding turns a prefix into its replacement, this turns the
  // replacement into the prefix. "-Wall" begins with "-W" and so yields "Wno-all", "-warn-all" and
  // "-warn-no-all". Negated rows are skipped for options that reject a negative form.
  for (const option_prefix_row &p : option_prefix_map) {
    if (p.negated && row->reject_negative())
      continue;
    if (!starts_with(spelling, p.replacement))
      continue;
    push_candidate(candidates, p.prefix + 1,
                   spelling + strlen(p.replacement));
  }

  // "--param NAME=" is the two-word form of "--param=NAME=".
  static const char param[] = "--param=";
  if (starts_with(spelling, param)) {
    char *candidate = must_strdup(spelling + 1);
    // sizeof counts the null byte, so it is 9 here, and index 6 is the "=" of "-param=", whose
    // first dash is already gone.
    candidate[sizeof param - 3] = ' ';
    vec_push(*candidates, candidate);
  }
}

option_suggester::~option_suggester() {
  for (unsigned i = 0; i < vec_length(option_suggestions_); ++i)
    free((*option_suggestions_)[i]);
  vec_free(option_suggestions_);
}

void option_suggester::build_option_suggestions(const char *prefix) {
  // A second build would append the same spellings again, so it is an internal error; callers test
  // built_ first.
  if (built_)
    SUGGEST_CHECK_FAILED("build_option_suggestions");
  built_ = true;
  vec<char *> **list = &option_suggestions_;
  for (size_t i = 0; i < OPTION_ROW_COUNT; ++i) {
    const option_descriptor &row = option_table[i];
    if (i == OPT_fsanitize_ || i == OPT_fsanitize_recover_) {
      add_misspelling_candidates(list, &row, row.text());
      // "all" only makes sense for turning sanitizers off.
      option_descriptor negated_row = row;
      // The "all" spelling built below already contains "no-", so this copy of the row refuses
      // negation; a "-fno-no-sanitize=all" form would be added otherwise.
      negated_row.attributes[0] |= ATTR_REJECT_NEGATIVE;
      for (const sanitizer_option_row *r = sanitizer_opts; r->name; ++r) {
        bool only_negated = i == OPT_fsanitize_ && strcmp(r->name, "all") == 0;
        const option_descriptor &base = only_negated ? negated_row : row;
        const char *base_text = only_negated ? "-fno-sanitize=" : row.text();
        char *spelling = must_asprintf("%s%s", base_text, r->name);
        add_misspelling_candidates(list, &base, spelling);
        // The candidates are fresh copies, so the temporary spelling can be freed at once.
        free(spelling);
      }
    } else if (row.kind == VAR_enum) {
      for (const option_enum_value *v =
               option_enum_table[row.enum_index].values();
           v->arg(); ++v) {
        char *spelling = must_asprintf("%s%s", row.text(), v->arg());
        add_misspelling_candidates(list, &row, spelling);
        free(spelling);
      }
      add_misspelling_candidates(list, &row, row.text());
    } else if (row.flags & FLAG_TARGET) {
      // Only the target hook sees the prefix, with null passed as "". If it returns null or an
      // empty list, the bare option text is added instead.
      const char **values = targetm_common.get_valid_option_values(
          static_cast<int>(i), prefix ? prefix : "");
      if (values && values[0]) {
        for (const char **v = values; *v; ++v) {
          char *spelling = must_asprintf("%s%s", row.text(), *v);
          add_misspelling_candidates(list, &row, spelling);
          free(spelling);
        }
      } else {
        add_misspelling_candidates(list, &row, row.text());
      }
    } else {
      add_misspelling_candidates(list, &row, row.text());
    }
  }
}

const char *option_suggester::suggest_option(const char *text) {
  if (!built_)
    build_option_suggestions(nullptr);
  if (!option_suggestions_)
    SUGGEST_CHECK_FAILED("suggest_option");
  return find_closest_string(text, option_suggestions_->data(),
                             option_suggestions_->length());
}

void option_suggester::get_completions(const char *prefix,
                                       vec<char *> **results) {
  // A null or empty prefix yields nothing, but a lone "-" is empty after the step below and
  // matches every candidate. "--par" is searched as "-par".
  if (!prefix || !*prefix)
    return;
  if (prefix[0] == '-')
    ++prefix;
  if (!built_)
    build_option_suggestions(prefix);
  if (!option_suggestions_)
    SUGGEST_CHECK_FAILED("get_completions");
  size_t length = strlen(prefix);
  for (unsigned i = 0; i < option_suggestions_->length(); ++i) {
    const char *candidate = (*option_suggestions_)[i];
    if (strncmp(candidate, prefix, length) == 0)
      vec_push(*results, must_asprintf("-%s", candidate));
  }
}

void option_suggester::print_completions(const char *prefix) {
  // get_completions hands over ownership of the strings, so each is freed after printing, and then
  // the vector.
  vec<char *> *results = nullptr;
  get_completions(prefix, &results);
  for (unsigned i = 0; i < vec_length(results); ++i) {
    puts((*results)[i]);
    free((*results)[i]);
  }
  vec_free(results);
}
