// Prints what the temporary-file functions choose, in a fresh process.
//   temp_files_child dir                 the chosen directory
//   temp_files_child file PREFIX SUFFIX  one new file ("-" for null)
//   temp_files_child twice               directory, then again after TMPDIR changes
//   temp_files_child vanish              choose, remove that directory, create
#include "support/temp-files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

static const char *arg(const char *s) { return strcmp(s, "-") == 0 ? nullptr : s; }

int main(int argc, char **argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "dir") {
    printf("%s\n", choose_temp_dir());
  } else if (mode == "file" && argc == 4) {
    char *name = create_temp_file_prefixed(arg(argv[2]), arg(argv[3]));
    printf("%s\n", name);
    free(name);
  } else if (mode == "twice") {
    printf("%s\n", choose_temp_dir());
    setenv("TMPDIR", "/", 1);
    char *name = create_temp_file(".o");
    printf("%s\n", name);
    free(name);
  } else if (mode == "vanish") {
    std::string dir = choose_temp_dir();
    if (rmdir(dir.c_str()) != 0)
      return 3;
    create_temp_file(".s");
    return 0;
  } else {
    return 2;
  }
  return 0;
}
