/* Test program linking authtok-batch.o with the package stand-in.  Usage:
 *   authtok-harness CONFDIR SERVICE USER PASSWORD
 * Its pam_start starts the transaction with the PAM configuration of
 * CONFDIR (pam_start_confdir), so that the machine's own PAM configuration
 * is never read.  Prints "result=N". */
#include "acct-objects.h"
#include "lurkset/support.h"

#include <security/pam_appl.h>
#include <stdio.h>

static const char *confdir;

int pam_start(const char *service_name, const char *user,
              const struct pam_conv *pam_conversation, pam_handle_t **pamh) {
  return pam_start_confdir(service_name, user, pam_conversation, confdir,
                           pamh);
}

int main(int argc, char **argv) {
  if (argc != 5)
    return 2;
  lurkset_logfd = stderr;
  lurkset_progname = "authtok-harness";
  confdir = argv[1];
  int result = do_pam_passwd_non_interactive(argv[2], argv[3], argv[4]);
  fflush(stdout);
  fprintf(stderr, "result=%d\n", result);
  return 0;
}
