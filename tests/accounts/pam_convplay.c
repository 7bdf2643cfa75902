/* A PAM module for tests only: in the password-update phase it plays the
 * conversations of a script and records the replies and the status that
 * pam_end reports.  Module arguments: script=FILE record=FILE.
 *
 * Script lines: "STYLE TEXT" adds a message to the current conversation
 * (STYLE: off, on, error, info or a number; TEXT "(null)" sends no text);
 * "--" sends the current conversation and starts the next; "empty" sends a
 * conversation of no messages; "return N" makes the module return N (by
 * default PAM_SUCCESS when every conversation succeeded, else
 * PAM_AUTHTOK_ERR).  Record lines: "call N result=R", "reply I=TEXT" or
 * "reply I=(none)", and "end status=S". */
#define _DEFAULT_SOURCE
#include <security/pam_appl.h>
#include <security/pam_modules.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { MAX_MESSAGES = 16 };

static const char *argument(int argc, const char **argv, const char *key) {
  size_t n = strlen(key);
  for (int i = 0; i < argc; i++)
    if (strncmp(argv[i], key, n) == 0 && argv[i][n] == '=')
      return argv[i] + n + 1;
  return NULL;
}

static void record_end(pam_handle_t *pamh, void *data, int status) {
  (void)pamh;
  FILE *record = fopen(data, "a");
  if (record) {
    fprintf(record, "end status=%d\n", status & ~(PAM_DATA_SILENT | PAM_DATA_REPLACE));
    fclose(record);
  }
  free(data);
}

struct batch {
  struct pam_message messages[MAX_MESSAGES];
  char *texts[MAX_MESSAGES];
  int count;
};

/* Sends BATCH through the application's conversation; 1 when it succeeded. */
static int play(const struct pam_conv *conv, struct batch *batch, int call,
                FILE *record) {
  const struct pam_message *pointers[MAX_MESSAGES];
  for (int i = 0; i < batch->count; i++)
    pointers[i] = &batch->messages[i];
  struct pam_response *replies = NULL;
  int result = conv->conv(batch->count, pointers, &replies, conv->appdata_ptr);
  fprintf(record, "call %d result=%d\n", call, result);
  if (replies) {
    for (int i = 0; i < batch->count; i++) {
      if (replies[i].resp) {
        fprintf(record, "reply %d=%s\n", i, replies[i].resp);
        memset(replies[i].resp, 0, strlen(replies[i].resp));
        free(replies[i].resp);
      } else {
        fprintf(record, "reply %d=(none)\n", i);
      }
    }
    free(replies);
  }
  for (int i = 0; i < batch->count; i++)
    free(batch->texts[i]);
  batch->count = 0;
  return result == PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_chauthtok(pam_handle_t *pamh, int flags, int argc,
                                const char **argv) {
  const char *script_path = argument(argc, argv, "script");
  const char *record_path = argument(argc, argv, "record");
  if (!script_path || !record_path)
    return PAM_SERVICE_ERR;
  if (flags & PAM_PRELIM_CHECK)
    return PAM_SUCCESS;

  char *record_name = strdup(record_path);
  if (!record_name ||
      pam_set_data(pamh, "pam_convplay", record_name, record_end) != PAM_SUCCESS)
    return PAM_BUF_ERR;
  const struct pam_conv *conv = NULL;
  if (pam_get_item(pamh, PAM_CONV, (const void **)&conv) != PAM_SUCCESS || !conv)
    return PAM_CONV_ERR;
  FILE *script = fopen(script_path, "r");
  FILE *record = fopen(record_path, "a");
  if (!script || !record)
    return PAM_SYSTEM_ERR;

  struct batch batch = {.count = 0};
  int call = 0, all_ok = 1, returned = -1;
  char line[1024];
  while (fgets(line, sizeof line, script)) {
    line[strcspn(line, "\n")] = '\0';
    if (strcmp(line, "--") == 0) {
      all_ok &= play(conv, &batch, ++call, record);
    } else if (strcmp(line, "empty") == 0) {
      all_ok &= play(conv, &batch, ++call, record);
    } else if (strncmp(line, "return ", 7) == 0) {
      returned = atoi(line + 7);
    } else if (batch.count < MAX_MESSAGES) {
      char *text = strchr(line, ' ');
      if (text)
        *text++ = '\0';
      int style = strcmp(line, "off") == 0     ? PAM_PROMPT_ECHO_OFF
                  : strcmp(line, "on") == 0    ? PAM_PROMPT_ECHO_ON
                  : strcmp(line, "error") == 0 ? PAM_ERROR_MSG
                  : strcmp(line, "info") == 0  ? PAM_TEXT_INFO
                                               : atoi(line);
      char *copy = text && strcmp(text, "(null)") != 0 ? strdup(text) : NULL;
      batch.texts[batch.count] = copy;
      batch.messages[batch.count].msg_style = style;
      batch.messages[batch.count].msg = copy;
      batch.count++;
    }
  }
  if (batch.count > 0)
    all_ok &= play(conv, &batch, ++call, record);
  fclose(script);
  fclose(record);
  if (returned >= 0)
    return returned;
  return all_ok ? PAM_SUCCESS : PAM_AUTHTOK_ERR;
}
