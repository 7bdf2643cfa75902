/* Starts one of the target's programs under qemu-arm, in place of the
   program itself: the tests of the target build run it however they start
   the host's (directly, through a shell, in a private mount namespace),
   and the program sees the zeroth argument it was given.  Built once for
   every program, with its path (TARGET_PROGRAM), the emulator (QEMU_ARM)
   and the folder holding the target's loader (LOADER_ROOT). */
#include <stdio.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
  char **words = calloc((size_t)argc + 7, sizeof *words);
  int n = 0;
  if (!words) {
    perror("target launcher");
    return 127;
  }
  words[n++] = QEMU_ARM;
  words[n++] = "-L";
  words[n++] = LOADER_ROOT;
  words[n++] = "-0";
  words[n++] = argc > 0 ? argv[0] : TARGET_PROGRAM;
  words[n++] = TARGET_PROGRAM;
  for (int i = 1; i < argc; ++i)
    words[n++] = argv[i];
  words[n] = NULL;
  execv(QEMU_ARM, words);
  fprintf(stderr, "target launcher: cannot run %s: %s\n", QEMU_ARM,
          strerror(errno));
  return 127;
}
