// Test program: walks its own stack through the symbolizer and prints one
// line per frame, "FRAME function|file|line" (empty fields when unknown),
// and one line per reported problem, "ERROR errnum message".  The
// "frame:" comments mark the lines each frame must report; the test reads
// them from this file.
//
//   frames [EXE]    EXE is handed to the state as the executable's name
#include "frames_lib.h"
#include "support/backtrace.h"

#include <cstdio>
#include <cstring>

namespace {

trace_state *state;

void on_error(void *, const char *msg, int errnum) {
  printf("ERROR %d %s\n", errnum, msg);
}

int on_frame(void *, uintptr_t, const char *file, int line,
             const char *function) {
  printf("FRAME %s|%s|%d\n", function ? function : "", file ? file : "", line);
  // Frames below main belong to the C library's start code.
  return function != nullptr && strcmp(function, "main") == 0;
}

}  // namespace

extern "C" __attribute__((noinline)) int frames_leaf(int x) {
  int r = trace_full(state, 0, on_frame, on_error, nullptr);  // frame: frames_leaf
  return r + x;
}

static inline __attribute__((always_inline)) int frames_inner(int x) {
  return frames_lib_bounce(frames_leaf, x) * 2;  // frame: _ZL12frames_inneri
}

static inline __attribute__((always_inline)) int frames_outer(int x) {
  return frames_inner(x + 2) + 3;  // frame: _ZL12frames_outeri
}

namespace probe {
// A C++ name: the frame reports the linkage name, which the driver's
// reporter demangles.
__attribute__((noinline)) int middle(int x) {
  return frames_outer(x) - 1;  // frame: _ZN5probe6middleEi
}
}  // namespace probe

int main(int argc, char **argv) {
  state = trace_state_create(argc > 1 ? argv[1] : nullptr, 0, on_error,
                             nullptr);
  if (state == nullptr)
    return 2;
  int r = probe::middle(argc);  // frame: main
  printf("DONE %d\n", r);
  return 0;
}
