/* authtok-batch: changes a user's password through PAM without a terminal,
 * answering the modules' hidden prompts with the given password. */
#define _DEFAULT_SOURCE
#include "acct-objects.h"
#include "lurkset/support.h"

#include <assert.h>
#include <libintl.h>
#include <security/pam_appl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define _(text) gettext(text)

/* Set only while a change runs, so that no reference to the password
 * outlives the call. */
static const char *non_interactive_password;

static int ni_conv(int num_msg, const struct pam_message **msgm,
                   struct pam_response **response, void *appdata_ptr);

static const struct pam_conv non_interactive_pam_conv = {ni_conv, NULL};

/* Writes TEXT and a newline to STREAM; 0 when any of it fails. */
static int write_line(FILE *stream, const char *text) {
  return text && fputs(text, stream) >= 0 && putc('\n', stream) != EOF &&
         fflush(stream) == 0;
}

static int ni_conv(int num_msg, const struct pam_message **msgm,
                   struct pam_response **response, void *appdata_ptr) {
  (void)appdata_ptr;
  assert(non_interactive_password != NULL);
  if (num_msg <= 0)
    return PAM_CONV_ERR;
  struct pam_response *replies = calloc((size_t)num_msg, sizeof *replies);
  if (!replies)
    return PAM_CONV_ERR;

  int count;
  for (count = 0; count < num_msg; count++) {
    const struct pam_message *m = msgm[count];
    int ok = 0;
    switch (m->msg_style) {
    case PAM_PROMPT_ECHO_OFF:
      replies[count].resp = strdup(non_interactive_password);
      ok = replies[count].resp != NULL;
      break;
    case PAM_PROMPT_ECHO_ON:
      fprintf(log_get_logfd(),
              _("%s: PAM modules requesting echoing are not supported.\n"),
              log_get_progname());
      break;
    case PAM_ERROR_MSG:
      ok = write_line(log_get_logfd(), m->msg);
      break;
    case PAM_TEXT_INFO:
      ok = write_line(stdout, m->msg);
      break;
    default:
      fprintf(log_get_logfd(), _("%s: conversation type %d not supported.\n"),
              log_get_progname(), m->msg_style);
      break;
    }
    if (!ok)
      break;
  }
  if (count == num_msg) {
    *response = replies;
    return PAM_SUCCESS;
  }

  /* Copies of the password must not stay behind in freed memory. */
  for (int i = 0; i <= count && i < num_msg; i++) {
    if (replies[i].resp) {
      memset(replies[i].resp, 0, strlen(replies[i].resp));
      free(replies[i].resp);
    }
  }
  free(replies);
  *response = NULL;
  return PAM_CONV_ERR;
}

int do_pam_passwd_non_interactive(const char *service, const char *user,
                                  const char *password) {
  assert(password != NULL);
  pam_handle_t *pamh = NULL;
  int ret = pam_start(service, user, &non_interactive_pam_conv, &pamh);
  if (ret != PAM_SUCCESS) {
    fprintf(log_get_logfd(), _("%s: (user %s) pam_start failure %d\n"),
            log_get_progname(), user, ret);
    return 1;
  }

  non_interactive_password = password;
  ret = pam_chauthtok(pamh, 0);
  if (ret != PAM_SUCCESS) {
    fprintf(log_get_logfd(), _("%s: (user %s) pam_chauthtok() failed, error:\n%s\n"),
            log_get_progname(), user, pam_strerror(pamh, ret));
  }
  /* The modules learn the real outcome of the change. */
  (void)pam_end(pamh, ret);
  non_interactive_password = NULL;
  return ret == PAM_SUCCESS ? 0 : 1;
}
