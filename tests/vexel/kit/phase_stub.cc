// Stand-in for the driver's phase programs in tests.  Installed under the
// name of each program (vexcomp, as, linkgather, lto-relay), it appends what
// it was given to the log named by PHASE_STUB_LOG, creates the file named
// after "-o", and can be told to fail:
//   PHASE_STUB_EXIT_<NAME>=N      exit with status N
//   PHASE_STUB_SIGNAL_<NAME>=SIG  kill itself with signal number SIG
// where NAME is the program name in upper case with "-" as "_".
//
// Log record, one line each:
//   program NAME
//   arg TEXT            (one per argument; newlines written as \n)
//   env NAME=VALUE      (the driver's exported variables that are set)
//   rsp TEXT            (each line of a response file given as @FILE)
//   end
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

static std::string escape(const char *s) {
  std::string out;
  for (; *s; ++s) {
    if (*s == '\n')
      out += "\\n";
    else if (*s == '\\')
      out += "\\\\";
    else
      out += *s;
  }
  return out;
}

int main(int argc, char **argv) {
  const char *base = strrchr(argv[0], '/');
  base = base ? base + 1 : argv[0];
  std::string key;
  for (const char *p = base; *p; ++p)
    key += *p == '-' ? '_' : static_cast<char>(toupper(static_cast<unsigned char>(*p)));

  if (const char *log = getenv("PHASE_STUB_LOG")) {
    if (FILE *f = fopen(log, "a")) {
      fprintf(f, "program %s\n", base);
      for (int i = 1; i < argc; ++i)
        fprintf(f, "arg %s\n", escape(argv[i]).c_str());
      const char *vars[] = {"VEXEL_EXEC_PREFIX", "COLLECT_VEXEL",
                            "COLLECT_VEXEL_OPTIONS", "COLLECT_LTO_WRAPPER",
                            "COLLECT_AS_OPTIONS", "COMPILER_PATH",
                            "LIBRARY_PATH", "OFFLOAD_TARGET_NAMES"};
      for (const char *v : vars)
        if (const char *val = getenv(v))
          fprintf(f, "env %s=%s\n", v, escape(val).c_str());
      for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '@')
          continue;
        if (FILE *r = fopen(argv[i] + 1, "r")) {
          char line[8192];
          while (fgets(line, sizeof line, r)) {
            size_t n = strlen(line);
            if (n && line[n - 1] == '\n')
              line[n - 1] = '\0';
            fprintf(f, "rsp %s\n", line);
          }
          fclose(r);
        }
      }
      fputs("end\n", f);
      fclose(f);
    }
  }

  if (const char *sig = getenv(("PHASE_STUB_SIGNAL_" + key).c_str())) {
    int n = atoi(sig);
    signal(n, SIG_DFL);
    raise(n);
    return 99;
  }

  for (int i = 1; i + 1 < argc; ++i) {
    if (strcmp(argv[i], "-o") == 0) {
      if (FILE *o = fopen(argv[i + 1], "w")) {
        fprintf(o, "output of %s\n", base);
        fclose(o);
      }
    }
  }

  if (const char *code = getenv(("PHASE_STUB_EXIT_" + key).c_str()))
    return atoi(code);
  return 0;
}
