// A small client of the copy engine for its tests: the words before "--"
// set fields of the copy options, then each SOURCE DESTINATION pair is
// copied with copy_to_destination.  Exit status 1 when a copy failed.
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "backups.h"
#include "copied-files.h"
#include "copy.h"
#include "diagnostics.h"

// Builds one copy_options value from the command line and applies it to each pair in turn, all
// within one process. Defaults are laid down first, the words then change single fields, and only
// after that is the copied-file table set up and the first pair copied. Because options and table
// outlive a single pair, a test can check what one copy means for a later one. A failed pair makes
// the exit status 1, while an unknown word ends the run with 2 before anything is copied.
int main(int argc, char **argv) {
  init_program_name("copy-client");
  setlocale(LC_ALL, "");
  static copy_options o;
  reset_copy_options(&o);
  // These follow the reset, so they stand unless a word below assigns the same field. Of two words
  // for one field the later wins: "sparse=never sparse=always" ends as SPARSE_ALWAYS.
  o.dereference_mode = DEREF_ALWAYS;
  o.interactive_mode = I_UNSPECIFIED;
  o.sparse_mode = SPARSE_AUTO;
  o.reflink_mode = REFLINK_AUTO;
  o.copy_data = true;
  int i = 1;
  // Without a "--" the loop runs to argc, so no pair is left to copy and the status is 0.
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    std::string w = argv[i];
    if (w == "recursive") o.recursive = true;
    else if (w == "move") o.move_mode = true;
    else if (w == "no-cross-device") o.no_cross_device_copy = true;
    else if (w == "hard-link") o.hard_link = true;
    else if (w == "symbolic-link") o.symbolic_link = true;
    else if (w == "update") o.update_only = true;
    else if (w == "ask") o.interactive_mode = I_ASK_USER;
    else if (w == "no-clobber") o.interactive_mode = I_ALWAYS_NO;
    else if (w == "skip") o.interactive_mode = I_ALWAYS_SKIP;
    else if (w == "terminal") o.stdin_is_terminal = true;
    else if (w == "owner") o.preserve_ownership = true;
    else if (w == "mode") o.preserve_mode = true;
    else if (w == "times") o.preserve_timestamps = true;
    else if (w == "links") o.preserve_links = true;
    else if (w == "xattrs") o.preserve_xattrs = true;
    else if (w == "require-xattrs") o.require_xattrs = true;
    else if (w == "require") o.require_preservation = true;
    else if (w == "no-dereference") o.dereference_mode = DEREF_NEVER;
    else if (w == "command-line-dereference")
      o.dereference_mode = DEREF_COMMAND_LINE_ARGUMENTS;
    else if (w == "specials-as-regular") o.copy_specials_as_regular = true;
    else if (w == "remove-first") o.unlink_destination_first = true;
    else if (w == "force") o.unlink_after_failed_open = true;
    else if (w == "one-file-system") o.one_file_system = true;
    else if (w == "no-data") o.copy_data = false;
    else if (w == "default-mode") o.no_preserve_mode_explicit = true;
    else if (w == "verbose") o.verbose = true;
    else if (w == "debug") o.debug = o.verbose = true;
    else if (w == "dangling") o.follow_dangling_destination = true;
    else if (w == "rename-only") o.rename_only = true;
    else if (w == "sparse=never") o.sparse_mode = SPARSE_NEVER;
    else if (w == "sparse=always") o.sparse_mode = SPARSE_ALWAYS;
    else if (w == "sparse=bad") o.sparse_mode = 7;
    else if (w == "reflink=never") o.reflink_mode = REFLINK_NEVER;
    else if (w == "reflink=always") o.reflink_mode = REFLINK_ALWAYS;
    else if (w == "backup=simple") o.backup_type = simple_backups;
    else if (w == "backup=numbered") o.backup_type = numbered_backups;
    else if (w == "destination-set") init_destination_set(&o);
    else if (w == "source-set") init_source_set(&o);
    else if (w.rfind("explicit=", 0) == 0) {
      o.set_explicit_mode = true;
      // The 9 skips the length of "explicit=", and the digits are read as octal: "explicit=0640"
      // gives 0640, which is 416.
      o.explicit_mode = (mode_t)strtol(w.c_str() + 9, nullptr, 8);
    } else {
      fprintf(stderr, "copy-client: unknown word %s\n", w.c_str());
      return 2;
    }
  }
  init_copied_file_table();
  bool ok = true;
  // The increment steps over "--". With "recursive -- d e", i stops at 2, becomes 3, and argv[3]
  // and argv[4] form the pair. A last name without a partner is ignored.
  for (++i; i + 1 < argc; i += 2) {
    bool into_self = false, renamed = false;
    // A failure is only remembered, so the pairs after it are still copied.
    if (!copy_to_destination(argv[i], argv[i + 1], AT_FDCWD, argv[i + 1],
                             false, &o, &into_self, &renamed))
      ok = false;
    // Printed whatever the copy returned, since a move into itself can report this and still
    // succeed.
    if (into_self)
      printf("copy into self\n");
  }
  fflush(stdout);
  return ok ? 0 : 1;
}
