/* Test program linking daystamp.o: for each pair of arguments SIZE TIME,
 * formats TIME into a buffer of exactly SIZE bytes (the address sanitizer
 * catches a byte written past it) and prints "[TEXT]", or "[TEXT] unended"
 * when the last byte is not a NUL. */
#define _DEFAULT_SOURCE
#include "acct-objects.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    size_t size = strtoul(argv[i], NULL, 10);
    long date = strtol(argv[i + 1], NULL, 10);
    char *buf = malloc(size);
    if (!buf)
      return 2;
    memset(buf, 'x', size);
    daystamp(size, buf, date);
    int ended = buf[size - 1] == '\0';
    printf("[%.*s]%s\n", (int)strnlen(buf, size), buf, ended ? "" : " unended");
    free(buf);
  }
  return 0;
}
