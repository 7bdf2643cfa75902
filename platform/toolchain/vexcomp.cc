// vexcomp: the compiler proper for C on Pelmora's target.  It accepts the
// command line that the driver's built-in specs produce and has clang do the
// work: preprocess (-E) or translate one C file into Thumb-2 hard-float
// assembly for armv7-a, against the sysroot's headers.
//
// Option policy: every option that changes the generated code is either
// mapped to clang's equivalent or refused; options that only name dump files,
// tune scheduling or select libraries are ignored, listed here:
//   -quiet, -version           : clang is always quiet; -version prints ours
//   -v                         : echoes the clang command
//   -dumpdir/-dumpbase/-dumpbase-ext/-auxbase*: names of dump files, which
//                                clang does not write
//   -iprefix DIR               : prefix for -iwithprefix, which the specs never
//                                pass
//   -mlibarch=                 : multilib selection, handled by the driver
//   -mtune=                    : scheduling only, never changes semantics
//   -mtls-dialect=olvat        : the traditional TLS dialect, clang's only one
//                                for this target
//   -fworking-directory, -fpch-preprocess, -fdirectives-only: preprocessor
//                                bookkeeping without effect on code
//   -fno-ident                 : clang writes no compiler identification
//   -frecord-vexel-switches    : bookkeeping only
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libgen.h>
#include <limits.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/toolchain/run-words.h"

static const char *const target_args[] = {
    "--target=armv7a-linux-musleabihf", "-mfloat-abi=hard", "-fno-addrsig",
    "-nostdinc", nullptr};

static bool starts(const std::string &s, const char *p) {
  return s.compare(0, strlen(p), p) == 0;
}

// The sysroot lies at the root of the installation tree this program sits
// in: <root>/usr/libexec/vexel/<machine>/<version>/vexcomp.
static std::string sysroot_dir(const char *argv0) {
  if (const char *env = getenv("VEXCOMP_SYSROOT"))
    return env;
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    if (!realpath(argv0, self))
      return "/";
  } else {
    self[n] = '\0';
  }
  std::string dir = dirname(self);
  for (int i = 0; i < 5; ++i)
    dir = dir.substr(0, dir.rfind('/'));
  return dir.empty() ? "/" : dir;
}

static std::string clang_resource_include() {
  // clang's own headers (stdarg.h, stddef.h, arm_neon.h ...) are part of the
  // compiler, not the C library.
  FILE *p = popen("clang -print-resource-dir 2>/dev/null", "r");
  char buf[PATH_MAX] = "";
  if (p) {
    if (!fgets(buf, sizeof buf, p))
      buf[0] = '\0';
    pclose(p);
  }
  std::string dir = buf;
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == ' '))
    dir.pop_back();
  return dir + "/include";
}

// Coverage files take the object's dump name (DUMPDIR + DUMPBASE without
// its extension), not the name of the temporary assembly file clang writes:
// NAME.gcno now, NAME.gcda (an absolute name) when the program runs.
static void add_coverage_files(std::vector<std::string> &out,
                               const std::string &dumpdir,
                               const std::string &dumpbase,
                               const std::string &dumpbase_ext) {
  std::string stem = dumpdir + dumpbase;
  if (!dumpbase_ext.empty() && stem.size() > dumpbase_ext.size() &&
      stem.compare(stem.size() - dumpbase_ext.size(), std::string::npos,
                   dumpbase_ext) == 0)
    stem.erase(stem.size() - dumpbase_ext.size());
  std::string absolute = stem;
  if (absolute[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd))
      absolute = std::string(cwd) + "/" + stem;
  }
  out.insert(out.end(), {"-Xclang", "-coverage-notes-file", "-Xclang",
                         stem + ".gcno", "-Xclang", "-coverage-data-file",
                         "-Xclang", absolute + ".gcda"});
}

static void refuse(const std::string &opt) {
  fprintf(stderr, "vexcomp: error: unsupported option '%s'\n", opt.c_str());
  exit(1);
}

