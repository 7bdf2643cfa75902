// Prints the interfaces the wizard's probe finds, one a line:
// "<name> <type number> <mac or ->".
#include <cstdio>

#include "netprobe.h"

int main() {
  const auto interfaces = probeInterfaces();
  for (auto it = interfaces.constBegin(); it != interfaces.constEnd(); ++it)
    std::printf("%s %d %s\n", it.key().constData(), int(it.value().type),
                it.value().mac.isEmpty() ? "-" : it.value().mac.toLatin1().constData());
  return 0;
}
