// Temporary files and command running for the spec engine.
#include "vexel/vexel-specargs.h"

#include "support/must-alloc.h"
#include "support/temp-files.h"
#include "vexel/diagnostic-core.h"
#include "vexel/switches.h"
#include "vexel/vexel-exec.h"
#include "vexel/vexel-prefix.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel-specs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
// Holds its own copy of the name, so it stays usable after a caller frees the string that
// make_driver_temp_file returned.
std::string last_temp_name;
bool have_temp_name;
}  // namespace

char *make_driver_temp_file(const char *suffix) {
  char *name = create_temp_file(suffix);
  last_temp_name = name;
  have_temp_name = true;
  return name;
}

// The pointer refers to last_temp_name's buffer, so the next make_driver_temp_file call may
// invalidate it.
const char *last_temp_file_name() {
  return have_temp_name ? last_temp_name.c_str() : nullptr;
}

void install_command_runner() {
  spec_env.make_temp_file = make_driver_temp_file;
  spec_env.execute = execute;
}

namespace {
// Text is the switch without its leading dash. A dead occurrence does not end the search, so one
// live duplicate is enough.
bool live_switch_named(const char *text) {
  for (int i = 0; i < n_switches; ++i)
    if (strcmp(switches[i].text, text) == 0 && switch_is_live(i, -1))
      return true;
  return false;
}
}  // namespace

void prepare_link_programs(const char *argv0) {
  if (strcmp(static_spec(SPEC_LINKER), "linkgather") == 0) {
    // Only the program's existence matters here: the path is freed and the spec keeps the bare
    // name.
    char *found =
        search_prefixes_for_file(&exec_prefixes, "linkgather", X_OK, false);
    if (found)
      free(found);
    else
      set_static_spec(&static_spec_text[SPEC_LINKER], "ld", false);
  }
  if (!live_switch_named("fno-use-linker-plugin")) {
    const char *plugin_name = "liblto_relay.so";
    char *plugin =
        search_prefixes_for_file(&exec_prefixes, plugin_name, R_OK, false);
    if (!plugin)
      fatal_error(UNKNOWN_LOCATION, "%<-fuse-linker-plugin%>, but %s not found",
                  plugin_name);
    // The path is read back as spec text, where a blank ends a word.
    std::string escaped;
    for (const char *p = plugin; *p; ++p) {
      if (*p == ' ' || *p == '\t')
        escaped += '\\';
      escaped += *p;
    }
    free(plugin);
    // The spec needs a heap copy because escaped dies with this block; the calls that pass a
    // literal or argv0 give false instead.
    set_static_spec(&static_spec_text[SPEC_LINKER_PLUGIN_FILE],
                    must_strdup(escaped.c_str()), true);
  }
  set_static_spec(&static_spec_text[SPEC_LTO_VEXEL], argv0, false);
}
