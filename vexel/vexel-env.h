// The driver's environment: every variable it sets for its children goes
// through one env_manager, which can echo assignments under -v, trace reads
// and writes, and put old values back.
#pragma once

#include <string>
#include <vector>

class env_manager {
public:
  void init(bool can_restore, bool debug);
  // The system value of NAME, or null.
  const char *getenv(const char *name);
  // Puts an assignment "NAME=VALUE" into the environment; the string must
  // stay alive (the environment keeps it).
  int xput(const char *assignment);
  // Sets every variable assigned since init back to its old value.
  void restore();

private:
  struct saved_value {
    char *name;
    char *value;  // null when the variable was unset
  };
  bool can_restore_ = false;
  bool debug_ = false;
  std::vector<saved_value> saved_;
};

extern env_manager env;

// Exports of the run, at the points where the run makes them.
void export_exec_prefix(const char *exec_prefix);
void export_assembler_options();
void export_driver_path(const char *argv0);
void export_lto_wrapper_path();
void export_offload_target_names();
// COLLECT_VEXEL_OPTIONS from the current switches and dump directory.
void export_collect_options();
// COMPILER_PATH and LIBRARY_PATH, just before the link.
void export_link_search_paths();
