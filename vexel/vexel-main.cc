// Program entry of the compiler driver.
#include "vexel/vexel.h"

int main(int argc, char **argv) {
  compiler_driver driver(false, false);
  return driver.run(argc, argv);
}
