// The switches kept from the command line (and added by self specs), in
// command-line order.  Command-line processing fills the array; the spec
// engine tests them, passes them on and marks the ones it accepts.
#pragma once

#include <cstddef>

// Bits of switch_entry::live_state.  0 means "not decided yet": the spec
// engine works the state out on first use and caches it here.
enum switch_live_bits {
  SWITCH_LIVE = 1,
  SWITCH_FALSE = 2,             // overridden by a later switch
  SWITCH_IGNORE = 4,            // removed by %<S or %>S
  SWITCH_IGNORE_PERMANENTLY = 8,
  SWITCH_KEEP_FOR_DRIVER = 16,  // removed from the specs by %>S
};

struct switch_entry {
  // The option without its leading "-", such as "O2" or "Wno-foo".
  const char *text;
  // Null-terminated list of the option's separate argument words, or null.
  const char **args;
  int live_state;
  // The option is in the option table.
  bool known;
  // A spec or a handler accepted the switch; switches left unvalidated are
  // reported as unrecognized.
  bool validated;
  // Temporary mark of the ordered brace form %{S&T}.
  bool ordering;
};

// The array itself.  After command-line processing one extra entry with a
// null text ends it; that entry is not counted in n_switches.
extern switch_entry *switches;
extern int n_switches;
extern int n_switches_alloc;

// Appends a switch (text without the leading "-"; args as described above,
// stored, not copied) and keeps the terminating entry in place.  Returns
// the new entry's index.
int add_switch(const char *text, const char **args, bool known,
               bool validated);

// Empties the array (the texts are not owned by it).
void clear_switches();

// Whether switch `index` takes part in the spec tests.  A later switch can
// override an earlier one ("-O1 -O2", "-ffoo -fno-foo"); prefix_length is
// the length of the starred atom being matched, or -1 for a whole-name test
// (0 and 1 skip the override test).
bool switch_is_live(int index, int prefix_length);
