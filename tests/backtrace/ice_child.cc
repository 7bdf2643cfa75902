// Test build of the driver's internal-error path: a program with the
// driver's diagnostics that fails an internal check from a few frames of
// C++ code, so its report shows a symbolized, demangled trace.  The trigger
// lives only here, never in the shipped vexel.
//
//   ice_child report      the check fails with the diagnostics set up
//   ice_child fallback    the check fails before they are set up
//   ice_child no-trace    internal_error_no_backtrace
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/vexel.h"

#include <cstring>

namespace ice_probe {

struct Checker {
  __attribute__((noinline)) void check(int value);
};

__attribute__((noinline)) void Checker::check(int value) {
  if (value != 42)
    internal_check_failed("vexel/ice-probe", 7, "check");  // ice: Checker::check
}

__attribute__((noinline)) void run(int value) {
  Checker c;
  c.check(value);  // ice: run
  __asm__ volatile("");  // keeps the call from becoming a jump
}

}  // namespace ice_probe

int main(int argc, char **argv) {
  progname = "vexel";
  const char *mode = argc > 1 ? argv[1] : "report";
  if (strcmp(mode, "fallback") != 0)
    diagnostic_state_init(global_diagnostic_state, 0);
  if (strcmp(mode, "no-trace") == 0)
    internal_error_no_backtrace("broken");
  ice_probe::run(argc);
  return 0;
}
