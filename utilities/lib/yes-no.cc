// The user's answer to a question, classified by the locale's answer
// patterns (extended regular expressions) or the defaults "^[yY]" and
// "^[nN]".
#include "yes-no.h"

#include <langinfo.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include "platform.h"
#include "regex-engine.h"
#include "translation.h"

namespace {

// One compiled answer pattern, kept until the text it would use changes.
struct pattern_slot {
  // Null while the slot is empty; compiled holds a usable expression only when this is set.
  char *last_pattern;
  tamsel::regex_t compiled;
};

pattern_slot affirmative_slot;
pattern_slot negative_slot;

} // namespace

// STRICT puts the locale's own expression first. Otherwise a translation that differs from the
// default wins, then the locale's expression, then the default.
const char *localized_answer_pattern(const char *default_pattern,
                                     nl_item item, bool strict) {
  if (strict) {
    const char *value = langinfo_mapped(item);
    if (value && *value)
      return value;
  }
  const char *translated = _(default_pattern);
  if (translated != default_pattern && strcmp(translated, default_pattern))
    return translated;
  const char *value = langinfo_mapped(item);
  if (value && *value)
    return value;
  return default_pattern;
}

// Gives 1 for a match, 0 for none and -1 when the pattern cannot be copied or compiled. A pattern
// equal to the slot's last one is not compiled again.
int match_cached_pattern(const char *answer, const char *pattern,
                         pattern_slot *slot) {
  if (!slot->last_pattern || strcmp(slot->last_pattern, pattern) != 0) {
    if (slot->last_pattern) {
      tamsel::regfree(&slot->compiled);
      free(slot->last_pattern);
      // Cleared before the steps that can fail, so that a failure leaves an empty slot and not a
      // freed expression.
      slot->last_pattern = nullptr;
    }
    char *copy = strdup(pattern);
    if (!copy)
      return -1;
    if (tamsel::regcomp(&slot->compiled, copy, tamsel::REG_EXTENDED) != 0) {
      free(copy);
      return -1;
    }
    slot->last_pattern = copy;
  }
  return tamsel::regexec(&slot->compiled, answer, 0, nullptr, 0) == 0;
}

// The affirmative pattern goes first, so an answer that fits both counts as yes.
int match_yes_no_answer(const char *answer) {
  bool strict = getenv("POSIXLY_CORRECT") != nullptr;
  int r = match_cached_pattern(
      answer, localized_answer_pattern("^[yY]", YESEXPR, strict),
      &affirmative_slot);
  if (r < 0)
    return -1;
  if (r == 1)
    return 1;
  r = match_cached_pattern(answer,
                           localized_answer_pattern("^[nN]", NOEXPR, strict),
                           &negative_slot);
  return r == 1 ? 0 : -1;
}

bool ask_yes_no() {
  char *line = nullptr;
  size_t size = 0;
  ssize_t n = getline(&line, &size, stdin);
  bool yes = false;
  // End of input or a read error leaves the answer at no, and line[n - 1] is touched only when it
  // exists.
  if (n > 0) {
    if (line[n - 1] == '\n')
      line[n - 1] = '\0';
    yes = match_yes_no_answer(line) > 0;
  }
  // getline may have allocated the buffer even when it failed.
  free(line);
  return yes;
}
