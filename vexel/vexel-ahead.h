// The compiler proper started ahead of its command line.
//
// A compile of one C source spends most of its time in the start-up of
// clang, which vexcomp runs underneath.  Where the command line shows
// such a compile, the driver forks as it starts, instead of after its
// options and specs: the child starts clang, waiting for its words as
// vexcomp would start it, and becomes vexcomp, which takes that clang
// over and waits for its own words on a pipe.  The command list that
// would have started vexcomp hands it its words and environment instead,
// and any other first command ends it unused.  What vexcomp does with the
// words is the same either way.
#pragma once

#include <cstddef>
#include <sys/types.h>

// The driver's stack limit, inherited by every program it runs: deeply
// nested inputs need more than the usual 8 MiB.
constexpr size_t driver_stack_limit = 67108864;

// Starts vexcomp waiting, where ARGV (the driver's own, response files
// read) shows a compile it will take.
void start_compiler_ahead(int argc, char **argv);

// When ARGV, a whole command list of one program, is the waiting
// compiler's: hands it ARGV and the environment as they are now, waits for
// it, puts its wait status in *STATUS and returns 1 (-1, errno set, when
// it could not be waited for).  0, with the waiting compiler ended, when
// it is some other command, which then runs the usual way.
int run_compiler_ahead(const char *const *argv, int *status);

// Ends a waiting compiler that got no command (also at exit).
void end_compiler_ahead();

// clang started ahead of its words, which it reads as a response file from
// a pipe ("clang @/dev/fd/N"): its text comes on its standard input, its
// assembly goes to its standard output, its messages to MESSAGES_FD.  The
// ends kept are close-on-exec.  False, nothing left open, when it cannot
// be started (no pipe, no /proc to name the pipe by, no clang).
struct clang_started_ahead {
  pid_t pid = -1;
  int text_end = -1;    // writing end of its standard input
  int words_end = -1;   // the pipe its words go into
  int output_end = -1;  // reading end of its standard output
};
bool start_clang_ahead_of_words(int messages_fd, clang_started_ahead *clang);
