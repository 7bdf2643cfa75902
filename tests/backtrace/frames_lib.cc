// The shared-library half of the self-symbolizing test program: one frame
// that lives in a loaded object, so its pcs carry the object's load bias.
#include "frames_lib.h"

extern "C" __attribute__((noinline)) int frames_lib_bounce(int (*next)(int),
                                                           int x) {
  int r = next(x + 1);  // frame: frames_lib_bounce
  return r + 1;
}
