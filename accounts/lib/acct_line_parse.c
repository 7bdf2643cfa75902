/* acct_line_parse: one line of the shadow-password file into the system's
 * shadow record, kept in static storage that the next call overwrites. */
#define _DEFAULT_SOURCE
#include "acct-objects.h"
#include "lurkset/support.h"

#include <stdio.h>
#include <string.h>

static char spwbuf[32768];
static struct spwd spwd;
static char empty_field[1];

enum { MAX_FIELDS = 9 };

/* An age or date field: empty is -1, else a whole number of at least 0.
 * Returns 0 when the field is malformed. */
static int number_field(const char *text, long *result) {
  if (*text == '\0') {
    *result = -1;
    return 1;
  }
  return getlong(text, result) && *result >= 0;
}

struct spwd *acct_line_parse(const char *line) {
  if (strnlen(line, sizeof spwbuf) >= sizeof spwbuf) {
    fprintf(lurkset_logfd,
            "%s: Too long passwd entry encountered, file corruption?\n",
            lurkset_progname);
    return NULL;
  }
  strcpy(spwbuf, line);
  char *newline = strrchr(spwbuf, '\n');
  if (newline)
    *newline = '\0';
  if (spwbuf[0] == '\0')
    return NULL;

  /* A ':' that ends the line starts no further field. */
  char *fields[MAX_FIELDS];
  int count = 0;
  char *cp = spwbuf;
  while (cp && count < MAX_FIELDS) {
    fields[count++] = cp;
    cp = strchr(cp, ':');
    if (cp) {
      *cp++ = '\0';
      if (*cp == '\0')
        cp = NULL;
    }
  }
  if (count == MAX_FIELDS - 1)
    fields[count++] = empty_field;
  if (cp || (count != MAX_FIELDS && count != 5))
    return NULL;

  spwd.sp_namp = fields[0];
  spwd.sp_pwdp = fields[1];
  if (!number_field(fields[2], &spwd.sp_lstchg) ||
      !number_field(fields[3], &spwd.sp_min) ||
      !number_field(fields[4], &spwd.sp_max))
    return NULL;
  if (count == 5) {
    spwd.sp_warn = -1;
    spwd.sp_inact = -1;
    spwd.sp_expire = -1;
    spwd.sp_flag = ~0UL;
    return &spwd;
  }
  if (!number_field(fields[5], &spwd.sp_warn) ||
      !number_field(fields[6], &spwd.sp_inact) ||
      !number_field(fields[7], &spwd.sp_expire))
    return NULL;
  if (fields[8][0] == '\0')
    spwd.sp_flag = ~0UL;
  else if (!getulong(fields[8], &spwd.sp_flag))
    return NULL;
  return &spwd;
}
