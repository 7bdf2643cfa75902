// Environment manager and the variables exported to the phase programs.
#include "vexel/vexel-env.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/switches.h"
#include "vexel/vexel-cmdline.h"
#include "vexel/vexel-prefix.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel-specs.h"
#include "vexel/vexel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// Builds "NAME=VALUE" strings for the child programs and puts them into the process environment.
// Each export function assembles its text and hands it to put_new_assignment, which makes a
// lasting copy and passes it to env.xput. When restoring is enabled, xput records the previous
// value before it assigns, and restore replays those records backwards. init therefore has to run
// before the first assignment that is to be undone.
env_manager env;

void env_manager::init(bool can_restore, bool debug) {
  can_restore_ = can_restore;
  debug_ = debug;
}

const char *env_manager::getenv(const char *name) {
  // The leading :: picks the C library function; without it the method would call itself.
  const char *value = ::getenv(name);
  if (debug_)
    fprintf(stderr, "env_manager::getenv (%s) -> %s\n", name,
            value ? value : "(null)");
  return value;
}

int env_manager::xput(const char *assignment) {
  if (debug_)
    fprintf(stderr, "env_manager::xput (%s)\n", assignment);
  if (verbose_flag)
    fnotice(stderr, "%s\n", assignment);
  if (can_restore_) {
    const char *eq = strchr(assignment, '=');
    if (!eq)
      internal_check_failed("vexel/vexel", __LINE__, "xput");
    // The name ends at the first "=", so a value may hold further ones: "A=b=c" saves the variable
    // A.
    char *name = must_strndup(assignment, static_cast<size_t>(eq - assignment));
    const char *old = ::getenv(name);
    if (debug_)
      fprintf(stderr, "saving old value: %s\n", old ? old : "(null)");
    // The old value is copied because the pointer from getenv need not survive later changes to
    // the environment. Null records that the variable was unset, which differs from being empty.
    saved_.push_back({name, old ? must_strdup(old) : nullptr});
  }
  // putenv stores the pointer itself, so freeing or changing the string later would alter the
  // environment.
  return putenv(const_cast<char *>(assignment));
}

void env_manager::restore() {
  if (!can_restore_)
    internal_check_failed("vexel/vexel", __LINE__, "restore");
  // Newest first, so that the oldest value wins. If X was unset and then got 1 and 2, the records
  // hold null and "1"; going backwards sets X to 1 and then unsets it.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (debug_)
      printf("restoring saved key: %s value: %s\n", it->name,
             it->value ? it->value : "(null)");
    if (it->value)
      setenv(it->name, it->value, 1);
    else
      unsetenv(it->name);
    // setenv has made its own copy, so the saved strings can be freed.
    free(it->name);
    free(it->value);
  }
  saved_.clear();
}

// The environment keeps the exported strings; a replaced one is kept here
// too, for the rest of the run (never destroyed, so it outlives the
// handlers that run at exit).
struct exported_string {
  char *text;
  exported_string *next;
};
// Nothing walks this list; its head keeps the strings reachable.
static exported_string *exported_strings;

static void put_new_assignment(const std::string &text) {
  // The caller's std::string ends with the call, but the environment needs the characters for
  // longer.
  char *s = must_strdup(text.c_str());
  exported_strings = new exported_string{s, exported_strings};
  env.xput(s);
}

void export_exec_prefix(const char *exec_prefix) {
  put_new_assignment(std::string("VEXEL_EXEC_PREFIX=") + exec_prefix);
}

static void append_quoted(std::string &out, const char *text);

// The words are quoted the way COLLECT_VEXEL_OPTIONS quotes them, so that a
// word holding a quote comes out whole when the child splits the list.
void export_assembler_options() {
  const std::vector<std::string> &words = spec_env.assembler_options;
  // With no words nothing is assigned, so a COLLECT_AS_OPTIONS already in the environment stays as
  // it was.
  if (words.empty())
    return;
  std::string text = "COLLECT_AS_OPTIONS=";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i)
      text += ' ';
    text += '\'';
    append_quoted(text, words[i].c_str());
    text += '\'';
  }
  put_new_assignment(text);
}

void export_driver_path(const char *argv0) {
  put_new_assignment(std::string("COLLECT_VEXEL=") + argv0);
}

static std::string escape_blanks(const char *path) {
  std::string out;
  for (const char *p = path; *p; ++p) {
    if (*p == ' ' || *p == '\t')
      out += '\\';
    out += *p;
  }
  return out;
}

void export_lto_wrapper_path() {
  char *found =
      search_prefixes_for_file(&exec_prefixes, "lto-relay", X_OK, false);
  if (!found)
    return;
  std::string escaped = escape_blanks(found);
  free(found);
  // The spec and the environment variable get the same escaped path.
  set_static_spec(&static_spec_text[SPEC_LTO_WRAPPER],
                  must_strdup(escaped.c_str()), true);
  put_new_assignment("COLLECT_LTO_WRAPPER=" + escaped);
}

void export_offload_target_names() {
  std::string &targets = cmdline.offload_targets;
  if (!targets.empty())
    put_new_assignment("OFFLOAD_TARGET_NAMES=" + targets);
  // Emptied after the export, so a second call assigns nothing unless new targets were added.
  targets.clear();
}

// Inside single quotes, a quote is closed, escaped and reopened.
static void append_quoted(std::string &out, const char *text) {
  // For example, it's becomes it'\''s; the caller supplies the outer quotes.
  for (const char *p = text; *p; ++p) {
    if (*p == '\'')
      out += "'\\''";
    else
      out += *p;
  }
}

void export_collect_options() {
  std::string text = "COLLECT_VEXEL_OPTIONS=";
  for (int i = 0; i < n_switches; ++i) {
    const switch_entry &sw = switches[i];
    if (i)
      text += ' ';
    // An ignored switch is left out with its arguments unless it is also marked to be kept for the
    // driver.
    if ((sw.live_state & SWITCH_IGNORE) &&
        !(sw.live_state & SWITCH_KEEP_FOR_DRIVER))
      continue;
    text += "'-";
    append_quoted(text, sw.text);
    text += '\'';
    // The argument list ends with a null pointer, and a null list means no arguments. Each word
    // gets its own quotes, so switch "o" with the argument "a b" gives '-o' 'a b'.
    for (const char *const *a = sw.args; a && *a; ++a) {
      text += " '";
      append_quoted(text, *a);
      text += '\'';
    }
  }
  if (spec_env.dump_dir) {
    if (n_switches)
      text += ' ';
    text += "'-dumpdir' '";
    append_quoted(text, spec_env.dump_dir);
    text += '\'';
  }
  put_new_assignment(text);
}

void export_link_search_paths() {
  char *paths = export_prefix_paths(&exec_prefixes, "COMPILER_PATH", true, false);
  put_new_assignment(paths);
  // put_new_assignment has copied the text, so the buffer can be freed and the pointer reused.
  free(paths);
  paths = export_prefix_paths(&startfile_prefixes, "LIBRARY_PATH", true, true);
  put_new_assignment(paths);
  free(paths);
}

void compiler_driver::export_driver_state(const char *argv0) {
  export_assembler_options();
  export_driver_path(argv0);
  // A run that only compiles skips the search for the link-time helper.
  if (!driver_state.compile_only)
    export_lto_wrapper_path();
  export_offload_target_names();
}
