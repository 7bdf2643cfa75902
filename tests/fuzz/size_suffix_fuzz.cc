// Fuzz target: numbers with size suffixes in every base the callers use.
#include "xstrtoumax.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\0') != std::string::npos)
    return 0;
  for (int base : {0, 8, 10, 16, 36})
    for (const char *accepted : {(const char *)nullptr, "", "bcEGkKMPTwYZ0",
                                 "kKMGTPEZY"}) {
      uintmax_t value = 0;
      char *end = nullptr;
      xstrtoumax(text.c_str(), &end, base, &value, accepted);
    }
  return 0;
}
