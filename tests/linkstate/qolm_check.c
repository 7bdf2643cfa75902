/* Checks libqolm as a caller meets it: real interfaces of a private network
 * namespace (loopback and veth pairs changed with ip(8)), real link events
 * from the kernel, and hand-made datagrams on a socket pair for the message
 * forms the kernel does not send on demand.  Exits 77 (skipped) only when no
 * network namespace can be made. */
#define _GNU_SOURCE
#include <qolm.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Tests the state query and the link-event reader of libqolm, first against interfaces that ip
   creates and changes, then against datagrams built by hand. A failed check is counted and the run
   goes on, while a broken test setup, such as a failing ip command, ends it. The groups run in the
   order main gives them: check_getstate brings lo up, and check_kernel_events needs it up to see
   it go down. Event states are read from a table of named entries that the library updates in
   place. */
extern char **environ;

static int failures;

/* Adds to the failure count and carries on, so later checks still run. The message arguments are
   evaluated only on failure, and the do-while makes the macro a single statement that is fit for
   an if without braces. */
#define CHECK(cond, ...)                                                     \
  do {                                                                       \
    if (!(cond)) {                                                           \
      failures++;                                                            \
      fprintf(stderr, "%s:%d: failed: %s: ", __FILE__, __LINE__, #cond);     \
      fprintf(stderr, __VA_ARGS__);                                          \
      fputc('\n', stderr);                                                   \
    }                                                                        \
  } while (0)

/* Runs "ip ARGS..." (a null-terminated list) and stops the run when it
 * fails: every later check depends on it. */
static void ip(const char *first, ...) {
  /* Index 0 is the program and the loop stops at 15, so at most 14 arguments are taken and one
     slot remains for the null pointer that ends the vector. */
  const char *argv[16] = {"ip"};
  int argc = 1;
  va_list ap;
  va_start(ap, first);
  for (const char *a = first; a && argc < 15; a = va_arg(ap, const char *))
    argv[argc++] = a;
  va_end(ap);
  argv[argc] = NULL;
  pid_t pid;
  int status;
  /* A failed spawn, a death by signal and a non-zero exit all count as failure. Waiting for the
     child also means that the change has been requested and accepted before the caller looks at
     the interface. */
  if (posix_spawnp(&pid, "ip", NULL, NULL, (char *const *)argv, environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    fprintf(stderr, "ip %s ... failed\n", first);
    exit(1);
  }
}

/* Monotonic seconds, so setting the wall clock cannot shorten or stretch the waits built on this. */
static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* The kernel reports the running state a little after a link goes up, so
 * state checks wait for it (at most 10 s). */
static int wait_getstate(const char *name, int want) {
  /* No caller waits for -2, so this start value cannot be mistaken for a state that was reached. */
  int got = -2;
  for (double end = now() + 10; now() < end; usleep(10000)) {
    got = qolm_if_getstate(name);
    if (got == want)
      break;
  }
  return got;
}

static void entry(qolm_if_entry *e, const char *name, uint16_t state) {
  memset(e, 0xa5, sizeof *e); /* the reserved bytes keep this pattern */
  snprintf(e->name, sizeof e->name, "%s", name);
  e->state = state;
}

/* Returns 1 while both reserved bytes of each entry still hold the 0xa5 that entry() put there,
   which shows that the library wrote nothing but the state. */
static int reserved_untouched(const qolm_if_entry *table, unsigned n) {
  for (unsigned i = 0; i < n; i++)
    if (table[i].reserved[0] != 0xa5 || table[i].reserved[1] != 0xa5)
      return 0;
  return 1;
}

/* Reads events into TABLE until entry AT has state WANT (at most 10 s);
 * returns the state seen last.  *UPDATES gets the sum of the counts. */
static int events_until(int fd, qolm_if_entry *table, unsigned n, unsigned at,
                        uint16_t want, int *updates) {
  /* The state is tested before anything is read, so an entry that already has WANT returns at
     once. The paired checks rely on this: the events for qd may already have been consumed while
     waiting for qc. */
  for (double end = now() + 10; table[at].state != want && now() < end;) {
    struct pollfd p = {.fd = fd, .events = POLLIN};
    /* The timeout bounds one wait only. The event call follows even when nothing came, and then
       has to return 0 from the non-blocking socket. */
    poll(&p, 1, 100);
    int r = qolm_if_link_event(fd, table, n);
    if (r < 0) {
      fprintf(stderr, "qolm_if_link_event: %s\n", strerror(errno));
      return -1;
    }
    if (updates)
      *updates += r;
  }
  return table[at].state;
}

/* Drains everything pending and returns how many datagrams there were. */
static int drain(int fd, qolm_if_entry *table, unsigned n) {
  int datagrams = 0;
  for (;;) {
    struct pollfd p = {.fd = fd, .events = POLLIN};
    /* A silence of 200 ms counts as empty. A shorter limit could miss events that the kernel is
       still sending. */
    if (poll(&p, 1, 200) <= 0)
      return datagrams;
    if (qolm_if_link_event(fd, table, n) < 0)
      return -1;
    datagrams++;
  }
}

/* The states are sums of bits: 1 for present, 2 for up and 4 for running. A veth end that is up
   while its peer is down therefore gives 1 + 2 = 3, and 7 once the peer is up too. */
static void check_getstate(void) {
  struct {
    const char *name;
    int want;
  } cases[] = {
      {"lo", 1},                 /* present but down */
      {"nosuch0", 0},            /* missing */
      {"abcdefghijklmno", 0},    /* 15 characters, missing */
  };
  for (size_t i = 0; i < sizeof cases / sizeof *cases; i++) {
    /* A value unrelated to interface queries, so an errno that was cleared or overwritten by a
       successful call stands out. */
    errno = EILSEQ;
    int got = qolm_if_getstate(cases[i].name);
    CHECK(got == cases[i].want, "%s: got %d, want %d", cases[i].name, got,
          cases[i].want);
    CHECK(errno == EILSEQ, "%s: errno changed to %s", cases[i].name,
          strerror(errno));
  }

  errno = 0;
  /* IFNAMSIZ is 16 with the terminator, so 15 characters are the longest possible name. One more
     is an error, whereas a missing interface with a legal name is an ordinary 0. */
  CHECK(qolm_if_getstate("abcdefghijklmnop") == -1 && errno == ENAMETOOLONG,
        "16 characters: errno %s", strerror(errno));

  ip("link", "set", "lo", "up", NULL);
  int got = wait_getstate("lo", 7);
  CHECK(got == 7, "lo up: got %d", got);

  /* A veth end is running only while its peer is up. */
  ip("link", "add", "abcdefghijklmno", "type", "veth", "peer", "name", "qb",
     NULL);
  /* No wait is needed here: the new link is down, so there is no running state to come later. */
  CHECK(qolm_if_getstate("abcdefghijklmno") == 1, "15-character veth, down");
  ip("link", "set", "abcdefghijklmno", "up", NULL);
  got = wait_getstate("abcdefghijklmno", 3);
  CHECK(got == 3, "veth up, peer down: got %d", got);
  CHECK(qolm_if_getstate("qb") == 1, "peer down");
  ip("link", "set", "qb", "up", NULL);
  got = wait_getstate("abcdefghijklmno", 7);
  CHECK(got == 7, "veth up, peer up: got %d", got);
  CHECK(wait_getstate("qb", 7) == 7, "peer up");
  ip("link", "del", "qb", NULL);
  CHECK(qolm_if_getstate("abcdefghijklmno") == 0, "deleted with its peer");
}

static void check_init(void) {
  int fd = qolm_if_link_init(200000);
  CHECK(fd >= 0, "init: %s", strerror(errno));
  if (fd < 0)
    return;
  CHECK(fcntl(fd, F_GETFD) & FD_CLOEXEC, "close-on-exec");
  CHECK(fcntl(fd, F_GETFL) & O_NONBLOCK, "non-blocking");
  int size = 0;
  socklen_t len = sizeof size;
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &len);
  /* A lower bound and not an exact match, because Linux doubles the requested buffer size for its
     own bookkeeping and getsockopt reports the doubled figure. */
  CHECK(size >= 200000, "receive buffer %d", size);
  close(fd);

  /* Without privilege the ordinary option is used instead. */
  pid_t pid = fork();
  if (pid == 0) {
    /* The group ids go first, since without the privileged user id they could no longer be
       changed. Exit code 2 keeps a failed drop of privilege apart from a failed init, which gives
       1. */
    if (setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0)
      _exit(2);
    int ufd = qolm_if_link_init(100000);
    _exit(ufd >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  /* The status is printed as waitpid delivers it, so exit code 1 appears as 256 and exit code 2 as
     512. */
  CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0,
        "init without privilege: status %d", status);
}

/* Table states carry the bits of qolm_if_getstate plus 0x8000, which marks an entry as updated:
   0x8001 is present but down, 0x8007 is running, and 0x8000 alone is a deleted link. The socket is
   opened before the first change, so that the events of the changes queue up in it. */
static void check_kernel_events(void) {
  int fd = qolm_if_link_init(1 << 20);
  CHECK(fd >= 0, "init: %s", strerror(errno));
  if (fd < 0)
    return;
  qolm_if_entry table[5];
  entry(&table[0], "lo", 0);
  entry(&table[1], "qc", 0);
  entry(&table[2], "qd", 0);
  entry(&table[3], "qc", 0x1234); /* a second entry of the same name */
  entry(&table[4], "unrelated", 0x0042);
  const unsigned n = 5;

  /* Finding nothing to read is no error: the call has to return 0 and must not leave the EAGAIN of
     the empty socket in errno. */
  errno = EILSEQ;
  CHECK(qolm_if_link_event(fd, table, n) == 0 && errno == EILSEQ,
        "nothing pending: errno %s", strerror(errno));

  int updates = 0;
  ip("link", "set", "lo", "down", NULL);
  CHECK(events_until(fd, table, n, 0, 0x8001, &updates) == 0x8001,
        "lo down: state %#x", table[0].state);
  /* One change can bring more than one message, so only a lower bound is checked. */
  CHECK(updates >= 1, "lo down counted %d", updates);
  ip("link", "set", "lo", "up", NULL);
  CHECK(events_until(fd, table, n, 0, 0x8007, NULL) == 0x8007,
        "lo up: state %#x", table[0].state);

  ip("link", "add", "qc", "type", "veth", "peer", "name", "qd", NULL);
  CHECK(events_until(fd, table, n, 1, 0x8001, NULL) == 0x8001,
        "qc added: state %#x", table[1].state);
  CHECK(events_until(fd, table, n, 2, 0x8001, NULL) == 0x8001,
        "qd added: state %#x", table[2].state);
  ip("link", "set", "qc", "up", NULL);
  CHECK(events_until(fd, table, n, 1, 0x8003, NULL) == 0x8003,
        "qc up, peer down: state %#x", table[1].state);
  ip("link", "set", "qd", "up", NULL);
  CHECK(events_until(fd, table, n, 1, 0x8007, NULL) == 0x8007,
        "qc up, peer up: state %#x", table[1].state);
  CHECK(events_until(fd, table, n, 2, 0x8007, NULL) == 0x8007,
        "qd up: state %#x", table[2].state);

  /* Deleted links are reported under the names they had, though their
   * indexes no longer resolve. */
  ip("link", "del", "qc", NULL);
  CHECK(events_until(fd, table, n, 1, 0x8000, NULL) == 0x8000,
        "qc deleted: state %#x", table[1].state);
  CHECK(events_until(fd, table, n, 2, 0x8000, NULL) == 0x8000,
        "qd deleted with its peer: state %#x", table[2].state);

  /* An update goes to the first entry with the name, so the duplicate keeps its start value
     through all the changes of qc. */
  CHECK(table[3].state == 0x1234, "second qc entry touched: %#x",
        table[3].state);
  CHECK(table[4].state == 0x0042, "unrelated entry touched: %#x",
        table[4].state);
  CHECK(reserved_untouched(table, n), "reserved bytes written");

  /* A count of 0 reads and discards what is pending. */
  CHECK(drain(fd, table, n) >= 0, "drain");
  ip("link", "set", "lo", "down", NULL);
  /* Differs from the 0x8001 that the pending event would store, so an update made in spite of the
     count of 0 would show. */
  table[0].state = 0x0007;
  struct pollfd p = {.fd = fd, .events = POLLIN};
  CHECK(poll(&p, 1, 5000) == 1, "an event after lo down");
  int discarded = 0;
  for (;;) {
    /* Set again before each call, because the check after the loop looks at what the last call
       left. */
    errno = EILSEQ;
    int r = qolm_if_link_event(fd, table, 0);
    CHECK(r == 0, "count 0 gave %d", r);
    if (r != 0 || poll(&p, 1, 200) <= 0)
      break;
    discarded++;
  }
  CHECK(errno == EILSEQ, "errno after count 0: %s", strerror(errno));
  CHECK(table[0].state == 0x0007, "count 0 updated lo: %#x", table[0].state);
  errno = EILSEQ;
  CHECK(qolm_if_link_event(fd, table, n) == 0 && errno == EILSEQ,
        "nothing left after count 0 (%d read)", discarded);
  close(fd);
  /* Puts lo back into the state in which this group found it. */
  ip("link", "set", "lo", "up", NULL);
}

/* Hand-made datagrams. */
struct datagram {
  /* Large enough for the longest case, which sends 8193 bytes. */
  char bytes[9000];
  /* Bytes used so far, which is also the offset at which put_link and put_plain write the next
     message. */
  size_t size;
};

/* Appends one link message, with an IFLA_IFNAME attribute when a name is given. The header gets
   the exact length, while the next message starts at a multiple of 4: for "tbl0" that is 32 bytes
   of header and ifinfomsg plus 4 + 5 for the attribute, so 41, and d->size grows by 44. */
static void put_link(struct datagram *d, uint16_t type, unsigned flags,
                     int index, const char *name) {
  struct nlmsghdr *h = (struct nlmsghdr *)(d->bytes + d->size);
  size_t len = NLMSG_LENGTH(sizeof(struct ifinfomsg));
  /* Clears room for the longest name that is allowed, so the padding and the fields not set below
     are zero. The name has to fit IFNAMSIZ with its terminator. */
  memset(h, 0, NLMSG_SPACE(sizeof(struct ifinfomsg)) + RTA_SPACE(IFNAMSIZ));
  struct ifinfomsg *info = NLMSG_DATA(h);
  info->ifi_family = AF_UNSPEC;
  info->ifi_index = index;
  info->ifi_flags = flags;
  if (name) {
    len = NLMSG_ALIGN(len);
    struct rtattr *a = (struct rtattr *)((char *)h + len);
    a->rta_type = IFLA_IFNAME;
    a->rta_len = RTA_LENGTH(strlen(name) + 1);
    memcpy(RTA_DATA(a), name, strlen(name) + 1);
    len += a->rta_len;
  }
  h->nlmsg_len = len;
  h->nlmsg_type = type;
  d->size += NLMSG_ALIGN(len);
}

/* Appends a bare header whose declared length is independent of the space it takes, which allows
   malformed messages: 8 in a space of 16 is shorter than the header itself, and 4000 in 16 reaches
   beyond the datagram. */
static void put_plain(struct datagram *d, uint16_t type, uint32_t len,
                      size_t space) {
  struct nlmsghdr *h = (struct nlmsghdr *)(d->bytes + d->size);
  memset(h, 0, space);
  h->nlmsg_len = len;
  h->nlmsg_type = type;
  d->size += space;
}

/* With no flags a link event gives 0x8001, with UP 0x8003 and with RUN 0x8007. */
enum { UP = IFF_UP, RUN = IFF_UP | IFF_RUNNING };

/* Builds one datagram per case, sends it through a fresh socket pair and compares the result,
   errno and the three states. The want table and the switch are matched by index, so a new case
   needs the same position in both. The third entry repeats the name of the first and has to keep
   0xbeef throughout. */
static void check_datagrams(void) {
  int lo = (int)if_nametoindex("lo");
  struct datagram d;
  const struct {
    const char *label;
    int result, error;
    uint16_t t0, t1, t2; /* table states afterwards: "tbl0", "lo", "tbl0" */
  } want[] = {
      {"two new-link messages for one interface", 2, 0, 0x8007, 0, 0xbeef},
      {"no name attribute: the index names lo", 1, 0, 0, 0x8003, 0xbeef},
      {"the name attribute wins over the index", 1, 0, 0x8001, 0, 0xbeef},
      {"deleted link by its name", 1, 0, 0x8000, 0, 0xbeef},
      {"a name in no entry, other types skipped", 0, 0, 0, 0, 0xbeef},
      {"end of dump stops the walk", 1, 0, 0x8001, 0, 0xbeef},
      {"error message after an update", -1, EPROTO, 0x8003, 0, 0xbeef},
      {"a short message stops the walk", 1, 0, 0x8001, 0, 0xbeef},
      {"a message longer than the rest stops the walk", 1, 0, 0x8001, 0,
       0xbeef},
      {"shorter than a header", 0, 0, 0, 0, 0xbeef},
      {"empty datagram", -1, EPIPE, 0, 0, 0xbeef},
      {"truncated datagram", -1, ENOBUFS, 0, 0, 0xbeef},
      {"no name attribute, index gone", 0, 0, 0, 0, 0xbeef},
  };
  for (size_t i = 0; i < sizeof want / sizeof *want; i++) {
    memset(&d, 0, sizeof d);
    switch (i) {
    case 0:
      /* Both messages count, so the result is 2, while the state is that of the later one. */
      put_link(&d, RTM_NEWLINK, 0, 99, "tbl0");
      put_link(&d, RTM_NEWLINK, RUN, 99, "tbl0");
      break;
    case 1:
      put_link(&d, RTM_NEWLINK, UP, lo, NULL);
      break;
    case 2:
      put_link(&d, RTM_NEWLINK, 0, lo, "tbl0");
      break;
    case 3:
      /* The flags still say running, but a deleted link leaves just the update mark, 0x8000. */
      put_link(&d, RTM_DELLINK, RUN, 4242, "tbl0");
      break;
    case 4:
      put_link(&d, RTM_NEWLINK, RUN, 4242, "elsewhere");
      /* Laid out like a link message with a matching name, so only the message type keeps it from
         updating tbl0. */
      put_link(&d, RTM_NEWADDR, RUN, lo, "tbl0");
      put_link(&d, RTM_GETLINK, RUN, lo, "tbl0");
      break;
    case 5:
      put_link(&d, RTM_NEWLINK, 0, 7, "tbl0");
      put_plain(&d, NLMSG_DONE, 20, 20);
      /* Would set lo to 0x8007 if the walk went on; the expected 0 proves that it stopped. Cases 6
         and 7 end with the same probe. */
      put_link(&d, RTM_NEWLINK, RUN, lo, NULL);
      break;
    case 6:
      put_link(&d, RTM_NEWLINK, UP, 7, "tbl0");
      /* The update made before the error stays in the table although the call returns -1. */
      put_plain(&d, NLMSG_ERROR, 36, 36);
      put_link(&d, RTM_NEWLINK, RUN, lo, NULL);
      break;
    case 7:
      put_link(&d, RTM_NEWLINK, 0, 7, "tbl0");
      put_plain(&d, RTM_NEWLINK, 8, 16);
      put_link(&d, RTM_NEWLINK, RUN, lo, NULL);
      break;
    case 8:
      put_link(&d, RTM_NEWLINK, 0, 7, "tbl0");
      put_plain(&d, RTM_NEWLINK, 4000, 16);
      break;
    case 9:
      /* One byte less than the 16 of a netlink header. */
      d.size = 15;
      break;
    case 10:
      d.size = 0;
      break;
    case 11:
      d.size = 8193;
      break;
    case 12:
      /* With no name attribute and no interface behind the index there is no name to match, which
         counts as no update and not as an error. */
      put_link(&d, RTM_DELLINK, 0, 4242, NULL);
      break;
    }
    /* A datagram pair keeps message borders as netlink does and can also carry an empty datagram. */
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0) {
      perror("socketpair");
      exit(1);
    }
    int big = 1 << 16;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    if (send(pair[0], d.bytes, d.size, 0) != (ssize_t)d.size) {
      perror("send");
      exit(1);
    }
    qolm_if_entry table[3];
    entry(&table[0], "tbl0", 0);
    entry(&table[1], "lo", 0);
    entry(&table[2], "tbl0", 0xbeef);
    errno = EILSEQ;
    int r = qolm_if_link_event(pair[1], table, 3);
    /* Saved at once, because the output of a failed check may change errno. */
    int e = errno;
    CHECK(r == want[i].result, "%s: got %d, want %d", want[i].label, r,
          want[i].result);
    if (want[i].result < 0)
      CHECK(e == want[i].error, "%s: errno %s", want[i].label, strerror(e));
    CHECK(table[0].state == want[i].t0 && table[1].state == want[i].t1 &&
              table[2].state == want[i].t2,
          "%s: states %#x %#x %#x", want[i].label, table[0].state,
          table[1].state, table[2].state);
    CHECK(reserved_untouched(table, 3), "%s: reserved bytes written",
          want[i].label);
    close(pair[0]);
    close(pair[1]);
  }
}

/* A datagram from a process, not the kernel, is refused. */
static void check_foreign_sender(void) {
  int fd = qolm_if_link_init(1 << 16);
  int other = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_ROUTE);
  struct sockaddr_nl self;
  socklen_t len = sizeof self;
  CHECK(fd >= 0 && other >= 0, "sockets");
  /* The kernel chose the port id of the library's socket, and the datagram needs it as its
     destination. */
  CHECK(getsockname(fd, (struct sockaddr *)&self, &len) == 0, "getsockname");
  /* A port id of 0 lets the kernel choose one. The sender then has a non-zero address, whereas the
     kernel itself sends from 0. */
  struct sockaddr_nl bound = {.nl_family = AF_NETLINK};
  bind(other, (struct sockaddr *)&bound, sizeof bound);
  struct datagram d;
  memset(&d, 0, sizeof d);
  /* Fits the table entry by name, so only the sender can be the reason for its refusal. */
  put_link(&d, RTM_NEWLINK, RUN, 1, "lo");
  struct sockaddr_nl to = {.nl_family = AF_NETLINK, .nl_pid = self.nl_pid};
  ssize_t sent = sendto(other, d.bytes, d.size, 0, (struct sockaddr *)&to,
                        sizeof to);
  CHECK(sent == (ssize_t)d.size, "sendto: %s", strerror(errno));
  qolm_if_entry table[1];
  entry(&table[0], "lo", 0);
  struct pollfd p = {.fd = fd, .events = POLLIN};
  poll(&p, 1, 2000);
  int r = qolm_if_link_event(fd, table, 1);
  CHECK(r == -1 && errno == EPROTO, "foreign sender: %d %s", r,
        strerror(errno));
  CHECK(table[0].state == 0, "foreign sender changed the table");
  close(other);
  close(fd);
}

int main(void) {
  /* Comes before all the checks, because they take down lo and create links, which must happen in
     a namespace of their own. */
  if (unshare(CLONE_NEWNET) != 0) {
    printf("SKIPPED: a private network namespace cannot be made here (%s)\n",
           strerror(errno));
    return 77;
  }
  check_getstate();
  check_init();
  check_kernel_events();
  check_datagrams();
  check_foreign_sender();
  if (failures) {
    fprintf(stderr, "%d check(s) failed\n", failures);
    return 1;
  }
  printf("all libqolm checks passed\n");
  return 0;
}
