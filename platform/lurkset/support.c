/* Stand-in for the account package's support functions that the
 * account-tools objects call (see include/lurkset/support.h).  It keeps a
 * small in-memory table of login definitions and of subordinate-id ranges in
 * use, filled by the test program through include/lurkset/standin.h; it
 * reads no /etc/login.defs and no /etc/subuid, and has no message catalogue. */
#define _DEFAULT_SOURCE
#include "lurkset/standin.h"
#include "lurkset/support.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

FILE *lurkset_logfd;
const char *lurkset_progname = "lurkset";

FILE *log_get_logfd(void) { return lurkset_logfd ? lurkset_logfd : stderr; }
const char *log_get_progname(void) { return lurkset_progname; }

int getlong(const char *text, long *result) {
  char *end;
  errno = 0;
  long value = strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0)
    return 0;
  *result = value;
  return 1;
}

int getulong(const char *text, unsigned long *result) {
  char *end;
  /* strtoul would take "-1" as the greatest value. */
  if (strchr(text, '-'))
    return 0;
  errno = 0;
  unsigned long value = strtoul(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0)
    return 0;
  *result = value;
  return 1;
}

enum { TABLE_SIZE = 32 };

static struct {
  char *key, *value;
} definitions[TABLE_SIZE];
static size_t definition_count;

int standin_define(const char *key, const char *value) {
  for (size_t i = 0; i < definition_count; i++) {
    if (strcmp(definitions[i].key, key) == 0) {
      free(definitions[i].value);
      definitions[i].value = strdup(value);
      return definitions[i].value ? 0 : -1;
    }
  }
  if (definition_count == TABLE_SIZE)
    return -1;
  definitions[definition_count].key = strdup(key);
  definitions[definition_count].value = strdup(value);
  definition_count++;
  return 0;
}

unsigned long getdef_ulong(const char *key, unsigned long default_value) {
  unsigned long value;
  for (size_t i = 0; i < definition_count; i++) {
    if (strcmp(definitions[i].key, key) == 0)
      return getulong(definitions[i].value, &value) ? value : default_value;
  }
  return default_value;
}

static struct {
  unsigned long start, count;
} used[TABLE_SIZE];
static size_t used_count;

int standin_use_subuids(uid_t start, unsigned long count) {
  if (used_count == TABLE_SIZE)
    return -1;
  used[used_count].start = start;
  used[used_count].count = count;
  used_count++;
  return 0;
}

/* Whether [start, start + count) meets a range in use (no wrap-around:
 * every bound is compared, never summed past the type). */
static int overlaps(unsigned long start, unsigned long count) {
  for (size_t i = 0; i < used_count; i++) {
    unsigned long a = used[i].start, n = used[i].count;
    if (n == 0 || count == 0)
      continue;
    if (a >= start ? a - start < count : start - a < n)
      return 1;
  }
  return 0;
}

uid_t sub_uid_find_free_range(uid_t min, uid_t max, unsigned long count) {
  if (count == 0 || min > max || count - 1 > (unsigned long)(max - min))
    return (uid_t)-1;
  unsigned long start = min;
  for (;;) {
    if (!overlaps(start, count))
      return (uid_t)start;
    /* Move past the lowest range in use that is in the way. */
    unsigned long next = 0;
    int found = 0;
    for (size_t i = 0; i < used_count; i++) {
      unsigned long a = used[i].start, n = used[i].count;
      if (n == 0 || a + (n - 1) < start)
        continue;
      if (a >= start ? a - start < count : 1) {
        unsigned long end = a + (n - 1); /* last id in use */
        if (!found || end < next)
          next = end;
        found = 1;
      }
    }
    if (!found || next >= max || max - next < count)
      return (uid_t)-1;
    start = next + 1;
  }
}
