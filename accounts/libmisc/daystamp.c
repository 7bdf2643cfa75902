/* daystamp: a time as its UTC calendar date for listings of account ages. */
#define _DEFAULT_SOURCE
#include "acct-objects.h"

#include <assert.h>
#include <string.h>
#include <time.h>

void daystamp(size_t size, char *buf, long date) {
  assert(size >= 1);
  if (date < 0) {
    strncpy(buf, "never", size);
  } else {
    /* A date that does not fit the buffer, or a time beyond the calendar's
     * range, leaves an empty text rather than unspecified bytes. */
    time_t t = (time_t)date;
    struct tm tm;
    if (!gmtime_r(&t, &tm) || strftime(buf, size, "%Y-%m-%d", &tm) == 0)
      buf[0] = '\0';
  }
  buf[size - 1] = '\0';
}
