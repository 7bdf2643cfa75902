// Fuzz target: the driver's readers of outside input, through the real
// driver as a child: its command line (the input split at NUL bytes), an
// @-file, and a spec file.  The first byte chooses which; every run is
// "-###", so no phase program runs.  A crash, sanitizer report or internal
// error (status 4) is a finding.
#include "fuzz/run_child.h"

#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  const std::string dir = fuzzrun::scratch("driver");
  const std::string file = dir + ".in";
  std::vector<std::string> argv = {VEXEL_BIN, "-###"};
  switch (data[0] % 3) {
    case 0: {  // command line
      size_t start = 0;
      for (size_t i = 0; i <= text.size() && argv.size() < 64; ++i)
        if (i == text.size() || text[i] == '\0') {
          argv.push_back(text.substr(start, i - start));
          start = i + 1;
        }
      break;
    }
    case 1:  // @-file
      std::ofstream(file, std::ios::binary) << text;
      argv.insert(argv.end(), {"@" + file, "-c", "x.c"});
      break;
    default:  // spec file
      std::ofstream(file, std::ios::binary) << text;
      argv.insert(argv.end(), {"-specs=" + file, "-c", "x.c"});
      break;
  }
  int status = fuzzrun::run(argv);
  unlink(file.c_str());
  fuzzrun::check(status, {0, 1});
  return 0;
}
