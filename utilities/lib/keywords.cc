/*
 * Matches an argument against a null-terminated word list, where an optional parallel array of
 * fixed-size values tells which words are synonyms. A lookup gives an index or a negative code,
 * and match_keyword_or_die hands that code to the reporter as the reason for the failure. The
 * report and the word list are written before the exit function runs, so they come out even when
 * that function ends the process.
 */
#include "keywords.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "diagnostics.h"
#include "format.h"
#include "quote.h"
#include "translation.h"

void (*keyword_exit_function)() = keyword_failure_exit;

namespace {

// Compares raw bytes, so values whose type has padding can differ here while their members agree.
bool same_value(const void *values, size_t size, ptrdiff_t a, ptrdiff_t b) {
  return memcmp((const char *)values + a * size,
                (const char *)values + b * size, size) == 0;
}

} // namespace

ptrdiff_t match_keyword(const char *argument, const char *const *words,
                        const void *values, size_t value_size) {
  size_t n = strlen(argument);
  ptrdiff_t found = -1;
  bool ambiguous = false;
  for (ptrdiff_t i = 0; words[i]; ++i) {
    // An empty ARGUMENT has n = 0 and so is a prefix of every word.
    if (strncmp(words[i], argument, n) != 0)
      continue;
    if (strlen(words[i]) == n)
      return i;
    // Keeps the first candidate and compares later ones with it by value. The loop goes on even
    // after an ambiguity, since an exact match further down still wins: with "foobar", "foo" and
    // argument "foo" the result is 1.
    if (found == -1)
      found = i;
    else if (!values || !same_value(values, value_size, found, i))
      ambiguous = true;
  }
  return ambiguous ? -2 : found;
}

ptrdiff_t match_keyword_exact(const char *argument,
                              const char *const *words) {
  for (ptrdiff_t i = 0; words[i]; ++i)
    if (strcmp(words[i], argument) == 0)
      return i;
  return -1;
}

void report_invalid_keyword(const char *context, const char *argument,
                            ptrdiff_t problem) {
  report_error(0, 0,
               problem == -1 ? _("invalid argument %s for %s")
                             : _("ambiguous argument %s for %s"),
               quote_with_style_n(0, locale_quoting_style, argument),
               quote_name_n(1, context));
}

void list_valid_keywords(const char *const *words, const void *values,
                         size_t value_size) {
  fputs(_("Valid arguments are:"), stderr);
  ptrdiff_t line_start = 0;
  for (ptrdiff_t i = 0; words[i]; ++i) {
    // A value is compared only with the one that opened the current line, so synonyms must be
    // adjacent in WORDS to share it.
    if (i == 0 || !values || !same_value(values, value_size, line_start, i)) {
      stream_printf(stderr, "\n  - %s", quote_name(words[i]));
      line_start = i;
    } else {
      stream_printf(stderr, ", %s", quote_name(words[i]));
    }
  }
  putc('\n', stderr);
}

ptrdiff_t match_keyword_or_die(const char *context, const char *argument,
                               const char *const *words, const void *values,
                               size_t value_size, void (*exit_function)(),
                               bool allow_abbreviations) {
  ptrdiff_t r = allow_abbreviations
                    ? match_keyword(argument, words, values, value_size)
                    : match_keyword_exact(argument, words);
  if (r >= 0)
    return r;
  report_invalid_keyword(context, argument, r);
  list_valid_keywords(words, values, value_size);
  exit_function();
  return -1;
}

const char *keyword_of_value(const void *value, const char *const *words,
                             const void *values, size_t value_size) {
  for (ptrdiff_t i = 0; words[i]; ++i)
    if (memcmp(value, (const char *)values + i * value_size, value_size) == 0)
      return words[i];
  return nullptr;
}

void keyword_failure_exit() {
  stream_printf(stderr, _("Try '%s --help' for more information.\n"),
                get_program_name());
  exit(1);
}
