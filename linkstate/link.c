/* qolm_if_link_init and qolm_if_link_event: link changes from the kernel's
 * routing netlink socket, folded into the caller's table of interfaces. */
#define _DEFAULT_SOURCE /* strnlen, IFNAMSIZ, struct ifreq */
#include "qolm.h"

#include <errno.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

/* Subscribes a netlink socket to link changes and turns the datagrams read from it into state bits
   in the caller's table. The caller opens the socket once, then calls qolm_if_link_event for one
   datagram at a time. That function checks the datagram as a whole, walks its messages, gets a
   name from link_name and the matching entry from find_entry, and overwrites the entry's state.
   Between calls, state lives only in the socket and the table. */
_Static_assert(sizeof(qolm_if_entry) == 20, "qolm_if_entry is 20 bytes");

enum { EVENT_BUFFER = 8192, HEADER = 16 };

int qolm_if_link_init(int rcvbuf) {
  int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                  NETLINK_ROUTE);
  if (fd < 0)
    return -1;
  struct sockaddr_nl address;
  memset(&address, 0, sizeof address);
  address.nl_family = AF_NETLINK;
  address.nl_pid = 0;
  address.nl_groups = RTMGRP_LINK;
  int ok = bind(fd, (struct sockaddr *)&address, sizeof address) == 0;
  /* SO_RCVBUFFORCE may go beyond the system's buffer limit but needs a privilege. EPERM alone
     leads to the plain request, which the kernel caps; other errors fail the call. */
  if (ok && setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &rcvbuf,
                       sizeof rcvbuf) != 0) {
    ok = errno == EPERM &&
         setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) == 0;
  }
  if (!ok) {
    int failure = errno;
    close(fd);
    errno = failure;
    return -1;
  }
  return fd;
}

/* The interface name that link message HDR is about: its own name
 * attribute, so that a deleted or renamed link is reported under the name it
 * had, else the current name of its index.  Null when neither is known. */
static const char *link_name(const struct nlmsghdr *hdr, char *by_index) {
  /* Without this check the subtraction below could wrap and send the attribute walk past the
     message. */
  if (hdr->nlmsg_len < NLMSG_LENGTH(sizeof(struct ifinfomsg)))
    return NULL;
  const struct ifinfomsg *info = NLMSG_DATA(hdr);
  unsigned int left = hdr->nlmsg_len - NLMSG_LENGTH(sizeof *info);
  const struct rtattr *attr = IFLA_RTA(info);
  for (; RTA_OK(attr, left); attr = RTA_NEXT(attr, left)) {
    if (attr->rta_type != IFLA_IFNAME)
      continue;
    const char *text = RTA_DATA(attr);
    size_t size = RTA_PAYLOAD(attr);
    /* The NUL must lie within both the payload and IFNAMSIZ bytes, so the text can be compared as
       a string; otherwise the search goes on. */
    if (size > 0 && memchr(text, '\0', size < IFNAMSIZ ? size : IFNAMSIZ))
      return text;
  }
  /* The result points either into the message or into by_index, so it is good only while both
     buffers live. */
  return if_indextoname((unsigned)info->ifi_index, by_index);
}

static qolm_if_entry *find_entry(qolm_if_entry *table, unsigned count,
                                 const char *name) {
  for (unsigned i = 0; i < count; i++) {
    if (strncmp(table[i].name, name, sizeof table[i].name) == 0)
      return &table[i];
  }
  return NULL;
}

int qolm_if_link_event(int fd, qolm_if_entry *table, unsigned count) {
  int saved_errno = errno;
  /* Aligned for the netlink headers read out of it. */
  union {
    struct nlmsghdr header;
    char bytes[EVENT_BUFFER];
  } buffer;
  struct sockaddr_nl sender;
  memset(&sender, 0, sizeof sender);
  struct iovec vector = {.iov_base = buffer.bytes, .iov_len = sizeof buffer};
  struct msghdr message = {.msg_name = &sender,
                           .msg_namelen = sizeof sender,
                           .msg_iov = &vector,
                           .msg_iovlen = 1};
  ssize_t got;
  do {
    got = recvmsg(fd, &message, MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      errno = saved_errno;
      return 0;
    }
    return -1;
  }
  if (got == 0) {
    errno = EPIPE;
    return -1;
  }
  /* The datagram was larger than the buffer and lost its tail, so it is dropped before the table
     is touched. */
  if (message.msg_flags & MSG_TRUNC) {
    errno = ENOBUFS;
    return -1;
  }
  /* Port 0 is the kernel; messages sent by another process are not applied. */
  if (sender.nl_pid != 0) {
    errno = EPROTO;
    return -1;
  }

  int updates = 0;
  size_t left = (size_t)got;
  const char *at = buffer.bytes;
  while (left >= HEADER) {
    const struct nlmsghdr *hdr = (const struct nlmsghdr *)at;
    /* Keeps the message inside the received bytes: with 40 left, a length of 48 ends the walk. */
    if (hdr->nlmsg_len < HEADER || hdr->nlmsg_len > left)
      break;
    if (hdr->nlmsg_type == NLMSG_ERROR) {
      errno = EPROTO;
      return -1;
    }
    if (hdr->nlmsg_type == NLMSG_DONE)
      return updates;
    if (hdr->nlmsg_type == RTM_NEWLINK || hdr->nlmsg_type == RTM_DELLINK) {
      char by_index[IF_NAMESIZE];
      const char *name = link_name(hdr, by_index);
      qolm_if_entry *entry = name ? find_entry(table, count, name) : NULL;
      if (entry) {
        /* Built from nothing, so old bits vanish: a deleted link ends as 0x8000, one that is up
           and running as 0x8007. */
        uint16_t state = QOLM_IF_CHANGED;
        if (hdr->nlmsg_type == RTM_NEWLINK) {
          const struct ifinfomsg *info = NLMSG_DATA(hdr);
          state |= QOLM_IF_EXISTS;
          if (info->ifi_flags & IFF_UP)
            state |= QOLM_IF_UP;
          if (info->ifi_flags & IFF_RUNNING)
            state |= QOLM_IF_RUNNING;
        }
        entry->state = state;
        /* Counts messages applied, not entries: two for the same link add 2. */
        updates++;
      }
    }
    /* Messages start on 4-byte boundaries, so a length of 33 steps 36. The last one may lack its
       padding, hence the test before left is reduced. */
    size_t step = NLMSG_ALIGN(hdr->nlmsg_len);
    if (step >= left)
      break;
    at += step;
    left -= step;
  }
  /* if_indextoname may have set errno for an index that is gone, although the event itself
     succeeded. */
  errno = saved_errno;
  return updates;
}
