// Argument vectors and argument files.
#include "support/argv.h"

#include "support/char-class.h"
#include "support/must-alloc.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// The space class of the locale-independent table: blank, tab, newline,
// vertical tab, form feed and carriage return, never a byte at or above 0x80.
bool is_space(unsigned char c) { return char_is_space(c); }

// NUL is outside the space class, so the scan needs no length and stops at the end of the string
// at the latest.
const char *skip_spaces(const char *p) {
  while (is_space(static_cast<unsigned char>(*p)))
    ++p;
  return p;
}

bool only_spaces(const char *p) { return *skip_spaces(p) == '\0'; }

// Most "@" arguments one expansion may examine; also what stops a file that
// names itself.
const int at_file_budget = 2000;

}  // namespace

char **duplicate_argv(char **argv) {
  if (!argv)
    return nullptr;
  int n = count_argv(argv);
  // The extra slot holds the terminating null that count_argv and free_argv stop at.
  char **copy = static_cast<char **>(must_malloc((n + 1) * sizeof(char *)));
  for (int i = 0; i < n; ++i)
    copy[i] = must_strdup(argv[i]);
  copy[n] = nullptr;
  return copy;
}

void free_argv(char **argv) {
  if (!argv)
    return;
  for (char **p = argv; *p; ++p)
    free(*p);
  free(argv);
}

int count_argv(char **argv) {
  int n = 0;
  if (argv)
    while (argv[n])
      ++n;
  return n;
}

char **split_argv(const char *text) {
  if (!text)
    return nullptr;
  // One buffer serves every word in turn: quotes and backslashes only drop bytes, so no word can
  // be longer than the text.
  char *word = static_cast<char *>(must_malloc(strlen(text) + 1));
  bool escaped = false, in_single = false, in_double = false;
  char **argv = nullptr;
  int argc = 0, capacity = 0;
  const char *p = skip_spaces(text);
  do {
    // Keeps room for the next word and the null after it: a capacity of 8 doubles to 16 once argc
    // reaches 7.
    if (capacity == 0 || argc >= capacity - 1) {
      capacity = capacity == 0 ? 8 : capacity * 2;
      argv = static_cast<char **>(must_realloc(argv, capacity * sizeof(char *)));
      argv[argc] = nullptr;
    }
    char *out = word;
    for (; *p; ++p) {
      char c = *p;
      if (is_space(static_cast<unsigned char>(c)) && !escaped && !in_single && !in_double)
        break;
      // Tested before the quote states, so a backslash also works inside both kinds of quotes:
      // 'a\'b' gives a'b. A backslash at the very end of the text adds nothing.
      if (escaped) {
        *out++ = c;
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (in_single) {
        if (c == '\'')
          in_single = false;
        else
          *out++ = c;
      } else if (in_double) {
        if (c == '"')
          in_double = false;
        else
          *out++ = c;
      } else if (c == '\'') {
        // A quote opens a group without ending the word, so a"b c"d is the single word ab cd. An
        // unclosed quote runs to the end of the text.
        in_single = true;
      } else if (c == '"') {
        in_double = true;
      } else {
        *out++ = c;
      }
    }
    *out = '\0';
    argv[argc++] = must_strdup(word);
    argv[argc] = nullptr;
    // Trailing spaces are skipped before the loop test, so they do not add an empty last word.
    p = skip_spaces(p);
  } while (*p);
  free(word);
  return argv;
}

int write_argv(char **argv, FILE *stream) {
  if (!stream)
    return 1;
  for (; *argv; ++argv) {
    const char *arg = *argv;
    // A bare empty line would be skipped as spaces by split_argv, and the argument would be lost.
    if (*arg == '\0' && fputs("\"\"", stream) == EOF)
      return 1;
    for (; *arg; ++arg) {
      unsigned char c = static_cast<unsigned char>(*arg);
      // Newline is in the space class too, so one inside an argument is escaped and does not split
      // it.
      if ((is_space(c) || c == '\'' || c == '"' || c == '\\') && fputc('\\', stream) == EOF)
        return 1;
      if (fputc(c, stream) == EOF)
        return 1;
    }
    if (fputc('\n', stream) == EOF)
      return 1;
  }
  return 0;
}

void expand_at_files(int *argcp, char ***argvp) {
  int argc = *argcp;
  char **argv = *argvp;
  if (argc <= 1)
    return;
  // Kept to tell whether argv is still the caller's vector, which must be copied before the first
  // change.
  char **const callers = argv;
  int budget = at_file_budget;

  for (int i = 1; i < argc;) {
    const char *arg = argv[i];
    if (arg[0] != '@') {
      ++i;
      continue;
    }
    // Names that turn out to be missing count too; 1999 arguments pass and the 2000th ends the
    // program.
    if (--budget == 0) {
      fprintf(stderr, "%s: error: too many @-files encountered\n", argv[0]);
      exit_with_hook(1);
    }
    const char *name = arg + 1;
    struct stat st;
    if (stat(name, &st) < 0) {
      ++i;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      fprintf(stderr, "%s: error: @-file refers to a directory\n", argv[0]);
      exit_with_hook(1);
    }
    FILE *f = fopen(name, "r");
    if (!f) {
      ++i;
      continue;
    }
    long length = -1;
    // The size comes from seeking, so a stream that cannot seek leaves its argument in place.
    if (fseek(f, 0, SEEK_END) != 0 || (length = ftell(f)) < 0 ||
        fseek(f, 0, SEEK_SET) != 0) {
      fclose(f);
      ++i;
      continue;
    }
    char *text = static_cast<char *>(must_malloc(static_cast<size_t>(length) + 1));
    size_t got = fread(text, 1, static_cast<size_t>(length), f);
    if (got < static_cast<size_t>(length) && ferror(f)) {
      free(text);
      fclose(f);
      ++i;
      continue;
    }
    text[got] = '\0';

    char **words = nullptr;
    int n = 0;
    // split_argv would give one empty word for a blank file; skipping it makes the argument vanish
    // instead.
    if (!only_spaces(text)) {
      words = split_argv(text);
      n = count_argv(words);
    }
    if (argv == callers)
      argv = duplicate_argv(argv);

    // Frees the string that name points into, so name must not be used from here on.
    free(argv[i]);
    argv = static_cast<char **>(must_realloc(argv, (argc + n + 1) * sizeof(char *)));
    // The argc - i pointers moved include the terminating null. With argc 3, i 1 and n 2, argv[2]
    // and the null move to slots 3 and 4, the words fill slots 1 and 2, and argc becomes 4.
    memmove(argv + i + n, argv + i + 1, (argc - i) * sizeof(char *));
    if (n)
      memcpy(argv + i, words, n * sizeof(char *));
    argc += n - 1;
    // Only the array is freed, because its strings now belong to argv.
    free(words);
    free(text);
    fclose(f);
    // The inserted words are examined in turn: nested "@" arguments expand.
  }
  *argcp = argc;
  *argvp = argv;
}
