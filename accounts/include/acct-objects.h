/* The account-tools objects' functions, as the account package's programs
 * that link them call them.  Every object needs the package's support
 * functions of lurkset/support.h; authtok-batch also needs PAM (-lpam). */
#ifndef ACCT_OBJECTS_H
#define ACCT_OBJECTS_H

#include <shadow.h>
#include <stdbool.h>
#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* acct_line_parse.o: one shadow-password line (nine or five fields) into a
 * static record that the next call overwrites; null when the line is too
 * long (with a message), empty or malformed.  Not reentrant. */
struct spwd *acct_line_parse(const char *line);

/* authtok-batch.o: changes USER's password to PASSWORD through the PAM
 * service SERVICE without a terminal; 0 when changed, else 1 (with a
 * message).  Not reentrant. */
int do_pam_passwd_non_interactive(const char *service, const char *user,
                                  const char *password);

/* idspan_alloc.o: a free range of subordinate user ids within the
 * login-definition limits; 0 with *RANGE_START and *RANGE_COUNT stored, or
 * -1 (with a message). */
int idspan_alloc(uid_t *range_start, unsigned long *range_count);

/* dirwipe.o: removes everything below PATH, and PATH itself when
 * REMOVE_ROOT; never follows a symbolic link.  0, or -1 with errno. */
int dirwipe(const char *path, bool remove_root);

/* daystamp.o: the UTC date of DATE as "YYYY-MM-DD" in BUF of SIZE bytes
 * (at least 1), "never" for a negative time; always NUL-terminated, empty
 * when the date does not fit. */
void daystamp(size_t size, char *buf, long date);

#ifdef __cplusplus
}
#endif

#endif
