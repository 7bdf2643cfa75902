/* Test program linking acct_line_parse.o with the package stand-in: parses
 * each argument as one shadow line and prints the record's fields joined by
 * "|", or "none". */
#include "acct-objects.h"
#include "lurkset/support.h"

#include <stdio.h>

int main(int argc, char **argv) {
  lurkset_logfd = stderr;
  lurkset_progname = "parse-harness";
  for (int i = 1; i < argc; i++) {
    struct spwd *sp = acct_line_parse(argv[i]);
    if (!sp)
      printf("none\n");
    else
      printf("%s|%s|%ld|%ld|%ld|%ld|%ld|%ld|%lu\n", sp->sp_namp, sp->sp_pwdp,
             sp->sp_lstchg, sp->sp_min, sp->sp_max, sp->sp_warn, sp->sp_inact,
             sp->sp_expire, sp->sp_flag);
  }
  return 0;
}
