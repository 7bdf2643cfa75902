// Answers are classified by their first character (y or Y affirmative,
// n or N negative), the answer patterns of a locale without its own.
#include "yes-no.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>

int match_yes_no_answer(const char *answer) {
  if (answer[0] == 'y' || answer[0] == 'Y')
    return 1;
  if (answer[0] == 'n' || answer[0] == 'N')
    return 0;
  return -1;
}

bool ask_yes_no() {
  char *line = nullptr;
  size_t size = 0;
  ssize_t n = getline(&line, &size, stdin);
  bool yes = false;
  if (n > 0) {
    if (line[n - 1] == '\n')
      line[n - 1] = '\0';
    yes = match_yes_no_answer(line) > 0;
  }
  free(line);
  return yes;
}
