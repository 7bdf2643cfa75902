// Reading COLLECT_VEXEL_OPTIONS back.  The arguments are compacted in place
// in a copy of the text, so each one costs no allocation of its own.
#include "vexel/collect-options.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"

#include <cstdlib>
#include <cstring>

char **parse_collected_options(const char *text, obstack *ob, int *count) {
  // The copy lives as long as the arguments, which point into it.
  char *copy = must_strdup(text);
  int n = 0;
  char *read = copy, *write = copy;
  while (*read) {
    if (*read != '\'') {
      ++read;  // the blanks between arguments
      continue;
    }
    ++read;
    char *start = write;
    obstack_append_bytes(ob, &start, sizeof start);
    ++n;
    for (;;) {
      if (*read == '\0')
        fatal_error(reporter_location, "malformed %<COLLECT_VEXEL_OPTIONS%>");
      if (*read == '\'') {
        if (strncmp(read, "'\\''", 4) == 0) {
          *write++ = '\'';
          read += 4;
          continue;
        }
        ++read;
        break;
      }
      *write++ = *read++;
    }
    *write++ = '\0';
  }
  if (n == 0)
    free(copy);  // nothing points into it
  char *end = nullptr;
  obstack_append_bytes(ob, &end, sizeof end);
  *count = n;
  return static_cast<char **>(obstack_close_object(ob));
}

void prepend_xassembler_options(const char *text, obstack *ob) {
  obstack scratch;
  obstack_init_sized(&scratch, 0, 0, must_malloc, free);
  int count = 0;
  char **args = parse_collected_options(text, &scratch, &count);
  for (int i = 0; i < count; ++i) {
    static const char prefix[] = " '-Xassembler' '";
    obstack_append_bytes(ob, prefix, sizeof prefix - 1);
    obstack_append_bytes(ob, args[i], strlen(args[i]));
    obstack_append_byte(ob, '\'');
  }
  // The arguments point into one copy of the text: the first one's start.
  if (count)
    free(args[0]);
  obstack_release(&scratch, nullptr);
}
