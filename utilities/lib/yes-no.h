// Reading the user's answer to a question.
#pragma once

// Reads one line from standard input: true for an affirmative answer.
bool ask_yes_no();
// 1 affirmative, 0 negative, -1 neither.
int match_yes_no_answer(const char *answer);
