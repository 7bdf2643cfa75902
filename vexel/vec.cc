// Out-of-line growth rule of the driver's vectors.
#include "vexel/vec.h"

#include "vexel/diagnostic-core.h"

// Returns the larger of DESIRED and the grown size: a full 8 becomes 16, and 16 becomes 24, unless
// more is wanted.
unsigned calculate_allocation_1(unsigned capacity, unsigned desired) {
  if (desired <= capacity)
    internal_check_failed("vexel/vec", 153, "calculate_allocation_1");
  if (capacity == 0)
    return desired > 4 ? desired : 4;
  unsigned grown = capacity < 16 ? capacity * 2 : capacity * 3 / 2;
  return desired > grown ? desired : grown;
}
