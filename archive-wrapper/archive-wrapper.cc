// The archive-tool wrapper: finds the toolchain's binary tool (ar, nm or
// ranlib, fixed when the program is built) and the link-time-optimisation
// plug-in relative to the installation the program lives in, and runs the
// tool with "--plugin PLUGIN" in front of the user's arguments, ending with
// the tool's own exit status.
#include "support/concat.h"
#include "support/must-alloc.h"
#include "support/paths.h"
#include "support/pex.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef WRAPPED_TOOL
#error "WRAPPED_TOOL names the binary tool this build wraps"
#endif
#ifndef ADD_DASH_TO_FIRST_ARGUMENT
#define ADD_DASH_TO_FIRST_ARGUMENT 0
#endif

namespace {

const char tool_name[] = WRAPPED_TOOL;
const char program_name[] = "vexel-" WRAPPED_TOOL;
const char plugin_name[] = "liblto_relay.so";
const char target_machine[] = "armv7-sorvik-linux-musleabihf";
const char target_version[] = "13.3.0";
const char standard_bin_prefix[] = "/usr/bin/";
const char standard_lib_prefix[] = "/usr/lib/vexel/";
const char standard_libexec_prefix[] = "/usr/libexec/vexel/";

struct prefix_entry {
  char *text;  // owned; normally ends in "/"
  prefix_entry *next;
};

struct prefix_list {
  prefix_entry *first = nullptr;
  int max_length = 0;  // longest text added so far
};

// Both lists live for the whole run (and stay reachable until exit).
prefix_list target_prefixes;  // the plug-in, and the tool first
prefix_list path_prefixes;    // PATH, searched for the tool second

void add_prefix_entry(prefix_list *list, const char *text, bool at_front) {
  prefix_entry *entry =
      static_cast<prefix_entry *>(must_malloc(sizeof(prefix_entry)));
  entry->text = must_strdup(text);
  int length = static_cast<int>(strlen(text));
  if (length > list->max_length)
    list->max_length = length;
  if (at_front || !list->first) {
    entry->next = at_front ? list->first : nullptr;
    list->first = entry;
    return;
  }
  prefix_entry *last = list->first;
  while (last->next)
    last = last->next;
  entry->next = nullptr;
  last->next = entry;
}

void prepend_prefix(prefix_list *list, const char *text) {
  add_prefix_entry(list, text, true);
}

// Appends one prefix per colon-separated element of TEXT: an empty element
// stands for "./", and every element ends in "/".
void add_prefixes_from_string(const char *text, prefix_list *list) {
  const char *start = text;
  for (;;) {
    const char *end = strchr(start, ':');
    size_t length = end ? static_cast<size_t>(end - start) : strlen(start);
    char *element;
    if (length == 0)
      element = must_strdup("./");
    else if (start[length - 1] == '/')
      element = must_strndup(start, length);
    else {
      element = static_cast<char *>(must_malloc(length + 2));
      memcpy(element, start, length);
      element[length] = '/';
      element[length + 1] = '\0';
    }
    add_prefix_entry(list, element, false);
    free(element);
    if (!end)
      break;
    start = end + 1;
  }
}

void add_prefixes_from_env(const char *variable, prefix_list *list) {
  const char *value = getenv(variable);
  if (value)
    add_prefixes_from_string(value, list);
}

// New full path of NAME: an absolute NAME alone, else the first prefix of
// LIST under which NAME is an accessible file that is not a directory.
// Null when there is none.  A file found under an empty prefix (an empty
// -B directory) is named "./NAME": without a "/" the tool would be looked
// up in PATH and the plug-in in the loader's directories, which could pick
// other files than the one found here.
char *find_in_prefixes(const prefix_list *list, const char *name, int mode) {
  if (name[0] == '/')
    return access(name, mode) == 0 ? must_strdup(name) : nullptr;
  size_t name_length = strlen(name);
  char *candidate = static_cast<char *>(
      must_malloc(static_cast<size_t>(list->max_length) + name_length + 1));
  for (const prefix_entry *p = list->first; p; p = p->next) {
    strcpy(candidate, p->text);
    strcat(candidate, name);
    struct stat st;
    if (stat(candidate, &st) == 0 && !S_ISDIR(st.st_mode) &&
        access(candidate, mode) == 0) {
      if (!strchr(candidate, '/')) {
        char *here = concat_strings("./", candidate, nullptr);
        free(candidate);
        return here;
      }
      return candidate;
    }
  }
  free(candidate);
  return nullptr;
}

// Runs one program as a one-stage pipeline and collects its wait status.
// Null on success, else a short text naming the failed step with the
// system error number in *ERR.
const char *pex_run_one(int flags, const char *executable, char *const *argv,
                        const char *pname, const char *outname,
                        const char *errname, int *status, int *err) {
  pex_pipeline *pipeline = pipeline_create(0, pname, nullptr);
  const char *errmsg = pipeline_run_stage(pipeline, flags, executable, argv,
                                          outname, errname, err);
  if (!errmsg && !pex_get_status(pipeline, 1, status)) {
    *err = 0;
    errmsg = "pex_get_status failed";
  }
  pipeline_destroy(pipeline);
  return errmsg;
}

// The installation directory that STANDARD names, as seen from where the
// program lies (STANDARD itself when it cannot be moved).
char *installation_dir(const char *own_path, const char *standard) {
  char *dir = relocate_prefix(own_path, standard_bin_prefix, standard);
  return dir ? dir : must_strdup(standard);
}

void free_list(prefix_list *list) {
  while (prefix_entry *p = list->first) {
    list->first = p->next;
    free(p->text);
    free(p);
  }
  list->max_length = 0;
}

int run(int argc, char **argv) {
  const char *exec_prefix = getenv("VEXEL_EXEC_PREFIX");
  char *own_path = exec_prefix ? concat_strings(exec_prefix, program_name, nullptr)
                               : must_strdup(argv[0]);
  char *lib_dir = installation_dir(own_path, standard_lib_prefix);
  char *libexec_dir = installation_dir(own_path, standard_libexec_prefix);
  free(own_path);

  // The target's tool directory lies beside the version directory tree.
  char *tool_dir = concat_strings(lib_dir, target_machine, "/", target_version,
                                  "/", "../../../../", target_machine, "/",
                                  "bin", nullptr);
  char *version_dir =
      concat_strings(libexec_dir, target_machine, "/", target_version, "/", nullptr);
  add_prefixes_from_string(tool_dir, &target_prefixes);
  add_prefixes_from_string(version_dir, &target_prefixes);
  free(tool_dir);
  free(version_dir);
  free(lib_dir);
  free(libexec_dir);
  add_prefixes_from_env("PATH", &path_prefixes);

  // Only the first -B is ours; later ones belong to the tool.
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "-B", 2) != 0)
      continue;
    const char *dir;
    int removed;
    if (argv[i][2] != '\0') {
      dir = argv[i] + 2;
      removed = 1;
    } else if (i + 1 < argc) {
      dir = argv[i + 1];
      removed = 2;
    } else {
      fprintf(stderr, "Usage: vexel-ar [-B prefix] ar arguments ...\n");
      return 1;
    }
    size_t length = strlen(dir);
    char *prefix = length > 0 && dir[length - 1] != '/'
                       ? concat_strings(dir, "/", nullptr)
                       : must_strdup(dir);
    prepend_prefix(&target_prefixes, prefix);
    prepend_prefix(&path_prefixes, prefix);
    free(prefix);
    // argv[argc] is the terminating null; it moves down with the rest.
    memmove(&argv[i], &argv[i + removed],
            static_cast<size_t>(argc - i - removed + 1) * sizeof(char *));
    argc -= removed;
    break;
  }

  char *plugin = find_in_prefixes(&target_prefixes, plugin_name, R_OK);
  if (!plugin) {
    fprintf(stderr, "%s: Cannot find plugin '%s'\n", argv[0], plugin_name);
    return 1;
  }
  char *tool = find_in_prefixes(&target_prefixes, tool_name, X_OK);
  if (!tool)
    tool = find_in_prefixes(&path_prefixes, tool_name, X_OK);
  if (!tool) {
    fprintf(stderr, "%s: Cannot find binary '%s'\n", argv[0], tool_name);
    free(plugin);
    return 1;
  }

  char *first_argument = nullptr;
  if (ADD_DASH_TO_FIRST_ARGUMENT && argc > 1 && argv[1][0] != '-')
    first_argument = concat_strings("-", argv[1], nullptr);

  // The tool, "--plugin" and the plug-in, then the user's arguments.
  char **tool_argv =
      static_cast<char **>(must_calloc(static_cast<size_t>(argc) + 3, sizeof(char *)));
  int n = 0;
  tool_argv[n++] = tool;
  tool_argv[n++] = const_cast<char *>("--plugin");
  tool_argv[n++] = plugin;
  for (int i = 1; i < argc; ++i)
    tool_argv[n++] = i == 1 && first_argument ? first_argument : argv[i];
  tool_argv[n] = nullptr;

  char *pipeline_name = concat_strings("vexel-", tool, nullptr);
  int status = 0, err = 0;
  const char *errmsg = pex_run_one(PEX_FINAL_STAGE | PEX_PATH_LOOKUP, tool,
                                   tool_argv, pipeline_name, nullptr, nullptr,
                                   &status, &err);
  int result;
  if (errmsg) {
    fprintf(stderr, "Error running %s: %s\n", tool, errmsg);
    result = 1;
  } else if (status == 0) {
    result = 0;
  } else if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    fprintf(stderr, "%s terminated with signal %d [%s]%s\n", tool, sig,
            strsignal(sig), WCOREDUMP(status) ? ", core dumped" : "");
    result = 1;
  } else if (WIFEXITED(status)) {
    result = WEXITSTATUS(status);
  } else {
    result = 1;
  }
  free(pipeline_name);
  free(tool_argv);
  free(first_argument);
  free(tool);
  free(plugin);
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  int status = run(argc, argv);
  free_list(&target_prefixes);
  free_list(&path_prefixes);
  return status;
}
