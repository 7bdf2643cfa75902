// Matching an option argument against a fixed list of words, with
// unambiguous abbreviations and synonyms (words of equal value).
#pragma once

#include <stddef.h>

// Index of the word ARGUMENT names exactly, else of the only word (or group
// of synonyms) it abbreviates; -1 none, -2 ambiguous.  VALUES (may be null)
// holds one element of VALUE_SIZE bytes per word.
ptrdiff_t match_keyword(const char *argument, const char *const *words,
                        const void *values, size_t value_size);
ptrdiff_t match_keyword_exact(const char *argument, const char *const *words);

// "invalid argument %s for %s" (PROBLEM -1) or "ambiguous argument %s for
// %s", reported without ending the program.
void report_invalid_keyword(const char *context, const char *argument,
                            ptrdiff_t problem);
// "Valid arguments are:" and the words, synonyms on one line.
void list_valid_keywords(const char *const *words, const void *values,
                         size_t value_size);

// The index of the match; otherwise reports, lists and calls EXIT_FUNCTION
// (-1 if that returns).
ptrdiff_t match_keyword_or_die(const char *context, const char *argument,
                               const char *const *words, const void *values,
                               size_t value_size, void (*exit_function)(),
                               bool allow_abbreviations);

// The first word of VALUE, or null.
const char *keyword_of_value(const void *value, const char *const *words,
                             const void *values, size_t value_size);

// The usage hint, then exit with status 1.
[[noreturn]] void keyword_failure_exit();
// The exit function the callers hand to match_keyword_or_die.
extern void (*keyword_exit_function)();
