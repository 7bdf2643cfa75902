/* libqolm: whether a network interface exists, is up and is running, and
 * link changes from the kernel's routing netlink socket folded into a table
 * of interfaces that the caller owns.  The library keeps no state; every
 * failure is -1 with errno set. */
#ifndef QOLM_H
#define QOLM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QOLM_IF_EXISTS 0x0001u  /* the interface exists */
#define QOLM_IF_UP 0x0002u      /* IFF_UP is set */
#define QOLM_IF_RUNNING 0x0004u /* IFF_RUNNING is set */
#define QOLM_IF_CHANGED 0x8000u /* set on every entry an event updated; never cleared */

/* One element of the caller's table: 20 bytes. */
typedef struct qolm_if_entry {
  char name[16];       /* NUL-terminated, at most 15 characters */
  uint16_t state;      /* QOLM_IF_* bits */
  uint8_t reserved[2]; /* never read or written by the library */
} qolm_if_entry;

/* State bits of interface NAME (QOLM_IF_EXISTS always set), 0 when there is
 * no such interface (errno unchanged), -1 with errno otherwise
 * (ENAMETOOLONG for a name of more than 15 characters). */
int qolm_if_getstate(const char *name);

/* A non-blocking routing-netlink socket subscribed to link changes, with a
 * receive buffer of RCVBUF bytes; the caller closes it.  -1 with errno. */
int qolm_if_link_init(int rcvbuf);

/* Reads one pending datagram from FD (a socket of qolm_if_link_init) and
 * updates the first entry of TABLE[0..COUNT) named by each link message.
 * Returns the number of updates made, 0 when nothing was pending (errno
 * unchanged), -1 with errno; the table keeps the updates made so far. */
int qolm_if_link_event(int fd, qolm_if_entry *table, unsigned count);

#ifdef __cplusplus
}
#endif

#endif
