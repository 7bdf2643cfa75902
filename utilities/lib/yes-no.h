// Reading the user's answer to a question.
#pragma once

#include <langinfo.h>

// Reads one line from standard input: true for an affirmative answer.
bool ask_yes_no();
// 1 affirmative, 0 negative, -1 neither (or a pattern that fails).
int match_yes_no_answer(const char *answer);
// The answer pattern in use for ITEM (YESEXPR or NOEXPR).
const char *localized_answer_pattern(const char *default_pattern,
                                     nl_item item, bool strict);
