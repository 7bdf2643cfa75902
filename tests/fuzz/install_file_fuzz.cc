// Fuzz target: install-file lines and the script's validation, through the
// script library as the executor loads it (from a file), then its dry run.
#include "executor-log.h"
#include "varnel/script.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string script_path;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The library reports every problem as a log line on standard error;
  // scripts/fuzz.sh has libFuzzer close that stream for the target.
  char name[] = "/tmp/installfile-fuzz-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0)
    abort();
  close(fd);
  script_path = name;
  atexit([] { unlink(script_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (script_path.empty())
    LLVMFuzzerInitialize(nullptr, nullptr);
  FILE *f = fopen(script_path.c_str(), "wb");
  if (!f)
    abort();
  fwrite(data, 1, size, f);
  fclose(f);
  Varnel::ScriptOptions options;
  options.set(Varnel::StrictMode).set(Varnel::Narrate).set(Varnel::StepLines);
  for (bool all : {false, true}) {
    options.set(Varnel::ReportAll, all);
    if (Varnel::Script *script = Varnel::Script::load(script_path, options)) {
      script->execute();
      delete script;
    }
  }
  return 0;
}
