// Compare-debug second compilation.
#include "vexel/vexel-compare-debug.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/switches.h"
#include "vexel/vexel-cmdline.h"
#include "vexel/vexel-selfspec.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel-specargs.h"
#include "vexel/vexel-specfn.h"
#include "vexel/vexel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Compiles an input a second time under another switch set and checks that both runs left
// identical dumps. The two sets live in file-level variables, and the one in force is whichever
// the global switch array, count and capacity describe. Preparation has to come first, because it
// fills the set that the second compilation installs. The sign of spec_env.compare_debug tells the
// runs apart: it is negated for the second one and negated back afterwards. Dump names gathered
// during the runs decide whether there is anything to compare.
#define COMPARE_DEBUG_CHECK(cond, fn)                                        \
  do {                                                                       \
    if (!(cond))                                                             \
      internal_check_failed("vexel/vexel", __LINE__, fn);                    \
  } while (0)

namespace {

// A snapshot of the three globals that describe a switch array. It holds the pointer only, so
// copying a switch_set shares the elements.
struct switch_set {
  int count = 0;
  int capacity = 0;
  switch_entry *elements = nullptr;
};

// The command line's switches and those of the second compilation.
switch_set first_run_switches;
switch_set second_run_switches;

// Applied once for each sign of spec_env.compare_debug, so that each set gets what belongs to its
// run.
const char self_opt_spec[] = "%:compare-debug-self-opt()";

switch_set current_switches() {
  return switch_set{n_switches, n_switches_alloc, switches};
}

// Installs a set without freeing or saving the one it replaces; a caller that still needs the old
// set must take current_switches() first.
void make_current(const switch_set &set) {
  switches = set.elements;
  n_switches = set.count;
  n_switches_alloc = set.capacity;
}

// A copy with elements of its own, so that the second run's additions and
// removals leave the first run's set alone.  The terminating entry is
// copied with the rest.
switch_set copy_of_current() {
  switch_set copy;
  copy.count = n_switches;
  // Leaves room for the terminating entry: 5 switches with a capacity of 5 give 6, while a
  // capacity of 8 is kept.
  copy.capacity = n_switches_alloc > n_switches ? n_switches_alloc
                                                : n_switches + 1;
  copy.elements = static_cast<switch_entry *>(
      must_calloc(static_cast<size_t>(copy.capacity), sizeof(switch_entry)));
  // The entries are copied bytewise, so both sets still point to the same argument lists.
  if (switches)
    memcpy(copy.elements, switches,
           static_cast<size_t>(n_switches + 1) * sizeof(switch_entry));
  return copy;
}

// The name is used only in messages, so an empty string will do when no input is current.
const char *current_input_name() {
  const driver_run_state &s = driver_state;
  if (s.infiles && s.input_file_number >= 0 &&
      s.input_file_number < s.n_infiles)
    return s.infiles[s.input_file_number].name;
  return "";
}

// Byte-wise comparison through standard streams, for files that cannot be
// mapped (an empty file among them).
bool streams_equal(const char *input, const char *first, const char *second) {
  FILE *a = fopen(first, "r");
  if (!a) {
    error_at_location(UNKNOWN_LOCATION,
                      "%s: could not open compare-debug file %s", input,
                      first);
    return false;
  }
  FILE *b = fopen(second, "r");
  if (!b) {
    error_at_location(UNKNOWN_LOCATION,
                      "%s: could not open compare-debug file %s", input,
                      second);
    fclose(a);
    return false;
  }
  bool same = true;
  for (;;) {
    int ca = getc(a);
    int cb = getc(b);
    // EOF differs from every byte value, so a file that ends early counts as a difference: after
    // "ab", EOF meets the "c" of "abc".
    if (ca != cb) {
      same = false;
      break;
    }
    if (ca == EOF)
      break;
  }
  fclose(a);
  fclose(b);
  if (!same)
    error_at_location(UNKNOWN_LOCATION, "%s: %<-fcompare-debug%> failure",
                      input);
  return same;
}

}  // namespace

void prepare_compare_debug_switches() {
  int &state = spec_env.compare_debug;
  if (state == 0)
    return;
  const bool second_only = cmdline.compare_debug_second;
  if (!second_only) {
    // The copy is taken before the self spec runs for the first time, so the second set starts
    // from the unmodified switches.
    second_run_switches = copy_of_current();
    apply_self_spec(self_opt_spec);  // adds nothing in the first run
    // Read back after the self spec, since applying it may move the array or change the count.
    first_run_switches = current_switches();
    make_current(second_run_switches);
  }

  // From here the state is that of the second run, for example 1 becomes -1. With
  // -fcompare-debug-second it stays negated, as nothing below turns it back.
  state = -state;
  // The second run's switches are decided without -save-temps: its outputs
  // are thrown away.
  int save_temps = spec_env.save_temps;
  spec_env.save_temps = 0;
  apply_self_spec(self_opt_spec);
  spec_env.save_temps = save_temps;

  if (!second_only) {
    second_run_switches = current_switches();
    state = -state;
    make_current(first_run_switches);
  }
}

