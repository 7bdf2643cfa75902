// Temporary files and command running for the spec engine.
#include "vexel/vexel-specargs.h"

#include "support/temp-files.h"
#include "vexel/vexel-exec.h"
#include "vexel/vexel-spec-expand.h"

#include <string>

namespace {
std::string last_temp_name;
bool have_temp_name;
}  // namespace

char *make_driver_temp_file(const char *suffix) {
  char *name = create_temp_file(suffix);
  last_temp_name = name;
  have_temp_name = true;
  return name;
}

const char *last_temp_file_name() {
  return have_temp_name ? last_temp_name.c_str() : nullptr;
}

void install_command_runner() {
  spec_env.make_temp_file = make_driver_temp_file;
  spec_env.execute = execute;
}
