/* qolm_if_getstate: an interface's flags through the interface-flags
 * request on a throw-away internet datagram socket. */
#define _DEFAULT_SOURCE /* strnlen, IFNAMSIZ, struct ifreq */
#include "qolm.h"

#include <errno.h>
#include <net/if.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

int qolm_if_getstate(const char *name) {
  int saved_errno = errno;
  if (strnlen(name, IFNAMSIZ) >= IFNAMSIZ) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;

  struct ifreq request;
  memset(&request, 0, sizeof request);
  memcpy(request.ifr_name, name, strlen(name) + 1);
  int result;
  if (ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
    result = QOLM_IF_EXISTS;
    if (request.ifr_flags & IFF_UP)
      result |= QOLM_IF_UP;
    if (request.ifr_flags & IFF_RUNNING)
      result |= QOLM_IF_RUNNING;
  } else if (errno == ENODEV) {
    result = 0; /* no such interface: errno goes back to its entry value */
  } else {
    saved_errno = errno;
    result = -1;
  }
  close(fd); /* a failing close must not replace the reported errno */
  errno = saved_errno;
  return result;
}
