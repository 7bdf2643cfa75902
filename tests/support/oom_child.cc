// Child program for the out-of-memory tests: asks for memory that cannot be
// had, in the way named by its first argument.
#include "support/must-alloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

int main(int argc, char **argv) {
  if (argc < 2)
    return 2;
  if (argc > 2 && strcmp(argv[2], "named") == 0)
    must_alloc_set_program_name("vexel");
  if (argc > 3) {
    // Cap the address space so that an ordinary large request fails.
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = strtoull(argv[3], nullptr, 10);
    setrlimit(RLIMIT_AS, &rl);
  }
  const size_t huge = SIZE_MAX / 4;
  const char *how = argv[1];
  if (strcmp(how, "malloc") == 0)
    must_malloc(huge);
  else if (strcmp(how, "calloc") == 0)
    must_calloc(huge / 8, 8);
  else if (strcmp(how, "realloc") == 0)
    must_realloc(must_malloc(16), huge);
  else if (strcmp(how, "large") == 0)
    must_malloc_large(huge);
  else if (strcmp(how, "limited") == 0)
    must_malloc(512u << 20);
  // Reaching here means the allocation succeeded, which the tests treat as
  // a failure of the allocator's contract.
  puts("allocated");
  return 0;
}
