/*
 * Parses command-line options one per call, keeping its place in a getopt_data: optind is the next
 * argv element and nextchar the unread rest of the current one. The public functions all end in
 * getopt_internal_r; the plain ones copy the global variables into a shared state object and back,
 * while the _r ones use the caller's. That scanner first settles what the next element is, then
 * passes long names to process_long_option and reads the rest as short options. In PERMUTE order
 * it also moves operands behind the options, so argv itself is rearranged.
 */
#include "option-parsing.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "format.h"
#include "platform.h"
#include "translation.h"

namespace tamsel {

char *optarg = nullptr;
int optind = 1;
int opterr = 1;
int optopt = '?';

namespace {

// Holds the scan position between calls of the plain functions, so two scans through them cannot
// be interleaved.
getopt_data global_data;

void message(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  format_to_stream(stderr, format, ap);
  va_end(ap);
}

// Moves the skipped operands [first_nonopt, last_nonopt) after the options
// [last_nonopt, optind), keeping each group's order.
void exchange(char **argv, getopt_data *d) {
  int bottom = d->first_nonopt;
  int middle = d->last_nonopt;
  int top = d->optind;
  // Each pass swaps the shorter group with the far end of the longer one, which puts the shorter
  // group in its final place, and repeats on the remainder. For a b c -x -y the steps are -x -y c
  // a b, then -x -y b a c, then -x -y a b c.
  while (top > middle && middle > bottom) {
    if (top - middle > middle - bottom) {
      int len = middle - bottom;
      for (int i = 0; i < len; ++i) {
        char *tem = argv[bottom + i];
        argv[bottom + i] = argv[top - (middle - bottom) + i];
        argv[top - (middle - bottom) + i] = tem;
      }
      top -= len;
    } else {
      int len = top - middle;
      for (int i = 0; i < len; ++i) {
        char *tem = argv[bottom + i];
        argv[bottom + i] = argv[middle + i];
        argv[middle + i] = tem;
      }
      bottom += len;
    }
  }
  // The operand range slides forward by the number of options moved and now ends at optind.
  d->first_nonopt += d->optind - d->last_nonopt;
  d->last_nonopt = d->optind;
}

const char *initialize(const char *optstring, getopt_data *d,
                       bool posixly_correct) {
  // Setting optind to 0 asks for a fresh scan. Element 0 is the program name, so scanning starts
  // at 1.
  if (d->optind == 0)
    d->optind = 1;
  d->first_nonopt = d->last_nonopt = d->optind;
  d->nextchar = nullptr;
  // A leading '-' or '+' overrides POSIXLY_CORRECT. It is dropped from the string so that the test
  // for a leading ':' sees the character behind it.
  if (optstring[0] == '-') {
    d->ordering = RETURN_IN_ORDER;
    ++optstring;
  } else if (optstring[0] == '+') {
    d->ordering = REQUIRE_ORDER;
    ++optstring;
  } else if (posixly_correct || getenv("POSIXLY_CORRECT")) {
    d->ordering = REQUIRE_ORDER;
  } else {
    d->ordering = PERMUTE;
  }
  d->initialized = true;
  return optstring;
}

bool is_operand(char *const *argv, int i) {
  return argv[i][0] != '-' || argv[i][1] == '\0';
}

// Handles "--name[=value]" (PREFIX "--") or "-name" (PREFIX "-").
int process_long_option(int argc, char **argv, const char *optstring,
                        const option *longopts, int *longindex,
                        bool long_only, getopt_data *d, bool print_errors,
                        const char *prefix) {
  char *nameend;
  size_t namelen;
  for (nameend = d->nextchar; *nameend && *nameend != '='; ++nameend)
    ;
  namelen = (size_t)(nameend - d->nextchar);

  const option *found = nullptr;
  int found_index = -1;
  int count = 0;
  // The whole table is searched for an exact name before abbreviations are tried, so "foo" is
  // found even when "foobar" comes first.
  for (const option *p = longopts; p->name; ++p, ++count)
    if (strlen(p->name) == namelen && !strncmp(p->name, d->nextchar, namelen)) {
      found = p;
      found_index = count;
      break;
    }

  if (!found) {
    // Unique abbreviation.  Rows that agree in every field count as one.
    bool ambiguous = false;
    for (int i = 0; longopts[i].name; ++i) {
      const option *p = &longopts[i];
      if (strncmp(p->name, d->nextchar, namelen))
        continue;
      // Later candidates are compared with the first one. With long_only a second candidate is
      // ambiguous even if its fields agree.
      if (!found) {
        found = p;
        found_index = i;
      } else if (long_only || p->has_arg != found->has_arg ||
                 p->flag != found->flag || p->val != found->val) {
        ambiguous = true;
      }
    }
    if (ambiguous) {
      if (print_errors) {
        // Listing the candidates needs a little memory; without it the
        // short form of the message is given.
        bool *set = (bool *)calloc_checked_size((size_t)count, sizeof(bool));
        if (set) {
          message(_("%s: option '%s%s' is ambiguous; possibilities:"),
                  argv[0], prefix, d->nextchar);
          for (int i = 0; longopts[i].name; ++i)
            if (!strncmp(longopts[i].name, d->nextchar, namelen))
              message(" '%s%s'", prefix, longopts[i].name);
          message("\n");
          free(set);
        } else {
          message(_("%s: option '%s%s' is ambiguous\n"), argv[0], prefix,
                  d->nextchar);
        }
      }
      // Moves to the terminator, so the next call takes this element as used up and goes on with
      // the following one.
      d->nextchar += strlen(d->nextchar);
      d->optind++;
      d->optopt = 0;
      return '?';
    }
  }

  // The -1 path leaves optind and nextchar alone, so the scanner can read the same element again
  // as short options.
  if (!found) {
    // With long_only, an unknown "-x" may still be a short option.
    if (long_only && argv[d->optind][1] != '-' &&
        strchr(optstring, *d->nextchar) != nullptr)
      return -1;
    if (print_errors)
      message(_("%s: unrecognized option '%s%s'\n"), argv[0], prefix,
              d->nextchar);
    d->nextchar = nullptr;
    d->optind++;
    d->optopt = 0;
    return '?';
  }

  // optind moves on before the argument is looked for, so that argv[optind] is the element after
  // the option. nameend still points into the old element and outlives the cleared nextchar.
  d->optind++;
  d->nextchar = nullptr;
  if (*nameend) {
    // Nonzero has_arg covers required and optional arguments alike, and "--name=" gives an empty
    // optarg. An optional argument is taken only in this form; a separate element is left for the
    // next call.
    if (found->has_arg) {
      d->optarg = nameend + 1;
    } else {
      if (print_errors)
        message(_("%s: option '%s%s' doesn't allow an argument\n"), argv[0],
                prefix, found->name);
      d->optopt = found->val;
      return '?';
    }
  } else if (found->has_arg == required_argument) {
    if (d->optind < argc) {
      d->optarg = argv[d->optind++];
    } else {
      if (print_errors)
        message(_("%s: option '%s%s' requires an argument\n"), argv[0],
                prefix, found->name);
      d->optopt = found->val;
      return optstring[0] == ':' ? ':' : '?';
    }
  }
  if (longindex)
    *longindex = found_index;
  // A row with a flag pointer stores its value there and the call gives 0; other rows return val
  // itself.
  if (found->flag) {
    *found->flag = found->val;
    return 0;
  }
  return found->val;
}

int getopt_internal_r(int argc, char **argv, const char *optstring,
                      const option *longopts, int *longindex, bool long_only,
                      getopt_data *d, bool posixly_correct) {
  bool print_errors = d->opterr != 0;
  if (argc < 1)
    return -1;
  d->optarg = nullptr;
  // initialize strips the ordering prefix on the first call. Later calls receive the caller's full
  // string again, so the prefix has to be skipped here.
  if (d->optind == 0 || !d->initialized)
    optstring = initialize(optstring, d, posixly_correct);
  else if (optstring[0] == '-' || optstring[0] == '+')
    ++optstring;
  // A leading ':' silences the messages and makes a missing argument return ':' instead of '?'.
  if (optstring[0] == ':')
    print_errors = false;

  // A null or empty nextchar means the last element is finished; otherwise the scan resumes inside
  // a cluster such as -abc.
  if (!d->nextchar || !*d->nextchar) {
    // The caller may have moved optind back between calls, and the operand range must not reach
    // past it.
    if (d->last_nonopt > d->optind)
      d->last_nonopt = d->optind;
    if (d->first_nonopt > d->optind)
      d->first_nonopt = d->optind;

    if (d->ordering == PERMUTE) {
      // Options read since the last call lie between the skipped operands and optind, so the
      // operands go behind them before more are skipped. With no operands waiting, the range
      // starts afresh at optind.
      if (d->first_nonopt != d->last_nonopt && d->last_nonopt != d->optind)
        exchange(argv, d);
      else if (d->last_nonopt != d->optind)
        d->first_nonopt = d->optind;
      while (d->optind < argc && is_operand(argv, d->optind))
        d->optind++;
      d->last_nonopt = d->optind;
    }

    // "--" is moved ahead of the skipped operands like an option, and everything after it joins
    // the operand range. For "prog a -x -- b" argv becomes "prog -x -- a b", and the block below
    // sets optind to 3, the index of a.
    if (d->optind != argc && !strcmp(argv[d->optind], "--")) {
      d->optind++;
      if (d->first_nonopt != d->last_nonopt && d->last_nonopt != d->optind)
        exchange(argv, d);
      else if (d->first_nonopt == d->last_nonopt)
        d->first_nonopt = d->optind;
      d->last_nonopt = argc;
      d->optind = argc;
    }

    if (d->optind == argc) {
      if (d->first_nonopt != d->last_nonopt)
        d->optind = d->first_nonopt;
      return -1;
    }

    // PERMUTE has already skipped operands, so this concerns the other two orderings.
    // RETURN_IN_ORDER hands the operand over in optarg with the code 1.
    if (is_operand(argv, d->optind)) {
      if (d->ordering == REQUIRE_ORDER)
        return -1;
      d->optarg = argv[d->optind++];
      return 1;
    }

    if (longopts) {
      if (argv[d->optind][1] == '-') {
        d->nextchar = argv[d->optind] + 2;
        return process_long_option(argc, argv, optstring, longopts, longindex,
                                   long_only, d, print_errors, "--");
      }
      // With long_only "-name" is tried as a long option first, except for a single character that
      // OPTSTRING knows, which stays a short option.
      if (long_only && (argv[d->optind][2] ||
                        !strchr(optstring, argv[d->optind][1]))) {
        d->nextchar = argv[d->optind] + 1;
        int code = process_long_option(argc, argv, optstring, longopts,
                                       longindex, long_only, d, print_errors,
                                       "-");
        if (code != -1)
          return code;
      }
    }
    d->nextchar = argv[d->optind] + 1;
  }

  char c = *d->nextchar++;
  const char *temp = strchr(optstring, c);
  // After the last letter of an element optind moves on, so the argument tests below find the
  // following element at argv[optind].
  if (*d->nextchar == '\0')
    d->optind++;

  // ':' and ';' are syntax in OPTSTRING, so finding them there does not make them options.
  if (!temp || c == ':' || c == ';') {
    if (print_errors)
      message(_("%s: invalid option -- '%c'\n"), argv[0], c);
    d->optopt = c;
    return '?';
  }

  // "W;" in OPTSTRING makes "-W foo" act like "--foo". optarg only carries the text over to
  // nextchar, and process_long_option then moves optind past the element that holds it.
  if (temp[0] == 'W' && temp[1] == ';' && longopts) {
    if (*d->nextchar) {
      d->optarg = d->nextchar;
    } else if (d->optind == argc) {
      if (print_errors)
        message(_("%s: option requires an argument -- '%c'\n"), argv[0], c);
      d->optopt = c;
      return optstring[0] == ':' ? ':' : '?';
    } else {
      d->optarg = argv[d->optind];
    }
    d->nextchar = d->optarg;
    d->optarg = nullptr;
    return process_long_option(argc, argv, optstring, longopts, longindex,
                               false, d, print_errors, "-W ");
  }

  if (temp[1] == ':') {
    if (temp[2] == ':') {
      // Text left in the element is the argument, as in -ofile. optind has not moved yet in that
      // case, so it is advanced here.
      if (*d->nextchar) {
        d->optarg = d->nextchar;
        d->optind++;
      } else {
        d->optarg = nullptr;
      }
      d->nextchar = nullptr;
    } else {
      // The rest of the element is preferred, then the next element, whatever it looks like: "-o
      // -x" makes "-x" the argument of o.
      if (*d->nextchar) {
        d->optarg = d->nextchar;
        d->optind++;
      } else if (d->optind == argc) {
        if (print_errors)
          message(_("%s: option requires an argument -- '%c'\n"), argv[0], c);
        d->optopt = c;
        c = optstring[0] == ':' ? ':' : '?';
      } else {
        d->optarg = argv[d->optind++];
      }
      d->nextchar = nullptr;
    }
  }
  return c;
}

int getopt_internal(int argc, char **argv, const char *optstring,
                    const option *longopts, int *longindex, bool long_only,
                    bool posixly_correct) {
  // optind and opterr are read from the globals on each call, so a program may change them between
  // calls; optind, optarg and optopt are copied back.
  global_data.optind = optind;
  global_data.opterr = opterr;
  int result = getopt_internal_r(argc, argv, optstring, longopts, longindex,
                                 long_only, &global_data, posixly_correct);
  optind = global_data.optind;
  optarg = global_data.optarg;
  optopt = global_data.optopt;
  return result;
}

}  // namespace

int getopt(int argc, char *const *argv, const char *optstring) {
  // ARGV must be writable despite the const in the signature, since the scan may reorder it.
  return getopt_internal(argc, const_cast<char **>(argv), optstring, nullptr,
                         nullptr, false, false);
}

int getopt_long(int argc, char *const *argv, const char *optstring,
                const option *longopts, int *longindex) {
  return getopt_internal(argc, const_cast<char **>(argv), optstring, longopts,
                         longindex, false, false);
}

int getopt_long_only(int argc, char *const *argv, const char *optstring,
                     const option *longopts, int *longindex) {
  return getopt_internal(argc, const_cast<char **>(argv), optstring, longopts,
                         longindex, true, false);
}

// D carries the whole scan and must be kept between calls. Its optind, opterr and initialized
// members are read before they are written, so they need values before the first call.
int getopt_r(int argc, char **argv, const char *optstring, getopt_data *d) {
  return getopt_internal_r(argc, argv, optstring, nullptr, nullptr, false, d,
                           false);
}

int getopt_long_r(int argc, char **argv, const char *optstring,
                  const option *longopts, int *longindex, getopt_data *d) {
  return getopt_internal_r(argc, argv, optstring, longopts, longindex, false,
                           d, false);
}

int getopt_long_only_r(int argc, char **argv, const char *optstring,
                       const option *longopts, int *longindex,
                       getopt_data *d) {
  return getopt_internal_r(argc, argv, optstring, longopts, longindex, true,
                           d, false);
}

}  // namespace tamsel
