// Test program: walks its own stack through the symbolizer and prints one
// line per frame, "FRAME function|file|line" (empty fields when unknown),
// and one line per reported problem, "ERROR errnum message".  The
// "frame:" comments mark the lines each frame must report; the test reads
// them from this file.
//
//   frames [EXE]       EXE is handed to the state as the executable's name
//   frames --threads   a shared state walked by four threads at once; each
//                      thread's frames come out as one block
#include "frames_lib.h"
#include "support/backtrace.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

trace_state *state;
thread_local std::string *lines;  // the calling thread's output

void emit(const std::string &line) {
  if (lines != nullptr)
    *lines += line;
  else
    fputs(line.c_str(), stdout);
}

void on_error(void *, const char *msg, int errnum) {
  emit("ERROR " + std::to_string(errnum) + " " + msg + "\n");
}

int on_frame(void *, uintptr_t, const char *file, int line,
             const char *function) {
  emit(std::string("FRAME ") + (function ? function : "") + "|" +
       (file ? file : "") + "|" + std::to_string(line) + "\n");
  // Frames below these belong to the C library's start code.
  return function != nullptr && (strcmp(function, "main") == 0 ||
                                 strcmp(function, "frames_thread") == 0);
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

extern "C" __attribute__((noinline)) void frames_thread(std::string *out) {
  lines = out;
  int r = probe::middle(1);  // frame: frames_thread
  lines = nullptr;
  (void)r;
}

int main(int argc, char **argv) {
  bool threads = argc > 1 && strcmp(argv[1], "--threads") == 0;
  state = trace_state_create(argc > 1 && !threads ? argv[1] : nullptr,
                             threads ? 1 : 0, on_error, nullptr);
  if (state == nullptr)
    return 2;
  if (threads) {
    std::vector<std::string> out(4);
    std::vector<std::thread> workers;
    for (std::string &o : out)
      workers.emplace_back(frames_thread, &o);
    for (std::thread &w : workers)
      w.join();
    for (const std::string &o : out)
      printf("THREAD\n%s", o.c_str());
    return 0;
  }
  int r = probe::middle(argc);  // frame: main
  printf("DONE %d\n", r);
  return 0;
}
