/* Test program linking idspan_alloc.o with the package stand-in.
 * Arguments: KEY=VALUE (a login definition) or used=START+COUNT (ids in
 * use).  Runs under the locale of the environment and prints the result,
 * the range, and the locale afterwards. */
#include "acct-objects.h"
#include "lurkset/standin.h"
#include "lurkset/support.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
  lurkset_logfd = stderr;
  lurkset_progname = "idspan-harness";
  for (int i = 1; i < argc; i++) {
    char *eq = strchr(argv[i], '=');
    if (!eq)
      return 2;
    *eq = '\0';
    if (strcmp(argv[i], "used") == 0) {
      char *plus;
      unsigned long start = strtoul(eq + 1, &plus, 10);
      if (*plus != '+' ||
          standin_use_subuids((uid_t)start, strtoul(plus + 1, NULL, 10)) != 0)
        return 2;
    } else if (standin_define(argv[i], eq + 1) != 0) {
      return 2;
    }
  }
  if (!setlocale(LC_ALL, ""))
    return 3;
  uid_t start = 0;
  unsigned long count = 0;
  int result = idspan_alloc(&start, &count);
  printf("result=%d start=%lu count=%lu\n", result, (unsigned long)start, count);
  printf("locale=%s\n", setlocale(LC_ALL, NULL));
  return 0;
}
