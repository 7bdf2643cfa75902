/* idspan_alloc: a free range of subordinate user ids for a new account,
 * within the limits of the login definitions. */
#define _DEFAULT_SOURCE
#include "acct-objects.h"
#include "lurkset/support.h"

#include <assert.h>
#include <libintl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#define _(text) gettext(text)

/* Logs the exhaustion under the "C" locale, so that the system log reads
 * alike whatever the caller's locale; the caller's locale comes back. */
static void log_exhausted(void) {
  const char *current = setlocale(LC_ALL, NULL);
  char *saved = current ? strdup(current) : NULL;
  if (saved)
    (void)setlocale(LC_ALL, "C");
  syslog(LOG_WARNING, "no more available subordinate UIDs on the system");
  if (saved) {
    (void)setlocale(LC_ALL, saved);
    free(saved);
  }
}

int idspan_alloc(uid_t *range_start, unsigned long *range_count) {
  assert(range_start != NULL);
  assert(range_count != NULL);
  unsigned long min = getdef_ulong("SUB_UID_MIN", 100000UL);
  unsigned long max = getdef_ulong("SUB_UID_MAX", 600100000UL);
  unsigned long count = getdef_ulong("SUB_UID_COUNT", 65536UL);

  /* min + count - 1 > max, written so that it cannot wrap around: the sum
   * overflows an unsigned long of 32 bits for limits near its top. */
  if (min > max || count >= max || (count > 0 && count - 1 > max - min)) {
    fprintf(log_get_logfd(),
            _("%s: Invalid configuration: SUB_UID_MIN (%lu), SUB_UID_MAX (%lu), SUB_UID_COUNT (%lu)\n"),
            log_get_progname(), min, max, count);
    return -1;
  }

  uid_t start = sub_uid_find_free_range((uid_t)min, (uid_t)max, count);
  if (start == (uid_t)-1) {
    fprintf(log_get_logfd(), _("%s: Can't get unique subordinate UID range\n"),
            log_get_progname());
    log_exhausted();
    return -1;
  }
  *range_start = start;
  *range_count = count;
  return 0;
}
