// A small program built on the utilities' shared modules, so that tests can
// watch them as a real process: option parsing, error reports and the
// close of standard output at exit.
//
//   lib_probe getopt ARGS...     parse ARGS, print one line per result
//   lib_probe write TEXT         write TEXT to standard output, then exit 0
//   lib_probe report NAME        report "cannot stat NAME" with ENOENT
//   lib_probe fatal              report with status 3
//   lib_probe exhaust            ask for more memory than may be had
// An optional first argument "status=N" sets exit_failure_status.

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "alloc.h"
#include "diagnostics.h"
#include "format.h"
#include "option-parsing.h"
#include "quote.h"

namespace {

int verbose_flag;

const tamsel::option long_options[] = {
    {"verbose", tamsel::no_argument, nullptr, 'v'},
    {"version", tamsel::no_argument, nullptr, 'V'},
    {"mode", tamsel::required_argument, nullptr, 'm'},
    {"suffix", tamsel::optional_argument, nullptr, 'S'},
    {"debug", tamsel::no_argument, &verbose_flag, 1},
    {"preserve", tamsel::no_argument, nullptr, 'p'},
    {"preserve-context", tamsel::no_argument, nullptr, 'P'},
    {nullptr, 0, nullptr, 0}};

int run_getopt(int argc, char **argv) {
  // The parser sees the program name followed by the arguments.
  std::vector<char *> args;
  args.push_back(argv[0]);
  for (int i = 2; i < argc; ++i)
    args.push_back(argv[i]);
  args.push_back(nullptr);
  int n = (int)args.size() - 1;
  const char *shorts = getenv("PROBE_SHORTS");
  if (!shorts)
    shorts = "bcm:vS::";
  int c, index = -1;
  while ((c = tamsel::getopt_long(n, args.data(), shorts, long_options,
                                  &index)) != -1) {
    std::string line = "opt=";
    if (c == 0)
      line += "0 flag=" + std::to_string(verbose_flag);
    else if (c == 1)
      line += "1";
    else
      line += (char)c;
    if (tamsel::optarg)
      line += std::string(" arg=") + tamsel::optarg;
    if (c == '?' || c == ':')
      line += " optopt=" + std::to_string(tamsel::optopt);
    else if (index >= 0)
      line += std::string(" long=") + long_options[index].name;
    stream_printf(stdout, "%s\n", line.c_str());
    index = -1;
  }
  stream_printf(stdout, "rest:");
  for (int i = tamsel::optind; i < n; ++i)
    stream_printf(stdout, " %s", args[i]);
  stream_printf(stdout, "\n");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  init_program_name(argv[0]);
  atexit(close_stdout_at_exit);
  if (argc > 1 && strncmp(argv[1], "status=", 7) == 0) {
    exit_failure_status = atoi(argv[1] + 7);
    ++argv;
    --argc;
  }
  if (argc < 2)
    return 64;
  std::string mode = argv[1];
  if (mode == "getopt")
    return run_getopt(argc, argv);
  if (mode == "write" && argc == 3) {
    stream_printf(stdout, "%s", argv[2]);
    return 0;
  }
  if (mode == "report" && argc == 3) {
    report_error(0, ENOENT, "cannot stat %s",
                 quote_with_style(shell_escape_always_quoting_style, argv[2]));
    stream_printf(stdout, "after\n");
    return 0;
  }
  if (mode == "fatal") {
    report_error(3, 0, "fatal %d of %s", 7, "x");
    return 0;
  }
  if (mode == "exhaust") {
    void *p = alloc_or_die((size_t)INT32_MAX + 1);
    free(p);
    return 0;
  }
  return 64;
}
