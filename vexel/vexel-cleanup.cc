// Temporary-file queues and the handler of fatal signals.  The always-delete
// queue goes at the end of every run; the delete-on-failure queue only when
// the compilation it belongs to fails.
#include "vexel/vexel.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

struct temp_file_entry {
  char *name;
  temp_file_entry *next;
};

static temp_file_entry *always_delete_queue;
static temp_file_entry *failure_delete_queue;

// Set by the command-line processing when -v is given.
bool verbose_flag;

static void queue_add(temp_file_entry **queue, const char *name) {
  for (temp_file_entry *e = *queue; e; e = e->next)
    if (strcmp(e->name, name) == 0)
      return;
  temp_file_entry *e =
      static_cast<temp_file_entry *>(must_malloc(sizeof(temp_file_entry)));
  e->name = must_strdup(name);
  e->next = *queue;
  *queue = e;
}

static void queue_free(temp_file_entry **queue) {
  temp_file_entry *e = *queue;
  *queue = nullptr;
  while (e) {
    temp_file_entry *next = e->next;
    free(e->name);
    free(e);
    e = next;
  }
}

void record_temp_file(const char *name, bool always_delete, bool fail_delete) {
  if (always_delete)
    queue_add(&always_delete_queue, name);
  if (fail_delete)
    queue_add(&failure_delete_queue, name);
}

int remove_regular_file(const char *name) {
  struct stat st;
  if (stat(name, &st) < 0 || !S_ISREG(st.st_mode))
    return 0;
  int r = unlink(name);
  if (r < 0 && verbose_flag)
    error_at_location(UNKNOWN_LOCATION, "%s: %m", name);
  return r;
}

void clear_failure_queue() { queue_free(&failure_delete_queue); }

void delete_failure_queue() {
  for (temp_file_entry *e = failure_delete_queue; e; e = e->next)
    remove_regular_file(e->name);
}

void delete_temp_files() {
  for (temp_file_entry *e = always_delete_queue; e; e = e->next)
    remove_regular_file(e->name);
  queue_free(&always_delete_queue);
}

void remove_temporary_files() { delete_temp_files(); }

void on_fatal_signal(int signum) {
  signal(signum, SIG_DFL);
  // Only unlink here: the handler may interrupt an allocation, so the
  // queues are walked but not freed.
  for (temp_file_entry *e = failure_delete_queue; e; e = e->next) {
    struct stat st;
    if (stat(e->name, &st) == 0 && S_ISREG(st.st_mode))
      unlink(e->name);
  }
  for (temp_file_entry *e = always_delete_queue; e; e = e->next) {
    struct stat st;
    if (stat(e->name, &st) == 0 && S_ISREG(st.st_mode))
      unlink(e->name);
  }
  always_delete_queue = nullptr;
  kill(getpid(), signum);
}
