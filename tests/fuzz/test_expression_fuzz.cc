// Fuzz target: expressions of the test utility, run as the real program on
// the words of the input (split at NUL bytes).  Its statuses are 0, 1 and
// 2; anything else, or a signal, is a finding.
#include "fuzz/run_child.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> argv = {TEST_PROGRAM};
  size_t start = 0;
  for (size_t i = 0; i <= text.size() && argv.size() < 20000; ++i)
    if (i == text.size() || text[i] == '\0') {
      argv.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  fuzzrun::check(fuzzrun::run(argv), {0, 1, 2});
  return 0;
}
