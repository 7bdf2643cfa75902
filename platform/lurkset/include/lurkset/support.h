/* What the account-tools objects call of the account package that links
 * them: number parsing, login definitions, the subordinate-id database and
 * the package's diagnostic stream and program name.  Our stand-in
 * (platform/lurkset) provides these for the tests; a real package provides
 * its own. */
#ifndef LURKSET_SUPPORT_H
#define LURKSET_SUPPORT_H

#include <stdio.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A whole decimal text as a signed or unsigned long; nonzero on success. */
int getlong(const char *text, long *result);
int getulong(const char *text, unsigned long *result);

/* The login-definition value of KEY as an unsigned long, else DEFAULT. */
unsigned long getdef_ulong(const char *key, unsigned long default_value);

/* The first id of the first free range of COUNT ids within [MIN, MAX], or
 * (uid_t)-1 when there is none. */
uid_t sub_uid_find_free_range(uid_t min, uid_t max, unsigned long count);

/* The package's diagnostic stream and program name. */
FILE *log_get_logfd(void);
const char *log_get_progname(void);
extern FILE *lurkset_logfd;
extern const char *lurkset_progname;

#ifdef __cplusplus
}
#endif

#endif
