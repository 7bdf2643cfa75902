// lto-relay: the link-time-optimisation wrapper is located and passed on by
// the driver but never needed, because this system links without
// link-time optimisation.  Being run means something went wrong: say so.
#include <cstdio>

int main() {
  fputs("lto-relay: error: link-time optimisation is not available on this "
        "system\n",
        stderr);
  return 1;
}
