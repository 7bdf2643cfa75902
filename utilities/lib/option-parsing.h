// Command-line option parsing with long options (getopt_long semantics:
// abbreviations, optional arguments, permutation of operands).  The names
// live in their own namespace so that they never clash with the C
// library's declarations of the same interface.
#pragma once

namespace tamsel {

constexpr int no_argument = 0;
constexpr int required_argument = 1;
constexpr int optional_argument = 2;

// One long option; a table ends with a row whose name is null.
struct option {
  const char *name;
  int has_arg;
  int *flag;
  int val;
};

extern char *optarg;
extern int optind;
extern int opterr;
extern int optopt;

enum getopt_ordering { REQUIRE_ORDER, PERMUTE, RETURN_IN_ORDER };

// Reentrant parser state.
struct getopt_data {
  int optind;
  int opterr;
  int optopt;
  char *optarg;
  bool initialized;
  char *nextchar;
  getopt_ordering ordering;
  int first_nonopt;
  int last_nonopt;
};

int getopt(int argc, char *const *argv, const char *optstring);
int getopt_long(int argc, char *const *argv, const char *optstring,
                const option *longopts, int *longindex);
int getopt_long_only(int argc, char *const *argv, const char *optstring,
                     const option *longopts, int *longindex);
int getopt_r(int argc, char **argv, const char *optstring, getopt_data *d);
int getopt_long_r(int argc, char **argv, const char *optstring,
                  const option *longopts, int *longindex, getopt_data *d);
int getopt_long_only_r(int argc, char **argv, const char *optstring,
                       const option *longopts, int *longindex,
                       getopt_data *d);

}  // namespace tamsel
