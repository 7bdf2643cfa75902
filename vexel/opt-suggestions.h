// Option-name suggestions for misspelled options and the completion list of
// --completion=.
#pragma once

#include "vexel/vec.h"

struct option_descriptor;

// Adds to *CANDIDATES (owned strings, each without its first "-") every
// spelling under which ROW can be written as SPELLING: the spelling itself,
// its "no-" and long "--" forms, and for parameters the two-word form.
void add_misspelling_candidates(vec<char *> **candidates,
                                const option_descriptor *row,
                                const char *spelling);

// Every spelling a user could write, built once on first use.  Candidates
// are kept without the first "-" of the spelling: "-Wall" is kept as
// "Wall".
class option_suggester {
public:
  option_suggester() = default;
  ~option_suggester();
  option_suggester(const option_suggester &) = delete;
  option_suggester &operator=(const option_suggester &) = delete;

  // The closest spelling to TEXT (written without its first "-"), or null.
  const char *suggest_option(const char *text);
  // Appends "-" + candidate to *RESULTS (owned strings) for every candidate
  // that begins with PREFIX less one leading "-".
  void get_completions(const char *prefix, vec<char *> **results);
  // The completions of PREFIX, one per line on standard output.
  void print_completions(const char *prefix);

  void build_option_suggestions(const char *prefix);
  const vec<char *> *candidates() const { return option_suggestions_; }

private:
  vec<char *> *option_suggestions_ = nullptr;
  bool built_ = false;
};