int main(int argc, char **argv) {
  std::vector<std::string> out = {"clang"};
  for (const char *const *t = target_args; *t; ++t)
    out.push_back(*t);
  std::string input, output;
  bool preprocess_only = false, preprocessed_input = false;
  bool syntax_only = false;
  bool pic_chosen = false;
  bool coverage = false;
  std::string dumpdir, dumpbase, dumpbase_ext;
  std::vector<std::string> pass;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](void) -> std::string {
      if (i + 1 >= argc) {
        fprintf(stderr, "vexcomp: error: missing argument to '%s'\n",
                a.c_str());
        exit(1);
      }
      return argv[++i];
    };
    if (a == "-quiet" || starts(a, "-auxbase"))
      continue;
    if (a == "-v") {
      // Verbose: show the command that does the work.
      setenv("VEXCOMP_TRACE", "1", 1);
      continue;
    }
    if (a == "-version") {
      fprintf(stderr, "vexcomp (Pelmora) 13.3.0 for armv7-sorvik-linux-musleabihf\n");
      continue;
    }
    if (a == "-dumpdir") {
      dumpdir = next();
      continue;
    }
    if (a == "-dumpbase") {
      dumpbase = next();
      continue;
    }
    if (a == "-dumpbase-ext") {
      dumpbase_ext = next();
      continue;
    }
    if (a == "-iprefix") {
      next();
      continue;
    }
    if (a == "-o") {
      output = next();
      continue;
    }
    if (a == "-E") {
      preprocess_only = true;
      continue;
    }
    if (a == "-fpreprocessed") {
      preprocessed_input = true;
      continue;
    }
    if (a == "-fsyntax-only") {
      syntax_only = true;
      continue;
    }
    if (a == "-D" || a == "-U" || a == "-I" || a == "-include" ||
        a == "-imacros" || a == "-isystem" || a == "-idirafter" ||
        a == "-iquote" || a == "-MF" || a == "-MT" || a == "-MQ") {
      pass.push_back(a);
      pass.push_back(next());
      continue;
    }
    if (starts(a, "-D") || starts(a, "-U") || starts(a, "-I") ||
        starts(a, "-O") || starts(a, "-g") || starts(a, "-std=") ||
        a == "-ansi" || starts(a, "-W") || a == "-w" || starts(a, "-pedantic") ||
        a == "-P" || a == "-C" || a == "-CC" || a == "-M" || a == "-MM" ||
        a == "-MD" || a == "-MMD" || a == "-MG" || a == "-MP" ||
        a == "-undef" || a == "-nostdinc" || a == "-H" || a == "-p" ||
        a == "-pthread") {
      pass.push_back(a);
      continue;
    }
    if (starts(a, "-m")) {
      if (starts(a, "-mlibarch=") || starts(a, "-mtune=") ||
          a == "-mtls-dialect=olvat")
        continue;
      if (starts(a, "-march=")) {
        // The driver's canonical form may carry extension words that only
        // name the FPU, which -mfpu= states separately.
        std::string arch = a.substr(7);
        std::string base = arch.substr(0, arch.find('+'));
        if (base != "armv7-a")
          refuse(a);
        pass.push_back("-march=armv7-a");
        continue;
      }
      if (a == "-mfloat-abi=hard" || a == "-mthumb" || a == "-marm" ||
          starts(a, "-mfpu=") || a == "-mabi=aapcs-linux" ||
          a == "-mlittle-endian" || a == "-munaligned-access" ||
          a == "-mno-unaligned-access") {
        pass.push_back(a);
        continue;
      }
      refuse(a);
    }
    if (starts(a, "-f")) {
      static const char *const ignored[] = {
          "-fworking-directory", "-fno-working-directory", "-fpch-preprocess",
          "-fdirectives-only", "-fno-directives-only", "-fno-ident",
          "-frecord-vexel-switches", "-fdiagnostics-color=never",
          "-fdiagnostics-color=always", "-fdiagnostics-color=auto", nullptr};
      bool skip = false;
      for (const char *const *g = ignored; *g; ++g)
        if (a == *g)
          skip = true;
      if (skip)
        continue;
      if (a == "-fprofile-arcs" || a == "-ftest-coverage")
        coverage = true;
      if (a == "-fpic" || a == "-fPIC" || a == "-fpie" || a == "-fPIE" ||
          a == "-fno-pic" || a == "-fno-PIC" || a == "-fno-pie" ||
          a == "-fno-PIE")
        pic_chosen = true;
      // clang implements the code-generation flags of the collection's
      // command line under the same spelling; it rejects those it lacks,
      // which keeps an unknown flag from being silently dropped.
      pass.push_back(a);
      continue;
    }
    if (a == "-" || a[0] != '-') {
      if (!input.empty()) {
        fprintf(stderr, "vexcomp: error: more than one input file\n");
        return 1;
      }
      input = a;
      continue;
    }
    refuse(a);
  }
  if (input.empty()) {
    fprintf(stderr, "vexcomp: error: no input file\n");
    return 1;
  }

  std::string root = sysroot_dir(argv[0]);
  out.push_back("-isystem");
  out.push_back(clang_resource_include());
  out.push_back("-isystem");
  out.push_back(root + "/usr/include");
  // The system links position-independent executables by default, so code
  // is position-independent unless the command line chose otherwise.
  if (!pic_chosen)
    out.push_back("-fPIE");
  out.insert(out.end(), pass.begin(), pass.end());
  if (syntax_only)
    out.push_back("-fsyntax-only");
  else if (preprocess_only)
    out.push_back("-E");
  else
    out.push_back("-S");
  if (preprocessed_input) {
    out.push_back("-x");
    out.push_back("cpp-output");
  }
  if (coverage && !dumpbase.empty())
    add_coverage_files(out, dumpdir, dumpbase, dumpbase_ext);
  out.push_back(input);
  if (!output.empty() && !syntax_only) {
    out.push_back("-o");
    out.push_back(output);
  }

  return run_words(out, "vexcomp", "VEXCOMP_TRACE");
}