bool compare_debug_dumps_equal(const char *input, const char *first,
                               const char *second) {
  struct stat st[2];
  const char *names[2] = {first, second};
  for (int i = 0; i < 2; ++i)
    if (stat(names[i], &st[i]) != 0 || !S_ISREG(st[i].st_mode)) {
      error_at_location(UNKNOWN_LOCATION,
                        "%s: could not determine length of compare-debug "
                        "file %s",
                        input, names[i]);
      return false;
    }
  // Different lengths already prove a difference, so neither file has to be opened.
  if (st[0].st_size != st[1].st_size) {
    error_at_location(UNKNOWN_LOCATION,
                      "%s: %<-fcompare-debug%> failure (length)", input);
    return false;
  }

  int fd[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    fd[i] = open(names[i], O_RDONLY);
    if (fd[i] < 0) {
      error_at_location(UNKNOWN_LOCATION,
                        "%s: could not open compare-debug file %s", input,
                        names[i]);
      // Only a failure on the second file leaves a descriptor open, that of the first.
      if (i == 1)
        close(fd[0]);
      return false;
    }
  }

  size_t size = static_cast<size_t>(st[0].st_size);
  void *map[2] = {MAP_FAILED, MAP_FAILED};
  // mmap rejects a length of zero, so two empty dumps go to the stream comparison, which meets EOF
  // in both at once and finds them equal.
  bool mapped = size > 0;
  for (int i = 0; mapped && i < 2; ++i) {
    map[i] = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd[i], 0);
    if (map[i] == MAP_FAILED)
      mapped = false;
  }
  // A mapping stays valid after its descriptor is closed, so both can go now whether or not the
  // mapping worked.
  close(fd[0]);
  close(fd[1]);
  if (!mapped) {
    // The first file may be mapped although the second failed; only real mappings are released
    // before the fallback.
    for (void *m : map)
      if (m != MAP_FAILED)
        munmap(m, size);
    return streams_equal(input, first, second);
  }

  bool same = memcmp(map[0], map[1], size) == 0;
  munmap(map[0], size);
  munmap(map[1], size);
  if (!same)
    error_at_location(UNKNOWN_LOCATION, "%s: %<-fcompare-debug%> failure",
                      input);
  return same;
}

int compare_debug_second_compilation(const char *spec) {
  int &state = spec_env.compare_debug;
  if (!compare_debug_dump_name[0]) {
    // The first compilation wrote no dump (or this is the second run
    // itself, under -fcompare-debug-second): nothing to compare.
    forget_compare_debug_dump_names();
    return 0;
  }

  if (verbose_flag)
    inform_at_location(UNKNOWN_LOCATION,
                       "recompiling with %<-fcompare-debug%>");
  // The sign and the switch set change together and are put back together below. No return lies
  // between, so the next input starts with the first run's state even when this recompilation
  // fails.
  state = -state;
  first_run_switches = current_switches();
  make_current(second_run_switches);
  int value = expand_spec(spec, nullptr);
  // Expansion may leave a last command that has not run yet; it is run only if expansion
  // succeeded.
  if (value == 0)
    value = run_accumulated_command();
  // The second run may have grown its set; keep the array it now uses.
  second_run_switches = current_switches();
  state = -state;
  make_current(first_run_switches);

  // A failed recompilation is remembered rather than returned at once, so that the names are still
  // forgotten at the end.
  bool failed = false;
  if (value < 0) {
    error_at_location(UNKNOWN_LOCATION,
                      "during %<-fcompare-debug%> recompilation");
    failed = true;
  }

  // Both names must exist and differ; with one name for both, a dump would be compared with itself
  // and always match.
  COMPARE_DEBUG_CHECK(compare_debug_dump_name[1] &&
                          strcmp(compare_debug_dump_name[0],
                                 compare_debug_dump_name[1]) != 0,
                      "do_spec_on_infiles");
  if (verbose_flag)
    inform_at_location(UNKNOWN_LOCATION, "comparing final insns dumps");

  if (!compare_debug_dumps_equal(current_input_name(),
                                 compare_debug_dump_name[0],
                                 compare_debug_dump_name[1]))
    failed = true;

  // A name left in slot 0 would make the next input look as if its first compilation had written a
  // dump.
  forget_compare_debug_dump_names();
  return failed ? -1 : 0;
}
