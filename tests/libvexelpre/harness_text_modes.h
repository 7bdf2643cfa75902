// The test client's text modes: traditional preprocessing (one output line
// per logical line of text, "LINE: TEXT") and directives-only scanning
// (the runs of text handed to the client, then the directives' effects as
// they happen).
#pragma once

#include "libvexelpre/cpp-engine.h"

#include <cstdarg>
#include <cstdio>

inline void print_traditional(cpp_engine *engine) {
  while (cpp_read_logical_line_traditional(engine)) {
    size_t length;
    location_t first;
    const unsigned char *text = cpp_traditional_line(engine, &length, &first);
    printf("%d: %.*s\n",
           expand_at_spelling_point(first, LOCATION_ASPECT_CARET).line,
           (int)length, reinterpret_cast<const char *>(text));
  }
}

// "@print N: TEXT" for a run of text with N newlines (the text as it is
// handed over), "@location LINE" where copying resumes, "@token KIND
// SPELLING" for the tokens of a module control line.
inline void print_directives_only_task(cpp_engine *engine, int task, void *data,
                                       ...) {
  va_list ap;
  va_start(ap, data);
  switch (task) {
    case CPP_DO_PRINT: {
      unsigned lines = va_arg(ap, unsigned);
      const unsigned char *start = va_arg(ap, const unsigned char *);
      size_t length = va_arg(ap, size_t);
      printf("@print %u: %.*s", lines, (int)length,
             reinterpret_cast<const char *>(start));
      if (!length || start[length - 1] != '\n')
        printf("\n");
      break;
    }
    case CPP_DO_LOCATION: {
      location_t loc = va_arg(ap, location_t);
      printf("@location %d\n",
             expand_at_spelling_point(loc, LOCATION_ASPECT_CARET).line);
      break;
    }
    case CPP_DO_TOKEN: {
      const preprocessing_token *token =
          va_arg(ap, const preprocessing_token *);
      (void)va_arg(ap, location_t);
      printf("@token %s", token_kind_name(token->kind, token->flags));
      if (token_spelling_category(token->kind) != 3)
        printf(" %s",
               reinterpret_cast<const char *>(token_text(engine, token)));
      printf("\n");
      break;
    }
  }
  va_end(ap);
}
