// A small program on the driver's diagnostics, run by the tests as a child
// so that each run has its own locale and process-wide state.
//   diag_child quote            an error whose message quotes a word
//   diag_child fatal-quote      a fatal error whose message quotes
//   diag_child ident TEXT       TEXT through identifier_to_locale_charset
//   diag_child width TEXT       display width of TEXT and "[" blanks "]"
#include "vexel/diagnostic.h"
#include "vexel/intl.h"
#include "vexel/vexel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  if (argc < 2)
    return 2;
  progname = "vexel";
  localization_init();
  diagnostic_state_init(global_diagnostic_state, 0);
  diagnostic_setup_colors(global_diagnostic_state, -1);
  diagnostic_url_format_init(global_diagnostic_state, -1);

  int status = 0;
  if (!strcmp(argv[1], "quote")) {
    error_at_location(UNKNOWN_LOCATION,
                      "unrecognized command-line option %<-%s%>", "fzzz");
    status = errors_seen() ? 1 : 0;
  } else if (!strcmp(argv[1], "fatal-quote")) {
    fatal_error(UNKNOWN_LOCATION,
                "cannot specify %<-o%> with %<-c%>, %<-S%> or %<-E%> with "
                "multiple files");
  } else if (!strcmp(argv[1], "ident") && argc == 3) {
    const char *converted = identifier_to_locale_charset(argv[2]);
    fputs(converted, stdout);
    if (converted != argv[2]) {
      fputs(" (copy)", stdout);
      identifier_to_locale_free(const_cast<char *>(converted));
    }
    fputc('\n', stdout);
  } else if (!strcmp(argv[1], "width") && argc == 3) {
    char *blanks = blank_string_of_width(argv[2]);
    printf("%zu [%s]\n", display_width_of_text(argv[2]), blanks);
    free(blanks);
  } else {
    return 2;
  }
  diagnostic_state_finish(global_diagnostic_state);
  return status;
}
