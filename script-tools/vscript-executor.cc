// vscript-executor: loads the install file and executes it through the
// script library, reporting in executor log lines on standard error.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "executor-log.h"
#include "varnel/script.h"

namespace {

const char kInstallFile[] = "/etc/varnel/installfile";
const char kVersion[] = "0.9.8";

void banner_line(const std::string &text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  // Colour only when both streams are terminals; 2 is asked only when 1 is.
  pretty = isatty(STDOUT_FILENO) && isatty(STDERR_FILENO);

  std::fputs("VarnelScript Executor version ", stdout);
  std::fputs(kVersion, stdout);
  colour(stdout, "31");
  std::fputs(" (supports non-free firmware)", stdout);
  if (pretty) std::fputs("\033[0m", stdout);
  banner_line("");
  banner_line(" ");
  banner_line("");
  banner_line("");

  Varnel::ScriptOptions options;
  options.set(Varnel::Narrate);
  options.set(Varnel::StrictMode);
  options.set(Varnel::StepLines);
  std::unique_ptr<Varnel::Script> script(
      Varnel::Script::load(kInstallFile, options));
  if (!script) {
    banner_line("Could not load the VarnelScript.");
    return 1;
  }

  bool ok = script->execute();
  if (ok)
    output_log("info", "36", "internal", "Installation completed successfully.",
               "");
  else
    output_log("error", "31", "internal", "Script failed.  Stop.", "");
  script.reset();
  return ok ? 0 : 1;
}
