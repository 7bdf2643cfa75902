// Program entry of the compiler driver.
#include "vexel/vexel.h"

int main(int argc, char **argv) {
  compiler_driver driver(false, false);
  driver.allow_compiler_ahead();
  return driver.run(argc, argv);
}
