// Fuzz target: decoding of an argument vector as the driver decodes its own
// command line.  The input is split at NUL bytes into the words.
#include "vexel/opts.h"
#include "vexel/options.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> words = {"vexel"};
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '\0') {
      words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  if (words.size() > 64)
    words.resize(64);
  std::vector<const char *> argv;
  for (const auto &w : words)
    argv.push_back(w.c_str());
  argv.push_back(nullptr);
  decoded_option *options = nullptr;
  unsigned count = 0;
  for (unsigned mask : {FLAG_DRIVER, 0xffffffffu}) {
    decode_option_vector(static_cast<unsigned>(words.size()), argv.data(),
                         mask, &options, &count);
    free(options);
    options = nullptr;
  }
  for (const auto &w : words) {
    int error = 0;
    parse_integral_argument(w.c_str(), &error, false);
    parse_integral_argument(w.c_str(), &error, true);
  }
  return 0;
}
