// linkgather: the linker wrapper.  It runs the target's linker with the words
// the driver gives it.  The plug-in words ("-plugin PATH", "-plugin-opt=...")
// go on to the linker, which loads our plug-in (it claims no input, so the
// link is an ordinary one); the compiler's own link-time-optimisation
// switches are no linker options and are left out, and the few Pelmora
// spellings of standard linker options are mapped to the linker's own.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/toolchain/run-words.h"

static bool starts(const std::string &s, const char *p) {
  return s.compare(0, strlen(p), p) == 0;
}

int main(int argc, char **argv) {
  const char *ld = getenv("LINKGATHER_LD");
  std::vector<std::string> out = {ld && *ld ? ld : "arm-linux-gnueabihf-ld"};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-flto" || a == "-fno-lto" || starts(a, "-flto=") ||
        starts(a, "-fuse-ld="))
      continue;
    if (a == "--hash-style=olvat")
      a = "--hash-style=gnu";
    else if (a == "--compress-debug-sections=zlib-olvat")
      a = "--compress-debug-sections=zlib-gnu";
    out.push_back(a);
  }
  return run_words(out, "linkgather", "LINKGATHER_TRACE");
}
