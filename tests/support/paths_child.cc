// Runs one of the process-wide path helpers in a fresh process.
//   paths_child cwd                   prints the working directory twice
//   paths_child stack SOFT HARD ASK   sets the stack limit, raises it, prints
//                                     the resulting soft and hard limits
#include "support/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

static rlim_t parse_limit(const char *s) {
  return strcmp(s, "inf") == 0 ? RLIM_INFINITY : strtoull(s, nullptr, 10);
}

static std::string show_limit(rlim_t v) {
  return v == RLIM_INFINITY ? "inf" : std::to_string(static_cast<unsigned long long>(v));
}

int main(int argc, char **argv) {
  if (argc == 2 && strcmp(argv[1], "cwd") == 0) {
    const char *first = cached_working_dir();
    if (!first) {
      printf("error %d\n", errno);
      return 1;
    }
    const char *second = cached_working_dir();
    const char *pwd = getenv("PWD");
    printf("%s\n%s\n", first, second == first ? "cached" : "recomputed");
    printf("%s\n", first == pwd ? "is-pwd" : "own-copy");
    return 0;
  }
  if (argc == 5 && strcmp(argv[1], "stack") == 0) {
    struct rlimit limit;
    limit.rlim_cur = parse_limit(argv[2]);
    limit.rlim_max = parse_limit(argv[3]);
    if (setrlimit(RLIMIT_STACK, &limit) != 0) {
      perror("setrlimit");
      return 2;
    }
    raise_stack_limit(static_cast<size_t>(strtoull(argv[4], nullptr, 10)));
    getrlimit(RLIMIT_STACK, &limit);
    printf("%s %s\n", show_limit(limit.rlim_cur).c_str(), show_limit(limit.rlim_max).c_str());
    return 0;
  }
  fprintf(stderr, "usage: paths_child cwd | stack SOFT HARD ASK\n");
  return 2;
}
