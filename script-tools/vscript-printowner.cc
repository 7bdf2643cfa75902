// vscript-printowner: prints the numeric owner of a path (following a
// symbolic link).
#include <sys/stat.h>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    fputs("vscript-printowner: requires a path or file\n", stderr);
    return 1;
  }
  struct stat st;
  if (stat(argv[1], &st) != 0) {
    perror("vscript-printowner: stat");
    return 1;
  }
  // User ids are unsigned; ids above 2^31 must not come out negative.
  printf("%u\n", static_cast<unsigned>(st.st_uid));
  return 0;
}
