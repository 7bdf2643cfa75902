// Hands the prepared word list to the real tool, echoing it first when the
// named trace variable is set.  Returns only when the tool cannot be run.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

inline int run_words(std::vector<std::string> &words, const char *who,
                     const char *trace_variable) {
  if (getenv(trace_variable)) {
    for (const auto &w : words)
      fprintf(stderr, "%s ", w.c_str());
    fputc('\n', stderr);
  }
  std::vector<char *> args;
  for (auto &w : words)
    args.push_back(w.data());
  args.push_back(nullptr);
  execvp(args[0], args.data());
  fprintf(stderr, "%s: error: cannot run %s: %s\n", who, args[0],
          strerror(errno));
  return 1;
}
