/* Client side of wpa_supplicant's control socket; see varnel/wpactrl.h. */
#include "varnel/wpactrl.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <openssl/evp.h>

/* A datagram socket bound to a kernel-chosen abstract name (so the daemon
 * can answer it and no file is left behind) and connected to path. */
static int open_socket(char const *path) {
  struct sockaddr_un sa;
  size_t len = strlen(path);
  if (len >= sizeof sa.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  /* An address length that covers only the family makes Linux pick an unused abstract name. The
     path is copied in after this call, since the same structure then serves as the peer address. */
  if (bind(fd, (struct sockaddr *)&sa, sizeof(sa_family_t)) < 0) goto fail;
  memcpy(sa.sun_path, path, len + 1);
  if (connect(fd, (struct sockaddr *)&sa, sizeof sa) < 0) goto fail;
  return fd;
fail: {
    /* close may overwrite errno, so the cause of the failure is kept across it. */
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
}

/* Milliseconds from stamp to deadline, 0 when it has passed. */
static int millis_left(tain const *deadline, tain const *stamp) {
  tain left;
  if (!tain_less(stamp, deadline)) return 0;
  tain_sub(&left, deadline, stamp);
  int ms = tain_to_millisecs(&left);
  /* The added 1 keeps the result at 1 or more while the deadline is still ahead, even with a
     fraction of a millisecond left, so recv_until can read 0 as "time is up". */
  return ms < 0 ? 0 : ms + 1;
}

/* Receives one datagram of fd into sa (replacing its contents), waiting
 * until deadline.  Returns its length, or -1 with errno set. */
static ssize_t recv_until(int fd, stralloc *sa, tain const *deadline, tain *stamp) {
  for (;;) {
    char probe;
    /* MSG_PEEK leaves the datagram queued and MSG_TRUNC returns its full length, so the buffer can
       be sized before the real read. Receiving comes before the deadline check: an answer already
       waiting is taken even when the time is up. */
    ssize_t n = recv(fd, &probe, 1, MSG_PEEK | MSG_TRUNC);
    if (n >= 0) {
      if ((size_t)n > WPACTRL_ANSWER_MAX) {
        /* Reading one byte of a datagram discards the rest, so the oversized answer does not stay
           at the head of the queue. */
        recv(fd, &probe, 1, 0);
        errno = EMSGSIZE;
        return -1;
      }
      if (!stralloc_ready(sa, (size_t)n + 1)) return -1;
      n = recv(fd, sa->s, (size_t)n + 1, 0);
      if (n < 0) return -1;
      sa->len = (size_t)n;
      return n;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    int ms = millis_left(deadline, stamp);
    if (!ms) {
      errno = ETIMEDOUT;
      return -1;
    }
    struct pollfd p = { fd, POLLIN, 0 };
    int r = poll(&p, 1, ms);
    /* The stamp is refreshed after each wait, whatever poll returned, so that the next turn
       computes a shorter remainder from the same fixed deadline. */
    tain_now(stamp);
    if (r < 0 && errno != EINTR) return -1;
  }
}

/* Sends s on fd and receives the answer into sa, skipping any event
 * message ("<...") that arrives in between. */
static int exchange(wpactrl_t *a, int fd, char const *s, stralloc *sa, tain *stamp) {
  tain deadline;
  /* The deadline counts from the caller's stamp, so an old stamp shortens the wait. It is set
     once: skipped event messages do not extend it. */
  tain_add(&deadline, stamp, &a->timeout);
  while (send(fd, s, strlen(s), 0) < 0)
    if (errno != EINTR) return 0;
  for (;;) {
    if (recv_until(fd, sa, &deadline, stamp) < 0) return 0;
    /* An empty datagram also counts as an answer; classify then reports it as WPA_UNEXPECTED. */
    if (!sa->len || sa->s[0] != '<') return 1;
  }
}

/* The structure must hold WPACTRL_ZERO or an earlier connection, because wpactrl_end runs on it
   first and closes descriptors that are not negative. That call also frees the filters, so filters
   have to be added after the start, not before. */
int wpactrl_start(wpactrl_t *a, char const *path, unsigned int timeout, tain *stamp) {
  stralloc answer = STRALLOC_ZERO;
  wpactrl_end(a);
  tain_from_millisecs(&a->timeout, (int)timeout);
  a->fds[0] = open_socket(path);
  if (a->fds[0] < 0) return 0;
  a->fds[1] = open_socket(path);
  if (a->fds[1] < 0) goto fail;
  /* ATTACH goes out on the event socket itself, since the daemon sends events to the address that
     attached. Events that arrive before the answer are skipped by exchange and not queued. */
  if (!exchange(a, a->fds[1], "ATTACH", &answer, stamp)) goto fail;
  if (answer.len < 2 || memcmp(answer.s, "OK", 2)) {
    errno = EPROTO;
    goto fail;
  }
  stralloc_free(&answer);
  return 1;
fail: {
    int e = errno;
    stralloc_free(&answer);
    wpactrl_end(a);
    errno = e;
    return 0;
  }
}

void wpactrl_end(wpactrl_t *a) {
  if (a->fds[1] >= 0) {
    /* The farewell is a single attempt whose result is ignored, so closing goes on even when the
       daemon is gone. */
    send(a->fds[1], "DETACH", 6, MSG_DONTWAIT);
    close(a->fds[1]);
  }
  if (a->fds[0] >= 0) close(a->fds[0]);
  /* The -1 values make a second call do nothing to the descriptors and let the other functions
     answer EBADF. */
  a->fds[0] = a->fds[1] = -1;
  stralloc_free(&a->data);
  stralloc_free(&a->filters);
  a->datahead = 0;
}

/* Compares the whole answer, less its line ending, with each known word. "OK\n" shrinks from 3
   bytes to 2 and matches "OK"; "FAIL-BUSY" is not taken for "FAIL" because the lengths must agree
   too. */
static int classify(stralloc const *sa) {
  size_t len = sa->len;
  while (len && (sa->s[len - 1] == '\n' || sa->s[len - 1] == '\r')) len--;
#define IS(word) (len == sizeof(word) - 1 && !memcmp(sa->s, word, len))
  if (IS("OK")) return WPA_OK;
  if (IS("FAIL")) return WPA_FAIL;
  if (IS("FAIL-BUSY")) return WPA_FAILBUSY;
  if (IS("UNKNOWN COMMAND")) return WPA_UNKNOWN;
#undef IS
  return WPA_UNEXPECTED;
}

/* errno tells the cause only when the result is WPA_ERROR; the other results are answers that the
   daemon did send. */
int wpactrl_command(wpactrl_t *a, char const *s, tain *stamp) {
  stralloc answer = STRALLOC_ZERO;
  if (a->fds[0] < 0) {
    errno = EBADF;
    return WPA_ERROR;
  }
  int r = exchange(a, a->fds[0], s, &answer, stamp) ? classify(&answer) : WPA_ERROR;
  int e = errno;
  stralloc_free(&answer);
  errno = e;
  return r;
}

int wpactrl_querysa(wpactrl_t *a, char const *s, stralloc *sa, tain *stamp) {
  /* The answer is collected apart because recv_until overwrites its buffer from the start, while
     the caller's sa is to be appended to. When the exchange fails, sa is left as it was. */
  stralloc answer = STRALLOC_ZERO;
  if (a->fds[0] < 0) {
    errno = EBADF;
    return 0;
  }
  int ok = exchange(a, a->fds[0], s, &answer, stamp) &&
           stralloc_catb(sa, answer.s, answer.len);
  int e = errno;
  stralloc_free(&answer);
  errno = e;
  return ok;
}

/* The text of an event message after its "<level>" prefix. */
static char const *message_text(char const *m, size_t len) {
  if (len && m[0] == '<') {
    char const *end = memchr(m, '>', len);
    if (end) return end + 1;
  }
  return m;
}

/* The filters lie end to end, each closed by a NUL, and one match is enough. The text is compared
   without its level, so "<3>CTRL-EVENT-X" passes the filter "CTRL-EVENT-". An empty prefix matches
   every message. */
static int passes(wpactrl_t const *a, char const *m, size_t len) {
  if (!a->filters.len) return 1;
  char const *text = message_text(m, len);
  size_t textlen = len - (size_t)(text - m);
  for (size_t i = 0; i < a->filters.len;) {
    char const *f = a->filters.s + i;
    size_t flen = strlen(f);
    if (flen <= textlen && !memcmp(text, f, flen)) return 1;
    i += flen + 1;
  }
  return 0;
}

/* Reads until the socket has nothing more. On -1, messages queued earlier in the same call remain
   in the queue. */
int wpactrl_update(wpactrl_t *a) {
  char buf[4096];
  int count = 0;
  if (a->fds[1] < 0) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    ssize_t n = recv(a->fds[1], buf, sizeof buf - 1, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return count;
      return -1;
    }
    size_t len = (size_t)n;
    while (len && buf[len - 1] == '\n') len--;
    /* A NUL inside a message would cut it short in the queue. */
    if (memchr(buf, 0, len) || !passes(a, buf, len)) continue;
    /* Appending may move the buffer, so a pointer obtained from wpactrl_msg must not be used after
       an update. */
    if (!stralloc_catb(&a->data, buf, len) || !stralloc_0(&a->data)) return -1;
    count++;
  }
}

char const *wpactrl_msg(wpactrl_t const *a) {
  return a->datahead < a->data.len ? a->data.s + a->datahead : 0;
}

void wpactrl_ackmsg(wpactrl_t *a) {
  if (a->datahead >= a->data.len) return;
  /* Acknowledging only moves the head past the text and its NUL. The space is reused once the
     queue is empty, when both offsets return to 0. */
  a->datahead += strlen(a->data.s + a->datahead) + 1;
  if (a->datahead >= a->data.len) a->data.len = a->datahead = 0;
}

int wpactrl_filter_add(wpactrl_t *a, char const *prefix) {
  for (size_t i = 0; i < a->filters.len;) {
    char const *f = a->filters.s + i;
    if (!strcmp(f, prefix)) return 1;
    i += strlen(f) + 1;
  }
  return stralloc_cats(&a->filters, prefix) && stralloc_0(&a->filters);
}

/* Takes exactly six pairs of hexadecimal digits and five colons, 17 characters. Pair i starts at i
   * 3 and its colon is at i * 3 + 2. On failure out may be partly written. */
static int parse_bssid(char const *s, size_t len, unsigned char *out) {
  if (len != 17) return 0;
  for (int i = 0; i < 6; i++) {
    unsigned int v = 0;
    for (int j = 0; j < 2; j++) {
      char c = s[i * 3 + j];
      int d = c >= '0' && c <= '9' ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return 0;
      v = v * 16 + (unsigned int)d;
    }
    if (i < 5 && s[i * 3 + 2] != ':') return 0;
    out[i] = (unsigned char)v;
  }
  return 1;
}

/* Copies the field because strtol needs a terminated text and the fields of a report end in a tab
   or newline. An empty field, one of 24 characters or more, trailing characters and values outside
   min to max are refused. */
static int parse_long(char const *s, size_t len, long min, long max, long *out) {
  char buf[24];
  char *end;
  if (!len || len >= sizeof buf) return 0;
  memcpy(buf, s, len);
  buf[len] = 0;
  errno = 0;
  long v = strtol(buf, &end, 10);
  if (errno || *end || v < min || v > max) return 0;
  *out = v;
  return 1;
}

/* Records hold offsets into storage, not pointers, since storage may move as it grows; they count
   from its very start, so earlier contents may stay. On failure, what was appended for preceding
   lines remains in ga and storage. */
int wpactrl_scan_parse(char const *s, size_t len, genalloc *ga, stralloc *storage) {
  char const *end = s + len;
  char const *line = memchr(s, '\n', len);
  if (!line) return 1; /* header only, or nothing: no networks */
  line++;
  while (line < end) {
    char const *eol = memchr(line, '\n', (size_t)(end - line));
    if (!eol) eol = end;
    if (eol == line) {
      line = eol + 1;
      continue;
    }
    char const *field[5];
    size_t flen[5];
    char const *p = line;
    for (int i = 0; i < 5; i++) {
      /* Only the first four fields end at a tab. The SSID takes the rest of the line, so a tab
         inside it is kept. */
      char const *tab = i < 4 ? memchr(p, '\t', (size_t)(eol - p)) : 0;
      if (i < 4 && !tab) {
        errno = EPROTO;
        return 0;
      }
      field[i] = p;
      flen[i] = (size_t)((i < 4 ? tab : eol) - p);
      p = i < 4 ? tab + 1 : eol;
    }
    wpactrl_scanres_t r;
    long freq, level;
    memset(&r, 0, sizeof r);
    if (!parse_bssid(field[0], flen[0], r.bssid) ||
        !parse_long(field[1], flen[1], 0, 0xffffffffL, &freq) ||
        !parse_long(field[2], flen[2], -2147483647L, 2147483647L, &level)) {
      errno = EPROTO;
      return 0;
    }
    r.frequency = (uint32_t)freq;
    r.level = (int)level;
    r.flags_start = storage->len;
    /* "[WPA2-PSK-CCMP][ESS]" becomes "WPA2-PSK-CCMP\0ESS". */
    char const *f = field[3];
    char const *fend = f + flen[3];
    int first = 1;
    while (f < fend) {
      if (*f != '[') {
        errno = EPROTO;
        return 0;
      }
      char const *close = memchr(f, ']', (size_t)(fend - f));
      if (!close) {
        errno = EPROTO;
        return 0;
      }
      if ((!first && !stralloc_0(storage)) ||
          !stralloc_catb(storage, f + 1, (size_t)(close - f - 1)))
        return 0;
      first = 0;
      f = close + 1;
    }
    r.flags_len = storage->len - r.flags_start;
    /* The SSID follows the flags with no separator. If storage was empty, "[WPA2-PSK-CCMP][ESS]"
       takes 13 + 1 + 3 = 17 bytes, so flags_start is 0, flags_len is 17 and ssid_start is 17.
       Readers must go by the lengths. */
    r.ssid_start = storage->len;
    r.ssid_len = flen[4];
    if (!stralloc_catb(storage, field[4], flen[4]) ||
        !genalloc_append(wpactrl_scanres_t, ga, &r))
      return 0;
    line = eol + 1;
  }
  return 1;
}

/* The value without the double quotes that wrap it, if any. */
static void unwrap(char const *s, char const **start, size_t *len) {
  size_t n = strlen(s);
  /* The length test keeps a lone quote, which is both first and last character, from counting as a
     pair. The result points into s and is not terminated at its new length. */
  if (n >= 2 && s[0] == '"' && s[n - 1] == '"') {
    s++;
    n -= 2;
  }
  *start = s;
  *len = n;
}

/* True when value can be sent between double quotes as it stands. */
static int plain(char const *s, size_t len) {
  for (size_t i = 0; i < len; i++) {
    /* Without the cast, a byte of 0x80 or more could be negative and fall below 0x20. As written,
       such bytes, as in UTF-8 names, count as plain. */
    unsigned char c = (unsigned char)s[i];
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7f) return 0;
  }
  return 1;
}

static int cat_hex(stralloc *sa, unsigned char const *s, size_t len) {
  static char const digits[] = "0123456789abcdef";
  for (size_t i = 0; i < len; i++) {
    char pair[2] = { digits[s[i] >> 4], digits[s[i] & 15] };
    if (!stralloc_catb(sa, pair, 2)) return 0;
  }
  return 1;
}

/* Appends the SSID or passphrase of network id in the form the daemon reads
 * safely: quoted when plain, else the SSID in hexadecimal or the 256-bit
 * key derived from the passphrase (PBKDF2-HMAC-SHA1, 4096 rounds, salted
 * with the SSID), which is what the daemon derives from a quoted one. */
static int cat_value(stralloc *cmd, char const *v, size_t vlen, int is_psk,
                     char const *ssid, size_t ssidlen) {
  /* The quotes are what tells the daemon text from hexadecimal: the SSID cafe goes out as "cafe"
     in quotes, while one holding a backslash goes out as bare digits. */
  if (plain(v, vlen))
    return stralloc_cats(cmd, "\"") && stralloc_catb(cmd, v, vlen) &&
           stralloc_cats(cmd, "\"");
  if (!is_psk) return cat_hex(cmd, (unsigned char const *)v, vlen);
  char key[65];
  int ok = wpactrl_psk_hex(key, v, vlen, ssid, ssidlen) && stralloc_catb(cmd, key, 64);
  memset(key, 0, sizeof key);
  return ok;
}

int wpactrl_psk_hex(char *out, char const *passphrase, size_t len,
                    char const *ssid, size_t ssidlen) {
  static char const digits[] = "0123456789abcdef";
  unsigned char key[32];
  /* The length is tested first, so the derivation runs only for 8 to 63 characters. A failure
     inside the library is reported as EINVAL as well. */
  if (len < 8 || len > 63 ||
      !PKCS5_PBKDF2_HMAC_SHA1(passphrase, (int)len, (unsigned char const *)ssid,
                              (int)ssidlen, 4096, (int)sizeof key, key)) {
    errno = EINVAL;
    return 0;
  }
  for (size_t i = 0; i < sizeof key; i++) {
    /* Each of the 32 key bytes gives two digits, high half first: 0xa7 becomes "a7". That fills
       out[0] to out[63], and the NUL goes to out[64]. */
    out[2 * i] = digits[key[i] >> 4];
    out[2 * i + 1] = digits[key[i] & 15];
  }
  out[64] = 0;
  memset(key, 0, sizeof key);
  return 1;
}

/* is_psk has three cases: above 0 for a passphrase, which needs the SSID as salt, 0 for an SSID,
   and below 0 for a bare word such as NONE that is sent without quotes. */
static int set_network(wpactrl_t *a, char const *id, char const *name,
                       char const *v, size_t vlen, int is_psk, char const *ssid,
                       size_t ssidlen, tain *stamp) {
  stralloc cmd = STRALLOC_ZERO;
  int ok = stralloc_cats(&cmd, "SET_NETWORK ") && stralloc_cats(&cmd, id) &&
           stralloc_cats(&cmd, " ") && stralloc_cats(&cmd, name) &&
           stralloc_cats(&cmd, " ") &&
           (is_psk < 0 ? stralloc_catb(&cmd, v, vlen)
                       : cat_value(&cmd, v, vlen, is_psk, ssid, ssidlen)) &&
           stralloc_0(&cmd);
  if (ok) {
    int r = wpactrl_command(a, cmd.s, stamp);
    ok = r == WPA_OK;
    /* A refusal by the daemon sets no errno, so it becomes EPROTO; a system error keeps its own. */
    if (!ok && r != WPA_ERROR) errno = EPROTO;
  }
  int e = errno;
  /* The command may hold a key. */
  if (cmd.s) memset(cmd.s, 0, cmd.a);
  stralloc_free(&cmd);
  errno = e;
  return ok;
}

/* Runs ADD_NETWORK, the SET_NETWORK commands and SELECT_NETWORK in that order, since the settings
   need the new id and selecting needs the settings. Each command has a time limit of its own, so
   the waits can add up. */
int wpactrl_associate(wpactrl_t *a, char const *ssid, char const *psk, tain *stamp) {
  stralloc answer = STRALLOC_ZERO;
  char id[16];
  char cmd[48];
  char const *s;
  size_t slen;
  unwrap(ssid, &s, &slen);
  if (!wpactrl_querysa(a, "ADD_NETWORK", &answer, stamp)) return 0;
  size_t n = answer.len;
  while (n && answer.s[n - 1] == '\n') n--;
  long v;
  /* The answer should be the new network's number. A word such as "FAIL" does not parse and ends
     in EPROTO. The upper bound keeps the number to 10 digits, which fits id and the command
     buffers. */
  int parsed = parse_long(answer.s, n, 0, 1000000000L, &v);
  stralloc_free(&answer);
  if (!parsed) {
    errno = EPROTO;
    return 0;
  }
  snprintf(id, sizeof id, "%ld", v);
  int ok = set_network(a, id, "ssid", s, slen, 0, 0, 0, stamp);
  if (ok && psk) {
    char const *p;
    size_t plen;
    unwrap(psk, &p, &plen);
    ok = set_network(a, id, "psk", p, plen, 1, s, slen, stamp);
  } else if (ok) {
    ok = set_network(a, id, "key_mgmt", "NONE", 4, -1, 0, 0, stamp);
  }
  if (ok) {
    snprintf(cmd, sizeof cmd, "SELECT_NETWORK %s", id);
    int r = wpactrl_command(a, cmd, stamp);
    ok = r == WPA_OK;
    if (!ok && r != WPA_ERROR) errno = EPROTO;
  }
  if (!ok) {
    int e = errno;
    /* After a failed step the half-configured network is removed again. The result of the removal
       is ignored, and errno still tells why the association failed. */
    snprintf(cmd, sizeof cmd, "REMOVE_NETWORK %s", id);
    wpactrl_command(a, cmd, stamp);
    errno = e;
  }
  return ok;
}

/* Copies the deadline but keeps only the pointer to tab, so the table and its filter strings must
   outlive the exchange. */
void wpactrl_xchg_init(wpactrl_xchg_t *dt, wpactrl_xchgitem_t const *tab,
                       unsigned int n, tain const *deadline, void *aux) {
  dt->tab = tab;
  dt->n = n;
  dt->i = 0;
  dt->deadline = *deadline;
  dt->aux = aux;
}

/* Filters added here stay on the connection afterwards. If there were none before, messages that
   match no step are dropped from now on. */
int wpactrl_xchg_start(wpactrl_t *a, wpactrl_xchg_t *dt) {
  if (!dt->n || a->fds[1] < 0) {
    errno = !dt->n ? EINVAL : EBADF;
    return 0;
  }
  dt->i = 0;
  /* Every step's message passes from the start: a later step's message may
   * come in the same read as the one before it. */
  for (unsigned int i = 0; i < dt->n; i++)
    if (!wpactrl_filter_add(a, dt->tab[i].filter)) return 0;
  return 1;
}

int wpactrl_xchg_timeout(wpactrl_t *a, wpactrl_xchg_t *dt, tain const *stamp) {
  (void)a;
  /* A stamp equal to the deadline already counts as passed. */
  return !tain_less(stamp, &dt->deadline);
}

/* Works only on messages already queued, so wpactrl_update has to run first. Steps are taken
   strictly in table order: a message for a later step that comes too early is dropped. Once the
   last step is taken the loop stops, and further messages stay queued. */
int wpactrl_xchg_event(wpactrl_t *a, wpactrl_xchg_t *dt, tain *stamp) {
  (void)stamp;
  char const *m;
  while (dt->i < dt->n && (m = wpactrl_msg(a))) {
    char const *text = message_text(m, strlen(m));
    char const *filter = dt->tab[dt->i].filter;
    int awaited = !strncmp(text, filter, strlen(filter));
    /* Acknowledged before the callback runs, so wpactrl_msg inside the callback shows the message
       after this one. When the callback refuses, the message is gone but dt->i still points to the
       same step. */
    wpactrl_ackmsg(a);
    if (!awaited) continue;
    if (!(*dt->tab[dt->i].f)(a, dt->aux)) return -2;
    dt->i++;
  }
  return dt->i >= dt->n ? 1 : 0;
}
