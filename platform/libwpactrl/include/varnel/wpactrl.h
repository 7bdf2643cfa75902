/* Client of wpa_supplicant's control socket.
 *
 * A connection holds two Unix datagram sockets bound to kernel-chosen
 * abstract names and connected to the daemon's socket: one carries
 * commands and their answers, the other is attached ("ATTACH") and
 * receives the daemon's unsolicited event messages ("<level>TEXT").
 * Timed calls take the caller's time stamp (skalibs' tain, usually STAMP)
 * as "now" and refresh it while they wait.  Nothing here blocks longer
 * than the connection's time limit.  Not provided: the daemon's
 * interactive commands beyond those listed, configuration files, WPS,
 * enterprise credentials.
 */
#ifndef VARNEL_WPACTRL_H
#define VARNEL_WPACTRL_H

#include <stddef.h>
#include <stdint.h>

/* skalibs declares its functions without C linkage markers. */
#ifdef __cplusplus
extern "C" {
#endif

#include <skalibs/genalloc.h>
#include <skalibs/stralloc.h>
#include <skalibs/tai.h>

typedef struct wpactrl_s wpactrl_t;
struct wpactrl_s {
  int fds[2];        /* [0] commands, [1] attached events; -1 when closed */
  tain timeout;      /* limit of each command and of the opening */
  stralloc data;     /* pending event messages, each NUL-terminated */
  size_t datahead;   /* offset of the first pending message in data */
  stralloc filters;  /* NUL-terminated message prefixes to keep */
};
#define WPACTRL_ZERO { { -1, -1 }, TAIN_ZERO, STRALLOC_ZERO, 0, STRALLOC_ZERO }

#define wpactrl_fd(a) ((a)->fds[0])
/* The descriptor to watch for event messages. */
#define wpactrl_msgfd(a) ((a)->fds[1])

/* Results of wpactrl_command. */
enum wpactrl_result_e {
  WPA_OK = 0,           /* "OK" */
  WPA_ERROR = -1,       /* system error; see errno */
  WPA_FAIL = -2,        /* "FAIL" */
  WPA_UNKNOWN = -3,     /* "UNKNOWN COMMAND" */
  WPA_FAILBUSY = -4,    /* "FAIL-BUSY": already doing it */
  WPA_UNEXPECTED = -5   /* any other answer */
};

/* Opens a connection to the daemon's socket at path and attaches the event
 * socket, waiting at most timeout milliseconds for the daemon's answer.
 * Returns 1, or 0 with errno set (ETIMEDOUT when the daemon did not answer). */
int wpactrl_start(wpactrl_t *a, char const *path, unsigned int timeout, tain *stamp);
/* Detaches and closes; harmless on a closed connection. */
void wpactrl_end(wpactrl_t *a);

/* Sends a command whose answer is a status word; returns a wpactrl_result_e. */
int wpactrl_command(wpactrl_t *a, char const *s, tain *stamp);
/* Sends a command and appends its whole answer to sa.  Returns 1, or 0 with
 * errno set (EMSGSIZE when the answer is larger than WPACTRL_ANSWER_MAX). */
int wpactrl_querysa(wpactrl_t *a, char const *s, stralloc *sa, tain *stamp);
#define WPACTRL_ANSWER_MAX 65536

/* Reads every event message waiting on the attached socket, without
 * blocking, and queues those that pass the filters.  Returns the number
 * queued, or -1 with errno set. */
int wpactrl_update(wpactrl_t *a);
/* The first queued message, as sent ("<2>CTRL-EVENT-..."), or 0 when none. */
char const *wpactrl_msg(wpactrl_t const *a);
/* Drops the first queued message. */
void wpactrl_ackmsg(wpactrl_t *a);
/* Keeps messages whose text after the level prefix begins with prefix.
 * With no filter every message is kept.  Adding a filter twice keeps one.
 * Returns 1, or 0 on a lack of memory. */
int wpactrl_filter_add(wpactrl_t *a, char const *prefix);

/* One network of a scan: the strings lie in the storage buffer that
 * wpactrl_scan_parse filled.  The SSID is as the daemon reported it
 * (escapes such as "\x00" kept); the flags are the bracketed words of the
 * report, each without its brackets, separated by NUL bytes. */
typedef struct wpactrl_scanres_s wpactrl_scanres_t;
struct wpactrl_scanres_s {
  unsigned char bssid[6];
  uint32_t frequency;
  int level;
  size_t ssid_start;
  size_t ssid_len;
  size_t flags_start;
  size_t flags_len;
};

/* Parses the answer of "SCAN_RESULTS" (a header line, then one line per
 * network: BSSID, frequency, level, flags and SSID separated by tabs),
 * appending wpactrl_scanres_t records to ga and their strings to storage.
 * Returns 1, or 0 with errno set (EPROTO for a malformed line). */
int wpactrl_scan_parse(char const *s, size_t len, genalloc *ga, stralloc *storage);

/* Associates with a network: adds it, sets its SSID and passphrase (none:
 * psk is 0, an open network) and selects it.  ssid and psk may come wrapped
 * in double quotes, which are taken off.  Values that hold a quote, a
 * backslash or a control character never reach the daemon as text: the
 * SSID is sent in hexadecimal and the passphrase as the key derived from
 * it.  Returns 1 when the daemon took every command (the outcome comes
 * later as an event), or 0 with errno set. */
int wpactrl_associate(wpactrl_t *a, char const *ssid, char const *psk, tain *stamp);

/* Writes into out (65 bytes) the WPA key of a passphrase of 8 to 63
 * characters for the SSID, in lower-case hexadecimal: the key the daemon
 * derives from a quoted passphrase.  Returns 1, or 0 with errno EINVAL. */
int wpactrl_psk_hex(char *out, char const *passphrase, size_t len,
                    char const *ssid, size_t ssidlen);

/* A timed exchange: a series of awaited event messages, each handed to its
 * callback, until the last has come or the deadline passes. */
typedef int wpactrl_xchg_func(wpactrl_t *, void *);
typedef struct wpactrl_xchgitem_s wpactrl_xchgitem_t;
struct wpactrl_xchgitem_s {
  char const *filter;
  wpactrl_xchg_func *f;  /* returns non-zero to take the step, 0 to refuse */
};
typedef struct wpactrl_xchg_s wpactrl_xchg_t;
struct wpactrl_xchg_s {
  wpactrl_xchgitem_t const *tab;
  unsigned int n;
  unsigned int i;
  tain deadline;
  void *aux;
};

void wpactrl_xchg_init(wpactrl_xchg_t *dt, wpactrl_xchgitem_t const *tab,
                       unsigned int n, tain const *deadline, void *aux);
/* Starts awaiting the first message (the filters of every step are added).  Returns 1, or 0 with errno set. */
int wpactrl_xchg_start(wpactrl_t *a, wpactrl_xchg_t *dt);
/* Non-zero when the exchange's deadline has passed at stamp. */
int wpactrl_xchg_timeout(wpactrl_t *a, wpactrl_xchg_t *dt, tain const *stamp);
/* Takes every queued message (each is acknowledged) and hands those awaited
 * to their callbacks.  Returns 1 when the last step was taken, 0 while
 * waiting, -2 when a callback refused, -1 on another error. */
int wpactrl_xchg_event(wpactrl_t *a, wpactrl_xchg_t *dt, tain *stamp);

#ifdef __cplusplus
}
#endif

#endif
