/* Configuration of the account-package stand-in, for test programs: the
 * table of login definitions and the subordinate-id ranges in use. */
#ifndef LURKSET_STANDIN_H
#define LURKSET_STANDIN_H

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets login definition KEY to the text VALUE (both copied); 0, or -1 when
 * the table is full. */
int standin_define(const char *key, const char *value);

/* Marks COUNT ids from START as in use; 0, or -1 when the table is full. */
int standin_use_subuids(uid_t start, unsigned long count);

#ifdef __cplusplus
}
#endif

#endif
