/* Preloaded into the clock tests: every call that would set the system
 * clock is recorded here and never reaches the kernel. */
#include <errno.h>
#include <sys/time.h>
#include <time.h>

int clock_shim_calls;
clockid_t clock_shim_clock;
struct timespec clock_shim_time;
int clock_shim_errno; /* set by a test: the next calls fail with it */

int clock_settime(clockid_t clock, const struct timespec *tp) {
  ++clock_shim_calls;
  clock_shim_clock = clock;
  clock_shim_time = *tp;
  if (clock_shim_errno) {
    errno = clock_shim_errno;
    return -1;
  }
  return 0;
}

int settimeofday(const struct timeval *tv, const struct timezone *tz) {
  (void)tv;
  (void)tz;
  errno = EPERM;
  return -1;
}
